// The statistics box writes its text again only when something it shows changed; every change of
// a figure or a point is in the text of the frame it happened in, and a box shown again after
// being hidden has its text back.
#include "PlotsmithCommon/StatisticsOverlay.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

struct Figures {
  int32_t iFps = 60;
  float fCpuMs = 2.5f, fGpuMs = 0.0f;
};

TEST(StatisticsOverlayFrames, EveryChangeShownIsInThatFramesText) {
  LogCapture log;
  AssertCapture asserts;
  EditorCamera camera;
  plotsmith::Plotsmith core{camera, false, 0, nullptr};
  struct Case {
    const char* szChange;
    std::function<void(Figures&, EditorCamera&, plotsmith::StatisticsOverlay&)> change;
  };
  const Case arrCases[] = {
      {"nothing", [](Figures&, EditorCamera&, auto&) {}},
      {"the frames a second", [](Figures& f, EditorCamera&, auto&) { f.iFps = 59; }},
      {"the CPU time", [](Figures& f, EditorCamera&, auto&) { f.fCpuMs = 3.25f; }},
      {"the GPU time", [](Figures& f, EditorCamera&, auto&) { f.fGpuMs = 1.5f; }},
      {"the camera moved", [](Figures&, EditorCamera& c, auto&) { c.m_position = Vec3(4.0f, -7.0f, 12.0f); }},
      {"hidden and shown again",
       [](Figures&, EditorCamera&, plotsmith::StatisticsOverlay& overlay) {
         overlay.setHidden(true);
         overlay.setHidden(false);
       }},
      {"hidden through a frame and shown again",
       [&core](Figures& f, EditorCamera&, plotsmith::StatisticsOverlay& overlay) {
         overlay.setHidden(true);
         overlay.update(core, f.iFps, f.fCpuMs, f.fGpuMs);
         overlay.setHidden(false);
       }},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szChange);
    camera.m_position = Vec3(1.0f, 2.0f, 3.0f);
    plotsmith::StatisticsOverlay overlay;
    Figures figures;
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    c.change(figures, camera, overlay);
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    const Vec3 vCursor = plotsmith::StatisticsOverlay::cursorPoint(core, 0.0f, 0.0f);
    EXPECT_EQ(overlay.getText(),
              plotsmith::StatisticsOverlay::buildText(figures.iFps, figures.fCpuMs, figures.fGpuMs,
                                                      camera.m_position, vCursor, std::nullopt));
  }
}

} // namespace
