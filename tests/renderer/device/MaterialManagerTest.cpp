// Material passes, list files and material creation: permutations and queue masks per pass and
// category, define sets, pose streams, vertex-input variants, strides, transfer defines and the
// pipeline slots, and the refusal of faulty lists.
#include "Resources/MaterialManager.h"
#include "DeviceFixture.h"
#include "core/RigworkException.h"
#include "core/io/DirectoryManager.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace material_manager_test {

namespace {

// Loads small JSON lists through the device's MaterialManager and inspects the materials and
// pipelines that come out. A list goes to a temporary path, is read with a category and a shader,
// and its entries are then looked up by category and name. Shader sources come from the directory
// named by RIGWORK_TEST_DATA, while the cache lies in the temporary directory, so runs do not
// share it. The manager belongs to m_pResources, so it is valid only between SetUp and TearDown.
class MaterialManagerTest : public DeviceTest {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    // Both path keys are registered before the device and the shader scan, so that paths with
    // $GAME_DATA and $CACHE_DATA resolve from then on.
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    DeviceTest::SetUp();
    m_pMaterials = m_pResources->getMaterialManager();
    ASSERT_EQ(rend::ShaderCompiler::scanShaderFiles(*m_pDevice), 0);
  }
  void TearDown() override {
    // Shader compiles may still be running when a test ends. They are waited for before the
    // materials are cleared and the device goes.
    rend::ShaderCompiler::waitForShaders(*m_pDevice);
    m_pMaterials->clearMaterials();
    DeviceTest::TearDown();
  }

  void loadList(uint32_t eCategory, const std::string& sJson, const char* pShader, uint32_t uMode = 0,
                std::vector<std::string> vecExtra = {}) {
    const std::string sPath = (m_dir / "list.json").string();
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // manager reads it. The next call overwrites the same path.
    std::ofstream(sPath) << sJson;
    m_pMaterials->loadMaterialList(eCategory, sPath, std::string("$GAME_DATA/Shaders/hlsl/") + pShader, uMode,
                                   false, vecExtra);
  }

  static bool has(const Pipeline* pPipeline, const char* pDefine) {
    const auto& vec = pPipeline->desc.vecDefines;
    return std::find(vec.begin(), vec.end(), pDefine) != vec.end();
  }

  // Constructed with the fixture, so it exists before SetUp() calls the static addKey().
  DirectoryManager m_directories;
  TempDir m_dir;
  MaterialManager* m_pMaterials = nullptr;
};

