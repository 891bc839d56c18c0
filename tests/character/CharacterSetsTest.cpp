// Character set entries and files: the collision, movement and capsule values a definition holds,
// the members it refuses, the list files each game mode reads, and the shapes a character's physics
// takes from its definition's collision files.
#include "Resources/CollisionMesh.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/CollisionMeshLoader.h"
#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace character_sets_test {

namespace {

// A syntax error is recorded as a failure together with the text, but the test goes on with
// whatever value the reader left. EXPECT is used because gtest's ASSERT macros return without a
// value and cannot stand in a function that returns one.
Json::Value parse(const std::string& sText) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(sText, value)) << sText;
  return value;
}

constexpr const char* kUuid = "11111111-2222-4333-8444-555555555555";

// Puts the members behind the UUID of one entry; the comma is added only when there are members.
// `"mass": 80` gives `{"uuid": "1111...", "mass": 80}`, and an empty string gives an entry that
// holds the UUID alone.
std::string entryWith(const std::string& sMembers) {
  return std::string("{\"uuid\": \"") + kUuid + "\"" + (sMembers.empty() ? "" : ", " + sMembers) + "}";
}

// One entry mixes the accepted forms: an offset as an array, an offset as an object with a member
// left out, and a shape without an offset. The checks then tell stored values, nulls and defaults
// apart.
TEST(CharacterSets, DefinitionValuesReadAsStored) {
  CharacterDefinition def;
  // An assertion and not an expectation: after a refused entry the checks below would compare
  // nothing but defaults.
  ASSERT_TRUE(readCharacterDefinition(
      parse(entryWith(R"("ragdoll": "r.json", "tumble": {"col": "t.col", "offset": [1, 2, 3]},
          "hit": {"stand": {"col": "s.col", "offset": {"x": 0.5, "z": 0.25}}, "crouch": {"col": "c.col"}},
          "movement": {"moveSpeed": null, "sprintSpeed": 9, "static": true},
          "capsule": {"radius": 0.4, "crouchHeight": 1.0}, "mass": 80)")),
      def));
  EXPECT_EQ(def.sRagdollFile, "r.json");
  EXPECT_EQ(def.sTumbleCollisionFile, "t.col");
  EXPECT_EQ(def.tumbleOffset, Vec3(1, 2, 3));
  EXPECT_EQ(def.sStandCollisionFile, "s.col");
  // The stored object has no y, so that component reads as 0 while x and z are taken by name. The
  // crouch entry has no offset at all and ends at zero in the same way.
  EXPECT_EQ(def.standOffset, Vec3(0.5f, 0.0f, 0.25f));
  EXPECT_EQ(def.sCrouchCollisionFile, "c.col");
  EXPECT_EQ(def.crouchOffset, Vec3(0.0f));
  // Null is 0, not the default; what is missing keeps the default.
  EXPECT_EQ(def.movement.moveSpeed, 0.0f);
  EXPECT_EQ(def.movement.sprintSpeed, 9.0f);
  // Neither crouchSpeed nor canSwim is in the movement object, so each keeps its own default. The
  // object's presence does not clear what it leaves out.
  EXPECT_EQ(def.movement.crouchSpeed, 3.0f);
  EXPECT_TRUE(def.movement.bStatic);
  EXPECT_TRUE(def.movement.canSwim);
  EXPECT_FLOAT_EQ(def.movement.radius, 0.4f);
  // The capsule object names only radius and crouchHeight; the height stays at its default of 1.4.
  // Half of that, 0.7, is the shift the shape tests further down count on.
  EXPECT_FLOAT_EQ(def.movement.height, 1.4f);
  EXPECT_FLOAT_EQ(def.movement.crouchHeight, 1.0f);
  EXPECT_EQ(def.movement.mass, 80.0f);
}

// Values below 1 are raised to 1, negative ones included: 0.5 and -3 both give 1, while 1.5 passes
// unchanged. A missing mass is not a zero raised to 1 but the default of 75.
TEST(CharacterSets, MassIsAtLeastOne) {
  const std::map<std::string, float> cases{{"\"mass\": 0.5", 1.0f},
                                           {"\"mass\": 1.0", 1.0f},
                                           {"\"mass\": -3", 1.0f},
                                           {"\"mass\": 1.5", 1.5f},
                                           {"", 75.0f}};
  for (const auto& [sMember, fMass] : cases) {
    CharacterDefinition def;
    ASSERT_TRUE(readCharacterDefinition(parse(entryWith(sMember)), def)) << sMember;
    EXPECT_EQ(def.movement.mass, fMass) << sMember;
  }
}

// A wrong kind anywhere in the entry refuses all of it, whether the member is a whole object
// (`"movement": 3`) or a value nested in one (`"moveSpeed": "fast"`).
TEST(CharacterSets, MembersOfTheWrongKindRefuseTheEntry) {
  LogCapture log;
  for (const char* szMember :
       {R"("movement": 3)", R"("movement": {"moveSpeed": "fast"})", R"("capsule": [1, 2])",
        R"("hit": "s.col")", R"("hit": {"stand": 1})", R"("tumble": true)", R"("mass": "heavy")",
        R"("movement": {"canSwim": "yes"})", R"("paint": 5)"}) {
    CharacterDefinition def;
    // None of the entries has a ragdoll member, so this text is lost only if the reader changes
    // the definition before it has accepted the entry. A refusal has to leave the caller's
    // definition as it was.
    def.sRagdollFile = "kept";
    EXPECT_FALSE(readCharacterDefinition(parse(entryWith(szMember)), def)) << szMember;
    EXPECT_EQ(def.sRagdollFile, "kept") << szMember;
  }
  // One message for each of the nine members above. A case added to that list raises this number
  // too.
  EXPECT_EQ(log.count("refused"), 9u);
  // Null members are as good as missing ones.
  CharacterDefinition def;
  EXPECT_TRUE(
      readCharacterDefinition(parse(entryWith(R"("movement": null, "hit": null, "paint": null)")), def));
}

// The base value matters for custom games alone: 0 and 1 choose the game's list, 2 the challenge
// list and 3 the survival list. Modes that have no list give an empty string, not a default path.
TEST(CharacterSets, EachGameModeReadsItsList) {
  struct Case {
    uint32_t eMode, uBase;
    const char* szList;
  };
  const Case arrCases[] = {
      {EGameMode::FlatTerrain, 0, "$GAME_DATA/Character/charactersets.json"},
      {EGameMode::Development, 0, "$GAME_DATA/Character/charactersets.json"},
      {EGameMode::Challenge, 0, "$CHALLENGE_DATA/Character/charactersets.json"},
      {EGameMode::ChallengeBuilder, 0, "$CHALLENGE_DATA/Character/charactersets.json"},
      {EGameMode::Survival, 0, "$SURVIVAL_DATA/Character/charactersets.json"},
      {EGameMode::Custom, 0, "$GAME_DATA/Character/charactersets.json"},
      {EGameMode::Custom, 1, "$GAME_DATA/Character/charactersets.json"},
      {EGameMode::Custom, 2, "$CHALLENGE_DATA/Character/charactersets.json"},
      {EGameMode::Custom, 3, "$SURVIVAL_DATA/Character/charactersets.json"},
      {EGameMode::CreatedTerrain_Test, 0, ""},
      {EGameMode::Error, 0, ""},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(CharacterManager::characterSetListOf(c.eMode, c.uBase), c.szList) << c.eMode << " " << c.uBase;
}

class CharacterSetFiles : public ::testing::Test {
protected:
  // The body runs after the members below are built, so the directory manager exists by the time
  // the key is added. The key points at the temporary directory, which makes `$GAME_DATA/a.json`
  // the file that write("a.json", ...) creates.
  CharacterSetFiles() {
    DirectoryManager::addKey("$GAME_DATA", m_dir.str());
    // The flat terrain list is read from this subdirectory; it has to exist before a test writes
    // charactersets.json into it.
    std::filesystem::create_directories(m_dir / "Character");
  }
  void write(const std::string& sName, const std::string& sText) { writeAll(m_dir / sName, sText); }
  // Gives null when the manager holds no such definition. The tests look the entry up again after
  // each load instead of keeping the pointer.
  const CharacterDefinition* find(const char* szUuid) {
    return m_characters.getCharacterDefinition(Uuid::fromString(szUuid));
  }

  // Members are built from here downwards and destroyed in reverse: the manager goes first, and
  // the log and the directories it reads through outlive it.
  TempDir m_dir;
  DirectoryManager m_directories;
  LogCapture m_log;
  CharacterManager m_characters;
};

// Files are read in the order of the list, and a later entry replaces an earlier one of the same
// UUID: a.json stores "first", b.json then "second". The missing and the broken file between them
// are passed over, and the load still returns true.
TEST_F(CharacterSetFiles, SetsLoadOnceAndTheLastEntryOfAUuidWins) {
  write("Character/charactersets.json",
        R"({"characterSetList": ["$GAME_DATA/a.json", "$GAME_DATA/missing.json", "$GAME_DATA/broken.json",
                                 "$GAME_DATA/b.json"]})");
  // The all-zero UUID is a valid key and gets a definition like any other; only text that is no
  // UUID, such as "bad" in b.json, is turned down.
  write("a.json", std::string(R"({"characters": [{"uuid": ")") + kUuid +
                      R"(", "ragdoll": "first"}, {"uuid": "00000000-0000-0000-0000-000000000000"}]})");
  write("broken.json", "{\"characters\": [");
  // Here the characters are an object with named members instead of an array. Both forms are read,
  // and the bad entry "y" does not take the good entry "x" with it.
  write("b.json", std::string(R"({"characters": {"x": {"uuid": ")") + kUuid +
                      R"(", "ragdoll": "second"}, "y": {"uuid": "bad"}}})");
  EXPECT_TRUE(m_characters.loadCharacterSets(EGameMode::FlatTerrain, 0));
  ASSERT_NE(find(kUuid), nullptr);
  EXPECT_EQ(find(kUuid)->sRagdollFile, "second");
  EXPECT_NE(find("00000000-0000-0000-0000-000000000000"), nullptr);
  EXPECT_TRUE(m_log.contains("Invalid UUID 'bad'."));
  // Read once per manager.
  write("b.json", std::string(R"({"characters": [{"uuid": ")") + kUuid + R"(", "ragdoll": "third"}]})");
  // The second call returns false and does not read the files: b.json now says "third" on disk,
  // yet the definition keeps "second".
  EXPECT_FALSE(m_characters.loadCharacterSets(EGameMode::FlatTerrain, 0));
  EXPECT_EQ(find(kUuid)->sRagdollFile, "second");
}

