// Shape-set list files, set files and block entries.
#include "renderer/ShapeRendering.h"
#include "support/CaseNames.h"
#include "support/ShapeTestFixture.h"

#include <cmath>

namespace shape_set_test {

namespace {

// The counterpart of a parts-only set: the entries, already separated by commas, become the
// blockList of a file without parts.
std::string blockSet(const std::string& sEntries) { return R"({"blockList": [)" + sEntries + "]}"; }

class ShapeSetTest : public ShapeTestFixture {};

TEST_F(ShapeSetTest, BlockWithoutOptionalKeysGetsTheBlockDefaults) {
  // The uuid is written in capitals but found through kUuidA, since uuids compare by value. The
  // name, which falls back to this text, keeps the capitals.
  ShapeManager& m = loadSet(blockSet(R"({"uuid": "AAAAAAAA-0000-4000-8000-000000000001"})"));
  const ShapeDefinition* p = m.findDefinition(uuid(kUuidA));
  ASSERT_NE(p, nullptr) << allErrors();
  EXPECT_EQ(p->m_name, "AAAAAAAA-0000-4000-8000-000000000001"); // the uuid text as written
  EXPECT_EQ(p->m_uFlags, ShapeFlag::Block | ShapeFlag::BoxCollision | ShapeFlag::ShowInInventory);
  EXPECT_FLOAT_EQ(p->m_fDensity, 500.0f);
  // Without ratings the level and the value still belong together: density level 4 is 500 and
  // friction level 6 is 2.35.
  EXPECT_EQ(p->m_iDensityLevel, 4);
  EXPECT_EQ(p->m_iDurabilityLevel, 3);
  EXPECT_EQ(p->m_iQualityLevel, 3);
  EXPECT_FLOAT_EQ(p->m_fFriction, 2.35f);
  EXPECT_EQ(p->m_iFrictionLevel, 6);
  EXPECT_EQ(p->m_iBuoyancyLevel, 5);
  EXPECT_EQ(p->m_physicsMaterial, "Wood");
  EXPECT_EQ(p->m_uColor, 0xFFFFFFFFu);
  EXPECT_EQ(p->m_iStackSize, 256);
  EXPECT_EQ(p->m_iRotationSet, m.m_rotationNameMap.at("SquareBlock"));
  EXPECT_EQ(p->m_size, Vec3i(1, 1, 1));
  // 1 is the root flag of the game data; the redefinition test below shows a mod adding 8 to it.
  EXPECT_EQ(p->m_uDataRootFlags, 1u);
  EXPECT_EQ(p->m_blockTextures.m_uTiling, 2);
  EXPECT_EQ(p->m_blockTextures.m_sDif, "$GAME_DATA/Textures/error.tga");
  // The count is one more than the number of blocks defined, so one block gives 2.
  EXPECT_EQ(m.getBlockTypeCount(), 2u);
}

TEST_F(ShapeSetTest, BlockKeysFillTheDefinition) {
  // Most values here are plain overrides, but stackSize and tiling are chosen too large for the
  // fields that store them.
  ShapeManager& m = loadSet(blockSet(R"({"uuid": ")" + std::string(kUuidA) + R"(", "name": "Plank",
      "color": "#00FF00", "physicsMaterial": "Metal", "restitution": 0.25, "stackSize": 1e12,
      "restrictions": {"paintable": false, "erasable": true},
      "tiling": 300, "glass": true, "dif": "$GAME_DATA/Textures/plank_dif.tga"})"));
  const ShapeDefinition* p = m.findDefinition(uuid(kUuidA));
  ASSERT_NE(p, nullptr) << allErrors();
  EXPECT_EQ(p->m_name, "Plank");
  // Looking at the bytes in memory checks the order red, green, blue, alpha that readers of the
  // raw color rely on.
  const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(&p->m_uColor);
  EXPECT_EQ(std::vector<int>(pBytes, pBytes + 4), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(p->m_physicsMaterial, "Metal");
  EXPECT_FLOAT_EQ(p->m_fRestitution, 0.25f);
  // 1e12 does not fit an int, so the stack size stops at the largest one instead of wrapping
  // around.
  EXPECT_EQ(p->m_iStackSize, 2147483647);
  // The mask tells which restrictions the entry names, and the second field holds their values.
  // Both keys are given, so the mask is 0x01 | 0x04; only erasable is true, so only 0x04 is set
  // below.
  EXPECT_EQ(p->m_uRestrictionMask, 0x05);
  EXPECT_EQ(p->m_uRestrictions, 0x04);
  // Only the low byte is kept: 300 becomes 44.
  EXPECT_EQ(p->m_blockTextures.m_uTiling, 300 & 0xFF);
  EXPECT_EQ(p->m_blockTextures.m_uMaterialKind, BlockMaterialKind::Glass);
  EXPECT_EQ(p->m_blockTextures.m_sDif, "$GAME_DATA/Textures/plank_dif.tga");
}

// One ratings object and the levels and values it must lead to. Each row states every result, so a
// key that changes more than its own level is noticed.
struct RatingsCase {
  const char* szRatings;
  float fDensity;
  int iDensityLevel, iDurability, iQuality;
  float fFriction;
  int iFrictionLevel, iBuoyancy;
};

class ShapeRatingsTest : public ShapeTestFixture, public ::testing::WithParamInterface<RatingsCase> {};

TEST_P(ShapeRatingsTest, RatingsObjectGivesLevelsAndValues) {
  const RatingsCase& c = GetParam();
  ShapeManager& m =
      loadSet(blockSet(R"({"uuid": ")" + std::string(kUuidA) + R"(", "ratings": )" + c.szRatings + "}"));
  const ShapeDefinition* p = m.findDefinition(uuid(kUuidA));
  ASSERT_NE(p, nullptr) << allErrors();
  // The value follows from the level after it is limited: density 7 gives 1250, while 40 is cut to
  // level 10 and gives 2750.
  EXPECT_FLOAT_EQ(p->m_fDensity, c.fDensity);
  EXPECT_EQ(p->m_iDensityLevel, c.iDensityLevel);
  // Durability and quality fill in for each other. Durability 4 wins over a qualityLevel of 0 and
  // makes both 4, but durability 10 gives quality 0. With qualityLevel alone, 0 leads to
  // durability 10, and 12 is cut to 9 for both.
  EXPECT_EQ(p->m_iDurabilityLevel, c.iDurability);
  EXPECT_EQ(p->m_iQualityLevel, c.iQuality);
  // A friction of 0 is raised to level 1, which still has a small value of 0.01; level 8 gives
  // 7.5.
  EXPECT_FLOAT_EQ(p->m_fFriction, c.fFriction);
  EXPECT_EQ(p->m_iFrictionLevel, c.iFrictionLevel);
  // Buoyancy is kept between 1 and 10 in the same way: 0 becomes 1 and 11.9 becomes 10.
  EXPECT_EQ(p->m_iBuoyancyLevel, c.iBuoyancy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeRatingsTest,
    ::testing::Values(RatingsCase{R"({"durability": 10})", 500, 4, 10, 0, 2.35f, 6, 5},
                      RatingsCase{R"({"durability": 1})", 500, 4, 1, 1, 2.35f, 6, 5},
                      RatingsCase{R"({"durability": 4, "qualityLevel": 0})", 500, 4, 4, 4, 2.35f, 6, 5},
                      RatingsCase{R"({"qualityLevel": 0})", 500, 4, 10, 0, 2.35f, 6, 5},
                      RatingsCase{R"({"qualityLevel": 12})", 500, 4, 9, 9, 2.35f, 6, 5},
                      RatingsCase{R"({"density": 7})", 1250, 7, 3, 3, 2.35f, 6, 5},
                      RatingsCase{R"({"density": 40, "friction": 0})", 2750, 10, 3, 3, 0.01f, 1, 5},
                      RatingsCase{R"({"friction": 8, "buoyancy": 0})", 500, 4, 3, 3, 7.5f, 8, 1},
                      RatingsCase{R"({"buoyancy": 11.9})", 500, 4, 3, 3, 2.35f, 6, 10}),
    namedBy([](const RatingsCase& c) { return c.szRatings; }));

TEST_F(ShapeSetTest, ShowInInventoryCountsOnlyBooleans) {
  // The text "no" is not a boolean and is ignored, which leaves the shape visible. This key
  // differs from those in the bad-value table, where a wrong type refuses the entry.
  const std::string sSet = blockSet(std::string(R"({"uuid": ")") + kUuidA + R"(", "showInInventory": "no"},
      {"uuid": ")" + kUuidB + R"(", "showInInventory": false})");
  ShapeManager& m = loadSet(sSet);
  EXPECT_TRUE(m.getShapeFlags(uuid(kUuidA)) & ShapeFlag::ShowInInventory);
  EXPECT_FALSE(m.getShapeFlags(uuid(kUuidB)) & ShapeFlag::ShowInInventory);
}

TEST_F(ShapeSetTest, DevelopmentModeShowsHiddenShapes) {
  writeDefaultRotationSets();
  write("Data/set.json", blockSet(std::string(R"({"uuid": ")") + kUuidB + R"(", "showInInventory": false})"));
  // In this mode even an explicit false does not hide the shape.
  manager().setGameMode(EGameMode::Development);
  manager().loadShapeSet("$GAME_DATA/set.json", 1, 0);
  EXPECT_TRUE(manager().getShapeFlags(uuid(kUuidB)) & ShapeFlag::ShowInInventory);
}

TEST_F(ShapeSetTest, ChallengeModeRaisesTheDefaultStackSizes) {
  writeDefaultRotationSets();
  // Neither shape gives a stackSize, so both take the mode's default.
  write("Data/set.json", std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"("}], "partList": [)" +
                             partEntry(kUuidB) + "]}");
  manager().setGameMode(EGameMode::ChallengeBuilder);
  manager().loadShapeSet("$GAME_DATA/set.json", 1, 0);
  // The block default rises from 256 to 1024 and the part default from 1 to 10.
  EXPECT_EQ(manager().getStackSize(uuid(kUuidA)), 1024);
  EXPECT_EQ(manager().getStackSize(uuid(kUuidB)), 10);
}

TEST_F(ShapeSetTest, InvalidUuidEndsTheFileAndSkipsItsParts) {
  // The second uuid is one digit short. A good block follows it and a good part stands in the
  // other list, to show how far the refusal reaches.
  const std::string sSet = std::string(R"({"blockList": [{"uuid": ")") + kUuidA +
                           R"("}, {"uuid": "bbbbbbbb-0000-4000-8000-00000000000"}, {"uuid": ")" + kUuidC +
                           R"("}], "partList": [)" + partEntry(kUuidD) + "]}";
  ShapeManager& m = loadSet(sSet);
  EXPECT_TRUE(errorContains("Invalid UUID {bbbbbbbb-0000-4000-8000-00000000000}"));
  EXPECT_TRUE(errorContains("Shape set '$GAME_DATA/Objects/Database/ShapeSets/set.json': blockList[1].uuid"));
  EXPECT_TRUE(m.exists(uuid(kUuidA)));
  EXPECT_FALSE(m.exists(uuid(kUuidC)));
  // The part is skipped too, although the fault was in blockList: the refusal ends the whole file,
  // not just the list.
  EXPECT_FALSE(m.exists(uuid(kUuidD)));
}

