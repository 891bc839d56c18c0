// The flat id table against a node-based map under long runs of insertions and erasures: every id
// stays findable with its value whatever was erased before it in its run, the id that marks free
// slots included.
#include "core/memory/IdTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace id_table_test {

namespace {

// Every id of the reference is found with its value, and no other id of the pool.
void expectSame(const IdTable<int32_t>& table, const std::unordered_map<uint32_t, int32_t>& reference,
                const std::vector<uint32_t>& vecPool, const char* szCase) {
  ASSERT_EQ(table.size(), reference.size()) << szCase;
  for (uint32_t uId : vecPool) {
    const int32_t* pValue = table.find(uId);
    auto it = reference.find(uId);
    if (it == reference.end()) {
      EXPECT_EQ(pValue, nullptr) << szCase << " id " << uId;
    } else {
      ASSERT_NE(pValue, nullptr) << szCase << " id " << uId;
      EXPECT_EQ(*pValue, it->second) << szCase << " id " << uId;
    }
  }
  size_t uVisited = 0;
  table.forEach([&](uint32_t uId, int32_t iValue) {
    ++uVisited;
    auto it = reference.find(uId);
    ASSERT_NE(it, reference.end()) << szCase << " id " << uId;
    EXPECT_EQ(iValue, it->second) << szCase;
  });
  EXPECT_EQ(uVisited, reference.size()) << szCase;
}

TEST(IdTable, MatchesAMapUnderInsertionsAndErasures) {
  struct Case {
    const char* szName;
    std::vector<uint32_t> vecPool; // the ids the operations draw from
  };
  std::vector<uint32_t> vecSequence, vecStrided, vecWide, vecFew;
  for (uint32_t u = 0; u < 600; ++u) {
    vecSequence.push_back(1000 + u);
    vecStrided.push_back(u * 4096); // ids that share their low bits
    vecWide.push_back(u * 2654435761u);
  }
  // Random ids collide in their home slots (ids in sequence are spread apart): long runs, which
  // erasures must close up, also across the array's end in a small table.
  std::mt19937 pick(11);
  for (uint32_t u = 0; u < 40; ++u)
    vecFew.push_back(uint32_t(pick()));
  vecSequence.push_back(~0u);
  vecWide.push_back(~0u - 1);
  vecWide.push_back(~0u);
  const Case arrCases[] = {
      {"ids in sequence, and the free marker", vecSequence},
      {"ids sharing their low bits", vecStrided},
      {"ids over the whole range", vecWide},
      {"a small table of random ids", vecFew},
  };
  for (const Case& c : arrCases) {
    std::mt19937 random(7);
    IdTable<int32_t> table;
    std::unordered_map<uint32_t, int32_t> reference;
    for (int iStep = 0; iStep < 20000; ++iStep) {
      const uint32_t uId = c.vecPool[random() % c.vecPool.size()];
      // Erasures a little rarer than insertions: the table fills, grows and keeps long runs.
      switch (random() % 5) {
      case 0:
      case 1: {
        const auto [pValue, bAdded] = table.tryEmplace(uId, iStep);
        const auto [it, bRefAdded] = reference.try_emplace(uId, iStep);
        ASSERT_EQ(bAdded, bRefAdded) << c.szName;
        ASSERT_EQ(*pValue, it->second) << c.szName;
        break;
      }
      case 2:
        table.set(uId, -iStep);
        reference[uId] = -iStep;
        break;
      default:
        ASSERT_EQ(table.erase(uId), reference.erase(uId) == 1) << c.szName << " id " << uId;
      }
      if (iStep % 997 == 0) expectSame(table, reference, c.vecPool, c.szName);
    }
    expectSame(table, reference, c.vecPool, c.szName);
    // Emptied one id at a time, the table finds none of them.
    for (uint32_t uId : c.vecPool) {
      table.erase(uId);
      reference.erase(uId);
    }
    expectSame(table, reference, c.vecPool, c.szName);
    EXPECT_TRUE(table.empty()) << c.szName;
  }
}

// Seven ids in the smallest table (sixteen slots): runs collide and wrap round the array's end in
// many of the draws; erasing any one of them leaves the other six findable.
TEST(IdTable, EraseInAFullSmallTableKeepsTheOthers) {
  std::mt19937 random(3);
  for (int iDraw = 0; iDraw < 2000; ++iDraw) {
    std::vector<uint32_t> vecIds;
    for (int i = 0; i < 7; ++i)
      vecIds.push_back(uint32_t(random() % 100000));
    for (size_t uErased = 0; uErased < vecIds.size(); ++uErased) {
      IdTable<int32_t> table;
      std::unordered_map<uint32_t, int32_t> reference;
      for (size_t i = 0; i < vecIds.size(); ++i) {
        table.tryEmplace(vecIds[i], int32_t(i));
        reference.try_emplace(vecIds[i], int32_t(i));
      }
      table.erase(vecIds[uErased]);
      reference.erase(vecIds[uErased]);
      expectSame(table, reference, vecIds, "seven ids");
      if (HasFailure()) return;
    }
  }
}

TEST(IdTable, ClearForgetsEveryIdAndTheTableFillsAgain) {
  IdTable<int32_t> table;
  for (uint32_t u = 0; u < 100; ++u)
    table.set(u, int32_t(u));
  table.set(~0u, 5);
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find(3), nullptr);
  EXPECT_EQ(table.find(~0u), nullptr);
  EXPECT_TRUE(table.tryEmplace(3, 9).second);
  EXPECT_EQ(*table.find(3), 9);
}

