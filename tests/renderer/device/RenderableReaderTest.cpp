// The renderable reader over the game's material lists and meshes: a file's lods, sub-meshes,
// textures and buffers; the refusals and placeholders of broken files (each logged with its file
// and key); the parameter buffers the material features ask for; the animation lists.
#include "DeviceFixture.h"
#include "Resources/MaterialManager.h"
#include "Resources/TextureResource.h"
#include "core/io/DirectoryManager.h"
#include "renderer/RenderableUtil.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "support/TempDir.h"

#include <json/reader.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace renderable_reader_test {

namespace {

// Feeds small JSON files to RenderableUtil and checks the renderable, the log lines and the GPU
// buffers that come out. SetUp maps three path keys, starts the device, loads two material lists
// and waits for their shaders, since the tests name materials from those lists. load writes the
// JSON under one fixed name and reads it back through its key, which is why the expected log lines
// speak of $TEST_DATA/r.rend. The box test parses its JSON in memory instead and compares two ways
// of getting the bounds.
class RenderableReaderTest : public DeviceTest {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // The game's data is found through this environment variable; without it the fixture stops
    // here.
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    // Files the tests write themselves are reached through this key: $TEST_DATA/r.rend is r.rend
    // in m_dir.
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    DeviceTest::SetUp();
    m_pMaterials = m_pResources->getMaterialManager();
    ASSERT_EQ(rend::ShaderCompiler::scanShaderFiles(*m_pDevice), 0);
    m_pMaterials->loadMaterialList(MaterialCategory_Asset, "$GAME_DATA/Render/Materials/asset_materials.json",
                                   "$GAME_DATA/Shaders/hlsl/main_asset.glsl", 0, false, {});
    // A material whose features ask for the translucency and light-cone parameters.
    std::ofstream((m_dir / "features.json").string())
        << R"({"Thin": {"defines": ["PS_DIF_TEX", "PS_MATERIAL_TRANSLUCENT", "LIGHT_CONE"]}})";
    m_pMaterials->loadMaterialList(MaterialCategory_Asset, "$TEST_DATA/features.json",
                                   "$GAME_DATA/Shaders/hlsl/main_asset.glsl", 0, false, {});
    // One wait serves both lists, so it comes after the second load. A throw becomes a test
    // failure that carries the captured log.
    try {
      rend::ShaderCompiler::waitForShaders(*m_pDevice);
    } catch (const std::exception& e) {
      FAIL() << e.what() << "\n" << m_log.all();
    }
    ASSERT_FALSE(m_pMaterials->hasError());
  }
  void TearDown() override {
    m_pMaterials->clearMaterials();
    DeviceTest::TearDown();
  }

