#pragma once
// One chat line as it travels between the players: carried as generic blob data on the chat
// channel, world 0xFFFE, from the sender's chat window to the host and from the host to everybody.
#include "core/Uuid.h"

#include <cstdint>
#include <string>

class BitStream;

struct ChatMessage {
  // 46968863-090a-46b8-ad99-1159b53450fe
  static const Uuid s_channelUuid;
  static constexpr uint16_t kWorldId = 0xFFFE;
  static constexpr uint32_t kMaxCodePoints = 512;

  int64_t m_time = 0; // seconds since 1970 UTC; 0 for lines that carry no time
  std::string m_sSender;
  std::string m_sText;

  // The time as 64 bits, then sender and text as packed strings (16-bit length, the bytes).
  void write(BitStream& stream) const;
  // The time only when 64 unread bits remain; a string whose length cannot be read is empty, one
  // whose bytes are missing keeps its length filled with zero bytes.
  void read(BitStream& stream);
};

// The longest prefix of sSource that holds at most 512 code points (continuation bytes 0x80-0xBF
// count as nothing, so a character is never split) into sDestination; answers its byte length.
uint32_t truncateToCodePoints(const std::string& sSource, std::string& sDestination);
