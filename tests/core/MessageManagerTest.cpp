/*
 * Follows game messages from the send calls to the receivers. A send call appends a record (8-bit
 * type, 32-bit bit count, then the payload bits, without padding) to a stream; writeServerMessages
 * or writeClientMessages flushes the streams to the RecordingSend or to the local stream; dispatch
 * then walks the records and calls the receiver of each type. ScopedRole decides whether the
 * process acts as host or client, and under which user id. Records meant for this machine wait in
 * the local stream until the test dispatches it, and the test also resets it.
 */
#include "core/MessageManager.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace message_manager_test {

namespace {

// Whether an id means this machine or a remote one depends on the ScopedRole of the test.
constexpr uint64_t kHostUser = 100;
constexpr uint64_t kOtherUser = 200;

// The pattern starts with a set bit and alternates, so 5 bits read 10101. Without the pattern all
// bits are zero.
BitStream payloadOfBits(uint32_t uBits, bool bPattern = true) {
  BitStream payload;
  for (uint32_t i = 0; i < uBits; ++i)
    payload.WriteBool(bPattern && (i % 2 == 0));
  return payload;
}

// Records which receiver got what, as "type:bits".
class MessageManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Types 0 to 6 get a receiver. Each notes its type and bit count, so a type 3 record of 5 bits
    // becomes "3:5", and checks that its payload is read from bit 0 wherever the record lay in the
    // message.
    for (uint8_t uType = 0; uType < 7; ++uType) {
      m_manager.registerReceiver(uType, [this, uType](BitStream& payload) {
        EXPECT_EQ(payload.GetReadOffset(), 0u);
        m_vecCalls.push_back(std::to_string(uType) + ":" + std::to_string(payload.GetNumberOfBitsUsed()));
      });
    }
  }
  // Dispatches a message as a receiving client does: rebuilt from its bytes, after the id.
  void dispatchMessage(const std::vector<uint8_t>& bytes) {
    BitStream stream(bytes.data(), uint32_t(bytes.size()), false);
    uint8_t uId = 0;
    // Dispatch expects records from the read position on, so the id byte has to be consumed first.
    stream.Read(uId);
    m_manager.dispatch(stream);
  }

  MessageManager m_manager;
  RecordingSend m_send;
  std::vector<std::string> m_vecCalls;
};

TEST_F(MessageManagerTest, ServerRecordsPackWithoutAlignmentAndDispatchInOrder) {
  ScopedRole host(ScopedRole::Host, kHostUser);
  BitStream five = payloadOfBits(5);
  BitStream nine = payloadOfBits(9);
  m_manager.sendToUser(kOtherUser, MessageManager::Effect, five);
  m_manager.sendToUser(kOtherUser, MessageManager::Paint, nine);
  m_manager.writeServerMessages(m_send);

  const std::vector<SentMessage> sent = m_send.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].uUserId, kOtherUser);
  EXPECT_EQ(sent[0].eType, NetworkSendType::ReliableBatch);
  EXPECT_TRUE(sent[0].bBatched);
  // The records take 8 + 32 + 5 = 45 and 8 + 32 + 9 = 49 bits, 94 together. With the 8-bit id that
  // is 102 bits, which fill 13 bytes and leave 2 pad bits.
  ASSERT_EQ(sent[0].bytes.size(), 13u); // id + 94 bits
  EXPECT_EQ(sent[0].bytes[0], 55);
  // type 3, count 5, then 10101
  EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin() + 1, sent[0].bytes.begin() + 6),
            (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x00, 0x05}));
  // Id, type and count fill the first 48 bits, so byte 6 begins with the payload 10101 = 0x15. Its
  // low 3 bits already belong to the next record's type.
  EXPECT_EQ(sent[0].bytes[6] >> 3, 0x15);
  EXPECT_EQ(sent[0].bytes[12] & 0x03, 0) << "pad bits are zero";

  dispatchMessage(sent[0].bytes);
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"3:5", "6:9"}));

  m_manager.writeServerMessages(m_send);
  EXPECT_TRUE(m_send.take().empty()) << "user streams are reset after the send";
}

