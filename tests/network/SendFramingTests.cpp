/*
 * Sends messages through SteamNetworkSend over an in-memory socket pair and checks the bytes that
 * reach the far end, from a one-byte message up to packets split into chunks. The fixture
 * registers one end of the pair as the client's connection; tests send there, drain the other end
 * with received() and unpack the result with decompressPacket or ChunkAssembler. Refusals are
 * checked through the return value and the captured log, which tests clear when an earlier line
 * could satisfy a later check.
 */
#include <gtest/gtest.h>

#include <lz4.h>

#include <random>

#include "network/ChunkAssembler.h"
#include "network/LoopbackTransport.h"
#include "network/NetMessageId.h"
#include "network/SteamNetworkSend.h"
#include "support/LogCapture.h"

namespace send_framing_tests {

namespace {

constexpr uint64_t kHost = 1000, kClient = 2000;

// A host's send interface connected to one client over loopback pair handles.
struct SendFixture : ::testing::Test {
  LoopbackNetwork network;
  // The transport is built on network and send on the transport, so the three must stay declared
  // in this order: members are constructed top to bottom and destroyed in reverse.
  LoopbackTransport transport{network, kHost};
  SteamNetworkSend send{transport};
  NetConnection hA = 0, hB = 0;
  LogCapture console{LogCapture::Asserts::Apart};

