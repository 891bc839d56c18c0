// Debris techniques of the world particle scene through the hooks the program installs: which debris
// kind each technique registers (shapes by uuid and size, renderable files by file and mass), the
// kind a "Renderable" parameter names, and the bodies their particles are born with.
#include "support/PhysicsTestWorld.h"
#include "support/ShapeTestFixture.h"

#include "effect/EffectHooks.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "physics/DebrisManager.h"
#include "physics/ParticleDebrisHooks.h"

#include <json/reader.h>

#include <limits>
#include <set>

namespace particle_debris_test {

namespace {

class ParticleDebrisTest : public ShapeTestFixture {
protected:
  void SetUp() override {
    ShapeTestFixture::SetUp();
    writeDefaultRotationSets();
    ShapeDefinition block;
    block.m_uuid = uuid(kUuidA);
    block.m_uFlags = ShapeFlag::Block | ShapeFlag::BoxCollision;
    block.m_size = {1, 1, 1};
    manager().registerDefinition(block);
    write("Data/chip.rend", R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "Dif"}]}]})");
    m_previousHooks = getEffectHooks();
    EffectHooks hooks = m_previousHooks;
    hooks.particleDevice = nullptr;
    installParticleDebrisHooks(hooks.debris);
    setEffectHooks(hooks);
    m_world.addGround();
    m_world.frame(1);
    m_pDebris = std::make_unique<DebrisManager>();
    m_pDebris->setWorld(1, m_world.m_pPhysics);
    m_pParticles = std::make_unique<ParticleSystemManager>();
    m_pParticles->init();
  }
  void TearDown() override {
    m_pParticles.reset();
    m_pDebris.reset();
    setEffectHooks(m_previousHooks);
    ShapeTestFixture::TearDown();
  }
  // A debris technique of that material (and emitter) as a loaded system of the world scene.
  ParticleTechnique& addSystem(const std::string& sName, const std::string& sMaterial,
                               const std::string& sEmitter = "") {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(R"({"system": {"emitters": [{"particle": "debris", "max_particles": 1,
        "material": {)" + sMaterial + R"(}, "emitter": [{"emission_mode": "burst", "duration": 0.01,
        "emission_rate": 1000, "velocity": 0)" +
                                         sEmitter + "}]}]}}",
                                     value));
    ParticleScene& scene = *m_pParticles->getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    bool bChanged = false;
    m_pParticles->readSystem(scene, pDefinition->desc, "", value, bChanged);
    ParticleTechnique& technique = pDefinition->desc.vecTechniques.at(0);
    scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    m_pParticles->addName(nameHash(sName), sName);
    return technique;
  }
  // One frame of the particles, the physics and the debris.
  void frame() {
    m_pParticles->update(0.025f, Vec3(0.0f));
    m_world.frame(1);
    m_pDebris->run(0.025f);
    m_pDebris->update(0.025f);
  }
  std::vector<const Particle*> liveParticles() {
    std::vector<const Particle*> vec;
    ParticleScene& scene = *m_pParticles->getParticleScene(0);
    for (const ParticleEmitterInstance* p = scene.getEmitters(); p != scene.getEmitters() + 4096; ++p)
      if (p->bInUse)
        for (uint32_t i = 0; i < p->uLiveCount; ++i)
          vec.push_back(scene.liveParticles(*p) + i);
    return vec;
  }

  EffectHooks m_previousHooks;
  TestScene m_world;
  std::unique_ptr<DebrisManager> m_pDebris;
  std::unique_ptr<ParticleSystemManager> m_pParticles;
};

