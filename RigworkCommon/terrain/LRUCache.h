#pragma once
// A least-recently-used cache of fixed capacity over a hash map and a recency list. Not locked:
// one owner uses it from one thread at a time.
#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

#include "core/Assert.h"

namespace terrain {

template <typename Key, typename Value, typename Hash = std::hash<Key>> class LRUCache {
public:
  explicit LRUCache(size_t uCapacity) : m_uCapacity(uCapacity) {}

  // Replaces an entry of the same key, makes the entry the most recent and drops the least
  // recent entries while the count exceeds the capacity.
  void put(const Key& key, Value value) {
    auto it = m_map.find(key);
    if (it != m_map.end()) {
      m_list.erase(it->second);
      m_map.erase(it);
    }
    m_list.emplace_front(key, std::move(value));
    m_map.emplace(key, m_list.begin());
    while (m_map.size() > m_uCapacity) {
      m_map.erase(m_list.back().first);
      m_list.pop_back();
    }
  }

  // The entry, marked most recent; valid until it is dropped or replaced. The key must exist.
  Value& get(const Key& key) {
    auto it = m_map.find(key);
    if (it == m_map.end()) {
      RW_ASSERT_TEXT("exist( key )");
      put(key, Value{});
      it = m_map.find(key);
    }
    m_list.splice(m_list.begin(), m_list, it->second);
    return it->second->second;
  }

  bool exist(const Key& key) const { return m_map.find(key) != m_map.end(); }
  size_t size() const { return m_map.size(); }
  size_t capacity() const { return m_uCapacity; }
  void clear() {
    m_map.clear();
    m_list.clear();
  }

private:
  using Entry = std::pair<Key, Value>;
  size_t m_uCapacity;
  std::list<Entry> m_list;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_map;
};

} // namespace terrain
