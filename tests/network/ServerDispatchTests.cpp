/*
 * Feeds raw client messages and tick calls to a loopback server, then checks the bytes queued for
 * each client, the console lines and the state left behind. A message goes in through send or
 * processPacket, and drain takes out what the server queued for one user. Since drain also empties
 * that queue, a test has to clear leftovers before the step it measures. Handlers and game
 * services are small stubs handed to the server by pointer. Some tests also set process-wide
 * state, such as the notice sink, the data manager globals and the current tick, and put it back
 * before they end.
 */
#include <gtest/gtest.h>

#include "core/FrameGlobals.h"
#include "core/RigworkException.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "effect/AudioManager.h"
#include "network/ClientCommunication.h"
#include "network/ContainerTransactionRecord.h"
#include "network/GameInfo.h"
#include "network/NetObjReceiver.h"
#include "network/objects/NetObjTypes.h"
#include "support/LogCapture.h"
#include "support/LoopbackHost.h"
#include "terrain/VoxelChunkState.h"
#include "world/VoxelTerrainManager.h"
#include "world/VoxelTerrainNetChunk.h"

namespace server_dispatch_tests {

namespace {

constexpr uint64_t kHost = 10, kA = 20, kB = 30;

// A host whose server has two clients that greeted it.
struct ServerFixture : ::testing::Test, LoopbackHost {
  ServerFixture() : LoopbackHost(kHost) {}
  // The replies to the two greetings are drained here, so a later drain holds just what the test
  // itself caused and an exact message count can be asserted.
  void SetUp() override {
    start();
    connectClient(kA);
    connectClient(kB);
    drain(kA);
    drain(kB);
  }

  LogCapture console{LogCapture::Asserts::Apart};
};

// The reply is 7 alone when every position matches, or 8 followed by the first differing index as
// four bytes, highest first. Sums 1, 2, 9, 4 against the host's 1, 2, 3, 4 differ at index 2,
// giving 8, 0, 0, 0, 2. A list with one sum too many is refused too: its fifth sum has index 4,
// one past the host's last file.
TEST_F(ServerFixture, ChecksumListsAreComparedByPosition) {
  server.m_gameInfo.m_vecFileChecksums = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  struct Case {
    std::vector<uint32_t> vecSums;
    std::vector<uint8_t> expected;
  } cases[] = {{{1, 2, 9, 4}, {8, 0, 0, 0, 2}},
               {{1, 2, 3, 4}, {7}},
               {{1, 2}, {8, 0, 0, 0, 2}}, // a shorter list lacks the host's third file
               {{}, {8, 0, 0, 0, 0}},
               {{1, 2, 3, 4, 5}, {8, 0, 0, 0, 4}}};
  for (const auto& c : cases) {
    BitStream m;
    m.Write(uint8_t(6));
    // The count precedes the sums, and the server must check it against the bytes that really
    // follow. The message after this loop claims 0xFFFFFFFF sums but carries two bytes.
    m.Write(uint32_t(c.vecSums.size()));
    for (uint32_t s : c.vecSums)
      m.Write(s);
    server.processPacket(kA, m.GetData(), m.GetNumberOfBytesUsed());
    auto msgs = drain(kA);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], c.expected);
  }
  // A count that the message cannot hold is dropped, naming the client.
  send(kA, {6, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
  EXPECT_TRUE(drain(kA).empty());
  EXPECT_TRUE(console.contains("Dropped message 6 of 7 bytes from client 20"));
}

TEST_F(ServerFixture, UnknownSendersAndMalformedRequestsAreDroppedOthersUnaffected) {
  // The message itself is complete: an empty string, then "x" and "y", each behind a two-byte
  // length. User 99 never greeted the server, so the sender alone is the reason for the drop.
  send(99, {17, 0, 0, 0, 1, 'x', 0, 1, 'y'});
  EXPECT_TRUE(console.contains("Received a network message from an unknown client"));
  // Chat strings whose lengths run past the message.
  send(kA, {17, 0, 0, 0, 5, 'x'});
  // The second string claims five bytes and one is left. The logged size counts the id byte as
  // well, hence 6.
  EXPECT_TRUE(console.contains("Dropped message 17 of 6 bytes from client 20"));
  // A create-shape request shorter than its record.
  send(kA, {34, 1, 2, 3});
  EXPECT_TRUE(console.contains("Dropped message 34 of 4 bytes from client 20: shorter than its record"));
  // An import request whose text length lies.
  send(kA, {45, 0, 0, 0, 1, 0, 0, 0, 2, 0x7F, 0xFF, 0xFF, 0xFF, 'a'});
  // The length 0x7FFFFFFF announces over two billion bytes while a single one follows, so it has
  // to be compared with what remains before anything is read or allocated.
  EXPECT_TRUE(console.contains("Dropped message 45"));
  // Client B still chats with everybody.
  BitStream chat;
  chat.Write(uint8_t(17));
  chat.WriteString("");
  chat.WriteString("Bee");
  chat.WriteString("hello");
  server.processPacket(kB, chat.GetData(), chat.GetNumberOfBytesUsed());
  auto a = drain(kA);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0][0], ID_R_SERVER_MESSAGE_SERVER2CLIENT);
  // The sender gets its own chat line back as well, unlike a relayed record, which skips its
  // sender.
  EXPECT_EQ(drain(kB).size(), 1u);
}

