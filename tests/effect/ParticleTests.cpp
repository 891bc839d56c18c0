// Particle systems: their files, the manager's handles and keep-alive, the scene's pools, the
// simulation and emission (the same seed replays the same particles), the affectors.
#include "core/io/DirectoryManager.h"
#include "effect/ParticleAffectors.h"
#include "effect/ParticleSystemManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace particle_tests {

namespace {

// A text that does not parse fails the test through EXPECT_TRUE with the text as message, yet the
// helper still returns, so the caller goes on with whatever value the parser left.
Json::Value json(const std::string& sText) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(sText, value)) << sText;
  return value;
}

class ParticleTest : public ::testing::Test {
protected:
  // The helpers below dereference scene 0 without a null check, so init() has to run before any of
  // them.
  void SetUp() override { m_particles.init(); }
  // A system from its file's text, registered in the world scene under its name.
  ParticleSystemDefinition& define(const std::string& sName, const std::string& sSystem) {
    ParticleScene& scene = *m_particles.getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    pDefinition->sName = sName;
    bool bChanged = false;
    m_particles.readSystem(scene, pDefinition->desc, "", json(sSystem), bChanged);
    ParticleSystemDefinition& definition = *pDefinition;
    // The map stores a plain pointer and the vector owns the object, so get() must come before the
    // move on the next line, which empties pDefinition. The returned reference survives later
    // growth of the vector, because only the unique_ptr moves and not the definition.
    scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    m_particles.addName(nameHash(sName), sName);
    return definition;
  }
  // Each call defines a new system named t0, t1 and so on, so a test can hold the references of
  // several calls side by side. at(0) throws if the text yields no technique.
  const ParticleTechnique& technique(const std::string& sSystem) {
    return define("t" + std::to_string(m_uNext++), sSystem).desc.vecTechniques.at(0);
  }
  // The default keep-alive is the largest float, so a test that passes no time does not see its
  // system stop for lack of a keep-alive.
  uint32_t create(const std::string& sName, float fKeepAlive = std::numeric_limits<float>::max()) {
    return m_particles.createParticleSystem(nameHash(sName), 0xFFFF, fKeepAlive, Vec3(0), Quat(1, 0, 0, 0),
                                            {}, 0);
  }
  uint32_t liveParticles() { return m_particles.getParticleScene(0)->getLiveParticleCount(); }

  // Members are constructed in the order they are declared and destroyed in reverse, so the
  // capture exists before the manager and outlives it. Asserts are counted apart and read with
  // assertCount().
  LogCapture m_log{LogCapture::Asserts::Apart};
  ParticleSystemManager m_particles;
  uint32_t m_uNext = 0;
};

