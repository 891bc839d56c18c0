// A committed container transaction tells each player whose container it changed what changed
// there ("server_onInventoryChanges": the container, then one table per item whose total moved);
// a failed or aborted one, a move that leaves the totals as they were and a player whose script
// does not listen hear nothing.
#include "support/ScriptManagerFixture.h"

#include "core/io/BitStream.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace inventory_change_report_test {

namespace {

// Runs container operations against three players and a chest, then reads the calls they queued
// straight from the script manager's write buffer, without running a script. Each queued record is
// decoded into a short line such as "501 10: wood 7", so a case is one operation and the lines it
// should cause. The fixture rebuilds both managers for a known stock, and the table test does so
// again before each case. The other tests run several operations on one stock, so their later
// steps depend on the earlier ones.
const Uuid kWood = Uuid::fromString("a0000000-0000-4000-8000-00000000000a");
const Uuid kStone = Uuid::fromString("b0000000-0000-4000-8000-00000000000b");
const Uuid kTool = Uuid::fromString("c0000000-0000-4000-8000-00000000000c");
// The ids' numeric order matters: reports are expected by ascending container id, so 10 and 11
// come before 20 whichever container an operation touched first.
constexpr int32_t kChest = 30, kInventoryA = 10, kCarryA = 11, kInventoryB = 20, kInventoryC = 40;
// Fake script references of the three players' script instances (only the queued calls are read).
constexpr int32_t kRefA = 501, kRefB = 502, kRefC = 503;

// An unknown item falls back to its uuid text, so an unexpected one shows up in the failure
// message.
std::string nameOf(const Uuid& uuid) {
  if (uuid == kWood) return "wood";
  if (uuid == kStone) return "stone";
  if (uuid == kTool) return "tool";
  return uuid.toString();
}

class InventoryChangeReportTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    start(true);
    reset();
  }
  // The managers go in the reverse order of their creation, and both before the base fixture takes
  // the script manager down.
  void TearDown() override {
    m_pPlayers.reset();
    m_pContainers.reset();
    ScriptManagerTest::TearDown();
  }

  // New managers with the three players and the containers as every case starts from.
  void reset() {
    // Dropping the old managers first matters: assigning a new one directly would construct it
    // while its predecessor still exists.
    m_pPlayers.reset();
    m_pContainers.reset();
    m_pContainers = std::make_unique<ContainerManager2>();
    m_pPlayers = std::make_unique<PlayerManager>();
    addPlayer(1, kInventoryA, kCarryA, kRefA, true);
    addPlayer(2, kInventoryB, -1, kRefB, true);
    // Player 3's script has no server_onInventoryChanges.
    addPlayer(3, kInventoryC, -1, kRefC, false);
    // Each container gets four slots of up to 256 items. Slots 2 and 3 start empty in all of them,
    // which the moves below use as free targets.
    for (int32_t iId : {kChest, kInventoryA, kCarryA, kInventoryB, kInventoryC})
      m_pContainers->createContainer(iId, 4, 256);
    fill(kChest, 0, kWood, 20);
    fill(kChest, 1, kStone, 2);
    fill(kInventoryA, 0, kWood, 5);
    fill(kInventoryA, 1, kTool, 1, 42);
    fill(kCarryA, 0, kStone, 1);
    fill(kInventoryC, 0, kWood, 5);
  }

  // Registers a player who owns the given containers; -1 stands for no carry container. The script
  // reference is what later tells whose call a queued record is.
  void addPlayer(int32_t iId, int32_t iInventory, int32_t iCarry, int32_t iRef, bool bListens) {
    auto pPlayer = std::make_shared<Player>();
    pPlayer->m_iId = iId;
    pPlayer->m_uUserId = 9000 + uint64_t(iId);
    pPlayer->m_iInventoryContainerId = iInventory;
    pPlayer->m_iCarryContainerId = iCarry;
    pPlayer->m_iScriptRef = iRef;
    pPlayer->m_scriptClass.arrHas[7] = bListens ? 1 : 0; // server_onInventoryChanges
    m_pPlayers->registerPlayer(pPlayer);
  }
  // Writes a slot directly, outside any transaction. The default instance is for plain items; the
  // tool is given 42, which its report must name.
  void fill(int32_t iContainer, uint16_t uSlot, const Uuid& item, uint16_t uQuantity,
            uint32_t uInstance = 0xFFFFFFFFu) {
    m_pContainers->getContainer(iContainer)->setSlot(uSlot, ContainerSlot{item, uQuantity, uInstance});
  }

  // Runs the operation; every server_onInventoryChanges call it queued, one line each:
  // "<script ref> <container>: <item> <difference>[ tool <id>], ...".
  std::vector<std::string> reported(const std::function<void()>& operation) {
    // Earlier calls stay in the buffer, so remembering its fill level limits the result to what
    // this operation queues.
    const uint64_t uBefore = m_pManager->getWriteBuffer().m_uUsed;
    operation();
    const LuaManager::CallBuffer& buffer = m_pManager->getWriteBuffer();
    std::vector<std::string> vecCalls;
    for (uint64_t uAt = uBefore; uAt < buffer.m_uUsed;) {
      LuaCallRecordHeader header;
      // Records lie back to back in raw bytes, so the header is copied out and not read in place,
      // where it might be misaligned.
      std::memcpy(&header, buffer.m_pStorage + uAt, sizeof(header));
      uAt += sizeof(header);
      if (header.uCallbackHash == luaNameHash("server_onInventoryChanges")) {
        BitStream args(buffer.m_pStorage + uAt, header.uDataSize, true);
        vecCalls.push_back(std::to_string(header.iScriptRef) + " " + decode(args));
      }
      // Skips the arguments by their recorded size, for other callbacks too; otherwise the next
      // header would be read from the wrong place.
      uAt += header.uDataSize;
    }
    return vecCalls;
  }
  // Reads the arguments in the order they were written: header, container userdata, then an array
  // with one keyed table per item. Two entries give "10: wood -5, tool -1 tool 42", an empty array
  // just "10:". The checks are EXPECT because ASSERT needs a function returning void.
  static std::string decode(BitStream& args) {
    uint32_t uVersion = 0, uCount = 0;
    uint8_t uTag = 0;
    int32_t iType = 0, iContainer = 0, iFirst = 0;
    bool bArray = false;
    EXPECT_TRUE(LuaObjectSerializer::readHeader(args, uVersion));
    EXPECT_TRUE(args.Read(uTag) && args.Read(iType) && args.Read(iContainer));
    EXPECT_EQ(iType, LuaUserdataTypeId::Container);
    EXPECT_TRUE(LuaObjectSerializer::readTableHeader(args, uCount, bArray, iFirst));
    EXPECT_TRUE(bArray);
    EXPECT_EQ(iFirst, 1);
    std::string sOut = std::to_string(iContainer) + ":";
    for (uint32_t i = 0; i < uCount; ++i) {
      uint32_t uKeys = 0;
      EXPECT_TRUE(LuaObjectSerializer::readTableHeader(args, uKeys, bArray, iFirst));
      EXPECT_FALSE(bArray);
      std::string sItem, sTool;
      int32_t iDifference = 0;
      // Keys are matched by name, so their order inside an item's table does not matter; a key
      // other than the three known ones fails the test.
      for (uint32_t k = 0; k < uKeys; ++k) {
        std::string sKey;
        EXPECT_TRUE(LuaObjectSerializer::readString(args, sKey));
        if (sKey == "uuid") {
          Uuid uuid;
          EXPECT_TRUE(args.Read(uTag) && args.Read(iType) && args.Read(uuid));
          EXPECT_EQ(iType, LuaUserdataTypeId::Uuid);
          sItem = nameOf(uuid);
        } else if (sKey == "tool") {
          int32_t iTool = 0;
          EXPECT_TRUE(args.Read(uTag) && args.Read(iType) && args.Read(iTool));
          EXPECT_EQ(iType, LuaUserdataTypeId::Tool);
          sTool = " tool " + std::to_string(iTool);
        } else {
          EXPECT_EQ(sKey, "difference");
          EXPECT_TRUE(LuaObjectSerializer::readInt32(args, iDifference));
        }
      }
      sOut += std::string(i ? ", " : " ") + sItem + " " + std::to_string(iDifference) + sTool;
    }
    return sOut;
  }

  ContainerManager2& containers() { return *m_pContainers; }

  // Declared before the players, so the containers are also destroyed after them if the fixture's
  // own reset did not run.
  std::unique_ptr<ContainerManager2> m_pContainers;
  std::unique_ptr<PlayerManager> m_pPlayers;
};