TEST_F(CharacterSetFiles, ContentListsFollowTheGameModesList) {
  // A content list has the same form as a game mode's own list. No charactersets.json is written
  // in this test, so the entry can come from here alone.
  write("content.json", R"({"characterSetList": ["$GAME_DATA/c.json"]})");
  write("c.json", std::string(R"({"characters": [{"uuid": ")") + kUuid + R"("}]})");
  // Mode 3 reads no list of its own; only the content's adds entries.
  EXPECT_TRUE(m_characters.loadCharacterSets(EGameMode::CreatedTerrain_Test, 0, {"$GAME_DATA/content.json"}));
  EXPECT_NE(find(kUuid), nullptr);
}

// What the definitions name is read while the sets load, before any character of the kind: a
// broken look or collision file is told then, not when the first such character appears.
TEST_F(CharacterSetFiles, ReadingTheSetsLoadsTheLooksAndCollisionFilesTheyName) {
  // None of the three named files is ever written. Their names can reach the log only if the load
  // tries to read them, and no character is created here that could ask for them later.
  write("Character/charactersets.json", R"({"characterSetList": ["$GAME_DATA/d.json"]})");
  write("d.json", std::string(R"({"characters": [{"uuid": ")") + kUuid +
                      R"(", "renderables": ["$GAME_DATA/gone_look.rend"],
                       "tumble": {"col": "$GAME_DATA/gone_tumble.col"},
                       "hit": {"stand": {"col": "$GAME_DATA/gone_stand.col"}}}]})");
  // Files that cannot be read do not fail the load: the definition is accepted and the result is
  // still true.
  EXPECT_TRUE(m_characters.loadCharacterSets(EGameMode::FlatTerrain, 0));
  for (const char* szFile : {"gone_look.rend", "gone_tumble.col", "gone_stand.col"})
    EXPECT_TRUE(m_log.contains(szFile)) << szFile << " was not read:\n" << m_log.all();
}

