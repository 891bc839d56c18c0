#include "visualization/CreationVisualization.h"

#include "body/PartRenderRecord.h"
#include "body/RigidBody.h"
#include "core/ShapeGridData.h"
#include "creation/CreationManager.h"
#include "renderer/TransformManager.h"
#include "visualization/GhostCollection.h"

#include <glm/gtc/type_ptr.hpp>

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
  if (g_rigworkTransformManager != nullptr)
    for (uint32_t uId : m_vecCustomIds)
      g_rigworkTransformManager->destroyTransform(uId, TransformKind_Custom);
  m_vecCustomIds.clear();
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
  TransformManager& transforms = *g_rigworkTransformManager;
  const uint64_t uQueueMask = getQueueMask();
  for (const BodyRef& ref : m_vecBodies) {
    const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(ref.iBodyId);
    if (!pBody || pBody->getWorldId() != uint16_t(iWorldId)) continue;
    const uint8_t uStyle = m_bValidityKnown ? m_uInvalidCode : ref.uStyle;
    uint32_t uIndex = 0;
    if (m_iMode != kOwnTransforms) {
      uIndex = uint32_t(m_iMode);
    } else if (transforms.hasTransform(uint32_t(ref.iBodyId))) {
      uIndex = transforms.getTransformIndex(uint32_t(ref.iBodyId), TransformKind_Body);
      m_setOwnTransforms.insert(uIndex);
    } else {
      // A body that does not move has no transform of its own: its placement now is one of the
      // ghost's.
      btScalar arrMatrix[16];
      pBody->getTickTransform().getOpenGLMatrix(arrMatrix);
      float arrFloats[16];
      for (int i = 0; i < 16; ++i)
        arrFloats[i] = float(arrMatrix[i]);
      const uint32_t uId = kCustomIdBase + uint32_t(m_vecCustomIds.size());
      uIndex = transforms.createTransform(uId, TransformKind_Custom, Mat4(glm::make_mat4(arrFloats)));
      m_vecCustomIds.push_back(uId);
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
    for (const PartRenderRecord& record : records.vecRecords) {
      rend::PartDesc desc;
      desc.uuid = record.uuid;
      desc.position = record.position;
      desc.rotation = record.rotation;
      desc.size = Vec3(record.size);
      desc.uColor = record.uColor;
      desc.uKindFlags = record.uKind == PartRenderRecord::Joint   ? rend::PartDesc::kFlagJoint
                        : record.uKind == PartRenderRecord::Slant ? rend::PartDesc::kFlagSlant
                                                                  : 0u;
      const uint64_t uShape = group.addShape(desc, uRenderBody);
      if (uShape != rend::kInvalidShapeRenderId) group.setPartDesc(uShape, desc);
    }
    m_vecShown.push_back(ref.iBodyId);
    m_vecShownStyles.push_back(uStyle);
  }
}
