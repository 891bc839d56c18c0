// The local player's inventory: the three hotbar rows laid over the main container's first thirty
// slots, the selection applied once a frame, the limited inventory's single row and real
// quantities, and what the hands carry.
#include "Boltvale/player/Inventory.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

namespace inventory_test {

namespace {

const Uuid kItem = Uuid::fromString("0b7e1a34-1d2c-4a5e-8f60-7a8b9c0d1e2f");
const Uuid kOther = Uuid::fromString("5c3d2e1f-0a9b-4c8d-9e7f-6a5b4c3d2e1f");

class InventoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    Player& player = *m_players.addPlayer(3);
    player.m_iInventoryContainerId = 70;
    player.m_iCarryContainerId = 71;
  }
  Container& main() { return *m_containers.getContainer(70); }

  PlayerManager m_players;
  ContainerManager2 m_containers;
  GameScript m_rules;
  Inventory m_inventory{3};
};

TEST_F(InventoryTest, TheRowAndSlotNameAContainerSlotOnceTheFrameAppliesThem) {
  m_containers.createContainer(70, 40, 256);
  for (uint16_t u = 0; u < 40; ++u)
    main().setSlot(u, ContainerSlot{kItem, uint16_t(u + 1)});
  struct Case {
    uint32_t uRow, uSlot;
    uint32_t uContainerSlot;
    const char* szAssert; // nullptr: none
  };
  const Case cases[] = {
      {0, 0, 0, nullptr},
      {0, 9, 9, nullptr},
      {1, 3, 13, nullptr},
      {2, 9, 29, nullptr},
      {2, 10, 0, "isWithinHotbarIndex( hotbarIndex ) && isWithinHotbar( slot )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.uRow << ", slot " << c.uSlot);
    AssertCapture asserts;
    m_inventory.setHotbarRow(c.uRow);
    m_inventory.setRequestedSlot(c.uSlot);
    EXPECT_EQ(m_inventory.getHotbarRow(), 0) << "applied only by the frame's selection update";
    m_inventory.updateSelection();
    EXPECT_EQ(m_inventory.getHotbarRow(), int32_t(c.uRow));
    EXPECT_EQ(m_inventory.getHotbarContainerSlot(c.uSlot), c.uContainerSlot);
    if (c.szAssert != nullptr) {
      EXPECT_EQ(asserts.exactCount(c.szAssert), 1u);
    } else {
      EXPECT_TRUE(asserts.empty());
      EXPECT_EQ(m_inventory.getHotbarItem(c.uSlot).uQuantity, c.uContainerSlot + 1);
    }
    // Back to row 0, which only a slot within the row may ask for.
    m_inventory.setRequestedSlot(0);
    m_inventory.updateSelection();
    m_inventory.setHotbarRow(0);
    m_inventory.updateSelection();
  }
  AssertCapture asserts;
  EXPECT_FALSE(m_inventory.setHotbarRow(3));
  EXPECT_EQ(asserts.exactCount("isWithinHotbarIndex( iRow )"), 1u);
  EXPECT_FALSE(m_inventory.setHotbarRow(0)) << "the row already asked for";
  EXPECT_TRUE(m_inventory.setHotbarRow(1));
  EXPECT_EQ(m_inventory.getHotbarItem(10).uQuantity, 0u);
  EXPECT_EQ(asserts.exactCount("slot < HotbarRowSize"), 1u);
}

// Outside the limited inventory every slot offers one; in it the quantities are real and only the
// first row is a hotbar, so a row asked for goes back to row 0 at the next tick.
TEST_F(InventoryTest, TheLimitedInventoryHasOneRowWithRealQuantities) {
  struct Case {
    bool bLimited, bContainer;
    uint32_t uQuantity;
    int32_t iRowAfterTick;
  };
  const Case cases[] = {{false, true, 1, 2}, {true, true, 7, 0}, {true, false, 0, 0}, {false, false, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.bLimited ? "limited" : "free")
                                    << (c.bContainer ? "" : ", no container"));
    m_rules.m_gameClass.bEnableLimitedInventory = c.bLimited ? 1 : 0;
    if (c.bContainer && m_containers.getContainer(70) == nullptr) {
      m_containers.createContainer(70, 30, 256);
      main().setSlot(24, ContainerSlot{kItem, 7});
      main().setSlot(4, ContainerSlot{kItem, 3});
    }
    if (!c.bContainer) m_players.getPlayer(3)->m_iInventoryContainerId = 99;
    m_inventory.setRequestedSlot(4);
    m_inventory.setHotbarRow(2);
    m_inventory.updateSelection();
    EXPECT_EQ(m_inventory.getHotbarQuantity(4), c.uQuantity);
    m_inventory.tick();
    m_inventory.updateSelection();
    EXPECT_EQ(m_inventory.getHotbarRow(), c.iRowAfterTick);
    m_players.getPlayer(3)->m_iInventoryContainerId = 70;
    m_inventory.setHotbarRow(0);
    m_inventory.updateSelection();
  }
}

