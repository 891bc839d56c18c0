/*
 * Provides the hash functors for the grid's two map keys, each hashing exactly the fields that the
 * key's equality compares.
 */
#include "terrain/TerrainGrid.h"

#include <cstring>
#include <xxhash.h>

namespace terrain {

// Position-keyed maps hash the key's bytes with XXH3.
size_t TileCellKeyHash::operator()(const TileCellKey& key) const noexcept {
  // Copying the fields into a packed buffer keeps any padding in the struct out of the hash.
  uint8_t arrBytes[24];
  std::memcpy(arrBytes, key.uuid.m_arrBytes.data(), 16);
  std::memcpy(arrBytes + 16, &key.m_offset.x, 4);
  std::memcpy(arrBytes + 20, &key.m_offset.y, 4);
  return size_t(XXH3_64bits(arrBytes, sizeof(arrBytes)));
}

size_t CellCoordHash::operator()(const CellCoord& cell) const noexcept {
  int32_t arrKey[2] = {cell.x, cell.y};
  return size_t(XXH3_64bits(arrKey, sizeof(arrKey)));
}

} // namespace terrain
