// Frames per second of the game's menu state (window pump, input, state update, GUI draw, present)
// against the least a frame can cost on the same window system and driver: an SDL window whose
// OpenGL 4.5 context only clears and swaps. Run on SDL's offscreen driver (or Xvfb); compare the
// two "fps" counters. BM_IdleScreenCores: the processor time the whole program takes while a player
// reads the main menu (/0) or has paused a creative game alone (/1), with the default settings and
// the window focused, as cores busy ("cores", the process's CPU time over the wall time of five
// seconds, after two settling seconds; goal at most 0.5); run with GALLIUM_NOOP=1 GALLIUM_THREAD=0
// for the program's own work, without it for the software rasteriser's drawing as well (goal at
// most one core). The second argument 1 is the baseline: every frame drawn, as before the resting
// screen's idle draw pace ("frame_ms" is the interval of the frames drawn).
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/Rigwork.h"

#include "BenchGlWindow.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void useOffscreenDriverByDefault() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

void BM_MenuStateFrames(benchmark::State& state) {
  useOffscreenDriverByDefault();
  const fs::path root = fs::temp_directory_path() / ("rigwork-bench-game-" + std::to_string(::getpid()));
  fs::create_directories(root / "user" / "User" / "DefaultUser");
  // The highest cap the loop allows, so that the pacing does not hide the cost of a frame.
  std::ofstream(root / "user" / "User" / "DefaultUser" / "settings.json") << "{ \"FrameRateCap\" : 1000 }";
  setenv("RIGWORK_USER_DIR", (root / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (root / "logs").c_str(), 1);
  if (std::getenv("RIGWORK_INSTALL_DIR") == nullptr) setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);

  int64_t iFrames = 0;
  int iWarmUp = 0;
  bool bStarted = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (game.getCurrentStateType() != GameStateType::Menu) return;
    if (iWarmUp < 10) { // the font and the layout are built on the first frames
      ++iWarmUp;
      return;
    }
    // Each benchmark iteration is one menu frame.
    if (!bStarted)
      bStarted = true;
    else
      ++iFrames;
    if (!state.KeepRunning()) game.getWindow()->postQuit();
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  runGameProgram(2, arrArgs, hooks);
  state.counters["fps"] = benchmark::Counter(double(iFrames), benchmark::Counter::kIsRate);
  std::error_code error;
  fs::remove_all(root, error);
}
BENCHMARK(BM_MenuStateFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

void BM_ClearAndSwapBaseline(benchmark::State& state) {
  useOffscreenDriverByDefault();
  BenchGlWindow window(state, "Boltvale", 1280, 720, 0);
  if (!window.isOpen()) return;
  SDL_Window* pWindow = window.getWindow();
  int64_t iFrames = 0;
  for (auto _ : state) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glViewport(0, 0, 1280, 720);
    glClearColor(0.25f, 0.25f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(pWindow);
    // Waits for the frame, as a presented frame is waited for by the next one.
    glFinish();
    ++iFrames;
  }
  state.counters["fps"] = benchmark::Counter(double(iFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndSwapBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

double processSeconds() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

void pushToWindow(SDL_Event event) {
  event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&event);
}

// The offscreen window never gets the focus on its own; a player's window has it.
void focusWindow() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  pushToWindow(event);
}

void tapEscape() {
  for (const bool bDown : {true, false}) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    pushToWindow(event);
  }
}

void BM_IdleScreenCores(benchmark::State& state) {
  useOffscreenDriverByDefault();
  const bool bPause = state.range(0) == 1;
  // /x/1: the baseline, every frame of the screen drawn as before the idle draw pace.
  if (state.range(1) == 1)
    setenv("RIGWORK_DRAW_EVERY_FRAME", "1", 1);
  else
    unsetenv("RIGWORK_DRAW_EVERY_FRAME");
  const fs::path root = fs::temp_directory_path() / ("rigwork-bench-idle-" + std::to_string(::getpid()));
  fs::create_directories(root / "user");
  // The default settings: a new user folder.
  setenv("RIGWORK_USER_DIR", (root / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (root / "logs").c_str(), 1);
  if (std::getenv("RIGWORK_INSTALL_DIR") == nullptr) setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);

  using Clock = std::chrono::steady_clock;
  enum class Step { Menu, Loading, Playing, Settling, Measuring, Done } eStep = Step::Menu;
  Clock::time_point stepStart = Clock::now();
  double dCpuStart = 0.0, dCores = -1.0, dInterval = 0.0;
  int64_t iFrames = 0;
  uint64_t uUndrawnStart = 0, uUndrawn = 0;
  bool bEscaped = false;
  std::string sFailed;
  auto next = [&](Step e) {
    eStep = e;
    stepStart = Clock::now();
  };
  auto secondsInStep = [&] { return std::chrono::duration<double>(Clock::now() - stepStart).count(); };
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (eStep != Step::Done && secondsInStep() > 120.0) {
      sFailed = "the program did not reach the screen";
      game.getWindow()->postQuit();
      next(Step::Done);
    }
    const bool bLoading = game.getLoadingScreen() != nullptr && game.getLoadingScreen()->isShown();
    switch (eStep) {
    case Step::Menu:
      if (game.getCurrentStateType() != GameStateType::Menu || bLoading) return;
      focusWindow();
      if (!bPause) {
        next(Step::Settling);
        return;
      }
      if (auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get())) pMenu->startNewCreativeGame();
      next(Step::Loading);
      return;
    case Step::Loading:
      if (game.getCurrentStateType() != GameStateType::Game || bLoading || g_rigworkMyPlayer == nullptr ||
          g_rigworkMyPlayer->getCharacterId() < 0)
        return;
      focusWindow();
      next(Step::Playing);
      return;
    case Step::Playing:
      // Escape once the world has been played a while; the menu opens when the key is read.
      if (g_rigworkInGameGuiManager && g_rigworkInGameGuiManager->getPauseMenu().isOpen()) {
        next(Step::Settling);
        return;
      }
      if (secondsInStep() >= 2.0 && !bEscaped) {
        tapEscape();
        bEscaped = true;
      }
      return;
    case Step::Settling:
      if (bPause && !(g_rigworkInGameGuiManager && g_rigworkInGameGuiManager->getPauseMenu().isOpen())) {
        sFailed = "the pause menu closed again";
        game.getWindow()->postQuit();
        next(Step::Done);
        return;
      }
      if (secondsInStep() < 2.0) return;
      dCpuStart = processSeconds();
      iFrames = 0;
      uUndrawnStart = game.getUndrawnFrames();
      next(Step::Measuring);
      return;
    case Step::Measuring: {
      ++iFrames;
      const double dWall = secondsInStep();
      if (dWall < 5.0) return;
      dCores = (processSeconds() - dCpuStart) / dWall;
      dInterval = dWall / double(iFrames);
      uUndrawn = game.getUndrawnFrames() - uUndrawnStart;
      next(Step::Done);
      game.getWindow()->postQuit();
      return;
    }
    case Step::Done:
      return;
    }
  };
  for (auto _ : state) {
    const char* arrArgs[] = {"Boltvale", "-window"};
    runGameProgram(2, arrArgs, hooks);
  }
  unsetenv("RIGWORK_DRAW_EVERY_FRAME");
  std::error_code error;
  fs::remove_all(root, error);
  if (dCores < 0.0) return state.SkipWithError(sFailed.empty() ? "no figure" : sFailed.c_str());
  state.counters["cores"] = dCores;
  state.counters["frame_ms"] = dInterval * 1000.0;
  // The frames that ran without being drawn, a second.
  state.counters["undrawn_per_s"] = double(uUndrawn) * 1e-3 / (dInterval * double(iFrames) * 1e-3);
}
BENCHMARK(BM_IdleScreenCores)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