// Values of the wrong JSON type, or numbers that are not finite, refuse their entry with a message
// naming the file and the key; the entries before it stay and other files still load.
struct BadValueCase {
  // Pasted behind the uuid of the second block, so the text has to be one or more complete members
  // without a leading comma.
  const char* szMembers;
  const char* szKey;
};

class ShapeBadValueTest : public ShapeTestFixture, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(ShapeBadValueTest, WrongValueRefusesTheEntryNamingFileAndKey) {
  const BadValueCase& c = GetParam();
  writeDefaultRotationSets();
  // The first block must load before the faulty one, because the slant rows name it as their
  // block.
  write("Mod/Objects/bad.json", std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"("}, {"uuid": ")" +
                                    kUuidB + R"(", )" + c.szMembers + R"(}, {"uuid": ")" + kUuidC +
                                    R"("}]})");
  write("Mod/Objects/good.json", std::string(R"({"blockList": [{"uuid": ")") + kUuidD + R"("}]})");
  // The faulty file is listed first, so the good one loads only if the refusal stays within its
  // own file.
  write("Mod/shapesets.json",
        R"({"shapeSetList": ["$CONTENT_DATA/Objects/bad.json", "$CONTENT_DATA/Objects/good.json"]})");
  ShapeModContent mod;
  mod.m_sShapeSetListPath = modKey() + "/shapesets.json";
  manager().loadModShapeSets({mod});
  // The message has the mod's key in the path, where the list wrote $CONTENT_DATA.
  EXPECT_TRUE(errorContains("Shape set '" + modKey() + "/Objects/bad.json': blockList[1]." + c.szKey))
      << allErrors();
  EXPECT_TRUE(manager().exists(uuid(kUuidA)));
  EXPECT_FALSE(manager().exists(uuid(kUuidB)));
  EXPECT_FALSE(manager().exists(uuid(kUuidC)));
  EXPECT_TRUE(manager().exists(uuid(kUuidD)));
}