TEST_F(ParticleTest, FilesGiveTheBudgetRangesSizesAndBasis) {
  // 10 particles a second living 2 seconds make 20 alive at once. The budget of 22 leaves a little
  // room above that and stays under the cap of 100.
  EXPECT_EQ(technique(R"({"system": {"emitters": [{"emitter": [{"emission_rate": 10, "time_to_live": 2}],
                                                  "max_particles": 100}]}})")
                .iMaxParticles,
            22);
  EXPECT_EQ(technique(R"({"system": {"emitters": [{}]}})").iMaxParticles, 1) << "no cap: at most 1";
  // With a rate of 0 the budget is 0, and the cap of 9 does not raise it.
  EXPECT_EQ(
      technique(R"({"system": {"emitters": [{"emission_rate": 0, "max_particles": 9}]}})").iMaxParticles, 0);
  // Two numbers are a centre and a spread: 10 and 5 give 10 - 5 = 5 to 10 + 5 = 15. Three numbers,
  // as in the next case, are read as minimum and maximum directly and are not sorted, so 10 stays
  // the minimum above a maximum of 5.
  const ParticleTechnique& a = technique(R"({"system": {"emitters": [{"angle": [10, 5]}]}})");
  EXPECT_EQ(a.emitter.angle.fMin, 5.0f);
  EXPECT_EQ(a.emitter.angle.fMax, 15.0f);
  const ParticleTechnique& b = technique(R"({"system": {"emitters": [{"angle": [10, 5, 0]}]}})");
  EXPECT_EQ(b.emitter.angle.fMin, 10.0f);
  EXPECT_EQ(b.emitter.angle.fMax, 5.0f);
  // Giving only the minimum leaves the maximum at 0, so code that reads a range must cope with a
  // minimum above its maximum.
  const ParticleTechnique& c = technique(R"({"system": {"emitters": [{"angle_min": 3}]}})");
  EXPECT_EQ(c.emitter.angle.fMin, 3.0f);
  EXPECT_EQ(c.emitter.angle.fMax, 0.0f);
  // The system's scale multiplies the size, 0.5 * 2 = 1, and a single number fills all three
  // components of both bounds.
  const ParticleTechnique& size = technique(R"({"system": {"scale": 0.5, "emitters": [{"size": 2}]}})");
  EXPECT_EQ(size.emitter.sizeMin, Vec3(1.0f));
  EXPECT_EQ(size.emitter.sizeMax, Vec3(1.0f));
  // Width follows the centre and spread rule too, 1 - 0.5 to 1 + 0.5, and lands in the x component
  // of the sizes.
  const ParticleTechnique& width = technique(R"({"system": {"emitters": [{"width": [1, 0.5]}]}})");
  EXPECT_EQ(width.emitter.sizeMin.x, 0.5f);
  EXPECT_EQ(width.emitter.sizeMax.x, 1.5f);
  // This text nests system, technique and emitter as arrays, a second layout the reader accepts
  // beside the "emitters" list.
  const ParticleTechnique& glass = technique(
      R"({"system": [{"technique": [{"scene_blend": "glass", "billboard_type": "glass", "emitter": [{"direction_type": "glass"}]}]}]})");
  EXPECT_EQ(glass.material.iBlendMode, 1);
  EXPECT_EQ(glass.iBillboardType, 0);
  EXPECT_EQ(glass.emitter.iDirectionType, 0);
  // A missing direction_type gives 2, while the text "glass" above gives 0, so a missing key and
  // an unmatched name must not share one default.
  EXPECT_EQ(technique(R"({"system": {"emitters": [{}]}})").emitter.iDirectionType, 2);
  // 40 with a spread of 5 would be 35 to 45 seconds. Debris is held to 30, and since both ends lie
  // above that, both become 30.
  const ParticleTechnique& debris =
      technique(R"({"system": {"emitters": [{"particle": "debris", "time_to_live": [40, 5]}]}})");
  EXPECT_EQ(debris.emitter.timeToLive.fMin, 30.0f);
  EXPECT_EQ(debris.emitter.timeToLive.fMax, 30.0f);
  const ParticleTechnique& axis = technique(R"({"system": {"emitters": [{"rotation_axis": [0, 0, -1]}]}})");
  EXPECT_NEAR(axis.emitter.rotationBasisX.x, -1.0f, 1e-6f);
  EXPECT_NEAR(axis.emitter.rotationBasisZ.y, 1.0f, 1e-6f);
  // Bit 0 of uFlags is clear for a turned sphere and set for a turned hemisphere. A rotation maps
  // a sphere onto itself, so its shape_rotation changes nothing, whereas a hemisphere points
  // another way.
  const ParticleTechnique& sphere =
      technique(R"({"system": {"emitters": [{"type": "sphere", "shape_rotation": [0, 90, 0]}]}})");
  EXPECT_EQ(sphere.emitter.uFlags & 1, 0);
  const ParticleTechnique& hemisphere =
      technique(R"({"system": {"emitters": [{"type": "hemisphere", "shape_rotation": [0, 90, 0]}]}})");
  EXPECT_EQ(hemisphere.emitter.uFlags & 1, 1);
  // Of the three affectors only Scale is kept. Its single control point at 0.5 becomes two points:
  // one with the same value 2 is put in at time 0, so the graph covers the particle's age from the
  // start.
  const ParticleTechnique& graphs = technique(
      R"({"system": {"emitters": [{"affector": [{"name": "Scale", "control_point": [[0.5, 2]]}, {"name": "Nope"},
                                                {"name": "Spin", "enabled": false}]}]}})");
  ASSERT_EQ(graphs.vecAffectors.size(), 1u);
  const auto* pScale = dynamic_cast<const ScaleEffect*>(graphs.vecAffectors[0].get());
  ASSERT_TRUE(pScale);
  ASSERT_EQ(pScale->graph.size(), 2u);
  EXPECT_EQ(pScale->graph[0].fTime, 0.0f);
  EXPECT_EQ(pScale->graph[0].fValue, 2.0f);
  EXPECT_EQ(m_log.count("Failed to allocate affector : Nope"), 1u);
  EXPECT_EQ(m_log.count("Spin"), 0u) << "a disabled affector is skipped silently";
}

