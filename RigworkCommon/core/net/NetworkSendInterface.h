#pragma once
// What the engine's services need of the transport: hand one message to one user. The message's
// first byte is its network message id. The core's message and blob data managers send through it;
// implemented (in the networking library) by SteamNetworkSend for the server and client
// endpoints; every send interface also keeps the table of its users' connections.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/net/NetConnection.h"

// How a message travels (the channel). Initialisation messages (ClientInit from a joining client,
// ServerInit from the host) must carry an id in the init range 1-14, the others a game id 17-57.
enum class NetworkSendType : uint8_t {
  Game = 0,          // ordinary client game message, up to 512 KiB
  ReliableBatch = 1, // host game message, up to 10 MiB; appended to the user's open batch when batched
  ClientInit = 2,    // up to 512 KiB
  ServerInit = 3,    // up to 10 MiB
};

class NetworkSendInterface {
public:
  static constexpr uint8_t kFirstInitMessageId = 1;
  static constexpr uint8_t kLastInitMessageId = 14;
  static constexpr uint8_t kFirstGameMessageId = 17;
  static constexpr uint8_t kLastGameMessageId = 57;

  static constexpr uint32_t kSmallPacketLimit =
      0x80000; // 524,288: one transport message, host receive buffer
  static constexpr uint32_t kLargePacketLimit = 0xA00000; // 10 MiB: compression buffer, client receive buffer
  static constexpr uint32_t kChunkFirstPayload = 0x7FFF6; // packet bytes in chunk 0
  static constexpr uint32_t kChunkPayload = 0x7FFFE;      // packet bytes in later chunks
  static constexpr uint32_t kDefaultSendBudget = 81920;   // bytes per second and client

  struct ConnectionInfo {
    NetConnection hConn = kNetConnectionInvalid;
    bool bConnected = false;
  };
  // 64-bit FNV-1a over the eight little-endian bytes of a user id.
  struct UserHash {
    size_t operator()(uint64_t uUser) const noexcept {
      uint64_t h = 0xcbf29ce484222325ull;
      for (int i = 0; i < 8; ++i) {
        h ^= (uUser >> (8 * i)) & 0xFF;
        h *= 0x100000001b3ull;
      }
      return size_t(h);
    }
  };

  virtual ~NetworkSendInterface() = default;

  // Compresses and sends (or appends to the user's batch; bBatched only with ReliableBatch).
  // True when the message was accepted; a direct, unsplit send writes the packet size to
  // uBytesSent.
  virtual bool send(uint64_t uUserId, const uint8_t* pData, uint32_t uSize, NetworkSendType eType,
                    bool bBatched, uint32_t& uBytesSent) = 0;
  // Unreliable and never split (player input, low-priority object updates).
  virtual bool sendUnreliable(uint64_t, const uint8_t*, uint32_t, uint32_t&) { return false; }
  // Opens the user's batch; false when one was open already (it stays as it was).
  virtual bool beginReliableBatch(uint64_t) { return true; }
  // Sends and closes the user's batch: one record goes alone, none sends nothing (false).
  virtual bool endReliableBatch(uint64_t, uint32_t&) { return false; }
  virtual bool flushMessages(uint64_t) { return false; }
  virtual void update() {}
  virtual uint32_t getDefaultSendBudget() const { return kDefaultSendBudget; }

  // Whether the id lies in the protocol's range of the send type (init ids 1-14 for the init
  // types, game ids 17-57 otherwise); the sender reports a violation and still sends.
  static bool isInRangeOf(uint8_t uMessageId, NetworkSendType eType);
  // The limit of a message before compression for a send type.
  static uint32_t getSizeLimit(NetworkSendType eType);

  // Frames one message: id byte, then one LZ4 block of the rest. Returns the packet size, 0 or
  // less on failure.
  static int compressPacket(const uint8_t* pData, uint32_t uByteCount, uint8_t* pOut, uint32_t uDstCapacity);
  // The reverse: returns the message length (decompressed bytes + 1), 1 for a one-byte packet, the
  // negative LZ4 result (logged) when the block does not decode into the capacity.
  static int decompressPacket(const uint8_t* pData, uint32_t uByteCount, uint8_t* pOut,
                              uint32_t uDstCapacity);

  // The connection table.
  NetConnection addConnection(uint64_t uUserId, NetConnection hConn);
  NetConnection removeConnection(uint64_t uUserId);
  NetConnection getConnectionHandle(uint64_t uUserId) const;
  bool hasConnection(uint64_t uUserId) const { return m_mapConnections.count(uUserId) != 0; }
  void markConnected(uint64_t uUserId);
  std::vector<uint64_t> getConnectedUsers() const;

protected:
  std::unordered_map<uint64_t, ConnectionInfo, UserHash> m_mapConnections;
};
