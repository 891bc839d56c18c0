// The voxel terrain manager: the boxes players load, the networked chunks of each world's slots and
// cells, their records between host, clients and the save, and the ground material set registry.
#include "world/VoxelTerrainManager.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "support/DrawnWorlds.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/VoxelChunkState.h"
#include "world/VoxelTerrainNetChunk.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

namespace voxel_terrain_manager_test {

namespace {

using terrain::Vec3i;
namespace Flags = terrain::VoxelTerrainChunkFlags;
// Other ids are derived from this one: kWorld + 1 is the second world some tests add, while kWorld
// + 7 and kWorld + 9 stand for worlds without voxel terrain and have to stay unregistered for
// their tests to mean anything.
constexpr uint16_t kWorld = 4;

// Bounds are in metres and a chunk is 16 m wide, so the fixture's box of -512 to 512 sideways and
// 0 to 256 upwards holds 64 x 64 x 16 chunks, with chunk coordinates from -32 to 31 in x and y.
VoxelTerrainDescription description(const Vec3& min, const Vec3& max, uint32_t uFlags = 0) {
  VoxelTerrainDescription d;
  d.min = min;
  d.max = max;
  d.voxelSetting = 32;
  d.flags = uFlags;
  return d;
}

// A networked chunk that gave up its chunk at unload and is attached again says so, and reads the
// world's chunk from then on.
TEST(VoxelTerrainNetChunkAttach, AttachingAChunkThatHoldsItsUnloadBufferIsReported) {
  LogCapture log(LogCapture::Asserts::Apart);
  terrain::VoxelTerrainWorldDesc desc;
  desc.vMax = Vec3(64.0f, 64.0f, 256.0f);
  terrain::VoxelTerrainWorld world(desc);
  const uint32_t uIndex = world.addChunk(true, false, Vec3i(0, 0, 0), nullptr);
  ASSERT_NE(uIndex, terrain::InvalidChunkIndex);
  // The value 40 in the world's chunk and the 9 that fills the unload buffer further down tell the
  // two sources apart, so each getVoxels() call shows where the networked chunk reads from at that
  // moment.
  world.getChunkData(uIndex)[0] = 40;
  VoxelTerrainNetChunk chunk(3, kWorld, Vec3i(0, 0, 0));
  chunk.setChunk(&world, uIndex);
  EXPECT_EQ(chunk.getVoxels()[0], 40);
  auto pBuffer = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
  std::memset(pBuffer.get(), 9, terrain::kVoxelChunkBytes);
  // The chunk takes ownership of the buffer and reads from it from here on. This is how a chunk
  // can still hand out its voxels once its slot in the world is gone.
  chunk.detach(std::move(pBuffer));
  EXPECT_EQ(chunk.getVoxels()[0], 9);
  // Zero before the second setChunk proves that the one report counted afterwards comes from
  // attaching again and not from the detach. The report does not stop the attachment: the voxels
  // read 40 again.
  EXPECT_EQ(log.assertCount("m_pChunkAtUnload == nullptr"), 0u);
  chunk.setChunk(&world, uIndex);
  EXPECT_EQ(log.assertCount("m_pChunkAtUnload == nullptr"), 1u);
  EXPECT_EQ(chunk.getVoxels()[0], 40);
}

TEST(VoxelTerrainBox, TheLoadBoxIsClampedAndAlignedDownToChunks) {
  struct Case {
    const char* szName;
    float fX;
    float fBoundsMinX, fBoundsMaxX;
    bool bHit;
    float fMinX, fMaxX;
  };
  // Clamping to the bounds comes first and both edges are then rounded down to a multiple of 16,
  // so a box can start below its bounds: bounds of -20 to 100 give -32 to 96. Rounding towards
  // zero would turn -20 into -16 and leave out the chunk that holds the first 4 m. A NaN position
  // has to count as a miss, though every ordered comparison with it is false and a test written as
  // a rejection would let it through.
  const Case arrCases[] = {
      {"ClampedBothSides", 100.0f, 0.0f, 128.0f, true, 0.0f, 128.0f},
      {"NegativeRoundsDown", -10.5f, -256.0f, 256.0f, true, -208.0f, 176.0f},
      {"UnalignedBound", 10.0f, -20.0f, 100.0f, true, -32.0f, 96.0f},
      {"MissesTheBounds", 1000.0f, 0.0f, 128.0f, false, 0.0f, 0.0f},
      {"NotANumber", std::nanf(""), 0.0f, 128.0f, false, 0.0f, 0.0f},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    Vec3 min(0.0f), max(0.0f);
    const bool bHit = VoxelTerrainManager::characterBox(Vec3(c.fX, 0.0f, 10.0f), Vec3(c.fBoundsMinX, 0, 0),
                                                        Vec3(c.fBoundsMaxX, 64, 256), min, max);
    ASSERT_EQ(bHit, c.bHit);
    // The output corners mean something on a hit only, so a miss is not checked any further.
    if (!bHit) continue;
    EXPECT_EQ(min.x, c.fMinX);
    EXPECT_EQ(max.x, c.fMaxX);
    EXPECT_EQ(min.y, 0.0f);
    EXPECT_EQ(max.y, 64.0f);
    EXPECT_EQ(min.z, 0.0f);
    // The bounds reach up to 256 here, so 192 is the reach of the box itself above z 10, rounded
    // down, and not the clamp.
    EXPECT_EQ(max.z, 192.0f);
  }
}

class VoxelTerrainManagerTest : public ::testing::Test {
protected:
  // This world has no physics behind it. The tests that use it see the collision work through the
  // chunks' flags alone; those that need real collision add kWorld + 1 with a PhysicsBase of their
  // own.
  VoxelTerrainManagerTest() {
    m_manager.addWorld(kWorld, nullptr, description(Vec3(-512, -512, 0), Vec3(512, 512, 256)));
  }
  terrain::VoxelTerrainWorld& voxels() { return *m_manager.findWorld(kWorld)->pWorld; }
  // The owner's user id, not the character id, makes a character a player's: owner 0 means no
  // player. Load regions are keyed by that same user id.
  std::shared_ptr<Character> character(int32_t iId, uint64_t uOwner, uint16_t uWorld, const Vec3& position) {
    auto p = std::make_shared<Character>(iId);
    p->m_uWorldId = uWorld;
    p->m_uOwnerUserId = uOwner;
    p->m_position = position;
    m_characters.addCharacter(p);
    return p;
  }
  // A solid chunk made on the host, its networked object created by the next update.
  uint32_t solidChunk(const Vec3i& position) {
    auto pData = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
    std::memset(pData.get(), 63, terrain::kVoxelChunkBytes);
    // The second true publishes the chunk, so while m_host exists its networked object is there as
    // soon as this call returns. The call also makes missing lower neighbours as empty,
    // unpublished slots: chunk (1, 1, 1) brings (0, 0, 0) and (0, 1, 1) with it. Counting calls
    // therefore gives the number of networked objects, not of slots in the voxel world.
    return voxels().addChunk(true, true, position, std::move(pData));
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  // Its presence makes the manager act as the host. Tests reset it to run the same calls as a
  // client, and one test brings it back with emplace().
  std::optional<NetObjManager> m_host{std::in_place};
  UniqueIdProvider m_ids;
  CharacterManager m_characters;
  // Declared last and so destroyed first, while the characters, the id provider, the host and the
  // log it works with are still alive.
  VoxelTerrainManager m_manager;
};

TEST_F(VoxelTerrainManagerTest, OnlyPlayerCharactersInTheWorldGetLoadRegions) {
  character(1, 0x11, kWorld, Vec3(0, 0, 20));
  character(2, 0, kWorld, Vec3(0, 0, 20));        // a unit's: no owner
  character(3, 0x33, kWorld + 1, Vec3(0, 0, 20)); // another world
  character(4, 0x44, kWorld, Vec3(5000, 0, 20));  // outside the bounds
  const uint32_t uNear = solidChunk(Vec3i(0, 0, 0));
  const uint32_t uFar = solidChunk(Vec3i(20, 0, 0));
  m_manager.update();
  // This refers to the map inside the world's entry, not to a copy, so the same reference shows
  // the moved box after the second update.
  const auto& regions = m_manager.findWorld(kWorld)->mapLoadRegions;
  ASSERT_EQ(regions.size(), 1u);
  const VoxelLoadRegion& region = regions.at(0x11);
  EXPECT_EQ(region.state, 2u);
  // Both edges round down, so the box around x 0 is lopsided: 13 chunks below (-208) and 12 above
  // (192). At the bottom the clamp wins and gives 0. Chunk 20 starts at x 320 and lies well
  // outside.
  EXPECT_EQ(region.min, Vec3(-208, -208, 0));
  EXPECT_EQ(region.max, Vec3(192, 192, 208));
  // The chunk in the box had its collision brought up to date; the one outside did not.
  EXPECT_FALSE(voxels().getFlags(uNear) & (Flags::NearPlayer | Flags::PhysicsDirty));
  EXPECT_TRUE(voxels().getFlags(uFar) & Flags::PhysicsDirty);

  // The next pass walks the union of the old and the new box: the chunks left behind are touched
  // (their collision is out of date again), the ones in the new box are brought up to date.
  m_characters.getCharacter(1)->m_position = Vec3(320, 0, 20);
  m_manager.update();
  // The new box starts at x 112, so chunk 0, which covers x 0 to 16, is in the old box only, while
  // chunk 20 at x 320 to 336 is now inside.
  EXPECT_EQ(regions.at(0x11).min, Vec3(112, -208, 0));
  EXPECT_TRUE(voxels().getFlags(uNear) & Flags::PhysicsDirty) << "inside the old box only";
  EXPECT_FALSE(voxels().getFlags(uFar) & (Flags::NearPlayer | Flags::PhysicsDirty));
}

TEST_F(VoxelTerrainManagerTest, ChunksNearPlayersHaveCollisionInTheWorldsPhysics) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  tls_threadContext = ThreadContext::Synchronized;
  PhysicsBase physics;
  // The physics worlds have to exist before the voxel world is added, because its chunks put their
  // collision into the one with the same id.
  physics.createWorlds(kWorld + 1);
  m_manager.addWorld(kWorld + 1, &physics, description(Vec3(-512, -512, 0), Vec3(512, 512, 256)));
  terrain::VoxelTerrainWorld& world = *m_manager.findWorld(kWorld + 1)->pWorld;
  // Ground up to z 5.5 in two chunks 320 m apart.
  auto ground = [&](const Vec3i& position) {
    // A chunk stores 17 samples along each axis for its 16 cells; the last sample lies on the
    // border with the next chunk. The loops have to fill all 17 or the ground would end short of
    // that border.
    auto pData = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
    for (int x = 0; x < 17; ++x)
      for (int y = 0; y < 17; ++y)
        for (int z = 0; z < 17; ++z)
          pData[terrain::voxelIndex(x, y, z)] = z <= 5 ? 63 : 0;
    return world.addChunk(true, true, position, std::move(pData));
  };
  const uint32_t uNear = ground(Vec3i(0, 0, 0)), uFar = ground(Vec3i(20, 0, 0));
  // Casts a ray from z 40 straight down to z 0 and returns the height it hits. The ray ends at 0,
  // so -1 cannot be mistaken for a hit and stands for no collision at that x. The raycast bounds
  // are refreshed before each cast, since updates in between add and remove collision.
  auto groundAt = [&](float x) {
    physics.refreshTickRaycastAabbs();
    PhysicsHit hit;
    const bool bHit = physics.raycastHit(EPhysicsCastWorld::TickRaycastWorld, btVector3(x, 8.0f, 40.0f),
                                         btVector3(0.0f, 0.0f, -40.0f), hit);
    return bHit ? hit.pointWorld.z() : -1.0f;
  };
  const auto& proxies = m_manager.findWorld(kWorld + 1)->vecSlotProxies;
  // The proxies are indexed by chunk slot, but the vector may be shorter than the number of slots,
  // so the index is checked before it is read. A slot past the end counts as having no collision.
  auto hasProxy = [&](uint32_t u) { return u < proxies.size() && proxies[u] != nullptr; };