// Counts beyond the 32-bit range, wherever a file gives them, are clamped to it; the tile counts
// are kept at one at least, as the texture animation divides by them.
TEST_F(ParticleTest, CountsBeyondTheIntegerRangeAreClamped) {
  struct Row {
    const char* szTechnique;
    int32_t iRows, iColumns;
  };
  // The rows cover the array form and the two separate keys. -1e20 ends at 1 and not at the lowest
  // integer, because the lower limit of one tile applies as well. 1e300 is past the range of a
  // float too, so a reader that narrowed it first would be left with infinity.
  const Row rows[] = {
      {R"({"tiles": [1e20, 3]})", 2147483647, 3},
      {R"({"tiles": [2, -1e20]})", 2, 1},
      {R"({"tiles": [1e300, 1e300]})", 2147483647, 2147483647},
      {R"({"texture_coords_rows": 1e20, "texture_coords_columns": -1e20})", 2147483647, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szTechnique);
    const ParticleTechnique& t =
        technique(std::string(R"({"system": {"emitters": [)") + row.szTechnique + "]}}");
    EXPECT_EQ(t.iTileRows, row.iRows);
    EXPECT_EQ(t.iTileColumns, row.iColumns);
  }
}

// A value of the wrong type in a particle file is refused with a line naming the file and the key,
// and the reader goes on with the key's default.
TEST_F(ParticleTest, WrongTypedValuesAreNamedWithTheirFileAndKeyAndTakeTheirDefaults) {
  // szEmitter is a piece of JSON spliced into an emitter; szKey and szWanted are the parts of the
  // expected log line that change from row to row.
  struct Row {
    const char* szEmitter;
    const char* szKey;
    const char* szWanted;
  };
  // The first row repeats emission_rate after the valid 5 in the same object. The later value
  // replaces the earlier one when the text is parsed, so the reader sees "lots".
  const Row rows[] = {
      {R"("emission_rate": "lots")", "emission_rate", "a number"},
      {R"("max_particles": [4])", "max_particles", "a number"},
      {R"("time_to_live": {"min": 1})", "time_to_live", "a number or an array of numbers"},
      {R"("size": "big")", "size", "a number"},
      {R"("surface": "yes")", "surface", "true or false"},
      {R"("type": 3)", "type", "a text"},
      {R"("diffuse": 7)", "diffuse", "a text"},
  };
  // The same emitter without a faulty key supplies the defaults to compare with, so the test does
  // not write them out and still holds when a default changes.
  const ParticleTechnique& plain = technique(R"({"system": {"emitters": [{"emission_rate": 5}]}})");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szKey);
    m_log.clear();
    ParticleSystemDesc desc;
    bool bChanged = false;
    // readSystem() is called directly because technique() passes no file name, and the log line
    // must carry the one given here as the last argument.
    m_particles.readSystem(
        *m_particles.getParticleScene(0), desc, "",
        json(std::string(R"({"system": {"emitters": [{"emission_rate": 5, )") + row.szEmitter + "}]}}"),
        bChanged, "$GAME_DATA/Particles/sparks.json");
    EXPECT_EQ(m_log.count(std::string("Particle system '$GAME_DATA/Particles/sparks.json': key '") +
                          row.szKey + "' must be " + row.szWanted),
              1u)
        << m_log.all();
    // Even with a faulty value the technique itself is kept. The assertion also guards the index
    // on the next line.
    ASSERT_EQ(desc.vecTechniques.size(), 1u);
    const ParticleTechnique& t = desc.vecTechniques[0];
    EXPECT_EQ(t.emitter.sizeMin, plain.emitter.sizeMin);
    EXPECT_EQ(t.emitter.timeToLive.fMax, plain.emitter.timeToLive.fMax);
    EXPECT_EQ(t.emitter.iShape, plain.emitter.iShape);
    EXPECT_EQ(t.material.sDiffuse, plain.material.sDiffuse);
  }
  m_log.clear();
  technique(R"({"system": {"emitters": [{"emission_rate": 5, "size": 2, "surface": true, "type": "box"}]}})");
  EXPECT_EQ(m_log.count("must be"), 0u) << "values of their types read quietly\n" << m_log.all();
}

