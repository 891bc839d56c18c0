// The in-game interface of the whole program, driven through the real window as a player drives it:
// after "Play" the HUD shows its crosshair and the hotbar with the selected slot; with a block
// selected the placement ghost covers the pixels of the block's projection, and a click builds the
// block exactly where the ghost was; Escape opens the pause menu, whose Resume closes it, whose
// Options opens the options window and whose Exit leaves to the menu with the save written; the
// chat takes a typed line, sends it, and shows it when the host sends it back. A part and a kit show
// their own ghosts, built where they were by a click, and the joint a block would attach to is drawn
// highlighted. A window a client script makes from a layout shows over a darkened view, and its
// button calls the script back.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/ChatGui.h"
#include "Boltvale/hud/GenericLuaGui.h"
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/hud/LogbookGui.h"
#include "Boltvale/hud/QuestPinGui.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MainMenuSubMenu.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/options/OptionsMenu.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/FrameGlobals.h"
#include "core/ShapeGridData.h"
#include "core/io/PathGlobals.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioEvent.h"
#include "effect/AudioManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/DropDown.h"
#include "gui/GuiEffect.h"
#include "gui/GuiInterface.h"
#include "gui/PopUpManager.h"
#include "gui/Slider.h"
#include "platform/steam/SteamApi.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/TransformManager.h"
#include "script/LuaManager.h"
#include "script/LuaVM.h"
#include "shape/ShapeManager.h"
#include "visualization/BlockBoxVisualization.h"
#include "visualization/BlueprintVisualization.h"
#include "visualization/BlueprintVisualizationManager.h"
#include "visualization/CreationVisualization.h"
#include "visualization/GhostCollection.h"
#include "visualization/ShapeVisualization.h"
#include "visualization/Visualization.h"

#include "FrameReadBack.h"
#include "LookSteering.h"
#include "MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <SDL2/SDL.h>
#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace in_game_interface_program_test {

namespace {

using namespace frame_readback;

using namespace menu_driver;
using look_steering::groundCell;
using look_steering::steer;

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

// The pixels that differ between two frames, and how many of them lie inside a rectangle.
struct Changes {
  size_t uChanged = 0, uInside = 0, uOutside = 0;
};
Changes compare(const Frame& a, const Frame& b, const Rect& rect, float fMargin) {
  Changes changes;
  for (uint32_t y = 0; y < a.uHeight; ++y)
    for (uint32_t x = 0; x < a.uWidth; ++x) {
      const auto p = a.at(int(x), int(y)), q = b.at(int(x), int(y));
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 12) continue;
      ++changes.uChanged;
      if (rect.contains(float(x) + 0.5f, float(y) + 0.5f, fMargin))
        ++changes.uInside;
      else
        ++changes.uOutside;
    }
  return changes;
}

// The world rotation of a shape (its body's turned by its own).
glm::mat3 worldRotation(const ChildShape& shape) {
  const glm::mat3 own = glm::mat3_cast(glm::quat(shape.getRotation()));
  std::shared_ptr<RigidBody> pBody = shape.getBody();
  if (!pBody) return own;
  const btMatrix3x3 basis = pBody->getTickTransform().getBasis();
  glm::mat3 body;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      body[c][r] = float(basis[r][c]);
  return body * own;
}

struct Step {
  const char* szName;
  std::function<void(Rigwork&, PlayState&, MyPlayer&)> act;
  std::function<bool(Rigwork&, PlayState&, MyPlayer&)> done;
};

// The view turned down until it looks at the ground; ground is then the point under the character
// at the height the look ray met.
Step viewDownToTheGround(Vec3& ground) {
  return {"the view turns down to the ground", [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(0, 726); },
          [&ground](Rigwork&, PlayState&, MyPlayer& player) {
            if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
            const Vec3 at = player.getPosition();
            ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
            return true;
          }};
}

class InGameInterfaceProgram : public testing::Test {
protected:
  void SetUp() override {
    m_sInstallDir = useTestFolders(m_user.path());
    ASSERT_FALSE(m_sInstallDir.empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_user.path());
  }

  // Runs the steps in play from a new creative game the menu starts; a step that leaves the game
  // ends the play part; the program then ends three menu frames later.
  int run(const std::vector<Step>& vecSteps, std::vector<const char*> vecArgs = {}) {
    enum class Phase { Menu, Loading, Playing, Done };
    Phase ePhase = vecArgs.empty() ? Phase::Menu : Phase::Loading;
    size_t uStep = 0;
    int iStepFrames = 0, iMenuFrames = 0, iFrames = 0;
    GameProgramHooks hooks;
    auto frame = [&](Rigwork& game) {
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
    if (!m_bPlayAtFrameEnd) hooks.onFrame = frame;
    hooks.onFrameEnded = [&](Rigwork& game) {
      if (m_bPlayAtFrameEnd) frame(game);
      if (m_fnFrameEnded) m_fnFrameEnded();
    };
    vecArgs.insert(vecArgs.begin(), {"Boltvale", "-window"});
    const int iResult = runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks);
    m_sLog = readAll(g_sLogFilePath);
    m_uStepsDone = uStep;
    if (iResult == 0 && !HasFailure()) start_cache::publish(m_user.path());
    return iResult;
  }

  TempDir m_user;
  std::string m_sInstallDir;
  std::string m_sSave;
  std::string m_sLog;
  std::string m_sFailed;
  size_t m_uStepsDone = 0;
  bool m_bLeftToMenu = false;
  // Runs at the end of every frame, after its logic task and before its tick: state set here is
  // not overwritten by that logic.
  std::function<void()> m_fnFrameEnded;
  // The steps are played from the frame's end hook, once the game's logic task has finished, rather
  // than beside it from the presented frame's: for steps that run Lua in the player's script (the
  // VM is the logic task's while it runs). The back buffer still holds the frame just presented.
  bool m_bPlayAtFrameEnd = false;
};

bool bright(const std::array<int, 3>& c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

// Moves the slider of the options row named so to its last step, as dragging its thumb to the end
// does; false when no such row is shown.
bool lastSliderPosition(const std::string& sRowName) {
  MyGUI::Widget* pWindow = visible("OptionsWindow");
  bool bMoved = false;
  if (pWindow == nullptr) return false;
  forEachShown(pWindow, [&](MyGUI::Widget* pWidget) {
    if (pWidget->getName() != "Row" || caption(pWidget->findWidget("Name")) != sRowName) return true;
    auto* pSlider = dynamic_cast<MyGUI::ScrollBar*>(pWidget->findWidget("Slider"));
    if (pSlider == nullptr || pSlider->getScrollRange() == 0) return false;
    pSlider->setScrollPosition(pSlider->getScrollRange() - 1);
    pSlider->eventScrollChangePosition(pSlider, pSlider->getScrollPosition());
    bMoved = true;
    return false;
  });
  return bMoved;
}

TEST_F(InGameInterfaceProgram, HudGhostPauseMenuAndChatThroughTheWindow) {
  int32_t iBlockSlot = -1;
  Uuid block;
  Frame withGhost, withoutGhost;
  Rect ghostRect;
  Vec3 ghostCentre(0.0f);
  size_t uBlocksBefore = 0;
  int iWait = 0;
  // The question the pause menu's Exit asks: its title must not promise to quit the game.
  std::string sExitTitle;
  // The in-game options' tabs, walked one by one, and the texts cut on them.
  const char* const kOptionTabs[] = {"Gameplay", "Controls", "Audio", "Display", "Graphics"};
  size_t uTab = 0;
  bool bTabClicked = false, bPhysicsAtLast = false;
  std::vector<std::string> vecCutOptions;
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
      {"the view turns down to the ground", [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(74, 726); },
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
         ghost().setGhostDrawn(false);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 3) return false;
         withoutGhost = readFrame(game);
         ghost().setGhostDrawn(true);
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
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (iWait >= 0 && visible("Options") != nullptr && visible("OptionsWindow") == nullptr) {
           EXPECT_TRUE(clickWidget("Options"));
           iWait = -1;
           return false;
         }
         if (iWait == -1 && visible("OptionsWindow") != nullptr) {
           if (uTab == 0 && !bTabClicked) {
             EXPECT_EQ(visible("Resume"), nullptr);
             EXPECT_EQ(visible("HotbarPanel"), nullptr) << "the options window hides the hotbar";
             EXPECT_EQ(guis().getExclusiveGui(), &guis().getPauseMenu());
           }
           // Each tab in turn, clicked as a player does: once it is the one shown, no text on it is
           // cut, the physics quality's longest value included.
           if (uTab < std::size(kOptionTabs)) {
             auto* pTab = dynamic_cast<MyGUI::Button*>(visible(kOptionTabs[uTab]));
             EXPECT_NE(pTab, nullptr) << kOptionTabs[uTab];
             if (pTab == nullptr) {
               ++uTab;
             } else if (!bTabClicked) {
               EXPECT_TRUE(clickWidget(kOptionTabs[uTab]));
               bTabClicked = true;
             } else if (pTab->getStateSelected()) {
               const bool bGameplay = std::string(kOptionTabs[uTab]) == "Gameplay";
               // The slider moved: its value is checked and kept as a picture once it is drawn.
               if (bGameplay && !bPhysicsAtLast) {
                 bPhysicsAtLast = lastSliderPosition("Physics quality");
                 if (bPhysicsAtLast) return false;
               }
               if (bGameplay) keepShot(readFrame(game), "options-gameplay");
               for (const std::string& sCut : cutTexts(visible("OptionsWindow")))
                 vecCutOptions.push_back(std::string(kOptionTabs[uTab]) + ": " + sCut);
               // Nor shortened to fit with an ellipsis (a key binding such as "Shift + Wheel Down").
               forEachShown(visible("OptionsWindow"), [&](MyGUI::Widget* pWidget) {
                 const std::string sText = caption(pWidget);
                 if (sText.size() > 3 && sText.compare(sText.size() - 3, 3, "...") == 0)
                   vecCutOptions.push_back(std::string(kOptionTabs[uTab]) + ": '" + pWidget->getName() +
                                           "' shortens its text to '" + sText + "'");
                 return true;
               });
               ++uTab;
               bTabClicked = false;
             }
             return false;
           }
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
           // The line was typed into the input line's edit box, which holds the key focus, and
           // the typed text is drawn there.
           MyGUI::Widget* pInput = visible("Message");
           EXPECT_NE(pInput, nullptr);
           auto* pEdit = pInput != nullptr ? pInput->castType<MyGUI::EditBox>(false) : nullptr;
           EXPECT_NE(pEdit, nullptr) << "an edit box";
           if (pEdit != nullptr) {
             EXPECT_EQ(pEdit->getOnlyText().asUTF8(), kLine);
             EXPECT_EQ(MyGUI::InputManager::getInstance().getKeyFocusWidget(), pEdit);
             const Frame frame = readFrame(game);
             const MyGUI::IntCoord c = pEdit->getAbsoluteCoord();
             size_t uWhite = 0;
             for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, int(frame.uHeight)); ++y)
               for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, int(frame.uWidth)); ++x)
                 uWhite += bright(frame.at(x, y)) ? 1 : 0;
             EXPECT_GT(uWhite, 40u) << "the typed text is drawn";
           }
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
           MyGUI::Widget* pRoot =
               g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getCurrentRoot() : nullptr;
           sExitTitle = caption(pRoot != nullptr ? pRoot->findWidget("Title") : nullptr);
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
  EXPECT_EQ(sExitTitle, "Exit") << "the question names what Yes does";
  EXPECT_EQ(uTab, std::size(kOptionTabs)) << "the options' tabs were walked";
  EXPECT_TRUE(bPhysicsAtLast) << "the physics quality showed its last value";
  EXPECT_EQ(vecCutOptions, std::vector<std::string>());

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

// In play the mouse turns the view without end: the window holds a hidden pointer in relative mode,
// so moves past where the window's edge would be keep turning. The view goes a full circle back to
// where it started and looks straight up and straight down; the pause menu gives the pointer back
// and Resume takes it again.
TEST_F(InGameInterfaceProgram, TheMouseTurnsTheViewAFullCircleAndStraightUpAndDownWithThePointerHeld) {
  constexpr float kTwoPi = 6.2831853f;
  constexpr int kMoves = 16;
  int iMoves = 0, iCounts = 0, iWait = 0;
  float fStartYaw = 0.0f, fLastYaw = 0.0f, fTurned = 0.0f, fLastMoveTurned = 0.0f;
  auto pointerHeld = [](Rigwork& game) {
    return game.getWindow()->isMouseRelative() && SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
  };
  auto pointerFree = [](Rigwork& game) {
    return !game.getWindow()->isMouseRelative() && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
  };
  // Yaw followed through its wrap, so a whole turn adds up to 2 pi.
  auto follow = [&](MyPlayer& player) {
    fTurned += std::remainder(player.getYaw() - fLastYaw, kTwoPi);
    fLastYaw = player.getYaw();
  };
  const std::vector<Step> vecSteps = {
      {"in play the pointer is hidden and held", [](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork& game, PlayState&, MyPlayer&) { return pointerHeld(game); }},
      {"sixteen moves to the right turn the view a full circle",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         iCounts = int(std::lround(kTwoPi / kMoves / player.getLookRadiansPerCount()));
         fStartYaw = fLastYaw = player.getYaw();
         relativeMove(iCounts, 0);
         iMoves = 1;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         follow(player);
         const float fStep = float(iCounts) * player.getLookRadiansPerCount();
         // Each move must arrive before the next goes, so none is lost to a frame's coalescing.
         if (std::fabs(std::fabs(fTurned - fLastMoveTurned) - fStep) > 1e-3f) return false;
         fLastMoveTurned = fTurned;
         if (iMoves == kMoves) return true;
         relativeMove(iCounts, 0);
         ++iMoves;
         return false;
       }},
      {"the view faces where it started, having turned once round", [](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         const float fStep = float(iCounts) * player.getLookRadiansPerCount();
         EXPECT_NEAR(std::fabs(fTurned), fStep * kMoves, 1e-2f);
         EXPECT_NEAR(std::remainder(player.getYaw() - fStartYaw - fStep * kMoves, kTwoPi), 0.0f, 1e-2f);
         return true;
       }},
      {"a long move up looks straight up", [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(0, -20000); },
       [](Rigwork&, PlayState&, MyPlayer& player) { return player.getPitch() > 1.5f; }},
      {"a long move down looks straight down",
       [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(0, 40000); },
       [](Rigwork&, PlayState&, MyPlayer& player) { return player.getPitch() < -1.5f; }},
      {"the pause menu gives the pointer back",
       [](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         return visible("Resume") != nullptr && pointerFree(game);
       }},
      {"Resume holds the pointer again",
       [](Rigwork&, PlayState&, MyPlayer&) { EXPECT_TRUE(clickWidget("Resume")); },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         return visible("Resume") == nullptr && pointerHeld(game) && ++iWait > 2;
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 4000 ? m_sLog.size() - 4000 : 0);
}

