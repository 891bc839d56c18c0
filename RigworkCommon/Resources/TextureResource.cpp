/*
 * Carries a texture from its description to a GPU object and back. For file textures, setupArray
 * records the request, predictGPUSize works out the bytes per quality level, loadTextureData
 * produces the pixels in memory and createFromData uploads them. Prediction and loading both take
 * the number of dropped mip levels from skippedLevels, and createFromData compares the two sizes,
 * so the prediction has to come first. System textures have no files: createSystem makes them in
 * one step, and a resize unloads and creates them again. m_uLoadState records the outcome, and a
 * Failed state stops further prediction.
 */
#include "Resources/TextureResource.h"

#include "Resources/TextureUtil.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "platform/concurrency/Parallel.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/dx11/d3d11_device.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

TextureResource::~TextureResource() = default;

namespace {

// Levels of a chain: halving while both sides are above 3.
uint32_t chainLength(uint32_t uWidth, uint32_t uHeight) {
  // 16x8 gives two levels, 16x8 and 8x4, as the next would be 4x2. A texture with a side below 4
  // gives 0, which predictGPUSize has to allow for.
  uint32_t uCount = 0;
  while (uWidth > 3 && uHeight > 3) {
    ++uCount;
    uWidth >>= 1;
    uHeight >>= 1;
  }
  return uCount;
}

// The result points into data.pData and owns nothing, so that buffer must outlive it. Data with
// one level, or narrower than 4, is kept whole: the helper is asked for a single level with
// nothing skipped, and the loaded level count is then put back.
TextureMipData keptLevels(const TextureLoadData& data, uint32_t uSkip) {
  if (data.uMipCount > 1 && data.uWidth >= 4)
    return TextureHelper::skipMipLevels(data.pData, data.uDataSize, data.uWidth, data.uHeight, data.eLayout,
                                        data.uMipCount, uSkip);
  TextureMipData mip =
      TextureHelper::skipMipLevels(data.pData, data.uDataSize, data.uWidth, data.uHeight, data.eLayout, 1, 0);
  mip.uMipCount = data.uMipCount;
  return mip;
}

} // namespace

// Read from the created texture, so after levels were skipped for quality it is smaller than the
// width of the loaded image.
uint32_t TextureResource::getWidth() const {
  if (!m_pTexture) {
    RW_ASSERT_TEXT("m_pTexture");
    return 0;
  }
  return m_pTexture->getDescription().uWidth;
}

uint32_t TextureResource::getHeight() const {
  if (!m_pTexture) {
    RW_ASSERT_TEXT("m_pTexture");
    return 0;
  }
  return m_pTexture->getDescription().uHeight;
}

uint32_t TextureResource::getArraySize() const {
  if (!m_pTexture) {
    RW_ASSERT_TEXT("m_pTexture && m_sDebugName.c_str()");
    return 0;
  }
  return m_pTexture->getDescription().uArraySize;
}

// Having no texture is an ordinary case here and gives 0 without an assertion, unlike in the size
// getters.
uint32_t TextureResource::getMipCount() const {
  return m_pTexture ? m_pTexture->getDescription().uNumMips : 0;
}

// Files below a content key are cached inside that content, all others in the common cache
// directory. rfind with position 0 tests only the start of the key, so "$CONTENT_A" gives
// "$CONTENT_A/Cache/Textures/".
std::string TextureResource::getTextureCacheDirectory(const std::string& sPath) {
  std::string sKey;
  if (DirectoryManager::getContentKeyForPath(sPath, sKey) && sKey.rfind("$CONTENT_", 0) == 0)
    return sKey + "/Cache/Textures/";
  return "$CACHE_DATA/Textures/";
}

// Quality 0 drops 3 levels from chains longer than 9 and 2 from shorter ones, quality 1 drops one,
// and higher values drop none. A 2048x2048 chain has 10 levels and a 1024x1024 chain 9, so at
// quality 0 both start at 256x256. Chains of fewer than 3 levels are left alone, so at least one
// level remains.
uint32_t TextureResource::skippedLevels(uint32_t uMips, uint32_t uQuality, uint32_t uFlags) {
  if (uMips < 3 || (uFlags & TextureFlags::TextureFlags_FULL_QUALITY)) return 0;
  if (uQuality == 0) return uMips > 9 ? 3 : 2;
  return uQuality == 1 ? 1 : 0;
}

