#pragma once
// The one graphics device of the program: the native device and its immediate context, the swap
// chain of the game window with its back buffer and the back buffer's render-target view. Every
// creation call of the renderer goes through it. The thread that creates it is the main thread:
// every operation but releaseObject belongs to it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class Window;
}

namespace gpu {
class Device;
class Context;
class FrameTimer;
class Object;
class Buffer;
class Texture2D;
class RenderTargetView;
class ShaderResourceView;
class DepthStencilView;
class BlendState;
class DepthStencilState;
class RasterizerState;
class SamplerState;
class InputLayout;
struct BufferDesc;
struct Texture2DDesc;
struct SubresourceData;
struct RenderTargetViewDesc;
struct ShaderResourceViewDesc;
struct DepthStencilViewDesc;
struct InputElementDesc;
} // namespace gpu

namespace rend {

class D3D11Resource;
class D3D11Texture;
class D3D11ShaderProgram;
struct ShaderCompilerState;

// Number of entries of the fixed state tables.
inline constexpr uint32_t kBlendStateCount = 14;
inline constexpr uint32_t kDepthStencilStateCount = 31;
inline constexpr uint32_t kRasterizerStateCount = 16;
inline constexpr uint32_t kFixedSamplerSlots = 13;

// Texture filtering settings; each has a sampler bound at pixel slot 3 while it is current.
enum D3D11TextureFiltering : uint32_t {
  D3D11TextureFiltering_Bilinear = 0,
  D3D11TextureFiltering_Trilinear = 1,
  D3D11TextureFiltering_Anisotropic2x = 2,
  D3D11TextureFiltering_Anisotropic4x = 3,
  D3D11TextureFiltering_Anisotropic8x = 4,
  D3D11TextureFiltering_Anisotropic16x = 5,
  D3D11TextureFiltering_COUNT = 6,
};

// Results of the device operations: 1 success, a negative code per failure.
namespace DeviceResult {
enum : int32_t {
  Ok = 1,
  FactoryFailed = -1,
  AdapterDescriptionFailed = -2,
  CreationFailed = -3,
  OutOfMemory = -4,
  SdkComponentMissing = -5,
  Unsupported = -6,
  UnsupportedLevel91 = -7,
  UnsupportedLevel92 = -8,
  UnsupportedLevel93 = -9,
  UnsupportedLevel100 = -10,
  BackBufferMissing = -12,
  BackBufferViewFailed = -13,
  CreateTexture2DFailed = -14,
  MapFailed = -15,
  CreateBufferFailed = -19,
  CreateRenderTargetViewFailed = -20,
  CreateShaderResourceViewFailed = -21,
  CreateDepthStencilViewFailed = -22,
  SetFullscreenFailed = -23,
  ResizeBuffersFailed = -24,
  PresentFailed = -25,
};
}

struct ScissorRect {
  int32_t iLeft = 0, iTop = 0, iRight = 0, iBottom = 0;
};

class D3D11Device {
public:
  D3D11Device();
  ~D3D11Device();
  D3D11Device(const D3D11Device&) = delete;
  D3D11Device& operator=(const D3D11Device&) = delete;

  // The renderer's device, or null before it was created and after it was destroyed.
  static D3D11Device* getInstance() { return s_pInstance; }

  // Builds the device, the swap chain, the back buffer and its view for the window; logs the
  // adapter. Width and height arrive as signed 16-bit values. 1 or a negative code.
  int32_t create(platform::Window& window, int16_t iWidth, int16_t iHeight);
  // A device with a swap chain of its own hidden window (tools and tests without a game window).
  int32_t createHeadless(int16_t iWidth, int16_t iHeight);

  // Unbinds the targets, drops the back buffer and its view, resizes, takes the new back buffer
  // and clears it to white. 1, -24, -12 or -13.
  int32_t resizeBuffers(uint32_t uWidth, uint32_t uHeight);
  // 1 when the swap chain already has the state or reached it, else -23.
  int32_t setFullscreen(bool bOn);
  bool isFullscreen() const;
  // What the display options know of the display: false before a display-mode change, the outcome
  // after it.
  void setFullscreenFlag(bool bOn) { m_bFullscreen = bOn; }
  bool getFullscreenFlag() const { return m_bFullscreen; }

  // Viewport with depth 0..1; the scissor rectangle follows it.
  void setViewport(float fX, float fY, float fWidth, float fHeight);
  void setScissorRect();
  const ScissorRect& getScissorRect() const { return m_scissor; }
  void getViewport(float arrViewport[6]) const;

