// The record pool under runs of acquisitions and releases: every live record keeps its place and
// its value whatever came and went after it, a released record lets go of what it held at once,
// and records made one after another lie side by side; a place that is not live is refused.
#include "core/memory/RecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace record_pool_test {

namespace {

struct Held {
  std::shared_ptr<int> pValue;
  int iTag = 0;
};

TEST(RecordPool, LiveRecordsKeepTheirPlacesAndReleasedOnesLetGoAtOnce) {
  struct Case {
    const char* szName;
    int iSteps;
    unsigned uReleaseOneIn; // of every this many steps one releases a live record (0: none)
  };
  const Case arrCases[] = {
      {"only acquisitions, over several blocks", 700, 0},
      {"few releases", 3000, 5},
      {"as many releases as acquisitions", 3000, 2},
  };
  for (const Case& c : arrCases) {
    std::mt19937 random(3);
    RecordPool<Held, 64> pool;
    struct Live {
      Held* pAddress; // where the record was when it was made
      std::weak_ptr<int> wpValue;
    };
    std::map<uint32_t, Live> mapLive; // place -> what it holds
    std::vector<std::weak_ptr<int>> vecReleased;
    std::optional<uint32_t> oLastReleased;
    for (int iStep = 0; iStep < c.iSteps; ++iStep) {
      if (c.uReleaseOneIn != 0 && !mapLive.empty() && random() % c.uReleaseOneIn == 0) {
        auto it = std::next(mapLive.begin(), std::ptrdiff_t(random() % mapLive.size()));
        ASSERT_TRUE(pool.release(it->first)) << c.szName << " step " << iStep;
        ASSERT_TRUE(it->second.wpValue.expired()) << c.szName << " step " << iStep;
        EXPECT_FALSE(pool.isLive(it->first)) << c.szName << " step " << iStep;
        oLastReleased = it->first;
        vecReleased.push_back(it->second.wpValue);
        mapLive.erase(it);
        continue;
      }
      Held record{std::make_shared<int>(iStep), iStep};
      const std::weak_ptr<int> wpValue = record.pValue;
      const uint32_t uPlace = pool.acquire(std::move(record));
      if (oLastReleased) {
        EXPECT_EQ(uPlace, *oLastReleased) << c.szName << ": the freed place first";
      }
      oLastReleased.reset();
      ASSERT_EQ(mapLive.count(uPlace), 0u) << c.szName << ": a live place handed out twice";
      ASSERT_LT(uPlace, pool.getPlaceCount()) << c.szName;
      ASSERT_TRUE(pool.isLive(uPlace)) << c.szName;
      mapLive[uPlace] = Live{&pool[uPlace], wpValue};
      ASSERT_FALSE(wpValue.expired()) << c.szName;
    }
    ASSERT_EQ(pool.size(), mapLive.size()) << c.szName;
    for (const auto& [uPlace, live] : mapLive) {
      const std::shared_ptr<int> pValue = live.wpValue.lock();
      ASSERT_NE(pValue, nullptr) << c.szName;
      EXPECT_EQ(&pool[uPlace], live.pAddress) << c.szName << ": a live record does not move";
      EXPECT_EQ(pool[uPlace].pValue, pValue) << c.szName;
      EXPECT_EQ(pool[uPlace].iTag, *pValue) << c.szName;
    }
    for (const std::weak_ptr<int>& wpValue : vecReleased)
      EXPECT_TRUE(wpValue.expired()) << c.szName;
    pool.clear();
    for (const auto& [uPlace, live] : mapLive)
      EXPECT_TRUE(live.wpValue.expired()) << c.szName << ": the pool cleared lets go of everything";
  }
}

TEST(RecordPool, RecordsMadeOneAfterAnotherLieSideBySide) {
  RecordPool<Held, 16> pool;
  std::vector<Held*> vecPlaces;
  for (int i = 0; i < 40; ++i)
    vecPlaces.push_back(&pool[pool.acquire(Held{nullptr, i})]);
  for (size_t i = 1; i < vecPlaces.size(); ++i)
    if (i % 16 != 0) {
      EXPECT_EQ(vecPlaces[i], vecPlaces[i - 1] + 1) << "record " << i;
    }
}

// A place released twice, or never handed out, is refused and changes nothing: released twice it
// would sit twice among the free places and be handed out to two records.
TEST(RecordPool, APlaceThatIsNotLiveIsRefused) {
  struct Case {
    const char* szName;
    bool bReleasedBefore; // the place was live and released once already
    uint32_t uPlace;
  };
  const Case arrCases[] = {
      {"released twice", true, 1},
      {"past every place handed out", false, 7},
      {"far past them", false, ~0u},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    RecordPool<Held, 4> pool;
    for (int i = 0; i < 3; ++i)
      pool.acquire(Held{std::make_shared<int>(i), i});
    if (c.bReleasedBefore) {
      ASSERT_TRUE(pool.release(c.uPlace));
    }
    const size_t uLive = pool.size();
    EXPECT_FALSE(pool.isLive(c.uPlace));
    EXPECT_FALSE(pool.release(c.uPlace));
    EXPECT_EQ(pool.size(), uLive);
    // Every record made after it has a place of its own.
    std::map<uint32_t, int> mapTaken;
    for (uint32_t uPlace = 0; uPlace < pool.getPlaceCount(); ++uPlace)
      if (pool.isLive(uPlace)) mapTaken[uPlace] = pool[uPlace].iTag;
    for (int i = 10; i < 16; ++i) {
      const uint32_t uPlace = pool.acquire(Held{nullptr, i});
      ASSERT_EQ(mapTaken.count(uPlace), 0u) << "place " << uPlace << " handed out twice";
      mapTaken[uPlace] = i;
    }
    for (const auto& [uPlace, iTag] : mapTaken)
      EXPECT_EQ(pool[uPlace].iTag, iTag) << "place " << uPlace;
  }
}

} // namespace

} // namespace record_pool_test