// Shift+Tab in play opens the friends overlay over the pause menu, so the pointer is free to use it
// and the view holds still; Escape closes the overlay and leaves the pause menu.
TEST_F(InGameInterfaceProgram, ShiftTabInPlayOpensTheFriendsOverlayOverThePauseMenuWithThePointerFree) {
  auto guis = []() -> InGameGuiManager& { return *g_rigworkInGameGuiManager; };
  auto overlayShown = [] {
    return g_rigworkSteamApi != nullptr && g_rigworkSteamApi->getOverlayView() != nullptr &&
           g_rigworkSteamApi->getOverlayView()->isShown();
  };
  auto pointerFree = [](Rigwork& game) {
    return !game.getWindow()->isMouseRelative() && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
  };
  const std::vector<Step> vecSteps = {
      {"in play the pointer is held", [](Rigwork&, PlayState&, MyPlayer&) {},
       [](Rigwork& game, PlayState&, MyPlayer&) { return game.getWindow()->isMouseRelative(); }},
      {"Shift+Tab opens the overlay over the pause menu",
       [](Rigwork&, PlayState&, MyPlayer&) {
         key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
         key(SDL_SCANCODE_TAB, SDLK_TAB, true, KMOD_LSHIFT);
         key(SDL_SCANCODE_TAB, SDLK_TAB, false, KMOD_LSHIFT);
         key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         return overlayShown() && guis().getExclusiveGui() == &guis().getPauseMenu() && pointerFree(game);
       }},
      {"Escape closes the overlay only",
       [](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         return !overlayShown() && visible("Resume") != nullptr &&
                guis().getExclusiveGui() == &guis().getPauseMenu() && pointerFree(game);
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 4000 ? m_sLog.size() - 4000 : 0);
}

// Quitting the program in play writes the game tick it reached into the save: opened again, the
// game goes on from that tick (the loading menu's play time is counted from it) rather than from 0.
TEST_F(InGameInterfaceProgram, AGamesTickSurvivesAQuitInPlayAndAReopen) {
  uint32_t uQuitTick = 0;
  EXPECT_EQ(run({{"the game runs for a few seconds", [](Rigwork&, PlayState&, MyPlayer&) {},
                  [](Rigwork&, PlayState&, MyPlayer&) { return g_uCurrentTick >= 120; }},
                 {"the window is closed in play",
                  [&](Rigwork& game, PlayState&, MyPlayer&) {
                    uQuitTick = g_uCurrentTick;
                    game.getWindow()->postQuit();
                  },
                  [](Rigwork&, PlayState&, MyPlayer&) { return false; }}}),
            0);
  ASSERT_GE(uQuitTick, 120u) << m_sFailed;
  const std::string sSave = m_sSave;
  ASSERT_FALSE(sSave.empty());
  uint32_t uReopenedTick = 0;
  EXPECT_EQ(
      run({{"the reopened game goes on from the tick it was left at", [](Rigwork&, PlayState&, MyPlayer&) {},
            [&](Rigwork&, PlayState&, MyPlayer&) {
              uReopenedTick = g_uCurrentTick;
              return true;
            }}},
          {"-open", sSave.c_str()}),
      0);
  EXPECT_TRUE(m_sFailed.empty()) << m_sFailed;
  EXPECT_GE(uReopenedTick, uQuitTick);
  EXPECT_NE(SaveInfoPanel::formatPlayTime(uReopenedTick), SaveInfoPanel::formatPlayTime(0));
}

// A player leaves a game through the pause menu: Escape, Exit and Yes back to the main menu. There
// the creative page's list of saves shows the game's panel, whose play time counts the time played
// up to the Exit rather than none.
TEST_F(InGameInterfaceProgram, ThePlayTimeOnTheSavesPanelCountsAGameLeftThroughThePauseMenusExit) {
  enum class Phase { Menu, Loading, Playing, Exit, Saves, Done };
  Phase ePhase = Phase::Menu;
  int iFrames = 0, iPhaseFrames = 0, iExit = 0;
  uint32_t uExitTick = 0;
  std::string sShownName, sShownPlayTime, sPlayedTime, sNoTime;
  auto next = [&](Phase e) {
    ePhase = e;
    iPhaseFrames = 0;
  };
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    ++iPhaseFrames;
    if (++iFrames == 12000) {
      m_sFailed += " (out of frames)";
      game.getWindow()->postQuit();
    }
    const bool bMenu =
        game.getCurrentStateType() == GameStateType::Menu && !game.getLoadingScreen()->isShown();
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    auto fail = [&](const std::string& sWhy) {
      m_sFailed = sWhy;
      game.getWindow()->postQuit();
      next(Phase::Done);
    };
    switch (ePhase) {
    case Phase::Menu:
      if (!bMenu) return;
      focus();
      if (auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get())) pMenu->startNewCreativeGame();
      next(Phase::Loading);
      return;
    case Phase::Loading:
      if (pPlay == nullptr || g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->getCharacterId() < 0 ||
          game.getLoadingScreen()->isShown())
        return;
      focus();
      next(Phase::Playing);
      return;
    case Phase::Playing:
      // Some seconds of play: the panel's minutes count any part of one.
      if (pPlay != nullptr && g_uCurrentTick >= 200) next(Phase::Exit);
      return;
    case Phase::Exit:
      if (bMenu && iExit == 3) {
        next(Phase::Saves);
        return;
      }
      if (pPlay == nullptr) return;
      if (iExit == 0) {
        tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        iExit = 1;
      } else if (iExit == 1 && visible("Exit") != nullptr && iPhaseFrames > 3) {
        EXPECT_TRUE(clickWidget("Exit"));
        iExit = 2;
      } else if (iExit == 2 && visible("Yes") != nullptr) {
        uExitTick = g_uCurrentTick;
        EXPECT_TRUE(clickWidget("Yes"));
        iExit = 3;
      } else if (iPhaseFrames > 3000) {
        fail("the pause menu's Exit and Yes did not leave to the menu");
      }
      return;
    case Phase::Saves: {
      // The main menu's Play, the creative card, the save's title in its list: its panel shows.
      if (iPhaseFrames < 5) return;
      focus();
      if (iPhaseFrames == 5) {
        if (!clickWidget("Play")) iPhaseFrames = 0;
        return;
      }
      if (iPhaseFrames == 9) {
        MyGUI::Widget* pCard = visible("Creative");
        MyGUI::Widget* pArea = pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr;
        if (pArea == nullptr) return fail("the main menu's Play shows no creative card");
        const MyGUI::IntPoint point = middle(pArea);
        click(point.left, point.top);
        return;
      }
      if (iPhaseFrames < 14) return;
      MyGUI::Widget* pTitle = nullptr;
      for (MyGUI::Widget* p : findVisible("Title"))
        if (caption(p) == "Creative") pTitle = p;
      MyGUI::Widget* pPanel = visible("GameInfoPanel");
      if (pTitle == nullptr || pPanel == nullptr) {
        if (iPhaseFrames > 3000) fail("the creative page shows no save named Creative");
        return;
      }
      if (iPhaseFrames == 14) {
        const MyGUI::IntPoint point = middle(pTitle);
        click(point.left, point.top);
        return;
      }
      if (iPhaseFrames < 20) return;
      sShownName = caption(pPanel->findWidget("GameName"));
      sShownPlayTime = caption(pPanel->findWidget("GamePlayTime"));
      // The minutes of the ticks played up to the Exit, and of none, as the panel words them.
      sPlayedTime = MyGUI::LanguageManager::getInstance()
                        .replaceTags(SaveInfoPanel::formatPlayTime(uExitTick))
                        .asUTF8();
      sNoTime = MyGUI::LanguageManager::getInstance().replaceTags(SaveInfoPanel::formatPlayTime(0)).asUTF8();
      game.getWindow()->postQuit();
      next(Phase::Done);
      return;
    }
    case Phase::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  m_sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(m_sFailed.empty()) << m_sFailed << "\n"
                                 << m_sLog.substr(m_sLog.size() > 4000 ? m_sLog.size() - 4000 : 0);
  ASSERT_GE(uExitTick, 200u);
  EXPECT_EQ(sShownName, "Creative");
  EXPECT_EQ(sShownPlayTime, sPlayedTime);
  EXPECT_NE(sShownPlayTime, sNoTime);
  EXPECT_FALSE(sNoTime.empty());
  if (!HasFailure()) start_cache::publish(m_user.path());
}

// The HUD's progress ring fills clockwise from the top as the fraction grows: at a quarter only the
// top-right quarter of the ring is lit amber, at a half the right half, at three quarters all but
// the top-left quarter, and whole at one; its frame is 1 + floor(f x 359).
TEST_F(InGameInterfaceProgram, TheProgressRingFillsClockwiseFromTheTopAsTheFractionGrows) {
  struct Row {
    float fFraction;
    const char* szFrame;
    std::array<bool, 4> arrLit; // top right, bottom right, bottom left, top left
  };
  const Row rows[] = {{0.25f, "90", {true, false, false, false}},
                      {0.5f, "180", {true, true, false, false}},
                      {0.75f, "270", {true, true, true, false}},
                      {1.0f, "360", {true, true, true, true}}};
  std::vector<std::array<double, 4>> vecShares;
  std::vector<std::string> vecFrames;
  int iWait = 0;
  float fHeld = 0.0f;
  // The fraction lasts one frame: the player's logic sets it again every frame (to nothing, as it
  // removes nothing), so it is set after that logic has run and before the tick takes it.
  m_fnFrameEnded = [&] {
    if (fHeld > 0.0f && g_rigworkInGameGuiManager != nullptr)
      g_rigworkInGameGuiManager->getHud().setRemovalProgress(fHeld);
  };
  std::vector<Step> vecSteps;
  for (const Row& row : rows)
    vecSteps.push_back({"the ring shows the fraction",
                        [&, fFraction = row.fFraction](Rigwork&, PlayState&, MyPlayer&) {
                          iWait = 0;
                          fHeld = fFraction;
                        },
                        [&, fFraction = row.fFraction](Rigwork& game, PlayState&, MyPlayer&) {
                          MyGUI::Widget* pRing = visible("Progress");
                          if (++iWait < 8 || pRing == nullptr) return false;
                          const Frame frame = readFrame(game);
                          if (fFraction == 0.5f) keepShot(frame, "progress-ring");
                          const MyGUI::IntCoord c = pRing->getAbsoluteCoord();
                          const int iCx = c.left + c.width / 2, iCy = c.top + c.height / 2;
                          std::array<int, 4> arrLit{}, arrAll{};
                          for (int y = c.top; y < c.top + c.height; ++y)
                            for (int x = c.left; x < c.left + c.width; ++x) {
                              const float fR = std::hypot(float(x - iCx) + 0.5f, float(y - iCy) + 0.5f) /
                                               float(c.width) * 64.0f;
                              if (fR < 23.0f || fR > 27.0f) continue; // well inside the ring's band
                              // Away from the quarter lines, where the arc may begin or end.
                              if (std::abs(x - iCx) < 3 || std::abs(y - iCy) < 3) continue;
                              const size_t q = x >= iCx ? (y < iCy ? 0 : 1) : (y >= iCy ? 2 : 3);
                              const auto rgb = frame.at(x, y);
                              arrLit[q] += rgb[0] > 190 && rgb[1] > 130 && rgb[2] < 110;
                              ++arrAll[q];
                            }
                          std::array<double, 4> arrShare{};
                          for (size_t q = 0; q < 4; ++q)
                            arrShare[q] = arrAll[q] != 0 ? double(arrLit[q]) / arrAll[q] : -1.0;
                          // The ring's picture may take some frames to arrive on a busy machine.
                          if (arrShare[0] < 0.8 && iWait < 300) return false;
                          vecShares.push_back(arrShare);
                          vecFrames.push_back(g_rigworkInGameGuiManager->getHud().getProgressFrame());
                          return true;
                        }});
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed;
  ASSERT_EQ(vecShares.size(), std::size(rows));
  for (size_t u = 0; u < std::size(rows); ++u)
    for (size_t q = 0; q < 4; ++q) {
      if (rows[u].arrLit[q])
        EXPECT_GT(vecShares[u][q], 0.8) << rows[u].fFraction << " quarter " << q;
      else
        EXPECT_LT(vecShares[u][q], 0.05) << rows[u].fFraction << " quarter " << q;
      EXPECT_EQ(vecFrames[u], rows[u].szFrame);
    }
}

// A part shows its own mesh as the ghost, turned as it will be built, and a click builds it there;
// a kit shows every shape of its blueprint at the cells it will take, and a click builds them
// there.
TEST_F(InGameInterfaceProgram, PartAndKitGhostsShowWhatAClickBuilds) {
  // The electric engine: a yellow part, so that a tint towards red shows on it.
  const Uuid kEngine = Uuid::fromString("086f2c6b-3ec9-5fc6-9f37-1c6444855c7a");
  const Uuid kKit = Uuid::fromString("942d2a28-df4f-5b60-8957-0dba5a79f9d8");
  const Uuid kMetal = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
  const Uuid kWood = Uuid::fromString("99ece380-cca1-5cfb-96f8-6c9552a760a7");
  auto ghost = []() -> ShapeVisualization& { return g_rigworkVisualization->getShapeVisualization(); };
  int iWait = 0;
  Frame withGhost;
  Changes partChanges, kitChanges;
  float fPartArea = 0.0f, fKitArea = 0.0f;
  Mat4 partWorld(1.0f), kitWorld(1.0f);
  size_t uEnginesBefore = 0, uMetalBefore = 0, uWoodBefore = 0;
  bool bPartBuilt = false, bKitBlocked = false;
  size_t uKitShapesAtGhost = 0;
  // The character's place on the ground; the engine is aimed a metre and a half ahead of it, the
  // buildable kit a metre and a half to its left.
  Vec3 ground(NAN), engineCentre(NAN);
  const Vec3 kEngineAim(0.0f, 1.5f, 0.0f), kKitAim(-1.5f, 1.5f, 0.0f);
  // Ground beside the built engine (not behind it, where the ray would meet the engine).
  const std::vector<Vec3> vecBeside = {{0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, {0.0f, -0.5f, 0.0f}};
  size_t uBesideAim = 0;

  // Reads the frame with the ghost, then without it, and compares the two inside the projection
  // of the ghost's box of `extent` metres.
  auto ghostPixels = [&](const char* szShot, const Vec3& extent, Changes& out, float& fArea, Mat4& world) {
    return Step{szShot,
                [&, szShot, extent](Rigwork& game, PlayState&, MyPlayer&) {
                  withGhost = readFrame(game);
                  keepShot(withGhost, szShot);
                  world = ghost().getWorldMatrix();
                  ghost().setGhostDrawn(false);
                  iWait = 0;
                },
                [&, extent](Rigwork& game, PlayState& play, MyPlayer&) {
                  if (++iWait < 3) return false;
                  const Frame without = readFrame(game);
                  ghost().setGhostDrawn(true);
                  const Mat4 viewProjection =
                      Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix()));
                  const Rect rect =
                      project(viewProjection, world, extent, float(without.uWidth), float(without.uHeight));
                  fArea = (rect.fRight - rect.fLeft) * (rect.fBottom - rect.fTop);
                  out = compare(withGhost, without, rect, 3.0f);
                  return true;
                }};
  };

  const std::vector<Step> vecSteps = {
      viewDownToTheGround(ground),
      {"the view turns to the ground a metre and a half ahead",
       [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, groundCell(ground + kEngineAim)); },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         return steer(player, groundCell(ground + kEngineAim));
       }},
      {"the engine in the hand shows its ghost",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         // Slot 7 takes the engine, and its number key selects it.
         player.setHotbarItem(6, kEngine);
         tap(SDL_SCANCODE_7, SDLK_7);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (player.getInventory().getSelectedSlot() != 6 ||
             player.getConstruction().getValidity() != Construction::Valid || !ghost().isShown())
           return false;
         return ++iWait > 5;
       }},
      ghostPixels("part-ghost", Vec3(2.0f, 1.0f, 2.0f) * 0.25f, partChanges, fPartArea, partWorld),
      {"a click builds the engine where its ghost was, turned as it was",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         EXPECT_EQ(ghost().getShownParts(), 1u);
         EXPECT_EQ(ghost().getShownBlocks(), 0u);
         EXPECT_EQ(ghost().getShownBox(), Vec3i(2, 1, 2));
         EXPECT_EQ(ghost().getStyle(), ShapeVisualization::kStyleNormal);
         uEnginesBefore = hostShapes(kEngine).size();
         clickAtCentre();
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const auto vecEngines = hostShapes(kEngine);
         if (vecEngines.size() != uEnginesBefore + 1) return false;
         const glm::vec3 centre = glm::vec3(glm::mat4(partWorld) * glm::vec4(0.25f, 0.125f, 0.25f, 1.0f));
         const glm::mat3 ghostRotation(glm::mat4{partWorld});
         for (const auto& pEngine : vecEngines) {
           if (glm::length(glm::vec3(blockCentre(*pEngine)) - centre) > 0.01f) continue;
           const glm::mat3 built = worldRotation(*pEngine);
           float fError = 0.0f;
           for (int c = 0; c < 3; ++c)
             fError = std::max(fError, glm::length(built[c] - ghostRotation[c]));
           EXPECT_LT(fError, 1e-3f) << "the engine is built turned as its ghost";
           bPartBuilt = true;
           engineCentre = blockCentre(*pEngine);
         }
         return true;
       }},
      {"the kit in the hand beside the engine shows its blueprint blocked",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         player.setHotbarItem(5, kKit);
         tap(SDL_SCANCODE_6, SDLK_6);
         uBesideAim = 0;
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer& player) {
         // The kit's metre-long bar, centred half a metre from the engine's middle, runs into the
         // half-metre engine on one side or the other as it lies across or along the view: the
         // aims beside the engine are tried in turn until one is blocked.
         if (uBesideAim >= vecBeside.size()) return true;
         const Vec3 aim = groundCell(Vec3(engineCentre.x, engineCentre.y, ground.z) + vecBeside[uBesideAim]);
         if (!steer(player, aim) || player.getInventory().getSelectedSlot() != 5 || !ghost().isShown() ||
             !ghost().isFromBlueprint() || ++iWait < 5)
           return false;
         if (player.getConstruction().getValidity() != Construction::Blocked) {
           if (iWait > 10) ++uBesideAim, iWait = 0;
           return false;
         }
         EXPECT_EQ(ghost().getStyle(), ShapeVisualization::kStyleIllegal);
         bKitBlocked = true;
         keepShot(readFrame(game), "kit-ghost-blocked");
         return true;
       }},
      {"turned away from the engine, the kit's ghost shows its three blocks buildable",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         steer(player, groundCell(ground + kKitAim));
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (!steer(player, groundCell(ground + kKitAim)) ||
             player.getConstruction().getValidity() != Construction::Valid || !ghost().isShown() ||
             !ghost().isFromBlueprint())
           return false;
         return ++iWait > 5 && ghost().getStyle() == ShapeVisualization::kStyleNormal;
       }},
      ghostPixels("kit-ghost", Vec3(4.0f, 1.0f, 3.0f) * 0.25f, kitChanges, fKitArea, kitWorld),
      {"a click builds the kit's blocks where their ghosts were",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         EXPECT_EQ(ghost().getShownBlocks(), 3u);
         EXPECT_EQ(ghost().getShownParts(), 0u);
         uMetalBefore = hostShapes(kMetal).size();
         uWoodBefore = hostShapes(kWood).size();
         clickAtCentre();
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         if (hostShapes(kMetal).size() != uMetalBefore + 1 || hostShapes(kWood).size() != uWoodBefore + 2)
           return false;
         // The kit's cells from the ghost's corner: the metal bar along x, a wood post at each end.
         const std::vector<std::pair<Uuid, glm::vec3>> vecExpected = {{kMetal, {0.5f, 0.125f, 0.125f}},
                                                                      {kWood, {0.125f, 0.125f, 0.5f}},
                                                                      {kWood, {0.875f, 0.125f, 0.5f}}};
         uKitShapesAtGhost = 0;
         for (const auto& [uuid, local] : vecExpected) {
           const glm::vec3 world = glm::vec3(glm::mat4(kitWorld) * glm::vec4(local, 1.0f));
           for (const auto& pShape : hostShapes(uuid))
             if (glm::length(glm::vec3(blockCentre(*pShape)) - world) < 0.01f) {
               ++uKitShapesAtGhost;
               break;
             }
         }
         return true;
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  // The engine's mesh is drawn inside its box's projection and fills a good part of it.
  EXPECT_GT(fPartArea, 400.0f);
  EXPECT_GT(float(partChanges.uInside), 0.25f * fPartArea) << "changed " << partChanges.uChanged;
  EXPECT_LE(partChanges.uOutside, partChanges.uChanged / 50);
  EXPECT_TRUE(bPartBuilt) << "no engine at the ghost's centre";
  EXPECT_TRUE(bKitBlocked) << "no aim beside the engine blocked the kit";
  // The kit's three blocks are drawn inside the projection of the blueprint's box.
  EXPECT_GT(fKitArea, 400.0f);
  EXPECT_GT(float(kitChanges.uInside), 0.25f * fKitArea) << "changed " << kitChanges.uChanged;
  EXPECT_LE(kitChanges.uOutside, kitChanges.uChanged / 50);
  EXPECT_EQ(uKitShapesAtGhost, 3u);
}

