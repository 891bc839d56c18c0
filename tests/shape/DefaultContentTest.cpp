// The default content under data/ loads without a message and holds what a small vehicle needs.
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace default_content_test {

namespace {

// Loads the game, survival and challenge shape sets into one database and checks that what the
// definitions refer to exists: known physics materials, files on disk, and a block behind each
// slant. The fixture maps the three path keys to folders under the directory named by
// RIGWORK_TEST_DATA and skips the test where that variable is missing. dataFileExists repeats this
// mapping on its own, so a change to a root has to be made both in SetUp and there.
class DefaultContentTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_sData = szData;
    m_log.emplace();
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", m_sData + "/Data");
    DirectoryManager::addKey("$SURVIVAL_DATA", m_sData + "/Survival");
    DirectoryManager::addKey("$CHALLENGE_DATA", m_sData + "/ChallengeData");
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp; both members are then still empty and the resets
    // do nothing. The log capture goes last, so it is in place while the directory manager ends.
    m_pDirectories.reset();
    m_log.reset();
  }
  // A data path under one of the content roots names a file that is there.
  bool dataFileExists(const std::string& sPath) const {
    // The key counts only at the start of the path and carries its slash:
    // "$GAME_DATA/Mesh/cube.mesh" becomes m_sData + "/Data/" + "Mesh/cube.mesh". An empty path, or
    // one without a known key, gives false.
    for (const auto& [sKey, sRoot] : {std::pair<std::string, std::string>{"$GAME_DATA/", "/Data/"},
                                      {"$SURVIVAL_DATA/", "/Survival/"},
                                      {"$CHALLENGE_DATA/", "/ChallengeData/"}})
      if (sPath.rfind(sKey, 0) == 0)
        return std::filesystem::exists(m_sData + sRoot + sPath.substr(sKey.size()));
    return false;
  }

  std::string m_sData;
  std::optional<LogCapture> m_log;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(DefaultContentTest, GameAndSurvivalRootsLoadCleanly) {
  ShapeManager shapes;
  EXPECT_TRUE(shapes.loadGameShapeSets());
  EXPECT_TRUE(shapes.loadSurvivalShapeSets());
  EXPECT_TRUE(shapes.loadChallengeShapeSets());
  EXPECT_EQ(m_log->errorOrWarningCount(), 0u) << m_log->all();

  ASSERT_TRUE(shapes.m_rotationNameMap.count("Default"));
  ASSERT_TRUE(shapes.m_rotationNameMap.count("SquareBlock"));

  MaterialIdManager materials;
  std::set<int32_t> controllerTypes;
  std::set<std::string> blockMaterials;
  for (const auto& [uuid, def] : shapes.m_shapeMap) {
    controllerTypes.insert(def.m_eControllerType);
    // A name that the id file does not list gives 0, so this catches a misspelt material.
    EXPECT_NE(materials.getMaterialId(def.m_physicsMaterial), 0u)
        << def.m_name << " " << def.m_physicsMaterial;
    if (def.m_uFlags & ShapeFlag::Block) {
      blockMaterials.insert(def.m_physicsMaterial);
      EXPECT_TRUE(dataFileExists(def.m_blockTextures.m_sDif)) << def.m_blockTextures.m_sDif;
      EXPECT_TRUE(dataFileExists(def.m_blockTextures.m_sAsg)) << def.m_blockTextures.m_sAsg;
      EXPECT_TRUE(dataFileExists(def.m_blockTextures.m_sNor)) << def.m_blockTextures.m_sNor;
    } else if (def.m_uFlags & ShapeFlag::Slant) {
      // A slant block draws its slope from its own textures and its square faces as its block's.
      EXPECT_FALSE(def.m_slantData.m_vecNames.empty()) << def.m_name;
      for (const std::string& sTexture : def.m_slantData.m_vecNames)
        EXPECT_TRUE(dataFileExists(sTexture)) << def.m_name << " " << sTexture;
      EXPECT_TRUE(shapes.isBlock(def.m_slantData.m_blockUuid)) << def.m_name;
    } else {
      // A missing key or index reads as a null value, whose string is empty, so a part without a
      // mesh fails the check below instead of throwing. Only the first level of detail and its
      // first sub-mesh are looked at.
      const Json::Value& lod = def.m_renderable["lodList"][0];
      EXPECT_TRUE(dataFileExists(lod["mesh"].asString())) << def.m_name;
      for (const Json::Value& texture : lod["subMeshList"][0]["textureList"])
        EXPECT_TRUE(dataFileExists(texture.asString())) << def.m_name;
    }
  }
  EXPECT_GE(blockMaterials.size(), 4u);
  // Raising ControllerType_COUNT fails here until some default shape has the new type.
  for (int32_t i = 1; i < ControllerType_COUNT; ++i) {
    if (i != ControllerType_Reserved25) {
      EXPECT_TRUE(controllerTypes.count(i)) << "controller type " << i;
    }
  }
  for (const char* szPath :
       {"$GAME_DATA/Mesh/cube.mesh", "$GAME_DATA/Textures/error.tga", "$GAME_DATA/Textures/white.png",
        "$GAME_DATA/Textures/Materialtextures/normal_nor.tga",
        "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json"})
    EXPECT_TRUE(dataFileExists(szPath)) << szPath;
  EXPECT_NE(materials.getDefaultMaterialId(), 0u);
}

} // namespace

} // namespace default_content_test
