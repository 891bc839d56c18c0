// Copies of GPU textures back to the CPU: image files of render results and the coverage bytes of
// glyph textures. Device thread only (the immediate context).
#include "Resources/TextureUtil.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/dx11/d3d11_device.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A staging copy of mip 0, mapped for reading; unmapped and released on every path.
class StagingCopy {
public:
  // Each step that fails leaves m_bMapped false. created() then tells a missing staging texture
  // from one that could not be mapped.
  explicit StagingCopy(const std::shared_ptr<gpu::Texture2D>& pTexture) {
    rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    if (!pDevice || !pTexture) return;
    gpu::Texture2DDesc desc = pTexture->getDesc();
    // A staging texture takes no bind flags. Size, format and mip count stay as in the source,
    // since copying a whole resource needs them to match.
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    if (pDevice->getGpuDevice()->createTexture2D(desc, nullptr, m_pStaging) != gpu::Result::Ok || !m_pStaging)
      return;
    m_pContext = pDevice->getContext();
    m_pContext->copyResource(m_pStaging.get(), pTexture.get());
    m_bMapped = m_pContext->map(m_pStaging.get(), 0, gpu::MapType::Read, &m_mapped) == gpu::Result::Ok;
  }
  ~StagingCopy() {
    // Only a successful map may be undone, and m_pContext is set whenever m_bMapped is true.
    if (m_bMapped) m_pContext->unmap(m_pStaging.get(), 0);
  }
  bool created() const { return m_pStaging != nullptr; }
  bool mapped() const { return m_bMapped; }
  const gpu::MappedSubresource& data() const { return m_mapped; }

private:
  std::shared_ptr<gpu::Texture2D> m_pStaging;
  gpu::Context* m_pContext = nullptr;
  gpu::MappedSubresource m_mapped{};
  bool m_bMapped = false;
};

// Owns one FreeImage bitmap, so that the early returns of the save function release it.
struct BitmapOwner {
  FIBITMAP* p = nullptr;
  ~BitmapOwner() {
    if (p) FreeImage_Unload(p);
  }
  // Meant for results made from the held bitmap: the old one is freed once the new one exists. A
  // null result also frees the old bitmap and leaves p null, which the callers test afterwards.
  void reset(FIBITMAP* pNew) {
    if (p && p != pNew) FreeImage_Unload(p);
    p = pNew;
  }
};

} // namespace

