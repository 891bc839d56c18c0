// The harvestables the game and survival ship: every entry of every shipped harvestable set names a
// renderable whose meshes and textures load, and a crate stack placed in the world is drawn where its
// collision box stands.
#include "Resources/TextureResource.h"
#include "core/Util.h"
#include "renderer/AssetRendering.h"
#include "renderer/HarvestableAssetRendering.h"
#include "renderer/Renderable.h"
#include "support/FrameReadBack.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace shipped_harvestables_test {

namespace {

constexpr uint32_t kWidth = 160, kHeight = 120;

class ShippedHarvestablesTest : public FrameReadBackFixture {
protected:
  ShippedHarvestablesTest() : FrameReadBackFixture(kWidth, kHeight) { m_bLoadingPhase = true; }
  void releaseScene() override {
    m_pAssets.reset();
    m_pHarvestables.reset();
  }

  // Streams the renderable's textures in; false when one of them does not load.
  bool texturesLoad(rend::Renderable& renderable) {
    auto loaded = [&] {
      for (const rend::RenderableLod& lod : renderable.m_vecLods)
        for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
          for (const TextureResource* pTexture : subMesh.m_vecTextures)
            if (pTexture && pTexture->getLoadState() != TextureLoadState_Loaded) return false;
      return true;
    };
    for (int i = 0; i < 200 && !loaded(); ++i) {
      renderable.touchTextures();
      m_pResources->finishLoadTasks();
      m_pResources->update();
    }
    return loaded();
  }

  // Every entry of the shipped sets, keyed by the set it comes from.
  static std::vector<std::pair<std::string, Json::Value>> shippedEntries() {
    std::vector<std::pair<std::string, Json::Value>> vec;
    for (const char* szList : {"$GAME_DATA/Harvestables/Database/harvestablesets.json",
                               "$SURVIVAL_DATA/Harvestables/Database/harvestablesets.json"}) {
      Json::Value list;
      EXPECT_TRUE(loadJsonFile(szList, list)) << szList;
      for (const Json::Value& set : list["harvestableSetList"]) {
        Json::Value root;
        const std::string sSet = set["name"].asString();
        EXPECT_TRUE(loadJsonFile(sSet, root)) << sSet;
        for (const Json::Value& entry : root["harvestableList"])
          vec.emplace_back(sSet, entry);
      }
    }
    return vec;
  }

  std::unique_ptr<HarvestableAssetRendering> m_pHarvestables;
  std::unique_ptr<terrain::AssetRendering> m_pAssets;
};

TEST_F(ShippedHarvestablesTest, EveryShippedHarvestableHasARenderableThatLoads) {
  m_pHarvestables = std::make_unique<HarvestableAssetRendering>();
  const auto vecEntries = shippedEntries();
  // The game's set, survival's set and its farmables.
  ASSERT_GE(vecEntries.size(), 10u);
  for (const auto& [sSet, entry] : vecEntries) {
    const std::string sName = entry["name"].asString();
    SCOPED_TRACE(sSet + ": " + sName);
    m_log.clear();
    ASSERT_TRUE(m_pHarvestables->loadHarvestableAsset(entry, Uuid())) << m_log.all();
    const auto* pAsset = m_pHarvestables->findAsset(Uuid::fromString(entry["uuid"].asString()));
    ASSERT_NE(pAsset, nullptr);
    rend::Renderable& renderable = *pAsset->m_pRenderable;
    ASSERT_FALSE(renderable.m_vecLods.empty());
    for (const rend::RenderableLod& lod : renderable.m_vecLods) {
      ASSERT_FALSE(lod.m_vecSubMeshes.empty()) << lod.m_sMeshPath;
      for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
        EXPECT_GT(subMesh.m_uIndexCount, 0u) << lod.m_sMeshPath;
        EXPECT_NE(subMesh.m_pVertexBuffer, nullptr) << lod.m_sMeshPath;
        EXPECT_FALSE(subMesh.m_vecTextures.empty() || subMesh.m_vecTextures[0] == nullptr) << lod.m_sMeshPath;
      }
    }
    EXPECT_TRUE(texturesLoad(renderable));
    EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  }
}

