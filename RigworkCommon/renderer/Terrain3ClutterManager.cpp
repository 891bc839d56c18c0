#include "renderer/Terrain3ClutterManager.h"

#include <algorithm>
#include <cmath>

Terrain3ClutterManager::Terrain3ClutterManager(float fTileSize,
                                               const std::array<float, kLevelCount>& arrDistances)
    : m_fTileSize(fTileSize), m_arrDistances(arrDistances) {}

void Terrain3ClutterManager::init(Sampler sampler, ClutterIndexMap&) { m_sampler = std::move(sampler); }

std::vector<ClutterInstance> Terrain3ClutterManager::sample(const ClutterTileKey& key) const {
  std::vector<ClutterInstance> vec;
  if (!m_sampler) return vec;
  const float fStep = 0.5f * float(1 << std::clamp(key.level, 0, kLevelCount - 1));
  const int iSide = int(std::lround(m_fTileSize / fStep));
  for (int j = 0; j < iSide; ++j)
    for (int i = 0; i < iSide; ++i) {
      ClutterInstance instance;
      float fHeight = 0.0f;
      const Vec2 offset(float(i) * fStep, float(j) * fStep);
      instance.uIndex =
          m_sampler(glm::ivec2(key.x, key.y), offset, fHeight, instance.uColor, instance.normal);
      if (instance.uIndex == 255) continue;
      instance.position =
          Vec3(float(key.x) * m_fTileSize + offset.x, float(key.y) * m_fTileSize + offset.y, fHeight);
      vec.push_back(instance);
    }
  return vec;
}

void Terrain3ClutterManager::generateTile(const ClutterTileKey& key) { m_mapGenerated[key] = sample(key); }

void Terrain3ClutterManager::rebuildTile(int32_t iX, int32_t iY, int32_t iLevel) {
  const ClutterTileKey key{iX, iY, iLevel, 0};
  if (m_mapDrawn.count(key)) m_mapRebuilt[key] = sample(key);
}

void Terrain3ClutterManager::addTileForDrawing(const ClutterTileKey& key) {
  auto it = m_mapGenerated.find(key);
  if (it == m_mapGenerated.end()) return;
  m_mapDrawn[key] = std::move(it->second);
  m_mapGenerated.erase(it);
}

void Terrain3ClutterManager::takeRebuiltTiles() {
  for (auto& [key, vec] : m_mapRebuilt)
    if (m_mapDrawn.count(key)) m_mapDrawn[key] = std::move(vec);
  m_mapRebuilt.clear();
}

void Terrain3ClutterManager::freeTile(const ClutterTileKey& key) {
  m_mapDrawn.erase(key);
  m_mapGenerated.erase(key);
  m_mapRebuilt.erase(key);
}

void Terrain3ClutterManager::reset() {
  m_mapDrawn.clear();
  m_mapGenerated.clear();
  m_mapRebuilt.clear();
}
