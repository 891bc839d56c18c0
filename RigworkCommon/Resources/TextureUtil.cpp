/*
 * Turns image files into pixel data ready for upload, in plain or block-compressed layouts, and
 * keeps the results in an on-disk cache. A load settles the target size, lists its mip levels and
 * looks for a cache file whose header matches. On a miss it decodes the image, scales and
 * compresses each level into one malloc'd buffer and writes that buffer back to the cache. The
 * size helpers must agree on which levels exist and how many bytes each takes, because buffers,
 * cache checks and level skipping all rest on those sums. FreeImage has to be initialised before
 * it is used, which both file-reading entry points do themselves.
 */
#include "Resources/TextureUtil.h"

#include "Resources/TextureResource.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/GenericCache.h"

#include <FreeImage.h>
#include <string.h> // stb_dxt's implementation uses memcpy unqualified
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb_dxt.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

// Bytes of one level, or 0 for a layout outside the table. Compressed sizes round up to whole
// blocks: with 4x4 blocks of 16 bytes, a 5x5 level takes 2 * 2 * 16 = 64 bytes.
uint32_t CalculateTextureStorage(uint32_t uWidth, uint32_t uHeight, int32_t eLayout) {
  if (eLayout < 0 || eLayout >= resource::TextureResourceLayout_COUNT) return 0;
  const resource::BlockInfo& info = resource::s_blockInfo[eLayout];
  if (isCompressed(eLayout))
    return ((uWidth + info.uBlockWidth - 1) / info.uBlockWidth) *
           ((uHeight + info.uBlockHeight - 1) / info.uBlockHeight) * info.uBytesPerBlock;
  // The product is taken in 64 bits because it counts bits before the division: 16384x16384 at 32
  // bits per pixel is 2^33 bits, too many for 32 bits, though the result of 2^30 bytes fits.
  return uint32_t(uint64_t(uWidth) * uHeight * info.uBitsPerPixel / 8);
}

// The suffix is looked for anywhere in the path, case-sensitively, and the first table entry that
// matches wins, not the one nearest the end. The dot belongs to the pattern, so "rock_nor.png"
// gives 3 while "rock_nor_old.png" falls through to 9.
int32_t getTextureTypeFromName(const std::string& sPath) {
  static const std::pair<const char*, int32_t> arrSuffixes[] = {
      {"_dif.", 0}, {"_asg.", 1}, {"_ags.", 2}, {"_nor.", 3}, {"_norD.", 3}, {"_ao.", 4},   {"_lm.", 4},
      {"_gra.", 5}, {"_tkn.", 6}, {"_dir.", 7}, {"_rgb.", 8}, {"_mcap.", 0}, {"_lcap.", 8},
  };
  for (const auto& [szSuffix, iType] : arrSuffixes)
    if (sPath.find(szSuffix) != std::string::npos) return iType;
  return 9;
}

// Types 8 and 9, which include every name without a known suffix, end up uncompressed as RGBA8.
uint32_t getTextureLayoutFromName(const std::string& sPath) {
  switch (getTextureTypeFromName(sPath)) {
  case 0:
  case 1:
  case 2:
    return resource::TextureResourceLayout_BC3;
  case 3:
  case 7:
    return resource::TextureResourceLayout_BC5;
  case 4:
  case 5:
  case 6:
    return resource::TextureResourceLayout_BC4;
  default:
    return resource::TextureResourceLayout_RGBA8;
  }
}

