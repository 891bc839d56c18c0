#include "gameplay/ChatServer.h"

#include "core/Assert.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"

#include <ctime>

ChatServer* g_rigworkChatServer = nullptr;

ChatServer::ChatServer() {
  if (g_rigworkChatServer != nullptr) RW_ASSERT_TEXT("g_rigworkChatServer == nullptr");
  g_rigworkChatServer = this;
}

ChatServer::~ChatServer() {
  if (g_rigworkChatServer == this) g_rigworkChatServer = nullptr;
}

void ChatServer::postNotice(const std::string& sText) {
  ChatMessage message;
  message.m_time = int64_t(std::time(nullptr));
  message.m_sText = sText;
  publish(message);
}

void ChatServer::relayReceived(uint64_t uUserId, const uint8_t* pData, uint32_t uSize) {
  if (pData == nullptr || uSize == 0) return;
  BitStream stream(pData, uSize, false);
  ChatMessage received;
  received.read(stream);
  ChatMessage message;
  message.m_time = received.m_time;
  // A client's line is outside input: it is never longer than a chat window sends.
  truncateToCodePoints(received.m_sText, message.m_sText);
  // Nor does it start a line of its own in the players' logs (where it would show without its
  // sender, or under one it makes up): control characters become blanks.
  for (char& c : message.m_sText)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  // Whatever the record says, the line goes under the name of the player who sent it.
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->findPlayerByUserId(uUserId) : nullptr;
  message.m_sSender = "#ff8000" + (pPlayer ? pPlayer->m_sName : std::string());
  publish(message);
}

void ChatServer::publish(const ChatMessage& message) {
  BitStream stream;
  message.write(stream);
  const uint32_t uIndex = m_uNextIndex++;
  if (g_rigworkGenericDataManager == nullptr) return;
  g_rigworkGenericDataManager->setRawData(BlobDataKey(ChatMessage::s_channelUuid, int32_t(uIndex)),
                                          ChatMessage::kWorldId, kPublishFlags, stream.GetData(),
                                          stream.GetNumberOfBytesUsed());
}
