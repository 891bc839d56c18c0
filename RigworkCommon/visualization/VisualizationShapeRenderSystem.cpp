#include "visualization/VisualizationShapeRenderSystem.h"

#include "renderer/CullingJob.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"
#include "visualization/GhostCollection.h"

#include <algorithm>
#include <unordered_map>

namespace {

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

VisualizationShapeRenderSystem* VisualizationShapeRenderSystem::get() { return s_pSystem.lock().get(); }

VisualizationShapeRenderSystem::VisualizationShapeRenderSystem() : rend::ShapeRenderSystem(kQueueMask) {
  setEnabled(true);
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
  for (GhostCollection* pCollection : m_vecCollections)
    rend::refreshShapeGroup(pCollection->group(), bones, vecRebuild, pCollection->hasVisualizationBlocks(),
                            pCollection->counters());
}

void VisualizationShapeRenderSystem::collect(const rend::CullingJob& job, uint32_t /*uContext*/,
                                             rend::RenderQueueSet& output) {
  const uint64_t uMask = job.renderQueueMask & m_uRenderSystemMask;
  if (uMask == 0) return;
  auto drawn = [&](const GhostCollection& collection) {
    return collection.isDrawn() && (collection.getQueueMask() & uMask) != 0 &&
           (!collection.isJointPass() || m_bJointPassEnabled);
  };
  // The highest rank drawing by each transform this view.
  std::unordered_map<uint32_t, int32_t> mapRanks;
  for (const GhostCollection* pCollection : m_vecCollections) {
    if (!drawn(*pCollection)) continue;
    const rend::DynamicBodyCollection& bodies = pCollection->group().m_bodies;
    for (uint32_t uSlot = 0; uSlot < bodies.m_uCount; ++uSlot) {
      if (!(bodies.m_vecFlags[uSlot] & rend::BodyCollection::kFlagUsed)) continue;
      auto [it, bNew] = mapRanks.emplace(bodies.m_vecTransformIndices[uSlot], pCollection->getRank());
      if (!bNew) it->second = std::max(it->second, pCollection->getRank());
    }
  }
  for (GhostCollection* pCollection : m_vecCollections) {
    if (!drawn(*pCollection)) continue;
    const int32_t iRank = pCollection->getRank();
    const rend::ShapeBodyFilter filter = [&mapRanks, iRank](uint32_t uTransformIndex) {
      auto it = mapRanks.find(uTransformIndex);
      return it == mapRanks.end() || it->second <= iRank;
    };
    rend::collectShapeGroup(pCollection->group(), job, pCollection->getQueueMask() & uMask,
                            pCollection->getStyle(), output, pCollection->counters(), &filter);
  }
}

bool VisualizationShapeRenderSystem::queryCone(const rend::LightCone& /*cone*/, float& fOutDistance) {
  fOutDistance = 3.4028235e38f;
  return false;
}
