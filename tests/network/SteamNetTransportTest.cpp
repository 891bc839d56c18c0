/*
 * Runs the Steam transport over loopback inside one process and checks the status changes,
 * messages and return codes that its callers get. In the two-sided test each side is a NetSide
 * that records its status changes, and pump gives both sides turns until a condition holds. The
 * remaining tests need only one side: a socket pair on a single transport, and a platform user
 * that reads its name and friends from local files.
 */
#include "support/SteamTestSupport.h"

#include "core/GameSettings.h"
#include "network/SteamNetTransport.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"
#include "support/TempDir.h"

#include <fstream>

namespace steam_net_transport_test {

namespace {

struct NetSide {
  // The callback captures this, so a NetSide must stay where it was built; a copied callback would
  // still append to the first object's vecChanges.
  explicit NetSide(SteamSockets& sockets) : transport(sockets) {
    transport.setStatusCallback(
        [this](const NetConnectionStatusChanged& change) { vecChanges.push_back(change); });
  }
  // Searches from the newest change back, so a repeated state gives its latest entry. The pointer
  // leads into vecChanges and can dangle after the next push_back.
  const NetConnectionStatusChanged* last(NetConnectionState eState) const {
    for (auto itr = vecChanges.rbegin(); itr != vecChanges.rend(); ++itr)
      if (itr->eState == eState) return &*itr;
    return nullptr;
  }
  SteamNetTransport transport;
  std::vector<NetConnectionStatusChanged> vecChanges;
};

// Gives up after 3000 rounds of at least 1 ms each, so a condition that never holds costs three
// seconds or more instead of hanging the test.
bool pump(NetSide& a, NetSide& b, const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    a.transport.runCallbacks();
    b.transport.runCallbacks();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more try after the last sleep. The condition may do work itself, as the one that receives
  // messages below does.
  return done();
}

} // namespace

// The game's endpoints see the same life of a connection over UDP as over the in-memory transport.
TEST(SteamNetTransport, ConnectAcceptSendAndCloseInOrder) {
  LogCapture log;
  SteamEndpoint hostSockets;
  SteamEndpoint clientSockets;
  NetSide host(hostSockets.sockets);
  NetSide client(clientSockets.sockets);
  const uint64_t uHostId = host.transport.getLocalUserId();
  const uint64_t uClientId = client.transport.getLocalUserId();

  NetConnectOptions listenOptions;
  // Port 0 lets the system pick a free port, so the client has to take its address from
  // getListenAddress.
  listenOptions.sAddress = "127.0.0.1:0";
  listenOptions.iTimeoutInitialMs = 60000;
  listenOptions.iTimeoutConnectedMs = 30000;
  listenOptions.iSendBufferSize = 0xA00000;
  NetListenSocket hSocket = host.transport.createListenSocket(0, listenOptions);
  ASSERT_NE(hSocket, kNetListenSocketInvalid);
  NetConnectOptions connectOptions;
  connectOptions.sAddress = host.transport.getListenAddress(hSocket);
  connectOptions.iSendBufferSize = 524288;
  NetConnection hClient = client.transport.connect(uHostId, 0, connectOptions);
  ASSERT_NE(hClient, kNetConnectionInvalid);
  ASSERT_TRUE(pump(host, client, [&] { return host.last(NetConnectionState::Connecting) != nullptr; }));
  // A copy, because later pumping can grow vecChanges and invalidate the pointer from last().
  const NetConnectionStatusChanged incoming = *host.last(NetConnectionState::Connecting);
  EXPECT_EQ(incoming.hListenSocket, hSocket);
  EXPECT_EQ(incoming.uRemoteUserId, uClientId);
  // The host has not accepted yet, so a send is refused rather than queued.
  EXPECT_EQ(client.transport.sendMessageToConnection(hClient, "x", 1, 9), NetResult::InvalidState);
  EXPECT_EQ(host.transport.acceptConnection(incoming.hConn), NetResult::OK);
  ASSERT_TRUE(pump(host, client, [&] { return client.last(NetConnectionState::Connected) != nullptr; }));
  EXPECT_EQ(client.last(NetConnectionState::Connected)->uRemoteUserId, uHostId);

  // The payloads are the bytes 1, 2 and 3, which lets the checks below prove the order: index 0
  // must hold 1, index 2 must hold 3.
  for (uint8_t i = 1; i <= 3; ++i)
    EXPECT_EQ(client.transport.sendMessageToConnection(hClient, &i, 1, 9), NetResult::OK);
  std::vector<NetMessagePtr> vecMessages;
  ASSERT_TRUE(pump(host, client, [&] {
    // At most two messages per call, so three messages take at least two calls and the vector must
    // be appended to, not replaced.
    host.transport.receiveMessagesOnConnection(incoming.hConn, vecMessages, 2);
    return vecMessages.size() >= 3;
  }));
  ASSERT_EQ(vecMessages.size(), 3u);
  for (uint8_t i = 0; i < 3; ++i) {
    EXPECT_EQ(vecMessages[i]->getData()[0], i + 1);
    EXPECT_EQ(vecMessages[i]->getSize(), 1u);
    EXPECT_EQ(vecMessages[i]->getPeerUserId(), uClientId);
    EXPECT_EQ(vecMessages[i]->getConnection(), incoming.hConn);
  }
  EXPECT_EQ(host.transport.flushMessagesOnConnection(incoming.hConn), NetResult::OK);

  EXPECT_TRUE(host.transport.closeConnection(incoming.hConn, 1007, "Kicked", true));
  ASSERT_TRUE(pump(host, client, [&] { return client.last(NetConnectionState::ClosedByPeer) != nullptr; }));
  EXPECT_EQ(client.last(NetConnectionState::ClosedByPeer)->iEndReason, 1007);
  EXPECT_EQ(client.last(NetConnectionState::ClosedByPeer)->sEndDebug, "Kicked");
  // The side that closes ends in None, not ClosedByPeer, and its handle is dead from then on:
  // receiving gives -1 instead of a count of 0.
  EXPECT_EQ(host.vecChanges.back().eState, NetConnectionState::None);
  EXPECT_EQ(host.transport.receiveMessagesOnConnection(incoming.hConn, vecMessages, 64), -1);
  EXPECT_TRUE(host.transport.closeListenSocket(hSocket));
  EXPECT_FALSE(host.transport.closeListenSocket(hSocket));
}

TEST(SteamNetTransport, PairIsConnectedAtOnceAndRefusesOversizedMessages) {
  SteamEndpoint sockets;
  NetSide side(sockets.sockets);
  NetConnection hA = 0;
  NetConnection hB = 0;
  const uint64_t uId = side.transport.getLocalUserId();
  // Both ends belong to the same transport and user. No callbacks are run in this test, so
  // connecting and delivery must work without them.
  ASSERT_TRUE(side.transport.createSocketPair(hA, hB, uId, uId));
  EXPECT_EQ(side.transport.getConnectionState(hA), NetConnectionState::Connected);
  uint8_t uByte = 7;
  EXPECT_EQ(side.transport.sendMessageToConnection(hB, &uByte, 1, 9), NetResult::OK);
  std::vector<NetMessagePtr> vecMessages;
  EXPECT_EQ(side.transport.receiveMessagesOnConnection(hA, vecMessages, 64), 1);
  EXPECT_EQ(vecMessages[0]->getPeerUserId(), uId);
  // One byte over the limit, the smallest size that must be refused.
  std::vector<uint8_t> vecLarge(kNetMaxMessageSize + 1);
  EXPECT_EQ(side.transport.sendMessageToConnection(hA, vecLarge.data(), kNetMaxMessageSize + 1, 9),
            NetResult::InvalidParam);
}

TEST(SteamNetPlatformUser, NameFriendsAndPresenceComeFromLocalState) {
  LogCapture log;
  TempDir dir;
  {
    // The inner scope closes the stream, so the whole list is on disk before init runs.
    std::ofstream file(dir / "friends.json");
    file << R"({"friends": [{"id": "4242", "name": "Ada"}]})";
  }
  GameSettings settings((dir / "settings.json").string());
  settings.setText("PlayerName", "Grace");
  SteamApi api;
  ASSERT_TRUE(api.init(dir.str(), &settings));
  SteamNetPlatformUser user(api);
  EXPECT_EQ(user.getLocalUserId(), api.getSteamId());
  EXPECT_EQ(user.getPersonaName(), "Grace");
  EXPECT_TRUE(user.isFriend(4242));
  EXPECT_FALSE(user.isFriend(4243));
  user.setRichPresence("status", "Playing game as client");
  EXPECT_EQ(api.getFriends()->getRichPresence("status"), "Playing game as client");
  user.setRichPresence("status", "");
  EXPECT_EQ(api.getFriends()->getRichPresence("status"), "");
}

} // namespace steam_net_transport_test
