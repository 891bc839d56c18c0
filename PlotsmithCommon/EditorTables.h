#pragma once
// The tile editor's constant tables: the blur modes of voxel meshes with their smoothing weights,
// the vocabularies of node connections (actions, condition types, comparisons), the entity kinds
// of the asset browser and the file name of a tile's workshop picture. Made before main runs and
// never changed.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plotsmith {

// A name the editor shows beside the number it stores.
using NamedId = std::pair<std::string, uint32_t>;

// The voxel mesh's "Blur mode" choices in drop-down order, and the weights of each mode's kernel
// (indexed by mode number; every kernel sums to one).
extern const std::vector<NamedId> g_vecBlurModes;
extern const std::vector<std::vector<float>> g_vecBlurWeights;

// What a node connection does, which conditions it has and how a condition compares its value.
extern const std::vector<NamedId> ActionTable;
extern const std::vector<NamedId> g_vecConditionTypes;
extern const std::vector<NamedId> g_vecConditionComparisons;
// The name whose id is uId; empty when the table has none.
const std::string& nameOfId(const std::vector<NamedId>& vecTable, uint32_t uId);

// The asset browser's entity kinds 0 to 9: the kind filter's item name, the name shown and its icon.
inline constexpr size_t kBrowserKindCount = 10;
extern const std::array<std::string, kBrowserKindCount> g_arrBrowserKindFilterNames;
extern const std::array<std::string, kBrowserKindCount> g_arrBrowserKindDisplayNames;
extern const std::array<std::string, kBrowserKindCount> g_arrBrowserKindIcons;
// The kinds the browser's filter offers, in order: all ten, the voxel meshes last.
extern const std::vector<uint8_t> g_vecBrowserKinds;

// One entry of the asset browser's kind filter.
struct BrowserKindFilter {
  uint8_t uKind = 0;
  std::string sFilterName;
  std::string sDisplayName;
  std::string sIcon;
};
// The filter's entries in the order the browser offers them.
std::vector<BrowserKindFilter> browserKindFilters();

// The file name of a tile's workshop picture, read when a tile is published or updated.
extern const std::string g_sTileWorkshopIcon;

} // namespace plotsmith
