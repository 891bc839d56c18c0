// Static terrain asset sets: which lists a game mode reads, the physics and rendering halves read
// from the same files (uuids, slope flags, materials, later definitions winning, the shared proxy
// keeping the first material), and malformed files refused while the others still load.
#include "world/StaticAssetSets.h"
#include "world/StaticAssetPhysics.h"
#include "world/StaticAssetRendering.h"

#include "body/TerrainProxies.h"
#include "core/io/DirectoryManager.h"
#include "renderer/Renderable.h"
#include "shape/MaterialIdManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <fstream>

namespace static_asset_sets_test {

namespace {

constexpr const char* kRock = "0b5d3c3e-2f7a-4c61-9d1e-5a6b7c8d9e0f";
constexpr const char* kTree = "1c6e4d4f-3a8b-4d72-8e2f-6b7c8d9e0f1a";

// Whole vectors are compared, so the order of the paths counts as well as their presence; the
// contents' list comes last in each case.
TEST(AssetSetListPaths, FollowTheGameModeAndItsBaseContent) {
  const std::string kGame = "$GAME_DATA/Terrain/Database/assetsets.json";
  const std::string kSurvival = "$SURVIVAL_DATA/Terrain/Database/assetsets.json";
  const std::string kChallenge = "$CHALLENGE_DATA/Terrain/Database/assetsets.json";
  const std::string kContent = "$CONTENT_x/Terrain/Database/assetsets.assetdb";
  struct Case {
    uint32_t uMode, uBase;
    bool bRender;
    std::vector<std::string> vecExpected;
  };
  // Modes 0 and 16 read the game and survival lists, mode 5 the challenge list. Mode 15 depends on
  // uBase: 1 gives the same lists as mode 0, 2 the same as mode 5. Mode 255 adds the game list
  // only when bRender is set, so the rendering half reads one list more than physics there.
  const Case arrCases[] = {
      {0, 0, false, {kGame, kSurvival, kContent}},
      {16, 0, true, {kGame, kSurvival, kContent}},
      {5, 0, false, {kChallenge, kContent}},
      {15, 1, false, {kGame, kSurvival, kContent}},
      {15, 2, false, {kChallenge, kContent}},
      {15, 0, false, {kContent}}, // a custom game on no base content: contents only
      {255, 0, true, {kGame, kContent}},
      {255, 0, false, {kContent}},
      {3, 0, false, {kContent}},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(terrain::assetSetListPaths(c.uMode, c.uBase, c.bRender, {kContent}), c.vecExpected)
        << "mode " << c.uMode << " base " << c.uBase << " render " << c.bRender;
}

// googletest builds a new fixture for each test, so files, materials, proxies and captured log
// lines do not carry over from one test to the next. Inside a test they do, which matters where a
// loop runs several cases.
class StaticAssetSetsTest : public ::testing::Test {
protected:
  // The $GAME_DATA key has to be registered before loadMaterialIds, whose path starts with it.
  StaticAssetSetsTest() {
    DirectoryManager::addKey("$GAME_DATA", m_dir.str());
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the next line reads it. The ids chosen here, Default 1 and Rock 10, are
    // the ones the tests expect.
    std::ofstream(m_dir / "ids.json") << R"({"idList": [{"Default": 1, "Rock": 10}]})";
    m_materials.loadMaterialIds("$GAME_DATA/ids.json");
  }
  // Returns the path in its $GAME_DATA form, ready to be put into a list or passed to a loader.
  // Writing a name again replaces the old text, which lets a loop reuse one file name.
  std::string write(const std::string& sName, const std::string& sText) {
    std::ofstream(m_dir / sName) << sText;
    return "$GAME_DATA/" + sName;
  }
  // Collision meshes stand for a 1 m box each, so the placed bodies can be checked.
  static void useBoxMeshes(terrain::StaticAssetPhysics& physics) {
    // The path is ignored, so names such as a.mesh need no file behind them. Each call hands a new
    // shape to the caller, and btBoxShape takes half extents, hence 0.5 for a 1 m side.
    physics.m_fnLoadCollisionShape = [](const std::string&) {
      return std::unique_ptr<btCollisionShape>(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
    };
  }

  // Members are built in this order and destroyed in reverse: the directory outlives the rest, and
  // the log capture already exists when the material manager is built.
  TempDir m_dir;
  DirectoryManager m_directories;
  LogCapture m_log{LogCapture::Asserts::Apart};
  MaterialIdManager m_materials{"$GAME_DATA/none.json"};
};

TEST_F(StaticAssetSetsTest, PhysicsReadsUuidsSlopesAndMaterials) {
  // uFlags and iMaterial are checked only when bLoaded is true, and fMass only when a material is
  // expected as well.
  struct Case {
    const char* szName;
    std::string sUuid;
    const char* szExtra;
    bool bLoaded;
    uint8_t uFlags;
    int32_t iMaterial; // -1: no material
    float fMass;
  };
  std::string sUpper = kRock;
  // toupper is undefined for negative values other than EOF, so each char goes through unsigned
  // char first.
  for (char& ch : sUpper)
    ch = char(std::toupper(static_cast<unsigned char>(ch)));
  std::string sMisplaced = kRock;
  // Index 8 holds the first hyphen, so "0b5d3c3e-2f7a" becomes "0b5d3c3e2-f7a". The length stays
  // 36, and a check of length alone would let it through.
  std::swap(sMisplaced[8], sMisplaced[9]); // same length, hyphen one place late
  // "skew" gives flag 1, "rotate" 2, and an unrecognised spelling 0. A physics object with a
  // missing or unknown material falls back to Default, id 1, and a missing mass reads as 0.
  // Without a physics object there is no material at all.
  const Case arrCases[] = {
      {"lower case", kRock, R"("slope": "skew", "physics": {"material": "Rock", "mass": 3})", true, 1, 10,
       3.0f},
      {"upper case", sUpper, R"("slope": "rotate", "physics": {"material": "Rock"})", true, 2, 10, 0.0f},
      {"misplaced hyphen", sMisplaced, R"("slope": "skew")", false, 0, -1, 0.0f},
      {"slope case matters", kRock, R"("slope": "Skew", "physics": {"mass": 2})", true, 0, 1, 2.0f},
      {"unknown material", kRock, R"("physics": {"material": "Cheese"})", true, 0, 1, 0.0f},
      {"no physics", kRock, R"("col": "rock.mesh")", true, 0, -1, 0.0f},
      {"physics not an object", kRock, R"("physics": 5)", true, 0, -1, 0.0f},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const std::string sSet =
        write("set.json", R"({"assetListRenderable": [{"uuid": ")" + c.sUuid + "\", " + c.szExtra + "}]}");
    terrain::StaticAssetPhysics physics;
    useBoxMeshes(physics);
    physics.loadAssetSet(sSet);
    // The lookup uses the lower-case uuid in each case, so the upper-case one must parse to the
    // same value to be found.
    const terrain::AssetPhysics::Asset* pAsset = physics.findAsset(Uuid::fromString(kRock));
    ASSERT_EQ(pAsset != nullptr, c.bLoaded);
    if (!c.bLoaded) {
      EXPECT_TRUE(m_log.contains("Invalid Asset UUID {" + c.sUuid + "}"));
      continue;
    }
    EXPECT_EQ(pAsset->m_uFlags, c.uFlags);
    ASSERT_EQ(pAsset->m_pMaterial != nullptr, c.iMaterial >= 0);
    if (c.iMaterial >= 0) {
      EXPECT_EQ(pAsset->m_pMaterial->m_iMaterialId, c.iMaterial);
      EXPECT_EQ(pAsset->m_pMaterial->m_fMass, c.fMass);
    }
    // The proxies outlive the loop's physics object and keep the first material they get for a
    // uuid. Since the cases share one uuid, they are cleared here so that the next case starts
    // without the last one's proxy.
    m_materials.m_mapAssetProxies.clear();
  }
  // A collision mesh without a material loads, with its warning.
  EXPECT_TRUE(m_log.warned("} has a collision object but does not define effect material."));
}

TEST_F(StaticAssetSetsTest, LaterDefinitionsWinButTheProxyKeepsTheFirstMaterial) {
  const std::string sFirst =
      write("first.json", std::string(R"({"assetListRenderable": [{"uuid": ")") + kRock +
                              R"(", "col": "a.mesh", "slope": "skew", "renderable": {"lodList": []},
                               "physics": {"material": "Rock", "mass": 5}}]})");
  // Here assetListRenderable is an object with named members instead of an array; both forms have
  // to load.
  const std::string sSecond =
      write("second.json", std::string(R"({"assetListRenderable": {"one": {"uuid": ")") + kRock +
                               R"(", "col": "b.mesh", "renderable": {"lodList": [{"mesh": "b"}]},
                                "physics": {"material": "Default", "mass": 1}}}})");
  const std::string sList = write("list.json", R"({"assetSetList": [{"assetSet": ")" + sFirst +
                                                   R"("}, {"assetSet": ")" + sSecond + R"("}]})");
  terrain::StaticAssetPhysics physics;
  useBoxMeshes(physics);
  physics.loadAssetSetList(sList);
  const Uuid rock = Uuid::fromString(kRock);
  const terrain::AssetPhysics::Asset* pAsset = physics.findAsset(rock);
  ASSERT_NE(pAsset, nullptr);
  EXPECT_EQ(pAsset->m_uFlags, 0); // the second definition has no slope
  // The asset itself takes the second material, Default with id 1, while the proxy checked below
  // stays at Rock, id 10 and mass 5.
  EXPECT_EQ(pAsset->m_pMaterial->m_iMaterialId, 1);
  EXPECT_EQ(m_log.count("Conflicting uuid {" + rock.toString() + "}. Collision object overwritten."), 1u);

  const auto pProxy = m_materials.findAssetMaterial(rock);
  ASSERT_NE(pProxy, nullptr);
  EXPECT_EQ(pProxy->m_iMaterialId, 10);
  EXPECT_EQ(pProxy->m_fMass, 5.0f);

  // Every body of a placed asset points to the shared proxy.
  auto pInstance = physics.createBodies(rock, btVector3(3, 4, 5), btQuaternion::getIdentity(),
                                        btVector3(1, 1, 1), btVector3(0, 0, 1));
  ASSERT_NE(pInstance, nullptr);
  EXPECT_EQ(pInstance->m_pDynamicsObject->getUserPointer(), pProxy.get());
  EXPECT_EQ(pInstance->m_pTickRaycastObject->getUserPointer(), pProxy.get());
  EXPECT_EQ(pInstance->m_pInterpolatedRaycastObject->getUserPointer(), pProxy.get());
  // Neither file defines kTree, so placing it yields null instead of an instance.
  EXPECT_EQ(physics.createBodies(Uuid::fromString(kTree), btVector3(0, 0, 0), btQuaternion::getIdentity(),
                                 btVector3(1, 1, 1), btVector3(0, 0, 1)),
            nullptr);

  terrain::StaticAssetRendering rendering;
  rendering.loadAssetSetList(sList);
  const terrain::AssetRendering::Asset* pVisual = rendering.findAsset(rock);
  ASSERT_NE(pVisual, nullptr);
  // The first definition has an empty lodList and the second one entry, so a count of 0 would mean
  // the first had stayed.
  ASSERT_EQ(pVisual->m_pRenderable->m_vecLods.size(), 1u); // the later renderable is drawn
  EXPECT_EQ(pVisual->m_uFlags, 0);
  EXPECT_TRUE(pVisual->m_pRenderable->m_bAsset);
}

