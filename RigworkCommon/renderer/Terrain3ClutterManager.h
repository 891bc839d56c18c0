#pragma once
// The ground clutter of one world's render terrain: 32 m tiles of clutter instances at four levels,
// generated from a sampler that answers a clutter index (255 for none), height, colour and normal
// per point, handed over for drawing, rebuilt where the ground changed, and freed when their tiles
// leave the camera's range. Until clutter kinds have meshes to draw, a tile's instances are its
// drawing data. Generation runs on the render terrain's worker task; drawing hand-over, rebuild
// take-over and freeing on the render side between its runs.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/Uuid.h"
#include "core/math/MathTypes.h"

struct ClutterTileKey {
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
  int32_t reserved = 0; // always 0
  friend bool operator<(const ClutterTileKey& a, const ClutterTileKey& b) {
    if (a.level != b.level) return a.level < b.level;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  }
  friend bool operator==(const ClutterTileKey&, const ClutterTileKey&) = default;
};

struct ClutterInstance {
  Vec3 position{0.0f};
  Vec3 normal{0.0f, 0.0f, 1.0f};
  uint32_t uColor = 0;
  uint8_t uIndex = 255;
};

class Terrain3ClutterManager {
public:
  // tile (x, y) and the point inside it (metres) -> clutter index, 255 for none.
  using Sampler = std::function<uint8_t(const glm::ivec2& tile, const Vec2& offset, float& fHeight,
                                        uint32_t& uColor, Vec3& normal)>;
  using ClutterIndexMap = std::unordered_map<Uuid, uint8_t>;
  static constexpr int kLevelCount = 4;

  Terrain3ClutterManager(float fTileSize, const std::array<float, kLevelCount>& arrDistances);

  // Keeps the sampler; fills the map with the clutter numbering (no clutter kinds are defined yet,
  // so the map stays as it is).
  void init(Sampler sampler, ClutterIndexMap& map);
  // Samples a tile: every (0.5 * 2^level) m inside it.
  void generateTile(const ClutterTileKey& key);
  void rebuildTile(int32_t iX, int32_t iY, int32_t iLevel);
  // Render side: a generated tile is drawn from now on; rebuilt tiles replace their drawn data.
  void addTileForDrawing(const ClutterTileKey& key);
  void takeRebuiltTiles();
  void freeTile(const ClutterTileKey& key);

  int32_t getQuality() const { return m_iQuality; }
  void setQuality(int32_t iQuality) { m_iQuality = iQuality; }
  // Drops every tile (a quality change builds them again).
  void reset();

  float getTileSize() const { return m_fTileSize; }
  const std::array<float, kLevelCount>& getLevelDistances() const { return m_arrDistances; }
  const std::map<ClutterTileKey, std::vector<ClutterInstance>>& getDrawnTiles() const { return m_mapDrawn; }
  size_t getGeneratedTileCount() const { return m_mapGenerated.size(); }
  size_t getRebuiltTileCount() const { return m_mapRebuilt.size(); }

private:
  std::vector<ClutterInstance> sample(const ClutterTileKey& key) const;

  float m_fTileSize;
  std::array<float, kLevelCount> m_arrDistances;
  Sampler m_sampler;
  int32_t m_iQuality = 0;
  std::map<ClutterTileKey, std::vector<ClutterInstance>> m_mapGenerated; // waiting to be drawn
  std::map<ClutterTileKey, std::vector<ClutterInstance>> m_mapRebuilt;
  std::map<ClutterTileKey, std::vector<ClutterInstance>> m_mapDrawn;
};
