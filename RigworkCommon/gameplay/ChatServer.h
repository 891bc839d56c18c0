#pragma once
// The host's chat service: takes the chat lines the players send (generic data requests on the chat
// channel) and passes them on to everybody, and adds lines of its own with an empty sender. So far
// the least of it: the lines are read and kept in the order they arrived. Host, main thread only.
#include "gameplay/ChatMessage.h"

#include <cstdint>
#include <deque>
#include <vector>

class ChatServer {
public:
  ChatServer();
  ~ChatServer();
  ChatServer(const ChatServer&) = delete;
  ChatServer& operator=(const ChatServer&) = delete;

  // One chat record a player sent, as its stream bytes.
  void handleChatRequest(uint64_t uUserId, const std::vector<uint8_t>& vecData);
  // A line of the host's own (a player joined, left ...).
  void postServerLine(const std::string& sText);

  const std::deque<ChatMessage>& getLines() const { return m_deqLines; }

private:
  std::deque<ChatMessage> m_deqLines;
};

extern ChatServer* g_rigworkChatServer;
