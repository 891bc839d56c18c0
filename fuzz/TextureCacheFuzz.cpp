// A texture cache file (".tco") as it may be found on disk through the texture loader: its
// container holds the key of the settings asked for, so every payload reaches the loader's check of
// the data against the size the settings give; what it hands on must be exactly that size (or the
// device would upload past its end). The source image is no image, so a refused cache ends the
// load with a logged error rather than a conversion.
//
// Input: one byte choosing the settings (layout, size, mip chain), then the payload.
#include "FuzzSupport.h"

#include "Resources/TextureUtil.h"
#include "core/io/GenericCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 2 || uSize > 0x100000) return 0;
  static fuzz::DataRoots roots;
  const uint8_t uChoice = pData[0];
  TextureLoadSettings settings;
  settings.eLayout = int32_t(uChoice % resource::TextureResourceLayout_COUNT);
  if (settings.eLayout == resource::TextureResourceLayout_None) return 0;
  const uint32_t uSide = 4u << ((uChoice >> 4) & 3); // 4 to 32 pixels
  settings.uWidth = uSide;
  settings.uHeight = (uChoice & 0x40) ? uSide : uSide * 2;
  settings.uPreloadedWidth = settings.uWidth;
  settings.uPreloadedHeight = settings.uHeight;
  settings.uNumMips = (uChoice & 0x80) ? 0 : 1;
  const std::string sSource = "$GAME_DATA/Fuzz/image.png";
  // The loader reads and writes its cache files only below the cache root.
  const std::string sCacheFolder = "$CACHE_DATA/Textures/";
  roots.write("GAME_DATA/Fuzz/image.png", pData, 1);
  // The container the loader reads, around the payload, under the settings' key.
  uint32_t uMips = settings.uNumMips;
  if (uMips == 0) {
    for (uint32_t w = settings.uWidth, h = settings.uHeight; w >= 4 && h >= 4; w >>= 1, h >>= 1)
      ++uMips;
  }
  uint8_t header[24];
  TextureUtil::makeCacheHeader(header, settings.uWidth, settings.uHeight, settings.eLayout, uMips, false);
  const std::string sCache = TextureUtil::getCacheFileName(
      sSource, settings.uWidth, settings.uHeight, settings.uNumMips, settings.eLayout, false, sCacheFolder);
  uint32_t uHash = 0;
  GenericCache::write(sCache, sSource, header, 24, pData + 1, uint32_t(uSize - 1), uHash);
  TextureLoadData out;
  const bool bLoaded = TextureUtil::loadTexture(sSource, settings, sCacheFolder, out);
  if (std::getenv("RIGWORK_FUZZ_TRACE")) std::fprintf(stderr, "texture cache: loaded %d\n", int(bLoaded));
  if (bLoaded) {
    // Blocks for a compressed layout, else what the decoded bitmap gives: 1 byte a pixel for R8,
    // 4 for the others.
    const uint32_t uPixelBytes = out.eLayout == resource::TextureResourceLayout_R8 ? 1u : 4u;
    uint64_t uExpected = 0;
    for (uint32_t i = 0, w = out.uWidth, h = out.uHeight; i < out.uMipCount; ++i, w >>= 1, h >>= 1)
      uExpected += isCompressed(out.eLayout) ? CalculateTextureStorage(w, h, out.eLayout)
                                             : uint64_t(w) * h * uPixelBytes;
    if (out.uDataSize != uExpected) std::abort();
    volatile uint8_t uTouch = out.uDataSize > 0 ? out.pData[out.uDataSize - 1] : 0;
    (void)uTouch;
  }
  std::free(out.pData);
  return 0;
}
