/*
 * Writes a chat line to a bit stream, reads it back in the same field order, and cuts text to a
 * limited number of code points.
 */
#include "gameplay/ChatMessage.h"

#include "core/io/BitStream.h"

const Uuid ChatMessage::s_channelUuid = Uuid::fromString("46968863-090a-46b8-ad99-1159b53450fe");

void ChatMessage::write(BitStream& stream) const {
  stream.Write(uint64_t(m_time));
  stream.WritePackedString(m_sSender);
  stream.WritePackedString(m_sText);
}

namespace {
void readPacked(BitStream& stream, std::string& sOut) {
  uint16_t uLength = 0;
  if (!stream.Read(uLength)) uLength = 0;
  sOut.assign(uLength, '\0');
  if (uLength > 0) stream.ReadBits(reinterpret_cast<uint8_t*>(sOut.data()), uint32_t(uLength) * 8u);
}
} // namespace

void ChatMessage::read(BitStream& stream) {
  if (stream.GetNumberOfUnreadBits() >= 64) {
    uint64_t uTime = 0;
    stream.Read(uTime);
    m_time = int64_t(uTime);
  }
  readPacked(stream, m_sSender);
  readPacked(stream, m_sText);
}

uint32_t truncateToCodePoints(const std::string& sSource, std::string& sDestination) {
  uint32_t uCount = 0;
  size_t i = 0;
  while (i < sSource.size()) {
    // Counts only bytes that start a code point: in C3 A9 the first counts and the second does
    // not. The break comes on the first byte of code point 513, before i moves, so i is the length
    // of the 512 whole ones.
    if ((static_cast<unsigned char>(sSource[i]) & 0xC0u) != 0x80u) {
      ++uCount;
      if (uCount > ChatMessage::kMaxCodePoints) break;
    }
    ++i;
  }
  sDestination.assign(sSource, 0, i);
  return uint32_t(i);
}
