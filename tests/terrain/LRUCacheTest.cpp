/*
 * Pins the eviction order of LRUCache: get and put both make their key the most recent, and a put
 * beyond the capacity drops the key left alone longest. A get of an absent key must raise an
 * assert and answer with 0.
 */
#include <gtest/gtest.h>
#include <string>

#include "support/AssertCapture.h"
#include "terrain/LRUCache.h"

namespace lru_cache_test {

namespace {

TEST(LRUCache, DropsTheLeastRecentlyUsedBeyondCapacity) {
  terrain::LRUCache<int, std::string> cache(3);
  cache.put(1, "a");
  cache.put(2, "b");
  cache.put(3, "c");
  EXPECT_EQ(cache.get(1), "a"); // 1 becomes the most recent; 2 is now the oldest
  cache.put(4, "d");
  EXPECT_FALSE(cache.exist(2));
  EXPECT_TRUE(cache.exist(1));
  EXPECT_TRUE(cache.exist(3));
  EXPECT_TRUE(cache.exist(4));
  EXPECT_EQ(cache.size(), 3u);
}

TEST(LRUCache, PutReplacesAndRefreshesTheSameKey) {
  terrain::LRUCache<int, std::string> cache(2);
  cache.put(1, "a");
  cache.put(2, "b");
  cache.put(1, "z"); // replaced and most recent
  // Had the second put of 1 not refreshed it, this would drop 1 instead of 2.
  cache.put(3, "c");
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_FALSE(cache.exist(2));
  EXPECT_EQ(cache.get(1), "z");
}

TEST(LRUCache, GetOfAMissingKeyIsReported) {
  AssertCapture asserts;
  terrain::LRUCache<int, int> cache(2);
  cache.put(1, 5);
  EXPECT_EQ(cache.get(7), 0);
  EXPECT_TRUE(asserts.saw("exist( key )"));
  EXPECT_EQ(cache.get(1), 5);
}

} // namespace

} // namespace lru_cache_test
