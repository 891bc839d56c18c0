// The renderer front: camera constants, topology, texture binds with fallbacks and sub-mesh draws.
#include "DeviceFixture.h"
#include "Resources/Material.h"
#include "Resources/TextureResource.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/Renderable.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace renderer_front_test {

namespace {

// Judges the renderer front by what reaches the device. Camera blocks are compared with values
// worked out by hand or by a fresh renderer, and binds and draws by the pixels they leave in a
// small target. The renderer keeps state between calls, such as the last matrices, the bound
// textures and the topology, so several tests are sequences in which a step relies on the ones
// before it. SubMeshTest adds a material, a triangle and additive blending, so the brightness of a
// pixel tells how many draws reached it.
class RendererFrontTest : public DeviceTest {
protected:
  // p must have room for 16 floats. The tests then overwrite single elements; translations go into
  // elements 12 to 14.
  static void identity(float* p) {
    std::memset(p, 0, sizeof(float) * 16);
    p[0] = p[5] = p[10] = p[15] = 1.0f;
  }
  // A 2 x 2 texture of one colour, made as the game makes an immutable one.
  static std::unique_ptr<rend::D3D11Texture> makeSolidTexture(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t arrPixels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    rend::TextureDescription params;
    params.eLayout = resource::TextureResourceLayout_RGBA8;
    params.eUsage = resource::IMMUTABLE_TEXTURE;
    params.uWidth = params.uHeight = 2;
    // params only points at the pixels, so the array has to live until create has returned.
    params.pData = arrPixels;
    auto pTexture = std::make_unique<rend::D3D11Texture>();
    pTexture->create(params, true);
    return pTexture;
  }
};

TEST_F(RendererFrontTest, CameraConstantsUploadOnlyWhenAMatrixChanges) {
  BufferResource* pCamera =
      m_pResources->createBuffer(nullptr, sizeof(rend::CameraConstants), 0, resource::BufferType_Constant,
                                 "Projection View Buffer", resource::BufferUsage_Dynamic);
  m_pRenderer->setProjectionViewBuffer(pCamera);
  float arrP[16], arrV[16];
  identity(arrP);
  identity(arrV);
  arrP[0] = 2.0f;
  arrP[5] = 4.0f;
  arrV[12] = 3.0f; // a translation along x
  m_pRenderer->setViewProjection(arrP, arrV, 0.5f, 100.0f);
  m_pRenderer->setViewProjection(arrP, arrV, 0.5f, 100.0f);
  // Only the far plane differs here. The matrices are the same, so nothing is uploaded and the
  // block keeps a far plane of 100.
  m_pRenderer->setViewProjection(arrP, arrV, 0.5f, 2000.0f);
  EXPECT_EQ(m_pRenderer->getCameraUploadCount(), 1u);
  const rend::CameraConstants& camera = m_pRenderer->getCameraConstants();
  EXPECT_FLOAT_EQ(camera.fFar, 100.0f);
  // The numbers follow from the inputs: 1 / 2 is 0.5 for the inverse projection, the inverse view
  // moves by -3, and the product of projection and view scales the translation to 2 * 3 = 6.
  EXPECT_FLOAT_EQ(camera.arrInverseProjection[0], 0.5f);
  EXPECT_FLOAT_EQ(camera.arrInverseView[12], -3.0f);
  EXPECT_FLOAT_EQ(camera.arrViewProjection[12], 6.0f);
  EXPECT_FLOAT_EQ(camera.fInverseProjectionSum0, 0.5f);
  EXPECT_FLOAT_EQ(camera.fInverseProjectionSum1, 0.25f);
  // The range is far minus near: 100 - 0.5 = 99.5.
  EXPECT_FLOAT_EQ(camera.fInverseRange, 1.0f / 99.5f);
  EXPECT_FLOAT_EQ(camera.fRange, 99.5f);
  // A x inverse(V): the first column of A is (-1, 0, 0, 0), so element 0 is -1 and the moved
  // translation lands in column 3.
  EXPECT_FLOAT_EQ(camera.arrAxisInverseView[0], -1.0f);
  EXPECT_FLOAT_EQ(camera.arrAxisInverseView[12], 3.0f);
  // getCameraConstants shows the renderer's own copy, so the GPU buffer is read as well. Taking
  // the near plane from byte 384 also fixes its place in the block: a field added or moved before
  // it fails here.
  const std::vector<uint8_t> vecBytes = readBuffer(pCamera->getBuffer()->getBuffer());
  float fNear = 0.0f;
  std::memcpy(&fNear, vecBytes.data() + 384, 4);
  EXPECT_FLOAT_EQ(fNear, 0.5f);

  // NaN never counts as a change.
  float arrNan[16];
  std::memcpy(arrNan, arrP, sizeof(arrNan));
  // Ordered comparisons with NaN are false, and the other elements are unchanged, so this call
  // must leave the upload count at 1.
  arrNan[3] = std::nanf("");
  m_pRenderer->setViewProjection(arrNan, arrV, 0.5f, 100.0f);
  EXPECT_EQ(m_pRenderer->getCameraUploadCount(), 1u);
  // A real change after the NaN call still gets through, and the count goes to 2.
  arrV[13] = 1.0f;
  m_pRenderer->setViewProjection(arrP, arrV, 0.5f, 100.0f);
  EXPECT_EQ(m_pRenderer->getCameraUploadCount(), 2u);
}

// A frame goes back and forth between views (the camera, the shadow cascades, which share their
// sun's view): each view's camera block is the one a renderer that never saw another view works
// out, whichever views came between.
TEST_F(RendererFrontTest, EachViewSetAgainHasItsOwnCameraBlock) {
  struct View {
    float arrP[16], arrV[16];
    float fNear, fFar;
  };
  // Sized up front, so references into the vector stay valid while a later view copies from the
  // one before it.
  std::vector<View> vecViews(11);
  for (size_t i = 0; i < vecViews.size(); ++i) {
    View& v = vecViews[i];
    identity(v.arrP);
    identity(v.arrV);
    v.arrV[14] = -5.0f;
    v.fNear = 0.5f;
    v.fFar = 100.0f;
    switch (i % 3) {
    case 0: // another projection, the same view
      // Views 0, 3, 6 and 9 get 2, 5, 8 and 11 here and share one view matrix.
      v.arrP[0] = 2.0f + float(i);
      break;
    case 1: // another view
      v.arrV[12] = float(i);
      break;
    default: // the previous view's matrices with other planes
      // 32 floats cover arrP and arrV, which lie next to each other at the start of View; the
      // planes behind them are not copied.
      std::memcpy(&v, &vecViews[i - 1], sizeof(float) * 32);
      v.fFar = 50.0f * float(i);
      break;
    }
  }
  std::vector<rend::CameraConstants> vecAlone;
  for (const View& v : vecViews) {
    // A new renderer for each view has no earlier matrices or blocks to reuse, so its result can
    // serve as the reference.
    rend::Renderer alone;
    alone.setViewProjection(v.arrP, v.arrV, v.fNear, v.fFar);
    vecAlone.push_back(alone.getCameraConstants());
  }
  // More views than a frame has, in turn, then in other orders (never straight from a view to one
  // with the same matrices, which keeps the block it has).
  const size_t arrOrder[] = {0, 1, 3, 4, 6, 7, 9,  10, 3, 10, 0, 2, 9, 1, 4,
                             8, 5, 7, 6, 3, 0, 10, 2,  6, 1,  9, 8, 4, 7, 5};
  for (size_t i : arrOrder) {
    const View& v = vecViews[i];
    m_pRenderer->setViewProjection(v.arrP, v.arrV, v.fNear, v.fFar);
    // The comparison is by bytes over the whole block, so any padding has to match too.
    EXPECT_EQ(std::memcmp(&m_pRenderer->getCameraConstants(), &vecAlone[i], sizeof(rend::CameraConstants)), 0)
        << "view " << i;
  }
}

// A view set again takes the buffer its block went into without sending it again, but never one
// that was mapped and written over since.
TEST_F(RendererFrontTest, ViewSetAgainNeverBindsABufferWrittenOverSince) {
  BufferResource* pCamera =
      m_pResources->createBuffer(nullptr, sizeof(rend::CameraConstants), 0, resource::BufferType_Constant,
                                 "Projection View Buffer", resource::BufferUsage_Dynamic);
  m_pRenderer->setProjectionViewBuffer(pCamera);
  float arrA[16], arrB[16], arrV[16];
  identity(arrA);
  identity(arrB);
  identity(arrV);
  arrA[0] = 2.0f;
  arrB[0] = 3.0f;
  // This wrapper stays the same for the whole test, while the gpu::Buffer it holds may differ from
  // one upload to the next. The test therefore asks for getBuffer again each time.
  rend::D3D11Buffer* pBuffer = pCamera->getBuffer();
  // Checks that the buffer bound now holds the block the renderer reports. The assertion inside
  // leaves only the lambda, not the test.
  auto expectHeld = [&](const char* pWhen) {
    const std::vector<uint8_t> vecBytes = readBuffer(pBuffer->getBuffer());
    ASSERT_GE(vecBytes.size(), sizeof(rend::CameraConstants)) << pWhen;
    EXPECT_EQ(std::memcmp(vecBytes.data(), &m_pRenderer->getCameraConstants(), sizeof(rend::CameraConstants)),
              0)
        << pWhen;
  };
  m_pRenderer->setViewProjection(arrA, arrV, 0.5f, 100.0f);
  const gpu::Buffer* pFirstA = pBuffer->getBuffer();
  m_pRenderer->setViewProjection(arrB, arrV, 0.5f, 100.0f);
  m_pRenderer->setViewProjection(arrA, arrV, 0.5f, 100.0f);
  // A's block is still intact in its first buffer, so that same buffer comes back after B.
  EXPECT_EQ(pBuffer->getBuffer(), pFirstA);
  expectHeld("A again");

  // Written over while it is the current one.
  void* pMapped = nullptr;
  uint32_t uRowPitch = 0;
  ASSERT_EQ(pBuffer->map(&pMapped, &uRowPitch, static_cast<uint32_t>(gpu::MapType::WriteDiscard)), 1);
  // Fills A's buffer with bytes that are not A's block, behind the renderer's back. When A is set
  // again below, its old buffer no longer holds its block, and reusing it without a new upload
  // would leave 0x7f bytes there.
  std::memset(pMapped, 0x7f, sizeof(rend::CameraConstants));
  pBuffer->unmap();
  m_pRenderer->setViewProjection(arrB, arrV, 0.5f, 100.0f);
  expectHeld("B after A was written over");
  m_pRenderer->setViewProjection(arrA, arrV, 0.5f, 100.0f);
  expectHeld("A after it was written over");
}

TEST_F(RendererFrontTest, TopologyKindsAndTheRememberedTopology) {
  // Kinds 0 and 7 both end at topology 4. The list returns to kind 2 at the end, so a remembered
  // value that was not updated in between would show.
  const std::pair<uint32_t, uint32_t> arrCases[] = {{2, 5}, {3, 2}, {0, 4}, {7, 4}, {2, 5}};
  for (const auto& [uKind, uTopology] : arrCases) {
    m_pRenderer->setTopology(uKind);
    EXPECT_EQ(m_pDevice->m_uTopology, uTopology) << uKind;
  }
}

TEST_F(RendererFrontTest, TexturesStillLoadingBindTheirFallback) {
  const auto pTarget = bindTarget();
  Pipeline* pPipeline = makePipeline(kFullscreenVertex, R"(#version 450
layout(binding = 0) uniform sampler2D image;
layout(location = 0) out vec4 colour;
void main() { colour = texture(image, vec2(0.5)); })");
  auto pFallback = makeSolidTexture(0, 255, 0);
  TextureResource texture;
  // The fallback is a plain pointer that pFallback still owns. pFallback is declared before
  // texture and so outlives it.
  texture.m_pFallback = pFallback.get();
  texture.m_pTexture = makeSolidTexture(255, 0, 0);
  // The texture object already exists and is red, so a green pixel can only come from the load
  // state sending the bind to the fallback.
  texture.setLoadState(TextureLoadState_TaskQueued);
  m_pRenderer->onPresented(77);
  m_pRenderer->onPresented(78);
  TextureResource* pTexture = &texture;
  m_pRenderer->setPixelTextures(&pTexture, 1, 0);
  m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
  EXPECT_EQ(readPixels(pTarget)[0], (Rgba{0, 255, 0, 255}));
  // After frames 77 and 78 have been presented, a bind is stamped with 77, the one before the
  // latest.
  EXPECT_EQ(texture.getLastUse(), 77u);
  texture.setLoadState(TextureLoadState_Loaded);
  // Bound again after the load state changed; the draw that follows must show red.
  m_pRenderer->setPixelTexture(&texture, 0);
  m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
  EXPECT_EQ(readPixels(pTarget)[0], (Rgba{255, 0, 0, 255}));
  m_pRenderer->clearPixelTexture(0);
  m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
  const Rgba cleared = readPixels(pTarget)[0];
  // Both channels are checked, so neither the red texture nor the green fallback is still bound.
  EXPECT_EQ(cleared[0], 0);
  EXPECT_EQ(cleared[1], 0);
}

// Texture binds by slot range: a null entry or a null list empties its slots, and slots outside
// the range keep what they had. Three units are read into one pixel (one channel each).
TEST_F(RendererFrontTest, TextureBindsChangeExactlyTheSlotsTheyName) {
  const auto pTarget = bindTarget();
  Pipeline* pPipeline = makePipeline(kFullscreenVertex, R"(#version 450
layout(binding = 0) uniform sampler2D unit0;
layout(binding = 1) uniform sampler2D unit1;
layout(binding = 2) uniform sampler2D unit2;
layout(location = 0) out vec4 colour;
void main() {
  colour = vec4(texture(unit0, vec2(0.5)).r, texture(unit1, vec2(0.5)).g, texture(unit2, vec2(0.5)).b, 1.0);
})");
  TextureResource texture;
  // White, so a bound unit gives 255 in its own channel and an empty one gives 0: unit 0 is red,
  // unit 1 green, unit 2 blue.
  texture.m_pTexture = makeSolidTexture(255, 255, 255);
  texture.setLoadState(TextureLoadState_Loaded);
  TextureResource* const pT = &texture;
  TextureResource* const arrAll[3] = {pT, pT, pT};
  TextureResource* const arrGap[3] = {pT, nullptr, pT};
  TextureResource* const arrOne[1] = {pT};
  enum class Call { Set, Clear, ClearOne };
  struct Step {
    const char* szName;
    Call eCall;
    TextureResource* const* ppTextures;
    uint32_t uCount, uFirst;
    Rgba expected; // what units 0, 1 and 2 read after the call
  };
  // The steps build on each other and cannot be reordered. After the gap step leaves 255, 0, 255,
  // a single texture at slot 1 fills just the green. Clearing one slot from 0 after 255, 0, 255
  // leaves only the blue. A null list still needs its count, which says how many slots to empty.
  const Step arrSteps[] = {
      {"all three", Call::Set, arrAll, 3, 0, {255, 255, 255, 255}},
      {"a null entry empties its slot", Call::Set, arrGap, 3, 0, {255, 0, 255, 255}},
      {"one from slot 1", Call::Set, arrOne, 1, 1, {255, 255, 255, 255}},
      {"a null list empties the range", Call::Set, nullptr, 2, 1, {255, 0, 0, 255}},
      {"one from slot 2", Call::Set, arrOne, 1, 2, {255, 0, 255, 255}},
      {"clear from slot 0", Call::Clear, nullptr, 1, 0, {0, 0, 255, 255}},
      {"all three again", Call::Set, arrAll, 3, 0, {255, 255, 255, 255}},
      {"clear two from slot 1", Call::Clear, nullptr, 2, 1, {255, 0, 0, 255}},
      {"one at slot 1", Call::Set, arrOne, 1, 1, {255, 255, 0, 255}},
      {"clear slot 1 alone", Call::ClearOne, nullptr, 1, 1, {255, 0, 0, 255}},
  };
  for (const Step& step : arrSteps) {
    if (step.eCall == Call::Set)
      m_pRenderer->setPixelTextures(step.ppTextures, step.uCount, step.uFirst);
    else if (step.eCall == Call::Clear)
      m_pRenderer->clearPixelTextures(step.uCount, step.uFirst);
    else
      m_pRenderer->clearPixelTexture(step.uFirst);
    m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
    EXPECT_EQ(readPixels(pTarget)[0], step.expected) << step.szName;
  }
}

// Sets up one sub-mesh that can be drawn in two permutations. The blend, depth and rasterizer
// states are set once here and the tests rely on them.
class SubMeshTest : public RendererFrontTest {
protected:
  void SetUp() override {
    RendererFrontTest::SetUp();
    m_pTarget = bindTarget();
    // Each instance adds a little red where its triangle covers; instance 1 moves right.
    m_pPipeline = makePipeline(R"(#version 450
layout(location = 0) in vec2 POSITION;
void main() { gl_Position = vec4(POSITION + vec2(float(gl_InstanceID), 0.0), 0.5, 1.0); })",
                               R"(#version 450
layout(location = 0) out vec4 colour;
void main() { colour = vec4(0.25, 0.0, 0.0, 1.0); })",
                               {{"POSITION", 0, 16, 0, true}});
    // Every entry is emptied first, so a permutation without a pipeline is a real null and not a
    // leftover.
    for (Pipeline*& p : m_material.arrPipelines)
      p = nullptr;
    // These two slots match the three permutation arguments the tests pass to drawSubMesh: 1, 0, 2
    // and 0, 0, 0. Other combinations find no pipeline.
    m_material.arrPipelines[materialPipelineIndex(1, 0, 2)] = m_pPipeline;
    m_material.arrPipelines[materialPipelineIndex(0, 0, 0)] = m_pPipeline;
    // A triangle covering the left half and a degenerate one.
    const float arrVertices[] = {-1, -1, 0, -1, -1, 3, 0, 0, 0, 0, 0, 0};
    m_pVertices = m_pResources->createBuffer(arrVertices, sizeof(arrVertices), 8, resource::BufferType_Vertex,
                                             "Vertices", resource::BufferUsage_Immutable);
    // Six vertices of 8 bytes each: 0 to 2 are the visible triangle, and 3 to 5 all lie at the
    // origin, so drawing them covers no pixel.
    const uint16_t arrFull[] = {0, 1, 2}, arrEmpty[] = {3, 4, 5};
    m_pIndices = m_pResources->createIndexBuffer(arrFull, sizeof(arrFull), false, "Full",
                                                 resource::BufferUsage_Immutable);
    m_pEmptyIndices = m_pResources->createIndexBuffer(arrEmpty, sizeof(arrEmpty), false, "Empty",
                                                      resource::BufferUsage_Immutable);
    m_subMesh.m_pMaterial = &m_material;
    m_subMesh.m_pVertexBuffer = m_pVertices;
    m_subMesh.m_pIndexBuffer = m_pIndices;
    m_subMesh.m_uIndexCount = 3;
    // The shader writes 0.25 red, which is 63.75 of 255 and is stored as about 64. With additive
    // blending a second hit gives about 128, so the tests can count draws.
    m_pDevice->setBlendState(5, nullptr); // additive
    m_pDevice->setDepthStencilState(0, 0);
    m_pDevice->setRasterizerState(3);
  }
  void TearDown() override {
    // The target is let go before the base class takes the device down.
    m_pTarget.reset();
    RendererFrontTest::TearDown();
  }
  // Row 8, column 2, where instance 0 draws; right reads column 10 of the same row, where instance
  // 1 lands.
  Rgba left() { return readPixels(m_pTarget)[8 * kSize + 2]; }
  Rgba right() { return readPixels(m_pTarget)[8 * kSize + 10]; }

  std::shared_ptr<gpu::Texture2D> m_pTarget;
  Pipeline* m_pPipeline = nullptr;
  Material m_material;
  BufferResource* m_pVertices = nullptr;
  IndexBufferResource* m_pIndices = nullptr;
  IndexBufferResource* m_pEmptyIndices = nullptr;
  rend::RenderableSubMesh m_subMesh;
};

