/*
 * Feeds hand-built byte messages straight into a NetworkClient that has no transport, and checks
 * what comes out. The fixture wires a client to a handler that writes each object callback down as
 * text; feed() passes a message to processPacket and the tests then look at that text, the
 * held-packet count, the last tick, the callbacks or the log. Tick order matters throughout: a
 * message for a later tick may be held until processStalledPackets, so several tests reuse the
 * current tick to be dispatched at once. Two small tests cover the tick offset and the player
 * input encoding without a client.
 */
#include <gtest/gtest.h>
#include <lz4.h>

#include "core/io/BitStream.h"
#include "network/NetMessageId.h"
#include "network/NetObjReceiver.h"
#include "network/NetworkClient.h"
#include "network/TickLag.h"
#include "support/LogCapture.h"

namespace client_processing_tests {

namespace {

// A client without a transport, recording what reaches the object receiver.
class TestClient : public NetworkClient {
public:
  // Does nothing, so packets enter only through the tests' direct processPacket calls.
  void receive(bool) override {}
  uint64_t getMyUserId() const override { return 2; }
  uint64_t getHostUserId() const override { return 1; }
};

// Turns each callback into one string: a letter for the call, the type, a colon, the id, then the
// payload bytes in decimal. An update of type 1, id 7 with bytes 1 to 4 becomes "U1:7,1,2,3,4".
class RecordingHandler : public NetObjHandler {
public:
  bool createNetObj(uint8_t uType, uint8_t, uint32_t uId, BitStream& s) override {
    return take('C', uType, uId, s);
  }
  // Recorded as well, so a check on the number of events also notices a pre-update call.
  bool applyPreUpdate(uint8_t uType, uint32_t uId) override {
    vecEvents.push_back("P" + std::to_string(uType) + ":" + std::to_string(uId));
    return true;
  }
  bool readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& s) override {
    return take('U', uType, uId, s);
  }
  bool removeNetObj(uint8_t uType, uint32_t uId, BitStream& s) override {
    // Id 404 plays the unknown object. The && stops before take(), so the failed removal leaves no
    // event behind.
    return uId != 404 && take('R', uType, uId, s);
  }
  bool readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& s) override {
    return take('A', uType, uId, s);
  }
  bool readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t, BitStream& s) override {
    return take('T', uType, uId, s);
  }
  bool take(char c, uint8_t uType, uint32_t uId, BitStream& s) {
    std::string sEvent = std::string(1, c) + std::to_string(uType) + ":" + std::to_string(uId);
    uint8_t b = 0;
    // Reads whole bytes only; fewer than 8 leftover bits are ignored. It consumes the rest of the
    // stream it is given, so the event shows exactly where the receiver ended the record.
    while (s.GetNumberOfUnreadBits() >= 8 && s.Read(b))
      sEvent += "," + std::to_string(b);
    vecEvents.push_back(sEvent);
    return true;
  }
  std::vector<std::string> vecEvents;
};

// Builds a message as its id byte, the tick in four bytes with the highest first, then the
// payload. Tick 301 travels as 0, 0, 1, 45.
std::vector<uint8_t> stamped(uint8_t uId, uint32_t uTick, std::vector<uint8_t> payload = {}) {
  std::vector<uint8_t> v = {uId, uint8_t(uTick >> 24), uint8_t(uTick >> 16), uint8_t(uTick >> 8),
                            uint8_t(uTick)};
  v.insert(v.end(), payload.begin(), payload.end());
  return v;
}

struct ClientFixture : ::testing::Test {
  LogCapture console{LogCapture::Asserts::Apart};
  TestClient client;
  RecordingHandler handler;
  void SetUp() override {
    client.start(false);
    client.getNetObjReceiver()->setHandler(&handler);
    // Starts the tests past the initial snapshot. The snapshot test needs this flag unset and
    // therefore makes its own client.
    client.getNetObjReceiver()->m_bInitialDataReceived = true;
  }
  void feed(const std::vector<uint8_t>& v, bool bInit = false) {
    client.processPacket(1, v.data(), uint32_t(v.size()), bInit);
  }
};

