/*
 * Runs a host's server, the host's own client and a remote joiner over one loopback network and
 * checks each stage of joining, from passphrase to play and leaving. Nothing moves by itself: a
 * test asks one side to act, pumps frames to deliver callbacks and messages, then looks at states,
 * sent messages, closes or log lines. The checksums and the join request go out only when the test
 * calls for them, in that order, with a pump after each. Refusals show either as a close with a
 * reason at the host or as an exception that leaves pump.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "JoinTestUtil.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"
#include "network/ClientCommunication.h"
#include "network/ConnectionStageTimer.h"
#include "network/LoopbackTransport.h"
#include "network/NetMessageId.h"
#include "network/NetObjReceiver.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace join_handshake_tests {

namespace {

constexpr uint64_t kHostId = 76561198000000001ull;
constexpr uint64_t kJoinerId = 76561198000000002ull;

// A host (server and its own client) and a joining player on one loopback network.
struct JoinFixture : ::testing::Test {
  // Members are built in this order and destroyed in reverse, so the log capture and the network
  // outlive the transports, and the transports and users outlive the server and clients
  // constructed from them. Keep that order when adding members.
  LogCapture console{LogCapture::Asserts::Apart};
  LoopbackNetwork network;
  LoopbackTransport hostTransport{network, kHostId};
  LoopbackTransport joinerTransport{network, kJoinerId};
  FakePlatformUser hostUser{kHostId};
  FakePlatformUser joinerUser{kJoinerId};
  SteamNetworkServer server{hostTransport, &hostUser};
  // Shares the server's transport and user, so the sent messages and closes recorded by
  // hostTransport cover both of them.
  SteamNetworkClient hostClient{hostTransport, &hostUser};
  SteamNetworkClient joiner{joinerTransport, &joinerUser};
  TempDir dir;
  std::unique_ptr<DirectoryManager> pDirs;
  // The joiner hashes these paths, which resolve to the very files the server hashed in SetUp; the
  // checksums agree unless a test rewrites a file in between.
  std::vector<std::string> vecFiles;

  // No connection is made here, so a test can still change the access mode, the friends or the
  // files before it connects.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.listen());
    // The text has 36 characters, which sets the message size checked in the first test and leaves
    // room for the ten-character prefix tried later.
    server.m_passphrase = "0b3c4a5e-1111-4222-8333-944455556666";
    wireJoinSides(hostTransport, joinerTransport, server, hostClient, joiner);
    pDirs = std::make_unique<DirectoryManager>();
    vecFiles = addTestContentFiles(dir.path(), server.m_gameInfo);
  }
  // One frame on every side.
  void pump(bool bInitialising = true, int iFrames = 4) {
    // Both transports run their callbacks before anyone receives, and the server receives before
    // the clients, so its reply can reach a client within the same frame. A client's answer waits
    // for the server's turn in the next frame, which is why an exchange of several messages takes
    // several frames. An exception from a receive ends the loop at once.
    for (int i = 0; i < iFrames; ++i) {
      hostTransport.runCallbacks();
      joinerTransport.runCallbacks();
      server.receive();
      // True stands for a game that is still loading: handshake messages are handled, while game
      // messages wait for a receive with false.
      hostClient.receive(bInitialising);
      joiner.receive(bInitialising);
    }
  }
};

// The state is checked before and after each pump, because the joiner's own calls move it to
// Connecting, Checksums and Joining, and the host's answers move it on to GameInfo,
// ChecksumsAccepted and Playing.
TEST_F(JoinFixture, RemotePlayerJoinsThroughPassphraseChecksumsAndJoinInOrder) {
  ASSERT_TRUE(joiner.connectToHost(kHostId, server.m_passphrase));
  EXPECT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_Connecting);
  pump();
  ASSERT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_GameInfo);
  // These are the values addTestContentFiles gave the server, so they show that the joiner now
  // holds the host's game information.
  EXPECT_EQ(joiner.getServerGameInfo().m_uSeed, 1234u);
  EXPECT_EQ(joiner.getServerGameInfo().m_eGameMode, 15u);
  EXPECT_TRUE(server.m_authenticatedUsers.count(kJoinerId));
  // The exchange: 3 from the server, 4 from the client (255 bytes at most), 5, 1, 2.
  const auto& sentByJoiner = joinerTransport.getSent();
  // This has to be a fatal assertion, since the lines below index the first two entries.
  ASSERT_GE(sentByJoiner.size(), 2u);
  EXPECT_EQ(sentByJoiner[0].vecBytes[0], ID_R_PASSPHRASE_CLIENT2SERVER);
  // The message id and one further byte go with the text, so 36 characters make 38 bytes.
  EXPECT_EQ(sentByJoiner[0].vecBytes.size(), server.m_passphrase.size() + 2);
  EXPECT_EQ(sentByJoiner[1].vecBytes[0], ID_R_CONNECT_CLIENT2SERVER);

  ASSERT_TRUE(joiner.sendFileChecksums(vecFiles));
  EXPECT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_Checksums);
  pump();
  EXPECT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_ChecksumsAccepted);
  ASSERT_TRUE(joiner.sendJoinRequest("Tester", {}));
  EXPECT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_Joining);
  pump();
  EXPECT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_Playing);
  EXPECT_EQ(joinerUser.m_presence["status"], "Playing game as client");
  // The first id is the host to connect to; the second is the joiner's own, since it is the
  // joiner's presence that others read.
  EXPECT_EQ(joinerUser.m_presence["connect"], "-connect_steam_id " + std::to_string(kHostId) +
                                                  " -friend_steam_id " + std::to_string(kJoinerId));
  ASSERT_TRUE(server.getClientCommunication()->findClient(kJoinerId));

  // Leaving: the client closes, the host removes it and the presence keys go.
  joiner.disconnect(true);
  pump(false);
  EXPECT_FALSE(server.getClientCommunication()->findClient(kJoinerId));
  // Reading with operator[] gives an empty string for a cleared key and for an absent one alike.
  EXPECT_EQ(joinerUser.m_presence["status"], "");
  EXPECT_EQ(joinerUser.m_presence["passphrase"], "");
}

// Both ends of a joined connection wait as long for a silent other side: a client that gave up
// sooner would drop out behind a hitch of its own frames that its host rides out.
TEST_F(JoinFixture, TheJoinedConnectionWaitsForASilentHostAsLongAsTheHostWaitsForIt) {
  ASSERT_TRUE(joiner.connectToHost(kHostId, server.m_passphrase));
  // No pump is needed: the listen options were recorded in SetUp and the connect options by the
  // call above.
  EXPECT_EQ(joinerTransport.getConnectOptions().iTimeoutConnectedMs,
            hostTransport.getListenOptions().iTimeoutConnectedMs);
  // The fixed number catches a change made to both ends at once, which the comparison above would
  // let pass.
  EXPECT_EQ(joinerTransport.getConnectOptions().iTimeoutConnectedMs, 30000);
  EXPECT_EQ(joinerTransport.getConnectOptions().iSendBufferSize, 524288);
}

TEST_F(JoinFixture, HostsOwnClientSkipsPassphraseAndChecksums) {
  ASSERT_TRUE(hostClient.connectToSelf(&server, server.m_passphrase));
  pump();
  EXPECT_EQ(hostClient.getConnectionState(), NetworkClient::ConnectionState_GameInfo);
  EXPECT_TRUE(server.getClientCommunication()->findClient(kHostId));
  // One scan covers both directions, as the server's request and the client's answers leave
  // through the same transport. The joiner never connects here, so no passphrase traffic can come
  // from its side.
  for (const auto& sent : hostTransport.getSent()) {
    EXPECT_NE(sent.vecBytes[0], ID_R_PASSPHRASE_REQUEST_SERVER2CLIENT);
    EXPECT_NE(sent.vecBytes[0], ID_R_PASSPHRASE_CLIENT2SERVER);
    EXPECT_NE(sent.vecBytes[0], ID_R_FILE_CHECKSUMS_CLIENT2SERVER);
  }
}

TEST_F(JoinFixture, WrongOrPrefixPassphraseIsClosedWithInvalidPassphrase) {
  // The tries are an unrelated word, the first ten characters of the real passphrase, which a
  // comparison over the received length alone would accept, and a text longer than the message can
  // carry.
  for (const std::string& sTry :
       {std::string("wrong"), server.m_passphrase.substr(0, 10), std::string(300, 'x')}) {
    // Each try gets a new transport and client under an id the fixture does not use. The transport
    // is declared first so that it outlives the client built on it.
    LoopbackTransport other(network, kJoinerId + 7);
    SteamNetworkClient client(other);
    other.setStatusCallback(
        [&](const NetConnectionStatusChanged& c) { client.onConnectionStatusChanged(c); });
    client.start(false);
    ASSERT_TRUE(client.connectToHost(kHostId, sTry));
    // The fixture's pump does not know this client, so its frames are run by hand in the same
    // order.
    for (int i = 0; i < 4; ++i) {
      hostTransport.runCallbacks();
      other.runCallbacks();
      server.receive();
      client.receive(true);
    }
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(hostTransport.getCloses().empty()) << sTry;
    EXPECT_EQ(hostTransport.getCloses().back().iReason, CloseReason_InvalidPassphrase) << sTry;
    EXPECT_EQ(client.getConnectionState(), NetworkClient::ConnectionState_Disconnected);
    // Only 255 of the 300 characters are sent: with the two extra bytes that makes 257.
    if (sTry.size() == 300) {
      EXPECT_EQ(other.getSent()[0].vecBytes.size(), 257u);
    }
  }
  // The host itself is unaffected.
  EXPECT_TRUE(server.isListening());
}

TEST_F(JoinFixture, AccessModesDecideWhoIsLetIn) {
  struct Case {
    int32_t eMode;
    bool bFriend;
    bool bLetIn;
    // Read only when the case is let in; the 0 in the refused cases is a filler.
    uint8_t uFirstMessage;
  } cases[] = {{SteamNetworkServer::Access_Anybody, false, true, ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT},
               {SteamNetworkServer::Access_Friends, true, true, ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT},
               {SteamNetworkServer::Access_Friends, false, false, 0},
               {SteamNetworkServer::Access_AllowedOnly, true, false, 0}};
  // Each case connects under its own id, 5000 to 5003, so that nothing left from one case counts
  // for the next.
  uint64_t uNext = 5000;
  for (const auto& c : cases) {
    server.m_eAccessMode = c.eMode;
    const uint64_t uId = uNext++;
    // The list that matters is the host's, not the caller's. The last case puts the caller on it
    // and is still refused, because Access_AllowedOnly does not let friends in.
    hostUser.m_friends.clear();
    if (c.bFriend) hostUser.m_friends.insert(uId);
    LoopbackTransport other(network, uId);
    std::vector<uint8_t> vecFirst;
    NetConnection hConn = other.connect(kHostId, 0, {});
    // The server never receives in this test, so its first message or its close comes from
    // handling the status callbacks alone.
    hostTransport.runCallbacks();
    hostTransport.runCallbacks();
    std::vector<NetMessagePtr> vec;
    other.receiveMessagesOnConnection(hConn, vec, 64);
    if (c.bLetIn) {
      ASSERT_EQ(vec.size(), 1u) << c.eMode;
      EXPECT_EQ(vec[0]->getData()[0], c.uFirstMessage);
    } else {
      EXPECT_TRUE(vec.empty());
      // Closes from earlier cases stay in the list, so the newest entry is the one to read.
      EXPECT_EQ(hostTransport.getCloses().back().iReason, CloseReason_Denied);
    }
  }
}

TEST_F(JoinFixture, GameMessageBeforePassphraseIsRefused) {
  LoopbackTransport other(network, 9000);
  NetConnection hConn = other.connect(kHostId, 0, {});
  hostTransport.runCallbacks();
  hostTransport.runCallbacks();
  // The id byte alone is enough, as the refusal is about the sender, who is connected but has sent
  // no passphrase.
  const uint8_t arrChat[] = {ID_R_CHAT_MESSAGE_CLIENT2SERVER};
  other.sendMessageToConnection(hConn, arrChat, 1, 9);
  server.receive();
  EXPECT_TRUE(console.contains("User 9000 is not authenticated"));
  EXPECT_EQ(hostTransport.getCloses().back().iReason, CloseReason_Denied);
}

TEST_F(JoinFixture, DifferentContentFileIsNamedByTheHost) {
  ASSERT_TRUE(joiner.connectToHost(kHostId, server.m_passphrase));
  pump();
  // The client's copy of the second file differs.
  std::ofstream(dir.path() / "file1.json") << "modified";
  // Both sides read the same file on disk, but the host took its checksums in SetUp, so the
  // rewrite changes only what the joiner hashes now.
  ASSERT_TRUE(joiner.sendFileChecksums(vecFiles));
  // The host's refusal comes out of pump as an exception. If pump returns normally, FAIL ends the
  // test.
  try {
    pump();
    FAIL() << "no refusal";
  } catch (const InvalidChecksumException& e) {
    const std::string sWhat = e.what();
    EXPECT_EQ(sWhat.rfind("Invalid checksum for ", 0), 0u);
    // The number in brackets is the file's place in the list, counted from 0, so file1.json has 1.
    EXPECT_NE(sWhat.find("file1.json (1)"), std::string::npos) << sWhat;
  }
}

TEST_F(JoinFixture, OtherProtocolVersionIsRefusedWithVersionMismatch) {
  // The message goes straight into processPacket through the NetworkClient base, so neither a
  // connection nor a pump is needed.
  NetworkClient& client = joiner;
  BitStream message;
  message.Write(uint8_t(ID_R_GAME_INFO_SERVER2CLIENT));
  // The version follows the id and the message ends there, so a mismatch has to be found before
  // the rest of the game information is read.
  message.Write(uint32_t(728));
  EXPECT_THROW(client.processPacket(kHostId, message.GetData(), message.GetNumberOfBytesUsed(), true),
               VersionMismatchException);
}

} // namespace

namespace {

TEST(ConnectionStageTimerTest, StageThrowsAtSixtySecondsAndNotWhenStopped) {
  LogCapture console{LogCapture::Asserts::Apart};
  ConnectionStageTimer::Clock::time_point now{};
  // The clock function reads the variable by reference, so the test moves time by adding to it and
  // never sleeps.
  ConnectionStageTimer timer([&] { return now; });
  timer.check(); // not running
  timer.start();
  now += std::chrono::seconds(59);
  EXPECT_NO_THROW(timer.check());
  // 59 + 1 makes exactly 60 seconds, so the limit itself already counts as a timeout.
  now += std::chrono::seconds(1);
  EXPECT_THROW(timer.check(), ConnectionTimeoutException);
  EXPECT_TRUE(console.contains("Timeout exception triggered"));
  timer.stop();
  // The time is still 60 seconds past the start, so only stop() can account for the silence.
  EXPECT_NO_THROW(timer.check());
}

TEST_F(JoinFixture, CorruptPacketClosesOnlyItsSender) {
  // In this mode the server sends its acceptance without asking for a passphrase, so the empty
  // ones below are enough.
  server.m_eAccessMode = SteamNetworkServer::Access_Anybody;
  ASSERT_TRUE(joiner.connectToHost(kHostId, ""));
  pump();
  ASSERT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_GameInfo);
  ASSERT_TRUE(hostClient.connectToSelf(&server, ""));
  pump();
  // The joiner's next packet is a damaged LZ4 block.
  const uint8_t arrBad[] = {ID_R_CHAT_MESSAGE_CLIENT2SERVER, 0xF0, 0xFF, 0xFF, 0xFF};
  // Sent through the transport on the joiner's live connection, so the bytes arrive as they stand,
  // from a player the server has accepted.
  joinerTransport.sendMessageToConnection(joiner.getConnection(), arrBad, sizeof(arrBad), 9);
  pump();
  // The server handles the failure for this one connection: it logs, closes and removes the
  // client, and no exception leaves pump.
  EXPECT_TRUE(console.contains("Failed to decompress network packet from " + std::to_string(kJoinerId)));
  EXPECT_EQ(hostTransport.getCloses().back().iReason, CloseReason_Failure);
  EXPECT_FALSE(server.getClientCommunication()->findClient(kJoinerId));
  EXPECT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_Disconnected);
  // The host's own client still plays.
  EXPECT_TRUE(server.getClientCommunication()->findClient(kHostId));
  EXPECT_TRUE(server.isListening());
}

} // namespace

namespace {

// A host and a joiner whose data roots are copies of the shipped content files the join hashes,
// so that one side's copy can differ.
struct ContentJoinFixture : JoinFixture {
  std::filesystem::path content;
  void SetUp() override {
    // The base has to run first: it starts the server and makes the directory manager before the
    // keys below are added.
    JoinFixture::SetUp();
    // Without the variable, the folder "data" under the working directory is used. A file missing
    // there makes copy_file throw, which fails the test.
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    const std::filesystem::path data = szData ? szData : "data";
    content = dir.path() / "content";
    for (const std::string& sPath : getCrcFileList()) {
      // The key chooses the folder and the rest follows the first slash:
      // "$GAME_DATA/Melee/attacks.json" is copied to Data/Melee/attacks.json. Any other key goes
      // to Survival.
      const std::string sRoot = sPath.rfind("$GAME_DATA/", 0) == 0 ? "Data" : "Survival";
      const std::string sRest = sPath.substr(sPath.find('/') + 1);
      std::filesystem::create_directories((content / sRoot / sRest).parent_path());
      std::filesystem::copy_file(data / sRoot / sRest, content / sRoot / sRest);
    }
    // From here both keys lead to the copies, so a test can change or remove a file and leave the
    // shipped one alone. They must be set before the checksums are calculated, which finds the
    // files through them.
    DirectoryManager::addKey("$GAME_DATA", (content / "Data").string());
    DirectoryManager::addKey("$SURVIVAL_DATA", (content / "Survival").string());
    // Drops the three small files of the base fixture, so that the list holds the content files
    // alone.
    server.m_gameInfo.m_vecFileChecksums.clear();
    calculateFileChecksums(server.m_gameInfo);
  }
};

// The path also supplies the test's name and its printed value; the description appears only in
// the failure text.
struct ChangedContent {
  const char* szWhat;
  const char* szPath;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChangedContent.
void PrintTo(const ChangedContent& row, std::ostream* pOut) { *pOut << row.szPath; }

// WithParamInterface is used because the fixture already derives from ::testing::Test;
// TestWithParam would add a second such base.
struct ContentChangeJoin : ContentJoinFixture, ::testing::WithParamInterface<ChangedContent> {};

// A joiner whose copy of any one content file differs is refused, the host naming that file: the
// game's scripts, recipes, part and station lists and the definitions of every content folder.
TEST_P(ContentChangeJoin, IsRefusedNamingTheFile) {
  const std::string sPath = GetParam().szPath;
  ASSERT_TRUE(joiner.connectToHost(kHostId, server.m_passphrase));
  pump();
  ASSERT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_GameInfo);
  // The temporary stream closes at the end of this statement, so the added text is on disk before
  // the joiner hashes the file. The host's checksum dates from SetUp.
  std::ofstream(DirectoryManager::resolvePath(sPath), std::ios::app) << "\n-- changed\n";
  ASSERT_TRUE(joiner.sendFileChecksums());
  try {
    pump();
    FAIL() << GetParam().szWhat << " changed, yet the joiner was let in";
  } catch (const InvalidChecksumException& e) {
    // A result of 0 from rfind starting at 0 means the text begins with this prefix. The closing "
    // (" makes sure the path ends there, and the index after it is left open.
    EXPECT_EQ(
        std::string(e.what()).rfind("Invalid checksum for " + DirectoryManager::resolvePath(sPath) + " (", 0),
        0u)
        << e.what();
  }
  EXPECT_NE(joiner.getConnectionState(), NetworkClient::ConnectionState_ChecksumsAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    EveryContentFolder, ContentChangeJoin,
    ::testing::Values(
        ChangedContent{"the survival game script", "$SURVIVAL_DATA/Scripts/game/SurvivalGame.lua"},
        ChangedContent{"an interactable script", "$SURVIVAL_DATA/Scripts/interactable/Craftbot.lua"},
        ChangedContent{"a creative script", "$GAME_DATA/Scripts/interactable/SteeringSeat.lua"},
        ChangedContent{"a crafting recipe list", "$SURVIVAL_DATA/CraftingRecipes/workbench.json"},
        ChangedContent{"the creative part list", "$GAME_DATA/Objects/Database/ShapeSets/parts.json"},
        ChangedContent{"the station list", "$SURVIVAL_DATA/Objects/Database/ShapeSets/stations.json"},
        ChangedContent{"the survival part list",
                       "$SURVIVAL_DATA/Objects/Database/ShapeSets/survival_parts.json"},
        ChangedContent{"a ragdoll", "$GAME_DATA/Character/Ragdolls/default_ragdoll.json"},
        ChangedContent{"a harvestable set",
                       "$SURVIVAL_DATA/Harvestables/Database/HarvestableSets/hvs_survival.json"},
        ChangedContent{"the kinematic sets", "$SURVIVAL_DATA/Kinematics/Database/kinematicsets.json"},
        ChangedContent{"the melee attacks", "$GAME_DATA/Melee/attacks.json"},
        ChangedContent{"the projectiles", "$GAME_DATA/Projectiles/projectiles.json"},
        ChangedContent{"an asset set", "$GAME_DATA/Terrain/Database/AssetSets/asset_default.json"},
        ChangedContent{"the survival clutter", "$SURVIVAL_DATA/Terrain/Database/clutter.json"},
        ChangedContent{"the survival tools", "$SURVIVAL_DATA/Tools/ToolSets/tools.json"}),
    [](const ::testing::TestParamInfo<ChangedContent>& info) {
      std::string sName = std::filesystem::path(info.param.szPath).stem().string();
      // Test names may hold only letters, digits and underscores and must be unique in the suite:
      // default_ragdoll becomes defaultragdoll. A new row needs a stem that no other row shares.
      // The cast is there because isalnum is undefined for negative char values.
      std::erase_if(sName, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return sName;
    });

// The same copies on both sides join.
TEST_F(ContentJoinFixture, SameContentJoins) {
  // With an empty list, the acceptance below would prove nothing.
  ASSERT_GT(server.m_gameInfo.m_vecFileChecksums.size(), 0u);
  ASSERT_TRUE(joiner.connectToHost(kHostId, server.m_passphrase));
  pump();
  ASSERT_TRUE(joiner.sendFileChecksums());
  pump();
  EXPECT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_ChecksumsAccepted);
  // This is the end of the message logged when a file cannot be read.
  EXPECT_FALSE(console.contains("for CRC validation"));
}

// A joiner without one of the files is refused too, its log naming the file it could not read.
TEST_F(ContentJoinFixture, AMissingFileIsRefused) {
  const std::string sPath = "$SURVIVAL_DATA/Objects/Database/ShapeSets/stations.json";
  ASSERT_TRUE(joiner.connectToHost(kHostId, server.m_passphrase));
  pump();
  std::filesystem::remove(DirectoryManager::resolvePath(sPath));
  // Sending succeeds even with a file missing; the refusal comes only with the answer from the
  // host.
  ASSERT_TRUE(joiner.sendFileChecksums());
  EXPECT_THROW(pump(), InvalidChecksumException);
  // The log gives the path with its key, whereas the refusal for a changed file gives the resolved
  // path.
  EXPECT_TRUE(console.contains("Failed to read file '" + sPath + "' for CRC validation"));
}

TEST(ExceptionFamily, EachMemberLogsOnceAtConstructionNotWhenCopied) {
  LogCapture console{LogCapture::Asserts::Apart};
  try {
    throw InvalidChecksumException("Invalid checksum for x (0)");
  } catch (const RigworkException& e) {
    // Copies to the base type by value; the count of 1 below shows that only the construction
    // logged.
    RigworkException copy = e;
    (void)copy;
  }
  EXPECT_EQ(console.count("EXCEPTION: InvalidChecksumException thrown 'Invalid checksum for x (0)'"), 1);
  // With an empty message the codes go to the log alone, and what() stays empty.
  DatabaseException db("", 5, 517);
  EXPECT_TRUE(console.contains("EXCEPTION: DatabaseException thrown 'Error code: 5. Extended: 517'"));
  EXPECT_STREQ(db.what(), "");
  VersionMismatchException v("");
  EXPECT_TRUE(console.contains("EXCEPTION: VersionMismatchException thrown ''"));
}

} // namespace

namespace {

TEST_F(JoinFixture, GameMessagesWhileLoadingWaitAndKeepTheirArrivalOrder) {
  // What the joiner's game sees of server chat lines, and whether the initial snapshot had been
  // applied when each arrived.
  std::vector<std::string> vecSeen;
  // The receiver's state is noted as each line arrives, since a check after the pump could not
  // tell which lines came before the snapshot.
  joiner.m_onServerMessage = [&](const std::string&, const std::string& sText) {
    const NetObjReceiver* pReceiver = joiner.getNetObjReceiver();
    vecSeen.push_back(sText + (pReceiver && pReceiver->m_bInitialDataReceived ? " after 21" : " before 21"));
  };
  auto sendToJoiner = [&](const BitStream& message) {
    uint32_t uBytes = 0;
    // ASSERT_TRUE needs a function returning void, and a failure here leaves only the lambda, not
    // the test.
    ASSERT_TRUE(server.getSendInterface()->send(kJoinerId, message.GetData(), message.GetNumberOfBytesUsed(),
                                                NetworkSendType::ReliableBatch, false, uBytes));
  };
  auto chatLine = [](const std::string& sText) {
    BitStream message;
    message.Write(uint8_t(ID_R_SERVER_MESSAGE_SERVER2CLIENT));
    message.WriteString("");
    message.WriteString(sText);
    return message;
  };
  ASSERT_TRUE(joiner.connectToHost(kHostId, server.m_passphrase));
  pump();
  ASSERT_TRUE(joiner.sendFileChecksums(vecFiles));
  pump();
  ASSERT_TRUE(joiner.sendJoinRequest("Tester", {}));
  pump();
  ASSERT_EQ(joiner.getConnectionState(), NetworkClient::ConnectionState_Playing);
  // While the joiner still loads: the initial snapshot, then another line.
  BitStream initial;
  initial.Write(uint8_t(ID_R_NETOBJ_INITIAL_SERVER2CLIENT));
  initial.Write(uint32_t(7));
  sendToJoiner(initial);
  sendToJoiner(chatLine("second"));
  pump();
  // Three messages are now held back: the server's line about the join, the snapshot and "second".
  EXPECT_TRUE(vecSeen.empty());
  ASSERT_NE(joiner.getNetObjReceiver(), nullptr);
  EXPECT_FALSE(joiner.getNetObjReceiver()->m_bInitialDataReceived);
  // Loading ends; a line sent now comes after everything held back.
  sendToJoiner(chatLine("later"));
  // One frame with false is enough: the held messages are handled first, in order of arrival, then
  // the new one.
  pump(false, 1);
  // The join line was sent before the snapshot and the other two after it, so only the first one
  // sees the flag unset.
  EXPECT_EQ(vecSeen, (std::vector<std::string>{"Tester #{CHAT_PLAYER_JOINED} before 21", "second after 21",
                                               "later after 21"}));
  EXPECT_TRUE(joiner.getNetObjReceiver()->m_bInitialDataReceived);
}

} // namespace

} // namespace join_handshake_tests