// 1e300 is valid JSON but does not fit a float. The uuid row repeats a key that the entry already
// has, and the later value is the one read. A slant needs the uuid of a block that is already
// defined, so an empty object, a text that is no uuid and a later entry's block are all reported
// as slant.block; the remaining slant rows name the first block and so reach the fault in the
// other key.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeBadValueTest,
    ::testing::Values(
        BadValueCase{R"("name": 5)", "name"}, BadValueCase{R"("color": ["ff0000"])", "color"},
        BadValueCase{R"("restitution": "high")", "restitution"},
        BadValueCase{R"("restitution": 1e300)", "restitution"},
        BadValueCase{R"("ratings": {"buoyancy": true})", "ratings.buoyancy"},
        BadValueCase{R"("ratings": [1, 2])", "ratings"},
        BadValueCase{R"("ratings": {"density": "heavy"})", "ratings.density"},
        BadValueCase{R"("ratings": {"flammable": "yes"})", "ratings.flammable"},
        BadValueCase{R"("restrictions": {"paintable": "no"})", "restrictions.paintable"},
        BadValueCase{R"("restrictions": "none")", "restrictions"}, BadValueCase{R"("glass": {})", "glass"},
        BadValueCase{R"("tiling": -2)", "tiling"}, BadValueCase{R"("uuid": 12)", "uuid"},
        BadValueCase{R"("slant": 3)", "slant"}, BadValueCase{R"("slant": {})", "slant.block"},
        BadValueCase{R"("slant": {"block": "concrete"})", "slant.block"},
        // the next entry's block is not read yet
        BadValueCase{R"("slant": {"block": "cccccccc-0000-4000-8000-000000000003"})", "slant.block"},
        BadValueCase{R"("slant": {"block": "aaaaaaaa-0000-4000-8000-000000000001", "textures": "a.tga"})",
                     "slant.textures"},
        BadValueCase{R"("slant": {"block": "aaaaaaaa-0000-4000-8000-000000000001", "textures": [1]})",
                     "slant.textures"},
        BadValueCase{R"("slant": {"block": "aaaaaaaa-0000-4000-8000-000000000001", "tiling": [1, 2]})",
                     "slant.tiling"},
        BadValueCase{R"("slant": {"block": "aaaaaaaa-0000-4000-8000-000000000001", "value": "steep"})",
                     "slant.value"},
        BadValueCase{R"("slant": {"block": "aaaaaaaa-0000-4000-8000-000000000001", "material": 6})",
                     "slant.material"}),
    namedBy([](const BadValueCase& c) { return c.szMembers; }));

