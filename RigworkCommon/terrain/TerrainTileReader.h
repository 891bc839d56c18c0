#pragma once
// The game's reader of tile files. Given a tile cell key it opens the tile's file, checks the
// header, finds the cell's header, decompresses only the sections asked for, decodes them and keeps
// them in caches keyed by the tile cell. Samplers of height, colour, ground material and clutter
// and the cell's lists answer from those caches.
//
// Tiles come from workshop content as well as from the game: every count, size and offset is
// checked against the file and the 1 MiB halves of the scratch arena, and a malformed file or
// section is refused with a logged error (once per text) and yields nothing.
//
// A reader has no locks and is used from one thread at a time. The process-wide header cache
// behind readTileHeader is locked, since parallel generators share it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Uuid.h"
#include "terrain/LRUCache.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainRecords.h"
#include "terrain/TileFormat.h"

namespace terrain {

namespace TileSection {
enum : uint32_t {
  SurfaceMip = 0x001,
  MaterialMip = 0x002,
  Clutter = 0x004,
  Assets = 0x008,
  Blueprints = 0x010,
  Script = 0x020,
  Nodes = 0x040,
  Prefabs = 0x080,
  Decals = 0x100,
  Harvestables = 0x200,
  Kinematics = 0x400,
  VoxelTerrain = 0x800,
};
} // namespace TileSection

class TerrainTileReader {
public:
  using PathProvider = std::function<std::string(const Uuid&)>;
  using ClutterIndexMap = std::unordered_map<Uuid, uint8_t>;

  struct SurfaceSample {
    float fHeight;
    uint32_t uColor;
  };
  struct MaterialSample {
    uint32_t uWord0;
    uint32_t uWord1;
  };
  // A 16-byte record of the script section, copied unchanged.
  using ScriptRecord = std::array<uint8_t, 16>;

  static constexpr size_t kArenaHalf = 1u << 20;
  static constexpr size_t kListCacheCapacity = 128;
  static constexpr size_t kSampleCacheLimit = 32;
  static constexpr size_t kHeaderCacheCapacity = 256;

  explicit TerrainTileReader(PathProvider pathProvider);
  ~TerrainTileReader();
  TerrainTileReader(const TerrainTileReader&) = delete;
  TerrainTileReader& operator=(const TerrainTileReader&) = delete;

  void setClutterIndexMap(ClutterIndexMap&& map);
  // The path the provider gives for a tile (empty when it knows none).
  std::string getTilePath(const Uuid& tileUuid) const {
    return m_pathProvider ? m_pathProvider(tileUuid) : std::string();
  }

  // Reads and caches the requested sections of one cell. uLevel is the mip for the mip sections and
  // the asset or size level for the leveled lists. False when the file, its header or the cell is
  // not valid, or a requested section is malformed.
  bool loadCell(const TileCellKey& key, uint32_t uLevel, uint32_t uSections);

  // x and y in metres inside the cell (0-64), on the level's grid.
  float getHeightSample(const TileCellKey& key, uint32_t uLod, uint32_t uX, uint32_t uY);
  uint32_t getColorSample(const TileCellKey& key, uint32_t uLod, uint32_t uX, uint32_t uY);
  void getMaterialSample(const TileCellKey& key, uint32_t uLod, uint32_t uX, uint32_t uY, uint32_t& uWord0,
                         uint32_t& uWord1);
  // cx and cy in clutter samples inside the cell (0-127); 255 for none.
  uint8_t getClutterSample(const TileCellKey& key, uint32_t uCx, uint32_t uCy);

  // The cell's lists: from the cache, else loaded, else the reader's empty list of the kind.
  const std::vector<TerrainAsset>& getAssets(const TileCellKey& key, uint32_t uLevel);
  const std::vector<TerrainCreation>& getCreations(const TileCellKey& key);
  const std::vector<TerrainNode>& getNodes(const TileCellKey& key);
  const std::vector<TerrainPrefab>& getPrefabs(const TileCellKey& key);
  const std::vector<TerrainDecal>& getDecals(const TileCellKey& key);
  const std::vector<TerrainHarvestable>& getHarvestables(const TileCellKey& key, uint32_t uSizeLevel);
  const std::vector<TerrainHarvestable>& getKinematics(const TileCellKey& key, uint32_t uSizeLevel);
  const std::vector<ScriptRecord>& getScriptRecords(const TileCellKey& key);
  const std::vector<uint32_t>& getVoxelTerrain(const TileCellKey& key);

