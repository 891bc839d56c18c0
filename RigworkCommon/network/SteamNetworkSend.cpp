/*
 * Turns messages into compressed packets and sends them to a user's connection. send either adds a
 * message to the user's open batch or compresses it at once into the shared buffer, then passes it
 * on as one transport message or, through sendSplit, as several chunks. A batch runs from
 * beginReliableBatch through batched send calls to endReliableBatch, which puts the collected
 * stream through send like a normal message. sendUnreliable never splits, so its packet has to fit
 * one transport message. The byte totals grow before the transport call, so they include packets
 * the transport refuses.
 */
#include "network/SteamNetworkSend.h"

#include <lz4.h>

#include <cstring>

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"

namespace {

// Gives the same bytes whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
void writeLittleEndian32(uint8_t* pOut, uint32_t uValue) {
  for (int i = 0; i < 4; ++i)
    pOut[i] = uint8_t(uValue >> (8 * i));
}

} // namespace

SteamNetworkSend::SteamNetworkSend(NetTransport& transport)
    : m_transport(transport), m_pCompressBuffer(new uint8_t[kCompressCapacity]) {}

SteamNetworkSend::~SteamNetworkSend() = default;

bool SteamNetworkSend::send(uint64_t uUserId, const uint8_t* pData, uint32_t uByteCount,
                            NetworkSendType eType, bool bBatched, uint32_t& uBytesSent) {
  RW_ASSERT(uByteCount > 0);
  if (uByteCount == 0 || !pData) return false;
  if (!isInRangeOf(pData[0], eType)) {
    if (eType == NetworkSendType::ClientInit || eType == NetworkSendType::ServerInit)
      RW_ASSERT_TEXT("uMessageId > BEGIN_INIT_MESSAGES && uMessageId < END_INIT_MESSAGES");
    else
      RW_ASSERT_TEXT("uMessageId > BEGIN_GAME_MESSAGES && uMessageId < END_GAME_MESSAGES");
  }

  // A batched message is only stored here: nothing is sent and uBytesSent stays as it was until
  // endReliableBatch.
  if (bBatched) {
    if (eType != NetworkSendType::ReliableBatch) {
      NET_LOG_ERROR("Network channel ", int32_t(eType), " is unsupported for batched messages.");
      return false;
    }
    auto itr = m_mapUserReliableBatches.find(uUserId);
    if (itr == m_mapUserReliableBatches.end()) {
      RW_ASSERT_TEXT("itr != m_mapUserReliableBatches.end() && \"Missing beginReliableBatch call\"");
      return false;
    }
    ++itr->second.m_uMessageCount;
    BitStream& stream = *itr->second.m_pStream;
    // Each entry is a 4-byte length, then the message's bytes. endReliableBatch relies on this
    // layout.
    stream.Write(uByteCount);
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(pData, uByteCount);
    return true;
  }

  if (!hasConnection(uUserId)) {
    getConnectionHandle(uUserId); // logs the missing entry
    return false;
  }
  const NetConnection hConn = getConnectionHandle(uUserId);
  if (hConn == kNetConnectionInvalid) return false;

  const uint32_t uLimit = getSizeLimit(eType);
  if (uByteCount > uLimit) {
    NET_LOG_ERROR("Sending packet is too large: ", uByteCount, ", limit: ", uLimit);
    return false;
  }
  if (uByteCount <= uint32_t(LZ4_MAX_INPUT_SIZE)) {
    // LZ4's worst case for data that doesn't compress, for example 1000 + 3 + 16 = 1019 bytes for
    // 1000. Passing the limit only logs a warning, as the real packet may still come out small
    // enough.
    const int64_t iBound = int64_t(uByteCount) + int64_t(uByteCount) / 255 + 16;
    if (iBound > int64_t(kLargePacketLimit))
      NET_LOG_WARNING("Packet size is over maximum guaranteed limit. Size: ", iBound,
                      ", limit: ", kLargePacketLimit);
  }

  // Compressed with room for the worst case, which keeps LZ4 on its fast path; a packet that comes
  // out larger than the largest packet is refused as one that did not compress.
  int iPacket = compressPacket(pData, uByteCount, m_pCompressBuffer.get(), kCompressCapacity);
  // Zero slips past the two size checks below and ends in the failed-compression branch.
  if (iPacket > int(kLargePacketLimit)) iPacket = 0;
  if (iPacket > int(kSmallPacketLimit) && uLimit == kSmallPacketLimit) {
    // Only clients reassemble chunks: a client's message must reach the host as one packet.
    NET_LOG_ERROR("Sending packet does not fit one message after compression: ", iPacket,
                  ", limit: ", kSmallPacketLimit, ", size: ", uByteCount);
    return false;
  }
  if (iPacket > int(kSmallPacketLimit)) {
    m_u64ReliableBytesUncompressed += uByteCount;
    m_u64ReliableBytesCompressed += uint32_t(iPacket);
    // iPacket is the compressed size that gets cut up; uByteCount travels in the first chunk so
    // the receiver can size its buffer.
    return sendSplit(hConn, uint32_t(iPacket), uByteCount);
  }
  if (iPacket < 1) {
    NET_LOG_ERROR("Failed to compress reliable packet! size: ", uByteCount);
    return false;
  }
  m_u64ReliableBytesUncompressed += uByteCount;
  m_u64ReliableBytesCompressed += uint32_t(iPacket);
  const NetResult eResult = m_transport.sendMessageToConnection(
      hConn, m_pCompressBuffer.get(), uint32_t(iPacket), NetSendFlags::Reliable | NetSendFlags::NoNagle);
  if (eResult == NetResult::OK) {
    uBytesSent = uint32_t(iPacket);
    return true;
  }
  NET_LOG_ERROR("Failed to send reliable network packet! Result: ", int32_t(eResult), ", size: ", uByteCount,
                ", compressed: ", iPacket, " (", netResultText(eResult), ")");
  return false;
}

