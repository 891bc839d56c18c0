#include "network/NetworkSendInterface.h"

#include <lz4.h>

#include "core/Assert.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"

bool NetworkSendInterface::isInRangeOf(uint8_t uMessageId, NetworkSendType eType) {
  if (eType == NetworkSendType::ClientInit || eType == NetworkSendType::ServerInit)
    return uMessageId > BEGIN_INIT_MESSAGES && uMessageId < END_INIT_MESSAGES;
  return uMessageId > BEGIN_GAME_MESSAGES && uMessageId < END_GAME_MESSAGES;
}

uint32_t NetworkSendInterface::getSizeLimit(NetworkSendType eType) {
  return (uint32_t(eType) & ~2u) != 0 ? kLargePacketLimit : kSmallPacketLimit;
}

int NetworkSendInterface::compressPacket(const uint8_t* pData, uint32_t uByteCount, uint8_t* pOut,
                                         uint32_t uDstCapacity) {
  RW_ASSERT(uByteCount > 0);
  if (uByteCount == 0 || uDstCapacity == 0) return 0;
  pOut[0] = pData[0];
  if (uByteCount < 2) return 1;
  const uint32_t uSource = uByteCount - 1;
  RW_ASSERT(uDstCapacity - 1 >= uint32_t(LZ4_COMPRESSBOUND(uSource)));
  const int iResult =
      LZ4_compress_default(reinterpret_cast<const char*>(pData + 1), reinterpret_cast<char*>(pOut + 1),
                           int(uSource), int(uDstCapacity - 1));
  if (iResult > 0) return iResult + 1;
  NET_LOG_ERROR("Failed to compress packet! size: ", uByteCount);
  return iResult;
}

int NetworkSendInterface::decompressPacket(const uint8_t* pData, uint32_t uByteCount, uint8_t* pOut,
                                           uint32_t uDstCapacity) {
  if (uByteCount == 0 || uDstCapacity == 0) return 0;
  pOut[0] = pData[0];
  if (uByteCount == 1) return 1;
  const int iResult =
      LZ4_decompress_safe(reinterpret_cast<const char*>(pData + 1), reinterpret_cast<char*>(pOut + 1),
                          int(uByteCount - 1), int(uDstCapacity - 1));
  if (iResult < 0) {
    NET_LOG_ERROR("Failed to decompress network packet! Error code: ", iResult);
    return iResult;
  }
  return iResult + 1;
}

NetConnection NetworkSendInterface::addConnection(uint64_t uUserId, NetConnection hConn) {
  NetConnection hPrevious = kNetConnectionInvalid;
  auto it = m_mapConnections.find(uUserId);
  if (it != m_mapConnections.end()) {
    NET_LOG_WARNING("Replaced a previous connection to ", uUserId);
    hPrevious = it->second.hConn;
  }
  m_mapConnections[uUserId] = ConnectionInfo{hConn, false};
  return hPrevious;
}

NetConnection NetworkSendInterface::removeConnection(uint64_t uUserId) {
  auto it = m_mapConnections.find(uUserId);
  if (it == m_mapConnections.end()) {
    NET_LOG_ERROR("No connection handle found for user ", uUserId);
    return kNetConnectionInvalid;
  }
  NetConnection hConn = it->second.hConn;
  m_mapConnections.erase(it);
  return hConn;
}

NetConnection NetworkSendInterface::getConnectionHandle(uint64_t uUserId) const {
  auto itr = m_mapConnections.find(uUserId);
  if (itr == m_mapConnections.end()) {
    NET_LOG_ERROR("No connection handle found for user ", uUserId);
    return kNetConnectionInvalid;
  }
  RW_ASSERT(itr->second.hConn != kNetConnectionInvalid);
  return itr->second.hConn;
}

void NetworkSendInterface::markConnected(uint64_t uUserId) {
  auto it = m_mapConnections.find(uUserId);
  if (it == m_mapConnections.end()) {
    NET_LOG_ERROR("No connection handle found for user ", uUserId);
    return;
  }
  it->second.bConnected = true;
}

std::vector<uint64_t> NetworkSendInterface::getConnectedUsers() const {
  std::vector<uint64_t> vecUsers;
  for (const auto& [uUser, info] : m_mapConnections)
    if (info.bConnected) vecUsers.push_back(uUser);
  return vecUsers;
}

const char* netResultText(NetResult eResult) {
  switch (eResult) {
  case NetResult::NoConnection:
    return "No Connection";
  case NetResult::InvalidParam:
    return "Invalid Param";
  case NetResult::InvalidState:
    return "Invalid State";
  case NetResult::LimitExceeded:
    return "Limit Exceeded";
  case NetResult::Ignored:
    return "Ignored";
  default:
    return "Unknown Error";
  }
}

const char* closeReasonText(int32_t iReason) {
  switch (iReason) {
  case CloseReason_Generic:
    return "Generic";
  case CloseReason_Closed:
    return "Closed";
  case CloseReason_ClosedByPeer:
    return "ClosedByPeer";
  case CloseReason_Problem:
    return "Problem";
  case CloseReason_Denied:
    return "Denied";
  case CloseReason_InvalidPassphrase:
    return "InvalidPassphrase";
  case CloseReason_Failure:
    return "Failure";
  case CloseReason_Kicked:
    return "Kicked";
  case CloseReason_Reconnected:
    return "Reconnected";
  case CloseReason_Unrecognized:
    return "Unrecognized";
  default:
    return "Unknown";
  }
}
