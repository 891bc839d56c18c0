/*
 * Checks a listen server on a loopback transport through two things it controls: the send budget
 * of each connected client and the access mode of its network server. Both tests initialize the
 * server with the transport first. The budget test also starts a game, while the access mode is
 * applied and read without a start.
 */
#include <gtest/gtest.h>

#include "network/NetTestUtil.h"
#include "TempDir.h"
#include "core/GameSettings.h"
#include "network/ClientCommunication.h"
#include "Boltvale/ListenServer.h"
#include "network/LoopbackTransport.h"
#include "network/GameInfo.h"
#include "network/SteamNetworkServer.h"

namespace {

TEST(ListenServerTest, BudgetsRefillPerTickAndNeverAccumulate) {
  CapturingConsole console;
  LoopbackNetwork network;
  LoopbackTransport transport(network, 1);
  ListenServer listen;
  ASSERT_TRUE(listen.initialize(transport));
  GameInfo info;
  info.m_eGameMode = 1;
  ASSERT_TRUE(listen.start(":memory:", info));
  EXPECT_EQ(listen.getNetworkServer()->m_passphrase.size(), 36u);
  EXPECT_EQ(listen.getNetworkServer()->m_eAccessMode, SteamNetworkServer::Access_Passphrase);
  ClientCommunication& comm = *listen.getNetworkServer()->getClientCommunication();
  comm.addClient(1);
  comm.addClient(2);
  comm.addClient(3);
  // Debt carries over: two ticks grant 2 * 2048 = 4096, so -3000 becomes 1096.
  comm.findClient(2)->m_sendBudget = -3000;
  listen.tick(10, 2);
  EXPECT_EQ(comm.findClient(2)->m_sendBudget, 1096);
  EXPECT_EQ(comm.findClient(3)->m_sendBudget, 4096);
  EXPECT_EQ(comm.findClient(1)->m_sendBudget, 0); // the host's own user
  // Client 3 still holds 4096 unspent; the refill replaces it with one tick's 2048 instead of
  // adding up to 6144.
  listen.tick(11, 1);
  EXPECT_EQ(comm.findClient(3)->m_sendBudget, 2048);
}

TEST(ListenServerTest, MultiplayerSettingChoosesTheAccessMode) {
  CapturingConsole console;
  LoopbackNetwork network;
  LoopbackTransport transport(network, 1);
  ListenServer listen;
  listen.initialize(transport);
  TempDir dir;
  GameSettings settings((dir.path() / "settings.json").string());
  // Settings 0 and 3 are taken as the mode itself; 7 and -1 name no mode and fall back to 2, as
  // null settings do below.
  struct Case {
    int32_t iSetting;
    int32_t iMode;
  } cases[] = {{0, 0}, {3, 3}, {7, 2}, {-1, 2}};
  for (const auto& c : cases) {
    settings.setInt("Multiplayer", c.iSetting);
    listen.applyMultiplayerSetting(&settings);
    EXPECT_EQ(listen.getNetworkServer()->m_eAccessMode, c.iMode) << c.iSetting;
  }
  listen.applyMultiplayerSetting(nullptr);
  EXPECT_EQ(listen.getNetworkServer()->m_eAccessMode, 2);
}

} // namespace
