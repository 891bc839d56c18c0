#pragma once
// Drives the real program as a player who builds: synthesised keys, mouse moves and clicks go into
// the game window's event queue; the view is aimed by the real camera's ray at world points, and the
// host's world is read back after each step.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/PathGlobals.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "shape/ShapeManager.h"
#include "visualization/CharacterGraphics.h"

#include "LookSteering.h"
#include "NewWorldDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace building_driver {

using look_steering::groundCell;
using look_steering::steer;

inline void push(SDL_Event event) {
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void focus() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(event);
}

inline void key(SDL_Scancode eCode, SDL_Keycode iSym, bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = eCode;
  event.key.keysym.sym = iSym;
  push(event);
}

inline void button(uint8_t uButton, bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = uButton;
  event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = 640;
  event.button.y = 360;
  push(event);
}

inline void move(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  push(event);
}

// The pointer to a screen point (absolute; the relative part is the step from the last point).
inline void pointTo(int iX, int iY) {
  static int s_iX = 640, s_iY = 360;
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = iX;
  event.motion.y = iY;
  event.motion.xrel = iX - s_iX;
  event.motion.yrel = iY - s_iY;
  s_iX = iX;
  s_iY = iY;
  push(event);
}

// The centre of a widget on the screen.
inline MyGUI::IntPoint centreOf(const MyGUI::Widget* pWidget) {
  const MyGUI::IntCoord c = pWidget->getAbsoluteCoord();
  return {c.left + c.width / 2, c.top + c.height / 2};
}

// The shapes of the host's world: every body's child shapes.
inline std::vector<std::shared_ptr<ChildShape>> hostShapes() {
  std::vector<std::shared_ptr<ChildShape>> vec;
  if (g_rigworkCreationManager == nullptr) return vec;
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody))
      vec.push_back(pShape);
  return vec;
}

inline std::string carry(MyPlayer& player) {
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(player.getPlayerId());
  if (!pPlayer) return "no player";
  std::string s =
      std::to_string(pPlayer->m_iCarryContainerId) + "/" + std::to_string(pPlayer->m_iInventoryContainerId);
  if (Container* pCarry = g_rigworkContainerManager2->getContainer(pPlayer->m_iCarryContainerId))
    s += " holds " + pCarry->getSlot(0).uuid.toString() + " x" + std::to_string(pCarry->getSlot(0).uQuantity);
  return s;
}

// The host's shape the local player aims at.
inline std::shared_ptr<ChildShape> aimedShape(MyPlayer& player) {
  const RaycastResult& target = player.getLookTarget();
  if (!target.valid || target.type != PhysicsProxyType::Body || g_rigworkCreationManager == nullptr)
    return nullptr;
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(target.objectId));
  return target.childIndex < vecShapes.size() ? vecShapes[target.childIndex] : nullptr;
}

// The host's part of a shape kind (the first found).
inline std::shared_ptr<ControllerBase> controllerOfKind(const Uuid& uuid) {
  for (const auto& pShape : hostShapes())
    if (pShape->getUuid() == uuid && pShape->m_uControllerId != 0)
      return g_rigworkCreationManager->getController(pShape->m_uControllerId);
  return nullptr;
}

// The centre of a host shape as this frame draws it: its body's drawn matrix as the frame hands it
// to the renderer, eased while a host state's correction blends out (the bare interpolated object
// would jump to the correction at once).
inline Vec3 shapeCentre(const ChildShape& shape) {
  const std::shared_ptr<RigidBody> pBody = shape.getBody();
  const std::shared_ptr<BodyPhysicsProxy> pProxy =
      pBody && g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                        : nullptr;
  if (!pProxy) return Vec3(NAN);
  const btVector3 c = pProxy->computeBodyWorldMatrix() * partLocalTransform(shape).getOrigin();
  return Vec3(c.x(), c.y(), c.z());
}

// The same, once the body has the drawn object a seated character is put by (none before the
// body's first frame in the world).
inline Vec3 drawnShapeCentre(const ChildShape& shape) {
  const std::shared_ptr<RigidBody> pBody = shape.getBody();
  const std::shared_ptr<BodyPhysicsProxy> pProxy =
      pBody && g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                        : nullptr;
  if (!pProxy || pProxy->m_pInterpolatedRaycastCollisionObject == nullptr) return Vec3(NAN);
  return shapeCentre(shape);
}

// A part's point, where the connect tool looks for it.
inline Vec3 partPoint(const std::shared_ptr<ControllerBase>& pPart) {
  Vec3 point(NAN);
  if (pPart) ConnectTool::controllerPoint(*pPart, point);
  return point;
}

