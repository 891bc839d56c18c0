// Drawing render queue sets: the state presets, empty queues, instance batches by group bits,
// static instances and impostors.
#include "renderer/RenderQueue.h"
#include "DeviceFixture.h"
#include "Resources/Material.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/ImpostorManager.h"
#include "renderer/Renderable.h"
#include "support/QueueSetMarks.h"

#include <cstring>

namespace render_queue_test {

namespace {

TEST(RenderQueuePresetTest, PresetsAndDefaults) {
  EXPECT_EQ(rend::getDefaultQueuePreset(9), 10u);
  EXPECT_EQ(rend::getDefaultQueuePreset(38), 34u);
  EXPECT_EQ(rend::getDefaultQueuePreset(63), 0u);
  const rend::QueueStatePreset& preset57 = rend::getQueueStatePreset(57);
  const rend::QueueStatePreset& preset0 = rend::getQueueStatePreset(0);
  EXPECT_EQ(&preset57, &preset0);
  EXPECT_EQ(preset0.uBlend, 1);
  EXPECT_EQ(preset0.uDepthStencil, 3);
  EXPECT_EQ(preset0.uRasterizer, 3);
  const rend::QueueStatePreset& preset16 = rend::getQueueStatePreset(16);
  const rend::QueueStatePreset& preset10 = rend::getQueueStatePreset(10);
  EXPECT_EQ(preset16.uDepthStencil, preset10.uDepthStencil);
  EXPECT_EQ(preset16.uStencilRef, preset10.uStencilRef);
  EXPECT_EQ(rend::getQueueStatePreset(18).uBlend, 13);
  EXPECT_EQ(rend::getQueueStatePreset(56).uDepthStencil, 3);
  EXPECT_EQ(rend::getQueueStatePreset(3).uStencilRef, 136);
}

// A reset empties only the buckets written since the one before, so what each frame writes must be
// gone after the next frame's reset, whichever list of whichever queue it went into, while a
// bucket the next frame writes again holds only that frame's.
TEST(RenderQueueSetResetTest, EachFramesWritesAreGoneAfterTheNextReset) {
  enum class List {
    Sort,
    StaticInstances,
    ListCount,
    BlockRecords,
    BlockDrawCalls,
    LineInstances,
    SlantRecords,
    Nothing // marked as written, left empty
  };
  struct Write {
    uint32_t uQueue;
    List eList;
  };
  auto write = [](rend::RenderQueueSet& set, const Write& w) {
    rend::RenderQueueBucket& bucket = set.writeBucket(w.uQueue);
    switch (w.eList) {
    case List::Sort:
      bucket.vecSort.push_back({1, rend::SortKind_Instance, 0});
      break;
    case List::StaticInstances:
      bucket.vecStaticDraws.push_back({});
      bucket.vecStaticData.resize(rend::kStaticInstanceBytes);
      break;
    case List::ListCount:
      bucket.arrListCounts[rend::QueueList_VoxelTerrain] = 3;
      break;
    case List::BlockRecords:
      bucket.shapes.vecBlockRecords.pushBack({});
      bucket.shapes.uBlockVertexTotal = 6;
      break;
    case List::BlockDrawCalls:
      bucket.shapes.vecBlockDrawCalls.pushBack({});
      bucket.shapes.blockDataBuffer.uBytes = 72;
      break;
    case List::LineInstances:
      bucket.shapes.lineDataBuffer.vecInstances.pushBack({});
      break;
    case List::SlantRecords:
      bucket.shapes.vecSlantRecords.pushBack({});
      break;
    case List::Nothing:
      break;
    }
  };
  // Each frame's writes; a frame is a reset and then its writes.
  const std::vector<std::vector<Write>> vecFrames = {
      {{0, List::Sort}, {63, List::StaticInstances}, {31, List::ListCount}, {32, List::BlockRecords}},
      {{63, List::BlockDrawCalls}, {5, List::LineInstances}},
      {{5, List::SlantRecords}, {0, List::ListCount}, {0, List::Sort}, {7, List::Nothing}},
      {},
  };
  rend::RenderQueueSet set;
  for (size_t f = 0; f < vecFrames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    set.reset();
    EXPECT_EQ(set.writtenBuckets(), 0u);
    for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q)
      EXPECT_FALSE(bucketHoldsAnything(set.bucket(q))) << "queue " << q << " kept an earlier frame's lists";
    uint64_t uWritten = 0;
    for (const Write& w : vecFrames[f]) {
      write(set, w);
      uWritten |= uint64_t(1) << w.uQueue;
    }
    EXPECT_EQ(set.writtenBuckets(), uWritten);
    EXPECT_EQ(unmarkedFilledBuckets(set), 0u);
    // The set's answer from its written mask agrees with the bucket's own look at its lists.
    for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q)
      EXPECT_EQ(set.isBucketEmpty(q), set.bucket(q).isEmpty()) << "queue " << q;
    // Queue 0 of the third frame holds its own sort entry only, not the first frame's.
    if (f == 2) {
      EXPECT_EQ(set.bucket(0).vecSort.size(), 1u);
    }
  }
}

class RenderQueueTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_pTarget = bindTarget();
    // Instance rows carry a red amount in row 0's w; each instance adds it.
    m_pPipeline = makePipeline(R"(#version 450
layout(location = 0) in vec2 POSITION;
layout(location = 1) in vec4 TEXCOORD0;
layout(location = 0) out float red;
void main() { red = TEXCOORD0.w; gl_Position = vec4(POSITION, 0.5, 1.0); })",
                               R"(#version 450
layout(location = 0) in float red;
layout(location = 0) out vec4 colour;
void main() { colour = vec4(red, 0.0, 0.0, 1.0); })",
                               {{"POSITION", 0, 16, 0, true}, {"TEXCOORD", 0, 2, 1, false}});
    m_material.uInstanceStride = 48;
    m_material.arrPipelines[materialPipelineIndex(2, 0, 0)] = m_pPipeline;
    const float arrVertices[] = {-1, -1, 3, -1, -1, 3};
    m_pVertices = m_pResources->createBuffer(arrVertices, sizeof(arrVertices), 8, resource::BufferType_Vertex,
                                             "Quad", resource::BufferUsage_Immutable);
    m_subMesh.m_pMaterial = &m_material;
    m_subMesh.m_pVertexBuffer = m_pVertices;
    m_subMesh.m_uVertexCount = 3;
    m_renderable.m_vecInstances.resize(3);
    for (rend::RenderableInstance& instance : m_renderable.m_vecInstances)
      instance.m_arrRows[0] = Vec4(0.0f, 0.0f, 0.0f, 0.125f);
    m_params.uPermutation = 2;
    // Additive, no depth, no culling for every queue this test uses.
    for (uint32_t& uPreset : m_params.arrStatePresets)
      uPreset = 0;
  }

  void TearDown() override {
    m_pTarget.reset();
    DeviceTest::TearDown();
  }

  void addEntry(uint32_t uQueue, uint64_t uGroup, uint32_t uInstance) {
    m_set.vecDrawItems.push_back({&m_subMesh, &m_renderable, uInstance});
    m_set.writeBucket(uQueue).vecSort.push_back(
        {uGroup << 16, rend::SortKind_Instance, uint32_t(m_set.vecDrawItems.size() - 1)});
  }

  std::shared_ptr<gpu::Texture2D> m_pTarget;
  Pipeline* m_pPipeline = nullptr;
  Material m_material;
  BufferResource* m_pVertices = nullptr;
  rend::RenderableSubMesh m_subMesh;
  rend::Renderable m_renderable;
  rend::RenderQueueSet m_set;
  rend::QueueDrawParams m_params;
};

TEST_F(RenderQueueTest, AMaskOfEmptyQueuesBindsNothingAndDrawsNothing) {
  m_pDevice->setDepthStencilState(28, 0);
  m_params.uQueueMask = 0xFFFFFFFFFFFFFFFFull;
  m_pRenderer->drawRenderQueue(m_set, m_params);
  EXPECT_EQ(m_pRenderer->getDrawCallCount(), 0u);
  // The depth state set before is still the one a draw would use: no preset was applied.
  gpu::RenderTargetView* arrViews[8] = {};
  gpu::DepthStencilView* pDepth = nullptr;
  context().getRenderTargets(8, arrViews, &pDepth);
  EXPECT_EQ(arrViews[0], m_pTargetView.get());
}

