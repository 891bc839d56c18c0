// The voxel octree: root sizing, leaves made on the way to chunks, what a view draws at each
// distance, the transition faces toward finer neighbours, and the per-frame meshing budget.
#include <array>
#include <cstddef>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

#include "core/io/DirectoryManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "terrain/VoxelTerrainBuffers.h"
#include "terrain/VoxelTerrainOctree.h"
#include "terrain/VoxelTerrainWorld.h"

namespace voxel_terrain_octree_test {

using namespace terrain;

namespace {

// Drives the voxel octree through whole worlds built in memory. Adding a chunk makes its leaf and
// the two coarser levels above it and marks them dirty; buildMeshes works them off over repeated
// calls until it returns 0, and collectRenderItems then appends what a view would draw. Edits and
// cell unloads take effect through update(), after which the touched nodes need meshing again.
// RecordingBuffers is registered for the buffer tests to follow each upload and free, while the
// other worlds run without buffers.
class VoxelTerrainOctreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    ASSERT_TRUE(m_tables.load("$GAME_DATA/Terrain/Transvoxel/tables.json"));
  }
  // A 256-voxel cube around the origin: at 16 voxels a chunk, chunk coordinates run from -8 to 7
  // on each axis.
  static VoxelTerrainWorldDesc desc() {
    VoxelTerrainWorldDesc d;
    d.vMin = Vec3f(-128.0f);
    d.vMax = Vec3f(128.0f);
    return d;
  }
  // A ground plane at height z = fGround (world voxels).
  static VoxelTerrainWorld::ChunkBuffer ground(const Vec3i& chunk, float fGround) {
    auto p = std::make_unique<uint8_t[]>(kVoxelChunkBytes);
    for (int x = 0; x < 17; ++x)
      for (int y = 0; y < 17; ++y)
        for (int z = 0; z < 17; ++z) {
          // Height and ripple use world coordinates, so neighbours agree on the samples they
          // share: x = 16 in chunk 0 and x = 0 in chunk 1 are both world x 16. The sine moves the
          // surface by at most 0.37 voxels.
          const float fInside = fGround - float(chunk.z * 16 + z) + 0.37f * std::sin(float(chunk.x * 16 + x));
          // Six steps per voxel spread the change over about five voxels on either side of the
          // surface before the clamp cuts in.
          p[voxelIndex(x, y, z)] = uint8_t(std::clamp(std::lround(32.0f + fInside * 6.0f), 0l, 63l));
        }
    return p;
  }
  static const VoxelTerrainNode* leafOf(const VoxelTerrainWorld& world, const Vec3i& chunk) {
    return world.getLeaf(world.findChunk(chunk));
  }
  // The last member, the box test for the frustum, stays empty, and nodes are then drawn without
  // being culled by it.
  static VoxelView view(const Vec3f& position, float fDistance) { return VoxelView{position, fDistance, {}}; }

  std::unique_ptr<DirectoryManager> m_pDirectories;
  TransvoxelTables m_tables;
  LogCapture m_log{LogCapture::Asserts::Apart};
};

TEST_F(VoxelTerrainOctreeTest, RootsArePowerOfTwoCubesOverTheBounds) {
  struct Case {
    Vec3f vMin, vMax;
    Vec3f rootMin;
    float fSize;
  };
  // In each row the root's low corner plus its size gives the high corner: -1792 + 2048 = 256 in
  // the first, and -1984 + 2048 = 64 in the last, although those bounds end at 16.
  const Case cases[] = {
      {{-1024.0f, -1024.0f, 0.0f}, {1024.0f, 1024.0f, 256.0f}, {-1024.0f, -1024.0f, -1792.0f}, 2048.0f},
      {{-128.0f, -128.0f, -128.0f}, {128.0f, 128.0f, 128.0f}, {-128.0f, -128.0f, -128.0f}, 256.0f},
      {{0.0f, 0.0f, 0.0f}, {64.0f, 64.0f, 64.0f}, {-64.0f, -64.0f, -64.0f}, 128.0f},
      // Far below the powers of two above them: the root still reaches down to the bounds.
      {{-1000.0f, 0.0f, 0.0f}, {16.0f, 16.0f, 16.0f}, {-1984.0f, -1984.0f, -1984.0f}, 2048.0f},
  };
  for (const Case& c : cases) {
    VoxelTerrainOctree octree(c.vMin, c.vMax, 0);
    EXPECT_EQ(octree.getRoot().m_vMin, c.rootMin);
    EXPECT_EQ(octree.getRoot().getDimension(), c.fSize);
  }
}