  character(1, 0x11, kWorld + 1, Vec3(8, 8, 20));
  m_manager.update(); // the new chunks are refreshed and the near one is built
  EXPECT_TRUE(hasProxy(uNear));
  EXPECT_FALSE(hasProxy(uFar));
  // The surface lies where the density between the last solid sample (63 at z 5) and the first
  // empty one (0 at z 6) falls to 32: 63 - 63 t = 32 gives t = 31 / 63, a height of about 5.49.
  EXPECT_NEAR(groundAt(8.0f), 5.0f + 31.0f / 63.0f, 0.05f);
  EXPECT_EQ(groundAt(328.0f), -1.0f);

  m_characters.getCharacter(1)->m_position = Vec3(328, 8, 20);
  m_manager.update();
  EXPECT_FALSE(hasProxy(uNear)) << "left behind";
  EXPECT_TRUE(hasProxy(uFar));
  EXPECT_EQ(groundAt(8.0f), -1.0f);
  EXPECT_NEAR(groundAt(328.0f), 5.0f + 31.0f / 63.0f, 0.05f);

  // The world has to go before the test returns: physics is a local and dies here, while m_manager
  // belongs to the fixture, outlives it and would be left with collision in a destroyed physics
  // world.
  m_manager.removeWorld(kWorld + 1);
  EXPECT_EQ(groundAt(328.0f), -1.0f) << "a removed world takes its collision out of the physics";
}

// A player who leaves takes its load region with it: the chunks only its box held lose their
// collision, those another player's box holds keep theirs.
TEST_F(VoxelTerrainManagerTest, APlayerWhoLeavesHasItsRegionRemovedAndTheChunksOnlyItWantedReleased) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  tls_threadContext = ThreadContext::Synchronized;
  PhysicsBase physics;
  physics.createWorlds(kWorld + 1);
  m_manager.addWorld(kWorld + 1, &physics, description(Vec3(-512, -512, 0), Vec3(512, 512, 256)));
  VoxelTerrainWorldEntry& entry = *m_manager.findWorld(kWorld + 1);
  auto ground = [&](const Vec3i& position) {
    auto pData = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
    for (int x = 0; x < 17; ++x)
      for (int y = 0; y < 17; ++y)
        for (int z = 0; z < 17; ++z)
          pData[terrain::voxelIndex(x, y, z)] = z <= 5 ? 63 : 0;
    return entry.pWorld->addChunk(true, true, position, std::move(pData));
  };
  // The leaver's box holds x -208 to 192, the stayer's 112 to 528: the middle chunk is in both.
  const uint32_t uLeaver = ground(Vec3i(0, 0, 0)), uShared = ground(Vec3i(10, 0, 0)),
                 uStayer = ground(Vec3i(20, 0, 0));
  auto hasProxy = [&](uint32_t u) {
    return u < entry.vecSlotProxies.size() && entry.vecSlotProxies[u] != nullptr;
  };
  // Chunk 0 covers x 0 to 16, chunk 10 covers 160 to 176 and chunk 20 covers 320 to 336. The
  // leaver's box ends at 192 and so holds the first two; the stayer's holds the last two.
  character(1, 0x11, kWorld + 1, Vec3(8, 8, 20));
  character(2, 0x22, kWorld + 1, Vec3(328, 8, 20));
  m_manager.update();
  ASSERT_EQ(entry.mapLoadRegions.size(), 2u);
  for (uint32_t u : {uLeaver, uShared, uStayer})
    ASSERT_TRUE(hasProxy(u)) << "slot " << u;

