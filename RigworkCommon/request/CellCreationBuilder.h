#pragma once
// One merged creation per terrain cell: the cell's blueprints that ask to be merged (or name a
// zone) are read one by one with the creation importer and built into ONE import record. The
// first static body of every merged blueprint goes onto one static body at the cell origin (the
// merged static body), its cells turned and moved by the blueprint's placement on the grid; its
// blocks grow the blueprint's zone. Where shapes of different blueprints overlap on the merged
// body, the one of lower priority (sortingIndex, then the later one) gives way: a plain block
// loses the overlapping cells, anything else goes whole with its joints, controller and shape
// group. Every part controller gets an entry with its tag hashes and zone; spot lights may be
// wired at random to the nearest switch of their zone. Nothing enters a world here.
//
// Threads: the cell's generation worker; touches only its own objects, the cell's zone list, the
// read-only shape database and the id provider.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "request/CreationImporter.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class ZoneTree;

namespace CellCreationFlag {
// Bits 0-7 allow erase, build, paint, connect, lift, use, destroy, convert to dynamic.
inline constexpr uint32_t Permissions = 0xFF, MergeCreation = 0x800;
} // namespace CellCreationFlag

// A blueprint the terrain generator places in a cell.
struct CellCreationDesc {
  std::string sPathOrJson; // a path, or "?JB:" followed by the blueprint text
  Vec3 pos{0.0f};          // metres from the cell origin
  Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  uint32_t uFlags = CellCreationFlag::Permissions;
  std::vector<std::string> vecTags;
  // Colour replacements: 0xRRGGBBFF of the blueprint colour to the packed colour (red low).
  std::map<uint32_t, uint32_t> mapChangeColor;
  int32_t iZoneIndex = 0; // outside 0 .. 1024: zone 0
  int32_t iSortingIndex = 0;
};

struct CreationControllerEntry {
  std::shared_ptr<ControllerBase> pController;
  Uuid uuid;
  std::set<int64_t> setTagHashes;
  int32_t iZone = 0;
};

struct MergedCellCreation {
  CreationImport import;
  std::vector<CreationControllerEntry> vecControllerEntries;
  bool bMerged = false;
};

namespace CreationUtil {

// The part whose controller a spot light of the cell may be wired to.
inline const char* const kLightSwitchUuid = "be744e84-f67e-4c06-a809-c247adc1babb";

// h = h * 101 + c over the text's signed bytes, from 0.
int64_t hashTag(const std::string& sText);
// The restriction mask of a body read from a cell blueprint: a merged blueprint's static body
// (not free standing) takes the descriptor's permissions inverted; every other body what the
// importer read (the blueprint's keys, the descriptor's permissions by default).
uint8_t cellRestrictionMask(bool bMergeCreation, const RigidBody& body, uint32_t uDescriptorFlags);

// Builds the cell's merged creation. zones must be empty; it is grown, snapped and pruned.
// lightReductionChance: the percentage of spot lights wired to a switch (0: none).
MergedCellCreation createFromJson(uint16_t uWorldId, const std::vector<CellCreationDesc>& vecDescs,
                                  ZoneTree& zones, const Vec3& cellOrigin, int32_t iLightReductionChance,
                                  IUniqueIdProvider& ids);

} // namespace CreationUtil