// A handle holds the slot index in its low 16 bits and the allocation number in its high 16 bits,
// so 0x00010001 is index 1 from allocation 1.
TEST_F(ParticleTest, HandlesCountAllocationsAndReuseIndicesOldestFirst) {
  define("s", R"({"system": {"emitters": [{"emission_rate": 10, "max_particles": 4}]}})");
  EXPECT_EQ(create("s"), 0x00000000u);
  EXPECT_EQ(create("s"), 0x00010001u);
  EXPECT_EQ(create("missing"), ParticleSystemManager::kNoHandle);
  // create() hands over only the hash, and "missing" never went through addName(), so the logged
  // name may be empty.
  EXPECT_TRUE(m_log.contains("Failed to create particle system: 'missing'") ||
              m_log.contains("Failed to create particle system: ''"));
  EXPECT_EQ(create("s") >> 16, 3u) << "a failed creation still takes an allocation";
  // Freed indices come back before the initial list, oldest first.
  std::vector<uint32_t> vecHandles;
  for (uint32_t i = 3; i < 10; ++i)
    vecHandles.push_back(create("s"));
  // The failed creation used up allocation 2 but no index: the system after it got index 2, and
  // these seven got 3 to 9. Hence entry 2 has index 5 and entry 6 has index 9.
  ASSERT_EQ(vecHandles[2] & 0xFFFF, 5u);
  // The two kills lie an update apart, which makes 5 the older of the freed indices. The creations
  // below therefore get 5, then 9, and only then 10, the first index not used before.
  m_particles.kill(vecHandles[2]);
  m_particles.update(0.01f, Vec3(0));
  m_particles.kill(vecHandles[6]);
  m_particles.update(0.01f, Vec3(0));
  m_particles.update(0.01f, Vec3(0));
  EXPECT_EQ(create("s") & 0xFFFF, 5u);
  EXPECT_EQ(create("s") & 0xFFFF, 9u);
  EXPECT_EQ(create("s") & 0xFFFF, 10u);
  // A kept handle of a freed and reused index no longer matches: nothing changes.
  m_particles.kill(vecHandles[2]);
  // The kept handle says index 5 and allocation 6, but index 5 has since been given out under a
  // newer allocation. The mismatch is what protects the new system from being killed through the
  // old handle.
  EXPECT_EQ(m_log.assertCount("activeEffect.handle.allocation == handle.allocation"), 1u);
}

TEST_F(ParticleTest, ASystemNotKeptAliveStopsAndIsFreedWhenItsParticlesAreGone) {
  define("s", R"({"system": {"emitters": [{"emitter": [{"emission_rate": 100, "time_to_live": 0.1}],
                                          "max_particles": 50}]}})");
  const uint32_t uHandle = create("s", 0.2f);
  // Six steps of 0.05 s make 0.3 s, past the 0.2 s keep-alive. Particles born shortly before the
  // stop are still alive, as they live 0.1 s, so the slot must not be freed yet.
  for (int i = 0; i < 6; ++i)
    m_particles.update(0.05f, Vec3(0));
  EXPECT_GT(liveParticles(), 0u);
  EXPECT_EQ(m_particles.getSlot(uHandle & 0xFFFF).iState, 0) << "0.2 s without a keep-alive: stopping";
  // Another 0.5 s is several lifetimes, so the last particles die and the slot leaves the active
  // list.
  for (int i = 0; i < 10; ++i)
    m_particles.update(0.05f, Vec3(0));
  EXPECT_EQ(liveParticles(), 0u);
  EXPECT_TRUE(m_particles.getActiveHandles().empty());
}

