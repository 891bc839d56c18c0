// The default rock's moss, a mesh decal over its top, read back: in the frame it colours the rock's
// pixels it lies on and no others, and in the rock's impostor pictures it colours the rock where it
// covers it and leaves every normal as the rock drew it.
#include "Resources/TextureResource.h"
#include "renderer/AssetRendering.h"
#include "renderer/ImpostorManager.h"
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace mesh_decal_test {

namespace {

constexpr uint32_t kWidth = 192, kHeight = 108;
const Uuid kRock = Uuid::fromString("5a1e0000-0000-4000-8000-0000000d3ca1");

class MeshDecalTest : public FrameReadBackFixture {
protected:
  MeshDecalTest() : FrameReadBackFixture(kWidth, kHeight) { m_bLoadingPhase = true; }
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    // The same rock without its moss, from a folder whose path gives it the asset materials.
    std::filesystem::create_directories(m_dir / "Terrain");
    std::ofstream((m_dir / "Terrain" / "rock_plain.rend").string())
        << R"({"impostorThreshold": 40, "smallestVisibleSize": 4, "lodList": [{
          "mesh": "$GAME_DATA/Terrain/Assets/Mesh/rock_01.mesh",
          "subMeshList": [{"material": "Dif", "textureList": ["$GAME_DATA/Terrain/Assets/Textures/rock_01_dif.tga"]}]}]})";
    m_pMossy = load("$GAME_DATA/Terrain/Assets/rock_01.rend");
    m_pPlain = load("$TEST_DATA/Terrain/rock_plain.rend");
  }
  std::shared_ptr<rend::Renderable> load(const std::string& sPath) {
    std::shared_ptr<rend::Renderable> p =
        RenderableUtil::loadRenderable(sPath, rend::RenderableLoadOptions{0});
    EXPECT_TRUE(p) << sPath << "\n" << m_log.all();
    if (!p) return p;
    auto loaded = [&] {
      for (const rend::RenderableLod& lod : p->m_vecLods)
        for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
          for (const TextureResource* pTexture : subMesh.m_vecTextures)
            if (pTexture && pTexture->getLoadState() != TextureLoadState_Loaded) return false;
      return true;
    };
    for (int i = 0; i < 200 && !loaded(); ++i) {
      p->touchTextures();
      m_pResources->finishLoadTasks();
      m_pResources->update();
    }
    EXPECT_TRUE(loaded()) << sPath;
    return p;
  }
  void releaseScene() override {
    m_pAssets.reset();
    m_pMossy.reset();
    m_pPlain.reset();
  }

  // The frame with the rock of this renderable standing at the origin (none for null), looked at
  // from above its south side.
  std::vector<Rgba> frameWith(const std::shared_ptr<rend::Renderable>& pRenderable) {
    m_pAssets = std::make_unique<terrain::AssetRendering>(true);
    m_pAssets->setCullingGroups(&m_pStates->getStaticCullingGroups());
    if (pRenderable) {
      auto pAsset = std::make_unique<terrain::AssetRendering::Asset>();
      pAsset->m_pRenderable = pRenderable;
      m_pAssets->addAsset(kRock, std::move(pAsset));
      m_pAssets->addInstance(1, kRock, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f), Vec3(0, 0, 1),
                             {});
    }
    look(Vec3(0.0f, -2.6f, 2.4f), Vec3(0.0f, 0.0f, 0.4f));
    std::vector<Rgba> vecPixels;
    for (int i = 0; i < 3; ++i) {
      renderFrame();
      vecPixels = backBuffer();
    }
    m_pAssets.reset();
    return vecPixels;
  }

  // Pictures (rows of RGBA, top first) kept as PPM where the shots are asked for.
  static void writeShot(const char* szName, const uint8_t* pRgba, uint32_t uWidth, uint32_t uHeight) {
    const char* szShots = std::getenv("RIGWORK_TEST_SHOTS");
    if (!szShots) return;
    std::ofstream out((std::string(szShots) + "/" + szName + ".ppm").c_str(), std::ios::binary);
    out << "P6\n" << uWidth << " " << uHeight << "\n255\n";
    for (size_t i = 0; i < size_t(uWidth) * uHeight; ++i)
      out.write(reinterpret_cast<const char*>(pRgba + i * 4), 3);
  }

  static int difference(const Rgba& a, const Rgba& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  }

  std::shared_ptr<rend::Renderable> m_pMossy, m_pPlain;
  std::unique_ptr<terrain::AssetRendering> m_pAssets;
};

