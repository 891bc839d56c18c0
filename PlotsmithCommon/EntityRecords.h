#pragma once
// The saved records of the tile's entities, in the two encodings the editor writes: byte records
// (little-endian, unaligned) inside tile cells and undo images, and bit records (network order,
// bit-packed, some fields byte-aligned) inside prefab files. Records of one kind follow each other
// without count or separator; the count travels beside them. Writers take the entities through
// their kind's makeCreateArgs; readers give creation arguments. Characters, grids and selectors
// are never saved.
//
// Records come from workshop content as well as our own: a reader checks every length and count
// against what is left, refuses a record that runs past the data or holds what no record can with
// a logged line naming the source and the record, and then gives nothing at all.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class BitStream;

namespace plotsmith {

// The record kinds; kinematics share the harvestable record.
enum class RecordKind : uint8_t { Asset, Harvestable, Blueprint, Node, Prefab, Decal, VoxelMesh };

// The record kind of an entity kind; false for the kinds that are never saved.
bool recordKindOf(EntityTypeId eTypeId, RecordKind& eKind);
// "asset", "harvestable", ... as the refusal lines name them.
const char* recordKindName(RecordKind eKind);

// Where decal definitions are: the index of a decal uuid among every decal set's decals, and back.
struct DecalDirectory {
  // The index, or -1 when no decal has the uuid.
  std::function<int64_t(const Uuid&)> indexOf;
  std::function<Uuid(uint32_t)> uuidOf;
  // No decal definitions are loaded at all.
  bool bEmpty = false;
};

struct RecordWriteOptions {
  // Taken off every byte record's position (cell corners).
  Vec3 vOrigin{0.0f};
  // Only entities whose test point p is inside (min <= p < max on every axis) when finite.
  Aabb filter;
  // Prefabs: only those kept as references on export (flags bit 1).
  bool bExportOnly = false;
  // Handed to each parameter's serialise (nodes, harvestables).
  bool bOnlyExistingTargets = false;
  // A further test of the described entity (size classes, kinematic or not); all pass when empty.
  std::function<bool(const Entity&, const EntityCreateArgs&)> keep;
  // Tags the entity inherits from flattened prefabs around it, by id (byte records only).
  const std::unordered_map<uint32_t, TagSet>* pInheritedTags = nullptr;
  const DecalDirectory* pDecals = nullptr;
  // The data key of the content being written ("$CONTENT_<uuid>"): blueprint and prefab paths
  // inside it are stored under "$CONTENT_DATA" (contentDataPath).
  std::string sContentRoot;
};

// A path inside the content of the key with the key replaced by "$CONTENT_DATA", so that the
// content still finds its own files once moved; other paths, and any path for a key that is not a
// content key, unchanged.
std::string contentDataPath(const std::string& sPath, const std::string& sContentRoot);

struct RecordReadContext {
  // The file the records come from, for the refusal lines.
  std::string sSource;
  Vec3 vOrigin{0.0f};
  // The tile file's (byte records) or prefab file's (bit records) version.
  uint32_t uVersion = 13;
  // Replaces a stored "$CONTENT_DATA" or "$MOD_DATA" at the start of blueprint and prefab paths.
  std::string sContentKey;
  const DecalDirectory* pDecals = nullptr;
  // The asset definition of a name (nil for none): asset records of tile version 3 and older name
  // their asset instead of giving its uuid. Without it every such name is not found.
  std::function<Uuid(const std::string&)> assetNamed;
};

// The oldest and newest tile versions the byte readers take: every version this format has had;
// a version outside them (a later editor's, or a damaged header) is not read at all.
inline constexpr uint32_t kOldestRecordVersion = 1;
inline constexpr uint32_t kRecordVersion = 13;
// Whether the byte readers take records of a tile of the version.
constexpr bool isReadableRecordVersion(uint32_t uVersion) {
  return uVersion >= kOldestRecordVersion && uVersion <= kRecordVersion;
}

// Appends one byte record per listed entity of the kind that passes the filters; returns how many.
// The node kind writes its whole section (the tag table first) for the listed nodes.
uint32_t writeByteRecords(RecordKind eKind, std::vector<uint8_t>& out, const std::vector<Entity>& vecEntities,
                          const RecordWriteOptions& options = {});
// The same for arguments already described (an export's temporary entities, tests, tools).
uint32_t writeByteRecords(RecordKind eKind, std::vector<uint8_t>& out,
                          const std::vector<EntityCreateArgs>& vecArgs,
                          const RecordWriteOptions& options = {});
// Reads exactly uCount records from uOffset (advanced past them) into vecOut; false (logged,
// vecOut and uOffset untouched) when they are not all there or not right.
bool readByteRecords(RecordKind eKind, std::vector<EntityCreateArgs>& vecOut, const uint8_t* pData,
                     size_t uSize, size_t& uOffset, uint32_t uCount, const RecordReadContext& context);

// The bit forms, as prefab files hold them: no origin, no filter, own tags only.
uint32_t writeBitRecords(RecordKind eKind, BitStream& out, const std::vector<EntityCreateArgs>& vecArgs,
                         const RecordWriteOptions& options = {});
uint32_t writeBitRecords(RecordKind eKind, BitStream& out, const std::vector<Entity>& vecEntities,
                         const RecordWriteOptions& options = {});
bool readBitRecords(RecordKind eKind, std::vector<EntityCreateArgs>& vecOut, BitStream& in, uint32_t uCount,
                    const RecordReadContext& context);

// Shared by both readers. Old prefab tags: one text cut at every ";" (empty pieces dropped).
TagSet splitTagText(const std::string& sText);
// A stored path with the content key of the file being read in place of "$CONTENT_DATA".
std::string contentPath(const std::string& sPath, const RecordReadContext& context);
// A stored blueprint text as it is placed: inline text as it is; a path under the content key, and
// a data path whose file is gone pointed at the same file under another of the game's data roots
// once the user agrees (the question names the tile or the prefab the record is read from).
std::string blueprintRecordText(const std::string& sText, const RecordReadContext& context, bool bInPrefab);

} // namespace plotsmith
