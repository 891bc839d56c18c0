// The in-game interface of the whole program, driven through the real window as a player drives it:
// after "Play" the HUD shows its crosshair and the hotbar with the selected slot; with a block
// selected the placement ghost covers the pixels of the block's projection, and a click builds the
// block exactly where the ghost was; Escape opens the pause menu, whose Resume closes it, whose
// Options opens the options window and whose Exit leaves to the menu with the save written; the
// chat takes a typed line, sends it, and shows it when the host sends it back.
#include "Boltvale/ChatGui.h"
#include "Boltvale/GameState.h"
#include "Boltvale/GameWindow.h"
#include "Boltvale/InGameGuiManager.h"
#include "Boltvale/LoadingScreen.h"
#include "Boltvale/MenuState.h"
#include "Boltvale/MyPlayer.h"
#include "Boltvale/OptionsMenu.h"
#include "Boltvale/PlayState.h"
#include "Boltvale/Rigwork.h"
#include "Boltvale/program/GameProgram.h"
#include "body/RigidBody.h"
#include "core/io/PathGlobals.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "shape/ShapeManager.h"
#include "visualization/ShapeVisualization.h"
#include "visualization/Visualization.h"

#include "MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <SDL2/SDL.h>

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

namespace {

using namespace menu_driver;

// A frame read back from the back buffer: rows from the top, RGBA.
struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  std::array<int, 3> at(int iX, int iY) const {
    const uint8_t* p = &vecPixels[(size_t(iY) * uWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }
  bool valid() const { return uWidth != 0 && vecPixels.size() == size_t(uWidth) * uHeight * 4; }
};

Frame readFrame(Rigwork& game) {
  Frame frame;
  if (!game.getRenderDevice()->readBackBuffer(frame.vecPixels)) return {};
  frame.uWidth = game.getRenderDevice()->getBackBufferWidth();
  frame.uHeight = frame.uWidth != 0 ? uint32_t(frame.vecPixels.size() / 4 / frame.uWidth) : 0;
  return frame;
}

// With RIGWORK_TEST_SHOTS set, the frame goes there as a binary PPM of that name (to look at).
void keepShot(const Frame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || !frame.valid()) return;
  std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << frame.uWidth << " " << frame.uHeight << "\n255\n";
  for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
}

void relativeMove(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  push(event);
}

void clickAtCentre() {
  button(640, 360, true);
  button(640, 360, false);
}

// The screen rectangle (pixels from the top left) of a world box's eight corners.
struct Rect {
  float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
  bool contains(float fX, float fY, float fMargin) const {
    return fX >= fLeft - fMargin && fX <= fRight + fMargin && fY >= fTop - fMargin && fY <= fBottom + fMargin;
  }
};

Rect project(const Mat4& viewProjection, const Mat4& world, const Vec3& extent, float fWidth, float fHeight) {
  Rect rect;
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 local((i & 1) ? extent.x : 0.0f, (i & 2) ? extent.y : 0.0f, (i & 4) ? extent.z : 0.0f,
                          1.0f);
    const glm::vec4 clip = glm::mat4(viewProjection) * (glm::mat4(world) * local);
    const float fX = (clip.x / clip.w * 0.5f + 0.5f) * fWidth;
    const float fY = (0.5f - clip.y / clip.w * 0.5f) * fHeight;
    rect.fLeft = std::min(rect.fLeft, fX);
    rect.fRight = std::max(rect.fRight, fX);
    rect.fTop = std::min(rect.fTop, fY);
    rect.fBottom = std::max(rect.fBottom, fY);
  }
  return rect;
}

// Every host shape of a kind.
std::vector<std::shared_ptr<ChildShape>> hostShapes(const Uuid& uuid) {
  std::vector<std::shared_ptr<ChildShape>> vec;
  if (g_rigworkCreationManager == nullptr) return vec;
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody))
      if (pShape->getUuid() == uuid) vec.push_back(pShape);
  return vec;
}

// The world centre of a block (its cells in its body, by the body's placement).
Vec3 blockCentre(const ChildShape& shape) {
  Vec3i min, max;
  shape.getCellBounds(min, max);
  const Vec3 local = (Vec3(min) + Vec3(max)) * 0.125f;
  std::shared_ptr<RigidBody> pBody = shape.getBody();
  if (!pBody) return local;
  const btVector3 world = pBody->getTickTransform() * btVector3(local.x, local.y, local.z);
  return Vec3(world.x(), world.y(), world.z());
}

struct Step {
  const char* szName;
  std::function<void(Rigwork&, PlayState&, MyPlayer&)> act;
  std::function<bool(Rigwork&, PlayState&, MyPlayer&)> done;
};

