#pragma once
// Block-compressed texels decoded on the CPU, for a device that keeps such textures uncompressed
// in GL (a software rasteriser decodes a block again on every fetch). Internal to platform/gpu.
#include "platform/gpu/GpuTypes.h"

#include <cstdint>

namespace gpu::gl {

// Bytes per decoded texel of a block-compressed format (4, 2 or 1); 0 for any other format.
uint32_t decodedTexelBytes(Format eFormat);

// Decodes uBlocksWide x uBlocksHigh blocks (rows uBlockRowPitch bytes apart) into texels of
// decodedTexelBytes(eFormat) each, rows of uBlocksWide * 4 texels, the first block row's top texel
// row first, as the driver's sampler reads the blocks.
void decodeBlocks(Format eFormat, const uint8_t* pBlocks, uint32_t uBlockRowPitch, uint32_t uBlocksWide,
                  uint32_t uBlocksHigh, uint8_t* pTexels);

} // namespace gpu::gl