  // The back buffer: clear it, bind it as the only render target (no depth).
  void clearBackBuffer(const float arrColor[4]);
  void bindBackBuffer();
  uint32_t getBackBufferWidth() const { return m_uBackBufferWidth; }
  uint32_t getBackBufferHeight() const { return m_uBackBufferHeight; }
  gpu::RenderTargetView* getBackBufferView() const { return m_pBackBufferView.get(); }
  const std::shared_ptr<gpu::Texture2D>& getBackBuffer() const { return m_pBackBuffer; }

  // Releases the objects queued from other threads, unbinds the targets and presents. 1, or -25
  // for a failure without a removal reason; a removed or failing device throws RigworkException
  // named after the reason.
  int32_t present();
  void setSyncInterval(uint32_t uInterval) { m_uSyncInterval = uInterval; }

  // The GPU time of a frame's render work: the span between the two calls is measured on the GPU
  // and read frames later, when the driver has it, so that no frame waits for it. The latest
  // measured span in milliseconds, 0 until the first one is answered. begin is false when it
  // measures nothing (a span is open already, say a render inside a render, or every query still
  // waits): its caller then skips the end, which belongs to the open span.
  bool beginGpuFrame();
  void endGpuFrame();
  float getGpuFrameMs() const { return m_fGpuFrameMs; }

  // On the main thread the object goes at once; elsewhere it waits for the next present.
  void releaseObject(std::shared_ptr<gpu::Object> pObject);
  size_t getDeferredReleaseCount() const;
  bool isMainThread() const { return std::this_thread::get_id() == m_mainThreadId; }

  // Leaves full screen, releases the state tables, the shader compiler's programs and blobs and the
  // back buffer's view, and resets the context.
  void releaseStates();

  // Creation calls. Each failure is logged as a "DirectX Error " line.
  // 1 or -19; the buffer slot must be empty.
  int32_t createBuffer(const gpu::BufferDesc& desc, const void* pInitialData,
                       std::shared_ptr<gpu::Buffer>& pBuffer);
  // Initial data only with bWithData. 1 or -14.
  int32_t createTexture2D(const gpu::Texture2DDesc& desc, bool bWithData, const gpu::SubresourceData* pData,
                          std::shared_ptr<gpu::Texture2D>& pTexture);
  // Views stored into a wrapper's slot. 1, -20 or -21.
  int32_t createRenderTargetView(D3D11Resource& target, const std::shared_ptr<gpu::Texture2D>& pTexture,
                                 const gpu::RenderTargetViewDesc& desc);
  int32_t createShaderResourceView(D3D11Resource& target, const std::shared_ptr<gpu::Texture2D>& pTexture,
                                   const gpu::ShaderResourceViewDesc& desc);
  // The texture forms: 1, or -21 and -22 when the view could not be made, so that the texture's
  // owner shows its placeholder instead of binding nothing.
  int32_t createShaderResourceView(const gpu::ShaderResourceViewDesc& desc,
                                   const std::shared_ptr<gpu::Texture2D>& pTexture,
                                   std::shared_ptr<gpu::ShaderResourceView>& pView);
  int32_t createDepthStencilView(const std::shared_ptr<gpu::Texture2D>& pTexture,
                                 const gpu::DepthStencilViewDesc& desc,
                                 std::shared_ptr<gpu::DepthStencilView>& pView);
  // Null on failure (logged and reported).
  std::shared_ptr<gpu::InputLayout> createInputLayout(const gpu::InputElementDesc* pElements, uint32_t uCount,
                                                      const D3D11ShaderProgram& program);
  // Maps a buffer in whole. 1 or -15.
  int32_t map(void** ppData, uint32_t* pRowPitch, gpu::Buffer* pBuffer, uint32_t uMapType);
  int32_t updateSubresource(const void* pData, uint32_t uRowPitch, uint32_t uDepthPitch,
                            uint32_t uSubresource, gpu::Object* pResource);
  int32_t updateBufferRange(const void* pData, uint32_t uRowPitch, uint32_t uLeft, uint32_t uRight,
                            gpu::Buffer* pBuffer);
  // Binds the render-target views of up to 8 targets with the depth view of one slice of the
  // depth texture (none without one).
  void setRenderTargets(D3D11Resource* const* ppTargets, uint32_t uCount, const D3D11Texture* pDepth,
                        uint32_t uSlice);

