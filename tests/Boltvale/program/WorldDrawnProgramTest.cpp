// The world is drawn in the whole program: "Play" in the main menu, the creative card and a new flat
// world start a creative game whose frame, read back from the window's back buffer, shows the sky
// above the horizon and the ground below it; a block the player builds on the ground, looked down at, changes
// the pixels around the crosshair where it went; a picture of the world's creations, taken as the
// challenge builder's scripts take them, frames that block; the world's limiter lines stand at the
// corners of its walled volume.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "MyGuiCommon/BlurrySubSkin.h"
#include "ProgramFolders.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/PathGlobals.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/PictureExporter.h"
#include "renderer/dx11/d3d11_device.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include "FrameReadBack.h"
#include "NewWorldDriver.h"
#include "PlayerScript.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <FreeImage.h>
#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace world_drawn_program_test {

namespace {

void push(SDL_Event event) {
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void key(SDL_Scancode eCode, SDL_Keycode iSym, bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = eCode;
  event.key.keysym.sym = iSym;
  push(event);
}

void click() {
  for (bool bDown : {true, false}) {
    SDL_Event event{};
    event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = 640;
    event.button.y = 360;
    push(event);
  }
}

void move(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  push(event);
}

size_t hostShapeCount() {
  size_t u = 0;
  if (g_rigworkCreationManager == nullptr) return u;
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    u += g_rigworkCreationManager->getBodyChildShapes(iBody).size();
  return u;
}

using Pixel = std::array<int, 3>;

// Sky: blue above red and green; ground: green above red and blue (the ground materials and the
// sky's colour ramp are ours).
bool isSky(const Pixel& p) { return p[2] > p[0] + 20 && p[2] > p[1]; }
bool isGround(const Pixel& p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10; }

class WorldDrawnProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }

  // The share of the sampled pixels of rows [y0, y1) that pass the test.
  double share(const std::vector<uint8_t>& vec, int y0, int y1, bool (*test)(const Pixel&)) const {
    int n = 0, k = 0;
    for (int y = y0; y < y1; y += 7)
      for (int x = 0; x < int(m_uWidth); x += 13) {
        const uint8_t* p = &vec[(size_t(y) * m_uWidth + size_t(x)) * 4];
        ++n;
        k += test(Pixel{p[0], p[1], p[2]}) ? 1 : 0;
      }
    return n ? double(k) / n : 0.0;
  }

  TempDir m_user;
  uint32_t m_uWidth = 0, m_uHeight = 0;
  std::string m_sLog;
};

