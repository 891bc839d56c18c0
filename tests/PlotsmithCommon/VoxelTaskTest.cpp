// The voxelisation task: sample merges by priority, chunk bytes, the incremental runs against
// a cold run of the same meshes, cancelling, and runs queued on the scheduler.
#include "PlotsmithCommon/VoxelTask.h"
#include "VoxelMeshes.h"

#include "platform/concurrency/Scheduler.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace voxel_task_test {

namespace {

using namespace plotsmith;
using namespace voxeltest;

// The tables below use weights in quarters, which a float holds exactly, so whole samples can be
// compared with EXPECT_EQ and need no tolerance.
VoxelSample sample(int16_t x, int16_t y, int16_t z, uint8_t uMaterial, float fWeight) {
  return VoxelSample{x, y, z, uMaterial, fWeight};
}

// Both input lists and the expected one are in ascending key order, x first, then y, then z, so a
// result with the right samples in another order fails too. In the first case the shared key has
// 0.75 + 0.5 = 1.25, which is capped to 1.0.
TEST(VoxelTaskTest, SampleMergesTable) {
  using Merge =
      std::vector<VoxelSample> (*)(const std::vector<VoxelSample>&, const std::vector<VoxelSample>&);
  // The merges share one signature, so a plain function pointer lets each row pick its own.
  struct Case {
    const char* szName;
    Merge merge;
    std::vector<VoxelSample> a, b, expected;
  };
  const Case kCases[] = {
      {"newer: shared key sums, capped, takes B's material",
       &VoxelTask::mergeVoxelsNewerMaterial,
       {sample(0, 0, 0, 2, 0.75f), sample(0, 0, 1, 1, 0.25f)},
       {sample(-1, 5, 5, 3, 0.5f), sample(0, 0, 0, 1, 0.5f)},
       {sample(-1, 5, 5, 3, 0.5f), sample(0, 0, 0, 1, 1.0f), sample(0, 0, 1, 1, 0.25f)}},
      {"max: shared key takes the larger material",
       &VoxelTask::mergeVoxelsMaxMaterial,
       {sample(0, 0, 0, 2, 0.25f), sample(1, 0, 0, 0, 0.5f)},
       {sample(0, 0, 0, 1, 0.25f), sample(1, 0, 0, 3, 0.75f)},
       {sample(0, 0, 0, 2, 0.5f), sample(1, 0, 0, 3, 1.0f)}},
      {"subtract: A's keys only, weakened to no less than 0, material kept",
       &VoxelTask::subtractVoxels,
       {sample(0, 0, 0, 2, 1.0f), sample(0, 1, 0, 2, 0.25f), sample(2, 0, 0, 1, 0.5f)},
       {sample(-3, 0, 0, 0, 1.0f), sample(0, 0, 0, 0, 0.25f), sample(0, 1, 0, 0, 0.5f)},
       {sample(0, 0, 0, 2, 0.75f), sample(0, 1, 0, 2, 0.0f), sample(2, 0, 0, 1, 0.5f)}},
      {"empty with a list",
       &VoxelTask::mergeVoxelsNewerMaterial,
       {},
       {sample(4, 4, 4, 1, 0.5f)},
       {sample(4, 4, 4, 1, 0.5f)}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.merge(c.a, c.b), c.expected) << c.szName;
}

TEST(VoxelTaskTest, ChunkKeysBytesAndBoxes) {
  // The weight fills the low six bits, the material the top two. Weight 1.0 gives 63, and material
  // 5 keeps only its low two bits, 1, so the byte is 63 | 1 << 6 = 0x7F. A weight of 0.5 gives
  // 31.5, cut to 31.
  EXPECT_EQ(VoxelTask::voxelByte(1.0f, 5), 0x7F);
  EXPECT_EQ(VoxelTask::voxelByte(0.5f, 2), 31 | 0x80);
  // Chunks are 16 voxels wide and the division rounds down, so voxel -1 belongs to chunk -1, not
  // 0. Its place inside the chunk is (15, 0, 1), and the byte index is 15 * 256 + 0 * 16 + 1 =
  // 3841.
  EXPECT_EQ(VoxelTask::chunkOfVoxel(-1, 0, 17), (ChunkKey{-1, 0, 1}));
  EXPECT_EQ(VoxelTask::voxelByteIndex(-1, 0, 17), 3841u);
  // -16 is the first voxel of chunk -1 and -17 the last of chunk -2, which pins both sides of a
  // negative chunk border.
  EXPECT_EQ(VoxelTask::chunkOfVoxel(-16, -17, 15), (ChunkKey{-1, -2, 0}));

  // A null filter builds every chunk the samples touch; with a filter, samples of chunks outside
  // it are dropped.
  const ChunkMap map = VoxelTask::buildChunks({sample(-1, 0, 17, 5, 1.0f)}, nullptr);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->first, (ChunkKey{-1, 0, 1}));
  EXPECT_EQ(map.begin()->second[3841], 0x7F);
  const std::set<ChunkKey> filter = {ChunkKey{0, 0, 0}};
  EXPECT_TRUE(VoxelTask::buildChunks({sample(-1, 0, 17, 5, 1.0f)}, &filter).empty());

  // Corners truncate toward zero before the division.
  auto lowestX = [](float fMinX) {
    return VoxelTask::chunkKeysOfBox(Aabb::fromMinMax({fMinX, 0, 0}, {1, 1, 1}), nullptr).front().x;
  };
  EXPECT_EQ(lowestX(-0.5f), 0);
  EXPECT_EQ(lowestX(-1.0f), -1);
  // The upper corner counts as covered: 16 is already the first voxel of chunk 1, so x and z give
  // two chunks each. The expected order has x running faster than z.
  const std::vector<ChunkKey> vecKeys =
      VoxelTask::chunkKeysOfBox(Aabb::fromMinMax({0, 0, 0}, {16, 1, 16}), nullptr);
  EXPECT_EQ(vecKeys, (std::vector<ChunkKey>{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}));

  // Radius 350 is taken, 350.5 is logged and covers nothing.
  LogCapture log;
  // The radius is half the box diagonal. A cube of this side has a diagonal of 700, and the factor
  // 0.9999 below keeps float rounding from pushing it past 350.
  const float fSide350 = 700.0f / std::sqrt(3.0f);
  EXPECT_FALSE(
      VoxelTask::chunkKeysOfBox(Aabb::fromMinMax(glm::vec3(0.0f), glm::vec3(fSide350 * 0.9999f)), nullptr)
          .empty());
  EXPECT_TRUE(VoxelTask::chunkKeysOfBox(Aabb::fromMinMax({0, 0, 0}, {701, 0, 0}), nullptr).empty());
  EXPECT_EQ(log.count("VoxelMesh size 350.5 skipped during voxelization."), 1u);
}

// A tile of 2 x 2 cells: chunks (0, 0, -64) to (8, 8, 64).
class VoxelRuns : public ::testing::Test {
protected:
  // The box is inset by 0.3 on each side, so its faces cut through cells instead of lying on the
  // borders between them, which are at halves. Size 8 placed at x = 4 spans 4.3 to 11.7 and
  // touches cells 4 to 12.
  VoxelInstanceData mesh(int32_t iId, const glm::vec3& vAt, float fSize, int32_t iPriority = 0,
                         int32_t iMaterial = 0, bool bSubtractive = false, int32_t iBlur = 0) {
    VoxelInstanceData d;
    d.pVertices = std::make_shared<const std::vector<float>>(box(glm::vec3(0.3f), glm::vec3(fSize - 0.3f)));
    d.mTransform = glm::translate(glm::mat4(1.0f), vAt);
    // The bounds are in world space, so they have to be taken after the transform is set.
    d.worldBounds = Aabb::transform(boundsOf(*d.pVertices), d.mTransform);
    d.iEntityId = iId;
    d.iPriority = iPriority;
    d.iMaterial = iMaterial;
    d.uSubtractive = bSubtractive ? 1 : 0;
    d.iBlurMode = iBlur;
    return d;
  }
  // The task keeps only pointers to the caches and the cancel flag, so both must outlive it.
  // pCancel may be null, as in the scheduler test.
  VoxelTask task(const std::vector<VoxelInstanceData>& vecInstances, VoxelCaches& caches,
                 const VoxelTask::CancelFlag* pCancel) {
    VoxelTask t;
    t.m_vecInstances = vecInstances;
    t.m_vChunkMin = {0.0f, 0.0f, -64.0f};
    t.m_vChunkMax = {8.0f, 8.0f, 64.0f};
    t.m_pCaches = &caches;
    t.m_pIsCanceled = pCancel;
    return t;
  }
  // Runs and commits as the scheduler's completion does, writing the chunks into the terrain.
  size_t runInto(const std::vector<VoxelInstanceData>& vecInstances, VoxelCaches& caches, ChunkMap& terrain) {
    // The returned chunk count is how the tests see whether a run found any change: 0 means it had
    // nothing to deliver.
    const VoxelTaskResult result = task(vecInstances, caches, &m_bNoCancel).run();
    VoxelTask::commit(caches, result);
    apply(result.vecChunks, terrain);
    return result.vecChunks.size();
  }
  // Whole chunks are overwritten and the others keep their bytes, so a chunk that became empty has
  // to arrive as zeros or its old voxels would remain.
  static void apply(const std::vector<terrain::CellVoxelChunk>& vecChunks, ChunkMap& terrain) {
    for (const terrain::CellVoxelChunk& c : vecChunks)
      terrain[ChunkKey{c.x, c.y, c.z}] = c.voxels;
  }
  // The terrain without its all-zero chunks (cleared ones stay in the incremental terrain).
  static ChunkMap solid(const ChunkMap& terrain) {
    ChunkMap out;
    for (const auto& [key, bytes] : terrain)
      if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t u) { return u != 0; })) out.emplace(key, bytes);
    return out;
  }
  // The first chunk in which two terrains differ ("" when they are the same), for short failures.
  static std::string difference(const ChunkMap& a, const ChunkMap& b) {
    // The union of both key sets is walked, so a chunk missing on either side is found, and the
    // sorted set makes the reported chunk the lowest differing one.
    std::set<ChunkKey> keys;
    for (const auto& [key, bytes] : a)
      keys.insert(key);
    for (const auto& [key, bytes] : b)
      keys.insert(key);
    for (const ChunkKey& key : keys) {
      const auto itA = a.find(key), itB = b.find(key);
      if (itA != a.end() && itB != b.end() && itA->second == itB->second) continue;
      return "chunk " + std::to_string(key.x) + " " + std::to_string(key.y) + " " + std::to_string(key.z) +
             (itA == a.end()   ? " only in the second"
              : itB == b.end() ? " only in the first"
                               : " differs");
    }
    return "";
  }
  // Fresh caches hold no earlier run, so this is the reference result that an incremental terrain
  // must equal.
  ChunkMap coldTerrain(const std::vector<VoxelInstanceData>& vecInstances) {
    VoxelCaches fresh;
    ChunkMap terrain;
    runInto(vecInstances, fresh, terrain);
    return solid(terrain);
  }
  // A missing chunk reads as 0. A voxel cut down to weight 0 can still be nonzero, because its
  // material bits remain: material 1 gives 0x40.
  uint8_t voxelAt(const ChunkMap& terrain, int32_t x, int32_t y, int32_t z) {
    const auto it = terrain.find(VoxelTask::chunkOfVoxel(x, y, z));
    return it == terrain.end() ? 0 : it->second[VoxelTask::voxelByteIndex(x, y, z)];
  }

  VoxelTask::CancelFlag m_bNoCancel{false};
};

