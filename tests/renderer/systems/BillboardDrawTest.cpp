// Billboard and visualisation instance batches through the whole frame, read back: a billboard
// faces the camera and covers the pixels of its projected quad in its colour and no others, on its
// transform when its material reads them, with the texture slice it names; an instance batch draws
// each instance where its matrix and its body's transform put it; a page refuses what is past its
// capacity with a logged line; hiding draws nothing.
#include "Resources/BufferResource.h"
#include "renderer/BillboardBatch.h"
#include "renderer/SharedRenderPrimitives.h"
#include "renderer/TransformManager.h"
#include "renderer/VisualizationInstanceBatch.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace billboard_draw_test {

namespace {

class BillboardDrawTest : public FrameReadBackFixture {
protected:
  BillboardDrawTest() : FrameReadBackFixture(160, 90) { m_bLoadingPhase = true; }
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    m_pTransforms = std::make_unique<TransformManager>();
  }
  void releaseScene() override {
    m_billboards.destroy();
    m_instances.destroy();
    for (TextureResource* pTexture : m_vecTextures)
      m_pResources->destroyFileTexture(pTexture);
    m_vecTextures.clear();
    m_pTransforms.reset();
  }
  // A texture array of the files, streamed in (a headless frame presents nothing, so the
  // renderable's textures are marked used here).
  TextureResource* textureArray(const std::vector<std::string>& vecPaths) {
    TextureResource* pTexture =
        m_pResources->loadFileTextureArray(vecPaths, 32, 32, resource::TextureResourceLayout_RGBA8, 1, 0);
    if (pTexture) m_vecTextures.push_back(pTexture);
    return pTexture;
  }
  void streamIn(TextureResource* pTexture, rend::Renderable* pRenderable) {
    for (int i = 0; i < 200 && pTexture->getLoadState() != TextureLoadState_Loaded; ++i) {
      if (pRenderable) pRenderable->touchTextures();
      m_pResources->finishLoadTasks();
      m_pResources->update();
    }
    ASSERT_EQ(pTexture->getLoadState(), uint32_t(TextureLoadState_Loaded)) << m_log.all();
  }
  // The camera's right and up in the world.
  Vec3 cameraRight() const { return Vec3(glm::inverse(glm::mat4(m_view))[0]); }
  Vec3 cameraUp() const { return Vec3(glm::inverse(glm::mat4(m_view))[1]); }
  // The projected corners of a camera-facing quad.
  std::array<Vec3, 4> facingQuad(const Vec3& centre, float fWidth, float fHeight) const {
    const Vec3 r = cameraRight() * (fWidth * 0.5f), u = cameraUp() * (fHeight * 0.5f);
    return {project(centre - r - u), project(centre + r - u), project(centre + r + u),
            project(centre - r + u)};
  }
  struct Cover {
    uint32_t uInside = 0, uInsideDrawn = 0, uOutsideDrawn = 0;
    int iRed = 0, iGreen = 0, iBlue = 0;
  };
  // Drawn pixels well inside the quad and beyond 1.5 pixels outside it.
  template <size_t N> Cover cover(const std::vector<Rgba>& vec, const std::array<Vec3, N>& quad) const {
    Cover c;
    for (uint32_t y = 0; y < m_uHeight; ++y)
      for (uint32_t x = 0; x < m_uWidth; ++x) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        const bool bDrawn = !isSky(pixel(vec, x, y));
        if (insidePolygon(quad, px, py, 1.0f)) {
          ++c.uInside;
          if (bDrawn) {
            ++c.uInsideDrawn;
            c.iRed += pixel(vec, x, y)[0];
            c.iGreen += pixel(vec, x, y)[1];
            c.iBlue += pixel(vec, x, y)[2];
          }
        } else if (!insidePolygon(quad, px, py, -1.5f) && bDrawn) {
          ++c.uOutsideDrawn;
        }
      }
    return c;
  }
  static BillboardInstance billboard(const Vec3& p, float fWidth, float fHeight, const Vec4& colour,
                                     uint32_t uSlice, float fSlot) {
    BillboardInstance b{};
    b.vPosition[0] = p.x;
    b.vPosition[1] = p.y;
    b.vPosition[2] = p.z;
    b.uTextureIndex = uSlice;
    b.arrColour[0] = colour.x;
    b.arrColour[1] = colour.y;
    b.arrColour[2] = colour.z;
    b.arrColour[3] = colour.w;
    b.vSize[0] = fWidth;
    b.vSize[1] = fHeight;
    b.fTransformSlot = fSlot;
    return b;
  }
  static Mat4 translation(const Vec3& v) { return Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(v))); }

  std::unique_ptr<TransformManager> m_pTransforms;
  BillboardBatch m_billboards;
  VisualizationInstanceBatch m_instances;
  std::vector<TextureResource*> m_vecTextures;
};