// A block aimed over a bearing's free end will attach to it: the bearing is drawn again in the
// highlight colour (green) until the aim leaves it.
TEST_F(InGameInterfaceProgram, TheJointABlockWouldAttachToIsDrawnHighlighted) {
  const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");
  auto visualization = []() -> Visualization& { return *g_rigworkVisualization; };
  int iWait = 0;
  size_t uShapesBefore = 0;
  Frame withHighlight, withoutHighlight, highlightsOff;
  // The character's place on the ground; the block is built a metre ahead of it, the bearing on the
  // block's top, and the second block is aimed at the top of the bearing's free end.
  Vec3 ground(NAN), blockTop(NAN), bearingTop(NAN);
  Uuid block;
  auto shapeCount = [] {
    size_t u = 0;
    for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
      u += g_rigworkCreationManager->getBodyChildShapes(iBody).size();
    return u;
  };
  // The top middle of the host's shape of a kind nearest a point.
  auto topNear = [](const Uuid& uuid, const Vec3& point) {
    Vec3 best(NAN);
    for (const auto& pShape : hostShapes(uuid)) {
      const Vec3 top = blockCentre(*pShape) + Vec3(0.0f, 0.0f, 0.125f);
      if (!(glm::length(top - point) >= glm::length(best - point))) best = top;
    }
    return best;
  };
  auto aheadCell = [&] { return groundCell(ground + Vec3(0.0f, 1.0f, 0.0f)); };
  bool bHighlightIsEntry = false;
  const std::vector<Step> vecSteps = {
      viewDownToTheGround(ground),
      {"the view turns to the ground a metre ahead",
       [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, aheadCell()); },
       [&](Rigwork&, PlayState&, MyPlayer& player) { return steer(player, aheadCell()); }},
      {"a click builds a block",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         block = player.getHotbarItem(0);
         ASSERT_TRUE(g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(block));
         tap(SDL_SCANCODE_1, SDLK_1);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (iWait == 0 && player.getConstruction().getValidity() == Construction::Valid && ++iWait) {
           uShapesBefore = shapeCount();
           clickAtCentre();
         }
         if (iWait == 0 || shapeCount() != uShapesBefore + 1) return false;
         blockTop = topNear(block, aheadCell());
         return true;
       }},
      {"the view turns to the block's top",
       [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, blockTop); },
       [&](Rigwork&, PlayState&, MyPlayer& player) { return steer(player, blockTop); }},
      {"a click builds a bearing on its top",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         player.setHotbarItem(6, kBearing);
         tap(SDL_SCANCODE_7, SDLK_7);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (iWait == 0 && player.getInventory().getSelectedSlot() == 6 &&
             player.getConstruction().getValidity() == Construction::Valid && ++iWait)
           clickAtCentre();
         // Built, the bearing stands in the ray to the block's top: the aim meets the host's bearing.
         const RaycastResult& target = player.getLookTarget();
         if (iWait == 0 || !target.valid || target.type != PhysicsProxyType::Joint) return false;
         const std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(uint32_t(target.objectId));
         EXPECT_TRUE(pJoint != nullptr && pJoint->getUuid() == kBearing);
         // It stands on the block: the ray meets the top of its free end, a thin disc a little over
         // the block's top, there.
         EXPECT_GT(target.normalWorld.z(), 0.99f);
         EXPECT_GT(target.pointWorld.z(), blockTop.z);
         EXPECT_LT(target.pointWorld.z(), blockTop.z + 0.05f);
         bearingTop = Vec3(blockTop.x, blockTop.y, float(target.pointWorld.z()));
         return true;
       }},
      {"the view turns to the bearing's top",
       [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, bearingTop); },
       [&](Rigwork&, PlayState&, MyPlayer& player) { return steer(player, bearingTop); }},
      {"a block over the bearing's free end highlights the bearing",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         tap(SDL_SCANCODE_1, SDLK_1);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer& player) {
         if (player.getInventory().getSelectedSlot() != 0 || !visualization().isJointHighlightOn() ||
             visualization().getJointHighlight().getShownJoints().size() != 1 || ++iWait < 5)
           return false;
         withHighlight = readFrame(game);
         keepShot(withHighlight, "joint-highlight");
         // The bearing as the world draws it: one entry of the shown world's dynamic group with a
         // filter of the bearing's part alone.
         const GhostCollection* pEntries = visualization().getJointHighlight().getWorldCollection();
         bHighlightIsEntry =
             pEntries != nullptr && !pEntries->ownsGroup() && pEntries->getEntries().size() == 1 &&
             pEntries->getEntries()[0].pPartFilter != nullptr &&
             pEntries->getEntries()[0].pPartFilter->size() == 1 &&
             pEntries->findGroup() ==
                 &g_rigworkCreationRendering->getWorldInstance(uint16_t(visualization().getWorldId()))
                      ->getDynamicGroup();
         visualization().getJointHighlight().getCollection().setDrawn(false);
         return true;
       }},
      {"without the highlight the bearing is drawn plain",
       [&](Rigwork&, PlayState&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 3) return false;
         withoutHighlight = readFrame(game);
         visualization().getJointHighlight().getCollection().setDrawn(true);
         return true;
       }},
      {"with the joint highlights turned off the bearing is drawn plain as well",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         visualization().setJointHighlightsVisible(false);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 3) return false;
         highlightsOff = readFrame(game);
         visualization().setJointHighlightsVisible(true);
         return true;
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  ASSERT_TRUE(withHighlight.valid() && withoutHighlight.valid());
  EXPECT_TRUE(bHighlightIsEntry) << "the highlight is the world's own part of the bearing, not a copy";
  // The highlight changed the pixels of the bearing, and made them green.
  size_t uChanged = 0, uGreen = 0;
  for (uint32_t y = 0; y < withHighlight.uHeight; ++y)
    for (uint32_t x = 0; x < withHighlight.uWidth; ++x) {
      const auto a = withHighlight.at(int(x), int(y)), b = withoutHighlight.at(int(x), int(y));
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 12) continue;
      ++uChanged;
      if (a[1] > a[0] + 30 && a[1] > a[2] + 30) ++uGreen;
    }
  EXPECT_GT(uChanged, 100u);
  EXPECT_GT(uGreen, uChanged * 9 / 10) << uGreen << " of " << uChanged;
  // The joint pass off draws the frame without the highlight.
  ASSERT_TRUE(highlightsOff.valid());
  size_t uOff = 0;
  for (uint32_t y = 0; y < highlightsOff.uHeight; ++y)
    for (uint32_t x = 0; x < highlightsOff.uWidth; ++x) {
      const auto a = highlightsOff.at(int(x), int(y)), b = withoutHighlight.at(int(x), int(y));
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12) ++uOff;
    }
  EXPECT_LT(uOff, uChanged / 10) << uOff << " pixels differ from the plain frame";
}

// Holding the build button over a part holds its placement: after a moment its ghost turns from
// the pale buildable colour to the locked yellow, and arrows on the face point to each side it
// could be built on instead (all four on open ground, drawn where they stand); the release builds
// the part where the ghost stood and ends the lock. A block's ghost (never a part's) shows its
// sizing handles round its middle; holding the button over a block drags its size and never locks.
TEST_F(InGameInterfaceProgram, AHeldPartsGhostTurnsToTheLockedColourAndTheReleaseBuildsIt) {
  // The electric engine: a yellow part, so that a tint towards red shows on it.
  const Uuid kEngine = Uuid::fromString("086f2c6b-3ec9-5fc6-9f37-1c6444855c7a");
  auto ghost = []() -> ShapeVisualization& { return g_rigworkVisualization->getShapeVisualization(); };
  struct Look {
    std::array<double, 3> mean{0, 0, 0}, delta{0, 0, 0};
    size_t uChanged = 0, uOutside = 0;
    float fArea = 0.0f;
  };
  Look normal, locked;
  Frame with;
  Mat4 world(1.0f);
  int iWait = 0;
  size_t uEnginesBefore = 0;
  bool bBuiltAtGhost = false, bBlockLocked = false;
  uint8_t uBlockStyle = 0;
  uint32_t uBlockArrows = 0;
  bool bPartSizing = true;
  Vec3 sizingCentre(0.0f);
  size_t uSizingInside = 0, uSizingOutside = 0;
  Vec3 ground(NAN);
  const Vec3 kAim(0.0f, 1.5f, 0.0f);
  uint32_t uArrows = 0;
  std::array<bool, 4> arrArrowValid{};
  std::array<ShapeVisualization::Arrow, 4> arrArrows{};
  size_t uArrowChanged = 0, uArrowOutside = 0, uArrowsSeen = 0;

  // The ghost's frame, then the frame without it: the mean colour and change of the pixels it
  // changed inside its projection, and how many it changed outside.
  auto look = [&](const char* szName, Look& out) {
    return Step{szName,
                [&, szName](Rigwork& game, PlayState&, MyPlayer&) {
                  with = readFrame(game);
                  keepShot(with, szName);
                  world = ghost().getWorldMatrix();
                  ghost().setGhostDrawn(false);
                  iWait = 0;
                },
                [&](Rigwork& game, PlayState& play, MyPlayer&) {
                  if (++iWait < 3) return false;
                  const Frame without = readFrame(game);
                  ghost().setGhostDrawn(true);
                  const Mat4 viewProjection =
                      Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix()));
                  const Rect rect = project(viewProjection, world, Vec3(ghost().getShownBox()) * 0.25f,
                                            float(without.uWidth), float(without.uHeight));
                  out.fArea = (rect.fRight - rect.fLeft) * (rect.fBottom - rect.fTop);
                  std::array<double, 3> sum{0, 0, 0}, delta{0, 0, 0};
                  for (uint32_t y = 0; y < with.uHeight; ++y)
                    for (uint32_t x = 0; x < with.uWidth; ++x) {
                      const auto a = with.at(int(x), int(y)), b = without.at(int(x), int(y));
                      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 12)
                        continue;
                      if (!rect.contains(float(x) + 0.5f, float(y) + 0.5f, 3.0f)) {
                        ++out.uOutside;
                        continue;
                      }
                      ++out.uChanged;
                      for (size_t k = 0; k < 3; ++k) {
                        sum[k] += a[k];
                        delta[k] += a[k] - b[k];
                      }
                    }
                  for (size_t k = 0; k < 3; ++k) {
                    out.mean[k] = out.uChanged ? sum[k] / double(out.uChanged) : 0.0;
                    out.delta[k] = out.uChanged ? delta[k] / double(out.uChanged) : 0.0;
                  }
                  return true;
                }};
  };

  const std::vector<Step> vecSteps = {
      viewDownToTheGround(ground),
      {"the view turns to the ground a metre and a half ahead",
       [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, groundCell(ground + kAim)); },
       [&](Rigwork&, PlayState&, MyPlayer& player) { return steer(player, groundCell(ground + kAim)); }},
      {"the engine in the hand shows its ghost in the buildable style",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         player.setHotbarItem(6, kEngine);
         tap(SDL_SCANCODE_7, SDLK_7);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (player.getInventory().getSelectedSlot() != 6 ||
             player.getConstruction().getValidity() != Construction::Valid || !ghost().isShown())
           return false;
         if (++iWait <= 5 || ghost().getStyle() != ShapeVisualization::kStyleNormal ||
             player.getConstruction().isPlacementLocked())
           return false;
         bPartSizing = ghost().isSizingShown();
         return true;
       }},
      look("ghost-buildable", normal),
      {"the build button held over the engine locks its placement",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         uEnginesBefore = hostShapes(kEngine).size();
         button(640, 360, true);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (!player.getConstruction().isPlacementLocked() ||
             ghost().getStyle() != ShapeVisualization::kStyleLocked)
           return false;
         EXPECT_EQ(hostShapes(kEngine).size(), uEnginesBefore) << "nothing is built while held";
         return ++iWait > 4;
       }},
      look("ghost-locked", locked),
      {"the open ground on all four sides shows all four arrows, drawn where they stand",
       [&](Rigwork& game, PlayState&, MyPlayer& player) {
         uArrows = ghost().getShownArrowCount();
         for (size_t i = 0; i < 4; ++i)
           arrArrowValid[i] = player.getConstruction().getLockArrowsValid()[i];
         with = readFrame(game);
         keepShot(with, "ghost-locked-arrows");
         for (size_t i = 0; i < 4; ++i)
           arrArrows[i] = ghost().getArrow(i);
         ghost().setArrowsDrawn(false);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer&) {
         if (++iWait < 3) return false;
         const Frame without = readFrame(game);
         ghost().setArrowsDrawn(true);
         const glm::mat4 viewProjection =
             glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix());
         // Each arrow's flat box on the face, on the screen.
         std::vector<Rect> vecRects;
         for (const ShapeVisualization::Arrow& arrow : arrArrows) {
           if (!arrow.bShown) continue;
           Rect rect;
           for (const glm::vec2 corner : {glm::vec2(-0.06f, -0.15f), glm::vec2(0.06f, -0.15f),
                                          glm::vec2(-0.06f, -0.31f), glm::vec2(0.06f, -0.31f)}) {
             const glm::vec3 world =
                 glm::vec3(arrow.position) + glm::quat(arrow.rotation) * glm::vec3(corner, -0.12f);
             const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
             const float fX = (clip.x / clip.w * 0.5f + 0.5f) * float(without.uWidth);
             const float fY = (0.5f - clip.y / clip.w * 0.5f) * float(without.uHeight);
             rect.fLeft = std::min(rect.fLeft, fX);
             rect.fRight = std::max(rect.fRight, fX);
             rect.fTop = std::min(rect.fTop, fY);
             rect.fBottom = std::max(rect.fBottom, fY);
           }
           vecRects.push_back(rect);
         }
         std::vector<size_t> vecInEach(vecRects.size(), 0);
         for (uint32_t y = 0; y < with.uHeight; ++y)
           for (uint32_t x = 0; x < with.uWidth; ++x) {
             const auto a = with.at(int(x), int(y)), b = without.at(int(x), int(y));
             if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 12) continue;
             ++uArrowChanged;
             bool bInside = false;
             for (size_t r = 0; r < vecRects.size(); ++r)
               if (vecRects[r].contains(float(x) + 0.5f, float(y) + 0.5f, 3.0f)) {
                 ++vecInEach[r];
                 bInside = true;
               }
             if (!bInside) ++uArrowOutside;
           }
         for (size_t uIn : vecInEach)
           uArrowsSeen += uIn >= 15 ? 1u : 0u;
         return true;
       }},
      {"the release builds the engine where the locked ghost stood and ends the lock",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         world = ghost().getWorldMatrix();
         button(640, 360, false);
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         const auto vecEngines = hostShapes(kEngine);
         if (vecEngines.size() != uEnginesBefore + 1) return false;
         const glm::vec3 centre = glm::vec3(glm::mat4(world) * glm::vec4(0.25f, 0.125f, 0.25f, 1.0f));
         for (const auto& pEngine : vecEngines)
           if (glm::length(glm::vec3(blockCentre(*pEngine)) - centre) < 0.01f) bBuiltAtGhost = true;
         return !player.getConstruction().isPlacementLocked();
       }},
      {"a block's ghost shows its sizing handles; held on the ground it drags and stays buildable",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         steer(player, groundCell(ground + Vec3(-1.0f, 1.5f, 0.0f)));
         int32_t iBlockSlot = -1;
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i) {
           const Uuid item = player.getHotbarItem(i);
           if (!item.isNil() && g_rigworkShapeManager->isBlock(item)) iBlockSlot = i;
         }
         ASSERT_GE(iBlockSlot, 0);
         tap(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer& player) {
         if (iWait == 0) {
           if (!steer(player, groundCell(ground + Vec3(-1.0f, 1.5f, 0.0f)))) return false;
           if (player.getConstruction().getValidity() != Construction::Valid || !ghost().isShown() ||
               !ghost().isSizingShown())
             return false;
           // The sizing handles: drawn, then not, around the block's middle.
           with = readFrame(game);
           keepShot(with, "ghost-sizing");
           sizingCentre = Vec3(glm::mat4(ghost().getWorldMatrix()) *
                               glm::vec4(Vec3(ghost().getShownBox()) * 0.125f, 1.0f));
           ghost().setSizingDrawn(false);
           iWait = -3;
           return false;
         }
         if (iWait < 0) {
           if (++iWait < 0) return false;
           const Frame without = readFrame(game);
           ghost().setSizingDrawn(true);
           const glm::mat4 viewProjection =
               glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix());
           const Mat4 box(glm::translate(glm::mat4(1.0f), glm::vec3(sizingCentre) - glm::vec3(0.23f)));
           const Rect rect =
               project(Mat4(viewProjection), box, Vec3(0.46f), float(without.uWidth), float(without.uHeight));
           const Changes changes = compare(with, without, rect, 3.0f);
           uSizingInside = changes.uInside;
           uSizingOutside = changes.uOutside;
           button(640, 360, true);
           iWait = 1;
           return false;
         }
         if (++iWait < 20) return false;
         bBlockLocked = player.getConstruction().isPlacementLocked();
         uBlockArrows = ghost().getShownArrowCount();
         uBlockStyle = ghost().getStyle();
         button(640, 360, false);
         return true;
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  EXPECT_TRUE(bBuiltAtGhost) << "the engine stands where its locked ghost stood";
  // Every side is free: each arrow is shown, and its pixels lie on its own place on the face (the
  // one that points under the engine's ghost is covered by it).
  EXPECT_EQ(arrArrowValid, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(uArrows, 4u);
  EXPECT_GE(uArrowsSeen, 2u) << uArrowChanged << " changed";
  EXPECT_LE(uArrowOutside, uArrowChanged / 10) << uArrowChanged << " changed";
  EXPECT_FALSE(bBlockLocked) << "a held block drags, it does not lock";
  EXPECT_EQ(uBlockStyle, ShapeVisualization::kStyleNormal);
  EXPECT_EQ(uBlockArrows, 0u) << "a dragged block shows no arrows";
  // The sizing handles belong to blocks: drawn round the block's middle, never on a part.
  EXPECT_FALSE(bPartSizing);
  EXPECT_GT(uSizingInside, 150u);
  EXPECT_LE(uSizingOutside, uSizingInside / 20);
  // Pale before the hold (blue raised over green), yellow while held (red and green over blue).
  for (const auto& [szName, pLook, bYellow] :
       {std::tuple{"buildable", &normal, false}, std::tuple{"locked", &locked, true}}) {
    const auto &c = pLook->mean, &d = pLook->delta;
    EXPECT_GT(float(pLook->uChanged), 0.3f * pLook->fArea) << szName;
    EXPECT_LE(pLook->uOutside, pLook->uChanged / 50) << szName;
    const bool bIsYellow = c[0] > c[2] + 30 && c[1] > c[2] + 30 && d[0] > d[1];
    const bool bIsPale = d[2] > d[1] + 10 && d[0] > d[1] && !bIsYellow;
    EXPECT_EQ(bIsYellow, bYellow) << szName << ": " << c[0] << " " << c[1] << " " << c[2] << " (changed by "
                                  << d[0] << " " << d[1] << " " << d[2] << ")";
    EXPECT_EQ(bIsPale, !bYellow) << szName;
  }
}

