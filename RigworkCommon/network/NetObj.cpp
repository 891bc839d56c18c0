#include "network/NetObj.h"

#include "core/Assert.h"
#include "core/BitStream.h"
#include "network/SharedCore.h"

void NetObj::setChanged() {
  if (SharedCore::isServer() && m_iRevision >= 0) ++m_iRevision;
}

void NetObj::bumpRevision() {
  if (m_iRevision == -1) {
    RW_ASSERT(!wantsDestruction());
    return;
  }
  // An unloading object keeps its state: one more would turn the unload into a destruction.
  if (m_iRevision == -2) return;
  ++m_iRevision;
}

uint8_t NetObj::getRevisionState(int32_t iRevision) const {
  if (iRevision < 0) RW_ASSERT(iRevision >= 0);
  if (m_iRevision == 0) RW_ASSERT(m_iRevision != 0);
  if (iRevision == 0 && m_iRevision > 0) return NetObjRevision_Create;
  if (iRevision < m_iRevision) return NetObjRevision_Update;
  if (iRevision <= 0) return NetObjRevision_None;
  if (m_iRevision == -1) return NetObjRevision_Destroy;
  if (m_iRevision == -2) return NetObjRevision_Unload;
  return NetObjRevision_None;
}

void NetObj::setWantsDestroy() {
  if (wantsDestroyOrUnload()) RW_ASSERT(!wantsDestroyOrUnload());
  m_iRevision = -1;
}

void NetObj::setWantsUnload() {
  if (wantsDestroyOrUnload()) RW_ASSERT(!wantsDestroyOrUnload());
  m_iRevision = -2;
}

uint16_t writeLengthPrefix(BitStream& stream, uint32_t uStartOffset) {
  stream.AlignWriteToByteBoundary();
  const uint32_t endOffset = stream.GetNumberOfBitsUsed();
  const uint32_t uLength = (endOffset - uStartOffset) / 8;
  RW_ASSERT((endOffset - uStartOffset) / 8 <= 65535);
  const uint16_t u16Length = uint16_t(uLength);
  uint8_t* pData = stream.GetData();
  pData[uStartOffset / 8] = uint8_t(u16Length >> 8);
  pData[uStartOffset / 8 + 1] = uint8_t(u16Length);
  return u16Length;
}
