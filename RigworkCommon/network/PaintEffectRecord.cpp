#include "network/PaintEffectRecord.h"

#include "core/MessageManager.h"
#include "core/io/BitStream.h"

#include <cstdlib>

namespace PaintEffectRecord {

void write(BitStream& stream, int32_t iBodyId, const Vec3i& low, const Vec3i& high, uint32_t uColor) {
  stream.Write<int32_t>(iBodyId);
  stream.Write<Vec3i>(low);
  stream.Write<Vec3i>(high);
  stream.Write<uint32_t>(uColor);
}

bool read(BitStream& stream, int32_t& iBodyId, Vec3i& low, Vec3i& high, uint32_t& uColor) {
  return stream.Read<int32_t>(iBodyId) && stream.Read<Vec3i>(low) && stream.Read<Vec3i>(high) &&
         stream.Read<uint32_t>(uColor);
}

bool isBoxBounded(const Vec3i& low, const Vec3i& high) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int64_t(low[i])) > kMaxCorner || std::abs(int64_t(high[i])) > kMaxCorner) return false;
    if (std::abs(int64_t(high[i]) - int64_t(low[i])) > kMaxCells) return false;
  }
  return true;
}

bool isRecordBounded(BitStream& payload) {
  int32_t iBodyId = 0;
  Vec3i low, high;
  uint32_t uColor = 0;
  return payload.GetNumberOfBitsUsed() == kBits && read(payload, iBodyId, low, high, uColor) &&
         isBoxBounded(low, high);
}

void registerSenderCheck(MessageManager& messages) {
  messages.registerSenderCheck(MessageManager::Paint,
                               [](uint64_t, BitStream& payload) { return isRecordBounded(payload); });
}

} // namespace PaintEffectRecord
