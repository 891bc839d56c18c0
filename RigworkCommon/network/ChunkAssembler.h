#pragma once
// Reassembly of a packet that arrived as chunk messages (id 20). Chunks come in index order on the
// one reliable connection; the assembler never writes outside the announced packet.
#include <cstdint>
#include <memory>

class ChunkAssembler {
public:
  enum class Result { Incomplete, Complete, Refused };

  // Adds one chunk message (id byte included). Complete when the last expected chunk is in; the
  // packet is then in getPacket() until reset(). Refused chunks (out of place, inconsistent sizes,
  // data past the announced total) are reported and reset the assembler.
  Result addChunk(const uint8_t* pMessage, uint32_t uSize);
  void reset();

  const uint8_t* getPacket() const { return m_pChunkData.get(); }
  uint32_t getPacketSize() const { return m_uPacketTotalSize; }
  uint32_t getUncompressedSize() const { return m_uUncompressedPacketTotalSize; }
  bool isStarted() const { return m_bStarted; }

private:
  bool m_bStarted = false;
  uint32_t m_uPacketTotalSize = 0;
  uint32_t m_uUncompressedPacketTotalSize = 0;
  uint32_t m_uPacketChunkCount = uint32_t(-1);
  std::unique_ptr<uint8_t[]> m_pChunkData;
  uint32_t m_uChunksReceived = 0;
};
