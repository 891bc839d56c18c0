/*
 * Exercises BlobDataManager from both ends inside one process, by playing the host and two clients
 * in turn. The fixture keeps one host manager and one client manager per user, and its helpers
 * carry messages between them through a recording send interface, switching the process role
 * around each step. Most tests store values on the host, run a tick, then drain the receive queues
 * to see which values arrived and in what order. Other tests send requests the other way, or hand
 * over damaged, oversized or random input and check the results and captured asserts. Key
 * serialisation and the two manager singletons are tested without the fixture.
 */
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace blob_data_test {

namespace {

using Result = BlobDataManager::Result;

// These numbers also appear inside expected texts such as "request/3/2" and "from user 2", so
// changing them means changing those too. They start at 1 because owner 0 stands for no owner.
constexpr uint64_t kHostUser = 1;
constexpr uint64_t kAlice = 2;
constexpr uint64_t kBob = 3;

const Uuid kChannel = Uuid::parse("00112233-4455-6677-8899-aabbccddeeff");
const Uuid kOtherChannel = Uuid::parse("46968863-090a-46b8-ad99-1159b53450fe");

// Builds the string from pointer and length, so zero bytes inside a value are kept and no
// terminator is needed.
std::string text(const uint8_t* p, uint32_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The same seed gives the same bytes on every platform, since the standard fixes the output of
// mt19937. The generator is used directly because the standard distributions may differ between
// libraries.
std::vector<uint8_t> randomBytes(size_t uSize, uint32_t uSeed) {
  std::mt19937 generator(uSeed);
  std::vector<uint8_t> v(uSize);
  for (uint8_t& b : v)
    b = uint8_t(generator());
  return v;
}

// A host manager and one client manager per user, joined by a send interface that keeps the
// messages until the test delivers them, with this process taking the matching role each time.
class BlobDataLoopback : public ::testing::Test {
protected:
  // The four message ids are, in order, server initialisation, client initialisation, server data
  // and client data. Host and clients must be given the same four, as the tests look for 13, 27
  // and 28 in the first byte of a message.
  BlobDataLoopback() : m_host(13, 14, 27, 28) {
    for (uint64_t uUser : {kAlice, kBob}) {
      // Piecewise construction builds each manager in place inside the map, so the manager needs
      // neither a copy nor a move constructor.
      m_mapClients.emplace(std::piecewise_construct, std::forward_as_tuple(uUser),
                           std::forward_as_tuple(13, 14, 27, 28));
      m_host.addUser(uUser);
    }
  }

  // Throws std::out_of_range for a user without a client manager, which includes kHostUser.
  BlobDataManager& client(uint64_t uUser) { return m_mapClients.at(uUser); }

  // The host's per-tick send to every remote user, then its end of tick; returns what was sent.
  std::vector<SentMessage> hostTick(uint32_t uTick = 7) {
    ScopedRole host(ScopedRole::Host, kHostUser);
    for (uint64_t uUser : {kAlice, kBob})
      m_host.sendToUser(uUser, m_send, uTick);
    // Must follow the sends to all users: the end of tick takes deleted records out of the store,
    // and a user served after it would miss the deletion.
    m_host.endTick();
    std::vector<SentMessage> sent = m_send.take();
    // Nested inside the host role, which is still in scope; the client role applies during
    // delivery and both are undone in reverse order on return.
    ScopedRole asClient(ScopedRole::Client, 0);
    for (const SentMessage& message : sent) {
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      uint32_t uTickRead = 0;
      // The id byte and the four-byte tick have to be consumed here, because receiveFromServer
      // expects the stream to stand at the first record.
      stream.Read(uId);
      stream.Read(uTickRead);
      EXPECT_EQ(uTickRead, uTick);
      client(message.uUserId).receiveFromServer(stream);
    }
    return sent;
  }

  // A client's flush, delivered to the host.
  std::vector<SentMessage> clientFlush(uint64_t uUser) {
    {
      // The inner block ends the client role before the host role below begins, so the two do not
      // overlap.
      ScopedRole asClient(ScopedRole::Client, uUser);
      client(uUser).writeClientMessages(m_send, kHostUser);
    }
    std::vector<SentMessage> sent = m_send.take();
    ScopedRole host(ScopedRole::Host, kHostUser);
    for (const SentMessage& message : sent) {
      EXPECT_EQ(message.uUserId, kHostUser);
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      // A client message has only the id byte in front of its content, with no tick as in the
      // other direction.
      stream.Read(uId);
      // The sender is passed in beside the stream; the host records this user as the owner of each
      // request.
      m_host.receiveFromClient(uUser, stream);
    }
    return sent;
  }

  // Sets the host role itself, so a test may call it under any role. An owner of 0 addresses
  // everybody, and the size passed on excludes the string's terminator.
  Result hostSet(const BlobDataKey& key, const std::string& sValue, uint8_t uFlags, uint64_t uOwner = 0,
                 uint16_t uWorld = 0) {
    ScopedRole host(ScopedRole::Host, kHostUser);
    return m_host.setRawData(key, uWorld, uFlags, sValue.data(), uint32_t(sValue.size()), uOwner);
  }

  // Every value popped from a manager's receive queue of kChannel, as text ("<deleted>" for Empty).
  static std::vector<std::string> drain(BlobDataManager& manager, uint16_t uWorld = BlobDataKey::AnyWorld) {
    // The loop ends only on NotFound, so it relies on each pop removing a record. A deletion or a
    // failed record is noted and the loop goes on to the next one.
    std::vector<std::string> out;
    BlobDataKey key;
    uint16_t uOutWorld = 0;
    const uint8_t* p = nullptr;
    uint32_t n = 0;
    for (;;) {
      const Result eResult = manager.popReceivedData(kChannel, uWorld, key, uOutWorld, p, n);
      if (eResult == Result::NotFound) break;
      // The value is copied into a string before the next pop, since p may point into a buffer
      // that the next decompression overwrites.
      out.push_back(eResult == Result::Success ? text(p, n)
                    : eResult == Result::Empty ? "<deleted>"
                                               : "<failed>");
    }
    return out;
  }

  // The first byte of a message is its id, so each message must hold at least one byte.
  static size_t countFor(const std::vector<SentMessage>& sent, uint64_t uUser, uint8_t uId) {
    size_t n = 0;
    for (const SentMessage& m : sent)
      n += (m.uUserId == uUser && m.bytes[0] == uId) ? 1 : 0;
    return n;
  }

  // Shared by both directions, which is why the helpers take the recorded messages out straight
  // after sending: anything left would be delivered by the next helper to the wrong side.
  RecordingSend m_send;
  BlobDataManager m_host;
  std::map<uint64_t, BlobDataManager> m_mapClients;
  const BlobDataKey m_key{kChannel, 7};
};

// Being constexpr matters in the owner table below: an expression such as kNetworked |
// BlobDataFlag::ExceptOwner is wider than uint8_t, and brace initialisation accepts it only as a
// constant that fits.
constexpr uint8_t kNetworked = BlobDataFlag::Networked;

TEST(BlobDataKey, WritesUuidBytesAsStoredAfterAlignment) {
  BitStream stream;
  // Three bits leave the stream in the middle of a byte, so the key has to align itself before
  // writing.
  for (int i = 0; i < 3; ++i)
    stream.Write1();
  BlobDataKey(kChannel, 7).write(stream);
  // Three one bits and five bits of padding give 1110 0000, or 0xE0. The UUID follows in the order
  // of its text, then the id length 4 as two bytes with the high one first, then the integer 7
  // with the low byte first: 1 + 16 + 2 + 4 = 23 bytes.
  const std::vector<uint8_t> expected = {0xE0, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                         0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee,
                                         0xff, 0x00, 0x04, 0x07, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()),
            expected);

  // The offset counts bits. Reading starts where the write started, so read must skip the same
  // five padding bits.
  stream.SetReadOffset(3);
  BlobDataKey key;
  ASSERT_TRUE(key.read(stream));
  EXPECT_EQ(key, BlobDataKey(kChannel, 7));
  EXPECT_EQ(key.getInt(), 7);
}

TEST(BlobDataKey, LongIdsLiveOnTheHeapAndCompareByBytes) {
  const std::string sLong(40, 'k');
  BlobDataKey a(kChannel, sLong.data(), uint16_t(sLong.size()));
  BlobDataKey b = a;
  EXPECT_EQ(a, b);
  // Different addresses show that the copy has bytes of its own, so the equality above comes from
  // comparing contents.
  EXPECT_NE(a.getIdData(), b.getIdData());
  EXPECT_EQ(BlobDataKey::Hash()(a), BlobDataKey::Hash()(b));
  // The same bytes cut to 39 make a different key, so the length takes part in the comparison.
  BlobDataKey c(kChannel, sLong.data(), uint16_t(sLong.size() - 1));
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(BlobDataKey(kChannel, 1) == BlobDataKey(kOtherChannel, 1));

  LogCapture recorder{LogCapture::Asserts::Apart};
  // The three bytes 0x61, 0x62 and 0x63 are read low byte first and the missing fourth counts as
  // zero, giving 0x636261. The value is still returned although the size check asserts.
  EXPECT_EQ(BlobDataKey(kChannel, "abc", 3).getInt(), 0x636261);
  EXPECT_EQ(recorder.exactAssertCount("keydata.size() == sizeof( int )"), 1u);
}

TEST_F(BlobDataLoopback, SameBytesTwiceMakeOneRevisionAndOneTransmission) {
  ASSERT_EQ(hostSet(m_key, "value", kNetworked), Result::Success);
  // Setting identical bytes succeeds but creates nothing new to send, so the tick below carries
  // one message per user.
  ASSERT_EQ(hostSet(m_key, "value", kNetworked), Result::Success);
  std::vector<SentMessage> sent = hostTick();
  EXPECT_EQ(countFor(sent, kAlice, 27), 1u);
  EXPECT_EQ(countFor(sent, kBob, 27), 1u);
  EXPECT_EQ(sent[0].eType, NetworkSendType::ReliableBatch);
  EXPECT_TRUE(sent[0].bBatched);
  EXPECT_TRUE(hostTick().empty()) << "nothing new, nothing sent";

  EXPECT_EQ(drain(client(kAlice)), (std::vector<std::string>{"value"}));
  EXPECT_EQ(drain(m_host), (std::vector<std::string>{"value"}))
      << "networked records reach the host's own queue";

  ASSERT_EQ(hostSet(m_key, "changed", kNetworked), Result::Success);
  sent = hostTick();
  EXPECT_EQ(sent.size(), 2u);
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  ScopedRole asClient(ScopedRole::Client, kAlice);
  // Reading from the store leaves the receive queue alone, so the drain that follows still finds
  // the changed value.
  ASSERT_EQ(client(kAlice).getData(m_key, p, n), Result::Success);
  EXPECT_EQ(text(p, n), "changed");
  EXPECT_EQ(drain(client(kAlice)), (std::vector<std::string>{"changed"}));
}

TEST_F(BlobDataLoopback, DeletionTravelsOnceAndLeavesTheStoreAtEndOfTick) {
  hostSet(m_key, "doomed", kNetworked | BlobDataFlag::Initial);
  hostTick();
  EXPECT_TRUE(client(kAlice).hasData(m_key));
  // Empties Alice's queue so that the later drain shows the deletion alone. Bob's is deliberately
  // left to build up until the end of the test.
  drain(client(kAlice));
  {
    ScopedRole host(ScopedRole::Host, kHostUser);
    m_host.removeData(m_key);
  }
  std::vector<SentMessage> sent = hostTick();
  EXPECT_EQ(countFor(sent, kAlice, 27), 1u) << "a deletion loses Initial and goes in the data message";
  EXPECT_EQ(countFor(sent, kAlice, 13), 0u);
  // id, tick, key (16 + 2 + 4), world 0xFFFF, flags, size 0
  ASSERT_EQ(sent[0].bytes.size(), 1u + 4 + 22 + 2 + 1 + 4);
  // The world begins at offset 1 + 4 + 22 = 27, right after the id, tick and key. A deletion
  // carries 0xFFFF there, although the value was set for world 0.
  EXPECT_EQ(sent[0].bytes[27], 0xFF);
  EXPECT_EQ(sent[0].bytes[28], 0xFF);

  EXPECT_EQ(drain(client(kAlice)), (std::vector<std::string>{"<deleted>"}));
  EXPECT_FALSE(client(kAlice).hasData(m_key));
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  // NotFound rather than Empty: after the tick the host has no record at all under this key, not
  // even a deleted one.
  EXPECT_EQ(m_host.getData(m_key, p, n), Result::NotFound);
  EXPECT_TRUE(hostTick().empty());

  hostSet(m_key, "reborn", kNetworked);
  hostTick();
  // Bob has not been drained before, so his queue holds the whole history in order: a deletion
  // does not replace the value queued before it.
  EXPECT_EQ(drain(client(kBob)), (std::vector<std::string>{"doomed", "<deleted>", "reborn"}));
}

TEST_F(BlobDataLoopback, InitialRecordsTravelInTheInitialisationMessage) {
  hostSet(m_key, "rules", kNetworked | BlobDataFlag::Initial);
  hostSet(BlobDataKey(kChannel, 8), "plain", kNetworked);
  {
    ScopedRole host(ScopedRole::Host, kHostUser);
    std::vector<BlobDataKey> vecKeys = m_host.getInitialKeys();
    // Key 8 was set without the Initial flag and must be absent here.
    ASSERT_EQ(vecKeys.size(), 1u);
    EXPECT_EQ(vecKeys[0], m_key);
  }
  std::vector<SentMessage> sent = hostTick();
  EXPECT_EQ(countFor(sent, kAlice, 13), 1u);
  EXPECT_EQ(countFor(sent, kAlice, 27), 1u);
  for (const SentMessage& m : sent) {
    if (m.bytes[0] == 13) {
      EXPECT_EQ(m.eType, NetworkSendType::ServerInit);
      EXPECT_FALSE(m.bBatched);
    }
  }
  hostSet(m_key, "rules v2", kNetworked | BlobDataFlag::Initial);
  sent = hostTick();
  EXPECT_EQ(countFor(sent, kAlice, 13), 1u);
  // The update travels in the initialisation message again, and key 8 is not repeated because
  // Alice already has its current value.
  EXPECT_EQ(countFor(sent, kAlice, 27), 0u);
}

TEST_F(BlobDataLoopback, OwnerDecidesWhoReceives) {
  // One row per combination of flags and owner. Without ExceptOwner a non-zero owner is the only
  // receiver; with it the owner is the only one left out. The name doubles as the stored value.
  struct Case {
    const char* szName;
    uint8_t uFlags;
    uint64_t uOwner;
    bool bAlice;
    bool bBob;
  };
  const std::vector<Case> cases = {
      {"no owner", kNetworked, 0, true, true},
      {"owner only", kNetworked, kAlice, true, false},
      {"all but owner", kNetworked | BlobDataFlag::ExceptOwner, kAlice, false, true},
      {"transient to owner", kNetworked | BlobDataFlag::Transient, kBob, false, true},
      {"transient all but owner", kNetworked | BlobDataFlag::Transient | BlobDataFlag::ExceptOwner, kBob,
       true, false},
  };
  int32_t iId = 100;
  for (const Case& c : cases) {
    // Each case gets a fresh id, from 100 to 104, so that no case changes a record left by an
    // earlier one.
    hostSet(BlobDataKey(kChannel, iId++), c.szName, c.uFlags, c.uOwner);
    hostTick();
    EXPECT_EQ(drain(client(kAlice)).size(), c.bAlice ? 1u : 0u) << c.szName;
    EXPECT_EQ(drain(client(kBob)).size(), c.bBob ? 1u : 0u) << c.szName;
    drain(m_host);
  }
}

TEST_F(BlobDataLoopback, HostPlayerGetsTransientRecordsThroughItsOwnQueue) {
  hostSet(m_key, "for host", kNetworked | BlobDataFlag::Transient, kHostUser);
  hostSet(BlobDataKey(kChannel, 9), "not for host", kNetworked | BlobDataFlag::Transient, kAlice);
  hostSet(BlobDataKey(kChannel, 10), "quiet", kNetworked | BlobDataFlag::NotLocal);
  // Only the first record qualifies: the second is owned by Alice, and NotLocal keeps the third
  // out of the host's own queue.
  EXPECT_EQ(drain(m_host), (std::vector<std::string>{"for host"}));
  hostTick();
  // The stored record comes ahead of the transient one although it was set after it, so this order
  // does not follow the order of the calls.
  EXPECT_EQ(drain(client(kAlice)), (std::vector<std::string>{"quiet", "not for host"}));
}

TEST_F(BlobDataLoopback, TransientRecordsAreSentEveryTimeAndNeverStored) {
  for (int i = 0; i < 2; ++i) {
    // The bytes are the same in both rounds. A stored record would be skipped the second time, but
    // a transient one has no stored value to compare with and is sent again.
    hostSet(m_key, "blink", kNetworked | BlobDataFlag::Transient);
    std::vector<SentMessage> sent = hostTick();
    EXPECT_EQ(countFor(sent, kAlice, 27), 1u);
    EXPECT_EQ(countFor(sent, kBob, 27), 1u);
    EXPECT_FALSE(m_host.hasData(m_key));
  }
  EXPECT_TRUE(hostTick().empty());
  EXPECT_FALSE(client(kAlice).hasData(m_key));
  EXPECT_EQ(drain(client(kAlice)).size(), 2u);
}

TEST_F(BlobDataLoopback, PopWithAWorldLeavesOtherWorldsQueued) {
  hostSet(BlobDataKey(kChannel, 1), "w1", kNetworked, 0, 1);
  hostSet(BlobDataKey(kChannel, 2), "w2", kNetworked, 0, 2);
  hostSet(BlobDataKey(kChannel, 3), "w1 again", kNetworked, 0, 1);
  // The pop for world 1 passes over "w2" in the middle of the queue, and that record is still
  // there for the drain of any world.
  EXPECT_EQ(drain(m_host, 1), (std::vector<std::string>{"w1", "w1 again"}));
  EXPECT_EQ(drain(m_host), (std::vector<std::string>{"w2"}));
}

// Records nobody takes for their world are dropped whole: the channel's received records and its
// requests of every world go, another channel's stay, and new ones queue again afterwards.
TEST_F(BlobDataLoopback, DiscardDropsEveryWorldOfOneChannelOnly) {
  const Uuid other = Uuid::parse("0a1b2c3d-0000-4000-8000-000000000001");
  hostSet(BlobDataKey(kChannel, 1), "w1", kNetworked, 0, 1);
  hostSet(BlobDataKey(kChannel, 2), "w2", kNetworked, 0, 2);
  hostSet(BlobDataKey(other, 1), "kept", kNetworked, 0, 1);
  {
    ScopedRole asClient(ScopedRole::Client, kAlice);
    // The explicit casts give the list the element type uint16_t; plain literals would make it a
    // list of int.
    for (uint16_t uWorld : {uint16_t(1), uint16_t(2)})
      ASSERT_EQ(client(kAlice).sendToServer(BlobDataKey(kChannel, 0), uWorld, "req", 3), Result::Success);
    ASSERT_EQ(client(kAlice).sendToServer(BlobDataKey(other, 0), 1, "req", 3), Result::Success);
  }
  // Requests wait on the client until the flush, so without it the host would have nothing to
  // discard.
  clientFlush(kAlice);
  m_host.discardReceived(kChannel);
  // Received records and requests sit in separate queues, and each needs its own call.
  m_host.discardRequests(kChannel);
  EXPECT_TRUE(drain(m_host).empty());
  EXPECT_EQ(m_host.popRequestData(kChannel), nullptr);
  EXPECT_NE(m_host.popReceivedRecord(other, BlobDataKey::AnyWorld), nullptr);
  EXPECT_NE(m_host.popRequestData(other), nullptr);
  hostSet(BlobDataKey(kChannel, 3), "after", kNetworked, 0, 1);
  EXPECT_EQ(drain(m_host), (std::vector<std::string>{"after"}));
}

// Each object of a script class asks for its stored data again as it is created; every key of the
// channel must come back, once, with its current value.
TEST_F(BlobDataLoopback, RequeueBringsBackEveryStoredKeyOfAChannelOnce) {
  // With no flags the value is stored but not queued, so whatever is drained later comes from
  // requeueData alone.
  hostSet(BlobDataKey(kChannel, 1), "one", 0);
  hostSet(BlobDataKey(kChannel, 2), "two", 0);
  EXPECT_TRUE(drain(m_host).empty());
  // Keys 1 and 2 are asked for twice but queued once, and key 3, which is not stored, adds
  // nothing. The result is "one", "two".
  for (int32_t iId : {1, 2, 1, 3, 2})
    m_host.requeueData(BlobDataKey(kChannel, iId));
  EXPECT_EQ(drain(m_host), (std::vector<std::string>{"one", "two"}));
  hostSet(BlobDataKey(kChannel, 2), "two changed", 0);
  m_host.requeueData(BlobDataKey(kChannel, 2));
  EXPECT_EQ(drain(m_host), (std::vector<std::string>{"two changed"}));
}

TEST_F(BlobDataLoopback, RejoiningUserReceivesEverythingAgain) {
  hostSet(m_key, "kept", kNetworked);
  hostTick();
  EXPECT_TRUE(hostTick().empty());
  {
    ScopedRole host(ScopedRole::Host, kHostUser);
    // Removing the user drops the note of what was sent to them, so the stored record counts as
    // new for Alice while Bob's state stays as it was.
    m_host.removeUser(kAlice);
    m_host.addUser(kAlice);
  }
  std::vector<SentMessage> sent = hostTick();
  EXPECT_EQ(countFor(sent, kAlice, 27), 1u);
  EXPECT_EQ(countFor(sent, kBob, 27), 0u);
}

TEST_F(BlobDataLoopback, RefusedSendIsRepeatedNextTick) {
  // Stands for a connection that accepts nothing: it reports failure and zero bytes sent.
  class RefusingSend : public NetworkSendInterface {
  public:
    bool send(uint64_t, const uint8_t*, uint32_t, NetworkSendType, bool, uint32_t& uBytes) override {
      uBytes = 0;
      return false;
    }
  } refusing;
  hostSet(m_key, "retry", kNetworked);
  {
    ScopedRole host(ScopedRole::Host, kHostUser);
    // A refused send must not mark the record as delivered, otherwise the tick below would have
    // nothing left for Alice.
    EXPECT_EQ(m_host.sendToUser(kAlice, refusing, 1), 0u);
  }
  std::vector<SentMessage> sent = hostTick();
  EXPECT_EQ(countFor(sent, kAlice, 27), 1u);
}

TEST_F(BlobDataLoopback, ClientRequestsReachTheHostWithTheSenderAsOwner) {
  {
    ScopedRole asClient(ScopedRole::Client, kAlice);
    const std::string sValue = "request";
    ASSERT_EQ(client(kAlice).sendToServer(m_key, 3, sValue.data(), uint32_t(sValue.size())), Result::Success);
  }
  std::vector<SentMessage> sent = clientFlush(kAlice);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes[0], 28);
  EXPECT_EQ(sent[0].eType, NetworkSendType::Game);
  EXPECT_TRUE(clientFlush(kAlice).empty()) << "the queue is emptied by the flush";

  ScopedRole host(ScopedRole::Host, kHostUser);
  const std::string sOwn = "host's own";
  // On the host the request goes straight into its own request queue, without a message, and
  // carries the host's user id.
  m_host.sendToServer(m_key, 4, sOwn.data(), uint32_t(sOwn.size()));
  std::vector<std::string> vecSeen;
  BlobData::forEachRequest(
      m_host, kChannel,
      [&](const BlobDataKey& key, uint16_t uWorld, uint64_t uUser, const uint8_t* p, uint32_t n) {
        EXPECT_EQ(key, m_key);
        vecSeen.push_back(text(p, n) + "/" + std::to_string(uWorld) + "/" + std::to_string(uUser));
      });
  // Each entry is value, world and sender, so "request/3/2" is Alice's request for world 3.
  // Arrival order is kept.
  EXPECT_EQ(vecSeen, (std::vector<std::string>{"request/3/2", "host's own/4/1"}));
  EXPECT_EQ(m_host.popRequestData(kChannel), nullptr);
}

TEST_F(BlobDataLoopback, RequestsPerUserAreCapped) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  {
    ScopedRole asClient(ScopedRole::Client, kAlice);
    // Ten more than the cap, each under its own key, so the refusals cannot come from repeated
    // keys.
    for (uint32_t i = 0; i < BlobDataManager::kMaxPendingRequestsPerUser + 10; ++i) {
      client(kAlice).sendToServer(BlobDataKey(kChannel, int32_t(i)), 0, &i, sizeof(i));
    }
    const uint32_t uBob = 5;
    // Queued while the role still names Alice; clientFlush later delivers it as Bob's, so it
    // counts against his allowance and not hers.
    client(kBob).sendToServer(m_key, 0, &uBob, sizeof(uBob));
  }
  clientFlush(kAlice);
  clientFlush(kBob);
  EXPECT_EQ(recorder.count("refused 10 requests from user 2"), 1u);

  ScopedRole host(ScopedRole::Host, kHostUser);
  uint32_t uCount = 0;
  bool bBobSeen = false;
  // Popping a null pointer ends the loop. The expected total is Alice's full allowance plus Bob's
  // single request.
  while (BlobDataPtr p = m_host.popRequestData(kChannel)) {
    bBobSeen |= p->m_uOwner == kBob;
    ++uCount;
  }
  EXPECT_EQ(uCount, BlobDataManager::kMaxPendingRequestsPerUser + 1);
  EXPECT_TRUE(bBobSeen) << "one user's flood does not shut out another";

  // Popped requests free the user's allowance again.
  {
    ScopedRole asClient(ScopedRole::Client, kAlice);
    const uint32_t u = 1;
    client(kAlice).sendToServer(m_key, 0, &u, sizeof(u));
  }
  clientFlush(kAlice);
  EXPECT_NE(m_host.popRequestData(kChannel), nullptr);
}