// An emission rate so high that a frame owes more births than 32 bits count fills the technique's
// room, as any rate above what the room takes does.
TEST_F(ParticleTest, AnEmissionRateBeyondAnyCountFillsTheRoom) {
  // In a step of 0.05 s the first rate owes 50,000 births, which 32 bits can hold, and the second
  // 5e28, which they cannot. Converting such a float to an integer is undefined in C++, so the
  // count has to be limited before the conversion.
  for (const char* szRate : {"1e6", "1e30"}) {
    SCOPED_TRACE(szRate);
    // Each rate gets its own manager, so the particles of the first do not count towards the 50 of
    // the second.
    ParticleSystemManager particles;
    particles.init();
    ParticleScene& scene = *particles.getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    bool bChanged = false;
    particles.readSystem(scene, pDefinition->desc, "",
                         json(std::string(R"({"system": {"emitters": [{"emitter": [{"emission_rate": )") +
                              szRate + R"(, "time_to_live": 1}], "max_particles": 50}]}})"),
                         bChanged);
    scene.m_mapDefinitions[nameHash("fast")] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    ASSERT_NE(
        particles.createParticleSystem(nameHash("fast"), 0xFFFF, 10.0f, Vec3(0), Quat(1, 0, 0, 0), {}, 0),
        ParticleSystemManager::kNoHandle);
    // Three steps are 0.15 s, less than the 1 s lifetime, so no particle dies and the count stays
    // at the cap.
    for (int i = 0; i < 3; ++i)
      particles.update(0.05f, Vec3(0));
    EXPECT_EQ(scene.getLiveParticleCount(), 50u);
  }
}

TEST_F(ParticleTest, TheSceneRunsOutOfRoomAndSlotsAsItsPoolsSay) {
  define(
      "big",
      R"({"system": {"emitters": [{"emission_rate": 100000, "time_to_live": 1, "max_particles": 4096}]}})");
  // Seven blocks take 7 * 8192 = 57344 places. An eighth would need 65536, one more than the 65535
  // there are.
  for (int i = 0; i < 7; ++i)
    EXPECT_NE(create("big"), ParticleSystemManager::kNoHandle);
  EXPECT_EQ(m_particles.getParticleScene(0)->getLiveEmitters(), 7u) << "seven blocks of 8192 fit in 65535";
  create("big");
  EXPECT_EQ(m_particles.getParticleScene(0)->getLiveEmitters(), 7u) << "the eighth finds no room";
}