// With RIGWORK_SHOT_DIR set, the frame drawn last is kept there as <name>.ppm (RGB, top row
// first) for a person to look at.
inline void writeShot(Rigwork& game, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_SHOT_DIR");
  std::vector<uint8_t> vecPixels;
  if (szDir == nullptr || !game.getRenderDevice()->readBackBuffer(vecPixels)) return;
  const uint32_t uWidth = game.getRenderDevice()->getBackBufferWidth();
  const uint32_t uHeight = game.getRenderDevice()->getBackBufferHeight();
  if (vecPixels.size() < size_t(uWidth) * uHeight * 4) return;
  std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << uWidth << " " << uHeight << "\n255\n";
  for (size_t i = 0; i < size_t(uWidth) * uHeight; ++i)
    out.write(reinterpret_cast<const char*>(&vecPixels[i * 4]), 3);
}

class BuildingProgram : public testing::Test {
protected:
  void SetUp() override {
    m_sInstallDir = useTestFolders(m_user.path());
    ASSERT_FALSE(m_sInstallDir.empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    // These tests are not about the caches a first start builds (a fixture whose tests are
    // about them says so in its constructor).
    if (m_bStartCache) start_cache::seed(m_user.path());
  }

  // Runs the program; the hook gets every frame once a game plays and the local player has its
  // character, and returns true when it is done (the game is then left and the program ends).
  int run(const std::function<bool(PlayState&, MyPlayer&, int)>& onPlayFrame,
          std::vector<const char*> vecArgs = {}) {
    enum class Step { Menu, Loading, Playing, Leaving };
    Step eStep = vecArgs.empty() ? Step::Menu : Step::Loading;
    int iPlayFrames = 0, iMenuFrames = 0, iFrames = 0;
    std::optional<program_world::NewCreativeWorld> newWorld;
    if (!m_sNewWorldCard.empty()) newWorld.emplace("Played World", m_sNewWorldCard);
    GameProgramHooks hooks;
    auto frame = [&](Rigwork& game) {
      if (++iFrames == 6000) game.getWindow()->postQuit();
      switch (eStep) {
      case Step::Menu: {
        if (newWorld) {
          if (newWorld->step(game)) eStep = Step::Playing;
          return;
        }
        if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
        focus();
        auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
        ASSERT_NE(pMenu, nullptr);
        if (m_fnAtMenu) m_fnAtMenu();
        pMenu->startNewCreativeGame();
        eStep = Step::Loading;
        return;
      }
      case Step::Loading: {
        if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
            g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
          return;
        focus();
        eStep = Step::Playing;
        return;
      }
      case Step::Playing: {
        auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
        ASSERT_NE(pPlay, nullptr);
        m_sSave = pPlay->getSavePath();
        if (!m_sShot.empty()) writeShot(game, m_sShot);
        m_sShot.clear();
        if (onPlayFrame(*pPlay, *g_rigworkMyPlayer, iPlayFrames++)) {
          pPlay->requestLeave();
          eStep = Step::Leaving;
        }
        return;
      }
      case Step::Leaving:
        if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
          game.getWindow()->postQuit();
        return;
      }
    };
    if (m_bPlayAtFrameEnd)
      hooks.onFrameEnded = frame;
    else
      hooks.onFrame = frame;
    vecArgs.insert(vecArgs.begin(), {"Boltvale", "-window"});
    const int iResult = runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks);
    m_sLog = readAll(g_sLogFilePath);
    m_bLeft = eStep == Step::Leaving;
    if (m_bStartCache && iResult == 0 && !HasFailure()) start_cache::publish(m_user.path());
    return iResult;
  }

  static void writeShot(Rigwork& game, const std::string& sName) { building_driver::writeShot(game, sName); }

  TempDir m_user;
  // Whether the user folder starts from the start caches earlier runs left (and adds to them).
  bool m_bStartCache = true;
  // The frames are played from the frame's end hook, once the game's logic task has finished,
  // rather than from the presented frame's hook, which runs beside it: for steps that run Lua in the
  // player's script (the VM is the logic task's while it runs). The back buffer still holds the
  // frame just presented there.
  bool m_bPlayAtFrameEnd = false;
  // Without arguments the game played is a new creative world of the menu's default kind; with a
  // card's title here, one made on that card of the new world page ("Terrain", "Flat world").
  std::string m_sNewWorldCard;
  std::string m_sShot;              // the frame to keep at the next play frame, by name
  std::function<void()> m_fnAtMenu; // run in the menu just before the new game starts
  std::string m_sInstallDir;
  std::string m_sSave;
  std::string m_sLog;
  bool m_bLeft = false;
};

