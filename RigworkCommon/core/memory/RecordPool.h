#pragma once
// Records in blocks of a fixed count, each at a place that stays until it is released. A record is
// put in the most recently released place, else after the last one handed out: records made one
// after another lie side by side, so that a pass over them in the order they were made reads
// memory in order, where a node-based map puts each record in an allocation of its own among
// whatever else was allocated between them. Any one thread at a time.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <typename Record, size_t kPerBlock = 256> class RecordPool {
public:
  // The record moved into its place; the pointer holds until it is released or the pool cleared.
  Record* acquire(Record&& record) {
    Record* pPlace;
    if (!m_vecFree.empty()) {
      pPlace = m_vecFree.back();
      m_vecFree.pop_back();
    } else {
      if (m_vecBlocks.empty() || m_uUsedInLast == kPerBlock) {
        m_vecBlocks.push_back(std::make_unique<Record[]>(kPerBlock));
        m_uUsedInLast = 0;
      }
      pPlace = &m_vecBlocks.back()[m_uUsedInLast++];
    }
    *pPlace = std::move(record);
    ++m_uLive;
    return pPlace;
  }
  // The record is emptied (what it holds let go at once) and its place handed out next.
  void release(Record* pRecord) {
    *pRecord = Record();
    m_vecFree.push_back(pRecord);
    --m_uLive;
  }
  size_t size() const { return m_uLive; }
  bool empty() const { return m_uLive == 0; }
  void clear() {
    m_vecBlocks.clear();
    m_vecFree.clear();
    m_uUsedInLast = 0;
    m_uLive = 0;
  }

private:
  std::vector<std::unique_ptr<Record[]>> m_vecBlocks;
  std::vector<Record*> m_vecFree;
  size_t m_uUsedInLast = 0;
  size_t m_uLive = 0;
};
