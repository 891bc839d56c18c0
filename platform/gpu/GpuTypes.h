/*
 * Gives the graphics layer its shared vocabulary, mostly plain value types that a caller fills in
 * and hands over. Flag groups such as BindFlag and ClearFlag are unscoped enums so that their bits
 * combine with OR into a plain integer field, while the enum classes hold one choice each. Member
 * initialisers give every description a defined starting state, so callers set only what differs.
 * Existing tables hold these numbers, so an entry must keep its value when others are added.
 */
#pragma once
// Descriptions, enumerations and results of the graphics layer. The numbers of formats, bind
// flags, blend factors, comparison functions, filters and address modes are the ones the renderer's
// tables are written in, so those tables carry over unchanged.
#include <cstdint>
#include <string>

namespace gpu {

// Results: 0 success, negative failures.
enum class Result : int32_t {
  Ok = 0,
  Fail = -1,
  InvalidArg = -2,
  OutOfMemory = -3,
  Unsupported = -4,
  InvalidCall = -5,
  NotFound = -6,
  DeviceRemoved = -7,
  DeviceHung = -8,
  DeviceReset = -9,
  DriverInternalError = -10,
};
// Tests for Ok alone, so a failure code added later needs no change here.
inline bool succeeded(Result eResult) { return eResult == Result::Ok; }
const char* resultName(Result eResult);

// The numbers have gaps, so they cannot index a dense table directly. A Typeless entry fixes only
// the bit layout: R24G8_Typeless is storage that can be viewed as D24_UNorm_S8_UInt for depth
// writes and as R24_UNorm_X8_Typeless for sampling the depth.
enum class Format : uint32_t {
  Unknown = 0,
  R32G32B32A32_Float = 2,
  R32G32B32A32_UInt = 3,
  R32G32B32_Float = 6,
  R32G32B32_UInt = 7,
  R16G16B16A16_Float = 10,
  R16G16B16A16_UNorm = 11,
  R16G16B16A16_UInt = 12,
  R16G16B16A16_SNorm = 13,
  R16G16B16A16_SInt = 14,
  R32G32_Float = 16,
  R32G32_UInt = 17,
  R32G8X24_Typeless = 19,
  D32_Float_S8X24_UInt = 20,
  R32_Float_X8X24_Typeless = 21,
  R10G10B10A2_UNorm = 24,
  R11G11B10_Float = 26,
  R8G8B8A8_Typeless = 27,
  R8G8B8A8_UNorm = 28,
  R8G8B8A8_UNorm_SRGB = 29,
  R8G8B8A8_UInt = 30,
  R8G8B8A8_SNorm = 31,
  R8G8B8A8_SInt = 32,
  R16G16_Float = 34,
  R16G16_UNorm = 35,
  R16G16_SNorm = 37,
  R16G16_SInt = 38,
  R32_Typeless = 39,
  D32_Float = 40,
  R32_Float = 41,
  R32_UInt = 42,
  R32_SInt = 43,
  R24G8_Typeless = 44,
  D24_UNorm_S8_UInt = 45,
  R24_UNorm_X8_Typeless = 46,
  R8G8_UNorm = 49,
  R16_Typeless = 53,
  R16_Float = 54,
  D16_UNorm = 55,
  R16_UNorm = 56,
  R16_UInt = 57,
  R16_SNorm = 58,
  R16_SInt = 59,
  R8_UNorm = 61,
  R8_UInt = 62,
  BC1_UNorm = 71,
  BC1_UNorm_SRGB = 72,
  BC2_UNorm = 74,
  BC3_UNorm = 77,
  BC3_UNorm_SRGB = 78,
  BC4_UNorm = 80,
  BC5_UNorm = 83,
  B8G8R8A8_UNorm = 87,
};

namespace BindFlag {
// One bit per use, so a buffer for both vertices and indices carries 0x1 | 0x2 = 0x3.
enum : uint32_t {
  VertexBuffer = 0x1,
  IndexBuffer = 0x2,
  ConstantBuffer = 0x4,
  ShaderResource = 0x8,
  RenderTarget = 0x20,
  DepthStencil = 0x40,
};
}
namespace CpuAccess {
enum : uint32_t { Write = 0x10000, Read = 0x20000 };
}
namespace ResourceMisc {
enum : uint32_t { GenerateMips = 0x1, TextureCube = 0x4 };
}

enum class Usage : uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

struct BufferDesc {
  uint32_t uByteWidth = 0;
  Usage eUsage = Usage::Default;
  uint32_t uBindFlags = 0;
  uint32_t uCpuAccessFlags = 0;
  uint32_t uMiscFlags = 0;
  uint32_t uStructureByteStride = 0;
};

struct Texture2DDesc {
  uint32_t uWidth = 0;
  uint32_t uHeight = 0;
  // A full chain halves the larger side down to 1: a 256 x 64 texture gets 9 levels (256, 128, 64,
  // 32, 16, 8, 4, 2, 1).
  uint32_t uMipLevels = 1; // 0: the full chain
  uint32_t uArraySize = 1;
  Format eFormat = Format::Unknown;
  uint32_t uSampleCount = 1;
  Usage eUsage = Usage::Default;
  uint32_t uBindFlags = 0;
  uint32_t uCpuAccessFlags = 0;
  uint32_t uMiscFlags = 0;
};

// Initial data of one subresource; the subresources of a texture go slice by slice, the mips of a
// slice inside it (subresource = mip + slice * mip count).
struct SubresourceData {
  // In a texture with 5 mips per slice, mip 1 of slice 2 is subresource 1 + 2 * 5 = 11, so an
  // array of these must be filled in that order.
  const void* pData = nullptr;
  uint32_t uRowPitch = 0;
  uint32_t uSlicePitch = 0;
};

enum class ViewDimension : uint32_t {
  Unknown = 0,
  Buffer = 1,
  Texture2D = 4,
  Texture2DArray = 5,
  TextureCube = 9,
  TextureCubeArray = 10
};

// Selects one mip level to render into. The default format value means no reinterpretation, so a
// texture created with a typeless format needs a concrete one named here.
struct RenderTargetViewDesc {
  Format eFormat = Format::Unknown; // Unknown: the texture's own
  ViewDimension eDimension = ViewDimension::Texture2D;
  uint32_t uMipSlice = 0;
  uint32_t uFirstArraySlice = 0;
};

struct DepthStencilViewDesc {
  Format eFormat = Format::Unknown;
  ViewDimension eDimension = ViewDimension::Texture2D;
  uint32_t uMipSlice = 0;
  uint32_t uFirstArraySlice = 0;
};

struct ShaderResourceViewDesc {
  Format eFormat = Format::Unknown;
  ViewDimension eDimension = ViewDimension::Texture2D;
  uint32_t uMostDetailedMip = 0;
  uint32_t uMipLevels = 0xFFFFFFFFu; // all from the most detailed one
  // The two fields use different units for cube arrays: to view only the second cube, the first
  // slice is 6 (six faces per cube) and the array size is 1.
  uint32_t uFirstArraySlice = 0;     // for cube arrays: the first face
  uint32_t uArraySize = 0xFFFFFFFFu; // slices (cube arrays: cubes); all by default
};

// Codes 12 and 13 are unassigned, so a table indexed by these values must allow for the hole
// between SrcAlphaSat and BlendFactor.
enum class Blend : uint32_t {
  Zero = 1,
  One = 2,
  SrcColor = 3,
  InvSrcColor = 4,
  SrcAlpha = 5,
  InvSrcAlpha = 6,
  DestAlpha = 7,
  InvDestAlpha = 8,
  DestColor = 9,
  InvDestColor = 10,
  SrcAlphaSat = 11,
  BlendFactor = 14,
  InvBlendFactor = 15,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
namespace ColorWrite {
enum : uint8_t { Red = 1, Green = 2, Blue = 4, Alpha = 8, All = 15 };
}

// The defaults amount to plain overwriting: source * One + destination * Zero, for colour and
// alpha alike, with all four channels written (1 + 2 + 4 + 8 = 15).
struct RenderTargetBlendDesc {
  bool bBlendEnable = false;
  Blend eSrcBlend = Blend::One;
  Blend eDestBlend = Blend::Zero;
  BlendOp eBlendOp = BlendOp::Add;
  Blend eSrcBlendAlpha = Blend::One;
  Blend eDestBlendAlpha = Blend::Zero;
  BlendOp eBlendOpAlpha = BlendOp::Add;
  uint8_t uWriteMask = ColorWrite::All;
};

struct BlendDesc {
  bool bAlphaToCoverage = false;
  // With this false, settings placed in arrTargets[1] to arrTargets[7] have no effect.
  bool bIndependentBlend = false; // otherwise target 0 describes all eight
  RenderTargetBlendDesc arrTargets[8];
};

enum class Comparison : uint32_t {
  Never = 1,
  Less = 2,
  Equal = 3,
  LessEqual = 4,
  Greater = 5,
  NotEqual = 6,
  GreaterEqual = 7,
  Always = 8
};
enum class StencilOp : uint32_t {
  Keep = 1,
  Zero = 2,
  Replace = 3,
  IncrSat = 4,
  DecrSat = 5,
  Invert = 6,
  Incr = 7,
  Decr = 8
};

// The three operations cover the possible outcomes: stencil test failed, stencil passed but depth
// failed, both passed. The defaults pass every pixel and leave the stored value alone.
struct StencilFaceDesc {
  StencilOp eFailOp = StencilOp::Keep;
  StencilOp eDepthFailOp = StencilOp::Keep;
  StencilOp ePassOp = StencilOp::Keep;
  Comparison eFunc = Comparison::Always;
};

// A default description tests and writes depth with Less, so a pixel at a depth equal to the
// stored one is rejected; passes that redraw the same geometry need LessEqual or Equal.
struct DepthStencilDesc {
  bool bDepthEnable = true;
  bool bDepthWrite = true;
  Comparison eDepthFunc = Comparison::Less;
  bool bStencilEnable = false;
  uint8_t uStencilReadMask = 0xFF;
  uint8_t uStencilWriteMask = 0xFF;
  StencilFaceDesc frontFace;
  StencilFaceDesc backFace;
};

enum class FillMode : uint32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : uint32_t { None = 1, Front = 2, Back = 3 };

struct RasterizerDesc {
  FillMode eFillMode = FillMode::Solid;
  CullMode eCullMode = CullMode::Back;
  bool bFrontCounterClockwise = false;
  int32_t iDepthBias = 0;
  float fDepthBiasClamp = 0.0f;
  float fSlopeScaledDepthBias = 0.0f;
  bool bDepthClip = true;
  bool bScissor = false;
  bool bMultisample = false;
  bool bAntialiasedLine = false;
};

// Filter codes: bit 0 linear mip, bit 2 linear magnification, bit 4 linear minification,
// 0x55 anisotropic, 0x80 comparison.
namespace Filter {
// The codes are sums of the bits above: 0x94 is 0x80 + 0x10 + 0x04, a comparison filter with
// linear minification and magnification and point mip selection. 0xD5 is likewise 0x80 + 0x55.
enum : uint32_t {
  MinMagMipPoint = 0x00,
  MinMagPointMipLinear = 0x01,
  MinMagLinearMipPoint = 0x14,
  MinMagMipLinear = 0x15,
  Anisotropic = 0x55,
  ComparisonMinMagMipPoint = 0x80,
  ComparisonMinMagLinearMipPoint = 0x94,
  ComparisonMinMagMipLinear = 0x95,
  ComparisonAnisotropic = 0xD5,
};
}
enum class AddressMode : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };

struct SamplerDesc {
  uint32_t uFilter = Filter::MinMagMipLinear;
  AddressMode eAddressU = AddressMode::Clamp;
  AddressMode eAddressV = AddressMode::Clamp;
  AddressMode eAddressW = AddressMode::Clamp;
  float fMipLodBias = 0.0f;
  uint32_t uMaxAnisotropy = 1;
  Comparison eComparison = Comparison::Never;
  float arrBorderColor[4] = {0, 0, 0, 0};
  // The limits are the lowest and highest finite float, so by default the level of detail is not
  // clamped by the sampler.
  float fMinLod = -3.402823466e+38f;
  float fMaxLod = 3.402823466e+38f;
};

struct InputElementDesc {
  const char* pSemanticName = "";
  uint32_t uSemanticIndex = 0;
  Format eFormat = Format::Unknown;
  uint32_t uInputSlot = 0;
  uint32_t uAlignedByteOffset = 0xFFFFFFFFu; // 0xFFFFFFFF: right after the previous element
  bool bPerInstance = false;
  uint32_t uInstanceStepRate = 0;
};
// Equal to the default of uAlignedByteOffset, so leaving that field out and naming this constant
// mean the same; the two must change together.
inline constexpr uint32_t kAppendAlignedElement = 0xFFFFFFFFu;

enum class Topology : uint32_t {
  Undefined = 0,
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5
};

// Rectangles and viewports count from the top-left corner of the render target.
struct Viewport {
  // The default depth range is 0 to 1, but width and height start at 0, so a viewport must be
  // given a size before it covers anything.
  float fX = 0, fY = 0, fWidth = 0, fHeight = 0, fMinDepth = 0, fMaxDepth = 1;
};
struct Rect {
  int32_t iLeft = 0, iTop = 0, iRight = 0, iBottom = 0;
};
// Byte ranges of buffers; texel ranges of textures (front and back are slices).
struct Box {
  // Right, bottom and back are exclusive ends. The defaults of 1 for bottom and back make one row
  // and one slice, so a buffer range needs only left and right: 64 and 128 select 64 bytes.
  uint32_t uLeft = 0, uTop = 0, uFront = 0, uRight = 0, uBottom = 1, uBack = 1;
};

enum class MapType : uint32_t { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4, WriteNoOverwrite = 5 };
struct MappedSubresource {
  void* pData = nullptr;
  uint32_t uRowPitch = 0;
  uint32_t uDepthPitch = 0;
};

namespace ClearFlag {
// Separate bits, so depth and stencil can be cleared together with 0x3 or one kept while the other
// is cleared.
enum : uint32_t { Depth = 0x1, Stencil = 0x2 };
}

// Slot counts the context honours.
inline constexpr uint32_t kRenderTargetSlots = 8;
inline constexpr uint32_t kVertexBufferSlots = 16;
inline constexpr uint32_t kConstantBufferSlots = 14;
inline constexpr uint32_t kShaderResourceSlots = 32;
// Half the number of shader-resource slots, so a texture at slot 16 or above has no sampler slot
// of its own number and falls back to slot 0 unless its shader names one.
inline constexpr uint32_t kSamplerSlots = 16;

} // namespace gpu