// Only records the request; nothing is read or created. A width or height of -1 leaves that side
// to the file, and 0 mips asks for the full chain. The order of the file names is the order of the
// slices, and even a single file makes an array texture, since bArray is set regardless of the
// count.
void TextureResource::setupArray(const std::vector<std::string>& vecFilenames, uint64_t uKey, int32_t iWidth,
                                 int32_t iHeight, uint32_t eLayout, uint32_t uMips, uint32_t uFlags) {
  m_vecUtf8Filenames = vecFilenames;
  m_uKey = uKey;
  m_iWidth = iWidth;
  m_iHeight = iHeight;
  m_eLayout = eLayout;
  m_uNumMips = uMips;
  m_uFlags = uFlags;
  m_uArraySize = uint32_t(vecFilenames.size());
  m_eSystemKind = SystemTexture_Default;
  bArray = 1;
  m_sDebugName = "Array: " + (vecFilenames.empty() ? std::string() : vecFilenames.front());
}

// A side of -1 is not known yet and passes each test. Layouts up to BC5 are the block-compressed
// ones and have to meet the two stricter rules as well.
bool TextureResource::validateTextureSize(const std::string& sName, int32_t iWidth, int32_t iHeight,
                                          uint32_t eLayout) {
  const bool bKnownW = iWidth != -1, bKnownH = iHeight != -1;
  const auto sizeText = [&] { return UTILS::concat(iWidth, "x", iHeight); };
  if (eLayout <= resource::TextureResourceLayout_BC5) {
    if ((bKnownW && iWidth % 4 != 0) || (bKnownH && iHeight % 4 != 0)) {
      RW_LOG_ERROR_ONCE(sName, " uses a compressed layout but its size is ", sizeText(),
                        ". compressed textures must be multiples of 4.");
      return false;
    }
    // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8, so
    // 12 is refused here although it is a multiple of 4.
    const auto powerOfTwo = [](int32_t i) { return i <= 0 || (i & (i - 1)) == 0; };
    if ((bKnownW && !powerOfTwo(iWidth)) || (bKnownH && !powerOfTwo(iHeight))) {
      RW_LOG_ERROR_ONCE(sName, " uses a compressed layout but its size is ", sizeText(),
                        ". compressed textures must be power of 2s.");
      return false;
    }
  }
  // A side past 2^31 reaches here negative: as much too big as one above the limit.
  const auto tooBig = [](int32_t i) { return i < -1 || i > int32_t(TextureUtil::kMaxTextureSize); };
  if (tooBig(iWidth) || tooBig(iHeight)) {
    RW_LOG_ERROR_ONCE(sName, " is to big at ", sizeText(), ". 8192x8192 is the maximum size possible.");
    return false;
  }
  return true;
}

