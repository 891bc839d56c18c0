/*
 * Packs one chunk's voxels into a length-prefixed LZ4 block and unpacks it again, checking the
 * length before the decoder runs.
 */
#include "terrain/VoxelChunkState.h"

#include <lz4.h>

#include <array>
#include <cstring>

#include "core/Log.h"
#include "terrain/VoxelTerrainWorld.h"

namespace terrain {

bool writeVoxelChunkState(const uint8_t* pVoxels, std::vector<uint8_t>& vecOut) {
  // The worst-case size of a chunk that does not compress, 4948 bytes for 4913, so compression
  // cannot fail for lack of room.
  const int iBound = LZ4_compressBound(int(kVoxelChunkBytes));
  std::vector<char> vecCompressed(static_cast<size_t>(iBound));
  const int iSize = LZ4_compress_default(reinterpret_cast<const char*>(pVoxels), vecCompressed.data(),
                                         int(kVoxelChunkBytes), int(vecCompressed.size()));
  if (iSize <= 0) {
    RW_LOG_ERROR("Voxel terrain chunk could not be compressed");
    return false;
  }
  // Nothing is appended before this point, so a failed compression leaves vecOut as it was.
  for (int iShift = 24; iShift >= 0; iShift -= 8)
    vecOut.push_back(uint8_t(uint32_t(iSize) >> iShift));
  vecOut.insert(vecOut.end(), vecCompressed.begin(), vecCompressed.begin() + iSize);
  return true;
}

bool readVoxelChunkState(const uint8_t* pData, size_t uSize, uint8_t* pVoxels) {
  if (!pData || uSize < 4) {
    RW_LOG_ERROR("Voxel terrain chunk state is cut: ", uSize, " bytes");
    return false;
  }
  const int32_t iSize =
      int32_t(uint32_t(pData[0]) << 24 | uint32_t(pData[1]) << 16 | uint32_t(pData[2]) << 8 | pData[3]);
  // The sign is tested first, because a negative size would turn huge in the size_t cast. Bytes
  // after the block are ignored.
  if (iSize <= 0 || iSize > LZ4_compressBound(int(kVoxelChunkBytes)) || size_t(iSize) > uSize - 4) {
    RW_LOG_ERROR("Voxel terrain chunk state is malformed: ", iSize, " compressed bytes in ", uSize);
    return false;
  }
  // Decoded aside because LZ4 may write part of its output before it fails.
  std::array<char, kVoxelChunkBytes> arrVoxels;
  const int iOut = LZ4_decompress_safe(reinterpret_cast<const char*>(pData + 4), arrVoxels.data(), iSize,
                                       int(arrVoxels.size()));
  if (iOut != int(kVoxelChunkBytes)) {
    RW_LOG_ERROR("Voxel terrain chunk state does not decompress to one chunk");
    return false;
  }
  std::memcpy(pVoxels, arrVoxels.data(), kVoxelChunkBytes);
  return true;
}

} // namespace terrain