TEST_F(ServerFixture, ChatCommandsAnswerOnlyTheSenderAndRelayExcludesIt) {
  BitStream chat;
  chat.Write(uint8_t(17));
  chat.WriteString("");
  chat.WriteString("A");
  chat.WriteString("/help");
  server.processPacket(kA, chat.GetData(), chat.GetNumberOfBytesUsed());
  auto a = drain(kA);
  ASSERT_EQ(a.size(), 1u);
  // The fields must be read in the order they were written: id, title, text. Each string's length
  // decides where the next one starts.
  BitStream reply(a[0].data(), uint32_t(a[0].size()), false);
  uint8_t uId = 0;
  std::string sTitle, sText;
  reply.Read(uId);
  reply.ReadString(sTitle);
  reply.ReadString(sText);
  EXPECT_EQ(sTitle, "SYSTEM");
  EXPECT_EQ(sText, "Command not recognized");
  EXPECT_TRUE(drain(kB).empty());

  // One record a client may send (type 1, eight bits): relayed to the others as message 55.
  send(kA, {56, 1, 0, 0, 0, 8, 0xAB});
  // The relay leaves out the client it came from. For the others just the leading id changes, from
  // 56 to 55; type, bit count and payload pass through byte for byte.
  EXPECT_TRUE(drain(kA).empty());
  auto b = drain(kB);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0], (std::vector<uint8_t>{55, 1, 0, 0, 0, 8, 0xAB}));
}

TEST_F(ServerFixture, UnreliablePassRespectsInputAgeAndBudget) {
  auto& clients = server.getClientCommunication()->getClients();
  auto pA = clients.at(kA);
  auto pB = clients.at(kB);
  // Both clients get the same input ticks, so the budget is the one difference between them and
  // alone explains why B receives nothing in the first pass.
  pA->m_lastInputClientTick = 5;
  pA->m_lastInputServerTick = 100;
  pA->m_sendBudget = 2048;
  pB->m_lastInputClientTick = 5;
  pB->m_lastInputServerTick = 100;
  pB->m_sendBudget = 31;
  // The last input arrived at server tick 100, so this pass sees an age of 10, the oldest that is
  // still served. The later pass at 111 sees 11 and sends nothing.
  server.sendUnreliableUpdates(110);
  auto a = drain(kA);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0][0], ID_R_NETOBJ_LOW_PRIORITY_SERVER2CLIENT);
  EXPECT_TRUE(drain(kB).empty());
  EXPECT_TRUE(console.contains("Skip sending unreliable network data to client 30 Budget is currently: 31"));
  // Input 11 ticks old: nothing.
  server.sendUnreliableUpdates(111);
  EXPECT_TRUE(drain(kA).empty());
}

// A switch-like object: one bit sent apart from its state whenever it changes.
class Switch : public NetObj {
public:
  using NetObj::NetObj;
  uint8_t getType() const override { return NetObjType::Controller; }
  bool hasActiveBit() const override { return true; }
  bool isActiveBitChanged() const override { return m_bChanged; }
  // The server calls this once the bit has gone out. If the flag stayed set, every later state
  // pass would send the bit again.
  void clearActiveBitChanged() override { m_bChanged = false; }
  void writeActiveBit(BitStream& s) const override { s.WriteBool(true); }
  bool m_bChanged = false;
};

