#pragma once
// A table from 32-bit ids to small values held in one flat array (open addressing, linear probing):
// a look-up hashes the id with one multiplication and mostly reads one cache line, where a node-based
// hash map reads a bucket and then one or two nodes elsewhere. For the per-change look-ups of the
// records that large creations and their replication make every tick.
//
// Every id can be stored (~0u included, which the array uses to mark a free slot and is kept beside
// it). A pointer from find or tryEmplace holds until the next insertion or erasure. Any one thread
// at a time; iteration order is the array's, not the ids'.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename Value> class IdTable {
public:
  Value* find(uint32_t uId) {
    if (uId == kFree) return m_bHasFreeId ? &m_freeIdValue : nullptr;
    if (m_vecSlots.empty()) return nullptr;
    for (size_t i = home(uId);; i = (i + 1) & m_uMask) {
      Slot& slot = m_vecSlots[i];
      if (slot.uId == uId) return &slot.value;
      if (slot.uId == kFree) return nullptr;
    }
  }
  const Value* find(uint32_t uId) const { return const_cast<IdTable*>(this)->find(uId); }
  // How many slots past its home a look-up of the id reads (0: its home), for the checks of how
  // ids of a pattern spread; 0 for an id not there.
  size_t probeDistance(uint32_t uId) const {
    if (uId == kFree || m_vecSlots.empty()) return 0;
    size_t uDistance = 0;
    for (size_t i = home(uId); m_vecSlots[i].uId != uId; i = (i + 1) & m_uMask, ++uDistance)
      if (m_vecSlots[i].uId == kFree) return 0;
    return uDistance;
  }
  bool contains(uint32_t uId) const { return find(uId) != nullptr; }
  // Asks for the cache line where a look-up of the id starts: a pass that knows the ids it looks
  // up a few steps ahead overlaps the misses of a table larger than the caches.
  void prefetch(uint32_t uId) const {
    if (!m_vecSlots.empty()) __builtin_prefetch(&m_vecSlots[home(uId)]);
  }

  // The value under the id, made from value when the id was not there (second: true then).
  std::pair<Value*, bool> tryEmplace(uint32_t uId, const Value& value) {
    if (uId == kFree) {
      if (m_bHasFreeId) return {&m_freeIdValue, false};
      m_bHasFreeId = true;
      m_freeIdValue = value;
      return {&m_freeIdValue, true};
    }
    // At most half full: a miss ends at a free slot within a few steps.
    if ((m_uUsed + 1) * 2 > m_vecSlots.size()) grow();
    for (size_t i = home(uId);; i = (i + 1) & m_uMask) {
      Slot& slot = m_vecSlots[i];
      if (slot.uId == uId) return {&slot.value, false};
      if (slot.uId == kFree) {
        slot.uId = uId;
        slot.value = value;
        ++m_uUsed;
        return {&slot.value, true};
      }
    }
  }
  // Sets the value under the id, adding the id when it is not there.
  void set(uint32_t uId, const Value& value) {
    auto [pValue, bAdded] = tryEmplace(uId, value);
    if (!bAdded) *pValue = value;
  }

  // False when the id was not there.
  bool erase(uint32_t uId) {
    if (uId == kFree) return std::exchange(m_bHasFreeId, false);
    if (m_vecSlots.empty()) return false;
    size_t i = home(uId);
    while (m_vecSlots[i].uId != uId) {
      if (m_vecSlots[i].uId == kFree) return false;
      i = (i + 1) & m_uMask;
    }
    // The entries after it in its run move back into the gap when their home allows it, so that
    // every entry stays reachable from its home without markers of erased entries.
    for (size_t j = (i + 1) & m_uMask;; j = (j + 1) & m_uMask) {
      if (m_vecSlots[j].uId == kFree) break;
      const size_t uHome = home(m_vecSlots[j].uId);
      // j's entry may fill the gap at i unless its home lies after i, up to j, along the run.
      const bool bStays = i <= j ? (i < uHome && uHome <= j) : (i < uHome || uHome <= j);
      if (bStays) continue;
      m_vecSlots[i] = m_vecSlots[j];
      i = j;
    }
    m_vecSlots[i].uId = kFree;
    --m_uUsed;
    return true;
  }

  size_t size() const { return m_uUsed + (m_bHasFreeId ? 1 : 0); }
  bool empty() const { return size() == 0; }
  void clear() {
    m_vecSlots.clear();
    m_uMask = 0;
    m_uBlockShift = 63;
    m_uUsed = 0;
    m_bHasFreeId = false;
  }
  // Room for n ids without growing.
  void reserve(size_t n) {
    while (m_vecSlots.size() < n * 2)
      grow();
  }

  // Each id with its value, in the array's order.
  template <class Fn> void forEach(Fn&& fn) const {
    for (const Slot& slot : m_vecSlots)
      if (slot.uId != kFree) fn(slot.uId, slot.value);
    if (m_bHasFreeId) fn(kFree, m_freeIdValue);
  }

private:
  static constexpr uint32_t kFree = ~0u;
  struct Slot {
    uint32_t uId = kFree;
    Value value{};
  };
  // Ids are mostly handed out in sequence, and a pass over a creation's records meets them in
  // sequence: each run of 16 ids keeps to 16 neighbouring slots, so that such a pass reads the
  // array in order, and the multiplication spreads the runs over the array (ids of a pattern, such
  // as every 16th, land apart too). The run's block is the product's top bits: its middle bits
  // are not spread evenly, and from a few hundred thousand ids on most runs met another run's
  // block and were looked up 20 slots past their home.
  size_t home(uint32_t uId) const {
    const uint64_t uBlock = (uint64_t(uId >> 4) * 0x9E3779B97F4A7C15ull) >> m_uBlockShift;
    return size_t((uBlock << 4) | (uId & 15)) & m_uMask;
  }
  void grow() {
    std::vector<Slot> vecOld;
    vecOld.swap(m_vecSlots);
    const size_t uSize = vecOld.empty() ? 16 : vecOld.size() * 2;
    m_vecSlots.assign(uSize, Slot());
    m_uMask = uSize - 1;
    // As many top bits as the array has blocks of 16 (one bit for a single block, which the mask
    // takes off).
    unsigned uBits = 0;
    while ((size_t(16) << uBits) < uSize)
      ++uBits;
    m_uBlockShift = 64 - std::max(uBits, 1u);
    for (const Slot& slot : vecOld)
      if (slot.uId != kFree)
        for (size_t i = home(slot.uId);; i = (i + 1) & m_uMask)
          if (m_vecSlots[i].uId == kFree) {
            m_vecSlots[i] = slot;
            break;
          }
  }

  std::vector<Slot> m_vecSlots;
  size_t m_uMask = 0;
  unsigned m_uBlockShift = 63;
  size_t m_uUsed = 0;
  bool m_bHasFreeId = false;
  Value m_freeIdValue{};
};
