/*
 * Writes and reads paint effect records, tests whether their box is bounded, and hooks both a
 * content check and a rate check into the message manager for its Paint messages. The content
 * check runs through isRecordBounded, then read, then isBoxBounded, which puffCount also asks
 * before it does arithmetic on a box. The rate check keeps its state in one SenderBudget that the
 * registered callback owns.
 */
#include "network/PaintEffectRecord.h"

#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

namespace PaintEffectRecord {

namespace {

// Each sender's records as a bucket of kBudgetBurst, filled at kBudgetPerSecond. A sender's first
// dropped record of a flood is logged; the flood ends once its bucket is full again.
class SenderBudget {
public:
  explicit SenderBudget(std::function<double()> fnNow) : m_fnNow(std::move(fnNow)) {}

  // Refills lazily: no timer runs, the elapsed time is turned into tokens when the sender's next
  // record arrives. With 24 records at once the bucket is empty; half a second later 0.5 * 8 gives
  // 4 more.
  bool take(uint64_t uSender) {
    const double fNow = m_fnNow();
    auto [it, bNew] = m_mapSenders.try_emplace(uSender, Sender{kBudgetBurst, fNow, false});
    Sender& sender = it->second;
    if (!bNew) {
      // The inner max keeps a clock that steps back from taking tokens away; the min stops a long
      // silence from saving up more than one burst.
      sender.fTokens =
          std::min(kBudgetBurst, sender.fTokens + std::max(0.0, fNow - sender.fAt) * kBudgetPerSecond);
      sender.fAt = fNow;
      if (sender.fTokens >= kBudgetBurst) sender.bFlooding = false;
    }
    if (sender.fTokens >= 1.0) {
      sender.fTokens -= 1.0;
      return true;
    }
    if (!sender.bFlooding) {
      RW_LOG_WARNING("Client ", uSender, " sent paint effects past its budget of ", kBudgetPerSecond,
                     " a second; the rest are dropped");
      sender.bFlooding = true;
    }
    return false;
  }

private:
  struct Sender {
    double fTokens;
    double fAt;
    bool bFlooding;
  };
  std::function<double()> m_fnNow;
  std::map<uint64_t, Sender> m_mapSenders;
};

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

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
    // Widened first, because the absolute value of the lowest int32_t does not fit in 32 bits.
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

// Integer halving with a floor of two: 1 cell gives 2 puffs, 5 give 3, 64 give 33.
int32_t puffsAlong(int32_t iCells) { return std::max(2, iCells / 2 + 1); }

int64_t puffCount(const Vec3i& low, const Vec3i& high) {
  // Has to come before the subtraction, which wild corners could overflow.
  if (!isBoxBounded(low, high)) return 0;
  const Vec3i extent = high - low;
  return int64_t(puffsAlong(extent.x)) * puffsAlong(extent.y) * puffsAlong(extent.z);
}

void registerSenderCheck(MessageManager& messages, std::function<double()> fnNow) {
  messages.registerSenderCheck(MessageManager::Paint,
                               [](uint64_t, BitStream& payload) { return isRecordBounded(payload); });
  // Shared, since std::function copies its callable: every copy then draws on the same buckets.
  auto pBudget = std::make_shared<SenderBudget>(fnNow ? std::move(fnNow) : steadySeconds);
  messages.registerSenderBudget(MessageManager::Paint,
                                [pBudget](uint64_t uSender) { return pBudget->take(uSender); });
}

} // namespace PaintEffectRecord