TEST_F(MaterialManagerTest, PassesGivePermutationsMasksAndDefinesPerCategory) {
  // The permutations are compared as a vector, so their order counts too. A null pDefine means
  // that the define set is not checked.
  struct Case {
    const char* pPass;
    uint32_t eCategory;
    std::vector<uint32_t> vecPermutations;
    uint64_t uMask;
    const char* pDefine;
  };
  // Parts and Blocks add a group of six queue bits to the mask. GBUFFER for Parts is the 0x402 of
  // Characters plus 0x1554000000, bits 26 to 36 in steps of two. ALPHA and GLASS use the bits
  // between those, 0x2AA8000000, which are 27 to 37 in steps of two.
  const Case arrCases[] = {
      {"GBUFFER", MaterialCategory_Asset, {1, 0}, 0x822, nullptr},
      {"GBUFFER", MaterialCategory_Characters, {1, 0, 4}, 0x402, nullptr},
      {"GBUFFER", MaterialCategory_Parts, {1, 0, 4, 3}, 0x1554000402ull, nullptr},
      {"ALPHA", MaterialCategory_Blocks, {1, 0, 4, 3}, 0x2AA8004002ull, "PS_ALPHA_CUTOFF"},
      {"GLASS", MaterialCategory_Characters, {5, 6, 0}, 0x80000, nullptr},
      {"GLASS", MaterialCategory_Parts, {5, 6, 0, 3}, 0x80000ull | 0x2AA8000000ull, nullptr},
      {"TRANSPARENT", MaterialCategory_Billboards, {2}, 0x14000000018ull, nullptr},
      {"HOLOGRAM", MaterialCategory_Parts, {2}, 0x2000000, "PS_EFFECT_PARAMS"},
      {"EDITOR_GRID", MaterialCategory_Asset, {9}, 0x8000000000ull, "VS_GRID_COLOR"},
  };
  for (const Case& c : arrCases) {
    std::vector<uint32_t> vecPermutations;
    MaterialDefineSet defines;
    uint64_t uMask = 0;
    // The pass goes in both as a hash and as text. The hash covers the characters without the
    // terminating zero, so the lengths 7 and 4 written out below must match their strings.
    EXPECT_TRUE(m_pMaterials->getPassPermutations("M", c.eCategory,
                                                  XXH3_64bits(c.pPass, std::strlen(c.pPass)), c.pPass,
                                                  vecPermutations, defines, uMask))
        << c.pPass;
    EXPECT_EQ(vecPermutations, c.vecPermutations) << c.pPass << " " << c.eCategory;
    EXPECT_EQ(uMask, c.uMask) << c.pPass << " " << c.eCategory;
    if (c.pDefine) {
      EXPECT_TRUE(defines.contains(c.pDefine)) << c.pPass;
    }
  }
  std::vector<uint32_t> vecPermutations;
  MaterialDefineSet defines;
  uint64_t uMask = 0;
  // GBUFFER is a known pass but not one for Lines: this case is refused with a log line naming the
  // material and the pass.
  EXPECT_FALSE(m_pMaterials->getPassPermutations("Wire", MaterialCategory_Lines, XXH3_64bits("GBUFFER", 7),
                                                 "GBUFFER", vecPermutations, defines, uMask));
  EXPECT_TRUE(m_log.contains("Error:' material 'Wire' specifies invalid pass 'GBUFFER'"));
  AssertCapture asserts;
  // An unknown pass name asserts, leaves the permutations and the mask empty, which asserts twice
  // more, and ends in a log error and false.
  EXPECT_FALSE(m_pMaterials->getPassPermutations("Odd", MaterialCategory_Parts, XXH3_64bits("NOPE", 4),
                                                 "NOPE", vecPermutations, defines, uMask));
  EXPECT_TRUE(asserts.saw("false && \"Unimplemented!\""));
  EXPECT_TRUE(asserts.saw("out_vecPermutations.size()"));
  EXPECT_TRUE(asserts.saw("out_uRenderQueueMask != 0"));
  EXPECT_TRUE(m_log.contains("Error:' material 'Odd' has no permutations or render queues!"));
  // A permutation without a define gives an empty string and a log line, not a failure.
  EXPECT_EQ(getPermutationDefine(11), "");
  EXPECT_TRUE(m_log.contains("Unknown perumations has no shader define string"));
}

