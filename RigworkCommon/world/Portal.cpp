#include "world/Portal.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "core/io/BitStream.h"
#include "network/NetObjUtil.h"

void Portal::writeTrigger(BitStream& stream, const AreaTrigger& trigger) {
  const bool bHasHost = trigger.m_iHostId >= 0;
  stream.WriteBool(bHasHost);
  if (bHasHost) stream.Write<int32_t>(trigger.m_iHostId);
  stream.Write<uint16_t>(trigger.getWorldId());
  stream.Write(trigger.m_position.x);
  stream.Write(trigger.m_position.y);
  stream.Write(trigger.m_position.z);
  stream.Write(trigger.m_rotation.x);
  stream.Write(trigger.m_rotation.y);
  stream.Write(trigger.m_rotation.z);
  stream.Write(trigger.m_rotation.w);
}

void Portal::readTrigger(BitStream& stream, const Vec3& openingSize, AreaTrigger*& rTriggerSlot) {
  bool bHasHost = false;
  stream.ReadBit(bHasHost);
  int32_t iHostId = -1;
  if (bHasHost) stream.Read(iHostId);
  uint16_t u16WorldId = 0xFFFF;
  stream.Read(u16WorldId);
  Vec3 position(0.0f);
  Quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
  stream.ReadChecked(position.x).ReadChecked(position.y).ReadChecked(position.z);
  stream.ReadChecked(rotation.x).ReadChecked(rotation.y).ReadChecked(rotation.z).ReadChecked(rotation.w);

  if (rTriggerSlot != nullptr) {
    rTriggerSlot->m_position = position;
    rTriggerSlot->m_rotation = rotation;
    rTriggerSlot->m_bTransformChanged = true;
    return;
  }
  if (g_rigworkAreaTriggerManager == nullptr) return;
  rTriggerSlot = g_rigworkAreaTriggerManager->createBox(
      u16WorldId, openingSize, position, rotation,
      AreaTriggerManager::DynamicBody | AreaTriggerManager::Character, iHostId, false);
}

namespace {

NetObjUtil::SizedCellKey openingKey(const AreaTrigger* pTrigger) {
  if (!pTrigger) return NetObjUtil::SizedCellKey{0xFFFF, 0, 0, 255};
  return NetObjUtil::makeCellKey(pTrigger->getWorldId(), pTrigger->m_position.x, pTrigger->m_position.y, 255);
}

} // namespace

void Portal::writeDatabaseKeys(BitStream& stream) const {
  writeCellKey(stream, openingKey(m_pTriggerA));
  writeCellKey(stream, openingKey(m_pTriggerB));
}

void Portal::writeDatabaseData(BitStream& stream, bool) const {
  stream.Write(m_openingSize.x);
  stream.Write(m_openingSize.y);
  stream.Write(m_openingSize.z);
}

bool Portal::readDatabaseData(BitStream& stream, bool) {
  Vec3 size(0.0f);
  if (!stream.Read(size.x) || !stream.Read(size.y) || !stream.Read(size.z)) return false;
  m_openingSize = size;
  return true;
}

void Portal::writeState(BitStream& stream, bool) const {
  for (const AreaTrigger* pTrigger : {m_pTriggerA, m_pTriggerB}) {
    stream.WriteBool(pTrigger != nullptr);
    if (pTrigger) writeTrigger(stream, *pTrigger);
  }
}

void Portal::readState(BitStream& stream, bool) {
  for (AreaTrigger** ppSlot : {&m_pTriggerA, &m_pTriggerB}) {
    bool bPresent = false;
    if (!stream.ReadBit(bPresent)) break;
    if (bPresent) readTrigger(stream, m_openingSize, *ppSlot);
  }
  bumpRevision();
}