bool SteamNetworkSend::sendSplit(NetConnection hConn, uint32_t uByteCount, uint32_t uMessageSize) {
  // The first chunk has a 10-byte header and the others 2, so it carries 8 bytes less. Adding
  // those 8 and rounding up gives this form: with P for kChunkPayload, P - 8 bytes need (P - 1) /
  // P + 1 = 1 chunk and P - 7 need P / P + 1 = 2.
  const uint32_t uChunkCount = (uByteCount + 7) / kChunkPayload + 1;
  RW_ASSERT(uChunkCount > 1);
  std::unique_ptr<uint8_t[]> pChunk(new (std::nothrow) uint8_t[kSmallPacketLimit]);
  if (!pChunk) {
    NET_LOG_ERROR("Failed to allocate the chunk buffer for a packet of ", uByteCount, " bytes");
    return false;
  }
  pChunk[0] = ID_R_CHUNK;
  // The packet still lies in the shared compression buffer, so nothing else may compress until the
  // last chunk is sent.
  const uint8_t* pPacket = m_pCompressBuffer.get();
  uint32_t uDataOffset = 0;
  for (uint32_t i = 0; i < uChunkCount; ++i) {
    pChunk[1] = uint8_t(i);
    uint32_t uChunkSize;
    if (i == 0) {
      // Only the first chunk states the compressed and uncompressed sizes, from which the receiver
      // can tell when the packet is whole and how much it unpacks to.
      writeLittleEndian32(&pChunk[2], uByteCount);
      writeLittleEndian32(&pChunk[6], uMessageSize);
      // send calls this only for packets over kSmallPacketLimit, so a full first payload is there
      // to copy.
      std::memcpy(&pChunk[10], pPacket, kChunkFirstPayload);
      uDataOffset = kChunkFirstPayload;
      uChunkSize = kSmallPacketLimit;
    } else {
      const uint32_t uPart = std::min(uByteCount - uDataOffset, kChunkPayload);
      std::memcpy(&pChunk[2], pPacket + uDataOffset, uPart);
      uDataOffset += uPart;
      uChunkSize = uPart + 2;
    }
    const NetResult eResult = m_transport.sendMessageToConnection(
        hConn, pChunk.get(), uChunkSize, NetSendFlags::Reliable | NetSendFlags::NoNagle);
    if (eResult != NetResult::OK) {
      NET_LOG_ERROR("Failed to send reliable split network packet! chunk: ", i, "/", uChunkCount,
                    " size: ", uByteCount, " (", netResultText(eResult), ")");
      return false;
    }
  }
  RW_ASSERT(uDataOffset == uByteCount);
  return true;
}