// The flag belongs to the object and not to a client, so it may be cleared only after every client
// has been served. Clearing it after the first one would leave the second without the change.
TEST_F(ServerFixture, AChangedActiveBitGoesToEveryClientOnce) {
  auto pSwitch = std::make_shared<Switch>(5u);
  pSwitch->setChanged();
  netObjManager.queueForEveryUser(pSwitch);
  // The object's creation goes out in this pass and is drained, so the state pass below has the
  // active bit as its only news.
  server.sendReliableUpdates(1);
  drain(kA);
  drain(kB);
  pSwitch->m_bChanged = true;
  server.sendObjectStates(2);
  for (uint64_t u : {kA, kB}) {
    auto msgs = drain(u);
    ASSERT_EQ(msgs.size(), 1u) << u;
    EXPECT_EQ(msgs[0][0], ID_R_NETOBJ_STATE_SERVER2CLIENT);
  }
  EXPECT_FALSE(pSwitch->m_bChanged);
  server.sendObjectStates(3);
  EXPECT_TRUE(drain(kA).empty());
  EXPECT_TRUE(drain(kB).empty());
}

TEST_F(ServerFixture, NewClientGetsInitialSnapshotUntilRecordsWereSent) {
  // Nothing is queued, so the snapshot is just its id and the tick in four bytes: 7 becomes 0, 0,
  // 0, 7. An empty snapshot does not end the initial phase, which is why tick 8 brings another
  // initial message instead of an update.
  server.sendReliableUpdates(7);
  auto a = drain(kA);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0], (std::vector<uint8_t>{21, 0, 0, 0, 7}));
  server.sendReliableUpdates(8);
  a = drain(kA);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0][0], ID_R_NETOBJ_INITIAL_SERVER2CLIENT);
}

// The host's audio clock goes to each user as message 54 with its first world and then every ten
// seconds of ticks, as the audio clock stood at the last synchronisation.
TEST_F(ServerFixture, TheHostsAudioClockGoesToEachClientWithItsFirstWorldAndEveryTenSeconds) {
  AudioManager audio;
  audio.setPendingClock(120.5f);
  audio.synchronize();
  // Empties the user's queue and keeps the clock values alone, so each call reports what arrived
  // since the previous one and throws the other messages away. The float is compared exactly,
  // which works because 120.5 has an exact binary form.
  const auto clocks = [&](uint64_t uUser) {
    std::vector<float> vec;
    for (const std::vector<uint8_t>& message : drain(uUser)) {
      if (message.empty() || message[0] != ID_R_AUDIO_PARAMETER_SERVER2CLIENT) continue;
      BitStream stream(message.data(), uint32_t(message.size()), true);
      uint8_t uId = 0;
      float fClock = 0.0f;
      EXPECT_TRUE(stream.Read(uId) && stream.Read(fClock));
      vec.push_back(fClock);
    }
    return vec;
  };
  server.sendReliableUpdates(7);
  EXPECT_EQ(clocks(kA), std::vector<float>{120.5f});
  EXPECT_EQ(clocks(kB), std::vector<float>{120.5f});
  server.sendReliableUpdates(8);
  server.sendReliableUpdates(9);
  EXPECT_TRUE(clocks(kA).empty());
  // Fewer than kAudioClockTicks ticks have passed since the first send at tick 7, so the repeat
  // depends on the tick number and not on the time since a client's first world.
  server.sendReliableUpdates(SteamNetworkServer::kAudioClockTicks);
  EXPECT_EQ(clocks(kA), std::vector<float>{120.5f});
}

TEST_F(ServerFixture, LeavingClientsGiveTheirColourBack) {
  ClientCommunication& comm = *server.getClientCommunication();
  EXPECT_EQ(comm.getClientColor(kA), "#fe8144");
  EXPECT_EQ(comm.getClientColor(kB), "#fff044");
  // With the two fixture clients these six make eight, each holding a colour. The ninth, 106, gets
  // white.
  for (uint64_t u = 100; u < 106; ++u)
    comm.addClient(u);
  EXPECT_EQ(comm.getClientColor(105), "#7f7e00");
  comm.addClient(106);
  EXPECT_EQ(comm.getClientColor(106), "#ffffff");
  // Removal frees B's colour for the next client to be added. 107 receives it, not 106, whose
  // colour was settled when it was added.
  server.onClientRemoved(kB, 1);
  comm.addClient(107);
  EXPECT_EQ(comm.getClientColor(107), "#fff044");
  // An id that is already present is refused, so one user cannot take up two colours.
  EXPECT_FALSE(comm.addClient(107));
}

} // namespace

