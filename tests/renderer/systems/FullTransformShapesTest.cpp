// A lone block and a lone slant as the shape database makes them for what draws one shape on its
// own (effect parts, mesh particles, debris), through the whole frame of a presenting window, read
// back: a block is one cube of its own block texture arrays at its own layer, in that texture's
// colour times its tint, filling its square; a slant is a wedge (seen from its side, the half above
// its slope stays empty where a cube would be drawn); a glass block held in first person is drawn
// as the world's glass. Their kinds, levels and sub-meshes are as the renderer reads them.
#include "renderer/FullTransformShapes.h"
#include "Resources/Material.h"
#include "Resources/TextureResource.h"
#include "renderer/ShapeRendering.h"
#include "shape/ShapeManager.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace full_transform_shapes_test {

namespace {

constexpr const char* kConcrete = "4fb73361-df4a-58ab-a0ea-a64754965521";
constexpr const char* kWood = "8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8";
constexpr const char* kGlass = "879659fa-e551-57f3-b558-fee3a54d0ac5";
constexpr const char* kSlant = "5a1a0c00-3b5e-4e11-9a40-2c7f0000a001";

class FullTransformShapesTest : public FrameReadBackFixture {
protected:
  FullTransformShapesTest() : FrameReadBackFixture(120, 120) { m_bLoadingPhase = true; }
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    m_pShapes = std::make_unique<ShapeManager>();
    ASSERT_TRUE(m_pShapes->loadRotationSets("$GAME_DATA/Objects/Database/rotationsets.json"));
    m_pShapes->loadGameShapeSets();
    m_pShapes->registerNewShapeRenderables(false);
    m_pShapes->initShapeRendering();
    // A slant of the part texture whose block faces are concrete's.
    ShapeRenderingSource source = g_rigworkShapeRendering->getSource();
    source.fnSlantInfo = [](const Uuid&) {
      SlantRenderInfo info;
      info.sMaterial = "DifAsg";
      info.vecTextures = {"$GAME_DATA/Textures/Parts/part_dif.tga", "$GAME_DATA/Textures/Parts/part_asg.tga"};
      info.blockUuid = Uuid::parse(kConcrete);
      return info;
    };
    g_rigworkShapeRendering->setSource(std::move(source));
  }
  void releaseScene() override {
    for (auto& p : m_vecRenderables)
      m_pStates->getScene(0).removeRenderable(p.get());
    m_vecRenderables.clear();
    for (auto& p : m_vecFirstPerson)
      m_pStates->getScene(1).removeRenderable(p.get());
    m_vecFirstPerson.clear();
    m_pShapes.reset();
  }
  // Every pixel's colour once the shown renderables' textures have loaded (they stream in over the
  // frames that draw them) and the light has settled.
  std::vector<Rgba> settledFrame() {
    std::vector<rend::Renderable*> vecShown;
    for (const auto& p : m_vecRenderables)
      vecShown.push_back(p.get());
    for (const auto& p : m_vecFirstPerson)
      vecShown.push_back(p.get());
    // Each frame is presented as the game's are: the textures it binds are stamped with the
    // previous present's second, which streaming reads as in use (two presents make it now).
    auto present = [&] { m_pRenderer->onPresented(int64_t(std::time(nullptr))); };
    present();
    present();
    for (int i = 0; i < 200; ++i) {
      renderFrame();
      present();
      bool bLoaded = true;
      for (const rend::Renderable* p : vecShown)
        for (const rend::RenderableLod& lod : p->m_vecLods)
          for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
            for (const TextureResource* pTexture : subMesh.m_vecTextures)
              bLoaded &= !pTexture || pTexture->getLoadState() == TextureLoadState_Loaded ||
                         pTexture->getLoadState() == TextureLoadState_Failed;
      // The frame's ambient light eases towards its target by a twelfth a frame: settled too.
      if (bLoaded && i >= 120) break;
    }
    renderFrame();
    return backBuffer();
  }
  // The frame as a picture file named after what it shows, where the suite's pictures are kept.
  void keepPicture(const std::vector<Rgba>& vec, const char* szName) const {
    const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
    if (szDir == nullptr) return;
    std::ofstream out(std::filesystem::path(szDir) / (std::string(szName) + ".ppm"), std::ios::binary);
    out << "P6\n" << m_uWidth << " " << m_uHeight << "\n255\n";
    for (const Rgba& p : vec)
      out.write(reinterpret_cast<const char*>(p.data()), 3);
  }
  bool drawnAt(const std::vector<Rgba>& vec, const Vec3& world) {
    const Vec3 p = project(world);
    return !isSky(pixel(vec, uint32_t(p.x), uint32_t(p.y)));
  }

