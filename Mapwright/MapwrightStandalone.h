#pragma once
// The Mapwright program's application object: the world editor core hosted in a window of its own.
// Over the services the tools' bootstrap started it scans the user-content folders, starts its
// workshop manager, builds the editor core, opens the world named on the command line and runs the
// frame loop until the core stops running. Closing the window asks the core to leave (which asks
// first when the world has unsaved changes); a world file dropped on the window is opened. Main
// thread only; one object per process.
#include "bootstrap/RigworkBootstrap.h"
#include "core/input/InputTarget.h"

#include <cxxopts.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SteamWorkshopManager;
class UgcBase;

namespace mw {
class Mapwright;
}

class MapwrightStandalone final : public IWindowEventReceiver, public InputTarget {
public:
  explicit MapwrightStandalone(RigworkBootstrap& bootstrap);
  ~MapwrightStandalone() override;
  MapwrightStandalone(const MapwrightStandalone&) = delete;
  MapwrightStandalone& operator=(const MapwrightStandalone&) = delete;

  // Builds the editor from the parsed command line and runs the frame loop until the editor stops.
  // False when the editor could not be built.
  bool run(const cxxopts::ParseResult& result);
  // Builds the editor: the content scan, the named content, the workshop manager, the core and the
  // world of "open". False when the core could not be made.
  bool setUp(const cxxopts::ParseResult& result);
  // Passes of the loop until the core stops running. A failed present throws.
  void runFrames();
  // One pass; false once the core stopped running (that frame was still drawn).
  bool runFrame();
  // Frees the core and the workshop manager; safe a second time.
  void tearDown();

  void onActivate(bool bActive) override;
  void onSetCursor() override;
  void onResize(uint16_t uWidth, uint16_t uHeight) override;
  void onFilesDropped(const std::vector<std::string>& vecPaths, int32_t iX, int32_t iY) override;
  // The input's events the GUI did not take go to the core, which reads them in its next frame.
  bool onKeyPressed(const InputEvent& event) override;
  bool onMousePressed(const InputEvent& event) override;
  bool onMouseReleased(const InputEvent& event) override;

  // Called in every pass after the GUI is drawn, before the present (what a person would see is in
  // the back buffer then).
  std::function<void(MapwrightStandalone&)> m_onFrameDrawn;

  mw::Mapwright* getCore() const { return m_pMapwright.get(); }
  const std::string& getWindowTitle() const { return m_sWindowTitle; }
  // The content of "ugc" the editor works on; null when none was named or it was refused.
  const std::shared_ptr<UgcBase>& getActiveContent() const { return m_pActiveContent; }
  uint64_t getRenderedFrames() const { return m_uRenderedFrames; }

private:
  void setUpContent(const cxxopts::ParseResult& result);
  void renderFrame(float fDt);
  void present();

  RigworkBootstrap& m_bootstrap;
  std::unique_ptr<mw::Mapwright> m_pMapwright;
  std::shared_ptr<SteamWorkshopManager> m_pWorkshopManager;
  std::shared_ptr<UgcBase> m_pActiveContent;
  std::string m_sWindowTitle = "Mapwright";
  std::chrono::steady_clock::time_point m_lastStamp{};
  uint64_t m_uRenderedFrames = 0;
};