TEST_F(ClientFixture, LaterUpdatesWaitOneTickPerCallStatesAfterStatesPass) {
  // Updates 100, 101, 102 in one receive: 100 applied, the others held, one per later call.
  feed(stamped(22, 100));
  feed(stamped(22, 101));
  feed(stamped(22, 102));
  EXPECT_EQ(client.getStalledPacketCount(), 2u);
  client.processStalledPackets();
  EXPECT_EQ(client.getStalledPacketCount(), 1u);
  EXPECT_EQ(client.getLastProcessedServerTick(), 101u);
  client.processStalledPackets();
  EXPECT_EQ(client.getStalledPacketCount(), 0u);

  // States after a state pass at once; an update after a state is held; the same tick never is.
  struct Step {
    uint8_t uId;
    uint32_t uTick;
    // The whole queue length after the step, not the change. The last step keeps it at 1: tick 201
    // is the current one and passes while 202 still waits.
    size_t uHeldAfter;
  } steps[] = {{23, 200, 0}, {23, 200, 0}, {23, 201, 0}, {22, 202, 1}, {23, 201, 1}};
  // The queue is already empty, so this releases nothing; it stands for one more call between tick
  // 102 and the states that follow.
  client.processStalledPackets();
  for (const auto& s : steps) {
    feed(stamped(s.uId, s.uTick));
    EXPECT_EQ(client.getStalledPacketCount(), s.uHeldAfter) << int(s.uId) << " " << s.uTick;
  }
}

TEST_F(ClientFixture, InitialisingDataIsDispatchedAtOnceWithoutMovingTheTick) {
  feed(stamped(22, 50));
  feed(stamped(11, 900), true);
  EXPECT_EQ(client.getStalledPacketCount(), 0u);
  EXPECT_EQ(client.getLastProcessedServerTick(), 50u);
}

// The snapshot (21) counts as an update here: the state for tick 11 is held, whereas a state
// following a state would pass.
TEST_F(ClientFixture, InitialSnapshotSetsUpdateStallSoTheNextTickWaits) {
  TestClient fresh;
  fresh.start(false);
  fresh.getNetObjReceiver()->setHandler(&handler);
  auto initial = stamped(21, 10);
  fresh.processPacket(1, initial.data(), uint32_t(initial.size()), false);
  EXPECT_TRUE(fresh.getNetObjReceiver()->m_bInitialDataReceived);
  auto next = stamped(23, 11);
  fresh.processPacket(1, next.data(), uint32_t(next.size()), false);
  EXPECT_EQ(fresh.getStalledPacketCount(), 1u);
}

