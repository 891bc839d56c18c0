/*
 * Creates 2D textures, cube maps and texture arrays on the device, together with the views that
 * shaders and depth rendering use. Tables indexed by layout give the format and texel size, from
 * which create() describes the texture and splits one packed block of bytes into per-mip records.
 * Views come in a second step, createViews(), which works from the stored description and the
 * created texture. On the main thread create() runs that step itself; on another thread it must be
 * called without views, and createViews() has to follow later. Device failures come back as result
 * codes, while exceptions are logged and passed on. Without a device, nothing is created.
 */
#include "renderer/dx11/d3d11_texture.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/dx11/d3d11_device.h"

#include <exception>

namespace resource {

// Indexed by layout, so its rows must stay in the same order as the tables in layoutFormat() and
// layoutName(). The all-zero row belongs to the entry without a name and yields a size of 0.
const BlockInfo s_blockInfo[TextureResourceLayout_COUNT] = {
    {4, 8, 4, 4, 1, 1},  {8, 16, 4, 4, 1, 1}, {8, 16, 4, 4, 1, 1}, {4, 8, 4, 4, 1, 1},  {8, 16, 4, 4, 1, 1},
    {0, 0, 0, 0, 0, 0},  {32, 4, 1, 1, 1, 1}, {32, 4, 1, 1, 1, 1}, {32, 4, 1, 1, 1, 1}, {16, 2, 1, 1, 1, 1},
    {32, 4, 1, 1, 1, 1}, {64, 4, 1, 1, 1, 1}, {32, 4, 1, 1, 1, 1}, {8, 1, 1, 1, 1, 1},
};

// Relies on the five BC layouts holding the values 0 to 4. A block-compressed layout placed
// elsewhere would be sized per pixel instead of per block.
bool isBlockCompressed(int32_t eLayout) { return eLayout >= 0 && eLayout <= 4; }

uint32_t layoutFormat(int32_t eLayout) {
  // The values are cast straight to gpu::Format by the callers, so they must match that enum's
  // numbering.
  static const uint32_t arrFormats[TextureResourceLayout_COUNT] = {71, 74, 77, 80, 83, 0,  26,
                                                                   28, 35, 53, 39, 19, 44, 61};
  if (eLayout == TextureResourceLayout_None || eLayout < 0 || eLayout >= TextureResourceLayout_COUNT) {
    RW_ASSERT_TEXT("\"Undefined resource::TextureResourceLayout\" && false");
    return 0;
  }
  return arrFormats[eLayout];
}

const char* layoutName(int32_t eLayout) {
  static const char* const arrNames[TextureResourceLayout_COUNT] = {
      "BC1",   "BC2",  "BC3", "BC4", "BC5",   "",      "R11G11B10",
      "RGBA8", "RG16", "R16", "R32", "R32G8", "R24G8", "R8"};
  if (eLayout < 0 || eLayout >= TextureResourceLayout_COUNT) return "";
  return arrNames[eLayout];
}

// Size in bytes of one mip of one slice, or 0 for a layout out of range. Compressed sizes round up
// to whole blocks: a 5x5 BC1 mip takes 2 x 2 blocks of 8 bytes, 32 in all, and a 1x1 mip still
// takes 8.
uint64_t mipByteSize(int32_t eLayout, uint32_t uWidth, uint32_t uHeight) {
  if (eLayout < 0 || eLayout >= TextureResourceLayout_COUNT) return 0;
  const BlockInfo& info = s_blockInfo[eLayout];
  uWidth = std::max(uWidth, 1u);
  uHeight = std::max(uHeight, 1u);
  if (isBlockCompressed(eLayout))
    return uint64_t((uWidth + info.uBlockWidth - 1) / info.uBlockWidth) * info.uBytesPerBlock *
           ((uHeight + info.uBlockHeight - 1) / info.uBlockHeight);
  return uint64_t(info.uBitsPerPixel / 8) * uWidth * uHeight;
}

} // namespace resource