  std::string write(const std::string& sName, const std::string& sJson) {
    // The stream is a temporary that dies at the end of the statement, so the file is flushed and
    // closed before the returned path is opened.
    std::ofstream((m_dir / sName).string()) << sJson;
    return "$TEST_DATA/" + sName;
  }
  // A second call overwrites the first call's file. The result is empty when the reader refuses
  // the file as a whole.
  std::shared_ptr<rend::Renderable> load(const std::string& sJson) {
    return RenderableUtil::loadRenderable(write("r.rend", sJson),
                                          rend::RenderableLoadOptions{MaterialCategory_Asset});
  }
  std::vector<float> floatsOf(BufferResource* pBuffer) {
    const std::vector<uint8_t> vecBytes = readBuffer(pBuffer->getBuffer()->getBuffer());
    // Only whole floats are kept: a 16-byte buffer gives four.
    std::vector<float> vec(vecBytes.size() / 4);
    std::memcpy(vec.data(), vecBytes.data(), vec.size() * 4);
    return vec;
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  MaterialManager* m_pMaterials = nullptr;
};

TEST_F(RenderableReaderTest, AFileBecomesLodsOfSubMeshesOnTheMeshWithItsTextures) {
  const auto pRenderable = load(R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh", "minViewSize": 12,
      "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png",
                                                              "$GAME_DATA/Textures/error.tga"]}]}],
      "smallestVisibleSize": 4, "color": "ff000080"})");
  ASSERT_TRUE(pRenderable);
  const rend::Renderable& r = *pRenderable;
  EXPECT_EQ(r.m_sName, "$TEST_DATA/r.rend");
  ASSERT_EQ(r.m_vecLods.size(), 1u);
  ASSERT_EQ(r.m_vecLods[0].m_vecSubMeshes.size(), 1u);
  const rend::RenderableSubMesh& subMesh = r.m_vecLods[0].m_vecSubMeshes[0];
  // The expected variant is looked up with the sub-mesh's own semantic value, so this pins the
  // category and the name but not which semantic was chosen.
  EXPECT_EQ(subMesh.m_pMaterial, m_pMaterials->getMaterialVariant(MaterialCategory_Asset, "Default",
                                                                  subMesh.m_pMaterial->uSemantic));
  EXPECT_EQ(subMesh.m_sName, "#0");
  ASSERT_EQ(subMesh.m_vecTextures.size(), 4u) << "padded to four slots";
  EXPECT_NE(subMesh.m_vecTextures[0], nullptr);
  EXPECT_NE(subMesh.m_vecTextures[1], nullptr);
  // The file names two textures, so slot 2 is padding. Code that walks the list has to expect null
  // entries.
  EXPECT_EQ(subMesh.m_vecTextures[2], nullptr);
  EXPECT_NE(subMesh.m_pVertexBuffer, nullptr);
  EXPECT_NE(subMesh.m_uIndexCount, 0u);
  EXPECT_EQ(subMesh.m_bounds.m_uState, Aabb::Finite);
  EXPECT_GT(subMesh.m_fRadius, 0.0f);
  EXPECT_EQ(r.m_vecLodMinViewSize, std::vector<float>{12.0f});
  EXPECT_EQ(r.m_fSmallestVisibleSize, 4.0f);
  // The last pair of hex digits is alpha: 80 is 128, so about 0.502.
  EXPECT_NEAR(r.m_vColor.a, 128.0f / 255.0f, 1e-6f);
  // With a single sub-mesh the renderable's mask is that sub-mesh's mask without the visualization
  // bits, and its box further down is that sub-mesh's box.
  EXPECT_EQ(r.m_uPassMask, subMesh.m_uPassMask & ~rend::kVisualizationPassMask);
  EXPECT_EQ(subMesh.m_uPassMask & 0x20, 0u) << "not an occluder";
  EXPECT_EQ(RenderableUtil::getBounds(r), subMesh.m_bounds);
  EXPECT_TRUE(r.isValid());
}