// Fills m_arrPredictedGPUSize for the three qualities without loading the pixels here. Every
// problem ends in the Failed state, and a texture already in that state is not tried again.
void TextureResource::predictGPUSize() {
  if (m_uLoadState.load() == TextureLoadState_Failed) return;
  if (m_vecUtf8Filenames.empty()) {
    RW_ASSERT_TEXT("m_vecUtf8Filenames.size() >= 1u");
    m_uLoadState.store(TextureLoadState_Failed);
    return;
  }
  const std::string& sFirst = m_vecUtf8Filenames.front();
  const bool bFlip = (m_uFlags & TextureFlags::TextureFlags_FLIP_V) != 0;
  // The file is asked only when a side is open and no earlier call has stored the answer.
  // loadTextureData later holds the loaded image to the size kept here.
  if ((m_iWidth == -1 || m_iHeight == -1) && (m_uPreloadedWidth == 0 || m_uPreloadedHeight == 0)) {
    uint32_t uW = 0, uH = 0;
    if (!TextureUtil::readTextureSize(sFirst, uint32_t(m_iWidth), uint32_t(m_iHeight), m_uNumMips,
                                      int32_t(m_eLayout), bFlip, getTextureCacheDirectory(sFirst), uW, uH)) {
      m_uLoadState.store(TextureLoadState_Failed);
      return;
    }
    m_uPreloadedWidth = uW;
    m_uPreloadedHeight = uH;
  }
  // A side fixed by the request wins over the one read from the file.
  const uint32_t uWidth = m_iWidth == -1 ? m_uPreloadedWidth : uint32_t(m_iWidth);
  const uint32_t uHeight = m_iHeight == -1 ? m_uPreloadedHeight : uint32_t(m_iHeight);
  if (uWidth == 0 || uHeight == 0 ||
      !validateTextureSize(sFirst, int32_t(uWidth), int32_t(uHeight), m_eLayout)) {
    m_uLoadState.store(TextureLoadState_Failed);
    return;
  }
  uint32_t uMips = m_uNumMips;
  // A count of 1 is taken as it stands, so textures too small for a chain remain possible.
  // Otherwise 0 means the full chain, and more levels than the chain has are refused: 64x16 allows
  // 3 (64x16, 32x8, 16x4), so 4 fails.
  if (uMips != 1) {
    const uint32_t uChain = chainLength(uWidth, uHeight);
    if (uMips == 0) uMips = uChain;
    if (uMips > uChain) {
      RW_LOG_ERROR("Invalid mip count for texture ", sFirst);
      m_uLoadState.store(TextureLoadState_Failed);
      return;
    }
  }
  for (uint32_t q = 0; q < 3; ++q) {
    const uint32_t uSkip = skippedLevels(uMips, q, m_uFlags);
    const uint64_t uSize =
        uint64_t(TextureHelper::calculateMipChainStorage(uWidth, uHeight, int32_t(m_eLayout), uMips, uSkip)) *
        m_uArraySize;
    // Sizes are kept in 32 bits. A product that does not fit becomes 0 and so takes the same
    // failure path as a size that could not be calculated.
    m_arrPredictedGPUSize[q] = uSize > 0xFFFFFFFFull ? 0 : uint32_t(uSize);
    if (m_arrPredictedGPUSize[q] == 0) {
      m_uLoadState.store(TextureLoadState_Failed);
      return;
    }
  }
}

