#pragma once
// The tiles a world can show, by tile key: the XXH3 hash (seed 0) of the bytes of a tile's data
// path, 0 standing for no tile. The editor core fills it from the data roots and contents; the
// world data asks it for the size of the tile a cell shows.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mw {

struct TileInfo {
  std::string m_sPath;
  // Edge length in cells: the tile covers m_iSize by m_iSize cells.
  int32_t m_iSize = 1;
};

class TileTable {
public:
  // The tile key of a path; 0 for the empty path.
  static uint64_t keyOf(std::string_view path);

  // Adds or replaces the tile of this path; returns its key. Sizes below 1 are stored as 1.
  uint64_t add(std::string_view path, int32_t iSize);
  // The tile of the key. Key 0 gives the empty tile of size 1; an unknown key gives it too, with
  // "Could not find tile " and the path (when the caller knows it, else the key) logged once.
  const TileInfo& find(uint64_t uKey, std::string_view path = {}) const;
  size_t size() const { return m_mapTiles.size(); }

private:
  std::unordered_map<uint64_t, TileInfo> m_mapTiles;
};

} // namespace mw