  void SetUp() override {
    // Fills in both handles. Only hA is given to the sender; hB stays with the fixture as the
    // client's end, where received() reads.
    transport.createSocketPair(hA, hB, kHost, kClient);
    send.addConnection(kClient, hA);
    send.markConnected(kClient);
  }
  // Takes what has arrived at the client's end since the last call, up to 1000 messages, so a test
  // that calls it twice sees only the newer ones the second time. The bytes are copied out because
  // the message objects go away with the local vector.
  std::vector<std::vector<uint8_t>> received() {
    std::vector<NetMessagePtr> vec;
    transport.receiveMessagesOnConnection(hB, vec, 1000);
    std::vector<std::vector<uint8_t>> out;
    for (auto& p : vec)
      out.emplace_back(p->getData(), p->getData() + p->getSize());
    return out;
  }
};

// The same seed gives the same bytes, and a longer message merely extends a shorter one. The id
// replaces the first byte after the fill, so the rest of the sequence does not depend on it.
std::vector<uint8_t> randomBytes(size_t n, uint32_t uSeed, uint8_t uId) {
  std::mt19937 rng(uSeed);
  std::vector<uint8_t> v(n);
  for (auto& b : v)
    b = uint8_t(rng());
  if (n) v[0] = uId;
  return v;
}

// A message of random bytes whose packet (id byte plus LZ4 block) has exactly uPacketSize bytes.
std::vector<uint8_t> messageWithPacketSize(uint32_t uPacketSize) {
  std::vector<uint8_t> out(NetworkSendInterface::kLargePacketLimit);
  // LZ4 cannot shrink random bytes and adds roughly one length byte for every 255 of them, so the
  // message must be a little shorter than the packet wanted. For 524288 the search starts at
  // 524288 - 2048 - 40 = 522200 and grows by one byte a step.
  for (uint32_t uLen = uPacketSize - uPacketSize / 256 - 40; uLen < uPacketSize + 10; ++uLen) {
    auto msg = randomBytes(uLen, 7, ID_R_NETOBJ_UPDATES_SERVER2CLIENT);
    int n = NetworkSendInterface::compressPacket(msg.data(), uLen, out.data(), uint32_t(out.size()));
    if (n == int(uPacketSize)) return msg;
  }
  // The packet size can jump by two where another length byte is added, so a size may be
  // unreachable. Callers check for the empty result before they use the message.
  return {};
}

TEST_F(SendFixture, OneByteMessageTravelsAsOneByteAndDecodesToOne) {
  const uint8_t uId = ID_R_CHECKSUMS_ACCEPTED_SERVER2CLIENT;
  uint32_t uBytes = 0;
  ASSERT_TRUE(send.send(kClient, &uId, 1, NetworkSendType::ServerInit, false, uBytes));
  // An LZ4 block takes at least one byte even for empty input, so a total of 1 shows that the id
  // travels with no block behind it.
  EXPECT_EQ(uBytes, 1u);
  auto msgs = received();
  ASSERT_EQ(msgs.size(), 1u);
  ASSERT_EQ(msgs[0].size(), 1u);
  uint8_t out[4];
  EXPECT_EQ(NetworkSendInterface::decompressPacket(msgs[0].data(), 1, out, 4), 1);
  EXPECT_EQ(out[0], uId);
}

TEST_F(SendFixture, SizeLimitsPerSendType) {
  struct Case {
    NetworkSendType eType;
    uint32_t uSize;
    bool bAccepted;
  } cases[] = {
      {NetworkSendType::Game, 0x80000, true},        {NetworkSendType::Game, 0x80001, false},
      {NetworkSendType::ClientInit, 0x80001, false}, {NetworkSendType::ReliableBatch, 0x80001, true},
      {NetworkSendType::ServerInit, 0xA00000, true}, {NetworkSendType::ServerInit, 0xA00001, false},
  };
  for (const auto& c : cases) {
    // Zeros compress to very little, so what is tested here is the limit on the uncompressed size.
    // Random bytes of 0x80000 would pass that limit and still be refused for Game, because their
    // packet outgrows one message.
    std::vector<uint8_t> msg(c.uSize, 0);
    // The id has to suit the send type: 2 is an initialisation id and 22 a game one. A mismatch
    // would add an assertion that has nothing to do with size.
    msg[0] = (c.eType == NetworkSendType::ClientInit || c.eType == NetworkSendType::ServerInit) ? 2 : 22;
    uint32_t uBytes = 0;
    console.clear();
    EXPECT_EQ(send.send(kClient, msg.data(), c.uSize, c.eType, false, uBytes), c.bAccepted) << c.uSize;
    if (!c.bAccepted) {
      EXPECT_TRUE(console.contains("Sending packet is too large: " + std::to_string(c.uSize) + ", limit: "))
          << c.uSize;
    }
  }
  // The console is cleared for each case, so this reads the log of the last one, which must remain
  // the refused ServerInit send: 0xA00000 is 10485760.
  EXPECT_TRUE(console.contains("limit: 10485760"));
}

TEST_F(SendFixture, CompressedPacketsAboveOneMessageAreChunkedAtTheBoundaries) {
  // Packet size -> expected chunk count and size of the last chunk.
  struct Case {
    uint32_t uPacket;
    uint32_t uChunks;
    uint32_t uLastChunkSize;
  } cases[] = {{524288, 1, 524288}, {524289, 2, 13}, {1048564, 2, 524288}, {1048565, 3, 3}};
  // A transport message holds 524288 bytes, of which the first chunk spends 10 on its header and
  // later chunks 2. A packet of 524289 leaves 524289 - 524278 = 11 bytes for the second chunk, 13
  // with its header. Two chunks carry at most 524278 + 524286 = 1048564, so one byte more needs a
  // third chunk of 3 bytes.
  for (const auto& c : cases) {
    auto msg = messageWithPacketSize(c.uPacket);
    ASSERT_FALSE(msg.empty()) << c.uPacket;
    uint32_t uBytes = 0;
    ASSERT_TRUE(
        send.send(kClient, msg.data(), uint32_t(msg.size()), NetworkSendType::ReliableBatch, false, uBytes));
    auto msgs = received();
    ASSERT_EQ(msgs.size(), c.uChunks) << c.uPacket;
    EXPECT_EQ(msgs.back().size(), c.uLastChunkSize) << c.uPacket;
    // A packet that fits one message is sent without a chunk header, so there is nothing to
    // reassemble.
    if (c.uChunks == 1) continue;
    EXPECT_EQ(msgs[0].size(), 524288u);
    ChunkAssembler assembler;
    ChunkAssembler::Result eResult = ChunkAssembler::Result::Incomplete;
    for (size_t i = 0; i < msgs.size(); ++i) {
      EXPECT_EQ(msgs[i][0], ID_R_CHUNK);
      EXPECT_EQ(msgs[i][1], i);
      eResult = assembler.addChunk(msgs[i].data(), uint32_t(msgs[i].size()));
    }
    ASSERT_EQ(eResult, ChunkAssembler::Result::Complete);
    EXPECT_EQ(assembler.getPacketSize(), c.uPacket);
    // The assembler also knows the uncompressed size, which lets the receiver size its buffer
    // before it decompresses.
    std::vector<uint8_t> out(assembler.getUncompressedSize());
    ASSERT_EQ(NetworkSendInterface::decompressPacket(assembler.getPacket(), assembler.getPacketSize(),
                                                     out.data(), uint32_t(out.size())),
              int(msg.size()));
    EXPECT_EQ(out, msg);
  }
}

TEST_F(SendFixture, ChunkAssemblerRefusesChunksOutOfPlaceWithoutWritingOutside) {
  // This size gives three chunks, the last with a single byte of data, so there is a first, a
  // middle and a last chunk to misplace.
  auto msg = messageWithPacketSize(1048565);
  ASSERT_FALSE(msg.empty());
  uint32_t uBytes = 0;
  ASSERT_TRUE(
      send.send(kClient, msg.data(), uint32_t(msg.size()), NetworkSendType::ReliableBatch, false, uBytes));
  auto chunks = received();
  ASSERT_EQ(chunks.size(), 3u);
  ChunkAssembler assembler;
  // A later chunk while idle.
  EXPECT_EQ(assembler.addChunk(chunks[1].data(), uint32_t(chunks[1].size())),
            ChunkAssembler::Result::Refused);
  // Chunk 2 before chunk 1.
  EXPECT_EQ(assembler.addChunk(chunks[0].data(), uint32_t(chunks[0].size())),
            ChunkAssembler::Result::Incomplete);
  // After this refusal a new chunk 0 has to be accepted again, as the next step shows.
  EXPECT_EQ(assembler.addChunk(chunks[2].data(), uint32_t(chunks[2].size())),
            ChunkAssembler::Result::Refused);
  // A last chunk carrying more than the announced total.
  EXPECT_EQ(assembler.addChunk(chunks[0].data(), uint32_t(chunks[0].size())),
            ChunkAssembler::Result::Incomplete);
  EXPECT_EQ(assembler.addChunk(chunks[1].data(), uint32_t(chunks[1].size())),
            ChunkAssembler::Result::Incomplete);
  std::vector<uint8_t> big = chunks[2];
  // Id and index stay as they were and only the length is wrong: 198 data bytes arrive where one
  // is still expected.
  big.resize(200, 0xAB);
  EXPECT_EQ(assembler.addChunk(big.data(), uint32_t(big.size())), ChunkAssembler::Result::Refused);
  // A first chunk that announces a small or absurd total.
  std::vector<uint8_t> head = chunks[0];
  // The total is stored low byte first from index 2, so this announces 10 bytes while the chunk
  // itself carries 524278.
  head[2] = 10, head[3] = 0, head[4] = 0, head[5] = 0;
  EXPECT_EQ(assembler.addChunk(head.data(), uint32_t(head.size())), ChunkAssembler::Result::Refused);
  head = chunks[0];
  // Only the highest byte of the total changes, which lifts it above two billion.
  head[5] = 0x7F;
  EXPECT_EQ(assembler.addChunk(head.data(), uint32_t(head.size())), ChunkAssembler::Result::Refused);
  // Short chunks other than the last would leave bytes of the packet that nothing wrote.
  EXPECT_EQ(assembler.addChunk(chunks[0].data(), uint32_t(chunks[0].size()) - 1),
            ChunkAssembler::Result::Refused);
  // Starts a valid series first, so that the next refusal comes from the short middle chunk and
  // not from an idle assembler.
  EXPECT_EQ(assembler.addChunk(chunks[0].data(), uint32_t(chunks[0].size())),
            ChunkAssembler::Result::Incomplete);
  EXPECT_EQ(assembler.addChunk(chunks[1].data(), uint32_t(chunks[1].size()) - 1),
            ChunkAssembler::Result::Refused);
  // And the whole series still assembles afterwards.
  EXPECT_EQ(assembler.addChunk(chunks[0].data(), uint32_t(chunks[0].size())),
            ChunkAssembler::Result::Incomplete);
  EXPECT_EQ(assembler.addChunk(chunks[1].data(), uint32_t(chunks[1].size())),
            ChunkAssembler::Result::Incomplete);
  EXPECT_EQ(assembler.addChunk(chunks[2].data(), uint32_t(chunks[2].size())),
            ChunkAssembler::Result::Complete);
}

TEST_F(SendFixture, BatchesSendNothingOneMessageAloneOrAllAsMessage29) {
  const std::vector<uint8_t> a = {22, 0, 0, 0, 5, 9, 9};
  const std::vector<uint8_t> b = {19, 0, 1, 65};
  uint32_t uBytes = 0;
  // Empty.
  EXPECT_TRUE(send.beginReliableBatch(kClient));
  // Ending an empty batch returns false, although nothing failed: there was just nothing to send.
  EXPECT_FALSE(send.endReliableBatch(kClient, uBytes));
  EXPECT_TRUE(received().empty());
  // One record: the message alone.
  send.beginReliableBatch(kClient);
  EXPECT_TRUE(send.send(kClient, a.data(), uint32_t(a.size()), NetworkSendType::ReliableBatch, true, uBytes));
  EXPECT_TRUE(send.endReliableBatch(kClient, uBytes));
  auto msgs = received();
  ASSERT_EQ(msgs.size(), 1u);
  std::vector<uint8_t> out(1024);
  int n = NetworkSendInterface::decompressPacket(msgs[0].data(), uint32_t(msgs[0].size()), out.data(), 1024);
  // A lone record is sent as the plain message, without the id 29 and the length prefix.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), a);
  // Two records, and a second begin keeps the first batch's records.
  send.beginReliableBatch(kClient);
  send.send(kClient, a.data(), uint32_t(a.size()), NetworkSendType::ReliableBatch, true, uBytes);
  EXPECT_FALSE(send.beginReliableBatch(kClient));
  EXPECT_TRUE(console.asserted("itr == m_mapUserReliableBatches.end()"));
  send.send(kClient, b.data(), uint32_t(b.size()), NetworkSendType::ReliableBatch, true, uBytes);
  EXPECT_TRUE(send.endReliableBatch(kClient, uBytes));
  msgs = received();
  ASSERT_EQ(msgs.size(), 1u);
  n = NetworkSendInterface::decompressPacket(msgs[0].data(), uint32_t(msgs[0].size()), out.data(), 1024);
  // The batch is id 29, then each record behind its length in four bytes, high byte first: 1 + (4
  // + 7) + (4 + 4) = 20 bytes.
  const std::vector<uint8_t> expected = {29, 0, 0, 0, 7, 22, 0, 0, 0, 5, 9, 9, 0, 0, 0, 4, 19, 0, 1, 65};
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), expected);
  // No batch open, and a batched send on another channel.
  EXPECT_FALSE(send.endReliableBatch(kClient, uBytes));
  EXPECT_FALSE(
      send.send(kClient, a.data(), uint32_t(a.size()), NetworkSendType::ReliableBatch, true, uBytes));
  // No batch is open here either, but the log line checked next shows that the send type is what
  // gets reported.
  EXPECT_FALSE(send.send(kClient, b.data(), uint32_t(b.size()), NetworkSendType::ServerInit, true, uBytes));
  EXPECT_TRUE(console.contains("Network channel 3 is unsupported for batched messages."));
}

