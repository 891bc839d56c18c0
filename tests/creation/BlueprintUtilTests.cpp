// Blueprint colour texts and the in-place turn of a whole blueprint on the cell grid.
#include "creation/BlueprintUtil.h"
#include "support/AssertCapture.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>
#include <cstdint>

namespace blueprint_util_tests {

namespace {

Json::Value ivec(int x, int y, int z) { return vec3iToJson(Vec3i(x, y, z)); }

const Quat kQuarterAboutZ = glm::angleAxis(float(M_PI / 2), Vec3(0, 0, 1)); // +X to +Y
// This sends (x, y, z) to (z, y, -x): +X goes to -Z, +Z goes to +X and Y stays.
const Quat kQuarterAboutY = glm::angleAxis(float(M_PI / 2), Vec3(0, 1, 0));

// Axis codes count from 1, so 1 is +X and 3 is +Z, and both the child and side A of the joint
// start unturned. Indexing a null Json::Value turns it into an object or an array, so the nested
// levels need no setup of their own.
Json::Value oneChildOneJoint() {
  Json::Value doc(Json::objectValue);
  Json::Value child(Json::objectValue);
  child["pos"] = ivec(0, 0, 0);
  child["xaxis"] = 1;
  child["zaxis"] = 3;
  doc["bodies"][0]["childs"][0] = child;
  Json::Value joint(Json::objectValue);
  joint["posA"] = ivec(0, 0, 0);
  joint["posB"] = ivec(2, 0, 0);
  joint["xaxisA"] = 1;
  joint["zaxisA"] = 3;
  doc["joints"][0] = joint;
  return doc;
}

} // namespace

TEST(BlueprintUtil, ColourTextIsRedGreenBlueFromTheLowestByte) {
  // The lowest byte is printed first and the top byte is dropped: 0xFF007FDF gives DF, 7F, 00.
  // Zero must still fill all six digits.
  struct Case {
    uint32_t uColor;
    const char* szText;
  } cases[] = {
      {0xFF007FDFu, "DF7F00"}, {0xFFEEEEEEu, "EEEEEE"}, {0xFF71F0F5u, "F5F071"}, {0x00000000u, "000000"}};
  for (const Case& c : cases)
    EXPECT_EQ(BlueprintUtil::colorToHex(c.uColor), c.szText) << std::hex << c.uColor;
}

TEST(BlueprintUtil, QuarterTurnMovesJointCellsAboutTheirCentreAndChildCornersAsPoints) {
  Json::Value doc = oneChildOneJoint();
  ASSERT_TRUE(BlueprintUtil::transformBlueprint(doc, Vec3(0.0f), kQuarterAboutZ));
  const Json::Value& child = doc["bodies"][0]["childs"][0];
  EXPECT_EQ(child["pos"], ivec(0, 0, 0));
  EXPECT_EQ(child["xaxis"].asInt(), 2);
  EXPECT_EQ(child["zaxis"].asInt(), 3);
  const Json::Value& joint = doc["joints"][0];
  // A joint cell is turned by its middle: (0.5, 0.5, 0.5) goes to (-0.5, 0.5, 0.5), which lies in
  // cell (-1, 0, 0). For posB, (2.5, 0.5, 0.5) goes to (-0.5, 2.5, 0.5), cell (-1, 2, 0). Turned
  // as a bare corner, posA would have stayed at the origin.
  EXPECT_DOUBLE_EQ(joint["posA"]["x"].asDouble(), -1.0);
  EXPECT_DOUBLE_EQ(joint["posA"]["y"].asDouble(), 0.0);
  EXPECT_TRUE(joint["posA"]["x"].isDouble()); // joint cells come out as whole reals
  EXPECT_DOUBLE_EQ(joint["posB"]["x"].asDouble(), -1.0);
  EXPECT_DOUBLE_EQ(joint["posB"]["y"].asDouble(), 2.0);
  EXPECT_EQ(joint["xaxisA"].asInt(), 2);
}

// Coordinates far outside the grid (a blueprint may hold any number) come out clamped to the
// 32-bit range, never through an undefined conversion, and an infinite one does not spoil the
// other coordinates of its position.
TEST(BlueprintUtil, CoordinatesBeyondTheIntegerRangeAreClamped) {
  Json::Value doc = oneChildOneJoint();
  Json::Value& pos = doc["bodies"][0]["childs"][0]["pos"];
  pos["x"] = 1e43; // infinite as a float
  pos["y"] = -3e9;
  pos["z"] = 4.0;
  doc["joints"][0]["posA"]["x"] = -1e300;
  // The copy must be taken before the first call, because that call rewrites doc in place.
  Json::Value turned = doc;
  ASSERT_TRUE(BlueprintUtil::transformBlueprint(doc, Vec3(0.0f), Quat(1, 0, 0, 0)));
  EXPECT_EQ(doc["bodies"][0]["childs"][0]["pos"], ivec(INT32_MAX, INT32_MIN, 4));
  EXPECT_DOUBLE_EQ(doc["joints"][0]["posA"]["x"].asDouble(), double(INT32_MIN));
  EXPECT_DOUBLE_EQ(doc["joints"][0]["posA"]["y"].asDouble(), 0.0);

  ASSERT_TRUE(BlueprintUtil::transformBlueprint(turned, Vec3(0.0f), kQuarterAboutZ));
  // (-y, x, z): x beyond the range, y the clamped 2^31 turned in float arithmetic.
  const Json::Value& turnedPos = turned["bodies"][0]["childs"][0]["pos"];
  EXPECT_EQ(turnedPos["x"].asInt(), INT32_MAX);
  // Floats just below 2^31 lie 128 apart, so no exact value can be asked for; the bound leaves a
  // slack of 3647 under INT32_MAX.
  EXPECT_GT(turnedPos["y"].asInt(), 2147480000);
  EXPECT_EQ(turnedPos["z"].asInt(), 4);
}

TEST(BlueprintUtil, TurnAboutYKeepsTheYAxisAndTurnsX) {
  Json::Value doc = oneChildOneJoint();
  doc["bodies"][0]["childs"][0]["zaxis"] = 2;
  doc["bodies"][0]["childs"][0]["pos"] = ivec(1, 2, 3);
  // The offset is added before the turn. Added afterwards, it would give (4, 2, -1) instead.
  ASSERT_TRUE(BlueprintUtil::transformBlueprint(doc, Vec3(1.0f, 0.0f, 0.0f), kQuarterAboutY));
  const Json::Value& child = doc["bodies"][0]["childs"][0];
  // X ends up on the Z line; the absolute value pins the axis but leaves its sign open.
  EXPECT_EQ(std::abs(child["xaxis"].asInt()), 3);
  EXPECT_EQ(child["zaxis"].asInt(), 2);
  // (1 + 1, 2, 3) turned a quarter about +Y: (3, 2, -2).
  EXPECT_EQ(child["pos"], ivec(3, 2, -2));
}

TEST(BlueprintUtil, MissingSectionsBecomeNullAndForeignValuesStay) {
  Json::Value doc(Json::objectValue);
  doc["bodies"][0] = Json::Value(); // a null body
  doc["bodies"][1]["childs"][0]["xaxis"] = "1";
  ASSERT_TRUE(BlueprintUtil::transformBlueprint(doc, Vec3(0.0f), kQuarterAboutZ));
  // This has to come before the next check, since doc["joints"] on a non-const value would itself
  // insert the missing key.
  EXPECT_TRUE(doc.isMember("joints"));
  EXPECT_TRUE(doc["joints"].isNull());
  // Asked before "childs" is indexed, because indexing would turn a null body into an object by
  // itself.
  EXPECT_TRUE(doc["bodies"][0].isObject());
  EXPECT_TRUE(doc["bodies"][0]["childs"].isNull());
  EXPECT_EQ(doc["bodies"][1]["childs"][0]["xaxis"].asString(), "1");
}

TEST(BlueprintUtil, BodyThatIsNoObjectStopsTheTurnInsteadOfThrowing) {
  Json::Value doc = oneChildOneJoint();
  // Bodies are handled in order and nothing is rolled back, so a false result can leave the
  // document partly turned.
  doc["bodies"][1] = 5;
  EXPECT_FALSE(BlueprintUtil::transformBlueprint(doc, Vec3(0.0f), kQuarterAboutZ));
  EXPECT_EQ(doc["bodies"][0]["childs"][0]["xaxis"].asInt(), 2); // the bodies before it are turned
  Json::Value text("not a blueprint");
  EXPECT_FALSE(BlueprintUtil::transformBlueprint(text, Vec3(0.0f), kQuarterAboutZ));
}

TEST(BlueprintUtil, AxisCodesReadTheLowByte) {
  AssertCapture asserts;
  // The low byte is read as signed: 255 is 0xFF, so -1 and -X; 259 is 0x103, so 3 and +Z. The
  // second argument counts only for a null value. A code that names no axis, such as 7, gives the
  // zero vector and raises one assert.
  EXPECT_EQ(BlueprintUtil::axisFromJson(Json::Value(255), 3), Vec3i(-1, 0, 0));
  EXPECT_EQ(BlueprintUtil::axisFromJson(Json::Value(259), 1), Vec3i(0, 0, 1));
  EXPECT_EQ(BlueprintUtil::axisFromJson(Json::Value(), 3), Vec3i(0, 0, 1));
  EXPECT_EQ(asserts.texts().size(), 0u);
  EXPECT_EQ(BlueprintUtil::axisFromJson(Json::Value(7), 3), Vec3i());
  EXPECT_EQ(asserts.texts().size(), 1u);
}

TEST(BlueprintUtil, RotationFromAxesMapsTheRecordAxes) {
  // The first argument is where X must end up and the second where Z must; swapping them would
  // give a different turn.
  const Quat q = BlueprintUtil::rotationFromAxes(Vec3i(0, 1, 0), Vec3i(0, 0, 1));
  const Vec3 x = q * Vec3(1, 0, 0);
  EXPECT_NEAR(x.y, 1.0f, 1e-5f);
  const Vec3 z = q * Vec3(0, 0, 1);
  EXPECT_NEAR(z.z, 1.0f, 1e-5f);
}

} // namespace blueprint_util_tests