TEST_F(VoxelTerrainOctreeTest, ChunksGetLeavesWithTheirLevelsAbove) {
  VoxelTerrainWorld world(desc());
  // The chunk comes without a fill buffer and must still get its nodes.
  const uint32_t uIndex = world.addChunk(false, false, Vec3i(1, 2, -3), nullptr);
  const VoxelTerrainNode* pLeaf = world.getLeaf(uIndex);
  ASSERT_TRUE(pLeaf);
  EXPECT_EQ(pLeaf->getKind(), VoxelNodeKind::Leaf);
  EXPECT_EQ(pLeaf->getChunkIndex(), uIndex);
  // The chunk coordinates times 16: (1, 2, -3) becomes (16, 32, -48).
  EXPECT_EQ(pLeaf->m_vMin, Vec3f(16.0f, 32.0f, -48.0f));
  ASSERT_TRUE(pLeaf->m_pParent && pLeaf->m_pParent->m_pParent);
  EXPECT_EQ(pLeaf->m_pParent->getKind(), VoxelNodeKind::Level1);
  EXPECT_EQ(pLeaf->m_pParent->m_pParent->getKind(), VoxelNodeKind::Level2);
  // A new chunk is meshed at every level.
  EXPECT_TRUE(pLeaf->isMeshDirty() && pLeaf->m_pParent->isMeshDirty() &&
              pLeaf->m_pParent->m_pParent->isMeshDirty());
  // One leaf, one level-1 and one level-2 node. Nodes without a surface count as meshed too,
  // otherwise they would stay dirty.
  EXPECT_EQ(world.getOctree().buildMeshes(m_tables, world), 3u);
  EXPECT_FALSE(pLeaf->isMeshDirty() || pLeaf->m_pParent->isMeshDirty());
}

TEST_F(VoxelTerrainOctreeTest, TheBudgetMeshesCoarseLevelsFirst) {
  VoxelTerrainWorld world(desc());
  // 40 chunks in 40 different level-2 blocks: 40 dirty nodes at each level.
  int n = 0;
  // Steps of four chunks put each chunk into a level-2 block of its own, so no coarse node is
  // shared. The loops offer 64 positions and all three stop once n reaches 40.
  for (int x = -2; x < 2 && n < 40; ++x)
    for (int y = -2; y < 2 && n < 40; ++y)
      for (int z = -2; z < 2 && n < 40; ++z, ++n)
        world.addChunk(false, false, Vec3i(4 * x, 4 * y, 4 * z), nullptr);
  VoxelTerrainOctree& octree = world.getOctree();
  struct Step {
    size_t uMeshed, uLeft2, uLeft1, uLeftLeaves;
  };
  // The first call spends itself on 32 level-2 nodes and leaves the finer levels untouched. The
  // second takes the 8 left over, all 40 of level 1 and 32 leaves, 80 together; the third takes
  // the last 8 leaves. The final 0 is what the meshing loops elsewhere wait for.
  const Step steps[] = {{32, 8, 40, 40}, {80, 0, 0, 8}, {8, 0, 0, 0}, {0, 0, 0, 0}};
  for (const Step& s : steps) {
    EXPECT_EQ(octree.buildMeshes(m_tables, world), s.uMeshed);
    EXPECT_EQ(octree.getDirtyCount(VoxelNodeKind::Level2), s.uLeft2);
    EXPECT_EQ(octree.getDirtyCount(VoxelNodeKind::Level1), s.uLeft1);
    EXPECT_EQ(octree.getDirtyCount(VoxelNodeKind::Leaf), s.uLeftLeaves);
  }
}

