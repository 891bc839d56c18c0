// The hooks through which the game's lower rooms reach the higher ones are filled by their owners
// before main, in every program that links the owners, and answer as the owners' globals did when
// no owner object lives.
#include "Boltvale/game/GameHooks.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/net/ClientHooks.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/Rigwork.h"

#include <gtest/gtest.h>

namespace room_hooks_test {

TEST(RoomHooks, TheOwnersFillTheirHooksBeforeMain) {
  const GameHooks& game = getGameHooks();
  EXPECT_TRUE(game.fnCurrentState);
  EXPECT_TRUE(game.fnWarpCursor);
  EXPECT_TRUE(game.fnLoadingScreenShown);
  EXPECT_TRUE(game.fnApplyHostMultiplayerSetting);
  const ClientHooks& client = getClientHooks();
  EXPECT_TRUE(client.fnLocalCharacterId);
  EXPECT_TRUE(client.fnShownWorldId);
  EXPECT_TRUE(client.fnLiftAdded);
  EXPECT_TRUE(client.fnLiftRemoved);
}

TEST(RoomHooks, WithoutTheOwnersObjectsTheHooksAnswerNone) {
  ASSERT_EQ(g_rigwork, nullptr);
  ASSERT_EQ(g_rigworkMyPlayer, nullptr);
  ASSERT_EQ(g_rigworkClientWorld, nullptr);
  EXPECT_EQ(localCharacterIdOrNone(), -1);
  EXPECT_EQ(shownWorldIdOrNone(), -1);
  EXPECT_EQ(getGameHooks().fnCurrentState(), nullptr);
  EXPECT_FALSE(getGameHooks().fnLoadingScreenShown());
  EXPECT_EQ(g_rigworkGameGuiServices, nullptr);
  // Nothing to reach: none of these may touch a missing object.
  getGameHooks().fnWarpCursor(10, 10);
  getGameHooks().fnApplyHostMultiplayerSetting();
  getClientHooks().fnLiftAdded(nullptr);
  getClientHooks().fnLiftRemoved(nullptr);
}

} // namespace room_hooks_test