TEST_F(MaterialManagerTest, ListEntriesBecomeMaterialsWithTheirVariantsAndPipelines) {
  // Plain repeats a define, Quiet turns shadows off, Posed skips pose 1 and Glass names its pass.
  // The three without a pass get the G-buffer one.
  loadList(MaterialCategory_Parts, R"({
    "Plain": { "defines": [ "PS_DIF_TEX", "PS_DIF_TEX" ] },
    "Quiet": { "shadows": false },
    "Posed": { "defines": [ "VS_POSE_0_ANIM", "VS_POSE_2_ANIM" ] },
    "Glass": { "pass": "GLASS" }
  })",
           "main_part.glsl");
  EXPECT_FALSE(m_pMaterials->hasError());
  const Material* pPlain = m_pMaterials->getMaterial(MaterialCategory_Parts, "Plain");
  ASSERT_NE(pPlain, nullptr);
  EXPECT_EQ(pPlain->uFlags & 1u, 1u);
  EXPECT_EQ(pPlain->uSemantic, 0x1043u);
  EXPECT_EQ(pPlain->uVertexStride, 8u + 4u + 8u);
  EXPECT_EQ(pPlain->uInstanceStride, 24u); // the packed part instance
  // 16 variants: the base and 15 others, each found only by its seeded key.
  size_t uPlain = 0;
  // Variant names start with the base name, so a prefix match counts the base and its variants.
  // The comparison adds 0 or 1.
  for (const auto& pMaterial : m_pMaterials->getMaterials())
    uPlain += pMaterial->sName.rfind("Plain", 0) == 0;
  EXPECT_EQ(uPlain, 16u);
  // 0x1047 is Plain's own mask 0x1043 with bit 0x4 added, and that bit costs 4 more bytes per
  // vertex. The variant's name is the base name followed by the mask in decimal, 4167. Flag bit 0
  // is set on the base and clear here.
  const Material* pUv1 = m_pMaterials->getMaterialVariant(MaterialCategory_Parts, "Plain", 0x1047);
  ASSERT_NE(pUv1, nullptr);
  EXPECT_EQ(pUv1->sName, "Plain4167");
  EXPECT_EQ(pUv1->uFlags & 1u, 0u);
  EXPECT_EQ(pUv1->uVertexStride, pPlain->uVertexStride + 4u);
  // The depth permutation has no pixel stage without alpha cutoff; the G-buffer one transfers.
  const Pipeline* pDepth = pPlain->arrPipelines[materialPipelineIndex(ShaderPermutation_Depth, 0, 0)];
  ASSERT_NE(pDepth, nullptr);
  EXPECT_TRUE(pDepth->desc.sPixelShader.empty());
  // The last two indices are a level from 0 to 3 and a quality slot from 0 to 2. Neither is 0
  // here, which shows that the other slots are filled as well.
  const Pipeline* pGBuffer = pPlain->arrPipelines[materialPipelineIndex(ShaderPermutation_GBuffer, 2, 1)];
  EXPECT_TRUE(has(pGBuffer, "TRANSFER_UV0") && has(pGBuffer, "TRANSFER_NORMAL") &&
              has(pGBuffer, "TRANSFER_COLOR"));
  EXPECT_FALSE(has(pGBuffer, "TRANSFER_DITHER"));
  // PS_DIF_TEX stands twice in the list but reaches the pipeline once.
  EXPECT_EQ(std::count(pGBuffer->desc.vecDefines.begin(), pGBuffer->desc.vecDefines.end(), "PS_DIF_TEX"), 1);
  // Visualisation keeps a low-quality pipeline in its low slot.
  const Pipeline* pVisLow =
      pPlain->arrPipelines[materialPipelineIndex(ShaderPermutation_Visualization, 0, 0)];
  const Pipeline* pVisHigh =
      pPlain->arrPipelines[materialPipelineIndex(ShaderPermutation_Visualization, 0, 2)];
  EXPECT_TRUE(has(pVisLow, "PS_SHADER_QUALITY_LOW"));
  EXPECT_FALSE(has(pVisHigh, "PS_SHADER_QUALITY_LOW"));

  // This is the G-buffer mask for Parts, 0x1554000402, without bit 0x2: turning shadows off
  // removes that queue.
  EXPECT_EQ(m_pMaterials->getMaterial(MaterialCategory_Parts, "Quiet")->uRenderQueueMask, 0x1554000400ull);
  const Material* pPosed = m_pMaterials->getMaterial(MaterialCategory_Parts, "Posed");
  // Poses count from 0 up to the first gap. With 0 and 2 given, pose 1 is missing, so the count is
  // 1, the define for pose 2 is dropped, and the stride grows by 16 bytes for the one pose left.
  EXPECT_EQ(pPosed->uPoseCount, 1u);
  EXPECT_FALSE(
      has(pPosed->arrPipelines[materialPipelineIndex(ShaderPermutation_GBuffer, 0, 0)], "VS_POSE_2_ANIM"));
  EXPECT_EQ(pPosed->uVertexStride, pPlain->uVertexStride + 16u);

  // Glass final: one pipeline per reflection level, the same in its three quality slots.
  const Material* pGlass = m_pMaterials->getMaterial(MaterialCategory_Parts, "Glass");
  // Pointers are collected in a set, so two levels sharing a pipeline would bring the size below
  // 4.
  std::set<const Pipeline*> setFinal;
  for (uint32_t r = 0; r < 4; ++r) {
    const Pipeline* p = pGlass->arrPipelines[materialPipelineIndex(ShaderPermutation_GlassFinal, r, 0)];
    EXPECT_EQ(p, pGlass->arrPipelines[materialPipelineIndex(ShaderPermutation_GlassFinal, r, 2)]);
    setFinal.insert(p);
  }
  EXPECT_EQ(setFinal.size(), 4u);
  // Names come back sorted, not in list order, and without variants: Plain appears once although
  // it has 16 materials.
  EXPECT_EQ(m_pMaterials->getMaterialNames(MaterialCategory_Parts),
            (std::vector<std::string>{"Glass", "Plain", "Posed", "Quiet"}));
}

