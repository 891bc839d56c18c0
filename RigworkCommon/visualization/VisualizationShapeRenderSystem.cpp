/*
 * Draws the visualisation's body collections in two stages joined by the frame group pointer kept
 * on each collection. The update step picks the group a collection draws from this frame, or null,
 * and refreshes the bodies in it; the collect step then runs for a view and passes over
 * collections whose pointer is null. Collections are held as raw pointers and are not owned, so
 * each must be removed before it is destroyed. The shared instance is found through a weak pointer
 * and lives only as long as somebody holds it.
 */
#include "visualization/VisualizationShapeRenderSystem.h"

#include "renderer/CreationRendering.h"
#include "renderer/CullingJob.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"
#include "visualization/GhostCollection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Weak, so that this variable does not keep the system alive: once the last holder lets go, lock
// gives null and the next acquire makes a new system.
std::weak_ptr<VisualizationShapeRenderSystem> s_pSystem;

} // namespace

std::shared_ptr<VisualizationShapeRenderSystem> VisualizationShapeRenderSystem::acquire() {
  std::shared_ptr<VisualizationShapeRenderSystem> pSystem = s_pSystem.lock();
  if (!pSystem) {
    pSystem = std::make_shared<VisualizationShapeRenderSystem>();
    s_pSystem = pSystem;
  }
  return pSystem;
}

// The temporary shared pointer is gone when this returns, so the raw pointer is good only while
// somebody else holds the system.
VisualizationShapeRenderSystem* VisualizationShapeRenderSystem::get() { return s_pSystem.lock().get(); }

VisualizationShapeRenderSystem::VisualizationShapeRenderSystem() : rend::ShapeRenderSystem(kQueueMask) {
  setEnabled(true);
  // With no scene at this moment the system stays unregistered for its whole life, and m_pScene
  // stays null so that the destructor skips the scene.
  if (g_rigworkRenderStateManager != nullptr) {
    m_pScene = g_rigworkRenderStateManager;
    m_pScene->registerShapeRenderSystem(this);
  }
}

VisualizationShapeRenderSystem::~VisualizationShapeRenderSystem() {
  // A scene made again since registration no longer lists it.
  if (m_pScene != nullptr && m_pScene == g_rigworkRenderStateManager)
    m_pScene->unregisterShapeRenderSystem(this);
}

// Null and repeated pointers are ignored, so one removal is always enough. The order of joining is
// the order in which collections are refreshed and collected.
void VisualizationShapeRenderSystem::addCollection(GhostCollection* pCollection) {
  if (pCollection &&
      std::find(m_vecCollections.begin(), m_vecCollections.end(), pCollection) == m_vecCollections.end())
    m_vecCollections.push_back(pCollection);
}

void VisualizationShapeRenderSystem::removeCollection(GhostCollection* pCollection) {
  m_vecCollections.erase(std::remove(m_vecCollections.begin(), m_vecCollections.end(), pCollection),
                         m_vecCollections.end());
}

void VisualizationShapeRenderSystem::update(rend::BoneBuffer& bones,
                                            std::vector<rend::CellRebuildRecord>& vecRebuild) {
  // Entries of the world groups are drawn only from the shown world's groups.
  const int16_t iShown = g_rigworkCreationRendering ? g_rigworkCreationRendering->getVisibleWorldId() : -1;
  std::vector<rend::DynamicShapeGroup*> vecGhostGroups;
  for (GhostCollection* pCollection : m_vecCollections) {
    // Cleared before any of the early exits below, so a collection skipped this frame cannot draw
    // from last frame's group.
    pCollection->m_pFrameGroup = nullptr;
    rend::ShapeCollectCounters& counters = pCollection->counters();
    if (pCollection->ownsGroup()) {
      pCollection->m_pFrameGroup = pCollection->findGroup();
      rend::refreshShapeGroup(*pCollection->m_pFrameGroup, bones, vecRebuild,
                              pCollection->hasVisualizationBlocks(), counters);
      continue;
    }
    counters.uBodies = counters.uCells = counters.uParts = counters.uSlants = 0;
    // The sign test has to come first: -1 cast to uint16_t is 65535 and would match a world with
    // that id.
    if (iShown < 0 || pCollection->getWorldId() != uint16_t(iShown)) continue;
    rend::DynamicShapeGroup* pGroup = pCollection->findGroup();
    if (!pGroup) continue;
    pCollection->m_pFrameGroup = pGroup;
    if (!pCollection->refreshesEntries()) continue;
    // A group only the visualisation draws counts the cells of the bodies refreshed here; the
    // world's dynamic group is its own drawing's (its entries here mesh cells of their own).
    if (pCollection->getWorldGroup() == GhostCollection::WorldGroup::Ghost &&
        std::find(vecGhostGroups.begin(), vecGhostGroups.end(), pGroup) == vecGhostGroups.end()) {
      // Collections can share one ghost group. The count is zeroed only at the first of them, so
      // that the second does not wipe what the first one's refresh counted.
      vecGhostGroups.push_back(pGroup);
      pGroup->m_uCellCount = 0;
    }
    rend::refreshShapeBodies(*pGroup, pCollection->getEntries(), vecRebuild,
                             pCollection->hasVisualizationBlocks());
  }
  // Bones go up once per shared group, after every collection has refreshed its bodies in it.
  for (rend::DynamicShapeGroup* pGroup : vecGhostGroups)
    pGroup->uploadBones(bones);
}