// Ghost blocks of the visualisation's own collections, a block ahead of the view in the placement
// queues: each style draws in its own colour (4 the pale buildable one, 5 the locked yellow, 6 the
// blocked red, 7 the highlight green), and of two ghosts drawn by one transform only the higher
// rank's shows, until it is turned off.
TEST_F(InGameInterfaceProgram, EachGhostStyleDrawsItsColourAndTheHigherRankHidesTheLower) {
  struct Ghost {
    uint8_t uStyle;
    int32_t iRank;
    bool bDrawn;
  };
  struct Case {
    const char* szName;
    std::vector<Ghost> vecGhosts;
    const char* szColour; // "pale", "yellow", "red", "green"
  };
  const std::vector<Case> vecCases = {
      {"style 4", {{4, 1, true}}, "pale"},
      {"style 5", {{5, 1, true}}, "yellow"},
      {"style 6", {{6, 1, true}}, "red"},
      {"style 7", {{7, 1, true}}, "green"},
      {"a rank-2 yellow over a rank-1 red", {{6, 1, true}, {5, 2, true}}, "yellow"},
      {"the rank-2 yellow turned off", {{6, 1, true}, {5, 2, false}}, "red"},
  };
  // By the ghost's mean colour c and how it changed the grass beneath, d.
  auto isColour = [](const std::string& sColour, const std::array<double, 3>& c,
                     const std::array<double, 3>& d) {
    const bool bYellow = c[0] > c[2] + 30 && c[1] > c[2] + 30 && d[0] > d[1];
    const bool bRed = c[0] > c[1] + 40 && c[0] > c[2] + 40;
    const bool bGreen = d[1] > d[0] + 10 && d[1] > d[2] + 10;
    const bool bPale = d[2] > d[1] + 10 && d[0] > d[1] && !bYellow && !bRed;
    if (sColour == "yellow") return bYellow && !bPale;
    if (sColour == "red") return bRed;
    if (sColour == "green") return bGreen;
    return bPale && !bGreen;
  };
  constexpr uint32_t kTransformId = 0x5E570000u;
  const Vec3 kExtent(0.5f);
  Mat4 world(1.0f);
  std::vector<std::unique_ptr<GhostCollection>> vecMade;
  std::vector<std::array<double, 3>> vecMeans(vecCases.size()), vecDeltas(vecCases.size());
  std::vector<size_t> vecInside(vecCases.size(), 0);
  Frame with;
  size_t uCase = 0;
  int iWait = 0;
  auto make = [&](const Case& c) {
    const uint32_t uIndex =
        g_rigworkTransformManager->createTransform(kTransformId, TransformKind_Custom, world);
    const ShapeManager& shapes = *g_rigworkShapeManager;
    for (const Ghost& ghost : c.vecGhosts) {
      auto pCollection =
          std::make_unique<GhostCollection>(ShapeVisualization::kQueueMask, ghost.uStyle, true);
      pCollection->setRank(ghost.iRank);
      pCollection->setDrawn(ghost.bDrawn);
      rend::DynamicShapeGroup& group = pCollection->group();
      const uint32_t uBody = group.addBody(rend::BodyKind_Moving);
      auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
      pGrid->addBlock(shapes.getBlockRenderIndex(g_rigworkMyPlayer->getHotbarItem(0)), Vec3i(0, 0, 0),
                      Vec3i(2, 2, 2), 0xFFFFFF);
      group.setShapeGrid(uBody, pGrid);
      group.setTransformIndex(uBody, uIndex);
      vecMade.push_back(std::move(pCollection));
    }
  };
  std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(0, 726); },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 aim(float(player.getLookTarget().pointWorld.x()),
                        float(player.getLookTarget().pointWorld.y()),
                        float(player.getLookTarget().pointWorld.z()));
         world = Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(aim - Vec3(0.25f, 0.25f, 0.0f))));
         return true;
       }},
  };
  for (size_t i = 0; i < vecCases.size(); ++i) {
    vecSteps.push_back({vecCases[i].szName,
                        [&, i](Rigwork&, PlayState&, MyPlayer&) {
                          make(vecCases[i]);
                          iWait = 0;
                        },
                        [&, i](Rigwork& game, PlayState&, MyPlayer&) {
                          if (++iWait < 4) return false;
                          with = readFrame(game);
                          if (i == 0 || i == 4) keepShot(with, i == 0 ? "ghost-style-4" : "ghost-rank");
                          vecMade.clear();
                          g_rigworkTransformManager->destroyTransform(kTransformId, TransformKind_Custom);
                          uCase = i;
                          return true;
                        }});
    vecSteps.push_back(
        {"and without it", [&](Rigwork&, PlayState&, MyPlayer&) { iWait = 0; },
         [&](Rigwork& game, PlayState& play, MyPlayer&) {
           if (++iWait < 4) return false;
           const Frame without = readFrame(game);
           const Mat4 viewProjection =
               Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix()));
           const Rect rect =
               project(viewProjection, world, kExtent, float(without.uWidth), float(without.uHeight));
           std::array<double, 3> sum{0, 0, 0}, delta{0, 0, 0};
           size_t uInside = 0;
           for (uint32_t y = 0; y < with.uHeight; ++y)
             for (uint32_t x = 0; x < with.uWidth; ++x) {
               const auto a = with.at(int(x), int(y)), b = without.at(int(x), int(y));
               if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 12 ||
                   !rect.contains(float(x) + 0.5f, float(y) + 0.5f, 0.0f))
                 continue;
               ++uInside;
               for (size_t k = 0; k < 3; ++k) {
                 sum[k] += a[k];
                 delta[k] += a[k] - b[k];
               }
             }
           for (size_t k = 0; k < 3; ++k) {
             vecMeans[uCase][k] = uInside ? sum[k] / double(uInside) : 0.0;
             vecDeltas[uCase][k] = uInside ? delta[k] / double(uInside) : 0.0;
           }
           vecInside[uCase] = uInside;
           return true;
         }});
  }
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  for (size_t i = 0; i < vecCases.size(); ++i) {
    const std::array<double, 3>&c = vecMeans[i], &d = vecDeltas[i];
    EXPECT_GT(vecInside[i], 200u) << vecCases[i].szName;
    EXPECT_TRUE(isColour(vecCases[i].szColour, c, d))
        << vecCases[i].szName << ": " << c[0] << " " << c[1] << " " << c[2] << " (changed by " << d[0] << " "
        << d[1] << " " << d[2] << ") is not " << vecCases[i].szColour;
  }
}

// Runs Lua in a client callback of the local player's script instance; the error, empty when it ran.
std::string runInPlayerScript(MyPlayer& player, const std::string& sCode, int32_t& iRef) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  iRef = pPlayer ? pPlayer->m_iScriptRef : -2;
  auto* pInstance = g_rigworkLuaManager != nullptr
                        ? const_cast<LuaScriptInstance*>(g_rigworkLuaManager->findInstance(iRef))
                        : nullptr;
  if (pInstance == nullptr) return "no script instance of the local player";
  lua_State* L = g_rigworkLuaManager->getLuaVM()->getState();
  g_rigworkLuaManager->beginGenericCallback(pInstance, "test", 1, 0);
  std::string sError;
  // The chunk sees the instance as `self`.
  if (luaL_loadstring(L, ("local self = ...\n" + sCode).c_str()) != 0) {
    sError = lua_tostring(L, -1);
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    if (lua_pcall(L, 1, 0, 0) != 0) sError = lua_tostring(L, -1);
  }
  lua_settop(L, 0);
  g_rigworkLuaManager->endCallback();
  return sError;
}

// A field of the script instance as text (empty when it is not a string).
std::string instanceField(int32_t iRef, const char* szName) {
  lua_State* L = g_rigworkLuaManager->getLuaVM()->getState();
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  std::string s;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, szName);
    if (lua_isstring(L, -1)) s = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return s;
}

// The mean brightness (0..255) of a rectangle of a frame.
float brightness(const Frame& frame, int iLeft, int iTop, int iWidth, int iHeight) {
  double fSum = 0.0;
  for (int y = iTop; y < iTop + iHeight; ++y)
    for (int x = iLeft; x < iLeft + iWidth; ++x) {
      const auto c = frame.at(x, y);
      fSum += (c[0] + c[1] + c[2]) / 3.0;
    }
  return float(fSum / double(iWidth * iHeight));
}

// A client script makes a window from a layout with a half-dark background and opens it: the view
// around the window is darkened to about half, the window sits in the middle of the area above the
// hotbar with the script's title, the cursor shows; a click on its Yes button through the window
// calls the script's method with the button's name, and Escape closes the window, which the
// script's handle then reports inactive.
// The box a player drags with the removal button over two stacked blocks is drawn over them: it
// grows from the upper block to the lower one as the view follows the drag, its pixels are where the
// two blocks' box projects, and letting go removes both blocks.
TEST_F(InGameInterfaceProgram, TheRemovalBoxDraggedOverTwoBlocksIsDrawnOverThemAndTheReleaseRemovesThem) {
  auto visualization = []() -> Visualization& { return *g_rigworkVisualization; };
  auto boxGhost = [&]() -> BlueprintVisualization* {
    const BlockBoxVisualization& box = visualization().getBox(Visualization::kRemovalBox);
    return visualization().getBlueprints().get(box.getHandle());
  };
  int iWait = 0;
  size_t uShapesBefore = 0;
  Frame withBox, withoutBox;
  bool bOverlaysBefore = false, bOverlaysHidden = false, bBoxKept = false;
  Rect boxRect;
  // The resize sound, started each time the box's volume changes: heard once the mixer played it.
  bool bSoundOutput = false;
  uint32_t uSoundedAtPress = 0, uSoundedGrown = 0;
  auto removalSound = []() -> AudioEvent* {
    return g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getDestruction().getRemovalSound().get()
                                        : nullptr;
  };
  Vec3 ground(NAN), lowerTop(NAN), boxCentre(NAN);
  Vec3 lower(NAN), upper(NAN); // the blocks' centres
  Uuid block;
  // Blocks of a kind on one body are one shape: the cells they fill are counted.
  auto blockCount = [&] {
    size_t uCells = 0;
    for (const auto& pShape : hostShapes(block)) {
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      uCells += size_t((max.x - min.x) * (max.y - min.y) * (max.z - min.z));
    }
    return uCells;
  };
  // The centre of the host's block nearest a point.
  auto centreNear = [&](const Vec3& point) {
    Vec3 best(NAN);
    for (const auto& pShape : hostShapes(block)) {
      const Vec3 centre = blockCentre(*pShape);
      if (!(glm::length(centre - point) >= glm::length(best - point))) best = centre;
    }
    return best;
  };
  auto aheadCell = [&] { return groundCell(ground + Vec3(0.0f, 1.0f, 0.0f)); };
  // The middle of a block's face towards the player (its -y face), just inside it.
  auto front = [](const Vec3& centre) { return centre - Vec3(0.0f, 0.12f, 0.0f); };
  // A click that builds a block where the view aims, once the placement may go there.
  auto buildHere = [&](Rigwork&, PlayState&, MyPlayer& player) {
    if (iWait == 0 && player.getConstruction().getValidity() == Construction::Valid && ++iWait) {
      uShapesBefore = blockCount();
      clickAtCentre();
    }
    return iWait != 0 && blockCount() == uShapesBefore + 1;
  };
  const std::vector<Step> vecSteps = {
      viewDownToTheGround(ground),
      {"the view turns to the ground a metre ahead",
       [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, aheadCell()); },
       [&](Rigwork&, PlayState&, MyPlayer& player) { return steer(player, aheadCell()); }},
      {"a click builds the lower block",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         block = player.getHotbarItem(0);
         ASSERT_TRUE(g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(block));
         tap(SDL_SCANCODE_1, SDLK_1);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer& player) {
         if (!buildHere(game, play, player)) return false;
         lower = centreNear(aheadCell());
         lowerTop = lower + Vec3(0.0f, 0.0f, 0.125f);
         return true;
       }},
      {"the view turns to its top", [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, lowerTop); },
       [&](Rigwork&, PlayState&, MyPlayer& player) { return steer(player, lowerTop); }},
      {"a click builds the upper block on it", [&](Rigwork&, PlayState&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, PlayState& play, MyPlayer& player) {
         if (!buildHere(game, play, player)) return false;
         // On the lower one: a shape of its own there, or one shape of both cells.
         upper = lower + Vec3(0.0f, 0.0f, 0.25f);
         const Vec3 nearest = centreNear(lowerTop);
         return glm::length(nearest - lowerTop) < 0.01f || glm::length(centreNear(upper) - upper) < 0.01f;
       }},
      {"the view turns to the upper block's front",
       [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, front(upper)); },
       [&](Rigwork&, PlayState&, MyPlayer& player) { return steer(player, front(upper)); }},
      {"the removal button goes down on it: a box of one block shows",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         uShapesBefore = blockCount();
         button(640, 360, true, SDL_BUTTON_RIGHT);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const BlueprintVisualization* pGhost = boxGhost();
         const bool bShown =
             visualization().hasRemovalBox() && pGhost != nullptr && pGhost->isRegistered() &&
             visualization().getBox(Visualization::kRemovalBox).getShownSize() == Vec3i(1, 1, 1);
         if (bShown && removalSound() != nullptr) uSoundedAtPress = removalSound()->getTimesSounded();
         return bShown;
       }},
      {"held, the view follows to the lower block's front and the box grows over both",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         steer(player, front(lower));
         iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer& player) {
         if (!steer(player, front(lower))) return false;
         const BlueprintVisualization* pGhost = boxGhost();
         const Vec3i shown = visualization().getBox(Visualization::kRemovalBox).getShownSize();
         if (pGhost == nullptr || !pGhost->isRegistered() || shown != Vec3i(1, 1, 2) || ++iWait < 5)
           return false;
         bSoundOutput = g_rigworkAudioManager != nullptr && g_rigworkAudioManager->getSystem() != nullptr &&
                        g_rigworkAudioManager->getSystem()->hasOutput();
         if (removalSound() != nullptr) uSoundedGrown = removalSound()->getTimesSounded();
         withBox = readFrame(game);
         keepShot(withBox, "removal-box");
         const Mat4 viewProjection =
             Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix()));
         const Vec3 extent = Vec3(shown) * 0.25f;
         boxRect = project(viewProjection, pGhost->getOwnMatrix(), extent, float(withBox.uWidth),
                           float(withBox.uHeight));
         boxCentre = Vec3(glm::mat4(pGhost->getOwnMatrix()) * glm::vec4(extent * 0.5f, 1.0f));
         // A frame without the box's ghost (it stays built and placed).
         boxGhost()->setHidden(true);
         iWait = 0;
         return true;
       }},
      {"without the box the blocks are drawn plain", [](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 3) return false;
         withoutBox = readFrame(game);
         keepShot(withoutBox, "removal-box-hidden");
         boxGhost()->setHidden(false);
         return withoutBox.valid();
       }},
      {"the player hides the interface (Alt+Z): the overlays go with it, the box's ghost is given back",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         bOverlaysBefore = visualization().areOverlaysVisible();
         key(SDL_SCANCODE_Z, SDLK_z, true, KMOD_LALT);
         key(SDL_SCANCODE_Z, SDLK_z, false, KMOD_LALT);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         if (!g_rigworkInGameGuiManager->isHiddenByPlayer() || ++iWait < 3) return false;
         bOverlaysHidden = !visualization().areOverlaysVisible() && boxGhost() == nullptr;
         // The box keeps its settings while it is not shown.
         bBoxKept = visualization().getBox(Visualization::kRemovalBox).bEnabled;
         return true;
       }},
      {"shown again (Alt+Z), the box is drawn again over both blocks",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         key(SDL_SCANCODE_Z, SDLK_z, true, KMOD_LALT);
         key(SDL_SCANCODE_Z, SDLK_z, false, KMOD_LALT);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const BlueprintVisualization* pGhost = boxGhost();
         return !g_rigworkInGameGuiManager->isHiddenByPlayer() && visualization().areOverlaysVisible() &&
                pGhost != nullptr && pGhost->isRegistered() &&
                visualization().getBox(Visualization::kRemovalBox).getShownSize() == Vec3i(1, 1, 2);
       }},
      {"letting go removes both blocks",
       [](Rigwork&, PlayState&, MyPlayer&) { button(640, 360, false, SDL_BUTTON_RIGHT); },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         return blockCount() + 2 == uShapesBefore && !visualization().hasRemovalBox() &&
                boxGhost() == nullptr;
       }},
  };
  // The null output mixes what a player would hear.
  setenv("ALSOFT_DRIVERS", "null", 1);
  EXPECT_EQ(run(vecSteps), 0);
  unsetenv("ALSOFT_DRIVERS");
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps, "
                                 << blockCount() << " of " << uShapesBefore << " cells left\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  // The box stands over the two blocks: its centre halfway between theirs.
  const Vec3 between = (lower + upper) * 0.5f;
  EXPECT_LT(glm::length(boxCentre - between), 0.01f)
      << boxCentre.x << "," << boxCentre.y << "," << boxCentre.z << " vs " << between.x << "," << between.y
      << "," << between.z;
  // Its pixels: every one it changed lies within its projection, and it covers much of that.
  ASSERT_TRUE(withBox.valid() && withoutBox.valid());
  const Changes changes = compare(withBox, withoutBox, boxRect, 2.0f);
  const float fArea = (boxRect.fRight - boxRect.fLeft) * (boxRect.fBottom - boxRect.fTop);
  EXPECT_GT(fArea, 400.0f) << "the box's projection is big enough to test";
  // The overlays follow the player's interface: shown while it is, gone (the box's ghost given
  // back, the box kept) while the player hides it.
  EXPECT_TRUE(bOverlaysBefore);
  EXPECT_TRUE(bOverlaysHidden);
  EXPECT_TRUE(bBoxKept);
  // Grown from one block to two, the box's sound was heard.
  EXPECT_TRUE(bSoundOutput) << "the null output runs";
  if (bSoundOutput) {
    EXPECT_GT(uSoundedGrown, uSoundedAtPress);
  }
  EXPECT_GT(float(changes.uInside), 0.3f * fArea) << "changed " << changes.uChanged;
  EXPECT_LE(changes.uOutside, changes.uChanged / 50)
      << "rect " << boxRect.fLeft << "," << boxRect.fTop << " - " << boxRect.fRight << "," << boxRect.fBottom;
}