TEST_F(BlobDataLoopback, SizeLimitsOfStoredAndRequestedValues) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  ScopedRole host(ScopedRole::Host, kHostUser);
  const std::vector<uint8_t> noise = randomBytes(1100000, 1); // does not compress below 1,048,561
  EXPECT_EQ(m_host.setRawData(m_key, 0, kNetworked, noise.data(), uint32_t(noise.size())), Result::Failed);
  EXPECT_FALSE(m_host.hasData(m_key));
  // The same bytes that are too large to store are accepted as a request, so the limit on
  // compressed size differs between the two.
  EXPECT_EQ(m_host.sendToServer(m_key, 0, noise.data(), uint32_t(noise.size())), Result::Success);

  // Compresses to almost nothing, but could never be decompressed into the 4 MiB scratch buffer.
  const std::vector<uint8_t> zeros(BlobDataManager::kMaxValueSize + 1, 0);
  EXPECT_EQ(m_host.setRawData(m_key, 0, kNetworked, zeros.data(), uint32_t(zeros.size())), Result::Failed);
  EXPECT_EQ(m_host.sendToServer(m_key, 0, zeros.data(), uint32_t(zeros.size())), Result::Failed);
  EXPECT_FALSE(m_host.hasData(m_key));
  // Exactly kMaxValueSize bytes still fit, which makes the limit inclusive.
  EXPECT_EQ(m_host.setRawData(m_key, 0, kNetworked, zeros.data(), uint32_t(zeros.size() - 1)),
            Result::Success);
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(m_host.getData(m_key, p, n), Result::Success);
  EXPECT_EQ(n, BlobDataManager::kMaxValueSize);
}