TEST_F(MessageManagerTest, HostOwnPlayerRecordsStayLocal) {
  ScopedRole host(ScopedRole::Host, kHostUser);
  BitStream payload = payloadOfBits(12);
  // Addressed to the host's own id, so the flush moves it to the local stream and sends nothing.
  // The receiver runs at the dispatch, not during the flush.
  m_manager.sendToUser(kHostUser, MessageManager::Alert, payload);
  m_manager.writeServerMessages(m_send);
  EXPECT_TRUE(m_send.take().empty());
  EXPECT_TRUE(m_vecCalls.empty());
  m_manager.dispatch(m_manager.getLocalStream());
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"4:12"}));
}

TEST_F(MessageManagerTest, ClientBroadcastWaitsForServerUserThenReachesOwnReceiversOnce) {
  ScopedRole client(ScopedRole::Client, kOtherUser);
  BitStream payload = payloadOfBits(7);
  m_manager.sendToAll(MessageManager::Melee, payload);
  // No server user is known yet: nothing is sent and nothing reaches the local stream, but the
  // record is kept for a later flush.
  m_manager.writeClientMessages(m_send);
  EXPECT_TRUE(m_send.take().empty());
  EXPECT_EQ(m_manager.getLocalStream().GetNumberOfBitsUsed(), 0u);

  m_manager.setServerUser(kHostUser);
  m_manager.writeClientMessages(m_send);
  const std::vector<SentMessage> sent = m_send.take();
  ASSERT_EQ(sent.size(), 1u);
  // Broadcasts go to the server under id 56, while directly addressed records use 55.
  EXPECT_EQ(sent[0].bytes[0], 56);
  EXPECT_EQ(sent[0].uUserId, kHostUser);
  EXPECT_EQ(sent[0].eType, NetworkSendType::Game);
  EXPECT_FALSE(sent[0].bBatched);

  m_manager.dispatch(m_manager.getLocalStream());
  // Emptied by the caller after the dispatch. The next flush has nothing new to add, so the second
  // dispatch must not call the receiver again.
  m_manager.getLocalStream().Reset();
  m_manager.writeClientMessages(m_send);
  m_manager.dispatch(m_manager.getLocalStream());
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"5:7"}));
  EXPECT_TRUE(m_send.take().empty());
}

// A record for the others (a sound the sender does not play itself) travels in the same relay as
// the broadcasts, after them, and never reaches the sender's own receivers.
TEST_F(MessageManagerTest, ARecordForTheOthersIsRelayedButNeverReachesTheSendersReceivers) {
  ScopedRole client(ScopedRole::Client, kOtherUser);
  m_manager.setServerUser(kHostUser);
  // Different sizes tell the two records apart: 7 bits for the others, 3 bits for all.
  BitStream others = payloadOfBits(7), all = payloadOfBits(3);
  m_manager.sendToOthers(MessageManager::Audio, others);
  m_manager.sendToAll(MessageManager::Melee, all);
  m_manager.writeClientMessages(m_send);
  m_manager.dispatch(m_manager.getLocalStream());
  // The local stream got the broadcast alone.
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"5:3"}));

  const std::vector<SentMessage> sent = m_send.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes[0], 56);
  // Cleared so that the next check sees just what the relay message carries: the broadcast first,
  // although it was queued second.
  m_vecCalls.clear();
  dispatchMessage(sent[0].bytes);
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"5:3", "1:7"}));

  // Both streams were emptied by the flush.
  m_manager.getLocalStream().Reset();
  m_manager.writeClientMessages(m_send);
  EXPECT_TRUE(m_send.take().empty());
}

TEST_F(MessageManagerTest, DirectStreamGoesOutAsMessage55) {
  ScopedRole client(ScopedRole::Client, kOtherUser);
  m_manager.setServerUser(kHostUser);
  // A record written by hand, type 2 with no payload. Its 5 bytes follow the id unchanged, which
  // makes the 6 bytes expected below.
  m_manager.getDirectStream().Write<uint8_t>(2);
  m_manager.getDirectStream().Write<uint32_t>(0);
  m_manager.writeClientMessages(m_send);
  const std::vector<SentMessage> sent = m_send.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{55, 2, 0, 0, 0, 0}));
  EXPECT_EQ(m_manager.getDirectStream().GetNumberOfBitsUsed(), 0u);
}

