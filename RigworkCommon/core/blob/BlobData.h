#pragma once
// A keyed byte value of a game, kept by the host, mirrored to the players that need it and saved
// with the world. The value travels and is stored LZ4-compressed; it is decompressed only when
// read. Records are shared: the store, the queues and callers may hold the same one.
#include "core/Uuid.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

class BitStream;
class BlobDataManager;

// Channel uuid plus an id of up to 65,535 bytes (kept inside the key up to 14 bytes).
class BlobDataKey {
public:
  static constexpr uint16_t AnyWorld = 0xFFFF;
  static constexpr uint16_t kInlineIdBytes = 14;

  BlobDataKey() = default;
  BlobDataKey(const Uuid& channel, const void* pId, uint16_t uIdSize);
  BlobDataKey(const Uuid& channel, int32_t iId) : BlobDataKey(channel, &iId, sizeof(iId)) {}
  BlobDataKey(const BlobDataKey& other);
  BlobDataKey(BlobDataKey&& other) noexcept;
  BlobDataKey& operator=(BlobDataKey other) noexcept;
  ~BlobDataKey();

  const Uuid& getChannel() const { return m_channel; }
  const uint8_t* getIdData() const { return m_uIdSize > kInlineIdBytes ? m_pHeapId : m_arrInlineId; }
  uint16_t getIdSize() const { return m_uIdSize; }
  // The 4-byte integer id most users store; reports "keydata.size() == sizeof( int )" otherwise.
  int32_t getInt() const;

  // Byte aligned: the 16 uuid bytes as stored (not reversed), the id length (16 bits) and, when not
  // 0, alignment and the id bytes.
  void write(BitStream& stream) const;
  bool read(BitStream& stream);

  friend bool operator==(const BlobDataKey& a, const BlobDataKey& b) {
    return a.m_channel == b.m_channel && a.m_uIdSize == b.m_uIdSize &&
           std::memcmp(a.getIdData(), b.getIdData(), a.m_uIdSize) == 0;
  }

  struct Hash {
    size_t operator()(const BlobDataKey& key) const noexcept;
  };

private:
  bool setId(const void* pId, uint16_t uIdSize);
  void swap(BlobDataKey& other) noexcept;

  Uuid m_channel;
  uint16_t m_uIdSize = 0;
  uint8_t m_arrInlineId[kInlineIdBytes] = {};
  uint8_t* m_pHeapId = nullptr;
};

namespace BlobDataFlag {
enum : uint8_t {
  Initial = 0x01,     // part of a game's initial data (initialisation messages)
  Saved = 0x02,       // each stored change goes to the save database
  Networked = 0x04,   // sent to users; on the host also delivered to its own receive queue
  NotLocal = 0x08,    // with Networked: not delivered to the host's own receive queue
  Transient = 0x10,   // not stored: sent with this tick's messages only
  ExceptOwner = 0x20, // a record with an owner goes to everyone but the owner (else to the owner only)
};
} // namespace BlobDataFlag

class BlobData {
public:
  BlobData() = default;
  explicit BlobData(const BlobDataKey& key) : m_key(key) {}
  ~BlobData();
  BlobData(const BlobData&) = delete;
  BlobData& operator=(const BlobData&) = delete;

  // Copies the compressed bytes in; both must be given ("uBlobSize && pBlobData"). False when
  // refused or out of memory.
  bool setBlob(const void* pBlobData, uint32_t uBlobSize);
  bool isDeletion() const { return m_uBlobSize == 0; }

  // Network record: key, world id (16), flags (8), compressed size (32) and, when not 0, alignment
  // and the bytes. Every record starts and ends on a byte boundary.
  void write(BitStream& stream) const;
  // False for a record cut short ("bEnoughData"); nothing is read beyond the stream.
  bool read(BitStream& stream);

  using ReceivedHandler =
      std::function<void(const BlobDataKey&, uint16_t u16WorldId, const uint8_t*, uint32_t)>;
  using RequestHandler = std::function<void(const BlobDataKey&, uint16_t u16WorldId, uint64_t uUserId,
                                            const uint8_t*, uint32_t)>;

  // Pops every received record of the channel in that world (or any, with AnyWorld) and hands each
  // decompressed value to the handler; deletions are skipped, failures logged. The overloads
  // without a manager use the generic data manager.
  static void forEachReceived(BlobDataManager& manager, const Uuid& channel, uint16_t u16WorldId,
                              const ReceivedHandler& handler);
  static void forEachReceived(const Uuid& channel, uint16_t u16WorldId, const ReceivedHandler& handler);
  // Host: pops every request that users sent on the channel.
  static void forEachRequest(BlobDataManager& manager, const Uuid& channel, const RequestHandler& handler);
  static void forEachRequest(const Uuid& channel, const RequestHandler& handler);

  BlobDataKey m_key;
  uint16_t m_u16WorldId = 0;
  uint8_t m_u8Flags = 0;
  uint32_t m_uRevision = 0;
  uint64_t m_uOwner = 0;
  uint32_t m_uBlobSize = 0;
  uint8_t* m_pBlobData = nullptr;
};

using BlobDataPtr = std::shared_ptr<BlobData>;
