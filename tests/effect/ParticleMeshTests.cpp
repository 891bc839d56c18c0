// Mesh particles as the scene hands them to the render systems' mesh sink: which drawable each
// technique asks for (a mesh's material named after the textures that are there, one drawable for
// techniques that agree), the shape a "Renderable" parameter names at its size with the instance
// bytes of a shape, and the "Collision - Impact" a shape particle plays when it strikes the world.
#include "effect/EffectHooks.h"
#include "effect/EffectManager.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace particle_mesh_tests {

namespace {

// A sink that makes a drawable of nothing and writes down what it was asked for.
class RecordingSink : public ParticleMeshSink {
public:
  bool createRenderableFile(const std::string& sPath, uint8_t, ParticleRenderable& out) override {
    vecFiles.push_back(sPath);
    out.pDrawable = &out;
    out.fRadius = 0.5f;
    return true;
  }
  bool createMesh(const ParticleMeshDesc& desc, uint8_t, ParticleRenderable& out) override {
    vecMeshes.push_back(desc);
    out.pDrawable = &out;
    return true;
  }
  bool createShape(const Uuid&, uint8_t, ParticleRenderable& out) override {
    ++uShapes;
    out.uKind = 7;
    out.uVariant = 5;
    out.pDrawable = &out;
    out.fRadius = 0.2f;
    return true;
  }
  bool readUvFrames(const ParticleRenderable&, int32_t&, int32_t&) override { return false; }
  void setInstances(ParticleRenderable& renderable) override { uLastCount = renderable.vecInstances.size(); }
  void release(ParticleRenderable&) override { ++uReleased; }

  std::vector<std::string> vecFiles;
  std::vector<ParticleMeshDesc> vecMeshes;
  uint32_t uShapes = 0, uReleased = 0;
  size_t uLastCount = 0;
};

class ParticleMeshTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_directories.addKey("$TEST_DATA", m_dir.str());
    for (const char* szName : {"chip.mesh", "a_dif.tga", "a_asg.tga", "a_nor.tga", "a_ao.tga"})
      std::ofstream(m_dir / szName) << "x";
    m_previousHooks = getEffectHooks();
    EffectHooks hooks = m_previousHooks;
    hooks.pParticleMeshes = m_pSink;
    hooks.particleDevice = nullptr;
    hooks.shownWorld = [] { return ShownWorld{true, true, 1}; };
    setEffectHooks(hooks);
    m_particles.init();
  }
  void TearDown() override {
    m_particles.shutdown();
    setEffectHooks(m_previousHooks);
  }
  const ParticleTechnique& define(const std::string& sName, const std::string& sSystem) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(sSystem, value)) << sSystem;
    ParticleScene& scene = *m_particles.getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    bool bChanged = false;
    m_particles.readSystem(scene, pDefinition->desc, "", value, bChanged);
    const ParticleTechnique& technique = pDefinition->desc.vecTechniques.at(0);
    scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    m_particles.addName(nameHash(sName), sName);
    return technique;
  }
  static std::string meshSystem(const std::string& sMaterial, const std::string& sEmitter = "") {
    return R"({"system": {"emitters": [{"particle": "mesh", "max_particles": 1, "mesh_size": [1, 1, 1],
           "material": {)" +
           sMaterial +
           R"(}, "emitter": [{"emission_mode": "burst", "duration": 0.01, "emission_rate": 1000,
           "time_to_live": 5)" +
           sEmitter + "}]}]}}";
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  EffectHooks m_previousHooks;
  std::shared_ptr<RecordingSink> m_pSink = std::make_shared<RecordingSink>();
  ParticleSystemManager m_particles;
};

