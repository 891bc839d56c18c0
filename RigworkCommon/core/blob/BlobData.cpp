/*
 * Moves keyed values between memory and a bit stream, and drains a manager's queues into
 * callbacks. A key owns its id bytes and a record owns one compressed block, where a size of 0
 * marks a deletion. The write and read methods go through the same fields in the same order, so
 * neither can change without the other. The draining loops pop one record at a time until the
 * channel has no more.
 */
#include "core/blob/BlobData.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/memory/MemoryManager.h"

#include <xxhash.h>

#include <cstdlib>
#include <utility>

// ---- BlobDataKey --------------------------------------------------------------------------------

BlobDataKey::BlobDataKey(const Uuid& channel, const void* pId, uint16_t uIdSize) : m_channel(channel) {
  setId(pId, uIdSize);
}

BlobDataKey::BlobDataKey(const BlobDataKey& other) : m_channel(other.m_channel) {
  setId(other.getIdData(), other.m_uIdSize);
}

BlobDataKey::BlobDataKey(BlobDataKey&& other) noexcept { swap(other); }

// The parameter is taken by value, so the copy or move is complete before this key changes;
// self-assignment works, and the old heap block is freed with the parameter.
BlobDataKey& BlobDataKey::operator=(BlobDataKey other) noexcept {
  swap(other);
  return *this;
}

BlobDataKey::~BlobDataKey() { std::free(m_pHeapId); }

void BlobDataKey::swap(BlobDataKey& other) noexcept {
  std::swap(m_channel, other.m_channel);
  std::swap(m_uIdSize, other.m_uIdSize);
  std::swap(m_arrInlineId, other.m_arrInlineId);
  std::swap(m_pHeapId, other.m_pHeapId);
}

// getIdData picks inline or heap bytes from m_uIdSize, so the size is set last, once its storage
// exists: 14 bytes stay inline, 15 go to the heap, and a failed allocation leaves an empty id. pId
// must not point into this key's own heap block, which is freed first. A null pId only reserves
// the storage, which read then fills.
bool BlobDataKey::setId(const void* pId, uint16_t uIdSize) {
  std::free(m_pHeapId);
  m_pHeapId = nullptr;
  m_uIdSize = 0;
  if (uIdSize == 0) return true;
  uint8_t* pTarget = m_arrInlineId;
  if (uIdSize > kInlineIdBytes) {
    m_pHeapId = static_cast<uint8_t*>(linearAllocate("BlobData", __LINE__, uIdSize));
    if (m_pHeapId == nullptr) return false;
    pTarget = m_pHeapId;
  }
  if (pId != nullptr) std::memcpy(pTarget, pId, uIdSize);
  m_uIdSize = uIdSize;
  return true;
}

int32_t BlobDataKey::getInt() const {
  if (m_uIdSize != sizeof(int32_t)) RW_ASSERT_TEXT("keydata.size() == sizeof( int )");
  int32_t iId = 0;
  std::memcpy(&iId, getIdData(), m_uIdSize < sizeof(iId) ? m_uIdSize : sizeof(iId));
  return iId;
}

void BlobDataKey::write(BitStream& stream) const {
  stream.AlignWriteToByteBoundary();
  stream.WriteBytes(m_channel.m_arrBytes.data(), 16);
  stream.Write<uint16_t>(m_uIdSize);
  if (m_uIdSize != 0) {
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(getIdData(), m_uIdSize);
  }
}

bool BlobDataKey::read(BitStream& stream) {
  // Parsed into a local key and swapped in at the end, so a stream that runs short leaves this key
  // unchanged.
  BlobDataKey key;
  uint16_t uIdSize = 0;
  if (!stream.ReadAlignedBytes(key.m_channel.m_arrBytes.data(), 16) || !stream.Read(uIdSize)) return false;
  if (uIdSize != 0) {
    if (!key.setId(nullptr, uIdSize)) return false;
    if (!stream.ReadAlignedBytes(const_cast<uint8_t*>(key.getIdData()), uIdSize)) return false;
  }
  swap(key);
  return true;
}

size_t BlobDataKey::Hash::operator()(const BlobDataKey& key) const noexcept {
  return size_t(XXH3_64bits_withSeed(key.getIdData(), key.getIdSize(), UuidHash()(key.getChannel())));
}

// ---- BlobData -----------------------------------------------------------------------------------

BlobData::~BlobData() { std::free(m_pBlobData); }

