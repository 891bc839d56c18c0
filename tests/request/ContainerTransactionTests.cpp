// A client's container transaction end to end on the host: the message as the client writes it,
// through the server's dispatch and the request handler into the container manager. A transaction
// either applies whole or changes no container at all, and a move never makes or loses an item.
#include <gtest/gtest.h>

#include "RequestTestWorld.h"
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/ContainerTransactionRecord.h"
#include "support/CaseNames.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace container_transaction_tests {

namespace {

// kStranger is never handed to startWithClients, so the server holds no client under that id. A
// message from 99 has to be turned away before anything in it is looked at.
constexpr uint64_t kHost = 10, kA = 20, kB = 30, kStranger = 99;
constexpr uint16_t kWorld = 1, kOtherWorld = 2;
// The players' inventories and hands; chest 300 (a part container), 301 (a chest part) and 302 (a
// scripted part's container) stand in the players' world, chest 400 and scripted part 402 in another.
constexpr uint32_t kInvA = 100, kCarryA = 101, kInvB = 200, kCarryB = 201, kChest = 300, kChestPart = 301,
                   kScripted = 302, kFarChest = 400, kFarScripted = 402, kNowhere = 12345;
// Slots compare by these ids, so only their being different matters. SetUp puts no kOther
// anywhere. It serves as an item that is named without being held, and as filler that blocks slots
// of a chest.
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");
const Uuid kPaint = Uuid::fromString("d0000000-0000-4000-8000-000000000002");
const Uuid kBearing = Uuid::fromString("d0000000-0000-4000-8000-000000000003");
const Uuid kOther = Uuid::fromString("d0000000-0000-4000-8000-0000000000ff");

using Bytes = std::vector<uint8_t>;

// One action as a client fills it: the first container, slot and quantity, the second container
// and slot, the item and the strict flag.
ContainerAction act(uint8_t uType, uint32_t uFirst, uint16_t uSlot, uint16_t uQuantity, uint32_t uSecond = 0,
                    uint16_t uSlot2 = 0, const Uuid& item = UidNil, bool bStrict = true) {
  // The parameters cross over on the way into the record: the slot goes into uSecond and the
  // quantity into uFirst. move(kInvA, 0, kInvA, 2, 5) gives a.uB = 100, a.uSecond = 0, a.uFirst =
  // 5, b.uB = 100 and b.uSecond = 2. The second half's item and quantity keep their defaults.
  ContainerAction a;
  a.uType = uType;
  a.a.uuid = item;
  a.a.uB = uFirst;
  a.a.uSecond = uSlot;
  a.a.uFirst = uQuantity;
  a.b.uB = uSecond;
  a.b.uSecond = uSlot2;
  a.bFlag = bStrict;
  return a;
}
ContainerAction move(uint32_t uFrom, uint16_t uSlot, uint32_t uTo, uint16_t uSlot2, uint16_t uQuantity,
                     bool bStrict = true) {
  // The quantity comes last in move() but third in act(), so the arguments are reordered here. No
  // item is named: the slot moved from decides what travels.
  return act(7, uFrom, uSlot, uQuantity, uTo, uSlot2, UidNil, bStrict);
}

// Gives the bytes as they go over the wire, copied out because the stream ends with this call. One
// byte stands before the action count, so the count is at index 1. The check is EXPECT and not
// ASSERT because gtest's ASSERT macros need a function returning void.
Bytes message(const std::vector<ContainerAction>& vecActions) {
  BitStream stream;
  EXPECT_TRUE(writeContainerTransaction(stream, vecActions));
  return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Every test starts from the same filled containers with both clients' queues and the console
// emptied, so whatever turns up afterwards was caused by the request under test. The cases rely on
// the exact slots and amounts set here, so changing one shifts the expected numbers of several
// rows.
struct ContainersOfTwoPlayers : LoopbackRequestHost {
  ContainersOfTwoPlayers() : LoopbackRequestHost(kHost) {}

  void SetUp() override {
    startWithClients({kA, kB});
    // Starts each test in the game where items are counted. Rows that need free items switch this
    // back to 0 through creative().
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    m_pWorlds->addWorld(std::make_shared<World>(kOtherWorld));
    addPlayer(1, kA, 7, kWorld, kInvA, kCarryA);
    addPlayer(2, kB, 8, kWorld, kInvB, kCarryB);

    // Slots 2, 4 and 5 are left empty as targets for moves. With stacks of 20, the 10 blocks in
    // slot 3 leave room for 10 more: of the 15 in slot 0, a move that need not be strict takes 10
    // and leaves 5, while a strict one must fail.
    fill(kInvA, 6, {{0, kBlock, 15}, {1, kPaint, 5}, {3, kBlock, 10}});
    // Hands are one slot with a stack of 1, so a single paint is as much as they take.
    fill(kCarryA, 1, {}, 1);
    fill(kInvB, 6, {{0, kBlock, 7}});
    fill(kCarryB, 1, {}, 1);
    fill(kChest, 4, {{0, kBearing, 3}});
    fill(kChestPart, 2, {});
    fill(kFarChest, 4, {{0, kBearing, 2}});
    fill(kScripted, 3, {{2, kPaint, 4}});
    fill(kFarScripted, 3, {{0, kPaint, 1}});

    addBody(50, kWorld);
    addBody(52, kOtherWorld);
    // The chests are reached in different ways: this kind of controller names its container in
    // m_iContainerId, the chest part in m_uContainerId, and a scripted part in a map that can hold
    // several. The access rule has to find the container through each of them.
    auto pStorage = std::make_shared<ControllerBase>(500, 23);
    pStorage->m_iContainerId = int32_t(kChest);
    host(pStorage, 50, 60);
    auto pChest = std::make_shared<ChestController>(501);
    pChest->m_uContainerId = kChestPart;
    host(pChest, 50, 61);
    auto pFar = std::make_shared<ControllerBase>(502, 23);
    pFar->m_iContainerId = int32_t(kFarChest);
    host(pFar, 52, 62);
    auto pScripted = std::make_shared<ScriptController>(503);
    pScripted->m_mapContainers[0] = kScripted;
    host(pScripted, 50, 63);
    auto pFarScripted = std::make_shared<ScriptController>(504);
    // The container sits under key 1 here and under key 0 for the near part, so a search that
    // looked only at the first key would miss this one.
    pFarScripted->m_mapContainers[1] = kFarScripted;
    host(pFarScripted, 52, 64);
    // Setting up may queue messages for the clients. They are thrown away here because the refusal
    // test later demands that both queues are empty.
    drain(kA);
    drain(kB);
    m_console.clear();
  }

  void fill(uint32_t uId, uint16_t uSize, std::vector<std::tuple<uint16_t, Uuid, uint16_t>> vecSlots,
            uint16_t uStack = 20) {
    // Slots that are not listed stay empty, and an empty list gives an empty container. The stack
    // limit belongs to the container, which is why the hands can pass 1 while the others keep 20.
    Container* p = m_pContainers->createContainer(int32_t(uId), uSize, uStack);
    for (const auto& [uSlot, uuid, uQuantity] : vecSlots)
      p->setSlot(uSlot, ContainerSlot{uuid, uQuantity});
  }
  // A controller on a new shape of the body, found through the shape as the host finds it.
  void host(const std::shared_ptr<ControllerBase>& pController, uint32_t uBody, uint32_t uShape) {
    NetObj::setSelf(pController);
    // The shape's id doubles as its z cell, so shapes 60, 61 and 63 on body 50 never share a cell.
    auto pShape = addChildShape(m_pCreations->getBody(int32_t(uBody)), uShape, kBlock,
                                Vec3i(0, 0, int32_t(uShape)), Vec3i(1, 1, 1), 0);
    // The link is made from both ends: the shape carries the controller's id and the controller
    // points back to its shape. That leads from a container's controller to a shape, its body and
    // the body's world, which is what tells chest 300 from chest 400.
    pShape->m_uControllerId = pController->getId();
    pController->m_pHostShape = pShape;
    pController->m_uHostType = ControllerHost::ChildShape;
    m_pCreations->addController(pController->getId(), pController);
  }

  // For ids that SetUp has filled only. The pointer is dereferenced as it comes, so kNowhere must
  // not be passed.
  Container& container(uint32_t uId) const { return *m_pContainers->getContainer(int32_t(uId)); }
  ContainerSlot slot(uint32_t uId, uint16_t uSlot) const { return container(uId).getSlot(uSlot); }

  using Contents = std::vector<std::tuple<uint32_t, uint16_t, Uuid, uint16_t, uint32_t>>;
  // A snapshot of every slot of every container in a fixed order, 30 entries in all, so two
  // snapshots can be compared with ==. The instance number is part of each entry, so a slot that
  // keeps its item and quantity but gets another instance also counts as changed.
  Contents contents() const {
    Contents c;
    for (uint32_t uId :
         {kInvA, kCarryA, kInvB, kCarryB, kChest, kChestPart, kScripted, kFarChest, kFarScripted})
      for (uint16_t u = 0; u < container(uId).getSize(); ++u) {
        const ContainerSlot& s = container(uId).getSlot(u);
        c.emplace_back(uId, u, s.uuid, s.uQuantity, s.uInstance);
      }
    return c;
  }
  // Sums each item over all containers, whoever holds them. After SetUp that is 32 blocks (15 + 10
  // + 7), 10 paint (5 + 4 + 1), 5 bearings (3 + 2) and no kOther. A move may shift these between
  // containers but not alter a sum.
  std::map<Uuid, int64_t> totals() const {
    std::map<Uuid, int64_t> m;
    for (uint32_t uId :
         {kInvA, kCarryA, kInvB, kCarryB, kChest, kChestPart, kScripted, kFarChest, kFarScripted})
      for (const Uuid& uuid : {kBlock, kPaint, kBearing, kOther})
        m[uuid] += container(uId).count(uuid);
    return m;
  }
};

// --- Transactions that commit ---

struct Slot {
  // How one slot must look afterwards. With a quantity of 0 the slot must be empty and the item
  // written in the row is ignored, so rows can still name what used to lie there.
  uint32_t uContainer;
  uint16_t uSlot;
  Uuid uuid;
  uint16_t uQuantity;
};

// One row of the commit table. Listing a slot also demands that its container is marked as
// changed. MoveOntoTheVerySameSlot uses this: its slot ends as it began, with 15 blocks, yet the
// inventory must carry the mark.
struct Commit {
  const char* szName;
  std::vector<ContainerAction> vecActions;
  std::vector<Slot> vecExpected; // the slots the transaction changed, as they end up
  bool bMovesOnly = true;        // no item made or spent: every total stays
  // Runs after SetUp and before the first snapshot, so what it changes belongs to the starting
  // state.
  std::function<void(ContainersOfTwoPlayers&)> fnSetUp = nullptr;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Commit.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Commit& row, std::ostream* pOut) { *pOut << row.szName; }

class ContainerCommit : public ContainersOfTwoPlayers, public ::testing::WithParamInterface<Commit> {};

TEST_P(ContainerCommit, AppliesEveryActionAndKeepsEveryItem) {
  const Commit& row = GetParam();
  if (row.fnSetUp) row.fnSetUp(*this);
  // Starts from the whole state and overwrites just the slots the row lists. A change to a slot
  // that is not listed, in whichever container, therefore fails the test.
  Contents expected = contents();
  for (const Slot& s : row.vecExpected)
    for (auto& [uId, uSlot, uuid, uQuantity, uInstance] : expected)
      if (uId == s.uContainer && uSlot == s.uSlot) {
        // An emptied slot must lose its item id as well, not merely reach quantity 0. The instance
        // number is not touched, so it is expected to stay as it was.
        uuid = s.uQuantity ? s.uuid : UidNil;
        uQuantity = s.uQuantity;
      }
  const std::map<Uuid, int64_t> before = totals();
  send(kA, message(row.vecActions));
  EXPECT_EQ(contents(), expected);
  // The comparison above trusts the row. This one does not: a row whose expected slots lose or
  // gain an item by mistake passes there and fails here. It also goes through Container::count
  // instead of reading slots.
  if (row.bMovesOnly) {
    EXPECT_EQ(totals(), before);
  }
  // The slots can be right while the transaction was never closed, so that is checked separately.
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_FALSE(m_console.contains("refused"));
  EXPECT_TRUE(m_console.asserts().empty());
  for (const Slot& s : row.vecExpected)
    EXPECT_TRUE(container(s.uContainer).m_bChanged) << s.uContainer;
}

// Makes items free for one test. The flag is read from the fixture's own game script, and SetUp
// turns it on again for the next test.
void creative(ContainersOfTwoPlayers& t) { t.m_pGameScript->m_gameClass.bEnableLimitedInventory = 0; }

// The names become part of the test names, so they must be unique and hold no spaces.
// EmptyTheInventoryIntoAChest shows the order of filling: 15 blocks go to chest slot 1 and 5 paint
// to slot 2, then the last 10 blocks first top up slot 1 to 20 and leave 5 for slot 3.
// CollectIntoASlotAndTheRestAnywhere splits 15 blocks: 10 fill slot 3 to 20 and the other 5 fill
// slot 0 to 20.
INSTANTIATE_TEST_SUITE_P(
    Transactions, ContainerCommit,
    ::testing::Values(
        Commit{"MoveInsideTheInventory",
               {move(kInvA, 0, kInvA, 2, 5)},
               {{kInvA, 0, kBlock, 10}, {kInvA, 2, kBlock, 5}}},
        Commit{"MoveOntoTheSameItemAsFarAsTheStackGoes",
               {move(kInvA, 0, kInvA, 3, 15, false)},
               {{kInvA, 0, kBlock, 5}, {kInvA, 3, kBlock, 20}}},
        Commit{"MoveOntoTheVerySameSlot", {move(kInvA, 0, kInvA, 0, 15, false)}, {{kInvA, 0, kBlock, 15}}},
        // A swap exchanges whatever the slots hold; the items the client names do not matter.
        Commit{"SwapWithAChestInTheWorld",
               {act(1, kInvA, 1, 0, kChest, 0, kOther)},
               {{kInvA, 1, kBearing, 3}, {kChest, 0, kPaint, 5}}},
        Commit{"MoveAWholeSlotIntoAChestPart",
               {act(8, kInvA, 0, 0, kChestPart)},
               {{kInvA, 0, kBlock, 0}, {kChestPart, 0, kBlock, 15}}},
        Commit{"MoveAWholeSlotIntoAChestWithRoomForPart",
               {act(8, kInvA, 0, 0, kChest)},
               {{kInvA, 0, kBlock, 7},
                {kChest, 1, kBlock, 20},
                {kChest, 2, kOther, 20},
                {kChest, 3, kOther, 20}},
               true,
               [](ContainersOfTwoPlayers& t) {
                 // Leaves room for 8 blocks in slot 1 and none elsewhere, since bearings hold slot
                 // 0 and kOther fills the rest. Of 15 blocks 8 go over and 7 stay behind: moving a
                 // whole slot takes what fits and does not fail over the remainder.
                 t.container(kChest).setSlot(1, ContainerSlot{kBlock, 12});
                 t.container(kChest).setSlot(2, ContainerSlot{kOther, 20});
                 t.container(kChest).setSlot(3, ContainerSlot{kOther, 20});
               }},
        // A script's container window moves items in and out of its part's containers.
        Commit{"MoveIntoAndOutOfAScriptedPartsContainer",
               {move(kInvA, 0, kScripted, 0, 6), move(kScripted, 2, kInvA, 2, 4)},
               {{kInvA, 0, kBlock, 9},
                {kScripted, 0, kBlock, 6},
                {kScripted, 2, kPaint, 0},
                {kInvA, 2, kPaint, 4}}},
        Commit{"EmptyAChestIntoTheInventory",
               {act(9, kChest, 0, 0, kInvA)},
               {{kChest, 0, kBearing, 0}, {kInvA, 2, kBearing, 3}}},
        Commit{"EmptyTheInventoryIntoAChest",
               {act(9, kInvA, 0, 0, kChest)},
               {{kInvA, 0, kBlock, 0},
                {kInvA, 1, kPaint, 0},
                {kInvA, 3, kBlock, 0},
                {kChest, 1, kBlock, 20},
                {kChest, 2, kPaint, 5},
                {kChest, 3, kBlock, 5}}},
        Commit{"TakeIntoTheHands",
               {move(kInvA, 1, kCarryA, 0, 1)},
               {{kInvA, 1, kPaint, 4}, {kCarryA, 0, kPaint, 1}}},
        // Later actions see what earlier ones did.
        Commit{"MoveOnwardWhatWasJustMoved",
               {move(kInvA, 0, kInvA, 2, 15), move(kInvA, 2, kChest, 1, 15)},
               {{kInvA, 0, kBlock, 0}, {kChest, 1, kBlock, 15}}},
        Commit{"AnUnknownActionTypeChangesNothing",
               {act(12, kNowhere, 9, 9, kNowhere, 9), move(kInvA, 0, kInvA, 2, 1)},
               {{kInvA, 0, kBlock, 14}, {kInvA, 2, kBlock, 1}}},
        // Where items are free, a client may use them up as it likes.
        Commit{"SpendFromTheSendersOwnSlotWhereItemsAreFree",
               {act(6, kInvA, 1, 2, 0, 0, kPaint)},
               {{kInvA, 1, kPaint, 3}},
               false,
               creative},
        Commit{"SpendMoreThanASlotHoldsWhenNotStrictWhereItemsAreFree",
               {act(6, kInvA, 1, 9, 0, 0, kPaint, false)},
               {{kInvA, 1, kPaint, 0}},
               false,
               creative},
        // Where items are free, a client may put them where it likes.
        Commit{"SetASlotWhereItemsAreFree",
               {act(0, kInvA, 2, 4, 0, 0, kBearing)},
               {{kInvA, 2, kBearing, 4}},
               false,
               creative},
        Commit{"CollectIntoASlotAndTheRestAnywhere",
               {act(5, kInvA, 3, 15, 0, 0, kBlock, true)},
               {{kInvA, 3, kBlock, 20}, {kInvA, 0, kBlock, 20}},
               false,
               creative},
        Commit{"ClearASlotWhereItemsAreFree",
               {act(0, kInvA, 1, 0, 0, 0, UidNil)},
               {{kInvA, 1, kPaint, 0}},
               false,
               creative}),
    NameField<&Commit::szName>());

// --- Refusals: no container changes, the sender is named in the log ---

struct Refusal {
  // One row of the refusal table. The request is a function and not finished bytes, so it is built
  // while its test runs and a failed write in message() is reported against that test.
  const char* szName;
  std::function<Bytes()> fnRequest;
  // Need only be a part of the log line. Where the row names an action, its index counts from 0.
  const char* szLog;
  std::function<void(ContainersOfTwoPlayers&)> fnSetUp = nullptr;
  uint64_t uSender = kA;
};

void PrintTo(const Refusal& row, std::ostream* pOut) { *pOut << row.szName; }

class ContainerRefusal : public ContainersOfTwoPlayers, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ContainerRefusal, ChangesNoContainer) {
  const Refusal& row = GetParam();
  // Has to come before the snapshot: a row may forbid spending from the chest or doom its body,
  // and that must not be mistaken for an effect of the request.
  if (row.fnSetUp) row.fnSetUp(*this);
  const Contents before = contents();
  send(row.uSender, row.fnRequest());
  EXPECT_EQ(contents(), before);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_TRUE(m_console.contains(row.szLog)) << row.szLog;
  // Slots that read the same are not enough. A transaction that was partly carried out and then
  // undone must not leave a container marked as changed either. AFailingActionUndoesTheOnesBefore
  // tries this: its first two actions could succeed, and the third asks for 6 paint where there
  // are 5.
  for (uint32_t uId : {kInvA, kCarryA, kInvB, kChest, kChestPart, kFarChest})
    EXPECT_FALSE(container(uId).m_bChanged) << uId;
  // Neither the sender nor the other player is sent anything about a refused transaction.
  EXPECT_TRUE(drain(kA).empty());
  EXPECT_TRUE(drain(kB).empty());

