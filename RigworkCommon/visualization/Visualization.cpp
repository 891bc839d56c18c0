/*
 * Gathers what the build tools and scripts want shown and turns it into ghosts, lines and a marker
 * once a frame. The setters only store state; update hands it to the objects that draw, and those
 * that use the ghost pool run before the pool's own update. Some requests last for one update (the
 * face marker, the block markers, the creation ghost), while the others stay until their owner
 * changes them. The pool, the line batch and the lift ghost are reached only through this class's
 * update steps.
 */
#include "visualization/Visualization.h"

#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "character/AnimatedMesh.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "visualization/ShapeVisualization.h"
#include "visualization/SkinnedModel.h"

#include <glm/gtc/quaternion.hpp>

namespace {

CreationRendering::WorldInstance* shownInstance(int16_t iWorldId) {
  // The sign is tested before the cast, since -1 would turn into world id 65535.
  if (iWorldId < 0 || !g_rigworkCreationRendering) return nullptr;
  return g_rigworkCreationRendering->getWorldInstance(uint16_t(iWorldId));
}

} // namespace

Visualization* g_rigworkVisualization = nullptr;

Visualization::Visualization()
    : m_pShapeSystem(VisualizationShapeRenderSystem::acquire()),
      m_pBlueprints(std::make_unique<BlueprintVisualizationManager>()),
      m_pShapeVisualization(std::make_unique<ShapeVisualization>(m_pBlueprints.get())),
      m_pJointHighlight(std::make_unique<JointHighlight>()),
      m_pCreationVisualization(std::make_unique<CreationVisualization>()) {
  if (g_rigworkVisualization != nullptr) RW_ASSERT_TEXT("g_rigworkVisualization == nullptr");
  g_rigworkVisualization = this;
  constexpr uint8_t kBoxStyles[kBoxCount] = {6, 4, 5, 5, 6, 6};
  for (size_t i = 0; i < kBoxCount; ++i)
    m_arrBoxes[i].uStyle = kBoxStyles[i];
}

Visualization::~Visualization() {
  // Cleared only while it still points here, so destroying one instance cannot unregister another
  // that has taken its place.
  if (g_rigworkVisualization == this) g_rigworkVisualization = nullptr;
  if (m_pLineBatch) m_pLineBatch->destroy();
  m_pMarker.reset();
  m_pMarkerMesh.reset();
}

void Visualization::setMarkerTransform(const Mat4& transform) {
  m_bMarkerRequested = true;
  m_markerPosition = Vec3(transform[3]);
  // The upper 3x3 has to be a pure rotation: quat_cast does not take scale out, and normalizing
  // only evens out rounding.
  m_markerRotation = glm::normalize(glm::quat_cast(glm::mat3(transform)));
}

void Visualization::updateMarker() {
  // The marker is one of the overlays: not shown while they are off (its request still ends).
  m_bMarkerShown = m_bMarkerRequested && m_bOverlaysVisible;
  m_bMarkerRequested = false;
  if (m_bMarkerShown && !m_pMarkerMesh && !m_bMarkerLoadFailed) {
    m_pMarkerMesh = std::make_shared<AnimatedMesh>(uint8_t(0));
    if (!m_pMarkerMesh->setBaseRenderable(kMarkerPath, 0, true)) {
      RW_LOG_ERROR("The face marker does not load: ", kMarkerPath);
      m_pMarkerMesh.reset();
      // Remembered so that a missing mesh is tried and logged once, not in every frame that asks
      // for the marker.
      m_bMarkerLoadFailed = true;
    } else {
      m_pMarkerMesh->setRenderableColor(0, kMarkerColour);
    }
  }
  if (!m_pMarkerMesh) return;
  m_pMarkerMesh->setVisible(m_bMarkerShown);
  if (!m_bMarkerShown) {
    // Dropping the model takes its handles away, while the mesh stays loaded, so the next request
    // only has to make a new model.
    m_pMarker.reset();
    return;
  }
  if (!m_pMarker) {
    m_pMarker = std::make_unique<SkinnedModel>();
    m_pMarker->setMesh(m_pMarkerMesh, 0, 0);
  }
  // The mesh is updated before place because place shows a part only once its bone and colour
  // buffers exist and it is bound.
  m_pMarkerMesh->update(true);
  m_pMarker->place(m_markerPosition, m_markerRotation, true);
}