namespace rend {

namespace {

// Must be called from inside a catch block, because a bare throw with no active exception
// terminates the program. A std::exception is logged and replaced by a RigworkException; anything
// else leaves unchanged.
[[noreturn]] void rethrowAsRigwork() {
  try {
    throw;
  } catch (const std::exception& exception) {
    RW_LOG_ERROR("Failed to rethrow exception '", exception.what(), "'");
    throw RigworkException("");
  }
}

} // namespace

// Objects are handed to the device for release while it exists; otherwise the reset just drops
// this texture's reference.
D3D11Texture::~D3D11Texture() {
  D3D11Device* pDevice = D3D11Device::getInstance();
  auto release = [pDevice](auto& pObject) {
    if (pObject && pDevice) pDevice->releaseObject(std::move(pObject));
    pObject.reset();
  };
  release(m_pTexture);
  release(m_pExtra);
  for (auto& pView : m_pDepthStencilViews)
    release(pView);
  m_pDepthStencilViews.clear();
  release(m_pSRV);
}

// The returned pointer does not pass ownership. For depth views it is the view of the first slice,
// which can be null if creating that view failed.
gpu::Object* D3D11Texture::getNativeObject(uint32_t uKind) const {
  switch (uKind) {
  case NativeObject_Resource:
    return m_pTexture.get();
  case NativeObject_TextureExtra:
    return m_pExtra.get();
  case NativeObject_DepthStencilViews:
    if (m_pDepthStencilViews.empty()) {
      RW_ASSERT_TEXT("!m_pDepthStencilViews.empty()");
      return nullptr;
    }
    return m_pDepthStencilViews.front().get();
  case NativeObject_ShaderResourceView:
    return m_pSRV.get();
  default:
    return nullptr;
  }
}

gpu::Object* D3D11Texture::getResource() const {
  if (m_textureDescription.eType == resource::TextureType_Colour ||
      m_textureDescription.eType == resource::TextureType_Depth)
    return m_pTexture.get();
  return nullptr;
}

// uDebugSize is the expected byte count of the pixel data and is used just for assertions; 0 turns
// them off.
int32_t D3D11Texture::create(const TextureDescription& params, bool bCreateView, uint64_t uDebugSize) {
  D3D11Device* pDevice = D3D11Device::getInstance();
  // Views are tied to the main thread: a call there must ask for them, and a call from a worker
  // must not.
  if (pDevice && bCreateView != pDevice->isMainThread())
    RW_ASSERT_TEXT(
        "bCreateView == (std::hash<std::thread::id>()( std::this_thread::get_id() ) == MAIN_THREAD_ID)");
  m_textureDescription = params;
  // The caller's pixel data is needed only during this call, so the stored description keeps no
  // pointer that could dangle.
  m_textureDescription.pData = nullptr;

  gpu::Texture2DDesc desc;
  desc.uWidth = params.uWidth;
  desc.uHeight = params.uHeight;
  desc.uMipLevels = params.uNumMips;
  desc.uArraySize = params.uArraySize;
  desc.eFormat = static_cast<gpu::Format>(resource::layoutFormat(params.eLayout));
  // Initial data is uploaded just for the immutable and cube map usages; for the others pData
  // still shapes the records but is not announced to the device.
  bool bWithData = false;
  switch (params.eUsage) {
  case resource::IMMUTABLE_TEXTURE:
    desc.eUsage = gpu::Usage::Immutable;
    desc.uBindFlags = gpu::BindFlag::ShaderResource;
    bWithData = true;
    break;
  case resource::DEFAULT_TEXTURE:
    desc.uBindFlags = gpu::BindFlag::ShaderResource;
    break;
  case resource::DYNAMIC_TEXTURE:
    desc.eUsage = gpu::Usage::Dynamic;
    desc.uBindFlags = gpu::BindFlag::ShaderResource;
    desc.uCpuAccessFlags = gpu::CpuAccess::Write;
    break;
  case resource::RENDERTARGET_TEXTURE:
    desc.uBindFlags = gpu::BindFlag::ShaderResource | gpu::BindFlag::RenderTarget;
    break;
  case resource::DEPTH_TEXTURE:
    desc.uBindFlags = gpu::BindFlag::ShaderResource | gpu::BindFlag::DepthStencil;
    break;
  case resource::CUBEMAP_TEXTURE:
    desc.uBindFlags = gpu::BindFlag::ShaderResource;
    desc.uMiscFlags = gpu::ResourceMisc::TextureCube;
    bWithData = true;
    break;
  case resource::CUBEMAP_RENDERTARGET_TEXTURE:
    desc.uBindFlags = gpu::BindFlag::ShaderResource | gpu::BindFlag::RenderTarget;
    desc.uMiscFlags = gpu::ResourceMisc::GenerateMips | gpu::ResourceMisc::TextureCube;
    break;
  default:
    RW_LOG_ERROR("Unknown usage not supported!");
    return 0;
  }

  // The subresource records: slices outer, mips inner.
  std::vector<gpu::SubresourceData> vecRecords;
  if (params.eLayout > 13)
    RW_ASSERT_TEXT("(int)params.eLayout < (sizeof(*RtlpNumberOf(resource::s_blockInfo)))");
  if (params.eLayout >= 0 && params.eLayout < resource::TextureResourceLayout_COUNT) {
    const resource::BlockInfo& info = resource::s_blockInfo[params.eLayout];
    const bool bBlocks = resource::isBlockCompressed(params.eLayout);
    vecRecords.resize(size_t(params.uNumMips) * params.uArraySize);
    uint64_t uOffset = 0;
    size_t uRecord = 0;
    const uint8_t* pBytes = static_cast<const uint8_t*>(params.pData);
    // Direct3D numbers subresources as mip + slice * mip count, so the loops must nest this way:
    // with 3 mips, slice 1 starts at record 3. The offset runs on across slices, which means the
    // source data must be packed without gaps. An 8x8 BC1 slice with 4 mips has offsets 0, 32, 40
    // and 48 and ends at 56.
    for (uint32_t uSlice = 0; uSlice < params.uArraySize; ++uSlice) {
      uint32_t uWidth = params.uWidth, uHeight = params.uHeight;
      for (uint32_t uMip = 0; uMip < params.uNumMips; ++uMip) {
        if (uDebugSize != 0 && uOffset >= uDebugSize) RW_ASSERT_TEXT("uOffset < uDebugSize");
        // Halving can bring the shorter side to 0 before the longer one reaches 1: 8x2 becomes
        // 4x1, then 2x0, which is treated as 2x1.
        uWidth = std::max(uWidth, 1u);
        uHeight = std::max(uHeight, 1u);
        uint32_t uRowPitch = 0;
        uint64_t uSliceSize = 0;
        if (bBlocks) {
          // For compressed layouts a row is a row of blocks, so the pitch covers four pixel lines.
          // The rounding must agree with mipByteSize().
          uRowPitch = ((uWidth + info.uBlockWidth - 1) / info.uBlockWidth) * info.uBytesPerBlock;
          uSliceSize = uint64_t(uRowPitch) * ((uHeight + info.uBlockHeight - 1) / info.uBlockHeight);
        } else {
          uRowPitch = (info.uBitsPerPixel / 8) * uWidth;
          uSliceSize = uint64_t(uRowPitch) * uHeight;
        }
        gpu::SubresourceData& record = vecRecords[uRecord++];
        // Without source data the pitches are still filled in, and the data pointer stays null.
        record.pData = pBytes ? pBytes + uOffset : nullptr;
        record.uRowPitch = uRowPitch;
        record.uSlicePitch = static_cast<uint32_t>(uSliceSize);
        uOffset += uSliceSize;
        uWidth >>= 1;
        uHeight >>= 1;
      }
    }
    if (uDebugSize != 0 && uOffset != uDebugSize) RW_ASSERT_TEXT("uOffset == uDebugSize");
  }

  if (pDevice) {
    int32_t iResult = DeviceResult::Ok;
    try {
      iResult = pDevice->createTexture2D(desc, bWithData && params.pData, vecRecords.data(), m_pTexture);
    } catch (...) {
      RW_LOG_ERROR("Failed to call createTexture2D with unknown exception");
      rethrowAsRigwork();
    }
    if (iResult != DeviceResult::Ok) return iResult;
  }
  if (!bCreateView) return 0;
  return createViews();
}

// Needs the texture and description left by create(), and should run once per texture, as the
// assertion checks. Depth views are made before the shader view, so a failure among them returns
// early with no shader view.
int32_t D3D11Texture::createViews() {
  if (m_pSRV) RW_ASSERT_TEXT("m_pSRV == nullptr");
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice) return 0;
  const TextureDescription& params = m_textureDescription;
  gpu::ShaderResourceViewDesc view;
  view.eFormat = static_cast<gpu::Format>(resource::layoutFormat(params.eLayout));
  view.uMostDetailedMip = 0;
  if (params.eType == resource::TextureType_Colour) {
    const bool bCube =
        params.eUsage == resource::CUBEMAP_TEXTURE || params.eUsage == resource::CUBEMAP_RENDERTARGET_TEXTURE;
    if (params.bArray) {
      if (bCube) {
        view.eDimension = gpu::ViewDimension::TextureCubeArray;
        view.uFirstArraySlice = 0;
        // A cube array view counts whole cubes rather than faces: 12 slices give 2 cubes.
        view.uArraySize = params.uArraySize / 6u;
      } else {
        view.eDimension = gpu::ViewDimension::Texture2DArray;
        view.uFirstArraySlice = 0;
        view.uArraySize = params.uArraySize;
      }
    } else {
      view.eDimension = bCube ? gpu::ViewDimension::TextureCube : gpu::ViewDimension::Texture2D;
    }
  } else if (params.eType == resource::TextureType_Depth) {
    gpu::Format eDepthFormat = gpu::Format::Unknown;
    // A depth texture is seen through two formats: one that lets shaders read the depth part, and
    // one for binding it as a depth target. The layout's own format cannot serve both, so each
    // supported depth layout names its pair here.
    switch (params.eLayout) {
    case resource::TextureResourceLayout_R24G8:
      view.eFormat = gpu::Format::R24_UNorm_X8_Typeless;
      eDepthFormat = gpu::Format::D24_UNorm_S8_UInt;
      break;
    case resource::TextureResourceLayout_R32G8:
      view.eFormat = gpu::Format::R32_Float_X8X24_Typeless;
      eDepthFormat = gpu::Format::D32_Float_S8X24_UInt;
      break;
    case resource::TextureResourceLayout_R16:
      view.eFormat = gpu::Format::R16_UNorm;
      eDepthFormat = gpu::Format::D16_UNorm;
      break;
    case resource::TextureResourceLayout_R32:
      view.eFormat = gpu::Format::R32_Float;
      eDepthFormat = gpu::Format::D32_Float;
      break;
    default:
      break;
    }
    // One slot per slice, filled in slice order. If a creation fails, the slots from there on stay
    // null while earlier views are kept.
    m_pDepthStencilViews.assign(params.uArraySize, nullptr);
    try {
      if (params.bArray) {
        view.eDimension = gpu::ViewDimension::Texture2DArray;
        view.uFirstArraySlice = 0;
        view.uArraySize = params.uArraySize;
        // Each depth view starts at its own slice so that slices can be rendered separately, while
        // the shader view spans the whole array.
        for (uint32_t uSlice = 0; uSlice < params.uArraySize; ++uSlice) {
          gpu::DepthStencilViewDesc depth;
          depth.eFormat = eDepthFormat;
          depth.eDimension = gpu::ViewDimension::Texture2DArray;
          depth.uFirstArraySlice = uSlice;
          const int32_t iResult =
              pDevice->createDepthStencilView(m_pTexture, depth, m_pDepthStencilViews[uSlice]);
          if (iResult != DeviceResult::Ok) return iResult;
        }
      } else {
        view.eDimension = gpu::ViewDimension::Texture2D;
        gpu::DepthStencilViewDesc depth;
        depth.eFormat = eDepthFormat;
        // Covers an array size of 0, where the assign above leaves no slot to write to.
        if (m_pDepthStencilViews.empty()) m_pDepthStencilViews.resize(1);
        const int32_t iResult = pDevice->createDepthStencilView(m_pTexture, depth, m_pDepthStencilViews[0]);
        if (iResult != DeviceResult::Ok) return iResult;
      }
    } catch (...) {
      RW_LOG_ERROR(params.bArray ? "Failed to call CreateDepthStencilView with unknown exception"
                                 : "Failed to call createDepthStencilView with unknown exception");
      rethrowAsRigwork();
    }
  } else {
    RW_LOG_ERROR("Unknown texture type for creating shader resource view");
    return 0;
  }
  try {
    return pDevice->createShaderResourceView(view, m_pTexture, m_pSRV);
  } catch (...) {
    RW_LOG_ERROR("Failed to call createSRV with unknown exception");
    rethrowAsRigwork();
  }
}

} // namespace rend