TEST_F(MaterialManagerTest, CategoriesShapeLayoutsStridesAndExtraPermutations) {
  loadList(MaterialCategory_Blocks, R"({ "Stone": {} })", "main_block.glsl");
  const Material* pBlock = m_pMaterials->getMaterial(MaterialCategory_Blocks, "Stone");
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(pBlock->uVertexStride, 12u);
  EXPECT_EQ(pBlock->uInstanceStride, 0u);
  EXPECT_EQ(pBlock->uSemantic, 0u);
  // Lines refuse the G-buffer pass, so the entry names another. There is no vertex stream, and the
  // 28 instance bytes equal the size of one LineBatch record.
  loadList(MaterialCategory_Lines, R"({ "Line": { "pass": "TRANSPARENT" } })", "main_line.glsl");
  const Material* pLine = m_pMaterials->getMaterial(MaterialCategory_Lines, "Line");
  EXPECT_EQ(pLine->uVertexStride, 0u);
  EXPECT_EQ(pLine->uInstanceStride, 28u);
  loadList(MaterialCategory_Asset, R"({ "Rock": {}, "Wall": { "pass": "OCCLUDER" } })", "main_asset.glsl");
  const Material* pRock = m_pMaterials->getMaterial(MaterialCategory_Asset, "Rock");
  EXPECT_NE(pRock->arrPipelines[materialPipelineIndex(ShaderPermutation_Wireframe, 0, 0)], nullptr);
  EXPECT_TRUE(
      has(pRock->arrPipelines[materialPipelineIndex(ShaderPermutation_GBuffer, 0, 0)], "TRANSFER_DITHER"));
  const Material* pWall = m_pMaterials->getMaterial(MaterialCategory_Asset, "Wall");
  // An occluder gets no impostor pipeline but keeps the wireframe one.
  EXPECT_EQ(pWall->arrPipelines[materialPipelineIndex(ShaderPermutation_Impostor, 0, 0)], nullptr);
  EXPECT_NE(pWall->arrPipelines[materialPipelineIndex(ShaderPermutation_Wireframe, 0, 0)], nullptr);
  loadList(MaterialCategory_Characters,
           R"({ "Body": { "defines": [ "VS_SKEL_ANIM", "PS_MATERIAL_SKIN" ] } })", "main_character.glsl", 3);
  const Material* pBody = m_pMaterials->getMaterial(MaterialCategory_Characters, "Body");
  // This is 0x1043 plus bit 0x100, which goes with VS_SKEL_ANIM. Shell below asks for the same
  // define and must end without the bit.
  EXPECT_EQ(pBody->uSemantic, 0x1143u);
  EXPECT_NE(pBody->arrPipelines[materialPipelineIndex(ShaderPermutation_CharacterIcon, 0, 0)], nullptr);
  const Pipeline* pLow = pBody->arrPipelines[materialPipelineIndex(ShaderPermutation_GBuffer, 0, 0)];
  // Quality slots 0 and 1 share one low-quality pipeline, so only slot 2 is built without the low
  // define.
  EXPECT_EQ(pLow, pBody->arrPipelines[materialPipelineIndex(ShaderPermutation_GBuffer, 0, 1)]);
  EXPECT_TRUE(has(pLow, "PS_SHADER_QUALITY_LOW"));
  EXPECT_FALSE(has(pBody->arrPipelines[materialPipelineIndex(ShaderPermutation_GBuffer, 0, 2)],
                   "PS_SHADER_QUALITY_LOW"));
  // The full-transform read drops skinning before the mask is made.
  loadList(MaterialCategory_PartsFulltransform, R"({ "Shell": { "defines": [ "VS_SKEL_ANIM" ] } })",
           "main_part.glsl", 0, {"VS_FULL_TRANSFORM"});
  EXPECT_EQ(m_pMaterials->getMaterial(MaterialCategory_PartsFulltransform, "Shell")->uSemantic, 0x1043u);
  EXPECT_FALSE(m_pMaterials->hasError());
  EXPECT_EQ(getMaterialCategoryForPath("$GAME_DATA/Characters/preview.rend"), MaterialCategory_Parts);
  // The match is case-sensitive: "Slants" with a capital S misses and gives Parts, while "slants"
  // gives Slants.
  EXPECT_EQ(getMaterialCategoryForPath("$GAME_DATA/Objects/Slants/a.rend"), MaterialCategory_Parts);
  EXPECT_EQ(getMaterialCategoryForPath("$GAME_DATA/Objects/slants/a.rend"), MaterialCategory_Slants);
  EXPECT_EQ(getMaterialCategoryForPath("$GAME_DATA/Effects/Terrain/a.rend"),
            MaterialCategory_PartsFulltransform);
}