TEST_F(WorldDrawnProgram, PlayShowsSkyAboveTheGroundAndABuiltBlockOnIt) {
  enum class Step { NewWorld, Level, LookDown, Select, Build, Built, Leaving };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Drawn World", "Flat world");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  size_t uShapesBefore = 0;
  std::vector<uint8_t> vecLevel, vecBlock, vecBefore;
  std::string sFailed;
  const std::string sPicture = (m_user / "picture.png").string();
  uint32_t uPictures = 0;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    if (eStep > Step::NewWorld && eStep != Step::Leaving && iStepFrames > 600) {
      sFailed = "step " + std::to_string(int(eStep)) + " timed out";
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    switch (eStep) {
    case Step::NewWorld:
      if (world.step(game)) next(Step::Level);
      return;
    case Step::Level:
      // The view starts level: a few frames for the ground tiles and the streamed textures.
      if (iStepFrames < 60) return;
      m_uWidth = game.getRenderDevice()->getBackBufferWidth();
      m_uHeight = game.getRenderDevice()->getBackBufferHeight();
      ASSERT_TRUE(game.getRenderDevice()->readBackBuffer(vecLevel));
      move(74, 726);
      next(Step::LookDown);
      return;
    case Step::LookDown:
      if (g_rigworkMyPlayer->getPitch() > -1.0f || g_rigworkMyPlayer->getLookTarget().valid == 0) return;
      for (int32_t i = 1; i < MyPlayer::kPaintToolSlot; ++i) {
        const Uuid item = g_rigworkMyPlayer->getHotbarItem(i);
        if (!item.isNil() && g_rigworkShapeManager && g_rigworkShapeManager->isBlock(item)) {
          key(SDL_Scancode(SDL_SCANCODE_1 + i), SDLK_1 + i, true);
          key(SDL_Scancode(SDL_SCANCODE_1 + i), SDLK_1 + i, false);
          next(Step::Select);
          return;
        }
      }
      sFailed = "no block in the hotbar";
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    case Step::Select:
      if (g_rigworkMyPlayer->getConstruction().getValidity() != Construction::Valid) return;
      if (iStepFrames < 20) return;
      uShapesBefore = hostShapeCount();
      ASSERT_TRUE(game.getRenderDevice()->readBackBuffer(vecBefore));
      click();
      next(Step::Build);
      return;
    case Step::Build:
      if (hostShapeCount() != uShapesBefore + 1) return;
      next(Step::Built);
      return;
    case Step::Built: {
      if (iStepFrames < 30) return;
      ASSERT_TRUE(game.getRenderDevice()->readBackBuffer(vecBlock));
      frame_readback::keepShot(frame_readback::Frame{m_uWidth, m_uHeight, vecBlock}, "built-block");
      // The picture of the block's world, looking along 45 degrees from above.
      const std::vector<int32_t> vecBodies = g_rigworkCreationManager->getBodyIds();
      ASSERT_FALSE(vecBodies.empty());
      PictureExporter exporter(std::make_shared<PictureExportQueue>());
      exporter.exportPictures(g_rigworkCreationManager->getBody(vecBodies[0])->getWorldId(), 0.7853982f,
                              {{160, 90, 2, sPicture}});
      uPictures = exporter.getPictureCount();
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  m_sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << m_sLog;
  ASSERT_EQ(vecLevel.size(), size_t(m_uWidth) * m_uHeight * 4);
  const int h = int(m_uHeight);
  // Level view: sky in the top third, ground between 60 and 80 % of the height (the hotbar lies below).
  EXPECT_GT(share(vecLevel, 0, h / 3, isSky), 0.8) << "the rows above the horizon show the sky";
  EXPECT_GT(share(vecLevel, h * 6 / 10, h * 8 / 10, isGround), 0.8)
      << "the rows below the horizon show the ground";
  // Looking down at the block just built: the pixels that changed from the frame before the click
  // gather around the crosshair, where the block went, and cover about a block's projection.
  ASSERT_EQ(vecBlock.size(), vecLevel.size());
  ASSERT_EQ(vecBefore.size(), vecLevel.size());
  long lChanged = 0, lSumX = 0, lSumY = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < int(m_uWidth); ++x) {
      const size_t i = (size_t(y) * m_uWidth + size_t(x)) * 4;
      int iDelta = 0;
      for (int c = 0; c < 3; ++c)
        iDelta += std::abs(int(vecBlock[i + c]) - int(vecBefore[i + c]));
      if (iDelta < 60) continue;
      ++lChanged;
      lSumX += x;
      lSumY += y;
    }
  ASSERT_GT(lChanged, 1000) << "the built block shows";
  EXPECT_LT(lChanged, long(m_uWidth) * h / 10) << "only the block changed";
  EXPECT_NEAR(double(lSumX) / double(lChanged), m_uWidth / 2.0, 80.0) << "the block lies under the crosshair";
  EXPECT_NEAR(double(lSumY) / double(lChanged), h / 2.0, 80.0) << "the block lies under the crosshair";
  EXPECT_GT(share(vecBlock, 0, h, isGround), 0.2) << "the ground around it";

  // The picture is saved at its size; the block fills its middle, and beside it lies the picture's
  // clear colour: a world picture draws the creations, not the ground.
  EXPECT_EQ(uPictures, 1u);
  EXPECT_NE(m_sLog.find("Saving texture icon to: " + sPicture), std::string::npos);
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS"))
    std::filesystem::copy_file(sPicture, std::filesystem::path(szShots) / "world-picture.png",
                               std::filesystem::copy_options::overwrite_existing);
  FIBITMAP* pPicture = FreeImage_Load(FIF_PNG, sPicture.c_str(), 0);
  ASSERT_NE(pPicture, nullptr) << "no picture at " << sPicture;
  FIBITMAP* pRgb = FreeImage_ConvertTo24Bits(pPicture);
  FreeImage_Unload(pPicture);
  ASSERT_NE(pRgb, nullptr);
  ASSERT_EQ(FreeImage_GetWidth(pRgb), 160u);
  ASSERT_EQ(FreeImage_GetHeight(pRgb), 90u);
  auto pixel = [&](unsigned x, unsigned y) {
    RGBQUAD colour{};
    FreeImage_GetPixelColor(pRgb, x, y, &colour);
    return Pixel{colour.rgbRed, colour.rgbGreen, colour.rgbBlue};
  };
  const Pixel middle = pixel(80, 45), side = pixel(4, 45);
  auto near = [](const Pixel& a, const Pixel& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 12;
  };
  const Pixel clear{59, 61, 69};
  EXPECT_FALSE(near(middle, clear)) << middle[0] << " " << middle[1] << " " << middle[2];
  EXPECT_TRUE(near(side, clear)) << side[0] << " " << side[1] << " " << side[2];
  // The picture takes the frame's post passes: the block's bloom lightens the clear colour next to
  // it, so the rows above and below the block are told by being nearer the clear colour than the
  // block's own.
  auto distance = [](const Pixel& a, const Pixel& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  };
  const Pixel top = pixel(80, 2), bottom = pixel(80, 87);
  EXPECT_TRUE(distance(top, clear) < distance(top, middle) &&
              distance(bottom, clear) < distance(bottom, middle))
      << "the block fits the picture's height: " << top[0] << " " << top[1] << " " << top[2] << " above, "
      << bottom[0] << " " << bottom[1] << " " << bottom[2] << " below, " << middle[0] << " " << middle[1]
      << " " << middle[2] << " in the middle";
  FreeImage_Unload(pRgb);
}

// A panel of the blurred background skin over the left half of the level view: behind it the
// horizon, a sharp edge between sky and ground in the frame before, is smoothed over many rows;
// beside it the same edge stays as it was, pixel for pixel.
TEST_F(WorldDrawnProgram, ABlurredPanelSmoothsTheHorizonBehindItAndNotBesideIt) {
  enum class Step { NewWorld, Level, Panel, Leaving };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Blurred World", "Flat world");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::vector<uint8_t> vecBefore, vecPanel;
  MyGUI::Widget* pPanel = nullptr;
  size_t uBlurredDraws = 0;
  std::string sFailed;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    if (eStep > Step::NewWorld && eStep != Step::Leaving && iStepFrames > 600) {
      sFailed = "step " + std::to_string(int(eStep)) + " timed out";
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    switch (eStep) {
    case Step::NewWorld:
      if (world.step(game)) next(Step::Level);
      return;
    case Step::Level: {
      if (iStepFrames < 60) return;
      m_uWidth = game.getRenderDevice()->getBackBufferWidth();
      m_uHeight = game.getRenderDevice()->getBackBufferHeight();
      ASSERT_TRUE(game.getRenderDevice()->readBackBuffer(vecBefore));
      pPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
          "BlurryBackgroundSkin", MyGUI::IntCoord(0, 0, int(m_uWidth / 2), int(m_uHeight)),
          MyGUI::Align::Default, "Back", "TestBlurredPanel");
      pPanel->setNeedMouseFocus(false);
      uBlurredDraws = BlurrySubSkin::getBlurredDrawCount();
      next(Step::Panel);
      return;
    }
    case Step::Panel:
      // A few frames through the blur program, then the frame is read.
      if (BlurrySubSkin::getBlurredDrawCount() < uBlurredDraws + 3) return;
      ASSERT_TRUE(game.getRenderDevice()->readBackBuffer(vecPanel));
      frame_readback::keepShot(frame_readback::Frame{m_uWidth, m_uHeight, vecPanel}, "blurred-panel");
      MyGUI::WidgetManager::getInstance().destroyWidget(pPanel);
      pPanel = nullptr;
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  m_sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << m_sLog;
  ASSERT_EQ(vecBefore.size(), size_t(m_uWidth) * m_uHeight * 4);
  ASSERT_EQ(vecPanel.size(), vecBefore.size());
  const int w = int(m_uWidth), h = int(m_uHeight);
  // Sky is blue over green, ground green over blue: blue minus green down a column steps from one
  // to the other at the horizon. The edge's sharpness is its largest step between two rows as a
  // share of the whole change from the sky above to the ground below.
  auto skyness = [&](const std::vector<uint8_t>& vec, int x, int y) {
    const uint8_t* p = &vec[(size_t(y) * m_uWidth + size_t(x)) * 4];
    return int(p[2]) - int(p[1]);
  };
  const int y0 = h / 4, y1 = h * 7 / 10;
  auto sharpness = [&](const std::vector<uint8_t>& vec, int x) {
    int iLargest = 0;
    for (int y = y0; y < y1; ++y)
      iLargest = std::max(iLargest, std::abs(skyness(vec, x, y + 1) - skyness(vec, x, y)));
    const int iChange = std::abs(skyness(vec, x, y0) - skyness(vec, x, y1));
    return iChange > 0 ? double(iLargest) / iChange : 0.0;
  };
  auto change = [&](const std::vector<uint8_t>& vec, int x) {
    return std::abs(skyness(vec, x, y0) - skyness(vec, x, y1));
  };
  for (int x : {w / 8, w / 4, w * 3 / 8}) {
    SCOPED_TRACE("behind the panel, column " + std::to_string(x));
    ASSERT_GT(change(vecBefore, x), 40) << "sky above, ground below the horizon";
    EXPECT_GT(sharpness(vecBefore, x), 0.3) << "a sharp horizon before the panel";
    EXPECT_GT(change(vecPanel, x), 15) << "the blurred frame shows through";
    EXPECT_LT(sharpness(vecPanel, x), 0.12) << "the horizon is smoothed behind the panel";
  }
  for (int x : {w * 5 / 8, w * 7 / 8}) {
    SCOPED_TRACE("beside the panel, column " + std::to_string(x));
    EXPECT_GT(sharpness(vecPanel, x), 0.3) << "a sharp horizon beside the panel";
    int iLargest = 0;
    for (int y = y0; y <= y1; ++y) {
      const uint8_t* a = &vecBefore[(size_t(y) * m_uWidth + size_t(x)) * 4];
      const uint8_t* b = &vecPanel[(size_t(y) * m_uWidth + size_t(x)) * 4];
      for (int c = 0; c < 3; ++c)
        iLargest = std::max(iLargest, std::abs(int(a[c]) - int(b[c])));
    }
    EXPECT_LE(iLargest, 6) << "beside the panel the frame is as it was";
  }
}

// The world's limiter lines in the whole program: the player is put 12 m from a corner of the
// world's walled volume, facing it; the corner's red upright stands in the view,
// lighting the pixels along its projection, and the pixels a little to either side keep the colour
// of what lies behind it.
TEST_F(WorldDrawnProgram, TheWorldsLimiterLineStandsAtItsCorner) {
  enum class Step { NewWorld, Level, Move, Moved, Leaving };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Limiter World", "Flat world");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed, sPending, sErrors;
  Vec3 corner(0.0f), target(0.0f);
  size_t uLimiterLines = 0;
  std::vector<uint8_t> vecFrame;
  // The upright's projection, sampled from 2 m below the eye to 2 m above it.
  std::vector<std::array<float, 2>> vecColumn;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    if (eStep > Step::NewWorld && eStep != Step::Leaving && iStepFrames > 900) {
      sFailed = "step " + std::to_string(int(eStep)) + " timed out";
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    const glm::mat4 view = glm::mat4(game.getCurrentState()->getViewMatrix());
    const glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
    switch (eStep) {
    case Step::NewWorld:
      if (world.step(game)) next(Step::Level);
      return;
    case Step::Level: {
      if (iStepFrames < 60) return;
      const std::shared_ptr<World> pWorld =
          g_rigworkWorldManager->getWorld(uint16_t(g_rigworkClientWorld->getVisibleWorldId()));
      if (!pWorld) return;
      uLimiterLines = pWorld->getLimiterLines().size();
      if (uLimiterLines == 0) {
        sFailed = "the world has no limiter lines";
        pPlay->requestLeave();
        next(Step::Leaving);
        return;
      }
      Vec3 lo(1e9f), hi(-1e9f);
      for (const LineRecord& line : pWorld->getLimiterLines())
        for (const Vec3& p : {line.from, line.to}) {
          lo = glm::min(lo, p);
          hi = glm::max(hi, p);
        }
      // The corner ahead of the view, and a place 12 m short of it inside the walls.
      const glm::vec3 forward = -glm::vec3(view[0][2], view[1][2], view[2][2]);
      const glm::vec2 f = glm::normalize(glm::vec2(forward.x, forward.y));
      corner = Vec3(f.x > 0.0f ? hi.x : lo.x, f.y > 0.0f ? hi.y : lo.y, 0.0f);
      const std::shared_ptr<Character> pCharacter =
          g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId());
      if (!pCharacter) return;
      const Vec3 feet = pCharacter->getWorldPosition();
      target = Vec3(corner.x - f.x * 12.0f, corner.y - f.y * 12.0f, feet.z + 1.0f);
      sPending = "self.player:getCharacter():setWorldPosition( bv.vec3.new( " + std::to_string(target.x) +
                 ", " + std::to_string(target.y) + ", " + std::to_string(target.z) + " ) )";
      next(Step::Move);
      return;
    }
    case Step::Move: {
      const std::shared_ptr<Character> pCharacter =
          g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId());
      if (!pCharacter) return;
      const Vec3 feet = pCharacter->getWorldPosition();
      if (glm::length(glm::vec2(feet.x - target.x, feet.y - target.y)) > 1.0f) return;
      next(Step::Moved);
      return;
    }
    case Step::Moved: {
      // The cells around the new place come in; then the frame is read with the view it drew.
      if (iStepFrames < 120) return;
      m_uWidth = game.getRenderDevice()->getBackBufferWidth();
      m_uHeight = game.getRenderDevice()->getBackBufferHeight();
      ASSERT_TRUE(game.getRenderDevice()->readBackBuffer(vecFrame));
      frame_readback::keepShot(frame_readback::Frame{m_uWidth, m_uHeight, vecFrame}, "limiter-line");
      const glm::mat4 viewProjection = glm::mat4(game.getCurrentState()->getProjectionMatrix()) * view;
      for (float fZ = -2.0f; fZ <= 2.0f; fZ += 0.05f) {
        const glm::vec4 clip = viewProjection * glm::vec4(corner.x, corner.y, eye.z + fZ, 1.0f);
        if (clip.w <= 0.0f) continue;
        vecColumn.push_back({(clip.x / clip.w * 0.5f + 0.5f) * float(m_uWidth),
                             (0.5f - clip.y / clip.w * 0.5f) * float(m_uHeight)});
      }
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  hooks.onFrameEnded = [&](Rigwork&) {
    if (sPending.empty() || g_rigworkMyPlayer == nullptr) return;
    int32_t iRef = 0;
    sErrors += player_script::runInPlayerScript(*g_rigworkMyPlayer, sPending, iRef, true);
    sPending.clear();
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  m_sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << m_sLog;
  ASSERT_TRUE(sErrors.empty()) << sErrors;
  EXPECT_EQ(uLimiterLines, 12u) << "the walled volume's 12 edges";
  ASSERT_EQ(vecFrame.size(), size_t(m_uWidth) * m_uHeight * 4);
  ASSERT_GT(vecColumn.size(), 40u);
  const auto red = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= int(m_uWidth) || y >= int(m_uHeight)) return false;
    const uint8_t* p = &vecFrame[(size_t(y) * m_uWidth + size_t(x)) * 4];
    return p[0] > 150 && p[1] < 90 && p[2] < 90;
  };
  uint32_t uOn = 0, uBeside = 0, uSamples = 0;
  for (const auto& point : vecColumn) {
    const int x = int(point[0]), y = int(point[1]);
    if (y < 0 || y >= int(m_uHeight)) continue;
    ++uSamples;
    uOn += red(x, y) || red(x - 1, y) || red(x + 1, y);
    uBeside += red(x - 25, y) + red(x + 25, y);
  }
  ASSERT_GT(uSamples, 40u);
  EXPECT_GT(vecColumn.front()[0], m_uWidth * 0.1f) << "the corner lies ahead";
  EXPECT_LT(vecColumn.front()[0], m_uWidth * 0.9f) << "the corner lies ahead";
  EXPECT_GT(uOn, uSamples * 9 / 10) << "the upright is drawn in red along its projection";
  EXPECT_EQ(uBeside, 0u) << "and nothing red beside it";
}

} // namespace

} // namespace world_drawn_program_test