// On true the caller owns out.pAllocation, which comes from the malloc family; out.pRead may point
// inside it and must not be freed. On false the state is Failed and the buffers taken here have
// been released.
bool TextureResource::loadTextureData(TextureData& out, uint32_t uQuality) {
  if (m_uArraySize < 1) RW_ASSERT_TEXT("m_uArraySize >= 1u");
  if (m_uArraySize != m_vecUtf8Filenames.size()) RW_ASSERT_TEXT("m_uArraySize == m_vecUtf8Filenames.size()");
  if (m_uArraySize < 1 || m_uArraySize != m_vecUtf8Filenames.size()) {
    m_uLoadState.store(TextureLoadState_Failed);
    return false;
  }
  TextureLoadSettings settings;
  settings.eLayout = int32_t(m_eLayout);
  // This is the compression effort, not the uQuality argument, which decides how many levels are
  // dropped after loading.
  settings.uQuality = (m_uFlags & TextureFlags::TextureFlags_BEST_COMPRESSION) ? 4 : 2;
  // An open side of -1 becomes 0xFFFFFFFF in the unsigned settings.
  settings.uWidth = uint32_t(m_iWidth);
  settings.uHeight = uint32_t(m_iHeight);
  if ((m_iWidth == -1 || m_iHeight == -1) && m_uPreloadedWidth && m_uPreloadedHeight) {
    settings.uPreloadedWidth = m_uPreloadedWidth;
    settings.uPreloadedHeight = m_uPreloadedHeight;
  }
  settings.uNumMips = m_uNumMips;
  settings.bFlipV = (m_uFlags & TextureFlags::TextureFlags_FLIP_V) != 0;

  // A slice loaded with a size known beforehand must come out at that size.
  const auto sizeMatches = [&](const std::string& sPath, const TextureLoadData& data) {
    // A side is compared only if a size was preloaded and the request left that side open.
    const bool bW =
        settings.uPreloadedWidth == 0 || m_iWidth != -1 || data.uWidth == settings.uPreloadedWidth;
    const bool bH =
        settings.uPreloadedHeight == 0 || m_iHeight != -1 || data.uHeight == settings.uPreloadedHeight;
    if (bW && bH) return true;
    RW_LOG_ERROR_ONCE("Failed to load texture '", sPath, "' array size: ", m_uArraySize,
                      " preloaded dimentions: ", settings.uPreloadedWidth, "x", settings.uPreloadedHeight,
                      " setting dimentions: ", m_iWidth, "x", m_iHeight, " loaded dimentions: ", data.uWidth,
                      "x", data.uHeight, " did not match!");
    return false;
  };

  TextureLoadData first;
  const std::string& sFirst = m_vecUtf8Filenames.front();
  if (!TextureUtil::loadTexture(sFirst, settings, getTextureCacheDirectory(sFirst), first) ||
      !sizeMatches(sFirst, first) || first.uDataSize == 0) {
    std::free(first.pData);
    m_uLoadState.store(TextureLoadState_Failed);
    return false;
  }
  // Worked out once, from the level count the first slice really has, and then applied to every
  // slice so that they stay the same size.
  const uint32_t uSkip = skippedLevels(first.uMipCount, uQuality, m_uFlags);
  const TextureMipData mip = keptLevels(first, uSkip);
  out.uWidth = mip.uWidth;
  out.uHeight = mip.uHeight;
  out.uNumMips = mip.uMipCount;
  out.uArraySize = m_uArraySize;
  out.uQuality = uQuality;
  // A single texture is handed over without a copy. pRead starts at the first kept level, while
  // pAllocation remains the start of the buffer, the only address that can be freed.
  if (m_uArraySize == 1) {
    out.pRead = mip.pData;
    out.pAllocation = first.pData;
    out.uContentHash = first.uSourceHash;
    out.uSize = mip.uSize;
    return true;
  }

  // Multiplied in 64 bits, because out.uSize holds only 32. A total beyond that gives a null block
  // and is handled like a failed allocation.
  const uint64_t uAllocation = uint64_t(mip.uSize) * m_uArraySize;
  auto* pBlock =
      uAllocation <= 0xFFFFFFFFull ? static_cast<uint8_t*>(std::malloc(size_t(uAllocation))) : nullptr;
  if (!pBlock) {
    RW_ASSERT_TEXT("pAllocation");
    std::free(first.pData);
    m_uLoadState.store(TextureLoadState_Failed);
    return false;
  }
  // Each slice writes only its own hash and its own stretch of the block, so the parallel loop
  // needs no lock for them. Only bFailed is shared, and it is atomic.
  std::vector<uint32_t> vecHashes(m_uArraySize, 0);
  std::memcpy(pBlock, mip.pData, mip.uSize);
  vecHashes[0] = first.uSourceHash;
  std::atomic<bool> bFailed{false};
  // The other slices are read at their own size: given the first slice's, the loader would scale
  // a slice of another size to fit instead of refusing the array.
  TextureLoadSettings sliceSettings = settings;
  sliceSettings.uPreloadedWidth = sliceSettings.uPreloadedHeight = 0;
  concurrency::parallelFor(1, int64_t(m_uArraySize), [&](int64_t i) {
    // Once one slice has failed, the slices not yet started return without loading. The block is
    // freed only after the loop, when no slice can still be writing to it.
    if (bFailed.load()) return;
    const std::string& sPath = m_vecUtf8Filenames[size_t(i)];
    TextureLoadData slice;
    if (!TextureUtil::loadTexture(sPath, sliceSettings, getTextureCacheDirectory(sPath), slice)) {
      std::free(slice.pData);
      bFailed = true;
      return;
    }
    const TextureMipData sliceMip = keptLevels(slice, uSkip);
    // Slices lie at a fixed stride of mip.uSize, slice 2 at 2 * mip.uSize, so one of another size
    // or level count would break the layout and fails the whole array.
    if (sliceMip.uSize != mip.uSize || sliceMip.uMipCount != mip.uMipCount || sliceMip.uWidth != mip.uWidth ||
        sliceMip.uHeight != mip.uHeight) {
      std::free(slice.pData);
      bFailed = true;
      return;
    }
    std::memcpy(pBlock + size_t(i) * mip.uSize, sliceMip.pData, mip.uSize);
    vecHashes[size_t(i)] = slice.uSourceHash;
    std::free(slice.pData);
  });
  std::free(first.pData);
  if (bFailed.load()) {
    std::free(pBlock);
    m_uLoadState.store(TextureLoadState_Failed);
    return false;
  }
  out.pRead = pBlock;
  out.pAllocation = pBlock;
  out.uSize = uint32_t(uAllocation);
  // Hashes the slice hashes in slice order, so the same files in another order give another value.
  out.uContentHash = XXH32(vecHashes.data(), vecHashes.size() * sizeof(uint32_t), 0);
  return true;
}

