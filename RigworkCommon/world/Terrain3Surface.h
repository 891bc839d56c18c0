#pragma once
// The drawn ground of a world view: square regions of 736 m, each a fixed quadtree of 341 nodes
// (levels 4 coarsest to 0 finest), kept around a centre point, and a pool of 512 tiles handed to
// the leaves that are drawn. The update (on the render terrain's task, with the generator held)
// decides which regions exist, which nodes split, which leaves need a tile or a rebuild and how
// each leaf stitches to coarser neighbours, and builds the tiles; publish (main thread, while the
// task is idle) hands the changes to the surface render system.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/math/MathTypes.h"

#include "world/TerrainGroundMaterialSet.h"

namespace terrain {

class ITerrainGenerator;

// One vertex of a surface tile (20 bytes): the sample's height and the next coarser level's
// height at it, both normals' x and y, and the colour with the tile-edge marks.
struct SurfaceTileVertex {
  float fHeight = 0.0f;
  float fCoarseHeight = 0.0f;
  int16_t iNormalX = 0, iNormalY = 0;
  int16_t iCoarseNormalX = 0, iCoarseNormalY = 0;
  uint32_t uColorAndEdges = 0; // red, green, blue in bits 0-23; 24 last column, 25 last row,
                               // 26 first column, 27 first row
};
static_assert(sizeof(SurfaceTileVertex) == 20);

class Terrain3Tile {
public:
  static constexpr int kSide = 24;         // samples per side
  static constexpr int kMaterialSide = 47; // material samples per side (half the spacing)
  static constexpr uint16_t kRestart = 0xFFFF;
  static constexpr int32_t kBaseVertexPeriod = 113;

  Terrain3Tile() = default;
  ~Terrain3Tile();
  Terrain3Tile(const Terrain3Tile&) = delete;
  Terrain3Tile& operator=(const Terrain3Tile&) = delete;

  // Sets the index and name and reserves a render slot (-1 when none is free).
  void init(uint32_t uIndex, const std::string& sName);

  // The first vertex of a render slot's tiles in the shared vertex storage (0 without a slot).
  static uint16_t baseVertexOf(int32_t iSlot) {
    return iSlot < 0 ? 0 : uint16_t((iSlot % kBaseVertexPeriod) * kSide * kSide);
  }

  // Vertex spacing of a level: 2 m at level 0, doubling up to 256 m at level 7.
  static int32_t vertexSpacing(int iLevel) { return 2 << std::clamp(iLevel, 0, 7); }

  // Samples the generator at the 24 x 24 grid from (iX0, iY0) with the level's spacing and rebuilds
  // the vertices, the bounds, the strip indices and the two material grids.
  void build(ITerrainGenerator& generator, int32_t iX0, int32_t iY0, int iLevel);

  uint32_t m_uTileIdx = 0xFFFFFFFF;
  std::string m_sName;
  int32_t m_iRenderSlot = -1;
  // The tile's first vertex in the render system's shared vertex storage.
  uint16_t m_uBaseVertex = 0;
  Vec3 m_vBoundsMin{0.0f};
  Vec3 m_vBoundsMax{0.0f};
  bool m_bBoundsValid = false;
  int m_iLevel = 0;
  // The edges (+x, +y, -x, -y) the tile stitches to a coarser neighbour, as last published.
  std::array<uint8_t, 4> m_arrStitch{};
  std::array<SurfaceTileVertex, kSide * kSide> m_vertices{};
  std::vector<uint16_t> m_vecIndices;
  std::vector<uint32_t> m_vecMaterialWords0; // 47 x 47, row-major
  std::vector<uint32_t> m_vecMaterialWords1;
};

// A node of the surface: its lower corner in world metres, its level and the four edges (+x, +y,
// -x, -y) it stitches to a coarser neighbour. Keys order by level, then y, then x; the stitch
// flags take no part.
struct SurfaceNodeKey {
  int32_t x = 0, y = 0, level = 0;
  std::array<uint8_t, 4> stitch{};
  friend bool operator<(const SurfaceNodeKey& a, const SurfaceNodeKey& b) {
    if (a.level != b.level) return a.level < b.level;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  }
};

// One drawn node and the tile it uses (null when the pool was empty).
struct SurfaceTileHandle {
  Terrain3Tile* m_pTile = nullptr;
  SurfaceNodeKey key;
};

// Changed ground: kind 0 is ignored, 1 marks every node, any other kind the nodes whose x and y
// ranges overlap the box.
struct SurfaceDirtyBox {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
  int32_t iKind = 0;
};

class Terrain3Surface {
public:
  static constexpr uint32_t kTileCount = 512;
  static constexpr int32_t kRegionSize = 736; // a level-4 node
  static constexpr int kTopLevel = 4;

  struct Node {
    SurfaceNodeKey key;
    std::array<Node*, 4> children{};
    bool bHasTile = false;
    bool bDirty = false;
  };
  struct Region {
    static constexpr uint32_t UNodesPerRegion = 341; // 1 + 4 + 16 + 64 + 256
    std::array<Node, UNodesPerRegion> nodes;
    std::vector<SurfaceDirtyBox> dirtyBoxes;
    Node& root() { return nodes[0]; }
  };
  struct RegionKey {
    int32_t x = 0, y = 0;
    friend bool operator<(const RegionKey& a, const RegionKey& b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    }
    friend bool operator==(const RegionKey&, const RegionKey&) = default;
  };

