// The tile editor's voxel mesh records as tile cells and prefab files bring them (damaged, cut
// short, hand-made): the byte records of a cell section and the bit records of a prefab group.
// Nothing may crash or read outside the bytes; a refused group adds nothing.
//
// Input: one byte of record count, one byte choosing the encoding (even: tile, odd: prefab), then
// the records.
#include "FuzzSupport.h"

#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/io/BitStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 2 || uSize > 0x100000) return 0;
  const uint32_t uCount = pData[0];
  std::vector<plotsmith::EntityCreateArgs> vecArgs;
  if ((pData[1] & 1) == 0) {
    size_t uPos = 0;
    const bool bRead = plotsmith::VoxelMeshEntityType::readTileRecords(vecArgs, pData + 2, uSize - 2, uPos,
                                                                       Vec3(0.0f), uCount, "fuzz.tile");
    if (bRead != (vecArgs.size() == uCount) || uPos > uSize - 2) std::abort();
  } else {
    BitStream stream(pData + 2, uint32_t(uSize - 2), false);
    const bool bRead =
        plotsmith::VoxelMeshEntityType::readPrefabRecords(vecArgs, stream, uCount, "fuzz.prefab");
    if (bRead != (vecArgs.size() == uCount)) std::abort();
  }
  return 0;
}