// Uploads what loadTextureData produced. The data's buffer is not freed here and stays with the
// caller, on success as on failure. False leaves m_uLoadState and an earlier m_pTexture as they
// were, though the content hash and the quality have already been taken over.
bool TextureResource::createFromData(const TextureData& data, bool bCreateView) {
  if (m_uArraySize < 1) RW_ASSERT_TEXT("m_uArraySize >= 1u");
  if (!(data.pAllocation && data.pRead && data.uArraySize == m_uArraySize && data.uWidth > 0 &&
        data.uHeight > 0)) {
    RW_ASSERT_TEXT(
        "textureData.pAllocation && textureData.pRead && textureData.uArraySize == m_uArraySize && "
        "textureData.uWidth > 0 && textureData.uHeight > 0");
    return false;
  }
  m_uContentHash = data.uContentHash;
  m_eLoadedQuality = data.uQuality;
  // Checks that the prediction and the load agree; only qualities 0 to 2 have a predicted size.
  if (m_eLoadedQuality < 3 && data.uSize != m_arrPredictedGPUSize[m_eLoadedQuality])
    RW_ASSERT_TEXT("m_uGPUSize == m_arrPredictedGPUSize[(unsigned)m_eLoadedQuality]");
  rend::TextureDescription desc;
  desc.eType = resource::TextureType_Colour;
  desc.eLayout = int32_t(m_eLayout);
  desc.uWidth = uint16_t(data.uWidth);
  desc.uHeight = uint16_t(data.uHeight);
  desc.uNumMips = uint16_t(data.uNumMips);
  desc.pData = data.pRead;
  // The flag decides, not the slice count: an array built from one file is still created as an
  // array texture, which matters to the kind of view it gets.
  if (bArray) {
    desc.uArraySize = uint16_t(data.uArraySize);
    desc.eUsage = (m_uFlags & TextureFlags::TextureFlags_CUBEMAP) ? resource::CUBEMAP_TEXTURE
                                                                  : resource::IMMUTABLE_TEXTURE;
    desc.bArray = 1;
  } else {
    if (m_pTexture) RW_ASSERT_TEXT("m_pTexture == nullptr");
    desc.uArraySize = 1;
    desc.eUsage = resource::IMMUTABLE_TEXTURE;
  }
  auto pTexture = std::make_unique<rend::D3D11Texture>();
  const int32_t iResult = pTexture->create(desc, bCreateView, data.uSize);
  // Without its view a texture binds nothing: it is not loaded, and its placeholder shows instead.
  if (!pTexture->getTexture() || iResult < 0 || (bCreateView && iResult != rend::DeviceResult::Ok)) {
    m_uGPUSize = 0;
    return false;
  }
  m_uGPUSize = data.uSize;
  m_pTexture = std::move(pTexture);
  // Without a view the texture is stored, but the state does not become Loaded here.
  if (bCreateView) m_uLoadState.store(TextureLoadState_Loaded);
  return true;
}

void TextureResource::createSystemTexture(int32_t iWidth, int32_t iHeight, uint32_t eSystemKind,
                                          uint32_t eLayout, uint32_t uMips, uint32_t uFlags) {
  createSystem(iWidth, iHeight, 1, false, eSystemKind, eLayout, uMips, uFlags);
}

// The array flag is set even for one slice, and resizeSystemTexture passes it on unchanged.
void TextureResource::createSystemTextureArray(int32_t iWidth, int32_t iHeight, uint32_t uArraySize,
                                               uint32_t eSystemKind, uint32_t eLayout, uint32_t uMips,
                                               uint32_t uFlags) {
  createSystem(iWidth, iHeight, uArraySize, true, eSystemKind, eLayout, uMips, uFlags);
}

