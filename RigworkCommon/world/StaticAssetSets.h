#pragma once
// Which asset set lists a world's terrain reads, and the reading of those JSON files that the
// physics and the rendering owners share: read through the file cache, bounded, parsed, and with
// the content macros of a content's own files rewritten to that content's paths.
//
// Threads: any; nothing here keeps state.
#include "core/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace terrain {

// The largest asset set or list file read; a bigger one is refused (it could only be a damaged
// or hostile file, and it would be parsed whole into memory).
constexpr size_t kMaxAssetSetFileBytes = 16u << 20;

// The file every content with terrain assets carries, under its folder.
constexpr const char* kContentAssetSetList = "/Terrain/Database/assetsets.assetdb";

// The asset set lists to load, in order, for a game mode: the game's list for the creative-like
// modes (and for the render terrain in game mode 255), the challenge list in the challenge modes,
// the survival list with the game's (not in 255), then every content list given. A custom game
// (mode 15) takes its base content's lists: 1 creative and 3 survival the game's and survival's,
// 2 the challenge list, anything else none.
std::vector<std::string> assetSetListPaths(uint32_t uGameMode, uint32_t uBaseContent, bool bRenderTerrain,
                                           const std::vector<std::string>& vecContentLists);

// The asset set lists of the installed contents, in their installed order: the data path of each
// content's list that exists on disk.
std::vector<std::string> installedContentAssetSetLists();

// Reads and parses an asset set file. On failure logs "Failed to parse '<path>':" with the
// parser's messages (at the caller's source line) and returns false. On success the content uuid
// of the path is in contentUuid and the document's content macros are rewritten.
bool readAssetSetJson(const std::string& sPath, Json::Value& root, Uuid& contentUuid, const char* szFile,
                      int iLine);

// The elements of a list-valued key: an array in order, an object by its values; nothing for any
// other value.
std::vector<const Json::Value*> assetSetElements(const Json::Value& root, const char* szKey);

// A string member of an object element, or the empty text for anything else.
std::string assetSetString(const Json::Value& element, const char* szKey);

// The slope flags of a "slope" value: "skew" 1, "rotate" 2, anything else (case matters) 0.
uint8_t assetSlopeFlags(const std::string& sSlope);

} // namespace terrain
