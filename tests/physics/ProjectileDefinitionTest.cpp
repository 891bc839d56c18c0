/*
 * Loads projectile definition files into a ProjectileManager and checks the parsed values, the
 * warnings and the lookups. The fixture writes JSON into a temporary directory, loads it from
 * there and searches the captured log for expected messages. Loads add up in one manager within a
 * test, so counts and indices depend on the order of the files. The last test reads real content
 * instead, from a directory named by an environment variable.
 */
#include "support/TempDir.h"

#include "core/io/DirectoryManager.h"
#include "physics/ProjectileManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>

namespace projectile_definition_test {

namespace {

class ProjectileDefinitions : public ::testing::Test {
protected:
  // The log capture is optional so that it starts in SetUp and ends in TearDown, not with the
  // lifetime of the fixture object.
  void SetUp() override { m_log.emplace(); }
  void TearDown() override { m_log.reset(); }

  std::string write(const std::string& sName, const std::string& sText) {
    const std::string sPath = (m_dir / sName).string();
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is handed to a load.
    std::ofstream(sPath) << sText;
    return sPath;
  }
  bool logged(const std::string& sPart) const { return m_log->warned(sPart); }
  // Wraps one JSON object in a projectiles array, loads it and returns the result. It expects a
  // count of 1, so it suits a single call on a manager that has loaded nothing yet. ASSERT macros
  // need a void function, hence EXPECT.
  const ProjectileDefinition& only(const char* szJson) {
    m_manager.loadDefinitionFile(write("one.json", std::string("{\"projectiles\": [") + szJson + "]}"),
                                 UidNil);
    EXPECT_EQ(m_manager.getDefinitionCount(), 1u);
    return m_manager.getDefinition(0);
  }

  TempDir m_dir;
  std::optional<LogCapture> m_log;
  ProjectileManager m_manager;
};

// The raw JSON in the tests spells these uuids out again; a change here has to be made there as
// well.
constexpr const char* kUuidA = "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14";
constexpr const char* kUuidB = "694bf6cf-9efc-4a2b-b37f-9c76a48f1ba4";

TEST_F(ProjectileDefinitions, DefaultsOfAMinimalDefinition) {
  const ProjectileDefinition& d = only(R"({"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14"})");
  EXPECT_FLOAT_EQ(d.radius, 0.125f);
  EXPECT_FLOAT_EQ(d.friction, 0.5f);
  EXPECT_FLOAT_EQ(d.mass, 1.0f);
  EXPECT_EQ(d.effectMaterial, "Default");
  EXPECT_EQ(d.amount, 1);
  // Without a bounce object bouncing is off and no bounces are allowed. An empty object is a
  // different case with defaults of its own, tested further down.
  EXPECT_EQ(d.bounce.enabled, 0);
  EXPECT_EQ(d.bounce.maxAllowedBounces, 0u);
  EXPECT_EQ(d.bounce.hitOnBounce, 1);
  EXPECT_EQ(d.color, 0xFFFFFFFFu);
  EXPECT_EQ(d.enableGravity, 1);
}

// szMembers is pasted into the JSON after the uuid and a comma, so it must hold at least one
// member. Keys a row leaves out are expected at their defaults, such as radius 0.125 and friction
// 0.5.
struct KeyCase {
  const char* szMembers;
  float fRadius, fFriction;
  int iAmount;
};
// The base fixture is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ProjectileKeys : public ProjectileDefinitions, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ProjectileKeys, ValuesAreScaledClampedAndTruncated) {
  const std::string sJson =
      std::string(R"({"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14", )") + GetParam().szMembers + "}";
  const ProjectileDefinition& d = only(sJson.c_str());
  EXPECT_FLOAT_EQ(d.radius, GetParam().fRadius);
  EXPECT_FLOAT_EQ(d.friction, GetParam().fFriction);
  EXPECT_EQ(d.amount, GetParam().iAmount);
}

// Radius is stored as a quarter of the file's value and friction is held to 0..1. Amount keeps its
// low byte, so 256 becomes 0. The low byte of 5000000000 is also 0, so the expected 255 means the
// number is limited to a wider integer range before it is cut.
INSTANTIATE_TEST_SUITE_P(
    Table, ProjectileKeys,
    ::testing::Values(KeyCase{R"("radius": 1, "friction": -3, "amount": 0)", 0.25f, 0.0f, 0},
                      KeyCase{R"("radius": 2, "friction": 7, "amount": 256)", 0.5f, 1.0f, 0},
                      KeyCase{R"("friction": 0.25, "amount": 5000000000)", 0.125f, 0.25f, 255},
                      KeyCase{R"("amount": 8)", 0.125f, 0.5f, 8}),
    namedBy([](const KeyCase& c) { return c.szMembers; }));

TEST_F(ProjectileDefinitions, AnEmptyBounceObjectTakesItsDefaults) {
  const ProjectileDefinition& d = only(R"({"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14", "bounce": {}})");
  EXPECT_EQ(d.bounce.enabled, 1);
  EXPECT_FLOAT_EQ(d.bounce.restitution, 0.5f);
  EXPECT_EQ(d.bounce.maxAllowedBounces, 1u);
  EXPECT_FLOAT_EQ(d.bounce.minDeathVelocity, 1.0f);
  EXPECT_FLOAT_EQ(d.bounce.maxDeathVelocity, 2000.0f);
}

TEST_F(ProjectileDefinitions, BadEntriesAreRefusedWithFileAndKeyAndTheRestLoads) {
  // The log names entries by their position counted from 0, so "no uuid" is projectile 1 and
  // "heavy" is projectile 2. Reordering this list changes the messages expected below.
  const std::string sPath = write("bad.json", R"({"projectiles": [
    {"uuid": "00000000-0000-0000-0000-000000000000", "name": "nil"},
    {"name": "no uuid"},
    {"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14", "name": "heavy", "mass": "a lot"},
    {"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14", "name": "bouncy", "bounce": {"restitution": [1]}},
    {"uuid": "not a uuid"},
    {"uuid": "694bf6cf-9efc-4a2b-b37f-9c76a48f1ba4", "name": "good", "ammo": {"uuid": "nonsense", "cost": 2}}
  ]})");
  m_manager.loadDefinitionFile(sPath, UidNil);
  ASSERT_EQ(m_manager.getDefinitionCount(), 1u);
  EXPECT_EQ(m_manager.getDefinition(0).name, "good");
  // A bad uuid inside ammo does not refuse the projectile: it becomes nil with a warning, and the
  // cost beside it is still read.
  EXPECT_EQ(m_manager.getDefinition(0).ammo.cost, 2);
  EXPECT_TRUE(m_manager.getDefinition(0).ammo.uuid.isNil());
  EXPECT_TRUE(logged("Invalid UUID '00000000-0000-0000-0000-000000000000'."));
  EXPECT_TRUE(logged("Invalid UUID 'not a uuid'."));
  EXPECT_TRUE(logged("Invalid UUID {nonsense}."));
  EXPECT_TRUE(logged(sPath + " (projectile 1): key \"uuid\" is missing"));
  EXPECT_TRUE(logged(sPath + " (projectile 2): key \"mass\" must be a number, not string"));
  EXPECT_TRUE(logged("key \"restitution\" must be a number, not array"));
  uint16_t uIndex = 0;
  // This uuid was valid in two entries, but both were refused for another key, so neither may
  // leave a trace in the lookup.
  EXPECT_FALSE(m_manager.findIndexByUuid(Uuid::fromString(kUuidA), uIndex));

  // A file that is not JSON is skipped with the reader's message, and the next file still loads.
  m_manager.loadDefinitionFile(write("broken.json", "{ \"projectiles\": [ "), UidNil);
  // Here projectiles is an object with named members instead of an array, and its entry must load
  // too, which brings the count to 2.
  m_manager.loadDefinitionFile(
      write("next.json", R"({"projectiles": {"x": {"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14"}}})"),
      UidNil);
  EXPECT_EQ(m_manager.getDefinitionCount(), 2u);
}