TEST_F(StaticAssetSetsTest, MalformedFilesAreRefusedAndTheOthersStillLoad) {
  const std::string sGood =
      write("good.json", std::string(R"({"assetListRenderable": [{"uuid": ")") + kTree +
                             R"(", "name": "Tree", "renderable": {"lodList": []}, "slope": "rotate"}]})");
  const std::string sBroken = write("broken.json", R"({"assetListRenderable": [{"uuid": )");
  // The good set comes after three entries that fail, so it is found only if loading goes on past
  // each of them.
  const std::string sList = write(
      "list.json", R"({"assetSetList": [{"assetSet": ")" + sBroken +
                       R"("}, {"nothing": 1}, {"assetSet": "$GAME_DATA/missing.json"}, {"assetSet": ")" +
                       sGood + R"("}, {"assetSet": "$GAME_DATA/../../etc/passwd"}]})");
  terrain::StaticAssetPhysics physics;
  physics.loadAssetSetList(sList);
  terrain::StaticAssetRendering rendering;
  rendering.loadAssetSetList(sList);
  // Physics keeps an entry even though this asset has neither a collision mesh nor a physics
  // object.
  EXPECT_NE(physics.findAsset(Uuid::fromString(kTree)), nullptr);
  const terrain::AssetRendering::Asset* pVisual = rendering.findAsset(Uuid::fromString(kTree));
  ASSERT_NE(pVisual, nullptr);
  EXPECT_EQ(pVisual->m_uFlags, 2);
  EXPECT_EQ(pVisual->m_pRenderable->m_sName, "Tree");
  // The empty path comes from the entry without an assetSet key. The physics and the rendering
  // each read the whole list, which makes two messages per path.
  for (const std::string& sPath : {sBroken, std::string(), std::string("$GAME_DATA/missing.json")})
    EXPECT_EQ(m_log.count("Failed to parse '" + sPath + "':"), 2u) << sPath; // once per owner
  EXPECT_TRUE(m_log.contains("Refusing to read outside the data roots"));
  // A list that is not JSON at all loads nothing and says so.
  terrain::StaticAssetPhysics other;
  other.loadAssetSetList(write("notjson.json", "assetSetList"));
  EXPECT_EQ(other.getAssetCount(), 0u);
}