class InGameInterfaceProgram : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_sInstallDir = std::filesystem::path(szData).parent_path().string();
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
    setenv("RIGWORK_INSTALL_DIR", m_sInstallDir.c_str(), 1);
  }

  // Runs the steps in play from a new creative game the menu starts; a step that leaves the game
  // ends the play part; the program then ends three menu frames later.
  int run(const std::vector<Step>& vecSteps, std::vector<const char*> vecArgs = {}) {
    enum class Phase { Menu, Loading, Playing, Done };
    Phase ePhase = vecArgs.empty() ? Phase::Menu : Phase::Loading;
    size_t uStep = 0;
    int iStepFrames = 0, iMenuFrames = 0, iFrames = 0;
    GameProgramHooks hooks;
    hooks.onFrame = [&](Rigwork& game) {
      if (++iFrames == 9000) {
        m_sFailed += " (out of frames)";
        game.getWindow()->postQuit();
      }
      switch (ePhase) {
      case Phase::Menu:
        if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
        focus();
        if (auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get()))
          pMenu->startNewCreativeGame();
        ePhase = Phase::Loading;
        return;
      case Phase::Loading:
        if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
            g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
          return;
        focus();
        ePhase = Phase::Playing;
        return;
      case Phase::Playing: {
        auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
        if (pPlay == nullptr) {
          // A step left the game.
          m_bLeftToMenu = game.getCurrentStateType() == GameStateType::Menu;
          if (m_bLeftToMenu) ePhase = Phase::Done;
          return;
        }
        m_sSave = pPlay->getSavePath();
        if (uStep >= vecSteps.size()) {
          pPlay->requestLeave();
          ePhase = Phase::Done;
          return;
        }
        const Step& step = vecSteps[uStep];
        if (iStepFrames == 0) step.act(game, *pPlay, *g_rigworkMyPlayer);
        ++iStepFrames;
        if (iStepFrames > 2 && step.done(game, *pPlay, *g_rigworkMyPlayer)) {
          ++uStep;
          iStepFrames = 0;
        } else if (iStepFrames > 600) {
          m_sFailed = step.szName;
          pPlay->requestLeave();
          ePhase = Phase::Done;
        }
        return;
      }
      case Phase::Done:
        if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
          game.getWindow()->postQuit();
        return;
      }
    };
    vecArgs.insert(vecArgs.begin(), {"Boltvale", "-window"});
    const int iResult = runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks);
    m_sLog = readAll(g_sLogFilePath);
    m_uStepsDone = uStep;
    return iResult;
  }

  TempDir m_user;
  std::string m_sInstallDir;
  std::string m_sSave;
  std::string m_sLog;
  std::string m_sFailed;
  size_t m_uStepsDone = 0;
  bool m_bLeftToMenu = false;
};

