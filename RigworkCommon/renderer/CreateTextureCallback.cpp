/*
 * Loads GUI images through the resource manager and answers each request at once, with the loaded
 * texture, a placeholder or the white fallback. Every result starts out as the fallback, so
 * createFallbackTexture has to run before the first createTexture for that to be a real texture.
 * An image still loading also carries a fnPending function that the GUI can ask for the final
 * texture.
 */
#include "renderer/CreateTextureCallback.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"

#include <vector>

CreateTextureCallback::CreateTextureCallback(TextureCreated fnTextureCreated)
    : m_fnTextureCreated(std::move(fnTextureCreated)) {
  // createTexture calls this function without testing it, so it must not be empty.
  if (!m_fnTextureCreated) RW_ASSERT_TEXT("m_fnTextureCreated");
}

CreateTextureCallback::~CreateTextureCallback() = default;

void CreateTextureCallback::createFallbackTexture() {
  if (m_pFallBackTextureResource) return;
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (!pDevice) {
    RW_ASSERT_TEXT("m_pFallBackTextureResource");
    return;
  }
  gpu::Texture2DDesc desc;
  desc.uWidth = uint32_t(m_iFallbackWidth);
  desc.uHeight = uint32_t(m_iFallbackHeight);
  desc.eFormat = gpu::Format::B8G8R8A8_UNorm;
  desc.uBindFlags = gpu::BindFlag::ShaderResource;
  // Four bytes of 255 per pixel give opaque white: 128 x 128 x 4 = 65536 bytes, in rows of 512.
  const std::vector<uint8_t> vecWhite(size_t(m_iFallbackWidth) * size_t(m_iFallbackHeight) * 4, 255);
  const gpu::SubresourceData data{vecWhite.data(), uint32_t(m_iFallbackWidth) * 4,
                                  uint32_t(m_iFallbackWidth * m_iFallbackHeight) * 4};
  if (pDevice->getGpuDevice()->createTexture2D(desc, &data, m_pFallBackTextureResource) != gpu::Result::Ok)
    RW_ASSERT_TEXT("m_pFallBackTextureResource");
}

GuiTextureSource::Result CreateTextureCallback::createTexture(const std::string& sFileName,
                                                              const std::string& sTextureName) {
  Result result;
  result.iWidth = m_iFallbackWidth;
  result.iHeight = m_iFallbackHeight;
  result.pTexture = m_pFallBackTextureResource;
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return result;
  const std::string sPath = DirectoryManager::replacePathWithKey(sFileName, true);
  constexpr uint32_t kFlags = TextureFlags::TextureFlags_FLIP_V | TextureFlags::TextureFlags_IMMEDIATE;
  TextureResource* pTexture =
      sPath.empty()
          ? nullptr
          : pManager->loadFileTexture(sPath, -1, -1, resource::TextureResourceLayout_RGBA8, 1, kFlags);
  if (!pTexture || pTexture->getLoadState() == TextureLoadState_Failed) {
    RW_LOG_ERROR_ONCE("Failed to load texture resource! '", sFileName, "'");
    return result;
  }
  if (pTexture->getLoadState() != TextureLoadState_Loaded) {
    m_fnTextureCreated(pTexture, sFileName, sTextureName);
    // Looked up by key each time: the GUI never holds a texture the manager may have freed.
    // A load that fails in the end leaves the white fallback.
    const uint64_t uKey = pTexture->m_uKey;
    // Returns null while the load still runs, the texture once it is there, and the fallback when
    // the load failed or the key is no longer found. The fallback is captured as a shared pointer,
    // so it outlives this object if need be.
    result.fnPending = [uKey, pFallback = m_pFallBackTextureResource]() -> std::shared_ptr<gpu::Texture2D> {
      TextureResource* pNow =
          g_rigworkResourceManager ? g_rigworkResourceManager->findFileTexture(uKey) : nullptr;
      if (!pNow || pNow->getLoadState() == TextureLoadState_Failed) return pFallback;
      return pNow->getLoadState() == TextureLoadState_Loaded && pNow->m_pTexture
                 ? pNow->m_pTexture->getTexture()
                 : nullptr;
    };
  }
  // The preloaded size is reported even while the pixels are still loading, so it can differ from
  // the size of the texture handed out with it.
  result.iWidth = int32_t(pTexture->m_uPreloadedWidth);
  result.iHeight = int32_t(pTexture->m_uPreloadedHeight);
  rend::D3D11Texture* pCurrent = pTexture->getTexture();
  result.pTexture = pCurrent ? pCurrent->getTexture() : m_pFallBackTextureResource;
  return result;
}

// The name goes through the same path conversion as in createTexture, so both name the same file.
// False when there is no manager, the path comes out empty or no texture was reloaded.
bool CreateTextureCallback::reloadFile(const std::string& sFileName) {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return false;
  const std::string sPath = DirectoryManager::replacePathWithKey(sFileName, true);
  return !sPath.empty() && pManager->reloadFileTexture(sPath) > 0;
}
