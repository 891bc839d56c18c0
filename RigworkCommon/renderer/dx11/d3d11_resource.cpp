/*
 * Wraps texture views so the renderer can bind them without knowing their class.
 * D3D11Rendertarget::create derives two view descriptions from one texture and passes itself to
 * the device, which stores the finished views in it. The destructors hand the views back through
 * the device, so the thread that drops a wrapper does not matter.
 */
#include "renderer/dx11/d3d11_resource.h"

#include "core/Assert.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/dx11/d3d11_device.h"

namespace rend {

namespace {

// Views go through the device so that one dropped off the main thread waits for the next present.
template <typename T> void release(std::shared_ptr<T>& pObject) {
  // The move empties the pointer when a device takes the view. Without a device, the reset drops
  // this reference on the spot.
  if (!pObject) return;
  if (D3D11Device* pDevice = D3D11Device::getInstance()) pDevice->releaseObject(std::move(pObject));
  pObject.reset();
}

} // namespace

D3D11Resource::~D3D11Resource() = default;

// The base has no slot for a view. The argument is released when the call returns, so a wrapper
// that keeps views has to override this.
void D3D11Resource::setRenderTargetView(std::shared_ptr<gpu::RenderTargetView>) { RW_ASSERT_TEXT("false"); }

void D3D11Resource::setShaderResourceView(std::shared_ptr<gpu::ShaderResourceView>) {
  RW_ASSERT_TEXT("false");
}

D3D11Rendertarget::~D3D11Rendertarget() {
  release(m_pShaderResourceView);
  release(m_pRenderTargetView);
}

gpu::Object* D3D11Rendertarget::getNativeObject(uint32_t uKind) const {
  switch (uKind) {
  case NativeObject_Resource:
    return m_pTexture.get();
  case NativeObject_RenderTargetView:
    return m_pRenderTargetView.get();
  case NativeObject_ShaderResourceView:
    return m_pShaderResourceView.get();
  default:
    return nullptr;
  }
}

// The main object here is the render-target view; the texture is reached as NativeObject_Resource.
gpu::Object* D3D11Rendertarget::getResource() const { return m_pRenderTargetView.get(); }

void D3D11Rendertarget::setRenderTargetView(std::shared_ptr<gpu::RenderTargetView> pView) {
  m_pRenderTargetView = std::move(pView);
}

void D3D11Rendertarget::setShaderResourceView(std::shared_ptr<gpu::ShaderResourceView> pView) {
  m_pShaderResourceView = std::move(pView);
}

int32_t D3D11Rendertarget::create(const std::shared_ptr<gpu::Texture2D>& pTexture, uint32_t uSlice,
                                  bool bCube) {
  m_pTexture = pTexture;
  D3D11Device* pDevice = D3D11Device::getInstance();
  // A null texture or a missing device gives -21 before any view is made.
  if (!pTexture || !pDevice) return DeviceResult::CreateShaderResourceViewFailed;
  const gpu::Texture2DDesc& desc = pTexture->getDesc();
  const uint32_t uSlices = desc.uArraySize;

  gpu::RenderTargetViewDesc target;
  target.eFormat = desc.eFormat;
  target.uMipSlice = 0;
  if (uSlices <= 1) {
    target.eDimension = gpu::ViewDimension::Texture2D;
  } else {
    target.eDimension = gpu::ViewDimension::Texture2DArray;
    // The render-target view covers this one slice even with bCube, so each cube face needs a
    // wrapper of its own to be drawn.
    target.uFirstArraySlice = uSlice < uSlices ? uSlice : 0;
  }

  gpu::ShaderResourceViewDesc view;
  view.eFormat = desc.eFormat;
  view.uMostDetailedMip = 0;
  if (bCube) {
    if (uSlices <= 6) {
      view.eDimension = gpu::ViewDimension::TextureCube;
    } else {
      view.eDimension = gpu::ViewDimension::TextureCubeArray;
      // A cube needs six slices from its start. With 12 slices, start 6 passes (11 < 12), while
      // start 7 fails (12 < 12) and falls back to 0.
      view.uFirstArraySlice = uSlice + 5 < uSlices ? uSlice : 0;
      view.uArraySize = 1;
    }
  } else if (uSlices <= 1) {
    view.eDimension = gpu::ViewDimension::Texture2D;
  } else {
    view.eDimension = gpu::ViewDimension::Texture2DArray;
    view.uFirstArraySlice = uSlice < uSlices ? uSlice : 0;
    view.uArraySize = 1;
  }
  pDevice->createRenderTargetView(*this, pTexture, target);
  return pDevice->createShaderResourceView(*this, pTexture, view);
}

D3D11ResourceView::~D3D11ResourceView() { release(m_pShaderResourceView); }

gpu::Object* D3D11ResourceView::getNativeObject(uint32_t uKind) const {
  switch (uKind) {
  case NativeObject_Resource:
    return m_pTexture.get();
  case NativeObject_ShaderResourceView:
    return m_pShaderResourceView.get();
  default:
    return nullptr;
  }
}

void D3D11ResourceView::setShaderResourceView(std::shared_ptr<gpu::ShaderResourceView> pView) {
  m_pShaderResourceView = std::move(pView);
}

} // namespace rend
