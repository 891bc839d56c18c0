// Parts that go into the player's hands with what they hold, and shapes paid with an item other
// than themselves: removing and placing again neither makes nor loses an item, and a refusal leaves
// every container as it was.
#include "RequestTestWorld.h"
#include "core/blob/BlobDataManager.h"
#include "creation/BuildUtil.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"

#include <memory>
#include <vector>

// Found by the comparisons of slot lists, so beside the slot's own namespace (the global one).
static bool operator==(const ContainerSlot& a, const ContainerSlot& b) {
  // The instance is compared as well, so a tool that came back with the right uuid and quantity
  // but another instance counts as a different slot.
  return a.uuid == b.uuid && a.uQuantity == b.uQuantity && a.uInstance == b.uInstance;
}

namespace carried_part_tests {

namespace {

constexpr uint64_t kUser = 0x3300007;
constexpr uint16_t kWorld = 4;
constexpr int32_t kInventory = 400, kCarry = 401, kChestContainer = 402, kOwnContainer = 403;
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");
const Uuid kChest = Uuid::fromString("d0000000-0000-4000-8000-000000000002");
// SetUp gives these three an item of their own: kBrick, kCoin and kCrateItem, in that order.
// kBlock and kChest get no such mapping, so a chest is held in the hands as kChest itself.
const Uuid kMappedBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000003");
const Uuid kMappedStack = Uuid::fromString("d0000000-0000-4000-8000-000000000004");
const Uuid kMappedCrate = Uuid::fromString("d0000000-0000-4000-8000-000000000005");
const Uuid kOre = Uuid::fromString("d0000000-0000-4000-8000-0000000000a1");
const Uuid kPlank = Uuid::fromString("d0000000-0000-4000-8000-0000000000a2");
const Uuid kBrick = Uuid::fromString("d0000000-0000-4000-8000-0000000000a3");
const Uuid kCoin = Uuid::fromString("d0000000-0000-4000-8000-0000000000a4");
const Uuid kCrateItem = Uuid::fromString("d0000000-0000-4000-8000-0000000000a5");
// Differs from the 0x112233FF that define() passes for each shape, so a placed part showing this
// colour must have brought it along from the removed one.
constexpr uint32_t kChestColor = 0x8040C0FFu;
constexpr uint32_t kTool = 77; // the instance of a tool kept in the chest

// One player with an inventory and a carry container, and one body whose single block is the base
// to build on. The tests send build and remove requests through m_handler, then compare the
// containers slot by slot.
class CarriedPartTest : public RequestTestWorld {
protected:
  void SetUp() override {
    define(kBlock, ShapeFlag::Block, ControllerType_Null, 256);
    // CarryItem sends a removed part to the hands; the block and the stack lack it and are given
    // back to the inventory.
    define(kChest, ShapeFlag::BoxCollision | ShapeFlag::Controller | ShapeFlag::CarryItem,
           ControllerType_Chest, 1);
    define(kMappedBlock, ShapeFlag::Block, ControllerType_Null, 256);
    define(kMappedStack, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_ItemStack, 20);
    // Carried like the chest but without a controller, so it brings no slots and needs just the
    // one for itself.
    define(kMappedCrate, ShapeFlag::BoxCollision | ShapeFlag::CarryItem, ControllerType_Null, 1);
    m_pShapes->setItemUuid(kMappedBlock, kBrick);
    m_pShapes->setItemUuid(kMappedStack, kCoin);
    m_pShapes->setItemUuid(kMappedCrate, kCrateItem);

    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    m_pPlayer = addPlayer(1, kUser, 9, kWorld, kInventory, kCarry);
    m_pInventory = m_pContainers->createContainer(kInventory, 10, 256);
    // As the player manager makes it: one slot of one.
    m_pCarry = m_pContainers->createContainer(kCarry, 1, 1);
    m_comm.addClient(kUser);
    m_pBody = addBody(50, kWorld);
    // Shape 60 fills cell (0, 0, 0) of body 50. onBase() names both ids, and cell (0, 0, 1) above
    // it is where parts go by default.
    addChildShape(m_pBody, 60, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
  }

  void define(const Uuid& uuid, uint32_t uFlags, EControllerType eController, int32_t iStack) {
    // The definition is edited through the reference, so these fields must be set before a shape
    // of this uuid is added or requested.
    ShapeDefinition& def = HostManagers::define(uuid, uFlags, 0x112233FFu);
    def.m_eControllerType = eController;
    def.m_iStackSize = iStack;
    def.m_size = Vec3i(1, 1, 1);
  }

  // A chest standing on the base block, holding ore in its first slot and a tool in its last.
  std::shared_ptr<ChestController> addChest() {
    auto pShape = addChildShape(m_pBody, 80, kChest, Vec3i(0, 0, 1), Vec3i(1, 1, 1), kChestColor);
    auto pChest = std::make_shared<ChestController>(300);
    NetObj::setSelf(pChest);
    // The link is made by hand in both directions: the controller names shape 80 and the shape
    // names controller 300. These ids must match the ones given to addChildShape and
    // addController.
    pChest->m_pHostShape = pShape;
    pChest->m_uHostId = 80;
    pChest->m_uHostType = ControllerHost::ChildShape;
    pShape->m_uControllerId = 300;
    m_pCreations->addController(300, pChest);
    // Three slots of 64 match neither the inventory (10 of 256) nor the empty hands (1 of 1), so a
    // size seen later can be traced to the chest. Slot 1 stays empty to show that items keep their
    // positions and not merely their totals.
    Container* pItems = m_pContainers->createContainer(kChestContainer, 3, 64);
    pItems->setSlot(0, ContainerSlot{kOre, 5});
    pItems->setSlot(2, ContainerSlot{kPlank, 1, kTool});
    pChest->m_uContainerId = kChestContainer;
    return pChest;
  }

  // The old container goes first because the new one takes the same id. m_pCarry has to be
  // reassigned, as it would otherwise still point at the removed one.
  Container* replaceCarry(uint16_t uSize, uint16_t uStackSize) {
    m_pContainers->removeContainer(kCarry);
    m_pCarry = m_pContainers->createContainer(kCarry, uSize, uStackSize);
    return m_pCarry;
  }
  // The area fields keep their defaults, which selects a whole shape by id; the area test passes
  // id 0 and fills them in.
  static ShapeTargetRecord shape(uint32_t uShapeId) {
    ShapeTargetRecord r;
    r.uBodyId = 50;
    r.uShapeId = uShapeId;
    r.uTargetType = BuildTarget::Body;
    return r;
  }
  static CreateShapeRecord onBase(const Uuid& uuid, const Vec3i& position = Vec3i(0, 0, 1)) {
    CreateShapeRecord r;
    r.uTargetId = 50;
    r.uTargetShapeId = 60;
    r.uTargetType = BuildTarget::Body;
    r.shapeUuid = uuid;
    r.position = position;
    return r;
  }
  // Matches a shape's own position, not the cells it covers: a block of 4 x 1 x 1 at (0, 0, 1) is
  // not found at (2, 0, 1). Null if no shape starts there.
  std::shared_ptr<ChildShape> shapeAt(const Vec3i& position) const {
    for (const auto& p : m_pCreations->getBodyChildShapes(50))
      if (p->getPosition() == position) return p;
    return nullptr;
  }
  // Copies the slots, so a list taken before a request still shows the old contents after it.
  static std::vector<ContainerSlot> slotsOf(const Container& container) {
    std::vector<ContainerSlot> vec;
    for (uint16_t u = 0; u < container.getSize(); ++u)
      vec.push_back(container.getSlot(u));
    return vec;
  }
  static void expectSlot(const Container& container, uint16_t uSlot, const Uuid& uuid, uint16_t uQuantity,
                         uint32_t uInstance = ContainerSlot{}.uInstance) {
    // A fatal failure here leaves this helper only; the calling test goes on.
    ASSERT_LT(uSlot, container.getSize());
    EXPECT_EQ(container.getSlot(uSlot).uuid, uuid) << "slot " << uSlot;
    EXPECT_EQ(container.getSlot(uSlot).uQuantity, uQuantity) << "slot " << uSlot;
    EXPECT_EQ(container.getSlot(uSlot).uInstance, uInstance) << "slot " << uSlot;
  }

  bool hasPublicRecord() {
    // getData needs somewhere to put its results, but just the result code matters here.
    const uint8_t* pData = nullptr;
    uint32_t uSize = 0;
    return m_genericData.getData(BlobDataKey(Player::kPublicRecordChannel, m_pPlayer->m_iId), pData, uSize) ==
           BlobDataManager::Result::Success;
  }

  GenericDataManager m_genericData; // where the clients learn the carry colour from
  std::shared_ptr<Player> m_pPlayer;
  // Plain pointers to containers that m_pContainers holds. Tests read m_pCarry after a removal has
  // resized it, so they rely on the resize keeping the same object.
  Container* m_pInventory = nullptr;
  Container* m_pCarry = nullptr;
  std::shared_ptr<RigidBody> m_pBody;
};

TEST_F(CarriedPartTest, AChestGoesIntoTheHandsWithItsItemsAndPlacedAgainGetsThemBack) {
  addChest();
  // Without this check, the record found after the removal could have been there from the start.
  ASSERT_FALSE(hasPublicRecord());
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  EXPECT_TRUE(hasPublicRecord());
  EXPECT_FALSE(m_pCreations->getChildShape(80));
  // The items were moved, not copied: had the chest's container survived, they would exist twice.
  EXPECT_FALSE(m_pContainers->getContainer(kChestContainer));
  // The part in front, its slots behind it, sized and stacked like the chest's container.
  ASSERT_EQ(m_pCarry->getSize(), 4);
  EXPECT_EQ(m_pCarry->getStackSize(), 64);
  expectSlot(*m_pCarry, 0, kChest, 1);
  expectSlot(*m_pCarry, 1, kOre, 5);
  EXPECT_TRUE(m_pCarry->getSlot(2).isEmpty());
  // Chest slot 2 lands in carry slot 3, shifted by one for the part in slot 0, with the tool's
  // instance kept.
  expectSlot(*m_pCarry, 3, kPlank, 1, kTool);
  // The colour is kept on the player, apart from the slots.
  EXPECT_EQ(m_pPlayer->m_uCarryColor, kChestColor);
  EXPECT_TRUE(m_pInventory->isEmpty());

  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onBase(kChest)));
  EXPECT_TRUE(m_pCarry->isEmpty());
  EXPECT_TRUE(m_pInventory->isEmpty());
  // The placed chest is a new shape whose id the test does not know, so it is found by its cell.
  std::shared_ptr<ChildShape> pPlaced = shapeAt(Vec3i(0, 0, 1));
  ASSERT_TRUE(pPlaced);
  EXPECT_EQ(pPlaced->getColor(), kChestColor);
  auto pChest =
      std::dynamic_pointer_cast<ChestController>(m_pCreations->getController(pPlaced->m_uControllerId));
  // The cast gives null both for a missing controller and for one of another type, so this covers
  // the two cases.
  ASSERT_TRUE(pChest);
  const Container* pItems = m_pContainers->getContainer(pChest->getContainerId());
  ASSERT_TRUE(pItems);
  // Four carried slots less the one for the part itself.
  EXPECT_EQ(pItems->getSize(), 3);
  EXPECT_EQ(pItems->getStackSize(), 64);
  expectSlot(*pItems, 0, kOre, 5);
  EXPECT_TRUE(pItems->getSlot(1).isEmpty());
  expectSlot(*pItems, 2, kPlank, 1, kTool);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(CarriedPartTest, FullHandsRefuseTheRemovalAndEveryContainerStaysAsItWas) {
  addChest();
  // The hands have a single slot, so one block fills them.
  m_pCarry->setSlot(0, ContainerSlot{kBlock, 1});
  const std::vector<ContainerSlot> vecChestBefore = slotsOf(*m_pContainers->getContainer(kChestContainer));
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  EXPECT_TRUE(m_pCreations->getChildShape(80));
  EXPECT_EQ(slotsOf(*m_pContainers->getContainer(kChestContainer)), vecChestBefore);
  // The refusal must also leave the hands at one slot of one, not at the 4 of 64 the chest would
  // have needed.
  EXPECT_EQ(m_pCarry->getSize(), 1);
  EXPECT_EQ(m_pCarry->getStackSize(), 1);
  expectSlot(*m_pCarry, 0, kBlock, 1);
  EXPECT_TRUE(m_pInventory->isEmpty());
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(CarriedPartTest, ARefusedPlacementLeavesThePartAndItsItemsInTheHands) {
  addChest();
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  const std::vector<ContainerSlot> vecCarried = slotsOf(*m_pCarry);
  // The base block's own cell is taken.
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), onBase(kChest, Vec3i(0, 0, 0))));
  EXPECT_EQ(slotsOf(*m_pCarry), vecCarried);
  EXPECT_EQ(m_pCarry->getStackSize(), 64);
  // The base block is still in this cell, so finding a shape is fine as long as it is not the
  // chest.
  EXPECT_FALSE(shapeAt(Vec3i(0, 0, 0)) && shapeAt(Vec3i(0, 0, 0))->getUuid() == kChest);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(CarriedPartTest, HandsThatHeldAChestTakeASingleThingAgainAtOneSlotOfOne) {
  addChest();
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onBase(kChest)));
  // By now the hands are empty but were last sized for a chest, 4 slots of 64. Picking up the
  // crate has to bring them back to 1 of 1.
  auto pCrate = addChildShape(m_pBody, 81, kMappedCrate, Vec3i(0, 0, 2), Vec3i(1, 1, 1), kChestColor);
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(81)));
  EXPECT_EQ(m_pCarry->getSize(), 1);
  EXPECT_EQ(m_pCarry->getStackSize(), 1);
  // What the hands hold is the item the crate is given back as, and placing it accepts that item.
  expectSlot(*m_pCarry, 0, kCrateItem, 1);
  // The request names the shape while the hands hold kCrateItem, so the match has to go through
  // the shape's item.
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onBase(kMappedCrate, Vec3i(0, 0, 2))));
  EXPECT_TRUE(m_pCarry->isEmpty());
  EXPECT_TRUE(m_pInventory->isEmpty());
}

