// The object kinds beyond bodies and joints through the by-type entry points: their create data,
// state, active bits and tick data survive the save record and the network form, refused records
// register nothing, and each holder's lookup rules hold.
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/ScriptableObject.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "interactable/PartControllers.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "network/objects/NetObjTypes.h"
#include "support/LogCapture.h"
#include "support/NetObjRecorder.h"
#include "unit/PathNode.h"
#include "unit/Pathfinder.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/Portal.h"
#include "world/PortalManager.h"

#include "world/VoxelTerrainManager.h"
#include "world/VoxelTerrainNetChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <functional>

namespace net_obj_kinds_tests {

namespace {

// The next cell of an object's database keys, read as they are written: size, y, x, then the world.
struct KeyedCell {
  // The defaults differ from what an unset portal side must hold (size 255, cell 0, 0, world
  // 0xFFFF), so a field that was never read cannot pass that check by accident.
  uint8_t uSize = 0;
  int32_t iY = 1, iX = 1;
  uint16_t uWorld = 0;
};
// Each call moves the stream on by one cell, 8 + 32 + 32 + 16 = 88 bits, so calling it twice on a
// portal's keys gives its two sides in turn. The read order must stay that of the keys, since the
// cell carries no tags.
KeyedCell readKeyedCell(BitStream& keys) {
  KeyedCell cell;
  keys.Read(cell.uSize);
  keys.Read(cell.iY);
  keys.Read(cell.iX);
  keys.Read(cell.uWorld);
  return cell;
}

// The by-type entry points take no manager as an argument, yet what they create is looked up in
// the managers held here. gtest builds a new fixture for each test, so each test starts with empty
// managers and ids may repeat between tests.
class NetObjKindsTest : public ::testing::Test {
protected:
  // A save round trip: the object's store record, loaded back through the by-type entry points
  // (the managers are emptied of the original first).
  std::shared_ptr<NetObj> storeAndLoad(const std::shared_ptr<NetObj>& pObj, uint32_t* pCreated = nullptr) {
    // One stream takes the whole stored record, header included, because loadStoredRecords has to
    // find type, subtype and id in it before it can choose a callback.
    BitStream stored;
    EXPECT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pObj, stored));
    // The original has to leave its manager before the load, since a create record that names an
    // id in use can be refused. The caller's pointer keeps the object itself alive, so its type
    // and id can still be asked for below.
    forget(pObj);
    // The first callback gets create records and the second gets updates. Both pass true as the
    // last argument, which selects the save form, and answer whether the record was accepted.
    const uint32_t uCreated = NetObjUtil::loadStoredRecords(
        stored,
        [](uint8_t t, uint8_t s, uint32_t id, BitStream& bs) {
          return NetObjUtil::createNetObj(t, s, id, bs, true) != nullptr;
        },
        [](uint8_t t, uint32_t id, BitStream& bs) {
          return NetObjUtil::readNetObjUpdate(t, id, bs, true) != nullptr;
        });
    if (pCreated) *pCreated = uCreated;
    // The result is looked up by type and id, not taken from the callback, so a test that gets an
    // object back also knows it was registered. A refused record gives null.
    return NetObjUtil::findNetObj(pObj->getType(), pObj->getId());
  }
  // The network form: create data then state, as the host writes them for a client.
  std::shared_ptr<NetObj> sendAndReceive(const std::shared_ptr<NetObj>& pObj) {
    // Create data and state go into separate streams so that each can be checked for being read to
    // its last bit.
    BitStream create, state;
    pObj->writeDatabaseData(create, false);
    // The last argument is the revision the receiver already knows. With 0, groups changed at
    // revision 1 or later are written.
    pObj->writeNetState(state, false, true, 0);
    forget(pObj);
    std::shared_ptr<NetObj> pNew =
        NetObjUtil::createNetObj(pObj->getType(), pObj->getSubType(), pObj->getId(), create, false);
    // Bits left over here would mean that writer and reader disagree about the layout, even when
    // the values happen to look right.
    EXPECT_EQ(create.GetNumberOfUnreadBits(), 0u);
    // A plain return is needed because gtest's ASSERT macros only work in functions that return
    // void. The caller asserts on the null instead.
    if (!pNew) return nullptr;
    // The state is delivered by type and id, so this also checks that createNetObj registered the
    // new object under the same id.
    EXPECT_TRUE(NetObjUtil::readNetObjUpdate(pObj->getType(), pObj->getId(), state, false));
    EXPECT_EQ(state.GetNumberOfUnreadBits(), 0u);
    return pNew;
  }
  // Takes an object out of its manager without going through the network removal path. Types
  // without a case, such as harvestables, are left where they are, so a test that sends one
  // through a round trip must not add it to its manager first.
  void forget(const std::shared_ptr<NetObj>& pObj) {
    const uint32_t uId = pObj->getId();
    switch (pObj->getType()) {
    case NetObjType::Controller:
      m_creations.removeController(uId);
      break;
    case NetObjType::ChildShape:
      m_creations.removeChildShape(uId);
      break;
    case NetObjType::Container:
      m_containers.removeContainer(int32_t(uId));
      break;
    case NetObjType::Portal:
      m_portals.removePortal(uId);
      break;
    case NetObjType::Unit:
      m_units.removeUnit(int32_t(uId));
      break;
    case NetObjType::Character:
      // dropCharacter is used because removeCharacter only requests destruction and leaves the
      // character findable, which would keep the id taken.
      m_characters.dropCharacter(int32_t(uId));
      break;
    case NetObjType::Tool:
      m_tools.removeTool(int32_t(uId));
      break;
    case NetObjType::PathNode:
      m_pathfinder.eraseNode(int32_t(uId));
      break;
    default:
      break;
    }
  }
  // Gives the object the shared pointer it returns from getSelf, then hands the same pointer back
  // so that making and preparing an object fits in one expression. Objects made directly with
  // make_shared need this step, while those from allocateController already have it.
  template <typename T> std::shared_ptr<T> owned(std::shared_ptr<T> p) {
    NetObj::setSelf(p);
    return p;
  }
  std::shared_ptr<DynamicBody> addBody(uint32_t uId) {
    auto p = owned(std::make_shared<DynamicBody>(uId));
    m_creations.addBody(p, nullptr);
    return p;
  }

  // Declared first, so it is built before the managers and destroyed after them, and what they log
  // while starting up or shutting down is still captured.
  LogCapture m_console{LogCapture::Asserts::Apart};
  CreationManager m_creations;
  ContainerManager2 m_containers;
  HarvestableManager m_harvestables;
  CharacterManager m_characters;
  ToolManagerBase m_tools;
  PortalManager m_portals;
  UnitManager m_units;
  Pathfinder m_pathfinder;
  ScriptableObjectManager m_scriptables;
};

TEST_F(NetObjKindsTest, EveryControllerSubtypeAllocatesAClassReportingIt) {
  const uint8_t arrSubTypes[] = {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 20, 21, 22,
                                 23, 24, 25, 26, 27, 29, 30, 31, 32, 34, 35, 36, 37, 38};
  // The values run from 5 to 38 with gaps at 17 to 19, 28 and 33. A subtype that gets a class
  // belongs in this list, and must then not be in the refused list below.
  for (uint8_t uSubType : arrSubTypes) {
    SCOPED_TRACE(int(uSubType));
    auto p = NetObjUtil::allocateController(uSubType, 70);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getType(), NetObjType::Controller);
    EXPECT_EQ(p->getSubType(), uSubType);
    // The test never calls owned on this object, so the self pointer must have been set by
    // allocateController.
    EXPECT_EQ(p->getSelf(), p);
  }
  // The refused values lie below the range (0, 1, 3), in its gaps (17, 28, 33) and just past its
  // end (39).
  for (uint8_t uSubType :
       {uint8_t(0), uint8_t(1), uint8_t(3), uint8_t(17), uint8_t(28), uint8_t(33), uint8_t(39)}) {
    // Cleared on each turn, or the assertion raised for the first value would satisfy the check
    // for the others.
    m_console.clear();
    EXPECT_EQ(NetObjUtil::allocateController(uSubType, 70), nullptr);
    EXPECT_TRUE(m_console.asserted("Unimplemented!"));
  }
}