TEST_F(ParticleDebrisTest, EachTechniqueRegistersTheKindOfItsShapeOrRenderableOnce) {
  // Each row: a material and the row whose kind it shares, -1 a kind of its own, -2 none (-1).
  const std::string sBlock = std::string(R"("shapeUuid": ")") + kUuidA + R"(")";
  const std::vector<std::pair<std::string, int>> vecRows = {
      {sBlock, -1},
      {sBlock + R"(, "shapeSize": [1, 1, 1])", 0},                    // cached by uuid and size
      {sBlock + R"(, "shapeSize": [2, 1, 1])", -1},                   // another size, another kind
      {R"("shapeUuid": "00000000-0000-0000-0000-000000000000")", -2}, // the nil uuid
      {"", -2},                                                       // neither shape nor renderable
      {R"("shapeUuid": "12345678-0000-4000-8000-000000000000")", -2}, // no such shape
      {R"("renderable": "$GAME_DATA/chip.rend", "mass": 1)", -1},
      {R"("renderable": "$GAME_DATA/chip.rend", "mass": 0.5)", 6}, // both masses clamp to 1
      {R"("renderable": "$GAME_DATA/chip.rend", "mass": 5)", -1},
      {R"("renderable": "$GAME_DATA/none.rend")", -2},
  };
  std::vector<ParticleTechnique*> vecTechniques;
  for (size_t i = 0; i < vecRows.size(); ++i)
    vecTechniques.push_back(&addSystem("row" + std::to_string(i), vecRows[i].first));
  ASSERT_TRUE(m_pParticles->finishLoading());
  // The load's frames go on until the particle pipelines are compiled.
  while (m_pParticles->finishLoading()) {
  }
  std::set<uint64_t> setOwn;
  for (size_t i = 0; i < vecRows.size(); ++i) {
    const uint64_t uKind = vecTechniques[i]->material.uDebrisId;
    const int iSameAs = vecRows[i].second;
    SCOPED_TRACE(vecRows[i].first);
    if (iSameAs == -2) {
      EXPECT_EQ(int64_t(uKind), -1);
    } else if (iSameAs >= 0) {
      EXPECT_EQ(uKind, vecTechniques[size_t(iSameAs)]->material.uDebrisId);
    } else {
      EXPECT_GE(int64_t(uKind), 0);
      EXPECT_TRUE(setOwn.insert(uKind).second) << "a kind of its own";
    }
  }
  EXPECT_EQ(setOwn.size(), 4u);
  // A block kind is as big as its cells; a file's is a quarter of the file.
  EXPECT_NE(m_pDebris->getTypeRenderable(int64_t(vecTechniques[0]->material.uDebrisId)), nullptr);
  EXPECT_NE(m_pDebris->getTypeRenderable(int64_t(vecTechniques[6]->material.uDebrisId)), nullptr);
}

TEST_F(ParticleDebrisTest, AParticleIsBornWithABodyOfItsKindThatLivesAtMostThirtySeconds) {
  const ParticleTechnique& technique = addSystem("long", R"("renderable": "$GAME_DATA/chip.rend")",
                                                 R"(, "time_to_live": [45, 5], "color": [0, 1, 0, 1])");
  // The "Renderable" parameter of a system names the kind its particles are born with.
  const ParticleTechnique& named = addSystem("named", "", R"(, "params": 1, "time_to_live": 2)");
  ASSERT_TRUE(m_pParticles->finishLoading());
  // The load's frames go on until the particle pipelines are compiled.
  while (m_pParticles->finishLoading()) {
  }
  EXPECT_FLOAT_EQ(technique.emitter.timeToLive.fMin, 30.0f);
  EXPECT_FLOAT_EQ(technique.emitter.timeToLive.fMax, 30.0f);
  m_pParticles->createParticleSystem(nameHash("long"), 1, std::numeric_limits<float>::max(), Vec3(0, 0, 2),
                                     Quat(1, 0, 0, 0), {}, 0);
  ParamMap parameters;
  parameters[nameHash("Renderable")] = ParamValue::makeUuid(uuid(kUuidA));
  parameters[nameHash("RenderableSize")] = ParamValue::makeVec3(Vec3(2.2f, 1.0f, 0.8f));
  m_pParticles->createParticleSystem(nameHash("named"), 1, std::numeric_limits<float>::max(), Vec3(1, 0, 2),
                                     Quat(1, 0, 0, 0), parameters, 0);
  for (int i = 0; i < 4; ++i)
    frame();
  const std::vector<const Particle*> vecParticles = liveParticles();
  ASSERT_EQ(vecParticles.size(), 2u) << m_log->all();
  EXPECT_EQ(m_pDebris->getDebrisCount(), 2u);
  const int64_t iSized = m_pDebris->registerShapeType(uuid(kUuidA), 2, 1, 1);
  ASSERT_GE(iSized, 0);
  bool bLong = false, bNamed = false;
  for (const Particle* p : vecParticles) {
    const VisualDebris* pVisual = m_pDebris->findVisualDebris(p->uDebrisHandle);
    ASSERT_NE(pVisual, nullptr);
    if (pVisual->iTypeIndex == int64_t(technique.material.uDebrisId)) {
      bLong = true;
      EXPECT_LE(pVisual->fLifetime, 30.0f);
      EXPECT_GT(pVisual->fLifetime, 29.8f);
      EXPECT_EQ(pVisual->uColor, 0x00FF00FFu) << "the particle's colour";
    } else {
      bNamed = true;
      EXPECT_EQ(pVisual->iTypeIndex, iSized) << "the rounded size of the parameter";
    }
    // The particle stands where its body was at the start of the frame (the body moved on since).
    EXPECT_LT(glm::distance(p->position, pVisual->position), 0.05f);
    EXPECT_LT(p->position.z, 2.0f);
  }
  EXPECT_TRUE(bLong);
  EXPECT_TRUE(bNamed);
  EXPECT_EQ(int64_t(named.material.uDebrisId), -1) << "the technique itself names none";
  // A body that goes takes its particle with it.
  m_pDebris->setWorld(-2, nullptr);
  frame();
  EXPECT_TRUE(liveParticles().empty());
}

} // namespace

} // namespace particle_debris_test