TEST_F(SendFixture, UnreliableFlagsFailuresAndWrongIdsAreReportedNotFatal) {
  const std::vector<uint8_t> input = {30, 0, 0, 0, 9, 1, 2, 3, 4};
  uint32_t uBytes = 0;
  ASSERT_TRUE(send.sendUnreliable(kClient, input.data(), uint32_t(input.size()), uBytes));
  EXPECT_EQ(transport.getSent().back().iFlags, NetSendFlags::NoNagle);
  // Incompressible beyond one message: never split, refused.
  auto big = randomBytes(0x80000, 3, 24);
  // At 0x80000 random bytes the packet is larger than the message, so it no longer fits one
  // transport message.
  EXPECT_FALSE(send.sendUnreliable(kClient, big.data(), uint32_t(big.size()), uBytes));
  EXPECT_TRUE(console.contains("Failed to compress unreliable packet! size: 524288"));
  // A transport refusal is logged with its text, nothing is retried or closed.
  transport.failNextSends({NetResult::LimitExceeded});
  EXPECT_FALSE(
      send.send(kClient, input.data(), uint32_t(input.size()), NetworkSendType::Game, false, uBytes));
  // The size in the log is the uncompressed 9 bytes of input; the compressed size is left out of
  // the check.
  EXPECT_TRUE(console.contains("Failed to send reliable network packet! Result: 25, size: 9, compressed: "));
  EXPECT_TRUE(console.contains("(Limit Exceeded)"));
  // An init id on a game channel still goes out after the report.
  const uint8_t uHello = 1;
  EXPECT_TRUE(send.send(kClient, &uHello, 1, NetworkSendType::Game, false, uBytes));
  EXPECT_TRUE(console.asserted("BEGIN_GAME_MESSAGES"));
  // No connection for a user.
  EXPECT_FALSE(send.send(99, &uHello, 1, NetworkSendType::ClientInit, false, uBytes));
  EXPECT_TRUE(console.contains("No connection handle found for user 99"));
  EXPECT_TRUE(send.flushMessages(kClient));
  EXPECT_FALSE(send.flushMessages(99));
}