// One transaction through begin, its operations and end.
std::function<void()> inOneTransaction(ContainerManager2& containers,
                                       const std::function<void(ContainerManager2&)>& operations) {
  // The operations are copied since the argument may be a temporary, but the manager is held by
  // reference: build this after reset(), which replaces the manager.
  return [&containers, operations]() {
    ASSERT_TRUE(containers.beginTransaction());
    operations(containers);
    // The outcome is not checked here, which lets the same helper serve transactions that are
    // meant to fail.
    containers.endTransaction();
  };
}

TEST_F(InventoryChangeReportTest, ACommittedTransactionTellsEachOwnerItsSignedDifferences) {
  struct Case {
    const char* szWhat;
    std::function<void(ContainerManager2&)> operations;
    std::vector<std::string> vecExpected;
  } cases[] = {
      {"taken from a chest",
       [](ContainerManager2& c) { c.move(kChest, kInventoryA, 0, 2, 7, true); },
       {"501 10: wood 7"}},
      {"put into a chest, a tool among it",
       [](ContainerManager2& c) {
         c.move(kInventoryA, kChest, 0, 0, 5, true);
         // Chest slots 0 and 1 hold wood and stone, so the tool goes to the empty slot 3. The
         // chest's own gains are not reported, as no player owns it.
         c.move(kInventoryA, kChest, 1, 3, 1, true);
       },
       {"501 10: wood -5, tool -1 tool 42"}},
      {"from one player to another",
       [](ContainerManager2& c) { c.move(kInventoryA, kInventoryB, 0, 0, 3, true); },
       {"501 10: wood -3", "502 20: wood 3"}},
      {"a swap with a chest: what came in, then what went",
       [](ContainerManager2& c) { c.swap(kChest, kInventoryA, 1, 0); },
       {"501 10: stone 2, wood -5"}},
      {"from the hands into the inventory: each container its own call, in the order of their ids",
       [](ContainerManager2& c) { c.move(kCarryA, kInventoryA, 0, 3, 1, true); },
       {"501 10: stone 1", "501 11: stone -1"}},
      {"a collect, then a move between two others: told in the order of the containers' ids",
       [](ContainerManager2& c) {
         // Container 20 changes first and 11 and 10 after it, yet the expected lines run 10, 11,
         // 20.
         c.collect(kInventoryB, kStone, 2, true);
         c.move(kCarryA, kInventoryA, 0, 3, 1, true);
       },
       {"501 10: stone 1", "501 11: stone -1", "502 20: stone 2"}},
      {"spent and collected again in the same transaction",
       [](ContainerManager2& c) {
         // Five spent and two collected net to -3, told as one entry and not as two.
         c.spend(kInventoryA, kWood, 5, true);
         c.collect(kInventoryA, kWood, 2, true);
       },
       {"501 10: wood -3"}},
      {"a resized inventory loses everything it held",
       [](ContainerManager2& c) { c.resize(kInventoryA, 6, 256); },
       {"501 10: wood -5, tool -1 tool 42"}},
      {"moved inside one inventory: the totals stay",
       [](ContainerManager2& c) {
         // The wood goes from slot 0 to 3 and the tool from slot 1 to 2; slots change but each
         // item's total does not, so no call is queued.
         c.move(kInventoryA, kInventoryA, 0, 3, 5, true);
         c.swap(kInventoryA, kInventoryA, 1, 2);
       },
       {}},
      {"a chest alone, and a player whose script does not listen",
       [](ContainerManager2& c) { c.move(kChest, kInventoryC, 1, 1, 2, true); },
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.szWhat);
    // Every case counts from the same stock; without this, the wood taken in one case would alter
    // the differences of the next.
    reset();
    EXPECT_EQ(reported(inOneTransaction(containers(), test.operations)), test.vecExpected);
    EXPECT_FALSE(containers().isTransactionOpen());
  }
}

