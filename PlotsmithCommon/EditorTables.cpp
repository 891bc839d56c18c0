/*
 * Holds the editor's fixed name and number tables, with two helpers that read them. nameOfId looks
 * an id up in whichever table it is given, while browserKindFilters joins three arrays that run
 * side by side, one row per browser kind. Position carries meaning in the kind arrays and in the
 * blur weights, so rows that belong together must be added, moved or removed together.
 */
#include "PlotsmithCommon/EditorTables.h"

namespace plotsmith {

const std::vector<NamedId> g_vecBlurModes = {{"Off", 0},   {"Box 3", 1},   {"Box 5", 2},
                                             {"Box 7", 3}, {"Gauss 3", 4}, {"Gauss 5", 5}};

// Row n belongs to the blur mode whose id is n: mode 4, Gauss 3, finds its three weights at index
// 4. The row's length is the kernel's width.
const std::vector<std::vector<float>> g_vecBlurWeights = {
    {1.0f},
    {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f},
    {0.2f, 0.2f, 0.2f, 0.2f, 0.2f},
    {1.0f / 7.0f, 1.0f / 7.0f, 1.0f / 7.0f, 1.0f / 7.0f, 1.0f / 7.0f, 1.0f / 7.0f, 1.0f / 7.0f},
    {0.25f, 0.5f, 0.25f},
    {0.06136f, 0.24477f, 0.38774f, 0.24477f, 0.06136f},
};

const std::vector<NamedId> ActionTable = {{"Jump", 0}};
const std::vector<NamedId> g_vecConditionTypes = {{"HasTarget", 0}, {"NoTarget", 1}, {"Height", 2}};
const std::vector<NamedId> g_vecConditionComparisons = {{">", 0},  {">=", 1}, {"<", 2},  {"<=", 3},
                                                        {"==", 4}, {"!=", 5}, {"Any", 6}};

// Compares ids rather than positions, and the first match wins. The result refers into the table,
// or to a static empty string on a miss, so the table must outlive it.
const std::string& nameOfId(const std::vector<NamedId>& vecTable, uint32_t uId) {
  static const std::string s_sNone;
  for (const NamedId& entry : vecTable)
    if (entry.second == uId) return entry.first;
  return s_sNone;
}

const std::array<std::string, kBrowserKindCount> g_arrBrowserKindFilterNames = {
    "__Asset", "__Harvestable", "__Kinematic", "__Decal",       "__Shape",
    "__Node",  "__Blueprint",   "__Prefab",    "__AssetPrefab", "__VoxelMesh"};
const std::array<std::string, kBrowserKindCount> g_arrBrowserKindDisplayNames = {
    "Asset", "Harvestable", "Kinematic", "Decal",        "Shape",
    "Node",  "Blueprint",   "Prefab",    "Asset Prefab", "VoxelMesh"};
const std::array<std::string, kBrowserKindCount> g_arrBrowserKindIcons = {
    "$GAME_DATA/Gui/Editor/ed_icon_asset.png",        "$GAME_DATA/Gui/Editor/ed_icon_harvestable.png",
    "$GAME_DATA/Gui/Editor/ed_icon_kinematic.png",    "$GAME_DATA/Gui/Editor/ed_icon_decal.png",
    "$GAME_DATA/Gui/Editor/ed_icon_shape.png",        "$GAME_DATA/Gui/Editor/ed_icon_node.png",
    "$GAME_DATA/Gui/Editor/ed_icon_blueprint.png",    "$GAME_DATA/Gui/Editor/ed_icon_prefab.png",
    "$GAME_DATA/Gui/Editor/ed_icon_asset_prefab.png", "$GAME_DATA/Gui/Editor/ed_icon_voxelmesh.png"};
// Each value indexes the three arrays above without a range check, so it must stay below
// kBrowserKindCount.
const std::vector<uint8_t> g_vecBrowserKinds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

std::vector<BrowserKindFilter> browserKindFilters() {
  std::vector<BrowserKindFilter> vecFilters;
  vecFilters.reserve(g_vecBrowserKinds.size());
  for (uint8_t uKind : g_vecBrowserKinds)
    vecFilters.push_back({uKind, g_arrBrowserKindFilterNames[uKind], g_arrBrowserKindDisplayNames[uKind],
                          g_arrBrowserKindIcons[uKind]});
  return vecFilters;
}

const std::string g_sTileWorkshopIcon = "TileWorkshopIcon.jpg";

} // namespace plotsmith
