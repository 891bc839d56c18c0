// The main menu stands over the menu scene drawn in 3D: the frame read back from the real window
// shows the sky above the scene's horizon, the tile's meadow below it, both menu characters in their
// garments' colours and the block of the user's menu blueprint where the scene camera's projection
// puts them; the play character waves through its animation and the scene's campfire burns with
// its particles. The character screen
// moves the camera to the customisation character, turns it by a drag over the area right of the screen's
// middle and dresses it anew when the body type changes; the pixels follow each change.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/CharacterCustomizationMenu.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuScene.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "effect/ParticleSystemManager.h"

#include "Boltvale/program/MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace menu_scene_program_test {

namespace {

namespace drive = menu_driver;

using Pixel = std::array<int, 3>;
bool isSky(const Pixel& p) { return p[2] > p[0] + 40 && p[2] > p[1] + 20; }
bool isGround(const Pixel& p) { return p[1] > p[0] + 8 && p[1] > p[2] + 20 && p[1] < 120; }
bool isWhite(const Pixel& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool isRed(const Pixel& p) { return p[0] > 150 && p[1] < 110 && p[2] < 110; }
bool isBlue(const Pixel& p) { return p[2] > 110 && p[2] > p[0] + 50 && p[2] > p[1] + 50; }
bool isGreen(const Pixel& p) { return p[1] > 110 && p[1] > p[0] + 50 && p[1] > p[2] + 50; }
// The default shirt's red and the trousers' dark grey, lit.
bool isShirt(const Pixel& p) { return p[0] > 150 && p[1] < 110 && p[2] < 110; }
bool isTrousers(const Pixel& p) {
  return p[0] > 40 && p[0] < 170 && std::abs(p[0] - p[1]) < 20 && std::abs(p[2] - p[1]) < 25;
}
// The campfire's flames drawn over the meadow: bright, warm, little blue.
bool isFlame(const Pixel& p) { return p[0] > 200 && p[1] > 90 && p[2] < 140 && p[0] > p[2] + 100; }

struct Frame;
void keepShot(const Frame& frame, const std::string& sName);

struct Frame {
  std::vector<uint8_t> vecPixels;
  int iWidth = 0, iHeight = 0;
  Mat4 view, projection;

  Pixel at(int x, int y) const {
    const uint8_t* p = &vecPixels[(size_t(y) * size_t(iWidth) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  // The share of the sampled pixels of the box that pass the test.
  double share(int x0, int y0, int x1, int y1, bool (*test)(const Pixel&)) const {
    int n = 0, k = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, iHeight); y += 3)
      for (int x = std::max(x0, 0); x < std::min(x1, iWidth); x += 3) {
        ++n;
        k += test(at(x, y)) ? 1 : 0;
      }
    return n ? double(k) / n : 0.0;
  }
  // Where the camera of the frame shows a world point (pixels, top row 0).
  glm::vec2 project(const Vec3& point) const {
    const glm::vec4 clip = glm::mat4(projection) * glm::mat4(view) * glm::vec4(glm::vec3(point), 1.0f);
    const glm::vec2 ndc(clip.x / clip.w, clip.y / clip.w);
    return {(ndc.x * 0.5f + 0.5f) * float(iWidth), (0.5f - ndc.y * 0.5f) * float(iHeight)};
  }
};

// The frame as a picture of the run, when the runner asks for them.
void keepShot(const Frame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || frame.vecPixels.empty()) return;
  std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << frame.iWidth << " " << frame.iHeight << "\n255\n";
  for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
}

class MenuSceneProgram : public testing::Test {
protected:
  void SetUp() override {
    // The menu's own frame rate is checked: the game's default cap.
    ASSERT_FALSE(useTestFolders(m_user.path(), TestFrameRate::GameDefault).empty())
        << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }

  int runWith(const std::function<void(Rigwork&)>& onFrame) {
    GameProgramHooks hooks;
    int iFrames = 0;
    hooks.onFrame = [&](Rigwork& game) {
      if (++iFrames == 4000) game.getWindow()->postQuit();
      onFrame(game);
    };
    const char* arrArgs[] = {"Boltvale", "-window"};
    const int iResult = runGameProgram(2, arrArgs, hooks);
    m_sLog = readAll(g_sLogFilePath);
    return iResult;
  }

  static MenuState* menuOf(Rigwork& game) {
    if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown())
      return nullptr;
    return dynamic_cast<MenuState*>(game.getCurrentState().get());
  }

  static void capture(Rigwork& game, MenuState& menu, Frame& out) {
    out.iWidth = int(game.getRenderDevice()->getBackBufferWidth());
    out.iHeight = int(game.getRenderDevice()->getBackBufferHeight());
    out.view = menu.getViewMatrix();
    out.projection = menu.getProjectionMatrix();
    ASSERT_TRUE(game.getRenderDevice()->readBackBuffer(out.vecPixels));
  }

  // The shipped figure is authored 1.9 m tall and drawn at its capsule's 1.4 m: heights on it are
  // the authored ones at that scale.
  static constexpr float kFigure = 1.4f / 1.9f;
  static constexpr float kChest = 1.15f * kFigure, kHips = 0.9f * kFigure;

  // The share of the shirt's pixels in a small box around the projected middle of a character's
  // chest (kChest; the trousers at the hips, kHips).
  static double characterShare(const Frame& frame, const Vec3& feet, int iHalf, float fHeight = kChest,
                               bool (*test)(const Pixel&) = isShirt) {
    const glm::vec2 c = frame.project(feet + Vec3(0.0f, 0.0f, fHeight));
    return frame.share(int(c.x) - iHalf, int(c.y) - iHalf, int(c.x) + iHalf + 1, int(c.y) + iHalf + 1, test);
  }
  // The same box's share of pixels that are neither sky nor ground: the body turned, whatever of
  // its shirt, pack or arms shows there.
  static double bodyShare(const Frame& frame, const Vec3& feet, int iHalf) {
    const glm::vec2 c = frame.project(feet + Vec3(0.0f, 0.0f, kChest));
    return frame.share(int(c.x) - iHalf, int(c.y) - iHalf, int(c.x) + iHalf + 1, int(c.y) + iHalf + 1,
                       [](const Pixel& p) { return !isSky(p) && !isGround(p); });
  }

  TempDir m_user;
  std::string m_sLog;
};

TEST_F(MenuSceneProgram, TheMainMenuStandsOverTheDrawnSceneAndItsCharacters) {
  // The user's menu blueprints: a red concrete block of 2 x 1 x 2 m between the two characters with
  // a blue gas engine on top and a green bearing on its front, and a creation whose shape id is no
  // uuid, which is skipped.
  const std::filesystem::path user = m_user / "user" / "User" / "DefaultUser";
  std::filesystem::create_directories(user);
  writeAll(user / "menublueprints.json", R"([
    {"version": 4, "bodies": [{"transform": {"pos": [95.0, 33.0, 0.0]}, "childs": [
      {"shapeId": "4fb73361-df4a-58ab-a0ea-a64754965521", "pos": {"x": 0, "y": 0, "z": 0},
       "bounds": {"x": 8, "y": 4, "z": 8}, "color": "df3b2a", "joints": [{"id": 0}]},
      {"shapeId": "6263c2e6-60cd-5b79-86da-75ba5e30f0d0", "pos": {"x": 3, "y": 1, "z": 8},
       "xaxis": 1, "zaxis": 3, "color": "2a3bdf"}]}],
     "joints": [{"id": 0, "shapeId": "d1dd52fc-36e7-515a-8cd7-4929a265469b", "childA": 0,
       "posA": {"x": 0, "y": -1, "z": 0}, "xaxisA": 1, "zaxisA": -2, "color": "2adf3b"}]},
    {"version": 4, "bodies": [{"childs": [{"shapeId": "block", "pos": {"x": 0, "y": 0, "z": 0}}]}]}])");
  Frame frame, dimmed;
  Vec3 arrFeet[2];
  int iShown = 0;
  bool bClicked = false;
  size_t uBlueprints = 0, uBodies = 0, uParts = 0;
  double dMenuInterval = 0.0;
  ASSERT_EQ(runWith([&](Rigwork& game) {
              MenuState* pMenu = menuOf(game);
              if (pMenu == nullptr || pMenu->getMenuScene() == nullptr) return;
              // A few frames for the streamed ground textures, then until both characters are
              // drawn where they stand (their meshes stream in too; a loaded machine takes longer).
              ++iShown;
              if (bClicked) {
                // Behind the sub-menus the scene is dimmed once the play camera has arrived.
                if (pMenu->getMenuScene()->getPlayMoveProgress() < 1.0f) return;
                capture(game, *pMenu, dimmed);
                game.getWindow()->postQuit();
                return;
              }
              if (iShown < 60 || iShown % 10 != 0) return;
              capture(game, *pMenu, frame);
              bool bDrawn = true;
              for (uint32_t u = 0; u < 2; ++u) {
                const Vec3 feet = pMenu->getMenuScene()->getCharacterPosition(u);
                bDrawn = bDrawn && characterShare(frame, feet, 4) > 0.95 &&
                         characterShare(frame, feet, 2, kHips, isTrousers) > 0.95;
              }
              if (!bDrawn && iShown < 3000) return;
              bClicked = true;
              drive::focus();
              dMenuInterval = game.getFrameInterval();
              drive::clickWidget("Play");
              for (uint32_t u = 0; u < 2; ++u)
                arrFeet[u] = pMenu->getMenuScene()->getCharacterPosition(u);
              uBlueprints = pMenu->getMenuScene()->getMenuBlueprintCount();
              uBodies = pMenu->getMenuScene()->getMenuBodyCount();
              uParts = pMenu->getMenuScene()->getMenuPartCount();
            }),
            0);
  ASSERT_EQ(frame.vecPixels.size(), size_t(frame.iWidth) * size_t(frame.iHeight) * 4) << m_sLog;
  EXPECT_NE(m_sLog.find("Create menu terrain "), std::string::npos);
  // A menu is drawn no faster than the display refreshes (the offscreen display names no rate: 60
  // a second), not at the cap of 300.
  EXPECT_DOUBLE_EQ(dMenuInterval, 1.0 / 60.0);
  EXPECT_EQ(uBlueprints, 1u);
  EXPECT_EQ(uBodies, 1u);
  EXPECT_EQ(uParts, 2u) << "the engine and the bearing";
  EXPECT_NE(m_sLog.find("menublueprints.json' is skipped"), std::string::npos);
  const int w = frame.iWidth, h = frame.iHeight;
  // Right of the menu's buttons: the sky along the top, the meadow along the bottom.
  EXPECT_GT(frame.share(w * 4 / 10, 0, w, h / 12, isSky), 0.9) << "the sky above the scene";
  EXPECT_GT(frame.share(w * 4 / 10, h * 8 / 10, w, h * 95 / 100, isGround), 0.9) << "the tile's meadow";
  // The scene camera's horizon: sky a little above where a far point of the tile at ground
  // height is drawn, ground a little below it.
  const glm::vec2 horizon = frame.project(Vec3(96.0f, 250.0f, 0.0f));
  ASSERT_GT(horizon.y, 0.0f);
  ASSERT_LT(horizon.y, float(h));
  EXPECT_GT(frame.share(w * 7 / 10, int(horizon.y) - 140, w, int(horizon.y) - 100, isSky), 0.6);
  EXPECT_GT(frame.share(w * 7 / 10, int(horizon.y) + 60, w, int(horizon.y) + 100, isGround), 0.8);
  for (uint32_t u = 0; u < 2; ++u) {
    const glm::vec2 c = frame.project(arrFeet[u]);
    ASSERT_GT(c.x, 0.0f);
    ASSERT_LT(c.x, float(w));
    EXPECT_GT(characterShare(frame, arrFeet[u], 4), 0.95) << "character " << u << " stands where projected";
    EXPECT_GT(characterShare(frame, arrFeet[u], 2, kHips, isTrousers), 0.95) << "character " << u;
    // Beside the body, a body's width away, the meadow shows again.
    const glm::vec2 side = frame.project(arrFeet[u] + Vec3(1.2f, 0.0f, 0.4f));
    EXPECT_LT(frame.share(int(side.x) - 3, int(side.y) - 3, int(side.x) + 4, int(side.y) + 4, isShirt), 0.1);
    EXPECT_LT(frame.share(int(side.x) - 3, int(side.y) - 3, int(side.x) + 4, int(side.y) + 4, isWhite), 0.1);
  }
  // The sub-menu's corner shows the sky darkened, not hidden.
  ASSERT_EQ(dimmed.vecPixels.size(), frame.vecPixels.size());
  const Pixel sky = frame.at(w - 6, 6), dim = dimmed.at(w - 6, 6);
  EXPECT_TRUE(isSky(sky));
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_LT(dim[c], sky[c] * 3 / 4) << c;
    EXPECT_GT(dim[c], sky[c] / 4) << c;
  }
  // The block's front face, and the meadow above the block where it ends.
  const glm::vec2 face = frame.project(Vec3(96.0f, 33.0f, 1.0f));
  EXPECT_GT(frame.share(int(face.x) - 30, int(face.y) - 30, int(face.x) + 31, int(face.y) + 31, isRed), 0.95);
  const glm::vec2 top = frame.project(Vec3(96.0f, 33.0f, 2.0f));
  EXPECT_LT(frame.share(int(top.x) - 30, int(top.y) - 20, int(top.x) + 31, int(top.y) - 8, isRed), 0.05);
  // The engine on top and the bearing on the front, in their colours.
  const glm::vec2 engine = frame.project(Vec3(96.0f, 33.375f, 2.25f));
  EXPECT_GT(frame.share(int(engine.x) - 3, int(engine.y) - 3, int(engine.x) + 4, int(engine.y) + 4, isBlue),
            0.8);
  const glm::vec2 bearing = frame.project(Vec3(95.125f, 32.9f, 0.125f));
  EXPECT_GT(
      frame.share(int(bearing.x) - 2, int(bearing.y) - 2, int(bearing.x) + 3, int(bearing.y) + 3, isGreen),
      0.8);
  keepShot(frame, "menu-scene-parts");
}

