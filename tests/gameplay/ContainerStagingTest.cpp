// What a transaction starts from: the containers as they are now, whatever happened since the last
// one (a commit, a failure, an abort, a change made outside any transaction, new gates, a container
// made again under the same id), and a moved item is never lost or doubled on the way.
#include "gameplay/ContainerManager2.h"
#include "network/ContainerTransactionRecord.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace container_staging_test {

namespace {

const Uuid kWood = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");
const Uuid kStone = Uuid::fromString("d4a36b96-036f-5f19-bc66-7124de59cf7d");

class ContainerStagingTest : public testing::Test {
protected:
  void SetUp() override {
    m_containers.createContainer(1, 4, 50)->setSlot(0, ContainerSlot{kWood, 20});
    m_containers.createContainer(2, 4, 50);
  }

  // Moves one wood from slot 0 of container 1 to slot 0 of container 2; the transaction's result.
  bool moveOne() {
    if (!m_containers.beginTransaction()) return false;
    m_containers.move(1, 2, 0, 0, 1, true);
    return m_containers.endTransaction();
  }

  int64_t wood(int32_t iId) { return m_containers.getContainer(iId)->count(kWood); }

  ContainerManager2 m_containers;
};

TEST_F(ContainerStagingTest, EachTransactionStartsFromTheContainersAsTheyAreNow) {
  struct Case {
    const char* szWhat;
    std::function<void(ContainerManager2&)> fnBetween;
    int64_t iSourceAfter, iTargetAfter;
    int64_t iStoneAfter = 0;
  };
  const Case arrCases[] = {
      {"nothing between", [](ContainerManager2&) {}, 18, 2},
      {"a slot set outside a transaction",
       [](ContainerManager2& c) {
         c.getContainer(1)->setSlot(0, ContainerSlot{kWood, 5});
       },
       4, 2},
      {"a failed transaction",
       [](ContainerManager2& c) {
         c.beginTransaction();
         c.spend(1, kWood, 19, true);
         c.collect(2, kStone, 3, true);
         c.spend(1, kStone, 1, true); // fails: the whole transaction goes
         EXPECT_FALSE(c.endTransaction());
       },
       18, 2},
      {"an aborted transaction",
       [](ContainerManager2& c) {
         c.beginTransaction();
         c.spend(1, kWood, 10, true);
         c.resize(2, 1, 1);
         c.abortTransaction();
       },
       18, 2},
      {"a committed collect over two slots",
       [](ContainerManager2& c) {
         c.beginTransaction();
         c.collect(2, kStone, 60, true);
         EXPECT_TRUE(c.endTransaction());
       },
       18, 2, 60},
      {"a failed transaction that wrote one slot again and again",
       [](ContainerManager2& c) {
         c.beginTransaction();
         for (int i = 0; i < 12; ++i)
           c.move(1, 2, 0, 1, 1, true);
         c.collect(2, kStone, 500, true); // fails: no room
         EXPECT_FALSE(c.endTransaction());
       },
       18, 2},
      {"a failed transaction after a committed one that kept more slots",
       [](ContainerManager2& c) {
         c.beginTransaction();
         for (int i = 0; i < 12; ++i)
           c.move(1, 2, 0, 1, 1, true);
         EXPECT_TRUE(c.endTransaction());
         c.beginTransaction();
         c.move(1, 2, 0, 0, 1, true);
         c.spend(1, kStone, 1, true); // fails: only this transaction's slots go back
         EXPECT_FALSE(c.endTransaction());
       },
       6, 14},
      {"a container removed and made again inside a transaction",
       [](ContainerManager2& c) {
         c.beginTransaction();
         c.move(1, 2, 0, 0, 1, true);
         c.removeContainer(2);
         c.createContainer(2, 4, 50);
         EXPECT_TRUE(c.endTransaction());
       },
       17, 1},
      {"a container removed and made again inside a transaction that then fails",
       [](ContainerManager2& c) {
         c.beginTransaction();
         c.move(1, 2, 0, 0, 1, true);
         c.removeContainer(2);
         c.createContainer(2, 4, 50);
         c.spend(1, kStone, 1, true); // fails: the source's move is put back, the new container kept
         EXPECT_FALSE(c.endTransaction());
       },
       18, 1},
      {"a container made again under its id",
       [](ContainerManager2& c) {
         c.removeContainer(2);
         c.createContainer(2, 2, 50)->setSlot(0, ContainerSlot{kWood, 7});
       },
       18, 8},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    ContainerManager2* pPrevious = g_rigworkContainerManager2;
    g_rigworkContainerManager2 = nullptr;
    {
      ContainerManager2 containers;
      containers.createContainer(1, 4, 50)->setSlot(0, ContainerSlot{kWood, 20});
      containers.createContainer(2, 4, 50);
      // A first move stages both containers, so that what follows meets kept copies.
      ASSERT_TRUE(containers.beginTransaction());
      containers.move(1, 2, 0, 0, 1, true);
      ASSERT_TRUE(containers.endTransaction());
      c.fnBetween(containers);
      ASSERT_TRUE(containers.beginTransaction());
      containers.move(1, 2, 0, 0, 1, true);
      EXPECT_TRUE(containers.endTransaction());
      EXPECT_EQ(containers.getContainer(1)->count(kWood), c.iSourceAfter);
      EXPECT_EQ(containers.getContainer(2)->count(kWood), c.iTargetAfter);
      EXPECT_EQ(containers.getContainer(2)->count(kStone), c.iStoneAfter);
    }
    g_rigworkContainerManager2 = pPrevious;
  }
}

// A commit marks the containers its own transaction touched, none that an earlier one touched,
// whichever way that one ended.
TEST_F(ContainerStagingTest, ACommitMarksOnlyTheContainersItsTransactionTouched) {
  m_containers.createContainer(3, 4, 50)->setSlot(0, ContainerSlot{kStone, 5});
  const std::function<void()> arrBefore[] = {
      [&] { EXPECT_TRUE(moveOne()); },
      [&] {
        m_containers.beginTransaction();
        m_containers.move(1, 2, 0, 0, 1, true);
        m_containers.spend(1, kStone, 1, true);
        EXPECT_FALSE(m_containers.endTransaction());
      },
      [&] {
        m_containers.beginTransaction();
        m_containers.move(1, 2, 0, 0, 1, true);
        m_containers.abortTransaction();
      },
  };
  for (const auto& fnBefore : arrBefore) {
    fnBefore();
    const uint32_t uFirst = m_containers.getContainer(1)->getRevision();
    const uint32_t uSecond = m_containers.getContainer(2)->getRevision();
    const uint32_t uThird = m_containers.getContainer(3)->getRevision();
    ASSERT_TRUE(m_containers.beginTransaction());
    m_containers.move(3, 3, 0, 1, 1, true);
    EXPECT_TRUE(m_containers.endTransaction());
    EXPECT_EQ(m_containers.getContainer(1)->getRevision(), uFirst);
    EXPECT_EQ(m_containers.getContainer(2)->getRevision(), uSecond);
    EXPECT_EQ(m_containers.getContainer(3)->getRevision(), uThird + 1);
  }
}

// What a commit leaves on each container: one step of the revision, the changed flag and the
// running tick for every container the transaction tried to write into (however often, and even
// when the slot range or the stack size refused the write), nothing on the others (a container
// only named, whose filters refused the write or that had nothing to give or no room), and nothing
// at all when the transaction fails or is aborted. Each case runs twice on the same containers:
// the second transaction marks them again.
TEST_F(ContainerStagingTest, ACommitMarksOnceEachContainerItsTransactionTriedToWriteInto) {
  struct Case {
    const char* szWhat;
    std::function<void(ContainerManager2&)> fnOperations;
    int iEnd;                                             // 0 commit, 1 abort
    std::array<uint32_t, 3> arrSteps;                     // the revision steps of containers 1, 2 and 3
    std::function<void(ContainerManager2&)> fnSetUp = {}; // outside the transaction, once
  };
  const Case arrCases[] = {
      {"a move between two containers",
       [](ContainerManager2& c) { c.move(1, 2, 0, 0, 1, true); },
       0,
       {1, 1, 0}},
      {"a move between two slots of one container",
       [](ContainerManager2& c) { c.move(1, 1, 0, 1, 1, true); },
       0,
       {1, 0, 0}},
      {"a slot moved onto itself", [](ContainerManager2& c) { c.move(3, 3, 0, 0, 1, true); }, 0, {0, 0, 1}},
      {"many moves there and back",
       [](ContainerManager2& c) {
         for (int i = 0; i < 20; ++i) {
           c.move(1, 2, 0, 1, 1, true);
           c.move(2, 1, 1, 0, 1, true);
         }
       },
       0,
       {1, 1, 0}},
      {"a collect of nothing writes nothing",
       [](ContainerManager2& c) {
         c.move(1, 2, 0, 0, 1, true);
         EXPECT_EQ(c.collect(3, kStone, 0, false), 0);
       },
       0,
       {1, 1, 0}},
      {"a collect into a container with no room",
       [](ContainerManager2& c) { EXPECT_EQ(c.collect(2, kStone, 4, false), 0); },
       0,
       {0, 0, 0},
       [](ContainerManager2& c) {
         for (uint16_t u = 0; u < 4; ++u)
           c.getContainer(2)->setSlot(u, ContainerSlot{kStone, 50});
       }},
      {"a spend of an item the container does not hold",
       [](ContainerManager2& c) { EXPECT_EQ(c.spend(3, kWood, 2, false), 0); },
       0,
       {0, 0, 0}},
      {"a spend that takes from one slot of several",
       [](ContainerManager2& c) { EXPECT_EQ(c.spend(1, kWood, 2, false), 2); },
       0,
       {1, 0, 0}},
      {"a write the filters refuse",
       [](ContainerManager2& c) {
         c.getContainer(3)->m_vecFilters = {kStone};
         EXPECT_FALSE(c.setItem(3, 1, kWood, 1));
         c.getContainer(3)->m_vecFilters.clear();
       },
       0,
       {0, 0, 0}},
      {"a write the filters refuse, then one they let through",
       [](ContainerManager2& c) {
         c.getContainer(3)->m_vecFilters = {kStone};
         EXPECT_FALSE(c.setItem(3, 1, kWood, 1));
         EXPECT_TRUE(c.setItem(3, 1, kStone, 1));
         c.getContainer(3)->m_vecFilters.clear();
       },
       0,
       {0, 0, 1}},
      {"a write the filters let through but the stack size refuses",
       [](ContainerManager2& c) { EXPECT_FALSE(c.setItem(3, 1, kStone, 51)); },
       0,
       {0, 0, 1}},
      {"a write past the last slot",
       [](ContainerManager2& c) { EXPECT_FALSE(c.setItem(2, 9, kStone, 1)); },
       0,
       {0, 1, 0}},
      {"a move after a spend from the same container",
       [](ContainerManager2& c) {
         c.spend(1, kWood, 1, true);
         c.move(1, 3, 0, 2, 1, true);
       },
       0,
       {1, 0, 1}},
      {"a move from a filtered container",
       [](ContainerManager2& c) {
         c.getContainer(2)->m_vecFilters = {kWood};
         c.move(1, 2, 0, 3, 1, true);
       },
       0,
       {1, 1, 0}},
      {"a resize and a move into it",
       [](ContainerManager2& c) {
         c.resize(2, 3, 50);
         c.move(1, 2, 0, 2, 1, true);
       },
       0,
       {1, 1, 0}},
      {"a container removed and made again after a move into it",
       [](ContainerManager2& c) {
         c.move(3, 2, 0, 0, 1, true);
         c.removeContainer(2);
         c.createContainer(2, 4, 50);
       },
       0,
       {0, 0, 1}},
      {"a move that fails the transaction",
       [](ContainerManager2& c) {
         c.move(1, 2, 0, 0, 1, true);
         c.move(3, 1, 0, 0, 1, true); // stone onto wood
       },
       0,
       {0, 0, 0}},
      {"an aborted transaction", [](ContainerManager2& c) { c.move(1, 2, 0, 0, 1, true); }, 1, {0, 0, 0}},
  };
  const uint32_t uSavedTick = g_uCurrentTick;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    ContainerManager2* pPrevious = g_rigworkContainerManager2;
    g_rigworkContainerManager2 = nullptr;
    {
      ContainerManager2 containers;
      containers.createContainer(1, 4, 50)->setSlot(0, ContainerSlot{kWood, 20});
      containers.createContainer(2, 4, 50);
      containers.createContainer(3, 4, 50)->setSlot(0, ContainerSlot{kStone, 5});
      if (c.fnSetUp) c.fnSetUp(containers);
      for (uint32_t uRound = 0; uRound < 2; ++uRound) {
        std::array<uint32_t, 3> arrBefore{};
        for (int32_t iId : {1, 2, 3}) {
          Container* pContainer = containers.getContainer(iId);
          arrBefore[size_t(iId - 1)] = pContainer->getRevision();
          pContainer->m_bChanged = false;
          pContainer->m_uChangeTick = 0;
        }
        g_uCurrentTick = 500 + uRound;
        ASSERT_TRUE(containers.beginTransaction());
        c.fnOperations(containers);
        if (c.iEnd == 1)
          containers.abortTransaction();
        else
          containers.endTransaction();
        for (int32_t iId : {1, 2, 3}) {
          const Container* pContainer = containers.getContainer(iId);
          const uint32_t uSteps = c.arrSteps[size_t(iId - 1)];
          EXPECT_EQ(pContainer->getRevision() - arrBefore[size_t(iId - 1)], uSteps)
              << "container " << iId << ", round " << uRound;
          EXPECT_EQ(pContainer->m_bChanged, uSteps != 0) << "container " << iId << ", round " << uRound;
          EXPECT_EQ(pContainer->m_uChangeTick, uSteps != 0 ? getRunningTick() : 0u)
              << "container " << iId << ", round " << uRound;
        }
      }
    }
    g_rigworkContainerManager2 = pPrevious;
  }
  g_uCurrentTick = uSavedTick;
}

