#include "PlotsmithCommon/DynamicDataDisplay.h"

#include "MyGuiCommon/DynamicDataView.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/memory/MemoryManager.h"
#include "renderer/LineBatch.h"

#include <algorithm>
#include <string_view>

namespace plotsmith {

namespace {

constexpr const char* kTrackTexture = "$GAME_DATA/Textures/ConnectTool/connection_unidirectional.tga";
constexpr uint64_t kTrackQueues = 0x80000000ull;
constexpr float kTrackLineWidth = 0.0625f;

const DynamicData::Value& member(const DynamicData::Value& value, std::string_view name) {
  const DynamicData::Object* pObject = value.getObject();
  return pObject != nullptr ? pObject->find(DynamicData::nameHash(name)) : DynamicData::Value::sharedNull();
}

Vec3 movedBy(const Mat4& matrix, const Vec3& point) {
  const glm::vec4 moved = matrix * glm::vec4(point.x, point.y, point.z, 1.0f);
  return Vec3(moved.x, moved.y, moved.z);
}

Vec3 bezier(std::vector<Vec3> vecPoints, float fT) {
  for (size_t uCount = vecPoints.size(); uCount > 1; --uCount)
    for (size_t i = 0; i + 1 < uCount; ++i)
      vecPoints[i] = vecPoints[i] + (vecPoints[i + 1] - vecPoints[i]) * fT;
  return vecPoints.front();
}

// Whether the document's template says it describes tracks.
bool describesTracks(const DynamicData::Document& document) {
  if (document.m_pTemplate == nullptr) return false;
  const DynamicTemplate::Meta* pMeta = document.m_pTemplate->findMeta(DynamicData::nameHash("template"));
  return pMeta != nullptr && pMeta->find(DynamicData::nameHash("display")).asString("") == "track";
}

} // namespace

DynamicDataDisplay::DynamicDataDisplay() = default;

DynamicDataDisplay::~DynamicDataDisplay() { clear(); }

std::vector<DynamicDataDisplay::Line> DynamicDataDisplay::collectTrackLines(const DynamicData::Value& element,
                                                                            const Mat4& matrix) {
  std::vector<Line> vecLines;
  const auto addLine = [&](const Vec3& from, const Vec3& to, uint32_t uColour) {
    vecLines.push_back({movedBy(matrix, from), movedBy(matrix, to), uColour});
  };
  const DynamicData::Container* pKeys = member(element, "track").getContainer();
  if (pKeys == nullptr || pKeys->size() < 2) return vecLines;
  for (size_t j = 0; j + 1 < pKeys->size(); ++j) {
    const DynamicData::Value& key = pKeys->at(j);
    const Vec3 p0 = member(key, "position").asVec3(Vec3(0.0f));
    const Vec3 p1 = member(pKeys->at(j + 1), "position").asVec3(Vec3(0.0f));
    const DynamicData::Container* pTangents = member(key, "tangents").getContainer();
    if (pTangents == nullptr || pTangents->empty()) {
      addLine(p0, p1, kStraightColour);
      continue;
    }
    std::vector<Vec3> vecPoints = {p0};
    for (size_t t = 0; t < pTangents->size(); ++t)
      vecPoints.push_back(member(pTangents->at(t), "position").asVec3(Vec3(0.0f)));
    vecPoints.push_back(p1);
    // The curve's length, estimated over 31 steps, sets how finely it is drawn.
    float fLength = 0.0f;
    Vec3 previous = p0;
    for (int k = 1; k <= 31; ++k) {
      const Vec3 point = bezier(vecPoints, float(k) / 31.0f);
      fLength += glm::length(point - previous);
      previous = point;
    }
    const int iSamples = std::min(kMaxCurveLines, int(std::max(0.0f, fLength * 2.0f)));
    if (iSamples < 2) {
      addLine(p0, p1, kCurveColour);
      continue;
    }
    previous = p0;
    for (int k = 1; k <= iSamples - 1; ++k) {
      const Vec3 point = bezier(vecPoints, float(k) / float(iSamples - 1));
      addLine(previous, point, kCurveColour);
      previous = point;
    }
  }
  return vecLines;
}

bool DynamicDataDisplay::drawTrack(const DynamicData::Value& element) {
  const std::vector<Line> vecLines = collectTrackLines(element, m_displayTransform.getMatrix());
  if (vecLines.empty()) return false;
  if (m_pLineBatch == nullptr) {
    if (g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr) return true;
    m_pLineBatch = RW_NEW(LineBatch);
    if (m_pLineBatch == nullptr) return false;
    m_pTexture = g_rigworkResourceManager->loadFileTexture(kTrackTexture, -1, -1,
                                                           resource::TextureResourceLayout_RGBA8, 0, 7);
    m_pLineBatch->create("Visualization", kTrackQueues, m_pTexture, kTrackLineWidth, 0.0f);
  }
  m_pLineBatch->clear();
  for (const Line& line : vecLines) {
    LineBatch::Line record{};
    record.m_arrStart[0] = line.start.x;
    record.m_arrStart[1] = line.start.y;
    record.m_arrStart[2] = line.start.z;
    record.m_arrEnd[0] = line.end.x;
    record.m_arrEnd[1] = line.end.y;
    record.m_arrEnd[2] = line.end.z;
    record.m_uValue = line.uColour;
    m_pLineBatch->addLine(record);
  }
  m_pLineBatch->submit();
  return true;
}

void DynamicDataDisplay::refresh() {
  bool bLines = false;
  DynamicData::Document* pDocument = m_pView != nullptr ? m_pView->m_pData : nullptr;
  if (pDocument != nullptr && m_ownerEntity.exists() && describesTracks(*pDocument) &&
      !m_pView->m_vecSelection.empty()) {
    const uint64_t uKey = m_pView->m_vecSelection.front();
    // The element of the root that is the selected row or holds it.
    const DynamicData::Container* pRoot = pDocument->m_root.getContainer();
    for (size_t i = 0; pRoot != nullptr && i < pRoot->size(); ++i) {
      const DynamicData::Value& element = pRoot->at(i);
      if (pRoot->childPathHash(i) != uKey && element.findByPath(uKey).isSharedNull()) continue;
      if (element.getObject() == nullptr) break;
      if (const auto* pObject = dynamic_cast<const DynamicData::Object*>(pRoot))
        m_strDisplayName = DynamicData::getName(pObject->keyAt(i));
      bLines = drawTrack(element);
      break;
    }
  }
  if (!bLines) destroyLineBatch();
  m_bDirty = false;
  m_bSelectionChanged = false;
  m_bEntitySelectionChanged = false;
}

void DynamicDataDisplay::clear() {
  destroyLineBatch();
  detachView();
}

void DynamicDataDisplay::attachView(DynamicDataView* pView) {
  if (pView == m_pView) return;
  detachView();
  m_pView = pView;
  if (m_pView != nullptr) {
    m_pView->eventViewShutdown += MyGUI::newDelegate(this, &DynamicDataDisplay::onViewShutdown);
    m_pView->eventDataChanged += MyGUI::newDelegate(this, &DynamicDataDisplay::onViewDataChanged);
    m_pView->eventSelectionChanged += MyGUI::newDelegate(this, &DynamicDataDisplay::onViewSelectionChanged);
  }
  m_bDirty = true;
}

void DynamicDataDisplay::setOwner(const Entity& owner) {
  if (!owner.exists()) return;
  if (owner.id != m_ownerEntity.id || owner.type != m_ownerEntity.type) {
    m_bDirty = true;
    m_bSelectionChanged = true;
  }
  m_ownerEntity = owner;
}

void DynamicDataDisplay::update() {
  if (m_ownerEntity.exists()) {
    const Transform transform = m_ownerEntity.type->getPivotWorldTransform(m_ownerEntity.id);
    if (!(transform == m_displayTransform)) {
      m_displayTransform = transform;
      m_bDirty = true;
    }
  }
  if (m_bDirty) refresh();
}

void DynamicDataDisplay::detachView() {
  if (m_pView == nullptr) return;
  m_pView->eventViewShutdown.clear(this);
  m_pView->eventDataChanged.clear(this);
  m_pView->eventSelectionChanged.clear(this);
  m_pView = nullptr;
}

void DynamicDataDisplay::destroyLineBatch() {
  if (m_pLineBatch != nullptr) {
    m_pLineBatch->destroy();
    delete m_pLineBatch;
    m_pLineBatch = nullptr;
  }
  if (m_pTexture != nullptr && g_rigworkResourceManager != nullptr)
    g_rigworkResourceManager->destroyFileTexture(m_pTexture);
  m_pTexture = nullptr;
}

void DynamicDataDisplay::onViewShutdown(DynamicDataView*) {
  m_pView = nullptr;
  m_bDirty = true;
}

void DynamicDataDisplay::onViewDataChanged(DynamicDataView*) { m_bDirty = true; }

void DynamicDataDisplay::onViewSelectionChanged(DynamicDataView* pView) {
  if (pView != m_pView) return;
  m_bDirty = true;
  m_bSelectionChanged = true;
}

} // namespace plotsmith