TEST_F(MaterialManagerTest, AFaultyListStopsThatListAndEndsStartUpAfterEverythingElse) {
  // A comes before the faulty B and survives. Loading stops at B, so C, although valid, is never
  // made.
  loadList(MaterialCategory_Parts, R"({ "A": {}, "B": { "pass": "NOPE" }, "C": {} })", "main_part.glsl");
  EXPECT_TRUE(m_pMaterials->hasError());
  EXPECT_NE(m_pMaterials->getMaterial(MaterialCategory_Parts, "A"), nullptr);
  EXPECT_EQ(m_pMaterials->getMaterial(MaterialCategory_Parts, "C"), nullptr);
  // Valid JSON is not enough: the root must be an object, and an array is refused with a log line.
  loadList(MaterialCategory_Parts, "[ 1, 2 ]", "main_part.glsl");
  EXPECT_TRUE(m_log.contains("root is not object !"));
  // Clearing removes the materials but not the recorded error, so registerShaders() still throws.
  // It also means that the Default material found at the end must come from registerShaders().
  m_pMaterials->clearMaterials();
  try {
    m_pMaterials->registerShaders(0);
    // Reached only when nothing was thrown. FAIL() then leaves the test, so the checks below run
    // only after the exception.
    FAIL() << "no exception";
  } catch (const RigworkException& e) {
    EXPECT_STREQ(e.what(), "Material manager encountered errors");
  }
  EXPECT_TRUE(m_log.contains("Material manager encountered errors, shutting down"));
  // The other lists and the fixed programs were registered first.
  EXPECT_NE(m_pMaterials->m_pSkyPipeline, nullptr);
  EXPECT_NE(m_pMaterials->getMaterial(MaterialCategory_Parts, "Default"), nullptr);
}

} // namespace

} // namespace material_manager_test