// A character's physics in a world, built from the definitions its manager holds.
class CharacterShapes : public ::testing::Test {
protected:
  CharacterShapes() {
    // Every mesh is one hull: a box of 0.1 x 0.2 x 0.3 half extents about the origin, margin 0.04.
    CollisionMeshLoader::setHullSource([this](const std::string& sPath, std::vector<CollisionMeshHull>& out) {
      // Recorded before the file is refused, so the list holds failed requests as well as loaded
      // ones, in order and with repeats.
      m_vecLoaded.push_back(sPath);
      if (sPath == "missing.col") return false;
      CollisionMeshHull hull;
      // Two signs on each of three axes give the eight corners of the box.
      for (float x : {-0.1f, 0.1f})
        for (float y : {-0.2f, 0.2f})
          for (float z : {-0.3f, 0.3f})
            hull.vecPoints.emplace_back(x, y, z);
      hull.fMargin = 0.04f;
      out.push_back(hull);
      return true;
    });
  }
  // The source captures this fixture, so it is taken out before the list it writes to is
  // destroyed.
  ~CharacterShapes() override { CollisionMeshLoader::setHullSource(nullptr); }

  // The type is set before init and addToWorld, so the definition can be found when the shapes are
  // made. The default movement settings give the 1.4 high capsule that the expected offsets
  // assume.
  std::shared_ptr<Character> build(const Uuid& type) {
    auto pCharacter = std::make_shared<Character>(7);
    pCharacter->m_uidCharacterType = type;
    pCharacter->init(CharacterMovementSettings());
    pCharacter->addToWorld(&m_dynamics);
    return pCharacter;
  }
  // With the identity transform the bounds are in the shape's own frame, so an offset built into
  // the shape shows up in them.
  static std::pair<btVector3, btVector3> box(const btCollisionShape* pShape) {
    btVector3 min, max;
    pShape->getAabb(btTransform::getIdentity(), min, max);
    return {min, max};
  }

