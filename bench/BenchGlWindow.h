#pragma once
// The bare window of the benchmarks' raw baselines: SDL's video subsystem, a window of the given
// size and an OpenGL 4.5 core context on it, made current, swap interval 0; closed again in
// reverse order by the destructor. SDL's offscreen driver unless SDL_VIDEODRIVER names another.
// A window that cannot be made marks the benchmark skipped with SDL's error.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

class BenchGlWindow {
public:
  BenchGlWindow(benchmark::State& state, const char* szTitle, int iWidth, int iHeight, uint32_t uFlags) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError(SDL_GetError());
      return;
    }
    m_bVideo = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    m_pWindow = SDL_CreateWindow(szTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, iWidth, iHeight,
                                 SDL_WINDOW_OPENGL | uFlags);
    m_context = m_pWindow != nullptr ? SDL_GL_CreateContext(m_pWindow) : nullptr;
    if (m_context == nullptr) {
      state.SkipWithError(SDL_GetError());
      return;
    }
    SDL_GL_SetSwapInterval(0);
  }
  ~BenchGlWindow() {
    if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
    if (m_pWindow != nullptr) SDL_DestroyWindow(m_pWindow);
    if (m_bVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  BenchGlWindow(const BenchGlWindow&) = delete;
  BenchGlWindow& operator=(const BenchGlWindow&) = delete;

  bool isOpen() const { return m_context != nullptr; }
  SDL_Window* getWindow() const { return m_pWindow; }

private:
  SDL_Window* m_pWindow = nullptr;
  SDL_GLContext m_context = nullptr;
  bool m_bVideo = false;
};
