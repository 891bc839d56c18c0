/*
 * Pairs textures obtained from the resource manager with the D3D11 target objects that draw into
 * them, for a single 2D target and for an array of cube maps. The manager creates and destroys the
 * textures, while the classes here own the targets and views built on them. A 2D target can be
 * released and created again, which resizes the texture it kept; destroying it hands the texture
 * back. Cube maps get one target per face for writing and one view per map for reading.
 */
#include "Resources/RenderTargetResource.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "Resources/TextureUtil.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "platform/gpu/GpuObjects.h"
#include "platform/gpu/GpuTypes.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_resource.h"
#include "renderer/dx11/d3d11_texture.h"

#include <new>

namespace {

constexpr uint32_t kCubeSize = 128;
// Eight levels are the full chain for 128 texels: 128, 64, 32, 16, 8, 4, 2, 1.
constexpr uint32_t kCubeMips = 8;

std::shared_ptr<gpu::Texture2D> gpuTexture(const TextureResource* pTexture) {
  rend::D3D11Texture* pD3DTexture = pTexture != nullptr ? pTexture->getTexture() : nullptr;
  return pD3DTexture != nullptr ? pD3DTexture->getTexture() : nullptr;
}

} // namespace

RenderTargetResource::~RenderTargetResource() { destroy(); }

// Drops the target before the texture it was built on. Clearing the pointer makes a repeated call
// harmless, including the one from the destructor.
void RenderTargetResource::destroy() {
  m_pRenderTarget.reset();
  if (m_pTextureResource != nullptr && g_rigworkResourceManager != nullptr)
    g_rigworkResourceManager->destroySystemTexture(m_pTextureResource);
  m_pTextureResource = nullptr;
}

// The first call creates the texture and later calls resize it, so release() must come in between
// to clear the old target. The layout is fixed by the first call: a different one is reported, but
// the resize does not pass it on.
void RenderTargetResource::create(uint32_t uWidth, uint32_t uHeight, uint32_t eLayout,
                                  const std::string& sName) {
  if (isCompressed(static_cast<int32_t>(eLayout))) RW_ASSERT_TEXT("isCompressed( eLayout ) == false");
  if (m_pTextureResource == nullptr) {
    if (g_rigworkResourceManager != nullptr)
      m_pTextureResource = g_rigworkResourceManager->createSystemTexture(
          static_cast<int32_t>(uWidth), static_cast<int32_t>(uHeight), SystemTexture_RenderTarget, eLayout, 0,
          0, sName);
  } else {
    if (m_pTextureResource->m_eLayout != eLayout) {
      RW_LOG_WARNING("Render target '", m_pTextureResource->m_sDebugName, "' has layout ",
                     m_pTextureResource->m_eLayout, " but was resized with ", eLayout);
      RW_ASSERT_TEXT("false");
    }
    m_pTextureResource->resizeSystemTexture(uWidth, uHeight, 1);
  }
  if (m_pRenderTarget != nullptr) RW_ASSERT_TEXT("m_pRenderTarget == nullptr");
  m_pRenderTarget.reset(new (std::nothrow) rend::D3D11Rendertarget());
  if (m_pRenderTarget == nullptr) {
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(rend::D3D11Rendertarget),
                 ", RenderTargetResource, ", __LINE__, ")");
    return;
  }
  m_pRenderTarget->create(gpuTexture(m_pTextureResource), 0, false);
  m_pRenderTarget->setName(sName + " Render Target");
}

// Unloads the texture but keeps its resource object, which is what sends the next create() down
// the resize path.
void RenderTargetResource::release() {
  m_pRenderTarget.reset();
  if (m_pTextureResource != nullptr && m_pTextureResource->getLoadState() == TextureLoadState_Loaded)
    m_pTextureResource->unload();
}

CubeMapRenderTargetResource::CubeMapRenderTargetResource() = default;