  LogCapture m_log;
  CharacterManager m_characters;
  std::vector<std::string> m_vecLoaded;
  // The world keeps pointers to the four parts above it. Members are destroyed in reverse order,
  // so it has to stay last; moving it up would leave it with parts that are already gone.
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btDiscreteDynamicsWorld m_dynamics{&m_dispatcher, &m_broadphase, &m_solver, &m_config};
};

TEST_F(CharacterShapes, CollisionFilesGiveTheShapesAtTheirOffsets) {
  CharacterDefinition def;
  def.uuid = Uuid::fromString(kUuid);
  def.sTumbleCollisionFile = "tumble.col";
  def.tumbleOffset = Vec3(0.0f, 0.0f, 1.0f);
  def.sStandCollisionFile = "stand.col";
  def.standOffset = Vec3(0.5f, 0.0f, 0.7f);
  m_characters.addCharacterDefinition(def);
  std::shared_ptr<Character> pCharacter = build(def.uuid);
  const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
  // The files are modelled from the feet: the shapes move down by half the height (0.7).
  // (The physics library's boxes of a hull hold its margin twice.)
  constexpr float fMargin = 2.0f * 0.04f;
  // In x the hull runs from 0.5 - 0.1 = 0.4, which with the margin of 0.08 gives 0.32. In z the
  // offset of 0.7 and the shift of -0.7 cancel, so the top is 0.3 + 0.08 = 0.38.
  const auto [standMin, standMax] = box(proxy.m_pStandingBodyPart.get());
  EXPECT_NEAR(standMin.x(), 0.4f - fMargin, 1e-4f);
  EXPECT_NEAR(standMax.z(), 0.3f + fMargin, 1e-4f);
  EXPECT_EQ(dynamic_cast<const btBoxShape*>(proxy.m_pStandingBodyPart.get()), nullptr);
  // No crouch file: the stand file again, at the same offset.
  const auto [crouchMin, crouchMax] = box(proxy.m_pCrouchingBodyPart.get());
  EXPECT_NEAR(crouchMin.x(), 0.4f - fMargin, 1e-4f);
  // The file is asked for once for each of the two stances; the second request stands in for the
  // crouch file that the definition does not name.
  EXPECT_EQ(std::count(m_vecLoaded.begin(), m_vecLoaded.end(), "stand.col"), 2);
  // The tumble shape keeps its own centre; its offset from the capsule is the definition's less
  // half the height, and its extent is its box.
  EXPECT_NEAR(proxy.m_tumbleOffset.z(), 0.3f, 1e-5f);
  // The extent is the full size, not the half: 2 * 0.2 = 0.4 for the hull, plus 0.08 of margin on
  // each side, gives 0.56.
  EXPECT_NEAR(pCharacter->m_tumbleExtent.y, 0.4f + 2.0f * fMargin, 1e-4f);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Three ways to end without a hull lead to the same shapes for standing, crouching and tumbling: a
// box of 0.4 half extent.
TEST_F(CharacterShapes, WhatNoFileGivesIsTheDefaultBox) {
  struct Case {
    const char* szName;
    const char* szTumble;
    const char* szStand;
    bool bDefined;
  };
  const Case arrCases[] = {{"no files", "", "", true},
                           {"files that do not load", "missing.col", "missing.col", true},
                           {"no definition", "", "", false}};
  for (const Case& c : arrCases) {
    CharacterManager* pCharacters = &m_characters;
    CharacterDefinition def;
    // The UUID beginning with 3 is never added to the manager, so the last case builds a character
    // of an unknown type. The first two cases share the other one.
    def.uuid = Uuid::fromString(c.bDefined ? "22222222-2222-4333-8444-555555555555"
                                           : "33333333-2222-4333-8444-555555555555");
    def.sTumbleCollisionFile = c.szTumble;
    def.sStandCollisionFile = c.szStand;
    // Deliberately far from zero, so that an offset applied without its tumble shape would show in
    // the check below.
    def.tumbleOffset = Vec3(0.0f, 0.0f, 5.0f);
    if (c.bDefined) pCharacters->addCharacterDefinition(def);
    std::shared_ptr<Character> pCharacter = build(def.uuid);
    const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
    for (const btCollisionShape* pShape :
         {proxy.m_pStandingBodyPart.get(), proxy.m_pCrouchingBodyPart.get(), proxy.m_pTumbleShape.get()}) {
      const auto* pBox = dynamic_cast<const btBoxShape*>(pShape);
      ASSERT_NE(pBox, nullptr) << c.szName;
      // Bullet stores a box's half extents without the margin; this getter adds it back, so the
      // value is the size the box was made with.
      EXPECT_NEAR(pBox->getHalfExtentsWithMargin().z(), 0.4f, 1e-5f) << c.szName;
    }
    // Without a loaded tumble file the offset stays zero.
    EXPECT_EQ(proxy.m_tumbleOffset, btVector3(0, 0, 0)) << c.szName;
    // The world is shared by all the cases, so each character leaves it before the next one is
    // built.
    pCharacter->removeFromWorlds();
  }
  EXPECT_EQ(
      m_log.count("Created character with invalid character type: {33333333-2222-4333-8444-555555555555}"),
      1u);
}

} // namespace

