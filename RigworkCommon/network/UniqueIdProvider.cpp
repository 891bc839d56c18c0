/*
 * Carries the id counters to and from a save as a count followed by 16 values in the order of
 * kPersistedKinds, so that order is part of the format.
 */
#include "network/UniqueIdProvider.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"

UniqueIdProvider::UniqueIdProvider() {
  for (auto& counter : m_arrCounters)
    counter.store(0);
  RW_ASSERT(g_rigworkUniqueIdProvider == nullptr);
  g_rigworkUniqueIdProvider = this;
  for (auto& counter : m_arrCounters)
    counter.store(1);
}

UniqueIdProvider::~UniqueIdProvider() {
  if (g_rigworkUniqueIdProvider == this) g_rigworkUniqueIdProvider = nullptr;
}

void UniqueIdProvider::writeCounters(BitStream& stream) const {
  // Kinds 3, 4 and 13 are not in the table and are not saved.
  stream.Write(uint32_t(16));
  for (uint32_t uKind : kPersistedKinds)
    stream.Write(uint32_t(m_arrCounters[uKind].load()));
}

void UniqueIdProvider::readCounters(BitStream& stream) {
  uint32_t uCount = 0;
  bool bSuccess = stream.Read(uCount);
  RW_ASSERT(bSuccess);
  if (!bSuccess) return;
  // A larger stored count is cut to 16, which keeps the index inside the table.
  const uint32_t uTake = uCount < 16 ? uCount : 16;
  for (uint32_t i = 0; i < uTake; ++i) {
    uint32_t uValue = 0;
    bSuccess = stream.Read(uValue);
    RW_ASSERT(bSuccess);
    if (!bSuccess) return;
    // The position in the stream is not the kind: the value at index 3 goes to kind 5.
    m_arrCounters[kPersistedKinds[i]].store(int32_t(uValue));
  }
}