namespace {

// Stands in for the game behind the server's checks. A request that shows up in vecSeen has passed
// validation, and one that was dropped leaves the list as it was. The payload is not read.
class CountingHandler : public ServerRequestHandler {
public:
  bool handleRequest(uint8_t uId, uint64_t uUser, BitStream&) override {
    vecSeen.emplace_back(uId, uUser);
    return true;
  }
  std::vector<std::pair<uint8_t, uint64_t>> vecSeen;
};

class OwnerServices : public ClientGameServices {
public:
  std::string getPlayerName(uint64_t) override { return ""; }
  void onUserLeft(uint64_t) override {}
  bool joinPlayer(uint64_t, const std::string&, const std::vector<uint8_t>&) override { return true; }
  bool applyPlayerInput(uint64_t, uint8_t, float, float, float) override { return true; }
  uint32_t getGameTick() override { return 1; }
  // Character 7 belongs to client A; for any other character the answer is 0, which matches
  // neither client.
  uint64_t findUserOfCharacter(int32_t iCharacterId) override { return iCharacterId == 7 ? kA : 0; }
};

// 255 actions are the most one transaction may hold. The type runs through 0 to 10 repeatedly, so
// every one of those eleven kinds is in the valid message, the last action being of type 1.
TEST_F(ServerFixture, ContainerTransactionsAreBoundedAndRefusedWholeWhenCutShort) {
  CountingHandler handler;
  server.setRequestHandler(&handler);
  std::vector<ContainerAction> actions(255);
  for (size_t i = 0; i < actions.size(); ++i)
    actions[i].uType = uint8_t(i % 11);
  BitStream ok;
  ASSERT_TRUE(writeContainerTransaction(ok, actions));
  server.processPacket(kA, ok.GetData(), ok.GetNumberOfBytesUsed());
  ASSERT_EQ(handler.vecSeen.size(), 1u);
  // Cut short by one byte: refused before anything runs.
  server.processPacket(kA, ok.GetData(), ok.GetNumberOfBytesUsed() - 2);
  EXPECT_EQ(handler.vecSeen.size(), 1u);
  EXPECT_TRUE(console.contains("Dropped message 32"));
  actions.resize(256);
  BitStream tooMany;
  EXPECT_FALSE(writeContainerTransaction(tooMany, actions));
  // The limit is checked before the first write, so a refused transaction leaves the stream empty
  // and no half-written message can be sent by mistake.
  EXPECT_EQ(tooMany.GetNumberOfBytesUsed(), 0u);
  EXPECT_TRUE(console.contains("The number of transaction parameters exceed the maximum:256>255"));
}

TEST_F(ServerFixture, HeldItemOnlyForTheSendersOwnCharacter) {
  CountingHandler handler;
  OwnerServices services;
  server.setRequestHandler(&handler);
  server.getClientCommunication()->setGameServices(&services);
  std::vector<uint8_t> mine = {31, 0, 0, 0, 7};
  // One id byte and a 24-byte record, padded with zeros so that the length check passes and the
  // ownership check is what decides.
  mine.resize(1 + 24, 0);
  std::vector<uint8_t> other = mine;
  // The character id takes bytes 1 to 4, highest first, so changing byte 4 turns 7 into 8.
  other[4] = 8;
  send(kA, mine);
  send(kB, mine);
  send(kA, other);
  // Of the three requests only A's for character 7 gets through. B asks for a character of A's,
  // and A asks for character 8, which has no owner.
  ASSERT_EQ(handler.vecSeen.size(), 1u);
  EXPECT_EQ(handler.vecSeen[0].second, kA);
  EXPECT_TRUE(console.contains("Client 30 asked to change the held item of character 7"));
  // The services object is a local that dies before the fixture's server does, so the pointer is
  // taken back first.
  server.getClientCommunication()->setGameServices(nullptr);
}

} // namespace

