// The builder guide's comparison of a target blueprint with the blueprint of what is built: stages
// by colour, joints and connections, block cells, the body mapping and the mismatch lists.
#include "creation/BlueprintMatch.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <functional>
#include <string>

namespace blueprint_match_tests {

namespace {

const Uuid kPart = Uuid::parse("e0000000-0000-4000-8000-000000000001");
const Uuid kWood = Uuid::parse("e0000000-0000-4000-8000-000000000002");
const Uuid kMetal = Uuid::parse("e0000000-0000-4000-8000-000000000003");

// Shape names in the texts stand for their uuids.
Json::Value doc(std::string sText) {
  // Each search starts again from the front of the text. It ends because a printed uuid is
  // lower-case hex and dashes and cannot contain one of the upper-case names.
  for (const auto& [szName, uuid] :
       {std::pair{"PART", kPart}, std::pair{"WOOD", kWood}, std::pair{"METAL", kMetal}})
    for (size_t at = sText.find(szName); at != std::string::npos; at = sText.find(szName))
      sText.replace(at, std::string(szName).size(), uuid.toString());
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  // EXPECT is used because ASSERT cannot appear in a function that returns a value; the failing
  // text is printed with the parser's errors.
  EXPECT_TRUE(pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors)) << sErrors << sText;
  return root;
}

// A part at x = y = 0, told apart from others by z. sExtra is spliced in before the closing brace
// and has to begin with its own comma.
std::string part(int z, const char* szColor, const std::string& sExtra = "") {
  return R"({"shapeId": "PART", "pos": {"x": 0, "y": 0, "z": )" + std::to_string(z) + R"(}, "color": ")" +
         szColor + "\"" + sExtra + "}";
}
// A block two cells long in x, so block("WOOD", 1) fills cells 1 and 2. The tests rely on this
// length for half overlaps.
std::string block(const char* szShape, int x, const char* szColor = "EEEEEE") {
  return std::string(R"({"shapeId": ")") + szShape + R"(", "pos": {"x": )" + std::to_string(x) +
         R"(, "y": 0, "z": 0}, "bounds": {"x": 2, "y": 1, "z": 1}, "color": ")" + szColor + "\"}";
}
// Wraps the children in a single body. sRest lands beside "bodies" at the top level, which is
// where joints and shape groups belong, and also needs a leading comma.
std::string bodies(const std::string& sChilds, const std::string& sRest = "") {
  return R"({"version": 4, "bodies": [{"childs": [)" + sChilds + "]}]" + sRest + "}";
}
// The two ends of a connection: the shape with controller id 1 lists id 2 as its target, and
// kIsTwo gives another shape that id. They are used as a pair, on two different children.
const std::string kFeedsTwo = R"(, "controller": {"id": 1, "controllers": [{"id": 2}], "joints": null})";
const std::string kIsTwo = R"(, "controller": {"id": 2, "controllers": null, "joints": null})";
// Controller 1 drives joint 7, the id used in kJoint7; the reverse value is part of what has to
// match.
std::string drives(int iReverse) {
  return R"(, "controller": {"id": 1, "controllers": null, "joints": [{"id": 7, "reverse": )" +
         std::to_string(iReverse) + "}]}";
}
// childA is an index into the children, here the first, and childB is -1 because nothing is
// attached at the other end.
const std::string kJoint7 =
    R"(, "joints": [{"id": 7, "shapeId": "PART", "color": "EEEEEE", "childA": 0, "childB": -1,
                     "posA": {"x": 0, "y": 0, "z": 1}, "zaxisA": 3}])";
// The root has no group key of its own: only connections between two other members are inside.
const std::string kGroupOfThree = R"(, "shapeGroups": [{"root": 0, "childs": [0, 1, 2], "joints": []}])";