  // The header (the 56 bytes after the magic) of a tile path, through the process-wide cache.
  // Accepts every version from 5 up.
  static bool readTileHeader(const std::string& sPath, tile::Header& header);
  static bool readTileUuid(const std::string& sPath, Uuid& uuid);

private:
  struct CellFile;
  template <typename T> using ListCache = LRUCache<TileCellKey, std::vector<T>, TileCellKeyHash>;
  template <typename T> using SampleCache = std::unordered_map<TileCellKey, std::vector<T>, TileCellKeyHash>;

  const std::vector<SurfaceSample>* getSurfaceMip(const TileCellKey& key, uint32_t uLod);
  const std::vector<MaterialSample>* getMaterialMip(const TileCellKey& key, uint32_t uLod);
  const std::vector<uint8_t>* getClutterData(const TileCellKey& key);
  template <typename T>
  const std::vector<T>& findOrLoad(ListCache<T>& cache, const TileCellKey& key, uint32_t uLevel,
                                   uint32_t uSection, const std::vector<T>& empty);

  // The steps of loadCell: the file, its header and the cell's header (false after a logged
  // refusal), then each kind of section read into its cache (false when it was refused).
  bool openCell(const TileCellKey& key, CellFile& file);
  bool readAssets(CellFile& file, const TileCellKey& key, uint32_t uLevel);
  bool readMipBlock(CellFile& file, const TileCellKey& key, uint32_t uLevel, uint32_t uSections);
  bool readClutter(CellFile& file, const TileCellKey& key);
  bool readLists(CellFile& file, const TileCellKey& key, uint32_t uLevel, uint32_t uSections);
  template <typename T, typename Decode>
  bool readList(CellFile& file, const TileCellKey& key, ListCache<T>& cache, uint32_t uMinVersion,
                const tile::ListSection& section, const char* szName, size_t uMinRecord, Decode decode);

  // Reads one section into the lower half of the arena; null after a logged refusal.
  const uint8_t* readSection(CellFile& file, uint32_t uOffset, uint32_t uCompressedSize, uint32_t uSize,
                             const char* szName);

  std::unique_ptr<uint8_t[]> m_pArena;
  PathProvider m_pathProvider;
  ClutterIndexMap m_clutterIndexMap;

  std::array<SampleCache<SurfaceSample>, tile::kMipCount> m_arrSurfaceCache;
  std::array<SampleCache<MaterialSample>, tile::kMipCount> m_arrMaterialCache;
  SampleCache<uint8_t> m_clutterCache;

  std::array<ListCache<TerrainAsset>, tile::kListLevels> m_arrAssetCache;
  ListCache<TerrainCreation> m_creationCache;
  ListCache<TerrainPrefab> m_prefabCache;
  ListCache<TerrainNode> m_nodeCache;
  ListCache<TerrainDecal> m_decalCache;
  std::array<ListCache<TerrainHarvestable>, tile::kListLevels> m_arrHarvestableCache;
  std::array<ListCache<TerrainHarvestable>, tile::kListLevels> m_arrKinematicCache;
  ListCache<ScriptRecord> m_scriptCache;
  ListCache<uint32_t> m_voxelTerrainCache;

  const std::vector<TerrainAsset> m_emptyAssets;
  const std::vector<TerrainCreation> m_emptyCreations;
  const std::vector<TerrainPrefab> m_emptyPrefabs;
  const std::vector<TerrainNode> m_emptyNodes;
  const std::vector<TerrainDecal> m_emptyDecals;
  const std::vector<TerrainHarvestable> m_emptyHarvestables;
  const std::vector<ScriptRecord> m_emptyScriptRecords;
  const std::vector<uint32_t> m_emptyVoxelTerrain;
};

} // namespace terrain