// One particle system per row, simulated twice from the same seed: every particle the same.
TEST(ParticleSimulation, TheSameSeedGivesTheSameParticles) {
  LogCapture log{LogCapture::Asserts::Apart};
  struct Row {
    const char* szName;
    const char* szSystem;
  };
  // Each row is one entry of the "emitters" list. Together they take the simulation through the
  // emitter shapes, burst mode, several affectors, and sub-emitters started by a particle's birth
  // or death, all places where random numbers may be drawn.
  const Row rows[] = {
      {"point",
       R"({"emitter": [{"emission_rate": 200, "time_to_live": [1, 0.5], "velocity": [3, 1], "angle": 30}]})"},
      {"box surface", R"({"emitter": [{"type": "box", "box": [1, 2, 3], "surface": true, "emission_rate": 300,
                                        "direction_type": "shape", "friction": 0.5}]})"},
      {"circle", R"({"emitter": [{"type": "circle", "radius": 2, "circle_angle": 30, "emission_rate": 100,
                                   "wind": [1, 0.5], "force_vector": [0, 0, -9.8]}]})"},
      {"sphere",
       R"({"emitter": [{"type": "sphere", "sphere_radius": 1, "emission_rate": 150, "random_spawn_radius": 0.5}]})"},
      {"hemisphere", R"({"emitter": [{"type": "hemisphere", "sphere_radius": 1, "emission_rate": 150}]})"},
      {"cone",
       R"({"emitter": [{"type": "cone", "cone_radius": 1, "cone_angle": 30, "emission_rate": 150}]})"},
      {"cylinder",
       R"({"emitter": [{"type": "cylinder", "cylinder_radius_start": 0.5, "cylinder_radius_end": 1,
                                     "cylinder_height": 2, "emission_rate": 150}]})"},
      {"burst",
       R"({"emitter": [{"emission_mode": "burst", "duration": 0.2, "repeat_delay": 0.3, "emission_rate": 500}]})"},
      {"scale and colour", R"({"emitter": [{"emission_rate": 100, "start_color": "random"}],
           "start_color": "random",
           "affector": [{"name": "Scale", "control_point": [[0, 1], [1, 2]]},
                        {"name": "Color", "control_point": [[0, [1, 0, 0, 1]], [1, [0, 0, 1, 0]]]},
                        {"name": "Velocity", "axis": "y", "local": false, "control_point": [[0, 2], [1, 2]]},
                        {"name": "RotationBySpeed", "speed": 90, "range": {"min": 0, "max": 10}},
                        {"name": "RotationOverTime", "axis": "x", "control_point": [[0, 0], [1, 90]]},
                        {"name": "Cutoff", "length": 1, "control_point": [[0, 0], [1, 1]]},
                        {"name": "TextureAnimator", "end_texture_coords_range": 16, "fps": 10}],
           "tiles": [4, 4]})"},
      {"sub emitters", R"({"emitter": [{"emission_rate": 50, "time_to_live": 0.3}],
           "sub": [{"emitter": [{"sub_emit": "death", "emission_rate": 100, "duration": 0.1, "time_to_live": 0.2}],
                    "max_particles": 20},
                   {"emitter": [{"sub_emit": "birth", "emission_rate": 100, "inherit_velocity": true, "time_to_live": 0.2}],
                    "max_particles": 20}],
           "max_particles": 40})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const std::string sSystem = std::string(R"({"system": {"emitters": [)") + row.szSystem + "]}}";
    // Every run builds a new manager, so two runs share nothing but the seed and the text. The
    // seed is set before the system is created, so that all random draws from creation onwards
    // follow from it.
    auto run = [&](uint32_t uSeed) {
      ParticleSystemManager particles;
      particles.init();
      particles.getRandom().seed(uSeed);
      ParticleScene& scene = *particles.getParticleScene(0);
      auto pDefinition = std::make_unique<ParticleSystemDefinition>();
      bool bChanged = false;
      particles.readSystem(scene, pDefinition->desc, "", json(sSystem), bChanged);
      scene.m_mapDefinitions[nameHash("row")] = pDefinition.get();
      scene.m_vecDefinitions.push_back(std::move(pDefinition));
      scene.buildTechniques();
      // A position off the origin and a rotation of 0.3 radians bring the system's transform into
      // the result, which an identity transform would hide.
      const uint32_t uHandle = particles.createParticleSystem(nameHash("row"), 0xFFFF, 100.0f, Vec3(1, 2, 3),
                                                              glm::angleAxis(0.3f, Vec3(0, 0, 1)), {}, 0);
      EXPECT_NE(uHandle, ParticleSystemManager::kNoHandle);
      std::vector<Particle> vecOut;
      for (int i = 0; i < 40; ++i) {
        // The system moves 0.01 a frame, 0.6 units a second, which gives rows such as the one with
        // inherit_velocity a movement to pick up.
        particles.getSlot(uHandle & 0xFFFF).position += Vec3(0.01f, 0, 0);
        particles.update(1.0f / 60.0f, Vec3(1, 0, 0));
      }
      // The pool is a fixed array with gaps, so the walk covers its full capacity and skips
      // entries not in use. Sub-emitter instances are collected as well, and the pool's order
      // fixes the order of the particles compared below.
      for (const ParticleEmitterInstance* p = scene.getEmitters();
           p != scene.getEmitters() + ParticleScene::kEmitterCapacity; ++p)
        if (p->bInUse)
          for (uint32_t i = 0; i < p->uLiveCount; ++i)
            vecOut.push_back(scene.liveParticles(*p)[i]);
      return vecOut;
    };
    const std::vector<Particle> first = run(1234), second = run(1234), other = run(99);
    // Two empty results would compare equal and prove nothing, so a row that emits no particles
    // fails here.
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    // The comparison is by bytes and so stricter than comparing floats: it tells 0.0 from -0.0 and
    // includes any padding. A field added to Particle without an initial value can make this fail.
    for (size_t i = 0; i < first.size(); ++i)
      EXPECT_EQ(std::memcmp(&first[i], &second[i], sizeof(Particle)), 0) << i;
    // Different counts already settle the matter. The loop runs only when the counts are equal, so
    // it cannot read past the end of the shorter list.
    bool bDiffers = first.size() != other.size();
    for (size_t i = 0; !bDiffers && i < first.size(); ++i)
      bDiffers = std::memcmp(&first[i], &other[i], sizeof(Particle)) != 0;
    EXPECT_TRUE(bDiffers) << "another seed, other particles";
  }
}