// A container that takes stone only gets no wood from a collect, whether asked directly or as the
// collecting half of a whole-slot move: a slot that had room fails the transaction, and with no
// such slot only a strict collect does. The wood stays where it was either way.
TEST_F(ContainerStagingTest, ACollectPutsNothingIntoAContainerWhoseFiltersRefuseTheItem) {
  struct Case {
    const char* szWhat;
    std::function<int64_t(ContainerManager2&)> fnOperation;
    bool bFull; // container 2's slots all hold 50 stone
    bool bCommits;
  };
  const Case arrCases[] = {
      {"strict, with room", [](ContainerManager2& c) { return c.collect(2, kWood, 3, true); }, false, false},
      {"not strict, with room", [](ContainerManager2& c) { return c.collect(2, kWood, 3, false); }, false,
       false},
      {"a whole-slot move", [](ContainerManager2& c) { return c.moveFromSlot(1, 2, 0, false); }, false,
       false},
      {"not strict, no room", [](ContainerManager2& c) { return c.collect(2, kWood, 3, false); }, true, true},
      {"strict, no room", [](ContainerManager2& c) { return c.collect(2, kWood, 3, true); }, true, false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    m_containers.removeContainer(2);
    Container* pTarget = m_containers.createContainer(2, 4, 50);
    pTarget->m_vecFilters = {kStone};
    for (uint16_t u = 0; c.bFull && u < 4; ++u)
      pTarget->setSlot(u, ContainerSlot{kStone, 50});
    const uint32_t uRevision = pTarget->getRevision();
    ASSERT_TRUE(m_containers.beginTransaction());
    EXPECT_EQ(c.fnOperation(m_containers), 0);
    EXPECT_EQ(wood(2), 0) << "while the transaction is open";
    EXPECT_EQ(m_containers.endTransaction(), c.bCommits);
    EXPECT_EQ(wood(1), 20);
    EXPECT_EQ(wood(2), 0);
    EXPECT_EQ(m_containers.getContainer(2)->getRevision(), uRevision);
  }
}

// A write of an item the filters refuse is refused whatever its quantity: a quantity of 0 does not
// empty the slot of what the container holds.
TEST_F(ContainerStagingTest, AWriteOfAnItemTheFiltersRefuseLeavesTheSlotAsItWas) {
  struct Case {
    const char* szWhat;
    std::function<bool(ContainerManager2&)> fnOperation; // its own outcome
    bool bDone;
    bool bCommits;
    int64_t iStone; // in container 2 after the end
  };
  const Case arrCases[] = {
      {"none of a refused item", [](ContainerManager2& c) { return c.setItem(2, 0, kWood, 0); }, false, true,
       30},
      {"some of a refused item", [](ContainerManager2& c) { return c.setItem(2, 0, kWood, 5); }, false, true,
       30},
      {"none of the accepted item", [](ContainerManager2& c) { return c.setItem(2, 0, kStone, 0); }, true,
       true, 0},
      {"nothing", [](ContainerManager2& c) { return c.setItem(2, 0, UidNil, 0); }, true, true, 0},
      {"a move of none of a refused item",
       [](ContainerManager2& c) { return c.move(1, 2, 0, 1, 0, true) == 0 && !c.hasFailed(); }, false, false,
       30},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    m_containers.removeContainer(2);
    Container* pTarget = m_containers.createContainer(2, 4, 50);
    pTarget->m_vecFilters = {kStone};
    pTarget->setSlot(0, ContainerSlot{kStone, 30});
    ASSERT_TRUE(m_containers.beginTransaction());
    EXPECT_EQ(c.fnOperation(m_containers), c.bDone);
    EXPECT_EQ(m_containers.endTransaction(), c.bCommits);
    EXPECT_EQ(m_containers.getContainer(2)->count(kStone), c.iStone);
    EXPECT_EQ(wood(2), 0);
    EXPECT_EQ(wood(1), 20);
  }
}

TEST_F(ContainerStagingTest, GatesSetBetweenTransactionsAreHonoured) {
  ASSERT_TRUE(moveOne());
  const auto spendOne = [this] {
    m_containers.beginTransaction();
    m_containers.spend(1, kWood, 1, true);
    return m_containers.endTransaction();
  };
  ASSERT_TRUE(spendOne());
  m_containers.getContainer(1)->m_bAllowSpend = false;
  EXPECT_FALSE(spendOne());
  m_containers.getContainer(1)->m_bAllowSpend = true;
  m_containers.getContainer(2)->m_vecFilters = {kStone};
  EXPECT_FALSE(moveOne()) << "the target now takes stone only";
  m_containers.getContainer(2)->m_vecFilters.clear();
  EXPECT_TRUE(moveOne());
  EXPECT_EQ(wood(1), 17);
  EXPECT_EQ(wood(2), 2);
}

TEST_F(ContainerStagingTest, ThousandsOfMovesBackAndForthKeepEveryItem) {
  for (int i = 0; i < 2000; ++i) {
    const bool bBack = (i / 10) % 2 == 1;
    ASSERT_TRUE(m_containers.beginTransaction());
    m_containers.move(bBack ? 2 : 1, bBack ? 1 : 2, 0, 0, 1, true);
    ASSERT_TRUE(m_containers.endTransaction()) << i;
    ASSERT_EQ(wood(1) + wood(2), 20) << i;
    // The pending view outside a transaction is the container itself.
    ASSERT_EQ(m_containers.getPendingContainer(1), m_containers.getContainer(1));
  }
  EXPECT_EQ(wood(1), 20);
  EXPECT_TRUE(m_containers.getContainer(2)->isEmpty());
}

// Ids eight apart share an entry of the look-up the transactions use: each id still answers its
// own container, whichever was looked up last, and moves between them keep every item.
TEST_F(ContainerStagingTest, ContainersWhoseIdsShareALookUpEntryEachAnswerAsThemselves) {
  for (int32_t iId : {9, 17, -7})
    ASSERT_NE(m_containers.createContainer(iId, 4, 50), nullptr) << iId;
  const int32_t arrIds[] = {1, 9, 17, -7};
  for (int i = 0; i < 40; ++i) {
    const int32_t iFrom = arrIds[i % 4], iTo = arrIds[(i + 1) % 4];
    ASSERT_EQ(m_containers.getContainer(iFrom)->getId(), iFrom);
    ASSERT_TRUE(m_containers.beginTransaction());
    m_containers.move(iFrom, iTo, 0, 0, m_containers.getContainer(iFrom)->getSlot(0).uQuantity, true);
    ASSERT_TRUE(m_containers.endTransaction()) << i;
    ASSERT_EQ(m_containers.getContainer(iTo)->getId(), iTo);
    ASSERT_EQ(wood(iTo), 20) << "all the wood moved on to " << iTo;
    ASSERT_EQ(wood(1) + wood(9) + wood(17) + wood(-7), 20);
  }
  m_containers.removeContainer(9);
  EXPECT_EQ(m_containers.getContainer(9), nullptr);
  EXPECT_EQ(m_containers.getContainer(1)->getId(), 1);
}

// A container's size as a resize inside a transaction leaves it: the new size once committed, the
// old one back after an abort or a failure; moves are checked against the size as it stands.
TEST_F(ContainerStagingTest, AContainersSizeFollowsResizesThatCommitAndReturnWithUndoneOnes) {
  struct Case {
    const char* szWhat;
    int iEnd; // 0 commit, 1 abort, 2 a failure after the resize
    uint16_t uSizeAfter;
  };
  const Case arrCases[] = {
      {"committed", 0, 2},
      {"aborted", 1, 4},
      {"failed", 2, 4},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    ContainerManager2* pPrevious = g_rigworkContainerManager2;
    g_rigworkContainerManager2 = nullptr;
    {
      ContainerManager2 containers;
      containers.createContainer(1, 4, 50)->setSlot(0, ContainerSlot{kWood, 20});
      containers.createContainer(2, 4, 50);
      ASSERT_TRUE(containers.beginTransaction());
      ASSERT_TRUE(containers.resize(2, 2, 50));
      EXPECT_EQ(containers.getContainer(2)->getSize(), 2) << "inside the transaction";
      if (c.iEnd == 2) {
        containers.move(1, 2, 0, 3, 1, true); // past the new size: refused, the transaction fails
        EXPECT_TRUE(containers.hasFailed());
      }
      if (c.iEnd == 1)
        containers.abortTransaction();
      else
        EXPECT_EQ(containers.endTransaction(), c.iEnd == 0);
      const Container* pTarget = containers.getContainer(2);
      EXPECT_EQ(pTarget->getSize(), c.uSizeAfter);
      ASSERT_TRUE(containers.beginTransaction());
      containers.move(1, 2, 0, uint16_t(c.uSizeAfter - 1), 1, true);
      EXPECT_TRUE(containers.endTransaction()) << "the last slot of the size as it stands";
      ASSERT_TRUE(containers.beginTransaction());
      containers.move(1, 2, 0, c.uSizeAfter, 1, true);
      EXPECT_FALSE(containers.endTransaction()) << "one slot past it";
      EXPECT_EQ(containers.getContainer(1)->count(kWood) + pTarget->count(kWood), 20);
    }
    g_rigworkContainerManager2 = pPrevious;
  }
}

// An operation without an open transaction logs one error naming it, asserts nothing and leaves
// every container as it was; the next transaction runs as if it had not been asked.
TEST_F(ContainerStagingTest, AnOperationOutsideATransactionIsIgnoredWithItsNameLogged) {
  struct Case {
    const char* szName;
    std::function<void(ContainerManager2&)> fnOperation;
  };
  const Case arrCases[] = {
      {"setItem", [](ContainerManager2& c) { c.setItem(2, 0, kStone, 3); }},
      {"swap", [](ContainerManager2& c) { c.swap(1, 2, 0, 0); }},
      {"collect", [](ContainerManager2& c) { c.collect(2, kStone, 3, true); }},
      {"collectToSlot", [](ContainerManager2& c) { c.collectToSlot(2, 1, kStone, 3, true); }},
      {"spend", [](ContainerManager2& c) { c.spend(1, kWood, 3, true); }},
      {"spendFromSlot", [](ContainerManager2& c) { c.spendFromSlot(1, 0, kWood, 3, true); }},
      {"move", [](ContainerManager2& c) { c.move(1, 2, 0, 0, 3, true); }},
      {"moveFromSlot", [](ContainerManager2& c) { c.moveFromSlot(1, 2, 0, true); }},
      {"moveAll", [](ContainerManager2& c) { c.moveAll(1, 2, true); }},
      {"resize", [](ContainerManager2& c) { c.resize(2, 8, 10); }},
  };
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.szName);
    LogCapture log{LogCapture::Asserts::Apart};
    AssertCapture asserts;
    test.fnOperation(m_containers);
    EXPECT_EQ(log.errors().size(), 1u) << log.all();
    EXPECT_EQ(log.count(std::string("No pending container transaction! ") + test.szName + " ignored"), 1u);
    EXPECT_TRUE(asserts.texts().empty());
    EXPECT_EQ(wood(1), 20);
    EXPECT_EQ(m_containers.getContainer(2)->count(kStone), 0);
    EXPECT_EQ(m_containers.getContainer(2)->getSize(), 4);
    EXPECT_TRUE(moveOne()) << "the next transaction runs";
    EXPECT_EQ(wood(1), 19);
    m_containers.getContainer(1)->setSlot(0, ContainerSlot{kWood, 20});
    m_containers.getContainer(2)->setSlot(0, ContainerSlot{});
  }
}
} // namespace