TEST_F(MessageManagerTest, UnknownTypeIsConsumedAndCutRecordStopsDispatch) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  BitStream stream;
  // The count still tells how far to skip: exactly 3 bits are passed over, so the next record is
  // read from its true start.
  stream.Write<uint8_t>(77); // no receiver
  stream.Write<uint32_t>(3);
  stream.Write1();
  stream.Write1();
  stream.Write1();
  stream.Write<uint8_t>(1);
  // A record without payload is valid and still reaches its receiver, as "1:0".
  stream.Write<uint32_t>(0);
  stream.Write<uint8_t>(2);
  // Only 32 bits follow this count. Dispatch reports the record once, calls no receiver for it and
  // consumes the rest of the stream.
  stream.Write<uint32_t>(0xFFFFFF00); // claims far more than the message holds
  stream.Write<uint32_t>(0);
  m_manager.dispatch(stream);
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"1:0"}));
  EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
  EXPECT_EQ(recorder.count("runs past the end"), 1u);
}

TEST_F(MessageManagerTest, SendToUserOnClientIsRefused) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  ScopedRole client(ScopedRole::Client, kOtherUser);
  BitStream payload = payloadOfBits(4);
  // Sending to one user is the server's right. On a client the call raises the assertion and must
  // store nothing.
  m_manager.sendToUser(kHostUser, MessageManager::Effect, payload);
  EXPECT_EQ(recorder.exactAssertCount("SharedCore::isServer()"), 1u);
  // Under the host role with another id, a record stored for kHostUser would now go out, so an
  // empty send shows that it was dropped.
  ScopedRole host(ScopedRole::Host, kOtherUser);
  m_manager.writeServerMessages(m_send);
  EXPECT_TRUE(m_send.take().empty());
}

TEST_F(MessageManagerTest, SecondReceiverReplacesTheFirstWithAReport) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  int iCalls = 0;
  // SetUp has already registered this type, before the recorder existed, so the one assertion
  // belongs to this call. The new receiver takes over and the fixture's is no longer called.
  m_manager.registerReceiver(MessageManager::Audio, [&](BitStream&) { ++iCalls; });
  EXPECT_EQ(recorder.exactAssertCount("m_mapReceiver.find( type ) == m_mapReceiver.end()"), 1u);
  BitStream stream;
  stream.Write<uint8_t>(MessageManager::Audio);
  stream.Write<uint32_t>(0);
  m_manager.dispatch(stream);
  EXPECT_EQ(iCalls, 1);
  EXPECT_TRUE(m_vecCalls.empty());
}

// What another machine sent reaches this machine's receivers at its next dispatch, after the
// records already waiting there (its own broadcasts of the frame), each once.
TEST_F(MessageManagerTest, RecordsFromAnotherMachineWaitForTheNextDispatchBehindTheOwn) {
  ScopedRole client(ScopedRole::Client, kOtherUser);
  m_manager.setServerUser(kHostUser);
  BitStream own = payloadOfBits(4);
  m_manager.sendToAll(MessageManager::Audio, own);
  m_manager.writeClientMessages(m_send);
  // Discards the client's own outgoing message, which is not under test here.
  m_send.take();
  BitStream arrived;
  arrived.Write<uint8_t>(MessageManager::kMessageId);
  // Two records of the same type but different sizes, so their order of arrival shows in the
  // calls.
  for (uint32_t uBits : {7u, 2u}) {
    arrived.Write<uint8_t>(MessageManager::Effect);
    arrived.Write<uint32_t>(uBits);
    BitStream payload = payloadOfBits(uBits);
    arrived.WriteBitsFrom(payload, uBits);
  }
  uint8_t uId = 0;
  // receive(), like dispatch(), is handed the stream with the id already read.
  ASSERT_TRUE(arrived.Read(uId));
  m_manager.receive(arrived);
  EXPECT_TRUE(m_vecCalls.empty()) << "nothing runs before the dispatch";
  m_manager.dispatch(m_manager.getLocalStream());
  m_manager.getLocalStream().Reset();
  // The own broadcast was in the local stream first; the arrived records follow in the order they
  // were written.
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"1:4", "3:7", "3:2"}));
  m_manager.dispatch(m_manager.getLocalStream());
  EXPECT_EQ(m_vecCalls.size(), 3u);
}