TEST_F(BlobDataLoopback, ValueReadFromTheScratchBufferCanBeStoredAgain) {
  ScopedRole host(ScopedRole::Host, kHostUser);
  // Random bytes make a shifted or partly overwritten copy show up in the comparisons below.
  const std::vector<uint8_t> original = randomBytes(200000, 2);
  ASSERT_EQ(m_host.setRawData(m_key, 0, 0, original.data(), uint32_t(original.size())), Result::Success);
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(m_host.getData(m_key, p, n), Result::Success);
  const BlobDataKey copyKey(kChannel, 99);
  // Here p points into the scratch buffer that storing also writes to, so the manager has to cope
  // with a source that overlaps its own working memory.
  ASSERT_EQ(m_host.setRawData(copyKey, 0, 0, p, n), Result::Success);
  ASSERT_EQ(m_host.getData(m_key, p, n), Result::Success); // the store overwrote the scratch buffer
  // Starts ten bytes into the buffer, covering a source that overlaps it without beginning at its
  // start.
  ASSERT_EQ(m_host.sendToServer(copyKey, 0, p + 10, n - 10), Result::Success);
  ASSERT_EQ(m_host.getData(copyKey, p, n), Result::Success);
  // Must be compared before the decompress call below, which reuses the scratch buffer and
  // replaces what p points to.
  EXPECT_EQ(std::vector<uint8_t>(p, p + n), original);
  BlobDataPtr pRequest = m_host.popRequestData(kChannel);
  ASSERT_NE(pRequest, nullptr);
  ASSERT_EQ(BlobDataManager::decompress(*pRequest, p, n), Result::Success);
  EXPECT_EQ(std::vector<uint8_t>(p, p + n), std::vector<uint8_t>(original.begin() + 10, original.end()));
}