// The one-move transaction of the requests that are a single move tells the owners the same.
TEST_F(InventoryChangeReportTest, TheSingleMoveTransactionTellsTheOwnersAsWell) {
  EXPECT_EQ(
      reported([this] { EXPECT_TRUE(containers().moveTransaction(kChest, kInventoryA, 0, 0, 4, true)); }),
      std::vector<std::string>{"501 10: wood 4"});
  // Works on the stock the first move left: 5 + 4 = 9 wood in slot 0, all of which goes to player
  // 2's slot 2.
  EXPECT_EQ(reported([this] {
              EXPECT_TRUE(containers().moveTransaction(kInventoryA, kInventoryB, 0, 2, 9, true));
            }),
            (std::vector<std::string>{"501 10: wood -9", "502 20: wood 9"}));
  EXPECT_EQ(
      reported([this] { EXPECT_TRUE(containers().moveTransaction(kCarryA, kInventoryA, 0, 3, 1, true)); }),
      (std::vector<std::string>{"501 10: stone 1", "501 11: stone -1"}))
      << "told in the order of the containers' ids, not source first";
  EXPECT_EQ(reported([this] {
              EXPECT_TRUE(containers().moveTransaction(kInventoryB, kInventoryB, 2, 3, 9, true));
            }),
            std::vector<std::string>{})
      << "a move inside one inventory";
  // Refused (more than the slot holds): nothing moved, nothing told.
  EXPECT_EQ(
      reported([this] { EXPECT_FALSE(containers().moveTransaction(kChest, kInventoryA, 1, 3, 3, true)); }),
      std::vector<std::string>{});
  // The final counts show that the 9 wood stayed with player 2 through the later moves.
  EXPECT_EQ(containers().getContainer(kInventoryA)->count(kWood), 0);
  EXPECT_EQ(containers().getContainer(kInventoryB)->count(kWood), 9);
}

