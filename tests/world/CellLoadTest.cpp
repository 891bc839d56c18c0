// Cell load requests of a world and the world manager's waiting worlds: what is refused, when the
// callbacks run, and what each pass leaves behind.
#include "world/TerrainInfo.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include "network/NetObjManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace cell_load_test {

namespace {

// Steps worlds and their manager by hand, one pass at a time, and checks after each pass which
// callbacks ran and what is still held. A cell request is taken by loadCell, answered in
// updateWantedCells and cleared away in update, while the manager adds waiting worlds in its own
// update and takes removed ones out in processWorldRemovals. The callbacks put request ids into
// one shared list, so its contents show both order and repeats. The fixture acts as host for as
// long as its NetObjManager exists.
struct HostWorld : ::testing::Test {
  LogCapture reports{LogCapture::Asserts::Apart};
  std::optional<NetObjManager> host{std::in_place}; // this process hosts
  std::vector<int32_t> vecCalled;
  // The callback keeps a pointer to the fixture, so it must not run after the test. Ids are
  // numbered per world, so two worlds can both add a 1.
  std::function<void(int32_t)> record() {
    return [this](int32_t iId) { vecCalled.push_back(iId); };
  }
};

TEST(TerrainInfoTest, GameModesGiveTheirBoundsAndKinds) {
  struct Case {
    uint32_t uMode;
    int32_t iMinX, iMaxX, iMinY, iMaxY;
    // Both ends of a range belong to it, so -16 to 15 spans 32 cells. Mode 8 has a range that
    // leaves out x = 0, and 14 is the one indoor row.
    bool bStatic, bIndoor, bCreations;
  } cases[] = {{0, -11, 10, -11, 10, true, false, false}, {1, -16, 15, -16, 15, true, false, false},
               {5, 0, 0, 0, 0, true, false, true},        {6, -6, 5, -7, 6, true, false, true},
               {8, 1, 2, 0, 0, true, false, false},       {14, 0, 0, 0, 0, false, true, true},
               {15, 0, 0, 0, 0, false, false, true},      {16, -16, 15, -16, 15, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uMode);
    const TerrainInfo info = TerrainInfo::fromGameMode(c.uMode);
    EXPECT_EQ(info.iCellMinX, c.iMinX);
    EXPECT_EQ(info.iCellMaxX, c.iMaxX);
    EXPECT_EQ(info.iCellMinY, c.iMinY);
    EXPECT_EQ(info.iCellMaxY, c.iMaxY);
    EXPECT_EQ(info.m_bStatic, c.bStatic);
    EXPECT_EQ(info.bIsIndoor, c.bIndoor);
    EXPECT_EQ(info.bCreations, c.bCreations);
  }
  LogCapture reports{LogCapture::Asserts::Apart};
  // Modes without a terrain of their own still return a usable value: 9 falls back to type 1,
  // while 255 gives 0xFF. The two calls together leave two reports.
  EXPECT_EQ(TerrainInfo::fromGameMode(9).terrainType, 1);
  EXPECT_EQ(TerrainInfo::fromGameMode(255).terrainType, 0xFF);
  EXPECT_EQ(reports.count("Unimplemented terrain type"), 2u);
}

TEST_F(HostWorld, OutdoorWorldsRefuseCellsOutsideTheirBoundsIndoorOnesNone) {
  World outdoor(1, TerrainInfo::fromGameMode(1));
  // A refusal returns 0 and stores nothing. It uses up no id either: after three refusals the
  // first accepted request below is still number 1.
  EXPECT_EQ(outdoor.loadCell(nullptr, 16, 0, record()), 0);
  EXPECT_EQ(outdoor.loadCell(nullptr, -17, 0, record()), 0);
  EXPECT_EQ(outdoor.loadCell(nullptr, 300, 0, record()), 0);
  EXPECT_TRUE(outdoor.getLoadRequests().empty());
  EXPECT_EQ(outdoor.loadCell(nullptr, 15, -16, record()), 1);
  EXPECT_EQ(outdoor.loadCell(nullptr, -16, 15, record()), 2);
  EXPECT_EQ(reports.count("Created load player dummy at 15, -16 in world 1"), 1u);

  World indoor(2, TerrainInfo::fromGameMode(14));
  // This terrain's bounds are all 0, yet a cell at 300, -300 is accepted, so the bounds are not
  // applied indoors.
  EXPECT_EQ(indoor.loadCell(nullptr, 300, -300, record()), 1);
  EXPECT_TRUE(vecCalled.empty()); // never from inside loadCell
}

TEST_F(HostWorld, StaticTerrainFinishesRequestsAtOnceOtherTerrainKeepsThemLoaded) {
  World fixed(1, TerrainInfo::fromGameMode(1));
  World open(2, TerrainInfo::fromGameMode(15));
  fixed.loadCell(nullptr, 0, 0, record());
  open.loadCell(nullptr, 0, 0, record());
  // On the host one pass is enough for both callbacks. What differs is the state left behind:
  // Finished lets the next update remove the request, Loaded holds it until someone releases it.
  fixed.updateWantedCells();
  open.updateWantedCells();
  EXPECT_EQ(vecCalled, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(fixed.getLoadRequests()[0].iState, CellLoadRequest::Finished);
  EXPECT_EQ(open.getLoadRequests()[0].iState, CellLoadRequest::Loaded);
  // Called once only; the finished one goes with the next update, the loaded one stays until released.
  fixed.updateWantedCells();
  open.updateWantedCells();
  EXPECT_EQ(vecCalled.size(), 2u);
  fixed.update();
  open.update();
  EXPECT_TRUE(fixed.getLoadRequests().empty());
  EXPECT_EQ(reports.count("Removed load player dummy at 0, 0 in world 1"), 1u);
  ASSERT_EQ(open.getLoadRequests().size(), 1u);
  // Releasing only marks the request; the update below removes it. The result tells whether this
  // call released something, so a repeat and an unknown id both give false.
  EXPECT_TRUE(open.releaseCellRequest(1));
  EXPECT_FALSE(open.releaseCellRequest(1)) << "released already";
  EXPECT_FALSE(open.releaseCellRequest(9));
  open.update();
  EXPECT_TRUE(open.getLoadRequests().empty());
}

TEST_F(HostWorld, ACallbackThatAsksForAnotherCellIsServedOnTheNextPass) {
  World world(1, TerrainInfo::fromGameMode(15));
  // The callback adds to the world's request list while a pass is going through it, so the pass
  // must cope with the list growing. The new request gets id 2 although it names the same cell.
  world.loadCell(nullptr, 0, 0, [&](int32_t iId) {
    vecCalled.push_back(iId);
    world.loadCell(nullptr, 0, 0, record());
  });
  world.updateWantedCells();
  EXPECT_EQ(vecCalled, (std::vector<int32_t>{1}));
  world.updateWantedCells();
  EXPECT_EQ(vecCalled, (std::vector<int32_t>{1, 2}));
}

TEST_F(HostWorld, StaticRequestsWaitOnAClient) {
  // Without the NetObjManager this process no longer hosts, and the static request that a host
  // would answer in its first pass stays unanswered.
  host.reset();
  World fixed(1, TerrainInfo::fromGameMode(1));
  fixed.loadCell(nullptr, 0, 0, record());
  fixed.updateWantedCells();
  EXPECT_TRUE(vecCalled.empty());
}

TEST_F(HostWorld, AnAddedWorldKeepsItsRecipeUnlessOneIsStoredUnderItsId) {
  WorldManager manager;
  manager.setGameMode(1);
  struct Row {
    const char* szName;
    bool bStoredBefore;
    const char* szKept;
  };
  const Row rows[] = {{"new id", false, "Offered"}, {"stored id", true, "Stored"}};
  uint16_t uId = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    WorldInfo stored;
    stored.sScriptClass = "Stored";
    // Storing comes before adding, because the row checks that addWorld leaves an existing recipe
    // alone instead of overwriting it.
    if (row.bStoredBefore) manager.storeWorldInfo(uId, stored);
    WorldInfo offered;
    offered.sScriptClass = "Offered";
    manager.addWorld(std::make_shared<World>(uId), offered);
    WorldInfo kept;
    ASSERT_TRUE(manager.getWorldInfo(uId, kept));
    EXPECT_EQ(kept.sScriptClass, row.szKept);
    // The manager is shared by the rows and keeps what the first one stored, so the second needs
    // an unused id: 20, then 21.
    ++uId;
  }
}

TEST_F(HostWorld, WorldsAreLoadedFromTheirRecipesAndAddedAtTheNextUpdate) {
  WorldManager manager;
  manager.setGameMode(1);
  EXPECT_EQ(manager.loadWorld(4), nullptr);
  EXPECT_EQ(reports.count("Load world 4 failed! No world info found."), 1u);

  WorldInfo info;
  info.iSeed = 77;
  manager.storeWorldInfo(4, info);
  auto pWorld = manager.loadWorld(4);
  ASSERT_TRUE(pWorld);
  EXPECT_EQ(pWorld->m_iSeed, 77);
  // The lower bound of -16 comes from game mode 1 set on the manager, so the mode has to be set
  // before the world is loaded.
  EXPECT_EQ(pWorld->m_terrainInfo.iCellMinX, -16);
  EXPECT_EQ(manager.getWorld(4), nullptr);
  EXPECT_EQ(manager.getPendingWorld(4), pWorld);
  EXPECT_EQ(manager.loadWorld(4), pWorld); // no second addition
  // An id that is already waiting is refused even for a different World object, so the first one
  // keeps its place.
  EXPECT_FALSE(manager.queueWorldAddition({std::make_shared<World>(4), WorldInfo{}}));

  // A waiting world already takes requests. They are kept until the manager's update has added it,
  // and the pass after that answers them.
  pWorld->loadCell(nullptr, 0, 0, record());
  manager.updateWantedCells();
  EXPECT_TRUE(vecCalled.empty()); // not in the game yet
  manager.update();
  EXPECT_EQ(manager.getWorld(4), pWorld);
  EXPECT_EQ(manager.getPendingWorld(4), nullptr);
  manager.updateWantedCells();
  EXPECT_EQ(vecCalled, (std::vector<int32_t>{1}));
  EXPECT_EQ(manager.loadWorld(4), pWorld);
  EXPECT_EQ(reports.count("World 4 already exists!"), 1u);
}

TEST_F(HostWorld, AWorldDestroyedInTheTickItWasMadeIsNeverAddedAndRemovalsWaitForTheirPass) {
  WorldManager manager;
  manager.setGameMode(15);
  manager.storeWorldInfo(3, WorldInfo{});
  manager.storeWorldInfo(4, WorldInfo{});
  ASSERT_TRUE(manager.loadWorld(3));
  // World 3 is still waiting here, so the removal has to stop the addition in the next update
  // rather than take out a world in the game.
  manager.queueWorldRemoval(3);
  manager.queueWorldRemoval(3); // once only
  manager.update();
  EXPECT_EQ(manager.getWorld(3, true), nullptr);
  EXPECT_EQ(reports.count("Skipped adding world: 3 since it is being destroyed"), 1u);

  auto pWorld = manager.loadWorld(4);
  manager.update();
  ASSERT_EQ(manager.getWorld(4), pWorld);
  manager.queueWorldRemoval(4);
  EXPECT_EQ(manager.getWorld(4), nullptr);      // counts as gone
  EXPECT_EQ(manager.getWorld(4, true), pWorld); // but is still there
  EXPECT_EQ(manager.loadWorld(4), pWorld);      // and not made twice
  manager.setCurrentClientWorld(pWorld.get());
  // This pass does the actual removal. It also clears the current client world, set above as a raw
  // pointer that would not keep the world alive, and drops the stored recipe.
  manager.processWorldRemovals();
  EXPECT_EQ(manager.getWorld(4, true), nullptr);
  EXPECT_EQ(manager.getCurrentClientWorld(), nullptr) << "the shown world went with its removal";
  WorldInfo info;
  EXPECT_FALSE(manager.getWorldInfo(4, info));
  // World 3's recipe is gone as well, although that world never got into the game.
  EXPECT_TRUE(manager.getWorldInfo(3, info) == false);
}

} // namespace

} // namespace cell_load_test
