#pragma once
// The game's reader of prefab files: groups of blueprints, nested prefabs, path nodes, assets,
// decals, harvestables and kinematic objects, each placed by a transform. Prefabs come from
// workshop content as well as from the game, so every count, length and group size is checked
// against the bits that are left; a file that does not hold what it claims is refused whole.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terrain/TerrainRecords.h"

class BitStream;

namespace terrain {

struct PrefabGroup {
  uint32_t uPosition = 0;
  uint32_t uCount = 0;
  uint32_t uThird = 0;
  uint32_t uSizeBits = 0;
};

struct PrefabHeader {
  static constexpr uint32_t kMagic = 0x46455250;
  uint32_t uMagic = 0;
  uint32_t uVersion = 0;
  PrefabGroup blueprints, prefabs, nodes, assets, decals, harvestables, kinematics, voxelMeshes;
  bool bValid = false;
};

// Which groups getContent reads; prefabs are always read, voxel meshes never.
namespace PrefabContentFilter {
enum : uint32_t {
  Blueprints = 0x01,
  Nodes = 0x02,
  Assets = 0x04,
  Decals = 0x08,
  Harvestables = 0x10,
  Kinematics = 0x20,
  All = 0xFFFFFFFF,
};
} // namespace PrefabContentFilter

// The entries of a prefab in file order. Harvestable and kinematic colours are ABGR words, as in
// every harvestable record; the others RGBA. Parameters are the raw serialised bytes.
struct PrefabContent {
  std::vector<TerrainCreation> vecBlueprints; // pathOrJson, pos, rot, sortingIndex, tags
  std::vector<TerrainPrefab> vecPrefabs;
  std::vector<TerrainNode> vecNodes;
  std::vector<TerrainAsset> vecAssets;
  std::vector<TerrainDecal> vecDecals;
  std::vector<TerrainHarvestable> vecHarvestables;
  std::vector<TerrainHarvestable> vecKinematics;
};

namespace PrefabFile {

// The largest prefab file read; larger ones are refused before they are read.
constexpr uint64_t kMaxFileBytes = 64ull << 20;

// Reads the header at the stream's position; not valid when the magic differs (the stream is then
// just past the magic) or the header is cut short.
PrefabHeader readHeader(BitStream& stream);

// A tag list: a byte count, then per tag a byte length and the bytes (byte-aligned); empty tags
// are dropped. False when the list runs past the data.
bool readTagList(BitStream& stream, TagList& tags);

// The groups the filter selects, read from just after the header. False (content cleared) when an
// entry or a skipped group runs past the data or a length cannot be right.
bool readContent(BitStream& stream, const PrefabHeader& header, uint32_t uFilter, PrefabContent& out);

// Reads a whole prefab file (a resolved file-system path). Logs and returns false for a file that
// cannot be opened, is too large, is not a prefab or is malformed.
enum class LoadResult { Loaded, CannotOpen, NotPrefab, Malformed };
LoadResult load(const std::string& sFilePath, const std::string& sShownPath, uint32_t uFilter,
                PrefabContent& out);

} // namespace PrefabFile

} // namespace terrain