  // The fixed state tables, made once by create and released by releaseStates.
  bool createBlendStates();
  bool createDepthStencilStates();
  bool createRasterizerStates();
  int32_t createSamplerStates();
  void releaseSamplerStates();
  // Binds the filtering setting's sampler at pixel slot 3 when it changes. Returns 1.
  int32_t setTextureFiltering(uint32_t eTextureFiltering);
  // Bind a state by its number; blend 1 is the default (null) state, rasterizer modes above 15 act
  // as mode 3. Results true.
  bool setBlendState(uint8_t eMode, const float* pBlendFactor);
  bool setDepthStencilState(uint8_t eMode, uint32_t uStencilRef);
  bool setRasterizerState(uint32_t eMode);
  // The state objects the setters above bind (for binds straight on the context).
  gpu::BlendState* getBlendStateObject(uint32_t uMode) const {
    return uMode < kBlendStateCount ? m_arrBlendStates[uMode].get() : nullptr;
  }
  gpu::DepthStencilState* getDepthStencilStateObject(uint32_t uMode) const {
    return uMode < kDepthStencilStateCount ? m_arrDepthStencilStates[uMode].get() : nullptr;
  }
  gpu::RasterizerState* getRasterizerStateObject(uint32_t uMode) const {
    return m_arrRasterizerStates[uMode < kRasterizerStateCount ? uMode : 3].get();
  }
  // Slots 0..12 as bound at creation (slot 3: the current filtering sampler); null above.
  gpu::SamplerState* getSamplerStateObject(uint32_t uSlot) const;
  gpu::SamplerState* getFilteringSampler(uint32_t eTextureFiltering) const;

  // The shader compiler's state: its task vector, base shader files, jobs and caches.
  ShaderCompilerState& getShaderCompilerState() { return *m_pShaderCompiler; }

  const std::vector<std::string>& getAdapterNames() const { return m_vecAdapterNames; }
  const std::vector<std::string>& getAdapterDescriptions() const { return m_vecAdapterDescriptions; }
  uint64_t getDedicatedVideoMemory() const { return m_uDedicatedVideoMemory; }
  uint64_t getSharedSystemMemory() const { return m_uSharedSystemMemory; }
  bool isIntelAdapter() const { return m_bIntelAdapter; }
  bool supportsConcurrentCreates() const { return m_bConcurrentCreates; }
  bool supportsCommandLists() const { return m_bCommandLists; }

  // Topology and objects last set on the context, so that callers skip binds that change nothing.
  uint32_t m_uTopology = 4;
  const void* m_pBoundInputLayout = nullptr;
  const void* m_pBoundVertexShader = nullptr;
  const void* m_pBoundPixelShader = nullptr;
  uint32_t m_uTextureFiltering = 1;

  gpu::Device* getGpuDevice() const { return m_pDevice.get(); }
  // The device's immediate context (null without a device). Kept beside the device, since every
  // bind of a frame asks for it.
  gpu::Context* getContext() const { return m_pContext; }

private:
  int32_t finishCreation(int16_t iWidth, int16_t iHeight);
  int32_t takeBackBuffer();
  void logAdapter();

  // Points the kept context at the device's (after the device is made or dropped).
  void keepContext();

  static inline D3D11Device* s_pInstance = nullptr;
  platform::Window* m_pWindow = nullptr;
  std::unique_ptr<gpu::Device> m_pDevice;
  gpu::Context* m_pContext = nullptr;
  std::shared_ptr<gpu::Texture2D> m_pBackBuffer;
  std::shared_ptr<gpu::RenderTargetView> m_pBackBufferView;
  std::vector<std::string> m_vecAdapterNames;
  std::vector<std::string> m_vecAdapterDescriptions;
  uint64_t m_uDedicatedVideoMemory = 0;
  uint64_t m_uSharedSystemMemory = 0;
  bool m_bIntelAdapter = false;
  bool m_bConcurrentCreates = false;
  bool m_bCommandLists = false;
  bool m_bFullscreen = false;
  uint32_t m_uBackBufferWidth = 0;
  uint32_t m_uBackBufferHeight = 0;
  uint32_t m_uSyncInterval = 0;
  float m_arrViewport[6] = {0, 0, 0, 0, 0, 1};
  ScissorRect m_scissor;
  std::thread::id m_mainThreadId;
  std::shared_ptr<gpu::BlendState> m_arrBlendStates[kBlendStateCount];
  std::shared_ptr<gpu::DepthStencilState> m_arrDepthStencilStates[kDepthStencilStateCount];
  std::shared_ptr<gpu::RasterizerState> m_arrRasterizerStates[kRasterizerStateCount];
  std::shared_ptr<gpu::SamplerState> m_arrFixedSamplers[kFixedSamplerSlots];
  std::shared_ptr<gpu::SamplerState> m_arrFilteringSamplers[D3D11TextureFiltering_COUNT];
  std::unique_ptr<ShaderCompilerState> m_pShaderCompiler;
  // Made at the first measured frame; goes before the device.
  std::unique_ptr<gpu::FrameTimer> m_pFrameTimer;
  float m_fGpuFrameMs = 0.0f;

  mutable std::mutex m_deferredMutex;
  std::vector<std::shared_ptr<gpu::Object>> m_vecDeferredReleases;
};

} // namespace rend