// One move between two slots, as a table: what it gives back (what did not fit; nothing when it is
// refused outright), whether the transaction commits, and the two slots after its end (a refused
// or short strict move leaves both as they were, an emptied source holds nothing at all).
TEST(ContainerMove, EachOutcomeLeavesBothSlotsAsTheTransactionsEndSays) {
  struct Case {
    const char* szWhat;
    ContainerSlot source, target;
    uint16_t uTargetStack;
    bool bFilterTarget; // the target accepts only stone
    int64_t iCount;
    bool bStrict;
    int64_t iLeftOver;
    bool bCommits;
    uint16_t uSourceAfter, uTargetAfter;
  };
  const Uuid kTool = Uuid::fromString("1a3f1e1c-0b8a-4a52-9d1e-54e1e7a0c001");
  const Case cases[] = {
      {"part of a stack onto an empty slot", {kWood, 20}, {}, 50, false, 5, true, 0, true, 15, 5},
      {"onto the same item", {kWood, 20}, {kWood, 7}, 50, false, 5, true, 0, true, 15, 12},
      {"the whole stack empties the source", {kWood, 20}, {}, 50, false, 20, true, 0, true, 0, 20},
      {"more than the room, not strict", {kWood, 20}, {kWood, 45}, 50, false, 10, false, 5, true, 15, 50},
      {"more than the room, strict", {kWood, 20}, {kWood, 45}, 50, false, 10, true, 5, false, 20, 45},
      {"onto a full slot, not strict", {kWood, 20}, {kWood, 50}, 50, false, 3, false, 3, true, 20, 50},
      {"none onto an empty slot", {kWood, 20}, {}, 50, false, 0, true, 0, true, 20, 0},
      {"more than the source holds", {kWood, 20}, {}, 50, false, 21, true, 0, false, 20, 0},
      {"from an empty slot", {}, {}, 50, false, 1, false, 0, false, 0, 0},
      {"onto another item", {kWood, 20}, {kStone, 3}, 50, false, 1, false, 0, false, 20, 3},
      {"onto another instance of the item",
       {kTool, 1, 7},
       {kTool, 1, 8},
       50,
       false,
       1,
       false,
       0,
       false,
       1,
       1},
      {"into a container whose filters refuse it", {kWood, 20}, {}, 50, true, 5, true, 0, false, 20, 0},
      {"onto a smaller stack size", {kWood, 20}, {}, 8, false, 10, false, 2, true, 12, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    ContainerManager2 containers;
    containers.createContainer(1, 3, 50)->setSlot(1, c.source);
    Container* pTarget = containers.createContainer(2, 3, c.uTargetStack);
    pTarget->setSlot(2, c.target);
    if (c.bFilterTarget) pTarget->m_vecFilters = {kStone};
    const uint32_t uRevision = pTarget->getRevision();
    ASSERT_TRUE(containers.beginTransaction());
    EXPECT_EQ(containers.move(1, 2, 1, 2, c.iCount, c.bStrict), c.iLeftOver);
    EXPECT_EQ(containers.endTransaction(), c.bCommits);
    const ContainerSlot& source = containers.getContainer(1)->getSlot(1);
    const ContainerSlot& target = containers.getContainer(2)->getSlot(2);
    EXPECT_EQ(source.isEmpty() ? 0 : source.uQuantity, c.uSourceAfter);
    EXPECT_EQ(target.isEmpty() ? 0 : target.uQuantity, c.uTargetAfter);
    if (c.uSourceAfter == 0) {
      EXPECT_TRUE(source.uuid == UidNil) << "an emptied slot names no item";
    }
    if (c.uTargetAfter != 0) {
      EXPECT_TRUE(target.uuid == (c.target.isEmpty() ? c.source.uuid : c.target.uuid));
    }
    // Item counts are kept whatever the outcome.
    EXPECT_EQ(int64_t(source.isEmpty() ? 0 : source.uQuantity) + (target.isEmpty() ? 0 : target.uQuantity),
              int64_t(c.source.isEmpty() ? 0 : c.source.uQuantity) +
                  (c.target.isEmpty() ? 0 : c.target.uQuantity));
    EXPECT_EQ(pTarget->getRevision() != uRevision, c.bCommits) << "a commit tells the watchers";
    for (uint16_t u : {uint16_t(0), uint16_t(2)})
      EXPECT_TRUE(containers.getContainer(1)->getSlot(u).isEmpty()) << "slot " << u;
  }
}

// A transaction of one move made in one call ends as the same move between beginTransaction and
// endTransaction does: what it gives back, whether it commits, every slot of both containers,
// their revisions and change marks, and hasFailed. Twin managers start alike; one takes each path.
TEST(ContainerMove, AOneMoveTransactionEndsAsTheSameMoveInAGeneralTransaction) {
  struct Case {
    const char* szWhat;
    ContainerSlot source, target;
    uint16_t uTargetStack;
    bool bFilterTarget; // the target accepts only stone
    int32_t iFrom, iTo;
    uint16_t uFromSlot, uToSlot;
    int64_t iCount;
    bool bStrict;
    const Uuid* pSourceFilter = nullptr; // the source accepts only this item
    const Uuid* pTargetFilter = nullptr; // in place of stone for bFilterTarget
  };
  const Uuid kTool = Uuid::fromString("1a3f1e1c-0b8a-4a52-9d1e-54e1e7a0c001");
  const Case cases[] = {
      {"part of a stack onto an empty slot", {kWood, 20}, {}, 50, false, 1, 2, 1, 2, 5, true},
      {"onto the same item", {kWood, 20}, {kWood, 7}, 50, false, 1, 2, 1, 2, 5, true},
      {"the whole stack empties the source", {kWood, 20}, {}, 50, false, 1, 2, 1, 2, 20, true},
      {"more than the room, not strict", {kWood, 20}, {kWood, 45}, 50, false, 1, 2, 1, 2, 10, false},
      {"more than the room, strict", {kWood, 20}, {kWood, 45}, 50, false, 1, 2, 1, 2, 10, true},
      {"onto a full slot, not strict", {kWood, 20}, {kWood, 50}, 50, false, 1, 2, 1, 2, 3, false},
      {"none onto an empty slot", {kWood, 20}, {}, 50, false, 1, 2, 1, 2, 0, true},
      {"a negative count", {kWood, 20}, {}, 50, false, 1, 2, 1, 2, -1, true},
      {"more than the source holds", {kWood, 20}, {}, 50, false, 1, 2, 1, 2, 21, true},
      {"from an empty slot", {}, {}, 50, false, 1, 2, 1, 2, 1, false},
      {"onto another item", {kWood, 20}, {kStone, 3}, 50, false, 1, 2, 1, 2, 1, false},
      {"onto another instance of the item", {kTool, 1, 7}, {kTool, 1, 8}, 50, false, 1, 2, 1, 2, 1, false},
      {"into a container whose filters refuse it", {kWood, 20}, {}, 50, true, 1, 2, 1, 2, 5, true},
      {"onto a smaller stack size", {kWood, 20}, {}, 8, false, 1, 2, 1, 2, 10, false},
      {"from a slot past the container", {kWood, 20}, {}, 50, false, 1, 2, 3, 2, 1, true},
      {"onto a slot past the container", {kWood, 20}, {}, 50, false, 1, 2, 1, 9, 1, true},
      {"from a container that does not exist", {kWood, 20}, {}, 50, false, 7, 2, 1, 2, 1, true},
      {"within one container", {kWood, 20}, {}, 50, false, 1, 1, 1, 0, 4, true},
      {"a slot onto itself", {kWood, 20}, {}, 50, false, 1, 1, 1, 1, 4, true},
      {"back from the target", {kWood, 20}, {kWood, 7}, 50, false, 2, 1, 2, 1, 7, true},
      {"from a container whose filters refuse what stays behind",
       {kWood, 20},
       {},
       50,
       false,
       1,
       2,
       1,
       2,
       5,
       true,
       &kStone},
      {"all of a stack from a container whose filters refuse it",
       {kWood, 20},
       {},
       50,
       false,
       1,
       2,
       1,
       2,
       20,
       true,
       &kStone},
      {"into a container whose filters take it",
       {kWood, 20},
       {},
       50,
       true,
       1,
       2,
       1,
       2,
       5,
       true,
       nullptr,
       &kWood},
      {"from a container whose filters take it", {kWood, 20}, {}, 50, false, 1, 2, 1, 2, 5, true, &kWood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    ContainerManager2 general, single, requested;
    for (ContainerManager2* pManager : {&general, &single, &requested}) {
      pManager->createContainer(1, 3, 50)->setSlot(1, c.source);
      Container* pTarget = pManager->createContainer(2, 3, c.uTargetStack);
      pTarget->setSlot(2, c.target);
      if (c.bFilterTarget) pTarget->m_vecFilters = {c.pTargetFilter ? *c.pTargetFilter : kStone};
      if (c.pSourceFilter) pManager->getContainer(1)->m_vecFilters = {*c.pSourceFilter};
    }
    ASSERT_TRUE(general.beginTransaction());
    const int64_t iLeft = general.move(c.iFrom, c.iTo, c.uFromSlot, c.uToSlot, c.iCount, c.bStrict);
    const bool bCommitted = general.endTransaction();
    int64_t iSingleLeft = -99;
    EXPECT_EQ(
        single.moveTransaction(c.iFrom, c.iTo, c.uFromSlot, c.uToSlot, c.iCount, c.bStrict, &iSingleLeft),
        bCommitted);
    EXPECT_EQ(iSingleLeft, iLeft);
    EXPECT_EQ(single.hasFailed(), general.hasFailed());
    EXPECT_FALSE(single.isTransactionOpen());
    // A client's request of that one move (a quantity it can send).
    if (c.iCount >= 0) {
      ContainerAction action;
      action.uType = 7;
      action.a.uB = uint32_t(c.iFrom);
      action.a.uSecond = c.uFromSlot;
      action.a.uFirst = uint16_t(c.iCount);
      action.b.uB = uint32_t(c.iTo);
      action.b.uSecond = c.uToSlot;
      action.bFlag = c.bStrict;
      EXPECT_EQ(requested.applyTransactionRequests({action}), bCommitted);
    } else {
      requested.moveTransaction(c.iFrom, c.iTo, c.uFromSlot, c.uToSlot, c.iCount, c.bStrict);
    }
    for (int32_t iId : {1, 2})
      for (ContainerManager2* pOther : {&single, &requested}) {
        const Container& a = *general.getContainer(iId);
        const Container& b = *pOther->getContainer(iId);
        EXPECT_EQ(b.getRevision(), a.getRevision()) << "container " << iId;
        EXPECT_EQ(b.m_bChanged, a.m_bChanged) << "container " << iId;
        for (uint16_t u = 0; u < 3; ++u) {
          EXPECT_TRUE(b.getSlot(u).uuid == a.getSlot(u).uuid) << "container " << iId << " slot " << u;
          EXPECT_EQ(b.getSlot(u).uQuantity, a.getSlot(u).uQuantity) << "container " << iId << " slot " << u;
          EXPECT_EQ(b.getSlot(u).uInstance, a.getSlot(u).uInstance) << "container " << iId << " slot " << u;
        }
      }
  }
  // A request whose source may not be spent from is refused whole, as in a general transaction.
  ContainerManager2 gated;
  gated.createContainer(1, 3, 50)->setSlot(0, ContainerSlot{kWood, 20});
  gated.createContainer(2, 3, 50);
  gated.getContainer(1)->m_bAllowSpend = false;
  ContainerAction action;
  action.uType = 7;
  action.a.uB = 1;
  action.a.uFirst = 5;
  action.b.uB = 2;
  action.bFlag = true;
  EXPECT_FALSE(gated.applyTransactionRequests({action}));
  EXPECT_TRUE(gated.hasFailed());
  EXPECT_EQ(gated.getContainer(1)->count(kWood), 20);
  EXPECT_EQ(gated.getContainer(2)->count(kWood), 0);
  // While another transaction is open nothing runs, and that transaction is left as it was.
  ContainerManager2 containers;
  containers.createContainer(1, 3, 50)->setSlot(0, ContainerSlot{kWood, 20});
  containers.createContainer(2, 3, 50);
  ASSERT_TRUE(containers.beginTransaction());
  containers.spend(1, kWood, 5, true);
  EXPECT_FALSE(containers.moveTransaction(1, 2, 0, 0, 1, true));
  EXPECT_TRUE(containers.isTransactionOpen());
  containers.abortTransaction();
  EXPECT_EQ(containers.getContainer(1)->count(kWood), 20);
  EXPECT_EQ(containers.getContainer(2)->count(kWood), 0);
}

} // namespace container_staging_test
