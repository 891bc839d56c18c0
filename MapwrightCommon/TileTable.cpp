#include "MapwrightCommon/TileTable.h"

#include "core/Log.h"

#include <xxhash.h>

#include <algorithm>

namespace mw {

uint64_t TileTable::keyOf(std::string_view path) {
  if (path.empty()) return 0;
  return XXH3_64bits_withSeed(path.data(), path.size(), 0);
}

uint64_t TileTable::add(std::string_view path, int32_t iSize) {
  const uint64_t uKey = keyOf(path);
  if (uKey == 0) return 0;
  TileInfo& tile = m_mapTiles[uKey];
  tile.m_sPath = std::string(path);
  tile.m_iSize = std::max(iSize, 1);
  return uKey;
}

uint64_t TileTable::insert(const TileInfo& tile, bool bReplace) {
  const uint64_t uKey = keyOf(tile.m_sPath);
  if (uKey == 0) return 0;
  TileInfo stored = tile;
  stored.m_iSize = std::max(stored.m_iSize, 1);
  if (bReplace)
    m_mapTiles[uKey] = std::move(stored);
  else
    m_mapTiles.try_emplace(uKey, std::move(stored));
  return uKey;
}

const TileInfo& TileTable::find(uint64_t uKey, std::string_view path) const {
  static const TileInfo s_empty;
  if (uKey == 0) return s_empty;
  const auto it = m_mapTiles.find(uKey);
  if (it != m_mapTiles.end()) return it->second;
  // A world naming a tile this machine lacks still opens and edits: each look-up says so, as a
  // warning, so a line follows every action that met the missing tile.
  if (path.empty())
    RW_LOG_WARNING("Could not find tile ", uKey, ".");
  else
    RW_LOG_WARNING("Could not find tile ", path, ".");
  return s_empty;
}

} // namespace mw
