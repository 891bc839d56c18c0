// Which stacks a spend takes from: the last matching slot first, so that the front of an inventory
// (what the player holds ready) is used up last; and what a strict spend leaves when it falls short.
#include "gameplay/ContainerManager2.h"

#include <gtest/gtest.h>

#include <vector>

namespace container_spend_test {

namespace {

const Uuid kWood = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");
const Uuid kStone = Uuid::fromString("d4a36b96-036f-5f19-bc66-7124de59cf7d");

struct Stack {
  const Uuid* pItem; // null: an empty slot
  uint16_t uQuantity;
};

std::vector<Stack> slotsOf(const Container& container) {
  std::vector<Stack> vecOut;
  for (uint16_t u = 0; u < container.getSize(); ++u) {
    const ContainerSlot& slot = container.getSlot(u);
    if (slot.isEmpty())
      vecOut.push_back({nullptr, 0});
    else
      vecOut.push_back({slot.uuid == kWood ? &kWood : &kStone, slot.uQuantity});
  }
  return vecOut;
}

TEST(ContainerSpendTest, SpendTakesTheLastMatchingSlotsFirst) {
  struct Case {
    const char* szWhat;
    std::vector<Stack> vecBefore;
    int64_t iSpend;
    bool bStrict;
    int64_t iSpent;
    bool bCommitted;
    std::vector<Stack> vecAfter; // the committed slots
  };
  const Case arrCases[] = {
      {"part of the last stack", {{&kWood, 3}, {&kWood, 3}}, 2, true, 2, true, {{&kWood, 3}, {&kWood, 1}}},
      {"the last stack whole, then the one before it",
       {{&kWood, 3}, {&kWood, 3}},
       5,
       true,
       5,
       true,
       {{&kWood, 1}, {nullptr, 0}}},
      {"other items and empty slots between are passed over",
       {{&kWood, 4}, {&kStone, 9}, {nullptr, 0}, {&kWood, 2}, {&kStone, 1}},
       3,
       true,
       3,
       true,
       {{&kWood, 3}, {&kStone, 9}, {nullptr, 0}, {nullptr, 0}, {&kStone, 1}}},
      {"everything there is",
       {{&kWood, 5}, {&kWood, 5}, {&kWood, 5}},
       15,
       true,
       15,
       true,
       {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
      {"not strict, more than there is: all of it",
       {{&kWood, 2}, {&kStone, 1}, {&kWood, 1}},
       10,
       false,
       3,
       true,
       {{nullptr, 0}, {&kStone, 1}, {nullptr, 0}}},
      {"strict, more than there is: the transaction fails and nothing changes",
       {{&kWood, 2}, {&kWood, 1}},
       4,
       true,
       0,
       false,
       {{&kWood, 2}, {&kWood, 1}}},
      {"nothing asked", {{&kWood, 2}}, 0, true, 0, true, {{&kWood, 2}}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    ContainerManager2 containers;
    Container* pContainer = containers.createContainer(1, uint16_t(c.vecBefore.size()), 50);
    for (uint16_t u = 0; u < c.vecBefore.size(); ++u)
      if (c.vecBefore[u].pItem != nullptr)
        pContainer->setSlot(u, ContainerSlot{*c.vecBefore[u].pItem, c.vecBefore[u].uQuantity});
    const int64_t iWoodBefore = pContainer->count(kWood);
    const int64_t iStoneBefore = pContainer->count(kStone);

    ASSERT_TRUE(containers.beginTransaction());
    EXPECT_EQ(containers.spend(1, kWood, c.iSpend, c.bStrict), c.iSpent);
    EXPECT_EQ(containers.endTransaction(), c.bCommitted);

    const Container& after = *containers.getContainer(1);
    const std::vector<Stack> vecAfter = slotsOf(after);
    ASSERT_EQ(vecAfter.size(), c.vecAfter.size());
    for (size_t u = 0; u < vecAfter.size(); ++u) {
      SCOPED_TRACE(testing::Message() << "slot " << u);
      EXPECT_EQ(vecAfter[u].pItem, c.vecAfter[u].pItem);
      EXPECT_EQ(vecAfter[u].uQuantity, c.vecAfter[u].uQuantity);
    }
    // Spending takes what it says and nothing else.
    EXPECT_EQ(after.count(kWood), iWoodBefore - (c.bCommitted ? c.iSpent : 0));
    EXPECT_EQ(after.count(kStone), iStoneBefore);
  }
}

// Taking from one named slot: a slot that does not hold the item fails the transaction, strict or
// not, so that what the same transaction gives in return (a craft's result, a trade) is not given
// for nothing.
TEST(ContainerSpendTest, TakingFromASlotWithoutTheItemFailsTheTransaction) {
  struct Case {
    const char* szWhat;
    Stack slot;
    int64_t iSpend;
    bool bStrict;
    int64_t iSpent;
    bool bCommitted;
  };
  const Case arrCases[] = {
      {"not strict, the slot holds another item", {&kStone, 9}, 2, false, 0, false},
      {"not strict, the slot is empty", {nullptr, 0}, 2, false, 0, false},
      {"not strict, nothing asked of another item", {&kStone, 9}, 0, false, 0, false},
      {"strict, the slot holds another item", {&kStone, 9}, 2, true, 0, false},
      {"not strict, fewer than asked: what there is", {&kWood, 3}, 5, false, 3, true},
      {"strict, what there is", {&kWood, 3}, 3, true, 3, true},
  };
  const Uuid kPlank = Uuid::fromString("0a3b6c2e-7d41-4f10-9e55-2b8c1d6f4a90");
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    ContainerManager2 containers;
    Container* pBench = containers.createContainer(1, 2, 50);
    if (c.slot.pItem != nullptr) pBench->setSlot(1, ContainerSlot{*c.slot.pItem, c.slot.uQuantity});
    Container* pOutput = containers.createContainer(2, 1, 50);
    const int64_t iWoodBefore = pBench->count(kWood);
    const int64_t iStoneBefore = pBench->count(kStone);

    // A craft: what the slot gave, turned into planks in the same transaction.
    ASSERT_TRUE(containers.beginTransaction());
    const int64_t iSpent = containers.spendFromSlot(1, 1, kWood, c.iSpend, c.bStrict);
    EXPECT_EQ(iSpent, c.iSpent);
    containers.collect(2, kPlank, 4, true);
    EXPECT_EQ(containers.endTransaction(), c.bCommitted);

    EXPECT_EQ(pBench->count(kWood), iWoodBefore - (c.bCommitted ? c.iSpent : 0));
    EXPECT_EQ(pBench->count(kStone), iStoneBefore);
    EXPECT_EQ(pOutput->count(kPlank), c.bCommitted ? 4 : 0);
  }
}

} // namespace

} // namespace container_spend_test
