#pragma once
// The tiles a world can show, by tile key: the XXH3 hash (seed 0) of the bytes of a tile's data
// path, 0 standing for no tile. The editor core fills it from the data roots and contents; the
// world data asks it for the size of the tile a cell shows.
#include "network/GameInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mw {

struct TileInfo {
  std::string m_sPath;
  // Edge length in cells: the tile covers m_iSize by m_iSize cells.
  int32_t m_iSize = 1;
  // The file's name without folder and extension.
  std::string m_sName;
  // The tile's picture: its folder, "/", its uuid, ".png".
  std::string m_sPreview;
  // The user content the tile came from; nil for the data roots' tiles.
  UgcIdPair m_content;
  uint32_t m_uVersion = 0;
};

class TileTable {
public:
  // The tile key of a path; 0 for the empty path.
  static uint64_t keyOf(std::string_view path);

  // Adds or replaces the tile of this path; returns its key. Sizes below 1 are stored as 1.
  uint64_t add(std::string_view path, int32_t iSize);
  // Stores a record under its path's key: a record already there is kept unless bReplace.
  uint64_t insert(const TileInfo& tile, bool bReplace);
  bool contains(uint64_t uKey) const { return m_mapTiles.count(uKey) != 0; }
  const std::unordered_map<uint64_t, TileInfo>& getTiles() const { return m_mapTiles; }
  // The tile of the key. Key 0 gives the empty tile of size 1; an unknown key gives it too, with
  // the warning "Could not find tile " and the path (when the caller knows it, else the key)
  // logged at each call.
  const TileInfo& find(uint64_t uKey, std::string_view path = {}) const;
  size_t size() const { return m_mapTiles.size(); }

private:
  std::unordered_map<uint64_t, TileInfo> m_mapTiles;
};

} // namespace mw