TEST_F(NetObjKindsTest, ControllerRecordsKeepHostLinksAndClassState) {
  // The host shape and the child must be registered before the timer is loaded, because the record
  // holds only their ids and the loader has to find the objects.
  auto pHostShape = owned(std::make_shared<ChildShape>(40u));
  m_creations.addChildShape(pHostShape);
  auto pChild = owned(std::make_shared<LogicController>(81));
  m_creations.addController(81, pChild);

  auto pTimer = owned(std::make_shared<TimerController>(80));
  pTimer->m_uHostId = 40;
  pTimer->m_uHostType = ControllerHost::ChildShape;
  pTimer->m_uSeconds = 3;
  pTimer->m_uTicks = 17;
  pTimer->assignActive(true);
  pTimer->setLineBit(0);
  pTimer->setLineBit(7);
  // Line bits are numbered from the lowest bit of byte 0. Bits 0 and 7 give 0x01 + 0x80 = 0x81 in
  // byte 0, and bit 303 * 8 + 6 = 2430 gives 1 << 6 = 0x40 in byte 303.
  pTimer->setLineBit(303 * 8 + 6);
  pTimer->addChild(81);
  m_creations.addController(80, pTimer);

  auto pLoaded = std::dynamic_pointer_cast<TimerController>(storeAndLoad(pTimer));
  ASSERT_NE(pLoaded, nullptr);
  // The test still holds the original, so comparing the pointers shows that the values below come
  // from the record and not from the old object.
  EXPECT_NE(pLoaded, pTimer);
  EXPECT_EQ(pLoaded->m_uSeconds, 3);
  EXPECT_EQ(pLoaded->m_uTicks, 17);
  EXPECT_TRUE(pLoaded->isActive());
  uint8_t arrLine[TimerController::kLineBytes];
  pLoaded->getLineBytes(arrLine);
  EXPECT_EQ(arrLine[0], 0x81); // the create record's line is kept by its own state
  EXPECT_EQ(arrLine[303], 0x40);
  EXPECT_TRUE(pLoaded->isChild(81));
  EXPECT_EQ(pLoaded->getHostShape(), pHostShape);
  // The link must hold in both directions: the controller finds its shape, and the shape names the
  // controller by id.
  EXPECT_EQ(pHostShape->m_uControllerId, 80u);
  EXPECT_GT(pLoaded->getRevision(), 0);
}

TEST_F(NetObjKindsTest, ControllerClassFieldsTravelInBothForms) {
  auto pStack = owned(std::make_shared<ItemStackController>(90));
  pStack->m_uQuantity = 12;
  pStack->m_uidItem = Uuid::parse("00000000-0000-0000-0000-0000000000a1");
  m_creations.addController(90, pStack);
  auto pLoaded = std::dynamic_pointer_cast<ItemStackController>(storeAndLoad(pStack));
  ASSERT_NE(pLoaded, nullptr);
  EXPECT_EQ(pLoaded->m_uQuantity, 12);
  EXPECT_EQ(pLoaded->m_uidItem, pStack->m_uidItem); // a save keeps the uuid itself

  auto pThruster = owned(std::make_shared<SurvivalThrusterController>(91));
  // 0.5 and 41.5 have exact binary forms, so the checks below can compare floats with EXPECT_EQ
  // instead of a tolerance.
  pThruster->m_fCycleTime_s = 0.5f;
  pThruster->m_iFuelContainerId = 7;
  pThruster->m_uLevel = 3;
  pThruster->m_fFuelPoints = 41.5f;
  // Only the latched flag is set on the host. The client must show it in m_bHasFuel, a different
  // field, so the two must not be swapped when the state is written or read.
  pThruster->m_bHasFuelLatched = true;
  m_creations.addController(91, pThruster);
  auto pSent = std::dynamic_pointer_cast<SurvivalThrusterController>(sendAndReceive(pThruster));
  ASSERT_NE(pSent, nullptr);
  EXPECT_EQ(pSent->m_fCycleTime_s, 0.5f);
  EXPECT_EQ(pSent->m_iFuelContainerId, 7);
  EXPECT_EQ(pSent->m_uLevel, 3);
  EXPECT_TRUE(pSent->m_bHasFuel); // clients see the latched flag, not the fuel points
  // The received object keeps its starting value of 0, which separates the two forms: the same
  // 41.5 points come back from the save further down.
  EXPECT_EQ(pSent->m_fFuelPoints, 0.0f);
  // After the network round trip the received copy stands under id 91. The save round trip writes
  // from pThruster itself and then clears that id, so the copy does not get in the way of the
  // load.
  m_creations.addController(91, pThruster);
  auto pSaved = std::dynamic_pointer_cast<SurvivalThrusterController>(storeAndLoad(pThruster));
  ASSERT_NE(pSaved, nullptr);
  EXPECT_EQ(pSaved->m_fFuelPoints, 41.5f);

  // The seat never saves who sits in it.
  auto pSeat = owned(std::make_shared<SteeringController>(92));
  auto pDriver = std::make_shared<Character>(12);
  NetObj::setSelf(pDriver);
  // The driver is registered so that the receiving side can find the character by the id in the
  // seat's state.
  m_characters.addCharacter(pDriver);
  pSeat->m_seat.seat(pDriver);
  pSeat->m_steering.m_uSteeringFlags = 0x5;
  m_creations.addController(92, pSeat);
  auto pSeatSent = std::dynamic_pointer_cast<SteeringController>(sendAndReceive(pSeat));
  ASSERT_NE(pSeatSent, nullptr);
  EXPECT_EQ(pSeatSent->getSeatedCharacterId(), 12);
  EXPECT_EQ(pSeatSent->m_steering.m_uSteeringFlags, 0x5);
  m_creations.addController(92, pSeat);
  auto pSeatSaved = std::dynamic_pointer_cast<SteeringController>(storeAndLoad(pSeat));
  ASSERT_NE(pSeatSaved, nullptr);
  // An id of -1 means an empty seat. The steering flags from the same object do survive, so it is
  // only the occupant that the save leaves out.
  EXPECT_EQ(pSeatSaved->getSeatedCharacterId(), -1);
  EXPECT_EQ(pSeatSaved->m_steering.m_uSteeringFlags, 0x5);
}

TEST_F(NetObjKindsTest, AChestTakesItsContainerOnlyWhenItIsKnown) {
  m_containers.createContainer(61, 10, 20);
  // Only container 61 exists. The chests get the ids 120 + 61 = 181 and 120 + 62 = 182, and the
  // second is the one named in the expected message.
  for (uint32_t uContainer : {61u, 62u}) {
    SCOPED_TRACE(uContainer);
    BitStream create;
    // The chest's create record is written by hand: a host id, the host's type (none here) and
    // then the container id. It has to follow the order in which the controller reads them.
    create.Write(uint32_t(0));
    create.Write(uint8_t(ControllerHost::None));
    create.Write(uContainer);
    m_console.clear();
    auto pChest = std::dynamic_pointer_cast<ChestController>(
        NetObjUtil::createNetObj(NetObjType::Controller, 26, 120 + uContainer, create, false));
    ASSERT_NE(pChest, nullptr);
    // An unknown container does not refuse the chest. The chest is still made and its container id
    // falls back to 0.
    EXPECT_EQ(pChest->m_uContainerId, uContainer == 61 ? 61u : 0u);
    // Comparing two booleans checks both directions at once: the message must appear for container
    // 62 and must not appear for 61.
    EXPECT_EQ(m_console.contains("Could not find container 62 for chest 182"), uContainer == 62);
  }
}