// The affectors are applied directly to particles built by hand, without a manager. The instance
// only points at the local technique and system, which must therefore live as long as it is used.
TEST_F(ParticleTest, AffectorsChangeParticlesByTheirAge) {
  ParticleTechnique billboard;
  billboard.iTileRows = billboard.iTileColumns = 4;
  // No file is read here, so the tile size has to be set to match the tile counts: 1 / 4 = 0.25.
  billboard.fTileWidth = billboard.fTileHeight = 0.25f;
  ParticleSystemInstance system;
  ParticleEmitterInstance instance;
  instance.pTechnique = &billboard;
  instance.pEmitter = &billboard.emitter;
  instance.pSystem = &system;
  auto particleAt = [](float fAge) {
    Particle p;
    p.fAge = fAge;
    // With a lifetime of 1 the age is also the age fraction, so the graph times below can be read
    // straight from the argument.
    p.fLifetime = 1.0f;
    p.fSizeX = p.fSizeY = p.fSizeZ = 1.0f;
    p.baseColor = Vec4(1.0f);
    return p;
  };
  ScaleEffect uniform;
  Particle p = particleAt(0.5f);
  uniform.apply(instance, p, 0.0f);
  EXPECT_FLOAT_EQ(p.fSizeX, 0.5f) << "no graph: the age fraction";
  ScaleEffect graphed;
  // At a quarter of its life the particle lies a quarter of the way from 1 to 2, which gives 1.25
  // times its size of 1.
  graphed.graph = {{0, 1}, {1, 2}};
  p = particleAt(0.25f);
  graphed.apply(instance, p, 0.0f);
  EXPECT_FLOAT_EQ(p.fSizeY, 1.25f);
  VelocityEffect velocity;
  velocity.iAxis = 1;
  // Both points hold 2, so age plays no part: 2 units a second over the 0.5 s step move the
  // particle by 1.
  velocity.graph = {{0, 2}, {1, 2}};
  p = particleAt(0.5f);
  velocity.apply(instance, p, 0.5f);
  EXPECT_EQ(p.position, Vec3(0, 0, 1)) << "y moves along the world's z";
  ColorEffect colour;
  colour.gradient = {{0, Vec4(1, 0, 0, 1)}, {1, Vec4(0, 0, 1, 0)}};
  p = particleAt(0.5f);
  colour.apply(instance, p, 0.0f);
  EXPECT_EQ(p.color, Vec4(0.5f, 0, 0.5f, 0.5f));
  // 0.5 * 255 = 127.5 is cut down to 127, or 0x7F, and not rounded up to 0x80. Green, in bits 16
  // to 23, is 0.
  EXPECT_EQ(p.uPackedColor, 0x7F007F7Fu);
  CutoffEffect cutoff;
  cutoff.fFade = 0.00001f;
  cutoff.graph = {{0, 1}, {1, 1}};
  p = particleAt(0.5f);
  cutoff.apply(instance, p, 0.0f);
  EXPECT_NEAR(p.fCutoff, 1.51001f, 1e-5f);
  TextureAnimatorEffect animator;
  p = particleAt(0.5f);
  animator.apply(instance, p, 0.0f);
  // Rows count from the top while v grows upwards, so v is 1 - (row + 1) * height: row 0 gives 1 -
  // 0.25 = 0.75, and row 2 further down gives 1 - 0.75 = 0.25.
  EXPECT_EQ(p.uTileV, floatToHalf(0.75f)) << "no range: frame 0 only";
  animator.iEndIndex = 16;
  animator.apply(instance, p, 0.0f);
  EXPECT_EQ(p.uTileU, floatToHalf(0.0f));
  EXPECT_EQ(p.uTileV, floatToHalf(0.25f)) << "frame 8: row 2, column 0";
  // A sheet of 65536 by 65536 tiles has more frames than 32 bits count; the frame still follows the
  // particle's age (frame 2^30 of 2^31 - 1 at half its life: row 16384).
  ParticleTechnique sheet;
  sheet.iTileRows = sheet.iTileColumns = 65536;
  sheet.fTileWidth = sheet.fTileHeight = 1.0f / 65536.0f;
  // The animator takes the tile layout from the instance's technique, so the large sheet is
  // swapped in here and the 4 by 4 one put back afterwards.
  instance.pTechnique = &sheet;
  TextureAnimatorEffect huge;
  huge.iEndIndex = std::numeric_limits<int32_t>::max();
  p = particleAt(0.5f);
  huge.apply(instance, p, 0.0f);
  EXPECT_EQ(p.uTileU, floatToHalf(0.0f));
  // Row 16384 gives 1 - 16385 / 65536 = 49151 / 65536. A frame count that overflowed 32 bits would
  // lead to another row.
  EXPECT_EQ(p.uTileV, floatToHalf(49151.0f / 65536.0f));
  instance.pTechnique = &billboard;
  PoseEffect pose;
  pose.uPoseIndex = 2;
  p = particleAt(0.5f);
  pose.apply(instance, p, 0.0f);
  EXPECT_EQ(p.arrPoseWeights[2], 32767);
}