namespace {

class UnknownShapeHandler : public ServerRequestHandler {
public:
  // The exception has to be caught by the server and turned into an answer. If it escaped from
  // processPacket, the test would fail before it reached its checks.
  bool handleRequest(uint8_t, uint64_t, BitStream&) override { throw InvalidShapeException("unknown"); }
};

TEST_F(ServerFixture, UnknownShapeIsAnsweredWithAHudTextToTheSenderOnly) {
  UnknownShapeHandler handler;
  server.setRequestHandler(&handler);
  // A full-length record of zeros gets past the size check that stops shorter create-shape
  // requests, so the handler is really reached.
  std::vector<uint8_t> request(1 + 109, 0);
  request[0] = ID_R_CREATE_SHAPE_CLIENT2SERVER;
  send(kA, request);
  bool bFound = false;
  for (const auto& msg : drain(kA)) {
    // Searching the raw bytes finds the text wherever it lies in the message, so the test does not
    // depend on the layout of the HUD message.
    const std::string sBytes(msg.begin(), msg.end());
    if (sBytes.find("Your host does not support that shape") != std::string::npos) bFound = true;
  }
  EXPECT_TRUE(bFound);
  for (const auto& msg : drain(kB))
    EXPECT_EQ(std::string(msg.begin(), msg.end()).find("Your host does not support"), std::string::npos);
  server.setRequestHandler(nullptr);
}

} // namespace