TEST_F(NetObjKindsTest, ReceivedLinksReplaceTheClientsAndAnUnknownOneIsPassedOver) {
  // The three possible children are registered because a received link is resolved by id.
  // Controller 100 itself is not, as its state is written and read directly on the object.
  for (uint32_t uId : {101u, 102u, 103u})
    m_creations.addController(uId, owned(std::make_shared<LogicController>(uId)));
  auto pHost = owned(std::make_shared<LogicController>(100));
  pHost->addChild(102);
  pHost->addChild(103);
  pHost->m_uMode = 4;
  BitStream state;
  pHost->writeNetState(state, false, false, 0);

  auto pClient = owned(std::make_shared<LogicController>(100));
  // The client starts with 101 and 102 while the host sends 102 and 103. One link has to go, one
  // stays and one is new, so merging the lists instead of replacing them would leave 101 behind.
  pClient->addChild(101);
  pClient->addChild(102);
  pClient->readState(state, false);
  EXPECT_FALSE(pClient->isChild(101));
  EXPECT_TRUE(pClient->isChild(102));
  EXPECT_TRUE(pClient->isChild(103));
  EXPECT_EQ(pClient->m_uMode, 4);

  // A child that the client does not have: reported and passed over, the links after it and the
  // class's own state are still read.
  auto pStray = owned(std::make_shared<LogicController>(555));
  // The child is given as a pointer, not as an id, because 555 is deliberately not registered and
  // a lookup by id would not find it.
  pHost->addChild(pStray);
  BitStream bad;
  pHost->writeNetState(bad, false, false, 0);
  auto pOther = owned(std::make_shared<LogicController>(104));
  m_console.clear();
  pOther->readState(bad, false);
  EXPECT_TRUE(m_console.contains("Interactable 104 links to interactable 555, which does not exist"));
  EXPECT_FALSE(pOther->isChild(555));
  EXPECT_TRUE(pOther->isChild(102));
  EXPECT_TRUE(pOther->isChild(103));
  // The mode can only come out as 4 if the reader consumed the unknown link's bits before passing
  // it over. Stopping early would shift whatever is read after it.
  EXPECT_EQ(pOther->m_uMode, 4);
}

TEST_F(NetObjKindsTest, ActiveBitsAndTickDataReachTheirController) {
  auto pSwitch = owned(std::make_shared<LeverController>(110));
  m_creations.addController(110, pSwitch);
  BitStream bit;
  // The active bit travels as a single bit without its own header. Type and id reach the entry
  // point as arguments.
  bit.WriteBool(true);
  EXPECT_TRUE(NetObjUtil::readNetObjActiveBit(NetObjType::Controller, 110, bit));
  EXPECT_TRUE(pSwitch->isActive());
  EXPECT_TRUE(pSwitch->m_bVisualsChanged);

  m_console.clear();
  BitStream missing;
  missing.WriteBool(true);
  EXPECT_FALSE(NetObjUtil::readNetObjActiveBit(NetObjType::Controller, 999, missing));
  EXPECT_TRUE(m_console.contains("Controller 999not found!"));
  // For an unknown controller the bit is left unread, so a caller that goes on after the failure
  // has to allow for the unchanged read position.
  EXPECT_EQ(missing.GetReadOffset(), 0u);

  auto pTimer = owned(std::make_shared<TimerController>(111));
  m_creations.addController(111, pTimer);
  BitStream tick;
  // The value has bits set in both bytes (0x02 and 0xA5), so a mask cut to 8 bits would not pass.
  tick.Write(uint16_t(0x2A5));
  EXPECT_TRUE(NetObjUtil::readNetObjTickData(NetObjType::Controller, 111, 50, tick));
  EXPECT_EQ(pTimer->m_uDisplayMask, 0x2A5);
}

TEST_F(NetObjKindsTest, ChildShapeStateStreamByShapeKind) {
  // The body must exist before a shape's state is read, since the state names it by id and the
  // reader joins the shape to it.
  auto pBody = addBody(5);
  // No shape definitions are loaded: the kind given (and then the record's header) decides the layout.
  struct Case {
    uint8_t uSubType;
    // A block adds its size as three 16-bit values, 48 bits. A slant adds one byte to that, which
    // gives 56, and a part has no size and adds a single byte.
    uint32_t uBits; // after uuid, body id, position and colour
  } cases[] = {{NetObjSubType::Block, 48}, {NetObjSubType::Slant, 56}, {NetObjSubType::Part, 8}};
  uint32_t uId = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.uSubType));
    // -32768 is the lowest value that fits a 16-bit coordinate, and together with -3 it fails if
    // the reader widens the bits without their sign.
    auto pShape = owned(std::make_shared<ChildShape>(uId, Uuid(), Vec3i(-3, 7, -32768), Vec3i(0, 0, 1),
                                                     Vec3i(1, 0, 0), Vec3i(2, 3, 4), 0xAABBCCDDu));
    pShape->setShapeKind(c.uSubType);
    ASSERT_TRUE(m_creations.addChildShape(pShape));
    m_creations.mergeIntoBody(pShape, pBody);
    BitStream record;
    // A full record header is written before the state because the reader needs it: with no
    // definitions loaded, the shape's kind can only be taken from there.
    for (int i = 0; i < 2; ++i)
      record.Write(uint8_t(0));
    record.Write(NetObjType::ChildShape);
    record.Write(c.uSubType);
    record.Write(uint8_t(1));
    record.Write(uId);
    record.Write(int32_t(5));
    const uint32_t uStateStart = record.GetNumberOfBitsUsed();
    pShape->writeState(record, true);
    // The common part is the uuid (128), the body id (32), the position as three 16-bit values
    // (48) and the colour (32), 240 bits together. The totals are therefore 288 for the block, 296
    // for the slant and 248 for the part.
    EXPECT_EQ(record.GetNumberOfBitsUsed() - uStateStart, 128 + 32 + 48 + 32 + c.uBits);
    if (c.uSubType == NetObjSubType::Part) {
      EXPECT_EQ(record.GetData()[record.GetNumberOfBytesUsed() - 1], 0x75);
    }

    // The first shape has to go before the second is added, because both use the same id.
    m_creations.removeChildShape(uId);
    // This shape is built from its id alone and is never told its kind, so the subtype checked
    // below must have been found while reading.
    auto pRead = owned(std::make_shared<ChildShape>(uId));
    m_creations.addChildShape(pRead);
    // Reading starts at the state, as it would once the header had been consumed, while the
    // header's bytes stay in the stream in front of it.
    record.SetReadOffset(uStateStart);
    pRead->readState(record, true);
    EXPECT_EQ(record.GetNumberOfUnreadBits(), 0u);
    EXPECT_EQ(pRead->getSubType(), c.uSubType);
    EXPECT_EQ(pRead->getPosition(), Vec3i(-3, 7, -32768)); // sign extended
    EXPECT_EQ(pRead->getColor(), 0xAABBCCDDu);
    EXPECT_EQ(pRead->getBody(), pBody);
    // A part's record carries no size, so there is nothing to compare for it.
    if (c.uSubType != NetObjSubType::Part) {
      EXPECT_EQ(pRead->getSize(), Vec3i(2, 3, 4));
    }
    EXPECT_EQ(pRead->getRevision(), 1);
    ++uId;
  }
}

