#pragma once
// How each format is stored and transferred in GL. Internal to platform/gpu.
#include "platform/gpu/GpuTypes.h"

#include <cstdint>

namespace gpu::gl {

struct FormatInfo {
  uint32_t uInternalFormat = 0; // 0: not a texture format
  uint32_t uFormat = 0;         // pixel transfer format
  uint32_t uType = 0;           // pixel transfer type
  uint32_t uBytesPerPixel = 0;  // block-compressed: 0
  uint32_t uBlockBytes = 0;     // block-compressed: bytes per 4 x 4 block
  bool bDepth = false;
  bool bStencil = false;
  bool bInteger = false;
};

// The storage of a texture of this format; typeless formats of depth-stencil textures take the
// depth format they are viewed with.
FormatInfo textureFormat(Format eFormat, bool bDepthStencilBinding);
// The uncompressed storage that samples as a block-compressed format does (RGBA8, its sRGB form,
// RG8 or R8); not a texture format for any other format.
FormatInfo decodedTextureFormat(Format eFormat);

struct VertexFormatInfo {
  uint32_t uComponents = 0; // 0: not a vertex format
  uint32_t uType = 0;
  bool bNormalized = false;
  bool bInteger = false;
  uint32_t uBytes = 0;
};
VertexFormatInfo vertexFormat(Format eFormat);

// Bytes of one row of a mip level (blocks for compressed formats) and its row count.
uint32_t rowPitch(const FormatInfo& info, uint32_t uWidth);
uint32_t rowCount(const FormatInfo& info, uint32_t uHeight);

uint32_t blendFactor(Blend eBlend, bool bAlpha);
uint32_t blendEquation(BlendOp eOp);
uint32_t comparison(Comparison eFunc);
uint32_t stencilOp(StencilOp eOp);
uint32_t addressMode(AddressMode eMode);
uint32_t topology(Topology eTopology);

} // namespace gpu::gl