TEST_F(MenuSceneProgram, TheCharacterWavesInItsGarmentsAndTheCampfireBurns) {
  // The scene's animation loops every 4 s: the right arm is down from 2.8 s to its end and raised
  // to wave from 0.8 s to 2 s. One frame of each, read back with the scene's clock.
  constexpr float kDuration = 4.0f;
  Frame down, up;
  Vec3 feet{0.0f};
  std::vector<Vec3> vecFires;
  size_t uPlaying = 0, uActiveSystems = 0;
  std::string sAnimation;
  int iShown = 0;
  ASSERT_EQ(runWith([&](Rigwork& game) {
              MenuState* pMenu = menuOf(game);
              if (pMenu == nullptr || pMenu->getMenuScene() == nullptr) return;
              MenuScene& scene = *pMenu->getMenuScene();
              // A few frames for the streamed ground textures; then up to 1200 frames for the two.
              if (++iShown < 60) return;
              if (iShown > 1260) {
                game.getWindow()->postQuit();
                return;
              }
              const float fPhase = std::fmod(scene.getAnimationTime(), kDuration);
              Frame* pFrame = nullptr;
              if (down.vecPixels.empty() && fPhase > 3.0f && fPhase < 3.9f) pFrame = &down;
              if (up.vecPixels.empty() && fPhase > 1.1f && fPhase < 1.8f) pFrame = &up;
              if (pFrame == nullptr) return;
              capture(game, *pMenu, *pFrame);
              feet = scene.getCharacterPosition(0);
              sAnimation = scene.getCharacterAnimation();
              vecFires.clear();
              for (const MenuScene::PlacedEffect& effect : scene.getEffects())
                vecFires.push_back(effect.position);
              uPlaying = scene.getPlayingEffectCount();
              uActiveSystems = g_rigworkParticleSystemManager
                                   ? g_rigworkParticleSystemManager->getActiveHandles().size()
                                   : 0;
              if (!down.vecPixels.empty() && !up.vecPixels.empty()) game.getWindow()->postQuit();
            }),
            0);
  ASSERT_FALSE(down.vecPixels.empty()) << m_sLog;
  ASSERT_FALSE(up.vecPixels.empty()) << m_sLog;
  EXPECT_EQ(sAnimation, "menu_idle");
  // Both frames show the shirt and the trousers in their colours, whatever the arm does.
  for (const Frame* pFrame : {&down, &up}) {
    EXPECT_GT(characterShare(*pFrame, feet, 3), 0.95);
    EXPECT_GT(characterShare(*pFrame, feet, 2, kHips, isTrousers), 0.95);
    EXPECT_LT(characterShare(*pFrame, feet, 3, kChest, isWhite), 0.05);
  }
  // The waving arm: around the character's upper body many pixels change between the two frames,
  // below its knees none.
  const auto changed = [&](float fLow, float fHigh) {
    const glm::vec2 a = down.project(feet + Vec3(-1.0f, 0.0f, fHigh));
    const glm::vec2 b = down.project(feet + Vec3(1.0f, 0.0f, fLow));
    int iChanged = 0;
    for (int y = std::max(int(std::min(a.y, b.y)), 0); y < std::min(int(std::max(a.y, b.y)), down.iHeight);
         ++y)
      for (int x = std::max(int(std::min(a.x, b.x)), 0); x < std::min(int(std::max(a.x, b.x)), down.iWidth);
           ++x) {
        const Pixel p = down.at(x, y), q = up.at(x, y);
        iChanged += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 90 ? 1 : 0;
      }
    return iChanged;
  };
  EXPECT_GT(changed(1.0f * kFigure, 2.2f * kFigure), 150) << "the arm is raised to wave";
  EXPECT_LT(changed(0.0f, 0.3f * kFigure), 10) << "the feet stand still";
  // The campfire of the scene plays and its flames are drawn where it stands.
  ASSERT_EQ(vecFires.size(), 1u);
  EXPECT_EQ(uPlaying, 1u);
  EXPECT_GE(uActiveSystems, 1u);
  for (const Frame* pFrame : {&down, &up}) {
    const glm::vec2 fire = pFrame->project(vecFires[0] + Vec3(0.0f, 0.0f, 0.25f));
    EXPECT_GT(pFrame->share(int(fire.x) - 12, int(fire.y) - 12, int(fire.x) + 13, int(fire.y) + 13, isFlame),
              0.25);
    // A metre and a half beside it the meadow is unlit.
    const glm::vec2 beside = pFrame->project(vecFires[0] + Vec3(1.5f, 0.0f, 0.25f));
    EXPECT_EQ(pFrame->share(int(beside.x) - 12, int(beside.y) - 12, int(beside.x) + 13, int(beside.y) + 13,
                            isFlame),
              0.0);
  }
  keepShot(down, "menu-scene-arm-down");
  keepShot(up, "menu-scene-waving");
}