TEST_F(StaticAssetSetsTest, AssetsWithoutARenderableAreDropped) {
  // A missing renderable and one that is not an object, here the number 7, are treated alike.
  const std::string sSet = write("set.json", std::string(R"({"assetListRenderable": [{"uuid": ")") + kRock +
                                                 R"("}, {"uuid": ")" + kTree + R"(", "renderable": 7}]})");
  terrain::StaticAssetRendering rendering;
  rendering.loadAssetSet(sSet);
  EXPECT_EQ(rendering.getAssetCount(), 0u);
  EXPECT_TRUE(m_log.contains(std::string("No renderable found for terrain asset {") + kRock + "}"));
  EXPECT_TRUE(m_log.contains(std::string("No renderable found for terrain asset {") + kTree + "}"));

  const std::string sHarvestables = write(
      "harvest.json",
      std::string(R"({"harvestableList": [{"uuid": ")") + kRock + R"(", "name": "Bush"}, {"uuid": ")" +
          kTree +
          R"(", "name": "Pine", "renderable": {"lodList": [{"mesh": "$GAME_DATA/Mesh/pine.mesh", "subMeshList": [{}]}]}}]})");
  // In a harvestable list the path of each set stands under "name", not "assetSet".
  const std::string sHarvestList =
      write("harvestlist.json", R"({"harvestableSetList": [{"name": ")" + sHarvestables +
                                    R"("}, {"name": "$GAME_DATA/../outside.json"}]})");
  rendering.loadSetList(sHarvestList, false);
  EXPECT_TRUE(m_log.contains("No renderable found for harvestable asset with name 'Bush'"));
  // The count was 0 after the first set, so this entry can only come from the harvestable list,
  // and Bush being dropped did not stop Pine.
  const terrain::AssetRendering::Asset* pPine = rendering.findAsset(Uuid::fromString(kTree));
  ASSERT_NE(pPine, nullptr);
  // Pine names no colour and its only submesh is empty, so both values checked here are filled in
  // by the loader.
  EXPECT_EQ(pPine->m_pRenderable->m_sDefaultColorName, "default");
  EXPECT_EQ(pPine->m_pRenderable->m_vecLods[0].m_vecSubMeshes.at(0).m_custom["color"].asString(), "default");
  EXPECT_FALSE(m_log.contains("outside.json")); // ignored without a word
}

} // namespace

} // namespace static_asset_sets_test
