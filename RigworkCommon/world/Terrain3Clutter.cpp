/*
 * Keeps a set of 32 m clutter tiles around the camera and answers the manager's questions about
 * single sample points. update compares the wanted tiles with the loaded set, generates missing
 * ones into m_mapGenerated and notes changes in an added and a removed list. apply later carries
 * those lists out on the manager and empties them. init has to come first, since without a manager
 * update, updateQuality and apply do nothing.
 */
#include "world/Terrain3Clutter.h"

#include "body/TerraformingManager.h"
#include "core/GameSettings.h"
#include "renderer/Terrain3ClutterManager.h"
#include "terrain/ITerrainGenerator.h"

#include <cmath>
#include <utility>

namespace terrain {

namespace {

ClutterTileKey managerKey(const Terrain3Clutter::Key& key) {
  return ClutterTileKey{key.x, key.y, key.level, 0};
}

} // namespace

Terrain3Clutter::Terrain3Clutter(ITerrainGenerator& generator, uint32_t uGameMode)
    : m_pGenerator(&generator), m_uGameMode(uGameMode) {}

Terrain3Clutter::Terrain3Clutter(uint32_t uGameMode) : m_uGameMode(uGameMode) {}

// Holding the shared pointer keeps the generator alive, whereas one passed by reference to the
// constructor has to outlive this object. A null pointer stops updates and makes samples return
// 255.
void Terrain3Clutter::setGenerator(std::shared_ptr<ITerrainGenerator> pGenerator) {
  m_pHeldGenerator = std::move(pGenerator);
  m_pGenerator = m_pHeldGenerator.get();
}

Terrain3Clutter::~Terrain3Clutter() {
  if (m_pManager) m_pManager->removeAllCells();
}

void Terrain3Clutter::init(std::unordered_map<Uuid, uint8_t>& clutterIndexMap) {
  m_pManager = std::make_shared<Terrain3ClutterManager>(int32_t(kTileSize),
                                                        std::array<float, 4>{22.0f, 54.0f, 86.0f, 118.0f});
  // The callback keeps a bare this and reads m_pGenerator at each call, so a generator set after
  // init is used too.
  m_pManager->init(clutterIndexMap, [this](const ClutterTileKey& key, const Vec2& sample, float& fHeight,
                                           uint32_t& uColor, Vec3& normal) {
    return sampleClutter(IntPos{key.x, key.y}, FloatPos{sample.x, sample.y}, fHeight, uColor, normal);
  });
}

bool Terrain3Clutter::updateQuality() {
  int32_t iFoliage = 0;
  if (g_rigworkGameSettings) g_rigworkGameSettings->getInt("Foliage", iFoliage);
  // In mode 14 a missing or zero setting counts as 1, so the density does not fall to 0 there.
  if (m_uGameMode == 14 && iFoliage == 0) iFoliage = 1;
  if (!m_pManager || iFoliage == m_pManager->getDensityLevel()) return false;
  m_pManager->setDensityLevel(iFoliage);
  m_pManager->rebuildSampleLists();
  m_pManager->removeAllCells();
  m_mapGenerated.clear();
  for (const Key& key : m_setLoaded)
    m_listRemoved.push_back(key);
  m_setLoaded.clear();
  return true;
}

void Terrain3Clutter::update(float fX, float fY, bool bForce) {
  if (!m_pManager || !m_pGenerator) return;
  // Starts as every loaded tile; the loops strike out those still wanted, and what remains is
  // removed.
  std::set<Key> setLeft = m_setLoaded;
  const int32_t iCameraX = int32_t(std::floor(fX / kTileSize)),
                iCameraY = int32_t(std::floor(fY / kTileSize));
  for (int iLevel = 0; iLevel < kLevelCount; ++iLevel) {
    int iAdded = 0;
    int u = 0, v = 0, dx = 0, dy = -1;
    const int iTiles = kSpiralSide[iLevel] * kSpiralSide[iLevel];
    for (int n = 0; n < iTiles; ++n) {
      const Key key{iCameraX + u, iCameraY + v, iLevel, 0};
      // Measured to the tile's centre. With the camera at (0, 0), tile (1, 0) gives 48² + 16² =
      // 2560 and is within level 0's 4096, while tile (1, 1) gives 4608 and is wanted from level 1
      // on.
      const float fCx = float(key.x) * kTileSize + 16.0f - fX, fCy = float(key.y) * kTileSize + 16.0f - fY;
      if (fCx * fCx + fCy * fCy < kRangeSquared[iLevel]) {
        // Reaching the limit stops creation but not the walk, because loaded tiles further out
        // must still be struck from setLeft.
        if ((iAdded < kNewTilesPerLevel || bForce) && !m_setLoaded.count(key)) {
          m_pManager->generateCell(managerKey(key), m_mapGenerated[key]);
          m_listAdded.push_back(key);
          m_setLoaded.insert(key);
          ++iAdded;
        }
        setLeft.erase(key);
      }
      // The square spiral: turn at the corners, then step.
      if (u == v || (u < 0 && u == -v) || (u > 0 && u == 1 - v)) {
        const int t = dx;
        dx = -dy;
        dy = t;
      }
      u += dx;
      v += dy;
    }
  }
  for (const Key& key : setLeft) {
    m_listRemoved.push_back(key);
    m_setLoaded.erase(key);
  }
  if (!g_rigworkTerraformingManager) return;
  const uint16_t uWorldId = uint16_t(m_pGenerator->getWorldId());
  TerraformingManager::WorldInstance* pInstance = g_rigworkTerraformingManager->findWorld(uWorldId);
  if (!pInstance) return;
  for (const TerraformingManager::GroundCell& cell : pInstance->setPublished)
    for (int iLevel = 0; iLevel < kLevelCount; ++iLevel)
      if (m_pManager->getDrawnTiles().count(ClutterTileKey{cell.first, cell.second, iLevel, 0}))
        m_pManager->regenerateCell(ClutterTileKey{cell.first, cell.second, iLevel, 0});
  // Emptied once handled, so each published change rebuilds the drawn tiles a single time.
  pInstance->setPublished.clear();
}

void Terrain3Clutter::apply() {
  if (!m_pManager) return;
  for (const Key& key : m_listRemoved) {
    m_pManager->removeCell(managerKey(key));
    m_mapGenerated.erase(key);
  }
  for (const Key& key : m_listAdded) {
    auto it = m_mapGenerated.find(key);
    if (it == m_mapGenerated.end()) continue;
    m_pManager->addCell(managerKey(key), std::move(it->second));
    m_mapGenerated.erase(it);
  }
  m_pManager->applyPendingCells();
  m_listAdded.clear();
  m_listRemoved.clear();
}

uint8_t Terrain3Clutter::sampleClutter(const IntPos& tile, const FloatPos& offset, float& fHeight,
                                       uint32_t& uColor, Vec3f& normal) {
  if (!m_pGenerator) return 255;
  ITerrainGenerator& generator = *m_pGenerator;
  const float x = kTileSize * float(tile.x) + offset.x, y = kTileSize * float(tile.y) + offset.y;
  // The index grid has half-metre steps, and flooring keeps it even below zero: x = -0.3 gives -1.
  const uint8_t uIndex =
      generator.getClutterIdxAt(int32_t(std::floor(2.0f * x)), int32_t(std::floor(2.0f * y)));
  if (uIndex == 255) return 255;
  // Needed before the box test, which takes a point in three dimensions; a rejected sample
  // therefore returns with fHeight already written.
  fHeight = generator.getHeight(x, y, 0);
  if (g_rigworkTerraformingManager) {
    const TerraformingManager::WorldInstance* pInstance =
        g_rigworkTerraformingManager->findWorld(uint16_t(generator.getWorldId()));
    if (pInstance && TerraformingManager::containsPoint(*pInstance, Vec3(x, y, fHeight))) return 255;
  }
  normal = generator.getNormal(x, y, 0);
  uColor = generator.getColor(x, y, 0);
  return uIndex;
}

} // namespace terrain