TEST_F(BillboardDrawTest, ABillboardFacesTheCameraAndCoversItsProjectedQuadInItsColour) {
  // Seen from above and aside, so that a quad lying in a world plane would not project to the
  // camera-aligned rectangle predicted here.
  look(Vec3(1.4f, -2.2f, 1.0f), Vec3(0.0f));
  const Vec3 body(0.4f, 0.2f, -0.1f);
  const uint32_t uIndex = m_pTransforms->allocateIndex();
  m_pTransforms->setTransform(uIndex, translation(body));
  m_pTransforms->uploadBuffers();
  TextureResource* pArray =
      textureArray({"$GAME_DATA/Textures/white.png", "$GAME_DATA/Textures/transparent.tga"});
  ASSERT_NE(pArray, nullptr);
  struct Case {
    const char* szMaterial;
    bool bTransform; // the centre is in the space of the transform at uIndex
    uint32_t uSlice;
    Vec4 colour;
    int iChannel; // the channel that dominates
  };
  const Case arrCases[] = {
      {"SolidColor", false, BillboardBatch::kNoTexture, Vec4(0.9f, 0.1f, 0.1f, 1.0f), 0},
      {"Dif", false, 0, Vec4(0.1f, 0.9f, 0.1f, 1.0f), 1},
      {"DifTransformBuffer", true, 0, Vec4(0.1f, 0.2f, 0.95f, 1.0f), 2},
      // A slice the array does not have draws the colour alone.
      {"Dif", false, BillboardBatch::kNoTexture, Vec4(0.9f, 0.1f, 0.1f, 1.0f), 0},
  };
  const Vec3 local(-0.3f, 0.1f, 0.2f);
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.szMaterial);
    m_billboards.init(test.szMaterial, 0x10, pArray, rend::g_pBillboardBuffer);
    ASSERT_NE(m_billboards.getMaterial(), nullptr);
    m_billboards.hide();
    BillboardBatch::Batch* pBatch = m_billboards.getBatch(uIndex);
    ASSERT_TRUE(pBatch->add(billboard(local, 1.2f, 0.8f, test.colour, test.uSlice, float(uIndex))));
    m_billboards.submit();
    streamIn(pArray, pBatch->m_pRenderable.get());
    renderFrame();
    const Vec3 centre = test.bTransform ? local + body : local;
    const Cover drawn = cover(backBuffer(), facingQuad(centre, 1.2f, 0.8f));
    ASSERT_GT(drawn.uInside, 150u);
    EXPECT_GT(drawn.uInsideDrawn, drawn.uInside * 97 / 100) << m_log.all();
    EXPECT_EQ(drawn.uOutsideDrawn, 0u) << "nothing outside the projected quad";
    const std::array<int, 3> arrSums = {drawn.iRed, drawn.iGreen, drawn.iBlue};
    for (int i = 0; i < 3; ++i) {
      if (i != test.iChannel) {
        EXPECT_GT(arrSums[size_t(test.iChannel)], arrSums[size_t(i)] * 3) << i;
      }
    }
    m_billboards.destroy();
  }
  // The transparent slice draws nothing.
  m_billboards.init("Dif", 0x10, pArray, rend::g_pBillboardBuffer);
  m_billboards.hide();
  m_billboards.addBillboard(local, Vec2(1.2f, 0.8f), Vec4(1.0f), 1);
  m_billboards.submit();
  renderFrame();
  const Cover clear = cover(backBuffer(), facingQuad(local, 1.2f, 0.8f));
  EXPECT_EQ(clear.uInsideDrawn + clear.uOutsideDrawn, 0u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(BillboardDrawTest, HiddenBillboardsDrawNothingAndOnePageIsOneDraw) {
  look(Vec3(0.0f, -4.0f, 0.0f), Vec3(0.0f));
  m_billboards.init("SolidColor", 0x10, nullptr, rend::g_pBillboardBuffer);
  // Twenty dots in a row: all drawn, by one page's renderable.
  m_billboards.hide();
  for (int i = 0; i < 20; ++i)
    m_billboards.addBillboard(Vec3(-1.9f + 0.2f * float(i), 0.0f, 0.0f), Vec2(0.1f, 0.1f), Vec4(1.0f), 0);
  m_billboards.submit();
  ASSERT_EQ(m_billboards.getBatches().size(), 1u);
  EXPECT_EQ(m_billboards.getBatches()[0]->m_pRenderable->m_uInstanceCount, 20u);
  renderFrame();
  std::vector<Rgba> vec = backBuffer();
  uint32_t uDots = 0;
  for (int i = 0; i < 20; ++i) {
    const Vec3 p = project(Vec3(-1.9f + 0.2f * float(i), 0.0f, 0.0f));
    uDots += !isSky(pixel(vec, uint32_t(p.x), uint32_t(p.y)));
  }
  EXPECT_EQ(uDots, 20u);
  // Hidden and submitted with no adds: nothing is listed and nothing drawn.
  m_billboards.hide();
  m_billboards.submit();
  EXPECT_FALSE(m_pStates->getScene(0).contains(m_billboards.getBatches()[0]->m_pRenderable.get()));
  renderFrame();
  vec = backBuffer();
  EXPECT_TRUE(std::all_of(vec.begin(), vec.end(), [this](const Rgba& p) { return isSky(p); }));
}

TEST_F(BillboardDrawTest, InstancesStandWhereTheirMatricesOnTheirBodiesPutThem) {
  look(Vec3(0.0f, -3.0f, 0.6f), Vec3(0.0f));
  const Vec3 body(0.5f, 0.0f, 0.25f);
  const uint32_t uIndex = m_pTransforms->allocateIndex();
  m_pTransforms->setTransform(uIndex, translation(body));
  m_pTransforms->uploadBuffers();
  TextureResource* pArray = textureArray({"$GAME_DATA/Textures/white.png"});
  ASSERT_NE(pArray, nullptr);
  m_instances.m_strRenderable = "$GAME_DATA/Mesh/bearing_connect.rend";
  m_instances.m_pTexture = pArray;
  m_instances.m_uRenderQueueMask = 0x10;
  m_instances.m_uColorIndex = 0;
  // Three plates half a unit across facing the camera (their axis along -y), on the body.
  const std::array<Vec3, 3> arrAt = {Vec3(-1.6f, 0.0f, -0.2f), Vec3(-0.6f, 0.0f, -0.6f),
                                     Vec3(0.3f, 0.0f, 0.2f)};
  m_instances.hide();
  for (const Vec3& at : arrAt) {
    VisualizationInstance instance{};
    const float s = 0.5f;
    // Rotation: x stays, z turns to -y and y to z (a quarter turn about x), scaled by s.
    const float arrRows[3][4] = {{s, 0, 0, at.x}, {0, 0, -s, at.y}, {0, s, 0, at.z}};
    std::memcpy(instance.arrRows, arrRows, sizeof(arrRows));
    instance.uColor = 0xF02020FFu; // red in the top byte
    instance.uTransformSlot = uint16_t(uIndex);
    instance.uTextureIndex = 0;
    ASSERT_TRUE(m_instances.addInstance(instance));
  }
  m_instances.submit();
  ASSERT_EQ(m_instances.getBatches().size(), 1u);
  rend::Renderable* pRenderable = m_instances.getBatches()[0]->m_pRenderable.get();
  ASSERT_NE(pRenderable, nullptr);
  streamIn(pArray, pRenderable);
  renderFrame();
  const std::vector<Rgba> vec = backBuffer();
  uint32_t uDrawnTotal = 0;
  for (const Vec3& at : arrAt) {
    const Vec3 c = at + body;
    // The plate's face toward the camera: half a unit across in x and z.
    const std::array<Vec3, 4> quad = {
        project(c + Vec3(-0.25f, -0.05f, -0.25f)), project(c + Vec3(0.25f, -0.05f, -0.25f)),
        project(c + Vec3(0.25f, -0.05f, 0.25f)), project(c + Vec3(-0.25f, -0.05f, 0.25f))};
    const Cover drawn = cover(vec, quad);
    ASSERT_GT(drawn.uInside, 20u);
    EXPECT_GT(drawn.uInsideDrawn, drawn.uInside * 9 / 10) << m_log.all();
    EXPECT_GT(drawn.iRed, drawn.iBlue * 3) << "in the instance's colour";
    uDrawnTotal += drawn.uInsideDrawn;
  }
  // Nothing else: every drawn pixel lies within two pixels of one plate's projected box.
  uint32_t uStray = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      if (isSky(pixel(vec, x, y))) continue;
      bool bNear = false;
      for (const Vec3& at : arrAt) {
        float fMinX = 1e9f, fMaxX = -1e9f, fMinY = 1e9f, fMaxY = -1e9f;
        for (int k = 0; k < 8; ++k) {
          const Vec3 p = project(
              at + body + Vec3(k & 1 ? 0.25f : -0.25f, k & 2 ? -0.35f : -0.25f, k & 4 ? 0.25f : -0.25f));
          fMinX = std::min(fMinX, p.x), fMaxX = std::max(fMaxX, p.x);
          fMinY = std::min(fMinY, p.y), fMaxY = std::max(fMaxY, p.y);
        }
        bNear = bNear || (float(x) > fMinX - 2.0f && float(x) < fMaxX + 2.0f && float(y) > fMinY - 2.0f &&
                          float(y) < fMaxY + 2.0f);
      }
      uStray += !bNear;
    }
  EXPECT_EQ(uStray, 0u) << "nothing drawn away from the three plates (" << uDrawnTotal << " on their faces)";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(BillboardDrawTest, APageOverItsCapacityRefusesTheRestWithALoggedLine) {
  m_billboards.init("SolidColor", 0x10, nullptr, rend::g_pBillboardBuffer);
  m_billboards.hide();
  BillboardBatch::Batch* pBatch = m_billboards.getBatch(0);
  const BillboardInstance b = billboard(Vec3(0.0f), 0.1f, 0.1f, Vec4(1.0f), 0, 0.0f);
  for (uint32_t i = 0; i < BillboardBatch::kMaxInstances; ++i)
    ASSERT_TRUE(pBatch->add(b)) << i;
  EXPECT_EQ(pBatch->m_uCapacity, BillboardBatch::kMaxInstances) << "growth stops at the limit";
  EXPECT_FALSE(pBatch->add(b));
  EXPECT_FALSE(pBatch->add(b));
  EXPECT_EQ(pBatch->m_uCount, BillboardBatch::kMaxInstances);
  EXPECT_EQ(m_log.errorCount(), 1u) << "one line a frame: " << m_log.all();
  EXPECT_NE(m_log.all().find("Billboard batch page 0 is full"), std::string::npos) << m_log.all();
  // The next frame starts empty and may fill again.
  m_billboards.hide();
  EXPECT_TRUE(pBatch->add(b));
  m_billboards.destroy();
}

} // namespace