TEST_F(InventoryChangeReportTest, AFailedOrAbortedTransactionTellsNobody) {
  // Strict: more wood than the chest's four slots of 256 hold.
  EXPECT_EQ(reported(inOneTransaction(containers(),
                                      [](ContainerManager2& c) {
                                        // This move would succeed alone. The collect after it
                                        // cannot, since four slots of 256 hold at most 1024, and
                                        // it takes the move down with it.
                                        c.move(kChest, kInventoryA, 0, 2, 7, true);
                                        c.collect(kChest, kWood, 5000, true);
                                      })),
            std::vector<std::string>{});
  EXPECT_EQ(reported([this] {
              ASSERT_TRUE(containers().beginTransaction());
              containers().move(kInventoryA, kInventoryB, 0, 0, 3, true);
              containers().abortTransaction();
            }),
            std::vector<std::string>{});
  {
    // The scope opens the transaction itself, so no beginTransaction is needed; leaving the block
    // uncommitted undoes the move.
    ContainerTransactionScope scope(containers()); // left without a commit
    containers().move(kChest, kInventoryA, 0, 2, 7, true);
  }
  // Back at the starting 5: the 7 gained, the 3 given away and the 7 gained again have all been
  // rolled back.
  EXPECT_EQ(containers().getContainer(kInventoryA)->count(kWood), 5);
  EXPECT_EQ(reported([] {}), std::vector<std::string>{});
}

} // namespace

} // namespace inventory_change_report_test
