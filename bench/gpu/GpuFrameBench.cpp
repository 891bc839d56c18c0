// Frames per second of an empty frame at the game window's size: the raw SDL + GL clear-and-swap
// loop is the baseline, next to the same frame through our device (clear the back buffer, present,
// which blits it to the window). The program's menu frames are compared with the baseline later.
// Runs on the offscreen driver unless SDL_VIDEODRIVER says otherwise.
#include "core/Console.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Window.h"
#include "renderer/dx11/d3d11_device.h"

#include "BenchGlWindow.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

void useOffscreenByDefault() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

void BM_RawClearAndSwap(benchmark::State& state) {
  BenchGlWindow window(state, "bench", kWidth, kHeight, SDL_WINDOW_HIDDEN);
  if (!window.isOpen()) return;
  SDL_Window* pWindow = window.getWindow();
  float fShade = 0.0f;
  for (auto _ : state) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    fShade = fShade > 1.0f ? 0.0f : fShade + 0.01f;
    glClearColor(fShade, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(pWindow);
    // Waits for the frame, as a presented frame is waited for by the next one.
    glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawClearAndSwap)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_DeviceClearAndPresent(benchmark::State& state) {
  useOffscreenByDefault();
  UTILS::Console console(0u, 0u, 0u);
  platform::WindowDesc desc;
  desc.bHidden = true;
  std::unique_ptr<platform::Window> pWindow = platform::Window::create(desc);
  if (!pWindow) {
    state.SkipWithError("no window");
    return;
  }
  {
    rend::D3D11Device device;
    if (device.create(*pWindow, kWidth, kHeight) != rend::DeviceResult::Ok) {
      state.SkipWithError("no device");
      return;
    }
    float fShade = 0.0f;
    for (auto _ : state) {
      pWindow->pumpMessages();
      fShade = fShade > 1.0f ? 0.0f : fShade + 0.01f;
      const float arrColor[4] = {fShade, 0.2f, 0.3f, 1.0f};
      device.clearBackBuffer(arrColor);
      device.bindBackBuffer();
      device.present();
      glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  }
}
BENCHMARK(BM_DeviceClearAndPresent)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace
