// The line batch: its style buffer, the growth of its instance buffer, and when it is in its
// scene's list.
#include "renderer/LineBatch.h"
#include "DeviceFixture.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"

#include <cstring>

namespace line_batch_test {

namespace {

// Drives line batches against a real device and reads the resulting GPU buffers back. A batch
// collects lines on the CPU, submit() copies them into the instance buffer and puts its renderable
// in the scene list, and clear() or an empty submit takes it out again. The tests watch that list
// through the fixture's own RenderStateManager, which is created after the device and released
// before it.
class LineBatchTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_pStates = std::make_unique<RenderStateManager>();
  }
  void TearDown() override {
    m_pStates.reset();
    DeviceTest::TearDown();
  }
  bool shown(const LineBatch& batch) const {
    return m_pStates->getRenderableList(0)->contains(batch.getRenderable());
  }
  // A record is six floats and one 32-bit value, 28 bytes. The end's z of 1 keeps line(0) from
  // having zero length.
  static LineBatch::Line line(float f) { return {{f, 0, 0}, {0, f, 1}, 0xFF00FF00u}; }

  std::unique_ptr<RenderStateManager> m_pStates;
};

TEST_F(LineBatchTest, CreateMakesTheBuffersAndAHiddenInstancedRenderable) {
  // No such material exists, so create() asserts on pMaterial. The capture records that, and the
  // batch must still come out complete.
  AssertCapture asserts;
  const size_t uBuffersBefore = m_pResources->getBufferCount();
  LineBatch batch;
  batch.create("NoSuchLineMaterial", 0x30, nullptr, 0.0f, 2.5f);
  EXPECT_TRUE(asserts.saw("pMaterial"));
  ASSERT_NE(batch.getRenderable(), nullptr);
  ASSERT_NE(batch.getLineBuffer(), nullptr);
  ASSERT_NE(batch.getCustomBuffer(), nullptr);
  // One buffer holds the instances, the other the style constants. destroy() must give both back,
  // which the last check confirms by count.
  EXPECT_EQ(m_pResources->getBufferCount(), uBuffersBefore + 2);

  EXPECT_EQ(batch.getCapacity(), 64u);
  EXPECT_EQ(batch.getLineBuffer()->getName(), "LineBatchInstance");
  // 64 records of 28 bytes make 1792.
  EXPECT_EQ(batch.getLineBuffer()->getBufferSize(), 1792u);
  EXPECT_EQ(batch.getLineBuffer()->getStride(), 28u);
  EXPECT_EQ(batch.getCustomBuffer()->getName(), "CB_LINE");
  // A width of 0 would draw nothing: it is kept at 0.001.
  const std::vector<uint8_t> vecStyle = readBuffer(batch.getCustomBuffer()->getBuffer()->getBuffer());
  ASSERT_EQ(vecStyle.size(), 16u);
  float arrStyle[4];
  std::memcpy(arrStyle, vecStyle.data(), 16);
  EXPECT_FLOAT_EQ(arrStyle[0], 0.001f);
  // No argument of create() carries the 0.25, while the 2.5 is its last argument.
  EXPECT_FLOAT_EQ(arrStyle[1], 0.25f);
  EXPECT_FLOAT_EQ(arrStyle[2], 2.5f);
  EXPECT_FLOAT_EQ(arrStyle[3], 0.0f);

  const Renderable& renderable = *batch.getRenderable();
  EXPECT_EQ(renderable.m_eMaterialCategory, Renderable::Lines);
  EXPECT_EQ(renderable.m_uPassMask, 0x30u);
  EXPECT_TRUE(renderable.m_uFlags & rend::RenderableFlag_InstanceBuffer);
  EXPECT_EQ(renderable.m_uInstanceCount, 0u);
  EXPECT_EQ(renderable.m_pInstanceBuffer, batch.getLineBuffer());
  ASSERT_EQ(renderable.m_vecLods.size(), 1u);
  ASSERT_EQ(renderable.m_vecLods[0].m_vecSubMeshes.size(), 1u);
  const Renderable::SubMesh& subMesh = renderable.m_vecLods[0].m_vecSubMeshes[0];
  EXPECT_EQ(subMesh.m_uDrawMode, 6u);
  EXPECT_EQ(subMesh.m_vecTextures.size(), 1u);
  ASSERT_EQ(subMesh.m_vecConstantBuffers.size(), 1u);
  EXPECT_EQ(subMesh.m_vecConstantBuffers[0], batch.getCustomBuffer());
  // Creating a batch does not list it. That waits for a submit() with lines.
  EXPECT_FALSE(shown(batch));

  batch.destroy();
  EXPECT_EQ(batch.getRenderable(), nullptr);
  EXPECT_EQ(batch.getLineBuffer(), nullptr);
  EXPECT_EQ(m_pResources->getBufferCount(), uBuffersBefore);
}