// A block entry with a "slant" object is a slant block: sized where it is placed, turned by every
// rotation, its slope's look its own and its square faces that of the block it names; the shape
// rendering is handed that look.
TEST_F(ShapeSetTest, ASlantObjectMakesTheEntryASlantBlockWithItsLook) {
  // B gives only the block it belongs to and two textures of its own; C sets each of the slant's
  // optional keys.
  ShapeManager& m =
      loadSet(blockSet(std::string(R"({"uuid": ")") + kUuidA + R"("}, {"uuid": ")" + kUuidB +
                       R"(", "dif": "d_dif.tga", "nor": "d_nor.tga", "slant": {"block": ")" + kUuidA +
                       R"("}}, {"uuid": ")" + kUuidC + R"(", "slant": {"block": ")" + kUuidA +
                       R"(", "material": "DifAsg", "textures": ["s_dif.tga", "s_asg.tga"],
      "tiling": [2, 3, 4, 5], "value": 0.5}})"));
  const ShapeDefinition* pA = m.findDefinition(uuid(kUuidA));
  const ShapeDefinition* pB = m.findDefinition(uuid(kUuidB));
  const ShapeDefinition* pC = m.findDefinition(uuid(kUuidC));
  // Checked together before the loop, which dereferences pB and pC.
  ASSERT_TRUE(pA && pB && pC) << allErrors();
  EXPECT_TRUE(m.isBlock(uuid(kUuidA)));
  for (const ShapeDefinition* p : {pB, pC}) {
    // A slant has neither the block flag nor the box collision flag; it has a collision flag of
    // its own.
    EXPECT_EQ(p->m_uFlags, ShapeFlag::Slant | ShapeFlag::SlantCollision | ShapeFlag::ShowInInventory);
    EXPECT_TRUE(m.isSlant(p->m_uuid));
    EXPECT_FALSE(m.isBlock(p->m_uuid));
    EXPECT_FALSE(m.isPart(p->m_uuid));
    // Ordinary blocks use "SquareBlock", whereas slants turn by the set that parts use by default.
    EXPECT_EQ(p->m_iRotationSet, m.m_rotationNameMap.at("Default"));
    EXPECT_EQ(p->m_slantData.m_blockUuid, uuid(kUuidA));
  }
  // The material name falls back to "Dif" when the slant object gives none.
  EXPECT_EQ(pB->m_slantData.m_sName, "Dif");
  EXPECT_EQ(pB->m_slantData.m_vecNames,
            (std::vector<std::string>{"d_dif.tga", pB->m_blockTextures.m_sAsg, "d_nor.tga"}))
      << "the entry's own block textures when the slant names none";
  EXPECT_FLOAT_EQ(pB->m_slantData.m_fValue, 0.15f);
  EXPECT_EQ(pC->m_slantData.m_sName, "DifAsg");
  EXPECT_EQ(pC->m_slantData.m_vecNames, (std::vector<std::string>{"s_dif.tga", "s_asg.tga"}));
  // The four tiling numbers sit in a plain array, so the pointer pair copies them into a vector
  // that can be compared.
  EXPECT_EQ(std::vector<float>(pC->m_slantData.m_arrFactors, pC->m_slantData.m_arrFactors + 4),
            (std::vector<float>{2, 3, 4, 5}));
  EXPECT_FLOAT_EQ(pC->m_slantData.m_fValue, 0.5f);
  EXPECT_EQ(m.getBlockTypeCount(), 2u) << "slants add no block type of their own";
  // The next line calls through this pointer, so a null has to end the test here.
  ASSERT_NE(g_rigworkShapeRendering, nullptr);
  // Calls the function that the shape rendering was given, which checks the link from the loaded
  // definition to the renderer without drawing anything.
  const SlantRenderInfo info = g_rigworkShapeRendering->getSource().fnSlantInfo(uuid(kUuidC));
  EXPECT_EQ(info.sMaterial, "DifAsg");
  EXPECT_EQ(info.blockUuid, uuid(kUuidA)) << "the block faces look like the named block's";
  EXPECT_FLOAT_EQ(info.fSlantValue, 0.5f);
  EXPECT_TRUE(errors().empty()) << allErrors();
}