// Read on the CPU, a renderable's box is the one its loaded lod 0 has: the parts its entries draw,
// by position or by material name, hidden ones left out (the rock's mesh has two parts, both of
// material "base", the second a moss decal reaching above the first).
TEST_F(RenderableReaderTest, TheBoxReadFromTheMeshFileIsTheLoadedRenderables) {
  const std::string sMesh = R"("mesh": "$GAME_DATA/Terrain/Assets/Mesh/rock_01.mesh")";
  const std::string sPart = R"({"material": "Default"})";
  const std::string sHidden = R"({"material": "Default", "hidden": true})";
  struct Case {
    const char* szName;
    std::string sLod;
  } arrCases[] = {
      {"both parts", sMesh + R"(, "subMeshList": [)" + sPart + "," + sPart + "]"},
      {"the first part", sMesh + R"(, "subMeshList": [)" + sPart + "]"},
      {"the second hidden", sMesh + R"(, "subMeshList": [)" + sPart + "," + sHidden + "]"},
      {"the first hidden", sMesh + R"(, "subMeshList": [)" + sHidden + "," + sPart + "]"},
      {"both by name", sMesh + R"(, "subMeshMap": {"base": )" + sPart + R"(, "none": )" + sPart + "}"},
  };
  // Boxes are kept in the order of arrCases and compared by position below, so a case inserted in
  // the middle shifts the indices.
  std::vector<Aabb> vecBoxes;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(R"({"lodList": [{)" + c.sLod + "}]}", root));
    const auto pLoaded = RenderableUtil::parseRenderable(root, {MaterialCategory_Asset}, c.szName);
    ASSERT_TRUE(pLoaded);
    const Aabb loaded = RenderableUtil::getBounds(*pLoaded);
    const Aabb read = RenderableUtil::readBounds(root);
    // Checked before the comparison, so that two boxes which both failed to be measured cannot
    // pass as a match.
    ASSERT_EQ(read.m_uState, Aabb::Finite);
    EXPECT_EQ(read, loaded);
    vecBoxes.push_back(read);
  }
  EXPECT_NE(vecBoxes[0], vecBoxes[1]) << "the decal reaches above the base";
  EXPECT_EQ(vecBoxes[1], vecBoxes[2]);
  // Case 3 draws the decal alone, so its box is neither that of both parts nor that of the base.
  EXPECT_NE(vecBoxes[3], vecBoxes[0]);
  EXPECT_NE(vecBoxes[3], vecBoxes[1]);
  // The name "base" fits both parts, and "none" fits no part and adds nothing, so the result is
  // the box of both.
  EXPECT_EQ(vecBoxes[4], vecBoxes[0]);
  // A string in place of an object is taken as the path of a renderable file, which is then
  // measured the same way.
  EXPECT_EQ(RenderableUtil::readBounds(Json::Value("$GAME_DATA/Terrain/Assets/rock_01.rend")), vecBoxes[0]);

  // What cannot be measured is an empty box, and says so.
  const std::pair<const char*, const char*> arrBroken[] = {
      {R"({"lodList": [{"mesh": "$TEST_DATA/missing.mesh", "subMeshList": [{}]}]})",
       "Failed to get bounds for mesh '$TEST_DATA/missing.mesh'"},
      {R"({"lodList": []})", "Failed to get bounds for renderable!"},
      {R"({"lodList": [{"mesh": "/etc/passwd"}]})", "Failed to get bounds for renderable!"},
  };
  for (const auto& [szJson, szLine] : arrBroken) {
    SCOPED_TRACE(szJson);
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(szJson, root));
    // The last two cases expect the same line, so a log kept from the second would let the third
    // pass without reporting anything.
    m_log.clear();
    EXPECT_EQ(RenderableUtil::readBounds(root).m_uState, Aabb::Empty);
    EXPECT_TRUE(m_log.contains(szLine)) << m_log.all();
  }
}