// The crosshair turns amber over what the player can work on: white over the ground, amber over
// a block the player has just built (a creation's body, no part on it).
TEST_F(InGameInterfaceProgram, TheCrosshairTurnsAmberOverABuiltBlockAndStaysWhiteOverTheGround) {
  int iWait = 0;
  size_t uBlocksBefore = 0;
  Uuid block;
  Vec3 ground(NAN);
  Frame overGround, overBlock;
  MyGUI::IntPoint arm;
  bool bHighlightOverGround = true, bHighlightOverBlock = false;
  auto aheadCell = [&] { return groundCell(ground + Vec3(0.0f, 1.0f, 0.0f)); };
  auto hud = []() -> HudGui2& { return g_rigworkInGameGuiManager->getHud(); };
  const std::vector<Step> vecSteps = {
      viewDownToTheGround(ground),
      {"the view turns to the ground a metre ahead",
       [&](Rigwork&, PlayState&, MyPlayer& player) { steer(player, aheadCell()); },
       [&](Rigwork&, PlayState&, MyPlayer& player) { return steer(player, aheadCell()); }},
      {"over the ground the crosshair is white", [&](Rigwork&, PlayState&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, PlayState&, MyPlayer& player) {
         MyGUI::Widget* pLeft = visible("Left");
         if (pLeft == nullptr || ++iWait < 5 ||
             player.getLookTarget().type != PhysicsProxyType::TerrainSurface)
           return false;
         arm = middle(pLeft);
         bHighlightOverGround = hud().isHighlighted();
         overGround = readFrame(game);
         keepShot(overGround, "crosshair-ground");
         return overGround.valid();
       }},
      {"a click builds a block there",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         block = player.getHotbarItem(0);
         ASSERT_TRUE(g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(block));
         tap(SDL_SCANCODE_1, SDLK_1);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (iWait == 0 && player.getConstruction().getValidity() == Construction::Valid && ++iWait) {
           uBlocksBefore = hostShapes(block).size();
           clickAtCentre();
         }
         return iWait != 0 && hostShapes(block).size() > uBlocksBefore;
       }},
      {"over the block the crosshair is amber", [&](Rigwork&, PlayState&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, PlayState&, MyPlayer& player) {
         if (player.getLookTarget().type != PhysicsProxyType::Body || ++iWait < 5) return false;
         bHighlightOverBlock = hud().isHighlighted();
         overBlock = readFrame(game);
         keepShot(overBlock, "crosshair-block");
         return overBlock.valid();
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  ASSERT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << "\n"
                                 << m_sLog.substr(m_sLog.size() > 4000 ? m_sLog.size() - 4000 : 0);
  EXPECT_FALSE(bHighlightOverGround);
  EXPECT_TRUE(bHighlightOverBlock);
  ASSERT_TRUE(overGround.valid() && overBlock.valid());
  const std::array<int, 3> white = overGround.at(arm.left, arm.top);
  const std::array<int, 3> amber = overBlock.at(arm.left, arm.top);
  EXPECT_TRUE(bright(white)) << white[0] << " " << white[1] << " " << white[2];
  // The highlight's bytes are 255, 208, 70.
  EXPECT_GT(amber[0], 200) << amber[0] << " " << amber[1] << " " << amber[2];
  EXPECT_NEAR(amber[1], 208, 30) << amber[0] << " " << amber[1] << " " << amber[2];
  EXPECT_LT(amber[2], 120) << amber[0] << " " << amber[1] << " " << amber[2];
}

TEST_F(InGameInterfaceProgram, AScriptMadeWindowShowsAndCallsItsScriptBack) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  int32_t iRef = -2;
  int iWait = 0;
  Frame before, shown;
  GenericLuaGui* pWindow = nullptr;
  float fCornerBefore = 0.0f, fCornerShown = 0.0f;
  const std::vector<Step> vecSteps = {
      {"the view before the window", [&](Rigwork&, PlayState&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 10) return false;
         before = readFrame(game);
         return before.valid();
       }},
      {"a client script makes the window and opens it",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         const std::string sError = runInPlayerScript(
             player,
             "self.onGuiYes = function(self, widget) self.pressed = widget end\n"
             "self.gui = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/PopUp/PopUp_YN.layout', false,\n"
             "  { backgroundAlpha = 0.5 })\n"
             "self.gui:setText('Title', 'Made by a script')\n"
             "self.gui:setButtonCallback('Yes', 'onGuiYes')\n"
             "self.gui:open()",
             iRef);
         EXPECT_EQ(sError, "");
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         pWindow = dynamic_cast<GenericLuaGui*>(g_rigworkInGameGuiManager->getExclusiveGui());
         if (pWindow == nullptr || !pWindow->isActive() || ++iWait < 5) return false;
         shown = readFrame(game);
         keepShot(shown, "script-window");
         return shown.valid();
       }},
      {"the window shows over the darkened view with the script's title",
       [&](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork&, PlayState&, MyPlayer&) {
         MyGUI::Widget* pBack = visible("BackPanel");
         MyGUI::Widget* pTitle = visible("Title");
         EXPECT_NE(pBack, nullptr);
         EXPECT_NE(pTitle, nullptr);
         if (pBack == nullptr || pTitle == nullptr) return true;
         EXPECT_EQ(caption(pTitle), "Made by a script");
         // Centred in the area above the hotbar (its lowest 15 %).
         const MyGUI::IntCoord c = pBack->getAbsoluteCoord();
         const int iAreaHeight = int(shown.uHeight) - int(float(shown.uHeight) * 0.15f);
         EXPECT_NEAR(c.left + c.width / 2, int(shown.uWidth) / 2, 2);
         EXPECT_NEAR(c.top + c.height / 2, iAreaHeight / 2, 2);
         // The view around it is darkened to about half; the panel is drawn over the view.
         fCornerBefore = brightness(before, 10, 10, 100, 60);
         fCornerShown = brightness(shown, 10, 10, 100, 60);
         size_t uChanged = 0, uInside = 0;
         for (int y = c.top + 4; y < c.top + c.height - 4; y += 2)
           for (int x = c.left + 4; x < c.left + c.width - 4; x += 2) {
             const auto a = before.at(x, y), b = shown.at(x, y);
             ++uInside;
             if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30) ++uChanged;
           }
         EXPECT_GT(uChanged, uInside * 8 / 10) << uChanged << " of " << uInside;
         EXPECT_TRUE(g_rigworkInGameGuiManager->isCursorWanted());
         return true;
       }},
      {"a click on Yes calls the script back",
       [&](Rigwork&, PlayState&, MyPlayer&) { EXPECT_TRUE(clickWidget("Yes")); },
       [&](Rigwork&, PlayState&, MyPlayer&) { return instanceField(iRef, "pressed") == "Yes"; }},
      {"Escape closes the window; the handle reports it inactive",
       [&](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (g_rigworkInGameGuiManager->getExclusiveGui() != nullptr || pWindow->isActive()) return false;
         int32_t iIgnored = 0;
         return runInPlayerScript(player, "self.active = tostring(self.gui:isActive())", iIgnored) == "" &&
                instanceField(iRef, "active") == "false";
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  EXPECT_GT(fCornerBefore, 40.0f);
  EXPECT_NEAR(fCornerShown / fCornerBefore, 0.5f, 0.1f) << fCornerShown << " of " << fCornerBefore;
}

// A script's window whose layout does not load is refused: the log names the layout, the window
// never opens (no cursor, no empty window holding the keys), and the game goes on: Escape still
// opens the pause menu, and a window of a layout that loads opens after it.
TEST_F(InGameInterfaceProgram, AScriptWindowWhoseLayoutDoesNotLoadIsRefusedByNameAndTheGameGoesOn) {
  const std::string kAbsent = "$GAME_DATA/Gui/Layouts/PopUp/PopUp_Absent.layout";
  int32_t iRef = -2;
  int iWait = 0;
  const std::vector<Step> vecSteps = {
      {"a client script makes a window of a layout that is not there and opens it",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         EXPECT_EQ(runInPlayerScript(player,
                                     "self.gui = bv.gui.createGuiFromLayout('" + kAbsent +
                                         "')\n"
                                         "self.gui:open()",
                                     iRef),
                   "");
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (++iWait < 10) return false;
         EXPECT_EQ(g_rigworkInGameGuiManager->getExclusiveGui(), nullptr);
         EXPECT_FALSE(g_rigworkInGameGuiManager->isCursorWanted());
         EXPECT_NE(visible("CrossHair"), nullptr) << "the HUD stays as it was";
         int32_t iIgnored = 0;
         EXPECT_EQ(runInPlayerScript(player, "self.active = tostring(self.gui:isActive())", iIgnored), "");
         return true;
       }},
      {"the handle reports the window inactive", [&](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork&, PlayState&, MyPlayer&) { return instanceField(iRef, "active") == "false"; }},
      {"Escape opens the pause menu, and Resume closes it",
       [](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         if (visible("Resume") == nullptr ||
             g_rigworkInGameGuiManager->getExclusiveGui() != &g_rigworkInGameGuiManager->getPauseMenu())
           return false;
         EXPECT_TRUE(clickWidget("Resume"));
         return true;
       }},
      {"a window of a layout that loads opens after it",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         int32_t iIgnored = 0;
         EXPECT_EQ(runInPlayerScript(player,
                                     "self.good = bv.gui.createGuiFromLayout("
                                     "'$GAME_DATA/Gui/Layouts/PopUp/PopUp_YN.layout')\n"
                                     "self.good:open()",
                                     iIgnored),
                   "");
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         auto* pWindow = dynamic_cast<GenericLuaGui*>(g_rigworkInGameGuiManager->getExclusiveGui());
         return pWindow != nullptr && pWindow->isActive() && !pWindow->isRefused() &&
                visible("BackPanel") != nullptr;
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  EXPECT_NE(m_sLog.find("The layout '" + kAbsent + "' cannot be read and is refused"), std::string::npos);
  EXPECT_NE(m_sLog.find("The script window of '" + kAbsent + "' is not opened"), std::string::npos);
}

// The Handbook key (H) opens the book over the dimmed view at its first page; a click on the page
// toggle's Next and the Right arrow key turn the pages, across into the next chapter at the
// chapter's end; H closes it again and the view is as bright as before.
TEST_F(InGameInterfaceProgram, TheHandbookKeyOpensTheBookWhosePagesTurnByClickAndArrowKey) {
  int iWait = 0;
  Frame before, shown, after;
  auto guis = []() -> InGameGuiManager& { return *g_rigworkInGameGuiManager; };
  auto tracker = [] { return caption(visible("Tracker")); };
  auto heading = [] { return caption(visible("Heading")); };
  const std::vector<Step> vecSteps = {
      {"the view before the book", [&](Rigwork&, PlayState&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 10) return false;
         before = readFrame(game);
         return before.valid();
       }},
      {"H opens the book at its first page",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         tap(SDL_SCANCODE_H, SDLK_h);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (guis().getExclusiveGui() != &guis().getHandbook() || tracker() != "1/3" || ++iWait < 5)
           return false;
         shown = readFrame(game);
         keepShot(shown, "handbook");
         EXPECT_EQ(heading(), "Welcome to Boltvale");
         return shown.valid();
       }},
      {"a click on Next turns to the second page",
       [&](Rigwork&, PlayState&, MyPlayer&) { EXPECT_TRUE(clickWidget("Next")); },
       [&](Rigwork&, PlayState&, MyPlayer&) { return tracker() == "2/3" && heading() == "Building"; }},
      {"the Right arrow turns to the third",
       [&](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_RIGHT, SDLK_RIGHT); },
       [&](Rigwork&, PlayState&, MyPlayer&) { return tracker() == "3/3"; }},
      {"and on into the next chapter's first page",
       [&](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_RIGHT, SDLK_RIGHT); },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         return tracker() == "1/2" && heading() == "A cart in six steps" &&
                guis().getHandbook().getChapter() == 1u;
       }},
      {"H closes the book",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         tap(SDL_SCANCODE_H, SDLK_h);
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (guis().getExclusiveGui() != nullptr || guis().getHandbook().isActive() || ++iWait < 5)
           return false;
         after = readFrame(game);
         return after.valid();
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  ASSERT_TRUE(before.valid() && shown.valid() && after.valid());
  // The view around the book is dimmed to 40 %; the book's page is drawn over the middle.
  const float fCornerBefore = brightness(before, 10, 10, 100, 60);
  EXPECT_GT(fCornerBefore, 40.0f);
  EXPECT_NEAR(brightness(shown, 10, 10, 100, 60) / fCornerBefore, 0.4f, 0.08f);
  EXPECT_NEAR(brightness(after, 10, 10, 100, 60) / fCornerBefore, 1.0f, 0.08f);
  size_t uChanged = 0, uInside = 0;
  for (uint32_t y = shown.uHeight / 3; y < shown.uHeight * 2 / 3; y += 4)
    for (uint32_t x = shown.uWidth / 3; x < shown.uWidth * 2 / 3; x += 4) {
      ++uInside;
      if (shown.difference(before, x, y) > 30) ++uChanged;
    }
  EXPECT_GT(uChanged, uInside * 8 / 10) << uChanged << " of " << uInside;
}

} // namespace

namespace {

// The frame's changed pixels between a view with a ghost and the same view without it: how many,
// and how many lie inside a screen rectangle.
Changes ghostPixels(const Frame& with, const Frame& without, const Rect& rect) {
  return compare(with, without, rect, 3.0f);
}

// The same near the rectangle only (within 120 pixels: the first-person hands below sway), and
// leaving out a widget's rectangle (a pin drawn over the view).
Changes ghostPixelsBeside(const Frame& with, const Frame& without, const Rect& rect,
                          const MyGUI::IntCoord& skip) {
  Frame a = with;
  const Frame& b = without;
  for (int y = 0; y < int(a.uHeight); ++y)
    for (int x = 0; x < int(a.uWidth); ++x) {
      const bool bSkipped =
          x >= skip.left && x < skip.left + skip.width && y >= skip.top && y < skip.top + skip.height;
      if (!bSkipped && rect.contains(float(x) + 0.5f, float(y) + 0.5f, 120.0f)) continue;
      for (size_t c = 0; c < 4; ++c)
        a.vecPixels[(size_t(y) * a.uWidth + size_t(x)) * 4 + c] =
            b.vecPixels[(size_t(y) * b.uWidth + size_t(x)) * 4 + c];
    }
  return compare(a, b, rect, 3.0f);
}

} // namespace