// The hands carry whatever stands in the carry container's first slot but the empty item, and
// without a limited inventory but the host's copy of an item on the hotbar.
TEST_F(InventoryTest, TheHandsCarryAnythingButTheEmptyItem) {
  Container& hands = *m_containers.createContainer(71, 1, 256);
  m_inventory.setUnlimitedHotbarItem(6, kItem);
  struct Case {
    const char* szWhat;
    bool bLimited;
    ContainerSlot carried;
    bool bCarrying;
  };
  const Case cases[] = {
      {"the empty item", false, {}, false},
      {"an item", false, {kOther, 5}, true},
      {"a tool instance of no item", false, {UidNil, 0, 6}, true},
      {"the host's copy of a hotbar item", false, {kItem, 64}, false},
      {"a hotbar item in a limited inventory", true, {kItem, 3}, true},
      {"the empty item in a limited inventory", true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    m_rules.m_gameClass.bEnableLimitedInventory = c.bLimited ? 1 : 0;
    hands.setSlot(0, c.carried);
    EXPECT_EQ(m_inventory.isCarrying(), c.bCarrying);
    EXPECT_EQ(m_inventory.getCarriedItem().uQuantity, c.carried.uQuantity);
  }
  m_players.getPlayer(3)->m_iCarryContainerId = 98;
  EXPECT_FALSE(m_inventory.isCarrying()) << "no carry container";
}

} // namespace