TEST_F(RenderableReaderTest, BrokenFilesAreLoggedWithTheirKeyAndStillDraw) {
  struct Case {
    const char* szName;
    std::string sJson;
    const char* szLine;
    // False when the whole file is refused and load returns an empty pointer. Smaller faults still
    // give a renderable, possibly one with no sub-meshes.
    bool bRenderable;
    size_t uSubMeshes;
    bool bDefault; // the sub-mesh is the placeholder
  };
  const std::string sCube = R"("mesh": "$GAME_DATA/Mesh/cube.mesh")";
  // The damage stays as local as it can. A bad root or bad syntax refuses the file, and an entry
  // that is no object is dropped. An unknown material or a bad texture list turns the sub-mesh
  // into the placeholder. A missing mesh is replaced by the cube while the material stays, and an
  // entry beyond the mesh's parts is dropped while the first one stays.
  const Case cases[] = {
      {"root not an object", "[1, 2]", "Renderable root was not an object for '$TEST_DATA/r.rend'", false, 0,
       false},
      {"not JSON", "{lodList", "Failed to parse '$TEST_DATA/r.rend'", false, 0, false},
      {"lod not an object", R"({"lodList": [3]})", " Invalid LOD: $TEST_DATA/r.rend:0", true, 0, false},
      {"unknown material", "{\"lodList\": [{" + sCube + R"(, "subMeshList": [{"material": "Nope"}]}]})",
       "Could not find material: 'Nope'. renderable: $TEST_DATA/r.rend:0:#0", true, 1, true},
      {"missing mesh",
       R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/none.mesh", "subMeshList": [{"material": "Default"}]}]})",
       "Could not load mesh '$GAME_DATA/Mesh/none.mesh' defaults to cube.mesh. renderable: "
       "'$TEST_DATA/r.rend:0'",
       true, 1, false},
      {"texture not a string",
       "{\"lodList\": [{" + sCube + R"(, "subMeshList": [{"material": "Default", "textureList": [5]}]}]})",
       " Invalid Texture in textureList. renderable: $TEST_DATA/r.rend:0:#0", true, 1, true},
      {"more entries than parts",
       "{\"lodList\": [{" + sCube +
           R"(, "subMeshList": [{"material": "Default"}, {"material": "Default"}]}]})",
       "Trying to access submesh: 1 but mesh: $GAME_DATA/Mesh/cube.mesh only has: 1 submeshes", true, 1,
       false},
      {"sub-mesh not an object", "{\"lodList\": [{" + sCube + R"(, "subMeshList": [7]}]})",
       " Invalid SubMesh(0). ($TEST_DATA/r.rend:0)", true, 0, false},
      {"too many textures",
       "{\"lodList\": [{" + sCube + R"(, "subMeshList": [{"material": "Default", "textureList": [)" +
           [] {
             std::string s;
             // 17 is one more than the limit of 16 that the expected line names.
             for (int i = 0; i < 17; ++i)
               s += std::string(i ? ", " : "") + "\"$GAME_DATA/Textures/white.png\"";
             return s;
           }() +
           "]}]}]}",
       "Too many textures in textureList (17, at most 16). renderable: $TEST_DATA/r.rend:0:#0", true, 1,
       true},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a line logged for an earlier file cannot satisfy this one.
    LogCapture log;
    const auto pRenderable = load(c.sJson);
    EXPECT_EQ(bool(pRenderable), c.bRenderable) << c.szName;
    EXPECT_TRUE(log.contains(c.szLine)) << c.szName << "\n" << log.all();
    if (!pRenderable) continue;
    size_t uSubMeshes = 0;
    for (const rend::RenderableLod& lod : pRenderable->m_vecLods)
      uSubMeshes += lod.m_vecSubMeshes.size();
    EXPECT_EQ(uSubMeshes, c.uSubMeshes) << c.szName;
    // The code below reads the first sub-mesh of the first lod, which does not exist for files
    // whose entries were dropped.
    if (uSubMeshes == 0) continue;
    const rend::RenderableSubMesh& subMesh = pRenderable->m_vecLods[0].m_vecSubMeshes[0];
    ASSERT_NE(subMesh.m_pMaterial, nullptr) << c.szName << ": a drawable stand-in";
    EXPECT_NE(subMesh.m_pVertexBuffer, nullptr) << c.szName;
    if (c.bDefault) {
      // rfind with position 0 can match only at the very start, so this is a prefix test.
      // "Default", the material the other cases use, begins with "Def" and would not pass.
      EXPECT_EQ(subMesh.m_pMaterial->sName.rfind("Dif", 0), 0u) << c.szName;
    }
  }
  LogCapture log;
  // A path has to begin with a key such as $TEST_DATA; a relative one is refused with its own log
  // line. The two loads after it also have to come back empty.
  EXPECT_FALSE(RenderableUtil::loadRenderable("relative/r.rend", rend::RenderableLoadOptions{}));
  EXPECT_TRUE(log.contains("File path is not valid! 'relative/r.rend'"));
  EXPECT_FALSE(RenderableUtil::loadRenderable("$GAME_DATA/../../etc/passwd", rend::RenderableLoadOptions{}));
  EXPECT_FALSE(RenderableUtil::loadRenderable("$TEST_DATA/missing.rend", rend::RenderableLoadOptions{}));
}