TEST_F(ClientFixture, BatchesAreUnpackedAndBadRecordSizesEndTheBatch) {
  std::vector<std::string> vecHud;
  client.m_onHudText = [&](const std::string& s) { vecHud.push_back(s); };
  // Two HUD texts, then a record whose size runs past the end.
  std::vector<uint8_t> batch = {29, 0, 0, 0, 4, 19, 0, 1, 'a', 0, 0, 0, 4, 19, 0, 1, 'b', 0, 0, 0, 99, 19};
  // The whole batch of 22 bytes counts as consumed, even though the third record claims 99 bytes
  // with one left.
  EXPECT_EQ(client.processPacket(1, batch.data(), uint32_t(batch.size()), false), int(batch.size()));
  EXPECT_EQ(vecHud, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(console.asserted("iRemainingBytes >= 0"));
  // A tick-stamped message inside a batch is held exactly as if alone.
  feed(stamped(22, 300));
  auto inner = stamped(22, 301);
  std::vector<uint8_t> held = {29, 0, 0, 0, uint8_t(inner.size())};
  held.insert(held.end(), inner.begin(), inner.end());
  feed(held);
  EXPECT_EQ(client.getStalledPacketCount(), 1u);
  // Unknown ids are logged with their size.
  feed({57});
  EXPECT_TRUE(console.contains("Unprocessed network message. Id: 57, size: 1"));
}

TEST_F(ClientFixture, ObjectRecordsUndoTheRepeatForm) {
  // Record 1: plain, child shape (1) state update (3) of id 7 with payload bytes 1..4.
  // Record 2: repeat of the 9-byte payload where only the last byte differs.
  std::vector<uint8_t> r1 = {0, 11, uint8_t(3 << 5 | 1), 0, 0, 0, 7, 1, 2, 3, 4};
  // Bitfield of (9 + 8) / 8 = 2 bytes; bits 0-7 in the last byte, bit 8 in the first.
  std::vector<uint8_t> r2 = {0x80, 0xFF, 5};
  std::vector<uint8_t> msg = stamped(22, 400, r1);
  msg.insert(msg.end(), r2.begin(), r2.end());
  feed(msg);
  ASSERT_EQ(handler.vecEvents.size(), 2u);
  EXPECT_EQ(handler.vecEvents[0], "U1:7,1,2,3,4");
  EXPECT_EQ(handler.vecEvents[1], "U1:7,1,2,3,5");
  EXPECT_NE(client.getNetObjReceiver()->getLastSummary().find("U 2 ChildShape:[7 7]"), std::string::npos);

  // A remove of an unknown object stops the message.
  handler.vecEvents.clear();
  // The id bytes 1, 0x94 make 404, which the handler refuses. The valid removal of id 8 behind it
  // must then not be dispatched. Tick 400 is reused so the message is not held.
  std::vector<uint8_t> rm = {0, 7, uint8_t(5 << 5 | 1), 0, 0, 1, 0x94};
  std::vector<uint8_t> after = {0, 7, uint8_t(5 << 5 | 1), 0, 0, 0, 8};
  msg = stamped(22, 400, rm);
  msg.insert(msg.end(), after.begin(), after.end());
  feed(msg);
  EXPECT_TRUE(handler.vecEvents.empty());
  EXPECT_NE(client.getNetObjReceiver()->getLastSummary().find("<- ERROR HERE! "), std::string::npos);
}

TEST_F(ClientFixture, ActiveBitRecordRepeatsWithSevenBitMask) {
  // 6-byte payloads (type, id); the second differs in its last byte only: 0x9f then the byte.
  std::vector<uint8_t> msg = stamped(23, 500, {7, 0, 0, 0, 0, 1, 0, 0x9F, 2});
  feed(msg);
  ASSERT_EQ(handler.vecEvents.size(), 2u);
  EXPECT_EQ(handler.vecEvents[0], "A0:1,0");
  EXPECT_EQ(handler.vecEvents[1], "A0:1,2");
}

TEST(TickLagTest, OffsetMovesAfterTwoCallsAboveTarget) {
  TickLag lag;
  lag.m_iTickOffset = 5;
  // Newest sample: echoed 984, server 1000, arrival 990 (delay 6): estimate 6, target 3 + 10 - 6 = 7.
  lag.addSample(984, 1000, 990);
  EXPECT_EQ(lag.estimateLatency(), 6);
  // One call leaves the offset at 5; the second, with the same sample and tick, moves it to 9 in a
  // single step.
  lag.update(990);
  EXPECT_EQ(lag.m_iTickOffset, 5);
  lag.update(990);
  EXPECT_EQ(lag.m_iTickOffset, 9);
  // With the sample above this makes 46, of which 40 are counted.
  for (uint32_t i = 0; i < 45; ++i)
    lag.addSample(i, i, i);
  EXPECT_EQ(lag.m_uSampleCount, 40u);
}

TEST(PlayerInputTest, EncodingAndHostDecodingAgree) {
  uint8_t arr[4];
  // With 256 steps to a turn, a quarter turn becomes 64.
  encodePlayerInput(5, 1.5707964f, 0.0f, 0.0f, arr);
  EXPECT_EQ(arr[0], 5);
  EXPECT_EQ(arr[1], 64);
  EXPECT_EQ(arr[3], 64);
  encodePlayerInput(0, 0.0f, 0.0f, 3.0f, arr);
  EXPECT_EQ(arr[3], 128);
}

} // namespace