TEST_F(CarriedPartTest, AScriptedPartWithoutAContainerGetsOneOfTheCarriedSizeLessOne) {
  // The hands after placing the part from slot 0: what it held is behind it.
  Container* pCarried = replaceCarry(3, 20);
  pCarried->setSlot(1, ContainerSlot{kOre, 4});
  pCarried->setSlot(2, ContainerSlot{kPlank, 2});
  auto pScripted = std::make_shared<ScriptController>(310);
  NetObj::setSelf(pScripted);
  // The controller has no container yet, so one is made with 3 - 1 = 2 slots and the carried stack
  // size of 20. Carried slot 1 moves to slot 0, and slot 2 to slot 1.
  ASSERT_TRUE(pScripted->inheritCarryContainer(kCarry));
  const Container* pOwn = m_pContainers->getContainer(pScripted->getContainerId());
  ASSERT_TRUE(pOwn);
  EXPECT_EQ(pOwn->getSize(), 2);
  EXPECT_EQ(pOwn->getStackSize(), 20);
  expectSlot(*pOwn, 0, kOre, 4);
  expectSlot(*pOwn, 1, kPlank, 2);
  EXPECT_TRUE(pCarried->isEmpty());
}

TEST_F(CarriedPartTest, ItemsWithNowhereToGoStayInTheHands) {
  Container* pCarried = replaceCarry(3, 20);
  pCarried->setSlot(1, ContainerSlot{kOre, 4});
  pCarried->setSlot(2, ContainerSlot{kPlank, 2});
  const std::vector<ContainerSlot> vecCarried = slotsOf(*pCarried);

  // A part that keeps no items.
  ControllerBase plain(311, ControllerType_Button);
  // A button has no container to offer, so the call fails with a warning before touching the
  // items.
  EXPECT_FALSE(plain.inheritCarryContainer(kCarry));
  EXPECT_TRUE(m_console.warned("Failed to find a container to move carry items into"));

  // A chest whose container is too small for what was carried.
  ChestController chest(312);
  // One slot, where three carried slots less the part's own need two.
  Container* pSmall = m_pContainers->createContainer(kOwnContainer, 1, 20);
  chest.m_uContainerId = kOwnContainer;
  EXPECT_FALSE(chest.inheritCarryContainer(kCarry));
  EXPECT_TRUE(m_console.warned("Failed to transfer items from carry container to script container"));
  EXPECT_TRUE(m_console.asserted("pControllerContainer->getSize() == pInheritedContainer->getSize() - 1"));
  // The snapshot predates both attempts, so this one comparison covers the button and the chest.
  EXPECT_EQ(slotsOf(*pCarried), vecCarried);
  EXPECT_TRUE(pSmall->isEmpty());
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(CarriedPartTest, AMappedBlockIsPaidAndGivenBackAsItsItem) {
  m_pInventory->setSlot(0, ContainerSlot{kBrick, 10});
  // A decoy: if the block were paid with itself, this count would drop instead of the bricks.
  m_pInventory->setSlot(1, ContainerSlot{kMappedBlock, 5});
  CreateShapeRecord r = onBase(kMappedBlock);
  // The price goes by cells: 4 x 1 x 1 costs 4 bricks, leaving 10 - 4 = 6.
  r.size = Vec3i(4, 1, 1);
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), r));
  EXPECT_EQ(m_pInventory->count(kBrick), 6);
  EXPECT_EQ(m_pInventory->count(kMappedBlock), 5);

  // What a lift collects for it counts the same item.
  std::map<Uuid, int64_t> mapWorth;
  BuildUtil::countRequiredItems({shapeAt(Vec3i(0, 0, 1))}, mapWorth);
  EXPECT_EQ(mapWorth, (std::map<Uuid, int64_t>{{kBrick, 4}}));

  // Half of it cut out of an area, then the rest as a shape.
  ShapeTargetRecord area = shape(0);
  area.areaStart = Vec3i(0, 0, 1);
  // The end is exclusive: x runs over 0 and 1, with one cell each in y and z. Two cells are cut
  // out and two bricks come back, 6 + 2 = 8.
  area.areaEnd = Vec3i(2, 1, 2);
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), area));
  EXPECT_EQ(m_pInventory->count(kBrick), 8);
  EXPECT_FALSE(m_console.asserted("localRemovalMap.size() == removalMap.size()"));
  // What is left of the block now starts at x = 2. Its id is read from the shape found there, as
  // the cut may have given it a new one.
  std::shared_ptr<ChildShape> pRest = shapeAt(Vec3i(2, 0, 1));
  ASSERT_TRUE(pRest);
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(pRest->getId())));
  EXPECT_EQ(m_pInventory->count(kBrick), 10);
  EXPECT_EQ(m_pInventory->count(kMappedBlock), 5);
}

