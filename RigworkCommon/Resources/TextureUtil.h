#pragma once
// Image files to GPU-ready texture data: decode (FreeImage), resize, channel order, mip chain,
// block compression (stb_dxt), kept in ".tco" cache files (a GenericCache container keyed by a
// 24-byte settings header), so a texture is converted once. Also the size rules every texture
// request is checked against and the storage arithmetic of mip chains. Free functions; any thread
// (createDefaultTexture: the device's thread).
#include "renderer/dx11/d3d11_texture.h"

#include <cstdint>
#include <memory>
#include <string>

class BitStream;
namespace gpu {
class Texture2D;
}

// Bytes of one level of that size: blocks for a compressed layout, else bits per pixel.
uint32_t CalculateTextureStorage(uint32_t uWidth, uint32_t uHeight, int32_t eLayout);
inline bool isCompressed(int32_t eLayout) { return eLayout >= 0 && eLayout < 5; }

// The texture type a path's suffix announces (0 diffuse ... 8 rgb, 9 none).
int32_t getTextureTypeFromName(const std::string& sPath);
// The layout a texture file is loaded in by the type its suffix announces: colour and material maps
// BC3, normal and direction maps BC5, single-channel maps (occlusion, gradient, thickness) BC4,
// anything else RGBA8.
uint32_t getTextureLayoutFromName(const std::string& sPath);

struct TextureLoadSettings {
  int32_t eLayout = resource::TextureResourceLayout_RGBA8;
  uint32_t uQuality = 2;
  uint32_t uWidth = 0xFFFFFFFFu; // 0xFFFFFFFF: the source's
  uint32_t uHeight = 0xFFFFFFFFu;
  uint32_t uPreloadedWidth = 0; // source size already known, 0 when not
  uint32_t uPreloadedHeight = 0;
  uint32_t uNumMips = 1; // 1 one level, 0 the chain down to 4 x 4
  bool bFlipV = false;
};

// All levels, largest first; pData is the caller's (std::free).
struct TextureLoadData {
  int32_t eLayout = resource::TextureResourceLayout_None;
  uint32_t uWidth = 0;
  uint32_t uHeight = 0;
  uint32_t uMipCount = 0;
  uint32_t uDataSize = 0;
  uint32_t uSourceHash = 0;
  uint8_t* pData = nullptr;
};

struct TextureMipData {
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  uint32_t uWidth = 0;
  uint32_t uHeight = 0;
  uint32_t uMipCount = 0;
};

namespace TextureUtil {

constexpr uint32_t kCacheVersion = 2;
constexpr uint32_t kMaxTextureSize = 8192;

bool checkTextureSettings(const std::string& sName, uint32_t uWidth, uint32_t uHeight, int32_t eLayout,
                          uint32_t uMips);
// The cache file of one request: the folder, the source's stem and a hash of the layout, the path
// (letter case counts, as in the texture's key), the requested size, mip count and flip.
std::string getCacheFileName(const std::string& sPath, uint32_t uWidth, uint32_t uHeight, uint32_t uMips,
                             int32_t eLayout, bool bFlipV, const std::string& sCacheFolder);
// The 24-byte content header of a cache file.
void makeCacheHeader(uint8_t (&header)[24], uint32_t uWidth, uint32_t uHeight, int32_t eLayout,
                     uint32_t uMips, bool bFlipV);
// The source's size, from the image header only.
bool readTextureSize(const std::string& sPath, uint32_t uWidth, uint32_t uHeight, uint32_t uMips,
                     int32_t eLayout, bool bFlipV, const std::string& sCacheFolder, uint32_t& uSourceWidth,
                     uint32_t& uSourceHeight);
// Through the cache; a cache file whose stored data does not fit the size its header claims is
// rebuilt from the source.
bool loadTexture(const std::string& sPath, const TextureLoadSettings& settings,
                 const std::string& sCacheFolder, TextureLoadData& out);
// One level of RGBA8 pixels (rows back to back) to BCn blocks; returns the bytes written.
uint32_t compressBlocks(uint32_t uWidth, uint32_t uHeight, int32_t eLayout, uint32_t uQuality,
                        int32_t iTextureType, const uint8_t* pSource, uint8_t* pDestination);

struct DefaultTexture {
  uint32_t uBytes = 0;
  std::unique_ptr<rend::D3D11Texture> pTexture;
  std::unique_ptr<rend::D3D11Texture> pArray; // 512 layers of the same level
};
DefaultTexture createDefaultTexture(const std::string& sPath, int32_t eLayout);

// Device thread. Mip 0 to a PNG (".png"), JPEG (".jpg", ".jpeg", no alpha) or TARGA file (any
// other extension); width/height 0xFFFFFFFF keep the texture's size. The old file stays when the
// save fails, and the failure is reported.
bool saveTextureToImageFile(const std::shared_ptr<gpu::Texture2D>& pTexture, const std::string& sPath,
                            uint32_t uWidth, uint32_t uHeight, bool bForceOpaque);
bool saveTextureToImageFile(const rend::D3D11Texture& texture, const std::string& sPath, uint32_t uWidth,
                            uint32_t uHeight, bool bForceOpaque);
// The second byte of every R8G8 pixel, row after row, appended to the stream.
bool saveR8A8TextureToBitStreamAsA8(const std::shared_ptr<gpu::Texture2D>& pTexture, uint32_t uWidth,
                                    uint32_t uHeight, BitStream& stream);

} // namespace TextureUtil

namespace TextureHelper {
uint32_t calculateMipChainStorage(uint32_t uWidth, uint32_t uHeight, int32_t eLayout, uint32_t uCount,
                                  uint32_t uSkip);
TextureMipData skipMipLevels(const uint8_t* pData, uint32_t uSize, uint32_t uWidth, uint32_t uHeight,
                             int32_t eLayout, uint32_t uCount, uint32_t uSkip);
} // namespace TextureHelper
