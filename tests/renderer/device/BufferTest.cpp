// Vertex, constant and index buffers: sizes and limits, writes and binds, and the resource
// manager's registries, totals and borrowable buffers.
#include "DeviceFixture.h"
#include "platform/gpu/GpuObjects.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace buffer_test {

namespace {

class BufferTest : public DeviceTest {};

// The manager's own constant buffers: "CB_BONES", "CB_COLOR", "CB_EFFECT_PARAM", "CB_TRANSFORMS".
constexpr size_t kDefaultBuffers = 4;
constexpr uint64_t kDefaultBufferBytes = 65536 + 64 + 32 + 65536;

TEST_F(BufferTest, ConstantBufferSizesRoundUpWithZerosAndStopAtTheLimit) {
  AssertCapture asserts;
  std::vector<uint8_t> vecData(100, 0xAB);
  rend::D3D11Buffer buffer;
  ASSERT_TRUE(
      buffer.create(vecData.data(), 100, 100, resource::BufferType_Constant, resource::BufferUsage_Default));
  EXPECT_EQ(buffer.getSize(), 112u);
  EXPECT_TRUE(asserts.saw("uAlignedSize == uSize"));
  const std::vector<uint8_t> vecBytes = readBuffer(buffer.getBuffer());
  ASSERT_EQ(vecBytes.size(), 112u);
  EXPECT_EQ(vecBytes[99], 0xAB);
  for (size_t i = 100; i < 112; ++i)
    EXPECT_EQ(vecBytes[i], 0) << i;

  rend::D3D11Buffer largest, tooLarge;
  EXPECT_TRUE(
      largest.create(nullptr, 65536, 0, resource::BufferType_Constant, resource::BufferUsage_Dynamic));
  EXPECT_FALSE(
      tooLarge.create(nullptr, 65537, 0, resource::BufferType_Constant, resource::BufferUsage_Dynamic));
  EXPECT_TRUE(asserts.saw("uSize <= rend::D3D11Limits::s_CBufferSize"));
  EXPECT_EQ(tooLarge.getBuffer(), nullptr);
}

TEST_F(BufferTest, VertexAndIndexBuffersStopAboveTheirLimit) {
  AssertCapture asserts;
  const uint64_t uLimit = rend::D3D11Limits::s_VertexBufferSize;
  rend::D3D11Buffer vertices;
  EXPECT_FALSE(
      vertices.create(nullptr, uLimit + 1, 16, resource::BufferType_Vertex, resource::BufferUsage_Default));
  EXPECT_TRUE(asserts.saw("uSize <= rend::D3D11Limits::s_VertexBufferSize"));
  rend::D3D11IndexBuffer indices;
  EXPECT_FALSE(indices.create(nullptr, uLimit + 1, false, resource::BufferUsage_Default));
  rend::D3D11Buffer exact;
  EXPECT_TRUE(exact.create(nullptr, uLimit, 16, resource::BufferType_Vertex, resource::BufferUsage_Default));
  EXPECT_EQ(exact.getSize(), uLimit);
}

TEST_F(BufferTest, WritesFollowTheUsage) {
  AssertCapture asserts;
  const uint32_t arrFirst[4] = {1, 2, 3, 4}, arrSecond[4] = {5, 6, 7, 8};
  BufferResource* pDynamic = m_pResources->createBuffer(arrFirst, 16, 0, resource::BufferType_Constant,
                                                        "Dynamic", resource::BufferUsage_Dynamic);
  BufferResource* pImmutable = m_pResources->createBuffer(arrFirst, 16, 0, resource::BufferType_Constant,
                                                          "Immutable", resource::BufferUsage_Immutable);
  BufferResource* pDefault = m_pResources->createBuffer(arrFirst, 16, 0, resource::BufferType_Constant,
                                                        "Default", resource::BufferUsage_Default);
  ASSERT_TRUE(pDynamic && pImmutable && pDefault);
  pDynamic->writeData(arrSecond, 16);
  pImmutable->writeData(arrSecond, 16);
  pDefault->writeData(arrSecond, 16);
  auto first = [&](BufferResource* p) {
    uint32_t u = 0;
    std::memcpy(&u, readBuffer(p->getBuffer()->getBuffer()).data(), 4);
    return u;
  };
  EXPECT_EQ(first(pDynamic), 5u);
  EXPECT_EQ(first(pImmutable), 1u);
  EXPECT_EQ(first(pDefault), 5u);
  EXPECT_EQ(asserts.count("Write data is only supported by Dynamic and Default usage"), 1u);
  EXPECT_EQ(asserts.count("Called writeData on a BufferUsage_Default buffer."), 1u);
}

TEST_F(BufferTest, AVertexStrideAbove2047IsNotBound) {
  BufferResource* pBuffer = m_pResources->createBuffer(nullptr, 4096, 2048, resource::BufferType_Vertex,
                                                       "Wide", resource::BufferUsage_Default);
  ASSERT_TRUE(pBuffer);
  pBuffer->bind(0);
  EXPECT_TRUE(m_log.contains("D3D11Device::bindVertexBuffer failed uStride was too large! uStride '2048'"));
}

TEST_F(BufferTest, BindToPipelineUsesTheSlotTheShaderDeclaresUnderTheName) {
  const auto pTarget = bindTarget();
  Pipeline* pPipeline = makePipeline(kFullscreenVertex, R"(#version 450
layout(binding = 4) uniform Tint { vec4 colour; } tint;
layout(location = 0) out vec4 colour;
void main() { colour = tint.colour; })");
  const float arrRed[4] = {1, 0, 0, 1};
  BufferResource* pTint = m_pResources->createBuffer(arrRed, 16, 0, resource::BufferType_Constant, "Tint",
                                                     resource::BufferUsage_Dynamic);
  BufferResource* pOther = m_pResources->createBuffer(arrRed, 16, 0, resource::BufferType_Constant, "Other",
                                                      resource::BufferUsage_Dynamic);
  AssertCapture asserts;
  pOther->bindToPipeline(pPipeline);
  m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
  EXPECT_EQ(readPixels(pTarget)[0], (Rgba{0, 0, 0, 0}));
  pTint->bindToPipeline(pPipeline);
  m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
  EXPECT_EQ(readPixels(pTarget)[0], (Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(asserts.empty());
}

// A bound constant buffer written again and again, without binding it again, draws with what it
// was written last: colours it held before (it keeps several copies), new ones past the number of
// copies, the same colour twice, and a colour written after the buffer was mapped and written by hand.
// Pairs of the colours share their first two channels, so that a copy is told from another by
// all of its bytes.
TEST_F(BufferTest, ABoundConstantBufferDrawsWithItsLastWriteThroughEveryRewrite) {
  const auto pTarget = bindTarget();
  Pipeline* pPipeline = makePipeline(kFullscreenVertex, R"(#version 450
layout(binding = 4) uniform Tint { vec4 colour; } tint;
layout(location = 0) out vec4 colour;
void main() { colour = tint.colour; })");
  const float arrBlack[4] = {0, 0, 0, 1};
  BufferResource* pTint = m_pResources->createBuffer(arrBlack, 16, 0, resource::BufferType_Constant, "Tint",
                                                     resource::BufferUsage_Dynamic);
  ASSERT_TRUE(pTint);
  AssertCapture asserts;
  pTint->bindToPipeline(pPipeline);
  auto drawn = [&](const float* pColour) {
    pTint->writeData(pColour, 16);
    m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
    return readPixels(pTarget)[0];
  };
  // Eleven colours, one more than twice the copies a buffer keeps, then the first ones again.
  const uint32_t arrOrder[] = {0, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 1, 1, 2, 10, 0};
  for (const uint32_t u : arrOrder) {
    // Channel values that are whole steps of the 8-bit target.
    const Rgba expected{uint8_t(u / 2 * 40), uint8_t(255 - u / 2 * 40), uint8_t((u % 2) * 255), 255};
    const float arrColour[4] = {float(expected[0]) / 255.0f, float(expected[1]) / 255.0f,
                                float(expected[2]) / 255.0f, 1.0f};
    EXPECT_EQ(drawn(arrColour), expected) << "colour " << u;
  }
  // Written by hand through a mapping, then back to the colour it was written before.
  const float arrRed[4] = {1, 0, 0, 1}, arrGreen[4] = {0, 1, 0, 1};
  EXPECT_EQ(drawn(arrRed), (Rgba{255, 0, 0, 255}));
  void* pMapped = nullptr;
  uint32_t uPitch = 0;
  ASSERT_EQ(pTint->getBuffer()->map(&pMapped, &uPitch, uint32_t(gpu::MapType::WriteDiscard)),
            rend::DeviceResult::Ok);
  std::memcpy(pMapped, arrGreen, 16);
  pTint->getBuffer()->unmap();
  m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
  EXPECT_EQ(readPixels(pTarget)[0], (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(drawn(arrRed), (Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(asserts.empty());
}

TEST_F(BufferTest, BorrowedBuffersAreReusedWithinTenTimesTheirSizeAndRetiredAfterFiveFrames) {
  BufferResource* pFirst = m_pResources->borrowBuffer(100, 0, resource::BufferType_Constant);
  ASSERT_TRUE(pFirst);
  EXPECT_EQ(pFirst->getName(), "Borrowable CBuffer1");
  EXPECT_EQ(pFirst->getBufferSize(), 128u);
  m_pResources->returnBorrowedBuffer(pFirst);
  BufferResource* pSecond = m_pResources->borrowBuffer(1000, 0, resource::BufferType_Constant);
  EXPECT_NE(pSecond, pFirst);
  EXPECT_EQ(pSecond->getBufferSize(), 1024u);
  EXPECT_EQ(m_pResources->borrowBuffer(120, 0, resource::BufferType_Constant), pFirst);
  // The bound is exact: 1024 bytes are under ten times 103, not under ten times 102.
  m_pResources->returnBorrowedBuffer(pSecond);
  BufferResource* pThird = m_pResources->borrowBuffer(102, 0, resource::BufferType_Constant);
  EXPECT_NE(pThird, pSecond);
  EXPECT_EQ(m_pResources->borrowBuffer(103, 0, resource::BufferType_Constant), pSecond);
  m_pResources->returnBorrowedBuffer(pThird);
  m_pResources->returnBorrowedBuffer(pFirst);
  m_pResources->returnBorrowedBuffer(pSecond);

  BufferResource* pLarge = m_pResources->borrowBuffer(16384, 16, resource::BufferType_Vertex);
  BufferResource* pMiddle = m_pResources->borrowBuffer(9984, 16, resource::BufferType_Vertex);
  EXPECT_EQ(pMiddle->getName(), "Borrowable Vertex Buffer5");
  EXPECT_EQ(pMiddle->getStride(), 16u);
  m_pResources->returnBorrowedBuffer(pLarge);
  m_pResources->returnBorrowedBuffer(pMiddle);
  EXPECT_EQ(m_pResources->borrowBuffer(1000, 32, resource::BufferType_Vertex), pMiddle);
  EXPECT_EQ(pMiddle->getStride(), 32u);
  m_pResources->returnBorrowedBuffer(pMiddle);

  // Returned in frame 0; still lendable through frame 4, gone with the update of frame 5.
  const size_t uBefore = m_pResources->getBorrowableBufferCount();
  for (int i = 0; i < 4; ++i)
    m_pResources->update();
  EXPECT_EQ(m_pResources->getBorrowableBufferCount(), uBefore);
  m_pResources->update();
  EXPECT_EQ(m_pResources->getBorrowableBufferCount(), 0u);
  EXPECT_EQ(m_pResources->getBufferCount(), kDefaultBuffers);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kDefaultBufferBytes);
}

// Each returned buffer retires with the update of its own fifth frame, whatever was returned
// after it, and one borrowed again in between starts over.
TEST_F(BufferTest, EachReturnedBufferRetiresOnItsOwnFifthFrame) {
  BufferResource* pEarly = m_pResources->borrowBuffer(100, 0, resource::BufferType_Constant);
  BufferResource* pLate = m_pResources->borrowBuffer(5000, 0, resource::BufferType_Constant);
  BufferResource* pAgain = m_pResources->borrowBuffer(50000, 0, resource::BufferType_Constant);
  ASSERT_TRUE(pEarly && pLate && pAgain);
  const size_t uAll = m_pResources->getBorrowableBufferCount();
  m_pResources->returnBorrowedBuffer(pEarly);
  m_pResources->returnBorrowedBuffer(pAgain);
  m_pResources->update();
  m_pResources->update();
  m_pResources->returnBorrowedBuffer(pLate);
  // Borrowed again and returned two frames later still.
  EXPECT_EQ(m_pResources->borrowBuffer(40000, 0, resource::BufferType_Constant), pAgain);
  m_pResources->update();
  m_pResources->update();
  m_pResources->returnBorrowedBuffer(pAgain);
  // The expected count after each of the next updates: the early one goes with the fifth frame
  // since its return, the late one with its own fifth, the one borrowed again with its own.
  const size_t arrCounts[] = {uAll - 1, uAll - 1, uAll - 2, uAll - 2, uAll - 3};
  for (size_t i = 0; i < std::size(arrCounts); ++i) {
    m_pResources->update();
    EXPECT_EQ(m_pResources->getBorrowableBufferCount(), arrCounts[i]) << "update " << i;
  }
}

TEST_F(BufferTest, RegistryTotalsAndRefusals) {
  AssertCapture asserts;
  constexpr uint64_t kBase = kDefaultBufferBytes;
  BufferResource* pBuffer = m_pResources->createBuffer(nullptr, 256, 0, resource::BufferType_Constant, "A",
                                                       resource::BufferUsage_Dynamic);
  IndexBufferResource* pIndices =
      m_pResources->createIndexBuffer(nullptr, 600, false, "I", resource::BufferUsage_Dynamic);
  ASSERT_TRUE(pBuffer && pIndices);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kBase + 256u);
  EXPECT_EQ(m_pResources->getTotalIndexBufferMemory(), 600u);
  EXPECT_EQ(pIndices->getIndexCount(), 300u);

  const uint8_t arrData[64] = {};
  BufferResource* pDeferred = m_pResources->createBufferDeferred(
      arrData, 64, 16, resource::BufferType_Vertex, true, "Later", resource::BufferUsage_Default);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kBase + 320u);
  m_pResources->destroyBuffer(pDeferred);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kBase + 256u);

  // Recreating a constant buffer makes it a vertex buffer.
  EXPECT_TRUE(m_pResources->recreateBuffer(pBuffer, nullptr, 512, 16, 0, resource::BufferUsage_Dynamic));
  EXPECT_EQ(pBuffer->getBufferType(), resource::BufferType_Vertex);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kBase + 512u);

  m_pResources->destroyBuffer(nullptr);
  EXPECT_TRUE(m_log.contains("Could not delete BUFFER was nullptr!"));
  BufferResource stranger;
  stranger.setName("Stranger");
  m_pResources->destroyBuffer(&stranger);
  EXPECT_TRUE(m_log.contains("Could not find BUFFER 'Stranger' when attempting to destroy it!"));
  m_pResources->returnBorrowedBuffer(pBuffer);
  EXPECT_TRUE(m_log.contains("Attempted to give buffer that is not a BORROW BUFFER! name: 'A'"));
  m_pResources->returnBorrowedBuffer(nullptr);
  EXPECT_TRUE(m_log.contains("Could not give back BORROW BUFFER was nullptr!"));

  m_pResources->destroyAllBuffers();
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), 0u);
  EXPECT_EQ(m_pResources->getTotalIndexBufferMemory(), 0u);
}

