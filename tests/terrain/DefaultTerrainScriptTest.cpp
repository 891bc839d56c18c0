// The creative terrain script of the default content: a flat build field, hills beyond it and a
// pond, the same ground for the same seed, and a world made again loads the ground it had.
#include "ScriptTerrainFixture.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "script/ScriptPaths.h"
#include "support/LogCapture.h"
#include "terrain/ScriptTerrainGenerator.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace default_terrain_script_test {

using namespace terrain;

namespace {

constexpr const char* kScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua";

class DefaultTerrainScript : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    m_uidPrevious = ScriptPaths::getDefaultContentUuid();
    ScriptPaths::setDefaultContentUuid(Uuid::fromString("7e57c0de-0000-4000-8000-0000000000c2"));
    m_pPreviousHost = g_rigworkNetObjManager;
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&m_hostMarker);
    // The game's value constructors, as the program installs them for every script.
    LuaVM::setGlobalRegistrationList(terrain_test::kValueConstructors);
  }
  void TearDown() override {
    if (!m_pDirectories) return;
    g_rigworkNetObjManager = m_pPreviousHost;
    LuaVM::setGlobalRegistrationList(nullptr);
    ScriptPaths::setDefaultContentUuid(m_uidPrevious);
  }
  std::unique_ptr<ScriptTerrainGenerator> created(uint16_t uWorldId, int iSeed,
                                                  const Json::Value& params = Json::Value()) {
    auto p = std::make_unique<ScriptTerrainGenerator>(kScript, params);
    p->init(uWorldId, 0, 0);
    EXPECT_FALSE(p->load());
    EXPECT_TRUE(p->create(iSeed, -16, 15, -16, 15));
    return p;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  ScriptDataManager m_scriptData;
  std::unique_ptr<DirectoryManager> m_pDirectories;
  Uuid m_uidPrevious;
  NetObjManager* m_pPreviousHost = nullptr;
  int m_hostMarker = 0;
};