TEST_F(BlobDataLoopback, CutShortServerMessageKeepsWholeRecordsAndReadsNothingBeyond) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  hostSet(BlobDataKey(kChannel, 1), "first", kNetworked);
  hostSet(BlobDataKey(kChannel, 2), "second", kNetworked);
  std::vector<SentMessage> sent;
  {
    ScopedRole host(ScopedRole::Host, kHostUser);
    // Sends directly instead of through hostTick, which would deliver the complete message to
    // Alice first.
    m_host.sendToUser(kAlice, m_send, 1);
    sent = m_send.take();
  }
  ASSERT_EQ(sent.size(), 1u);
  // Lend only the message less its last two bytes, from a copy that has nothing after them.
  std::vector<uint8_t> cut(sent[0].bytes.begin(), sent[0].bytes.end() - 2);
  BitStream stream(cut.data(), uint32_t(cut.size()), false);
  // Skips 40 bits, the id byte and the four-byte tick, which hostTick otherwise reads.
  stream.SetReadOffset(40);
  ScopedRole asClient(ScopedRole::Client, kAlice);
  client(kAlice).receiveFromServer(stream);
  EXPECT_EQ(recorder.exactAssertCount("bEnoughData"), 1u);
  // The two missing bytes belong to the second record in the message. That one is dropped and the
  // complete one before it is kept.
  EXPECT_EQ(drain(client(kAlice)).size(), 1u);
}

