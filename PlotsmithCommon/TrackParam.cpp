/*
 * Holds a track as a tree for editing and as JSON for storage, and converts between them. Loading
 * goes from the stream to the JSON and on to the tree; saving goes back from the tree to the JSON
 * when the tree's hash has changed. Without the template there is no new tree, and the JSON that
 * was read is written back as it stands.
 */
#include "PlotsmithCommon/TrackParam.h"

#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/DynamicDataDisplay.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Log.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"

#include <json/reader.h>

#include <string>

namespace plotsmith {

namespace {

const DynamicDataTemplateRecord* trackTemplate() {
  return g_rigworkDynamicDataManager ? g_rigworkDynamicDataManager->findTemplate("Track") : nullptr;
}

} // namespace

TrackParam::TrackParam() {
  name = "track";
  type = ParamType::Track;
}

TrackParam::~TrackParam() {
  if (m_pDisplay) m_pDisplay->clear();
}

// Null JSON leaves the new document as its constructor made it. The loaded copy is cloned after
// the read, so a track just loaded does not differ from its reference.
void TrackParam::reloadFromJson() {
  const DynamicDataTemplateRecord* pRecord = trackTemplate();
  if (!pRecord) return;
  m_pValue = std::make_unique<DynamicData::Document>(pRecord);
  if (!m_jsonTrack.isNull()) g_rigworkDynamicDataManager->readDocument(*m_pValue, m_jsonTrack, nullptr);
  m_pLoadedValue = m_pValue->clone();
}

void TrackParam::serialize(BitStream& stream, bool) const {
  const DynamicDataTemplateRecord* pRecord = trackTemplate();
  if (pRecord && m_pValue) {
    // An unchanged tree costs only its hash.
    const uint64_t uHash = m_pValue->m_root.hash(0);
    if (uHash != m_uValueHash) {
      m_uValueHash = uHash;
      g_rigworkDynamicDataManager->writeJson(pRecord, m_pValue->m_root, m_jsonTrack);
    }
  }
  LuaObjectSerializer::writeJson(stream, m_jsonTrack);
}

bool TrackParam::deserialize(BitStream& stream) {
  uint32_t uLength = 0;
  if (!stream.Read(uLength)) return false;
  m_jsonTrack = Json::Value(Json::objectValue);
  if (uLength != 0) {
    stream.AlignReadToByteBoundary();
    // Widened to 64 bits before the multiplication: a length of 0x20000000 times 8 would wrap to 0
    // in 32 bits and pass. The check comes before the string is allocated, so a damaged length
    // cannot ask for gigabytes.
    if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits()) return false;
    std::string sText(uLength, '\0');
    if (!stream.ReadAlignedBytes(sText.data(), uLength)) return false;
    Json::Value parsed;
    Json::Reader reader;
    if (!reader.parse(sText, parsed, false)) {
      RW_LOG_ERROR("Track param: the stored track is not JSON: ", reader.getFormattedErrorMessages());
      return false;
    }
    m_jsonTrack = std::move(parsed);
  }
  // The remembered hash belongs to the old tree. With 0 in its place, the next serialize writes
  // the JSON again from the new tree unless that hashes to 0.
  m_uValueHash = 0;
  reloadFromJson();
  return true;
}

std::shared_ptr<IParam> TrackParam::clone() const {
  std::shared_ptr<IParam> pCopy = createParam("track", ParamType::Track, Json::Value());
  auto* pParam = dynamic_cast<TrackParam*>(pCopy.get());
  if (!pParam) return nullptr;
  // Hash, JSON and tree are copied together, since the hash tells serialize that the JSON matches
  // the tree. The trees are cloned, so edits to the copy leave this parameter alone.
  pParam->m_uValueHash = m_uValueHash;
  pParam->m_jsonTrack = m_jsonTrack;
  pParam->m_pValue = m_pValue ? m_pValue->clone() : nullptr;
  pParam->m_pLoadedValue = m_pLoadedValue ? m_pLoadedValue->clone() : nullptr;
  if (!pParam->m_pDisplay) pParam->m_pDisplay = std::make_unique<DynamicDataDisplay>();
  return pCopy;
}

void TrackParam::drawProperties(WidgetLayout& layout, const Entity& owner) {
  if (!m_pValue) return;
  DynamicDataView* pView = layout.dynamicDataView(m_pValue.get(), m_pLoadedValue.get(), [] {
    if (!Plotsmith::pInstance) return;
    Plotsmith::pInstance->requestUndoSnapshot(ChangeFlag::Entities);
    Plotsmith::pInstance->markChanged(ChangeFlag::Entities);
  });
  // A view with nothing open yet opens the track, so that it shows in the 3D view at once.
  if (pView && pView->m_vecSelection.empty()) {
    if (const DynamicData::Object* pRoot = m_pValue->m_root.getObject()) {
      // An index that is not below the size means the root has no such key; nothing is selected
      // then.
      const size_t uIndex = pRoot->indexOfKey(DynamicData::nameHash("track"));
      if (uIndex < pRoot->size()) pView->select(pRoot->childPathHash(uIndex), false, true);
    }
  }
  if (!m_pDisplay) return;
  m_pDisplay->setOwner(owner);
  m_pDisplay->attachView(pView);
}

void TrackParam::update(float) {
  if (m_pDisplay) m_pDisplay->update();
}

} // namespace plotsmith