TEST_F(MenuSceneProgram, TheCharacterScreenMovesTheCameraTurnsAndDressesTheCharacter) {
  enum class Step { Menu, Open, Moved, Dragged, Turned, Dressed, Done };
  Step eStep = Step::Menu;
  int iStepFrames = 0;
  Frame before, moved, turned, dressed;
  Vec3 feet{0.0f};
  float fTargetTurn = 0.0f;
  std::vector<std::string> vecPathsBefore, vecPathsAfter, vecLabels;
  std::string sFailed;
  ASSERT_EQ(runWith([&](Rigwork& game) {
              ++iStepFrames;
              auto next = [&](Step e) {
                eStep = e;
                iStepFrames = 0;
              };
              MenuState* pMenu = menuOf(game);
              if (pMenu == nullptr || pMenu->getMenuScene() == nullptr) return;
              MenuScene& scene = *pMenu->getMenuScene();
              if (eStep != Step::Menu && eStep != Step::Done && iStepFrames > 600) {
                sFailed = "step " + std::to_string(int(eStep)) + " timed out";
                next(Step::Done);
                game.getWindow()->postQuit();
                return;
              }
              switch (eStep) {
              case Step::Menu:
                drive::focus();
                if (iStepFrames < 60) return;
                capture(game, *pMenu, before);
                feet = scene.getCharacterPosition(1);
                if (!drive::clickWidget("Character")) return;
                next(Step::Open);
                return;
              case Step::Open:
                if (scene.getCameraMode() != MenuCameraMode::Customize ||
                    scene.getMove(MenuCameraMode::Customize).fProgress < 1.0f || iStepFrames < 10)
                  return;
                capture(game, *pMenu, moved);
                vecPathsBefore = scene.getWornPaths(1);
                // Each tab shows its category's label over the garments.
                if (CharacterCustomizationMenu* pWindow = pMenu->getRootGui()->getCharacterMenu()) {
                  for (const char* szTab : {"Face", "FacialHair", "Backpack"}) {
                    pWindow->selectCategory(pWindow->getMainPanel()->findWidget(szTab));
                    if (MyGUI::Widget* pLabel = drive::visible("FeatureType"))
                      vecLabels.push_back(drive::caption(pLabel));
                  }
                  pWindow->selectCategory(pWindow->getMainPanel()->findWidget("Face"));
                }
                next(Step::Moved);
                return;
              case Step::Moved: {
                // Drag across a quarter of the screen over the area right of the middle, one pointer
                // event a frame as a hand moves it.
                MyGUI::Widget* pArea = drive::visible("CharacterDragArea");
                if (pArea == nullptr) {
                  sFailed = "no drag area shows";
                  next(Step::Done);
                  game.getWindow()->postQuit();
                  return;
                }
                const MyGUI::IntCoord area = pArea->getAbsoluteCoord();
                const int y = area.top + area.height / 2, x0 = area.left + 4, x1 = x0 + before.iWidth / 4;
                const int iStep = iStepFrames - 1, x = std::min(x0 + 16 * (iStep - 1), x1);
                if (iStep == 0) {
                  drive::moveTo(x0, y);
                } else if (iStep == 1) {
                  drive::button(x0, y, true);
                } else if (x < x1) {
                  drive::moveTo(x, y);
                } else {
                  drive::moveTo(x1, y);
                  drive::button(x1, y, false);
                  next(Step::Dragged);
                }
                return;
              }
              case Step::Dragged:
                if (scene.m_fTargetTurn == 0.0f || iStepFrames < 90) return;
                fTargetTurn = scene.m_fTargetTurn;
                capture(game, *pMenu, turned);
                if (!drive::clickWidget("Female")) return;
                next(Step::Turned);
                return;
              case Step::Turned:
                if (iStepFrames < 20) return;
                vecPathsAfter = scene.getWornPaths(1);
                capture(game, *pMenu, dressed);
                next(Step::Done);
                game.getWindow()->postQuit();
                return;
              default:
                return;
              }
            }),
            0);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << m_sLog;
  // The tabs are named by their categories' labels.
  EXPECT_EQ(vecLabels, (std::vector<std::string>{"Face: ", "Facial hair: ", "Backpack: "}));
  // The camera came close: the character's body covers many times its share of the screen.
  const auto bodyHeight = [&](const Frame& frame) {
    return frame.project(feet).y - frame.project(feet + Vec3(0.0f, 0.0f, 1.4f)).y;
  };
  EXPECT_GT(bodyHeight(moved), 1.6f * bodyHeight(before));
  EXPECT_GT(characterShare(moved, feet, 6), 0.95) << "the customisation character fills its projection";
  // A quarter of the width turns the character by a quarter of 9.5 radians.
  EXPECT_NEAR(fTargetTurn, 9.5f / 4.0f, 0.3f);
  long lChanged = 0;
  for (size_t i = 0; i + 3 < moved.vecPixels.size(); i += 4) {
    int iDelta = 0;
    for (size_t c = 0; c < 3; ++c)
      iDelta += std::abs(int(moved.vecPixels[i + c]) - int(turned.vecPixels[i + c]));
    lChanged += iDelta > 60 ? 1 : 0;
  }
  EXPECT_GT(lChanged, 200) << "the turned character is drawn turned";
  // The other body type wears the other body's garments, drawn in their place.
  ASSERT_FALSE(vecPathsBefore.empty());
  ASSERT_EQ(vecPathsAfter.size(), vecPathsBefore.size());
  for (size_t u = 0; u < vecPathsAfter.size(); ++u) {
    EXPECT_NE(vecPathsAfter[u], vecPathsBefore[u]);
    EXPECT_NE(vecPathsAfter[u].find("female"), std::string::npos) << vecPathsAfter[u];
  }
  EXPECT_GT(bodyShare(dressed, feet, 6), 0.95) << "the turned, redressed character fills its projection";
}

} // namespace

} // namespace menu_scene_program_test
