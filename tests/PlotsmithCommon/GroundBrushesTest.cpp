// The ground brushes: the six falloffs, the held time turned into strokes (a stroke at once, then
// one every 0.05 s whose strength counts the time it stands for), and the core's brush drag over
// the ground: the press's own frame paints nothing, the height tool raises (Ctrl lowers),
// flattens or smooths, the colour tool paints the colour as eight bits a channel (Ctrl white),
// an armed pick takes the colour under the click instead, and the release starts the next drag
// afresh.
#include "PlotsmithCommon/Brush.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"

#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ground_brushes_test {

namespace {

using plotsmith::Plotsmith;

TEST(GroundBrushes, FalloffsFromTheCentreToTheRim) {
  struct Case {
    const char* szName;
    float fCentre, fHalf, fRim;
  };
  // Weights at t = 1 (the centre), 0.5 and 0 (the rim).
  const Case cases[] = {{"Linear", 1.0f, 0.5f, 0.0f},   {"Smooth", 1.0f, 0.5f, 0.0f},
                        {"Rounded", 1.0f, 0.75f, 0.0f}, {"Sharp", 1.0f, 0.25f, 0.0f},
                        {"Solid", 1.0f, 1.0f, 1.0f},    {"Gauss", 1.1968268f, 0.388552f, 0.013296f}};
  const auto& kinds = plotsmith::brushKinds();
  ASSERT_EQ(kinds.size(), std::size(cases));
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_STREQ(kinds[i].szName, cases[i].szName);
    const plotsmith::Brush& brush = *kinds[i].pBrush;
    EXPECT_NEAR(brush.falloff(1.0f, 0.0f), cases[i].fCentre, 1e-5f) << cases[i].szName;
    EXPECT_NEAR(brush.falloff(0.5f, 0.5f), cases[i].fHalf, 5e-4f) << cases[i].szName;
    EXPECT_NEAR(brush.falloff(0.0f, 1.0f), cases[i].fRim, 1e-5f) << cases[i].szName;
  }
  EXPECT_EQ(&plotsmith::defaultBrush(), kinds[0].pBrush) << "linear is the tool record's brush";
  EXPECT_EQ(kinds[4].pBrush->falloff(std::numeric_limits<float>::quiet_NaN(), 0.0f), 1.0f);
}

// The strokes of a held brush at a steady frame rate: their count and strengths.
std::vector<float> strokes(float fDt, int iFrames, int iStrength) {
  plotsmith::StrokeTimer timer;
  std::vector<float> vecStrengths;
  for (int i = 0; i < iFrames; ++i) {
    timer.add(fDt);
    if (const float fSeconds = timer.take(); fSeconds > 0.0f)
      vecStrengths.push_back(plotsmith::strokeStrength(fSeconds, iStrength));
  }
  return vecStrengths;
}

TEST(GroundBrushes, HeldTimeBecomesStrokesEveryTwentiethOfASecond) {
  // Ten frames a second at full strength: every stroke is full (the first is limited to 1).
  for (float f : strokes(0.1f, 5, 100))
    EXPECT_FLOAT_EQ(f, 1.0f);
  EXPECT_EQ(strokes(0.1f, 5, 100).size(), 5u);
  // A hundred frames a second: a stroke at once, then every fifth frame, each of half strength.
  const std::vector<float> vecFast = strokes(0.01f, 21, 100);
  ASSERT_EQ(vecFast.size(), 5u);
  for (float f : vecFast)
    EXPECT_NEAR(f, 0.5f, 1e-5f);
  // A frame that missed several steps makes one stronger stroke; strength 0 gives strokes of none.
  EXPECT_NEAR(strokes(0.0f, 1, 50).at(0), 0.25f, 1e-6f);
  plotsmith::StrokeTimer timer;
  timer.add(0.0f);
  timer.take();
  timer.add(0.16f);
  EXPECT_NEAR(plotsmith::strokeStrength(timer.take(), 50), 0.75f, 1e-5f);
  for (float f : strokes(0.1f, 3, 0))
    EXPECT_EQ(f, 0.0f);
}

class GroundDrag : public testing::Test {
protected:
  void SetUp() override {
    m_core.m_readInputGates = [](bool& bView, bool& bNoFocus) { bView = bNoFocus = true; };
    m_core.setToolMode(0);
    // Above the middle of the one-cell tile, looking straight down at it.
    m_camera.m_fViewportWidth = 1280.0f;
    m_camera.m_fViewportHeight = 720.0f;
    m_camera.m_position = Vec3(32.0f, 32.0f, 60.0f);
    m_camera.lookAt(Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 1.0f, 0.0f));
    m_camera.stopFocus();
    m_core.setMousePosition(640.0f, 360.0f);
    m_core.m_groundPaint.iStrength = 100;
    m_core.m_groundPaint.iSize = 10;
  }
  void frame(float fDt, bool bLeft, bool bCtrl = false) {
    m_input.m_arrButtonDown[MouseButton::Left] = bLeft ? 1 : 0;
    m_input.m_arrKeyDown[VirtualKey::Control] = bCtrl ? 1 : 0;
    m_core.update(fDt, &m_input);
  }
  float middleHeight() const { return m_core.getSurface().heightAt(16, 16); }

  DirectoryManager m_directories;
  LogCapture m_log;
  EditorCamera m_camera;
  InputManager m_input;
  Plotsmith m_core{m_camera, false, 7, nullptr};
};

