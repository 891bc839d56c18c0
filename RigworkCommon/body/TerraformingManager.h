#pragma once
// Per world, the boxes that built objects (shapes of static bodies, harvestables) take up on the
// ground, indexed by the 32 m ground cells they cover, so that the terrain's clutter grows nowhere
// inside them and learns which cells to regenerate.
// Threads: the logic side writes the working index in the synchronised phase on the main thread;
// publish() runs on the main thread before the terrain task is launched, and the terrain task then
// only reads the published index and cells (containsPoint, getPublishedChangedCells) until its
// step is done. No lock is needed as long as those phases never overlap.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

class TerraformingManager {
public:
  // A ground cell: world x and y in 32 m steps, rounded toward negative infinity.
  using GroundCell = std::pair<int32_t, int32_t>;
  enum Kind : uint8_t { ChildShapeKind = 1, HarvestableKind = 2 };
  struct Key {
    uint8_t uKind = 0;
    int32_t iId = 0;
    auto operator<=>(const Key&) const = default;
  };
  struct Box {
    Vec3 min{0.0f};
    Vec3 max{0.0f};
  };
  struct Entry {
    Box box;
    uint32_t uShapeCode = 2; // always a box
  };
  struct GroundCellHash {
    size_t operator()(const GroundCell& cell) const;
  };
  // The entries of a cell in key order.
  using CellEntries = std::map<Key, Entry>;
  using Index = std::unordered_map<GroundCell, CellEntries, GroundCellHash>;
  struct WorldInstance {
    Index mapWorking;                  // written by the logic side
    Index mapPublished;                // read by the terrain task
    bool bChanged = false;             // the working index changed since the last publish
    std::set<GroundCell> setWorking;   // cells the logic side changed
    std::set<GroundCell> setPublished; // cells handed to the terrain task
  };
  struct WorldIdHash {
    size_t operator()(uint16_t uWorldId) const; // FNV-1a over the two bytes
  };

  TerraformingManager();
  ~TerraformingManager();
  TerraformingManager(const TerraformingManager&) = delete;
  TerraformingManager& operator=(const TerraformingManager&) = delete;

  // A world gets its instance when its terrain is initialised and loses it on removal.
  void addWorld(uint16_t uWorldId);
  void removeWorld(uint16_t uWorldId);
  void removeAllWorlds();
  bool hasWorld(uint16_t uWorldId) const { return m_mapWorldInstances.contains(uWorldId); }
  // Null (logged) when the world has no instance.
  WorldInstance* findWorld(uint16_t uWorldId);
  const WorldInstance* findWorld(uint16_t uWorldId) const;
  size_t getWorldCount() const { return m_mapWorldInstances.size(); }

  // The world-space box of a child shape: its body-frame cell box [localMin, localMax] (metres)
  // placed by the body's transform, grown 0.25 m on both sides along x and y and 0.25 m downwards
  // along z (a building's own top is left free). The extents turn with the body: a body turned a
  // quarter about z covers its shapes' y extent along world x.
  static Box childShapeBounds(const Vec3& localMin, const Vec3& localMax, const Vec3& origin,
                              const Quat& rotation);
  // The cells a box covers (inclusive on both corners).
  static std::set<GroundCell> cellsOfBox(const Box& box);
  static GroundCell cellOf(float fX, float fY);

  // A shape of a static body: key {1, shape id}, its box in every cell it covers. Skipped when the
  // world has no instance. Removal takes the same box, so that the same cells are visited.
  void addChildShape(uint16_t uWorldId, int32_t iShapeId, const Box& box);
  void removeStaticShape(uint16_t uWorldId, int32_t iShapeId, const Box& box);
  // A harvestable's box: its collision bounds (when it has them) grown 0.25 m on every side but
  // the top, else its position as both corners.
  static Box harvestableBounds(bool bHasBounds, const Vec3& boundsMin, const Vec3& boundsMax,
                               const Vec3& position);
  // A harvestable that keeps clutter away: key {2, id}, its box in every cell it covers; removal
  // takes the box it was added with.
  void addHarvestable(uint16_t uWorldId, int32_t iId, const Box& box);
  void removeHarvestable(uint16_t uWorldId, int32_t iId, const Box& box);
  // The first box of a key stays: a second add with the same key changes nothing.
  static void addEntry(WorldInstance& instance, const GroundCell& cell, const Key& key, const Box& box);
  // The cell's set may become empty; the cell stays in the index.
  static void removeEntry(WorldInstance& instance, const GroundCell& cell, const Key& key);

  // Hand-over to the terrain task: every changed instance's working index is copied to the
  // published one, its changed cells become the published set (the working set starts empty) and
  // its mark is cleared.
  void publish();
  // Whether the point lies in a published box: min <= p < max on every axis. A world without an
  // instance answers false (logged).
  bool containsPoint(uint16_t uWorldId, const Vec3& point) const;
  static bool containsPoint(const WorldInstance& instance, const Vec3& point);

private:
  std::unordered_map<uint16_t, WorldInstance, WorldIdHash> m_mapWorldInstances;
};

extern TerraformingManager* g_rigworkTerraformingManager;
