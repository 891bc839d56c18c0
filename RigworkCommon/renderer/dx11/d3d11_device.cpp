/*
 * Owns the graphics device with its back buffer, and is the route by which resources, views and
 * bindings reach it. Both creation paths make a native device, fetch its context and join in
 * finishCreation, which takes the back buffer, builds the state tables and binds the defaults.
 * Each frame ends in present, which also drops the objects that other threads handed to
 * releaseObject. Failed native calls are logged in one common form and mostly turned into
 * DeviceResult codes, though present throws when the device gives a known removal reason. Teardown
 * follows a fixed order because states, timer and context all depend on the device.
 */
#include "renderer/dx11/d3d11_device.h"

#include "core/Assert.h"
#include "core/HardwareInfo.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTimer.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_resource.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "renderer/dx11/d3d11_texture.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>

namespace rend {
namespace {

constexpr uint32_t kSystemFlag = UTILS::LogFlag::System;
constexpr uint16_t kInfoColour = 14;

// The step through uint32_t makes negative codes print as their 32-bit pattern: -1 becomes
// 0xffffffff. Small codes are not padded, so 5 becomes 0x5.
std::string hexCode(gpu::Result eResult) {
  std::ostringstream stream;
  stream << "0x" << std::hex << static_cast<uint32_t>(static_cast<int32_t>(eResult));
  return stream.str();
}

// The one error text of a failed native call, with the removal reason when the device is gone.
void logNativeError(const char* pCall, gpu::Result eResult, const gpu::Device* pDevice) {
  UTILS::logError(__FILE__, __LINE__,
                  UTILS::concat("DirectX Error \"", pCall, "\" failed. Error code: ", hexCode(eResult), "\n",
                                gpu::resultName(eResult)));
  // The creation paths pass a null device, as there is none to ask for a reason yet.
  if (eResult == gpu::Result::DeviceRemoved && pDevice) {
    const gpu::Result eReason = pDevice->getDeviceRemovedReason();
    UTILS::logError(__FILE__, __LINE__,
                    UTILS::concat("Reason - Error code: ", hexCode(eReason), "\n", gpu::resultName(eReason)));
  }
}

// Returns the first match, since the file repeats the entry for each logical processor. The result
// is empty if the file cannot be read or has no such entry.
std::string cpuBrand() {
  std::ifstream file("/proc/cpuinfo");
  std::string sLine;
  while (std::getline(file, sLine)) {
    if (sLine.rfind("model name", 0) == 0) {
      const size_t uColon = sLine.find(':');
      // Skips the colon and the blank after it. The min guards a line that ends at the colon,
      // because substr throws when its start lies past the end.
      if (uColon != std::string::npos) return sLine.substr(std::min(uColon + 2, sLine.size()));
    }
  }
  return {};
}

// Reads the file as triples of key, number and unit. An entry without a unit would shift the
// triples, so this relies on MemAvailable coming before any such entry. Returns 0 if it is not
// found.
uint64_t availableRamBytes() {
  std::ifstream file("/proc/meminfo");
  std::string sKey;
  uint64_t uKib = 0;
  std::string sUnit;
  while (file >> sKey >> uKib >> sUnit)
    if (sKey == "MemAvailable:") return uKib * 1024u;
  return 0;
}

} // namespace

// Only one device may exist at a time; the destructor clears s_pInstance so that another can
// follow.
D3D11Device::D3D11Device()
    : m_mainThreadId(std::this_thread::get_id()), m_pShaderCompiler(std::make_unique<ShaderCompilerState>()) {
  RW_ASSERT(s_pInstance == nullptr);
  s_pInstance = this;
}

D3D11Device::~D3D11Device() {
  // The installed source captures this device, so it is replaced before any member goes away.
  HardwareInfo::setVideoMemorySource({});
  // The compile jobs go first: they read the compiler's state. Pipelines hold shaders of this
  // device, so none outlives it.
  ShaderCompiler::shutdown(*this);
  PipelineCache::clear();
  for (auto& p : m_arrBlendStates)
    p.reset();
  for (auto& p : m_arrDepthStencilStates)
    p.reset();
  for (auto& p : m_arrRasterizerStates)
    p.reset();
  releaseSamplerStates();
  {
    // Objects parked by other threads are dropped while the device still exists.
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    m_vecDeferredReleases.clear();
  }
  m_pBackBufferView.reset();
  m_pBackBuffer.reset();
  // The timer was built on a reference to the device and must go before it.
  m_pFrameTimer.reset();
  // Nothing the device's release calls back into may reach its context any more.
  m_pContext = nullptr;
  m_pDevice.reset();
  RW_ASSERT(s_pInstance == this);
  if (s_pInstance == this) s_pInstance = nullptr;
}

// The pointer does not own the context, which belongs to the device. It has to be fetched again
// whenever m_pDevice is replaced, and is null without a device.
void D3D11Device::keepContext() { m_pContext = m_pDevice ? &m_pDevice->getImmediateContext() : nullptr; }

int32_t D3D11Device::create(platform::Window& window, int16_t iWidth, int16_t iHeight) {
  m_pWindow = &window;
  // Replaces the thread noted by the constructor: the thread that creates the device counts as the
  // main one from here on.
  m_mainThreadId = std::this_thread::get_id();
  gpu::SwapChainDesc desc;
  // A size of zero or less becomes 1. Without the clamp, -5 would turn into 4294967291 in the
  // unsigned cast.
  desc.uWidth = static_cast<uint32_t>(std::max<int16_t>(iWidth, 1));
  desc.uHeight = static_cast<uint32_t>(std::max<int16_t>(iHeight, 1));
  gpu::Result eResult = gpu::Result::Fail;
  m_pDevice = gpu::Device::create(window, desc, &eResult);
  keepContext();
  if (!m_pDevice) {
    logNativeError("D3D11CreateDeviceAndSwapChain", eResult, nullptr);
    // Lack of memory and lack of support keep their own codes, so a caller can tell them apart;
    // all other causes become CreationFailed.
    if (eResult == gpu::Result::OutOfMemory) return DeviceResult::OutOfMemory;
    if (eResult == gpu::Result::Unsupported) return DeviceResult::Unsupported;
    return DeviceResult::CreationFailed;
  }
  return finishCreation(iWidth, iHeight);
}

// Follows the same path as create but without a window, so m_pWindow is left as it was.
int32_t D3D11Device::createHeadless(int16_t iWidth, int16_t iHeight) {
  m_mainThreadId = std::this_thread::get_id();
  gpu::SwapChainDesc desc;
  desc.uWidth = static_cast<uint32_t>(std::max<int16_t>(iWidth, 1));
  desc.uHeight = static_cast<uint32_t>(std::max<int16_t>(iHeight, 1));
  gpu::Result eResult = gpu::Result::Fail;
  m_pDevice = gpu::Device::createHeadless(desc, &eResult);
  keepContext();
  if (!m_pDevice) {
    logNativeError("D3D11CreateDeviceAndSwapChain", eResult, nullptr);
    if (eResult == gpu::Result::OutOfMemory) return DeviceResult::OutOfMemory;
    if (eResult == gpu::Result::Unsupported) return DeviceResult::Unsupported;
    return DeviceResult::CreationFailed;
  }
  return finishCreation(iWidth, iHeight);
}

// Both sizes are ignored: takeBackBuffer reads the real dimensions from the buffer itself. If that
// step fails, the method returns before any state object is made, while the device stays in place.
int32_t D3D11Device::finishCreation(int16_t /*iWidth*/, int16_t /*iHeight*/) {
  const gpu::AdapterInfo& adapter = m_pDevice->getAdapterInfo();
  m_vecAdapterNames = {adapter.sDescription};
  m_vecAdapterDescriptions = {adapter.sDescription};
  m_uDedicatedVideoMemory = adapter.uDedicatedVideoMemory;
  m_uSharedSystemMemory = adapter.uSharedSystemMemory;
  m_bIntelAdapter = adapter.uVendorId == 0x8086;
  logAdapter();
  // A 4.5 core context offers everything the renderer asks of the 11.0 level.
  RW_LOG_COLOUR(kInfoColour, kSystemFlag, "Supported feature level: 11.0");

  const int32_t iResult = takeBackBuffer();
  if (iResult != DeviceResult::Ok) return iResult;
  const gpu::ThreadingSupport threading = m_pDevice->getThreadingSupport();
  m_bConcurrentCreates = threading.bConcurrentCreates;
  m_bCommandLists = threading.bCommandLists;
  const float arrWhite[4] = {1, 1, 1, 1};
  clearBackBuffer(arrWhite);
  createBlendStates();
  createRasterizerStates();
  createDepthStencilStates();
  createSamplerStates();
  // Slots 0 to 15 start with the sampler states of the same index, so createSamplerStates has to
  // run first.
  gpu::SamplerState* arrSamplers[16] = {};
  for (uint32_t uSlot = 0; uSlot < 16; ++uSlot)
    arrSamplers[uSlot] = getSamplerStateObject(uSlot);
  getContext()->setPixelSamplers(0, 16, arrSamplers);
  bindBackBuffer();
  getContext()->setPrimitiveTopology(gpu::Topology::TriangleList);
  // Records the topology just given to the context; the two must change together.
  m_uTopology = 4;
  // The callback holds a plain this pointer, which is why the destructor replaces the source
  // first.
  HardwareInfo::setVideoMemorySource([this] { return m_uDedicatedVideoMemory; });
  return DeviceResult::Ok;
}

void D3D11Device::logAdapter() {
  const gpu::AdapterInfo& adapter = m_pDevice->getAdapterInfo();
  // Zeroed at the start, so if sysinfo fails the totals print as 0 instead of random values.
  struct sysinfo info {};
  sysinfo(&info);
  // sysinfo counts memory in blocks of mem_unit bytes. A zero unit is taken as 1 so that the
  // products stay in bytes.
  const uint64_t uUnit = info.mem_unit ? info.mem_unit : 1;
  const uint64_t uTotal = uint64_t(info.totalram) * uUnit, uSwap = uint64_t(info.totalswap) * uUnit;
  const uint64_t uAvailable = availableRamBytes(), uFreeSwap = uint64_t(info.freeswap) * uUnit;
  auto line = [](auto&&... parts) { RW_LOG_COLOUR(kInfoColour, kSystemFlag, parts...); };
  line("GPU: ", adapter.sDescription);
  // A shift by 20 turns bytes into units of 1048576: 8589934592 bytes print as 8192.
  line("Dedicated Video Memory: ", m_uDedicatedVideoMemory >> 20, " Mb");
  line("Shared System Memory: ", m_uSharedSystemMemory >> 20, " Mb");
  line("Vendor ID: ", adapter.uVendorId);
  line("Device ID: ", adapter.uDeviceId);
  line("Intel check: ", m_bIntelAdapter ? "true" : "false");
  line("CPU: ", cpuBrand());
  line("Total RAM: ", uTotal >> 20, " Mb");
  line("Available RAM: ", uAvailable >> 20, " Mb");
  // Virtual memory here means RAM plus swap, and the available figure adds free swap to available
  // RAM in the same way.
  line("Total Virtual RAM: ", (uTotal + uSwap) >> 20, " Mb");
  line("Available Virtual RAM: ", (uAvailable + uFreeSwap) >> 20, " Mb");
}

// Used at creation and on both outcomes of a resize. The stored width and height change only after
// buffer and view have both been obtained, so a failure leaves the previous numbers.
int32_t D3D11Device::takeBackBuffer() {
  m_pBackBuffer = m_pDevice->getBackBuffer();
  if (!m_pBackBuffer) {
    // getBackBuffer gives only a pointer and no result code, so NotFound stands in for one in the
    // log.
    logNativeError("GetBuffer", gpu::Result::NotFound, m_pDevice.get());
    return DeviceResult::BackBufferMissing;
  }
  const gpu::Result eResult = m_pDevice->createRenderTargetView(m_pBackBuffer, nullptr, m_pBackBufferView);
  if (eResult != gpu::Result::Ok) {
    logNativeError("CreateRenderTargetView", eResult, m_pDevice.get());
    return DeviceResult::BackBufferViewFailed;
  }
  m_uBackBufferWidth = m_pBackBuffer->getDesc().uWidth;
  m_uBackBufferHeight = m_pBackBuffer->getDesc().uHeight;
  return DeviceResult::Ok;
}

int32_t D3D11Device::resizeBuffers(uint32_t uWidth, uint32_t uHeight) {
  if (!m_pDevice) return DeviceResult::BackBufferMissing;
  gpu::Context& context = *getContext();
  // The swap chain cannot be resized while its buffer is still referenced. The binding, the view
  // and the texture are therefore let go first, and the flush makes the context carry out the
  // unbinding.
  context.setRenderTargets(0, nullptr, nullptr);
  m_pBackBufferView.reset();
  m_pBackBuffer.reset();
  context.flush();
  const gpu::Result eResult = m_pDevice->resizeBuffers(uWidth, uHeight);
  if (eResult != gpu::Result::Ok) {
    logNativeError("ResizeBuffers", eResult, m_pDevice.get());
    // The old buffer is still the swap chain's; keep using it.
    takeBackBuffer();
    return DeviceResult::ResizeBuffersFailed;
  }
  const int32_t iResult = takeBackBuffer();
  if (iResult != DeviceResult::Ok) return iResult;
  const float arrWhite[4] = {1, 1, 1, 1};
  // The new buffer is cleared but not bound; bindBackBuffer or setRenderTargets has to run before
  // drawing to it.
  clearBackBuffer(arrWhite);
  return DeviceResult::Ok;
}

int32_t D3D11Device::setFullscreen(bool bOn) {
  // Compares with the state the device reports, not with m_bFullscreen. Without a device the state
  // reads as windowed, so asking for windowed succeeds and asking for fullscreen fails.
  if (isFullscreen() == bOn) return DeviceResult::Ok;
  const gpu::Result eResult = m_pDevice ? m_pDevice->setFullscreenState(bOn) : gpu::Result::InvalidCall;
  if (eResult != gpu::Result::Ok) {
    logNativeError("SetFullscreenState", eResult, m_pDevice.get());
    return DeviceResult::SetFullscreenFailed;
  }
  m_bFullscreen = bOn;
  return DeviceResult::Ok;
}

bool D3D11Device::isFullscreen() const {
  if (!m_pDevice) return false;
  bool bFullscreen = false;
  if (m_pDevice->getFullscreenState(bFullscreen) != gpu::Result::Ok) return false;
  return bFullscreen;
}

// The values are stored even when there is no context, and the scissor rectangle is derived from
// them, so the array must be filled before setScissorRect runs. The depth range is fixed at 0 to
// 1.
void D3D11Device::setViewport(float fX, float fY, float fWidth, float fHeight) {
  m_arrViewport[0] = fX;
  m_arrViewport[1] = fY;
  m_arrViewport[2] = fWidth;
  m_arrViewport[3] = fHeight;
  m_arrViewport[4] = 0.0f;
  m_arrViewport[5] = 1.0f;
  if (gpu::Context* pContext = getContext()) {
    const gpu::Viewport viewport{fX, fY, fWidth, fHeight, 0.0f, 1.0f};
    pContext->setViewports(1, &viewport);
  }
  setScissorRect();
}

void D3D11Device::setScissorRect() {
  m_scissor.iLeft = static_cast<int32_t>(m_arrViewport[0]);
  m_scissor.iTop = static_cast<int32_t>(m_arrViewport[1]);
  // Right and bottom are edges, not sizes, and the sum is formed before the fraction is cut off.
  // With x 10.5 and width 100.25 the rectangle runs from 10 to 110.
  m_scissor.iRight = static_cast<int32_t>(m_arrViewport[0] + m_arrViewport[2]);
  m_scissor.iBottom = static_cast<int32_t>(m_arrViewport[1] + m_arrViewport[3]);
  if (gpu::Context* pContext = getContext()) {
    const gpu::Rect rect{m_scissor.iLeft, m_scissor.iTop, m_scissor.iRight, m_scissor.iBottom};
    pContext->setScissorRects(1, &rect);
  }
}

void D3D11Device::getViewport(float arrViewport[6]) const {
  for (int i = 0; i < 6; ++i)
    arrViewport[i] = m_arrViewport[i];
}

void D3D11Device::clearBackBuffer(const float arrColor[4]) {
  if (m_pBackBufferView) getContext()->clearRenderTargetView(m_pBackBufferView.get(), arrColor);
}

void D3D11Device::bindBackBuffer() {
  if (!m_pBackBufferView) return;
  gpu::RenderTargetView* pView = m_pBackBufferView.get();
  getContext()->setRenderTargets(1, &pView, nullptr);
}

// Takes over the caller's reference. On the main thread it is dropped at once; on another thread
// it waits in the list until present or the destructor. The object itself dies only if this was
// the last reference.
void D3D11Device::releaseObject(std::shared_ptr<gpu::Object> pObject) {
  if (!pObject) return;
  if (isMainThread()) {
    pObject.reset();
    return;
  }
  std::lock_guard<std::mutex> lock(m_deferredMutex);
  m_vecDeferredReleases.push_back(std::move(pObject));
}

size_t D3D11Device::getDeferredReleaseCount() const {
  // Other threads may be adding to the list, so even reading its size needs the lock.
  std::lock_guard<std::mutex> lock(m_deferredMutex);
  return m_vecDeferredReleases.size();
}

// Needs a successfully created device, since context and device are used without a check.
int32_t D3D11Device::present() {
  {
    std::vector<std::shared_ptr<gpu::Object>> vecReleases;
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    // Empties the shared list in one step, and the parked references are then dropped on the
    // presenting thread.
    vecReleases.swap(m_vecDeferredReleases);
    vecReleases.clear();
  }
  gpu::Context& context = *getContext();
  // Nothing stays bound after a present, so the next frame has to set its targets again.
  context.setRenderTargets(0, nullptr, nullptr);
  const gpu::Result eResult = m_pDevice->present(m_uSyncInterval);
  if (eResult == gpu::Result::Ok) return DeviceResult::Ok;
  logNativeError("Present", eResult, m_pDevice.get());
  // Chooses by the removal reason, not by the result of the present call. A failure without one of
  // the listed reasons is returned as PresentFailed, and the caller can go on.
  switch (m_pDevice->getDeviceRemovedReason()) {
  case gpu::Result::InvalidCall:
    throw RigworkException("DXGI_ERROR_INVALID_CALL");
  case gpu::Result::DeviceRemoved:
    throw RigworkException("DXGI_ERROR_DEVICE_REMOVED");
  case gpu::Result::DeviceHung:
    throw RigworkException("DXGI_ERROR_DEVICE_HUNG");
  case gpu::Result::DeviceReset:
    throw RigworkException("DXGI_ERROR_DEVICE_RESET");
  case gpu::Result::DriverInternalError:
    throw RigworkException("DXGI_ERROR_DRIVER_INTERNAL_ERROR");
  default:
    return DeviceResult::PresentFailed;
  }
}

// The timer is made on first use. collect may have no finished measurement yet, in which case
// m_fGpuFrameMs keeps its last value. Nanoseconds are divided by a million, so 16600000 becomes
// 16.6 ms.
bool D3D11Device::beginGpuFrame() {
  if (!m_pDevice || !isMainThread()) return false;
  if (!m_pFrameTimer) m_pFrameTimer = std::make_unique<gpu::FrameTimer>(*m_pDevice);
  if (const std::optional<uint64_t> uNanoseconds = m_pFrameTimer->collect())
    m_fGpuFrameMs = float(double(*uNanoseconds) / 1.0e6);
  return m_pFrameTimer->begin();
}

void D3D11Device::endGpuFrame() {
  if (!m_pFrameTimer || !isMainThread()) return;
  m_pFrameTimer->end();
  // A driver that answers at once (a software one, say) shows this frame's own time.
  if (const std::optional<uint64_t> uNanoseconds = m_pFrameTimer->collect())
    m_fGpuFrameMs = float(double(*uNanoseconds) / 1.0e6);
}

// Empties the device without destroying it: m_pDevice and the context pointer remain. Fullscreen
// is left first, because a swap chain must not be released while fullscreen.
void D3D11Device::releaseStates() {
  if (m_pDevice && isFullscreen() && m_pDevice->setFullscreenState(false) != gpu::Result::Ok)
    UTILS::logError(__FILE__, __LINE__, "FAILED exit fullscreen on destroy");
  for (auto& p : m_arrBlendStates)
    p.reset();
  for (auto& p : m_arrRasterizerStates)
    p.reset();
  for (auto& p : m_arrDepthStencilStates)
    p.reset();
  releaseSamplerStates();
  ShaderCompiler::releaseShaderCache(*this);
  // These records of what is bound are reset along with clearState below, so that they do not
  // claim bindings the context has lost.
  m_pBoundInputLayout = m_pBoundVertexShader = m_pBoundPixelShader = nullptr;
  if (gpu::Context* pContext = getContext()) {
    pContext->clearState();
    pContext->flush();
  }
  m_pBackBufferView.reset();
  m_pBackBuffer.reset();
}

int32_t D3D11Device::createBuffer(const gpu::BufferDesc& desc, const void* pInitialData,
                                  std::shared_ptr<gpu::Buffer>& pBuffer) {
  // The caller is expected to pass an empty pointer, as the new buffer is written into it.
  if (pBuffer) RW_ASSERT_TEXT("*pBuffer->getResource() == nullptr");
  if (!m_pDevice) return DeviceResult::CreateBufferFailed;
  gpu::SubresourceData data;
  data.pData = pInitialData;
  data.uRowPitch = desc.uByteWidth;
  // Without initial data a null pointer is passed in place of the descriptor, and the buffer is
  // created with no contents supplied.
  const gpu::Result eResult = m_pDevice->createBuffer(desc, pInitialData ? &data : nullptr, pBuffer);
  if (eResult != gpu::Result::Ok) {
    logNativeError("CreateBuffer", eResult, m_pDevice.get());
    return DeviceResult::CreateBufferFailed;
  }
  return DeviceResult::Ok;
}

int32_t D3D11Device::createTexture2D(const gpu::Texture2DDesc& desc, bool bWithData,
                                     const gpu::SubresourceData* pData,
                                     std::shared_ptr<gpu::Texture2D>& pTexture) {
  if (!m_pDevice) return DeviceResult::CreateTexture2DFailed;
  // bWithData decides, not pData: when it is false the pointer is ignored even if set.
  const gpu::Result eResult = m_pDevice->createTexture2D(desc, bWithData ? pData : nullptr, pTexture);
  if (eResult != gpu::Result::Ok) {
    logNativeError("CreateTexture2D", eResult, m_pDevice.get());
    return DeviceResult::CreateTexture2DFailed;
  }
  return DeviceResult::Ok;
}

int32_t D3D11Device::createRenderTargetView(D3D11Resource& target,
                                            const std::shared_ptr<gpu::Texture2D>& pTexture,
                                            const gpu::RenderTargetViewDesc& desc) {
  std::shared_ptr<gpu::RenderTargetView> pView;
  const gpu::Result eResult =
      m_pDevice ? m_pDevice->createRenderTargetView(pTexture, &desc, pView) : gpu::Result::InvalidCall;
  if (eResult != gpu::Result::Ok) {
    logNativeError("CreateRenderTargetView", eResult, m_pDevice.get());
    return DeviceResult::CreateRenderTargetViewFailed;
  }
  if (pView == nullptr) RW_ASSERT_TEXT("pRenderTargetView != nullptr");
  // A target is expected to have no view yet. The new one is handed over only after creation
  // succeeded, so a failed call leaves the target untouched.
  if (target.getRenderTargetView() != nullptr) RW_ASSERT_TEXT("pResource->getRenderTargetView() == nullptr");
  target.setRenderTargetView(std::move(pView));
  return DeviceResult::Ok;
}

int32_t D3D11Device::createShaderResourceView(D3D11Resource& target,
                                              const std::shared_ptr<gpu::Texture2D>& pTexture,
                                              const gpu::ShaderResourceViewDesc& desc) {
  std::shared_ptr<gpu::ShaderResourceView> pView;
  const gpu::Result eResult =
      m_pDevice ? m_pDevice->createShaderResourceView(pTexture, &desc, pView) : gpu::Result::InvalidCall;
  if (eResult != gpu::Result::Ok) {
    logNativeError("CreateShaderResourceView", eResult, m_pDevice.get());
    return DeviceResult::CreateShaderResourceViewFailed;
  }
  if (pView == nullptr) RW_ASSERT_TEXT("pShaderResourceView != nullptr");
  if (target.getShaderResourceView() != nullptr)
    RW_ASSERT_TEXT("pResource->getShaderResourceView() == nullptr");
  target.setShaderResourceView(std::move(pView));
  return DeviceResult::Ok;
}

// Hands the view back to the caller instead of storing it in a resource. A missing texture is
// reported as InvalidArg without calling the device.
int32_t D3D11Device::createShaderResourceView(const gpu::ShaderResourceViewDesc& desc,
                                              const std::shared_ptr<gpu::Texture2D>& pTexture,
                                              std::shared_ptr<gpu::ShaderResourceView>& pView) {
  const gpu::Result eResult = m_pDevice && pTexture
                                  ? m_pDevice->createShaderResourceView(pTexture, &desc, pView)
                                  : gpu::Result::InvalidArg;
  if (eResult != gpu::Result::Ok) {
    logNativeError("CreateShaderResourceView", eResult, m_pDevice.get());
    return DeviceResult::CreateShaderResourceViewFailed;
  }
  return DeviceResult::Ok;
}

int32_t D3D11Device::createDepthStencilView(const std::shared_ptr<gpu::Texture2D>& pTexture,
                                            const gpu::DepthStencilViewDesc& desc,
                                            std::shared_ptr<gpu::DepthStencilView>& pView) {
  const gpu::Result eResult = m_pDevice && pTexture
                                  ? m_pDevice->createDepthStencilView(pTexture, &desc, pView)
                                  : gpu::Result::InvalidArg;
  if (eResult != gpu::Result::Ok) {
    logNativeError("CreateDepthStencilView", eResult, m_pDevice.get());
    return DeviceResult::CreateDepthStencilViewFailed;
  }
  return DeviceResult::Ok;
}

std::shared_ptr<gpu::InputLayout> D3D11Device::createInputLayout(const gpu::InputElementDesc* pElements,
                                                                 uint32_t uCount,
                                                                 const D3D11ShaderProgram& program) {
  std::shared_ptr<gpu::InputLayout> pLayout;
  gpu::Result eResult = gpu::Result::InvalidArg;
  // The layout is checked against the input signature in the vertex shader's bytecode, so a
  // program without that code cannot have one and ends in the failure branch with a null result.
  if (m_pDevice && program.m_pVertexCode)
    eResult = m_pDevice->createInputLayout(pElements, uCount, *program.m_pVertexCode, pLayout);
  if (eResult != gpu::Result::Ok) {
    logNativeError("CreateInputLayout", eResult, m_pDevice.get());
    RW_ASSERT_TEXT("pInputLayout");
    RW_ASSERT_TEXT("false");
    return nullptr;
  }
  return pLayout;
}

// Maps subresource 0, and the caller has to unmap it. uMapType is cast unchecked and must be a
// valid gpu::MapType value. Both outputs are optional and stay unchanged on failure.
int32_t D3D11Device::map(void** ppData, uint32_t* pRowPitch, gpu::Buffer* pBuffer, uint32_t uMapType) {
  gpu::MappedSubresource mapped;
  const gpu::Result eResult =
      m_pDevice && pBuffer ? getContext()->map(pBuffer, 0, static_cast<gpu::MapType>(uMapType), &mapped)
                           : gpu::Result::InvalidArg;
  if (eResult != gpu::Result::Ok) {
    logNativeError("Map", eResult, m_pDevice.get());
    return DeviceResult::MapFailed;
  }
  if (ppData) *ppData = mapped.pData;
  if (pRowPitch) *pRowPitch = mapped.uRowPitch;
  return DeviceResult::Ok;
}

// pResource must really be a gpu::Resource, because the cast is not checked. The null box means
// the whole subresource is replaced. Ok is returned even when there is no context.
int32_t D3D11Device::updateSubresource(const void* pData, uint32_t uRowPitch, uint32_t uDepthPitch,
                                       uint32_t uSubresource, gpu::Object* pResource) {
  if (gpu::Context* pContext = getContext())
    pContext->updateSubresource(static_cast<gpu::Resource*>(pResource), uSubresource, nullptr, pData,
                                uRowPitch, uDepthPitch);
  return DeviceResult::Ok;
}

int32_t D3D11Device::updateBufferRange(const void* pData, uint32_t uRowPitch, uint32_t uLeft, uint32_t uRight,
                                       gpu::Buffer* pBuffer) {
  if (gpu::Context* pContext = getContext()) {
    gpu::Box box;
    // The range is in bytes and excludes uRight: 64 to 128 writes 64 bytes at offsets 64 to 127.
    // pData points at the data for uLeft, not at the start of the buffer.
    box.uLeft = uLeft;
    box.uRight = uRight;
    pContext->updateSubresource(pBuffer, 0, &box, pData, uRowPitch, 0);
  }
  return DeviceResult::Ok;
}

void D3D11Device::setRenderTargets(D3D11Resource* const* ppTargets, uint32_t uCount,
                                   const D3D11Texture* pDepth, uint32_t uSlice) {
  // Only the first uCount entries are passed on (the context reads no further).
  gpu::RenderTargetView* arrViews[8];
  // Direct3D 11 binds at most 8 targets, which is also the array size. A null list gives a count
  // of 0 and allows a depth-only pass, while a null entry leaves just its own slot empty.
  uCount = ppTargets ? std::min<uint32_t>(uCount, 8) : 0;
  for (uint32_t i = 0; i < uCount; ++i)
    arrViews[i] = ppTargets[i] ? ppTargets[i]->getRenderTargetView() : nullptr;
  gpu::DepthStencilView* pDepthView = nullptr;
  if (pDepth) {
    const auto& vecViews = pDepth->getDepthStencilViews();
    // A slice outside the array, or a texture without depth views, asserts. A slice inside the
    // array but past the existing views, such as slice 2 of 4 with one view, binds no depth and
    // raises no assertion.
    if (vecViews.empty() || uSlice >= pDepth->getDescription().uArraySize)
      RW_ASSERT_TEXT("!m_pDepthStencilViews.empty() && uSubResource < m_textureDescription.uArraySize");
    else if (uSlice < vecViews.size())
      pDepthView = vecViews[uSlice].get();
  }
  if (gpu::Context* pContext = getContext()) pContext->setRenderTargets(uCount, arrViews, pDepthView);
}

} // namespace rend
