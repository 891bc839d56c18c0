// Every program of the shader registry compiles from our GLSL under data/, reflects the buffers
// and slots it names, is cached in its .sco file and starts warm from it.
#include "DeviceFixture.h"
#include "Resources/MaterialManager.h"
#include "core/RigworkException.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/VoxelTerrainRenderSystem.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "support/TempDir.h"

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace shader_registry_test {

namespace {

uint64_t nameHash(const char* pName) { return XXH3_64bits(pName, std::strlen(pName)); }

class ShaderRegistryTest : public DeviceTest {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_cache / "Cache").string()));
    DeviceTest::SetUp();
    m_pMaterials = m_pResources->getMaterialManager();
  }
  void TearDown() override {
    if (m_pMaterials) m_pMaterials->clearMaterials();
    DeviceTest::TearDown();
  }

  DirectoryManager m_directories;
  TempDir m_cache;
  MaterialManager* m_pMaterials = nullptr; // the resource manager's
};

TEST_F(ShaderRegistryTest, EveryProgramCompilesAndReflectsItsBuffersAndSlots) {
  int32_t iResult = -1;
  try {
    iResult = m_pMaterials->registerShaders(0);
  } catch (const std::exception& e) {
    std::string sErrors;
    for (const LogCapture::Line& line : m_log.lines())
      if ((line.uFlags & 0x80000000u) && sErrors.size() < 8000) sErrors += line.sText + "\n";
    FAIL() << e.what() << "\n" << sErrors;
  }
  ASSERT_EQ(iResult, 0);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 4000);
  EXPECT_TRUE(m_log.contains("Shaders ready: "));
  // The particle programs' 512 variants wait for a draw to ask; the first ask compiles that one
  // with its layout, and only that one.
  ASSERT_EQ(PipelineCache::getOnDemandCount(), 512u);
  const size_t uCompiled = PipelineCache::getProgramCount();
  ShaderDesc particle;
  particle.sPath = "$GAME_DATA/Shaders/hlsl/forward_particles.glsl";
  particle.sVertexShader = "mainVS";
  particle.sPixelShader = "mainPS";
  particle.vecDefines = {"FORWARD", "CUTOFF", "VS_TYPE_SPRITE", "PS_BLEND_ADD"};
  particle.vecInputElements = MaterialManager::particleLayout();
  const Pipeline* pParticle = PipelineCache::findPipeline(particle);
  ASSERT_NE(pParticle, nullptr);
  EXPECT_NE(pParticle->pProgram->m_pVertexShader, nullptr);
  EXPECT_NE(pParticle->pProgram->m_pPixelShader, nullptr);
  ASSERT_NE(pParticle->pLayout, nullptr);
  EXPECT_NE(pParticle->pLayout->m_pDxLayout, nullptr);
  EXPECT_EQ(PipelineCache::getOnDemandCount(), 511u);
  EXPECT_EQ(PipelineCache::getProgramCount(), uCompiled + 1);
  EXPECT_EQ(PipelineCache::findPipeline(particle), pParticle);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 4000);
  // Made ahead of the draws (as a game's load does): only the one still waiting is made, with its
  // shaders and layout, and its first look-up compiles nothing.
  const uint64_t uLookUpCompiles = PipelineCache::getLookUpCompileCount();
  ShaderDesc ahead = particle;
  ahead.vecDefines = {"FORWARD", "VS_AMBIENT_LIGHT", "NORMALS", "PS_ADDITIVE_BLEND"};
  ShaderDesc unknown = particle;
  unknown.vecDefines = {"FORWARD", "NOT_A_PARTICLE_DEFINE"};
  EXPECT_EQ(PipelineCache::makeOnDemand({particle, ahead, unknown}), 1u);
  EXPECT_EQ(PipelineCache::getOnDemandCount(), 510u);
  EXPECT_EQ(PipelineCache::getProgramCount(), uCompiled + 2);
  const size_t uPipelines = PipelineCache::getPipelineCount();
  const Pipeline* pAhead = PipelineCache::findPipeline(ahead);
  ASSERT_NE(pAhead, nullptr);
  EXPECT_NE(pAhead->pProgram->m_pVertexShader, nullptr);
  EXPECT_NE(pAhead->pProgram->m_pPixelShader, nullptr);
  ASSERT_NE(pAhead->pLayout, nullptr);
  EXPECT_NE(pAhead->pLayout->m_pDxLayout, nullptr);
  EXPECT_EQ(PipelineCache::getLookUpCompileCount(), uLookUpCompiles);
  EXPECT_EQ(PipelineCache::getPipelineCount(), uPipelines);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 4000);
  // Started ahead without waiting (a load that keeps drawing its frames): the two still waiting
  // are made, the one made already is left; once their compiles are completed, a few jobs at a
  // time, both have their shaders and layouts and their look-ups compile nothing.
  ShaderDesc startedA = particle, startedB = particle;
  startedA.vecDefines = {"FORWARD", "VS_TYPE_SPRITE"};
  startedB.vecDefines = {"FORWARD", "OUTDOOR_FOG", "CUTOFF"};
  EXPECT_EQ(PipelineCache::startOnDemand({startedA, ahead, startedB}), 2u);
  EXPECT_EQ(PipelineCache::getOnDemandCount(), 508u);
  EXPECT_EQ(PipelineCache::startOnDemand({startedA}), 0u) << "started once";
  // The compiles run on the workers: the loop waits for them as a load's frames would.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (PipelineCache::completeStarted(1) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_FALSE(PipelineCache::completeStarted(1));
  for (const ShaderDesc* pDesc : {&startedA, &startedB}) {
    EXPECT_FALSE(PipelineCache::isCompiling(*pDesc));
    const Pipeline* pStarted = PipelineCache::findPipeline(*pDesc);
    ASSERT_NE(pStarted, nullptr);
    EXPECT_NE(pStarted->pProgram->m_pVertexShader, nullptr);
    EXPECT_NE(pStarted->pProgram->m_pPixelShader, nullptr);
    ASSERT_NE(pStarted->pLayout, nullptr);
    EXPECT_NE(pStarted->pLayout->m_pDxLayout, nullptr);
  }
  EXPECT_EQ(PipelineCache::getLookUpCompileCount(), uLookUpCompiles);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 4000);
  ASSERT_GT(PipelineCache::getProgramCount() + PipelineCache::getOnDemandCount(), 700u);
  for (rend::D3D11ShaderProgram* pProgram : PipelineCache::getPrograms()) {
    if (!pProgram->m_sVertexEntry.empty()) {
      EXPECT_NE(pProgram->m_pVertexShader, nullptr) << pProgram->m_sPath;
    }
    if (!pProgram->m_sPixelEntry.empty()) {
      EXPECT_NE(pProgram->m_pPixelShader, nullptr) << pProgram->m_sPath;
    }
  }

  // The fixed references and the slots their shaders declare.
  const Pipeline* pSky = m_pMaterials->m_pSkyPipeline;
  ASSERT_NE(pSky, nullptr);
  EXPECT_EQ(pSky->pProgram->m_mapVertexConstantSlots.at(nameHash("ProjectionViewBuffer")), 5u);
  EXPECT_EQ(pSky->pProgram->m_mapPixelConstantSlots.at(nameHash("DynamicRendering")), 12u);
  ASSERT_NE(pSky->pLayout, nullptr);
  EXPECT_NE(pSky->pLayout->m_pDxLayout, nullptr);
  const Pipeline* pImpostor = m_pMaterials->m_pImpostorPipeline;
  EXPECT_EQ(pImpostor->pProgram->m_mapVertexConstantSlots.at(nameHash("ImpostorBuffer")), 6u);
  const gpu::ShaderReflection& composition =
      m_pMaterials->m_pCopyPipeline->pProgram->m_pPixelCode->reflection;
  ASSERT_NE(composition.findBinding("source0"), nullptr);
  EXPECT_EQ(composition.findBinding("source0")->uBindPoint, 0u);
  EXPECT_EQ(composition.findBinding("source0")->uSamplerSlot, 6u);
  for (const Pipeline* pPipeline :
       {m_pMaterials->m_pBlurPipeline, m_pMaterials->m_pSmartBlurPipeline, m_pMaterials->m_pDofPipeline})
    EXPECT_EQ(pPipeline->desc.sPixelShader, "mainVerticalPS");
  EXPECT_TRUE(m_pMaterials->m_pTerrainSurfaceDepthPipeline->desc.sPixelShader.empty());
  EXPECT_EQ(m_pMaterials->m_pTerrainSurfaceDepthPipeline->pProgram->m_pPixelShader, nullptr);

  // The voxel terrain render system finds its four pipelines, each with its packed vertex layout.
  for (bool bLod : {false, true})
    for (bool bDepth : {false, true}) {
      const Pipeline* pVoxel = PipelineCache::findPipeline(rend::voxelTerrainShaderDesc(bLod, bDepth));
      ASSERT_NE(pVoxel, nullptr) << bLod << bDepth;
      ASSERT_NE(pVoxel->pLayout, nullptr);
      EXPECT_NE(pVoxel->pLayout->m_pDxLayout, nullptr);
      EXPECT_EQ(pVoxel->desc.vecInputElements.size(), bLod ? 7u : 6u);
    }

  // The horizontal blur is found through the cache by its description.
  ShaderDesc horizontal = m_pMaterials->m_pBlurPipeline->desc;
  horizontal.sPixelShader = "mainHorizontalPS";
  EXPECT_NE(PipelineCache::findPipeline(horizontal), nullptr);

  // Materials: a part variant found by its mask, the pipelines of its permutations in place.
  const Material* pPart = m_pMaterials->getMaterial(MaterialCategory_Parts, "Default");
  ASSERT_NE(pPart, nullptr);
  EXPECT_NE(pPart->arrPipelines[materialPipelineIndex(ShaderPermutation_GBuffer, 0, 2)], nullptr);
  EXPECT_NE(m_pMaterials->getMaterialVariant(MaterialCategory_Parts, "Default", 0x1047), nullptr);
  const Pipeline* pGBuffer = pPart->arrPipelines[materialPipelineIndex(ShaderPermutation_GBuffer, 0, 2)];
  EXPECT_EQ(pGBuffer->pProgram->m_mapVertexConstantSlots.at(nameHash("ProjectionViewBuffer")), 5u);
  EXPECT_NE(pGBuffer->pLayout->m_pDxLayout, nullptr);

  // Every material the shipped part sets name is one of the part materials.
  size_t uSubMeshes = 0;
  const std::filesystem::path data = std::getenv("RIGWORK_TEST_DATA");
  for (const char* szSets : {"Data/Objects/Database/ShapeSets", "Survival/Objects/Database/ShapeSets"}) {
    for (const auto& entry : std::filesystem::directory_iterator(data / szSets)) {
      Json::Value root;
      std::ifstream file(entry.path());
      ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), file, &root, nullptr)) << entry.path();
      for (const Json::Value& part : root["partList"])
        for (const Json::Value& lod : part["renderable"]["lodList"])
          for (const Json::Value& subMesh : lod["subMeshList"]) {
            ++uSubMeshes;
            const std::string sMaterial = subMesh["material"].asString();
            EXPECT_NE(m_pMaterials->getMaterial(MaterialCategory_Parts, sMaterial), nullptr)
                << sMaterial << " in " << entry.path().filename() << " (" << part["name"].asString() << ")";
          }
    }
  }
  EXPECT_GT(uSubMeshes, 20u);
}

TEST_F(ShaderRegistryTest, ASecondStartReadsEveryShaderFromTheCache) {
  ASSERT_EQ(m_pMaterials->registerShaders(0), 0);
  const rend::ShaderCompilerState& state = m_pDevice->getShaderCompilerState();
  const size_t uJobs = state.mapShaderJobs.size();
  EXPECT_EQ(state.uCompiled, uJobs);
  m_pMaterials->clearMaterials();
  ASSERT_EQ(m_pMaterials->registerShaders(0), 0);
  EXPECT_EQ(state.uCompiled, 0u);
  EXPECT_EQ(state.uCacheHits.load(), uJobs);
  for (rend::D3D11ShaderProgram* pProgram : PipelineCache::getPrograms()) {
    if (!pProgram->m_sPixelEntry.empty()) {
      EXPECT_NE(pProgram->m_pPixelShader, nullptr);
    }
  }
}

} // namespace

} // namespace shader_registry_test