TEST_F(VoxelTerrainOctreeTest, JobsAppliedInTheirTasksLeaveWhatApplyingAfterwardsLeaves) {
  struct Result {
    std::vector<uint32_t> vecLeafCounts;
    std::vector<std::array<std::pair<uint32_t, uint32_t>, 7>> vecRanges;
    bool bAllMeshed = true;
  };
  // Each run builds a world of its own, so the second cannot pass on results left by the first.
  auto mesh = [&](bool bApplyInTask) {
    VoxelTerrainWorld world(desc());
    std::vector<VoxelLeafMeshJob> vecLeaves;
    std::vector<VoxelRootMeshJob> vecLevel1, vecLevel2;
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < 2; ++y) {
        const Vec3i chunk(x, y, 0);
        // getLeaf hands out a const node, while the job has to write the mesh into it.
        auto* pLeaf = const_cast<VoxelTerrainNode*>(
            world.getLeaf(world.addChunk(false, false, chunk, ground(chunk, 8.0f))));
        vecLeaves.emplace_back().pNode = pLeaf;
      }
    // The four chunks lie in one 2 by 2 block and share their parents, so a single job per coarser
    // level covers them, reached through any of the leaves.
    vecLevel1.emplace_back().pNode = vecLeaves[0].pNode->m_pParent;
    vecLevel2.emplace_back().pNode = vecLeaves[0].pNode->m_pParent->m_pParent;
    runMeshJobs(m_tables, world, vecLeaves, vecLevel1, vecLevel2, bApplyInTask);
    // Without applying in the tasks, runMeshJobs leaves the results in the jobs, and the nodes get
    // them only here.
    if (!bApplyInTask) applyMeshJobs(vecLeaves, vecLevel1, vecLevel2);
    Result result;
    for (const VoxelLeafMeshJob& job : vecLeaves) {
      // Copied out by value, because the world and its nodes are gone once the lambda returns.
      result.vecLeafCounts.push_back(job.pNode->m_pLeafData->uIndexCount);
      result.bAllMeshed &= !job.pNode->isMeshDirty();
    }
    for (const auto* pList : {&vecLevel1, &vecLevel2})
      for (const VoxelRootMeshJob& job : *pList) {
        result.vecRanges.push_back(job.pNode->m_pLodData->arrRanges);
        result.bAllMeshed &= !job.pNode->isMeshDirty();
      }
    return result;
  };
  const Result after = mesh(false), inTask = mesh(true);
  EXPECT_TRUE(after.bAllMeshed);
  EXPECT_TRUE(inTask.bAllMeshed);
  ASSERT_EQ(after.vecLeafCounts.size(), 4u);
  for (uint32_t uCount : after.vecLeafCounts)
    EXPECT_GT(uCount, 0u) << "the ground crosses every chunk";
  EXPECT_EQ(inTask.vecLeafCounts, after.vecLeafCounts);
  EXPECT_EQ(inTask.vecRanges, after.vecRanges);
  // Level 1 is pushed before level 2, so entry 0 is the level-1 node. Slot 6 holds the body's
  // range, with the index count first.
  EXPECT_GT(after.vecRanges[0][6].first, 0u) << "the level-1 body";
}

TEST(VoxelVertexLayout, ElementsSitWhereTheVertexRecordsHoldThem) {
  struct Element {
    const char* szSemantic;
    uint32_t uIndex, uFormat;
    size_t uOffset;
  };
  // The first six rows apply to both layouts, so VoxelLodVertex must begin with the fields of
  // VoxelVertex at the same offsets. Moving a field in either record breaks the match.
  const Element arrExpected[] = {
      {"POSITION", 0, 38, offsetof(VoxelVertex, iPosX)},
      {"POSITION", 1, 59, offsetof(VoxelVertex, iPosZ)},
      {"NORMAL", 0, 58, offsetof(VoxelVertex, iNormalX)},
      {"NORMAL", 1, 37, offsetof(VoxelVertex, iNormalY)},
      {"WEIGHTS", 0, 49, offsetof(VoxelVertex, uWeight0)},
      {"WEIGHTS", 1, 61, offsetof(VoxelVertex, uWeight2)},
      {"LODDATA", 0, 31, offsetof(VoxelLodVertex, uZero)},
  };
  const std::vector<VoxelVertexElement>& leaf = VoxelTerrainWorld::vertexLayout();
  const std::vector<VoxelVertexElement>& lod = VoxelTerrainWorld::vertexLayoutWithLod();
  ASSERT_EQ(leaf.size(), 6u);
  ASSERT_EQ(lod.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const Element& e = arrExpected[i];
    for (const std::vector<VoxelVertexElement>* pLayout : {&leaf, &lod}) {
      // The leaf layout has no LODDATA, so the seventh row is checked against the LOD layout only.
      if (i >= pLayout->size()) continue;
      const VoxelVertexElement& got = (*pLayout)[i];
      EXPECT_STREQ(got.szSemantic, e.szSemantic);
      EXPECT_EQ(got.uSemanticIndex, e.uIndex);
      EXPECT_EQ(got.uFormat, e.uFormat);
      EXPECT_EQ(got.uOffset, e.uOffset);
    }
  }
}

