// The harvestable definitions a game reads: which set lists by game mode, what each key gives,
// what is refused, the catalog the terrain asks and the network ids of the types.
#include "gameplay/HarvestableCatalog.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"

#include "core/io/DirectoryManager.h"
#include "network/UuidNetworkMap.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace harvestable_definitions_test {

namespace {

using Kind = terrain::ITerrainHarvestableCatalog::Kind;

constexpr const char* kBush = "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01";
constexpr const char* kCart = "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d02";
constexpr const char* kBoth = "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d03";

// m_networkIds is declared before m_manager, so it exists before the manager is built and outlives
// it; loading gives each accepted type its network id there. m_manager is also the process's
// harvestable manager for as long as a test does not replace it.
class HarvestableDefinitionsTest : public ::testing::Test {
protected:
  HarvestableDefinitionsTest() { DirectoryManager::addKey("$GAME_DATA", m_dir.str()); }
  std::string write(const std::string& sName, const std::string& sText) {
    // Names may hold folders, and an ofstream does not create them: without this step the file
    // would not be written and nothing would report it.
    std::filesystem::create_directories((m_dir / sName).parent_path());
    std::ofstream(m_dir / sName) << sText;
    return "$GAME_DATA/" + sName;
  }
  // A set file of one definition object given as JSON text.
  std::string writeSet(const std::string& sName, const std::string& sDefinitions, bool bKinematic = false) {
    // The text is pasted between the brackets as it is, so it may hold several definitions, or
    // entries that are not objects, parted by commas. bKinematic picks only the list's key; the
    // caller passes the matching flag to loadSet itself.
    return write(sName, std::string("{\"") + (bKinematic ? "kinematicList" : "harvestableList") + "\": [" +
                            sDefinitions + "]}");
  }
  // The pointer is dereferenced unchecked, since a uuid without a definition still yields a
  // record; hasHarvestableData tells the two apart.
  const HarvestableData& data(const char* szUuid) const {
    return *m_manager.getHarvestableData(Uuid::fromString(szUuid));
  }
  TempDir m_dir;
  DirectoryManager m_directories;
  LogCapture m_log{LogCapture::Asserts::Apart};
  UuidNetworkMap m_networkIds;
  HarvestableManager m_manager;
};

TEST_F(HarvestableDefinitionsTest, EachKeyGivesItsFieldAndAbsentKeysTheirDefaults) {
  m_manager.loadSet(writeSet("all.json", std::string(R"({"uuid": ")") + kBush + R"(", "name": "bush",
      "script": {"file": "$GAME_DATA/Scripts/bush.lua", "class": "Bush", "data": {"wood": 2}, "seat": {"x": 1}},
      "size": 7, "material": "Wood", "mass": 20, "type": "tree", "removable": true, "destroyTime": 25,
      "col_box": {"y": 4}, "renderable": {}, "collides": {"melee": false}, "disableClutter": true,
      "color": ["#ff0000", 5, "00ff00"]},
      {"uuid": ")" + kCart + R"(", "col": {}, "destroyTime": -2, "color": "0000ff80"})"),
                    false);
  const HarvestableData& bush = data(kBush);
  EXPECT_EQ(bush.m_strName, "bush");
  EXPECT_EQ(bush.m_strScriptFile, "$GAME_DATA/Scripts/bush.lua");
  EXPECT_EQ(bush.m_strScriptClass, "Bush");
  EXPECT_EQ(bush.m_jsonData["wood"].asInt(), 2);
  EXPECT_TRUE(bush.m_jsonSeat.isNull()) << "a harvestable takes no seat";
  EXPECT_TRUE(m_log.contains("}, 'seat' not allowed for harvestable! 'bush'"));
  // The highest size level is 3: the 7 is cut to it, and the assert counted below is raised.
  EXPECT_EQ(bush.m_uSizeLevel, 3);
  EXPECT_EQ(m_log.assertCount("m_uSizeLevel < 4"), 1u);
  EXPECT_EQ(bush.m_strMaterial, "Wood");
  EXPECT_EQ(bush.m_fMass, 20.0f);
  EXPECT_EQ(bush.m_strType, "tree");
  EXPECT_TRUE(bush.m_bRemovable);
  // destroyTime is kept between 0 and 10: 25 becomes 10 here, and the cart's -2 becomes 0.
  EXPECT_EQ(bush.m_fDestroyTime, 10.0f);
  // The collision comes from "col_box" although it gives one side only, and an empty object is
  // enough for "renderable".
  EXPECT_TRUE(bush.m_bHasCollision);
  EXPECT_TRUE(bush.m_bRenderable);
  // "collides" names only melee; what it leaves out stays true.
  EXPECT_TRUE(bush.m_bCollidesCharacter && bush.m_bCollidesBody && bush.m_bCollidesProjectile);
  EXPECT_FALSE(bush.m_bCollidesMelee);
  EXPECT_TRUE(bush.m_bDisableClutter);
  // Of the three entries the number 5 is skipped and the others keep their order. The leading # is
  // optional.
  ASSERT_EQ(bush.m_vecColors.size(), 2u);
  EXPECT_EQ(bush.m_vecColors[0], (Color{1, 0, 0, 1}));
  EXPECT_EQ(bush.m_vecColors[1], (Color{0, 1, 0, 1}));
  EXPECT_EQ(bush.m_jsonDefinition["name"].asString(), "bush");

  const HarvestableData& cart = data(kCart);
  EXPECT_FALSE(cart.m_bHasCollision) << "\"col\" must be a mesh path";
  EXPECT_EQ(cart.m_fDestroyTime, 0.0f);
  EXPECT_EQ(cart.m_strMaterial, "Default");
  EXPECT_EQ(cart.m_fMass, 10000.0f);
  EXPECT_EQ(cart.m_strType, "null");
  EXPECT_FALSE(cart.m_bRenderable);
  // A plain string in place of an array gives one colour. Its last pair is the alpha: 0x80 is 128,
  // so 128 / 255, about 0.502.
  ASSERT_EQ(cart.m_vecColors.size(), 1u);
  EXPECT_NEAR(cart.m_vecColors[0].a, 128.0f / 255.0f, 1e-6f);

  // A uuid without a definition gets the fresh stand-by record.
  const HarvestableData& unknown = data("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d09");
  EXPECT_FALSE(m_manager.hasHarvestableData(Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d09")));
  // A mass of 1 and an empty material set this record apart from a definition with absent keys,
  // which gets 10000 and "Default".
  EXPECT_EQ(unknown.m_fMass, 1.0f);
  EXPECT_TRUE(unknown.m_strMaterial.empty());
}

TEST_F(HarvestableDefinitionsTest, AKinematicKeepsItsSeatButNeverSuppressesClutter) {
  m_manager.loadSet(writeSet("carts.json",
                             std::string(R"({"uuid": ")") + kCart +
                                 R"(", "name": "cart", "script": {"seat": {"enterAudio": "x"}},
                                 "disableClutter": true})",
                             true),
                    true);
  const HarvestableData& cart = data(kCart);
  EXPECT_TRUE(cart.m_bKinematic);
  EXPECT_EQ(cart.m_jsonSeat["enterAudio"].asString(), "x");
  // The two families mirror each other: a harvestable loses its seat, a kinematic its
  // disableClutter. The key is dropped and logged, and the rest of the definition still loads.
  EXPECT_FALSE(cart.m_bDisableClutter);
  EXPECT_TRUE(m_log.contains("}, 'disableClutter' not allowed for kinematic! 'cart'"));
}

TEST_F(HarvestableDefinitionsTest, BadDefinitionsAreRefusedByFileAndKeyAndTheOthersLoad) {
  // Seven entries, of which kBush and kBoth are good. kCart stands there twice, each time with
  // another bad value, so it must end up without any definition.
  const std::string sPlants =
      writeSet("plants.json", std::string(R"({"uuid": ")") + kBush +
                                  R"("}, {"uuid": "not-a-uuid"}, {"name": "no uuid"}, {"uuid": ")" + kCart +
                                  R"(", "mass": "heavy"}, {"uuid": ")" + kCart +
                                  R"(", "size": -1}, 7, {"uuid": ")" + kBoth + R"("})");
  const std::string sCarts = writeSet("carts.json", std::string(R"({"uuid": ")") + kBoth + R"("})", true);
  const std::string sBroken = write("broken.json", R"({"harvestableList": [)");
  const std::string sList =
      write("list.json", R"({"harvestableSetList": [{"name": ")" + sPlants + R"("}, {"name": ")" + sBroken +
                             R"("}, {"name": "$GAME_DATA/../../outside.json"}]})");
  const std::string sKinematicList =
      write("klist.json", R"({"kinematicSetList": [{"name": ")" + sCarts + R"("}]})");
  m_manager.loadSetList(sList, false);
  m_manager.loadSetList(sKinematicList, true);

  struct Case {
    const char* szUuid;
    Kind eKind;
  };
  const Case arrCases[] = {{kBush, Kind::Harvestable},
                           {kCart, Kind::Unknown},    // both of its definitions were refused
                           {kBoth, Kind::Kinematic}}; // read again from a kinematic set: the later family
  for (const Case& c : arrCases)
    EXPECT_EQ(m_manager.getCatalog().getHarvestableKind(Uuid::fromString(c.szUuid)), c.eKind) << c.szUuid;
  EXPECT_EQ(m_manager.getHarvestableDataCount(), 2u);
  EXPECT_TRUE(data(kBoth).m_bKinematic);
  for (const char* szKey : {"key 'uuid'", "key 'mass'", "key 'size'"})
    EXPECT_TRUE(m_log.contains("Harvestable set '" + sPlants)) << szKey;
  EXPECT_EQ(m_log.count("is refused at key 'uuid'"), 3u) << m_log.all(); // bad, missing, not an object
  EXPECT_EQ(m_log.count("is refused at key 'mass'"), 1u);
  EXPECT_EQ(m_log.count("is refused at key 'size'"), 1u);
  EXPECT_TRUE(m_log.contains("Failed to parse '" + sBroken + "':"));
  EXPECT_TRUE(m_log.contains("is not a data path inside its root"));
  // Network ids in reading order from 1; a type read twice keeps its first id.
  EXPECT_EQ(m_networkIds.getNetworkId(2, Uuid::fromString(kBush)), 1);
  // kBoth took id 2 in the plant set and 3 in the cart set. Id 3 leads to it as well, but the
  // lookup by uuid still answers 2. The refused entries between kBush and kBoth used up no number,
  // or kBoth would not have got 2.
  EXPECT_EQ(m_networkIds.getNetworkId(2, Uuid::fromString(kBoth)), 2);
  EXPECT_EQ(m_networkIds.getUuid(2, 3), Uuid::fromString(kBoth));
  EXPECT_EQ(m_networkIds.getNetworkId(2, Uuid::fromString(kCart)), UuidNetworkMap::kUnknown);
}