void VisualizationShapeRenderSystem::collect(const rend::CullingJob& job, uint32_t /*uContext*/,
                                             rend::RenderQueueSet& output) {
  const uint64_t uMask = job.renderQueueMask & m_uRenderSystemMask;
  if (uMask == 0) return;
  auto drawn = [&](const GhostCollection& collection) {
    return collection.m_pFrameGroup != nullptr && collection.isDrawn() &&
           (collection.getQueueMask() & uMask) != 0 && (!collection.isJointPass() || m_bJointPassEnabled);
  };
  // The highest rank drawing by each transform this view.
  std::unordered_map<uint32_t, int32_t> mapRanks;
  auto rankBy = [&mapRanks](uint32_t uTransformIndex, int32_t iRank) {
    auto [it, bNew] = mapRanks.emplace(uTransformIndex, iRank);
    if (!bNew) it->second = std::max(it->second, iRank);
  };
  for (const GhostCollection* pCollection : m_vecCollections) {
    if (!drawn(*pCollection)) continue;
    const rend::DynamicBodyCollection& bodies = pCollection->m_pFrameGroup->m_bodies;
    if (pCollection->ownsGroup()) {
      // Slots can be free, so the used flag is tested before a slot's transform counts.
      for (uint32_t uSlot = 0; uSlot < bodies.m_uCount; ++uSlot)
        if (bodies.m_vecFlags[uSlot] & rend::BodyCollection::kFlagUsed)
          rankBy(bodies.m_vecTransformIndices[uSlot], pCollection->getRank());
      continue;
    }
    for (const rend::ShapeBodyEntry& entry : pCollection->getEntries())
      if (bodies.isValid(entry.uBodyId))
        rankBy(rend::entryTransformIndex(*pCollection->m_pFrameGroup, entry), pCollection->getRank());
  }
  for (GhostCollection* pCollection : m_vecCollections) {
    if (!drawn(*pCollection)) continue;
    const int32_t iRank = pCollection->getRank();
    // Example: ranks 1 and 3 both draw by transform 7, so the map holds 3; the rank 1 filter fails
    // (3 <= 1) and the rank 3 filter passes. Equal ranks both pass, as does a transform missing
    // from the map.
    const rend::ShapeBodyFilter filter = [&mapRanks, iRank](uint32_t uTransformIndex) {
      auto it = mapRanks.find(uTransformIndex);
      return it == mapRanks.end() || it->second <= iRank;
    };
    const uint64_t uCollectionMask = pCollection->getQueueMask() & uMask;
    if (pCollection->ownsGroup())
      rend::collectShapeGroup(*pCollection->m_pFrameGroup, job, uCollectionMask, pCollection->getStyle(),
                              output, pCollection->counters(), &filter);
    else
      rend::collectShapeBodies(*pCollection->m_pFrameGroup, pCollection->getEntries(), job, uCollectionMask,
                               pCollection->getStyle(), output, pCollection->counters(), &filter);
  }
}

bool VisualizationShapeRenderSystem::queryCone(const rend::LightCone& /*cone*/, float& fOutDistance) {
  // The largest finite float, so the distance reads as nothing near.
  fOutDistance = 3.4028235e38f;
  return false;
}
