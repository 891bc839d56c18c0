#pragma once
// The graphics device over OpenGL 4.5 core: the context on the game window (or on a hidden window
// of its own when headless), the swap chain's back buffer, and the creation of every object. The
// device, its context and all creation calls belong to the thread that created it (the main
// thread). Depth runs 0 at the near end to 1 at the far end of clip space, as the renderer's
// projections expect.
//
// The back buffer is a texture like any other (render target, copy source); present copies it to
// the window and swaps. Rendered images keep GL's row order: row 0 of a render target is its
// bottom row, so a reader of rendered pixels on the CPU flips them. Viewports and scissor
// rectangles count from the top-left corner, the context converts them.
#include "platform/gpu/GpuObjects.h"
#include "platform/gpu/GpuTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace platform {
class Window;
}

namespace gpu {

class Context;

struct SwapChainDesc {
  uint32_t uWidth = 1280;
  uint32_t uHeight = 720;
  Format eFormat = Format::R8G8B8A8_UNorm;
  uint32_t uBufferCount = 3;
};

struct AdapterInfo {
  std::string sDescription; // the renderer string of the driver
  std::string sVendor;
  std::string sVersion;
  uint32_t uVendorId = 0;
  uint32_t uDeviceId = 0;
  uint64_t uDedicatedVideoMemory = 0; // bytes; 0 when the driver does not say
  uint64_t uSharedSystemMemory = 0;
  // The driver draws on the CPU (its renderer string names a software rasteriser). Such a device
  // keeps block-compressed textures that the CPU never reads back uncompressed in GL: the sampler
  // would decode a block again on every fetch, much of a frame's cost there.
  bool bSoftwareRasterizer = false;
};

struct ThreadingSupport {
  bool bConcurrentCreates = false;
  bool bCommandLists = false;
};

class Device {
public:
  struct Impl;

  // A device whose swap chain presents to the window. Result::Unsupported when the driver gives
  // no 4.5 core context, Result::Fail for other failures; the reason is logged.
  static std::unique_ptr<Device> create(platform::Window& window, const SwapChainDesc& desc,
                                        Result* pResult = nullptr);
  // A device on a hidden window of its own; present only swaps the hidden window.
  static std::unique_ptr<Device> createHeadless(const SwapChainDesc& desc, Result* pResult = nullptr);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Called for nearly every bind of a frame: a plain pointer kept beside the context it points to.
  Context& getImmediateContext() { return *m_pContext; }
  const AdapterInfo& getAdapterInfo() const;
  ThreadingSupport getThreadingSupport() const { return {}; }

  Result createBuffer(const BufferDesc& desc, const SubresourceData* pInitialData, BufferPtr& pBuffer);
  Result createTexture2D(const Texture2DDesc& desc, const SubresourceData* pInitialData,
                         Texture2DPtr& pTexture);
  // A null description views the whole texture in its own format.
  Result createRenderTargetView(const Texture2DPtr& pTexture, const RenderTargetViewDesc* pDesc,
                                RenderTargetViewPtr& pView);
  Result createDepthStencilView(const Texture2DPtr& pTexture, const DepthStencilViewDesc* pDesc,
                                DepthStencilViewPtr& pView);
  Result createShaderResourceView(const Texture2DPtr& pTexture, const ShaderResourceViewDesc* pDesc,
                                  ShaderResourceViewPtr& pView);
  // Matches the elements to the vertex inputs of the shader the blob holds; an input that no
  // element feeds gives Result::InvalidArg.
  Result createInputLayout(const InputElementDesc* pElements, uint32_t uCount, const ShaderBlob& vertexShader,
                           InputLayoutPtr& pLayout);
  Result createVertexShader(const ShaderBlob& blob, VertexShaderPtr& pShader);
  Result createPixelShader(const ShaderBlob& blob, PixelShaderPtr& pShader);
  Result createBlendState(const BlendDesc& desc, BlendStatePtr& pState);
  Result createDepthStencilState(const DepthStencilDesc& desc, DepthStencilStatePtr& pState);
  Result createRasterizerState(const RasterizerDesc& desc, RasterizerStatePtr& pState);
  Result createSamplerState(const SamplerDesc& desc, SamplerStatePtr& pState);

  // Result::Ok while the device works; after a loss the reason (DeviceRemoved, DeviceHung,
  // DeviceReset, DriverInternalError or InvalidCall).
  Result getDeviceRemovedReason() const;
  // Records that the device is lost (a driver notification, or a test standing in for one);
  // every later present, and every later creation of a buffer, texture or view, fails with
  // Result::DeviceRemoved.
  void reportDeviceLost(Result eReason);

  // Swap chain. The back buffer may only be held by callers between resizes: resizeBuffers fails
  // with Result::InvalidCall while anything but the swap chain holds it.
  Texture2DPtr getBackBuffer() const;
  Result resizeBuffers(uint32_t uWidth, uint32_t uHeight);
  Result present(uint32_t uSyncInterval);
  Result setFullscreenState(bool bFullscreen);
  Result getFullscreenState(bool& bFullscreen) const;
  bool isHeadless() const;

  // Objects whose last reference goes on another thread wait here until the next present (or the
  // device's end) destroys them on the device's thread, since GL objects die on their context.
  size_t getDeferredObjectCount() const;
  void destroyDeferredObjects();

  // GL contexts that share the device's objects, for work that needs a context but not the
  // device's thread (shader compiles: a software rasteriser's compiler is slow and runs on the CPU
  // alone). Half the processors, at most four, unless RIGWORK_GL_LOADER_CONTEXTS=N sets the count
  // (0 none); none where the driver cannot make a context current without a surface.
  size_t getLoaderContextCount() const;
  // Makes loader contexts up to uWanted (at most 32, and never past RIGWORK_GL_LOADER_CONTEXTS),
  // for a program whose work is mostly compiles (the content tool's cache run); on the device's
  // thread only. The count there is after.
  size_t addLoaderContexts(size_t uWanted);
  // Runs fnWork on the calling thread with a free loader context current (waiting for one while all
  // are taken) and makes none current after. False without running it on the device's thread or
  // without loader contexts: the caller then does the work on the device's thread.
  bool runOnLoaderContext(const std::function<void()>& fnWork);

  Impl& impl() { return *m_pImpl; }

private:
  struct ObjectDeleter {
    Device* pDevice;
    void operator()(Object* pObject) const { pDevice->destroyObject(pObject); }
  };
  template <typename T, typename... Args> std::shared_ptr<T> makeObject(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), ObjectDeleter{this});
  }
  void destroyObject(Object* pObject);

  Device();
  Result init(platform::Window& window, const SwapChainDesc& desc);
  Result createBackBuffer(uint32_t uWidth, uint32_t uHeight);

  std::unique_ptr<Impl> m_pImpl;
  Context* m_pContext = nullptr; // the Impl's context, null before init and after its end
};

} // namespace gpu
