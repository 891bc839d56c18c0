#include "gameplay/ChatServer.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"

#include <ctime>

ChatServer* g_rigworkChatServer = nullptr;

namespace {
constexpr size_t kMaxLines = 50;
}

ChatServer::ChatServer() {
  RW_ASSERT(g_rigworkChatServer == nullptr);
  g_rigworkChatServer = this;
}

ChatServer::~ChatServer() {
  if (g_rigworkChatServer == this) g_rigworkChatServer = nullptr;
}

void ChatServer::handleChatRequest(uint64_t /*uUserId*/, const std::vector<uint8_t>& vecData) {
  BitStream stream(vecData.data(), uint32_t(vecData.size()), false);
  ChatMessage message;
  message.read(stream);
  std::string sCut;
  truncateToCodePoints(message.m_sText, sCut);
  message.m_sText = sCut;
  if (m_deqLines.size() >= kMaxLines) m_deqLines.pop_front();
  m_deqLines.push_back(std::move(message));
}

void ChatServer::postServerLine(const std::string& sText) {
  ChatMessage message;
  message.m_time = int64_t(std::time(nullptr));
  message.m_sText = sText;
  if (m_deqLines.size() >= kMaxLines) m_deqLines.pop_front();
  m_deqLines.push_back(std::move(message));
}