TEST_F(VoxelTerrainOctreeTest, ViewsDrawFineNearAndCoarseFar) {
  VoxelTerrainWorld world(desc());
  for (int x = -4; x < 4; ++x)
    for (int y = -4; y < 4; ++y)
      for (int z = -1; z <= 0; ++z)
        world.addChunk(false, false, Vec3i(x, y, z), ground(Vec3i(x, y, z), 0.0f));
  VoxelTerrainOctree& octree = world.getOctree();
  // One call may stop at its budget, so meshing repeats until nothing is dirty; otherwise a
  // coarser mesh might be drawn where a finer one is expected.
  while (octree.buildMeshes(m_tables, world) != 0) {
  }
  // View distance 600: level 1 beyond 50 m, level 2 beyond 95.8 m from the node's centre.
  std::vector<VoxelDrawItem> items;
  // The camera sits near one corner of ground reaching from -64 to 64, so some nodes are within 50
  // m and the opposite corner is about 175 m away.
  octree.collectRenderItems(view(Vec3f(-60.0f, -60.0f, 0.0f), 600.0f), items);
  size_t arrByLevel[3] = {0, 0, 0};
  bool bTransition = false;
  for (const VoxelDrawItem& item : items) {
    // Bits 8 to 15 of the sort key hold the level, 0 for leaves up to 2, which also keeps the
    // index inside arrByLevel.
    const uint64_t uLevel = (item.uSortKey >> 8) & 0xFF;
    ++arrByLevel[uLevel];
    EXPECT_GT(item.uIndexCount, 0u);
    // A node's body starts at index 0 of its buffer and the transition faces lie behind it, so a
    // coarse item starting elsewhere draws such faces.
    if (uLevel > 0 && item.uFirstIndex != 0) bTransition = true;
  }
  EXPECT_GT(arrByLevel[0], 0u);
  EXPECT_GT(arrByLevel[1] + arrByLevel[2], 0u);
  EXPECT_TRUE(bTransition) << "coarse nodes beside finer ones draw their transition faces";

  // From far away everything is level 2, with no finer neighbour and so no transition faces.
  items.clear();
  octree.collectRenderItems(view(Vec3f(5000.0f, 0.0f, 0.0f), 600.0f), items);
  // An empty list would let the loop below pass without looking at anything.
  ASSERT_FALSE(items.empty());
  for (const VoxelDrawItem& item : items) {
    EXPECT_EQ((item.uSortKey >> 8) & 0xFF, 2u);
    EXPECT_EQ(item.uSortKey & 0xFF, 0u);
    EXPECT_EQ(item.uFirstIndex, 0u);
  }
  // Nothing outside the frustum.
  items.clear();
  // The box test rejects every box, so even ground right at the camera must yield no items.
  octree.collectRenderItems(VoxelView{Vec3f(0.0f), 600.0f, [](const Vec3f&, const Vec3f&) { return false; }},
                            items);
  EXPECT_TRUE(items.empty());
}