// Records the request in the members, so that resizeSystemTexture can repeat it with another size.
// The system flag added here is what that method checks. Sides and slice counts below 1 are raised
// to 1 for the device, while the members keep the values passed in.
void TextureResource::createSystem(int32_t iWidth, int32_t iHeight, uint32_t uArraySize, bool bIsArray,
                                   uint32_t eSystemKind, uint32_t eLayout, uint32_t uMips, uint32_t uFlags) {
  m_vecUtf8Filenames.clear();
  m_eLayout = eLayout;
  m_uNumMips = uMips;
  m_uFlags = uFlags | TextureFlags::TextureFlags_SYSTEM;
  m_iWidth = iWidth;
  m_iHeight = iHeight;
  m_uArraySize = uArraySize;
  bArray = bIsArray ? 1 : 0;
  m_eSystemKind = eSystemKind;
  if (m_pTexture) RW_ASSERT_TEXT("m_pTexture == nullptr");
  if (!(iWidth > 0 && iHeight > 0 && uArraySize >= 1 && uMips >= 1))
    RW_ASSERT_TEXT("iWidth > 0 && iHeight > 0 && uArraySize >= 1 && uNumMips >= 1");
  rend::TextureDescription desc;
  desc.eType = resource::TextureType_Colour;
  desc.eLayout = int32_t(eLayout);
  desc.uWidth = uint16_t(std::max(iWidth, 1));
  desc.uHeight = uint16_t(std::max(iHeight, 1));
  desc.uArraySize = uint16_t(std::max(uArraySize, 1u));
  // System textures get a single level whatever uMips says; only the cube render target below
  // takes the requested count. m_uNumMips still holds the request.
  desc.uNumMips = 1;
  desc.bArray = bArray;
  switch (eSystemKind) {
  case SystemTexture_RenderTarget:
    desc.eUsage = resource::RENDERTARGET_TEXTURE;
    break;
  case SystemTexture_DepthBuffer:
    desc.eType = resource::TextureType_Depth;
    desc.eUsage = resource::DEPTH_TEXTURE;
    break;
  case SystemTexture_Default:
    desc.eUsage = resource::DEFAULT_TEXTURE;
    break;
  case SystemTexture_Dynamic:
    desc.eUsage = resource::DYNAMIC_TEXTURE;
    break;
  case SystemTexture_CubeRenderTarget:
    desc.eUsage = resource::CUBEMAP_RENDERTARGET_TEXTURE;
    desc.uNumMips = uint16_t(std::max(uMips, 1u));
    // Six slices are the faces of one cube, so only more than six, such as 12 for two cubes, make
    // an array. This replaces the flag set from bArray above.
    desc.bArray = uArraySize > 6 ? 1 : 0;
    break;
  // An unknown kind is logged and then created like a default texture.
  default:
    RW_LOG_ERROR("Attempted to create system texture with unsupported type: ", eSystemKind);
    desc.eUsage = resource::DEFAULT_TEXTURE;
    break;
  }
  auto pTexture = std::make_unique<rend::D3D11Texture>();
  const int32_t iResult = pTexture->create(desc, true);
  uint32_t uSize = 0;
  if (pTexture->getTexture() && iResult == rend::DeviceResult::Ok) {
    // One slice's bytes over its levels, times the slices. No level is ever skipped for a system
    // texture, so the same size serves for all qualities below.
    uSize =
        TextureHelper::calculateMipChainStorage(desc.uWidth, desc.uHeight, desc.eLayout, desc.uNumMips, 0) *
        desc.uArraySize;
    m_pTexture = std::move(pTexture);
  }
  m_uGPUSize = uSize;
  for (uint32_t& u : m_arrPredictedGPUSize)
    u = uSize;
  m_uLoadState.store(TextureLoadState_Loaded);
}

