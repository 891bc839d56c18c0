#include "visualization/ShapeVisualization.h"

#include "core/ShapeGridData.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeManager.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <atomic>

namespace {

// Each ghost's transform is an id of its own.
std::atomic<uint32_t> s_uNextTransformId{0x47480000u};

} // namespace

ShapeVisualization::ShapeVisualization()
    : m_pGroup(std::make_unique<rend::DynamicShapeGroup>()),
      m_pSystem(std::make_unique<rend::DynamicShapeRenderSystem>(*m_pGroup, kQueueMask)),
      m_uTransformId(s_uNextTransformId.fetch_add(1)) {
  m_pSystem->setVisualizationBlocks(true);
  m_pSystem->setStyle(kStyleNormal);
  m_pSystem->setEnabled(true);
  if (g_rigworkRenderStateManager != nullptr) {
    g_rigworkRenderStateManager->registerShapeRenderSystem(m_pSystem.get());
    m_bRegistered = true;
  }
}

ShapeVisualization::~ShapeVisualization() {
  hide();
  if (m_bRegistered && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->unregisterShapeRenderSystem(m_pSystem.get());
  if (m_uTransformIndex != kNone && g_rigworkTransformManager != nullptr)
    g_rigworkTransformManager->destroyTransform(m_uTransformId, TransformKind_Custom);
}

uint8_t ShapeVisualization::getStyle() const { return m_pSystem->getStyle(); }

void ShapeVisualization::hide() {
  if (m_uBody != kNone) m_pGroup->removeBody(m_uBody);
  m_uBody = kNone;
  m_shownUuid = Uuid();
  m_shownBox = Vec3i(0, 0, 0);
}

bool ShapeVisualization::update(const Candidate& candidate) {
  const bool bBlock = g_rigworkShapeManager != nullptr && !candidate.shapeUuid.isNil() &&
                      g_rigworkShapeManager->isBlock(candidate.shapeUuid);
  if (!candidate.bActive || !bBlock) {
    hide();
    return candidate.bIllegal;
  }
  if (m_uTransformIndex == kNone && g_rigworkTransformManager != nullptr)
    m_uTransformIndex =
        g_rigworkTransformManager->createTransform(m_uTransformId, TransformKind_Custom, Mat4(1.0f));
  // The block's cells from the body's origin; the candidate's position is the block's centre.
  const glm::mat4 rotation = glm::mat4_cast(glm::quat(candidate.rotation));
  const Vec3 halfExtent = Vec3(candidate.box) * 0.125f;
  const Vec3 origin = candidate.position - Vec3(rotation * glm::vec4(halfExtent, 0.0f));
  m_world = Mat4(glm::translate(glm::mat4(1.0f), origin) * rotation);
  if (m_uBody == kNone || candidate.shapeUuid != m_shownUuid || candidate.box != m_shownBox) {
    hide();
    m_uBody = m_pGroup->addBody(rend::BodyKind_Moving);
    auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
    if (pGrid) {
      pGrid->addBlock(g_rigworkShapeManager->getBlockRenderIndex(candidate.shapeUuid), Vec3i(0, 0, 0),
                      candidate.box, 0xFFFFFF);
      m_pGroup->setShapeGrid(m_uBody, pGrid);
    }
    if (m_uTransformIndex != kNone) m_pGroup->setTransformIndex(m_uBody, m_uTransformIndex);
    m_shownUuid = candidate.shapeUuid;
    m_shownBox = candidate.box;
    ++m_uRebuilds;
  }
  if (m_uTransformIndex != kNone && g_rigworkTransformManager != nullptr)
    g_rigworkTransformManager->setTransform(m_uTransformIndex, m_world);
  m_pSystem->setStyle(candidate.bIllegal ? kStyleIllegal : kStyleNormal);
  return candidate.bIllegal;
}
