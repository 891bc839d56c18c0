#pragma once
// Which ground-clutter tiles exist around the camera of one world, and the answers about a clutter
// sample point from the world's terrain generator. Tiles are 32 m squares at four levels, wanted
// within 64, 96, 128 and 160 m of the camera; outside forced refreshes at most two new tiles per
// level are made per update, nearest first along a square spiral. Tiles inside built objects'
// ground boxes (the terraforming index) grow no clutter and are rebuilt when those change.
//
// Threads: update and sampleClutter run on the render terrain's worker task while the generator is
// held between beginAccess and endAccess; updateQuality before the task on the main thread; apply on
// the render side between task runs.
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <unordered_map>

#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "terrain/TerrainGrid.h"

class Terrain3ClutterManager;
struct ClutterTileKey;

namespace terrain {

class ITerrainGenerator;

class Terrain3Clutter {
public:
  struct Key {
    int32_t x = 0, y = 0, level = 0, reserved = 0;
    friend bool operator<(const Key& a, const Key& b) {
      if (a.level != b.level) return a.level < b.level;
      if (a.y != b.y) return a.y < b.y;
      return a.x < b.x;
    }
    friend bool operator==(const Key&, const Key&) = default;
  };
  static constexpr float kTileSize = 32.0f;
  static constexpr int kLevelCount = 4;
  static constexpr float kRangeSquared[kLevelCount] = {4096.0f, 9216.0f, 16384.0f, 25600.0f};
  static constexpr int kSpiralSide[kLevelCount] = {3, 5, 7, 9};
  static constexpr int kNewTilesPerLevel = 2;

  // uGameMode: the game's mode (Survival, 14, never turns foliage off).
  Terrain3Clutter(ITerrainGenerator& generator, uint32_t uGameMode);
  // Without a generator until setGenerator: updates and samples find nothing.
  explicit Terrain3Clutter(uint32_t uGameMode);
  void setGenerator(std::shared_ptr<ITerrainGenerator> pGenerator);
  ~Terrain3Clutter();
  Terrain3Clutter(const Terrain3Clutter&) = delete;
  Terrain3Clutter& operator=(const Terrain3Clutter&) = delete;

  // Creates the clutter manager; it fills the map with its clutter numbering.
  void init(std::unordered_map<Uuid, uint8_t>& clutterIndexMap);
  // True when the "Foliage" setting changed the clutter quality: every tile is then dropped.
  bool updateQuality();
  void update(float fX, float fY, bool bForce);
  // Render side: drops the removed tiles, draws the added ones, takes the rebuilt ones, clears both
  // lists.
  void apply();
  // The clutter index at the offset inside the tile (255 for none) with the ground's height, colour
  // and normal there.
  uint8_t sampleClutter(const IntPos& tile, const FloatPos& offset, float& fHeight, uint32_t& uColor,
                        Vec3f& normal);

  const std::set<Key>& getLoadedTiles() const { return m_setLoaded; }
  const std::list<Key>& getAddedTiles() const { return m_listAdded; }
  const std::list<Key>& getRemovedTiles() const { return m_listRemoved; }
  Terrain3ClutterManager* getManager() const { return m_pManager.get(); }

private:
  ITerrainGenerator* m_pGenerator = nullptr;
  std::shared_ptr<ITerrainGenerator> m_pHeldGenerator;
  uint32_t m_uGameMode;
  std::shared_ptr<Terrain3ClutterManager> m_pManager;
  std::set<Key> m_setLoaded;
  std::list<Key> m_listAdded;
  std::list<Key> m_listRemoved;
};

} // namespace terrain
