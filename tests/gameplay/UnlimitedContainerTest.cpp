// The unlimited container: any quantity of anything may be taken from it or put into it inside a
// transaction, and it never changes.
#include "core/GameMode.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/ToolManager.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"

#include <json/reader.h>

#include <functional>

#include <gtest/gtest.h>

namespace unlimited_container_test {

namespace {

// These tests work on ContainerManager2 directly and look at both sides of each exchange. Two of
// them hand createUnlimitedContainer a list of items and set an ordinary chest with id 7 against
// it; the last one fills a ToolManager and a ShapeManager and lets initToolContainer make the
// list. Quantities change hands only in a transaction, which a test opens and ends itself or
// leaves to moveTransaction. What the unlimited container holds is compared after the commit, when
// staged changes would have been applied.
const Uuid kWood = Uuid::fromString("1fc74a28-addb-451a-878d-c3c605d63811");
const Uuid kFuel = Uuid::fromString("d4d68946-aa03-4b8f-b1af-96b81ad4e305");

TEST(UnlimitedContainer, GivesAndTakesWhatIsAskedAndNeverChanges) {
  ContainerManager2 containers;
  EXPECT_FALSE(containers.isUnlimitedContainer(0)) << "not built yet";
  containers.createUnlimitedContainer({kWood, kFuel});
  // The second call has a shorter list and must be ignored: a rebuild would leave one slot, while
  // the checks below still find two, with kFuel in slot 1.
  containers.createUnlimitedContainer({kWood}); // once
  ASSERT_TRUE(containers.isUnlimitedContainer(ContainerManager2::kUnlimitedContainerId));
  Container* pUnlimited = containers.getContainer(0);
  ASSERT_TRUE(pUnlimited);
  EXPECT_EQ(pUnlimited->getSize(), 2);
  EXPECT_EQ(pUnlimited->getStackSize(), 0xFFFF);
  EXPECT_EQ(pUnlimited->getSlot(1).uuid, kFuel);

  Container* pChest = containers.createContainer(7, 2, 20);
  ASSERT_TRUE(pChest);
  EXPECT_FALSE(containers.isUnlimitedContainer(7));
  ASSERT_TRUE(containers.beginTransaction());
  // Far more than a stack, and an item it does not list: still all of it.
  EXPECT_EQ(containers.spend(0, kWood, 100000, true), 100000);
  EXPECT_EQ(containers.spend(0, Uuid::fromString("aaaaaaaa-0000-4000-8000-000000000001"), 5, true), 5);
  // Slot 40 is far outside the two slots, yet all 3 are given: for this container the slot index
  // does not limit a spend.
  EXPECT_EQ(containers.spendFromSlot(0, 40, kFuel, 3, true), 3);
  EXPECT_EQ(containers.collect(0, kWood, 70000, true), 70000);
  // Slot 0 lists kWood and is still offered kFuel, here and in setItem below. Both calls report
  // success, and after the commit the slot holds kWood as before.
  EXPECT_EQ(containers.collectToSlot(0, 0, kFuel, 9, true), 9);
  EXPECT_TRUE(containers.setItem(0, 0, kFuel, 12));
  EXPECT_EQ(containers.collect(7, kWood, 3, true), 3);
  // Asked before the commit, so that a refused step shows up separately from a commit that fails.
  EXPECT_FALSE(containers.hasFailed());
  ASSERT_TRUE(containers.endTransaction());
  EXPECT_EQ(pUnlimited->getSlot(0).uuid, kWood);
  EXPECT_EQ(pUnlimited->getSlot(0).uQuantity, 1);
  EXPECT_EQ(pUnlimited->getSlot(1).uQuantity, 1);
  EXPECT_EQ(pChest->count(kWood), 3) << "the other containers are ordinary";

  // Outside a transaction nothing is given.
  LogCapture log{LogCapture::Asserts::Apart};
  EXPECT_EQ(containers.spend(0, kWood, 4, true), 0);
  EXPECT_EQ(log.count("No pending container transaction! spend ignored"), 1u);
}

// Swaps and moves with the unlimited container: the other side gets or gives the stack as with any
// container, the unlimited container's side is not written and counts as done.
TEST(UnlimitedContainer, SwapsAndMovesWriteOnlyTheOtherSide) {
  struct Case {
    const char* szWhat;
    std::function<bool(ContainerManager2&)> fnTransaction; // whether it committed
    const Uuid* pSlot0;                                    // the chest's slots after it (null: empty)
    uint16_t uSlot0;
    const Uuid* pSlot1;
    uint16_t uSlot1;
  };
  // Wraps plain steps in begin and end, so that these rows return the commit's result just as the
  // moveTransaction rows do. The inner lambda copies fn because it outlives the parameter.
  auto inOne = [](std::function<void(ContainerManager2&)> fn) {
    return [fn](ContainerManager2& c) {
      if (!c.beginTransaction()) return false;
      fn(c);
      return c.endTransaction();
    };
  };
  // The chest starts with 5 kFuel in slot 0 and nothing in slot 1. Moving 2 into the unlimited
  // container leaves 5 - 2 = 3, and moving 1 kFuel out of it onto that stack gives 5 + 1 = 6. A
  // swap trades the whole stack of 5 for the single listed item.
  const Case arrCases[] = {
      {"a swap with it first", inOne([](ContainerManager2& c) { c.swap(0, 7, 0, 0); }), &kWood, 1, nullptr,
       0},
      {"a swap with it second", inOne([](ContainerManager2& c) { c.swap(7, 0, 0, 1); }), &kFuel, 1, nullptr,
       0},
      {"a move out of it", inOne([](ContainerManager2& c) { c.move(0, 7, 0, 1, 1, true); }), &kFuel, 5,
       &kWood, 1},
      {"a move into it", inOne([](ContainerManager2& c) { c.move(7, 0, 0, 1, 5, true); }), nullptr, 0,
       nullptr, 0},
      {"a move of part into it", inOne([](ContainerManager2& c) { c.move(7, 0, 0, 1, 2, true); }), &kFuel, 3,
       nullptr, 0},
      {"a one-move transaction out of it",
       [](ContainerManager2& c) { return c.moveTransaction(0, 7, 1, 0, 1, true); }, &kFuel, 6, nullptr, 0},
      {"a one-move transaction into it",
       [](ContainerManager2& c) { return c.moveTransaction(7, 0, 0, 1, 5, true); }, nullptr, 0, nullptr, 0},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    ContainerManager2 containers;
    containers.createUnlimitedContainer({kWood, kFuel});
    Container* pChest = containers.createContainer(7, 2, 20);
    pChest->setSlot(0, ContainerSlot{kFuel, 5});
    const Container* pUnlimited = containers.getContainer(0);
    // Comparing slots would miss a write of identical contents; an unchanged revision rules that
    // out too.
    const uint32_t uRevision = pUnlimited->getRevision();

    EXPECT_TRUE(c.fnTransaction(containers));

    EXPECT_EQ(pUnlimited->getSlot(0).uuid, kWood);
    EXPECT_EQ(pUnlimited->getSlot(0).uQuantity, 1);
    EXPECT_EQ(pUnlimited->getSlot(1).uuid, kFuel);
    EXPECT_EQ(pUnlimited->getSlot(1).uQuantity, 1);
    EXPECT_EQ(pUnlimited->getRevision(), uRevision) << "its watchers are told of nothing";
    const ContainerSlot& slot0 = pChest->getSlot(0);
    const ContainerSlot& slot1 = pChest->getSlot(1);
    // Expected items are compared by address, so the slot's id is first mapped back to one of the
    // two constants. This relies on the rows using no third item.
    EXPECT_EQ(slot0.isEmpty() ? nullptr : (slot0.uuid == kWood ? &kWood : &kFuel), c.pSlot0);
    EXPECT_EQ(slot0.isEmpty() ? 0 : slot0.uQuantity, c.uSlot0);
    EXPECT_EQ(slot1.isEmpty() ? nullptr : (slot1.uuid == kWood ? &kWood : &kFuel), c.pSlot1);
    EXPECT_EQ(slot1.isEmpty() ? 0 : slot1.uQuantity, c.uSlot1);
  }
}

// Built at load from what the game lists: the tools first, then the shapes by their sort keys (the
// render kind in bits 30-31 over the index), without the hidden ones.
TEST(UnlimitedContainer, ListsTheShownToolsThenTheShownShapes) {
  const Uuid kHammer = Uuid::fromString("10000000-0000-4000-8000-000000000001");
  const Uuid kLift = Uuid::fromString("20000000-0000-4000-8000-000000000002");
  const Uuid kConnect = Uuid::fromString("30000000-0000-4000-8000-000000000003");
  const Uuid kAuto = Uuid::fromString("40000000-0000-4000-8000-000000000004");
  const Uuid kUnlisted = Uuid::fromString("50000000-0000-4000-8000-000000000005");
  const Uuid kPart = Uuid::fromString("60000000-0000-4000-8000-000000000006");
  const Uuid kBlock = Uuid::fromString("70000000-0000-4000-8000-000000000007");
  const Uuid kHidden = Uuid::fromString("80000000-0000-4000-8000-000000000008");
  // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a lambda
  // that returns one.
  const auto element = [](const char* szJson) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(szJson, value));
    return value;
  };
  struct Row {
    const char* szName;
    uint32_t uGameMode;
    std::vector<Uuid> vecExpected;
  } const rows[] = {
      {"a flat terrain game", EGameMode::FlatTerrain, {kHammer, kLift, kConnect, kBlock, kPart}},
      {"menu creation hides the connect tool", EGameMode::MenuCreation, {kHammer, kLift, kBlock, kPart}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    ToolManager tools;
    tools.addToolDefinition({kHammer, Uuid(), 0, element("{}")});
    // Paired with kAuto below: the value of autoTool decides, not the presence of the key, so
    // false is listed and true is not.
    tools.addToolDefinition({kLift, Uuid(), 0, element(R"({"autoTool": false})")});
    tools.addToolDefinition({kConnect, Uuid(), 0, element(R"({"connect": {}})")});
    tools.addToolDefinition({kAuto, Uuid(), 0, element(R"({"autoTool": true})")});
    tools.addToolDefinition({kUnlisted, Uuid(), 0, element(R"({"showInInventory": false})")});
    // In the low 32 bits the part's key is 2 << 30 = 2147483648 and the block's is (1 << 30) + 1 =
    // 1073741825, so the block comes first. The part's 3 in bits 32 and up must not affect the
    // order. kHidden differs by the 0 in its last field.
    ShapeManager shapes;
    // Registered part first, block second: the block's kind sorts it ahead.
    shapes.m_vecRenderEntries = {{kPart, Uuid(), 0ull | 2ull << 30 | 3ull << 32, 1},
                                 {kBlock, Uuid(), 1ull | 1ull << 30, 1},
                                 {kHidden, Uuid(), 2ull | 1ull << 30, 0}};
    ContainerManager2 containers;
    // Only the game mode is passed, so both managers must be alive and filled before this call.
    containers.initToolContainer(r.uGameMode);
    Container* pUnlimited = containers.getContainer(ContainerManager2::kUnlimitedContainerId);
    ASSERT_TRUE(pUnlimited);
    std::vector<Uuid> vecListed;
    for (uint16_t i = 0; i < pUnlimited->getSize(); ++i)
      vecListed.push_back(pUnlimited->getSlot(i).uuid);
    EXPECT_EQ(vecListed, r.vecExpected);
    EXPECT_EQ(shapes.getInventoryEntries()[0].iExtra, 3) << "the mod index";
  }
}

} // namespace

} // namespace unlimited_container_test