TEST_F(ParticleMeshTest, EachTechniqueAsksForItsDrawableOnceAndAMeshNamesItsMaterialByItsTextures) {
  struct Row {
    const char* szMaterial;
    const char* szExpected; // the material asked for
  };
  const Row arrRows[] = {
      {R"("mesh": "$TEST_DATA/chip.mesh", "mesh_diffuse": "$TEST_DATA/a_dif.tga")", "Dif"},
      {R"("mesh": "$TEST_DATA/chip.mesh", "mesh_diffuse": "$TEST_DATA/a_dif.tga", "ASG_map": "$TEST_DATA/a_asg.tga",
         "normal_map": "$TEST_DATA/a_nor.tga", "alpha": true)",
       "DifAsgNorAlpha"},
      {R"("mesh": "$TEST_DATA/chip.mesh", "ASG_map": "$TEST_DATA/a_asg.tga", "AO_map": "$TEST_DATA/a_ao.tga")",
       "DifAsgAo"},
      // A texture whose file is not there is left out of the name.
      {R"("mesh": "$TEST_DATA/chip.mesh", "normal_map": "$TEST_DATA/gone_nor.tga")", "Dif"},
      {R"("mesh": "$TEST_DATA/chip.mesh", "material_name": "Glass", "ASG_map": "$TEST_DATA/a_asg.tga")",
       "Glass"},
  };
  for (size_t i = 0; i < std::size(arrRows); ++i)
    define("mesh" + std::to_string(i), meshSystem(arrRows[i].szMaterial));
  // The same mesh, textures, material and tiles again, and the same renderable file twice.
  define("again", meshSystem(arrRows[1].szMaterial));
  const ParticleTechnique& file = define("file", meshSystem(R"("renderable": "$TEST_DATA/chip.rend")"));
  const ParticleTechnique& file2 = define("file2", meshSystem(R"("renderable": "$TEST_DATA/chip.rend")"));
  ASSERT_TRUE(m_particles.finishLoading());
  ASSERT_EQ(m_pSink->vecMeshes.size(), std::size(arrRows));
  for (size_t i = 0; i < std::size(arrRows); ++i)
    EXPECT_EQ(m_pSink->vecMeshes[i].sMaterialName, arrRows[i].szExpected) << arrRows[i].szMaterial;
  EXPECT_EQ(m_pSink->vecMeshes[3].sNormalMap, "");
  EXPECT_EQ(m_pSink->vecFiles, std::vector<std::string>{"$TEST_DATA/chip.rend"});
  EXPECT_EQ(file.material.pTechniqueRenderable, file2.material.pTechniqueRenderable);
  EXPECT_EQ(m_particles.getParticleScene(0)->getRenderableCount(), std::size(arrRows) + 1);
}