namespace {

class NamedPlayers : public ClientGameServices {
public:
  std::string getPlayerName(uint64_t uUser) override { return uUser == kB ? "Bee" : "Ay"; }
  void onUserLeft(uint64_t) override {}
  bool joinPlayer(uint64_t, const std::string&, const std::vector<uint8_t>&) override { return true; }
  bool applyPlayerInput(uint64_t, uint8_t, float, float, float) override { return true; }
  uint32_t getGameTick() override { return 1; }
  uint64_t findUserOfCharacter(int32_t) override { return 0; }
};

// The texts of the server chat lines among the messages.
std::vector<std::string> chatLines(const std::vector<std::vector<uint8_t>>& msgs) {
  std::vector<std::string> vec;
  for (const auto& msg : msgs) {
    // Replication and game information share the queue with chat, so other ids are skipped here
    // and do not disturb the comparison of lines.
    if (msg.empty() || msg[0] != ID_R_SERVER_MESSAGE_SERVER2CLIENT) continue;
    BitStream stream(msg.data(), uint32_t(msg.size()), false);
    uint8_t uId = 0;
    std::string sTitle, sText;
    stream.Read(uId);
    stream.ReadString(sTitle);
    stream.ReadString(sText);
    vec.push_back(sText);
  }
  return vec;
}

TEST_F(ServerFixture, LeaveLinesReachEveryClientTheLeavingOneIncluded) {
  NamedPlayers names;
  server.getClientCommunication()->setGameServices(&names);
  // Kinds 1 to 4 each have their own line, and a kick through the server gives the same line as
  // kind 4. Kinds 0 and 5 lie just outside that range: the client is still removed, but nothing is
  // announced.
  struct Case {
    int32_t iKind; // -1: kicked through the server
    const char* pszLine;
  } cases[] = {{1, "Bee #{CHAT_PLAYER_LEFT}"},
               {2, "Bee #{CHAT_PLAYER_DISCONNECTED}"},
               {3, "Bee #{CHAT_PLAYER_RECONNECTED}"},
               {4, "Bee #{CHAT_PLAYER_KICKED}"},
               {-1, "Bee #{CHAT_PLAYER_KICKED}"},
               {0, nullptr},
               {5, nullptr}};
  for (const Case& c : cases) {
    if (c.iKind < 0) {
      EXPECT_TRUE(server.kick(kB));
    } else {
      server.onClientRemoved(kB, c.iKind);
    }
    const std::vector<std::string> expected =
        c.pszLine ? std::vector<std::string>{c.pszLine} : std::vector<std::string>{};
    EXPECT_EQ(chatLines(drain(kA)), expected) << "kind " << c.iKind;
    EXPECT_EQ(chatLines(drain(kB)), expected) << "kind " << c.iKind;
    EXPECT_EQ(server.getClientCommunication()->findClient(kB), nullptr) << "kind " << c.iKind;
    // B must be back before the next round. After a kick it has to connect anew, while after a
    // bare onClientRemoved a fresh greeting is enough.
    if (c.iKind < 0) {
      connectClient(kB);
    } else {
      hello(kB);
    }
    drain(kB);
  }
  server.getClientCommunication()->setGameServices(nullptr);
}

// With the game's chat as the notice sink, a player's joining and leaving are its lines and no
// server message goes out; a sink that cannot take one (no chat yet) leaves it to the server.
TEST_F(ServerFixture, JoinAndLeaveNoticesGoToTheNoticeSinkWhenItTakesThem) {
  NamedPlayers names;
  server.getClientCommunication()->setGameServices(&names);
  std::vector<std::string> vecPosted;
  bool bTake = true;
  // The sink is static and outlives the fixture, yet this lambda refers to locals of the test. It
  // has to be reset before they go out of scope, or a later notice would call into dead variables.
  NetworkServer::setNoticeSink([&](const std::string& sText) {
    if (bTake) vecPosted.push_back(sText);
    // The return value decides the route: true means the notice was taken and the server stays
    // silent, false makes the server send it as a chat message.
    return bTake;
  });
  ASSERT_TRUE(NetworkServer::hasNoticeSink());
  auto join = [&](uint64_t uUser, const std::string& sName) {
    BitStream m;
    m.Write(uint8_t(ID_R_JOIN_REQUEST_CLIENT2SERVER));
    m.WriteString(sName);
    server.processPacket(uUser, m.GetData(), m.GetNumberOfBytesUsed());
  };
  struct Case {
    const char* szName;
    bool bTake;
    std::vector<std::string> vecPosted, vecSent;
  } const cases[] = {
      {"taken by the chat", true, {"Bee #{CHAT_PLAYER_JOINED}", "Bee #{CHAT_PLAYER_LEFT}"}, {}},
      {"refused: sent by the server", false, {}, {"Bee #{CHAT_PLAYER_JOINED}", "Bee #{CHAT_PLAYER_LEFT}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    bTake = c.bTake;
    vecPosted.clear();
    join(kB, "Bee");
    // A's queue is read once after the join and once after the leave, and the two results are
    // joined, so the expected list also fixes the order of the lines.
    std::vector<std::string> vecSent = chatLines(drain(kA));
    server.onClientRemoved(kB, 1);
    const std::vector<std::string> vecLeft = chatLines(drain(kA));
    vecSent.insert(vecSent.end(), vecLeft.begin(), vecLeft.end());
    EXPECT_EQ(vecPosted, c.vecPosted);
    EXPECT_EQ(vecSent, c.vecSent);
    hello(kB);
    drain(kB);
  }
  NetworkServer::setNoticeSink(nullptr);
  EXPECT_FALSE(NetworkServer::hasNoticeSink());
  server.getClientCommunication()->setGameServices(nullptr);
}

TEST_F(ServerFixture, TheHostsOwnHelloKeepsItsKeysAndMakesNoReplicationState) {
  ScriptDataManager scriptData;
  GenericDataManager genericData;
  // The managers are reached through globals and must be in place before a client greets, because
  // the game information sent in reply lists their keys. The globals are cleared at the end since
  // they point at locals.
  g_rigworkScriptDataManager = &scriptData;
  g_rigworkGenericDataManager = &genericData;
  const BlobDataKey scriptKey(Uuid::generateNamed(Uuid(), "script channel"), 1);
  const BlobDataKey genericKey(Uuid::generateNamed(Uuid(), "generic channel"), 2);
  const uint8_t arrValue[3] = {1, 2, 3};
  ASSERT_EQ(scriptData.setRawData(scriptKey, 0, 0x01 | 0x04, arrValue, 3), BlobDataManager::Result::Success);
  ASSERT_EQ(genericData.setRawData(genericKey, 0, 0x01 | 0x04, arrValue, 3),
            BlobDataManager::Result::Success);
  auto gameInfoOf = [](const std::vector<std::vector<uint8_t>>& msgs) {
    GameInfo info;
    EXPECT_EQ(msgs.size(), 1u);
    // EXPECT does not stop the lambda, and ASSERT cannot be used where a value is returned. This
    // early return keeps msgs[0] from being read when nothing arrived.
    if (msgs.empty()) return info;
    EXPECT_EQ(msgs[0][0], ID_R_GAME_INFO_SERVER2CLIENT);
    BitStream stream(msgs[0].data(), uint32_t(msgs[0].size()), false);
    uint8_t uId = 0;
    stream.Read(uId);
    info.read(stream);
    return info;
  };
  // Another user's hello: a fresh replication state, the data managers' initial keys and the tick
  // the game has reached.
  const uint32_t uTickBefore = g_uCurrentTick;
  // The tick is a global that other tests share, so the old value is saved and put back as soon as
  // the answer has been drained.
  g_uCurrentTick = 4321;
  connectClient(40);
  const GameInfo client = gameInfoOf(drain(40));
  g_uCurrentTick = uTickBefore;
  EXPECT_EQ(client.m_uGameTick, 4321u);
  EXPECT_EQ(client.m_initializationScriptDataKeys, std::vector<BlobDataKey>{scriptKey});
  EXPECT_EQ(client.m_initializationGenericDataKeys, std::vector<BlobDataKey>{genericKey});
  EXPECT_NE(netObjManager.findUser(40), nullptr);
  // The host's own: its game information as it stands, and no replication state (its objects are
  // its own).
  connectClient(kHost);
  const GameInfo host = gameInfoOf(drain(kHost));
  EXPECT_TRUE(host.m_initializationScriptDataKeys.empty());
  EXPECT_TRUE(host.m_initializationGenericDataKeys.empty());
  EXPECT_EQ(netObjManager.findUser(kHost), nullptr);
  g_rigworkScriptDataManager = nullptr;
  g_rigworkGenericDataManager = nullptr;
}

// Voxel terrain is the host's alone: the object records a client sends the host (updates and
// states, the host's own messages to its clients) are never read, so its chunks keep their voxels.
TEST_F(ServerFixture, ObjectRecordsFromAClientDoNotChangeTheHostsVoxelTerrain) {
  VoxelTerrainManager voxels;
  VoxelTerrainDescription description;
  description.min = Vec3(0.0f);
  description.max = Vec3(256.0f);
  voxels.addWorld(2, nullptr, description);
  NetObjTypeHandler handler;
  // The source object serves only to write valid creation data. The host's own chunk, object 40,
  // is then made from that data by the type handler.
  VoxelTerrainNetChunk source(40, 2, terrain::Vec3i(1, 2, 3));
  BitStream create;
  source.writeDatabaseData(create, false);
  ASSERT_TRUE(handler.createNetObj(NetObjType::VoxelTerrainCell, 0, 40, create));
  const terrain::Vec3i voxel(17, 33, 49);
  ASSERT_EQ(voxels.findWorld(2)->pWorld->getVoxel(voxel), 0);

  // Here 40 is the voxel value that fills the chunk; in the message below it is the chunk's object
  // id. Had the record been applied, the chunk's voxels would no longer read 0.
  std::vector<uint8_t> vecSolid(terrain::kVoxelChunkBytes, 40);
  std::vector<uint8_t> vecRecord;
  ASSERT_TRUE(terrain::writeVoxelChunkState(vecSolid.data(), vecRecord));
  for (uint8_t uMessage :
       {uint8_t(ID_R_NETOBJ_UPDATES_SERVER2CLIENT), uint8_t(ID_R_NETOBJ_STATE_SERVER2CLIENT)}) {
    SCOPED_TRACE(int(uMessage));
    BitStream m;
    // The layout is a well-formed object record: message id, object type, object id, state. It is
    // therefore ignored for its direction, client to host, and not for being malformed.
    m.Write(uMessage);
    m.Write(uint8_t(NetObjType::VoxelTerrainCell));
    m.Write(uint32_t(40));
    m.WriteBytes(vecRecord.data(), uint32_t(vecRecord.size()));
    server.processPacket(kA, m.GetData(), m.GetNumberOfBytesUsed());
    EXPECT_EQ(voxels.findWorld(2)->pWorld->getVoxel(voxel), 0);
    EXPECT_TRUE(drain(kB).empty()) << "nothing is passed on";
  }
  EXPECT_TRUE(voxels.getChunk(40));
}

} // namespace

} // namespace server_dispatch_tests