// Registers one plain part and two block kinds, so the matcher can tell from the uuids in a
// document which children to compare cell by cell.
class BlueprintMatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const auto& [uuid, uFlags] :
         {std::pair{kPart, uint32_t(ShapeFlag::BoxCollision)},
          std::pair{kWood, uint32_t(ShapeFlag::Block | ShapeFlag::BoxCollision)},
          std::pair{kMetal, uint32_t(ShapeFlag::Block | ShapeFlag::BoxCollision)}}) {
      ShapeDefinition definition;
      definition.m_uuid = uuid;
      definition.m_uFlags |= uFlags;
      m_shapes.registerDefinition(definition);
    }
  }
  ShapeManager m_shapes;
};

// The stage reported is the lowest one that still has something missing, and a full match leaves
// the stage untouched. Each row goes through matchBlueprint and then computeBuilderGuideStage,
// which must agree.
TEST_F(BlueprintMatchTest, StagesFollowColoursJointsAndConnections) {
  struct Case {
    const char* szName;
    std::string sTarget, sCurrent;
    bool bPositionOnly;
    int32_t iStage; // -1: left as the caller set it
    bool bComplete;
  };
  const std::string kStage0Pair = bodies(part(0, "EEEEEE") + "," + block("WOOD", 1));
  const std::string kTwoColours = bodies(part(0, "123456") + "," + part(1, "F5F071"));
  const std::string kJointOnStage2 = bodies(part(0, "CBF66F"), kJoint7);
  // The sender is of stage 2 and the receiver of stage 5. The connection belongs to the later one,
  // since it cannot be made before both shapes exist.
  const std::string kStage2FeedsStage5 =
      bodies(part(0, "CBF66F", kFeedsTwo) + "," + part(1, "4C6FE3", kIsTwo));
  const std::string kDrivesReversed = bodies(part(0, "EEEEEE", drives(1)), kJoint7);
  // Most rows hold a target and a version of it with one thing removed or altered, so the expected
  // stage is that of the missing piece. In kTwoColours, 123456 is not in the palette and counts as
  // stage 0 while F5F071 is stage 1: without the first the answer is 0, with it the answer is 1.
  const std::vector<Case> cases = {
      {"all EEEEEE, all there", kStage0Pair, kStage0Pair, false, -1, true},
      {"all EEEEEE, block missing", kStage0Pair, bodies(part(0, "EEEEEE")), false, 0, false},
      {"colour outside the palette is stage 0", kTwoColours, bodies(part(1, "F5F071")), false, 0, false},
      {"stage 0 done, stage 1 open", kTwoColours, bodies(part(0, "123456")), false, 1, false},
      {"lower-case colour text", bodies(part(0, "eeeeee") + "," + part(1, "f5f071")),
       bodies(part(0, "EEEEEE")), false, 1, false},
      {"EEEEEE joint takes its child A's stage", kJointOnStage2, bodies(part(0, "CBF66F")), false, 2, false},
      {"joint in place", kJointOnStage2, bodies(part(0, "CBF66F"), kJoint7), false, -1, true},
      {"connection 2 to 5 counts in 5", kStage2FeedsStage5,
       bodies(part(0, "CBF66F", R"(, "controller": {"id": 1})") + "," + part(1, "4C6FE3", kIsTwo)), false, 5,
       false},
      {"connection in place", kStage2FeedsStage5, kStage2FeedsStage5, false, -1, true},
      {"joint connection reversed the other way", kDrivesReversed,
       bodies(part(0, "EEEEEE", drives(0)), kJoint7), false, 0, false},
      {"joint connection as driven", kDrivesReversed, kDrivesReversed, false, -1, true},
      {"connections inside one group do not count",
       bodies(part(0, "EEEEEE") + "," + part(1, "EEEEEE", kFeedsTwo) + "," + part(2, "EEEEEE", kIsTwo),
              kGroupOfThree),
       bodies(part(0, "EEEEEE") + "," + part(1, "EEEEEE") + "," + part(2, "EEEEEE"), kGroupOfThree), false,
       -1, true},
      {"a connection from the root counts",
       bodies(part(0, "EEEEEE", kFeedsTwo) + "," + part(1, "EEEEEE", kIsTwo), kGroupOfThree),
       bodies(part(0, "EEEEEE") + "," + part(1, "EEEEEE"), kGroupOfThree), false, 0, false},
      {"wood in a metal cell, position only", bodies(block("METAL", 0)), bodies(block("WOOD", 0)), true, -1,
       true},
      {"wood in a metal cell", bodies(block("METAL", 0)), bodies(block("WOOD", 0)), false, 0, false},
      {"empty target", R"({"version": 4})", bodies(part(0, "EEEEEE")), false, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const Json::Value target = doc(c.sTarget), current = doc(c.sCurrent);
    BlueprintMatchResult result;
    // Starting from -1 makes "not written" distinguishable from a genuine stage 0.
    result.currentStage = -1;
    BlueprintUtil::matchBlueprint(target, current, c.bPositionOnly, true, result);
    EXPECT_EQ(result.currentStage, c.iStage);
    EXPECT_EQ(result.complete, c.bComplete);
    // Both outputs start at values the row does not expect, so the call has to write them for the
    // checks to pass.
    int32_t iStage = -7;
    bool bComplete = !c.bComplete;
    BlueprintUtil::computeBuilderGuideStage(target, current, c.bPositionOnly, iStage, bComplete);
    EXPECT_EQ(bComplete, c.bComplete);
    EXPECT_EQ(iStage, c.iStage == -1 ? 0 : c.iStage); // a fresh result starts at stage 0
  }
}

// Covers what is reported beyond the stage: surplus blocks and parts, and which built body stands
// for which target body.
TEST_F(BlueprintMatchTest, MismatchesAndBodyMapping) {
  {
    SCOPED_TRACE("a block overlapping no target block is a wrong volume, not wrong cells");
    BlueprintMatchResult result;
    BlueprintUtil::matchBlueprint(doc(bodies(block("METAL", 0))),
                                  doc(bodies(block("METAL", 0) + "," + block("WOOD", 7))), false, true,
                                  result);
    ASSERT_EQ(result.wrongVolumes.size(), 1u);
    EXPECT_EQ(result.wrongVolumes[0].uuid, kWood);
    EXPECT_EQ(result.wrongVolumes[0].min, Vec3i(7, 0, 0));
    // max is exclusive: the block at x = 7 is two cells long and fills 7 and 8, giving 9.
    EXPECT_EQ(result.wrongVolumes[0].max, Vec3i(9, 1, 1));
    EXPECT_TRUE(result.wrongCells.empty());
    // Surplus pieces are listed but do not hold back completion; both cells of the target block
    // are filled.
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.targetVolumes[0].uMatchedCells, 2u);
  }
  {
    SCOPED_TRACE("a block half on a target block: its other cells are wrong cells");
    BlueprintMatchResult result;
    BlueprintUtil::matchBlueprint(doc(bodies(block("METAL", 0))), doc(bodies(block("METAL", 1))), false, true,
                                  result);
    // The target fills x 0 and 1, the built block 1 and 2. Cell 1 matches, cell 2 is wrong, and
    // cell 0 is still empty, which is why the match is incomplete.
    ASSERT_EQ(result.wrongCells.size(), 1u);
    EXPECT_EQ(result.wrongCells[0].cell, Vec3i(2, 0, 0));
    EXPECT_TRUE(result.wrongVolumes.empty());
    EXPECT_FALSE(result.complete);
  }
  {
    SCOPED_TRACE("a part of no target is a wrong shape with its render id");
    BlueprintMatchResult result;
    BlueprintUtil::matchBlueprint(
        doc(bodies(part(0, "EEEEEE"))),
        doc(bodies(part(0, "EEEEEE") + "," + part(3, "EEEEEE", R"(, "renderId": 99)"))), false, true, result);
    ASSERT_EQ(result.wrongShapes.size(), 1u);
    // The 99 is the renderId from the document. The first number is not the part's place among the
    // children, which would be 1.
    EXPECT_EQ(result.wrongShapes[0], (std::pair<int32_t, uint64_t>(0, 99)));
  }
  {
    SCOPED_TRACE("a target body with nothing built takes the body its joint ties it to");
    // Child numbers in a joint run on across bodies, so childB 1 is the sole child of the second
    // body.
    const Json::Value target =
        doc(R"({"bodies": [{"childs": [)" + part(0, "EEEEEE") + R"(]}, {"childs": [)" + part(5, "EEEEEE") +
            R"(]}], "joints": [{"id": 7, "shapeId": "PART", "childA": 0,
                                   "childB": 1, "posA": {"x": 0, "y": 0, "z": 1}}]})");
    const Json::Value current =
        doc(R"({"bodies": [{"childs": []}, {"childs": [)" + part(0, "EEEEEE") + "]}]}");
    BlueprintMatchResult result;
    BlueprintUtil::matchBlueprint(target, current, false, false, result);
    // Target body 0 finds its part in built body 1, as built body 0 is empty. Target body 1 has no
    // part built and follows the joint to the same body, so both map to 1.
    EXPECT_EQ(result.bodyMapping, (std::vector<int32_t>{1, 1}));
    EXPECT_TRUE(result.wrongShapes.empty()); // not asked for
  }
}