// Ids as a world hands them out (runs of a creation's shapes between other objects' ids, in
// sequence) reach their slot from their home within a run of 16 at every size, so a look-up reads
// the line it asked for ahead. At 400,000 ids most runs once met another's block and were found
// about 20 slots on.
TEST(IdTable, IdsInSequenceAreFoundNearTheirHomeAtEverySize) {
  struct Case {
    const char* szName;
    uint32_t uCount;
    uint32_t uRun;  // ids in sequence, then
    uint32_t uSkip; // as many taken by other objects
    uint32_t uFirst;
  };
  const Case arrCases[] = {
      {"10,000 shapes, 100 to a body", 10000, 100, 1, 100},
      {"100,000 shapes, 100 to a body", 100000, 100, 1, 100},
      {"400,000 shapes, 100 to a body", 400000, 100, 1, 100},
      {"1,000,000 ids in one run", 1000000, 1000000, 0, 1},
      {"400,000 ids, every other", 400000, 1, 1, 7},
      {"400,000 ids from high up", 400000, 4096, 16, 0xF0000000u},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    IdTable<int32_t> table;
    std::vector<uint32_t> vecIds;
    for (uint32_t uId = c.uFirst; vecIds.size() < c.uCount; uId += c.uSkip)
      for (uint32_t i = 0; i < c.uRun && vecIds.size() < c.uCount; ++i)
        vecIds.push_back(uId++);
    for (uint32_t uId : vecIds)
      table.set(uId, int32_t(uId & 0x7FFFFFFF));
    size_t uTotal = 0, uFar = 0, uMax = 0;
    for (uint32_t uId : vecIds) {
      const size_t uDistance = table.probeDistance(uId);
      uTotal += uDistance;
      uMax = std::max(uMax, uDistance);
      if (uDistance >= 16) ++uFar;
    }
    EXPECT_LT(double(uTotal) / double(vecIds.size()), 0.5) << "slots past the home on average";
    EXPECT_LT(double(uFar) / double(vecIds.size()), 0.01) << "a run or more past the home";
    ASSERT_NE(table.find(vecIds.back()), nullptr);
    EXPECT_EQ(*table.find(vecIds.back()), int32_t(vecIds.back() & 0x7FFFFFFF));
  }
}

} // namespace

} // namespace id_table_test