TEST_F(GroundDrag, ThePressPaintsNothingThenHeightRaisesAndCtrlLowers) {
  frame(0.1f, false);
  frame(0.1f, true);
  EXPECT_EQ(m_core.getBrushSteps(), 0u) << "the press's own frame does not paint";
  frame(0.1f, true);
  ASSERT_EQ(m_core.getBrushSteps(), 1u);
  EXPECT_FLOAT_EQ(m_core.getLastStroke().fStrength, 1.0f);
  EXPECT_FLOAT_EQ(m_core.getLastStroke().fRadius, 5.0f) << "the size is the diameter";
  EXPECT_NEAR(m_core.getLastStroke().fX, 32.0f, 0.1f);
  EXPECT_NEAR(middleHeight(), 1.0f, 0.05f) << "a full stroke raises the centre a metre";
  frame(0.1f, true, true);
  EXPECT_EQ(m_core.getBrushSteps(), 2u);
  EXPECT_NEAR(middleHeight(), 0.0f, 0.05f) << "Ctrl lowers";
  // Released on the frame after the next press: at most one stroke.
  frame(0.1f, false);
  frame(0.1f, true);
  frame(0.01f, true);
  frame(0.01f, false);
  EXPECT_EQ(m_core.getBrushSteps(), 3u);
  EXPECT_NEAR(m_core.getLastStroke().fStrength, 0.5f, 1e-5f) << "the new drag starts with a full step due";
}

TEST_F(GroundDrag, FlattenAndSmoothUseTheSurfacesOperations) {
  m_core.getSurface().adjustHeight(1.0f, {32.0f, 32.0f, 8.0f, 1.0f, &plotsmith::defaultBrush()});
  const float fBefore = middleHeight();
  m_core.m_groundPaint.uGroundTool = 2;
  frame(0.1f, true);
  frame(0.1f, true);
  const float fSmoothed = middleHeight();
  EXPECT_LT(fSmoothed, fBefore) << "smoothing lowers the peak";
  m_core.m_groundPaint.uGroundTool = 1;
  frame(0.1f, false);
  frame(0.1f, true);
  frame(0.1f, true);
  EXPECT_EQ(m_core.getBrushSteps(), 2u);
  EXPECT_NE(middleHeight(), fSmoothed);
  EXPECT_GT(middleHeight(), 0.0f) << "flattening to the heights around the centre leaves no hole";
}

TEST_F(GroundDrag, TheColourToolPaintsEightBitColoursAndAPickTakesTheColourUnderTheClick) {
  m_core.setToolMode(2);
  // Wide enough that the vertex under the pointer takes the whole colour.
  m_core.m_groundPaint.iSize = 400;
  m_core.m_groundPaint.vColor = Vec4(0.5f, 0.25f, 1.0f, 1.0f);
  frame(0.1f, true);
  frame(0.1f, true);
  const plotsmith::EditorTerrainSurface::ColorValue& painted = m_core.getSurface().colorAt(16, 16);
  EXPECT_NEAR(painted.r, 127.0f / 255.0f, 5e-4f) << "0.5 x 255 cut to 127";
  EXPECT_NEAR(painted.g, 63.0f / 255.0f, 5e-4f);
  frame(0.1f, false);
  // Armed, the click takes the colour and paints nothing, even while the button stays down.
  m_core.m_groundPaint.vColor = Vec4(1.0f);
  m_core.getToolState().uPickState = 0;
  frame(0.1f, true);
  frame(0.1f, true);
  EXPECT_EQ(m_core.getBrushSteps(), 1u);
  EXPECT_EQ(m_core.getToolState().uPickState, 1);
  EXPECT_NEAR(m_core.m_groundPaint.vColor.x, 127.0f / 255.0f, 5e-4f);
  frame(0.1f, false);
  EXPECT_EQ(m_core.getToolState().uPickState, 2) << "ready again once the buttons are up";
  // Ctrl paints white.
  frame(0.1f, true, true);
  frame(0.1f, true, true);
  EXPECT_NEAR(m_core.getSurface().colorAt(16, 16).r, 1.0f, 5e-4f);
}

} // namespace

} // namespace ground_brushes_test