  // The sender's next sound transaction goes through.
  m_console.clear();
  // Always sent by client 20, even where the refused message came from the stranger. Slot 4 is
  // empty from SetUp on and no refusal may fill it, so exactly one block shows that the containers
  // still accept work.
  send(kA, message({move(kInvA, 0, kInvA, 4, 1)}));
  EXPECT_EQ(slot(kInvA, 4).uQuantity, 1);
}

// The actions are captured by value because the returned function runs long after the argument is
// gone.
auto sent(std::vector<ContainerAction> vecActions) {
  return [vecActions] { return message(vecActions); };
}

// Some rows expect a line that names the offending action, others just that the transaction was
// refused. Asking for 21 items is caught against the stack limit of 20, although the slot holds
// 15; asking for 6 of 5 paint is within the limit and fails when carried out. In a survival game,
// setting a slot to 20 blocks counts as making items, while setting it to nothing counts as
// spending and is refused with the general line.
INSTANTIATE_TEST_SUITE_P(
    Transactions, ContainerRefusal,
    ::testing::Values(
        Refusal{"TakeFromAnotherPlayersInventory", sent({move(kInvB, 0, kInvA, 2, 5)}),
                "Client 20 sent a container transaction whose action 0 names container 200 (slot 0) it may not open"},
        Refusal{"PutIntoAnotherPlayersInventory", sent({move(kInvA, 0, kInvB, 1, 5)}), "names container 200 (slot 1) it may not open"},
        Refusal{"EmptyIntoAnotherPlayersHands", sent({act(9, kInvA, 0, 0, kCarryB)}), "names container 201 (slot 0) it may not open"},
        Refusal{"TakeFromAChestInAnotherWorld", sent({act(8, kFarChest, 0, 0, kInvA)}), "names container 400 (slot 0) it may not open"},
        Refusal{"TakeFromAScriptedPartInAnotherWorld", sent({move(kFarScripted, 0, kInvA, 2, 1)}),
                "names container 402 (slot 0) it may not open"},
        Refusal{"TakeFromAChestThatLeftTheWorld", sent({act(8, kChest, 0, 0, kInvA)}), "names container 300 (slot 0) it may not open",
                [](ContainersOfTwoPlayers& t) { t.m_pCreations->getBody(50)->setWantsDestroy(); }},
        Refusal{"AContainerThatDoesNotExist", sent({move(kInvA, 0, kNowhere, 0, 1)}), "names container 12345 (slot 0) that does not exist"},
        Refusal{"ASlotPastTheInventory", sent({move(kInvA, 6, kInvA, 2, 1)}), "names container 100 (slot 6) past its slots"},
        Refusal{"ASecondSlotPastTheChest", sent({act(1, kInvA, 0, 0, kChest, 4)}), "names container 300 (slot 4) past its slots"},
        Refusal{"MoreThanAStackHolds", sent({move(kInvA, 0, kInvA, 2, 21)}), "asks for 21 items where container 100 holds at most 20"},
        Refusal{"MoreThanTheSlotHolds", sent({move(kInvA, 1, kInvA, 2, 6)}), "Container transaction of client 20 refused; nothing changed"},
        Refusal{"AStrictMoveThatDoesNotFit", sent({move(kInvA, 0, kInvA, 3, 15)}), "Container transaction of client 20 refused"},
        Refusal{"MoveOntoAnotherItem", sent({move(kInvA, 0, kInvA, 1, 1)}), "Container transaction of client 20 refused"},
        Refusal{"AFailingActionUndoesTheOnesBefore",
                sent({move(kInvA, 0, kChest, 1, 5), act(9, kChest, 0, 0, kInvA), move(kInvA, 1, kInvA, 2, 6)}),
                "Container transaction of client 20 refused"},
        Refusal{"ARefusedActionRefusesTheOnesBefore", sent({move(kInvA, 0, kChest, 1, 5), move(kInvB, 0, kChest, 2, 1)}),
                "action 1 names container 200 (slot 0) it may not open"},
        Refusal{"CollectItemsFromNothingInASurvivalGame", sent({act(2, kInvA, 0, 5, 0, 0, kBlock)}),
                "action 0 would make items from nothing"},
        Refusal{"SetASlotInASurvivalGame", sent({act(0, kInvA, 2, 20, 0, 0, kBlock)}), "action 0 would make items from nothing"},
        // Where items are counted, only the host uses them up: a transaction that takes more than
        // it puts back anywhere is refused whole.
        Refusal{"SpendFromTheSendersOwnSlotInASurvivalGame", sent({act(6, kInvA, 1, 2, 0, 0, kPaint)}),
                "Container transaction of client 20 refused; nothing changed"},
        Refusal{"SpendFromAChestInASurvivalGame", sent({act(3, kChest, 0, 3, 0, 0, kBearing, false)}),
                "Container transaction of client 20 refused; nothing changed"},
        Refusal{"ClearASlotInASurvivalGame", sent({act(0, kInvA, 1, 0, 0, 0, UidNil)}),
                "Container transaction of client 20 refused; nothing changed"},
        Refusal{"MoveThenSpendInASurvivalGame",
                sent({move(kInvA, 0, kChest, 1, 5), act(6, kInvA, 1, 2, 0, 0, kPaint)}),
                "Container transaction of client 20 refused; nothing changed"},
        Refusal{"CollectToASlotOfAnotherItem", sent({act(5, kInvA, 1, 3, 0, 0, kBlock)}), "Container transaction of client 20 refused",
                creative},
        Refusal{"TakeFromAChestThatForbidsIt", sent({act(8, kChest, 0, 0, kInvA)}), "Container transaction of client 20 refused",
                [](ContainersOfTwoPlayers& t) { t.container(kChest).m_bAllowSpend = false; }},
        Refusal{"PutIntoAChestThatForbidsIt", sent({move(kInvA, 0, kChest, 1, 1)}), "Container transaction of client 20 refused",
                [](ContainersOfTwoPlayers& t) { t.container(kChest).m_bAllowCollect = false; }},
        Refusal{"MoreActionsCountedThanSent",
                [] {
                  // One move takes 60 bytes: one byte before the count, the count, the type, two
                  // halves of 28 bytes each, and a last byte for the strict bit.
                  Bytes v = message({move(kInvA, 0, kInvA, 2, 1)});
                  // Claims a second action that does not follow, so the reader runs out of data
                  // after the first. That first action is sound, yet it must not be carried out by
                  // itself.
                  v[1] = 2;
                  return v;
                },
                "Dropped message 32 of 60 bytes from client 20: transaction cut short"},
        Refusal{"FromAClientThatNeverGreeted", sent({move(kInvA, 0, kInvA, 2, 1)}),
                "Received a network message from an unknown client", nullptr, kStranger}), NameField<&Refusal::szName>());

// --- The record ---

TEST(ContainerTransactionRecord, AMoveEndingWithoutItsStrictBitIsNotStrict) {
  // The record is written by hand because the normal writer would add the strict bit. The data
  // stops after the second half, at 58 bytes.
  BitStream stream;
  stream.Write(uint8_t(1));
  stream.Write(uint8_t(7));
  // Both halves carry quantity 3 and differ in the slot, 0 and then 1. That lets the checks below
  // tell the halves apart, and the two 16-bit fields within a half.
  for (int i = 0; i < 2; ++i) {
    stream.Write<Uuid>(kBlock);
    stream.Write(uint32_t(0xFFFFFFFFu));
    stream.Write(uint16_t(3));
    stream.Write(uint16_t(i));
    stream.Write(kInvA);
  }
  BitStream read(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  std::vector<ContainerAction> vecActions;
  // Must be an ASSERT, as must the size check: the lines after it index into the vector.
  ASSERT_TRUE(readContainerTransaction(read, vecActions));
  ASSERT_EQ(vecActions.size(), 1u);
  // The missing bit reads as false and the action is kept. Data missing at this one place is
  // accepted, unlike a message that lacks a whole action.
  EXPECT_FALSE(vecActions[0].bFlag);
  EXPECT_EQ(vecActions[0].b.uSecond, 1);
  EXPECT_EQ(vecActions[0].a.uFirst, 3);
}

} // namespace

} // namespace container_transaction_tests