namespace TextureUtil {

// Passing 0xFFFFFFFF for either side keeps the texture's own size. The format is checked before
// the staging copy, so a refused format costs no GPU work.
bool saveTextureToImageFile(const std::shared_ptr<gpu::Texture2D>& pTexture, const std::string& sPath,
                            uint32_t uWidth, uint32_t uHeight, bool bForceOpaque) {
  if (!pTexture) return false;
  const gpu::Texture2DDesc desc = pTexture->getDesc();
  const gpu::Format eFormat = desc.eFormat;
  uint32_t uBits = 0;
  if (eFormat == gpu::Format::R32G8X24_Typeless || eFormat == gpu::Format::R8G8B8A8_UNorm ||
      eFormat == gpu::Format::R16G16_UNorm || eFormat == gpu::Format::R24G8_Typeless ||
      eFormat == gpu::Format::B8G8R8A8_UNorm)
    uBits = 32;
  else if (eFormat == gpu::Format::R8_UNorm)
    uBits = 8;
  else
    return false;
  StagingCopy staging(pTexture);
  if (!staging.mapped()) return false;
  BitmapOwner bitmap;
  bitmap.p = FreeImage_Allocate(int(desc.uWidth), int(desc.uHeight), int(uBits));
  if (!bitmap.p) return false;
  // The mapped rows keep the device's order, the bottom row first, as the bitmap's scanlines do.
  const auto* pSource = static_cast<const uint8_t*>(staging.data().pData);
  for (uint32_t r = 0; r < desc.uHeight; ++r) {
    // Rows are stepped by the mapped pitch, as the driver may pad them: 100 texels of 4 bytes fill
    // 400 bytes, but with a pitch of 512 row 2 starts at byte 1024.
    const uint8_t* pRow = pSource + size_t(r) * staging.data().uRowPitch;
    uint8_t* pLine = FreeImage_GetScanLine(bitmap.p, int(r));
    if (uBits == 8) {
      std::memcpy(pLine, pRow, desc.uWidth);
      continue;
    }
    for (uint32_t x = 0; x < desc.uWidth; ++x) {
      const uint8_t* s = pRow + x * 4;
      uint8_t* d = pLine + x * 4;
      const bool bBgra = eFormat == gpu::Format::B8G8R8A8_UNorm;
      // The FI_RGBA constants give FreeImage's own byte positions on this platform. Only red and
      // blue trade places between the two source orders; green and alpha are at bytes 1 and 3 in
      // both.
      d[FI_RGBA_RED] = bBgra ? s[2] : s[0];
      d[FI_RGBA_GREEN] = s[1];
      d[FI_RGBA_BLUE] = bBgra ? s[0] : s[2];
      d[FI_RGBA_ALPHA] = bForceOpaque ? 255 : s[3];
    }
  }
  if (uWidth != 0xFFFFFFFFu && uHeight != 0xFFFFFFFFu && (uWidth != desc.uWidth || uHeight != desc.uHeight))
    bitmap.reset(FreeImage_Rescale(bitmap.p, int(uWidth), int(uHeight), FILTER_CATMULLROM));
  if (!bitmap.p) return false;

  // The extension includes its dot and is compared case-sensitively. Any other extension, or none,
  // is written as Targa.
  const size_t uDot = sPath.rfind('.');
  const std::string sExtension = uDot == std::string::npos ? std::string() : sPath.substr(uDot);
  FREE_IMAGE_FORMAT eOut = FIF_TARGA;
  if (sExtension == ".png") {
    eOut = FIF_PNG;
  } else if (sExtension == ".jpg" || sExtension == ".jpeg") {
    eOut = FIF_JPEG;
    // JPEG holds no alpha channel, so the 32-bit bitmap has to be reduced to 24 bits before
    // FreeImage can save it.
    bitmap.reset(FreeImage_ConvertTo24Bits(bitmap.p));
    if (!bitmap.p) return false;
  }
  // Written whole or not at all, so a failed save keeps what was there.
  const FileUtil::ReplaceResult saved =
      FileUtil::replaceFileFrom(DirectoryManager::resolvePath(sPath), [&](const std::string& sTemporary) {
        // The format is passed explicitly, so the temporary file's name does not need the right
        // extension.
        return FreeImage_Save(eOut, bitmap.p, sTemporary.c_str(), 0) != 0;
      });
  if (!saved) {
    RW_LOG_ERROR("Failed to save image ", sPath);
    return false;
  }
  return true;
}

bool saveTextureToImageFile(const rend::D3D11Texture& texture, const std::string& sPath, uint32_t uWidth,
                            uint32_t uHeight, bool bForceOpaque) {
  return saveTextureToImageFile(texture.getTexture(), sPath, uWidth, uHeight, bForceOpaque);
}

// Writes the second byte of each two-byte texel, uWidth * uHeight bytes in row order without
// padding. No size goes into the stream, so the reader has to know it.
bool saveR8A8TextureToBitStreamAsA8(const std::shared_ptr<gpu::Texture2D>& pTexture, uint32_t uWidth,
                                    uint32_t uHeight, BitStream& stream) {
  if (!pTexture) return false;
  const gpu::Texture2DDesc desc = pTexture->getDesc();
  if (desc.eFormat != gpu::Format::R8G8_UNorm) {
    RW_LOG_ERROR("saveR8A8TextureToBitStreamAsA8 received a texture with the wrong format '",
                 uint32_t(desc.eFormat), "'");
    return false;
  }
  StagingCopy staging(pTexture);
  if (!staging.created()) {
    RW_LOG_ERROR("Failed to create stageing texture");
    RW_ASSERT_TEXT("false");
    return false;
  }
  if (!staging.mapped()) {
    RW_LOG_ERROR("Failed to map texture");
    RW_ASSERT_TEXT("false");
    return false;
  }
  // The pitch is known only after mapping. The requested area must lie inside the texture, or the
  // loop below would read past the mapped rows.
  if (staging.data().uRowPitch < uWidth * 2 || uWidth > desc.uWidth || uHeight > desc.uHeight) {
    RW_LOG_ERROR("Failed to save texture to bit stream row size was to large.");
    RW_ASSERT_TEXT("false");
    return false;
  }
  // With uWidth 3 and a pitch of 256, the texel at x = 2 in row 1 is read from byte 256 + 4 + 1 =
  // 261 and stored at index 5.
  std::vector<uint8_t> vecBytes(size_t(uWidth) * uHeight);
  const auto* pSource = static_cast<const uint8_t*>(staging.data().pData);
  for (uint32_t r = 0; r < uHeight; ++r)
    for (uint32_t x = 0; x < uWidth; ++x)
      vecBytes[size_t(r) * uWidth + x] = pSource[size_t(r) * staging.data().uRowPitch + x * 2 + 1];
  stream.WriteBytes(vecBytes.data(), uint32_t(vecBytes.size()));
  return true;
}

} // namespace TextureUtil