bool BlobData::setBlob(const void* pBlobData, uint32_t uBlobSize) {
  if (uBlobSize == 0 || pBlobData == nullptr) {
    RW_ASSERT_TEXT("uBlobSize && pBlobData");
    return false;
  }
  auto* pBlock = static_cast<uint8_t*>(linearAllocate("BlobData", __LINE__, uBlobSize));
  if (pBlock == nullptr) return false;
  // The new block is filled before the old one is freed, so a failed allocation keeps the previous
  // value.
  std::memcpy(pBlock, pBlobData, uBlobSize);
  std::free(m_pBlobData);
  m_pBlobData = pBlock;
  m_uBlobSize = uBlobSize;
  return true;
}

// Owner and revision are not part of the record. With a 4-byte id, a deletion takes 16 + 2 + 4 + 2
// + 1 + 4 = 29 bytes.
void BlobData::write(BitStream& stream) const {
  m_key.write(stream);
  stream.Write<uint16_t>(m_u16WorldId);
  stream.Write<uint8_t>(m_u8Flags);
  stream.Write<uint32_t>(m_uBlobSize);
  if (m_uBlobSize != 0) {
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(m_pBlobData, m_uBlobSize);
  }
}

bool BlobData::read(BitStream& stream) {
  if (m_pBlobData != nullptr) {
    RW_ASSERT_TEXT("m_pBlobData == nullptr");
    return false;
  }
  uint32_t uSize = 0;
  if (!m_key.read(stream) || !stream.Read(m_u16WorldId) || !stream.Read(m_u8Flags) || !stream.Read(uSize)) {
    RW_ASSERT_TEXT("bEnoughData");
    return false;
  }
  if (uSize == 0) return true;
  stream.AlignReadToByteBoundary();
  // Checked before allocating, so a size larger than the message cannot claim memory. The product
  // is 64 bits wide because a size of 0x20000000 times 8 would wrap to 0 in 32 bits and pass.
  if (uint64_t(uSize) * 8 > stream.GetNumberOfUnreadBits()) {
    RW_ASSERT_TEXT("bEnoughData");
    stream.SetReadOffset(stream.GetNumberOfBitsUsed());
    return false;
  }
  auto* pBlock = static_cast<uint8_t*>(linearAllocate("BlobData", __LINE__, uSize));
  if (pBlock == nullptr) return false;
  stream.ReadAlignedBytes(pBlock, uSize);
  m_pBlobData = pBlock;
  m_uBlobSize = uSize;
  return true;
}

void BlobData::forEachReceived(BlobDataManager& manager, const Uuid& channel, uint16_t u16WorldId,
                               const ReceivedHandler& handler) {
  BlobDataKey key;
  uint16_t u16OutWorld = 0;
  const uint8_t* pValue = nullptr;
  uint32_t uSize = 0;
  for (;;) {
    // The record is already off the queue and the manager's lock is released when the handler
    // runs, so the handler may call the manager. pValue points into the thread's scratch buffer,
    // which the next read or set on this thread overwrites; a handler must copy what it wants to
    // keep.
    const BlobDataManager::Result eResult =
        manager.popReceivedData(channel, u16WorldId, key, u16OutWorld, pValue, uSize);
    if (eResult == BlobDataManager::Result::NotFound) return;
    if (eResult == BlobDataManager::Result::Success) {
      handler(key, u16OutWorld, pValue, uSize);
    } else if (eResult == BlobDataManager::Result::Failed) {
      const int32_t iId = key.getInt();
      RW_LOG_ERROR("BlobDataManager received invalid data! Channel: ", channel.toString(), ", id: ", iId);
    }
  }
}

void BlobData::forEachReceived(const Uuid& channel, uint16_t u16WorldId, const ReceivedHandler& handler) {
  if (g_rigworkGenericDataManager != nullptr)
    forEachReceived(*g_rigworkGenericDataManager, channel, u16WorldId, handler);
}

void BlobData::forEachRequest(BlobDataManager& manager, const Uuid& channel, const RequestHandler& handler) {
  while (BlobDataPtr pRequest = manager.popRequestData(channel)) {
    const uint8_t* pValue = nullptr;
    uint32_t uSize = 0;
    if (BlobDataManager::decompress(*pRequest, pValue, uSize) == BlobDataManager::Result::Success) {
      handler(pRequest->m_key, pRequest->m_u16WorldId, pRequest->m_uOwner, pValue, uSize);
    } else {
      RW_LOG_ERROR("BlobDataManager received invalid request! Channel: ", channel.toString(),
                   ", user: ", pRequest->m_uOwner);
    }
  }
}

void BlobData::forEachRequest(const Uuid& channel, const RequestHandler& handler) {
  if (g_rigworkGenericDataManager != nullptr) forEachRequest(*g_rigworkGenericDataManager, channel, handler);
}
