/*
 * Packs and unpacks packets with LZ4, gives the id range and size limit of a send type, and keeps
 * a table from user id to connection handle. Both packing functions leave the first byte
 * uncompressed and count it in their result. A user's entry starts unconnected in addConnection
 * and is listed by getConnectedUsers only after markConnected. The table just stores handles:
 * replaced or removed ones go back to the caller, and nothing here closes them.
 */
#include "core/net/NetworkSendInterface.h"

#include <lz4.h>

#include "core/Assert.h"
#include "core/Log.h"

// The networking code's log lines: the Network category, errors and warnings with their source
// location.
#define SEND_LOG_ERROR(...)                                                                                  \
  ::UTILS::logText(::UTILS::sourcePrefix(__FILE__, __LINE__) + ::UTILS::concat(__VA_ARGS__),                 \
                   ::UTILS::LogColour::Error, ::UTILS::LogFlag::Error | ::UTILS::LogFlag::Network)
#define SEND_LOG_WARNING(...)                                                                                \
  ::UTILS::logText(::UTILS::sourcePrefix(__FILE__, __LINE__) + ::UTILS::concat(__VA_ARGS__),                 \
                   ::UTILS::LogColour::Warning, ::UTILS::LogFlag::Warning | ::UTILS::LogFlag::Network)

bool NetworkSendInterface::isInRangeOf(uint8_t uMessageId, NetworkSendType eType) {
  // Only the two init types use the init range; every other type is checked against the game
  // range, bounds included.
  if (eType == NetworkSendType::ClientInit || eType == NetworkSendType::ServerInit)
    return uMessageId >= kFirstInitMessageId && uMessageId <= kLastInitMessageId;
  return uMessageId >= kFirstGameMessageId && uMessageId <= kLastGameMessageId;
}

uint32_t NetworkSendInterface::getSizeLimit(NetworkSendType eType) {
  // Clearing bit 1 leaves zero for the values 0 and 2, which get the small limit; 1 and 3 both
  // leave 1 and get the large one.
  return (uint32_t(eType) & ~2u) != 0 ? kLargePacketLimit : kSmallPacketLimit;
}

int NetworkSendInterface::compressPacket(const uint8_t* pData, uint32_t uByteCount, uint8_t* pOut,
                                         uint32_t uDstCapacity) {
  RW_ASSERT(uByteCount > 0);
  if (uByteCount == 0 || uDstCapacity == 0) return 0;
  pOut[0] = pData[0];
  if (uByteCount < 2) return 1;
  const uint32_t uSource = uByteCount - 1;
  // LZ4 cannot run out of room when the destination holds the worst case. For a 100-byte packet
  // the source is 99 bytes and the bound 99 + 99 / 255 + 16 = 115, so uDstCapacity must be at
  // least 116.
  RW_ASSERT(uDstCapacity - 1 >= uint32_t(LZ4_COMPRESSBOUND(uSource)));
  const int iResult =
      LZ4_compress_default(reinterpret_cast<const char*>(pData + 1), reinterpret_cast<char*>(pOut + 1),
                           int(uSource), int(uDstCapacity - 1));
  if (iResult > 0) return iResult + 1;
  SEND_LOG_ERROR("Failed to compress packet! size: ", uByteCount);
  return iResult;
}

int NetworkSendInterface::decompressPacket(const uint8_t* pData, uint32_t uByteCount, uint8_t* pOut,
                                           uint32_t uDstCapacity) {
  if (uByteCount == 0 || uDstCapacity == 0) return 0;
  pOut[0] = pData[0];
  if (uByteCount == 1) return 1;
  // LZ4 returns a negative code for malformed input or for output that would exceed the capacity,
  // and it is passed on to the caller; 0 means that the input was empty or the output had no room.
  const int iResult =
      LZ4_decompress_safe(reinterpret_cast<const char*>(pData + 1), reinterpret_cast<char*>(pOut + 1),
                          int(uByteCount - 1), int(uDstCapacity - 1));
  if (iResult < 0) {
    SEND_LOG_ERROR("Failed to decompress network packet! Error code: ", iResult);
    return iResult;
  }
  return iResult + 1;
}

NetConnection NetworkSendInterface::addConnection(uint64_t uUserId, NetConnection hConn) {
  NetConnection hPrevious = kNetConnectionInvalid;
  auto it = m_mapConnections.find(uUserId);
  if (it != m_mapConnections.end()) {
    SEND_LOG_WARNING("Replaced a previous connection to ", uUserId);
    hPrevious = it->second.hConn;
  }
  // Replacing an entry also clears its connected flag, so the user needs markConnected again.
  m_mapConnections[uUserId] = ConnectionInfo{hConn, false};
  return hPrevious;
}

NetConnection NetworkSendInterface::removeConnection(uint64_t uUserId) {
  auto it = m_mapConnections.find(uUserId);
  if (it == m_mapConnections.end()) {
    SEND_LOG_ERROR("No connection handle found for user ", uUserId);
    return kNetConnectionInvalid;
  }
  // Copied first, because erase invalidates the iterator.
  NetConnection hConn = it->second.hConn;
  m_mapConnections.erase(it);
  return hConn;
}

NetConnection NetworkSendInterface::getConnectionHandle(uint64_t uUserId) const {
  auto itr = m_mapConnections.find(uUserId);
  if (itr == m_mapConnections.end()) {
    SEND_LOG_ERROR("No connection handle found for user ", uUserId);
    return kNetConnectionInvalid;
  }
  RW_ASSERT(itr->second.hConn != kNetConnectionInvalid);
  return itr->second.hConn;
}

void NetworkSendInterface::markConnected(uint64_t uUserId) {
  auto it = m_mapConnections.find(uUserId);
  if (it == m_mapConnections.end()) {
    SEND_LOG_ERROR("No connection handle found for user ", uUserId);
    return;
  }
  it->second.bConnected = true;
}

// The result is a copy, so the table may change while the caller goes through it.
std::vector<uint64_t> NetworkSendInterface::getConnectedUsers() const {
  std::vector<uint64_t> vecUsers;
  for (const auto& [uUser, info] : m_mapConnections)
    if (info.bConnected) vecUsers.push_back(uUser);
  return vecUsers;
}
