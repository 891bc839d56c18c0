/*
 * Translates engine enums into OpenGL constants and sizes, with one switch for each kind of state.
 * textureFormat is the central table: decodedTextureFormat looks its answers up there, and
 * rowPitch and rowCount turn the FormatInfo it yields into upload sizes. Vertex attributes have a
 * separate table, because GL describes them by component count and type instead of by internal
 * format. A pixel or vertex format without an entry gives an empty struct, while an unmatched
 * blend, comparison, stencil, address or topology value falls back to a usable GL constant.
 * Nothing here calls GL or keeps state, so the functions can be called in any order.
 */
#include "platform/gpu/internal/GlFormats.h"

#include <epoxy/gl.h>

namespace gpu::gl {

// The values are positional: internal format, client format, component type, bytes per texel,
// bytes per 4x4 block, then the depth, stencil and integer flags. An entry fills either the texel
// size or the block size, and rowPitch relies on that to choose its formula. bDepthStencilBinding
// matters only for R32_Typeless and R16_Typeless, which can be stored as either colour or depth.
FormatInfo textureFormat(Format eFormat, bool bDepthStencilBinding) {
  switch (eFormat) {
  case Format::R32G32B32A32_Float:
    return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
  case Format::R32G32B32A32_UInt:
    // Integer formats need the _INTEGER client formats: GL rejects an upload that pairs an integer
    // internal format with plain GL_RGBA or GL_RED.
    return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16, 0, false, false, true};
  case Format::R32G32B32_Float:
    return {GL_RGB32F, GL_RGB, GL_FLOAT, 12};
  case Format::R16G16B16A16_Float:
    return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
  case Format::R16G16B16A16_UNorm:
    return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8};
  case Format::R16G16B16A16_UInt:
    return {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 8, 0, false, false, true};
  case Format::R16G16B16A16_SInt:
    return {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 8, 0, false, false, true};
  case Format::R32G32_Float:
    return {GL_RG32F, GL_RG, GL_FLOAT, 8};
  case Format::R32G32_UInt:
    return {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 8, 0, false, false, true};
  // All three names share one depth-stencil storage, whatever the binding flag says. A texel takes
  // 8 bytes: a 32-bit float depth, then a 32-bit word whose low 8 bits hold the stencil.
  case Format::R32G8X24_Typeless:
  case Format::D32_Float_S8X24_UInt:
  case Format::R32_Float_X8X24_Typeless:
    return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8, 0, true, true};
  case Format::R10G10B10A2_UNorm:
    // The _REV type puts the first component in the lowest bits, so red is bits 0 to 9 and alpha
    // is bits 30 and 31.
    return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4};
  case Format::R11G11B10_Float:
    return {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4};
  case Format::R8G8B8A8_Typeless:
  case Format::R8G8B8A8_UNorm:
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
  case Format::R8G8B8A8_UNorm_SRGB:
    return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
  case Format::R8G8B8A8_UInt:
    return {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, 0, false, false, true};
  case Format::R8G8B8A8_SNorm:
    return {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4};
  case Format::R8G8B8A8_SInt:
    return {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4, 0, false, false, true};
  case Format::R16G16_Float:
    return {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4};
  case Format::R16G16_UNorm:
    return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4};
  case Format::R16G16_SInt:
    return {GL_RG16I, GL_RG_INTEGER, GL_SHORT, 4, 0, false, false, true};
  case Format::R32_Typeless:
    // Depth storage is a different internal format from GL_R32F, and GL accepts only depth formats
    // as a depth attachment, so the choice has to be made when the texture is created.
    if (bDepthStencilBinding) return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, 0, true};
    return {GL_R32F, GL_RED, GL_FLOAT, 4};
  case Format::D32_Float:
    return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, 0, true};
  case Format::R32_Float:
    return {GL_R32F, GL_RED, GL_FLOAT, 4};
  case Format::R32_UInt:
    return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, 0, false, false, true};
  case Format::R32_SInt:
    return {GL_R32I, GL_RED_INTEGER, GL_INT, 4, 0, false, false, true};
  case Format::R24G8_Typeless:
  case Format::D24_UNorm_S8_UInt:
  case Format::R24_UNorm_X8_Typeless:
    return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 0, true, true};
  case Format::R8G8_UNorm:
    return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
  case Format::R16_Typeless:
    if (bDepthStencilBinding)
      return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 0, true};
    return {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2};
  case Format::R16_Float:
    return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
  case Format::D16_UNorm:
    return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 0, true};
  case Format::R16_UNorm:
    return {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2};
  case Format::R16_UInt:
    return {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2, 0, false, false, true};
  case Format::R8_UNorm:
    return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
  case Format::R8_UInt:
    return {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1, 0, false, false, true};
  case Format::BC1_UNorm:
    // Block formats leave the client format and type at 0, since GL's compressed uploads take only
    // the internal format and a byte count. The RGBA variant keeps the transparent texel of
    // three-colour blocks, which the RGB variant would show as opaque black.
    return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8};
  case Format::BC1_UNorm_SRGB:
    return {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, 0, 8};
  case Format::BC2_UNorm:
    return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16};
  case Format::BC3_UNorm:
    return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16};
  case Format::BC3_UNorm_SRGB:
    return {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, 0, 16};
  case Format::BC4_UNorm:
    return {GL_COMPRESSED_RED_RGTC1, 0, 0, 0, 8};
  case Format::BC5_UNorm:
    return {GL_COMPRESSED_RG_RGTC2, 0, 0, 0, 16};
  case Format::B8G8R8A8_UNorm:
    // Storage is ordinary RGBA8; only the client format differs, so GL swaps red and blue during
    // the transfer and shaders still read red as red.
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
  default:
    return {};
  }
}