  // Lists the renderable in the first-person scene, drawn from the identity view.
  rend::Renderable* showFirstPerson(std::shared_ptr<rend::Renderable> pRenderable) {
    pRenderable->m_eScene = 1;
    m_pResources->finishLoadTasks();
    m_pStates->getScene(1).addRenderable(pRenderable.get());
    m_vecFirstPerson.push_back(pRenderable);
    return pRenderable.get();
  }

  std::unique_ptr<ShapeManager> m_pShapes;
  std::vector<std::shared_ptr<rend::Renderable>> m_vecFirstPerson;
};

rend::InstanceDataPartsFulltransform colourWord(uint32_t uColor) {
  rend::InstanceDataPartsFulltransform data;
  std::memcpy(data.arrBytes.data(), &uColor, 4);
  return data;
}

TEST_F(FullTransformShapesTest, ABlockIsOneCubeOfItsOwnBlockTexture) {
  Aabb bounds;
  std::shared_ptr<rend::Renderable> pConcrete =
      m_pShapes->createShapeRenderable(Uuid::parse(kConcrete), bounds);
  std::shared_ptr<rend::Renderable> pWood = m_pShapes->createShapeRenderable(Uuid::parse(kWood), bounds);
  ASSERT_TRUE(pConcrete && pWood);
  for (const rend::Renderable* p : {pConcrete.get(), pWood.get()}) {
    EXPECT_TRUE(rend::isStandaloneBlock(*p));
    EXPECT_EQ(p->m_eMaterialCategory, MaterialCategory_PartsFulltransform);
    ASSERT_EQ(p->m_vecLods.size(), 1u);
    ASSERT_EQ(p->m_vecLods[0].m_vecSubMeshes.size(), 1u);
    const rend::RenderableSubMesh& cube = p->m_vecLods[0].m_vecSubMeshes[0];
    EXPECT_EQ(cube.m_sName, "DifAsgNorCustomTilingTextureArrays");
    ASSERT_NE(cube.m_pMaterial, nullptr) << m_log.all();
    ASSERT_EQ(cube.m_vecTextures.size(), 3u);
    for (const TextureResource* pTexture : cube.m_vecTextures)
      EXPECT_NE(pTexture, nullptr) << "the block texture arrays";
    EXPECT_EQ(cube.m_vecOwnedConstantBuffers.size(), 1u) << "its texture layer";
    EXPECT_EQ(p->m_uPassMask & rend::kVisualizationPassMask, 0u);
  }
  const auto* pConcreteBlock = static_cast<const rend::BlockFullTransformRenderable*>(pConcrete.get());
  const auto* pWoodBlock = static_cast<const rend::BlockFullTransformRenderable*>(pWood.get());
  EXPECT_NE(pConcreteBlock->m_uTextureLayer, pWoodBlock->m_uTextureLayer);

  // Each fills its cube's square on the screen in its own block texture's colour times its tint:
  // the texture arrays load as the game loads them, and the layer above picks each block's own.
  look(Vec3(0.6f, -2.2f, 0.9f), Vec3(0.0f));
  struct Look {
    std::shared_ptr<rend::Renderable> pBlock;
    uint32_t uColor;
    const char* szPicture;
    std::array<float, 3> arrMean{};
  };
  // A grey colour keeps the lit faces below white.
  Look arrLooks[] = {{pConcrete, 0x606060FFu, "lone-block-concrete"},
                     {pWood, 0x606060FFu, "lone-block-wood"},
                     {pConcrete, 0x3060A8FFu, "lone-block-concrete-tinted"}};
  for (Look& look : arrLooks) {
    SCOPED_TRACE(look.szPicture);
    rend::Renderable* p = show(look.pBlock);
    p->resizeInstances<rend::InstanceDataPartsFulltransform>(0);
    p->addInstance(Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), colourWord(look.uColor));
    const std::vector<Rgba> vec = settledFrame();
    keepPicture(vec, look.szPicture);
    m_pStates->getScene(0).removeRenderable(p);
    m_vecRenderables.clear();
    uint32_t uDrawn = 0, uInside = 0;
    for (uint32_t y = m_uHeight / 2 - 11; y <= m_uHeight / 2 + 11; ++y)
      for (uint32_t x = m_uWidth / 2 - 11; x <= m_uWidth / 2 + 11; ++x) {
        ++uInside;
        uDrawn += !isSky(pixel(vec, x, y));
      }
    EXPECT_GE(uDrawn * 100, uInside * 98) << m_log.all();
    // The cube's one metre: nothing drawn well beside it.
    EXPECT_FALSE(drawnAt(vec, Vec3(1.6f, 0.0f, 0.0f)));
    // The colour of the face nearest the camera (-y), away from its edges.
    const Vec3 face = project(Vec3(0.0f, -0.125f, 0.0f));
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        for (size_t c = 0; c < 3; ++c)
          look.arrMean[c] +=
              float(pixel(vec, uint32_t(int(face.x) + dx), uint32_t(int(face.y) + dy))[c]) / 25.0f;
  }
  // The same light falls on both: wood's face over concrete's is wood's texture over concrete's
  // (their mean red, green and blue are 150, 105, 60 and 135, 135, 130), and the tint scales each
  // channel.
  const std::array<float, 3> arrTextures = {150.0f / 135.0f, 105.0f / 135.0f, 60.0f / 130.0f};
  const std::array<float, 3> arrTint = {0.5f, 1.0f, 1.75f};
  for (size_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    ASSERT_GT(arrLooks[0].arrMean[c], 20.0f);
    EXPECT_NEAR(arrLooks[1].arrMean[c] / arrLooks[0].arrMean[c], arrTextures[c], 0.06f * arrTextures[c]);
    EXPECT_NEAR(arrLooks[2].arrMean[c] / arrLooks[0].arrMean[c], arrTint[c], 0.06f * arrTint[c]);
  }
}