TEST_F(ShippedHarvestablesTest, APlacedCrateStackIsDrawnWhereItsBoxStands) {
  m_pHarvestables = std::make_unique<HarvestableAssetRendering>();
  Json::Value crates;
  for (const auto& [sSet, entry] : shippedEntries())
    if (entry["name"].asString() == "hvs_crate_stack") crates = entry;
  ASSERT_TRUE(crates.isObject());
  ASSERT_TRUE(m_pHarvestables->loadHarvestableAsset(crates, Uuid())) << m_log.all();
  const Uuid uuid = Uuid::fromString(crates["uuid"].asString());
  std::shared_ptr<rend::Renderable> pRenderable = m_pHarvestables->findAsset(uuid)->m_pRenderable;
  ASSERT_TRUE(texturesLoad(*pRenderable));

  // Placed as a tile places it: at the cell ratio, its box of 4 x 4 x 8 cells around (0, 0, 1).
  m_pAssets = std::make_unique<terrain::AssetRendering>(true);
  m_pAssets->setCullingGroups(&m_pStates->getStaticCullingGroups());
  auto pAsset = std::make_unique<terrain::AssetRendering::Asset>();
  pAsset->m_pRenderable = pRenderable;
  m_pAssets->addAsset(uuid, std::move(pAsset));
  const Vec3 origin(0.0f, 0.0f, 1.0f);
  m_pAssets->addInstance(1, uuid, origin, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f), Vec3(0, 0, 1), {});
  look(Vec3(0.0f, -3.0f, 1.0f), origin);
  std::vector<Rgba> vecPixels;
  for (int i = 0; i < 3; ++i) {
    renderFrame();
    vecPixels = backBuffer();
  }

  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS")) {
    std::ofstream out(std::string(szShots) + "/crate_stack.ppm", std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (const Rgba& p : vecPixels)
      out.write(reinterpret_cast<const char*>(p.data()), 3);
  }

  // The box's face towards the camera (y = -0.5 m), 1 m wide and 2 m tall; the upper crate stands a
  // little inside it, so the face is read 0.4 m to each side.
  const std::array<Vec3, 4> face = {project(Vec3(-0.5f, -0.5f, 0.0f)), project(Vec3(0.5f, -0.5f, 0.0f)),
                                    project(Vec3(0.5f, -0.5f, 2.0f)), project(Vec3(-0.5f, -0.5f, 2.0f))};
  const std::array<Vec3, 4> covered = {project(Vec3(-0.4f, -0.5f, 0.0f)), project(Vec3(0.4f, -0.5f, 0.0f)),
                                       project(Vec3(0.4f, -0.5f, 2.0f)), project(Vec3(-0.4f, -0.5f, 2.0f))};
  uint32_t uInside = 0, uDrawnInside = 0, uWoodInside = 0, uDrawnOutside = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const Rgba& p = pixel(vecPixels, x, y);
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      if (insidePolygon(covered, fx, fy, 2.0f)) {
        ++uInside;
        if (!isSky(p)) ++uDrawnInside;
        // The boards are brown: more red than blue.
        if (!isSky(p) && p[0] > p[2] + 4) ++uWoodInside;
      } else if (!insidePolygon(face, fx, fy, -6.0f) && !isSky(p)) {
        ++uDrawnOutside;
      }
    }
  ASSERT_GT(uInside, 1000u);
  EXPECT_EQ(uDrawnInside, uInside) << "the crates cover their box";
  EXPECT_GT(uWoodInside, uInside * 9 / 10);
  EXPECT_EQ(uDrawnOutside, 0u) << "nothing is drawn beyond the box";
}

} // namespace

} // namespace shipped_harvestables_test
