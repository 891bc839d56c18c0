// Rotation-set files.
#include "support/ShapeTestFixture.h"

namespace shape_rotation_set_test {

namespace {

// The rotation-set file in the game data is read when the manager is made, so a test writes it
// before its first call to manager().
class ShapeRotationSetTest : public ShapeTestFixture {};

TEST_F(ShapeRotationSetTest, SetsAreNumberedInOrderAndTheFirstNameWins) {
  // Six entries, of which three are usable; the others have an empty name, are not an object or
  // repeat a name.
  write("Data/Objects/Database/rotationsets.json", R"({"rotationSet": [
      {"name": "Default", "rotation": [{"south": "Y"}, {"up": "-Z", "south": "Y", "east": "-X"}]},
      {"name": ""},
      "not an object",
      {"name": "Default", "rotation": [{"up": "X"}]},
      {"name": "Empty"},
      {"name": "Odd", "prop": true, "rotation": [{"up": "+x"}]}]})");
  ShapeManager& m = manager();
  // Numbers follow the sets that are kept, not positions in the file: "Empty" is the fifth entry
  // but gets number 1.
  ASSERT_EQ(m.m_rotationSets.size(), 3u) << allErrors();
  EXPECT_EQ(m.m_rotationNameMap.at("Default"), 0);
  EXPECT_EQ(m.m_rotationNameMap.at("Empty"), 1);
  EXPECT_EQ(m.m_rotationNameMap.at("Odd"), 2);
  const RotationSet* pDefault = m.getRotationSet(0);
  ASSERT_EQ(pDefault->m_vecRotations.size(), 2u);
  // This rotation has no up key, and its up reads as Y, the axis given for south; the missing east
  // reads as X.
  EXPECT_EQ(pDefault->m_vecRotations[0].m_up, Vec3i(0, 1, 0));
  EXPECT_EQ(pDefault->m_vecRotations[0].m_east, Vec3i(1, 0, 0));
  // With both keys present, up is taken from "up" and not from "south".
  EXPECT_EQ(pDefault->m_vecRotations[1].m_up, Vec3i(0, 0, -1));
  EXPECT_EQ(pDefault->m_vecRotations[1].m_east, Vec3i(-1, 0, 0));
  // A set without a rotation list still takes a number; it just has no rotations.
  EXPECT_TRUE(m.getRotationSet(1)->m_vecRotations.empty());
  EXPECT_TRUE(m.getRotationSet(2)->m_bProp);
  EXPECT_EQ(m.getRotationSet(2)->m_vecRotations[0].m_up, Vec3i(1, 1, 1)); // unknown axis text
}

TEST_F(ShapeRotationSetTest, ModSetsArePrefixedAndDoNotHideBaseSets) {
  writeDefaultRotationSets();
  write("Mod/rot.json", R"({"rotationSet": [{"name": "Default", "rotation": [{"up": "X"}]}]})");
  ShapeManager& m = manager();
  EXPECT_TRUE(m.loadRotationSets(modKey() + "/rot.json"));
  EXPECT_EQ(m.m_rotationNameMap.at("Default"), 0);
  // The base file holds three sets, numbered 0 to 2, so the mod's set becomes 3 under its prefixed
  // name, and plain "Default" still leads to 0.
  EXPECT_EQ(m.m_rotationNameMap.at(std::string(kModUuid) + "Default"), 3);
}

TEST_F(ShapeRotationSetTest, BadFilesAddNothing) {
  writeDefaultRotationSets();
  ShapeManager& m = manager();
  // Here rotationSet is an object instead of an array, which fails the file as a whole.
  write("Data/a.json", R"({"rotationSet": {"name": "X"}})");
  EXPECT_FALSE(m.loadRotationSets("$GAME_DATA/a.json"));
  EXPECT_FALSE(m.loadRotationSets("$GAME_DATA/missing.json"));
  EXPECT_TRUE(errorContains("Failed to parse '$GAME_DATA/missing.json'. File not found!"));
  write("Data/b.json",
        R"({"rotationSet": [{"name": "Bad", "rotation": [{"up": 3}]}, {"name": 5}, {"name": "Good"}]})");
  // Faulty entries do not fail the file: the first two are reported and left out, and the third is
  // still read.
  EXPECT_TRUE(m.loadRotationSets("$GAME_DATA/b.json"));
  EXPECT_FALSE(m.m_rotationNameMap.count("Bad"));
  EXPECT_TRUE(
      errorContains("Rotation set file '$GAME_DATA/b.json': rotationSet[0].rotation[0].up must be a string"));
  EXPECT_TRUE(errorContains("rotationSet[1].name must be a string"));
  // Refused sets use up no number, so "Good" directly follows the three base sets.
  EXPECT_EQ(m.m_rotationNameMap.at("Good"), 3);
}

TEST_F(ShapeRotationSetTest, IndexLookupByName) {
  writeDefaultRotationSets();
  ShapeManager& m = manager();
  // The second argument is what the caller gets back when no set is found; an empty name returns
  // it without a message.
  EXPECT_EQ(m.getRotationSetIndex("", 7), 7);
  EXPECT_EQ(m.getRotationSetIndex("PropY", 0), 2);
  // A fallback of -1 also keeps the log quiet, which lets a caller probe for a name. With any
  // other value, such as 1 below, the unknown name is logged.
  EXPECT_EQ(m.getRotationSetIndex("Nope", -1), -1);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(m.getRotationSetIndex("Nope", 1), 1);
  EXPECT_TRUE(errorContains("Rotation set name not found: Nope"));
}

TEST_F(ShapeRotationSetTest, MissingDefaultSetAssertsAndUsesIndexZero) {
  // No rotation-set file is written, so neither the block nor the part can find the set it would
  // use.
  write("Data/set.json", R"({"blockList": [{"uuid": ")" + std::string(kUuidA) + R"("}], "partList": [)" +
                             partEntry(kUuidB) + "]}");
  manager().loadShapeSet("$GAME_DATA/set.json", 1, 0);
  EXPECT_EQ(manager().findDefinition(uuid(kUuidA))->m_iRotationSet, 0);
  EXPECT_EQ(manager().findDefinition(uuid(kUuidB))->m_iRotationSet, 0);
  // One assertion covers the load of both shapes, and both were still defined.
  EXPECT_EQ(m_asserts->texts(), std::vector<std::string>{"find_it_default != m_rotationNameMap.end()"});
}

} // namespace

} // namespace shape_rotation_set_test