// Caches and terrain carry over from step to step, so each step tests the change from the list
// before it, and an error left behind by one step shows up in a later one.
TEST_F(VoxelRuns, IncrementalRunsMatchAColdRunAfterEveryEdit) {
  VoxelCaches caches;
  ChunkMap terrain;
  struct Step {
    const char* szName;
    std::vector<VoxelInstanceData> vecMeshes;
  };
  const VoxelInstanceData a = mesh(1, {4, 4, 0}, 8), b = mesh(2, {20, 4, 0}, 8, 0, 1);
  const VoxelInstanceData aMoved = mesh(1, {40, 40, 8}, 8), bBlurred = mesh(2, {20, 4, 0}, 8, 0, 2, false, 4);
  // This mesh lies in chunk 3 along x. The bounds of aMoved end at 47.7, still in chunk 2, yet its
  // voxels reach cell 48, so rebuilding chunk 3 for this mesh must keep them.
  const VoxelInstanceData beside = mesh(5, {50, 36, 8}, 6);
  const VoxelInstanceData cut = mesh(3, {18, 2, -2}, 6, 1, 0, true), high = mesh(4, {16, 0, 0}, 4, 2, 3);
  const Step kSteps[] = {
      {"two meshes", {a, b}},
      {"the first moved into other chunks", {aMoved, b}},
      // The first's +x face at 47.7 puts voxels into cell 48, the next chunk.
      {"a mesh in the chunk the first reaches into", {aMoved, b, beside}},
      {"the second's material and blur changed", {aMoved, bBlurred, beside}},
      {"a subtractive mesh of a higher priority cuts the second", {aMoved, bBlurred, beside, cut}},
      {"an additive one above it fills in again", {aMoved, bBlurred, beside, cut, high}},
      {"the first removed", {bBlurred, beside, cut, high}},
      {"all removed", {}},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.szName);
    runInto(step.vecMeshes, caches, terrain);
    EXPECT_EQ(difference(solid(terrain), coldTerrain(step.vecMeshes)), "");
    // Nothing changed: nothing comes back, and the caches stay as they are.
    const size_t uIds = caches.m_vecPreviousIds.size(), uLists = caches.m_mapInstancesByChunk.size();
    EXPECT_EQ(runInto(step.vecMeshes, caches, terrain), 0u);
    EXPECT_EQ(caches.m_vecPreviousIds.size(), uIds);
    EXPECT_EQ(caches.m_mapInstancesByChunk.size(), uLists);
  }
  // The last step has no meshes, so entries still cached here would belong to meshes that are
  // gone.
  EXPECT_TRUE(solid(terrain).empty());
  EXPECT_TRUE(caches.m_mapVoxelCache.empty());
  EXPECT_TRUE(caches.m_mapInstancesByChunk.empty());
}