TEST_F(BlobDataLoopback, CorruptRecordIsLoggedWithItsChannelAndId) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  ScopedRole host(ScopedRole::Host, kHostUser);
  auto pBad = std::make_shared<BlobData>(BlobDataKey(kChannel, "abc", 3));
  const uint8_t garbage[] = {0xF0, 0xFF, 0xFF, 0xFF};
  // setBlob takes the bytes as they are, without the compression that setRawData applies, which is
  // how data that cannot be decompressed gets into a record.
  pBad->setBlob(garbage, sizeof(garbage));
  pBad->m_u8Flags = kNetworked;
  m_host.setData(pBad, false);
  int iCalls = 0;
  BlobData::forEachReceived(m_host, kChannel, BlobDataKey::AnyWorld,
                            [&](const BlobDataKey&, uint16_t, const uint8_t*, uint32_t) { ++iCalls; });
  EXPECT_EQ(iCalls, 0);
  const std::vector<std::string> asserts = recorder.asserts();
  // The first assert comes from the failed decompression. The second comes from logging the id as
  // an integer, because "abc" has three bytes instead of four.
  ASSERT_EQ(asserts.size(), 2u);
  EXPECT_EQ(asserts[0], "iOriginalSize > 0");
  EXPECT_EQ(asserts[1], "keydata.size() == sizeof( int )");
  EXPECT_EQ(recorder.count(
                "BlobDataManager received invalid data! Channel: 00112233-4455-6677-8899-aabbccddeeff, id: "),
            1u);
}

