// The game's server and client running their join over the platform sockets on 127.0.0.1, with
// ids that the handshake proved.
#include "support/SteamTestSupport.h"

#include "JoinTestUtil.h"
#include "core/io/DirectoryManager.h"
#include "network/ClientCommunication.h"
#include "network/GameInfo.h"
#include "network/SteamNetTransport.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "support/TempDir.h"

#include <fstream>
#include <map>
#include <set>

namespace steam_join_over_udp_test {

namespace {

// Two endpoints with their own identities and sockets live in one process. The server and the
// host's own client share the host's transport, while the joiner has a separate one. Members are
// built in the order declared and destroyed in reverse, so the endpoints must stay above the
// transports, and the transports and users above the server and clients that refer to them.
struct UdpJoinFixture : ::testing::Test {
  LogCapture log;
  SteamEndpoint hostSide;
  SteamEndpoint joinerSide;
  SteamNetTransport hostTransport{hostSide.sockets};
  SteamNetTransport joinerTransport{joinerSide.sockets};
  FakePlatformUser hostUser{hostSide.identity.getUserId()};
  FakePlatformUser joinerUser{joinerSide.identity.getUserId()};
  SteamNetworkServer server{hostTransport, &hostUser};
  SteamNetworkClient hostClient{hostTransport, &hostUser};
  SteamNetworkClient joiner{joinerTransport, &joinerUser};
  TempDir dir;
  std::unique_ptr<DirectoryManager> pDirs;
  std::vector<std::string> vecFiles;
  NetConnectOptions joinOptions;

  void SetUp() override {
    ASSERT_TRUE(server.start());
    NetConnectOptions listenOptions;
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The real address
    // is known only after listen, which is why joinOptions is filled from the listening socket.
    listenOptions.sAddress = "127.0.0.1:0";
    ASSERT_TRUE(server.listen(listenOptions));
    joinOptions.sAddress = hostTransport.getListenAddress(server.m_hSock);
    server.m_passphrase = "0b3c4a5e-1111-4222-8333-944455556666";
    wireJoinSides(hostTransport, joinerTransport, server, hostClient, joiner);
    pDirs = std::make_unique<DirectoryManager>();
    // The files are entered in the server's game information, and the returned names are what the
    // joiner later sends checksums for, so both sides refer to the same content.
    vecFiles = addTestContentFiles(dir.path(), server.m_gameInfo);
  }
  void TearDown() override { server.shutdown(); }

  // Frames on every side until the condition holds (bounded).
  bool pumpUntil(const std::function<bool()>& done, bool bInitialising = true) {
    // With at least one millisecond of sleep per round, a condition that never holds fails after
    // three seconds or more instead of hanging. It is tested before the sleep, so quick steps do
    // not wait, and once more after the last one.
    for (int i = 0; i < 3000; ++i) {
      hostTransport.runCallbacks();
      joinerTransport.runCallbacks();
      server.receive();
      hostClient.receive(bInitialising);
      joiner.receive(bInitialising);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

// The join advances one state at a time: game information, accepted checksums, playing. Each
// request is sent only after the state before it has been reached.
TEST_F(UdpJoinFixture, RemotePlayerJoinsWithPassphraseAndLeaves) {
  const uint64_t uJoiner = joinerSide.identity.getUserId();
  ASSERT_TRUE(joiner.connectToHost(hostSide.identity.getUserId(), server.m_passphrase, joinOptions));
  ASSERT_TRUE(
      pumpUntil([&] { return joiner.getConnectionState() == NetworkClient::ConnectionState_GameInfo; }));
  EXPECT_EQ(joiner.getServerGameInfo().m_uSeed, 1234u);
  EXPECT_TRUE(server.m_authenticatedUsers.count(uJoiner));

  ASSERT_TRUE(joiner.sendFileChecksums(vecFiles));
  ASSERT_TRUE(pumpUntil(
      [&] { return joiner.getConnectionState() == NetworkClient::ConnectionState_ChecksumsAccepted; }));
  ASSERT_TRUE(joiner.sendJoinRequest("Tester", {}));
  ASSERT_TRUE(
      pumpUntil([&] { return joiner.getConnectionState() == NetworkClient::ConnectionState_Playing; }));
  EXPECT_TRUE(server.getClientCommunication()->findClient(uJoiner));
  EXPECT_EQ(joinerUser.m_presence["connect"], "-connect_steam_id " +
                                                  std::to_string(hostSide.identity.getUserId()) +
                                                  " -friend_steam_id " + std::to_string(uJoiner));

  joiner.disconnect(true);
  // The server learns of the departure through its own callbacks and receives, so the client entry
  // disappears some rounds after disconnect.
  EXPECT_TRUE(pumpUntil([&] { return !server.getClientCommunication()->findClient(uJoiner); }, false));
}

TEST_F(UdpJoinFixture, WrongPassphraseIsRefusedOverTheEncryptedChannel) {
  ASSERT_TRUE(joiner.connectToHost(hostSide.identity.getUserId(), "wrong", joinOptions));
  ASSERT_TRUE(
      pumpUntil([&] { return joiner.getConnectionState() == NetworkClient::ConnectionState_Disconnected; }));
  EXPECT_FALSE(server.m_authenticatedUsers.count(joinerSide.identity.getUserId()));
  // The log is shared by both sides, so this covers the joiner's lines as well as the server's. It
  // also forbids the plain word "wrong" in any message logged during the refusal.
  EXPECT_FALSE(log.contains("wrong")); // no passphrase, offered or expected, in any line
  EXPECT_FALSE(log.contains(server.m_passphrase));
}

TEST_F(UdpJoinFixture, FriendsOnlyHostLetsInOnlyAProvenFriend) {
  server.m_eAccessMode = SteamNetworkServer::Access_Friends;
  // A stranger who claims the friend's id cannot connect as that friend: its key gives another id.
  hostUser.m_friends.insert(joinerSide.identity.getUserId() + 1);
  ASSERT_TRUE(joiner.connectToHost(hostSide.identity.getUserId(), "", joinOptions));
  ASSERT_TRUE(
      pumpUntil([&] { return joiner.getConnectionState() == NetworkClient::ConnectionState_Disconnected; }));
  EXPECT_FALSE(server.getClientCommunication()->findClient(joinerSide.identity.getUserId()));
}

TEST_F(UdpJoinFixture, FriendsOnlyHostLetsInItsFriendWithoutPassphrase) {
  server.m_eAccessMode = SteamNetworkServer::Access_Friends;
  // Here the list holds the joiner's exact id, the one difference from the refused case above.
  hostUser.m_friends.insert(joinerSide.identity.getUserId());
  ASSERT_TRUE(joiner.connectToHost(hostSide.identity.getUserId(), "", joinOptions));
  ASSERT_TRUE(
      pumpUntil([&] { return joiner.getConnectionState() == NetworkClient::ConnectionState_GameInfo; }));
  EXPECT_TRUE(server.getClientCommunication()->findClient(joinerSide.identity.getUserId()));
}

TEST_F(UdpJoinFixture, HostsOwnClientJoinsThroughTheInProcessPair) {
  // No address is passed: the client is handed the server itself and reaches it through the
  // transport they share. It still presents the passphrase and is listed under the host's own user
  // id.
  ASSERT_TRUE(hostClient.connectToSelf(&server, server.m_passphrase));
  ASSERT_TRUE(
      pumpUntil([&] { return hostClient.getConnectionState() == NetworkClient::ConnectionState_GameInfo; }));
  EXPECT_TRUE(server.getClientCommunication()->findClient(hostSide.identity.getUserId()));
}

} // namespace

} // namespace steam_join_over_udp_test