void Visualization::setRemovalBox(int32_t iState, int32_t iBodyId, const Vec3i& size, const Mat4& transform) {
  m_removalBox.iState = iState;
  m_removalBox.iBodyId = iBodyId;
  m_removalBox.size = size;
  m_removalBox.transform = transform;
}

void Visualization::updateBoxes() {
  // The removal box is given by its centre and the body's turn.
  BlockBoxVisualization& removal = m_arrBoxes[kRemovalBox];
  removal.bEnabled = hasRemovalBox();
  removal.size = m_removalBox.size;
  removal.position = Vec3(m_removalBox.transform[3]);
  removal.rotation = glm::normalize(glm::quat_cast(glm::mat3(m_removalBox.transform)));
  // The paint tool's boxes, slot by slot after it.
  for (uint32_t u = 0; u < kToolBoxCount; ++u) {
    // Tool slot u feeds box u + 1: HoverBox (0) goes to box 1 in style 4, SpareBox (4) to box 5 in
    // style 6.
    BlockBoxVisualization& box = m_arrBoxes[kRemovalBox + 1 + u];
    const ToolBoxState& state = m_arrToolBoxes[u];
    box.bEnabled = state.bShown;
    box.size = state.size;
    box.position = state.position;
    box.rotation = state.rotation;
  }
  // Disabled boxes are updated too, as that is where a box that stops showing gives its ghost
  // back.
  for (BlockBoxVisualization& box : m_arrBoxes)
    box.update(m_bOverlaysVisible, *m_pBlueprints, m_iWorldId);
}

void Visualization::updateLines() {
  if (!m_pLineBatch) {
    // No batch is made until there is a line to draw and both managers exist. Once made, it is
    // cleared and submitted even for an empty list, so that the previous frame's lines do not
    // stay.
    if (m_vecLines.empty() || g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr)
      return;
    m_pLineBatch = std::make_unique<LineBatch>();
    m_pLineBatch->create("Default", kLineQueues, nullptr, kLineWidth, 0.0f);
  }
  m_pLineBatch->clear();
  for (const LineBatch::Line& line : m_vecLines)
    m_pLineBatch->addLine(line);
  m_pLineBatch->submit();
}

bool Visualization::addBlockRequest(const BlockRequest& request) {
  if (m_vecBlockRequests.size() >= kMaxBlockRequests) {
    // Logs the first drop only; updateBlockMarkers resets the flag along with the list, so a later
    // frame can log again.
    if (!m_bBlockRequestsDropped)
      RW_LOG_ERROR("Too many block visualizations in one frame: markers past ", kMaxBlockRequests,
                   " are not drawn");
    m_bBlockRequestsDropped = true;
    return false;
  }
  m_vecBlockRequests.push_back(request);
  return true;
}

void Visualization::updateBlockMarkers() {
  // Boxes past this frame's markers give their ghosts back; the others follow their marker.
  for (size_t u = m_vecBlockRequests.size(); u < m_vecBlockBoxes.size(); ++u)
    m_vecBlockBoxes[u].release(*m_pBlueprints);
  // Shrinking destroys the surplus boxes, so their ghosts must be released first. With 5 boxes and
  // 3 markers, boxes 3 and 4 are released and then removed. Boxes are matched to markers by
  // position in the list, not by who asked, so a marker may take over another's box.
  m_vecBlockBoxes.resize(m_vecBlockRequests.size());
  for (size_t u = 0; u < m_vecBlockRequests.size(); ++u) {
    const BlockRequest& request = m_vecBlockRequests[u];
    BlockBoxVisualization& box = m_vecBlockBoxes[u];
    box.bEnabled = true;
    box.size = Vec3i(1, 1, 1);
    box.position = request.position;
    box.rotation = glm::normalize(request.rotation);
    box.uStyle = request.bInvalid ? kBlockStyleInvalid : kBlockStyleValid;
    box.update(m_bOverlaysVisible, *m_pBlueprints, m_iWorldId);
  }
  m_vecBlockRequests.clear();
  m_bBlockRequestsDropped = false;
}