  // Removing the character does not touch the voxel terrain by itself. The next update notices
  // that user 0x11 has no character left, drops the region and releases the chunks that no other
  // box holds.
  m_characters.removeCharacter(1);
  m_manager.update();
  EXPECT_EQ(entry.mapLoadRegions.count(0x11), 0u) << "the leaver's region is gone";
  EXPECT_EQ(entry.mapLoadRegions.count(0x22), 1u);
  struct Case {
    const char* szName;
    uint32_t uSlot;
    bool bKept;
  };
  const Case arrCases[] = {{"OnlyTheLeaversBox", uLeaver, false},
                           {"BothBoxes", uShared, true},
                           {"OnlyTheStayersBox", uStayer, true}};
  for (const Case& c : arrCases)
    EXPECT_EQ(hasProxy(c.uSlot), c.bKept) << c.szName;
  // A further update finds nothing more to release.
  m_manager.update();
  EXPECT_FALSE(hasProxy(uLeaver));
  EXPECT_TRUE(hasProxy(uShared));
  m_manager.removeWorld(kWorld + 1);
}

TEST_F(VoxelTerrainManagerTest, StaticTerrainGetsNoLoadRegions) {
  // Flag 0x2 marks the terrain as static. The character below is a player's and stands inside
  // these bounds, so the flag alone accounts for the missing region.
  m_manager.addWorld(kWorld + 1, nullptr, description(Vec3(0, 0, 0), Vec3(128, 128, 256), 0x2));
  character(1, 0x11, kWorld + 1, Vec3(10, 10, 10));
  m_manager.update();
  EXPECT_TRUE(m_manager.findWorld(kWorld + 1)->mapLoadRegions.empty());
  m_manager.addWorld(kWorld + 1, nullptr, description(Vec3(0, 0, 0), Vec3(1, 1, 1)));
  EXPECT_EQ(m_manager.findWorld(kWorld + 1)->uFlags, 0x2u) << "an existing voxel world stays";
}

TEST_F(VoxelTerrainManagerTest, ChunksAreListedUnderTheirCells) {
  struct Case {
    Vec3i chunk;
    terrain::IntPos cell;
  };
  // A cell is 4 x 4 chunks in x and y, and z plays no part. The division rounds down: chunk -5
  // belongs to cell -2 and chunk -1 to cell -1, where C++ integer division would give -1 and 0 and
  // put chunks from both sides of the origin into cell 0.
  const Case arrCases[] = {
      {{-1, 3, 0}, {-1, 0}}, {{4, 0, 0}, {1, 0}}, {{3, -4, 1}, {0, -1}}, {{-5, -5, 2}, {-2, -2}}};
  for (const Case& c : arrCases) {
    auto pChunk = m_manager.createChunk(kWorld, c.chunk);
    ASSERT_TRUE(pChunk);
    EXPECT_EQ(pChunk->getCell(), c.cell);
    const auto& cells = m_manager.findWorld(kWorld)->cellChunks;
    ASSERT_TRUE(cells.count(c.cell));
    // A new chunk is appended to its cell's list, so the one just made is the last, and the cell
    // and id tables share the same object.
    EXPECT_EQ(cells.at(c.cell).back(), pChunk);
    EXPECT_EQ(m_manager.getChunk(pChunk->getId()), pChunk);
  }
  EXPECT_FALSE(m_manager.createChunk(kWorld + 7, Vec3i(0, 0, 0))) << "no voxel terrain there";
}

TEST_F(VoxelTerrainManagerTest, DugChunksGetANetworkedObjectThatCarriesTheirVoxels) {
  const uint32_t uSlot = solidChunk(Vec3i(1, 1, 1));
  m_manager.update();
  const auto& slots = m_manager.findWorld(kWorld)->vecSlotChunks;
  ASSERT_GT(slots.size(), uSlot);
  std::shared_ptr<VoxelTerrainNetChunk> pChunk = slots[uSlot];
  ASSERT_TRUE(pChunk);
  EXPECT_EQ(pChunk->m_coordinates, Vec3i(1, 1, 1));
  EXPECT_EQ(pChunk->m_uChunkIndex, uSlot);
  const int32_t iRevision = pChunk->getRevision();
  // The dig is only queued here. The manager's update applies it to the voxels, and that raises
  // the revision checked below.
  ASSERT_TRUE(voxels().queueSphereModification(Vec3(24, 24, 24), 3.0f, 1.0f));
  m_manager.update();
  EXPECT_EQ(slots[uSlot], pChunk) << "the same object goes on carrying the slot";
  EXPECT_GT(pChunk->getRevision(), iRevision);

  // A client rebuilds the chunk from its create record, voxel for voxel.
  BitStream create;
  pChunk->writeDatabaseData(create, false);
  // From here on the code runs as a client. The global manager pointer is emptied as well, so that
  // a second manager can live beside the fixture's, and it is restored after the block, once that
  // second manager is gone.
  m_host.reset();
  VoxelTerrainManager* pHostManager = g_rigworkVoxelTerrainManager;
  g_rigworkVoxelTerrainManager = nullptr;
  {
    VoxelTerrainManager client;
    client.addWorld(kWorld, nullptr, description(Vec3(-512, -512, 0), Vec3(512, 512, 256)));
    // The copy knows nothing but its id. Its world, its coordinates and its voxels all have to
    // come out of the create record, which is why it is read before addChunk looks for the world
    // and the slot.
    auto pCopy = std::make_shared<VoxelTerrainNetChunk>(pChunk->getId());
    ASSERT_TRUE(pCopy->readDatabaseData(create, false));
    ASSERT_TRUE(client.addChunk(pCopy, false));
    EXPECT_FALSE(client.addChunk(pCopy, false)) << "a known id is ignored";
    ASSERT_TRUE(pCopy->isAttached());
    // A chunk has 17 layers of 17 x 17 = 289 samples, and 16 * 289 = 4624 bytes cover all but the
    // last layer, so that border layer is left out of the comparison.
    EXPECT_EQ(std::memcmp(pCopy->getVoxels(), pChunk->getVoxels(), 16 * 289), 0);
    EXPECT_EQ(client.getChunkCount(), 1u);
    // Its state updates travel the same way.
    ASSERT_TRUE(voxels().queueSphereModification(Vec3(20, 20, 20), 2.0f, 1.0f));
    pHostManager->update();
    BitStream state;
    pChunk->writeState(state, false);
    pCopy->readState(state, false);
    EXPECT_EQ(std::memcmp(pCopy->getVoxels(), pChunk->getVoxels(), 16 * 289), 0);
  }
  g_rigworkVoxelTerrainManager = pHostManager;
}

// A dig is a change of the world's static structure: the scripts' dirty spheres hold it until the
// next creation tick, and the client that shows the world redraws what lies in it.
TEST_F(VoxelTerrainManagerTest, DigsAreReportedAsTheWorldsChangedRegions) {
  CreationManager creations;
  DrawnWorlds drawn{kWorld};
  WorldManager worlds;
  auto pShown = std::make_shared<World>(kWorld);
  worlds.setCurrentClientWorld(pShown.get());
  solidChunk(Vec3i(1, 1, 1));
  m_manager.update();
  ASSERT_TRUE(creations.getDirtySpheres(kWorld).empty());
  ASSERT_TRUE(voxels().queueSphereModification(Vec3(24, 24, 24), 3.0f, 1.0f));
  m_manager.update();
  // This list is a copy taken after the first dig. The later check asks again and finds two
  // spheres, because no creation tick runs in this test to clear the first.
  const std::vector<Vec4> vecSpheres = creations.getDirtySpheres(kWorld);
  ASSERT_EQ(vecSpheres.size(), 1u);
  // The fourth component holds the radius negated: a dig of radius 3 is reported with 4 and stored
  // as -4.
  EXPECT_EQ(vecSpheres[0], Vec4(24.0f, 24.0f, 24.0f, -4.0f)) << "the dig's box: one more than its radius";
  ASSERT_EQ(drawn.world(kWorld).getChangedRegions().size(), 1u);
  EXPECT_FLOAT_EQ(drawn.world(kWorld).getChangedRegions()[0].fNegRadius, -4.0f);
  // A world the client does not show is not redrawn for it.
  worlds.setCurrentClientWorld(nullptr);
  ASSERT_TRUE(voxels().queueSphereModification(Vec3(20, 20, 20), 2.0f, 1.0f));
  m_manager.update();
  EXPECT_EQ(creations.getDirtySpheres(kWorld).size(), 2u);
  EXPECT_EQ(drawn.world(kWorld).getChangedRegions().size(), 1u);
}

// The host gives a chunk its networked object the moment the chunk is made for the network or
// first changes, so it is listed for a joining client before the next update sends it.
TEST_F(VoxelTerrainManagerTest, ANetworkedObjectComesWithThePublishedChunkOrItsFirstChange) {
  // Looks the slot up afresh on each call and returns null for a slot past the end of the vector,
  // which may not have grown that far yet.
  auto slotChunk = [&](uint32_t uSlot) -> std::shared_ptr<VoxelTerrainNetChunk> {
    const auto& slots = m_manager.findWorld(kWorld)->vecSlotChunks;
    return uSlot < slots.size() ? slots[uSlot] : nullptr;
  };
  const uint32_t uPublished = solidChunk(Vec3i(1, 1, 1));
  const std::shared_ptr<VoxelTerrainNetChunk> pPublished = slotChunk(uPublished);
  ASSERT_TRUE(pPublished) << "no update ran yet";
  EXPECT_EQ(pPublished->m_uChunkIndex, uPublished);
  EXPECT_EQ(m_manager.getChunk(pPublished->getId()), pPublished);

  // The empty lower neighbours it brought along are not published.
  const uint32_t uNeighbour = voxels().findChunk(Vec3i(0, 1, 1));
  ASSERT_NE(uNeighbour, terrain::InvalidChunkIndex);
  EXPECT_FALSE(slotChunk(uNeighbour));
  // Marking a chunk as changed for the network is enough to make its object within the call. The
  // second mark finds the object in the slot and makes no other, so with the published chunk there
  // are two in all.
  voxels().markChunk(uNeighbour, Flags::NetDirty);
  const std::shared_ptr<VoxelTerrainNetChunk> pChanged = slotChunk(uNeighbour);
  ASSERT_TRUE(pChanged) << "made at the change";
  voxels().markChunk(uNeighbour, Flags::NetDirty);
  EXPECT_EQ(slotChunk(uNeighbour), pChanged) << "one object per slot";
  EXPECT_EQ(m_manager.getChunkCount(), 2u);
}

// What the host's chunks become for a connected client and for the save: created, updated when
// dug, and at their cell's unload dropped by the client and written one last time for the save.
TEST_F(VoxelTerrainManagerTest, ClientsAndTheSaveHearOfEveryChangeAndTheUnload) {
  m_host->addClient(7);
  NetObjUser& client = *m_host->findUser(7);
  // User 0 is the save. It gets its updates through the same lists as a connected client, here
  // user 7.
  NetObjUser& save = *m_host->findUser(0);
  auto pending = [](const NetObjUser& user) { return user.getPendingUpdates(NetObjType::VoxelTerrainCell); };
  auto clearAll = [&] {
    client.clearPendingUpdates();
    save.clearPendingUpdates();
  };
  const uint32_t uSlot = solidChunk(Vec3i(1, 1, 1));
  m_manager.update();
  const std::shared_ptr<VoxelTerrainNetChunk> pChunk = m_manager.findWorld(kWorld)->vecSlotChunks[uSlot];
  ASSERT_TRUE(pChunk);
  for (const NetObjUser* pUser : {&client, &save}) {
    ASSERT_EQ(pending(*pUser).size(), 1u) << pUser->getUserId();
    EXPECT_EQ(pending(*pUser)[0].pNetObj, pChunk);
    EXPECT_EQ(pending(*pUser)[0].eUpdateType, NetObjRevision_Create);
  }
  bool bInserted = false;
  // Stands in for the sending: both users now count as holding the chunk at its current revision.
  // Later updates are judged against that, so an unchanged chunk queues nothing and a dug one
  // queues an Update instead of another Create. The same has to be repeated after the dig, before
  // the unload is tested.
  client.setKnownRevision(NetObjType::VoxelTerrainCell, pChunk->getId(), pChunk->getRevision(), bInserted);
  save.setKnownRevision(NetObjType::VoxelTerrainCell, pChunk->getId(), pChunk->getRevision(), bInserted);
  clearAll();

  m_manager.update();
  EXPECT_TRUE(pending(client).empty()) << "an unchanged chunk is not sent again";
  ASSERT_TRUE(voxels().queueSphereModification(Vec3(24, 24, 24), 3.0f, 1.0f));
  m_manager.update();
  ASSERT_EQ(pending(client).size(), 1u);
  EXPECT_EQ(pending(client)[0].eUpdateType, NetObjRevision_Update);
  EXPECT_EQ(pending(save).size(), 1u);
  client.setKnownRevision(NetObjType::VoxelTerrainCell, pChunk->getId(), pChunk->getRevision(), bInserted);
  save.setKnownRevision(NetObjType::VoxelTerrainCell, pChunk->getId(), pChunk->getRevision(), bInserted);
  clearAll();

  // Chunk (1, 1, 1) lies in cell (0, 0), since 1 / 4 rounds down to 0. The unload takes effect for
  // the networked object in the update that follows.
  voxels().unloadCell(terrain::IntPos{0, 0});
  m_manager.update();
  ASSERT_EQ(pending(client).size(), 1u);
  EXPECT_EQ(pending(client)[0].eUpdateType, NetObjRevision_Destroy) << "a client drops an unloaded chunk";
  EXPECT_TRUE(pChunk->wantsUnload());
  EXPECT_FALSE(pChunk->isAttached());
  // The save writes the unloaded chunk's last state apart (its store record) and forgets it.
  EXPECT_FALSE(save.isKnown(NetObjType::VoxelTerrainCell, pChunk->getId()));
  EXPECT_EQ(m_log.assertCount("InvalidChunkIndex"), 0u);
}

TEST_F(VoxelTerrainManagerTest, AClientMakesNoNetworkedChunks) {
  m_host.reset();
  // Publishing the chunk and marking it changed are the two things that make an object on the
  // host. Neither may do so without one.
  const uint32_t uSlot = solidChunk(Vec3i(1, 1, 1));
  voxels().markChunk(uSlot, Flags::NetDirty);
  m_manager.update();
  const auto& slots = m_manager.findWorld(kWorld)->vecSlotChunks;
  EXPECT_TRUE(uSlot >= slots.size() || !slots[uSlot]);
  EXPECT_EQ(m_manager.getChunkCount(), 0u);
}

TEST_F(VoxelTerrainManagerTest, MalformedChunkRecordsAreRefusedAndChangeNothing) {
  auto pSource = std::make_shared<VoxelTerrainNetChunk>(9, kWorld, Vec3i(2, 2, 0));
  BitStream good;
  pSource->writeDatabaseData(good, true);
  const uint32_t uBytes = good.GetNumberOfBitsUsed() / 8;
  struct Case {
    const char* szName;
    std::vector<uint8_t> vecBytes;
  };
  std::vector<uint8_t> vecGood(good.GetData(), good.GetData() + uBytes);
  auto patched = [&](size_t uAt, std::vector<uint8_t> vecPatch) {
    std::vector<uint8_t> v = vecGood;
    std::copy(vecPatch.begin(), vecPatch.end(), v.begin() + std::ptrdiff_t(uAt));
    return v;
  };
  // The record is the world id in bytes 0 to 1, three 4-byte coordinates in bytes 2 to 13, the
  // size of the compressed block in bytes 14 to 17 and the block itself from byte 18. The patches
  // aim at those offsets, and a cut after 7 bytes ends inside the second coordinate. A change to
  // the layout has to move them too.
  const Case arrCases[] = {
      {"CutInTheCoordinates", std::vector<uint8_t>(vecGood.begin(), vecGood.begin() + 7)},
      {"CutInTheVoxels", std::vector<uint8_t>(vecGood.begin(), vecGood.end() - 3)},
      {"ClaimsMoreThanAChunkCompressesTo", patched(14, {0x00, 0x10, 0x00, 0x00})},
      {"ClaimsNothing", patched(14, {0, 0, 0, 0})},
      {"CoordinateOutOfRange", patched(2, {0x00, 0x01, 0x00, 0x00})},
      {"GarbageBlock", patched(18, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    BitStream stream(c.vecBytes.data(), uint32_t(c.vecBytes.size()), true);
    // World and coordinates differ from those in the record, so a reader that stored them before
    // it had checked the whole record would be caught below.
    VoxelTerrainNetChunk chunk(10, kWorld + 1, Vec3i(7, 7, 7));
    m_log.clear();
    EXPECT_FALSE(chunk.readDatabaseData(stream, true));
    EXPECT_TRUE(m_log.contains("Voxel terrain chunk")) << m_log.all();
    EXPECT_EQ(chunk.getWorldId(), kWorld + 1);
    EXPECT_EQ(chunk.m_coordinates, Vec3i(7, 7, 7));
  }
  // A malformed state leaves an attached chunk's voxels as they were.
  const uint32_t uSlot = solidChunk(Vec3i(0, 0, 0));
  m_manager.update();
  auto pChunk = m_manager.findWorld(kWorld)->vecSlotChunks[uSlot];
  BitStream bad;
  // The state is nothing but a huge size with no data after it, so the size has to be refused
  // before anything is written into the attached chunk.
  bad.Write<uint32_t>(0x7FFFFFFF);
  pChunk->readState(bad, false);
  EXPECT_EQ(voxels().getVoxel(Vec3i(3, 3, 3)), 63);
}

TEST_F(VoxelTerrainManagerTest, RemovingChunksKeepsTheTablesConsistent) {
  const uint32_t arrSlots[] = {solidChunk(Vec3i(0, 0, 0)), solidChunk(Vec3i(1, 0, 0)),
                               solidChunk(Vec3i(2, 0, 0))};
  solidChunk(Vec3i(8, 0, 0)); // cell (2, 0)
  m_manager.update();
  auto& entry = *m_manager.findWorld(kWorld);
  ASSERT_EQ(m_manager.getChunkCount(), 4u);
  const uint32_t uMiddle = entry.vecSlotChunks[arrSlots[1]]->getId();
  // Removal has two stages. The object leaves the id and cell tables at once, while its slot is
  // only flagged Unloaded; the next update frees the slot and detaches the object, which the
  // returned pointer keeps alive until then.
  auto pRemoved = m_manager.removeChunk(uMiddle);
  ASSERT_TRUE(pRemoved);
  EXPECT_FALSE(m_manager.getChunk(uMiddle));
  EXPECT_TRUE(voxels().getFlags(arrSlots[1]) & Flags::Unloaded);
  const auto& cell = entry.cellChunks.at(terrain::IntPos{0, 0});
  EXPECT_EQ(cell.size(), 2u);
  EXPECT_EQ(std::count(cell.begin(), cell.end(), pRemoved), 0);
  m_manager.update();
  EXPECT_EQ(voxels().findChunk(Vec3i(1, 0, 0)), terrain::InvalidChunkIndex) << "its slot was freed";
  EXPECT_FALSE(pRemoved->isAttached());

  EXPECT_FALSE(m_manager.removeChunk(uMiddle));
  EXPECT_TRUE(m_log.asserted("VoxelTerrainChunk not found!"));

  // This takes the two chunks left in the cell, so of four only the one in cell (2, 0) remains.
  // The cell's map entry is erased with them, so the reference named cell must not be used after
  // this call.
  m_manager.removeCellChunks(kWorld, 0, 0);
  EXPECT_EQ(m_manager.getChunkCount(), 1u);
  EXPECT_FALSE(entry.cellChunks.count(terrain::IntPos{0, 0}));
  m_manager.removeWorldChunks(kWorld);
  EXPECT_EQ(m_manager.getChunkCount(), 0u);
  m_manager.update();
  EXPECT_EQ(voxels().getChunkCount(), 0u);
  // Unknown worlds change nothing.
  m_manager.removeCellChunks(kWorld + 9, 0, 0);
  m_manager.removeWorldChunks(kWorld + 9);
  auto pStray = std::make_shared<VoxelTerrainNetChunk>(77, kWorld + 9, Vec3i(0, 0, 0));
  EXPECT_FALSE(m_manager.addChunk(pStray, true));
  EXPECT_FALSE(m_manager.getChunk(77));
}

TEST_F(VoxelTerrainManagerTest, GroundMaterialSetsAreRegisteredByTheirPathsHash) {
  TempDir dir;
  DirectoryManager directories;
  DirectoryManager::addKey("$SURVIVAL_DATA", dir.str());
  std::ofstream(dir / "voxel.json") << R"({"groundMaterials": {"textures": [
      {"diffuse": "a", "asgMap": "b", "normalMap": "c"}, {"diffuse": "d", "asgMap": "e", "normalMap": "f"},
      {"diffuse": "g", "asgMap": "h", "normalMap": "i"}]}})";
  const std::string sPath = "$SURVIVAL_DATA/voxel.json";
  // Id 0 means that nothing was registered, here for an empty path and for a file that does not
  // exist.
  EXPECT_EQ(m_manager.registerGroundMaterialSet(""), 0u);
  EXPECT_EQ(m_manager.registerGroundMaterialSet("$SURVIVAL_DATA/missing.json"), 0u);
  const uint32_t uId = m_manager.registerGroundMaterialSet(sPath);
  // The hash, with seed 0, covers the path as it was given, with the $SURVIVAL_DATA key
  // unresolved, so the id does not depend on where the directory lies.
  EXPECT_EQ(uId, XXH32(sPath.data(), sPath.size(), 0));
  EXPECT_EQ(m_manager.registerGroundMaterialSet(sPath), uId);
  EXPECT_EQ(m_manager.getGroundMaterialSet(uId).m_sPath, sPath);
  // An unknown id yields the empty default set, not a failure, so callers have to be ready for a
  // set without textures.
  const TerrainGroundMaterialSet& fallback = m_manager.getGroundMaterialSet(12345);
  EXPECT_TRUE(fallback.m_sPath.empty());
  EXPECT_EQ(fallback.m_uHash, 0u);
  EXPECT_EQ(fallback.m_pDiffuseArray, nullptr);
}