TEST_F(SendFixture, ClientMessagesThatOutgrowOneMessageAreRefusedNotChunked) {
  // The host never reassembles chunks, so a client's message that LZ4 cannot shrink below one
  // transport message would be lost there; the sender refuses it instead.
  for (auto [eType, uId] :
       {std::pair{NetworkSendType::Game, uint8_t(34)}, std::pair{NetworkSendType::ClientInit, uint8_t(9)}}) {
    auto msg = randomBytes(0x80000, 11, uId);
    // Without this the line logged for the first pair would satisfy the check for the second.
    console.clear();
    uint32_t uBytes = 0;
    EXPECT_FALSE(send.send(kClient, msg.data(), uint32_t(msg.size()), eType, false, uBytes));
    EXPECT_TRUE(console.contains("Sending packet does not fit one message after compression: "));
    EXPECT_TRUE(received().empty());
  }
  // The host's own large messages are still chunked for the client.
  auto msg = randomBytes(0x80000, 11, 22);
  uint32_t uBytes = 0;
  EXPECT_TRUE(
      send.send(kClient, msg.data(), uint32_t(msg.size()), NetworkSendType::ReliableBatch, false, uBytes));
  auto msgs = received();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0][0], ID_R_CHUNK);
}

TEST(Decompress, CorruptBlockIsRefusedWithItsErrorCode) {
  LogCapture console{LogCapture::Asserts::Apart};
  // After the id, the block announces 15 + 3 * 255 = 780 literal bytes, but none follow and the
  // output holds only 64, so LZ4 returns a negative code.
  const uint8_t bad[] = {22, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  uint8_t out[64];
  EXPECT_LT(NetworkSendInterface::decompressPacket(bad, sizeof(bad), out, sizeof(out)), 0);
  EXPECT_TRUE(console.contains("Failed to decompress network packet! Error code: -"));
}

} // namespace

} // namespace send_framing_tests