// A script of steps, each run once its frame comes and ended when its check holds (or failed after
// a few seconds of frames).
struct Step {
  const char* szName;
  std::function<void(MyPlayer&)> act;
  std::function<bool(MyPlayer&)> done;
  const char* szShot = nullptr; // the frame after it is done kept under this name (see writeShot)
};

// The play-frame callback of a step list: a step's act runs on its first frame, the list moves on
// once its done holds (from the step's third frame), and a step not done within 400 frames ends the
// run with its number and name in sFailed.
inline std::function<bool(PlayState&, MyPlayer&, int)> playSteps(const std::vector<Step>& vecSteps,
                                                                 std::string& sFailed) {
  return [&vecSteps, &sFailed, uStep = size_t(0), iFrames = 0,
          sShot = std::string()](PlayState&, MyPlayer& player, int) mutable {
    // The frame drawn after a step with a shot name was done.
    if (!sShot.empty() && g_rigwork != nullptr) writeShot(*g_rigwork, sShot);
    sShot.clear();
    if (uStep >= vecSteps.size()) return true;
    const Step& step = vecSteps[uStep];
    if (iFrames == 0) step.act(player);
    ++iFrames;
    if (iFrames > 2 && step.done(player)) {
      if (step.szShot != nullptr) sShot = step.szShot;
      ++uStep;
      iFrames = 0;
    } else if (iFrames > 400) {
      sFailed = std::to_string(uStep) + ": " + step.szName;
      return true;
    }
    return false;
  };
}

// The first steps of a build on flat ground: the view turned down until it meets the ground (whose
// height it keeps in ground), then onto the first cell of the caller's row (cell(0), which may read
// ground).
inline std::vector<Step> lookDownAtTheFirstCell(Vec3& ground, std::function<Vec3(int)> cell) {
  return {{"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
           [&ground](MyPlayer& player) {
             if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
             const Vec3 at = player.getPosition();
             ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
             return true;
           }},
          {"the view turns to the first cell", [cell](MyPlayer& player) { steer(player, cell(0)); },
           [cell](MyPlayer& player) { return steer(player, cell(0)); }}};
}

// The steps that stand a part on a block of its own: the hotbar's last block (below the paint tool)
// selected and built where the view aims, then the part put on a hotbar slot below the block's and
// selected by its number key. The view is then to be turned to the block's top by the caller.
inline std::vector<Step> placeOnBlock(int32_t iSlot, const Uuid& uuid) {
  struct Shared {
    int32_t iBlockSlot = -1;
    size_t uShapes = 0;
  };
  auto pShared = std::make_shared<Shared>();
  auto press = [](int32_t iKeySlot) {
    key(SDL_Scancode(SDL_SCANCODE_1 + iKeySlot), SDLK_1 + iKeySlot, true);
    key(SDL_Scancode(SDL_SCANCODE_1 + iKeySlot), SDLK_1 + iKeySlot, false);
  };
  return {{"the block's key selects it",
           [=](MyPlayer& player) {
             for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i)
               if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i))) pShared->iBlockSlot = i;
             ASSERT_GT(pShared->iBlockSlot, iSlot) << "the parts go on the slots before the block's";
             press(pShared->iBlockSlot);
           },
           [=](MyPlayer& player) {
             return player.getInventory().getSelectedSlot() == pShared->iBlockSlot &&
                    player.getConstruction().getValidity() == Construction::Valid;
           }},
          {"a click builds the block",
           [=](MyPlayer&) {
             pShared->uShapes = hostShapes().size();
             button(SDL_BUTTON_LEFT, true);
             button(SDL_BUTTON_LEFT, false);
           },
           [=](MyPlayer&) { return hostShapes().size() == pShared->uShapes + 1; }},
          {"the part goes on a hotbar slot and its key selects it",
           [=](MyPlayer& player) {
             player.setHotbarItem(iSlot, uuid);
             press(iSlot);
           },
           [=](MyPlayer& player) {
             return player.getInventory().getSelectedSlot() == iSlot &&
                    player.getConstruction().getValidity() == Construction::Valid;
           }}};
}

// Whether the local player's character swims and dives as asked, in the host's world; sState says
// where it is and what it does, for a step that fails.
inline bool swimsAndDives(MyPlayer& player, bool bSwimming, bool bDiving, std::string& sState) {
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager != nullptr ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
                                           : nullptr;
  if (!pCharacter) return false;
  const bool bIsDiving = (pCharacter->m_uStateFlags & 0x04) != 0;
  const Vec3 at = pCharacter->getWorldPosition();
  sState = "at " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.z) +
           (pCharacter->isSwimming() ? ", swimming" : "") + (bIsDiving ? ", diving" : "");
  return pCharacter->isSwimming() == bSwimming && bIsDiving == bDiving;
}

} // namespace building_driver