TEST_F(NetObjKindsTest, ChildShapeUpdateReplacesItInItsBody) {
  auto pBody = addBody(6);
  // In the network form a child shape is created from no data at all. Body, position and colour
  // arrive with the first state update, so an empty stream is enough here.
  auto pShape = NetObjUtil::createNetObj(NetObjType::ChildShape, NetObjSubType::Part, 300,
                                         *std::make_unique<BitStream>(), false);
  ASSERT_NE(pShape, nullptr);
  auto pChild = std::static_pointer_cast<ChildShape>(pShape);
  // The second shape stays in body 6 throughout. It makes the order visible: a shape that is taken
  // out and put back ends up behind it.
  auto pOther = owned(std::make_shared<ChildShape>(301u));
  m_creations.addChildShape(pOther);
  m_creations.mergeIntoBody(pOther, pBody);

  for (uint32_t uColor : {0x11111111u, 0x22222222u}) {
    BitStream state;
    // The network form names the shape by a 16-bit index, where the save form writes the 128-bit
    // uuid. The rest follows the same order: body id, position, colour and the part's one byte.
    state.Write(uint16_t(0)); // the nil uuid's index
    state.Write(int32_t(6));
    for (int i = 0; i < 3; ++i)
      state.Write(uint16_t(1));
    state.Write(uColor);
    state.Write(uint8_t(0x75));
    ASSERT_TRUE(NetObjUtil::readNetObjUpdate(NetObjType::ChildShape, 300, state, false));
    EXPECT_EQ(pChild->getColor(), uColor);
  }
  // Taken out and put back in: once in the body, after the shape that stayed.
  ASSERT_EQ(m_creations.getBodyChildShapes(6).size(), 2u);
  EXPECT_EQ(m_creations.getBodyChildShapes(6)[1], pChild);
  EXPECT_EQ(pChild->getChildIndex(), 1);
  // Each update that was read adds one revision, two colours and so 2. Creating the shape does not
  // count.
  EXPECT_EQ(pChild->getRevision(), 2);

  BitStream none;
  ASSERT_TRUE(NetObjUtil::removeNetObj(NetObjType::ChildShape, 300, none));
  // Removal marks the shape and takes it out of its body. The object can still be examined because
  // the test holds a pointer to it.
  EXPECT_TRUE(pChild->wantsDestruction());
  EXPECT_EQ(pChild->getBody(), nullptr);
  EXPECT_EQ(m_creations.getBodyChildShapes(6).size(), 1u);
}

TEST_F(NetObjKindsTest, HarvestablesByKinematicSubtypeAndCell) {
  // Cells are 64 units wide and rounded down. -0.5 / 64 lies just below 0 and gives -1, where
  // cutting off the fraction would give 0. 64.0 gives exactly 1 and 63.9 still gives 0.
  struct Case {
    uint8_t uSubType;
    float fX;
    int32_t iCellX;
  } cases[] = {{39, -0.5f, -1}, {0, 64.0f, 1}, {0, 63.9f, 0}};
  uint32_t uId = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fX);
    auto pHost = owned(std::make_shared<Harvestable>(uId, c.uSubType == 39));
    pHost->m_uWorldId = 2;
    pHost->m_vPosition = Vec3(c.fX, 5.0f, 1.0f);
    // Four components of 0.5 make a unit quaternion, since 4 * 0.25 = 1, so normalising it on the
    // way would not change the values compared below.
    pHost->m_qRotation = Quat(0.5f, 0.5f, 0.5f, 0.5f);
    pHost->m_vScale = Vec3(2.0f);
    pHost->m_vColour = Color{1.0f, 0.0f, 0.5f, 1.0f};
    BitStream keys;
    pHost->writeDatabaseKeys(keys);
    const KeyedCell cell = readKeyedCell(keys);
    EXPECT_EQ(cell.iX, c.iCellX);
    EXPECT_EQ(cell.iY, 0);

    // The host object was never added to m_harvestables. This matters because forget does nothing
    // for this type and the original would otherwise keep its id.
    auto pClient = std::dynamic_pointer_cast<Harvestable>(sendAndReceive(pHost));
    ASSERT_NE(pClient, nullptr);
    EXPECT_EQ(pClient->isKinematic(), c.uSubType == 39);
    EXPECT_EQ(pClient->getSubType(), c.uSubType);
    EXPECT_EQ(pClient->isPersistent(), c.uSubType != 39);
    EXPECT_EQ(pClient->m_vPosition, pHost->m_vPosition);
    EXPECT_EQ(pClient->m_vInitialPosition, pHost->m_vPosition);
    EXPECT_EQ(pClient->m_qRotation, pHost->m_qRotation);
    EXPECT_EQ(pClient->getWorldId(), 2);
    // Colours are packed to a byte per channel with the fraction cut off: 0.5 * 255 = 127.5
    // becomes 127, so the client gets 127 / 255 and not 0.5.
    EXPECT_NEAR(pClient->m_vColour.b, 127.0f / 255.0f, 1e-6f);
    if (c.uSubType == 39) {
      EXPECT_EQ(pClient->m_vScale, Vec3(2.0f));
    }
    ++uId;
  }
}

TEST_F(NetObjKindsTest, PortalSidesAreKeyedAndReplicated) {
  auto pPortal = owned(std::make_shared<Portal>(500u));
  pPortal->m_openingSize = Vec3(2.0f, 3.0f, 4.0f);
  BitStream keys;
  pPortal->writeDatabaseKeys(keys);
  // The key length is fixed per type, so a portal writes both sides even when neither has been
  // set. The loop below depends on both being there.
  ASSERT_EQ(keys.GetNumberOfBitsUsed(), NetObjUtil::databaseKeyBits(NetObjType::Portal));
  for (int iSide = 0; iSide < 2; ++iSide) {
    const KeyedCell cell = readKeyedCell(keys);
    // A side without a place in a world is keyed with size 255, cell 0, 0 and world 0xFFFF. Cell
    // 0, 0 alone would look like a real place.
    EXPECT_EQ(cell.uSize, 255);
    EXPECT_EQ(cell.iX, 0);
    EXPECT_EQ(cell.iY, 0);
    EXPECT_EQ(cell.uWorld, 0xFFFF);
  }
  m_portals.addPortal(pPortal);
  auto pLoaded = std::dynamic_pointer_cast<Portal>(storeAndLoad(pPortal));
  ASSERT_NE(pLoaded, nullptr);
  EXPECT_EQ(pLoaded->m_openingSize, Vec3(2.0f, 3.0f, 4.0f));
  EXPECT_EQ(pLoaded->getRevision(), 1);

  // Portals have no tick data. The entry point must report this and return false instead of
  // ignoring the call.
  BitStream tick;
  m_console.clear();
  EXPECT_FALSE(NetObjUtil::readNetObjTickData(NetObjType::Portal, 500, 10, tick));
  EXPECT_TRUE(m_console.contains("Unimplemented unreliable update received: Portal (9)"));
}

