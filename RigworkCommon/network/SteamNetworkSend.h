#pragma once
// The send interface over a NetTransport: framing (id byte + LZ4 block), chunking of packets above
// one transport message, per-user reliable batches, the unreliable path and flushing. Main thread
// only: all sends share one 10 MiB compression buffer.
#include <cstdint>
#include <map>
#include <memory>

#include "core/net/NetworkSendInterface.h"
#include "network/NetTransport.h"

class BitStream;

class SteamNetworkSend : public NetworkSendInterface {
public:
  explicit SteamNetworkSend(NetTransport& transport);
  ~SteamNetworkSend() override;
  SteamNetworkSend(const SteamNetworkSend&) = delete;
  SteamNetworkSend& operator=(const SteamNetworkSend&) = delete;

  bool send(uint64_t uUserId, const uint8_t* pData, uint32_t uByteCount, NetworkSendType eType, bool bBatched,
            uint32_t& uBytesSent) override;
  bool sendUnreliable(uint64_t uUserId, const uint8_t* pData, uint32_t uByteCount,
                      uint32_t& uBytesSent) override;
  bool beginReliableBatch(uint64_t uUserId) override;
  bool endReliableBatch(uint64_t uUserId, uint32_t& uBytesSent) override;
  bool flushMessages(uint64_t uUserId) override;

  NetTransport& getTransport() { return m_transport; }
  bool hasOpenBatch(uint64_t uUserId) const { return m_mapUserReliableBatches.count(uUserId) != 0; }

  uint64_t m_u64ReliableBytesCompressed = 0;
  uint64_t m_u64ReliableBytesUncompressed = 0;
  uint64_t m_u64UnreliableBytesCompressed = 0;
  uint64_t m_u64UnreliableBytesUncompressed = 0;

private:
  struct ReliableBatch {
    uint32_t m_uMessageCount = 0;
    std::unique_ptr<BitStream> m_pStream;
  };

  bool sendSplit(NetConnection hConn, uint32_t uByteCount, uint32_t uMessageSize);

  NetTransport& m_transport;
  // The id byte and the worst case of LZ4 over the largest packet.
  static constexpr uint32_t kCompressCapacity = 1 + kLargePacketLimit + kLargePacketLimit / 255 + 16;
  std::unique_ptr<uint8_t[]> m_pCompressBuffer;
  std::map<uint64_t, ReliableBatch> m_mapUserReliableBatches;
};