bool bright(const std::array<int, 3>& c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

TEST_F(InGameInterfaceProgram, HudGhostPauseMenuAndChatThroughTheWindow) {
  int32_t iBlockSlot = -1;
  Uuid block;
  Frame withGhost, withoutGhost;
  Rect ghostRect;
  Vec3 ghostCentre(0.0f);
  size_t uBlocksBefore = 0;
  int iWait = 0;
  const std::string kLine = "Hello from the chat";
  auto guis = []() -> InGameGuiManager& { return *g_rigworkInGameGuiManager; };
  auto ghost = []() -> ShapeVisualization& { return g_rigworkVisualization->getShapeVisualization(); };

  const std::vector<Step> vecSteps = {
      {"the HUD shows its crosshair and the hotbar with the first slot selected",
       [&](Rigwork&, PlayState&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, PlayState&, MyPlayer& player) {
         if (++iWait < 20) return false;
         MyGUI::Widget* pCross = visible("CrossHair");
         MyGUI::Widget* pHotbar = visible("HotbarPanel");
         MyGUI::Widget* pLeft = visible("Left");
         if (pCross == nullptr || pHotbar == nullptr || pLeft == nullptr) return false;
         const Frame frame = readFrame(game);
         if (!frame.valid()) return false;
         keepShot(frame, "hud");
         // The crosshair sits in the middle of the view, its left arm is drawn white.
         const MyGUI::IntPoint arm = middle(pLeft);
         EXPECT_NEAR(middle(pCross).left, int(frame.uWidth) / 2, 2);
         EXPECT_NEAR(middle(pCross).top, int(frame.uHeight) / 2, 2);
         EXPECT_TRUE(bright(frame.at(arm.left, arm.top)))
             << frame.at(arm.left, arm.top)[0] << " " << frame.at(arm.left, arm.top)[1];
         // The hotbar is at the bottom; the selected slot is tinted amber (red above blue), the
         // others dark.
         EXPECT_GT(pHotbar->getAbsoluteTop(), int(frame.uHeight) * 3 / 4);
         const int32_t iSelected = player.getInventory().getSelectedSlot();
         for (int32_t i = 0; i < 10; ++i) {
           MyGUI::Widget* pSlot = visible("Slot" + std::to_string(i));
           EXPECT_NE(pSlot, nullptr) << i;
           if (pSlot == nullptr) continue;
           const MyGUI::IntCoord c = pSlot->getAbsoluteCoord();
           const std::array<int, 3> px = frame.at(c.left + 3, c.top + c.height - 4);
           if (i == iSelected)
             EXPECT_GT(px[0], px[2] + 80) << "selected slot " << i << ": " << px[0] << " " << px[2];
           else
             EXPECT_LT(px[0], 120) << "slot " << i << ": " << px[0];
         }
         return true;
       }},
      {"the view turns down to the ground", [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(39, 380); },
       [](Rigwork&, PlayState&, MyPlayer& player) {
         return player.getPitch() < -1.0f && player.getLookTarget().valid != 0;
       }},
      {"a number key selects the block; the hotbar follows and the ghost shows",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i) {
           const Uuid item = player.getHotbarItem(i);
           if (!item.isNil() && g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(item))
             iBlockSlot = i, block = item;
         }
         ASSERT_GE(iBlockSlot, 1);
         tap(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (player.getInventory().getSelectedSlot() != iBlockSlot ||
             player.getConstruction().getValidity() != Construction::Valid || !ghost().isShown())
           return false;
         return ++iWait > 5 && guis().getInventoryGui().getShownSelectedSlot() == iBlockSlot;
       }},
      {"the ghost's pixels are where the block's projection is",
       [&](Rigwork& game, PlayState& play, MyPlayer&) {
         withGhost = readFrame(game);
         keepShot(withGhost, "ghost");
         const Mat4 viewProjection =
             Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix()));
         ghostRect = project(viewProjection, ghost().getWorldMatrix(), Vec3(ghost().getShownBox()) * 0.25f,
                             float(withGhost.uWidth), float(withGhost.uHeight));
         const glm::vec4 centre =
             glm::mat4(ghost().getWorldMatrix()) * glm::vec4(Vec3(ghost().getShownBox()) * 0.125f, 1.0f);
         ghostCentre = Vec3(centre);
         ghost().getRenderSystem()->setEnabled(false);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 3) return false;
         withoutGhost = readFrame(game);
         ghost().getRenderSystem()->setEnabled(true);
         return true;
       }},
      {"a click builds the block where the ghost was",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         uBlocksBefore = hostShapes(block).size();
         clickAtCentre();
       },
       [&](Rigwork&, PlayState&, MyPlayer&) { return hostShapes(block).size() == uBlocksBefore + 1; }},
      {"Escape opens the pause menu with the cursor, and Resume closes it",
       [](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (visible("Resume") == nullptr || guis().getExclusiveGui() != &guis().getPauseMenu()) return false;
         keepShot(readFrame(game), "pause-menu");
         EXPECT_TRUE(guis().isCursorWanted());
         EXPECT_EQ(visible("CrossHair"), nullptr) << "the crosshair hides under the menu";
         EXPECT_TRUE(clickWidget("Resume"));
         return true;
       }},
      {"the menu is gone and the crosshair is back", [](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork&, PlayState&, MyPlayer&) {
         return guis().getExclusiveGui() == nullptr && visible("Resume") == nullptr &&
                visible("CrossHair") != nullptr;
       }},
      {"Options opens the options window over the game, and Back returns to the pause menu",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         iWait = 0;
         tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         if (iWait >= 0 && visible("Options") != nullptr && visible("OptionsWindow") == nullptr) {
           EXPECT_TRUE(clickWidget("Options"));
           iWait = -1;
           return false;
         }
         if (iWait == -1 && visible("OptionsWindow") != nullptr) {
           EXPECT_EQ(visible("Resume"), nullptr);
           EXPECT_EQ(visible("HotbarPanel"), nullptr) << "the options window hides the hotbar";
           EXPECT_EQ(guis().getExclusiveGui(), &guis().getPauseMenu());
           EXPECT_TRUE(clickWidget("Back"));
           iWait = -2;
           return false;
         }
         return iWait == -2 && visible("Resume") != nullptr && visible("OptionsWindow") == nullptr;
       }},
      {"Escape closes the pause menu",
       [&](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         iWait = 0;
         return guis().getExclusiveGui() == nullptr && visible("Resume") == nullptr;
       }},
      {"Return opens the chat; a typed line is sent and comes back into the log",
       [&](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_RETURN, SDLK_RETURN); },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         ChatGui& chat = guis().getChatGui();
         if (iWait == 0 && chat.isOpen()) {
           type(kLine);
           iWait = 1;
           return false;
         }
         if (iWait == 1 && chat.getInputText() == kLine) {
           keepShot(readFrame(game), "chat-typing");
           tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
           iWait = 2;
           return false;
         }
         if (iWait >= 2 && !chat.isOpen() && chat.getLogText().find(kLine) != std::string::npos &&
             ++iWait > 8) {
           MyGUI::Widget* pLog = visible("ReceivedMessages");
           EXPECT_NE(pLog, nullptr);
           EXPECT_NE(caption(pLog).find(kLine), std::string::npos) << caption(pLog);
           if (pLog != nullptr) {
             // The log is on the screen: its lines in the bottom-left corner, above the hotbar's row.
             const MyGUI::IntCoord c = pLog->getAbsoluteCoord();
             EXPECT_GE(c.left, 0);
             EXPECT_LE(c.top + c.height, int(game.getRenderDevice()->getBackBufferHeight()));
             EXPECT_GT(c.top, 0);
             // Its text is drawn: white pixels over the ground there.
             const Frame frame = readFrame(game);
             size_t uWhite = 0;
             for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, int(frame.uHeight)); ++y)
               for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, int(frame.uWidth)); ++x)
                 uWhite += bright(frame.at(x, y)) ? 1 : 0;
             EXPECT_GT(uWhite, 40u);
             keepShot(frame, "chat");
           }
           return true;
         }
         return false;
       }},
      {"Exit in the pause menu asks, and Yes leaves to the menu",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         iWait = 0;
         tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         if (iWait == 0 && visible("Exit") != nullptr) {
           EXPECT_TRUE(clickWidget("Exit"));
           iWait = 1;
         } else if (iWait == 1 && visible("Yes") != nullptr) {
           EXPECT_TRUE(clickWidget("Yes"));
           iWait = 2;
         }
         return false; // the game ends under this step
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  EXPECT_TRUE(m_bLeftToMenu) << "the pause menu's Exit left to the menu";

  // The ghost: every pixel it changed lies within its box's projection, and it covers the middle
  // of that projection.
  ASSERT_TRUE(withGhost.valid() && withoutGhost.valid());
  size_t uChanged = 0, uOutside = 0, uInside = 0;
  for (uint32_t y = 0; y < withGhost.uHeight; ++y)
    for (uint32_t x = 0; x < withGhost.uWidth; ++x) {
      const auto a = withGhost.at(int(x), int(y)), b = withoutGhost.at(int(x), int(y));
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 12) continue;
      // The crosshair is drawn over the ghost in both frames, so nothing else can change.
      ++uChanged;
      if (ghostRect.contains(float(x) + 0.5f, float(y) + 0.5f, 2.0f))
        ++uInside;
      else
        ++uOutside;
    }
  const float fArea = (ghostRect.fRight - ghostRect.fLeft) * (ghostRect.fBottom - ghostRect.fTop);
  EXPECT_GT(fArea, 400.0f) << "the block's projection is big enough to test";
  EXPECT_GT(float(uInside), 0.4f * fArea) << "changed " << uChanged;
  EXPECT_LE(uOutside, uChanged / 50) << "rect " << ghostRect.fLeft << "," << ghostRect.fTop << " - "
                                     << ghostRect.fRight << "," << ghostRect.fBottom;

  // The block landed exactly where the ghost was, and the save that Exit wrote keeps it.
  ASSERT_FALSE(block.isNil());
  size_t uReopened = 0;
  bool bFound = false;
  const std::string sSave = m_sSave;
  ASSERT_FALSE(sSave.empty());
  EXPECT_EQ(
      run({{"the reopened save holds the block at the ghost's place", [](Rigwork&, PlayState&, MyPlayer&) {},
            [&](Rigwork&, PlayState&, MyPlayer&) {
              const auto vecBlocks = hostShapes(block);
              uReopened = vecBlocks.size();
              for (const auto& pShape : vecBlocks)
                if (glm::length(blockCentre(*pShape) - ghostCentre) < 0.01f) bFound = true;
              return bFound;
            }}},
          {"-open", sSave.c_str()}),
      0);
  EXPECT_TRUE(bFound) << uReopened << " blocks, ghost centre " << ghostCentre.x << "," << ghostCentre.y << ","
                      << ghostCentre.z;
}

} // namespace
