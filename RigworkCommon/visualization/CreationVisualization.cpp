#include "visualization/CreationVisualization.h"

#include "body/PartRenderRecord.h"
#include "body/RigidBody.h"
#include "core/ShapeGridData.h"
#include "creation/CreationManager.h"
#include "renderer/TransformManager.h"
#include "visualization/GhostCollection.h"

#include <algorithm>

namespace {

// A copy of a body's block grid for the ghost: the ghost's render system builds and clears the
// chunks of its own copy, and leaves the body's own chunks to the world's drawing.
std::shared_ptr<ShapeGridData> copyGrid(const ShapeGridData& grid) {
  std::shared_ptr<ShapeGridData> pCopy = ShapeGridData::create(__FILE__, __LINE__);
  if (!pCopy) return nullptr;
  for (uint32_t k = 0; k < grid.m_uChunkCount; ++k) {
    std::unique_ptr<uint32_t[]> pCells(new uint32_t[ShapeGridData::kChunkCells]);
    std::copy_n(grid.m_arrChunkCells[k].get(), ShapeGridData::kChunkCells, pCells.get());
    pCopy->addChunk(grid.m_arrChunkCoords[k], std::move(pCells));
  }
  return pCopy;
}

} // namespace

CreationVisualization::CreationVisualization() = default;

CreationVisualization::~CreationVisualization() { clear(); }

void CreationVisualization::setBodies(std::vector<BodyRef> vecBodies, uint32_t uHash) {
  m_vecBodies = std::move(vecBodies);
  m_uHash = uHash;
}

uint64_t CreationVisualization::getQueueMask() const {
  return m_bValidityKnown && m_uInvalidCode >= 2 ? kInvalidQueueMask : kValidQueueMask;
}

void CreationVisualization::clear() {
  m_mapCollections.clear();
  m_setOwnTransforms.clear();
  m_standIns.clear();
  m_vecShown.clear();
  m_vecShownStyles.clear();
}

void CreationVisualization::update(int16_t iWorldId, bool bVisible) {
  const int32_t iStyleKey = m_bValidityKnown ? int32_t(m_uInvalidCode) : 256;
  if (!m_bBuilt || m_uHash != m_uLastHash || m_iMode != m_iLastMode || iWorldId != m_iLastWorld ||
      iStyleKey != m_iLastStyleKey) {
    m_uLastHash = m_uHash;
    m_iLastMode = m_iMode;
    m_iLastWorld = iWorldId;
    m_iLastStyleKey = iStyleKey;
    m_bBuilt = true;
    rebuild(iWorldId);
  }
  m_bDrawn = bVisible && !m_vecShown.empty();
  for (const auto& [uStyle, pCollection] : m_mapCollections)
    pCollection->setDrawn(m_bDrawn);
}

void CreationVisualization::rebuild(int16_t iWorldId) {
  clear();
  ++m_uRebuilds;
  if (g_rigworkCreationManager == nullptr || g_rigworkTransformManager == nullptr || iWorldId < 0) return;
  const uint64_t uQueueMask = getQueueMask();
  for (const BodyRef& ref : m_vecBodies) {
    const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(ref.iBodyId);
    if (!pBody || pBody->getWorldId() != uint16_t(iWorldId)) continue;
    const uint8_t uStyle = m_bValidityKnown ? m_uInvalidCode : ref.uStyle;
    uint32_t uIndex = 0;
    if (m_iMode != kOwnTransforms) {
      uIndex = uint32_t(m_iMode);
    } else {
      uIndex = m_standIns.indexFor(*pBody);
      m_setOwnTransforms.insert(uIndex);
    }
    std::unique_ptr<GhostCollection>& pCollection = m_mapCollections[uStyle];
    if (!pCollection) pCollection = std::make_unique<GhostCollection>(uQueueMask, uStyle, true);
    rend::DynamicShapeGroup& group = pCollection->group();
    const uint32_t uRenderBody = group.addBody(rend::BodyKind_Moving);
    if (uRenderBody == rend::kInvalidRenderId) continue;
    group.setTransformIndex(uRenderBody, uIndex);
    const PartRenderRecords records = pBody->collectPartRenderRecords();
    if (records.pShapeGrid) group.setShapeGrid(uRenderBody, copyGrid(*records.pShapeGrid));
    group.m_bRefreshAll = 1;
    for (const PartRenderRecord& record : records.vecRecords)
      rend::addPart(group, uRenderBody, record.uuid, record.position, record.rotation, Vec3(record.size),
                    record.uColor,
                    rend::partKindFlags(record.uKind == PartRenderRecord::Joint,
                                        record.uKind == PartRenderRecord::Slant));
    m_vecShown.push_back(ref.iBodyId);
    m_vecShownStyles.push_back(uStyle);
  }
}