TEST_F(ParticleMeshTest, AShapeParameterIsDrawnAtItsSizeAndStrikesTheWorldWithItsMaterialAndMass) {
  EffectManager effects;
  Json::Value set;
  ASSERT_TRUE(Json::Reader().parse(R"({"Collision - Impact": {"effectList": []}})", set));
  effects.readEffectSet(set, "test/effects.json", false, 0);
  Uuid struck;
  int32_t arrStruckSize[3] = {0, 0, 0};
  EffectHooks hooks = getEffectHooks();
  // The ground is one metre below the system.
  hooks.rayTest = [](uint16_t, const Vec3& from, const Vec3& range, Vec3& hitPoint, Vec3& hitNormal) {
    if (from.z + range.z > -1.0f) return false;
    hitPoint = Vec3(from.x, from.y, -1.0f);
    hitNormal = Vec3(0.0f, 0.0f, 1.0f);
    return true;
  };
  hooks.shapeImpact = [&](const Uuid& shapeUuid, const int32_t(&arrSize)[3], float& fMaterial, float& fMass) {
    struck = shapeUuid;
    std::copy(arrSize, arrSize + 3, arrStruckSize);
    fMaterial = 3.0f;
    fMass = 76.8f;
    return true;
  };
  setEffectHooks(hooks);
  // Falling fast, with a technique renderable of its own that the parameter's shape replaces.
  define("falling", meshSystem(R"("renderable": "$TEST_DATA/chip.rend")",
                               R"(, "params": 1, "velocity": 0, "force_vector": [0, 0, -60],
                               "collision": "die", "color": [1, 0.5, 0, 1])"));
  ASSERT_TRUE(m_particles.finishLoading());
  const Uuid shape = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000001");
  ParamMap parameters;
  parameters[nameHash("Renderable")] = ParamValue::makeUuid(shape);
  parameters[nameHash("RenderableSize")] = ParamValue::makeVec3(Vec3(2.0f, 1.0f, 3.0f));
  m_particles.createParticleSystem(nameHash("falling"), 1, std::numeric_limits<float>::max(), Vec3(0.0f),
                                   Quat(1, 0, 0, 0), parameters, 0);
  effects.takeLocalEffects();
  m_particles.update(0.02f, Vec3(0.0f));
  m_particles.update(0.02f, Vec3(0.0f));
  ParticleScene& scene = *m_particles.getParticleScene(0);
  ASSERT_EQ(m_pSink->uShapes, 1u);
  ASSERT_EQ(scene.getActiveRenderables().size(), 1u);
  const ParticleRenderable& drawn = *scene.getActiveRenderables().front();
  EXPECT_EQ(drawn.shapeUuid, shape);
  ASSERT_EQ(drawn.vecInstances.size(), 1u);
  // A shape is drawn at its size in blocks times the block scale, with colour, size index and variant.
  EXPECT_NEAR(drawn.vecInstances[0].scale.x, 2.0f * 0.25f, 1e-5f);
  EXPECT_NEAR(drawn.vecInstances[0].scale.z, 3.0f * 0.25f, 1e-5f);
  ASSERT_EQ(drawn.vecInstanceBytes.size(), 8u);
  uint32_t uColour = 0;
  uint16_t uSizeIndex = 0, uVariant = 0;
  std::memcpy(&uColour, drawn.vecInstanceBytes.data(), 4);
  std::memcpy(&uSizeIndex, drawn.vecInstanceBytes.data() + 4, 2);
  std::memcpy(&uVariant, drawn.vecInstanceBytes.data() + 6, 2);
  EXPECT_EQ(uColour, 0xFF7F00FFu);
  EXPECT_EQ(uSizeIndex, (2 - 1) + 32 * (3 - 1));
  EXPECT_EQ(uVariant, 5u);
  EXPECT_EQ(m_pSink->uLastCount, 1u);
  // It falls to the ground and dies there with one impact of its shape at its size.
  for (int i = 0; i < 30 && scene.getLiveParticleCount() > 0; ++i)
    m_particles.update(0.02f, Vec3(0.0f));
  EXPECT_EQ(scene.getLiveParticleCount(), 0u);
  EXPECT_EQ(m_pSink->uLastCount, 0u) << "the drawable is emptied once the particle is gone";
  const std::vector<LocalEffect> vecPlayed = effects.takeLocalEffects();
  ASSERT_EQ(vecPlayed.size(), 1u);
  EXPECT_EQ(vecPlayed[0].sName, "Collision - Impact");
  EXPECT_EQ(vecPlayed[0].uWorldId, 1u);
  EXPECT_EQ(struck, shape);
  EXPECT_EQ(arrStruckSize[0], 2);
  EXPECT_EQ(arrStruckSize[2], 3);
  std::map<std::string, float> mapValues(vecPlayed[0].vecParameters.begin(),
                                         vecPlayed[0].vecParameters.end());
  EXPECT_FLOAT_EQ(mapValues["Material"], 3.0f);
  EXPECT_NEAR(mapValues["Size"], 0.001f, 1e-6f);
  EXPECT_GT(mapValues["Velocity_max_50"], 2.0f);
  // Turned from +z onto the downward blow.
  EXPECT_NEAR((vecPlayed[0].rotation * Vec3(0.0f, 0.0f, 1.0f)).z, -1.0f, 1e-3f);
}

} // namespace

} // namespace particle_mesh_tests