TEST_F(VoxelTerrainManagerTest, MaterialSetsAreListedByNameAndOneIsBoundToAWorldsVoxelTerrain) {
  TempDir dir;
  DirectoryManager directories;
  DirectoryManager::addKey("$SURVIVAL_DATA", dir.str());
  const char* szTextures = R"("textures": [
      {"name": "M0", "diffuse": "a", "asgMap": "b", "normalMap": "c"},
      {"name": "M1", "diffuse": "d", "asgMap": "e", "normalMap": "f"},
      {"name": "M2", "diffuse": "g", "asgMap": "h", "normalMap": "i"}])";
  std::ofstream(dir / "rock.json") << R"({"groundMaterials": {"name": "Rock", )" << szTextures << "}}";
  std::ofstream(dir / "b_set.json") << R"({"groundMaterials": {)" << szTextures << "}}";
  const uint32_t uRock = m_manager.registerGroundMaterialSet("$SURVIVAL_DATA/rock.json");
  const uint32_t uOther = m_manager.registerGroundMaterialSet("$SURVIVAL_DATA/b_set.json");
  ASSERT_NE(uRock, 0u);
  ASSERT_NE(uOther, 0u);
  // By name, byte order (upper case first); a set without a name is listed by its file's name.
  const std::vector<VoxelTerrainManager::MaterialSetName> vecSets = m_manager.listGroundMaterialSets();
  ASSERT_EQ(vecSets.size(), 2u);
  EXPECT_EQ(vecSets[0].sName, "Rock");
  EXPECT_EQ(vecSets[0].uId, uRock);
  EXPECT_EQ(vecSets[1].sName, "b_set");
  EXPECT_EQ(vecSets[1].uId, uOther);

  struct Case {
    const char* szWhat;
    uint16_t uWorld;
    uint32_t uSet;
    bool bBound;
    uint32_t uAfter; // the world's set afterwards
  };
  // The rows run in order on one world and build on each other: a refused binding has to leave the
  // set of the last accepted one, which is uRock after the second row. Reordering them changes
  // what uAfter has to be.
  const Case arrCases[] = {
      {"a registered set", kWorld, uOther, true, uOther},
      {"another registered set", kWorld, uRock, true, uRock},
      {"a set that is not registered", kWorld, 12345, false, uRock},
      {"the empty default set", kWorld, 0, false, uRock},
      {"a world without voxel terrain", kWorld + 7, uOther, false, uRock},
  };
  for (const Case& c : arrCases) {
    EXPECT_EQ(m_manager.bindGroundMaterialSet(c.uWorld, c.uSet), c.bBound) << c.szWhat;
    const VoxelTerrainWorldEntry& entry = *m_manager.findWorld(kWorld);
    EXPECT_EQ(entry.uGroundMaterialSet, c.uAfter) << c.szWhat;
    // The set is kept in three places, the manager's entry, the voxel world and its octree, and a
    // binding has to change all of them together or none.
    EXPECT_EQ(entry.pWorld->getGroundMaterialSet(), c.uAfter) << c.szWhat;
    // The draw items' sort keys carry the octree's set.
    EXPECT_EQ(entry.pWorld->getOctree().getMaterialSet(), c.uAfter) << c.szWhat;
  }
  EXPECT_EQ(m_manager.findWorld(kWorld + 7), nullptr);
}

