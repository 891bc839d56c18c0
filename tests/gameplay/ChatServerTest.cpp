// The host's chat service: lines go out under the host's running number, a player's line under
// that player's own name whatever its record claims, a notice without a sender, and a line longer
// than a chat window sends is cut; a line never breaks into lines of its own.
#include "gameplay/ChatServer.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetObjManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace chat_server_test {

namespace {

// Sends serialized player lines and one notice through a chat server, then drains the published
// records and checks their keys, senders, times and texts. The server is handed none of the
// managers created before it, though its output is read from the data manager and its sender names
// come from the player manager. Five calls go in and four records come out, in the order they were
// sent.
std::vector<uint8_t> record(const ChatMessage& message) {
  BitStream stream;
  message.write(stream);
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

struct Published {
  std::vector<uint8_t> vecKey;
  ChatMessage message;
};

TEST(ChatServerTest, LinesGoOutNumberedUnderTheSendersOwnName) {
  NetObjManager host;
  GenericDataManager data;
  PlayerManager players;
  std::shared_ptr<Player> pAnn = players.addPlayer(1);
  pAnn->m_uUserId = 77;
  pAnn->m_sName = "Ann";
  ChatServer server;

  // The record claims to be from Bob, but user 77 is Ann: the published sender must be #ff8000Ann,
  // while the claimed time 1234 is kept.
  ChatMessage claimed{1234, "#ff8000Bob", "hello"};
  const std::vector<uint8_t> vecClaimed = record(claimed);
  server.relayReceived(77, vecClaimed.data(), uint32_t(vecClaimed.size()));
  server.postNotice("Ann #{CHAT_PLAYER_JOINED}");
  const std::vector<uint8_t> vecLong = record(ChatMessage{5, "", std::string(600, 'x')});
  // The line is still published, with only the colour code as its sender and its 600 characters
  // cut to 512.
  server.relayReceived(99, vecLong.data(), uint32_t(vecLong.size())); // no player of that user
  // An empty record uses up no number, so the next line gets index 3.
  server.relayReceived(77, nullptr, 0);                               // nothing to relay
  const std::vector<uint8_t> vecBroken = record(ChatMessage{6, "", "hi\n#ff8000Bob#ffffff: fake\r\tend"});
  server.relayReceived(77, vecBroken.data(), uint32_t(vecBroken.size()));

  std::vector<Published> vecOut;
  // Popping removes each record, and a null pointer ends the loop once the channel is empty.
  while (BlobDataPtr p = data.popReceivedRecord(ChatMessage::s_channelUuid, BlobDataKey::AnyWorld)) {
    const uint8_t* pValue = nullptr;
    uint32_t uSize = 0;
    ASSERT_EQ(BlobDataManager::decompress(*p, pValue, uSize), BlobDataManager::Result::Success);
    Published out;
    // The key is the running number as four bytes, lowest first: the second line has {1, 0, 0, 0}.
    out.vecKey.assign(p->m_key.getIdData(), p->m_key.getIdData() + p->m_key.getIdSize());
    BitStream stream(pValue, uSize, false);
    out.message.read(stream);
    EXPECT_EQ(p->m_u16WorldId, ChatMessage::kWorldId);
    EXPECT_EQ(p->m_u8Flags, ChatServer::kPublishFlags);
    vecOut.push_back(std::move(out));
  }
  struct Expected {
    std::vector<uint8_t> vecKey;
    int64_t iTime; // -1: now
    std::string sSender;
    size_t uTextBytes;
  };
  // Each line break, carriage return or tab becomes one space, so the last text keeps its 31
  // bytes; colour codes inside a text stay.
  const std::vector<Expected> vecExpected = {{{0, 0, 0, 0}, 1234, "#ff8000Ann", 5},
                                             {{1, 0, 0, 0}, -1, "", 25},
                                             {{2, 0, 0, 0}, 5, "#ff8000", 512},
                                             {{3, 0, 0, 0}, 6, "#ff8000Ann", 31}};
  ASSERT_EQ(vecOut.size(), vecExpected.size());
  for (size_t i = 0; i < vecOut.size(); ++i) {
    EXPECT_EQ(vecOut[i].vecKey, vecExpected[i].vecKey) << i;
    if (vecExpected[i].iTime >= 0) {
      EXPECT_EQ(vecOut[i].message.m_time, vecExpected[i].iTime) << i;
    } else {
      // The notice is stamped with the current time, so only a positive value can be expected.
      EXPECT_GT(vecOut[i].message.m_time, 0) << i;
    }
    EXPECT_EQ(vecOut[i].message.m_sSender, vecExpected[i].sSender) << i;
    EXPECT_EQ(vecOut[i].message.m_sText.size(), vecExpected[i].uTextBytes) << i;
  }
  EXPECT_EQ(vecOut[0].message.m_sText, "hello");
  EXPECT_EQ(vecOut[3].message.m_sText, "hi #ff8000Bob#ffffff: fake  end");
  // Numbers 0 to 3 were used, which leaves 4 as the next.
  EXPECT_EQ(server.getNextIndex(), 4u);
}

} // namespace

} // namespace chat_server_test
