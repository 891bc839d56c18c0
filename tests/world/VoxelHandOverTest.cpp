// Generated voxel terrain reaches the world's voxel terrain with its cell, and leaves with it;
// cells are generated at below-normal priority.
#include "core/io/BitStream.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"
#include "terrain/CellVoxelTerrain.h"
#include "terrain/Visited.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/VoxelTerrainManager.h"
#include "world/VoxelTerrainNetChunk.h"
#include "world/World.h"

#include "../terrain/FakeTerrainGenerator.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>

namespace voxel_hand_over_test {

namespace {

constexpr uint16_t kWorld = 5;

// Ground up to z 3 in the chunk (5, 1, 0) of every cell it is asked for that holds it.
class VoxelGenerator : public FakeTerrainGenerator {
public:
  void getVoxelTerrainForCell(int32_t iCellX, int32_t iCellY, terrain::CellVoxelTerrain& grid) override {
    const terrain::Vec3i chunk(5, 1, 0);
    if (!(terrain::VoxelTerrainWorld::cellOfChunk(chunk) == terrain::IntPos{iCellX, iCellY})) return;
    uint8_t* p = grid.chunkAt(chunk);
    for (int x = 0; x < 17; ++x)
      for (int y = 0; y < 17; ++y)
        for (int z = 0; z < 17; ++z)
          p[terrain::voxelIndex(x, y, z)] = z <= 3 ? 63 : 0;
  }
};

// Cells are made on threads below the frame's: the generator runs five nice steps lower.
TEST(PhysicsTerrainTasks, CellsAreMadeBelowNormalPriority) {
  class PriorityGenerator : public FakeTerrainGenerator {
  public:
    void getVoxelTerrainForCell(int32_t, int32_t, terrain::CellVoxelTerrain&) override {
      errno = 0;
      const int iNice = getpriority(PRIO_PROCESS, 0);
      if (errno == 0) m_iNice = iNice;
    }
    std::atomic<int> m_iNice{-100};
  };
  errno = 0;
  const int iOwn = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  NetObjManager host;
  TerrainInfo info;
  info.bSurface = info.bAssets = info.bClutter = info.bNodes = info.bCreations = info.bHarvestables =
      info.bKinematics = false;
  info.iCellMinX = info.iCellMinY = -2;
  info.iCellMaxX = info.iCellMaxY = 2;
  auto pGenerator = std::make_shared<PriorityGenerator>();
  terrain::SimplePhysicsTerrain physicsTerrain(info, kWorld, {pGenerator}, nullptr,
                                               std::make_shared<terrain::Visited>(kWorld, false));
  physicsTerrain.m_applyFeatures = [](const Cell&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return true;
  };
  ASSERT_TRUE(physicsTerrain.requestCellFeatures({0, 0}, CellFeature::VoxelTerrain, 0));
  physicsTerrain.waitAll();
  physicsTerrain.processFinished();
  EXPECT_EQ(pGenerator->m_iNice.load(), std::min(iOwn + 5, 19));
  physicsTerrain.m_bShutdown = true;
  physicsTerrain.shutdown();
}

TEST(VoxelHandOver, AGeneratedCellsChunksJoinTheVoxelTerrainAndLeaveWithTheCell) {
  LogCapture log{LogCapture::Asserts::Apart};
  NetObjManager host; // the host: one-time parts are generated, chunks are published
  UniqueIdProvider ids;
  VoxelTerrainManager manager;
  TerrainInfo info;
  info.bSurface = info.bAssets = info.bClutter = info.bNodes = info.bCreations = info.bHarvestables =
      info.bKinematics = false;
  info.iCellMinX = info.iCellMinY = -2;
  info.iCellMaxX = info.iCellMaxY = 2;
  World world(kWorld, info);
  VoxelTerrainDescription voxels;
  voxels.min = Vec3(-128, -128, 0);
  voxels.max = Vec3(192, 192, 256);
  manager.addWorld(kWorld, nullptr, voxels);
  terrain::VoxelTerrainWorld& voxelWorld = *manager.findWorld(kWorld)->pWorld;

  terrain::SimplePhysicsTerrain physicsTerrain(info, kWorld, {std::make_shared<VoxelGenerator>()}, nullptr,
                                               std::make_shared<terrain::Visited>(kWorld, false));
  physicsTerrain.m_applyFeatures = [&](const Cell& cell, uint32_t uA, uint32_t uD, uint32_t uS, uint32_t uR,
                                       uint32_t uRS) {
    return world.applyCellFeatures(cell.getX(), cell.getY(), uA, uD, uS, uR, uRS);
  };

  struct Step {
    terrain::CellCoord cell;
    uint32_t uWanted;
    size_t uChunks; // chunks of the voxel world after the step
  };
  // Cell (0, 0) has no chunks of its own; cell (1, 0) brings (5, 1, 0) and its three lower
  // neighbours in the same cell, made once the cell is loaded; dropping it drops all four.
  const Step steps[] = {
      {{0, 0}, CellFeature::VoxelTerrain, 0}, {{1, 0}, CellFeature::VoxelTerrain, 4}, {{1, 0}, 0, 0}};
  for (const Step& step : steps) {
    ASSERT_TRUE(physicsTerrain.requestCellFeatures(step.cell, step.uWanted, 0));
    physicsTerrain.waitAll();
    physicsTerrain.processFinished();
    physicsTerrain.update(1);
    manager.update();
    EXPECT_EQ(voxelWorld.getChunkCount(), step.uChunks) << step.cell.x << " wants " << step.uWanted;
    if (step.uChunks == 0) continue;
    const uint32_t uIndex = voxelWorld.findChunk(terrain::Vec3i(5, 1, 0));
    ASSERT_NE(uIndex, terrain::InvalidChunkIndex);
    EXPECT_EQ(voxelWorld.getVoxel(terrain::Vec3i(80, 16, 3)), 63);
    EXPECT_EQ(voxelWorld.getVoxel(terrain::Vec3i(80, 16, 4)), 0);
    for (const terrain::Vec3i& lower :
         {terrain::Vec3i(4, 1, 0), terrain::Vec3i(5, 0, 0), terrain::Vec3i(4, 0, 0)})
      EXPECT_NE(voxelWorld.findChunk(lower), terrain::InvalidChunkIndex);
    // The generated chunk is published: its networked object carries it to clients and the save.
    size_t uGenerated = 0;
    for (const auto& pChunk : manager.findWorld(kWorld)->cellChunks[terrain::IntPos{1, 0}])
      uGenerated += pChunk->m_coordinates == terrain::Vec3i(5, 1, 0);
    EXPECT_EQ(uGenerated, 1u);
  }
  EXPECT_EQ(manager.getChunkCount(), 0u) << "the dropped cell's networked chunks are gone";
  physicsTerrain.m_bShutdown = true;
  physicsTerrain.shutdown();
}

// Dug ground that the save holds is never deleted from it: not when its cell's voxel feature goes
// (the chunk is unloaded, its last state written), not when its world goes, and after a reload of
// the cell the stored chunk brings the dug voxels back.
class DugTerrainKept : public ::testing::Test {
protected:
  DugTerrainKept() {
    // The save's columns of a voxel chunk, as the object kind table registers them.
    NetObjUtil::setDatabaseKeyBits(NetObjType::VoxelTerrainCell, 80);
    m_info.bSurface = m_info.bAssets = m_info.bClutter = m_info.bNodes = m_info.bCreations =
        m_info.bHarvestables = m_info.bKinematics = false;
    m_info.iCellMinX = m_info.iCellMinY = -2;
    m_info.iCellMaxX = m_info.iCellMaxY = 2;
    m_pWorld = std::make_unique<World>(kWorld, m_info);
    addVoxelWorld();
    m_pTerrain = std::make_unique<terrain::SimplePhysicsTerrain>(
        m_info, kWorld,
        std::vector<std::shared_ptr<terrain::ITerrainGenerator>>{std::make_shared<VoxelGenerator>()}, nullptr,
        std::make_shared<terrain::Visited>(kWorld, false));
    m_pTerrain->m_applyFeatures = [this](const Cell& cell, uint32_t uA, uint32_t uD, uint32_t uS, uint32_t uR,
                                         uint32_t uRS) {
      return m_pWorld->applyCellFeatures(cell.getX(), cell.getY(), uA, uD, uS, uR, uRS);
    };
  }
  ~DugTerrainKept() override {
    m_pTerrain->m_bShutdown = true;
    m_pTerrain->shutdown();
  }
  void addVoxelWorld() {
    VoxelTerrainDescription voxels;
    voxels.min = Vec3(-128, -128, 0);
    voxels.max = Vec3(192, 192, 256);
    m_manager.addWorld(kWorld, nullptr, voxels);
  }
  terrain::VoxelTerrainWorld& voxels() { return *m_manager.findWorld(kWorld)->pWorld; }
  void ask(uint32_t uWanted) {
    ASSERT_TRUE(m_pTerrain->requestCellFeatures({1, 0}, uWanted, 0));
    m_pTerrain->waitAll();
    m_pTerrain->processFinished();
    m_pTerrain->update(1);
    m_manager.update();
  }
  // Cell (1, 0) with its generated chunk (5, 1, 0), dug at its ground; the chunk's object has been
  // sent to the save.
  std::shared_ptr<VoxelTerrainNetChunk> digTheCell() {
    ask(CellFeature::VoxelTerrain);
    const uint32_t uIndex = voxels().findChunk(kChunk);
    EXPECT_NE(uIndex, terrain::InvalidChunkIndex);
    if (uIndex == terrain::InvalidChunkIndex) return nullptr;
    std::shared_ptr<VoxelTerrainNetChunk> pChunk = m_manager.findWorld(kWorld)->vecSlotChunks[uIndex];
    EXPECT_TRUE(voxels().queueSphereModification(Vec3(kDug), 1.5f, 1.0f));
    m_manager.update();
    EXPECT_EQ(voxels().getVoxel(kDug), 0) << "dug away";
    bool bInserted = false;
    if (pChunk)
      saveUser().setKnownRevision(NetObjType::VoxelTerrainCell, pChunk->getId(), pChunk->getRevision(),
                                  bInserted);
    return pChunk;
  }
  NetObjUser& saveUser() { return *m_host.findUser(0); }
  bool saveWasToldToDelete(const std::shared_ptr<VoxelTerrainNetChunk>& pChunk) {
    if (pChunk->wantsDestruction()) return true;
    for (const NetObjUser::NetObjUpdate& update : saveUser().getPendingUpdates(NetObjType::VoxelTerrainCell))
      if (update.pNetObj == pChunk && update.pNetObj->wantsDestruction()) return true;
    return false;
  }
  // What the save stores for the chunk now, read back as the save's load would.
  std::shared_ptr<VoxelTerrainNetChunk> storedCopy(const VoxelTerrainNetChunk& chunk) {
    BitStream record;
    chunk.writeDatabaseData(record, true);
    auto pCopy = std::make_shared<VoxelTerrainNetChunk>(chunk.getId());
    EXPECT_TRUE(pCopy->readDatabaseData(record, true));
    return pCopy;
  }