TEST_F(VoxelRuns, MovedMeshClearsItsOldChunksToZero) {
  VoxelCaches caches;
  ChunkMap terrain;
  runInto({mesh(7, {2, 2, 2}, 6)}, caches, terrain);
  ASSERT_NE(voxelAt(terrain, 5, 5, 5), 0);
  // The result is read directly instead of through runInto, since the cleared chunk itself must be
  // among the delivered ones.
  const VoxelTaskResult moved = task({mesh(7, {50, 50, 2}, 6)}, caches, &m_bNoCancel).run();
  // Starting from false makes the test fail when chunk (0, 0, 0) is not delivered at all.
  bool bCleared = false;
  for (const terrain::CellVoxelChunk& c : moved.vecChunks)
    if (c.x == 0 && c.y == 0 && c.z == 0)
      bCleared = std::all_of(c.voxels.begin(), c.voxels.end(), [](uint8_t u) { return u == 0; });
  EXPECT_TRUE(bCleared);
}

// Voxel (4, 4, 4) lies deep inside all the boxes, so each mesh has weight 1 there. The steps are
// 1, then 1 - 1 = 0 after the cut, then 0 + 1 = 1 with the material of the higher priority.
TEST_F(VoxelRuns, PriorityOrderDecidesWhatIsCutAndRefilled) {
  // Three meshes over the same voxels: additive and subtractive at priority 0, additive at 1.
  const VoxelInstanceData add0 = mesh(1, {0, 0, 0}, 8, 0, 1), cut0 = mesh(2, {0, 0, 0}, 8, 0, 0, true);
  const VoxelInstanceData add1 = mesh(3, {0, 0, 0}, 8, 1, 2);
  EXPECT_EQ(voxelAt(coldTerrain({add0}), 4, 4, 4), VoxelTask::voxelByte(1.0f, 1));
  // The cut wins within its priority: weight 0, the first mesh's material kept.
  EXPECT_EQ(voxelAt(coldTerrain({add0, cut0}), 4, 4, 4), VoxelTask::voxelByte(0.0f, 1));
  // The higher priority is laid down after the cut and brings its material.
  EXPECT_EQ(voxelAt(coldTerrain({add0, cut0, add1}), 4, 4, 4), VoxelTask::voxelByte(1.0f, 2));
  // Two additive meshes of one priority: the larger material.
  EXPECT_EQ(voxelAt(coldTerrain({mesh(5, {0, 0, 0}, 8, 0, 3), add0}), 4, 4, 4),
            VoxelTask::voxelByte(1.0f, 3));
}

