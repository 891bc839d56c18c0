/*
 * Shows the ghost of a placement candidate together with its arrow and sizing models. update
 * drives it all: a candidate with nothing to show clears everything, otherwise the models are
 * placed, the ghost is rebuilt if what it shows has changed, and its position, rotation and style
 * are set. The ghost lives in a pool and is held by handle, so it is looked up at each use.
 * Requests to the pool take effect at the pool's own update, which is called here only for a pool
 * this object made itself.
 */
#include "visualization/ShapeVisualization.h"

#include "character/AnimatedMesh.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeManager.h"
#include "visualization/BlueprintVisualizationManager.h"
#include "visualization/GhostCollection.h"
#include "visualization/SkinnedModel.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <atomic>

// A pool passed in must outlive this object, since the destructor may still ask it to destroy the
// ghost.
ShapeVisualization::ShapeVisualization(BlueprintVisualizationManager* pPool) : m_pPool(pPool) {
  if (m_pPool == nullptr) {
    m_pOwnPool = std::make_unique<BlueprintVisualizationManager>();
    m_pPool = m_pOwnPool.get();
  }
}

ShapeVisualization::~ShapeVisualization() {
  hide();
  hideModels();
  // hide only files a request; the own pool needs this last update to act on it before it is
  // freed.
  if (m_pOwnPool) m_pOwnPool->update(m_iWorldId);
}

bool ShapeVisualization::isShown() const { return getGhost() != nullptr; }

BlueprintVisualization* ShapeVisualization::getGhost() const { return m_pPool->get(m_uHandle); }

GhostCollection* ShapeVisualization::getCollection() const {
  const BlueprintVisualization* pGhost = getGhost();
  return pGhost ? pGhost->getPendingCollection() : nullptr;
}

void ShapeVisualization::setGhostDrawn(bool bDrawn) {
  m_bGhostDrawn = bDrawn;
  // The flag is kept as well, so that build can apply it to a ghost made later.
  if (BlueprintVisualization* pGhost = getGhost()) pGhost->setHidden(!bDrawn);
}

void ShapeVisualization::hide() {
  // The pool unregisters and frees the slot at its next update.
  if (m_uHandle != kNone) m_pPool->requestDestroy(m_uHandle);
  m_uHandle = kNone;
  m_shownUuid = Uuid();
  m_shownBox = Vec3i(0, 0, 0);
  m_pShownBlueprint.reset();
  m_bFromBlueprint = false;
  m_uBlocks = m_uParts = 0;
}