TEST_F(ShapeSetTest, InfiniteNumberRefusesTheWholeFileAndOthersStillLoad) {
  writeDefaultRotationSets();
  // 1e999 is too large even for a double, so the parser rejects the file and not even earlier
  // entries could load. A number like 1e300 passes the parser and refuses only its entry.
  write("Data/a.json", blockSet(std::string(R"({"uuid": ")") + kUuidA + R"(", "restitution": 1e999})"));
  write("Data/b.json", blockSet(std::string(R"({"uuid": ")") + kUuidB + "\"}"));
  write("Data/Objects/Database/shapesets.json",
        R"({"shapeSetList": ["$GAME_DATA/a.json", "$GAME_DATA/b.json"]})");
  manager().loadGameShapeSets();
  // The line break ends the part of the message that is compared; the parser's own text follows
  // it.
  EXPECT_TRUE(errorContains("Failed to parse '$GAME_DATA/a.json':\n")) << allErrors();
  EXPECT_FALSE(manager().exists(uuid(kUuidA)));
  EXPECT_TRUE(manager().exists(uuid(kUuidB)));
}

TEST_F(ShapeSetTest, DeeplyNestedFileIsRefusedWithoutEndingTheProgram) {
  writeDefaultRotationSets();
  // 5000 nested arrays are far beyond the depth jsoncpp accepts by default. It reports that by
  // throwing, so the loader has to turn the exception into an error line for the next file to be
  // read.
  write("Data/deep.json", R"({"blockList": [{"uuid": ")" + std::string(kUuidA) + R"(", "x": )" +
                              std::string(5000, '[') + std::string(5000, ']') + "}]}");
  // The deep file comes first in the list, so b.json shows that loading went on.
  write("Data/Objects/Database/shapesets.json",
        R"({"shapeSetList": ["$GAME_DATA/deep.json", "$GAME_DATA/b.json"]})");
  write("Data/b.json", blockSet(std::string(R"({"uuid": ")") + kUuidB + "\"}"));
  manager().loadGameShapeSets();
  EXPECT_TRUE(errorContains("Failed to parse '$GAME_DATA/deep.json':\n")) << allErrors();
  EXPECT_FALSE(manager().exists(uuid(kUuidA)));
  EXPECT_TRUE(manager().exists(uuid(kUuidB)));
}

TEST_F(ShapeSetTest, EntryThatIsNotAnObjectIsRefused) {
  ShapeManager& m = loadSet(std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"("}, "text"]})");
  EXPECT_TRUE(m.exists(uuid(kUuidA)));
  // An entry of the wrong type is reported by its index, as it has no uuid to name it by, and the
  // block before it stays.
  EXPECT_TRUE(errorContains("blockList[1] must be an object")) << allErrors();
}