bool SteamNetworkSend::sendUnreliable(uint64_t uUserId, const uint8_t* pData, uint32_t uByteCount,
                                      uint32_t& uBytesSent) {
  if (!hasConnection(uUserId)) {
    getConnectionHandle(uUserId);
    return false;
  }
  const NetConnection hConn = getConnectionHandle(uUserId);
  if (hConn == kNetConnectionInvalid || uByteCount == 0 || !pData) return false;
  if (uByteCount <= uint32_t(LZ4_MAX_INPUT_SIZE)) {
    const int64_t iBound = int64_t(uByteCount) + int64_t(uByteCount) / 255 + 16;
    if (iBound > int64_t(kSmallPacketLimit))
      NET_LOG_WARNING("Packet size is over maximum guaranteed limit. Size: ", uByteCount,
                      ", limit: ", kSmallPacketLimit);
  }
  // A message whose bound exceeds the buffer must fail cleanly rather than trip the capacity check.
  int iPacket = 0;
  if (uByteCount < 2 || uint64_t(LZ4_COMPRESSBOUND(uByteCount - 1)) + 1 <= kSmallPacketLimit) {
    iPacket = compressPacket(pData, uByteCount, m_pCompressBuffer.get(), kSmallPacketLimit);
  } else {
    // Keeps the usual framing, with the id byte raw and the rest compressed, but caps the output.
    // LZ4 returns 0 if the result doesn't fit, so a large message that compresses well still goes
    // out and others end in the error below.
    m_pCompressBuffer[0] = pData[0];
    const int iResult = LZ4_compress_default(reinterpret_cast<const char*>(pData + 1),
                                             reinterpret_cast<char*>(m_pCompressBuffer.get() + 1),
                                             int(uByteCount - 1), int(kSmallPacketLimit - 1));
    iPacket = iResult > 0 ? iResult + 1 : iResult;
  }
  if (iPacket < 1) {
    NET_LOG_ERROR("Failed to compress unreliable packet! size: ", uByteCount);
    return false;
  }
  m_u64UnreliableBytesCompressed += uint32_t(iPacket);
  m_u64UnreliableBytesUncompressed += uByteCount;
  const NetResult eResult = m_transport.sendMessageToConnection(hConn, m_pCompressBuffer.get(),
                                                                uint32_t(iPacket), NetSendFlags::NoNagle);
  if (eResult == NetResult::OK) {
    uBytesSent = uint32_t(iPacket);
    return true;
  }
  NET_LOG_ERROR("Failed to send unreliable network packet! size: ", uByteCount, " compressed: ", iPacket,
                " (", netResultText(eResult), ")");
  return false;
}

bool SteamNetworkSend::beginReliableBatch(uint64_t uUserId) {
  auto itr = m_mapUserReliableBatches.find(uUserId);
  if (itr != m_mapUserReliableBatches.end()) {
    RW_ASSERT_TEXT("itr == m_mapUserReliableBatches.end()");
    return false;
  }
  ReliableBatch batch;
  batch.m_pStream = std::make_unique<BitStream>();
  batch.m_pStream->Write(uint8_t(ID_R_BATCH_SERVER2CLIENT));
  m_mapUserReliableBatches.emplace(uUserId, std::move(batch));
  return true;
}

bool SteamNetworkSend::endReliableBatch(uint64_t uUserId, uint32_t& uBytesSent) {
  auto itr = m_mapUserReliableBatches.find(uUserId);
  if (itr == m_mapUserReliableBatches.end()) {
    RW_ASSERT_TEXT("itr != m_mapUserReliableBatches.end()");
    return false;
  }
  BitStream& stream = *itr->second.m_pStream;
  stream.AlignWriteToByteBoundary();
  bool bSent = false;
  // A lone message needs no batch around it: skipping the id byte and the 4-byte length leaves the
  // message as it was given. Two messages of 3 and 10 bytes go out as 1 + 4 + 3 + 4 + 10 = 22
  // bytes before compression.
  if (itr->second.m_uMessageCount == 1) {
    bSent = send(uUserId, stream.GetData() + 5, stream.GetNumberOfBytesUsed() - 5,
                 NetworkSendType::ReliableBatch, false, uBytesSent);
  } else if (itr->second.m_uMessageCount > 1) {
    bSent = send(uUserId, stream.GetData(), stream.GetNumberOfBytesUsed(), NetworkSendType::ReliableBatch,
                 false, uBytesSent);
    RW_ASSERT(bSent);
  }
  // The batch is dropped whether or not it was sent, so beginReliableBatch works again for this
  // user; an empty batch sends nothing and gives false.
  m_mapUserReliableBatches.erase(itr);
  return bSent;
}

// Pushes out what the transport has queued; messages in an open batch are not there yet and stay
// behind until endReliableBatch.
bool SteamNetworkSend::flushMessages(uint64_t uUserId) {
  if (!hasConnection(uUserId)) {
    getConnectionHandle(uUserId);
    return false;
  }
  const NetConnection hConn = getConnectionHandle(uUserId);
  if (hConn == kNetConnectionInvalid) return false;
  const NetResult eResult = m_transport.flushMessagesOnConnection(hConn);
  if (eResult == NetResult::OK) return true;
  NET_LOG_ERROR("Failed to flush queued messages! Result: ", int32_t(eResult), " (", netResultText(eResult),
                ")");
  return false;
}
