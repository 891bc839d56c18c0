#pragma once
// The front through which the frame code draws. So far: creating the device for the game window
// with the start-up result codes, the viewport, the full-screen switch and the present
// bookkeeping; binding and drawing grow here. Main thread only.
#include <cstdint>

namespace platform {
class Window;
}

namespace rend {

class D3D11Device;

// Start-up results of Renderer::init (0 success); the program entry shows a message per code.
namespace RendererResult {
enum : int32_t {
  Ok = 0,
  AdapterSearchFailed = 6,
  SdkMissing = 7,
  DeviceCreationFailed = 8,
  OutOfMemory = 9,
  FeatureLevelUnsupported = 10,
  FeatureLevel91 = 11,
  FeatureLevel92 = 12,
  FeatureLevel93 = 13,
  FeatureLevel100 = 14,
  BackBufferMissing = 15,
  BackBufferViewFailed = 16,
  Unknown = 17,
};
}

class Renderer {
public:
  Renderer();
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Creates the device and swap chain for the window; the result and its log line follow the
  // device's result.
  int32_t init(platform::Window& window, int16_t iWidth, int16_t iHeight);
  // The same on a hidden window of the device's own (tools, tests).
  int32_t initHeadless(int16_t iWidth, int16_t iHeight);
  // Maps a device result to the start-up result, logging its message.
  static int32_t resultForDevice(int32_t iDeviceResult);

  void setFullscreen(bool bOn);
  void setViewport(float fX, float fY, float fWidth, float fHeight);

  D3D11Device* getDevice() const { return m_pDevice; }

  // Called by the shell after each successful present with the calendar time in seconds.
  void onPresented(int64_t iNowSeconds);
  uint32_t getFrameCounter() const { return m_uFrameCounter; }
  int64_t getPreviousPresentTime() const { return m_iPreviousPresentTime; }
  int64_t getLastPresentTime() const { return m_iLastPresentTime; }

private:
  uint32_t m_uFrameCounter = 0;
  int64_t m_iPreviousPresentTime = 0;
  int64_t m_iLastPresentTime = 0;
  D3D11Device* m_pDevice = nullptr;
};

// Allocates the renderer the render state manager keeps; null when the allocation failed (logged).
Renderer* createRenderer();

} // namespace rend