namespace {

// Texture loads can run on several threads at once; call_once makes late callers wait until the
// first initialisation has finished.
void initialiseFreeImage() {
  static std::once_flag s_once;
  std::call_once(s_once, [] { FreeImage_Initialise(FALSE); });
}

// PNG or JPEG by the file's extension, any other name FIF_UNKNOWN. FreeImage's own lookup by name
// cuts its extension lists with strtok, whose saved position all threads share: two texture loads
// asking at once read and cut each other's freed copies, which corrupts the heap. This one keeps
// no state.
FREE_IMAGE_FORMAT plainFormatFromName(const std::string& sFile) {
  // Searching for a dot or a slash finds whichever comes last, so a dot in a folder name is not
  // taken for an extension: "a.b/c" stops at the slash and is unknown.
  const size_t uDot = sFile.find_last_of("./");
  if (uDot == std::string::npos || sFile[uDot] != '.') return FIF_UNKNOWN;
  std::string sExtension = sFile.substr(uDot + 1);
  for (char& c : sExtension)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  if (sExtension == "png") return FIF_PNG;
  if (sExtension == "jpg" || sExtension == "jpeg" || sExtension == "jpe" || sExtension == "jif")
    return FIF_JPEG;
  return FIF_UNKNOWN;
}

// FreeImage bitmaps are released on every path.
struct Bitmap {
  // The one owner of the bitmap. The move operations leave the source null and suppress copying,
  // so two objects cannot unload the same bitmap.
  FIBITMAP* p = nullptr;
  Bitmap() = default;
  explicit Bitmap(FIBITMAP* pBitmap) : p(pBitmap) {}
  ~Bitmap() {
    if (p) FreeImage_Unload(p);
  }
  Bitmap(Bitmap&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  Bitmap& operator=(Bitmap&& other) noexcept {
    if (this != &other) {
      if (p) FreeImage_Unload(p);
      p = std::exchange(other.p, nullptr);
    }
    return *this;
  }
  // The argument is evaluated before the old bitmap is unloaded, so callers can write
  // image.reset(convert(image.p)). A failed conversion leaves p null with the old bitmap already
  // released, which is why callers test p afterwards.
  void reset(FIBITMAP* pNew) {
    if (p && p != pNew) FreeImage_Unload(p);
    p = pNew;
  }
};

// Shows the "take it from the file" size 0xFFFFFFFF as -1 in log texts.
std::string signedDim(uint32_t u) { return std::to_string(int32_t(u)); }

// Hashes the layout's name rather than its number, so renumbering the enum does not by itself
// change cache file names. The index is not checked here: the caller must have ruled out values
// outside the table.
uint64_t layoutNameHash(int32_t eLayout) {
  static const std::array<uint64_t, resource::TextureResourceLayout_COUNT> s_arrHashes = [] {
    std::array<uint64_t, resource::TextureResourceLayout_COUNT> arr{};
    for (int32_t i = 0; i < resource::TextureResourceLayout_COUNT; ++i) {
      const char* szName = resource::layoutName(i);
      arr[size_t(i)] = XXH3_64bits_withSeed(szName, std::strlen(szName), 0);
    }
    return arr;
  }();
  return s_arrHashes[size_t(eLayout)];
}

// The previous hash goes in as the seed, which chains the fields: the order of the calls matters,
// and changing it renames every cache file.
uint64_t hashU32(uint32_t uValue, uint64_t uSeed) { return XXH3_64bits_withSeed(&uValue, 4, uSeed); }

std::string cacheStatusText(const std::string& sPath, uint32_t uWidth, uint32_t uHeight, int32_t eLayout,
                            uint32_t uMips, bool bFlip, uint32_t uCode) {
  return UTILS::concat("Path: '", sPath, "' Width:", signedDim(uWidth), " Height:", signedDim(uHeight),
                       " Layout:", eLayout, " NumMips:", uMips, " FlipV:", bFlip ? 1 : 0,
                       "' error code: ", uCode);
}

// Separates misses that normal use produces, which get a plain log line, from failures that are
// logged as errors.
bool isOrdinaryMiss(uint32_t uCode) {
  return uCode == GenericCache::CannotOpen || uCode == GenericCache::WrongVersion ||
         uCode == GenericCache::KeyDiffers || uCode == 11 || uCode == GenericCache::SourceChanged;
}

// Sizes of the levels: one level, or the chain while both sides are at least 4.
std::vector<std::pair<uint32_t, uint32_t>> mipChain(uint32_t uWidth, uint32_t uHeight, uint32_t uNumMips) {
  std::vector<std::pair<uint32_t, uint32_t>> vec;
  // A single level is accepted at any size, even below 4. Any other count yields the full chain,
  // and the caller cuts it to the number it wants: 256x64 gives 256x64, 128x32, 64x16, 32x8 and
  // 16x4, then stops because 8x2 has a side under 4.
  if (uNumMips == 1) {
    vec.emplace_back(uWidth, uHeight);
    return vec;
  }
  while (uWidth >= 4 && uHeight >= 4) {
    vec.emplace_back(uWidth, uHeight);
    uWidth >>= 1;
    uHeight >>= 1;
  }
  return vec;
}

// Data paths only, inside their roots.
bool validTexturePath(const std::string& sPath) {
  if (sPath.empty() || sPath[0] != '$' || !DirectoryManager::validatePath(sPath, "")) {
    RW_LOG_ERROR_ONCE("File path is not valid! '", sPath, "'");
    return false;
  }
  return true;
}

} // namespace

namespace TextureUtil {

// The mip count only causes warnings; the result depends on the size check alone. An RGBA8 texture
// with two or more mips gets both warnings.
bool checkTextureSettings(const std::string& sName, uint32_t uWidth, uint32_t uHeight, int32_t eLayout,
                          uint32_t uMips) {
  if (eLayout == resource::TextureResourceLayout_RGBA8 && uMips != 1)
    ::UTILS::logTextOnce(::UTILS::sourcePrefix(__FILE__, __LINE__) +
                             UTILS::concat(sName, " is uncompressed but uses mipmaps: ", uMips,
                                           uMips == 0 ? "(auto)" : "", "."),
                         UTILS::LogColour::Warning, UTILS::LogFlag::Warning);
  if (uMips >= 2)
    ::UTILS::logTextOnce(
        ::UTILS::sourcePrefix(__FILE__, __LINE__) +
            UTILS::concat(sName, " uses mipmap count: ", uMips, " its recomended to only use 1 or 0(auto)."),
        UTILS::LogColour::Warning, UTILS::LogFlag::Warning);
  return TextureResource::validateTextureSize(sName, int32_t(uWidth), int32_t(uHeight), uint32_t(eLayout));
}

// Builds folder + file stem + '_' + 16 hex digits + ".tco". The sizes and mip count are hashed as
// requested, so 0xFFFFFFFF and 0 go in unresolved and the name can be worked out without opening
// the image. The folder is prepended as it is and needs its trailing slash.
std::string getCacheFileName(const std::string& sPath, uint32_t uWidth, uint32_t uHeight, uint32_t uMips,
                             int32_t eLayout, bool bFlipV, const std::string& sCacheFolder) {
  uint64_t h = 0;
  if (eLayout < 0 || eLayout >= resource::TextureResourceLayout_COUNT ||
      eLayout == resource::TextureResourceLayout_None) {
    RW_ASSERT_TEXT("false");
    RW_LOG_ERROR("Invalid layout for .tco", eLayout);
  } else {
    h = layoutNameHash(eLayout);
  }
  // The path as given: texture keys tell paths apart by letter case, and so do the files behind
  // them, so two such textures must not share (and overwrite) one cache entry.
  if (!sPath.empty()) h = XXH3_64bits_withSeed(sPath.data(), sPath.size(), h);
  h = hashU32(uWidth, h);
  h = hashU32(uHeight, h);
  h = hashU32(uMips, h);
  h = hashU32(bFlipV ? 1u : 0u, h);

  std::string sSlashed = sPath;
  std::replace(sSlashed.begin(), sSlashed.end(), '\\', '/');
  const size_t uSlash = sSlashed.rfind('/');
  const size_t uStart = uSlash == std::string::npos ? 0 : uSlash + 1;
  const size_t uDot = sSlashed.rfind('.');
  // A dot before the last slash belongs to a folder, so such a file name is used whole instead of
  // being cut.
  const size_t uEnd = (uDot == std::string::npos || uDot < uStart) ? sSlashed.size() : uDot;

  std::string sName;
  sName.reserve(1024);
  sName += sCacheFolder;
  sName.append(sSlashed, uStart, uEnd - uStart);
  sName += '_';
  static const char* const szDigits = "0123456789ABCDEF";
  // Writes the hash lowest byte first, high digit before low digit: 0x0123456789ABCDEF becomes
  // "EFCDAB8967452301".
  for (int i = 0; i < 8; ++i) {
    const uint8_t uByte = uint8_t(h >> (8 * i));
    sName += szDigits[uByte >> 4];
    sName += szDigits[uByte & 15];
  }
  sName += ".tco";
  return sName;
}

// The key stored with a cache file: six 32-bit fields, 24 bytes, written low byte first whatever
// the machine's byte order. A width of 256 fills bytes 4 to 7 with 00 01 00 00. Because the
// version is one of the fields, raising kCacheVersion makes older files stop matching.
void makeCacheHeader(uint8_t (&header)[24], uint32_t uWidth, uint32_t uHeight, int32_t eLayout,
                     uint32_t uMips, bool bFlipV) {
  const uint32_t arrFields[6] = {kCacheVersion, uWidth, uHeight, uint32_t(eLayout), uMips, bFlipV ? 1u : 0u};
  for (int i = 0; i < 6; ++i)
    for (int b = 0; b < 4; ++b)
      header[i * 4 + b] = uint8_t(arrFields[i] >> (8 * b));
}

// Reports the image's own size, not the requested one. The two outputs are written just before the
// successful return, so they keep their old values on failure.
bool readTextureSize(const std::string& sPath, uint32_t uWidth, uint32_t uHeight, uint32_t uMips,
                     int32_t eLayout, bool bFlipV, const std::string& sCacheFolder, uint32_t& uSourceWidth,
                     uint32_t& uSourceHeight) {
  if (!validTexturePath(sPath)) return false;
  initialiseFreeImage();
  const std::string sFile = DirectoryManager::resolvePath(sPath);
  const FREE_IMAGE_FORMAT eNameFormat = plainFormatFromName(sFile);
  const bool bPlain = (eNameFormat == FIF_PNG || eNameFormat == FIF_JPEG) &&
                      eLayout == resource::TextureResourceLayout_RGBA8 && uMips == 1 &&
                      uWidth == 0xFFFFFFFFu && uHeight == 0xFFFFFFFFu;
  if (!g_rigworkValidateCaches && !bPlain) {
    uint8_t key[24];
    const uint32_t uCode = GenericCache::readKey(
        getCacheFileName(sPath, uWidth, uHeight, uMips, eLayout, bFlipV, sCacheFolder), key);
    if (uCode != GenericCache::Success && uCode != GenericCache::CannotOpen) {
      const std::string sText =
          UTILS::concat("Failed to read cache content header for texture: '", sPath, "' Layout:", eLayout,
                        " NumMips:", uMips, " FlipV:", bFlipV ? 1 : 0, " error code: ", uCode);
      if (isOrdinaryMiss(uCode))
        RW_LOG_COLOUR(8, UTILS::LogFlag::Default, sText);
      else
        RW_LOG_ERROR_ONCE(sText);
    }
  }
  if (!DirectoryManager::pathExists(sPath)) {
    RW_LOG_ERROR_ONCE("File does not exist! '", sPath, "'");
    return false;
  }
  // Asks the file's content rather than its name, so a PNG saved with a .jpg extension still gets
  // the right decoder.
  const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(sFile.c_str(), 0);
  if (eFormat == FIF_UNKNOWN) {
    RW_LOG_ERROR_ONCE("Unknown file format! '", sPath, "'");
    return false;
  }
  // Loads the header without decoding pixels, which is enough for the size and far cheaper for
  // large images.
  Bitmap header(FreeImage_Load(eFormat, sFile.c_str(), FIF_LOAD_NOPIXELS));
  if (!header.p) {
    RW_LOG_ERROR_ONCE("Could not load image! '", sPath, "'");
    return false;
  }
  uSourceWidth = FreeImage_GetWidth(header.p);
  uSourceHeight = FreeImage_GetHeight(header.p);
  return true;
}

// Takes tightly packed 4-byte R, G, B, A pixels and writes the blocks row by row. The destination
// must have room for CalculateTextureStorage bytes of the same size and layout; the return value
// is the number of bytes written.
uint32_t compressBlocks(uint32_t uWidth, uint32_t uHeight, int32_t eLayout, uint32_t uQuality,
                        int32_t iTextureType, const uint8_t* pSource, uint8_t* pDestination) {
  (void)iTextureType; // stb_dxt has no perceptual weighting to switch
  const uint32_t uBlockBytes = resource::s_blockInfo[eLayout].uBytesPerBlock;
  const int iMode = uQuality >= 3 ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL;
  uint32_t uOff = 0;
  uint8_t block[64];
  uint8_t channels[32];
  for (uint32_t by = 0; by < uHeight; by += 4) {
    for (uint32_t bx = 0; bx < uWidth; bx += 4) {
      // Pixels outside the image stay transparent black.
      std::memset(block, 0, sizeof(block));
      // Copies the part of the 4x4 block that lies inside the image. For a 6x6 level the second
      // block of a row gets columns 4 and 5, and its other two columns keep the zeros. The size_t
      // cast keeps the pixel index from wrapping in 32 bits.
      for (uint32_t y = 0; y < 4 && by + y < uHeight; ++y)
        for (uint32_t x = 0; x < 4 && bx + x < uWidth; ++x)
          std::memcpy(block + (y * 4 + x) * 4, pSource + (size_t(by + y) * uWidth + bx + x) * 4, 4);
      uint8_t* pOut = pDestination + uOff;
      switch (eLayout) {
      case resource::TextureResourceLayout_BC1:
        stb_compress_dxt_block(pOut, block, 0, iMode);
        break;
      case resource::TextureResourceLayout_BC2: {
        // Explicit 4-bit alpha, then the colour block.
        for (int i = 0; i < 8; ++i)
          pOut[i] = uint8_t((block[(i * 2) * 4 + 3] >> 4) | (block[(i * 2 + 1) * 4 + 3] & 0xF0));
        // With the alpha argument 0 stb writes just the 8-byte colour block, so it goes behind the
        // 8 alpha bytes made above. Those hold two pixels each, the first in the low half: alphas
        // 0x80 and 0xF0 give 0xF8.
        stb_compress_dxt_block(pOut + 8, block, 0, iMode);
        break;
      }
      case resource::TextureResourceLayout_BC3:
        // With the alpha argument 1 stb writes all 16 bytes itself, the alpha block first and the
        // colour block after it.
        stb_compress_dxt_block(pOut, block, 1, iMode);
        break;
      case resource::TextureResourceLayout_BC4:
        for (int i = 0; i < 16; ++i)
          channels[i] = block[i * 4];
        stb_compress_bc4_block(pOut, channels);
        break;
      case resource::TextureResourceLayout_BC5:
        // BC5 input is interleaved red and green pairs, 32 bytes for 16 pixels; blue and alpha are
        // dropped.
        for (int i = 0; i < 16; ++i) {
          channels[i * 2] = block[i * 4];
          channels[i * 2 + 1] = block[i * 4 + 1];
        }
        stb_compress_bc5_block(pOut, channels);
        break;
      default:
        RW_ASSERT_TEXT("isCompressed(eLayout)");
        return uOff;
      }
      uOff += uBlockBytes;
    }
  }
  if (uOff != CalculateTextureStorage(uWidth, uHeight, eLayout))
    RW_ASSERT_TEXT("uOff == CalculateTextureStorage( uWidth, uHeight, eLayout )");
  return uOff;
}

namespace {

// What a load makes: the size of its first level, the source's format when already asked, and
// whether the file is used as it is (a PNG or JPEG wanted as one RGBA8 level at its own size),
// which skips the cache.
struct LoadTarget {
  FREE_IMAGE_FORMAT eFormat = FIF_UNKNOWN;
  uint32_t uWidth = 0, uHeight = 0;
  bool bUnchanged = false;
  bool bPlain = false;
};

// The size from the settings, the preloaded size or the image header (warned of when the
// settings ask for another); false (logged) when the file cannot tell.
bool resolveTarget(const std::string& sPath, const std::string& sFile, const TextureLoadSettings& settings,
                   LoadTarget& target) {
  // The condition for using an image without compression or extra levels. The preloaded path below
  // applies it to the format guessed from the name, the other path to the one detected in the
  // file.
  const auto plainFormat = [&](FREE_IMAGE_FORMAT e) {
    return (e == FIF_PNG || e == FIF_JPEG) && settings.eLayout == resource::TextureResourceLayout_RGBA8 &&
           settings.uNumMips == 1;
  };
  // With a preloaded size the file is not touched here, which spares disk access when the cache
  // has the data. eFormat stays FIF_UNKNOWN, and loadTexture detects it later if it has to decode.
  if (settings.uPreloadedWidth != 0 && settings.uPreloadedHeight != 0) {
    target.bPlain = plainFormat(plainFormatFromName(sFile));
    target.uWidth = settings.uWidth == 0xFFFFFFFFu ? settings.uPreloadedWidth : settings.uWidth;
    target.uHeight = settings.uHeight == 0xFFFFFFFFu ? settings.uPreloadedHeight : settings.uHeight;
    target.bUnchanged = settings.uWidth == 0xFFFFFFFFu && settings.uHeight == 0xFFFFFFFFu;
    return true;
  }
  if (!DirectoryManager::pathExists(sPath)) {
    RW_LOG_ERROR_ONCE("File does not exist! '", sPath, "'");
    return false;
  }
  target.eFormat = FreeImage_GetFileType(sFile.c_str(), 0);
  if (target.eFormat == FIF_UNKNOWN) {
    RW_LOG_ERROR_ONCE("Unknown file format! '", sPath, "'");
    return false;
  }
  target.bPlain = plainFormat(target.eFormat);
  // With both sides given, the source size is not needed and the header read is saved. A plain
  // image still goes on, since its real size decides whether the cache can be skipped.
  if (settings.uWidth != 0xFFFFFFFFu && settings.uHeight != 0xFFFFFFFFu && !target.bPlain) {
    target.uWidth = settings.uWidth;
    target.uHeight = settings.uHeight;
    return true;
  }
  Bitmap header(FreeImage_Load(target.eFormat, sFile.c_str(), FIF_LOAD_NOPIXELS));
  if (!header.p) {
    RW_LOG_ERROR_ONCE("Could not load image! '", sPath, "'");
    return false;
  }
  const uint32_t uSourceW = FreeImage_GetWidth(header.p), uSourceH = FreeImage_GetHeight(header.p);
  if ((settings.uWidth != 0xFFFFFFFFu && settings.uWidth != uSourceW) ||
      (settings.uHeight != 0xFFFFFFFFu && settings.uHeight != uSourceH))
    RW_LOG_WARNING("Image: '", sPath, "' original size is: '", uSourceW, "x", uSourceH,
                   "' but was loaded as: '", signedDim(settings.uWidth), "x", signedDim(settings.uHeight),
                   "'");
  // Each side is settled on its own: width 256 with an open height on a 512x512 file gives
  // 256x512, and bUnchanged becomes false.
  target.uWidth = settings.uWidth == 0xFFFFFFFFu ? uSourceW : settings.uWidth;
  target.uHeight = settings.uHeight == 0xFFFFFFFFu ? uSourceH : settings.uHeight;
  target.bUnchanged = target.uWidth == uSourceW && target.uHeight == uSourceH;
  return true;
}

// What the levels take: 4 bytes per pixel from the decoded bitmap, 1 for R8, blocks if compressed.
uint64_t levelBytes(const std::vector<std::pair<uint32_t, uint32_t>>& vecMips, uint32_t uMipCount,
                    int32_t eLayout) {
  const uint32_t uPixelBytes = eLayout == resource::TextureResourceLayout_R8 ? 1u : 4u;
  uint64_t uExpected = 0;
  for (uint32_t i = 0; i < uMipCount; ++i)
    uExpected += isCompressed(eLayout) ? CalculateTextureStorage(vecMips[i].first, vecMips[i].second, eLayout)
                                       : uint64_t(vecMips[i].first) * vecMips[i].second * uPixelBytes;
  return uExpected;
}

// The cache file's data into out when its header matches and the data is exactly what that header
// describes (or it would be uploaded past its end); a miss is logged as ordinary or as a failure.
bool readCached(const std::string& sPath, const std::string& sCacheName, const uint8_t (&header)[24],
                const LoadTarget& target, const TextureLoadSettings& settings, uint64_t uExpected,
                TextureLoadData& out) {
  uint8_t* pCached = nullptr;
  uint32_t uCachedSize = 0, uHash = 0;
  uint32_t uCode = GenericCache::read(sCacheName, sPath, header, 24, pCached, uCachedSize, uHash);
  if (uCode == GenericCache::Success) {
    // On a match the buffer passes to out, and whoever receives out must release it with
    // std::free. On a mismatch it is freed here and the load goes on as a miss.
    if (uCachedSize == uExpected && uExpected != 0) {
      out.pData = pCached;
      out.uDataSize = uCachedSize;
      out.uSourceHash = uHash;
      return true;
    }
    std::free(pCached);
    uCode = GenericCache::BadPayload;
  }
  const std::string sText = cacheStatusText(sPath, target.uWidth, target.uHeight, settings.eLayout,
                                            out.uMipCount, settings.bFlipV, uCode);
  if (isOrdinaryMiss(uCode))
    RW_LOG_COLOUR(8, UTILS::LogFlag::Default, "Texture cache miss! ", sText);
  else
    RW_LOG_ERROR_ONCE("Texture cache failed! ", sText);
  return false;
}

// The image at the target size, flipped when asked, as 8-bit grey for R8 and 32-bit colour
// otherwise; empty (logged) when it cannot be made.
Bitmap decodeImage(const std::string& sPath, const std::string& sFile, FREE_IMAGE_FORMAT eFormat,
                   const LoadTarget& target, const TextureLoadSettings& settings) {
  Bitmap image(FreeImage_Load(eFormat, sFile.c_str(), 0));
  if (!image.p) {
    RW_LOG_ERROR("Could not load image! '", sPath, "'");
    return image;
  }
  // Scaling comes before the flip and the conversions, so the later steps work on the target size.
  // The mip levels are derived from this result, so they inherit the flip and the pixel format.
  if (FreeImage_GetWidth(image.p) != target.uWidth || FreeImage_GetHeight(image.p) != target.uHeight)
    image.reset(FreeImage_Rescale(image.p, int(target.uWidth), int(target.uHeight), FILTER_CATMULLROM));
  if (!image.p) {
    RW_LOG_ERROR("Could not load image! '", sPath, "'");
    return image;
  }
  if (settings.bFlipV) FreeImage_FlipVertical(image.p);
  if (settings.eLayout == resource::TextureResourceLayout_R8) {
    image.reset(FreeImage_ConvertToGreyscale(image.p));
    if (!image.p) RW_LOG_ERROR_ONCE("Failed to convert image to grayscale '", sPath, "'");
    return image;
  }
  // The bit-depth test below cannot stand in for this type test: a FIT_FLOAT image also has 32
  // bits per pixel and would pass as colour. The two 16-bit colour types are left alone because
  // FreeImage_ConvertTo32Bits handles them directly.
  const FREE_IMAGE_TYPE eType = FreeImage_GetImageType(image.p);
  if (eType != FIT_BITMAP && eType != FIT_RGB16 && eType != FIT_RGBA16) {
    image.reset(FreeImage_ConvertToStandardType(image.p, TRUE));
    if (!image.p) {
      RW_LOG_ERROR_ONCE("Failed to convert image type '", sPath, "'");
      return image;
    }
  }
  if (FreeImage_GetBPP(image.p) != 32) {
    image.reset(FreeImage_ConvertTo32Bits(image.p));
    if (!image.p) RW_LOG_ERROR_ONCE("Failed to convert image bpp '", sPath, "'");
  }
  return image;
}

// One level's rows back to back in the bitmap's order (bottom row first), R, G, B, A; a normal map
// in BC3 keeps X in alpha and Y in green, BC4 takes red for alpha.
void extractLevel(FIBITMAP* pBitmap, uint32_t uW, uint32_t uH, uint32_t uBytes, int32_t eLayout,
                  int32_t iType, std::vector<uint8_t>& vecLevel) {
  vecLevel.resize(size_t(uW) * uH * uBytes);
  for (uint32_t y = 0; y < uH; ++y) {
    // Rows are fetched one at a time because FreeImage pads them to a multiple of 4 bytes: an
    // 8-bit image 5 pixels wide has 8 bytes per row, of which 5 are copied.
    const uint8_t* pRow = FreeImage_GetScanLine(pBitmap, int(y));
    uint8_t* pDst = vecLevel.data() + size_t(y) * uW * uBytes;
    if (uBytes == 1) {
      std::memcpy(pDst, pRow, uW);
      continue;
    }
    for (uint32_t x = 0; x < uW; ++x) {
      const uint8_t b = pRow[x * 4 + FI_RGBA_BLUE], g = pRow[x * 4 + FI_RGBA_GREEN],
                    r = pRow[x * 4 + FI_RGBA_RED], a = pRow[x * 4 + FI_RGBA_ALPHA];
      uint8_t* p = pDst + x * 4;
      // Moves X into the alpha channel, which BC3 compresses in a block of its own, apart from the
      // colours. A pixel with red 200, green 90 and blue 250 becomes 0, 90, 0, 200.
      if (eLayout == resource::TextureResourceLayout_BC3 && iType == 3) {
        p[0] = 0, p[1] = g, p[2] = 0, p[3] = r;
      } else {
        p[0] = r, p[1] = g, p[2] = b;
        p[3] = eLayout == resource::TextureResourceLayout_BC4 ? r : a;
      }
    }
  }
}

// Every level into out.pData (allocated here, uExpected bytes): the first from the image, each
// further one scaled down from the one before, compressed when the layout is; false (out emptied)
// when memory or a level cannot be had.
bool buildLevels(const std::string& sPath, const Bitmap& image,
                 const std::vector<std::pair<uint32_t, uint32_t>>& vecMips, uint64_t uExpected,
                 const TextureLoadSettings& settings, TextureLoadData& out) {
  const int32_t eLayout = settings.eLayout;
  const uint32_t uBytes = FreeImage_GetBPP(image.p) / 8;
  const int32_t iType = getTextureTypeFromName(sPath);
  std::vector<uint8_t> vecLevel;
  // uExpected must come from levelBytes for the same levels and layout, and must fit in 32 bits.
  // Zero bytes is not an error: pData stays null.
  out.uDataSize = uint32_t(uExpected);
  out.pData = uExpected ? static_cast<uint8_t*>(std::malloc(size_t(uExpected))) : nullptr;
  if (uExpected && !out.pData) {
    RW_LOG_ERROR("Single memory allocation failed (", uExpected, ")");
    out.uDataSize = 0;
    return false;
  }
  uint32_t uOffset = 0;
  Bitmap level;
  for (uint32_t i = 0; i < out.uMipCount; ++i) {
    const auto [uW, uH] = vecMips[i];
    FIBITMAP* pSourceLevel = image.p;
    if (i > 0) {
      // The rescale reads the previous level before reset unloads it. A failed rescale leaves
      // level.p null, which the check below catches.
      level.reset(FreeImage_Rescale(level.p ? level.p : image.p, int(uW), int(uH), FILTER_BOX));
      pSourceLevel = level.p;
    }
    if (!pSourceLevel || !FreeImage_GetBits(pSourceLevel)) {
      RW_ASSERT_TEXT("pData != nullptr");
      // Earlier levels may already be in the buffer. It is freed and out is emptied so that the
      // caller gets neither a partial chain nor a dangling pointer.
      std::free(out.pData);
      out.pData = nullptr;
      out.uDataSize = 0;
      return false;
    }
    extractLevel(pSourceLevel, uW, uH, uBytes, eLayout, iType, vecLevel);
    if (isCompressed(eLayout)) {
      uOffset +=
          compressBlocks(uW, uH, eLayout, settings.uQuality, iType, vecLevel.data(), out.pData + uOffset);
    } else {
      std::memcpy(out.pData + uOffset, vecLevel.data(), vecLevel.size());
      uOffset += uint32_t(vecLevel.size());
    }
    if (uOffset > out.uDataSize) RW_ASSERT_TEXT("uOffset <= out_textureData.uDataSize");
  }
  if (uOffset != out.uDataSize) RW_ASSERT_TEXT("uOffset == out_textureData.uDataSize");
  return true;
}

} // namespace

// On success the caller owns out.pData and releases it with std::free, whether it came from the
// cache or was built here. On failure out may already hold a layout, size or mip count, so the
// return value has to be checked first.
bool loadTexture(const std::string& sPath, const TextureLoadSettings& settings,
                 const std::string& sCacheFolder, TextureLoadData& out) {
  if (settings.uNumMips > 1) RW_ASSERT_TEXT("settings.uNumMips == 0 || settings.uNumMips == 1");
  if (!validTexturePath(sPath)) return false;
  initialiseFreeImage();
  out.eLayout = settings.eLayout;
  const std::string sFile = DirectoryManager::resolvePath(sPath);
  const int32_t eLayout = settings.eLayout;
  if (eLayout < 0 || eLayout >= resource::TextureResourceLayout_COUNT ||
      eLayout == resource::TextureResourceLayout_None) {
    RW_LOG_ERROR_ONCE("Invalid layout for texture '", sPath, "'");
    return false;
  }
  LoadTarget target;
  if (!resolveTarget(sPath, sFile, settings, target)) return false;

  const std::vector<std::pair<uint32_t, uint32_t>> vecMips =
      mipChain(target.uWidth, target.uHeight, settings.uNumMips);
  // A requested count of 0 means the whole chain. A count longer than the chain is cut down to it,
  // since levelBytes and buildLevels index vecMips up to uMipCount.
  out.uMipCount = settings.uNumMips != 0 ? settings.uNumMips : uint32_t(vecMips.size());
  if (vecMips.size() < out.uMipCount) {
    RW_ASSERT_TEXT("vecMipLevels.size() >= out_textureData.uMipCount");
    out.uMipCount = uint32_t(vecMips.size());
  }
  out.uWidth = target.uWidth;
  out.uHeight = target.uHeight;
  if (!TextureResource::validateTextureSize(sPath, int32_t(target.uWidth), int32_t(target.uHeight),
                                            uint32_t(eLayout)))
    return false;
  const uint64_t uExpected = levelBytes(vecMips, out.uMipCount, eLayout);
  if (uExpected > 0xFFFFFFFFull) {
    RW_LOG_ERROR_ONCE("Texture is too large to load! '", sPath, "'");
    return false;
  }

  // Caching would only store a second copy of pixels the file already gives directly. A resized
  // plain image still uses the cache, as it has to be rescaled.
  const bool bSkipCache = target.bPlain && target.bUnchanged;
  uint8_t header[24];
  std::string sCacheName;
  if (!bSkipCache) {
    // The header holds the resolved size and level count while the file name holds the requested
    // ones. If an image loaded at its own size is later saved with other dimensions, the name
    // stays the same but the header differs, and the entry is rebuilt.
    makeCacheHeader(header, target.uWidth, target.uHeight, eLayout, out.uMipCount, settings.bFlipV);
    sCacheName = getCacheFileName(sPath, settings.uWidth, settings.uHeight, settings.uNumMips, eLayout,
                                  settings.bFlipV, sCacheFolder);
    if (readCached(sPath, sCacheName, header, target, settings, uExpected, out)) return true;
  }

  FREE_IMAGE_FORMAT eFormat = target.eFormat;
  if (eFormat == FIF_UNKNOWN) { // preloaded: the file was not asked yet
    eFormat = FreeImage_GetFileType(sFile.c_str(), 0);
    if (eFormat == FIF_UNKNOWN) {
      RW_LOG_ERROR_ONCE("Unknown file format! '", sPath, "'");
      return false;
    }
  }
  const Bitmap image = decodeImage(sPath, sFile, eFormat, target, settings);
  if (!image.p) return false;
  // extractLevel reads 1 or 4 bytes per pixel and uExpected was computed on the same assumption,
  // so any other depth would read and write at the wrong offsets.
  if (FreeImage_GetBPP(image.p) / 8 != (eLayout == resource::TextureResourceLayout_R8 ? 1u : 4u)) {
    RW_LOG_ERROR("Unimplemented channel swap");
    return false;
  }
  if (!buildLevels(sPath, image, vecMips, uExpected, settings, out)) return false;
  if (!bSkipCache && out.uDataSize != 0) {
    // The texture is usable all the same; the next load builds it again.
    std::string sReason;
    if (!GenericCache::write(sCacheName, sPath, header, 24, out.pData, out.uDataSize, out.uSourceHash,
                             &sReason))
      RW_LOG_WARNING("Failed to write texture cache for '", sPath, "': ", sReason);
  }
  return true;
}

// Makes a 4x4 single-level texture and an array with the same picture in all 512 slices. If the
// load fails, the result comes back without textures.
DefaultTexture createDefaultTexture(const std::string& sPath, int32_t eLayout) {
  DefaultTexture result;
  TextureLoadSettings settings;
  settings.eLayout = eLayout;
  settings.uQuality = 2;
  settings.uWidth = settings.uHeight = 4;
  settings.uNumMips = 1;
  TextureLoadData data;
  if (!loadTexture(sPath, settings, "$CACHE_DATA/Textures/", data)) return result;
  // With a count of 1 nothing is skipped and mip.pData is data.pData itself, so the buffer has to
  // stay allocated until the texture has been created and the slices copied.
  const TextureMipData mip =
      TextureHelper::skipMipLevels(data.pData, data.uDataSize, data.uWidth, data.uHeight, eLayout, 1, 0);
  if (mip.uSize == 0) {
    RW_ASSERT_TEXT("mip.uSize > 0");
    std::free(data.pData);
    return result;
  }
  rend::TextureDescription desc;
  desc.eLayout = eLayout;
  desc.eUsage = resource::IMMUTABLE_TEXTURE;
  desc.uWidth = uint16_t(mip.uWidth);
  desc.uHeight = uint16_t(mip.uHeight);
  desc.uNumMips = uint16_t(mip.uMipCount);
  desc.pData = mip.pData;
  result.pTexture = std::make_unique<rend::D3D11Texture>();
  result.pTexture->create(desc, true, mip.uSize);
  std::vector<uint8_t> vecLayers(size_t(mip.uSize) * 512);
  for (size_t i = 0; i < 512; ++i)
    std::memcpy(vecLayers.data() + i * mip.uSize, mip.pData, mip.uSize);
  desc.uArraySize = 512;
  desc.bArray = 1;
  desc.pData = vecLayers.data();
  result.pArray = std::make_unique<rend::D3D11Texture>();
  result.pArray->create(desc, true, uint64_t(mip.uSize) * 512);
  // One slice for the single texture plus 512 for the array: a 4x4 BC3 level of 16 bytes gives
  // 8208.
  result.uBytes = mip.uSize * 513;
  std::free(data.pData);
  return result;
}

} // namespace TextureUtil

namespace TextureHelper {

// Bytes left of a chain after dropping its first uSkip levels. uCount includes the skipped levels:
// 256x64 in BC3 with count 5 and skip 1 gives 21824 - 16384 = 5440. A count of 1 ignores uSkip,
// and a count of 0 gives 0 rather than the full chain.
uint32_t calculateMipChainStorage(uint32_t uWidth, uint32_t uHeight, int32_t eLayout, uint32_t uCount,
                                  uint32_t uSkip) {
  if (uCount == 1) return CalculateTextureStorage(uWidth, uHeight, eLayout);
  if (uWidth < 4) return 0;
  uint32_t uTotal = 0;
  while (uHeight >= 4 && uCount > 0) {
    if (uSkip > 0)
      --uSkip;
    else
      uTotal += CalculateTextureStorage(uWidth, uHeight, eLayout);
    // The next width would fall below 4, where mipChain ends too; the loop condition does the same
    // for the height.
    if (uWidth < 8) break;
    uWidth >>= 1;
    uHeight >>= 1;
    --uCount;
  }
  return uTotal;
}

// Returns a view into pData without copying, so it is valid only as long as that buffer. Skipping
// one level of the 21824-byte BC3 chain from 256x64 gives offset 16384, 5440 bytes, 128x32 and 4
// remaining levels.
TextureMipData skipMipLevels(const uint8_t* pData, uint32_t uSize, uint32_t uWidth, uint32_t uHeight,
                             int32_t eLayout, uint32_t uCount, uint32_t uSkip) {
  TextureMipData mip;
  if (uCount == 1) {
    mip.pData = pData, mip.uSize = uSize, mip.uWidth = uWidth, mip.uHeight = uHeight, mip.uMipCount = 1;
    return mip;
  }
  uint32_t uOffset = 0;
  if (uWidth >= 4) {
    while (uHeight >= 4 && uCount > 0 && uSkip > 0) {
      uOffset += CalculateTextureStorage(uWidth, uHeight, eLayout);
      // Clamping the offset keeps uSize - uOffset from wrapping to a huge size when the data is
      // shorter than the levels to skip; the view then has size 0.
      if (uOffset >= uSize) {
        RW_ASSERT_TEXT("uOffset < uSize");
        uOffset = uSize;
      }
      uHeight >>= 1;
      --uCount;
      --uSkip;
      // Tested before the width is halved, so the size returned still belongs to the level after
      // the last one skipped.
      const bool bLast = uWidth < 8;
      uWidth >>= 1;
      if (bLast) break;
    }
  }
  mip.pData = pData + uOffset;
  mip.uSize = uSize - uOffset;
  mip.uWidth = uWidth;
  mip.uHeight = uHeight;
  mip.uMipCount = uCount;
  return mip;
}

} // namespace TextureHelper
