/*
 * Keeps surface, assets and clutter current through a cycle of launch, run, publish and clear.
 * update launches the task, run builds pending results and raises m_bResultsReady, and
 * collectAssetInstances publishes them and lowers the flag. The next update clears what is left
 * and may launch again. That flag and the task's done state keep the main thread and the worker
 * from using the pending lists at the same time.
 */
#include "world/Terrain3.h"

#include "body/TerraformingManager.h"
#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/task/TaskManager.h"
#include "renderer/Frustum.h"
#include "renderer/RenderStateManager.h"
#include "renderer/TerrainAssetInstanceBuffer.h"
#include "terrain/ITerrainGenerator.h"
#include "world/StaticAssetSets.h"
#include "world/Terrain3Assets.h"
#include "world/Terrain3Clutter.h"
#include "world/Terrain3Surface.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <cstdlib>

namespace terrain {

float Terrain3::s_fAccumulator = 0.0f;

void collectVisibleBatches(const std::vector<DecalBatch>& vecBatches, const Frustum& view,
                           TerrainAssetInstanceBuffer& buffer) {
  constexpr size_t kMaxBatches = TerrainAssetInstanceBuffer::kCapacity;
  struct Kept {
    const DecalBatch* pBatch;
    float fDistanceSq;
  };
  std::vector<Kept> vecKept;
  size_t uCount = 0;
  for (const DecalBatch& batch : vecBatches) {
    // Bounds that are not finite give no usable centre or radius. Skipping empty batches also
    // means that a short append below can only come from a full buffer.
    if (batch.vecDecals.empty() || batch.bounds.m_uState != Aabb::Finite) continue;
    const Vec3 centre = (batch.bounds.m_min + batch.bounds.m_max) * 0.5f;
    const float fRadius = glm::length(batch.bounds.m_max - batch.bounds.m_min) * 0.5f;
    // The cheaper sphere test comes first; the box test then drops batches whose sphere reaches
    // into the view but whose box does not.
    if (!Frustum::testSphere(view, centre, fRadius)) continue;
    if (Frustum::testAabb(view, batch.bounds.m_min, batch.bounds.m_max) == 0) continue;
    const Vec3 offset = centre - view.cameraPosition;
    vecKept.push_back({&batch, glm::dot(offset, offset)});
    uCount += batch.vecDecals.size();
    if (vecKept.size() >= kMaxBatches) break;
  }
  // Sorting is paid for only when something must be left out. With 1000 free places and batches of
  // 400, 300 and 500, the total of 1200 triggers it and the farthest batch is cut to what remains.
  if (uCount > buffer.getFreeSpace())
    std::stable_sort(vecKept.begin(), vecKept.end(),
                     [](const Kept& a, const Kept& b) { return a.fDistanceSq < b.fDistanceSq; });
  for (const Kept& kept : vecKept)
    if (buffer.append(kept.pBatch->vecDecals.data(), uint32_t(kept.pBatch->vecDecals.size())) <
        kept.pBatch->vecDecals.size())
      break;
}

Terrain3::Terrain3() = default;

Terrain3::~Terrain3() {
  // A run in flight still uses the parts.
  m_task.wait();
}

// Integer division rounds toward zero: 4 and 5 give 5, -4 and -5 give -5, and 0 takes the negative
// branch to -1.
int32_t Terrain3::snapCentre(int32_t iValue) {
  return iValue > 0 ? (iValue / 2) * 2 + 1 : (iValue / 2) * 2 - 1;
}

// A run reads the generator without a lock, so change it only while the task is idle. The clutter
// keeps its own reference; surface and assets are handed the generator at each update.
void Terrain3::setGenerator(std::shared_ptr<ITerrainGenerator> pGenerator) {
  m_pGenerator = std::move(pGenerator);
  if (m_pClutter) m_pClutter->setGenerator(m_pGenerator);
}

void Terrain3::initialise(bool bSurface, bool bAssets, bool bClutter,
                          const std::string& sGroundMaterialSetPath, Terrain3InitData& initData) {
  m_bResultsReady = false;
  if (bSurface) {
    m_pSurface = std::make_shared<Terrain3Surface>();
    m_pSurface->initialize(sGroundMaterialSetPath);
  }
  const uint32_t uGameMode = g_rigworkWorldManager ? g_rigworkWorldManager->getGameMode() : 0;
  if (bAssets) {
    m_pAssets = std::make_shared<Terrain3Assets>();
    m_pAssets->init(assetSetListPaths(uGameMode, g_rigworkCustomGameSettings.kindFor(uGameMode), true,
                                      installedContentAssetSetLists()));
  }
  if (bClutter) {
    m_pClutter = std::make_shared<Terrain3Clutter>(uGameMode);
    m_pClutter->init(initData.m_clutterTable);
    // Covers a generator set before the clutter existed; setGenerator covers the other order.
    if (m_pGenerator) m_pClutter->setGenerator(m_pGenerator);
  }
}

void Terrain3::initialiseForEditor() {
  m_bResultsReady = false;
  m_pSurface = std::make_shared<Terrain3Surface>();
  m_pSurface->initialize("");
  // The editor shows every asset the game's contents can place.
  std::vector<std::string> vecLists = {"$GAME_DATA/Terrain/Database/assetsets.json",
                                       "$CHALLENGE_DATA/Terrain/Database/assetsets.json",
                                       "$SURVIVAL_DATA/Terrain/Database/assetsets.json"};
  for (std::string& sPath : installedContentAssetSetLists())
    vecLists.push_back(std::move(sPath));
  m_pAssets = std::make_shared<Terrain3Assets>();
  m_pAssets->init(vecLists);
}

void Terrain3::release() {
  m_task.wait();
  m_pSurface.reset();
  m_pAssets.reset();
  m_pClutter.reset();
}

// A call during a run is dropped, not queued, so the caller has to repeat it.
void Terrain3::setCentre(int32_t iX, int32_t iY) {
  if (!m_task.isDone()) return;
  m_task.wait();
  const int32_t iSnappedX = snapCentre(iX), iSnappedY = snapCentre(iY);
  // A new terrain has no centre yet: its first one is taken whole, so the centre is always odd.
  if (!m_bCentreSet) {
    m_iCentreX = iSnappedX;
    m_iCentreY = iSnappedY;
    m_bCentreSet = true;
    return;
  }
  // Each axis moves on its own, and small moves do not shift the terrain. From centre 5, a raw 7
  // snaps to 7 and is ignored, while 8 snaps to 9 and is taken. The 64-bit difference cannot
  // overflow.
  if (std::abs(int64_t(iSnappedX) - m_iCentreX) >= 4) m_iCentreX = iSnappedX;
  if (std::abs(int64_t(iSnappedY) - m_iCentreY) >= 4) m_iCentreY = iSnappedY;
}

void Terrain3::terrainUpdate(bool bImmediate) {
  if (!m_pGenerator) return;
  if (m_pSurface) m_pSurface->update(*m_pGenerator, m_iCentreX, m_iCentreY, bImmediate);
  if (m_pAssets) m_pAssets->update(*m_pGenerator, float(m_iCentreX), float(m_iCentreY), bImmediate);
  if (m_pClutter) m_pClutter->update(float(m_iCentreX), float(m_iCentreY), bImmediate);
}

void Terrain3::run(float /*fFrameTime*/) {
  if (m_pGenerator) m_pGenerator->beginAccess();
  terrainUpdate(false);
  if (m_pGenerator) m_pGenerator->endAccess();
  // Raised last, since the main thread may publish as soon as it sees the flag. It is raised even
  // without a generator, so the cycle goes on.
  m_bResultsReady = true;
}

// The centre still follows setCentre's threshold, so a later call less than 4 away rebuilds around
// the old centre.
void Terrain3::runImmediate(int32_t iX, int32_t iY) {
  setCentre(iX, iY);
  if (m_pGenerator) m_pGenerator->beginAccess();
  terrainUpdate(true);
  if (m_pGenerator) m_pGenerator->endAccess();
  publish();
  clearPending();
}

void Terrain3::publish() {
  if (m_pSurface) m_pSurface->publish();
  if (m_pAssets) m_pAssets->applyPending();
  if (m_pClutter) m_pClutter->apply();
}

void Terrain3::clearPending() {
  if (m_pSurface) m_pSurface->clearPending();
  // The assets' and the clutter's lists are emptied by their apply.
}

void Terrain3::update(float fDt) {
  // While a run works or its results wait to be published, time is only gathered; clearing now
  // would lose or disturb those results.
  if (!m_task.isDone() || m_bResultsReady.load()) {
    s_fAccumulator += fDt;
    return;
  }
  m_task.wait();
  clearPending();
  bool bQualityChanged = false;
  if (m_pClutter && m_pClutter->updateQuality()) {
    // Lets the next collectAssetInstances apply the clutter's change. No run may start in the same
    // call, because the raised flag would let its unfinished results be published.
    m_bResultsReady = true;
    bQualityChanged = true;
  }
  // Changed cells do not wait for the interval.
  if (s_fAccumulator <= m_fInterval && m_vecIncomingCells.empty()) {
    s_fAccumulator += fDt;
    return;
  }
  if (bQualityChanged) return;
  std::swap(m_vecIncomingCells, m_vecProcessingCells);
  // A cell is 64 units wide: cell (2, -1) marks x from 128 to 192 and y from -64 to 0.
  for (const auto& [iX, iY] : m_vecProcessingCells) {
    if (m_pSurface)
      m_pSurface->addDirtyBox(SurfaceDirtyBox{Vec3(float(iX * 64), float(iY * 64), -1.0f),
                                              Vec3(float(iX * 64 + 64), float(iY * 64 + 64), 1.0f), 2});
    if (m_pAssets) m_pAssets->addRefreshCell(iX, iY);
  }
  m_vecProcessingCells.clear();
  if (g_rigworkTerraformingManager) g_rigworkTerraformingManager->publish();
  if (!m_task.isDone()) RW_ASSERT_TEXT("m_bIsDone");
  // With 0.26 gathered, an interval of 0.25 and a frame of 0.02, 0.03 is carried over. A launch
  // brought forward by changed cells can leave a negative value, which delays the next timed one.
  s_fAccumulator = s_fAccumulator - m_fInterval + fDt;
  if (g_rigworkTaskManager && g_rigworkTaskManager->isStarted()) {
    g_rigworkTaskManager->submit(m_task, false);
  } else {
    // Without workers the run happens here; it still publishes only at the next collection.
    m_task.m_bIsDone = false;
    m_task.m_event.reset();
    run(0.0f);
    m_task.m_bIsDone = true;
    m_task.m_event.set();
  }
}

void Terrain3::collectAssetInstances(const Frustum& view) {
  // Comes before the early return below: the flag must be lowered even when nothing can be drawn,
  // or update would never launch again.
  if (m_bResultsReady.load()) {
    publish();
    m_bResultsReady = false;
  }
  if (!m_pAssets || !g_rigworkRenderStateManager) return;
  if (TerrainAssetInstanceBuffer* pBuffer = g_rigworkRenderStateManager->getTerrainAssetInstanceBuffer())
    collectVisibleBatches(m_pAssets->getDecalBatchesInUse(), view, *pBuffer);
}

} // namespace terrain