namespace {

// The default content: the nil type every player gets, with its three hulls about the capsule.
TEST(DefaultCharacterContent, TheDefaultTypeLoadsWithItsHulls) {
  // The test reads the real content below this directory; without the variable it fails here and
  // is not skipped.
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  // Reads real collision files and passes their hulls on with a margin of 0.04. A file that gives
  // no mesh returns false, which would lead to the default box that the checks below rule out.
  CollisionMeshLoader::setHullSource([](const std::string& sPath, std::vector<CollisionMeshHull>& out) {
    const std::shared_ptr<const CollisionMesh> pMesh = CollisionMeshes::load(sPath);
    if (!pMesh) return false;
    for (const CollisionHull& hull : pMesh->m_vecHulls)
      out.push_back(CollisionMeshHull{hull.m_vecVertices, 0.04f});
    return true;
  });
  LogCapture log;
  CharacterManager characters;
  ASSERT_TRUE(characters.loadCharacterSets(EGameMode::FlatTerrain, 0));
  const CharacterDefinition* pDefault = characters.getCharacterDefinition(Uuid());
  ASSERT_NE(pDefault, nullptr);
  EXPECT_FALSE(pDefault->bUnit);
  // The default unit kind: its script, its data and its turn speeds.
  const CharacterDefinition* pCrawler =
      characters.getCharacterDefinition(Uuid::fromString("7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b"));
  ASSERT_NE(pCrawler, nullptr);
  EXPECT_TRUE(pCrawler->bUnit);
  EXPECT_EQ(pCrawler->sUnitScriptPath, "$GAME_DATA/Scripts/units/Crawler.lua");
  EXPECT_EQ(pCrawler->sUnitScriptClass, "Crawler");
  ASSERT_NE(pCrawler->pUnitData, nullptr);
  // The unit data is kept as a JSON value behind a pointer, hence the null check before a member
  // is read from it.
  EXPECT_EQ((*pCrawler->pUnitData)["biteDamage"].asInt(), 10);
  EXPECT_FLOAT_EQ(pCrawler->fFacingRotationSpeed, 4.0f);
  EXPECT_FLOAT_EQ(pDefault->fFacingRotationSpeed, 3.14159265f) << "pi when the entry gives none";
  // Its type is left at the value a new character has; only the movement settings come from the
  // definition found above. It is declared before the world and so outlives it, which is why it
  // has to be removed by hand at the end.
  auto pCharacter = std::make_shared<Character>(9);
  pCharacter->init(pDefault->movement);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics(&dispatcher, &broadphase, &solver, &config);
  pCharacter->addToWorld(&dynamics);
  const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
  for (const btCollisionShape* pShape :
       {proxy.m_pStandingBodyPart.get(), proxy.m_pCrouchingBodyPart.get(), proxy.m_pTumbleShape.get()})
    EXPECT_EQ(dynamic_cast<const btBoxShape*>(pShape), nullptr) << "a hull from the files";
  // The standing body part lies within the capsule's height, about its centre.
  btVector3 min, max;
  proxy.m_pStandingBodyPart->getAabb(btTransform::getIdentity(), min, max);
  // The sum of the lowest and highest z is twice the centre's z, so zero means that the shape is
  // centred on the capsule. A part modelled from the feet without the shift by half the height
  // would fail here.
  EXPECT_NEAR(min.z() + max.z(), 0.0f, 1e-3f);
  EXPECT_LT(max.z(), pDefault->movement.height * 0.5f + 0.1f);
  // The crouching one about the crouched capsule's centre (where the object then stands), and lower.
  proxy.m_pCrouchingBodyPart->getAabb(btTransform::getIdentity(), min, max);
  EXPECT_NEAR(min.z() + max.z(), 0.0f, 1e-3f);
  EXPECT_LT(max.z(), pDefault->movement.crouchHeight * 0.5f + 0.1f);
  EXPECT_EQ(proxy.m_tumbleOffset, btVector3(0, 0, 0));
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
  pCharacter->removeFromWorlds();
  // The source is static and would otherwise stay in place for the tests that run after this one.
  CollisionMeshLoader::setHullSource(nullptr);
}

} // namespace

} // namespace character_sets_test