TEST_F(NetObjKindsTest, ContainerRecordsCarrySlotsFiltersAndChanges) {
  Container* pContainer = m_containers.createContainer(600, 3, 20);
  ASSERT_NE(pContainer, nullptr);
  const Uuid uidWood = Uuid::parse("00000000-0000-0000-0000-00000000000b");
  // Slot 1 of 3 is filled, leaving empty slots on both sides, so a reader that packs the slots
  // together would be noticed.
  pContainer->setSlot(1, ContainerSlot{uidWood, 15});
  pContainer->m_vecFilters = {uidWood};
  auto pObject = m_containers.getContainerObject(600);
  ASSERT_NE(pObject, nullptr);

  BitStream create, state;
  pObject->writeDatabaseData(create, false);
  pObject->writeNetState(state, false, true, 0);
  // Frees id 600 for the client's copy. The record and state were written beforehand, and
  // pContainer is not used after this point because the manager no longer holds that container.
  m_containers.removeContainer(600);
  ASSERT_TRUE(NetObjUtil::createNetObj(NetObjType::Container, 0, 600, create, false));
  Container* pClient = m_containers.getContainer(600);
  ASSERT_NE(pClient, nullptr);
  EXPECT_EQ(pClient->getSize(), 3);
  EXPECT_EQ(pClient->getStackSize(), 20);
  EXPECT_EQ(pClient->getSlot(1).uQuantity, 15);
  EXPECT_EQ(pClient->m_vecFilters, std::vector<Uuid>{uidWood});
  // The state carries the changed slot again; applying it keeps the content.
  EXPECT_TRUE(NetObjUtil::readNetObjUpdate(NetObjType::Container, 600, state, false));
  EXPECT_EQ(pClient->getSlot(1).uuid, uidWood);
  EXPECT_EQ(state.GetNumberOfUnreadBits(), 0u);

  // A count of slots that the record cannot hold is refused before anything is made.
  BitStream bogus;
  // The record claims 60000 slots, but only two more fields follow and no slot data at all. The
  // count has to be checked against the remaining bits before memory is set aside for it.
  bogus.Write(uint16_t(60000));
  bogus.Write(uint16_t(10));
  bogus.Write(uint32_t(0));
  m_console.clear();
  EXPECT_EQ(NetObjUtil::createNetObj(NetObjType::Container, 0, 601, bogus, false), nullptr);
  EXPECT_EQ(m_containers.getContainer(601), nullptr);
  // The read position goes back to the start even though the count had already been read.
  EXPECT_EQ(bogus.GetReadOffset(), 0u);
  EXPECT_TRUE(m_console.contains("Container 601 could not be read; refused"));

  BitStream none;
  ASSERT_TRUE(NetObjUtil::removeNetObj(NetObjType::Container, 600, none));
  EXPECT_EQ(m_containers.getContainer(600), nullptr);
}