TEST_F(ProjectileDefinitions, LaterDefinitionsWinUuidAndNameLookups) {
  m_manager.loadDefinitionFile(
      write("a.json",
            R"({"projectiles": [{"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14", "name": "first"}]})"),
      UidNil);
  m_manager.loadDefinitionFile(
      write("b.json", R"({"projectiles": [{"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14", "name": "second"},
                                                                     {"uuid": "694bf6cf-9efc-4a2b-b37f-9c76a48f1ba4", "name": "second"}]})"),
      UidNil);
  // An overwritten definition keeps its slot: "first" stays at 0 and the two named "second" take 1
  // and 2. The lookups alone move on, the shared uuid to index 1 and the shared name to the uuid
  // at index 2.
  ASSERT_EQ(m_manager.getDefinitionCount(), 3u);
  uint16_t uIndex = 0;
  ASSERT_TRUE(m_manager.findIndexByUuid(Uuid::fromString(kUuidA), uIndex));
  EXPECT_EQ(uIndex, 1);
  EXPECT_TRUE(logged("Projectile 'second' overwritten!"));
  EXPECT_EQ(m_manager.findProjectileByName("second"), Uuid::fromString(kUuidB));
  EXPECT_TRUE(
      logged("Duplicate projectile name 'second' was overwritten by '694bf6cf-9efc-4a2b-b37f-9c76a48f1ba4'"));
  // Index 3 is one past the end, and the manager answers with definition 0 and a warning.
  EXPECT_EQ(m_manager.getDefinition(3).name, "first");
  EXPECT_TRUE(logged("Projectile index out of range! Here have a 'first'."));
  EXPECT_TRUE(m_manager.findProjectileByName("nobody").isNil());
}

TEST_F(ProjectileDefinitions, DefaultContentLoads) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  DirectoryManager directories;
  // The load below names its file through this key, so the key has to be registered first.
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  m_manager.loadDefinitionFile("$GAME_DATA/Projectiles/projectiles.json", UidNil);
  EXPECT_EQ(m_log->errorOrWarningCount(), 0u) << m_log->all();
  uint16_t uIndex = 0;
  ASSERT_TRUE(m_manager.findIndexByUuid(Uuid::fromString("45209992-1a59-479e-a446-57140b605836"), uIndex));
  EXPECT_EQ(m_manager.getDefinition(uIndex).name, "loot");
  // Goes from name to uuid to index. The condition fills uIndex before the chosen branch reads it;
  // if the lookup fails, definition 0 is compared instead.
  EXPECT_EQ(m_manager
                .getDefinition(
                    m_manager.findIndexByUuid(m_manager.findProjectileByName("pellet"), uIndex) ? uIndex : 0)
                .amount,
            8);
}

} // namespace

} // namespace projectile_definition_test