TEST_F(FullTransformShapesTest, ASlantIsAWedgeOfItsOwnLookAndItsBlockFaces) {
  auto pSlant = std::make_shared<rend::SlantFullTransformRenderable>(Uuid::parse(kSlant));
  EXPECT_TRUE(rend::isStandaloneSlant(*pSlant));
  EXPECT_EQ(pSlant->m_eMaterialCategory, MaterialCategory_SlantsFulltransform);
  ASSERT_EQ(pSlant->m_vecLods.size(), 1u);
  ASSERT_EQ(pSlant->m_vecLods[0].m_vecSubMeshes.size(), 2u);
  const rend::RenderableSubMesh& slope = pSlant->m_vecLods[0].m_vecSubMeshes[0];
  const rend::RenderableSubMesh& faces = pSlant->m_vecLods[0].m_vecSubMeshes[1];
  EXPECT_EQ(slope.m_sName, "DifAsg");
  EXPECT_EQ(faces.m_sName, "DifAsgNor_Block");
  EXPECT_NE(slope.m_pMaterial, nullptr) << m_log.all();
  EXPECT_NE(faces.m_pMaterial, nullptr);
  EXPECT_EQ(slope.m_uIndexStart, 0u);
  EXPECT_EQ(slope.m_uIndexCount, rend::kSlantSlopeIndexCount);
  EXPECT_EQ(faces.m_uIndexStart, rend::kSlantSlopeIndexCount);
  EXPECT_EQ(faces.m_uIndexCount, rend::kSlantBlockIndexCount);
  EXPECT_NE(pSlant->m_mesh.pVertexBuffer, nullptr);
  EXPECT_NE(pSlant->m_pSlantConstantBuffer, nullptr);
  const BlockType concrete =
      g_rigworkShapeRendering->getBlockType(m_pShapes->getBlockRenderIndex(Uuid::parse(kConcrete)));
  EXPECT_EQ(pSlant->m_uTextureLayer, concrete.uLayer) << "its block faces are concrete's";
  EXPECT_EQ(pSlant->m_uPassMask & rend::kVisualizationPassMask, 0u);

  // Four blocks a side (a metre), seen from its side: the slope rises from -y to +y.
  rend::Renderable* p = show(pSlant);
  p->addInstance(Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)),
                 rend::slantInstanceBytes(0xFFFFFFFFu, Vec3i(4, 4, 4), pSlant->m_uTextureLayer));
  look(Vec3(3.0f, 0.0f, 0.0f), Vec3(0.0f));
  const std::vector<Rgba> vec = settledFrame();
  keepPicture(vec, "lone-slant");
  EXPECT_TRUE(drawnAt(vec, Vec3(0.0f, 0.35f, -0.35f))) << "below the slope" << m_log.all();
  EXPECT_TRUE(drawnAt(vec, Vec3(0.0f, 0.0f, -0.3f)));
  EXPECT_FALSE(drawnAt(vec, Vec3(0.0f, -0.35f, 0.35f))) << "above the slope, where a cube would be";
  EXPECT_FALSE(drawnAt(vec, Vec3(0.0f, -0.2f, 0.3f)));
}