void Visualization::setJointHighlight(bool bOn, std::vector<uint32_t> vecJointIds) {
  m_bJointHighlight = bOn;
  // Turning the highlight off drops the ids passed in, so update then hands an empty list to the
  // joint highlight.
  m_vecHighlightedJoints = bOn ? std::move(vecJointIds) : std::vector<uint32_t>();
}

void Visualization::update(double /*dDt*/) {
  ShapeVisualization::Candidate candidate;
  const ShapePreview& preview = m_shapePreview;
  // All three must hold: the preview is shown, a placement is being computed and the shape id is
  // set. hideShapePreview clears only the first and leaves the rest of the preview as it was.
  candidate.bActive = preview.bShown && preview.iState != 0 && !preview.shapeUuid.isNil();
  candidate.shapeUuid = preview.shapeUuid;
  candidate.box = preview.box;
  candidate.bIllegal = preview.bBlocked;
  candidate.bLocked = preview.bLocked;
  candidate.arrArrows = preview.arrArrows;
  candidate.position = preview.position;
  candidate.rotation = preview.rotation;
  // A blueprint left in the preview is ignored while its flag is off, and the ghost is then built
  // from the one shape.
  if (preview.bBlueprint) candidate.pBlueprint = preview.pBlueprint;
  m_pShapeVisualization->setWorld(m_iWorldId);
  m_pShapeVisualization->update(candidate);
  m_pJointHighlight->update(m_iWorldId, m_vecHighlightedJoints);
  // The highlights above are updated even when this switches their pass off, so they are current
  // when it comes back on.
  m_pShapeSystem->setJointPassEnabled(m_bJointHighlightsVisible);
  if (m_liftGhost.bVisible) {
    if (!m_pLiftGhost) {
      m_pLiftGhost = std::make_unique<LiftGraphics>();
      m_pLiftGhost->initialize();
    }
    m_pLiftGhost->placeGhost(m_liftGhost.cell, m_liftGhost.iLevel, m_liftGhost.bValid);
  } else if (m_pLiftGhost) {
    // The lift ghost is hidden but kept, so showing it again needs no second initialize.
    m_pLiftGhost->hideGhost();
  }
  // The creation ghost shows in the frames that asked for it.
  m_pCreationVisualization->update(m_iWorldId, m_bCreationVisible);
  // The flag is used up here, so the creation ghost needs a new setCreationVisible(true) before
  // each update.
  m_bCreationVisible = false;
  updateMarker();
  updateBoxes();
  updateBlockMarkers();
  updateLines();
  // Comes last because the placement ghost, the boxes and the block markers above take, move and
  // give back ghosts in this pool; run earlier, it would work from the previous frame's state.
  m_pBlueprints->update(m_iWorldId);
}

const rend::ShapeGroupI* Visualization::getFirstGroup() const {
  // Null before a world is set or while it has no instance, so callers must check, and should ask
  // again each time instead of storing the pointer.
  CreationRendering::WorldInstance* pInstance = shownInstance(m_iWorldId);
  return pInstance ? &pInstance->getDynamicGroup() : nullptr;
}

const rend::ShapeGroupI* Visualization::getSecondGroup() const {
  CreationRendering::WorldInstance* pInstance = shownInstance(m_iWorldId);
  return pInstance ? &pInstance->getGhostGroup() : nullptr;
}