TEST_F(HarvestableDefinitionsTest, TheGameModeChoosesTheRootListsInTheirOrder) {
  // $GAME_DATA already points to the fixture's folder; the two other roots get folders of their
  // own, so a loaded uuid shows which root was read.
  TempDir challenge, survival;
  DirectoryManager::addKey("$CHALLENGE_DATA", challenge.str());
  DirectoryManager::addKey("$SURVIVAL_DATA", survival.str());
  // Writes a list and, beside it, a set.json with one type, which the list names through its
  // macro: with "$GAME_DATA" the entry is $GAME_DATA/Harvestables/Database/set.json. Two lists in
  // the same folder would overwrite each other's set.
  auto root = [](const TempDir& dir, const char* szList, const char* szKey, const char* szSetKey,
                 const char* szUuid, const std::string& sMacro) {
    const std::filesystem::path base = dir.path() / szList;
    std::filesystem::create_directories(base.parent_path());
    std::ofstream(base.parent_path() / "set.json")
        << "{\"" << szSetKey << "\": [{\"uuid\": \"" << szUuid << "\"}]}";
    const std::string sSet =
        sMacro + "/" + std::filesystem::path(szList).parent_path().string() + "/set.json";
    std::ofstream(base) << "{\"" << szKey << "\": [{\"name\": \"" << sSet << "\"}]}";
  };
  const char* kGame = "0000000a-0000-4000-8000-000000000001";
  const char* kChallenge = "0000000a-0000-4000-8000-000000000002";
  const char* kSurvival = "0000000a-0000-4000-8000-000000000003";
  const char* kKinematic = "0000000a-0000-4000-8000-000000000004";
  root(m_dir, "Harvestables/Database/harvestablesets.json", "harvestableSetList", "harvestableList", kGame,
       "$GAME_DATA");
  root(challenge, "Harvestables/Database/harvestablesets.json", "harvestableSetList", "harvestableList",
       kChallenge, "$CHALLENGE_DATA");
  root(survival, "Harvestables/Database/harvestablesets.json", "harvestableSetList", "harvestableList",
       kSurvival, "$SURVIVAL_DATA");
  root(survival, "Kinematics/Database/kinematicsets.json", "kinematicSetList", "kinematicList", kKinematic,
       "$SURVIVAL_DATA");

  // vecOrder is the reading order and also fixes the network ids: in mode 14 kSurvival gets 1 and
  // kKinematic 2. uBase is what decides in mode 15, where 0 reads nothing and 1 to 3 give the
  // lists of modes 1, 5 and 14.
  struct Case {
    uint32_t uMode, uBase;
    std::vector<const char*> vecOrder;
  };
  const Case arrCases[] = {
      {1, 0, {kGame}}, {16, 0, {kGame}}, {5, 0, {kChallenge}},  {14, 0, {kSurvival, kKinematic}},
      {15, 0, {}},     {15, 1, {kGame}}, {15, 2, {kChallenge}}, {15, 3, {kSurvival, kKinematic}},
      {8, 0, {}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.uMode << " base " << c.uBase);
    g_rigworkHarvestableManager = nullptr; // a manager of its own for each game
    {
      UuidNetworkMap ids;
      HarvestableManager manager;
      // True means that this call did the loading, not that it found anything: modes with an empty
      // vecOrder return it too.
      EXPECT_TRUE(manager.loadDefinitions(c.uMode, c.uBase));
      EXPECT_EQ(manager.getHarvestableDataCount(), c.vecOrder.size());
      for (size_t i = 0; i < c.vecOrder.size(); ++i)
        EXPECT_EQ(ids.getNetworkId(2, Uuid::fromString(c.vecOrder[i])), i + 1) << c.vecOrder[i];
      // Loaded once per game: a second call reads nothing.
      std::filesystem::remove_all(m_dir / "Harvestables");
      // False and the same count, although the game's files were just deleted: the second call
      // neither reads nor drops anything.
      EXPECT_FALSE(manager.loadDefinitions(c.uMode, c.uBase));
      EXPECT_EQ(manager.getHarvestableDataCount(), c.vecOrder.size());
      root(m_dir, "Harvestables/Database/harvestablesets.json", "harvestableSetList", "harvestableList",
           kGame, "$GAME_DATA");
    }
    // The local manager is gone by now; the fixture's own must be the registered one again for the
    // rest of the test and its teardown.
    g_rigworkHarvestableManager = &m_manager;
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(HarvestableDefinitionsTest, TheManagerRegistersItsCatalogWhileItLives) {
  EXPECT_EQ(terrain::TerrainHarvestableCatalog::get(), &m_manager.getCatalog());
  // Lists this installation does not hold are passed over without a word.
  EXPECT_TRUE(m_manager.loadDefinitions(1));
  EXPECT_EQ(m_manager.getCatalog().size(), 0u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace harvestable_definitions_test