// The window's item requests: a move where the target takes the stack, a swap where it holds
// another item or is full, and slots outside the container refused before anything is queued.
TEST_F(InventoryTest, ItemRequestsMoveOrSwapWithinTheContainerAndRefuseSlotsOutsideIt) {
  Client2ServerEvents outbox;
  m_rules.m_gameClass.bEnableLimitedInventory = 1;
  m_containers.createContainer(70, 40, 20);
  main().setSlot(10, ContainerSlot{kItem, 9});
  main().setSlot(11, ContainerSlot{kItem, 20});
  main().setSlot(12, ContainerSlot{kOther, 3});
  main().setSlot(13, ContainerSlot{kItem, 5});
  struct Case {
    const char* szName;
    uint32_t uFrom, uTo, uQuantity;
    int iType;        // -1: nothing queued
    uint16_t uQueued; // the quantity a move carries
    const char* szAssert;
  };
  const Case cases[] = {
      {"onto an empty slot: a move", 10, 20, 9, 7, 9, nullptr},
      {"onto a smaller stack of the same item: a move", 10, 13, 4, 7, 4, nullptr},
      {"more than the stack holds moves the stack", 10, 21, 500, 7, 9, nullptr},
      {"onto a full stack: a swap", 10, 11, 9, 1, 0, nullptr},
      {"onto another item: a swap", 10, 12, 9, 1, 0, nullptr},
      {"from past the container", 40, 10, 1, -1, 0, "isWithinInventory( iSenderSlot )"},
      {"to past the container", 10, 4000000000u, 1, -1, 0, "isWithinInventory( iReceiverSlot )"},
      {"nothing to move", 10, 20, 0, -1, 0, nullptr},
      {"onto itself", 10, 10, 9, -1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    AssertCapture asserts;
    const size_t uBefore = outbox.getQueuedContainerTransactions().size();
    m_inventory.moveItem(c.uFrom, c.uTo, c.uQuantity);
    const auto& queued = outbox.getQueuedContainerTransactions();
    if (c.iType < 0) {
      EXPECT_EQ(queued.size(), uBefore);
    } else {
      ASSERT_EQ(queued.size(), uBefore + 1);
      ASSERT_EQ(queued.back().size(), 1u);
      const ContainerAction& action = queued.back()[0];
      EXPECT_EQ(action.uType, c.iType);
      EXPECT_EQ(action.a.uB, 70u);
      EXPECT_EQ(action.b.uB, 70u);
      EXPECT_EQ(action.a.uSecond, c.uFrom);
      EXPECT_EQ(action.b.uSecond, c.uTo);
      if (c.iType == 7) {
        EXPECT_EQ(action.a.uFirst, c.uQueued);
      }
    }
    if (c.szAssert != nullptr) {
      EXPECT_EQ(asserts.exactCount(c.szAssert), 1u);
    }
  }
  // Throwing out: a drop request of the slot; none past the container.
  m_inventory.dropItem(13, 2);
  ASSERT_EQ(outbox.getQueued<ID_R_LOOT_PICKUP_CLIENT2SERVER>().size(), 1u);
  EXPECT_EQ(outbox.getQueued<ID_R_LOOT_PICKUP_CLIENT2SERVER>().back().uSlot, 13u);
  {
    AssertCapture asserts;
    m_inventory.dropItem(40, 1);
    EXPECT_EQ(outbox.getQueued<ID_R_LOOT_PICKUP_CLIENT2SERVER>().size(), 1u);
  }
  // Room: the rest of a stack of the same item, nothing over another item or past the end.
  EXPECT_EQ(m_inventory.getAddableQuantity(13, kItem, 0xFFFFFFFFu), 15u);
  EXPECT_EQ(m_inventory.getAddableQuantity(11, kItem, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(m_inventory.getAddableQuantity(12, kItem, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(m_inventory.getAddableQuantity(30, kItem, 0xFFFFFFFFu), 20u)
      << "an item no shape has stacks to the container's limit";
  EXPECT_EQ(m_inventory.getAddableQuantity(40, kItem, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(m_inventory.getInventorySize(), 30u);
  // Without the limited inventory a hotbar slot is set here and in the container's row slot.
  m_rules.m_gameClass.bEnableLimitedInventory = 0;
  m_inventory.setHotbarRow(1);
  m_inventory.updateSelection();
  m_inventory.setHotbarItem(4, kOther);
  EXPECT_EQ(m_inventory.getUnlimitedHotbarItem(4), kOther);
  const ContainerAction& set = outbox.getQueuedContainerTransactions().back()[0];
  EXPECT_EQ(set.uType, 0);
  EXPECT_EQ(set.a.uSecond, 14u) << "row 1, slot 4";
  EXPECT_EQ(set.a.uuid, kOther);
  EXPECT_EQ(set.a.uFirst, 1u);
  const size_t uQueued = outbox.getQueuedContainerTransactions().size();
  m_inventory.setHotbarItem(10, kOther);
  EXPECT_EQ(outbox.getQueuedContainerTransactions().size(), uQueued) << "past the row";
}

// Without the limited inventory the hotbar is the player's own as its container keeps it: the
// first container found gives the hotbar its items once the player has changed it (a reopened
// world), while a new game's default inventory takes the hotbar shown, through the host, so that
// the save holds it. With the limited inventory the hotbar is the container's row as it stands.
TEST_F(InventoryTest, TheFirstContainerFoundGivesTheCreativeHotbarItsItemsOrTakesTheShownOnes) {
  Client2ServerEvents outbox;
  const Uuid kShownFirst = Uuid::fromString("1f2e3d4c-5b6a-4978-8695-a4b3c2d1e0f9");
  enum class Kind { NewGame, Reopened, Limited };
  const struct {
    const char* szName;
    Kind eKind;
  } arrCases[] = {{"a new game's default inventory", Kind::NewGame},
                  {"a reopened world's inventory", Kind::Reopened},
                  {"a limited inventory", Kind::Limited}};
  int32_t iContainer = 100;
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_rules.m_gameClass.bEnableLimitedInventory = c.eKind == Kind::Limited ? 1 : 0;
    m_players.getPlayer(3)->m_iInventoryContainerId = ++iContainer;
    Container& container = *m_containers.createContainer(iContainer, 30, 256);
    for (uint16_t u = 0; u < 30; ++u)
      if (!PlayerManager::creativeDefaultItem(u).isNil())
        container.setSlot(u, ContainerSlot{PlayerManager::creativeDefaultItem(u), 1});
    if (c.eKind == Kind::Reopened) {
      container.setSlot(0, ContainerSlot{});
      container.setSlot(3, ContainerSlot{kItem, 1});
      container.setSlot(15, ContainerSlot{kOther, 1});
    }
    // What the game shows before the container is there: its own first items.
    Inventory inventory{3};
    inventory.setUnlimitedHotbarItem(0, kShownFirst);
    inventory.setUnlimitedHotbarItem(1, kItem);
    const size_t uBefore = outbox.getQueuedContainerTransactions().size();
    inventory.tick();
    const auto& queued = outbox.getQueuedContainerTransactions();
    switch (c.eKind) {
    case Kind::NewGame: {
      EXPECT_EQ(inventory.getUnlimitedHotbarItem(0), kShownFirst);
      EXPECT_EQ(inventory.getUnlimitedHotbarItem(1), kItem);
      // One transaction sets every slot whose item differs from the one shown.
      ASSERT_EQ(queued.size(), uBefore + 1);
      std::vector<std::pair<uint16_t, Uuid>> vecSet, vecExpected;
      for (const ContainerAction& action : queued.back()) {
        EXPECT_EQ(action.uType, 0);
        EXPECT_EQ(action.a.uB, uint32_t(iContainer));
        EXPECT_EQ(action.a.uFirst, action.a.uuid.isNil() ? 0u : 1u);
        vecSet.emplace_back(action.a.uSecond, action.a.uuid);
      }
      vecExpected.emplace_back(0, kShownFirst);
      vecExpected.emplace_back(1, kItem);
      for (uint16_t u = 2; u < 30; ++u)
        if (!PlayerManager::creativeDefaultItem(u).isNil()) vecExpected.emplace_back(u, Uuid());
      EXPECT_EQ(vecSet, vecExpected);
      break;
    }
    case Kind::Reopened:
      for (uint16_t u = 0; u < 30; ++u) {
        SCOPED_TRACE(u);
        inventory.setHotbarRow(u / 10);
        inventory.updateSelection();
        const Uuid expected = u == 0    ? Uuid()
                              : u == 3  ? kItem
                              : u == 15 ? kOther
                                        : PlayerManager::creativeDefaultItem(u);
        EXPECT_EQ(inventory.getUnlimitedHotbarItem(u % 10), expected);
      }
      EXPECT_EQ(queued.size(), uBefore) << "nothing to tell the host";
      break;
    case Kind::Limited:
      EXPECT_EQ(inventory.getUnlimitedHotbarItem(0), kShownFirst);
      EXPECT_EQ(queued.size(), uBefore);
      break;
    }
    // Only the first container found counts.
    container.setSlot(1, ContainerSlot{kOther, 1});
    inventory.tick();
    EXPECT_EQ(outbox.getQueuedContainerTransactions().size(), queued.size());
  }
}

} // namespace inventory_test
