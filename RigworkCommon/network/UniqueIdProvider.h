#pragma once
// Increasing 32-bit ids, one counter per id kind (controllers draw kind 5, joints kind 1). Any
// thread may draw ids.
#include <array>
#include <atomic>
#include <cstdint>

class IUniqueIdProvider {
public:
  static constexpr uint32_t kKindCount = 19;
  virtual ~IUniqueIdProvider() = default;
  // The counter's value before the call.
  virtual int32_t getNextId(uint32_t uKind) = 0;
};

// A provider with counters of its own, each starting at 1 (the game's and the temporary ones used
// while building share this behaviour).
class TempUniqueIdProvider : public IUniqueIdProvider {
public:
  TempUniqueIdProvider() {
    for (auto& counter : m_arrCounters)
      counter.store(1);
  }
  // Kind 0 from iFirstKindStart, the others from 0: a preview's objects, whose ids must never meet
  // those of real objects (0x80000000 as the start keeps them apart).
  explicit TempUniqueIdProvider(int32_t iFirstKindStart) {
    for (auto& counter : m_arrCounters)
      counter.store(0);
    m_arrCounters[0].store(iFirstKindStart);
  }
  int32_t getNextId(uint32_t uKind) override {
    return uKind < kKindCount ? m_arrCounters[uKind].fetch_add(1) : 0;
  }

private:
  std::array<std::atomic<int32_t>, kKindCount> m_arrCounters;
};

class BitStream;

// The game's provider (g_rigworkUniqueIdProvider): its counters are saved with the game.
class UniqueIdProvider : public IUniqueIdProvider {
public:
  static constexpr uint32_t kPersistedKinds[16] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18};

  UniqueIdProvider();
  ~UniqueIdProvider() override;
  UniqueIdProvider(const UniqueIdProvider&) = delete;
  UniqueIdProvider& operator=(const UniqueIdProvider&) = delete;

  int32_t getNextId(uint32_t uKind) override {
    return uKind < kKindCount ? m_arrCounters[uKind].fetch_add(1) : 0;
  }
  void writeCounters(BitStream& stream) const;
  // Reads at most 16 counters; a counter whose value is missing keeps its value.
  void readCounters(BitStream& stream);

private:
  std::array<std::atomic<int32_t>, kKindCount> m_arrCounters;
};

inline UniqueIdProvider* g_rigworkUniqueIdProvider = nullptr;