TEST_F(VoxelRuns, CancelledRunReturnsNothingAndTheNextRunStillDeliversEverything) {
  VoxelCaches caches;
  ChunkMap terrain;
  runInto({mesh(1, {4, 4, 0}, 8)}, caches, terrain);
  const std::vector<VoxelInstanceData> vecEdited = {mesh(1, {30, 30, 0}, 8), mesh(2, {60, 4, 0}, 8)};
  // The flag is set before the run starts, so the outcome does not depend on timing.
  VoxelTask::CancelFlag bCancel{true};
  const VoxelTaskResult cancelled = task(vecEdited, caches, &bCancel).run();
  EXPECT_TRUE(cancelled.vecChunks.empty());
  EXPECT_EQ(cancelled.pUpdate, nullptr);
  // Committing a result without an update must leave the caches as they were. Had they taken in
  // the edit, the next run would see no change and return 0 chunks.
  VoxelTask::commit(caches, cancelled);
  // The edit the cancelled run saw is still an edit for the next one.
  EXPECT_GT(runInto(vecEdited, caches, terrain), 0u);
  EXPECT_EQ(difference(solid(terrain), coldTerrain(vecEdited)), "");
}

TEST_F(VoxelRuns, QueuedOnTheSchedulerTheRunsGiveTheSerialTerrain) {
  concurrency::SchedulerPolicy policy;
  policy.uMinConcurrency = 2;
  policy.uMaxConcurrency = 2;
  VoxelCaches caches;
  ChunkMap terrain;
  int iCompletions = 0;
  {
    // The inner scope destroys the task vector before the caches, terrain and counter that its
    // tasks and completions refer to.
    VoxelTaskVector vecTasks(concurrency::Scheduler::create(policy));
    auto queue = [&](const std::vector<VoxelInstanceData>& vecMeshes) {
      vecTasks.add(task(vecMeshes, caches, nullptr), [&](VoxelTaskResult& result) {
        ++iCompletions;
        VoxelTask::commit(caches, result);
        apply(result.vecChunks, terrain);
      });
    };
    const std::vector<std::vector<VoxelInstanceData>> kEdits = {
        {mesh(1, {4, 4, 0}, 8), mesh(2, {20, 20, 4}, 10, 1, 2)},
        {mesh(1, {4, 4, 0}, 8), mesh(2, {24, 20, 4}, 10, 1, 2), mesh(3, {22, 22, 6}, 4, 2, 0, true)},
        {mesh(2, {24, 20, 4}, 10, 1, 2, false, 5), mesh(3, {22, 22, 6}, 4, 2, 0, true)},
    };
    // Each edit is finished and committed before the next is queued, because a run works out its
    // changes against the caches that the previous completion updated.
    for (const auto& vecMeshes : kEdits) {
      queue(vecMeshes);
      vecTasks.waitAll();
      vecTasks.processFinished();
      EXPECT_EQ(difference(solid(terrain), coldTerrain(vecMeshes)), "");
    }
    EXPECT_EQ(iCompletions, 3);

    // A cancelled run never reaches its completion; the re-run brings its changes.
    const std::vector<VoxelInstanceData> vecLast = {mesh(4, {70, 70, -20}, 12)};
    queue(vecLast);
    // The run may be at any stage when it is cancelled; in each case the completion count must
    // stay at 3.
    vecTasks.cancelAll();
    vecTasks.waitAll();
    vecTasks.processFinished();
    EXPECT_EQ(iCompletions, 3);
    EXPECT_EQ(vecTasks.size(), 0u);
    queue(vecLast);
    vecTasks.waitAll();
    vecTasks.processFinished();
    EXPECT_EQ(iCompletions, 4);
    // The new list holds none of the earlier meshes, so this also checks that their chunks were
    // cleared, although the first attempt at this edit was cancelled.
    EXPECT_EQ(difference(solid(terrain), coldTerrain(vecLast)), "");
  }
}

} // namespace

} // namespace voxel_task_test