// A call with the current size changes nothing and keeps the contents. Any other size replaces the
// texture, and its contents are lost. Textures loaded from files are refused.
void TextureResource::resizeSystemTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uArraySize) {
  const bool bSystem = (m_uFlags & TextureFlags::TextureFlags_SYSTEM) != 0;
  if (!bSystem) RW_ASSERT_TEXT("m_uFlags & TextureFlags_SYSTEM");
  if (!(uWidth >= 4u && uHeight >= 4u && uArraySize >= 1))
    RW_ASSERT_TEXT("uWidth >= 4u && uHeight >= 4u && uArraySize >= 1");
  if (!bSystem) return;
  // The state alone is not enough: createSystem sets Loaded even when the device returned no
  // texture, and the description can be read only from an existing one.
  if (m_uLoadState.load() == TextureLoadState_Loaded && m_pTexture) {
    const rend::TextureDescription& desc = m_pTexture->getDescription();
    if (desc.uWidth == uWidth && desc.uHeight == uHeight && desc.uArraySize == uArraySize) return;
  }
  // Has to come first, as createSystem expects m_pTexture to be null. The array flag, kind,
  // layout, mips and flags survive unload and are passed on again.
  unload();
  createSystem(int32_t(uWidth), int32_t(uHeight), uArraySize, bArray != 0, m_eSystemKind, m_eLayout,
               m_uNumMips, m_uFlags & ~uint32_t(TextureFlags::TextureFlags_SYSTEM));
}

// Drops the GPU texture but keeps the file names, settings and predicted sizes, so the same object
// can be loaded again. A Failed state is cleared as well.
void TextureResource::unload() {
  m_pTexture.reset();
  m_uGPUSize = 0;
  m_uLoadState.store(TextureLoadState_NotLoaded);
}

void TextureResource::clearDepthStencil(float fDepth, uint8_t uStencil, uint32_t uSubResource) {
  if (!m_pTexture) {
    RW_ASSERT_TEXT("m_pTexture");
    return;
  }
  const auto& vecViews = m_pTexture->getDepthStencilViews();
  // Views are indexed by slice. The index is held against both the array size and the number of
  // views, and the entry itself may be null.
  if (vecViews.empty() || uSubResource >= m_pTexture->getDescription().uArraySize ||
      uSubResource >= vecViews.size() || !vecViews[uSubResource]) {
    RW_ASSERT_TEXT("!m_pDepthStencilViews.empty() && uSubResource < m_textureDescription.uArraySize && "
                   "m_pDepthStencilViews[uSubResource]");
    return;
  }
  if (rend::D3D11Device* pDevice = rend::D3D11Device::getInstance())
    if (gpu::Context* pContext = pDevice->getContext())
      pContext->clearDepthStencilView(vecViews[uSubResource].get(),
                                      gpu::ClearFlag::Depth | gpu::ClearFlag::Stencil, fDepth, uStencil);
}

// Clears every slice's depth to fDepth and its stencil to 0; null views are passed over.
void TextureResource::clearAllDepthStencils(float fDepth) {
  if (!m_pTexture) {
    RW_ASSERT_TEXT("m_pTexture");
    return;
  }
  const auto& vecViews = m_pTexture->getDepthStencilViews();
  if (vecViews.empty()) {
    RW_ASSERT_TEXT("!m_pDepthStencilViews.empty()");
    return;
  }
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  gpu::Context* pContext = pDevice ? pDevice->getContext() : nullptr;
  if (!pContext) return;
  for (const auto& pView : vecViews)
    if (pView)
      pContext->clearDepthStencilView(pView.get(), gpu::ClearFlag::Depth | gpu::ClearFlag::Stencil, fDepth,
                                      0);
}

// uRowPitch is the distance in bytes between rows of pData. In Direct3D 11 a subresource is
// numbered mip + slice * mip count, so with a single level it equals the slice.
void TextureResource::updateData(const void* pData, uint32_t uRowPitch, uint32_t uDepthPitch,
                                 uint32_t uSubresource) {
  if (!m_pTexture) {
    RW_ASSERT_TEXT("m_pTexture");
    return;
  }
  // Direct3D 11 does not allow this kind of update on immutable or dynamic textures, so only the
  // default usage gets through.
  if (m_pTexture->getDescription().eUsage != resource::DEFAULT_TEXTURE) {
    RW_ASSERT_TEXT("m_textureDescription.eUsage == DEFAULT_TEXTURE");
    return;
  }
  if (rend::D3D11Device* pDevice = rend::D3D11Device::getInstance())
    pDevice->updateSubresource(pData, uRowPitch, uDepthPitch, uSubresource, m_pTexture->getResource());
}