TEST_F(BlueprintMatchTest, ReadersOfDocumentValues) {
  struct IdCase {
    const char* szJson;
    int64_t iId;
  } idCases[] = {
      {"4294967295", 4294967295LL}, {"4294967296", -1}, {"-3", -1}, {"2.5", -1}, {"null", 0}, {"\"12\"", -1}};
  for (const IdCase& c : idCases) {
    SCOPED_TRACE(c.szJson);
    EXPECT_EQ(BlueprintUtil::readId(doc(std::string("[") + c.szJson + "]")[0]), c.iId);
  }
  struct StageCase {
    const char* szObject;
    int32_t iStage;
  } stageCases[] = {{R"({})", 0},
                    {R"({"color": "df7f00"})", 19},
                    {R"({"color": "472800"})", 39},
                    {R"({"color": 5})", 0},
                    {R"({"color": "DF7F0"})", 0}};
  for (const StageCase& c : stageCases) {
    SCOPED_TRACE(c.szObject);
    EXPECT_EQ(BlueprintUtil::colorStage(doc(c.szObject)), c.iStage);
  }
  // An axis code 255 is -X; a huge block is counted whole but compared only up to the cap.
  const BlueprintUtil::BlockVolume turned = BlueprintUtil::blockVolume(
      doc(R"({"pos": [0, 0, 0], "bounds": {"x": 3, "y": 1, "z": 1}, "xaxis": 255, "zaxis": 3})"));
  // With x along -X and z along +Z, y is their cross product and points along -Y. The 3 x 1 x 1
  // box therefore runs from -3 to 0 in x and from -1 to 0 in y.
  EXPECT_EQ(turned.min, Vec3i(-3, -1, 0));
  EXPECT_EQ(turned.max, Vec3i(0, 0, 1));
  EXPECT_EQ(turned.iCellCount, 3);
  // A side of 2,000,000,000 cells makes 8e27 in all, more than 64 bits can hold and far too many
  // to walk.
  const std::string sHuge = R"({"bodies": [{"childs": [{"shapeId": "METAL", "pos": [0, 0, 0],
                               "bounds": {"x": 2000000000, "y": 2000000000, "z": 2000000000}}]}]})";
  BlueprintMatchResult result;
  BlueprintUtil::matchBlueprint(doc(sHuge), doc(sHuge), false, false, result);
  // Even compared with itself the block is not complete, because matching stops at the cap and the
  // remaining cells are not confirmed.
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.targetVolumes[0].uMatchedCells, uint64_t(BlueprintUtil::kMaxComparedBlockCells));
}

} // namespace

} // namespace blueprint_match_tests