TEST(MessageManagerRelay, KeepsOnlyClientTypesAndStopsAtACutRecord) {
  BitStream source;
  // Of these types 3 and 6 may be relayed from a client. The other three are dropped, and dropping
  // anything makes the filter return false.
  for (uint8_t uType : {0, 3, 4, 6, 9}) {
    source.Write<uint8_t>(uType);
    source.Write<uint32_t>(3);
    source.Write1();
    source.Write0();
    source.Write1();
  }
  BitStream out;
  EXPECT_FALSE(MessageManager::filterClientRecords(source, out));
  // A kept record is copied whole: 8 + 32 + 3 = 43 bits, twice.
  EXPECT_EQ(out.GetNumberOfBitsUsed(), 2u * 43u);
  uint8_t uType = 0;
  uint32_t uBits = 0;
  uint8_t uPayload = 0;
  for (uint8_t uExpected : {3, 6}) {
    ASSERT_TRUE(out.Read(uType));
    ASSERT_TRUE(out.Read(uBits));
    ASSERT_TRUE(out.ReadBits(&uPayload, 3));
    EXPECT_EQ(uType, uExpected);
    // The three bits 1, 0, 1 arrive in the low end of the byte, giving 5.
    EXPECT_EQ(uPayload, 0x5);
  }

  BitStream cut;
  cut.Write<uint8_t>(3);
  cut.Write<uint32_t>(2);
  cut.Write1();
  cut.Write1();
  cut.Write<uint8_t>(5);
  // Claims 500 bits with none behind it. The filter stops here but keeps the record before it, 8 +
  // 32 + 2 = 42 bits.
  cut.Write<uint32_t>(500);
  BitStream cutOut;
  EXPECT_FALSE(MessageManager::filterClientRecords(cut, cutOut));
  EXPECT_EQ(cutOut.GetNumberOfBitsUsed(), 42u);

  BitStream clean;
  clean.Write<uint8_t>(2);
  clean.Write<uint32_t>(0);
  BitStream cleanOut;
  // True means that nothing was dropped or cut, and a record without payload does not count as
  // cut.
  EXPECT_TRUE(MessageManager::filterClientRecords(clean, cleanOut));
}

} // namespace

namespace {

TEST_F(MessageManagerTest, BroadcastsFromManyThreadsKeepTheirFraming) {
  ScopedRole client(ScopedRole::Client, kOtherUser);
  m_manager.setServerUser(kHostUser);
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < 4; ++t) {
    vecThreads.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i) {
        // Sizes from 1 to 13 bits make most records start inside a byte. If two threads mixed
        // their writes, the counts read later would be wrong and the number of calls would not
        // match.
        BitStream payload = payloadOfBits(uint32_t(1 + (i + t) % 13));
        m_manager.sendToAll(MessageManager::Audio, payload);
      }
    });
  }
  for (std::thread& thread : vecThreads)
    thread.join();
  // Flushed after the joins, so all 4 * 500 = 2000 records are in.
  m_manager.writeClientMessages(m_send);
  m_manager.dispatch(m_manager.getLocalStream());
  EXPECT_EQ(m_vecCalls.size(), 2000u);
  // Less than a byte may stay unread, too little for another record.
  EXPECT_EQ(m_manager.getLocalStream().GetNumberOfUnreadBits() < 8, true);
}

} // namespace

namespace {

TEST_F(MessageManagerTest, RandomMessagesAreReadWithinTheirBytes) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  // The fixed seed repeats the same messages in every run, so a failure can be reproduced.
  std::mt19937 generator(7);
  for (int i = 0; i < 300; ++i) {
    // Lengths run from 0 to 63 bytes, so empty messages and ones too short for a record header
    // occur as well.
    std::vector<uint8_t> bytes(generator() % 64);
    for (uint8_t& b : bytes)
      b = uint8_t(generator() % (i % 2 ? 256 : 8)); // small values make plausible counts
    BitStream stream(bytes.data(), uint32_t(bytes.size()), false);
    m_manager.dispatch(stream);
    EXPECT_LE(stream.GetReadOffset(), stream.GetNumberOfBitsUsed());
    // A second stream over the same bytes, because dispatch has moved the read position of the
    // first.
    BitStream relay(bytes.data(), uint32_t(bytes.size()), false);
    BitStream out;
    MessageManager::filterClientRecords(relay, out);
    // The filter copies or drops records and adds nothing, so its output cannot be longer than its
    // input.
    EXPECT_LE(out.GetNumberOfBitsUsed(), relay.GetNumberOfBitsUsed());
  }
}

} // namespace

} // namespace message_manager_test
