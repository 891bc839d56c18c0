// A lone block and a lone slant as the shape database makes them for what draws one shape on its
// own (effect parts, mesh particles, debris), through the whole frame, read back: a block is one
// cube of its own block texture arrays at its own layer, filling its square, a slant is a wedge (seen from
// its side, the half above its slope stays empty where a cube would be drawn). Their kinds, levels and
// sub-meshes are as the renderer reads them.
#include "renderer/FullTransformShapes.h"
#include "Resources/Material.h"
#include "Resources/TextureResource.h"
#include "renderer/ShapeRendering.h"
#include "shape/ShapeManager.h"
#include "support/FrameReadBack.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kConcrete = "4fb73361-df4a-58ab-a0ea-a64754965521";
constexpr const char* kWood = "8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8";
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
    m_pShapes.reset();
  }
  // Every pixel's colour once the shown renderables' textures have loaded (they stream in over the
  // frames that draw them).
  std::vector<Rgba> settledFrame() {
    for (int i = 0; i < 200; ++i) {
      // A headless frame has no present time that marks its textures used: they are marked here.
      for (const auto& p : m_vecRenderables)
        p->touchTextures();
      renderFrame();
      bool bLoaded = true;
      for (const auto& p : m_vecRenderables)
        for (const rend::RenderableLod& lod : p->m_vecLods)
          for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
            for (const TextureResource* pTexture : subMesh.m_vecTextures)
              bLoaded &= !pTexture || pTexture->getLoadState() == TextureLoadState_Loaded ||
                         pTexture->getLoadState() == TextureLoadState_Failed;
      if (bLoaded && i >= 3) break;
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

  std::unique_ptr<ShapeManager> m_pShapes;
};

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

  // Each fills its cube's square on the screen (the texture arrays' texels themselves stream in
  // with the frames of a presenting window; the layer above picks each block's own).
  look(Vec3(0.6f, -2.2f, 0.9f), Vec3(0.0f));
  for (const std::shared_ptr<rend::Renderable>& pBlock : {pConcrete, pWood}) {
    rend::Renderable* p = show(pBlock);
    rend::InstanceDataPartsFulltransform white;
    const uint32_t uWhite = 0xFFFFFFFFu;
    std::memcpy(white.arrBytes.data(), &uWhite, 4);
    p->addInstance(Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), white);
    const std::vector<Rgba> vec = settledFrame();
    keepPicture(vec, pBlock == pConcrete ? "lone-block-concrete" : "lone-block-wood");
    m_pStates->getScene(0).removeRenderable(p);
    uint32_t uDrawn = 0, uInside = 0;
    for (uint32_t y = m_uHeight / 2 - 11; y <= m_uHeight / 2 + 11; ++y)
      for (uint32_t x = m_uWidth / 2 - 11; x <= m_uWidth / 2 + 11; ++x) {
        ++uInside;
        uDrawn += !isSky(pixel(vec, x, y));
      }
    EXPECT_GE(uDrawn * 100, uInside * 98) << m_log.all();
    // The cube's one metre: nothing drawn well beside it.
    EXPECT_FALSE(drawnAt(vec, Vec3(1.6f, 0.0f, 0.0f)));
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

} // namespace