namespace {

// The pages' bookkeeping over the real materials and transform store.
using BillboardPagesTest = BillboardDrawTest;

TEST_F(BillboardPagesTest, PagesAreMadeOnFirstUseAndGrowByDoubling) {
  m_billboards.init("DifTransformBuffer", 0x10, nullptr, rend::g_pBillboardBuffer);
  m_billboards.hide();
  // Value 5000 is page 4; pages 0 to 3 stay unmade.
  BillboardBatch::Batch* pPage4 = m_billboards.getBatch(5000);
  ASSERT_EQ(m_billboards.getBatches().size(), 5u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(m_billboards.getBatches()[i], nullptr) << i;
  EXPECT_EQ(pPage4->m_uIndex, 4u);
  EXPECT_EQ(pPage4->m_uCapacity, 8u);
  ASSERT_NE(pPage4->m_pInstanceBuffer, nullptr);
  EXPECT_EQ(pPage4->m_pInstanceBuffer->getName(), "Billboard InstanceBuffer");
  EXPECT_EQ(pPage4->m_pInstanceBuffer->getBufferSize(), 384u);
  // Page 1's slot of transform 1500 is 476.
  BillboardBatch::Batch* pPage1 = m_billboards.getBatch(1500);
  ASSERT_TRUE(pPage1->add(billboard(Vec3(0.0f), 1, 1, Vec4(1.0f), 0, 1500.0f)));
  EXPECT_FLOAT_EQ(pPage1->m_pInstances[0].fTransformSlot, 476.0f);
  // Nine adds: capacity 8 to 16, the first eight kept; the buffer follows at the submit.
  BillboardBatch::Batch* pPage0 = m_billboards.getBatch(0);
  for (int i = 0; i < 9; ++i)
    ASSERT_TRUE(pPage0->add(billboard(Vec3(float(i), 0, 0), 1, 1, Vec4(1.0f), 0, 0.0f)));
  EXPECT_EQ(pPage0->m_uCapacity, 16u);
  for (int i = 0; i < 9; ++i)
    EXPECT_FLOAT_EQ(pPage0->m_pInstances[size_t(i)].vPosition[0], float(i));
  m_billboards.submit();
  EXPECT_EQ(pPage0->m_pInstanceBuffer->getBufferSize(), 16u * 48u);
  EXPECT_TRUE(m_pStates->getScene(0).contains(pPage0->m_pRenderable.get()));
  EXPECT_FALSE(m_pStates->getScene(0).contains(pPage4->m_pRenderable.get())) << "an empty page stays out";
  // Each page of a material that reads transforms binds its own page of the store.
  m_pTransforms->allocateIndex();
  for (uint32_t i = 0; i < 1100; ++i)
    m_pTransforms->allocateIndex();
  ASSERT_GE(m_pTransforms->getBufferCount(), 2u);
  BillboardBatch fresh;
  fresh.init("DifTransformBuffer", 0x10, nullptr, rend::g_pBillboardBuffer);
  for (uint32_t uPage : {0u, 1u}) {
    const auto& vec =
        fresh.getBatch(uPage * 1024)->m_pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_vecConstantBuffers;
    EXPECT_NE(std::find(vec.begin(), vec.end(), m_pTransforms->getPageBuffer(uPage)), vec.end()) << uPage;
  }
  fresh.destroy();
}

TEST_F(BillboardPagesTest, InstancePagesBindTheirTransformPageAndTheColourOnlyWhereTheMaterialsSayTheyRead) {
  for (uint32_t i = 0; i < 1100; ++i)
    m_pTransforms->allocateIndex();
  ASSERT_GE(m_pTransforms->getBufferCount(), 2u);
  const std::string sVisual = (m_dir / "visual_marker.rend").string();
  {
    std::FILE* pFile = std::fopen(sVisual.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    const char szJson[] = R"({"lodList":[{"mesh":"$GAME_DATA/Mesh/bearing_connect.dae",)"
                          R"("subMeshList":[{"material":"VisualizationMarker",)"
                          R"("textureList":["$GAME_DATA/Textures/white.png"]}]}]})";
    std::fwrite(szJson, 1, sizeof(szJson) - 1, pFile);
    std::fclose(pFile);
  }
  {
    // A forward material that reads no transforms and draws in no visualisation queue.
    std::FILE* pFile = std::fopen((m_dir / "plain_marker.rend").string().c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    const char szJson[] = R"({"lodList":[{"mesh":"$GAME_DATA/Mesh/bearing_connect.dae",)"
                          R"("subMeshList":[{"material":"Transparent",)"
                          R"("textureList":["$GAME_DATA/Textures/white.png"]}]}]})";
    std::fwrite(szJson, 1, sizeof(szJson) - 1, pFile);
    std::fclose(pFile);
  }
  BufferResource* pColour = m_pStates->getVisualizationColorBuffer(3);
  ASSERT_NE(pColour, nullptr);
  struct Case {
    const char* szFile;
    bool bTransforms, bColour;
  };
  const Case arrCases[] = {{"$GAME_DATA/Mesh/bearing_connect.rend", true, false},
                           {"$TEST_DATA/plain_marker.rend", false, false},
                           {"$GAME_DATA/Objects/Mesh/Visualization/face_marker.rend", false, true},
                           {"$TEST_DATA/visual_marker.rend", true, true}};
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.szFile);
    VisualizationInstanceBatch batch;
    batch.m_strRenderable = test.szFile;
    batch.m_uRenderQueueMask = 0x10;
    batch.m_uColorIndex = 3;
    VisualizationInstance instance{};
    instance.uTransformSlot = 1025; // page 1, slot 1
    ASSERT_TRUE(batch.addInstance(instance));
    instance.uTransformSlot = 7;
    ASSERT_TRUE(batch.addInstance(instance));
    ASSERT_EQ(batch.getBatches().size(), 2u);
    EXPECT_EQ(batch.getBatches()[1]->m_pInstances[0].uTransformSlot, 1u);
    for (uint32_t uPage : {0u, 1u}) {
      const VisualizationInstanceBatch::Batch& page = *batch.getBatches()[uPage];
      ASSERT_NE(page.m_pRenderable, nullptr);
      EXPECT_EQ(page.m_pInstanceBuffer->getName(), "MeshInstanceBatch");
      EXPECT_EQ(page.m_pInstanceBuffer->getStride(), 64u);
      const auto& vec = page.m_pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_vecConstantBuffers;
      const bool bPage = std::find(vec.begin(), vec.end(), m_pTransforms->getPageBuffer(uPage)) != vec.end();
      const bool bOther =
          std::find(vec.begin(), vec.end(), m_pTransforms->getPageBuffer(1 - uPage)) != vec.end();
      EXPECT_EQ(bPage, test.bTransforms) << uPage;
      EXPECT_FALSE(bOther) << uPage;
      EXPECT_EQ(std::find(vec.begin(), vec.end(), pColour) != vec.end(), test.bColour) << uPage;
    }
    batch.destroy();
  }
}

} // namespace

} // namespace billboard_draw_test
