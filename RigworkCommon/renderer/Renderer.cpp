#include "renderer/Renderer.h"

#include "core/Console.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "renderer/dx11/d3d11_device.h"

namespace rend {
namespace {

void logStartupError(const char* pMessage) {
  UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + pMessage, UTILS::LogColour::Error,
                 UTILS::LogFlag::Error | UTILS::LogFlag::Render);
}

} // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() {
  delete m_pDevice;
  m_pDevice = nullptr;
}

int32_t Renderer::resultForDevice(int32_t iDeviceResult) {
  switch (iDeviceResult) {
  case DeviceResult::Ok:
    UTILS::logText("Dx11 device created", UTILS::LogColour::Progress, UTILS::LogFlag::Render);
    return RendererResult::Ok;
  case DeviceResult::FactoryFailed:
    logStartupError("Adapter search failed");
    return RendererResult::AdapterSearchFailed;
  case DeviceResult::SdkComponentMissing:
    logStartupError("DirectX SDK missing");
    return RendererResult::SdkMissing;
  case DeviceResult::CreationFailed:
    logStartupError("Device creation failed");
    return RendererResult::DeviceCreationFailed;
  case DeviceResult::OutOfMemory:
    logStartupError("Device creation failed (Out of memory)");
    return RendererResult::OutOfMemory;
  case DeviceResult::Unsupported:
    logStartupError("Device creation failed (Feature level unsupported)");
    return RendererResult::FeatureLevelUnsupported;
  case DeviceResult::UnsupportedLevel91:
    return RendererResult::FeatureLevel91;
  case DeviceResult::UnsupportedLevel92:
    return RendererResult::FeatureLevel92;
  case DeviceResult::UnsupportedLevel93:
    return RendererResult::FeatureLevel93;
  case DeviceResult::UnsupportedLevel100:
    return RendererResult::FeatureLevel100;
  case DeviceResult::BackBufferMissing:
    logStartupError("Aquiring Backbuffer failed");
    return RendererResult::BackBufferMissing;
  case DeviceResult::BackBufferViewFailed:
    logStartupError("Creating backbuffer rendertarget failed");
    return RendererResult::BackBufferViewFailed;
  default:
    logStartupError("FAULTY ERROR ON CREATING DEVICE! SHUTDOWN");
    return RendererResult::Unknown;
  }
}

int32_t Renderer::init(platform::Window& window, int16_t iWidth, int16_t iHeight) {
  if (!m_pDevice) m_pDevice = RW_NEW(D3D11Device);
  if (!m_pDevice) return resultForDevice(DeviceResult::OutOfMemory);
  return resultForDevice(m_pDevice->create(window, iWidth, iHeight));
}

int32_t Renderer::initHeadless(int16_t iWidth, int16_t iHeight) {
  if (!m_pDevice) m_pDevice = RW_NEW(D3D11Device);
  if (!m_pDevice) return resultForDevice(DeviceResult::OutOfMemory);
  return resultForDevice(m_pDevice->createHeadless(iWidth, iHeight));
}

void Renderer::setFullscreen(bool bOn) {
  if (!m_pDevice) return;
  const int32_t iResult = m_pDevice->setFullscreen(bOn);
  if (iResult != DeviceResult::Ok)
    RW_LOG_ERROR("Failed to set renderer fullscreen state to: ", bOn ? "TRUE" : "FALSE", " code: ", iResult);
}

void Renderer::setViewport(float fX, float fY, float fWidth, float fHeight) {
  if (m_pDevice) m_pDevice->setViewport(fX, fY, fWidth, fHeight);
}

void Renderer::onPresented(int64_t iNowSeconds) {
  ++m_uFrameCounter;
  m_iPreviousPresentTime = m_iLastPresentTime;
  m_iLastPresentTime = iNowSeconds;
}

Renderer* createRenderer() { return RW_NEW(Renderer); }

} // namespace rend
