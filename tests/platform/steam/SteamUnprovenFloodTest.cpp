// Transport connections that never start the key handshake must not lock honest users out.
#include "support/CaseNames.h"
#include "support/SteamTestSupport.h"

#include <enet/enet.h>

namespace steam_unproven_flood_test {

namespace {

// Opens many ENet connections to the host from 127.0.0.1 and keeps them alive without ever
// answering the host's hello.
class UnprovenFlood {
public:
  UnprovenFlood(const std::string& sAddress, size_t uCount) {
    m_pHost = enet_host_create(nullptr, uCount, 2, 0, 0);
    EXPECT_NE(m_pHost, nullptr);
    if (m_pHost == nullptr) return;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(std::stoi(sAddress.substr(sAddress.rfind(':') + 1)));
    for (size_t i = 0; i < uCount; ++i)
      EXPECT_NE(enet_host_connect(m_pHost, &address, 2, 0), nullptr);
    enet_host_flush(m_pHost);
  }
  ~UnprovenFlood() {
    if (m_pHost != nullptr) enet_host_destroy(m_pHost);
  }
  UnprovenFlood(const UnprovenFlood&) = delete;
  UnprovenFlood& operator=(const UnprovenFlood&) = delete;

  void service() {
    if (m_pHost == nullptr) return;
    ENetEvent event;
    while (enet_host_service(m_pHost, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) ++m_uOpened;
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) ++m_uClosed;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet); // the hello
    }
  }
  // Connections the host opened and has not closed yet.
  size_t live() const {
    size_t uLive = 0;
    for (size_t i = 0; i < m_pHost->peerCount; ++i)
      if (m_pHost->peers[i].state == ENET_PEER_STATE_CONNECTED) ++uLive;
    return uLive;
  }
  size_t m_uOpened = 0;
  size_t m_uClosed = 0;

private:
  ENetHost* m_pHost = nullptr;
};

struct FloodCase {
  const char* pszName;
  int32_t iMaxUnprovenPerAddress; // 0: the default
  size_t uHeld;                   // unproven connections the host keeps from the flood
};

class SteamUnprovenFloodTest : public SteamPairFixture, public ::testing::WithParamInterface<FloodCase> {};

} // namespace

TEST_P(SteamUnprovenFloodTest, HonestClientJoinsWhileTheFloodHoldsItsConnections) {
  const FloodCase& row = GetParam();
  SteamConnectOptions options; // the full initial time-out stays the default 10 s
  options.iMaxUnprovenPerAddress = row.iMaxUnprovenPerAddress;
  listen(options);
  autoAccept();
  UnprovenFlood flood(sAddress, 64);
  auto pumpAll = [&](const std::function<bool()>& done, int iRounds) {
    return pumpUntil(
        [&] {
          flood.service();
          return done();
        },
        iRounds);
  };
  // The host drops the oldest unproven connections as soon as newer ones pass the cap.
  ASSERT_TRUE(pumpAll([&] { return flood.m_uClosed >= 64 - row.uHeld; }, 3000));
  EXPECT_EQ(flood.live(), row.uHeld);
  EXPECT_TRUE(log.contains(row.iMaxUnprovenPerAddress == 0 ? "too many unproven connections from its address"
                                                           : "too many unproven connections"));
  // One line a second at most, however large the flood.
  EXPECT_LE(log.count("too many unproven connections"), 4u);

  // An honest client from the same address gets in while the flood still holds its connections:
  // no time-out had to free a slot first.
  hClientConn = connect();
  ASSERT_NE(hClientConn, 0u);
  ASSERT_TRUE(pumpAll(
      [&] {
        return client.sockets.getConnectionState(hClientConn) == ESteamConnectionState::Connected &&
               hServerConn != 0;
      },
      3000));
  EXPECT_GE(flood.live(), row.uHeld - 1);
  uint8_t arr[2] = {17, 5};
  ASSERT_EQ(client.sockets.sendMessageToConnection(hClientConn, arr, 2, 9), ESteamResult::OK);
  EXPECT_EQ(receive(server, hServerConn, 1).size(), 1u);

  // The flood's last connections end with the short time-out, long before the full one, and the
  // owner never heard of any of them.
  ASSERT_TRUE(pumpAll([&] { return flood.live() == 0; }, 6000));
  EXPECT_TRUE(log.contains("timed out while connecting"));
  EXPECT_EQ(server.sockets.getConnectionState(hServerConn), ESteamConnectionState::Connected);
  for (const SteamConnectionStatus& change : server.vecChanges)
    EXPECT_EQ(change.hConn, hServerConn);
}

INSTANTIATE_TEST_SUITE_P(Caps, SteamUnprovenFloodTest,
                         ::testing::Values(FloodCase{"PerAddress", 0, 4}, FloodCase{"Share", 64, 16}),
                         NameField<&FloodCase::pszName>());

} // namespace steam_unproven_flood_test