// A script's blueprint ghost and a builder guide show where their blocks would go. A client script
// makes a ghost of a 2 x 2 x 2 block blueprint (a table) and places it on the ground in front of
// the player: its pixels lie where the box projects, and destroy takes them away. Then a block is
// built, and a builder guide of a two-block tower is laid over it: the guide's stage shows the
// missing block's ghost in the cell above the built one, in the stage's amber, and the block's pin
// stands over it: its tip a quarter metre above the cell's middle, its amber drawn.
TEST_F(InGameInterfaceProgram, ABlueprintGhostAndABuilderGuideShowWhereTheirBlocksGo) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  int32_t iRef = -2, iBlockSlot = -1;
  Uuid block;
  int iWait = 0;
  Frame withGhost, withoutGhost, withGuide, withoutGuide;
  Rect ghostRect, guideRect;
  Changes ghostChanges, guideChanges;
  uint32_t uGuide = BlueprintVisualizationManager::kNoHandle;
  size_t uBlocksBefore = 0;
  const std::filesystem::path guidePath = m_user / "tower.blueprint";
  // The guide's pins, the shown pin's rectangle, where its tip should be and its amber pixels.
  size_t uPins = 0;
  bool bPinShown = false, bPinGone = false;
  std::string sPinLayout;
  MyGUI::IntCoord pinCoord;
  glm::vec2 pinTip(-1.0f);
  int iPinAmber = -1, iPinFrames = 0;
  auto pool = []() -> BlueprintVisualizationManager& { return g_rigworkVisualization->getBlueprints(); };
  // The pool's live handles (the placement ghost and the boxes keep theirs in it too).
  auto liveHandles = [&]() {
    std::set<uint32_t> setHandles;
    for (uint32_t u = 0; u < pool().getSlotCount(); ++u)
      if (pool().get(uint32_t(pool().getGeneration(u)) << 24 | u))
        setHandles.insert(pool().getGeneration(u) << 24 | u);
    return setHandles;
  };
  uint32_t uScriptGhost = BlueprintVisualizationManager::kNoHandle;
  auto viewProjection = [](PlayState& play) {
    return Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix()));
  };
  const std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(74, 726); },
       [](Rigwork&, PlayState&, MyPlayer& player) {
         return player.getPitch() < -1.0f && player.getLookTarget().valid != 0;
       }},
      {"a client script makes a blueprint ghost and places it where the player looks",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         const btVector3 point = player.getLookTarget().pointWorld;
         char szPosition[128];
         std::snprintf(szPosition, sizeof(szPosition), "bv.vec3.new(%.4f, %.4f, %.4f)", double(point.x()),
                       double(point.y()), double(point.z()) + 0.01);
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i) {
           const Uuid item = player.getHotbarItem(i);
           if (!item.isNil() && g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(item))
             iBlockSlot = i, block = item;
         }
         ASSERT_GE(iBlockSlot, 1);
         const std::set<uint32_t> setBefore = liveHandles();
         const std::string sError = runInPlayerScript(
             player,
             "self.ghost = bv.visualization.createBlueprint({ bodies = { { childs = { { shapeId = '" +
                 block.toString() +
                 "', pos = { x = 0, y = 0, z = 0 }, bounds = { x = 2, y = 2, z = 2 }, color = 'FF8800' } } } "
                 "} })\n"
                 "self.ghost:setPosition(" +
                 szPosition + ")",
             iRef);
         EXPECT_EQ(sError, "");
         // The script's ghost: the slot its creation took.
         for (const uint32_t uHandle : liveHandles())
           if (!setBefore.count(uHandle)) uScriptGhost = uHandle;
         iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer&) {
         if (++iWait < 8 || pool().get(uScriptGhost) == nullptr || !pool().get(uScriptGhost)->isRegistered())
           return false;
         withGhost = readFrame(game);
         keepShot(withGhost, "blueprint-ghost");
         ghostRect = project(viewProjection(play), pool().get(uScriptGhost)->getOwnMatrix(), Vec3(0.5f),
                             float(withGhost.uWidth), float(withGhost.uHeight));
         return withGhost.valid();
       }},
      {"destroy takes the ghost away at the next update",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         EXPECT_EQ(runInPlayerScript(player,
                                     "self.ghost:destroy()\nself.ghost:setScale(bv.vec3.new(2, 2, 2))", iRef),
                   "");
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (pool().get(uScriptGhost) != nullptr || ++iWait < 4) return false;
         withoutGhost = readFrame(game);
         ghostChanges = ghostPixels(withGhost, withoutGhost, ghostRect);
         return withoutGhost.valid();
       }},
      {"a number key selects the block and a click builds it",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         tap(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot);
         iWait = 0;
       },
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         if (player.getConstruction().getValidity() != Construction::Valid || ++iWait < 5) return false;
         if (iWait == 5) {
           uBlocksBefore = hostShapes(block).size();
           clickAtCentre();
         }
         return hostShapes(block).size() == uBlocksBefore + 1;
       }},
      {"a builder guide of a two-block tower is laid over the built block",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         // The guide's ghost is read back without the placement ghost: an empty slot is selected.
         tap(SDL_SCANCODE_0, SDLK_0);
         const std::string sBlock = block.toString();
         std::ofstream(guidePath)
             << R"({"bodies": [{"childs": [
             {"shapeId": ")"
             << sBlock << R"(", "pos": {"x": 0, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1}},
             {"shapeId": ")"
             << sBlock << R"(", "pos": {"x": 0, "y": 0, "z": 1}, "bounds": {"x": 1, "y": 1, "z": 1}}]}]})";
         const std::vector<std::shared_ptr<ChildShape>> vecBlocks = hostShapes(block);
         ASSERT_FALSE(vecBlocks.empty());
         uGuide = pool().allocate(int16_t(g_rigworkVisualization->getWorldId()));
         pool().createBuilderGuide(uGuide, vecBlocks.back(), guidePath.string(), false, "");
         (void)player;
         iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer&) {
         BlueprintVisualization* pGuide = pool().get(uGuide);
         if (pGuide == nullptr || !pGuide->isRegistered() || ++iWait < 8) return false;
         EXPECT_EQ(pGuide->getMissingOfStage(), 1u) << "the block above is the stage's one missing block";
         EXPECT_EQ(pGuide->getCreationBodies().size(), 1u);
         uPins = pGuide->getPins().size();
         auto* pPin = uPins == 1 && pGuide->getPins()[0].pInterface
                          ? dynamic_cast<QuestPinGui*>(pGuide->getPins()[0].pInterface->getWindow().get())
                          : nullptr;
         if (pPin == nullptr || pPin->getMainPanel() == nullptr || !pPin->getMainPanel()->getVisible()) {
           EXPECT_LT(iWait, 100) << "the pin never showed";
           iPinFrames = 0;
           return false;
         }
         bPinShown = pPin->isActive();
         sPinLayout = pPin->getPinLayout();
         pinCoord = pPin->getMainPanel()->getAbsoluteCoord();
         withGuide = readFrame(game);
         iPinAmber = 0;
         for (int y = pinCoord.top; y < pinCoord.top + pinCoord.height; ++y)
           for (int x = pinCoord.left; x < pinCoord.left + pinCoord.width; ++x) {
             const auto rgb = withGuide.at(x, y);
             iPinAmber += rgb[0] > 200 && rgb[1] > 150 && rgb[1] < 225 && rgb[2] < 100;
           }
         // Its texture may take some frames to load.
         if (iPinAmber <= 300 && ++iPinFrames < 200) return false;
         keepShot(withGuide, "builder-guide");
         // The cell above the built block, in its body's placement.
         const std::shared_ptr<ChildShape> pHost = hostShapes(block).back();
         Vec3i min, max;
         pHost->getCellBounds(min, max);
         btScalar arr[16];
         pHost->getBody()->getTickTransform().getOpenGLMatrix(arr);
         glm::mat4 body;
         for (int c = 0; c < 4; ++c)
           for (int r = 0; r < 4; ++r)
             body[c][r] = float(arr[c * 4 + r]);
         const glm::mat4 cell = glm::translate(body, glm::vec3(min + Vec3i(0, 0, 1)) * 0.25f);
         guideRect = project(viewProjection(play), Mat4(cell), Vec3(0.25f), float(withGuide.uWidth),
                             float(withGuide.uHeight));
         // The pin hangs a quarter metre over the middle of the missing cell.
         const glm::vec4 tip =
             glm::mat4(viewProjection(play)) * (cell * glm::vec4(0.125f, 0.125f, 0.375f, 1.0f));
         pinTip = glm::vec2((tip.x / tip.w * 0.5f + 0.5f) * float(withGuide.uWidth),
                            (0.5f - tip.y / tip.w * 0.5f) * float(withGuide.uHeight));
         pool().requestDestroy(uGuide);
         iWait = 0;
         return true;
       }},
      {"the guide's ghost goes with the guide", [](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (pool().get(uGuide) != nullptr || ++iWait < 4) return false;
         withoutGuide = readFrame(game);
         guideChanges = ghostPixelsBeside(withGuide, withoutGuide, guideRect, pinCoord);
         // The pin went with its guide.
         bPinGone = g_rigworkInGameGuiManager->getPinCount() == 0 && visible("QuestPinIcon") == nullptr;
         return withoutGuide.valid();
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  // The ghost's pixels are where the box projects, and there are many of them.
  const float fGhostArea = (ghostRect.fRight - ghostRect.fLeft) * (ghostRect.fBottom - ghostRect.fTop);
  EXPECT_GT(float(ghostChanges.uInside), fGhostArea * 0.3f) << ghostChanges.uInside << " of " << fGhostArea;
  EXPECT_LT(ghostChanges.uOutside, ghostChanges.uInside / 10 + 20) << ghostChanges.uOutside;
  const float fGuideArea = (guideRect.fRight - guideRect.fLeft) * (guideRect.fBottom - guideRect.fTop);
  EXPECT_GT(float(guideChanges.uInside), fGuideArea * 0.3f) << guideChanges.uInside << " of " << fGuideArea;
  EXPECT_LT(guideChanges.uOutside, guideChanges.uInside / 10 + 20) << guideChanges.uOutside;
  // One pin, the part pin, 50 x 68 at a 720-pixel-high screen, its tip (bottom middle) on the
  // projected point and its amber drawn; gone with the guide.
  EXPECT_EQ(uPins, 1u);
  EXPECT_TRUE(bPinShown);
  EXPECT_EQ(sPinLayout, "$GAME_DATA/Gui/Layouts/Quest/Quest_Partpin.layout");
  EXPECT_EQ(pinCoord.width, 50);
  EXPECT_EQ(pinCoord.height, 68);
  EXPECT_NEAR(float(pinCoord.left) + float(pinCoord.width) * 0.5f, pinTip.x, 2.0f);
  EXPECT_NEAR(float(pinCoord.top + pinCoord.height), pinTip.y, 2.0f);
  EXPECT_GT(iPinAmber, 300) << "the pin's amber is drawn";
  EXPECT_TRUE(bPinGone);
}

// A client script marks the cell the player looks at on the ground, asking every frame: the cell's
// box is drawn there, pale while the marker is valid and red while the script says it is not, and
// the frames after the script stops asking show the ground again. With a block selected the
// script reads the placement ghost back as the construction shows it; with nothing to place, nil.
TEST_F(InGameInterfaceProgram, AScriptsBlockMarkerShowsWhereItSaysWhileAskedAndThePlacementReadsBack) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  int32_t iRef = -2;
  int iWait = 0;
  Uuid block;
  std::string sPlacement, sShownPlacement, sEmptyPlacement;
  const char* const kReadPlacement =
      "local p = bv.visualization.getShapePlacementVisualization()\n"
      "self.placement = p == nil and 'nil' or string.format('%.3f %.3f %.3f|%s|%s', p.worldPosition.x, "
      "p.worldPosition.y, p.worldPosition.z, tostring(p.shapeUuid), tostring(p.isLegalPlacement))";
  Vec3i cell(0, 0, 0);
  std::string sMark; // run at the end of every frame while set
  std::string sMarkError;
  Frame withValid, withInvalid, without;
  Rect rect;
  std::vector<uint8_t> vecStyles;
  size_t uBoxesAfter = 99;
  m_fnFrameEnded = [&]() {
    if (sMark.empty() || g_rigworkMyPlayer == nullptr) return;
    const std::string sError = runInPlayerScript(*g_rigworkMyPlayer, sMark, iRef);
    if (!sError.empty()) sMarkError = sError;
  };
  auto pool = []() -> BlueprintVisualizationManager& { return g_rigworkVisualization->getBlueprints(); };
  // Whether the one marker box is drawn in its ghost, and in which style.
  auto markerDrawn = [&]() {
    const std::vector<BlockBoxVisualization>& boxes = g_rigworkVisualization->getBlockBoxes();
    if (boxes.size() != 1) return false;
    const BlueprintVisualization* pGhost = pool().get(boxes[0].getHandle());
    if (pGhost == nullptr || !pGhost->isRegistered()) return false;
    vecStyles.push_back(pGhost->getPendingSet().uStyle);
    return true;
  };
  const std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(74, 726); },
       [](Rigwork&, PlayState&, MyPlayer& player) {
         return player.getPitch() < -1.0f && player.getLookTarget().valid != 0;
       }},
      {"a number key selects a block: the script reads its ghost back",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         int32_t iBlockSlot = -1;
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
         const Visualization::ShapePreview& preview = g_rigworkVisualization->getShapePreview();
         if (player.getConstruction().getValidity() != Construction::Valid || !preview.bShown ||
             preview.iState != 1 || ++iWait < 5)
           return false;
         EXPECT_EQ(runInPlayerScript(player, kReadPlacement, iRef), "");
         sPlacement = instanceField(iRef, "placement");
         char sz[256];
         std::snprintf(sz, sizeof(sz), "%.3f %.3f %.3f|%s|%s", double(preview.position.x),
                       double(preview.position.y), double(preview.position.z),
                       preview.shapeUuid.toString().c_str(), preview.bBlocked ? "false" : "true");
         sShownPlacement = sz;
         return true;
       }},
      {"an empty slot leaves nothing to place; the script marks the aimed cell every frame",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         tap(SDL_SCANCODE_0, SDLK_0);
         const btVector3 point = player.getLookTarget().pointWorld;
         cell = Vec3i(int32_t(std::floor(point.x() / 0.25f)), int32_t(std::floor(point.y() / 0.25f)),
                      int32_t(std::floor(point.z() / 0.25f + 0.01f)));
         char sz[160];
         std::snprintf(sz, sizeof(sz),
                       "bv.visualization.setBlockVisualization(bv.vec3.new(%d, %d, %d), false)", cell.x,
                       cell.y, cell.z);
         sMark = sz;
         iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer& player) {
         if (g_rigworkVisualization->getShapePreview().iState != 0 || ++iWait < 8 || !markerDrawn())
           return false;
         EXPECT_EQ(runInPlayerScript(player, kReadPlacement, iRef), "");
         sEmptyPlacement = instanceField(iRef, "placement");
         withValid = readFrame(game);
         keepShot(withValid, "block-marker");
         const Mat4 viewProjection =
             Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix()));
         rect = project(viewProjection, Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(cell) * 0.25f)),
                        Vec3(0.25f), float(withValid.uWidth), float(withValid.uHeight));
         return withValid.valid();
       }},
      {"the script marks the same cell invalid",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         sMark.replace(sMark.rfind("false"), 5, "true");
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 8 || !markerDrawn()) return false;
         withInvalid = readFrame(game);
         keepShot(withInvalid, "block-marker-invalid");
         return withInvalid.valid();
       }},
      {"the script stops asking: the marker goes",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         sMark.clear();
         iWait = 0;
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (++iWait < 4) return false;
         uBoxesAfter = g_rigworkVisualization->getBlockBoxes().size();
         without = readFrame(game);
         return without.valid();
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  EXPECT_EQ(sMarkError, "");
  // The read-back is the ghost the construction shows: the block, placeable; nil with nothing to place.
  EXPECT_EQ(sPlacement, sShownPlacement);
  EXPECT_NE(sPlacement.find(block.toString() + "|true"), std::string::npos) << sPlacement;
  EXPECT_EQ(sEmptyPlacement, "nil");
  ASSERT_FALSE(vecStyles.empty());
  EXPECT_EQ(vecStyles.front(), Visualization::kBlockStyleValid);
  EXPECT_EQ(vecStyles.back(), Visualization::kBlockStyleInvalid);
  EXPECT_EQ(uBoxesAfter, 0u);
  ASSERT_TRUE(withValid.valid() && withInvalid.valid() && without.valid());
  // Drawn where the cell projects (the first-person hands below sway: only the pixels near the
  // cell count), and gone once not asked for.
  const float fArea = (rect.fRight - rect.fLeft) * (rect.fBottom - rect.fTop);
  for (const Frame* pWith : {&withValid, &withInvalid}) {
    const Changes changes = ghostPixelsBeside(*pWith, without, rect, MyGUI::IntCoord());
    EXPECT_GT(float(changes.uInside), fArea * 0.3f) << changes.uInside << " of " << fArea;
    EXPECT_LT(changes.uOutside, changes.uInside / 10 + 20) << changes.uOutside;
  }
  // The mean colour of the changed pixels inside the cell: red for the invalid marker only.
  auto meanChanged = [&](const Frame& with) {
    std::array<double, 3> sum{0, 0, 0};
    size_t uCount = 0;
    for (uint32_t y = 0; y < with.uHeight; ++y)
      for (uint32_t x = 0; x < with.uWidth; ++x) {
        if (!rect.contains(float(x) + 0.5f, float(y) + 0.5f, 0.0f) || with.difference(without, x, y) <= 12)
          continue;
        ++uCount;
        const auto c = with.at(int(x), int(y));
        for (size_t k = 0; k < 3; ++k)
          sum[k] += c[k];
      }
    for (double& f : sum)
      f = uCount ? f / double(uCount) : 0.0;
    return sum;
  };
  const std::array<double, 3> valid = meanChanged(withValid), invalid = meanChanged(withInvalid);
  EXPECT_TRUE(invalid[0] > invalid[1] + 40 && invalid[0] > invalid[2] + 40)
      << invalid[0] << " " << invalid[1] << " " << invalid[2] << " is not red";
  EXPECT_FALSE(valid[0] > valid[1] + 40 && valid[0] > valid[2] + 40)
      << valid[0] << " " << valid[1] << " " << valid[2] << " is red";
}

