#pragma once
// The Plotsmith program's application object: the tile editor core hosted in a window of its own.
// It starts the engine services through the tools' bootstrap, adds what the editor needs beyond
// them (the user-content folders, the workshop manager, the camera, the editor core and its
// statistics box), then either runs the frame loop until the window closes or the editor asks to
// quit, or runs the batch over a list of tiles without drawing a frame, and shuts everything down
// in the reverse order. Main thread only; one object per process.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/PlotsmithHost.h"
#include "PlotsmithCommon/StatisticsOverlay.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/input/InputTarget.h"
#include "renderer/FrameSettings.h"

#include <cxxopts.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class SteamWorkshopManager;
class UgcBase;

namespace plotsmith {
class Plotsmith;
}

// The frame loop's statistics: frames and time since the shown values were last taken, and the
// summed render times of those frames. The shown values stay 0 until the first full second.
struct FrameStatistics {
  uint32_t uFrames = 0;
  float fSeconds = 0.0f;
  float fCpuMsSum = 0.0f;
  float fGpuMsSum = 0.0f;
  int32_t iShownFps = 0;
  float fShownCpuMs = 0.0f;
  float fShownGpuMs = 0.0f;

  // A frame began dt seconds after the one before.
  void beginFrame(float fDt);
  void addRenderTimes(float fCpuMs, float fGpuMs) {
    fCpuMsSum += fCpuMs;
    fGpuMsSum += fGpuMs;
  }
};

class PlotsmithStandalone final : public InputTarget, public IWindowEventReceiver {
public:
  // The least time between two frames while the window is in front, and while it is not.
  static constexpr float kFrontFrameTime = 0.001f;
  static constexpr float kBackFrameTime = 0.1f;

  PlotsmithStandalone();
  ~PlotsmithStandalone() override;
  PlotsmithStandalone(const PlotsmithStandalone&) = delete;
  PlotsmithStandalone& operator=(const PlotsmithStandalone&) = delete;

  // The whole run of the parsed command line; the process's exit code.
  int run(const cxxopts::ParseResult& result);

  // Starts every service; false when one that is needed did not start (what was made stays for
  // shutDown).
  bool setUp(const cxxopts::ParseResult& result, bool bBatch);
  // Opens a tile (a file-system path inside a data root, or a data path) and turns the camera to
  // look at it; false when the path or the file is refused (the core says why, in the window and
  // the log, and keeps its document).
  bool openTile(const std::string& sPath);
  // Passes of the loop until the window closes or the editor quits. A failed present throws.
  void runFrames();
  // One pass; false when the loop ends.
  bool runFrame();
  void resize(uint32_t uWidth, uint32_t uHeight);
  // Tears the services down; safe after a failed set-up and a second time.
  void shutDown();

  // Called in every rendered frame after the GUI is drawn, before it is presented (what a person
  // would see is in the back buffer then).
  std::function<void(PlotsmithStandalone&)> m_onFrameDrawn;
  // Called in every frame drawn while a modal question waits for its answer (the editor stands
  // still then: m_onFrameDrawn is not called).
  std::function<void(PlotsmithStandalone&)> m_onModalFrameDrawn;
  // One frame while a modal question is shown: window messages, input to the pop-ups alone, the
  // pop-ups and the GUI drawn; false once the window goes.
  bool runModalFrame();

  plotsmith::Plotsmith* getCore() const { return m_host.get(); }
  EditorCamera& getCamera() { return m_camera; }
  plotsmith::StatisticsOverlay& getOverlay() { return m_overlay; }
  const FrameStatistics& getStatistics() const { return m_statistics; }
  RigworkBootstrap& getBootstrap() { return m_bootstrap; }
  const std::string& getWindowTitle() const { return m_sWindowTitle; }
  int32_t getFieldOfView() const { return m_iFov; }
  uint64_t getRenderedFrames() const { return m_uRenderedFrames; }
  bool isSetUp() const { return m_bSetUp; }

  // The view's input, as the GUI left it.
  bool onKeyPressed(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  bool onMousePressed(const InputEvent& event) override;
  bool onMouseReleased(const InputEvent& event) override;
  bool onMouseMoved(const InputEvent& event) override;
  bool onMouseWheel(const InputEvent& event) override;

  // The window's events.
  void onActivate(bool bActive) override;
  void onResize(uint16_t uWidth, uint16_t uHeight) override;

private:
  void setUpContent(const cxxopts::ParseResult& result);
  void setUpCamera(uint32_t uWidth, uint32_t uHeight);
  void renderFrame(float fDt);
  void present();

  RigworkBootstrap m_bootstrap;
  int32_t m_iFov = 45;
  EditorCamera m_camera;
  FrameSettings m_frameSettings;
  std::shared_ptr<SteamWorkshopManager> m_pSteamWorkshopManager;
  // The content "--ugc" opens: the editor edits it (its data roots, tiles, blueprints and prefabs).
  std::shared_ptr<UgcBase> m_pRunningContent;
  plotsmith::PlotsmithHost m_host;
  // The voxel terrain's buffers are registered (not for the batch, which draws nothing).
  bool m_bVoxelTerrain = false;
  plotsmith::StatisticsOverlay m_overlay;
  bool m_bSetUp = false;
  // The system pointer is hidden while the camera turns.
  bool m_bCursorHidden = false;
  bool m_bRunSteamCallbacks = false;
  std::string m_sWindowTitle = "Plotsmith";
  std::chrono::steady_clock::time_point m_lastFrameTime{};
  FrameStatistics m_statistics;
  uint64_t m_uRenderedFrames = 0;
};
