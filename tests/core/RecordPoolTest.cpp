// The record pool under runs of acquisitions and releases: every live record keeps its place and
// its value whatever came and went after it, a released record lets go of what it held at once,
// and records made one after another lie side by side.
#include "core/memory/RecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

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
    std::map<Held*, std::weak_ptr<int>> mapLive; // place -> what it holds
    std::vector<std::weak_ptr<int>> vecReleased;
    Held* pLastReleased = nullptr;
    for (int iStep = 0; iStep < c.iSteps; ++iStep) {
      if (c.uReleaseOneIn != 0 && !mapLive.empty() && random() % c.uReleaseOneIn == 0) {
        auto it = std::next(mapLive.begin(), std::ptrdiff_t(random() % mapLive.size()));
        pool.release(it->first);
        ASSERT_TRUE(it->second.expired()) << c.szName << " step " << iStep;
        pLastReleased = it->first;
        vecReleased.push_back(it->second);
        mapLive.erase(it);
        continue;
      }
      Held record{std::make_shared<int>(iStep), iStep};
      const std::weak_ptr<int> wpValue = record.pValue;
      Held* pPlace = pool.acquire(std::move(record));
      if (pLastReleased) {
        EXPECT_EQ(pPlace, pLastReleased) << c.szName << ": the freed place first";
      }
      pLastReleased = nullptr;
      ASSERT_EQ(mapLive.count(pPlace), 0u) << c.szName << ": a live place handed out twice";
      mapLive[pPlace] = wpValue;
      ASSERT_FALSE(wpValue.expired()) << c.szName;
    }
    ASSERT_EQ(pool.size(), mapLive.size()) << c.szName;
    for (const auto& [pPlace, wpValue] : mapLive) {
      const std::shared_ptr<int> pValue = wpValue.lock();
      ASSERT_NE(pValue, nullptr) << c.szName;
      EXPECT_EQ(pPlace->pValue, pValue) << c.szName;
      EXPECT_EQ(pPlace->iTag, *pValue) << c.szName;
    }
    for (const std::weak_ptr<int>& wpValue : vecReleased)
      EXPECT_TRUE(wpValue.expired()) << c.szName;
    pool.clear();
    for (const auto& [pPlace, wpValue] : mapLive)
      EXPECT_TRUE(wpValue.expired()) << c.szName << ": the pool cleared lets go of everything";
  }
}

TEST(RecordPool, RecordsMadeOneAfterAnotherLieSideBySide) {
  RecordPool<Held, 16> pool;
  std::vector<Held*> vecPlaces;
  for (int i = 0; i < 40; ++i)
    vecPlaces.push_back(pool.acquire(Held{nullptr, i}));
  for (size_t i = 1; i < vecPlaces.size(); ++i)
    if (i % 16 != 0) {
      EXPECT_EQ(vecPlaces[i], vecPlaces[i - 1] + 1) << "record " << i;
    }
}

} // namespace
