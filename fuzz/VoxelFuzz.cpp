// Saved and received voxel terrain data as a save or a peer may bring it (damaged, cut short,
// hand-made): the visited-cell record of a world and a voxel chunk's state record. Neither may
// crash, read outside its bytes or allocate without bound.
//
// Input: one byte choosing the reader (even: visited cells, odd: chunk state), then the record.
#include "FuzzSupport.h"

#include "terrain/Visited.h"
#include "terrain/VoxelChunkState.h"
#include "terrain/VoxelTerrainWorld.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 1 || uSize > 0x400000) return 0;
  if ((pData[0] & 1) == 0) {
    terrain::Visited visited(1, false);
    if (visited.decode(pData + 1, uSize - 1)) {
      visited.markVisited(-1, -1, 0x08);
      volatile size_t uBytes = visited.encode().size();
      (void)uBytes;
    }
  } else {
    std::vector<uint8_t> vecVoxels(terrain::kVoxelChunkBytes, 0);
    terrain::readVoxelChunkState(pData + 1, uSize - 1, vecVoxels.data());
  }
  return 0;
}