TEST_F(ShapeSetTest, ListFileLoadsItsStringElementsAndSkipsOthers) {
  writeDefaultRotationSets();
  // The leading 7 is passed over without a message, as the check for an empty log confirms.
  write(
      "Data/Objects/Database/shapesets.json",
      R"({"shapeSetList": [7, "$GAME_DATA/Objects/Database/ShapeSets/a.json", "$GAME_DATA/Objects/Database/ShapeSets/b.json"]})");
  write("Data/Objects/Database/ShapeSets/a.json", blockSet(std::string(R"({"uuid": ")") + kUuidA + "\"}"));
  write("Data/Objects/Database/ShapeSets/b.json", blockSet(std::string(R"({"uuid": ")") + kUuidB + "\"}"));
  EXPECT_TRUE(manager().loadGameShapeSets());
  EXPECT_TRUE(manager().exists(uuid(kUuidA)));
  EXPECT_TRUE(manager().exists(uuid(kUuidB)));
  EXPECT_TRUE(errors().empty()) << allErrors();

  // The root is read once.
  write("Data/Objects/Database/ShapeSets/a.json", blockSet(std::string(R"({"uuid": ")") + kUuidC + "\"}"));
  // The set file now defines C, but a second call returns false without reading the list again, so
  // C stays unknown.
  EXPECT_FALSE(manager().loadGameShapeSets());
  EXPECT_FALSE(manager().exists(uuid(kUuidC)));
}