TEST_F(SubMeshTest, DrawsItsInstancesWithThePipelineOfThePermutation) {
  // Two instances with permutation 1, 0, 2: one hit on each side.
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 2, 0, false, 1, 0, 2, nullptr);
  EXPECT_NEAR(left()[0], 64, 1);
  EXPECT_NEAR(right()[0], 64, 1);
  // No pipeline for this permutation, or no instances: nothing drawn.
  const uint32_t uDraws = m_pRenderer->getDrawCallCount();
  // The first call asks for permutation 2, 0, 0, which has no pipeline; the second has one but
  // asks for 0 instances. Neither may raise the draw count.
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 1, 0, false, 2, 0, 0, nullptr);
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 0, 0, false, 1, 0, 2, nullptr);
  EXPECT_EQ(m_pRenderer->getDrawCallCount(), uDraws);
  EXPECT_NEAR(left()[0], 64, 1);
}

TEST_F(SubMeshTest, TheSecondIndexListIsUsedOnlyWhenPresent) {
  // The flag asks for the second index list, but there is none yet, so the draw falls back to the
  // main one and the triangle appears.
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 1, 0, true, 0, 0, 0, nullptr);
  EXPECT_NEAR(left()[0], 64, 1);
  m_subMesh.m_pAltIndexBuffer = m_pEmptyIndices;
  m_subMesh.m_uAltIndexCount = 3;
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 1, 0, true, 0, 0, 0, nullptr);
  // The second list holds only the degenerate triangle, so the red stays at 64; falling back to
  // the main list would have made it 128.
  EXPECT_NEAR(left()[0], 64, 1);
  // With the flag off the main list is used although the second one is present, and the red
  // doubles.
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 1, 0, false, 0, 0, 0, nullptr);
  EXPECT_NEAR(left()[0], 128, 1);
}