TEST(ParticleHalfFloats, TheConversionRoundsAndSaturates) {
  // A half float has 1 sign bit, 5 exponent bits with a bias of 15, and 10 fraction bits. 1.0 is
  // exponent 15, and 15 << 10 = 0x3C00; -2.0 is exponent 16 with the sign bit, 0x4000 | 0x8000 =
  // 0xC000.
  EXPECT_EQ(floatToHalf(1.0f), 0x3C00);
  EXPECT_EQ(floatToHalf(-2.0f), 0xC000);
  EXPECT_EQ(floatToHalf(0.25f), 0x3400);
  // The largest finite half is 65504, so 1e9 becomes infinity, with all exponent bits set and no
  // fraction, rather than wrapping to a small number.
  EXPECT_EQ(floatToHalf(1e9f), 0x7C00);
  EXPECT_EQ(floatToHalf(0.0f), 0x0000);
  // Only the exponent bits are compared, because the fraction bits of a NaN may differ.
  EXPECT_EQ(floatToHalf(std::numeric_limits<float>::quiet_NaN()) & 0x7C00, 0x7C00);
}

// A program that registers the game's data alone (a tool without the survival and challenge data)
// loads the game's particle lists and passes over the other roots without an error.
TEST(ParticleLists, ARootTheProgramHasNotRegisteredHasNoListsAndNoError) {
  TempDir dir;
  DirectoryManager directories;
  // Only this one root is registered, and the test puts no files in it, so the load meets both an
  // empty root and roots without a key.
  directories.addKey("$GAME_DATA", dir.str());
  LogCapture log(LogCapture::Asserts::Apart);
  ParticleSystemManager particles;
  // The capture already runs at this point, so an error from init() would count as well as one
  // from loading the lists.
  particles.init();
  particles.loadParticles(true, false);
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

} // namespace

} // namespace particle_tests