TEST_F(ShapeSetTest, MissingOrBrokenFilesAreReportedAndLeaveTheDatabaseAsItWas) {
  writeDefaultRotationSets();
  EXPECT_TRUE(manager().loadSurvivalShapeSets()); // missing file: reported, flag still set
  EXPECT_TRUE(manager().m_bSurvivalShapesLoaded);
  EXPECT_TRUE(
      errorContains("Failed to open shape database '$SURVIVAL_DATA/Objects/Database/shapesets.json'"));

  // The text ends inside the array, so the file exists but cannot be parsed; that is reported
  // differently from a file that cannot be opened.
  write("ChallengeData/Objects/Database/shapesets.json", R"({"shapeSetList": [)");
  manager().loadChallengeShapeSets();
  EXPECT_TRUE(errorContains("Failed to parse '$CHALLENGE_DATA/Objects/Database/shapesets.json':\n"));

  write("Data/broken.json", R"({"blockList": [{"uuid": )");
  // The result separates the two kinds of failure: a file that does not parse or is not an object
  // gives false, while one that does not exist gives true.
  EXPECT_FALSE(manager().loadShapeSet("$GAME_DATA/broken.json", 1, 0));
  EXPECT_TRUE(errorContains("Failed to parse '$GAME_DATA/broken.json':\n"));
  EXPECT_TRUE(manager().loadShapeSet("$GAME_DATA/missing.json", 1, 0));
  write("Data/array.json", "[1, 2]");
  EXPECT_FALSE(manager().loadShapeSet("$GAME_DATA/array.json", 1, 0));
  // Covers the whole sequence above: none of the failed loads may leave a definition behind.
  EXPECT_EQ(manager().getDefinitionCount(), 0u);
}

TEST_F(ShapeSetTest, ModRedefinitionWinsAndKeepsBothRootFlags) {
  writeDefaultRotationSets();
  write("Data/Objects/Database/shapesets.json", R"({"shapeSetList": ["$GAME_DATA/blocks.json"]})");
  write("Data/blocks.json",
        blockSet(std::string(R"({"uuid": ")") + kUuidA + R"(", "name": "Base", "dif": "base.tga"})"));
  write("Mod/blocks.json", blockSet(std::string(R"({"uuid": ")") + kUuidA +
                                    R"(", "name": "Modded", "dif": "$CONTENT_DATA/mod.tga"})"));
  // The game's sets are loaded first, so the mod's entry is the redefinition and not the other way
  // round.
  manager().loadGameShapeSets();
  ShapeModContent mod;
  // A mod can name set files directly, without a list file in between.
  mod.m_vecShapeSetPaths = {modKey() + "/blocks.json"};
  bool bIconMap = false;
  // The flag is captured by reference, so the local shows after the load whether the loader made
  // the call.
  mod.m_fnLoadIconMap = [&] { bIconMap = true; };
  manager().loadModShapeSets({mod});
  const ShapeDefinition* p = manager().findDefinition(uuid(kUuidA));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_name, "Modded");
  EXPECT_EQ(p->m_blockTextures.m_sDif, modKey() + "/mod.tga"); // content paths rewritten to the mod's key
  // The name and textures are replaced, but the root flags are joined: 1 from the game and 8 from
  // the mod make 9.
  EXPECT_EQ(p->m_uDataRootFlags, 1u | 8u);
  EXPECT_EQ(p->m_iModIndex, 1);
  EXPECT_EQ(p->m_contentUuid, uuid(kModUuid));
  // Two loads of the same uuid leave one pending definition, and the block type count below does
  // not grow either.
  EXPECT_EQ(manager().getPendingDefinitions().size(), 1u);
  EXPECT_EQ(manager().getBlockTypeCount(), 2u);
  EXPECT_TRUE(bIconMap);
}

TEST_F(ShapeSetTest, AtMost255BlockTypesAreAccepted) {
  std::string sEntries;
  // Makes the uuids end in 1 to 256, so the number in an uuid is its place in the file and the
  // last one is the first over the limit.
  for (int i = 0; i < 256; ++i) {
    // An entry is at most 50 characters with its comma and space, so it fits with the terminator.
    char sz[64];
    std::snprintf(sz, sizeof(sz), R"(%s{"uuid": "00000000-0000-4000-8000-%012d"})", i ? ", " : "", i + 1);
    sEntries += sz;
  }
  ShapeManager& m = loadSet(blockSet(sEntries));
  EXPECT_TRUE(m.exists(uuid("00000000-0000-4000-8000-000000000255")));
  EXPECT_FALSE(m.exists(uuid("00000000-0000-4000-8000-000000000256")));
  EXPECT_TRUE(
      errorContains("Too many types of blocks! (Max 255) {00000000-0000-4000-8000-000000000256} ignored."));
  // 255 accepted blocks plus the one that is counted from the start.
  EXPECT_EQ(m.getBlockTypeCount(), 256u);

  // A redefinition of a known block is still accepted.
  write("Data/again.json", blockSet(R"({"uuid": "00000000-0000-4000-8000-000000000001", "name": "Again"})"));
  // The limit applies to new block types only; this uuid already has its place, so it loads
  // although the table is full.
  m.loadShapeSet("$GAME_DATA/again.json", 1, 0);
  EXPECT_EQ(m.getShapeName(uuid("00000000-0000-4000-8000-000000000001")), "Again");
}

