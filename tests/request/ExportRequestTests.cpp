// The export request: the creation on the sender's own lift reaches the sender as message 46 at the
// next flush, LZ4-compressed; every other case still answers, with size 0.
#include "body/LiftManager.h"

#include "body/Lift.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationImportExportManager.h"
#include "creation/CreationManager.h"
#include "network/ClientCommunication.h"
#include "network/NetMessageId.h"
#include "request/BuildRequests.h"
#include "request/ContainerRequests.h"
#include "request/CreationExporter.h"
#include "request/ImportExportRequests.h"
#include "request/LiftRequests.h"
#include "request/PartSettingsRequests.h"
#include "request/RemovePaintRequests.h"
#include "request/RequestRouter.h"
#include "request/WeldRequests.h"
#include "request/WorldObjectRequests.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <lz4.h>

#include <memory>
#include <optional>
#include <string>

namespace export_request_tests {

namespace {

// Sends export requests through a RequestRouter and checks what ClientCommunication hands to a
// recording send when its queues are flushed. The fixture gives kUser lift 600, with static body
// 80 and two block shapes on it. request() writes a lift id as the payload, and flush() decodes
// the replies that come out for one user. Whether the router accepts a request and what the reply
// holds are separate results, so the tests check both while they vary the lift, the sender and the
// payload length.
constexpr uint64_t kUser = 0x3300003, kOtherUser = 0x3300004;
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");

// uSize is the length of the text after decompression and uBlock the count of compressed bytes
// behind the header. sText stays empty when uSize is 0.
struct Reply {
  uint32_t uSize = 0;
  uint32_t uBlock = 0;
  std::string sText;
};

class ExportRequestTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_log.emplace();
    registerBlueprintWriter();
    ShapeDefinition& def = m_pShapes->m_shapeMap[kBlock];
    def.m_uuid = kBlock;
    def.m_uFlags = ShapeFlag::Block;
    m_comm.init();
    m_comm.addClient(kUser);
    m_comm.addClient(kOtherUser);
    m_pLift = addLift(600, kUser);
    auto pBody = std::make_shared<StaticBody>(80);
    NetObj::setSelf(pBody);
    m_pCreations->addBody(pBody, nullptr);
    for (uint32_t u = 0; u < 2; ++u) {
      // Shapes 81 and 82 sit at z = 0 and z = 1 of the same body. The x size of 2 is what the
      // blueprint test reads back from the bounds.
      auto pShape = std::make_shared<ChildShape>(81 + u, kBlock, Vec3i(0, 0, int32_t(u)), Vec3i(0, 0, 1),
                                                 Vec3i(1, 0, 0), Vec3i(2, 2, 1), 0xFFFFFFFFu);
      m_pCreations->mergeIntoBody(pShape, pBody);
      m_pCreations->addChildShape(pShape);
    }
    // Without a body on the lift there is nothing to export and the reply has size 0, as the last
    // step of the size-zero test shows.
    m_pLift->placeBody(pBody);
  }

  std::shared_ptr<Lift> addLift(uint32_t uId, uint64_t uOwner) {
    auto pLift = std::make_shared<Lift>(uId, 1, uOwner);
    NetObj::setSelf(pLift);
    m_pLifts->addLift(pLift);
    return pLift;
  }

  // Returns the router's answer: true also for a lift that cannot be exported, false for an
  // unknown sender.
  bool request(uint32_t uLiftId, uint64_t uUser) {
    BitStream stream;
    stream.Write(uLiftId);
    return m_handler.handleRequest(ID_R_EXPORT_CREATION, uUser, stream);
  }

  // The replies of one flush to the user, decoded as the client reads them.
  std::vector<Reply> flush(uint64_t uUser) {
    // The flush covers every connected client, and take() collects all of it, so replies to other
    // users are dropped here and cannot be read by a later call.
    m_comm.flushQueues(m_send);
    std::vector<Reply> vec;
    for (const SentMessage& message : m_send.take()) {
      // The check for an empty message has to come before the read of its first byte.
      if (message.uUserId != uUser || message.bytes.empty() || message.bytes[0] != ID_R_EXPORT_CREATION)
        continue;
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      Reply reply;
      EXPECT_TRUE(stream.Read(uId) && stream.Read(reply.uSize) && stream.Read(reply.uBlock));
      // The header is one id byte and two 32-bit numbers, 1 + 4 + 4 = 9 bytes. A block of 120
      // bytes makes a message of 129, and a reply of size 0 is exactly 9.
      EXPECT_EQ(message.bytes.size(), 9u + reply.uBlock);
      if (reply.uSize) {
        // LZ4 writes straight into this buffer, so it needs its full length first. The call
        // returns the bytes written, or a negative number for a malformed block, so the comparison
        // with uSize catches both a bad block and a wrong size.
        reply.sText.assign(reply.uSize, '\0');
        EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(message.bytes.data() + 9),
                                      reply.sText.data(), int(reply.uBlock), int(reply.uSize)),
                  int(reply.uSize));
      }
      vec.push_back(reply);
    }
    return vec;
  }

  std::optional<LogCapture> m_log; // from SetUp; outlives the managers
  std::unique_ptr<ShapeManager> m_pShapes = std::make_unique<ShapeManager>();
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  std::unique_ptr<CharacterManager> m_pCharacters = std::make_unique<CharacterManager>();
  std::unique_ptr<LiftManager> m_pLifts = std::make_unique<LiftManager>();
  ClientCommunication m_comm;
  // Takes m_comm by name, so m_comm must stay declared above it: members are built in declaration
  // order.
  RequestRouter m_handler{m_comm};
  RecordingSend m_send;
  std::shared_ptr<Lift> m_pLift;
};

} // namespace