TEST_F(VoxelTerrainOctreeTest, ACoarserMeshStandsInWhileAFinerOneIsRebuilt) {
  VoxelTerrainWorld world(desc());
  // Sixteen chunks that together lie in one level-2 block, so the leaf examined below shares its
  // level-2 node with all the others.
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      world.addChunk(false, false, Vec3i(x, y, 0), ground(Vec3i(x, y, 0), 8.0f));
  VoxelTerrainOctree& octree = world.getOctree();
  while (octree.buildMeshes(m_tables, world) != 0) {
  }
  const VoxelTerrainNode* pLeaf = leafOf(world, Vec3i(1, 1, 0));
  VoxelTerrainNode* pLevel1 = pLeaf->m_pParent;
  VoxelTerrainNode* pLevel2 = pLevel1->m_pParent;
  // The exact centre of chunk (1, 1, 0), which spans 16 to 32 in x and y and 0 to 16 in z, so
  // distance alone would always choose the leaf.
  const VoxelView near = view(Vec3f(24.0f, 24.0f, 8.0f), 600.0f);
  auto drawnLevels = [&] {
    std::vector<VoxelDrawItem> items;
    octree.collectRenderItems(near, items);
    uint32_t uMask = 0;
    // Only the leaf and its two ancestors count, since the other chunks are drawn as well. The
    // mask has bit 0 for the leaf, bit 1 for level 1 and bit 2 for level 2, so a value of 4 means
    // level 2 alone.
    for (const VoxelDrawItem& item : items)
      if (item.pNode == pLeaf || item.pNode == pLevel1 || item.pNode == pLevel2)
        uMask |= 1u << ((item.uSortKey >> 8) & 0xFF);
    return uMask;
  };
  EXPECT_EQ(drawnLevels(), 1u); // near: the leaf itself
  // Marking the chunk dirties the levels above its leaf too, which is why drawing falls back past
  // level 1.
  world.markChunk(world.findChunk(Vec3i(1, 1, 0)), VoxelTerrainChunkFlags::MeshDirty);
  EXPECT_EQ(drawnLevels(), 4u); // the level-2 mesh while its level-1 child is dirty
  // Clearing the flag by hand gives the moment when level 1 is done and the leaf still waits. Its
  // earlier mesh is still there to draw.
  pLevel1->m_uFlags &= ~VoxelTerrainNode::kMeshDirty;
  EXPECT_EQ(drawnLevels(), 2u); // then the level-1 mesh while the leaf is dirty
  octree.buildMeshes(m_tables, world);
  EXPECT_EQ(drawnLevels(), 1u);
}

TEST_F(VoxelTerrainOctreeTest, ReleasedChunksLeaveNothingToDraw) {
  VoxelTerrainWorld world(desc());
  world.loadCell(IntPos{0, 0});
  world.addChunk(false, false, Vec3i(0, 0, 0), ground(Vec3i(0, 0, 0), 8.0f));
  VoxelTerrainOctree& octree = world.getOctree();
  while (octree.buildMeshes(m_tables, world) != 0) {
  }
  std::vector<VoxelDrawItem> items;
  octree.collectRenderItems(view(Vec3f(8.0f), 100.0f), items);
  EXPECT_EQ(items.size(), 1u);
  world.unloadCell(IntPos{0, 0});
  // The unload reaches the octree through update(); the meshing loop after it then brings the
  // coarser levels up to date without the chunk.
  world.update();
  while (octree.buildMeshes(m_tables, world) != 0) {
  }
  items.clear();
  octree.collectRenderItems(view(Vec3f(8.0f), 100.0f), items);
  // The near view would find a leftover leaf and the far one a leftover coarse mesh. Items are
  // appended, so one check covers both.
  octree.collectRenderItems(view(Vec3f(5000.0f), 100.0f), items);
  EXPECT_TRUE(items.empty());
}

// The registered buffers as the octree uses them: which buffers exist, with which stride and size,
// and how often each was made, remade and freed. Handles are counters, never dereferenced.
class RecordingBuffers final : public IVoxelTerrainBuffers {
public:
  struct Buffer {
    uint32_t uStride = 0; // 0 for index buffers
    uint64_t uBytes = 0;
    int iRecreations = 0;
  };
  // The data pointer is ignored; only size and stride are recorded. The interface's methods are
  // const, hence the mutable bookkeeping.
  BufferResource* uploadVertices(BufferResource* pBuffer, const void*, uint64_t uBytes,
                                 uint32_t uStride) const override {
    return reinterpret_cast<BufferResource*>(upload(pBuffer, uBytes, uStride));
  }
  IndexBufferResource* uploadIndices(IndexBufferResource* pBuffer, const uint16_t*,
                                     uint64_t uBytes) const override {
    return reinterpret_cast<IndexBufferResource*>(upload(pBuffer, uBytes, 0));
  }
  void destroyVertices(BufferResource* pBuffer) const override { destroy(pBuffer); }
  void destroyIndices(IndexBufferResource* pBuffer) const override { destroy(pBuffer); }
  bool canUploadFromWorkers() const override { return bWorkers; }

  const Buffer* find(const void* p) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_live.find(reinterpret_cast<uintptr_t>(p));
    // The pointer outlives the lock. Map entries do not move when others are added, so it holds
    // until that buffer is destroyed.
    return it == m_live.end() ? nullptr : &it->second;
  }
  size_t liveCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_live.size();
  }
  mutable int iBadFrees = 0;
  bool bWorkers = false;

