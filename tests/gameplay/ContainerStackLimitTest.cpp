// An item's own stack size caps every slot that holds it, whichever write puts it there, below a
// container whose own stack size is larger; while the shape database lists no items (no
// definitions loaded) only the container's stack size counts.
#include "gameplay/ContainerManager2.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace container_stack_limit_test {

namespace {

const Uuid kWood = Uuid::fromString("1fc74a28-addb-451a-878d-c3c605d63811");
const Uuid kUndefined = Uuid::fromString("d4d68946-aa03-4b8f-b1af-96b81ad4e305");
constexpr int32_t kWoodStack = 20;
constexpr uint16_t kContainerStack = 100;
constexpr int32_t kSource = 1, kTarget = 2;

// A whole transaction around one operation; whether it committed.
bool inTransaction(ContainerManager2& containers, const std::function<void(ContainerManager2&)>& fnOp) {
  if (!containers.beginTransaction()) return false;
  fnOp(containers);
  return containers.endTransaction();
}

TEST(ContainerStackLimit, EveryWriteKeepsTheItemsOwnStackSize) {
  using Op = std::function<bool(ContainerManager2&, int64_t)>;
  const Op setItem = [](ContainerManager2& c, int64_t q) {
    return inTransaction(c, [q](ContainerManager2& m) { m.setItem(kTarget, 0, kWood, q); });
  };
  const Op collect = [](ContainerManager2& c, int64_t q) {
    return inTransaction(c, [q](ContainerManager2& m) { m.collect(kTarget, kWood, q, true); });
  };
  const Op collectToSlot = [](ContainerManager2& c, int64_t q) {
    return inTransaction(c, [q](ContainerManager2& m) { m.collectToSlot(kTarget, 0, kWood, q, true); });
  };
  const Op collectToSlotLoose = [](ContainerManager2& c, int64_t q) {
    return inTransaction(c, [q](ContainerManager2& m) { m.collectToSlot(kTarget, 0, kWood, q, false); });
  };
  // The source slot holds q: all of it goes over.
  const Op swap = [](ContainerManager2& c, int64_t) {
    return inTransaction(c, [](ContainerManager2& m) { m.swap(kSource, kTarget, 0, 0); });
  };
  const Op move = [](ContainerManager2& c, int64_t q) {
    return inTransaction(c, [q](ContainerManager2& m) { m.move(kSource, kTarget, 0, 0, q, true); });
  };
  const Op moveLoose = [](ContainerManager2& c, int64_t q) {
    return inTransaction(c, [q](ContainerManager2& m) { m.move(kSource, kTarget, 0, 0, q, false); });
  };
  const Op moveTransaction = [](ContainerManager2& c, int64_t q) {
    return c.moveTransaction(kSource, kTarget, 0, 0, q, true);
  };
  const Op moveFromSlot = [](ContainerManager2& c, int64_t) {
    return inTransaction(c, [](ContainerManager2& m) { m.moveFromSlot(kSource, kTarget, 0, true); });
  };
  struct Case {
    const char* szWhat;
    const Op* pOp;
    bool bItemsListed; // the shape database lists its items
    int64_t iQuantity;
    bool bCommitted;
    uint16_t uTarget; // the target slot's committed quantity
  };
  const Case arrCases[] = {
      {"setItem under", &setItem, true, 19, true, 19},
      {"setItem at", &setItem, true, 20, true, 20},
      {"setItem over is refused", &setItem, true, 21, true, 0},
      {"setItem over, nothing listed", &setItem, false, 21, true, 21},
      {"collect under", &collect, true, 19, true, 19},
      {"collect at", &collect, true, 20, true, 20},
      {"collect over fails for lack of room", &collect, true, 21, false, 0},
      {"collect over, nothing listed", &collect, false, 21, true, 21},
      {"collectToSlot under", &collectToSlot, true, 19, true, 19},
      {"collectToSlot at", &collectToSlot, true, 20, true, 20},
      {"collectToSlot over fails", &collectToSlot, true, 21, false, 0},
      {"collectToSlot over, nothing listed", &collectToSlot, false, 21, true, 21},
      {"collectToSlot over, not strict, fills to the item's size", &collectToSlotLoose, true, 21, true, 20},
      {"swap under", &swap, true, 19, true, 19},
      {"swap at", &swap, true, 20, true, 20},
      {"swap over fails", &swap, true, 21, false, 0},
      {"swap over, nothing listed", &swap, false, 21, true, 21},
      {"move under", &move, true, 19, true, 19},
      {"move at", &move, true, 20, true, 20},
      {"move over fails when strict", &move, true, 21, false, 0},
      {"move over, nothing listed", &move, false, 21, true, 21},
      {"move over, not strict, moves what fits", &moveLoose, true, 21, true, 20},
      {"moveTransaction under", &moveTransaction, true, 19, true, 19},
      {"moveTransaction at", &moveTransaction, true, 20, true, 20},
      {"moveTransaction over fails", &moveTransaction, true, 21, false, 0},
      {"moveTransaction over, nothing listed", &moveTransaction, false, 21, true, 21},
      {"moveFromSlot at", &moveFromSlot, true, 20, true, 20},
      {"moveFromSlot over fails when strict", &moveFromSlot, true, 21, false, 0},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    ShapeManager shapes;
    shapes.m_shapeMap[kWood].m_iStackSize = kWoodStack;
    if (c.bItemsListed) shapes.m_vecRenderEntries = {{kWood, Uuid(), 0, 1}};
    ContainerManager2 containers;
    Container* pSource = containers.createContainer(kSource, 1, kContainerStack);
    Container* pTarget = containers.createContainer(kTarget, 1, kContainerStack);
    ASSERT_TRUE(pSource && pTarget);
    pSource->setSlot(0, ContainerSlot{kWood, uint16_t(c.iQuantity)});
    EXPECT_EQ((*c.pOp)(containers, c.iQuantity), c.bCommitted);
    EXPECT_EQ(pTarget->getSlot(0).uQuantity, c.uTarget);
    // What goes over from the source is neither made nor lost.
    const bool bFromSource =
        c.pOp != &setItem && c.pOp != &collect && c.pOp != &collectToSlot && c.pOp != &collectToSlotLoose;
    if (bFromSource) {
      EXPECT_EQ(pSource->getSlot(0).uQuantity + pTarget->getSlot(0).uQuantity, c.iQuantity);
    }
  }
}

// A stack above the item's own size (written while no definitions were loaded) is cut down by a
// collect of the item, its excess placed in the container with what is collected, as long as that
// excess finds room: stored items are never dropped.
TEST(ContainerStackLimit, ACollectCutsAStackAboveTheItemsSizeDownWhereItsExcessFits) {
  constexpr uint16_t kOther = 0xFFFF; // a slot of another item
  struct Case {
    const char* szWhat;
    std::array<uint16_t, 3> arrBefore; // wood quantities, 0 for empty, kOther for another item
    int64_t iCollect;
    bool bStrict;
    int64_t iCollected;
    bool bCommitted;
    std::array<uint16_t, 3> arrAfter;
  };
  const Case arrCases[] = {
      {"the excess goes to an empty slot", {30, 0, 0}, 5, false, 5, true, {20, 15, 0}},
      {"strict, with room for all", {30, 0, 0}, 5, true, 5, true, {20, 15, 0}},
      {"the excess takes room the collect would have had",
       {30, 0, kOther},
       15,
       false,
       10,
       true,
       {20, 20, kOther}},
      // What it placed before the transaction failed and kept none of it.
      {"strict, without room for all", {30, 0, kOther}, 15, true, 10, false, {30, 0, kOther}},
      {"no room for the excess: the stack stays",
       {30, kOther, kOther},
       5,
       false,
       0,
       true,
       {30, kOther, kOther}},
      {"too little room for the excess: only the collect is placed",
       {50, 0, kOther},
       5,
       false,
       5,
       true,
       {50, 5, kOther}},
      {"a stack at the size is left as it is", {20, 0, 0}, 5, false, 5, true, {20, 5, 0}},
      {"collecting none cuts nothing", {30, 0, 0}, 0, false, 0, true, {30, 0, 0}},
  };
  const Uuid kStone = Uuid::fromString("2b9e4c3a-7d1f-4e6a-9c8b-5a4f3e2d1c0b");
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    ShapeManager shapes;
    shapes.m_shapeMap[kWood].m_iStackSize = kWoodStack;
    shapes.m_vecRenderEntries = {{kWood, Uuid(), 0, 1}};
    ContainerManager2 containers;
    Container* pTarget = containers.createContainer(kTarget, 3, kContainerStack);
    ASSERT_TRUE(pTarget);
    const auto slotOf = [&](uint16_t uQuantity) {
      if (uQuantity == kOther) return ContainerSlot{kStone, 1};
      return uQuantity == 0 ? ContainerSlot{} : ContainerSlot{kWood, uQuantity};
    };
    for (uint16_t u = 0; u < 3; ++u)
      pTarget->setSlot(u, slotOf(c.arrBefore[u]));
    int64_t iCollected = -1;
    EXPECT_EQ(inTransaction(containers,
                            [&](ContainerManager2& m) {
                              iCollected = m.collect(kTarget, kWood, c.iCollect, c.bStrict);
                            }),
              c.bCommitted);
    EXPECT_EQ(iCollected, c.iCollected);
    for (uint16_t u = 0; u < 3; ++u) {
      const ContainerSlot want = slotOf(c.arrAfter[u]);
      EXPECT_TRUE(pTarget->getSlot(u).uuid == want.uuid) << "slot " << u;
      EXPECT_EQ(pTarget->getSlot(u).uQuantity, want.uQuantity) << "slot " << u;
    }
  }
}

// An item the shape database does not define stacks one to a slot while it lists items.
TEST(ContainerStackLimit, AnUndefinedItemStacksOneToASlot) {
  ShapeManager shapes;
  shapes.m_vecRenderEntries = {{kWood, Uuid(), 0, 1}};
  ContainerManager2 containers;
  ASSERT_TRUE(containers.createContainer(kTarget, 2, kContainerStack));
  ASSERT_TRUE(containers.beginTransaction());
  EXPECT_FALSE(containers.setItem(kTarget, 0, kUndefined, 2));
  EXPECT_EQ(containers.collect(kTarget, kUndefined, 2, true), 2);
  ASSERT_TRUE(containers.endTransaction());
  const Container* pTarget = containers.getContainer(kTarget);
  EXPECT_EQ(pTarget->getSlot(0).uQuantity, 1);
  EXPECT_EQ(pTarget->getSlot(1).uQuantity, 1);
}

} // namespace

} // namespace container_stack_limit_test