CubeMapRenderTargetResource::~CubeMapRenderTargetResource() { destroy(); }

void CubeMapRenderTargetResource::create(uint32_t uCubeMapCount, const std::string& sName) {
  m_uCubeMapCount = uCubeMapCount;
  if (g_rigworkResourceManager != nullptr)
    m_pTextureResource = g_rigworkResourceManager->createSystemTextureArray(
        kCubeSize, kCubeSize, uCubeMapCount * 6, SystemTexture_CubeRenderTarget,
        resource::TextureResourceLayout_R11G11B10, kCubeMips, 0, sName);
  const std::shared_ptr<gpu::Texture2D> pTexture = gpuTexture(m_pTextureResource);

  const uint32_t uFaces = uCubeMapCount * 6;
  m_pRenderTargets.reset(new (std::nothrow) rend::D3D11Rendertarget[uFaces]);
  m_pViews.reset(new (std::nothrow) rend::D3D11ResourceView[uCubeMapCount]);
  if (m_pRenderTargets == nullptr || m_pViews == nullptr) {
    RW_LOG_ERROR("Linear memory allocation failed (", uFaces, ", CubeMapRenderTargetResource, ", __LINE__,
                 ")");
    // Zeroing the count with the arrays makes both getters return null after a failed allocation.
    // The texture stays held until destroy().
    m_pRenderTargets.reset();
    m_pViews.reset();
    m_uCubeMapCount = 0;
    return;
  }
  // Target i draws into array slice i, so face f of map c is at c * 6 + f; face 2 of map 1 is
  // target 8.
  for (uint32_t i = 0; i < uFaces; ++i)
    m_pRenderTargets[i].create(pTexture, i, false);

  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  for (uint32_t c = 0; c < uCubeMapCount; ++c) {
    if (pTexture == nullptr || pDevice == nullptr) {
      RW_ASSERT_TEXT("m_pTexture");
      continue;
    }
    gpu::ShaderResourceViewDesc view;
    view.eFormat = pTexture->getDesc().eFormat;
    view.uMostDetailedMip = 0;
    // A single map is viewed as a plain cube, more than one as a cube array whose views start six
    // slices apart: map 2 starts at slice 12.
    if (uFaces <= 6) {
      view.eDimension = gpu::ViewDimension::TextureCube;
    } else {
      view.eDimension = gpu::ViewDimension::TextureCubeArray;
      view.uFirstArraySlice = c * 6;
      view.uArraySize = 1;
    }
    m_pViews[c].setTexture(pTexture);
    pDevice->createShaderResourceView(m_pViews[c], pTexture, view);
  }
}

// Takes a face index across all maps, not a map index. The pointer belongs to this object and is
// valid until the next create() or destroy().
rend::D3D11Rendertarget* CubeMapRenderTargetResource::getRenderTarget(uint32_t uIndex) const {
  if (uIndex >= m_uCubeMapCount * 6 || m_pRenderTargets == nullptr) {
    RW_ASSERT_TEXT("uIndex < ( m_uCubeMapCount * 6 )");
    return nullptr;
  }
  return &m_pRenderTargets[uIndex];
}

rend::D3D11ResourceView* CubeMapRenderTargetResource::getView(uint32_t uCubeMapIndex) const {
  if (uCubeMapIndex >= m_uCubeMapCount || m_pViews == nullptr) {
    RW_ASSERT_TEXT("uCubeMapIndex < m_uCubeMapCount");
    return nullptr;
  }
  return &m_pViews[uCubeMapIndex];
}

void CubeMapRenderTargetResource::destroy() {
  m_pViews.reset();
  m_pRenderTargets.reset();
  if (m_pTextureResource != nullptr && g_rigworkResourceManager != nullptr)
    g_rigworkResourceManager->destroySystemTexture(m_pTextureResource);
  m_pTextureResource = nullptr;
  m_uCubeMapCount = 0;
}