private:
  uintptr_t upload(const void* p, uint64_t uBytes, uint32_t uStride) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    uintptr_t uId = reinterpret_cast<uintptr_t>(p);
    if (uId == 0) {
      // Handles run 16, 32, 48 and so on: never 0, which means no buffer yet, and never reused, so
      // a freed handle cannot pass for a newer one.
      uId = m_uNext += 16;
      m_live[uId] = {uStride, uBytes, 0};
    } else {
      // at() throws for a handle that is not live, so an upload into a freed buffer does not go
      // unnoticed.
      Buffer& buffer = m_live.at(uId);
      buffer.uBytes = uBytes;
      ++buffer.iRecreations;
    }
    return uId;
  }
  void destroy(const void* p) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Freeing a null, unknown or already freed handle erases nothing and is counted, to be checked
    // once the world is gone.
    if (m_live.erase(reinterpret_cast<uintptr_t>(p)) != 1) ++iBadFrees;
  }
  mutable std::mutex m_mutex;
  mutable std::map<uintptr_t, Buffer> m_live;
  mutable uintptr_t m_uNext = 0;
};

class VoxelOctreeBuffersTest : public VoxelTerrainOctreeTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    // A skip in the base returns only to here, so the registration below still happens; TearDown
    // runs in that case as well and undoes it.
    VoxelTerrainOctreeTest::SetUp();
    m_buffers.bWorkers = GetParam();
    VoxelTerrainBuffers::set(&m_buffers);
  }
  // Unregistering happens before m_buffers is destroyed with the fixture, so no dangling pointer
  // stays registered.
  void TearDown() override { VoxelTerrainBuffers::set(nullptr); }
  static void meshAll(VoxelTerrainWorld& world, const TransvoxelTables& tables) {
    while (world.getOctree().buildMeshes(tables, world) != 0) {
    }
  }
  RecordingBuffers m_buffers;
};