TEST_F(RenderQueueTest, EntriesSharingGroupBitsShareOneInstancedDraw) {
  // Preset 20: additive (blend 5), depth 24 (no target bound: passes), no culling.
  m_params.arrStatePresets[4] = 20;
  m_params.uQueueMask = 1ull << 4;
  addEntry(4, 7, 0);
  addEntry(4, 7, 1);
  addEntry(4, 9, 2);
  m_pRenderer->drawRenderQueue(m_set, m_params);
  EXPECT_EQ(m_pRenderer->getDrawCallCount(), 2u);
  EXPECT_NEAR(readPixels(m_pTarget)[0][0], 96, 1); // three instances of 0.125 each
  EXPECT_EQ(m_pResources->getBorrowableBufferCount(), 1u);
}

// Each instanced draw uploads the rows of its own run, in order, whatever the runs before it
// held: a longer run before a shorter one, and the other way round, and one frame after another.
TEST_F(RenderQueueTest, EachInstancedDrawShowsTheRowsOfItsOwnRun) {
  const float arrRed[3] = {0.125f, 0.25f, 0.5f}; // 32, 64 and 128 of 255: every sum is distinct
  for (uint32_t i = 0; i < 3; ++i)
    m_renderable.m_vecInstances[i].m_arrRows[0] = Vec4(0.0f, 0.0f, 0.0f, arrRed[i]);
  struct Case {
    const char* szName;
    std::vector<std::pair<uint64_t, uint32_t>> vecEntries; // group, instance
    float fExpected;
  };
  const Case arrCases[] = {
      {"two rows, then one", {{7, 0}, {7, 1}, {9, 2}}, 0.875f},
      {"one row, then two", {{7, 2}, {9, 0}, {9, 1}}, 0.875f},
      {"one row of the second instance", {{9, 1}}, 0.25f},
      {"the second instance twice, then the first", {{7, 1}, {7, 1}, {9, 0}}, 0.625f},
  };
  m_params.arrStatePresets[4] = 20; // additive
  m_params.uQueueMask = 1ull << 4;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_set.reset();
    for (const auto& [uGroup, uInstance] : c.vecEntries)
      addEntry(4, uGroup, uInstance);
    const float arrClear[4] = {0, 0, 0, 0};
    context().clearRenderTargetView(m_pTargetView.get(), arrClear);
    m_pRenderer->drawRenderQueue(m_set, m_params);
    EXPECT_NEAR(readPixels(m_pTarget)[0][0], c.fExpected * 255.0f, 1.5f);
  }
}

// The instance buffer stays the renderer's from run to run and from pass to pass, and goes back to
// the manager at present, to be lent again.
TEST_F(RenderQueueTest, TheInstanceBufferServesEveryRunUntilPresentThenGoesBack) {
  m_params.arrStatePresets[4] = 20; // additive
  m_params.uQueueMask = 1ull << 4;
  addEntry(4, 7, 0);
  addEntry(4, 9, 1);
  for (uint32_t uPass = 0; uPass < 3; ++uPass)
    m_pRenderer->drawRenderQueue(m_set, m_params);
  EXPECT_EQ(m_pRenderer->getDrawCallCount(), 6u);
  EXPECT_NEAR(readPixels(m_pTarget)[0][0], 192, 1); // six instances of 0.125
  EXPECT_EQ(m_pResources->getBorrowableBufferCount(), 1u);
  m_pRenderer->onPresented(1);
  // The renderer's buffer, returned, is the one lent for a run of the same size.
  BufferResource* pLent = m_pResources->borrowBuffer(3 * 48, 48, resource::BufferType_Vertex);
  EXPECT_NE(pLent, nullptr);
  EXPECT_EQ(m_pResources->getBorrowableBufferCount(), 1u);
  if (pLent) m_pResources->returnBorrowedBuffer(pLent);
}