void ShapeVisualization::hideModels() {
  // Hiding reads neither the path nor the failure flag, so a throwaway serves.
  bool bUnused = false;
  for (ArrowModel& arrow : m_arrArrows)
    showModel(arrow, false, kArrowPath, bUnused, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
  showModel(m_sizing, false, kSizingPath, bUnused, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
}

uint32_t ShapeVisualization::getShownArrowCount() const {
  uint32_t uCount = 0;
  for (size_t i = 0; i < m_arrArrows.size(); ++i)
    uCount += isArrowShown(i) ? 1u : 0u;
  return uCount;
}

void ShapeVisualization::showModel(ArrowModel& model, bool bShown, const char* szPath, bool& bLoadFailed,
                                   const Vec3& position, const Quat& rotation) {
  if (!bShown) {
    // Only the listed model is dropped. The mesh stays, hidden, so showing it again needs no
    // second load.
    model.pModel.reset();
    if (model.pMesh) model.pMesh->setVisible(false);
    model.shown = Arrow{};
    return;
  }
  if (!model.pMesh) {
    // The caller keeps this flag, so a path that fails is tried and logged once, not at every
    // update. The arrows share one flag: after the first failure the others do not try either.
    if (bLoadFailed) return;
    model.pMesh = std::make_shared<AnimatedMesh>(uint8_t(0));
    if (!model.pMesh->setBaseRenderable(szPath, 0, true)) {
      RW_LOG_ERROR("The placement ghost's model does not load: ", szPath);
      model.pMesh.reset();
      bLoadFailed = true;
      return;
    }
    model.pMesh->setRenderableColor(0, kArrowColour);
  }
  model.pMesh->setVisible(true);
  if (!model.pModel) {
    model.pModel = std::make_unique<SkinnedModel>();
    model.pModel->setMesh(model.pMesh, 0, 0);
  }
  model.pMesh->update(true);
  model.pModel->place(position, rotation, true);
  model.shown = Arrow{true, position, rotation};
}

void ShapeVisualization::updateArrows(const Candidate& candidate) {
  for (size_t i = 0; i < m_arrArrows.size(); ++i) {
    // Paired by index, so the candidate must hold at least as many arrows as there are models.
    const Arrow& wanted = candidate.arrArrows[i];
    showModel(m_arrArrows[i], wanted.bShown && m_bArrowsDrawn, kArrowPath, m_bArrowLoadFailed,
              wanted.position, wanted.rotation);
  }
  // A block (not a kit) shows its sizing handles at its middle.
  const bool bSizing = m_bSizingDrawn && !(candidate.pBlueprint && !candidate.pBlueprint->isNull()) &&
                       g_rigworkShapeManager->isBlock(candidate.shapeUuid);
  showModel(m_sizing, bSizing, kSizingPath, m_bSizingLoadFailed, candidate.position, candidate.rotation);
}

void ShapeVisualization::build(const Candidate& candidate) {
  m_uHandle = m_pPool->allocate(m_iWorldId);
  BlueprintVisualization* pGhost = m_pPool->get(m_uHandle);
  // Leaves the shown values as hide reset them and does not count a rebuild.
  if (pGhost == nullptr) {
    m_uHandle = kNone;
    return;
  }
  // A blueprint that is set and not JSON null wins over the shape id, though update still turns
  // away a candidate whose id is nil.
  if (candidate.pBlueprint && !candidate.pBlueprint->isNull()) {
    m_bFromBlueprint = true;
    m_uBlocks = pGhost->loadPlacementFromJson(*candidate.pBlueprint);
    m_uParts = uint32_t(pGhost->getPendingSet().vecParts.size());
  } else {
    pGhost->setShape(candidate.shapeUuid, candidate.box);
    const GhostShapeSet& set = pGhost->getPendingSet();
    // A single shape counts as one block if its first body has a grid, else as none.
    m_uBlocks = !set.vecBodies.empty() && set.vecBodies[0].pGrid ? 1u : 0u;
    m_uParts = uint32_t(set.vecParts.size());
  }
  pGhost->setHidden(!m_bGhostDrawn);
  m_pPool->requestAdd(m_uHandle);
  m_shownUuid = candidate.shapeUuid;
  m_shownBox = candidate.box;
  // Kept to be compared by pointer, not by content: another pointer to equal JSON causes a
  // rebuild, an edit in place does not.
  m_pShownBlueprint = candidate.pBlueprint;
  ++m_uRebuilds;
}

bool ShapeVisualization::update(const Candidate& candidate) {
  // The check of the shape manager also covers updateArrows and the isBlock call below, which use
  // it unchecked.
  if (!candidate.bActive || candidate.shapeUuid.isNil() || g_rigworkShapeManager == nullptr) {
    hide();
    hideModels();
    if (m_pOwnPool) m_pOwnPool->update(m_iWorldId);
    return candidate.bIllegal;
  }
  updateArrows(candidate);
  // The item's lowest corner, turned as it will be built; the candidate's position is its box's
  // centre.
  const glm::mat4 rotation = glm::mat4_cast(glm::quat(candidate.rotation));
  // Half a cell of 0.25 per box unit: a box of 4, 2, 2 gives 0.5, 0.25, 0.25.
  const Vec3 halfExtent = Vec3(candidate.box) * 0.125f;
  // The zero w keeps this a pure turn. Turned 90 degrees about z, that half extent becomes -0.25,
  // 0.5, 0.25, and the origin lies that far back from the centre.
  const Vec3 origin = candidate.position - Vec3(rotation * glm::vec4(halfExtent, 0.0f));
  m_world = Mat4(glm::translate(glm::mat4(1.0f), origin) * rotation);
  const BlueprintVisualization* pShown = getGhost();
  // Moving or turning the candidate is not among these tests, so it reuses the ghost. The box is,
  // because the same block in another size has other cells.
  if (pShown == nullptr || candidate.shapeUuid != m_shownUuid || candidate.box != m_shownBox ||
      candidate.pBlueprint != m_pShownBlueprint || pShown->getWorldId() != m_iWorldId) {
    hide();
    build(candidate);
  }
  // Illegal outranks locked when both are set.
  m_uStyle = candidate.bIllegal ? kStyleIllegal : candidate.bLocked ? kStyleLocked : kStyleNormal;
  // Looked up afresh, because the rebuild above may have replaced the ghost or failed to make one.
  if (BlueprintVisualization* pGhost = getGhost()) {
    // A block's cells and a kit's shapes start at the ghost's origin, the lowest corner; a single
    // part or slant stands at it, its centre.
    const bool bFromCorner = m_bFromBlueprint || g_rigworkShapeManager->isBlock(candidate.shapeUuid);
    pGhost->setPosition(bFromCorner ? origin : candidate.position);
    pGhost->setRotation(candidate.rotation);
    pGhost->setStyle(m_uStyle);
    // A world whose drawing came after the ghost was made registers it now.
    if (!pGhost->isRegistered()) m_pPool->requestAdd(m_uHandle);
  }
  // Runs last, so the own pool acts on the requests filed during this call.
  if (m_pOwnPool) m_pOwnPool->update(m_iWorldId);
  return candidate.bIllegal;
}