TEST_P(VoxelOctreeBuffersTest, MeshesLiveInBuffersThatAreRemadeInPlaceAndFreedWithTheirNodes) {
  // Held by pointer so that the world can be destroyed inside the test and the buffers counted
  // afterwards.
  auto pWorld = std::make_unique<VoxelTerrainWorld>(desc());
  VoxelTerrainWorld& world = *pWorld;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y)
      world.addChunk(true, false, Vec3i(x, y, 0), ground(Vec3i(x, y, 0), 8.0f));
  meshAll(world, m_tables);
  const VoxelTerrainNode* pLeaf = leafOf(world, Vec3i(0, 0, 0));
  ASSERT_TRUE(pLeaf && pLeaf->m_pParent && pLeaf->m_pParent->m_pParent);
  // These references follow the nodes' current state through the steps below, while expects keeps
  // the first handles to compare with.
  const VoxelLeafRenderData& leaf = *pLeaf->m_pLeafData;
  const VoxelLodRenderData& level1 = *pLeaf->m_pParent->m_pLodData;
  const VoxelLodRenderData& level2 = *pLeaf->m_pParent->m_pParent->m_pLodData;
  // Leaves hold 16-byte vertices, reduced levels 20-byte ones, each with its 16-bit indices.
  struct Expect {
    const void* pVertices;
    const void* pIndices;
    uint32_t uStride;
    uint32_t uIndexCount;
  };
  const Expect expects[] = {
      {leaf.pVertexBuffer, leaf.pIndexBuffer, 16, leaf.uIndexCount},
      {level1.pVertexBuffer, level1.pIndexBuffer, 20, level1.arrRanges[6].first},
      {level2.pVertexBuffer, level2.pIndexBuffer, 20, level2.arrRanges[6].first},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.uStride);
    ASSERT_GT(e.uIndexCount, 0u);
    const RecordingBuffers::Buffer* pVertices = m_buffers.find(e.pVertices);
    const RecordingBuffers::Buffer* pIndices = m_buffers.find(e.pIndices);
    ASSERT_TRUE(pVertices && pIndices);
    EXPECT_EQ(pVertices->uStride, e.uStride);
    EXPECT_EQ(pVertices->uBytes % e.uStride, 0u);
    // Two bytes per index. The buffer may be larger than the body needs, because the coarser
    // levels keep their transition faces in it too.
    EXPECT_GE(pIndices->uBytes, uint64_t(e.uIndexCount) * 2);
  }

  // A dig remakes the touched meshes in their own buffers.
  ASSERT_TRUE(world.queueSphereModification(Vec3f(8.0f, 8.0f, 8.0f), 4.0f, 1.0f));
  world.update();
  meshAll(world, m_tables);
  EXPECT_EQ(leaf.pVertexBuffer, expects[0].pVertices);
  EXPECT_EQ(leaf.pIndexBuffer, expects[0].pIndices);
  // Exactly one: a single dig must lead to a single upload into each buffer, not one per pass.
  EXPECT_EQ(m_buffers.find(leaf.pVertexBuffer)->iRecreations, 1);
  EXPECT_EQ(m_buffers.find(level2.pIndexBuffer)->iRecreations, 1);

  // An empty mesh leaves the buffers in place and draws nothing of them.
  VoxelTerrainNode* pOther = const_cast<VoxelTerrainNode*>(leafOf(world, Vec3i(1, 1, 0)));
  ASSERT_TRUE(pOther && pOther->m_pLeafData->pVertexBuffer);
  BufferResource* pOtherVertices = pOther->m_pLeafData->pVertexBuffer;
  const int iRecreations = m_buffers.find(pOtherVertices)->iRecreations;
  // A job with only its node set carries no vertices and no indices, which is what meshing a chunk
  // without a surface produces.
  VoxelLeafMeshJob empty;
  empty.pNode = pOther;
  applyLeafMesh(empty);
  EXPECT_EQ(pOther->m_pLeafData->uIndexCount, 0u);
  EXPECT_EQ(pOther->m_pLeafData->pVertexBuffer, pOtherVertices);
  EXPECT_EQ(m_buffers.find(pOtherVertices)->iRecreations, iRecreations);

  // The chunks' cell goes: the leaves' buffers are freed, the coarser meshes made again.
  world.unloadCell(VoxelTerrainWorld::cellOfChunk(Vec3i(0, 0, 0)));
  world.update();
  EXPECT_EQ(leaf.pVertexBuffer, nullptr);
  EXPECT_EQ(leaf.pIndexBuffer, nullptr);
  EXPECT_EQ(leaf.uIndexCount, 0u);
  // The leaf node stays in the tree after its chunk has gone, and kChunkMask is the index that
  // says it holds none.
  EXPECT_EQ(pLeaf->getChunkIndex(), VoxelTerrainNode::kChunkMask);
  // Looked up by the handle saved at the start, since the leaf's own pointer is null by now.
  EXPECT_EQ(m_buffers.find(expects[0].pVertices), nullptr);
  EXPECT_TRUE(pLeaf->m_pParent->isMeshDirty());
  meshAll(world, m_tables);

  // The world goes with every node: nothing is left, nothing freed twice.
  pWorld.reset();
  // The world is gone, so world, leaf, level1, level2 and pLeaf must not be used from here on;
  // only the recorder may be asked.
  EXPECT_EQ(m_buffers.liveCount(), 0u);
  EXPECT_EQ(m_buffers.iBadFrees, 0);
}

// Bool() runs the test with both values, so uploads made inside the mesh tasks and uploads made
// after them must meet the same expectations.
INSTANTIATE_TEST_SUITE_P(UploadOnWorkersOrAfter, VoxelOctreeBuffersTest, ::testing::Bool(),
                         namedBy([](bool bWorkers) { return bWorkers ? "OnWorkers" : "After"; }));

TEST_F(VoxelTerrainOctreeTest, WithoutBuffersMeshesAreCountedAndNothingIsHeld) {
  VoxelTerrainWorld world(desc());
  world.addChunk(true, false, Vec3i(0, 0, 0), ground(Vec3i(0, 0, 0), 8.0f));
  while (world.getOctree().buildMeshes(m_tables, world) != 0) {
  }
  const VoxelTerrainNode* pLeaf = leafOf(world, Vec3i(0, 0, 0));
  ASSERT_TRUE(pLeaf);
  // The index count is kept even with no buffers registered, so it alone does not prove that a
  // buffer exists; the handles have to be checked for null.
  EXPECT_GT(pLeaf->m_pLeafData->uIndexCount, 0u);
  EXPECT_EQ(pLeaf->m_pLeafData->pVertexBuffer, nullptr);
  EXPECT_EQ(pLeaf->m_pLeafData->pIndexBuffer, nullptr);
}

} // namespace

} // namespace voxel_terrain_octree_test