TEST_F(DefaultTerrainScript, FlatFieldHillsAndPond) {
  auto p = created(1, 7);
  p->beginAccess();
  for (int32_t y = -160; y <= 160; y += 32)
    for (int32_t x = -160; x <= 160; x += 32)
      ASSERT_EQ(p->getHeightAt(x, y, 0), 0.0f) << x << ", " << y;
  float fHighest = 0.0f;
  for (int32_t y = -900; y <= 900; y += 50)
    fHighest = std::max(fHighest, p->getHeightAt(-700, y, 0));
  EXPECT_GT(fHighest, 8.0f);
  EXPECT_LT(p->getHeightAt(420, 0, 0), -4.0f);
  EXPECT_EQ(p->getEffectMaterialAt(420.0f, 0.0f), "Sand");
  EXPECT_EQ(p->getEffectMaterialAt(0.0f, 0.0f), "Grass");
  EXPECT_EQ(p->getClutterIdxAt(0, 0), 255);
  uint32_t u0 = 0, u1 = 0;
  p->getMaterialAt(0, 0, 0, u0, u1);
  EXPECT_EQ(u0, 0xFFu);
  // Neighbouring samples never jump: the ground is walkable.
  for (int32_t x = -1000; x < 1000; x += 2)
    ASSERT_LT(std::fabs(p->getHeightAt(x + 2, 300, 0) - p->getHeightAt(x, 300, 0)), 2.0f) << x;
  p->endAccess();
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(DefaultTerrainScript, SameSeedSameGroundAndAWorldMadeAgainLoadsIt) {
  auto pA = created(1, 7);
  auto pB = created(2, 7);
  auto pC = created(3, 8);
  bool bDiffers = false;
  for (int32_t x = -1000; x <= 1000; x += 40) {
    ASSERT_EQ(pA->getHeightAt(x, 700, 0), pB->getHeightAt(x, 700, 0));
    bDiffers = bDiffers || pA->getHeightAt(x, 700, 0) != pC->getHeightAt(x, 700, 0);
  }
  EXPECT_TRUE(bDiffers);
  // A new generator of world 3 finds world 3's terrain data and the seed 8 with it.
  ScriptTerrainGenerator again(kScript, Json::Value());
  again.init(3, 0, 0);
  ASSERT_TRUE(again.load());
  for (int32_t x = -1000; x <= 1000; x += 40)
    ASSERT_EQ(again.getHeightAt(x, 700, 0), pC->getHeightAt(x, 700, 0));
}

TEST_F(DefaultTerrainScript, TheFlatParameterFlattensEverything) {
  Json::Value params;
  params["flat"] = true;
  auto p = created(1, 7, params);
  for (int32_t x = -1000; x <= 1000; x += 100)
    ASSERT_EQ(p->getHeightAt(x, -600, 0), 0.0f);
  EXPECT_EQ(p->getHeightAt(420, 0, 0), 0.0f);
}

// A pond given water holds it as a water volume in each cell its bowl reaches, up to the asked
// level below the field, and one reflection probe, in the cell of its middle: a box over the whole
// bowl and its shore from under its bottom to well above the surface, whose middle (where its cube
// is drawn from) stands above the water. Without water the pond has neither.
TEST_F(DefaultTerrainScript, APondWithWaterHoldsItsVolumesAndOneReflectionProbeOverTheBowl) {
  Json::Value params;
  params["pond"]["water"] = 0.5;
  auto p = created(1, 7, params);
  auto pDry = created(2, 7);
  p->beginAccess();
  pDry->beginAccess();
  size_t uWater = 0, uProbes = 0, uDry = 0;
  for (int32_t iCellY = -4; iCellY < 4; ++iCellY)
    for (int32_t iCellX = 0; iCellX < 12; ++iCellX) {
      uDry += pDry->getNodesForCell(iCellX, iCellY).size();
      for (const TerrainNode& node : p->getNodesForCell(iCellX, iCellY)) {
        ASSERT_EQ(node.tags.size(), 1u);
        const Vec3 world = node.pos + Vec3(float(iCellX * 64), float(iCellY * 64), 0.0f);
        if (node.tags[0] == "WATER") {
          ++uWater;
          EXPECT_FLOAT_EQ(node.pos.z + node.scale.z * 0.5f, -0.5f) << "the surface";
          continue;
        }
        ASSERT_EQ(node.tags[0], "REFLECTION");
        ++uProbes;
        EXPECT_EQ(iCellX, 6);
        EXPECT_EQ(iCellY, 0);
        EXPECT_NEAR(world.x, 420.0f, 1e-3f);
        EXPECT_NEAR(world.y, 0.0f, 1e-3f);
        // The node's scale is half the box: twice the bowl's 72 m radius.
        EXPECT_FLOAT_EQ(node.scale.x, 144.0f);
        EXPECT_FLOAT_EQ(node.scale.y, 144.0f);
        EXPECT_LE(node.pos.z - node.scale.z, -7.0f) << "under the bowl's bottom";
        EXPECT_GE(node.pos.z + node.scale.z, 10.0f) << "well above the surface";
        EXPECT_GT(node.pos.z, 0.5f) << "drawn from above the water";
      }
    }
  EXPECT_EQ(uProbes, 1u);
  // The bowl, 72 m about (420, 0), reaches cells 5 to 7 across and -2 to 1 along.
  EXPECT_EQ(uWater, 12u);
  EXPECT_EQ(uDry, 0u);
  pDry->endAccess();
  p->endAccess();
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Rocks, trees and bushes grow on the ground of every cell but the pond's bowl and the bare pad
// around the spawn, each kind on its own detail level, the same for the same seed; the flat world
// grows none. Clutter follows the ground: tufts on grass, nothing on the pad or in the pond.
TEST_F(DefaultTerrainScript, AssetsAndClutterGrowOffThePadAndOutOfThePond) {
  auto p = created(1, 7);
  auto pAgain = created(2, 7);
  const Uuid arrKinds[3] = {Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000003"),
                            Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001"),
                            Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000002")};
  p->beginAccess();
  pAgain->beginAccess();
  size_t uCount = 0, uHills = 0;
  for (int32_t iCellY = -8; iCellY < 8; ++iCellY)
    for (int32_t iCellX = -8; iCellX < 8; ++iCellX)
      for (uint32_t uLevel = 0; uLevel < 4; ++uLevel) {
        const std::vector<TerrainAsset> vecAssets = p->getAssetsForCell(iCellX, iCellY, uLevel);
        const std::vector<TerrainAsset>& vecAgain = pAgain->getAssetsForCell(iCellX, iCellY, uLevel);
        ASSERT_EQ(vecAssets.size(), vecAgain.size());
        if (uLevel == 3) {
          EXPECT_TRUE(vecAssets.empty());
        }
        for (size_t i = 0; i < vecAssets.size(); ++i) {
          const TerrainAsset& asset = vecAssets[i];
          EXPECT_EQ(asset.uuid, arrKinds[uLevel]);
          EXPECT_EQ(asset.pos, vecAgain[i].pos);
          ASSERT_TRUE(asset.pos.x > 0.0f && asset.pos.x < 64.0f && asset.pos.y > 0.0f && asset.pos.y < 64.0f);
          const float fX = float(iCellX * 64) + asset.pos.x, fY = float(iCellY * 64) + asset.pos.y;
          EXPECT_FALSE(std::fabs(fX) < 32.0f && std::fabs(fY) < 32.0f) << fX << ", " << fY;
          EXPECT_NEAR(asset.pos.z, p->getHeightAt(int32_t(std::lround(fX)), int32_t(std::lround(fY)), 0),
                      1.0f);
          EXPECT_GE(asset.pos.z, -0.5f) << "not in the pond";
          EXPECT_NEAR(glm::length(asset.slopeNormal), 1.0f, 1e-4f);
          EXPECT_GT(asset.scale.x, 0.1f);
          ++uCount;
          uHills += std::max(std::fabs(fX), std::fabs(fY)) > 260.0f;
        }
      }
  EXPECT_GT(uCount, 300u);
  EXPECT_GT(uHills, 100u);
  EXPECT_EQ(p->getClutterIdxAt(40, 40), 255) << "the pad";
  EXPECT_EQ(p->getClutterIdxAt(2 * 420, 0), 255) << "the pond";
  size_t uTufts = 0;
  for (int32_t i = 0; i < 200; ++i)
    uTufts += p->getClutterIdxAt(2 * 100 + i, 2 * 100) == 0;
  EXPECT_GT(uTufts, 120u);
  pAgain->endAccess();
  p->endAccess();
  Json::Value params;
  params["flat"] = true;
  auto pFlat = created(3, 7, params);
  pFlat->beginAccess();
  for (uint32_t uLevel = 0; uLevel < 3; ++uLevel)
    EXPECT_TRUE(pFlat->getAssetsForCell(3, 3, uLevel).empty());
  EXPECT_EQ(pFlat->getClutterIdxAt(400, 400), 255);
  pFlat->endAccess();
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace default_terrain_script_test