// A part that a builder guide's blueprint does not have is drawn over in red where it stands. An
// engine is built on the ground; a guide whose blueprint has no engine is laid over it: against the
// frame once the guide is gone, the pixels inside the engine's projection are redder with it, and
// nothing changes beside it.
// A guide laid over an engine built on the ground a metre and a half ahead, whose blueprint has no
// engine: the engine is a wrong part, drawn over in red.
struct GuideOverAnEngine {
  // The electric engine: a yellow part, so that a tint towards red shows on it.
  const Uuid kEngine = Uuid::fromString("086f2c6b-3ec9-5fc6-9f37-1c6444855c7a");
  int iWait = 0;
  Vec3 ground{NAN};
  size_t uEnginesBefore = 0;
  uint32_t uGuide = BlueprintVisualizationManager::kNoHandle;

  static BlueprintVisualizationManager& pool() { return g_rigworkVisualization->getBlueprints(); }
  std::shared_ptr<ChildShape> engine() const { return hostShapes(kEngine).back(); }
  // Where the engine's cells are drawn: its body's placement, or another one.
  Rect engineRect(PlayState& play, const Frame& frame, const glm::mat4* pBody = nullptr) const {
    const std::shared_ptr<ChildShape> pEngine = engine();
    Vec3i min, max;
    pEngine->getCellBounds(min, max);
    glm::mat4 body = pBody ? *pBody : bodyMatrix();
    const glm::mat4 cells = glm::translate(body, glm::vec3(min) * 0.25f);
    return project(Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix())), Mat4(cells),
                   Vec3(max - min) * 0.25f, float(frame.uWidth), float(frame.uHeight));
  }
  glm::mat4 bodyMatrix() const {
    btScalar arr[16];
    engine()->getBody()->getTickTransform().getOpenGLMatrix(arr);
    glm::mat4 body;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        body[c][r] = float(arr[c * 4 + r]);
    return body;
  }
  // The pixels of the rectangle redder in a than in b by a good step: their green falls by a
  // quarter of their red and more (the highlight tints the part's own colour towards red).
  static size_t redder(const Frame& a, const Frame& b, const Rect& rect) {
    size_t uRed = 0;
    for (uint32_t y = 0; y < a.uHeight; ++y)
      for (uint32_t x = 0; x < a.uWidth; ++x) {
        if (!rect.contains(float(x) + 0.5f, float(y) + 0.5f, 0.0f)) continue;
        const auto p = a.at(int(x), int(y)), q = b.at(int(x), int(y));
        const float fBefore = float(q[1]) / float(std::max(int(q[0]), 1));
        const float fAfter = float(p[1]) / float(std::max(int(p[0]), 1));
        if (p[0] > 40 && fAfter < fBefore - 0.25f && p[2] <= q[2] + 10) ++uRed;
      }
    return uRed;
  }

  // Up to the guide registered with its highlight (the check of the last step runs the given
  // check once it is).
  std::vector<Step> steps(const std::filesystem::path& guidePath,
                          std::function<bool(Rigwork&, PlayState&, MyPlayer&)> fnShown) {
    std::vector<Step> vecSteps = buildEngine();
    vecSteps.push_back(guideStep(guidePath, std::move(fnShown)));
    return vecSteps;
  }
  // Up to an engine built on the ground a metre and a half ahead, the view on it.
  std::vector<Step> buildEngine() {
    return {
        {"the view turns down to the ground", [](Rigwork&, PlayState&, MyPlayer&) { relativeMove(0, 726); },
         [this](Rigwork&, PlayState&, MyPlayer& player) {
           if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
           const Vec3 at = player.getPosition();
           ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
           return true;
         }},
        {"the view turns to the ground a metre and a half ahead",
         [this](Rigwork&, PlayState&, MyPlayer& player) {
           steer(player, groundCell(ground + Vec3(0.0f, 1.5f, 0.0f)));
         },
         [this](Rigwork&, PlayState&, MyPlayer& player) {
           return steer(player, groundCell(ground + Vec3(0.0f, 1.5f, 0.0f)));
         }},
        {"the engine in the hand is placeable there",
         [this](Rigwork&, PlayState&, MyPlayer& player) {
           player.setHotbarItem(6, kEngine);
           tap(SDL_SCANCODE_7, SDLK_7);
           iWait = 0;
         },
         [this](Rigwork&, PlayState&, MyPlayer& player) {
           if (player.getInventory().getSelectedSlot() != 6 ||
               player.getConstruction().getValidity() != Construction::Valid)
             return false;
           return ++iWait > 5;
         }},
        {"a click builds the engine",
         [this](Rigwork&, PlayState&, MyPlayer&) {
           uEnginesBefore = hostShapes(kEngine).size();
           clickAtCentre();
         },
         [this](Rigwork&, PlayState&, MyPlayer&) {
           return hostShapes(kEngine).size() == uEnginesBefore + 1;
         }},
    };
  }
  Step guideStep(const std::filesystem::path& guidePath,
                 std::function<bool(Rigwork&, PlayState&, MyPlayer&)> fnShown) {
    return {"a guide whose blueprint has no engine is laid over it",
            [this, guidePath](Rigwork&, PlayState&, MyPlayer&) {
              // An empty slot: no placement ghost over the engine.
              tap(SDL_SCANCODE_0, SDLK_0);
              std::ofstream(guidePath) << R"({"bodies": [{"childs": []}]})";
              uGuide = pool().allocate(int16_t(g_rigworkVisualization->getWorldId()));
              pool().createBuilderGuide(uGuide, engine(), guidePath.string(), false, "");
              iWait = 0;
            },
            [this, fnShown](Rigwork& game, PlayState& play, MyPlayer& player) {
              BlueprintVisualization* pGuide = pool().get(uGuide);
              if (pGuide == nullptr || !pGuide->isRegistered() ||
                  pGuide->getHighlightCollection() == nullptr ||
                  player.getInventory().getSelectedSlot() != 9 || ++iWait < 8)
                return false;
              return fnShown(game, play, player);
            }};
  }
};

TEST_F(InGameInterfaceProgram, AGuidesWrongPartIsDrawnOverInRedWhereItStands) {
  GuideOverAnEngine guide;
  Frame withHighlight, withoutHighlight;
  Rect engineRect;
  Changes changes;
  size_t uRed = 0;
  std::vector<Step> vecSteps =
      guide.steps(m_user / "no-engine.blueprint", [&](Rigwork& game, PlayState& play, MyPlayer&) {
        withHighlight = readFrame(game);
        keepShot(withHighlight, "guide-wrong-part");
        engineRect = guide.engineRect(play, withHighlight);
        GuideOverAnEngine::pool().requestDestroy(guide.uGuide);
        guide.iWait = 0;
        return true;
      });
  vecSteps.push_back({"without the guide the engine shows as built", [](Rigwork&, PlayState&, MyPlayer&) {},
                      [&](Rigwork& game, PlayState&, MyPlayer&) {
                        if (GuideOverAnEngine::pool().get(guide.uGuide) != nullptr || ++guide.iWait < 4)
                          return false;
                        withoutHighlight = readFrame(game);
                        changes = compare(withHighlight, withoutHighlight, engineRect, 3.0f);
                        uRed = GuideOverAnEngine::redder(withHighlight, withoutHighlight, engineRect);
                        return withoutHighlight.valid();
                      }});
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  const float fArea = (engineRect.fRight - engineRect.fLeft) * (engineRect.fBottom - engineRect.fTop);
  ASSERT_GT(fArea, 400.0f) << "the engine is in view";
  EXPECT_GT(float(changes.uInside), fArea * 0.2f) << changes.uInside << " of " << fArea;
  EXPECT_LT(changes.uOutside, changes.uInside / 10 + 20) << changes.uOutside;
  EXPECT_GT(uRed, changes.uInside / 2) << uRed << " of " << changes.uInside << " turned red";
}

// The red of a guide's wrong part is the part as the shown world draws it, drawn again: an entry
// of the world's dynamic group that names the engine's body and only its part, so that once the
// world takes the engine's drawing down the red goes with it. The placement ghost is a body of the
// world's ghost group, gone from the frame once that group loses it.
TEST_F(InGameInterfaceProgram, TheGhostsAreDrawnFromTheShownWorldsGroupsAndGoWithTheirBodies) {
  GuideOverAnEngine guide;
  Frame withRed, goneWithGuide, goneWithoutGuide, withGhost, withoutGhost;
  Rect engineRect, ghostRect;
  bool bEntry = false, bOnlyEngine = false, bGhostInGroup = false;
  Uuid block;
  auto shownWorld = []() {
    return g_rigworkCreationRendering->getWorldInstance(uint16_t(g_rigworkVisualization->getWorldId()));
  };
  std::vector<Step> vecSteps =
      guide.steps(m_user / "no-engine.blueprint", [&](Rigwork& game, PlayState& play, MyPlayer&) {
        CreationRendering::WorldInstance* pWorld = shownWorld();
        const GhostCollection* pRed = GuideOverAnEngine::pool().get(guide.uGuide)->getHighlightCollection();
        const uint32_t uEngineBody =
            g_rigworkCreationManager->getBodyRenderId(guide.engine()->getBody()->getBodyId());
        const uint32_t uEngine = uint32_t(guide.engine()->m_uRenderId);
        bEntry = !pRed->ownsGroup() && pRed->findGroup() == &pWorld->getDynamicGroup() &&
                 pRed->getEntries().size() == 1 &&
                 pRed->getEntries()[0].uBodyId == uint32_t(pWorld->getGroupId(uEngineBody));
        bOnlyEngine =
            bEntry && pRed->getEntries()[0].pPartFilter != nullptr &&
            *pRed->getEntries()[0].pPartFilter == std::unordered_set<uint64_t>{pWorld->getGroupId(uEngine)};
        withRed = readFrame(game);
        engineRect = guide.engineRect(play, withRed);
        // The world takes the engine's drawing down, as it does a shape that leaves it.
        pWorld->remove(uEngine);
        guide.iWait = 0;
        return true;
      });
  vecSteps.push_back({"the engine's drawing gone, the guide still there",
                      [](Rigwork&, PlayState&, MyPlayer&) {},
                      [&](Rigwork& game, PlayState&, MyPlayer&) {
                        if (++guide.iWait < 4) return false;
                        goneWithGuide = readFrame(game);
                        GuideOverAnEngine::pool().requestDestroy(guide.uGuide);
                        guide.iWait = 0;
                        return true;
                      }});
  vecSteps.push_back({"and without the guide", [](Rigwork&, PlayState&, MyPlayer&) {},
                      [&](Rigwork& game, PlayState&, MyPlayer&) {
                        if (GuideOverAnEngine::pool().get(guide.uGuide) != nullptr || ++guide.iWait < 4)
                          return false;
                        goneWithoutGuide = readFrame(game);
                        guide.iWait = 0;
                        return goneWithoutGuide.valid();
                      }});
  vecSteps.push_back(
      {"a block in the hand shows its placement ghost",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot && block.isNil(); ++i)
           if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i))) block = player.getHotbarItem(i);
         player.setHotbarItem(6, block);
         tap(SDL_SCANCODE_7, SDLK_7);
         guide.iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer& player) {
         ShapeVisualization& ghost = g_rigworkVisualization->getShapeVisualization();
         if (!ghost.isShown() || player.getInventory().getSelectedSlot() != 6 ||
             player.getConstruction().getValidity() != Construction::Valid || ++guide.iWait < 40)
           return false;
         // The ghost is a slot of the hub's ghost pool, its body an entry of the world's ghost group.
         const GhostCollection* pCollection = ghost.getCollection();
         if (pCollection == nullptr) return false;
         const GhostCollection& collection = *pCollection;
         bGhostInGroup =
             ghost.getGhost() == g_rigworkVisualization->getBlueprints().get(ghost.getGhostHandle()) &&
             !collection.ownsGroup() && collection.findGroup() == &shownWorld()->getGhostGroup() &&
             collection.getEntries().size() == 1;
         if (!bGhostInGroup) return true;
         withGhost = readFrame(game);
         keepShot(withGhost, "ghost-from-the-world-group");
         ghostRect = project(Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix())),
                             ghost.getWorldMatrix(), Vec3(ghost.getShownBox()) * 0.25f,
                             float(withGhost.uWidth), float(withGhost.uHeight));
         // The world's ghost group loses the body, as it does when its world goes.
         shownWorld()->getGhostGroup().removeBody(collection.getEntries()[0].uBodyId);
         guide.iWait = 0;
         return true;
       }});
  vecSteps.push_back({"the ghost's body gone from the group, the ghost is gone from the frame",
                      [](Rigwork&, PlayState&, MyPlayer&) {},
                      [&](Rigwork& game, PlayState&, MyPlayer&) {
                        if (++guide.iWait < 4) return false;
                        withoutGhost = readFrame(game);
                        return withoutGhost.valid();
                      }});
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  EXPECT_TRUE(bEntry) << "the red is an entry of the shown world's dynamic group, the engine's body";
  EXPECT_TRUE(bOnlyEngine) << "of that body only the engine is drawn";
  ASSERT_TRUE(bGhostInGroup) << "the placement ghost is the one entry of the shown world's ghost group";
  const auto area = [](const Rect& r) { return (r.fRight - r.fLeft) * (r.fBottom - r.fTop); };
  ASSERT_GT(area(engineRect), 400.0f) << "the engine is in view";
  // The red left the frame with the engine's drawing (what the engine's controller still draws of
  // it shows unlit by the guide)...
  const Changes gone = compare(withRed, goneWithGuide, engineRect, 3.0f);
  EXPECT_GT(float(gone.uInside), area(engineRect) * 0.2f) << gone.uInside << " of " << area(engineRect);
  // ...and the guide still registered draws no red where the engine was.
  const size_t uRedLeft = GuideOverAnEngine::redder(goneWithGuide, goneWithoutGuide, engineRect);
  EXPECT_LT(uRedLeft, size_t(area(engineRect) * 0.01f) + 10) << uRedLeft << " red pixels left";
  // The ghost covered its block's projection, and nothing of it is drawn once its body is gone.
  const Changes ghost = compare(withGhost, withoutGhost, ghostRect, 3.0f);
  EXPECT_GT(float(ghost.uInside), area(ghostRect) * 0.3f) << ghost.uInside << " of " << area(ghostRect);
  EXPECT_LT(ghost.uOutside, ghost.uInside / 10 + 20) << ghost.uOutside;
}