  // Side of a node of a level in metres: 23 samples apart at the level's spacing.
  static int32_t nodeSize(int iLevel) { return 23 * (2 << std::clamp(iLevel, 0, 7)); }
  // The finest level the fixed area is drawn at: by default level-4 nodes split once within
  // 1600 m of the centre.
  static constexpr int32_t kFixedFinestLevel = kTopLevel - 1;
  // Whether the node with that corner and level is drawn finer around the centre point. The fixed
  // area splits every level above its finest one within 1600 m.
  static bool splits(int32_t iX, int32_t iY, int iLevel, int32_t iMode, int32_t iCentreX, int32_t iCentreY,
                     int32_t iFixedFinest = kFixedFinestLevel);
  // The region keys to keep around a centre, y outer and x inner.
  static std::vector<RegionKey> neededRegions(int32_t iMode, int32_t iCentreX, int32_t iCentreY);

  Terrain3Surface();
  ~Terrain3Surface();
  Terrain3Surface(const Terrain3Surface&) = delete;
  Terrain3Surface& operator=(const Terrain3Surface&) = delete;
  static constexpr const char* kStandardMaterialSet =
      "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json";

  // Loads the ground materials (the standard set when the path is empty or fails), hands their
  // textures to the render system and fills the pool.
  void initialize(const std::string& sGroundMaterialSetPath);
  // Main thread while the task is idle: another ground material set (the standard one when the
  // path is empty or fails), handed to the render system, and every tile built again with it.
  void setGroundMaterials(const std::string& sGroundMaterialSetPath);

  // The next free slot (the last of the stack), or null when all are taken.
  Terrain3Tile* takeTile();
  void giveBackTile(Terrain3Tile* pTile);

  // Worker, under the generator lock the caller holds: brings the regions, nodes and tiles up to
  // date around the centre. Outside immediate updates it stops after the region that brings the
  // tiles to build to four or more; the nearest regions come first.
  void update(ITerrainGenerator& generator, int32_t iCentreX, int32_t iCentreY, bool bImmediate);
  // Main thread, after an update: the released, created and restitched tiles to the render
  // system (released first).
  void publish();
  void clearPending();
  // Main thread while the task is idle.
  void addDirtyBox(const SurfaceDirtyBox& box) { m_vecDirtyBoxes.push_back(box); }

  const std::map<SurfaceNodeKey, std::shared_ptr<SurfaceTileHandle>>& getTileMap() const { return m_tileMap; }
  const std::map<RegionKey, std::unique_ptr<Region>>& getRegions() const { return m_regionRootMap; }
  const std::vector<std::shared_ptr<SurfaceTileHandle>>& getCreated() const { return m_vecCreated; }
  const std::vector<std::shared_ptr<SurfaceTileHandle>>& getReleased() const { return m_vecReleased; }
  const std::vector<std::shared_ptr<SurfaceTileHandle>>& getRestitched() const { return m_vecRestitched; }
  // The largest number of drawn tiles any surface of the process has had.
  static size_t getLargestTileMapSize();

  // The fixed area's finest level, 2 (the pool holds no more tiles than that needs) to 4 (the
  // regions drawn whole). Any thread; an update takes it when it starts, and the nodes follow.
  void setFixedFinestLevel(int32_t iLevel) { m_iFixedFinestWanted = std::clamp(iLevel, 2, kTopLevel); }
  int32_t getFixedFinestLevel() const { return m_iFixedFinestWanted.load(); }

  // 0 regions by draw distance, 1 a fixed area around the origin, other values no regions.
  int32_t m_iMode = 0;
  std::array<Terrain3Tile, kTileCount> m_tiles;
  std::vector<uint32_t> m_freeTiles;
  TerrainGroundMaterialSet m_groundMaterials;

private:
  using KeyList = std::vector<SurfaceNodeKey>;
  struct Lists {
    KeyList release, create, restitch;
  };
  void loadGroundMaterials(const std::string& sGroundMaterialSetPath);
  void buildRegion(Region& region, const RegionKey& key);
  void updateNode(Node& node, int32_t iCentreX, int32_t iCentreY, Lists& lists);
  static void releaseDescendants(Node& node, KeyList& release);
  static void markDirty(Node& node, const SurfaceDirtyBox& box);

  std::atomic<int32_t> m_iFixedFinestWanted{kFixedFinestLevel};
  int32_t m_iFixedFinest = kFixedFinestLevel;
  std::map<SurfaceNodeKey, std::shared_ptr<SurfaceTileHandle>> m_tileMap;
  std::vector<SurfaceDirtyBox> m_vecDirtyBoxes;
  std::map<RegionKey, std::unique_ptr<Region>> m_regionRootMap;
  std::vector<std::shared_ptr<SurfaceTileHandle>> m_vecCreated;
  std::vector<std::shared_ptr<SurfaceTileHandle>> m_vecReleased;
  std::vector<std::shared_ptr<SurfaceTileHandle>> m_vecRestitched;
};

} // namespace terrain
