// The local player's Reset key starts a challenge level again through the host's game script, and
// does nothing in the other games.
#include "support/ScriptManagerFixture.h"

#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "gameplay/PlayerManager.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>

namespace reset_action_test {

namespace {

constexpr size_t kResetFlag = 2; // "server_onReset" among the game class's callbacks

// Host or joined machine is decided here by whether g_rigworkNetObjManager is set, so the fixture
// saves that global and puts it back for the tests that follow.
class ResetAction : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pPrevious = g_rigworkNetObjManager;
  }
  void TearDown() override {
    // The base class tears down while the global still has the test's value; the saved pointer
    // returns only afterwards.
    ScriptManagerTest::TearDown();
    g_rigworkNetObjManager = m_pPrevious;
  }
  // Only its address is used, as a non-null pointer that marks the host. There is no manager
  // behind it, so the code under test may compare the pointer but not call through it.
  static inline char s_marker = 0;
  NetObjManager* m_pPrevious = nullptr;
};

// The first two rows meet every condition for a reset. Each later row breaks exactly one: the
// inventory limit, the game mode, the host role or the class's callback.
TEST_F(ResetAction, TheResetKeyStartsALimitedChallengeAgainOnTheHostOnly) {
  struct Case {
    const char* szName;
    uint32_t uGameMode;
    bool bLimitedInventory, bHost, bClassHasReset;
    bool bReset;
  } const cases[] = {
      {"a challenge with a limited inventory", EGameMode::Challenge, true, true, true, true},
      {"the challenge builder with a limited inventory", EGameMode::ChallengeBuilder, true, true, true, true},
      {"a challenge with an unlimited inventory", EGameMode::Challenge, false, true, true, false},
      {"a survival game", EGameMode::Survival, true, true, true, false},
      {"a creative game", EGameMode::FlatTerrain, true, true, true, false},
      {"a joined machine", EGameMode::Challenge, true, false, true, false},
      {"a game class without server_onReset", EGameMode::Challenge, true, true, false, false},
  };
  g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker);
  start(true);
  int32_t iObject = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Set again for each row because the joined machine's row leaves it null, and the script must
    // be created as on a host every time.
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker);
    // A new object id per row gives each its own script instance, so the "log" field holds no
    // callbacks from earlier rows.
    const int32_t iRef = create(LuaScriptClassId::Game, ++iObject);
    ASSERT_GT(iRef, 0) << m_log.all();
    GameScript game;
    game.m_scriptRef = iRef;
    game.m_gameClass.bEnableLimitedInventory = c.bLimitedInventory;
    game.m_gameClass.arrHas[kResetFlag] = c.bClassHasReset;
    WorldManager worlds;
    worlds.setGameMode(c.uGameMode);
    PlayerManager players;
    CharacterManager characters;
    players.addPlayer(3);
    MyPlayer player(3);
    // The role changes only after creation, which is why even the joined machine's log begins with
    // both onCreate calls.
    g_rigworkNetObjManager = c.bHost ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;

    EXPECT_TRUE(player.onActionPressed(KeyBindings::kActionReset)) << "the key is the player's in every game";
    // The log is read only after the manager's update, so a reset that waits for that update is
    // counted too.
    m_pManager->update();
    EXPECT_EQ(field(iRef, "log"), c.bReset ? "server_onCreate,client_onCreate,server_onReset"
                                           : "server_onCreate,client_onCreate");
    EXPECT_FALSE(player.onActionReleased(KeyBindings::kActionReset));
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace reset_action_test