TEST_F(ShapeSetTest, ColorTexts) {
  EXPECT_EQ(parseColorHex("ff0000"), 0xFF0000FFu);
  // More than one leading # is skipped. Pure blue lands in the third byte, as the first digit pair
  // is the lowest byte.
  EXPECT_EQ(parseColorHex("##0000ff"), 0xFFFF0000u);
  EXPECT_EQ(parseColorHex("#fff"), 0xFFFFFFFFu);
  // The last two of eight digits are not used as alpha: 99 is dropped and the top byte is 0xFF.
  EXPECT_EQ(parseColorHex("ABCDEF99"), 0xFFEFCDABu);
}

// The game's rotation sets are read before any shape, and a mod's set names carry its uuid: a mod
// that brings a "SquareBlock" set of its own, read with its blocks after the game's, turns no block
// by it, its own blocks included; every block placed turns by the game's set.
TEST_F(ShapeSetTest, BlocksOfEveryLaterSetTurnByTheGamesSquareBlockSet) {
  // The game's block is loaded before the mod's files are even written, so it shows whether a
  // later load changes an existing block.
  ShapeManager& m = loadSet(blockSet(R"({"uuid": ")" + std::string(kUuidA) + R"("})"));
  // Its two rotations put up on X and Y, so a block that wrongly used this set would not show the
  // up axis Z expected below.
  write("Mod/rotationsets.json", R"({"rotationSet": [
      {"name": "SquareBlock", "rotation": [{"up": "X", "east": "Y"}, {"up": "Y", "east": "Z"}]}]})");
  write("Mod/Objects/Database/ShapeSets/blocks.json",
        blockSet(R"({"uuid": ")" + std::string(kUuidB) + R"("})"));
  ShapeModContent mod;
  mod.m_sRotationSetPath = modKey() + "/rotationsets.json";
  mod.m_vecShapeSetPaths = {modKey() + "/Objects/Database/ShapeSets/blocks.json"};
  m.loadModShapeSets({mod});
  ASSERT_NE(m.findDefinition(uuid(kUuidB)), nullptr) << allErrors();

  const int32_t iGameSet = m.m_rotationNameMap.at("SquareBlock");
  EXPECT_EQ(iGameSet, 1); // the game file's second set
  // The mod's set must really have been loaded; otherwise the checks on the blocks would pass
  // without testing anything.
  ASSERT_EQ(m.m_rotationNameMap.count(std::string(kModUuid) + "SquareBlock"), 1u);
  EXPECT_NE(m.m_rotationNameMap.at(std::string(kModUuid) + "SquareBlock"), iGameSet);
  for (const char* szBlock : {kUuidA, kUuidB}) {
    // Adds the block's uuid to a failure inside the loop, since both blocks run through the same
    // lines.
    SCOPED_TRACE(szBlock);
    EXPECT_EQ(m.findDefinition(uuid(szBlock))->m_iRotationSet, iGameSet);
    // The game's set has one entry (up Z, east X): every rotation number lands on it.
    for (uint32_t uRotation : {0u, 1u})
      EXPECT_EQ(m.getShapeRotationAxes(uuid(szBlock), uRotation, {0, 0, 1}),
                std::make_pair(Vec3i(0, 0, 1), Vec3i(1, 0, 0)));
  }
  EXPECT_TRUE(errors().empty()) << allErrors();
}

} // namespace

} // namespace shape_set_test