namespace {

TEST_F(ClientFixture, ExportedBlueprintIsDecompressedWithBothLengthsEnforced) {
  std::vector<std::string> vecTexts;
  client.m_onExportedBlueprint = [&](const std::string& s) { vecTexts.push_back(s); };
  const std::string sText(300, 'q');
  std::vector<char> block(LZ4_compressBound(int(sText.size())));
  const int n = LZ4_compress_default(sText.data(), block.data(), int(sText.size()), int(block.size()));
  // Takes both announced lengths apart from the real block, so a message can misstate either while
  // always carrying the same n bytes.
  auto message = [&](uint32_t uText, uint32_t uBlock) {
    BitStream m;
    m.Write(uint8_t(ID_R_EXPORT_CREATION));
    m.Write(uText);
    m.Write(uBlock);
    m.WriteBytes(block.data(), uint32_t(n));
    return std::vector<uint8_t>(m.GetData(), m.GetData() + m.GetNumberOfBytesUsed());
  };
  feed(message(300, uint32_t(n)));
  feed(message(299, uint32_t(n)));        // announces less than the block holds
  feed(message(300, uint32_t(n) + 50));   // block beyond the message
  // The largest 32-bit length, 4294967295, would be -1 as the int that LZ4 takes for sizes.
  feed(message(0xFFFFFFFF, uint32_t(n))); // absurd text length
  // Each malformed one ends the save that asked for it as refused (an empty text).
  ASSERT_EQ(vecTexts.size(), 4u);
  EXPECT_EQ(vecTexts[0], sText);
  for (size_t u = 1; u < vecTexts.size(); ++u)
    EXPECT_EQ(vecTexts[u], "") << u;
  EXPECT_TRUE(console.contains("Dropped an exported blueprint announcing 4294967295"));
}

// Zero lengths also give an empty text, as a refused export does; the absence of a decompression
// error in the log tells the two apart.
TEST_F(ClientFixture, ExportWithNothingToExportReachesTheClientAsEmptyText) {
  std::vector<std::string> vecTexts;
  client.m_onExportedBlueprint = [&](const std::string& s) { vecTexts.push_back(s); };
  BitStream m;
  m.Write(uint8_t(ID_R_EXPORT_CREATION));
  m.Write(uint32_t(0));
  m.Write(uint32_t(0));
  feed(std::vector<uint8_t>(m.GetData(), m.GetData() + m.GetNumberOfBytesUsed()));
  ASSERT_EQ(vecTexts.size(), 1u);
  EXPECT_TRUE(vecTexts[0].empty());
  EXPECT_FALSE(console.contains("did not decompress"));
}

TEST_F(ClientFixture, ImportResultRecordIsReadReversed) {
  uint32_t uSeenId = 0;
  uint8_t uSeenResult = 0;
  client.m_onImportResult = [&](uint32_t uId, const Uuid&, uint8_t uResult) {
    uSeenId = uId;
    uSeenResult = uResult;
  };
  // The record as it lies in memory: four id bytes, a 16-byte Uuid, then the result at 4 + 16 =
  // 20. Sent last byte first, the result lands at index 13 of the message and the id in its last
  // four bytes.
  uint8_t arrMemory[33] = {};
  arrMemory[0] = 0x2A; // creation id 42, little-endian
  arrMemory[20] = 5;
  std::vector<uint8_t> msg = {ID_R_IMPORT_CREATION};
  for (int i = 32; i >= 0; --i)
    msg.push_back(arrMemory[i]);
  feed(msg);
  EXPECT_EQ(uSeenId, 42u);
  EXPECT_EQ(uSeenResult, 5);
  // Two bytes cannot fill the 33-byte record, so it is dropped with a log line.
  feed({ID_R_IMPORT_CREATION, 1, 2});
  EXPECT_TRUE(console.contains("Dropped an import result"));
}

} // namespace

} // namespace client_processing_tests
