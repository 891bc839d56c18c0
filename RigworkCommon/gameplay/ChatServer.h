#pragma once
// The host's chat service: every chat line a player sends (a generic data request on the chat
// channel) is published again under the host's own running number, with the sending player's own
// name as its sender, and so reaches every player, the sender included; the host's notices (a
// player joined, left ...) go the same way without a sender. Host, main thread only.
#include "gameplay/ChatMessage.h"

#include <cstdint>
#include <string>

class ChatServer {
public:
  // The blob flags of a published line: sent to the users with this tick's messages, not stored.
  static constexpr uint8_t kPublishFlags = 0x14;

  ChatServer();
  ~ChatServer();
  ChatServer(const ChatServer&) = delete;
  ChatServer& operator=(const ChatServer&) = delete;

  // A notice of the host's own: now, no sender.
  void postNotice(const std::string& sText);
  // One chat record a player sent: its time and text, cut to the longest line a player may send,
  // under the sending player's name ("#ff8000" and the name; "#ff8000" alone without a player).
  void relayReceived(uint64_t uUserId, const uint8_t* pData, uint32_t uSize);
  // Stores the line under the next number (the number is used even when the store fails).
  void publish(const ChatMessage& message);

  uint32_t getNextIndex() const { return m_uNextIndex; }

private:
  uint32_t m_uNextIndex = 0;
};

extern ChatServer* g_rigworkChatServer;