TEST_F(VoxelTerrainManagerTest, AStoredChunkWhoseSlotExistsKeepsItsVoxels) {
  // Chunk (1, 1, 1) makes its lower neighbour (0, 0, 0) as an empty slot; the saved chunk of
  // (0, 0, 0) arriving afterwards must not lose its voxels to that empty slot.
  solidChunk(Vec3i(1, 1, 1));
  ASSERT_NE(voxels().findChunk(Vec3i(0, 0, 0)), terrain::InvalidChunkIndex);
  EXPECT_EQ(voxels().getVoxel(Vec3i(5, 5, 5)), 0);
  auto pSaved = std::make_shared<VoxelTerrainNetChunk>(500, kWorld, Vec3i(0, 0, 0));
  // The value 50 differs from the 0 of the empty slot and from the 63 of solidChunk, so reading it
  // back proves that the voxels came from the record.
  std::vector<uint8_t> vecSolid(terrain::kVoxelChunkBytes, 50);
  BitStream record;
  // The record is put together by hand in the layout the reader expects. The argument types set
  // the field widths: kWorld is written as two bytes and each coordinate as four, and the
  // compressed state follows directly.
  record.Write(kWorld);
  for (int32_t i : {0, 0, 0})
    record.Write(i);
  std::vector<uint8_t> vecState;
  ASSERT_TRUE(terrain::writeVoxelChunkState(vecSolid.data(), vecState));
  record.WriteBytes(vecState.data(), uint32_t(vecState.size()));
  ASSERT_TRUE(pSaved->readDatabaseData(record, true));
  ASSERT_TRUE(m_manager.addChunk(pSaved, true));
  EXPECT_TRUE(pSaved->isAttached());
  EXPECT_EQ(voxels().getVoxel(Vec3i(5, 5, 5)), 50);
  EXPECT_FALSE(m_log.asserted("pChunk == nullptr"));
}