TEST_F(LineBatchTest, SubmitGrowsToThePowerOfTwoAboveTheCountWithin128MiB) {
  AssertCapture asserts;
  struct Case {
    uint64_t uLines;
    uint64_t uCapacity;
    bool bShown;
  };
  // The capacity is the power of two strictly above the count, and at least 64: 63 lines fit in
  // 64, but 64 lines already need 128.
  const Case arrCases[] = {
      {1, 64, true},    {63, 64, true},           {64, 128, true},      {100, 128, true},
      {128, 256, true}, {2097151, 2097152, true}, {4194304, 64, false}, // 8388608 records would pass 128 MiB:
                                                                        // hidden, buffer kept
  };
  for (const Case& c : arrCases) {
    // A fresh batch per case starts again at 64 records, so no case inherits the growth of the one
    // before.
    LineBatch batch;
    batch.create("NoSuchLineMaterial", 1, nullptr, 1.0f, 0.0f);
    for (uint64_t i = 0; i < c.uLines; ++i)
      batch.addLine(line(float(i)));
    // For 4194304 lines the lines alone take 112 MiB, but the next power of two, 8388608, would
    // take 224 MiB. The growth is refused and the batch stays at 64 records.
    batch.submit();
    EXPECT_EQ(batch.getCapacity(), c.uCapacity) << c.uLines;
    EXPECT_EQ(batch.getLineBuffer()->getBufferSize(), c.uCapacity * 28) << c.uLines;
    EXPECT_EQ(shown(batch), c.bShown) << c.uLines;
    if (c.bShown) {
      EXPECT_EQ(batch.getRenderable()->m_uInstanceCount, c.uLines);
    }
    batch.destroy();
  }
  // Refusing to grow is an expected outcome and must not raise the bSuccess assertion.
  EXPECT_FALSE(asserts.saw("bSuccess"));
}

TEST_F(LineBatchTest, SubmitUploadsTheLinesAndClearOrNoLinesHides) {
  AssertCapture asserts;
  LineBatch batch;
  batch.create("NoSuchLineMaterial", 1, nullptr, 1.0f, 0.0f);
  batch.submit();
  EXPECT_FALSE(shown(batch));

  for (int i = 0; i < 100; ++i)
    batch.addLine(line(float(i)));
  batch.submit();
  EXPECT_TRUE(shown(batch));
  const std::vector<uint8_t> vecBytes = readBuffer(batch.getLineBuffer()->getBuffer()->getBuffer());
  // The read covers the whole buffer, not just the lines in use: 100 lines grow it to 128 records,
  // 128 * 28 = 3584 bytes.
  ASSERT_EQ(vecBytes.size(), 3584u);
  LineBatch::Line last;
  // The last of the 100 lines starts at byte 99 * 28 = 2772, so a wrong stride or a short upload
  // shows up here.
  std::memcpy(&last, vecBytes.data() + 99 * 28, 28);
  EXPECT_FLOAT_EQ(last.m_arrStart[0], 99.0f);
  EXPECT_FLOAT_EQ(last.m_arrEnd[1], 99.0f);
  EXPECT_EQ(last.m_uValue, 0xFF00FF00u);

  // clear() hides the batch at once, without a submit().
  batch.clear();
  EXPECT_EQ(batch.getLineCount(), 0u);
  EXPECT_FALSE(shown(batch));
  batch.addLine(line(1));
  batch.submit();
  EXPECT_TRUE(shown(batch));
  // The buffer only grows.
  EXPECT_EQ(batch.getCapacity(), 128u);
  batch.clear();
  batch.submit();
  EXPECT_FALSE(shown(batch));
  batch.destroy();
}

// Lines are gathered without create(), so this needs no GPU buffer. 128 MiB is 134217728 bytes,
// and divided by 28 that gives 4793490 whole records. The three lines past the limit are dropped
// and the count stays put.
TEST_F(LineBatchTest, AddLineStopsAt128MiBOfRecords) {
  LineBatch batch;
  for (uint64_t i = 0; i < LineBatch::s_uMaxLines + 3; ++i)
    batch.addLine(line(0));
  EXPECT_EQ(batch.getLineCount(), 4793490u);
}

} // namespace

} // namespace line_batch_test
