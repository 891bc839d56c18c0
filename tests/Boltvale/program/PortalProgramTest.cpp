// A portal in a running game: the flat creative world's script makes a portal whose opening A
// stands around the player's character and whose opening B stands across the field, and its fixed
// update (the game's logic task, beside the physics tasks) moves what stands in A over to B. The
// player gets a new character that stands at B, and the old one goes.
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/PathGlobals.h"
#include "script/LuaManager.h"
#include "script/LuaVM.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include "NewWorldDriver.h"
#include "PlayerScript.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <string>

extern MyPlayer* g_rigworkMyPlayer;

namespace portal_program_test {

namespace {

// Runs a chunk in the world's script instance (as its `self`) on the host's side; the error text,
// empty when none. Called from the frame's end hook, where the logic task has finished.
std::string runInWorldScript(uint16_t uWorldId, const std::string& sCode) {
  const std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  return player_script::runInScriptInstance(pWorld ? pWorld->m_iScriptRef : -2, sCode, true,
                                            "no script instance of the world");
}

std::shared_ptr<Character> ownCharacter() {
  return g_rigworkMyPlayer != nullptr && g_rigworkCharacterManager != nullptr
             ? g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId(), false)
             : nullptr;
}

class PortalProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  TempDir m_user;
};

TEST_F(PortalProgram, APortalMovesThePlayersCharacterFromOneOpeningToTheOther) {
  enum class Step { NewWorld, Settle, Open, Transferring, Leaving };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Portal World", "Flat world");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0, iArrivedFrames = 0;
  std::string sFailed;
  int32_t iOldCharacter = -1, iNewCharacter = -1;
  Vec3 arrived(0.0f);
  bool bOldGone = false;
  const Vec3 kB(24.0f, 16.0f, 1.5f);
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 8000) game.getWindow()->postQuit();
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    if (eStep > Step::NewWorld && eStep != Step::Leaving && iStepFrames > 1200) {
      sFailed = "step " + std::to_string(int(eStep)) + " timed out";
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    switch (eStep) {
    case Step::NewWorld:
      if (world.step(game)) next(Step::Settle);
      return;
    case Step::Settle: {
      // The character stands on the ground before the portal opens around it.
      const std::shared_ptr<Character> pCharacter = ownCharacter();
      if (!pCharacter || iStepFrames < 60) return;
      iOldCharacter = pCharacter->getId();
      next(Step::Open);
      return;
    }
    case Step::Open:
      // The script runs in the frame's end hook, where the logic task has finished.
      return;
    case Step::Transferring: {
      const std::shared_ptr<Character> pCharacter = ownCharacter();
      if (!pCharacter || pCharacter->getId() == iOldCharacter || iStepFrames < 10) return;
      // A few frames for the new character to stand where it arrived.
      if (++iArrivedFrames < 40) return;
      iNewCharacter = pCharacter->getId();
      arrived = pCharacter->getWorldPosition();
      bOldGone = g_rigworkCharacterManager->getCharacter(iOldCharacter) == nullptr;
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  hooks.onFrameEnded = [&](Rigwork& game) {
    if (eStep != Step::Open) return;
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    const std::shared_ptr<Character> pCharacter = ownCharacter();
    if (!pCharacter) return;
    const Vec3 at = pCharacter->getWorldPosition();
    char szCode[1024];
    std::snprintf(szCode, sizeof(szCode),
                  "local portal = bv.portal.createPortal(bv.vec3.new(4, 4, 4))\n"
                  "portal:setOpeningA(bv.vec3.new(%f, %f, %f), bv.quat.identity())\n"
                  "portal:setOpeningB(bv.vec3.new(%f, %f, %f), bv.quat.identity())\n"
                  "self.testPortal = portal\n"
                  "local base = self.server_onFixedUpdate\n"
                  "self.server_onFixedUpdate = function(world, dt)\n"
                  "  if base then base(world, dt) end\n"
                  "  local p = world.testPortal\n"
                  "  if p ~= nil and #p:getContentsA() > 0 then\n"
                  "    p:transferAToB()\n"
                  "    world.testPortal = nil\n"
                  "  end\n"
                  "end\n",
                  double(at.x), double(at.y), double(at.z + 0.9f), double(kB.x), double(kB.y), double(kB.z));
    const std::string sError = runInWorldScript(pCharacter->getWorldId(), szCode);
    if (!sError.empty()) {
      sFailed = "the portal script failed: " + sError;
      if (pPlay) pPlay->requestLeave();
      eStep = Step::Leaving;
      iStepFrames = 0;
      return;
    }
    eStep = Step::Transferring;
    iStepFrames = 0;
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  const std::string sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << sLog;
  EXPECT_NE(iNewCharacter, iOldCharacter);
  EXPECT_TRUE(bOldGone) << "the old character went";
  EXPECT_LT(std::hypot(arrived.x - kB.x, arrived.y - kB.y), 2.5f)
      << "the character stands at opening B: " << arrived.x << ", " << arrived.y;
  EXPECT_NE(sLog.find("Portal transferring: { "), std::string::npos);
}

} // namespace

} // namespace portal_program_test