TEST_F(BlobDataLoopback, WrongSideCallsAreReported) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  ScopedRole asClient(ScopedRole::Client, kAlice);
  const std::string sValue = "x";
  client(kAlice).setRawData(m_key, 0, kNetworked, sValue.data(), 1);
  EXPECT_FALSE(client(kAlice).hasData(m_key));
  // The report names setData although the test called setRawData, so the role is checked in the
  // function both ways of storing share.
  EXPECT_EQ(recorder.count("BlobDataManager::setData called from a client"), 1u);
  client(kAlice).endTick();
  EXPECT_EQ(recorder.exactAssertCount("SharedCore::isServer()"), 1u);
}

TEST_F(BlobDataLoopback, SavedChangesQueueForTheDatabaseButDatabaseLoadsDoNot) {
  ScopedRole host(ScopedRole::Host, kHostUser);
  const std::string sValue = "persist";
  m_host.setRawData(m_key, 0, BlobDataFlag::Saved, sValue.data(), uint32_t(sValue.size()));
  m_host.setRawData(m_key, 0, BlobDataFlag::Saved, sValue.data(), uint32_t(sValue.size()));
  m_host.removeData(m_key);
  std::vector<BlobDataPtr> updates = m_host.takeDatabaseUpdates();
  // The repeated set adds nothing, leaving the first value and its deletion. Both are kept as
  // separate updates, so the first still has its bytes after the removal.
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0]->m_uRevision, 1u);
  EXPECT_TRUE(updates[1]->isDeletion());
  EXPECT_TRUE(m_host.takeDatabaseUpdates().empty());

  auto pLoaded = std::make_shared<BlobData>(BlobDataKey(kChannel, 50));
  // Hands on the bytes in their stored form, as a database load would, so they are not compressed
  // a second time.
  pLoaded->setBlob(updates[0]->m_pBlobData, updates[0]->m_uBlobSize);
  pLoaded->m_u8Flags = BlobDataFlag::Saved;
  m_host.setData(pLoaded, true);
  EXPECT_TRUE(m_host.takeDatabaseUpdates().empty());
  // Only the loaded value appears: the earlier set and removal carried Saved without Networked and
  // were not queued for the host's code.
  EXPECT_EQ(drain(m_host), (std::vector<std::string>{"persist"})) << "loaded records reach the host's code";
}

