// The Plotsmith program's camera turned by a right-button drag through its real window on the
// offscreen video driver: the hand's moves are the system pointer's (SDL's warp, which the driver
// turns into pointer motion), held inside the window as a real pointer is. The editor puts the
// pointer back where the drag began every frame, so the camera turns on for as long as the hand
// moves; the pointer is hidden while it turns and shown after; sounds are heard from the camera.
#include "Boltvale/program/MenuDriver.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "effect/AudioEvent.h"
#include "effect/AudioManager.h"

#include <MyGUI.h>
#include <SDL.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace plotsmith_camera_turn_test {

namespace {

using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

class PlotsmithCameraTurn : public plotsmith_driver::ProgramSteps {};

constexpr int kHandSteps = 40;
constexpr int kHandStepPixels = 60;

SDL_Window* programWindow() { return SDL_GL_GetCurrentWindow(); }

// The camera's heading about the world's up axis, in radians.
float heading(const EditorCamera& camera) {
  const Vec3 forward = camera.getForward();
  return std::atan2(forward.y, forward.x);
}

// The turn from one heading to the next, the short way round.
float turnBetween(float fFrom, float fTo) {
  float fTurn = fTo - fFrom;
  while (fTurn > 3.14159265f)
    fTurn -= 6.2831853f;
  while (fTurn < -3.14159265f)
    fTurn += 6.2831853f;
  return fTurn;
}

bool near(const Vec3& a, const Vec3& b) { return glm::distance(a, b) < 1e-4f; }

TEST_F(PlotsmithCameraTurn, ARightDragTurnsOnPastTheWindowEdgeWithThePointerHeldAndHidden) {
  // The program has no sound of its own; one made here is the one the editor must hear from.
  AudioManager audio;
  int iWidth = 0, iHeight = 0, iAnchorX = 0, iAnchorY = 0;
  int iHandStep = 0;
  uint64_t uActedFrame = 0;
  float fLastHeading = 0.0f, fTurned = 0.0f;
  int iHiddenSteps = 0, iHeldSteps = 0;
  bool bShownAfter = false, bHeardFromTheCamera = false;
  std::string sListener;
  // A step that waits a few frames after the one before it acted, so its event has been taken.
  const auto framesPassed = [&](PlotsmithStandalone& app) {
    return app.getRenderedFrames() >= uActedFrame + 3;
  };
  const auto acted = [&](PlotsmithStandalone& app) { uActedFrame = app.getRenderedFrames(); };

  // The display: wherever the system pointer was put (by the hand, or by the program's warp), the
  // window hears of it as a move, as a desktop's window does. The offscreen driver keeps the
  // pointer where it is put but tells the window nothing. True when it told the window this frame.
  int iToldX = -1, iToldY = -1;
  const auto display = [&](PlotsmithStandalone& app) {
    int iX = 0, iY = 0;
    SDL_GetMouseState(&iX, &iY);
    if (iX == iToldX && iY == iToldY) return false;
    menu_driver::moveTo(iX, iY);
    iToldX = iX, iToldY = iY;
    acted(app);
    return true;
  };
  // The hand moves right: the pointer goes on from where it stands, up to the window's last pixel.
  const auto moveHand = [&](PlotsmithStandalone& app) {
    int iX = 0, iY = 0;
    SDL_GetMouseState(&iX, &iY);
    SDL_WarpMouseInWindow(programWindow(), std::min(iX + kHandStepPixels, iWidth - 1), iY);
    display(app);
  };
  const auto handStepDone = [&](PlotsmithStandalone& app) {
    if (display(app) || !framesPassed(app)) return false;
    const float fHeading = heading(app.getCamera());
    fTurned += std::fabs(turnBetween(fLastHeading, fHeading));
    fLastHeading = fHeading;
    int iX = 0, iY = 0;
    SDL_GetMouseState(&iX, &iY);
    iHeldSteps += iX == iAnchorX && iY == iAnchorY ? 1 : 0;
    iHiddenSteps += SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE ? 1 : 0;
    return true;
  };

  std::vector<Step> vecSteps = {
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         takeShell(app);
         SDL_GetWindowSize(programWindow(), &iWidth, &iHeight);
         EditorCamera& camera = app.getCamera();
         camera.stopFocus();
         camera.m_position = Vec3(32.0f, -20.0f, 30.0f);
         camera.lookAt(Vec3(0.0f, 1.0f, -0.5f), Vec3(0.0f, 0.0f, 1.0f));
         // The hand puts the pointer on the view, a little right of its middle.
         iAnchorX = iWidth / 2 + 40;
         iAnchorY = iHeight / 2;
         SDL_WarpMouseInWindow(programWindow(), iAnchorX, iAnchorY);
         display(app);
       }},
      {"the pointer on the view", framesPassed,
       [&](PlotsmithStandalone& app) {
         ASSERT_FALSE(app.getCamera().isFlying());
         const MyGUI::Widget* pUnder = MyGUI::InputManager::getInstance().getMouseFocusWidget();
         ASSERT_EQ(pUnder, nullptr) << "under the pointer: " << pUnder->getName();
         int iX = 0, iY = 0;
         SDL_GetMouseState(&iX, &iY);
         ASSERT_EQ(iX, iAnchorX);
         EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "the pointer shows before the drag";
         menu_driver::button(iAnchorX, iAnchorY, true, SDL_BUTTON_RIGHT);
       }},
      {"the camera turning", [](PlotsmithStandalone& app) { return app.getCamera().isFlying(); },
       [&](PlotsmithStandalone& app) {
         fLastHeading = heading(app.getCamera());
         moveHand(app);
       }},
  };
  for (int i = 0; i < kHandSteps; ++i)
    vecSteps.push_back({"a step of the hand", handStepDone, [&](PlotsmithStandalone& app) {
                          ++iHandStep;
                          if (iHandStep < kHandSteps)
                            moveHand(app);
                          else {
                            menu_driver::button(iAnchorX, iAnchorY, false, SDL_BUTTON_RIGHT);
                            acted(app);
                          }
                        }});
  vecSteps.push_back({"the drag over",
                      [&](PlotsmithStandalone& app) {
                        return !display(app) && framesPassed(app) && !app.getCamera().isFlying();
                      },
                      [&](PlotsmithStandalone& app) {
                        bShownAfter = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
                        const EditorCamera& camera = app.getCamera();
                        const AudioAttributes& listener = audio.getListenerAttributes();
                        const AudioAttributes& player = audio.getPlayerAttributes();
                        bHeardFromTheCamera = near(listener.position, toAudioOrder(camera.m_position)) &&
                                              near(listener.forward, toAudioOrder(camera.getForward())) &&
                                              near(listener.up, toAudioOrder(camera.getUp())) &&
                                              listener.velocity == Vec3(0.0f) && player == listener;
                        sListener =
                            "listener at " + std::to_string(listener.position.x) + ", " +
                            std::to_string(listener.position.y) + ", " + std::to_string(listener.position.z) +
                            " facing " + std::to_string(listener.forward.x) + ", " +
                            std::to_string(listener.forward.y) + ", " + std::to_string(listener.forward.z);
                      }});
  runSteps(vecSteps);

  // Every step of the hand turns the camera by its 60 pixels, far past what the pointer's way to
  // the window's edge would give.
  const float fWanted = 0.9f * float(kHandSteps * kHandStepPixels) * EditorCamera::kTurnPerPixel;
  const float fToTheEdge = float(iWidth - iAnchorX) * EditorCamera::kTurnPerPixel;
  EXPECT_GT(fTurned, fWanted) << "turned " << fTurned << " radians; the window's edge stops a turn at "
                              << fToTheEdge;
  EXPECT_GT(fWanted, fToTheEdge);
  EXPECT_EQ(iHeldSteps, kHandSteps) << "the pointer stands where the drag began after each step";
  EXPECT_EQ(iHiddenSteps, kHandSteps) << "the pointer is hidden while the camera turns";
  EXPECT_TRUE(bShownAfter) << "the pointer shows again once the button is released";
  EXPECT_TRUE(bHeardFromTheCamera) << sListener;
}

} // namespace

} // namespace plotsmith_camera_turn_test
