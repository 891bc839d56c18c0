#include "visualization/Visualization.h"

#include "core/Assert.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "visualization/ShapeVisualization.h"

namespace {

CreationRendering::WorldInstance* shownInstance(int16_t iWorldId) {
  if (iWorldId < 0 || !g_rigworkCreationRendering) return nullptr;
  return g_rigworkCreationRendering->getWorldInstance(uint16_t(iWorldId));
}

} // namespace

Visualization* g_rigworkVisualization = nullptr;

Visualization::Visualization()
    : m_pShapeVisualization(std::make_unique<ShapeVisualization>()),
      m_pJointHighlight(std::make_unique<JointHighlight>()),
      m_pBlueprints(std::make_unique<BlueprintVisualizationManager>()) {
  if (g_rigworkVisualization != nullptr) RW_ASSERT_TEXT("g_rigworkVisualization == nullptr");
  g_rigworkVisualization = this;
}

Visualization::~Visualization() {
  if (g_rigworkVisualization == this) g_rigworkVisualization = nullptr;
}

void Visualization::setRemovalBox(int32_t iState, int32_t iBodyId, const Vec3i& size, const Mat4& transform) {
  m_removalBox.iState = iState;
  m_removalBox.iBodyId = iBodyId;
  m_removalBox.size = size;
  m_removalBox.transform = transform;
}

void Visualization::setJointHighlight(bool bOn, std::vector<uint32_t> vecJointIds) {
  m_bJointHighlight = bOn;
  m_vecHighlightedJoints = bOn ? std::move(vecJointIds) : std::vector<uint32_t>();
}

void Visualization::update(double /*dDt*/) {
  ShapeVisualization::Candidate candidate;
  const ShapePreview& preview = m_shapePreview;
  candidate.bActive = preview.bShown && preview.iState != 0 && !preview.shapeUuid.isNil();
  candidate.shapeUuid = preview.shapeUuid;
  candidate.box = preview.box;
  candidate.bIllegal = preview.bBlocked;
  candidate.position = preview.position;
  candidate.rotation = preview.rotation;
  if (preview.bBlueprint) candidate.pBlueprint = preview.pBlueprint;
  m_pShapeVisualization->update(candidate);
  m_pJointHighlight->update(m_iWorldId, m_vecHighlightedJoints);
  if (m_liftGhost.bVisible) {
    if (!m_pLiftGhost) {
      m_pLiftGhost = std::make_unique<LiftGraphics>();
      m_pLiftGhost->initialize();
    }
    m_pLiftGhost->placeGhost(m_liftGhost.cell, m_liftGhost.iLevel, m_liftGhost.bValid);
  } else if (m_pLiftGhost) {
    m_pLiftGhost->hideGhost();
  }
  m_pBlueprints->update(m_iWorldId);
}

const rend::ShapeGroupI* Visualization::getFirstGroup() const {
  CreationRendering::WorldInstance* pInstance = shownInstance(m_iWorldId);
  return pInstance ? &pInstance->getDynamicGroup() : nullptr;
}

const rend::ShapeGroupI* Visualization::getSecondGroup() const {
  CreationRendering::WorldInstance* pInstance = shownInstance(m_iWorldId);
  return pInstance ? &pInstance->getGhostGroup() : nullptr;
}