// The uncompressed format that holds a block format's decoded texels. decodedTexelBytes takes its
// size from here, and decodeBlocks picks its output layout by that size: 4 bytes copies RGBA, 2
// writes two channels, 1 writes one. Changing an entry therefore changes what the decoder writes.
// The sRGB blocks stay sRGB because decoding leaves their colour values encoded. Formats that are
// not block compressed give an empty result.
FormatInfo decodedTextureFormat(Format eFormat) {
  switch (eFormat) {
  case Format::BC1_UNorm:
  case Format::BC2_UNorm:
  case Format::BC3_UNorm:
    return textureFormat(Format::R8G8B8A8_UNorm, false);
  case Format::BC1_UNorm_SRGB:
  case Format::BC3_UNorm_SRGB:
    return textureFormat(Format::R8G8B8A8_UNorm_SRGB, false);
  case Format::BC4_UNorm:
    return textureFormat(Format::R8_UNorm, false);
  case Format::BC5_UNorm:
    return textureFormat(Format::R8G8_UNorm, false);
  default:
    return {};
  }
}

// The values are component count, component type, normalized flag, integer flag and size in bytes.
// Normalized maps a byte of 255 to 1.0 in the shader, while integer entries are meant to arrive
// unconverted, which in GL takes the integer attribute call. The set differs from textureFormat's:
// R16G16B16A16_SNorm, for one, has an entry only here.
VertexFormatInfo vertexFormat(Format eFormat) {
  switch (eFormat) {
  case Format::R32G32B32A32_Float:
    return {4, GL_FLOAT, false, false, 16};
  case Format::R32G32B32_Float:
    return {3, GL_FLOAT, false, false, 12};
  case Format::R32G32_Float:
    return {2, GL_FLOAT, false, false, 8};
  case Format::R32_Float:
    return {1, GL_FLOAT, false, false, 4};
  case Format::R32G32B32A32_UInt:
    return {4, GL_UNSIGNED_INT, false, true, 16};
  case Format::R32G32B32_UInt:
    return {3, GL_UNSIGNED_INT, false, true, 12};
  case Format::R32G32_UInt:
    return {2, GL_UNSIGNED_INT, false, true, 8};
  case Format::R32_UInt:
    return {1, GL_UNSIGNED_INT, false, true, 4};
  case Format::R32_SInt:
    return {1, GL_INT, false, true, 4};
  case Format::R16G16B16A16_Float:
    return {4, GL_HALF_FLOAT, false, false, 8};
  case Format::R16G16B16A16_UNorm:
    return {4, GL_UNSIGNED_SHORT, true, false, 8};
  case Format::R16G16B16A16_UInt:
    return {4, GL_UNSIGNED_SHORT, false, true, 8};
  case Format::R16G16B16A16_SInt:
    return {4, GL_SHORT, false, true, 8};
  case Format::R16G16B16A16_SNorm:
    return {4, GL_SHORT, true, false, 8};
  case Format::R16_Float:
    return {1, GL_HALF_FLOAT, false, false, 2};
  case Format::R16_UInt:
    return {1, GL_UNSIGNED_SHORT, false, true, 2};
  case Format::R16G16_Float:
    return {2, GL_HALF_FLOAT, false, false, 4};
  case Format::R16G16_UNorm:
    return {2, GL_UNSIGNED_SHORT, true, false, 4};
  case Format::R16G16_SInt:
    return {2, GL_SHORT, false, true, 4};
  case Format::R16G16_SNorm:
    return {2, GL_SHORT, true, false, 4};
  case Format::R16_SInt:
    return {1, GL_SHORT, false, true, 2};
  case Format::R16_SNorm:
    return {1, GL_SHORT, true, false, 2};
  case Format::R8G8_UNorm:
    return {2, GL_UNSIGNED_BYTE, true, false, 2};
  case Format::R8_UNorm:
    return {1, GL_UNSIGNED_BYTE, true, false, 1};
  case Format::R8_UInt:
    return {1, GL_UNSIGNED_BYTE, false, true, 1};
  case Format::R8G8B8A8_UNorm:
    return {4, GL_UNSIGNED_BYTE, true, false, 4};
  case Format::R8G8B8A8_UInt:
    return {4, GL_UNSIGNED_BYTE, false, true, 4};
  case Format::R8G8B8A8_SNorm:
    return {4, GL_BYTE, true, false, 4};
  case Format::R8G8B8A8_SInt:
    return {4, GL_BYTE, false, true, 4};
  case Format::R10G10B10A2_UNorm:
    // A packed type still counts four components, though together they fill only 4 bytes.
    return {4, GL_UNSIGNED_INT_2_10_10_10_REV, true, false, 4};
  case Format::B8G8R8A8_UNorm:
    // GL accepts GL_BGRA in place of the component count to swap red and blue, and only with
    // normalized set to true, so this first value must not be used as a number of components.
    return {GL_BGRA, GL_UNSIGNED_BYTE, true, false, 4};
  default:
    return {};
  }
}