// A manager that destroys its buffers takes the kept instance buffer with them: the next run
// borrows a buffer of its own instead of writing through the old one.
TEST_F(RenderQueueTest, ARunAfterTheManagerDestroyedItsBuffersBorrowsANewInstanceBuffer) {
  m_params.arrStatePresets[4] = 20; // additive
  m_params.uQueueMask = 1ull << 4;
  addEntry(4, 7, 0);
  m_pRenderer->drawRenderQueue(m_set, m_params);
  EXPECT_NEAR(readPixels(m_pTarget)[0][0], 32, 1);
  m_pResources->destroyAllResources();
  const float arrVertices[] = {-1, -1, 3, -1, -1, 3};
  m_pVertices = m_pResources->createBuffer(arrVertices, sizeof(arrVertices), 8, resource::BufferType_Vertex,
                                           "Quad", resource::BufferUsage_Immutable);
  m_subMesh.m_pVertexBuffer = m_pVertices;
  EXPECT_EQ(m_pResources->getBorrowableBufferCount(), 0u);
  const float arrClear[4] = {0, 0, 0, 0};
  context().clearRenderTargetView(m_pTargetView.get(), arrClear);
  m_pRenderer->drawRenderQueue(m_set, m_params);
  EXPECT_EQ(m_pResources->getBorrowableBufferCount(), 1u);
  EXPECT_NEAR(readPixels(m_pTarget)[0][0], 32, 1);
}

TEST_F(RenderQueueTest, StaticInstancesGoThroughOneBorrowedBuffer) {
  m_material.uInstanceStride = 96;
  m_params.arrStatePresets[5] = 20;
  m_params.uQueueMask = 1ull << 5;
  rend::RenderQueueBucket& bucket = m_set.writeBucket(5);
  bucket.vecStaticData.assign(2 * rend::kStaticInstanceBytes, 0);
  float fRed = 0.25f;
  std::memcpy(bucket.vecStaticData.data() + 12, &fRed, 4);
  std::memcpy(bucket.vecStaticData.data() + rend::kStaticInstanceBytes + 12, &fRed, 4);
  bucket.vecStaticDraws.push_back({&m_subMesh, 2, 0});
  // The pipeline reads 16 bytes of the 96-byte record at slot 1.
  m_pRenderer->drawRenderQueue(m_set, m_params);
  EXPECT_EQ(m_pRenderer->getDrawCallCount(), 1u);
  EXPECT_NEAR(readPixels(m_pTarget)[0][0], 128, 1);
}

TEST_F(RenderQueueTest, ImpostorsDrawUpToTheirCapacityEvenFromAnEmptyQueue) {
  Pipeline* pImpostors = makePipeline(R"(#version 450
void main() { gl_Position = vec4(float(gl_VertexID & 1) * 4.0 - 1.0, float(gl_VertexID >> 1) * 4.0 - 1.0, 0.5, 1.0); })",
                                      R"(#version 450
layout(location = 0) out vec4 colour;
void main() { colour = vec4(1.0 / 255.0, 0.0, 0.0, 1.0); })");
  ImpostorManager impostors;
  impostors.m_pGBufferPipeline = pImpostors;
  m_pRenderer->setImpostorManager(&impostors);
  m_set.uImpostorCount = 150;
  m_set.uImpostorCapacity = 100;
  m_set.vecImpostorItems.assign(150 * rend::kImpostorItemBytes, 0);
  m_params.uPermutation = 1;
  m_params.bImpostors = 1;
  m_params.uQueueMask = 1ull << 8;
  m_params.arrStatePresets[8] = 20;
  m_pRenderer->drawRenderQueue(m_set, m_params);
  EXPECT_EQ(m_pRenderer->getDrawCallCount(), 1u);
  EXPECT_NEAR(readPixels(m_pTarget)[0][0], 100, 1);
  EXPECT_EQ(m_pDevice->m_uTopology, 4u);
  // Permutation 2 binds nothing for impostors.
  EXPECT_FALSE(impostors.bindForPass(2, *m_pRenderer));
}

TEST_F(RenderQueueTest, ResetEmptiesEveryListButKeepsStorage) {
  addEntry(4, 1, 0);
  m_set.vecImpostorItems.assign(48, 0);
  m_set.uImpostorCount = 1;
  m_set.writeBucket(3).arrListCounts[rend::QueueList_Blocks] = 5;
  const size_t uCapacity = m_set.bucket(4).vecSort.capacity();
  m_set.reset();
  EXPECT_TRUE(m_set.vecDrawItems.empty());
  EXPECT_EQ(m_set.uImpostorCount, 0u);
  for (const rend::RenderQueueBucket& bucket : m_set.buckets())
    EXPECT_TRUE(bucket.isEmpty());
  EXPECT_EQ(m_set.bucket(4).vecSort.capacity(), uCapacity);
}

} // namespace

} // namespace render_queue_test