// The creation ghost of a built engine, placed freely beside it (a creation about to be put down
// elsewhere), is drawn from the world's own body: one entry of the shown world's dynamic group
// naming the engine's body, drawn by the free placement's transform slot. Its pixels stand where
// the engine's cells project through that slot, and once the world takes the engine's drawing down
// (as it does a shape that leaves the body) the ghost shows the change at once: nothing of it is
// left there. A copy made when the ghost was made would go on drawing the engine.
TEST_F(InGameInterfaceProgram, TheCreationGhostIsTheWorldsBodyDrawnElsewhereAndShowsItsChange) {
  GuideOverAnEngine guide;
  Frame withGhost, changed, withoutGhost;
  Rect ghostRect, engineRect;
  bool bEntry = false;
  glm::mat4 slot(1.0f);
  auto ghost = []() -> CreationVisualization& { return g_rigworkVisualization->getCreationVisualization(); };
  std::vector<Step> vecSteps = guide.buildEngine();
  vecSteps.push_back(
      {"the engine's body is shown again freely placed beside it",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         tap(SDL_SCANCODE_0, SDLK_0); // an empty slot: no placement ghost
         const std::shared_ptr<RigidBody> pBody = guide.engine()->getBody();
         std::vector<CreationVisualization::BodyRef> vecBodies = {
             {pBody->getBodyId(), pBody->getRevision(), 0}};
         const uint32_t uHash = CreationVisualization::listHash(vecBodies);
         ghost().setBodies(std::move(vecBodies), uHash);
         ghost().setMode(CreationVisualization::kFreePlacement);
         // Its lift anchor (the middle of the bottom of its cells) goes 0.9 m to the side of the
         // engine's.
         Vec3i min, max;
         guide.engine()->getCellBounds(min, max);
         const Vec3 bottom(Vec3(min + max) * 0.125f);
         const glm::vec4 anchor =
             guide.bodyMatrix() * glm::vec4(bottom.x, bottom.y, float(min.z) * 0.25f, 1.0f);
         ghost().setFreePlacementPosition(Vec3(anchor) + Vec3(0.9f, 0.0f, 0.0f));
         g_rigworkVisualization->setCreationVisible(true);
         guide.iWait = 0;
       },
       [&](Rigwork& game, PlayState& play, MyPlayer& player) {
         g_rigworkVisualization->setCreationVisible(true);
         if (!ghost().isDrawn() || player.getInventory().getSelectedSlot() != 9 || ++guide.iWait < 8)
           return false;
         CreationRendering::WorldInstance* pWorld =
             g_rigworkCreationRendering->getWorldInstance(uint16_t(g_rigworkVisualization->getWorldId()));
         const std::vector<const GhostCollection*> vecCollections = ghost().getCollections();
         const uint32_t uBody =
             g_rigworkCreationManager->getBodyRenderId(guide.engine()->getBody()->getBodyId());
         bEntry = vecCollections.size() == 1 && !vecCollections[0]->ownsGroup() &&
                  vecCollections[0]->findGroup() == &pWorld->getDynamicGroup() &&
                  vecCollections[0]->getEntries().size() == 1 &&
                  vecCollections[0]->getEntries()[0].uBodyId == uint32_t(pWorld->getGroupId(uBody)) &&
                  vecCollections[0]->getEntries()[0].uTransformIndex ==
                      uint32_t(CreationVisualization::kFreePlacement);
         withGhost = readFrame(game);
         keepShot(withGhost, "creation-ghost-beside");
         slot =
             glm::mat4(g_rigworkTransformManager->getMatrix(uint32_t(CreationVisualization::kFreePlacement)));
         ghostRect = guide.engineRect(play, withGhost, &slot);
         engineRect = guide.engineRect(play, withGhost);
         // The world takes the engine's drawing down: its shape and its controller's visuals.
         pWorld->remove(uint32_t(guide.engine()->m_uRenderId));
         pWorld->remove(g_rigworkCreationManager->getControllerRenderId(guide.engine()->m_uControllerId));
         guide.iWait = 0;
         return true;
       }});
  vecSteps.push_back({"the engine's drawing gone, the ghost still asked for",
                      [](Rigwork&, PlayState&, MyPlayer&) {},
                      [&](Rigwork& game, PlayState&, MyPlayer&) {
                        g_rigworkVisualization->setCreationVisible(true);
                        if (++guide.iWait < 4) return false;
                        changed = readFrame(game);
                        guide.iWait = 0;
                        return changed.valid();
                      }});
  vecSteps.push_back({"and no ghost asked for", [](Rigwork&, PlayState&, MyPlayer&) {},
                      [&](Rigwork& game, PlayState&, MyPlayer&) {
                        if (ghost().isDrawn() || ++guide.iWait < 4) return false;
                        withoutGhost = readFrame(game);
                        return withoutGhost.valid();
                      }});
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  EXPECT_TRUE(bEntry) << "the ghost is one entry of the shown world's dynamic group, drawn by the slot";
  const auto area = [](const Rect& r) { return (r.fRight - r.fLeft) * (r.fBottom - r.fTop); };
  ASSERT_GT(area(ghostRect), 400.0f) << "the ghost's place is in view";
  // Beside the engine, not over it.
  EXPECT_TRUE(ghostRect.fLeft > engineRect.fRight || ghostRect.fRight < engineRect.fLeft ||
              ghostRect.fTop > engineRect.fBottom || ghostRect.fBottom < engineRect.fTop);
  const Changes drawn = compare(withGhost, withoutGhost, ghostRect, 3.0f);
  EXPECT_GT(float(drawn.uInside), area(ghostRect) * 0.2f) << drawn.uInside << " of " << area(ghostRect);
  // After the change nothing of the ghost is drawn there.
  const Changes left = compare(changed, withoutGhost, ghostRect, 3.0f);
  EXPECT_LT(float(left.uInside), area(ghostRect) * 0.01f + 10.0f) << left.uInside << " pixels of it left";
}

// The survival logbook a client script makes and fills: of three entries the script names, the two
// the catalogue knows show as rows (the unread one with its marker); opening shows the first in the
// photo view with its title and waypoint button and tells the script (the status HUD's logbook key
// shows it open); a click on the waypoint button plays the waypoint flash; a click on the second row
// through the window shows it instead, and the beacon tab shows the beacons with their distances.
TEST_F(InGameInterfaceProgram, TheLogbookListsTheScriptsEntriesAndShowsTheClickedOne) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  int32_t iRef = -2;
  LogbookGui* pLogbook = nullptr;
  Frame shown;
  int iPhotoFrames = 0;
  const std::vector<Step> vecSteps = {
      {"a client script makes the logbook, fills it and opens it",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         const std::string sError = runInPlayerScript(
             player,
             "self.onLog = function(self, button, index, data) self.logIndex = tostring(index)\n"
             "  self.logTitle = data and data.title or 'none' end\n"
             "self.logbook = bv.gui.createLogbookGui()\n"
             "self.logbook:setGridButtonCallback('LogItemActivate', 'onLog')\n"
             "self.logbook:setData('Logs', {\n"
             "  { uuid = '6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a01', read = true },\n"
             "  { uuid = '6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a02' },\n"
             "  { uuid = '01234567-89ab-4cde-8f01-23456789abcd', read = false } })\n"
             "self.logbook:setData('Beacons', { { iconIndex = 1, iconColor = '0xff8800', distance = 125, "
             "active = true },\n"
             "  { iconIndex = 2, distance = 40 } })\n"
             "self.hud = bv.gui.createSurvivalHudGui()\n"
             "self.hud:open()\n"
             "self.logbook:open()",
             iRef);
         EXPECT_EQ(sError, "");
       },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         pLogbook = dynamic_cast<LogbookGui*>(g_rigworkInGameGuiManager->getExclusiveGui());
         if (pLogbook == nullptr || !pLogbook->isActive() || instanceField(iRef, "logIndex").empty())
           return false;
         shown = readFrame(game);
         // The entry's photograph is a texture the loader's threads bring in: a few frames may
         // show its placeholder first.
         if (MyGUI::Widget* pPhoto = visible("Photo");
             pPhoto != nullptr && shown.valid() && ++iPhotoFrames < 120) {
           const MyGUI::IntCoord c = pPhoto->getAbsoluteCoord();
           const auto sky = shown.at(c.left + c.width / 10, c.top + c.height / 10);
           const auto ground = shown.at(c.left + c.width / 10, c.top + c.height * 9 / 10);
           if (std::abs(sky[2] - ground[2]) <= 40) return false;
         }
         keepShot(shown, "logbook");
         return shown.valid();
       }},
      {"the first entry shows with its title and waypoint; the script heard of it",
       [](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork&, PlayState&, MyPlayer&) {
         EXPECT_EQ(pLogbook->getLogCount(), 2u) << "the unknown uuid has no row";
         EXPECT_EQ(instanceField(iRef, "logIndex"), "0");
         EXPECT_EQ(instanceField(iRef, "logTitle"), "The crash site");
         EXPECT_EQ(caption(visible("Title")), "The crash site");
         EXPECT_NE(visible("WaypointButton"), nullptr) << "the entry has a place";
         // The status HUD's logbook key shows its window open.
         MyGUI::Widget* pKey = visible("LogbookIconBackground");
         EXPECT_TRUE(pKey != nullptr && pKey->castType<MyGUI::Button>()->getStateSelected());
         EXPECT_EQ(visible("BeaconPanel"), nullptr);
         // The read entry has no unread marker, the one without "read" has.
         MyGUI::ItemBox* pList = pLogbook->getLogList();
         EXPECT_FALSE(pList->getWidgetByIndex(0)->findWidget("Unread")->getVisible());
         EXPECT_TRUE(pList->getWidgetByIndex(1)->findWidget("Unread")->getVisible());
         // The photograph is drawn: its pixels are not one flat colour.
         MyGUI::Widget* pPhoto = visible("Photo");
         EXPECT_NE(pPhoto, nullptr);
         if (pPhoto != nullptr) {
           const MyGUI::IntCoord c = pPhoto->getAbsoluteCoord();
           const auto sky = shown.at(c.left + c.width / 10, c.top + c.height / 10);
           const auto ground = shown.at(c.left + c.width / 10, c.top + c.height * 9 / 10);
           EXPECT_GT(std::abs(sky[2] - ground[2]), 40) << sky[2] << " " << ground[2];
         }
         return true;
       }},
      {"a click on the waypoint button plays its flash where the hidden icon would be",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         EXPECT_EQ(visible("WaypointButtonIcon"), nullptr);
         EXPECT_TRUE(clickWidget("WaypointButton"));
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         return pLogbook->getWaypointFlash() != nullptr && pLogbook->getWaypointFlash()->isPlaying();
       }},
      {"a click on the second row shows it",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const MyGUI::IntPoint point = middle(pLogbook->getLogList()->getWidgetByIndex(1));
         click(point.left, point.top);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         if (instanceField(iRef, "logIndex") != "1") return false;
         EXPECT_EQ(instanceField(iRef, "logTitle"), "A supply note");
         EXPECT_EQ(caption(visible("Title")), "A supply note");
         EXPECT_EQ(visible("WaypointButton"), nullptr) << "a note has no place";
         return true;
       }},
      {"the beacon tab shows the beacons with their distances",
       [&](Rigwork&, PlayState&, MyPlayer&) { EXPECT_TRUE(clickWidget("BeaconButton")); },
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         if (!pLogbook->areBeaconsShown() || visible("BeaconPanel") == nullptr) return false;
         EXPECT_EQ(visible("PhotoPanel"), nullptr);
         EXPECT_EQ(caption(visible("BeaconCountTextBox")), "2");
         std::vector<std::string> vecDistances;
         for (MyGUI::Widget* pDistance : findVisible("Distance"))
           vecDistances.push_back(caption(pDistance));
         std::sort(vecDistances.begin(), vecDistances.end());
         EXPECT_EQ(vecDistances, (std::vector<std::string>{"125 m", "40 m"}));
         keepShot(readFrame(game), "logbook-beacons");
         return true;
       }},
      {"Escape closes the logbook",
       [](Rigwork&, PlayState&, MyPlayer&) { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         return g_rigworkInGameGuiManager->getExclusiveGui() == nullptr && !pLogbook->isActive();
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
}

// A script window's grid, drop-down and slider through the real window: a process grid's cells
// draw the running and the finished slot from the data the script set (the time left, the bar, the
// Collect button), a click on Collect calls the script with the cell; the drop-down opens on a click
// and the chosen option reaches the script; clicks at the two ends of an inverted slider report the
// shown positions, counted from the other end.
TEST_F(InGameInterfaceProgram, AScriptWindowsGridDropDownAndSliderCallItsScriptBack) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  int32_t iRef = -2;
  GenericLuaGui* pWindow = nullptr;
  std::vector<std::pair<std::string, std::string>> vecReports; // (reported, range - position - 1)
  const std::vector<Step> vecSteps = {
      {"a client script makes a window with a process grid, a drop-down and a slider",
       [&](Rigwork&, PlayState&, MyPlayer& player) {
         const std::string sItem = player.getHotbarItem(1).toString();
         const std::string sError = runInPlayerScript(
             player,
             "self.onCollect = function(self, widget, index, data) self.collected = tostring(index) end\n"
             "self.onChoice = function(self, option) self.choice = option end\n"
             "self.onSlide = function(self, position) self.slid = tostring(position) end\n"
             "self.gui = "
             "bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Interactable/"
             "Interactable_Workbench.layout')\n"
             "self.gui:createGridFromJson('RecipeGrid', { type = 'processGrid', itemWidth = 100, itemHeight "
             "= 100,\n"
             "  itemCount = 3,\n"
             "  layout = '$GAME_DATA/Gui/Layouts/Interactable/Interactable_CraftBot_ProcessItem.layout' })\n"
             "self.gui:setGridItem('RecipeGrid', 0, { itemId = '" +
                 sItem +
                 "', locked = false, remainingTicks = 600, craftTime = 12000 })\n"
                 "self.gui:setGridItem('RecipeGrid', 1, { itemId = '" +
                 sItem +
                 "', locked = false, remainingTicks = 0 })\n"
                 "self.gui:setGridButtonCallback('Collect', 'onCollect', 'RecipeGrid')\n"
                 "self.gui:createDropDown('Craft', 'onChoice', { 'Small', 'Medium', 'Large' })\n"
                 "self.gui:createDropDown('Craft', 'onChoice', { 'Only' })\n"
                 "self.gui:setSliderPosition('NoSuchSlider', 1)\n"
                 "self.gui:setSliderPosition('NoSuchSlider', 1)\n"
                 "self.gui:createHorizontalSlider('ItemName', 5, 2, 'onSlide', false, true)\n"
                 "self.gui:open()",
             iRef);
         EXPECT_EQ(sError, "");
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         pWindow = dynamic_cast<GenericLuaGui*>(g_rigworkInGameGuiManager->getExclusiveGui());
         return pWindow != nullptr && pWindow->isActive() && pWindow->getSlider("ItemName") != nullptr;
       }},
      {"the running slot shows its time and bar, the finished one its Collect button",
       [](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork& game, PlayState&, MyPlayer&) {
         EXPECT_EQ(pWindow->getGrids().size(), 1u);
         if (pWindow->getGrids().empty()) return true;
         MyGUI::ItemBox* pBox = pWindow->getGrids()[0].pBox;
         EXPECT_EQ(pBox->getItemCount(), 3u);
         MyGUI::Widget* pRunning = pBox->getWidgetByIndex(0);
         MyGUI::Widget* pDone = pBox->getWidgetByIndex(1);
         if (pRunning == nullptr || pDone == nullptr) return false;
         // 50 units of a 720-line screen are 50 pixels here.
         EXPECT_EQ(pRunning->getWidth(), 100 * int(game.getRenderDevice()->getBackBufferHeight()) / 720);
         EXPECT_TRUE(pRunning->findWidget("ProcessPanel")->getVisible());
         EXPECT_FALSE(pRunning->findWidget("Collect")->getVisible());
         EXPECT_EQ(caption(pRunning->findWidget("Time")), "00:15");
         EXPECT_EQ(pRunning->findWidget("Progress")->castType<MyGUI::ProgressBar>()->getProgressPosition(),
                   11400u);
         EXPECT_FALSE(pDone->findWidget("ProcessPanel")->getVisible());
         EXPECT_TRUE(pDone->findWidget("Collect")->getVisible());
         keepShot(readFrame(game), "script-grid");
         return true;
       }},
      {"a click on Collect calls the script with the cell",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const MyGUI::IntPoint point =
             middle(pWindow->getGrids()[0].pBox->getWidgetByIndex(1)->findWidget("Collect"));
         click(point.left, point.top);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) { return instanceField(iRef, "collected") == "1"; }},
      {"the drop-down opens on a click",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const MyGUI::IntPoint point = middle(pWindow->getDropDown("Craft")->getHost()->findWidget("Expand"));
         click(point.left, point.top);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         if (!pWindow->getDropDown("Craft")->isExpanded()) return false;
         EXPECT_EQ(pWindow->getDropDown("Craft")->getItemCount(), 3u)
             << "a second drop-down on a host is refused";
         return true;
       }},
      {"the chosen option reaches the script",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const MyGUI::IntPoint point = middle(pWindow->getDropDown("Craft")->getItem(2));
         click(point.left, point.top);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) { return instanceField(iRef, "choice") == "Large"; }},
      {"a click at each end of the inverted slider reports the shown position",
       [&](Rigwork&, PlayState&, MyPlayer&) {
         MyGUI::Widget* pTrack = pWindow->getSlider("ItemName")->getHost()->findWidget("Background");
         ASSERT_NE(pTrack, nullptr);
         const MyGUI::IntCoord c = pTrack->getAbsoluteCoord();
         click(c.left + 2, c.top + c.height / 2);
       },
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const std::string sSlid = instanceField(iRef, "slid");
         if (sSlid.empty()) return false;
         const Slider* pSlider = pWindow->getSlider("ItemName");
         vecReports.push_back({sSlid, std::to_string(int64_t(pSlider->getRange()) -
                                                     int64_t(pSlider->getTrackPosition()) - 1)});
         MyGUI::Widget* pTrack = pSlider->getHost()->findWidget("Background");
         const MyGUI::IntCoord c = pTrack->getAbsoluteCoord();
         click(c.left + c.width - 2, c.top + c.height / 2);
         return true;
       }},
      {"the other end reports the other position", [](Rigwork&, PlayState&, MyPlayer&) {},
       [&](Rigwork&, PlayState&, MyPlayer&) {
         const std::string sSlid = instanceField(iRef, "slid");
         if (vecReports.empty() || sSlid == vecReports.front().first) return false;
         const Slider* pSlider = pWindow->getSlider("ItemName");
         vecReports.push_back({sSlid, std::to_string(int64_t(pSlider->getRange()) -
                                                     int64_t(pSlider->getTrackPosition()) - 1)});
         return true;
       }},
  };
  EXPECT_EQ(run(vecSteps), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uStepsDone << " steps\n"
                                 << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  // A slider name without a slider is warned about once.
  const std::string kWarning = "setSliderPosition: 'NoSuchSlider' widget name not found";
  size_t uWarnings = 0;
  for (size_t u = m_sLog.find(kWarning); u != std::string::npos; u = m_sLog.find(kWarning, u + 1))
    ++uWarnings;
  EXPECT_EQ(uWarnings, 1u);
  EXPECT_NE(m_sLog.find("createDropdown dropdown already created on widget'Craft'. No dropdown created."),
            std::string::npos);
  // Each report is range - internal position - 1, and the two ends are the first and last steps.
  ASSERT_EQ(vecReports.size(), 2u);
  std::set<std::string> setEnds;
  for (const auto& [sReported, sExpected] : vecReports) {
    EXPECT_EQ(sReported, sExpected);
    setEnds.insert(sReported);
  }
  EXPECT_EQ(setEnds, (std::set<std::string>{"0", "4"}));
}

} // namespace in_game_interface_program_test