TEST_F(NetObjKindsTest, CharacterGroupsTravelOnlyWhenNewerThanKnown) {
  auto pHost = owned(std::make_shared<Character>(700));
  NetObjManager* pSaved = g_rigworkNetObjManager;
  g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(this); // host: revisions grow
  pHost->setColor(Color{0.0f, 1.0f, 0.0f, 1.0f});                  // revision 1
  pHost->setStateFlags(0x08);                                      // revision 2
  g_rigworkNetObjManager = pSaved;

  BitStream partial;
  // The receiver is said to know revision 1. The colour changed at revision 1, which is not newer,
  // and the flags changed at revision 2, so only the flags are sent.
  pHost->writeNetState(partial, false, false, 1);
  // The partial state opens with four presence bits, one for each group. They must be read in
  // order before the data of the groups that are present.
  bool arrPresent[4];
  for (bool& b : arrPresent)
    partial.ReadBit(b);
  EXPECT_TRUE(arrPresent[0]);
  EXPECT_FALSE(arrPresent[1]); // the receiver already has revision 1's colour
  EXPECT_FALSE(arrPresent[2]);
  EXPECT_FALSE(arrPresent[3]);

  pHost->m_uOwnerUserId = 77;
  pHost->m_position = Vec3(1.0f, 2.0f, 3.0f);
  // Here the known revision is 0, so colour and flags both travel. pHost itself was never added,
  // and the character that stands under id 700 afterwards is the received one.
  auto pClient = std::dynamic_pointer_cast<Character>(sendAndReceive(pHost));
  ASSERT_NE(pClient, nullptr);
  EXPECT_EQ(pClient->m_uOwnerUserId, 77u);
  EXPECT_EQ(pClient->m_position, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(pClient->m_uStateFlags, 0x08);
  EXPECT_EQ(pClient->m_color.g, 1.0f);

  // Removal finds a character whose destruction is requested; a body in that state is not found.
  BitStream none;
  m_characters.removeCharacter(700);
  EXPECT_TRUE(NetObjUtil::removeNetObj(NetObjType::Character, 700, none));
  auto pBody = addBody(701);
  pBody->setWantsDestroy();
  m_console.clear();
  EXPECT_FALSE(NetObjUtil::removeNetObj(NetObjType::RigidBody, 701, none));
  EXPECT_TRUE(m_console.asserted("RigidBody not found!"));
}

TEST_F(NetObjKindsTest, CharacterAnglesPackToTheNearestStep) {
  // A pitch step is pi / 128 and 64 stands for level. A quarter turn up is 64 steps above that, 64
  // + 64 = 128.
  EXPECT_EQ(Character::packPitch(1.5707964f), 128);
  EXPECT_NEAR(Character::unpackPitch(128), 1.5707964f, 1e-6f);
  // -2.0 is steeper than straight down (about -1.571). It would come to roughly -17 and is held at
  // 0 instead of wrapping round to a large byte.
  EXPECT_EQ(Character::packPitch(-2.0f), 0);
  // A full turn has 256 steps. -0.01 is about -0.41 of a step and rounds to 0, where rounding down
  // would give 255.
  EXPECT_EQ(Character::packAngle(-0.01f), 0);
  // -0.1 is about -4.07 steps, which rounds to -4 and wraps to 256 - 4 = 252.
  EXPECT_EQ(Character::packAngle(-0.1f), 252);

  auto pCharacter = owned(std::make_shared<Character>(710));
  pCharacter->m_uOwnerUserId = 99; // another machine's player: the view follows the input
  m_characters.addCharacter(pCharacter);
  BitStream tick;
  // The leading bool takes a single bit, so the bytes after it do not start on byte boundaries.
  // They have to be read from the stream with the same types in the same order.
  tick.WriteBool(false);
  tick.Write(uint8_t(0x4));
  tick.Write(uint8_t(64));
  tick.Write(uint8_t(128));
  tick.Write(uint8_t(64));
  tick.Write(1.0f);
  tick.Write(2.0f);
  tick.Write(3.0f);
  EXPECT_TRUE(NetObjUtil::readNetObjTickData(NetObjType::Character, 710, 9, tick));
  EXPECT_EQ(pCharacter->m_input.uFlags, 0x4);
  // The byte 128 is half of the 256 steps in a full turn, which gives pi. The pitch below comes
  // from 64, the level value.
  EXPECT_NEAR(pCharacter->m_fYaw, 3.1415927f, 1e-5f);
  EXPECT_NEAR(pCharacter->m_fPitch, 0.0f, 1e-6f);
  ASSERT_EQ(pCharacter->m_inputHistory.size(), 1u);
  // The tick number is passed to the call and is not part of the data. It is stored with the input
  // so that the history can be ordered by tick.
  EXPECT_EQ(pCharacter->m_inputHistory.newest().uTick, 9u);
  EXPECT_EQ(pCharacter->m_positionHistory.newest().value, Vec3(1.0f, 2.0f, 3.0f));
}

TEST_F(NetObjKindsTest, UnitSaveRecordAndItsPositionCountAreBounded) {
  auto pUnit = owned(std::make_shared<Unit>(800u));
  pUnit->m_uidCharacterType = Uuid::parse("00000000-0000-0000-0000-0000000000c1");
  pUnit->m_vPosition = Vec3(-70.0f, 10.0f, 0.0f);
  pUnit->m_fFacingYaw = 1.0f;
  pUnit->m_fMovementPitch = 0.25f;
  pUnit->m_vecRememberedPositions = {Vec3(1.0f), Vec3(2.0f)};
  pUnit->m_scriptClass.bIsSaveObject = 1;
  m_units.addUnit(pUnit);
  auto pLoaded = std::dynamic_pointer_cast<Unit>(storeAndLoad(pUnit));
  ASSERT_NE(pLoaded, nullptr);
  EXPECT_EQ(pLoaded->m_uidCharacterType, pUnit->m_uidCharacterType);
  EXPECT_EQ(pLoaded->m_vPosition, pUnit->m_vPosition);
  // The save keeps the current facing and movement pitch, and the loaded unit has them as its
  // targets.
  EXPECT_EQ(pLoaded->m_fTargetFacingYaw, 1.0f);
  EXPECT_EQ(pLoaded->m_fTargetMovementPitch, 0.25f);
  EXPECT_EQ(pLoaded->m_vecRememberedPositions.size(), 2u);

  // A stored count far beyond the record reads what is there, reported once.
  BitStream bogus;
  // A unit's save record built by hand up to its list of positions: type uuid, a 16-bit field,
  // position, three floats and then the count.
  bogus.Write<Uuid>(UidNil);
  bogus.Write(uint16_t(1));
  bogus.Write(Vec3(0.0f));
  for (int i = 0; i < 3; ++i)
    bogus.Write(0.0f);
  // The count claims 4294967295 positions while one follows. The reader must stop at the first
  // failed read and must not size the vector from the count.
  bogus.Write(uint32_t(0xFFFFFFFF));
  bogus.Write(Vec3(5.0f));
  m_console.clear();
  auto pBogus = NetObjUtil::createNetObj(NetObjType::Unit, 0, 801, bogus, true);
  ASSERT_NE(pBogus, nullptr);
  // Unlike a container with a false slot count, the unit is kept, together with the one position
  // that could be read.
  EXPECT_EQ(std::static_pointer_cast<Unit>(pBogus)->m_vecRememberedPositions.size(), 1u);
  // Exactly one report shows that reading ended at the first failure and did not go on through the
  // rest of the count.
  EXPECT_EQ(m_console.exactAssertCount("bSuccess"), 1u);
}

TEST_F(NetObjKindsTest, ScriptableObjectsWaitForDefinitionsAndLeaveOnce) {
  BitStream create;
  create.Write<Uuid>(Uuid::parse("00000000-0000-0000-0000-0000000000d1"));
  create.Write(uint16_t(4));
  auto pObj = NetObjUtil::createNetObj(NetObjType::ScriptableObject, 0, 900, create, false);
  ASSERT_NE(pObj, nullptr);
  EXPECT_EQ(pObj->getWorldId(), 4);
  // The fixture loads no definitions, so the object is made and registered, and its id is kept on
  // the waiting list.
  EXPECT_TRUE(m_scriptables.isWaitingForDefinitions(900));

  BitStream none;
  // This type's update carries no data. Reading the empty stream still succeeds and counts as a
  // revision.
  EXPECT_TRUE(NetObjUtil::readNetObjUpdate(NetObjType::ScriptableObject, 900, none, false));
  EXPECT_EQ(pObj->getRevision(), 1);
  EXPECT_TRUE(NetObjUtil::removeNetObj(NetObjType::ScriptableObject, 900, none));
  EXPECT_EQ(m_scriptables.getObjectsToDestroy().size(), 1u);

  // The flag is set by hand because the destroy list is not worked through in this test. An object
  // that is already going is treated as not found, so the second removal cannot queue it twice.
  pObj->setWantsDestroy();
  m_console.clear();
  EXPECT_FALSE(NetObjUtil::removeNetObj(NetObjType::ScriptableObject, 900, none));
  EXPECT_TRUE(m_console.asserted("ScriptableObject not found!"));
  EXPECT_EQ(m_scriptables.getObjectsToDestroy().size(), 1u);
}

TEST_F(NetObjKindsTest, ToolsGetTheirClientToolAndTakenIdsAreRefused) {
  const Uuid uidPaint = Uuid::parse("00000000-0000-0000-0000-0000000000e1");
  int iMade = 0;
  // The factory counts its calls and returns no implementation. The tool must still be made and
  // registered without one, and the count shows that the factory was asked exactly once.
  m_tools.registerToolFactory(uidPaint, [&iMade]() {
    ++iMade;
    return std::shared_ptr<IToolImpl>();
  });
  BitStream create;
  create.Write<Uuid>(uidPaint);
  auto pTool =
      std::dynamic_pointer_cast<Tool>(NetObjUtil::createNetObj(NetObjType::Tool, 0, 950, create, false));
  ASSERT_NE(pTool, nullptr);
  EXPECT_EQ(pTool->getToolUuid(), uidPaint);
  EXPECT_EQ(iMade, 1);

  BitStream again;
  again.Write<Uuid>(uidPaint);
  m_console.clear();
  EXPECT_EQ(NetObjUtil::createNetObj(NetObjType::Tool, 0, 950, again, false), nullptr);
  EXPECT_TRUE(m_console.contains("names an id already in use"));
  // The refused duplicate must leave the first tool in place, so the id still leads to the same
  // object.
  EXPECT_EQ(m_tools.getToolById(950), pTool);

  BitStream none;
  EXPECT_TRUE(NetObjUtil::removeNetObj(NetObjType::Tool, 950, none));
  EXPECT_EQ(m_tools.getToolById(950), nullptr);
}

TEST_F(NetObjKindsTest, PathNodesKeepTheirLinksInTheSaveOnly) {
  // With cells 64 units wide, x = -0.5 falls in cell -1, and y = 130 in cell 2, since 130 / 64 is
  // about 2.03.
  auto pNode = owned(std::make_shared<PathNode>(1100u, uint16_t(3), Vec3(-0.5f, 130.0f, 2.0f), 0.75f));
  PathLink link;
  link.m_iToNodeId = 1101;
  link.fLength = 4.5f;
  link.vecActions = {LinkAction{0, 0.15f, 0.5f}};
  link.vecConditions = {LinkCondition{LinkCondition::Height, 2, 1.5f}, LinkCondition{}};
  // The second link is left at its defaults, so its target must come back as -1, meaning no node.
  // It also shows that the first link's nested lists were read to their exact end.
  pNode->m_vecPathLinks = {link, PathLink()};
  BitStream keys;
  pNode->writeDatabaseKeys(keys);
  const KeyedCell cell = readKeyedCell(keys);
  EXPECT_EQ(cell.iX, -1);
  EXPECT_EQ(cell.iY, 2);

  m_pathfinder.addPathNode(pNode);
  auto pLoaded = std::dynamic_pointer_cast<PathNode>(storeAndLoad(pNode));
  ASSERT_NE(pLoaded, nullptr);
  ASSERT_EQ(pLoaded->m_vecPathLinks.size(), 2u);
  EXPECT_EQ(pLoaded->m_vecPathLinks[0].m_iToNodeId, 1101);
  EXPECT_EQ(pLoaded->m_vecPathLinks[0].fLength, 4.5f);
  ASSERT_EQ(pLoaded->m_vecPathLinks[0].vecConditions.size(), 2u);
  EXPECT_EQ(pLoaded->m_vecPathLinks[0].vecConditions[0].fValue, 1.5f);
  EXPECT_EQ(pLoaded->m_vecPathLinks[0].vecActions[0].fEnd, 0.5f);
  EXPECT_EQ(pLoaded->m_vecPathLinks[1].m_iToNodeId, -1);
  EXPECT_EQ(pLoaded->getWorldId(), 3);

  // Clients get no node data; a removal from the network is reported, and leaves the node alone.
  BitStream network;
  pNode->writeDatabaseData(network, false);
  EXPECT_EQ(network.GetNumberOfBitsUsed(), 0u);
  BitStream none;
  m_console.clear();
  // The call returns true although nothing is removed. The answer tells that the record was dealt
  // with, and the refusal shows only in the assertion and in the node that stays.
  EXPECT_TRUE(NetObjUtil::removeNetObj(NetObjType::PathNode, 1100, none));
  EXPECT_TRUE(m_console.asserted("Remove PathNode received"));
  EXPECT_FALSE(pLoaded->wantsDestruction());
}

// Every holder's tick queues its objects for every user, the save's user among them, and lets go
// of one whose destruction was requested once the users were told.
TEST_F(NetObjKindsTest, EveryHolderQueuesItsObjectsForEveryUserAndLetsGoOfDestroyedOnes) {
  // Creating the manager makes this process the host. As a local it is destroyed at the end of the
  // test body, before the fixture's managers.
  NetObjManager manager; // host from here on
  manager.addClient(9);
  // The managers share no interface, so each is wrapped in the same few functions and the loop
  // below can run one sequence for them all. A new holder needs only a new entry.
  struct Holder {
    const char* szName;
    uint8_t uType;
    std::function<std::shared_ptr<NetObj>(uint32_t)> add;
    std::function<void()> tick;
    std::function<void(const std::shared_ptr<NetObj>&)> destroy;
    std::function<bool(uint32_t)> holds; // also while its destruction is pending
  };
  // For most holders, marking the object is enough and the holder notices it on its next tick.
  // Path nodes, characters and scriptable objects go through their manager's own removal call
  // instead.
  auto mark = [](const std::shared_ptr<NetObj>& p) { p->setWantsDestroy(); };
  const Holder holders[] = {
      {"Harvestable", NetObjType::Harvestable,
       [&](uint32_t u) {
         auto p = owned(std::make_shared<Harvestable>(u, false));
         m_harvestables.addHarvestable(p, "", "");
         return std::shared_ptr<NetObj>(p);
       },
       [&] { m_harvestables.tick(); }, mark,
       [&](uint32_t u) { return m_harvestables.getHarvestable(int32_t(u), true) != nullptr; }},
      {"Tool", NetObjType::Tool,
       [&](uint32_t u) {
         auto p = owned(std::make_shared<Tool>(u, Uuid()));
         m_tools.addTool(p);
         return std::shared_ptr<NetObj>(p);
       },
       [&] { m_tools.tick(); }, mark, [&](uint32_t u) { return m_tools.getToolById(int32_t(u)) != nullptr; }},
      {"Portal", NetObjType::Portal,
       [&](uint32_t u) {
         auto p = owned(std::make_shared<Portal>(u));
         m_portals.addPortal(p);
         return std::shared_ptr<NetObj>(p);
       },
       [&] { m_portals.update(); }, mark, [&](uint32_t u) { return m_portals.getPortal(u) != nullptr; }},
      {"Unit", NetObjType::Unit,
       [&](uint32_t u) {
         auto p = owned(std::make_shared<Unit>(u));
         m_units.addUnit(p);
         return std::shared_ptr<NetObj>(p);
       },
       [&] { m_units.update(); }, mark, [&](uint32_t u) { return m_units.getUnit(int32_t(u)) != nullptr; }},
      {"PathNode", NetObjType::PathNode,
       [&](uint32_t u) {
         auto p = owned(std::make_shared<PathNode>(u));
         m_pathfinder.addPathNode(p);
         return std::shared_ptr<NetObj>(p);
       },
       [&] { m_pathfinder.synchronise(); },
       [&](const std::shared_ptr<NetObj>& p) { m_pathfinder.removeNode(int32_t(p->getId())); },
       [&](uint32_t u) { return m_pathfinder.getNode(int32_t(u)) != nullptr; }},
      // A removed character stays findable until it is dropped, but no longer as a live one.
      {"Character", NetObjType::Character,
       [&](uint32_t u) {
         auto p = owned(std::make_shared<Character>(int32_t(u)));
         m_characters.addCharacter(p);
         return std::shared_ptr<NetObj>(p);
       },
       [&] { m_characters.tickCharacters(); },
       [&](const std::shared_ptr<NetObj>& p) { m_characters.removeCharacter(int32_t(p->getId())); },
       [&](uint32_t u) { return m_characters.getCharacter(int32_t(u)) != nullptr; }},
      {"ScriptableObject", NetObjType::ScriptableObject,
       [&](uint32_t) {
         // This manager hands out its own ids and ignores the one asked for, which is why the loop
         // reads the id back from the object.
         return std::shared_ptr<NetObj>(m_scriptables.createScriptableObject(Uuid(), 1, nullptr));
       },
       [&] { m_scriptables.update(); },
       [&](const std::shared_ptr<NetObj>& p) {
         m_scriptables.removeScriptableObject(int32_t(p->getId()), false);
       },
       [&](uint32_t u) { return m_scriptables.getScriptableObject(int32_t(u)) != nullptr; }},
  };
  // Reduces a user's queue for one type to the kinds of update in it, so a comparison checks their
  // number and order as well.
  auto pendingKinds = [&](uint64_t uUser, uint8_t uType) {
    std::vector<uint8_t> vec;
    for (const auto& update : manager.findUser(uUser)->getPendingUpdates(uType))
      vec.push_back(update.eUpdateType);
    return vec;
  };
  for (const Holder& holder : holders) {
    SCOPED_TRACE(holder.szName);
    const std::shared_ptr<NetObj> pObject = holder.add(4000);
    const uint32_t uId = pObject->getId();
    holder.tick();
    holder.tick(); // unchanged: nothing more
    // Exactly one create is expected. A second create or an update after it would mean that the
    // second tick queued an unchanged object again.
    for (uint64_t uUser : {uint64_t(0), uint64_t(9)})
      EXPECT_EQ(pendingKinds(uUser, holder.uType), std::vector<uint8_t>{NetObjUpdateType_Create}) << uUser;
    // Emptying the queue does not make the users forget the object. They still count as knowing
    // it, which is why a removal is queued for them next.
    for (uint64_t uUser : {uint64_t(0), uint64_t(9)})
      manager.findUser(uUser)->clearPendingUpdates();
    holder.destroy(pObject);
    // One tick has to do both steps, in this order: queue the removal for each user, then let go
    // of the object. Dropping it first would leave the users with an object that no longer exists.
    holder.tick();
    for (uint64_t uUser : {uint64_t(0), uint64_t(9)})
      EXPECT_EQ(pendingKinds(uUser, holder.uType), std::vector<uint8_t>{NetObjUpdateType_Remove}) << uUser;
    EXPECT_FALSE(holder.holds(uId));
    for (uint64_t uUser : {uint64_t(0), uint64_t(9)})
      manager.findUser(uUser)->clearPendingUpdates();
  }
}

// A committed change reaches every client alike: the changed slots are found once per revision,
// not used up by the first client written. The unlimited container, which every process builds
// for itself, reaches none of them (a client that got it would refuse it as an id in use).
TEST_F(NetObjKindsTest, AContainerChangeReachesEveryClientAlike) {
  NetObjManager manager; // host from here on
  manager.addClient(5);
  manager.addClient(6);
  m_containers.createUnlimitedContainer({Uuid::parse("00000000-0000-0000-0000-00000000000c")});
  m_containers.createContainer(700, 3, 20);
  // Writes what is pending for a user and feeds it to a real receiver, whose recorder notes each
  // event as text such as C4:700 for the creation of container 700. Writing uses up the queue, so
  // a second call returns only what was queued since.
  auto sent = [&](uint64_t uUser) {
    BitStream message;
    manager.findUser(uUser)->writeUpdates(message);
    NetObjRecorder recorder;
    NetObjReceiver receiver(&recorder);
    // The receiver is told that the initial data has arrived, since no snapshot is sent in this
    // test.
    receiver.m_bInitialDataReceived = true;
    BitStream in(message.GetData(), message.GetNumberOfBytesUsed(), false);
    receiver.receiveUpdates(in);
    return recorder.events;
  };
  m_containers.tick();
  EXPECT_TRUE(manager.findUser(0)->isKnown(NetObjType::Container, 700));
  // The unlimited container has id 0. The save's user must not get it either.
  EXPECT_FALSE(manager.findUser(0)->isKnown(NetObjType::Container, 0));
  for (uint64_t uUser : {uint64_t(5), uint64_t(6)}) {
    const std::vector<std::string> vecEvents = sent(uUser);
    ASSERT_FALSE(vecEvents.empty());
    EXPECT_EQ(vecEvents.front(), "C4:700");
    // An update names the type and id after its first letter and goes on with a comma, so this
    // finds updates of container 0. A creation has no comma after the id and is counted separately
    // below.
    for (const std::string& sEvent : vecEvents)
      EXPECT_NE(sEvent.substr(1, 4), "4:0,") << sEvent;
    EXPECT_EQ(std::count(vecEvents.begin(), vecEvents.end(), "C4:0"), 0);
  }
  m_containers.tick();
  EXPECT_TRUE(sent(5).empty()) << "nothing committed: nothing sent";

  const Uuid uidWood = Uuid::parse("00000000-0000-0000-0000-00000000000b");
  // Item changes are made inside a transaction and only become visible to the tick once
  // endTransaction has committed them.
  ASSERT_TRUE(m_containers.beginTransaction());
  ASSERT_TRUE(m_containers.setItem(700, 1, uidWood, 7));
  ASSERT_TRUE(m_containers.endTransaction());
  m_containers.tick();
  // The declarators are evaluated from left to right, so client 5 is written first. Client 6 is
  // the one that would come up short if the changes were used up by writing them.
  const std::vector<std::string> vecA = sent(5), vecB = sent(6);
  ASSERT_EQ(vecA.size(), 1u);
  // Only the start of the text is compared, as the slot's content follows it.
  EXPECT_EQ(vecA[0].rfind("U4:700,0,1,", 0), 0u) << vecA[0]; // one changed slot
  EXPECT_EQ(vecB, vecA);
}

TEST_F(NetObjKindsTest, AJoiningClientsSnapshotHoldsEveryChildShapeAndVoxelChunk) {
  NetObjManager manager; // host from here on: revisions grow
  // The snapshot asks these sources when it is queued, so objects may be added to their managers
  // after this call.
  NetObjUtil::installSnapshotSources(manager);
  auto pBody = addBody(20);
  for (uint32_t uId : {31u, 30u}) {
    auto pShape = owned(std::make_shared<ChildShape>(uId));
    // The shape is marked as changed before it is added. With the manager above present, this
    // gives it a revision above 0.
    pShape->setChanged();
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, pBody);
  }
  VoxelTerrainManager voxels;
  VoxelTerrainDescription description;
  description.max = Vec3(64.0f, 64.0f, 64.0f);
  // The chunks below name world 1, so the world has to exist before they are added.
  voxels.addWorld(1, nullptr, description);
  for (uint32_t uId : {41u, 42u}) {
    // The chunks lie side by side, at x = 0 and x = 1, so they do not compete for one cell.
    auto pChunk = std::make_shared<VoxelTerrainNetChunk>(uId, 1, terrain::Vec3i(int32_t(uId - 41), 0, 0));
    pChunk->setChanged();
    ASSERT_TRUE(voxels.addChunk(pChunk, true));
  }
  // The client joins after the objects exist and no holder is ticked, so what is pending for it
  // below can only come from the snapshot.
  manager.addClient(9);
  ASSERT_TRUE(manager.queueInitialSnapshot(9));
  EXPECT_EQ(manager.findUser(9)->getPendingUpdates(NetObjType::VoxelTerrainCell).size(), 2u)
      << "the dug ground comes with the snapshot";
  const auto& vecPending = manager.findUser(9)->getPendingUpdates(NetObjType::ChildShape);
  ASSERT_EQ(vecPending.size(), 2u);
  EXPECT_EQ(vecPending[0].eUpdateType, NetObjUpdateType_Create);
  m_console.clear();
  // Client 10 was never added. The call must assert and return false without creating a user for
  // it.
  EXPECT_FALSE(manager.queueInitialSnapshot(10));
  EXPECT_TRUE(m_console.asserted("it != m_mapClients.end()"));
}

