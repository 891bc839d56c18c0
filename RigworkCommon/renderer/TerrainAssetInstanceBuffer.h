#pragma once
// The terrain asset instances the current view draws: the ground decals of the drawn terrain's
// visible batches, at most 1024 per view. The render state manager owns the one buffer; the view
// empties it before its collection and each drawn terrain appends to it.
//
// Main thread (the thread that renders).
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>

namespace terrain {

// One ground decal as the decal renderer draws it.
struct TerrainDecalRecord {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
  uint32_t uDecalIndex = 0;
  uint32_t uColor = 0;
  int32_t iLayer = 0;
};

class TerrainAssetInstanceBuffer {
public:
  static constexpr uint32_t kCapacity = 1024;

  TerrainAssetInstanceBuffer();

  uint32_t getCount() const { return m_uCount; }
  uint32_t getFreeSpace() const { return kCapacity - m_uCount; }
  const TerrainDecalRecord& at(uint32_t uIndex) const { return (*m_pInstances)[uIndex]; }
  const TerrainDecalRecord* data() const { return m_pInstances->data(); }

  // Appends as many of the records as there is room for; the number appended.
  uint32_t append(const TerrainDecalRecord* pRecords, uint32_t uCount);
  void clear() { m_uCount = 0; }

private:
  std::unique_ptr<std::array<TerrainDecalRecord, kCapacity>> m_pInstances;
  uint32_t m_uCount = 0;
};

} // namespace terrain