TEST_F(CarriedPartTest, AMappedStackIsPaidAndGivenBackAsItsItem) {
  m_pInventory->setSlot(0, ContainerSlot{kCoin, 12});
  CreateShapeRecord r = onBase(kMappedStack);
  // A stack is priced by its quantity and not by its cells: 12 - 5 = 7 coins remain, and removing
  // the one shape returns all five.
  r.uQuantity = 5;
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), r));
  EXPECT_EQ(m_pInventory->count(kCoin), 7);
  std::shared_ptr<ChildShape> pStack = shapeAt(Vec3i(0, 0, 1));
  ASSERT_TRUE(pStack);
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(pStack->getId())));
  EXPECT_EQ(m_pInventory->count(kCoin), 12);
  EXPECT_EQ(m_pInventory->count(kMappedStack), 0);
}

TEST_F(CarriedPartTest, AMappedShapeIsNotPaidWithItself) {
  // The inventory holds the shape's own uuid but no bricks, so the request has nothing valid to
  // pay with.
  m_pInventory->setSlot(0, ContainerSlot{kMappedBlock, 5});
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), onBase(kMappedBlock)));
  EXPECT_EQ(m_pInventory->count(kMappedBlock), 5);
  // A refused request must not mark the inventory as changed either.
  EXPECT_FALSE(m_pInventory->m_bChanged);
  EXPECT_FALSE(shapeAt(Vec3i(0, 0, 1)));
}