// Every kind: a create record cut short anywhere is either read or refused whole; nothing half
// made stays registered and the read position is restored on refusal.
TEST_F(NetObjKindsTest, TruncatedCreateRecordsAreRefusedWhole) {
  struct Kind {
    uint8_t uType, uSubType;
    std::shared_ptr<NetObj> pObj;
  };
  // These objects serve only as sources for the records and are never added to a manager, so their
  // ids do not matter.
  auto pTimer = owned(std::make_shared<TimerController>(1));
  auto pHarvestable = owned(std::make_shared<Harvestable>(1u, true));
  auto pCharacter = owned(std::make_shared<Character>(1));
  auto pPortal = owned(std::make_shared<Portal>(1u));
  auto pUnit = owned(std::make_shared<Unit>(1u));
  const Kind kinds[] = {{NetObjType::Controller, 21, pTimer},
                        {NetObjType::Harvestable, 39, pHarvestable},
                        {NetObjType::Character, 0, pCharacter},
                        {NetObjType::Portal, 0, pPortal},
                        {NetObjType::Unit, 0, pUnit}};
  uint32_t uId = 1000;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(int(kind.uType));
    BitStream full;
    // The unit is tested in its save form and the others in the network form. The same choice has
    // to be made when the record is read back.
    kind.pObj->writeDatabaseData(full, kind.uType == NetObjType::Unit);
    // The cut grows by one byte, starting with an empty record and stopping short of the full one.
    for (uint32_t uBits = 0; uBits < full.GetNumberOfBitsUsed(); uBits += 8) {
      BitStream cut(full.GetData(), uBits / 8, false);
      // The same id is used for each cut. This works only because a refused record leaves nothing
      // registered that would block the next attempt.
      auto p = NetObjUtil::createNetObj(kind.uType, kind.uSubType, uId, cut, kind.uType == NetObjType::Unit);
      EXPECT_EQ(p, nullptr) << uBits;
      EXPECT_EQ(cut.GetReadOffset(), 0u);
      EXPECT_EQ(NetObjUtil::findNetObj(kind.uType, uId), nullptr);
    }
    BitStream whole(full.GetData(), full.GetNumberOfBytesUsed(), false);
    // The uncut record must be accepted under that id. Without this check, a reader that refuses
    // everything would pass the loop above.
    EXPECT_NE(NetObjUtil::createNetObj(kind.uType, kind.uSubType, uId, whole, kind.uType == NetObjType::Unit),
              nullptr);
    ++uId;
  }
}

} // namespace

} // namespace net_obj_kinds_tests
