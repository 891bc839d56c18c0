/*
 * Rebuilds one split packet at a time from numbered chunk messages. Chunk 0 carries the two
 * announced sizes and sets up the buffer; each later chunk is copied to an offset worked out from
 * its index. Sizes and order are checked before each copy, so m_uChunksReceived doubles as the
 * next index expected. After Complete, the caller reads the packet and then calls reset() before
 * another one starts.
 */
#include "network/ChunkAssembler.h"

#include <cstring>
#include <new>

#include "core/Assert.h"
#include "core/net/NetworkSendInterface.h"
#include "network/NetLog.h"

namespace {

// Lowest byte first, whatever the machine's own byte order: 34 12 00 00 reads as 0x1234.
uint32_t readLittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// Frees the buffer too, so a pointer taken from getPacket() is dead after this.
void ChunkAssembler::reset() {
  m_bStarted = false;
  m_uPacketTotalSize = 0;
  m_uUncompressedPacketTotalSize = 0;
  m_uPacketChunkCount = uint32_t(-1);
  m_pChunkData.reset();
  m_uChunksReceived = 0;
}

ChunkAssembler::Result ChunkAssembler::addChunk(const uint8_t* pMessage, uint32_t uSize) {
  constexpr uint32_t kFirst = NetworkSendInterface::kChunkFirstPayload;
  constexpr uint32_t kRest = NetworkSendInterface::kChunkPayload;
  if (uSize < 2) {
    NET_LOG_ERROR("Dropped a chunk message of ", uSize, " bytes");
    reset();
    return Result::Refused;
  }
  const uint32_t uIndex = pMessage[1];
  if (uIndex == 0) {
    // A new first chunk abandons the unfinished packet and is then judged on its own.
    if (m_bStarted) {
      RW_ASSERT_TEXT("!m_bStarted");
      reset();
    }
    // Two header bytes and two 4-byte sizes must be there before they are read. The refusals from
    // here on need no reset, as no packet is in progress.
    if (uSize < 10) {
      NET_LOG_ERROR("Dropped a first chunk of ", uSize, " bytes");
      return Result::Refused;
    }
    const uint32_t uTotal = readLittleEndian32(pMessage + 2);
    const uint32_t uUncompressed = readLittleEndian32(pMessage + 6);
    // Only a packet that the sender had to split, and that fits the client's buffers, is real.
    // (Incompressible data makes the packet larger than its message, so that is reported only.)
    if (uUncompressed < uTotal) RW_ASSERT_TEXT("m_uUncompressedPacketTotalSize >= m_uPacketTotalSize");
    if (uTotal <= NetworkSendInterface::kSmallPacketLimit ||
        uTotal > NetworkSendInterface::kLargePacketLimit || uUncompressed < 2 ||
        uUncompressed > NetworkSendInterface::kLargePacketLimit) {
      if (uTotal == 0) RW_ASSERT_TEXT("m_uPacketTotalSize > 0");
      NET_LOG_ERROR("Dropped a chunked packet announcing ", uTotal, " bytes (", uUncompressed,
                    " uncompressed)");
      return Result::Refused;
    }
    // Every chunk but the last is full, so the packet has no bytes that no chunk wrote.
    const uint32_t uData = uSize - 10;
    if (uData != kFirst) {
      NET_LOG_ERROR("Dropped a first chunk carrying ", uData, " bytes");
      return Result::Refused;
    }
    m_pChunkData.reset(new (std::nothrow) uint8_t[uTotal]);
    if (!m_pChunkData) return Result::Refused;
    m_bStarted = true;
    m_uPacketTotalSize = uTotal;
    m_uUncompressedPacketTotalSize = uUncompressed;
    // The eight size bytes count as payload of chunk 0, so this is (uTotal + 8) / kRest rounded
    // up. A total of 2 * kRest - 8 gives 2 chunks, and one byte more gives 3.
    m_uPacketChunkCount = (uTotal + 7) / kRest + 1;
    RW_ASSERT(m_uPacketChunkCount > 1);
    std::memcpy(m_pChunkData.get(), pMessage + 10, uData);
    m_uChunksReceived = 1;
    return Result::Incomplete;
  }
  if (!m_bStarted || !m_pChunkData) {
    RW_ASSERT_TEXT("m_bStarted");
    NET_LOG_ERROR("Dropped chunk ", uIndex, " without a first chunk");
    return Result::Refused;
  }
  // Chunk 0 gave eight bytes of its room to the sizes, so chunk 1 lands at kRest - 8 and chunk 2
  // at 2 * kRest - 8.
  const uint64_t uOffset = uint64_t(uIndex) * kRest - 8;
  const uint32_t uData = uSize - 2;
  const bool bLast = uIndex + 1 == m_uPacketChunkCount;
  // A repeated or skipped index fails the first test. The second keeps the copy inside the buffer,
  // and only the last chunk may be shorter than kRest.
  if (uIndex != m_uChunksReceived || uOffset + uData > m_uPacketTotalSize || (!bLast && uData != kRest)) {
    NET_LOG_ERROR("Dropped chunk ", uIndex, " of a packet of ", m_uPacketTotalSize, " bytes: out of place");
    reset();
    return Result::Refused;
  }
  std::memcpy(m_pChunkData.get() + uOffset, pMessage + 2, uData);
  ++m_uChunksReceived;
  if (m_uChunksReceived == m_uPacketChunkCount) {
    if (uOffset + uData != m_uPacketTotalSize) {
      NET_LOG_ERROR("Dropped a chunked packet that ended short of its ", m_uPacketTotalSize, " bytes");
      reset();
      return Result::Refused;
    }
    return Result::Complete;
  }
  return Result::Incomplete;
}