// A slot freed other than by its cell's unload (its object removed) takes its networked object
// with it: on the host that is the object's destruction, sent to the clients and the save; a
// client only lets its copy go. An object already unloaded is never turned into a destruction.
TEST_F(VoxelTerrainManagerTest, ASlotFreedOtherThanByAnUnloadDestroysItsObjectOnTheHost) {
  struct Case {
    const char* szName;
    bool bHost;
    bool bUnloadFirst; // the cell is unloaded in the same tick
    bool bDestroyed;
    size_t uQueued; // to the client and to the save, at the removal
  };
  const Case arrCases[] = {
      {"HostRemoval", true, false, true, 1},
      {"HostUnloadThenRemoval", true, true, false, 0},
      {"ClientRemoval", false, false, true, 0},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // The rows share one fixture, so the host is brought back or dropped to suit each. A new host
    // has no user 7 yet, while one kept from the row before still has it, hence the check before
    // addClient.
    if (c.bHost && !m_host) m_host.emplace();
    if (!c.bHost) m_host.reset();
    if (m_host && !m_host->findUser(7)) m_host->addClient(7);
    // An earlier row may have unloaded cell (0, 0), so the cells are loaded again before the chunk
    // with the same id and coordinates is added to the slot freed by the row before.
    voxels().loadAllCells();
    auto pChunk = std::make_shared<VoxelTerrainNetChunk>(300, kWorld, Vec3i(1, 1, 1));
    ASSERT_TRUE(m_manager.addChunk(pChunk, false));
    const uint32_t uSlot = pChunk->m_uChunkIndex;
    ASSERT_NE(uSlot, terrain::InvalidChunkIndex);
    pChunk->setChanged();
    // Both hold it: the client was sent it, the save stored it.
    if (m_host)
      for (uint64_t uUser : {7ull, 0ull}) {
        NetObjUser& user = *m_host->findUser(uUser);
        user.clearPendingUpdates();
        bool bInserted = false;
        user.setKnownRevision(NetObjType::VoxelTerrainCell, 300, pChunk->getRevision(), bInserted);
      }
    if (c.bUnloadFirst) {
      voxels().unloadCell(terrain::IntPos{0, 0});
      m_manager.update();
      ASSERT_TRUE(pChunk->wantsUnload());
      // The unload queued its own messages. They are cleared so that the count at the end holds
      // what the removal adds, which is nothing for an object already unloaded.
      m_host->findUser(7)->clearPendingUpdates();
      m_host->findUser(0)->clearPendingUpdates();
    }
    m_manager.removeChunk(300);
    m_manager.update();
    EXPECT_EQ(voxels().findChunk(Vec3i(1, 1, 1)), terrain::InvalidChunkIndex);
    EXPECT_FALSE(pChunk->isAttached());
    const auto& slots = m_manager.findWorld(kWorld)->vecSlotChunks;
    EXPECT_TRUE(uSlot >= slots.size() || !slots[uSlot]) << "the slot lets its object go";
    EXPECT_EQ(pChunk->wantsDestruction(), c.bDestroyed);
    EXPECT_EQ(pChunk->wantsUnload(), c.bUnloadFirst);
    // Without a host there are no users to ask, so the client row ends here and its uQueued is not
    // compared.
    if (!m_host) continue;
    for (uint64_t uUser : {7ull, 0ull})
      EXPECT_EQ(m_host->findUser(uUser)->getPendingUpdates(NetObjType::VoxelTerrainCell).size(), c.uQueued)
          << uUser;
  }
}

} // namespace

} // namespace voxel_terrain_manager_test