// Bytes in one tightly packed row, or in one row of blocks for compressed formats. Partial blocks
// count whole: a BC1 row 10 texels wide is (10 + 3) / 4 = 3 blocks, 24 bytes, and a 1-texel mip
// still takes 8. No alignment padding is added, so a 3-texel R8 row is 3 bytes and does not fit
// GL's default 4-byte unpack alignment.
uint32_t rowPitch(const FormatInfo& info, uint32_t uWidth) {
  if (info.uBlockBytes) return ((uWidth + 3) / 4) * info.uBlockBytes;
  return uWidth * info.uBytesPerPixel;
}

// The number of rows that rowPitch measures. A BC1 image 10 texels high has 3 block rows, so at 10
// wide it takes 3 * 24 = 72 bytes.
uint32_t rowCount(const FormatInfo& info, uint32_t uHeight) {
  return info.uBlockBytes ? (uHeight + 3) / 4 : uHeight;
}

// With bAlpha set, the colour factors become their alpha counterparts. GL already reads the alpha
// component when a colour factor is used in the alpha equation, so this spells out the same
// result.
uint32_t blendFactor(Blend eBlend, bool bAlpha) {
  switch (eBlend) {
  case Blend::Zero:
    return GL_ZERO;
  case Blend::One:
    return GL_ONE;
  case Blend::SrcColor:
    return bAlpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
  case Blend::InvSrcColor:
    return bAlpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
  case Blend::SrcAlpha:
    return GL_SRC_ALPHA;
  case Blend::InvSrcAlpha:
    return GL_ONE_MINUS_SRC_ALPHA;
  case Blend::DestAlpha:
    return GL_DST_ALPHA;
  case Blend::InvDestAlpha:
    return GL_ONE_MINUS_DST_ALPHA;
  case Blend::DestColor:
    return bAlpha ? GL_DST_ALPHA : GL_DST_COLOR;
  case Blend::InvDestColor:
    return bAlpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
  case Blend::SrcAlphaSat:
    return GL_SRC_ALPHA_SATURATE;
  case Blend::BlendFactor:
    return bAlpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
  case Blend::InvBlendFactor:
    return bAlpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

// Subtract is source minus destination and RevSubtract the opposite: with 0.75 over 0.25 and both
// factors one, they give 0.5 and -0.5. GL ignores the blend factors for Min and Max.
uint32_t blendEquation(BlendOp eOp) {
  switch (eOp) {
  case BlendOp::Add:
    return GL_FUNC_ADD;
  case BlendOp::Subtract:
    return GL_FUNC_SUBTRACT;
  case BlendOp::RevSubtract:
    return GL_FUNC_REVERSE_SUBTRACT;
  case BlendOp::Min:
    return GL_MIN;
  case BlendOp::Max:
    return GL_MAX;
  }
  return GL_FUNC_ADD;
}

// An unmatched value compares as Always, so the test passes instead of hiding everything.
uint32_t comparison(Comparison eFunc) {
  switch (eFunc) {
  case Comparison::Never:
    return GL_NEVER;
  case Comparison::Less:
    return GL_LESS;
  case Comparison::Equal:
    return GL_EQUAL;
  case Comparison::LessEqual:
    return GL_LEQUAL;
  case Comparison::Greater:
    return GL_GREATER;
  case Comparison::NotEqual:
    return GL_NOTEQUAL;
  case Comparison::GreaterEqual:
    return GL_GEQUAL;
  case Comparison::Always:
    return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

// The names cross over: GL_INCR and GL_DECR are the saturating forms, and plain Incr and Decr need
// the _WRAP ones. At an 8-bit stencil value of 255, IncrSat stays at 255 while Incr goes to 0.
uint32_t stencilOp(StencilOp eOp) {
  switch (eOp) {
  case StencilOp::Keep:
    return GL_KEEP;
  case StencilOp::Zero:
    return GL_ZERO;
  case StencilOp::Replace:
    return GL_REPLACE;
  case StencilOp::IncrSat:
    return GL_INCR;
  case StencilOp::DecrSat:
    return GL_DECR;
  case StencilOp::Invert:
    return GL_INVERT;
  case StencilOp::Incr:
    return GL_INCR_WRAP;
  case StencilOp::Decr:
    return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

uint32_t addressMode(AddressMode eMode) {
  switch (eMode) {
  case AddressMode::Wrap:
    return GL_REPEAT;
  case AddressMode::Mirror:
    return GL_MIRRORED_REPEAT;
  case AddressMode::Clamp:
    return GL_CLAMP_TO_EDGE;
  case AddressMode::Border:
    return GL_CLAMP_TO_BORDER;
  case AddressMode::MirrorOnce:
    // Mirrors once around zero and then clamps: -0.25 samples at 0.25, and anything beyond 1 in
    // either direction reads the edge texel.
    return GL_MIRROR_CLAMP_TO_EDGE;
  }
  return GL_CLAMP_TO_EDGE;
}

// Undefined draws as a triangle list, the same as the fallback for unmatched values.
uint32_t topology(Topology eTopology) {
  switch (eTopology) {
  case Topology::PointList:
    return GL_POINTS;
  case Topology::LineList:
    return GL_LINES;
  case Topology::LineStrip:
    return GL_LINE_STRIP;
  case Topology::TriangleStrip:
    return GL_TRIANGLE_STRIP;
  case Topology::TriangleList:
  case Topology::Undefined:
    return GL_TRIANGLES;
  }
  return GL_TRIANGLES;
}

} // namespace gpu::gl
