/*
 * Copies decal records behind those already held, in one block allocated at construction.
 */
#include "renderer/TerrainAssetInstanceBuffer.h"

#include <algorithm>

namespace terrain {

TerrainAssetInstanceBuffer::TerrainAssetInstanceBuffer()
    : m_pInstances(std::make_unique<std::array<TerrainDecalRecord, kCapacity>>()) {}

uint32_t TerrainAssetInstanceBuffer::append(const TerrainDecalRecord* pRecords, uint32_t uCount) {
  // With 1,000 held and 50 offered, 24 are taken; a full buffer takes none.
  const uint32_t uTaken = std::min(uCount, getFreeSpace());
  std::copy(pRecords, pRecords + uTaken, m_pInstances->begin() + m_uCount);
  m_uCount += uTaken;
  return uTaken;
}

} // namespace terrain