TEST_F(BufferTest, TotalsCountWhatTheDeviceHoldsAndRefusedBuffersAreNone) {
  AssertCapture asserts;
  constexpr uint64_t kBase = kDefaultBufferBytes;
  // A constant buffer of 100 bytes holds 112: added and taken away alike.
  BufferResource* pPadded = m_pResources->createBuffer(nullptr, 100, 0, resource::BufferType_Constant, "Pad",
                                                       resource::BufferUsage_Dynamic);
  ASSERT_NE(pPadded, nullptr);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kBase + 112u);
  const uint8_t arrData[100] = {};
  BufferResource* pDeferred = m_pResources->createBufferDeferred(
      arrData, 100, 0, resource::BufferType_Constant, true, "PadLater", resource::BufferUsage_Dynamic);
  m_pResources->update();
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kBase + 224u);
  m_pResources->destroyBuffer(pDeferred);
  m_pResources->destroyBuffer(pPadded);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kBase);
  // Deferred index buffers are made by the next update too, and so is one deferred after an
  // update that made the last. The list takes the indices' block and frees it once made.
  const uint16_t arrIndices[6] = {0, 1, 2, 2, 1, 3};
  for (int iRound = 0; iRound < 2; ++iRound) {
    SCOPED_TRACE(iRound);
    void* pIndices = std::malloc(sizeof(arrIndices));
    ASSERT_NE(pIndices, nullptr);
    std::memcpy(pIndices, arrIndices, sizeof(arrIndices));
    IndexBufferResource* pLater = m_pResources->createIndexBufferDeferred(
        pIndices, sizeof(arrIndices), false, "IndicesLater", resource::BufferUsage_Immutable);
    ASSERT_NE(pLater, nullptr);
    EXPECT_EQ(pLater->getIndexCount(), 0u);
    m_pResources->update();
    EXPECT_EQ(pLater->getIndexCount(), 6u);
    m_pResources->destroyIndexBuffer(pLater);
  }
  EXPECT_EQ(m_pResources->getTotalIndexBufferMemory(), 0u);

  // An immutable buffer without data is refused by the device: no buffer, nothing counted.
  rend::D3D11Buffer refused;
  EXPECT_FALSE(refused.create(nullptr, 64, 16, resource::BufferType_Vertex, resource::BufferUsage_Immutable));
  EXPECT_EQ(m_pResources->createBuffer(nullptr, 64, 16, resource::BufferType_Vertex, "NoData",
                                       resource::BufferUsage_Immutable),
            nullptr);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), kBase);
  // A lost device makes no buffer at all.
  gpuDevice().reportDeviceLost(gpu::Result::DeviceRemoved);
  rend::D3D11IndexBuffer indices;
  EXPECT_FALSE(indices.create(nullptr, 64, false, resource::BufferUsage_Dynamic));
  EXPECT_EQ(m_pResources->createIndexBuffer(nullptr, 64, false, "Lost", resource::BufferUsage_Dynamic),
            nullptr);
  EXPECT_EQ(m_pResources->getTotalIndexBufferMemory(), 0u);
  EXPECT_TRUE(m_log.contains("DirectX Error \"CreateBuffer\" failed."));
}

} // namespace

} // namespace buffer_test