TEST_F(SubMeshTest, AScissorRecordLimitsTheDrawAndTheViewportComesBack) {
  rend::ScissorRecord scissor;
  scissor.bEnabled = true;
  scissor.iLeft = 0;
  scissor.iTop = 0;
  // The rectangle covers columns 0 to 3, so column 2 is inside it and column 6 is outside.
  scissor.iRight = 4;
  scissor.iBottom = 16;
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 1, 0, false, 1, 0, 2, &scissor);
  const std::vector<Rgba> vecPixels = readPixels(m_pTarget);
  EXPECT_NEAR(vecPixels[8 * kSize + 2][0], 64, 1);
  EXPECT_EQ(vecPixels[8 * kSize + 6][0], 0);
  // The rectangle is back at the target's full width after the draw; otherwise the limit would
  // carry over to whatever is drawn next.
  EXPECT_EQ(m_pDevice->getScissorRect().iRight, kSize);
}

TEST_F(SubMeshTest, AMissingConstantBufferOrPoseStreamEndsTheDraw) {
  AssertCapture asserts;
  m_subMesh.m_vecConstantBuffers.push_back(nullptr);
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 1, 0, false, 1, 0, 2, nullptr);
  EXPECT_TRUE(asserts.saw("false"));
  // The null entry is taken out again, so the second draw can only stop because of the pose stream
  // it lacks.
  m_subMesh.m_vecConstantBuffers.clear();
  m_material.uPoseCount = 1;
  m_pRenderer->drawSubMesh(m_subMesh, nullptr, 1, 0, false, 1, 0, 2, nullptr);
  // One check serves both draws: blending adds up, so either of them reaching the target would
  // leave red here.
  EXPECT_EQ(left()[0], 0);
}

} // namespace

} // namespace renderer_front_test