TEST_F(ExportRequestTest, OwnLiftIsSentAtTheNextFlushAsCompressedBlueprintText) {
  ASSERT_TRUE(request(600, kUser));
  EXPECT_TRUE(m_send.m_vecSent.empty()); // nothing before the flush
  const std::vector<Reply> replies = flush(kUser);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_GT(replies[0].uSize, 0u);
  // This is LZ4's worst case for data that does not compress: 1000 bytes of text may take up to
  // 1000 + 3 + 16 = 1019.
  EXPECT_LE(replies[0].uBlock, replies[0].uSize + replies[0].uSize / 255 + 16);
  EXPECT_EQ(replies[0].sText.back(), '\n');
  Json::Value doc;
  std::string sErrors;
  std::unique_ptr<Json::CharReader> pReader(Json::CharReaderBuilder().newCharReader());
  ASSERT_TRUE(pReader->parse(replies[0].sText.data(), replies[0].sText.data() + replies[0].sText.size(), &doc,
                             &sErrors));
  EXPECT_EQ(doc["version"].asInt(), 4);
  ASSERT_EQ(doc["bodies"][0]["childs"].size(), 2u);
  EXPECT_EQ(doc["bodies"][0]["childs"][1]["bounds"]["x"].asInt(), 2);
  EXPECT_TRUE(flush(kUser).empty()); // sent once
}

TEST_F(ExportRequestTest, EveryOtherCaseAnswersWithSizeZero) {
  addLift(601, kUser + 100); // an empty lift of nobody connected
  auto pOtherLift = addLift(602, kOtherUser);
  // Body 80 now stands on this lift too, so the size 0 for lift 602 comes from its owner and not
  // from a missing creation.
  pOtherLift->placeBody(m_pCreations->getBody(80));
  struct Case {
    const char* szName;
    uint32_t uLiftId;
  } cases[] = {
      {"no such lift", 999}, {"an empty lift of someone else", 601}, {"another player's creation", 602}};
  for (const Case& c : cases) {
    ASSERT_TRUE(request(c.uLiftId, kUser)) << c.szName;
    const std::vector<Reply> replies = flush(kUser);
    ASSERT_EQ(replies.size(), 1u) << c.szName;
    EXPECT_EQ(replies[0].uSize, 0u) << c.szName;
    EXPECT_EQ(replies[0].uBlock, 0u) << c.szName;
  }
  // Now the sender's own lift is the empty one: owning it is not enough.
  m_pLift->removeBody(m_pCreations->getBody(80));
  ASSERT_TRUE(request(600, kUser));
  const std::vector<Reply> empty = flush(kUser);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].uSize, 0u);
}

TEST_F(ExportRequestTest, UnknownSenderIsIgnoredAndALeftSenderGetsNothing) {
  EXPECT_FALSE(request(600, 0x9999));
  ASSERT_TRUE(request(600, kUser));
  // The client leaves between the request and the flush, while its reply is still due.
  m_comm.removeClient(kUser);
  m_comm.flushQueues(m_send);
  EXPECT_TRUE(m_send.take().empty());
  // No reply may stay behind for a client that is gone.
  EXPECT_TRUE(CreationImportExportManager::of(m_comm)->getExportReplies().empty());
}

TEST_F(ExportRequestTest, CutShortRequestIsRefused) {
  BitStream stream;
  // Two bytes where the request carries a four-byte lift id. Unlike a lift that cannot be
  // exported, this gets no reply at all.
  stream.Write(uint16_t(600));
  EXPECT_FALSE(m_handler.handleRequest(ID_R_EXPORT_CREATION, kUser, stream));
  m_comm.flushQueues(m_send);
  EXPECT_TRUE(m_send.take().empty());
}

} // namespace export_request_tests