TEST_F(RenderableReaderTest, FeatureBuffersTakeTheCustomValuesOrTheirDefaults) {
  const auto pRenderable = load(R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh", "subMeshList": [
      {"material": "Thin", "custom": {"translucent": {"thickness": 0}, "shadow": false}},
      {"material": "Thin", "hidden": true}]}]})");
  ASSERT_TRUE(pRenderable);
  // The hidden entry makes no sub-mesh, so only the first entry is left, at index 0.
  ASSERT_EQ(pRenderable->m_vecLods[0].m_vecSubMeshes.size(), 1u);
  const rend::RenderableSubMesh& subMesh = pRenderable->m_vecLods[0].m_vecSubMeshes[0];
  // "shadow": false in the custom block clears the two lowest bits of the pass mask.
  EXPECT_EQ(subMesh.m_uPassMask & 3u, 0u) << "no shadow passes";
  ASSERT_EQ(subMesh.m_vecOwnedConstantBuffers.size(), 2u);
  EXPECT_EQ(subMesh.m_vecOwnedConstantBuffers[0]->getName(), "CB_TRANSLUCENT");
  const std::vector<float> vecTranslucent = floatsOf(subMesh.m_vecOwnedConstantBuffers[0]);
  // The file gives only a thickness, and even 0 leads to a finite first value, 10000. The other
  // values come without any entry in the file.
  EXPECT_EQ(vecTranslucent, (std::vector<float>{10000.0f, 0.15f, 0.1f, 0.0f}));
  EXPECT_EQ(subMesh.m_vecOwnedConstantBuffers[0]->m_uStageFlags, 2);
  EXPECT_EQ(subMesh.m_vecOwnedConstantBuffers[1]->getName(), "CB_LIGHT_CONE");
  const std::vector<float> vecCone = floatsOf(subMesh.m_vecOwnedConstantBuffers[1]);
  // The file says nothing about the light cone, so these are defaults. One sixth has no exact
  // float, hence the tolerance.
  EXPECT_NEAR(vecCone[0], 1.0f / 6.0f, 1e-6f);
  EXPECT_EQ(vecCone[2], 0.01f);
  EXPECT_EQ(vecCone[3], 0.2f);
  // The owned buffers go with the renderable.
  const size_t uBuffers = m_pResources->getBufferCount();
  // subMesh refers into the renderable and must not be read after this call. The count falls by
  // exactly the two owned buffers, so the cube's vertex and index buffers stay behind with the
  // mesh.
  pRenderable->destroy();
  EXPECT_EQ(m_pResources->getBufferCount(), uBuffers - 2);
}

TEST_F(RenderableReaderTest, AnimationListsKeepWhatLoadsAndLogWhatDoesNot) {
  LogCapture log;
  // Five entries, each failing for a different reason. The numbers in the log are positions in
  // this list, so the last one is animation 4 although none before it loaded.
  const auto pRenderable = load(R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
      "subMeshList": [{"material": "Default"}],
      "animationList": [
        {"file": "$GAME_DATA/Mesh/cube.mesh"},
        {"name": "open"},
        {"name": "rel", "file": "$GAME_DATA/Mesh/cube.mesh", "relative": true},
        {"name": "none", "file": "$GAME_DATA/Mesh/missing.dae"},
        {"name": "static", "file": "$GAME_DATA/Mesh/cube.mesh"}]}]})");
  ASSERT_TRUE(pRenderable);
  EXPECT_TRUE(log.contains("Animation 0 is missing 'name' field"));
  EXPECT_TRUE(log.contains("Animation 1 is missing 'file' field"));
  EXPECT_TRUE(log.contains(
      "Animation 2 file '$GAME_DATA/Mesh/cube.mesh' was marked as 'relative' but no relative ref "
      "was defined or failed. renderable: '$TEST_DATA/r.rend:0'"));
  EXPECT_TRUE(log.contains("Failed to load animation 3 'none' file '$GAME_DATA/Mesh/missing.dae' renderable: "
                           "'$TEST_DATA/r.rend:0'"));
  EXPECT_TRUE(
      log.contains("Animation 4 'static' file '$GAME_DATA/Mesh/cube.mesh' has no animations . renderable: "
                   "'$TEST_DATA/r.rend:0'"));
  EXPECT_TRUE(pRenderable->m_vecLods[0].m_vecAnimations.empty());
  EXPECT_EQ(pRenderable->m_vecLods[0].m_vecSubMeshes.size(), 1u) << "a failed animation never stops the lod";
}

} // namespace

} // namespace renderable_reader_test
