/*
 * Keeps one byte of flags per cell in blocks of 64 and carries them to and from the world's stored
 * record. The constructor decodes the record, markVisited changes the map and sets the dirty flag,
 * and save encodes the whole map while that flag is set. Two more flags remember how the load went
 * and decide whether save may overwrite what is stored. Without a data manager the blocks live in
 * memory only.
 */
#include "terrain/Visited.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/blob/BlobDataManager.h"

namespace terrain {

namespace {

// Rounds down, where plain division rounds toward zero and would put cells -7 to 7 all in block 0.
// Here -1 gives -(8 / 8) = -1, -8 gives -(15 / 8) = -1 and -9 gives -(16 / 8) = -2.
int32_t floorDiv8(int32_t i) { return i >= 0 ? i / 8 : -((7 - i) / 8); }

BlobDataKey recordKey(uint16_t uWorldId) {
  static const Uuid s_channel = Uuid::fromString(Visited::kChannel);
  return BlobDataKey(s_channel, int32_t(uWorldId));
}

} // namespace

Visited::Visited(uint16_t uWorldId, bool bLoad) : m_uWorldId(uWorldId) {
  if (!bLoad || !g_rigworkGenericDataManager) return;
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  const BlobDataManager::Result eResult =
      g_rigworkGenericDataManager->getData(recordKey(uWorldId), pData, uSize);
  // Nothing is stored yet: the object starts empty with both load flags false, so the first save
  // may create the record.
  if (eResult == BlobDataManager::Result::NotFound) return;
  if (eResult != BlobDataManager::Result::Success) {
    RW_LOG_ERROR("GenericDataManager getData failed! (env: ", kChannel, ", id: ", uWorldId, ")");
    // The stored blocks may still be good while the map here is empty, so a save would erase them.
    // The flag is never cleared; this object does not write again.
    m_bStoredRecordUnreadable = true;
    return;
  }
  // Malformed bytes are of no use to anyone: the record starts empty and the first save replaces
  // them, so that one-time features are made once more and then never again.
  if (!decode(pData, uSize)) m_bReplaceMalformedRecord = true;
}

VisitedBlockKey Visited::blockOf(int32_t iCellX, int32_t iCellY) {
  // Block numbers are kept in 16 bits, so cells must lie between -262144 and 262143.
  return VisitedBlockKey{int16_t(floorDiv8(iCellX)), int16_t(floorDiv8(iCellY))};
}

size_t Visited::indexInBlock(int32_t iCellX, int32_t iCellY) {
  const VisitedBlockKey key = blockOf(iCellX, iCellY);
  // Gives 0 to 63, x running fastest. Cell (-1, 9) lies in block (-1, 1), at 7 + 8 * 1 = 15.
  return size_t((iCellX - 8 * key.x) + 8 * (iCellY - 8 * key.y));
}

uint8_t Visited::markVisited(int32_t iCellX, int32_t iCellY, uint8_t uBits) {
  const VisitedBlockKey key = blockOf(iCellX, iCellY);
  const size_t uIndex = indexInBlock(iCellX, iCellY);
  auto it = m_mapBlocks.find(key);
  if (it == m_mapBlocks.end()) {
    Block& block = m_mapBlocks[key];
    block.fill(0);
    block[uIndex] = uBits;
    // Dirty even when uBits is 0, since the new block itself becomes part of the record.
    m_bDirty = true;
    return 0;
  }
  const uint8_t uOld = it->second[uIndex];
  it->second[uIndex] = uint8_t(uOld | uBits);
  if (it->second[uIndex] != uOld) m_bDirty = true;
  return uOld;
}

std::vector<uint8_t> Visited::encode() const {
  std::vector<uint8_t> vecBytes;
  vecBytes.reserve(4 + m_mapBlocks.size() * 68);
  const uint32_t uCount = uint32_t(m_mapBlocks.size());
  for (int iShift = 24; iShift >= 0; iShift -= 8)
    vecBytes.push_back(uint8_t(uCount >> iShift));
  // The map is ordered by y, then x, so equal contents encode to equal bytes.
  for (const auto& [key, block] : m_mapBlocks) {
    vecBytes.push_back(uint8_t(uint16_t(key.x) >> 8));
    vecBytes.push_back(uint8_t(uint16_t(key.x)));
    vecBytes.push_back(uint8_t(uint16_t(key.y) >> 8));
    vecBytes.push_back(uint8_t(uint16_t(key.y)));
    vecBytes.insert(vecBytes.end(), block.begin(), block.end());
  }
  return vecBytes;
}

bool Visited::decode(const uint8_t* pData, size_t uSize) {
  if (!pData || uSize < 4) {
    RW_LOG_ERROR("Visited cells of world ", m_uWorldId, " are malformed: ", uSize, " bytes");
    return false;
  }
  // The size check below multiplies in 64 bits, so a huge count cannot wrap round to a match; two
  // blocks need exactly 140 bytes.
  const uint32_t uCount =
      uint32_t(pData[0]) << 24 | uint32_t(pData[1]) << 16 | uint32_t(pData[2]) << 8 | pData[3];
  // Every block takes 68 bytes, so the count is bounded by the bytes before anything is read.
  if (uint64_t(uCount) * 68 != uint64_t(uSize) - 4) {
    RW_LOG_ERROR("Visited cells of world ", m_uWorldId, " are malformed: ", uCount, " blocks in ", uSize,
                 " bytes");
    return false;
  }
  std::map<VisitedBlockKey, Block> mapBlocks;
  const uint8_t* p = pData + 4;
  for (uint32_t i = 0; i < uCount; ++i, p += 68) {
    const VisitedBlockKey key{int16_t(uint16_t(p[0] << 8 | p[1])), int16_t(uint16_t(p[2] << 8 | p[3]))};
    // A key that appears twice keeps the later block.
    Block& block = mapBlocks[key];
    std::copy(p + 4, p + 68, block.begin());
  }
  m_mapBlocks = std::move(mapBlocks);
  m_bDirty = false;
  return true;
}

void Visited::save() {
  if (!m_bDirty) return;
  if (m_bStoredRecordUnreadable) {
    RW_LOG_ERROR_ONCE("Visited cells of world ", m_uWorldId,
                      " are not saved: the stored record could not be read");
    return;
  }
  if (!g_rigworkGenericDataManager) return;
  if (m_bReplaceMalformedRecord)
    RW_LOG_ERROR("Visited cells of world ", m_uWorldId,
                 ": the malformed stored record is replaced by the cells visited since it was read");
  const std::vector<uint8_t> vecBytes = encode();
  const BlobDataManager::Result eResult = g_rigworkGenericDataManager->setRawData(
      recordKey(m_uWorldId), m_uWorldId, 3, vecBytes.data(), uint32_t(vecBytes.size()));
  // A failed write keeps the record dirty, so that the next save tries again.
  if (eResult != BlobDataManager::Result::Success) {
    RW_ASSERT_TEXT("eResult == BlobDataManager::Result::Success");
    return;
  }
  // Both flags fall only after a successful write; until then the next save tries again.
  m_bDirty = false;
  m_bReplaceMalformedRecord = false;
}

} // namespace terrain