TEST(BlobDataManagers, SingletonsCarryTheirMessageIds) {
  ScriptDataManager script;
  GenericDataManager generic;
  // Constructing a manager is enough to put its address in the global pointer.
  EXPECT_EQ(g_rigworkScriptDataManager, &script);
  EXPECT_EQ(g_rigworkGenericDataManager, &generic);
  EXPECT_EQ(script.getServerInitId(), 11);
  EXPECT_EQ(script.getClientDataId(), 26);
  // The generic manager's ids 14 and 27 match the second and third constructor arguments used by
  // the fixture.
  EXPECT_EQ(generic.getClientInitId(), 14);
  EXPECT_EQ(generic.getServerDataId(), 27);
}

} // namespace

namespace {

// Whatever arrives, reading ends inside the message and nothing is read beyond it.
TEST_F(BlobDataLoopback, RandomMessagesAreReadWithinTheirBytes) {
  // Malformed messages may raise asserts, which are captured here so that they do not fail the
  // test by themselves.
  LogCapture recorder{LogCapture::Asserts::Apart};
  std::mt19937 generator(99);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bytes = randomBytes(generator() % 200, generator());
    // The size check keeps indexes 17 and 18 inside the vector, whose length runs from 0 to 199.
    if (i % 3 == 0 && bytes.size() > 20) bytes[17] = bytes[18] = 0; // short ids now and then
    BitStream toHost(bytes.data(), uint32_t(bytes.size()), false);
    {
      ScopedRole host(ScopedRole::Host, kHostUser);
      m_host.receiveFromClient(kAlice, toHost);
    }
    // Both values count bits. The managers live through all 300 rounds, so later messages also
    // meet whatever earlier ones left behind.
    EXPECT_LE(toHost.GetReadOffset(), toHost.GetNumberOfBitsUsed());
    BitStream toClient(bytes.data(), uint32_t(bytes.size()), false);
    ScopedRole asClient(ScopedRole::Client, kAlice);
    client(kAlice).receiveFromServer(toClient);
    EXPECT_LE(toClient.GetReadOffset(), toClient.GetNumberOfBitsUsed());
  }
}

} // namespace

} // namespace blob_data_test
