#pragma once
// Records in blocks of a fixed count, each at a place that stays until it is released. A record is
// put in the most recently released place, else after the last one handed out: records made one
// after another lie side by side, so that a pass over them in the order they were made reads
// memory in order, where a node-based map puts each record in an allocation of its own among
// whatever else was allocated between them. Any one thread at a time.
//
// A place is a 32-bit number (half a pointer in the tables that index the records), and the
// record's address holds as long as the place is live. Data kept beside the records (what a pass
// reads rarely, or a flag it writes) goes in arrays of the caller's indexed by place, as many as
// getPlaceCount.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

template <typename Record, size_t kPerBlock = 256> class RecordPool {
  static_assert(kPerBlock > 0 && (kPerBlock & (kPerBlock - 1)) == 0, "a power of two per block");

public:
  // The record moved into its place; the place names it until it is released or the pool cleared.
  uint32_t acquire(Record&& record) {
    uint32_t uPlace;
    if (!m_vecFree.empty()) {
      uPlace = m_vecFree.back();
      m_vecFree.pop_back();
    } else {
      if (m_vecBlocks.empty() || m_uUsedInLast == kPerBlock) {
        m_vecBlocks.push_back(std::make_unique<Record[]>(kPerBlock));
        m_uUsedInLast = 0;
      }
      uPlace = uint32_t((m_vecBlocks.size() - 1) * kPerBlock + m_uUsedInLast++);
      m_vecLive.push_back(false);
    }
    (*this)[uPlace] = std::move(record);
    m_vecLive[uPlace] = true;
    ++m_uLive;
    return uPlace;
  }
  // The record at a place handed out (live or not: the caller knows it is live).
  Record& operator[](uint32_t uPlace) { return m_vecBlocks[uPlace / kPerBlock][uPlace % kPerBlock]; }
  const Record& operator[](uint32_t uPlace) const {
    return m_vecBlocks[uPlace / kPerBlock][uPlace % kPerBlock];
  }
  bool isLive(uint32_t uPlace) const { return uPlace < m_vecLive.size() && m_vecLive[uPlace]; }
  // The record is emptied (what it holds let go at once) and its place handed out next. A place
  // that is not live is refused (false): released twice, it would be handed out twice.
  bool release(uint32_t uPlace) {
    if (!isLive(uPlace)) return false;
    (*this)[uPlace] = Record();
    m_vecLive[uPlace] = false;
    m_vecFree.push_back(uPlace);
    --m_uLive;
    return true;
  }
  size_t size() const { return m_uLive; }
  bool empty() const { return m_uLive == 0; }
  // Every place handed out so far is below this.
  size_t getPlaceCount() const { return m_vecLive.size(); }
  void clear() {
    m_vecBlocks.clear();
    m_vecFree.clear();
    m_vecLive.clear();
    m_uUsedInLast = 0;
    m_uLive = 0;
  }

private:
  std::vector<std::unique_ptr<Record[]>> m_vecBlocks;
  std::vector<uint32_t> m_vecFree;
  std::vector<bool> m_vecLive;
  size_t m_uUsedInLast = 0;
  size_t m_uLive = 0;
};
