#pragma once
// A growable array of fixed-size records that hands out indices and takes them back: a freed index
// is handed out again before the array grows, the most recently freed first. What a record holds
// and when it is freed is its user's (the creation visualisation's records).
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Record> class SlotPool {
public:
  // The most recently freed index, else a new default record's (the old record count).
  uint32_t acquire() {
    if (!m_vecFree.empty()) {
      const uint32_t uIndex = m_vecFree.back();
      m_vecFree.pop_back();
      return uIndex;
    }
    m_vecRecords.emplace_back();
    return uint32_t(m_vecRecords.size() - 1);
  }
  // Gives the index back; its record stays as it was until the index is handed out again.
  void release(uint32_t uIndex) { m_vecFree.push_back(uIndex); }

  Record& operator[](uint32_t uIndex) { return m_vecRecords[uIndex]; }
  const Record& operator[](uint32_t uIndex) const { return m_vecRecords[uIndex]; }
  size_t size() const { return m_vecRecords.size(); }
  size_t freeCount() const { return m_vecFree.size(); }

private:
  std::vector<Record> m_vecRecords;
  std::vector<uint32_t> m_vecFree;
};
