#include "terrain/TileFormat.h"

#include <lz4.h>

namespace tile {

bool decodeBlock(const uint8_t* pCompressed, uint32_t uCompressedSize, uint8_t* pOut, uint32_t uSize) {
  if (uCompressedSize > uint32_t(LZ4_MAX_INPUT_SIZE) || uSize > uint32_t(LZ4_MAX_INPUT_SIZE)) return false;
  // A block that ends before or after its stored compressed size fails the safe decoder.
  const int iDecoded = LZ4_decompress_safe(reinterpret_cast<const char*>(pCompressed),
                                           reinterpret_cast<char*>(pOut), int(uCompressedSize), int(uSize));
  return iDecoded >= 0 && uint32_t(iDecoded) == uSize;
}

} // namespace tile