  // The chunk the save's store records of unloaded objects hold, loaded as the save loads them.
  std::shared_ptr<VoxelTerrainNetChunk> unloadedRecord() {
    std::shared_ptr<VoxelTerrainNetChunk> pLoaded;
    BitStream records(m_host.m_bsUnloaded.GetData(), m_host.m_bsUnloaded.GetNumberOfBytesUsed(), true);
    NetObjUtil::loadStoredRecords(
        records,
        [&](uint8_t uType, uint8_t, uint32_t uId, BitStream& stream) {
          if (uType != NetObjType::VoxelTerrainCell) return false;
          pLoaded = std::make_shared<VoxelTerrainNetChunk>(uId);
          return pLoaded->readDatabaseData(stream, true);
        },
        [&](uint8_t, uint32_t, BitStream& stream) {
          pLoaded->readState(stream, true);
          return true;
        });
    return pLoaded;
  }

  static constexpr terrain::Vec3i kChunk{5, 1, 0};
  static constexpr terrain::Vec3i kDug{84, 20, 2};
  LogCapture m_log{LogCapture::Asserts::Apart};
  NetObjManager m_host;
  UniqueIdProvider m_ids;
  VoxelTerrainManager m_manager;
  TerrainInfo m_info;
  std::unique_ptr<World> m_pWorld;
  std::unique_ptr<terrain::SimplePhysicsTerrain> m_pTerrain;
};

TEST_F(DugTerrainKept, WhenTheCellsVoxelFeatureGoesTheChunkIsUnloadedNotDeleted) {
  const std::shared_ptr<VoxelTerrainNetChunk> pChunk = digTheCell();
  ASSERT_TRUE(pChunk);
  ask(0);
  EXPECT_EQ(voxels().getChunkCount(), 0u);
  EXPECT_TRUE(pChunk->wantsUnload());
  EXPECT_FALSE(saveWasToldToDelete(pChunk));
  // Its last state is written for the save, with the dug voxel.
  const std::shared_ptr<VoxelTerrainNetChunk> pLoaded = unloadedRecord();
  ASSERT_TRUE(pLoaded) << m_log.all();
  EXPECT_EQ(pLoaded->getId(), pChunk->getId());
  EXPECT_EQ(pLoaded->getVoxels()[terrain::voxelIndex(4, 4, 2)], 0);
  EXPECT_EQ(pLoaded->getVoxels()[terrain::voxelIndex(10, 10, 2)], 63);

  // Asked for again, the visited cell does not generate its ground anew: the save's chunk brings it.
  ask(CellFeature::VoxelTerrain);
  EXPECT_EQ(voxels().findChunk(kChunk), terrain::InvalidChunkIndex) << "not generated twice";
  ASSERT_TRUE(m_manager.addChunk(pLoaded, true));
  m_manager.update();
  EXPECT_EQ(voxels().getVoxel(kDug), 0);
  EXPECT_EQ(voxels().getVoxel(terrain::Vec3i(90, 26, 2)), 63);
  EXPECT_FALSE(saveWasToldToDelete(pLoaded));
}

TEST_F(DugTerrainKept, WhenTheWorldGoesTheChunkKeepsItsDugVoxelsForTheSave) {
  const std::shared_ptr<VoxelTerrainNetChunk> pChunk = digTheCell();
  ASSERT_TRUE(pChunk);
  // Dug once more: the save has not written this change yet when the world goes.
  ASSERT_TRUE(voxels().queueSphereModification(Vec3(90, 26, 2), 1.5f, 1.0f));
  m_manager.update();
  m_manager.removeWorld(kWorld);
  EXPECT_FALSE(pChunk->isAttached());
  EXPECT_FALSE(saveWasToldToDelete(pChunk));
  const uint8_t* pVoxels = pChunk->getVoxels();
  EXPECT_EQ(pVoxels[terrain::voxelIndex(4, 4, 2)], 0);
  EXPECT_EQ(pVoxels[terrain::voxelIndex(10, 10, 2)], 0);
  EXPECT_EQ(pVoxels[terrain::voxelIndex(7, 7, 2)], 63) << "the ground between the holes stays";
  EXPECT_EQ(storedCopy(*pChunk)->getVoxels()[terrain::voxelIndex(10, 10, 2)], 0);
  // The host unloads it: the save's last record of it holds both holes, and it is unlisted.
  EXPECT_TRUE(pChunk->wantsUnload());
  const std::shared_ptr<VoxelTerrainNetChunk> pLoaded = unloadedRecord();
  ASSERT_TRUE(pLoaded) << m_log.all();
  EXPECT_EQ(pLoaded->getVoxels()[terrain::voxelIndex(10, 10, 2)], 0);
  EXPECT_EQ(pLoaded->getVoxels()[terrain::voxelIndex(7, 7, 2)], 63);
  EXPECT_FALSE(m_manager.getChunk(pChunk->getId()));

  // The world made again takes the stored chunk under its id, with the dug voxels.
  addVoxelWorld();
  ASSERT_TRUE(m_manager.addChunk(pLoaded, true));
  EXPECT_EQ(voxels().getVoxel(kDug), 0);
  EXPECT_EQ(voxels().getVoxel(terrain::Vec3i(90, 26, 2)), 0);
  EXPECT_EQ(voxels().getVoxel(terrain::Vec3i(87, 23, 2)), 63);
}

// The world's clean-up stops the cell work before the terrain shuts down; a shutdown without it
// is a broken order and is reported, except in a challenge (game modes 5 and 6), which restarts
// without the clean-up. Either way every cell goes.
TEST(PhysicsTerrainShutdown, WithoutTheCleanUpFirstTheOrderIsReportedOutsideChallenges) {
  struct Case {
    const char* szName;
    uint32_t uGameMode;
    bool bCleanUpFirst;
    size_t uReported;
  };
  const Case arrCases[] = {
      {"CleanUpThenShutdown", 0, true, 0},
      {"ShutdownAlone", 0, false, 1},
      {"ChallengeShutdownAlone", 5, false, 0},
      {"ChallengeBuilderShutdownAlone", 6, false, 0},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    LogCapture log{LogCapture::Asserts::Apart};
    TerrainInfo info;
    info.bSurface = info.bAssets = info.bClutter = info.bNodes = info.bCreations = info.bHarvestables =
        info.bKinematics = false;
    info.iCellMinX = info.iCellMinY = -2;
    info.iCellMaxX = info.iCellMaxY = 2;
    terrain::SimplePhysicsTerrain terrain(info, kWorld, {std::make_shared<VoxelGenerator>()}, nullptr,
                                          nullptr, c.uGameMode);
    int iApplied = 0;
    terrain.m_applyFeatures = [&](const Cell&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
      ++iApplied;
      return false;
    };
    for (const terrain::CellCoord& cell : {terrain::CellCoord{0, 0}, terrain::CellCoord{1, 0}})
      ASSERT_TRUE(terrain.requestCellFeatures(cell, 0x80000000u, 0));
    terrain.waitAll();
    terrain.processFinished();
    terrain.update(1);
    ASSERT_EQ(iApplied, 2);
    ASSERT_EQ(terrain.getCellCount(), 2u);
    if (c.bCleanUpFirst) terrain.m_bShutdown = true;
    terrain.shutdown();
    EXPECT_EQ(log.assertCount("m_bShutdown || SharedCore::isChallengeMode()"), c.uReported);
    EXPECT_EQ(terrain.getCellCount(), 0u);
    EXPECT_FALSE(log.asserted("m_mapCells.empty()"));
    EXPECT_FALSE(log.asserted("m_vecUpdatedCells.empty()"));
    // After the clean-up the removals no longer reach the world's content.
    EXPECT_EQ(iApplied, c.bCleanUpFirst ? 2 : 4);
  }
}

} // namespace

} // namespace voxel_hand_over_test