TEST_F(MeshDecalTest, TheMossColoursTheRockWhereItLiesAndNothingElse) {
  ASSERT_TRUE(m_pMossy && m_pPlain);
  ASSERT_EQ(m_pMossy->m_vecLods[0].m_vecSubMeshes.size(), 2u) << "the rock and its moss";
  EXPECT_NE(m_pMossy->m_vecLods[0].m_vecSubMeshes[1].m_uPassMask & (1ull << 17), 0u)
      << "the moss is drawn in the mesh decal queue";
  const std::vector<Rgba> bare = frameWith(nullptr);
  const std::vector<Rgba> plain = frameWith(m_pPlain);
  const std::vector<Rgba> mossy = frameWith(m_pMossy);
  ASSERT_EQ(bare.size(), size_t(kWidth) * kHeight);
  ASSERT_EQ(plain.size(), bare.size());
  ASSERT_EQ(mossy.size(), bare.size());
  writeShot("rock-without-moss", plain[0].data(), kWidth, kHeight);
  writeShot("rock-with-moss", mossy[0].data(), kWidth, kHeight);
  // The rock's pixels, and a ring one pixel wide around them: the moss lies a centimetre in front of
  // the rock, so along its outline it may take a pixel the rock only partly covers.
  std::vector<uint8_t> vecRock(bare.size(), 0), vecNearRock(bare.size(), 0);
  size_t uRock = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      if (difference(bare[i], plain[i]) < 12) continue;
      vecRock[i] = 1;
      ++uRock;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = int(x) + dx, ny = int(y) + dy;
          if (nx >= 0 && ny >= 0 && nx < int(kWidth) && ny < int(kHeight))
            vecNearRock[size_t(ny) * kWidth + size_t(nx)] = 1;
        }
    }
  ASSERT_GT(uRock, size_t(kWidth * kHeight / 8)) << "the rock fills a good part of the view";
  size_t uMoss = 0, uOutside = 0;
  double dGreenMossy = 0.0, dGreenPlain = 0.0;
  for (size_t i = 0; i < bare.size(); ++i) {
    if (difference(plain[i], mossy[i]) < 24) continue;
    if (!vecNearRock[i]) {
      ++uOutside;
      continue;
    }
    ++uMoss;
    dGreenMossy += double(mossy[i][1]) - 0.5 * (mossy[i][0] + mossy[i][2]);
    dGreenPlain += double(plain[i][1]) - 0.5 * (plain[i][0] + plain[i][2]);
  }
  EXPECT_EQ(uOutside, 0u) << "the moss changes nothing beside the rock";
  EXPECT_GT(uMoss, uRock / 10) << "the moss covers a share of the rock";
  EXPECT_LT(uMoss, uRock * 2 / 3) << "in patches on its top, not all of it";
  EXPECT_GT(dGreenMossy, dGreenPlain + 20.0 * double(uMoss)) << "where it lies the rock is green";
}

TEST_F(MeshDecalTest, TheImpostorShowsTheMossWithTheRocksOwnNormals) {
  ASSERT_TRUE(m_pMossy && m_pPlain);
  ImpostorManager& manager = m_pStates->getImpostorManager();
  ImpostorRecord mossyRecord;
  mossyRecord.pRenderable = m_pMossy;
  mossyRecord.uResourceHashBase = 1;
  ASSERT_TRUE(ImpostorManager::createCompleteResourceHashAndAabb(mossyRecord)) << m_log.all();
  // The plain rock is framed as the mossy one is (the moss makes its box a centimetre larger), so
  // that the two pictures differ only by the moss.
  ImpostorRecord plainRecord = mossyRecord;
  plainRecord.pRenderable = m_pPlain;
  const ImpostorDrawData plain = manager.drawImpostor(*m_pRenderer, plainRecord);
  const ImpostorDrawData mossy = manager.drawImpostor(*m_pRenderer, mossyRecord);
  ASSERT_TRUE(plain.difAlpha.isValid() && plain.normalMaterial.isValid());
  ASSERT_TRUE(mossy.difAlpha.isValid() && mossy.normalMaterial.isValid());
  ASSERT_EQ(mossy.difAlpha.vecPixels.size(), plain.difAlpha.vecPixels.size());
  ASSERT_EQ(mossy.normalMaterial.vecPixels.size(), plain.normalMaterial.vecPixels.size());
  writeShot("rock-impostor-colour", plain.difAlpha.vecPixels.data(), plain.difAlpha.uWidth,
            plain.difAlpha.uHeight);
  writeShot("rock-moss-impostor-colour", mossy.difAlpha.vecPixels.data(), mossy.difAlpha.uWidth,
            mossy.difAlpha.uHeight);
  writeShot("rock-moss-impostor-normal", mossy.normalMaterial.vecPixels.data(), mossy.normalMaterial.uWidth,
            mossy.normalMaterial.uHeight);
  const uint32_t uSide = plain.difAlpha.uWidth;
  auto at = [](const ImpostorPicture& p, size_t i) {
    Rgba c;
    std::memcpy(c.data(), &p.vecPixels[i * 4], 4);
    return c;
  };
  const uint32_t uHeight = plain.difAlpha.uHeight;
  // The rock covers a pixel where its picture's alpha is 0 (the cells are cleared to 1).
  auto rockAt = [&](int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < int64_t(uSide) && y < int64_t(uHeight) &&
           at(plain.difAlpha, size_t(y) * uSide + size_t(x))[3] == 0;
  };
  size_t uMoss = 0, uOffRock = 0, uNormalChanged = 0;
  for (size_t i = 0; i < size_t(uSide) * uHeight; ++i) {
    const int64_t x = int64_t(i % uSide), y = int64_t(i / uSide);
    const bool bRock = rockAt(x, y);
    if (bRock)
      uNormalChanged +=
          std::memcmp(&plain.normalMaterial.vecPixels[i * 4], &mossy.normalMaterial.vecPixels[i * 4], 4) != 0;
    if (at(plain.difAlpha, i) == at(mossy.difAlpha, i)) continue;
    if (bRock) {
      ++uMoss;
      continue;
    }
    // The moss lies a centimetre in front of the rock: along its outline it may take a pixel more.
    bool bBeside = false;
    for (int64_t dy = -1; dy <= 1 && !bBeside; ++dy)
      for (int64_t dx = -1; dx <= 1 && !bBeside; ++dx)
        bBeside = rockAt(x + dx, y + dy);
    uOffRock += !bBeside;
  }
  EXPECT_GT(uMoss, 5000u) << "the moss covers patches of the rock in its views";
  EXPECT_EQ(uOffRock, 0u) << "the moss colours the rock, not the cells around it";
  EXPECT_EQ(uNormalChanged, 0u) << "the moss keeps the normals and gloss the rock drew";
}

} // namespace

} // namespace mesh_decal_test