// A glass block held in first person (a first-person effect showing the glass block) is drawn with
// the world's glass: the pixels it covers take its green tint, as the same block standing in the
// world at the same place before a camera of the same projection does.
TEST_F(FullTransformShapesTest, AGlassBlockInFirstPersonIsDrawnAsTheWorldsGlass) {
  Aabb bounds;
  std::shared_ptr<rend::Renderable> pHeld = m_pShapes->createShapeRenderable(Uuid::parse(kGlass), bounds);
  std::shared_ptr<rend::Renderable> pStanding = m_pShapes->createShapeRenderable(Uuid::parse(kGlass), bounds);
  ASSERT_TRUE(pHeld && pStanding);
  ASSERT_NE(pHeld->m_uPassMask & 0x80000u, 0u) << "a glass queue's block";
  const Transform place(Vec3(0.0f, 0.0f, -2.5f),
                        Quat(glm::angleAxis(0.6f, glm::normalize(glm::vec3(1, 1, 0)))), Vec3(1.0f));
  const uint32_t uGreen = 0x30E04000u;
  showFirstPerson(pHeld)->addInstance(place, colourWord(uGreen));
  // The world's camera: the identity view and the first-person projection.
  m_view = Mat4::identity;
  m_projection = Mat4::perspectiveFov(46.0f, float(m_uWidth), float(m_uHeight), m_frameSettings.m_fFarPlane,
                                      m_frameSettings.m_fNearPlane);
  m_frameSettings.m_arrFlags[1] = true;
  const std::vector<Rgba> vecHeld = settledFrame();
  keepPicture(vecHeld, "first-person-glass");
  m_pStates->getScene(1).removeRenderable(pHeld.get());
  m_vecFirstPerson.clear();
  show(pStanding)->addInstance(place, colourWord(uGreen));
  const std::vector<Rgba> vecStanding = settledFrame();
  keepPicture(vecStanding, "world-glass");

  uint32_t uCovered = 0, uTinted = 0, uAsTheWorlds = 0;
  const std::array<float, 4>& sky = m_pStates->getClearColor();
  for (uint32_t y = m_uHeight / 2 - 8; y <= m_uHeight / 2 + 8; ++y)
    for (uint32_t x = m_uWidth / 2 - 8; x <= m_uWidth / 2 + 8; ++x) {
      ++uCovered;
      const Rgba& held = pixel(vecHeld, x, y);
      const Rgba& standing = pixel(vecStanding, x, y);
      // Greener than the sky behind it, relative to red and blue.
      const float fSkyGreen = sky[1] / std::max(sky[0], sky[2]);
      uTinted += !isSky(held) && float(held[1]) > 1.15f * fSkyGreen * float(std::max(held[0], held[2]));
      uAsTheWorlds += std::abs(held[0] - standing[0]) <= 3 && std::abs(held[1] - standing[1]) <= 3 &&
                      std::abs(held[2] - standing[2]) <= 3;
    }
  EXPECT_GE(uTinted * 100, uCovered * 95) << m_log.all();
  EXPECT_GE(uAsTheWorlds * 100, uCovered * 95);
  EXPECT_TRUE(isSky(pixel(vecHeld, 2, 2))) << "nothing but the block";
  // Drawn through the first-person scene's own 46-degree projection, the held block covers the same
  // pixels as the standing one seen through that projection: a pixel or so of its edge may differ.
  uint32_t uBlock = 0, uApart = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      const bool bHeld = !isSky(pixel(vecHeld, x, y)), bStanding = !isSky(pixel(vecStanding, x, y));
      uBlock += bStanding;
      uApart += bHeld != bStanding;
    }
  EXPECT_LE(uApart * 100, uBlock) << uApart << " of " << uBlock << " pixels";
}

} // namespace

} // namespace full_transform_shapes_test
