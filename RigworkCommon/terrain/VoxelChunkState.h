#pragma once
// The state record of a voxel chunk as its network object sends and saves it: the compressed size
// as a big-endian 32-bit integer, then one LZ4 block of the chunk's 4913 voxel bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace terrain {

// Appends the record of the chunk's voxels (kVoxelChunkBytes of them).
bool writeVoxelChunkState(const uint8_t* pVoxels, std::vector<uint8_t>& vecOut);
// Decodes a record into the chunk's voxels. A record that is cut, claims more than a chunk can
// compress to, or does not decompress to exactly one chunk is refused (logged) and the voxels
// stay as they were.
bool readVoxelChunkState(const uint8_t* pData, size_t uSize, uint8_t* pVoxels);

} // namespace terrain