TEST_F(CarriedPartTest, AResizedContainerKeepsItsSizeUntilTheTransactionCommits) {
  m_pInventory->setSlot(0, ContainerSlot{kOre, 9});
  ASSERT_TRUE(m_pContainers->beginTransaction());
  ASSERT_TRUE(m_pContainers->resize(kInventory, 3, 16));
  // The new size shows on the pending container only; the live one keeps 10 slots of 256 until the
  // commit, which is why aborting restores everything.
  EXPECT_EQ(m_pContainers->getPendingContainer(kInventory)->getSize(), 3);
  m_pContainers->abortTransaction();
  EXPECT_EQ(m_pInventory->getSize(), 10);
  EXPECT_EQ(m_pInventory->getStackSize(), 256);
  EXPECT_EQ(m_pInventory->count(kOre), 9);

  ASSERT_TRUE(m_pContainers->beginTransaction());
  m_pContainers->resize(kInventory, 3, 16);
  // Collected after the resize in the same transaction, so the 20 planks are split by the new
  // stack size: 16 in slot 0 and 4 in slot 1.
  m_pContainers->collect(kInventory, kPlank, 20, true);
  ASSERT_TRUE(m_pContainers->endTransaction());
  EXPECT_EQ(m_pInventory->getSize(), 3);
  EXPECT_EQ(m_pInventory->getStackSize(), 16);
  // Resizing empties the container: nine ore would have fitted into three slots of 16, yet none
  // remain. Contents that must survive a resize have to be put back by the caller.
  EXPECT_EQ(m_pInventory->count(kOre), 0);
  expectSlot(*m_pInventory, 0, kPlank, 16);
  expectSlot(*m_pInventory, 1, kPlank, 4);
}

} // namespace

} // namespace carried_part_tests
