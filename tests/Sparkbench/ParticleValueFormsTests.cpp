// The stored forms of a particle system file's values, both ways.
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/ParticleValueForms.h"
#include "support/LogCapture.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <cmath>

namespace particle_value_forms_tests {

using namespace ParticleForms;

namespace {

// Sits in an unnamed namespace within the file's own, so the helper of the same name in another
// test file does not clash with it. The result of parse is ignored; the text must be valid.
Json::Value json(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

} // namespace

// The cut goes down, not toward zero: -0.123456 becomes -0.12346, and even -1e-6 becomes -0.00001.
// Yet 0.7f, which is stored as about 0.69999999, must give 0.7 and not 0.69999, so a plain floor
// of the value times 100000 is not enough.
TEST(ParticleValueForms, FloatsAreCutToFiveDecimalsTowardMinusInfinity) {
  struct Case {
    float fValue;
    double dWritten;
  } const arrCases[] = {
      {0.123456f, 0.12345}, {-0.123456f, -0.12346}, {2.123456f, 2.12345},    {0.7f, 0.7},
      {0.35f, 0.35},        {0.00029f, 0.00029},    {-0.7f, -0.7},           {360.0f, 360.0},
      {1e-6f, 0.0},         {-1e-6f, -0.00001},     {123.45678f, 123.45678},
  };
  for (const Case& c : arrCases)
    EXPECT_DOUBLE_EQ(cutFloat(c.fValue), c.dWritten) << c.fValue;
}

// Every edit writes the document and reads it back: a value read from a file must come back as it
// was written, not a step lower each time.
TEST(ParticleValueForms, FiveDecimalValuesSurviveRepeatedWritesAndReads) {
  int iChanged = 0;
  // Covers -2 to 2 in steps of 0.00007. Because 7 shares no factor with 10, every final digit
  // comes up.
  for (int i = -200000; i <= 200000; i += 7) {
    // Multiplied as a double and only then narrowed, which gives the float a file with these five
    // decimals would produce.
    const float fOriginal = float(i * 0.00001);
    float f = fOriginal;
    // Goes through real text each time, so the digits printed and parsed count too. Three rounds
    // let a loss of one step per write add up.
    for (int iRound = 0; iRound < 3; ++iRound) {
      Json::Value object;
      writeFloat(object, "v", f);
      f = readFloat(json(compactJsonText(object)), "v", 0.0f);
    }
    // Counted rather than checked one by one, so that a fault gives a single number instead of
    // thousands of messages.
    if (f != fOriginal) ++iChanged;
  }
  EXPECT_EQ(iChanged, 0);
}

TEST(ParticleValueForms, RangesBothWays) {
  Json::Value object;
  writeRange(object, "r", {0.7f, 0.0f});
  EXPECT_TRUE(object["r"].isDouble()) << "a zero delta is a plain number";
  EXPECT_EQ(readRange(object, "r", 5.0f), (RangeValue{0.7f, 0.0f}));
  // Writing to the same key replaces the plain number with an array. The delta is cut to five
  // decimals like any other float.
  writeRange(object, "r", {3.0f, 0.123456f});
  ASSERT_TRUE(object["r"].isArray());
  EXPECT_DOUBLE_EQ(object["r"][1].asDouble(), 0.12345);

  // Two numbers are a value and its delta, whose sign is dropped. Three or more are read as bounds
  // from the first two: [1, 2, 3, 4] gives (1 + 2) / 2 = 1.5 and (2 - 1) / 2 = 0.5, while [3, 2,
  // 1] keeps its negative half-width. A lone velocity_min of 2 takes the default 7 as its maximum,
  // giving 4.5 and 2.5.
  struct Case {
    const char* szJson;
    RangeValue expected;
  } const arrCases[] = {
      {R"({"velocity": 2})", {2.0f, 0.0f}},
      {R"({"velocity": true})", {1.0f, 0.0f}},
      {R"({"velocity": [2, 0.5]})", {2.0f, 0.5f}},
      {R"({"velocity": [2]})", {2.0f, 0.0f}},
      {R"({"velocity": [2, -0.5]})", {2.0f, 0.5f}},
      {R"({"velocity": [1, 2, 3, 4]})", {1.5f, 0.5f}},
      {R"({"velocity": [3, 2, 1]})", {2.5f, -0.5f}},
      {R"({"velocity_val": 2, "velocity_delta": 0.25})", {7.0f, 0.0f}},
      {R"({"velocity_min": 2, "velocity_max": 4})", {3.0f, 1.0f}},
      {R"({"velocity_min": 2})", {4.5f, 2.5f}},
      {R"({})", {7.0f, 0.0f}},
      {R"({"velocity": "fast"})", {7.0f, 0.0f}},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(readRange(json(c.szJson), "velocity", 7.0f), c.expected) << c.szJson;
}

TEST(ParticleValueForms, VectorsSizesAndTiles) {
  Json::Value object;
  writeVec3(object, "v", Vec3(1.5f, -0.123456f, 0.0f));
  EXPECT_EQ(readVec3Member(object, "v", Vec3(9.0f)), Vec3(1.5f, -0.12346f, 0.0f));
  // Once the key is there, a missing component is 0; the default of 9 applies only when the whole
  // key is absent.
  EXPECT_EQ(readVec3Member(json(R"({"v": {"x": 1, "z": 3}})"), "v", Vec3(9.0f)), Vec3(1.0f, 0.0f, 3.0f));
  EXPECT_EQ(readVec3Member(json("{}"), "v", Vec3(9.0f)), Vec3(9.0f));
  // The key still holds the vector written above. The return value says whether a key was written,
  // and false also means that the old one has been removed.
  EXPECT_FALSE(writeVec3Or(object, "v", Vec3(0.00005f, 0.0f, 1.0f), Vec3(0.0f, 0.0f, 1.0f)));
  EXPECT_FALSE(object.isMember("v")) << "within 1e-4 of the default the key goes";

  // The two forms fill gaps differently: a short array leaves the rest at 0, while the form with
  // separate keys leaves it at 1.
  EXPECT_EQ(readSize3(json(R"({"box": [1, 2]})"), "box"), Vec3(1.0f, 2.0f, 0.0f));
  EXPECT_EQ(readSize3(json(R"({"box_width": 3})"), "box"), Vec3(3.0f, 1.0f, 1.0f));
  EXPECT_EQ(readSize2(json(R"({})"), "default_particle"), Vec2(1.0f, 1.0f));

  for (const char* szJson : {R"({"tiles": [4, 2]})", R"({"tiles_rows": 4, "tiles_columns": 2})"}) {
    // Started at 0, so the expected numbers can only come from the read.
    int32_t iRows = 0, iColumns = 0;
    readIntPair(json(szJson), "tiles", iRows, iColumns);
    EXPECT_EQ(iRows, 4) << szJson;
    EXPECT_EQ(iColumns, 2) << szJson;
  }
  int32_t iRows = 0, iColumns = 0;
  readIntPair(json("{}"), "tiles", iRows, iColumns);
  EXPECT_EQ(iRows * 10 + iColumns, 11);
}

TEST(ParticleValueForms, Colours) {
  Json::Value object;
  writeColorArray(object, "c", Color(0.5f, 0.25f, 1.0f, 0.123456f));
  EXPECT_EQ(readColor(object, "c", Color()), Color(0.5f, 0.25f, 1.0f, 0.12345f));
  EXPECT_EQ(readColor(json(R"({"c": {"r": 1, "b": 0.5}})"), "c", Color()), Color(1.0f, 0.0f, 0.5f, 0.0f));
  EXPECT_EQ(readColor(json(R"({"c": [1, 0.5]})"), "c", Color()), Color(1.0f, 0.5f, 0.0f, 0.0f));
  // A key that is present but null gives all zeros, alpha included. It does not count as missing,
  // which would give the default as in the line below.
  EXPECT_EQ(readColor(json(R"({"c": null})"), "c", Color()), Color(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(readColor(json("{}"), "c", Color(0.1f, 0.2f, 0.3f, 0.4f)), Color(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST(ParticleValueForms, EnumerationsByName) {
  const EnumNameTable& table = ParticleEnums::kEmitterShape;
  EXPECT_EQ(enumName(table, 6), "hemisphere");
  // 42 is no value of the table, so the name passed as the fallback is returned.
  EXPECT_EQ(enumName(table, 42, "point"), "point");
  EXPECT_EQ(enumName(table, 42), "box") << "the first name in sort order";
  EXPECT_EQ(readEnum(json(R"({"type": "cone"})"), "type", table, 0), 5);
  EXPECT_EQ(readEnum(json(R"({})"), "type", table, 3), 3);

  LogCapture log;
  EXPECT_EQ(readEnum(json(R"({"type": "Cone"})"), "type", table, 0), 0) << "names are matched exactly";
  // 5 is the number behind "cone", but files store names only, so the number is turned down and
  // the default 2 is used.
  EXPECT_EQ(readEnum(json(R"({"type": 5})"), "type", table, 2), 2);
  EXPECT_TRUE(
      log.contains("key 'type' names 'Cone', which is none of its names; its default 'point' is used"));
  EXPECT_TRUE(log.contains("key 'type' must be a name, not a number"));

  Json::Value object;
  // The value equals the default, so nothing is written. writeEnum below takes no default and
  // writes the same value regardless.
  writeEnumIfSet(object, "type", table, 0, 0);
  EXPECT_FALSE(object.isMember("type"));
  writeEnum(object, "type", table, 0);
  EXPECT_EQ(object["type"].asString(), "point");
}

TEST(ParticleValueForms, GraphsAreNormalisedOverTheirRange) {
  // Values are stored as a share of the range: 5 in 0 to 10 becomes 0.5. A value above the range
  // widens it: with 0.5 and 2 in 0 to 1, the top becomes 2 and the results are 0.25 and 1. A range
  // of no width gives 0 instead of dividing by zero. Nodes keep the file's order, and a null entry
  // reads as time 0, value 0.
  struct Case {
    const char* szJson;
    float fMin, fMax;
    std::vector<GraphNode> expected;
  } const arrCases[] = {
      {R"({"g": [[0, 5], [1, 10]]})", 0.0f, 10.0f, {{0.0f, 0.5f}, {1.0f, 1.0f}}},
      // As the game reads them: a first node after time 0 gains a copy at time 0; one node or none
      // stay so.
      {R"({"g": [[0.5, 3]]})", 0.0f, 1.0f, {{0.0f, 1.0f}, {0.5f, 1.0f}}},
      {R"({"g": [[0, 0.5]]})", 0.0f, 1.0f, {{0.0f, 0.5f}}},
      {R"({"g": []})", 0.0f, 1.0f, {}},
      {R"({"g": [[0, 2], [1, 2]]})", 2.0f, 2.0f, {{0.0f, 0.0f}, {1.0f, 0.0f}}},
      {R"({"g": [{"time": 0.5, "scale": 1}, null, [1, 0]]})",
       0.0f,
       1.0f,
       {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}},
      {R"({"g": [[0, 0.5], [1, 2]]})", 0.0f, 1.0f, {{0.0f, 0.25f}, {1.0f, 1.0f}}},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(readGraph(json(c.szJson), "g", c.fMin, c.fMax), c.expected) << c.szJson;

  Json::Value object;
  // The way back: 0.06 over 0 to 10 is written as 0.6, and 0.5 as 5. Times are not scaled, only
  // cut to five decimals.
  writeGraph(object, "g", {{0.0f, 0.06f}, {0.333333f, 0.5f}}, 0.0f, 10.0f);
  EXPECT_EQ(compactJsonText(object), "{\"g\":[[0.0,0.6],[0.33333,5.0]]}");
}

TEST(ParticleValueForms, GraphAndGradientNodeLimits) {
  std::string sNodes;
  // One text serves both readers, since only the number of nodes matters here. The first node is
  // at time 0, so no extra node is put in front and the limit is seen exactly.
  for (int i = 0; i < 40; ++i)
    sNodes += (i ? "," : "") + std::string("[0, [1, 1, 1, 1]]");
  LogCapture log;
  EXPECT_EQ(readGraph(json("{\"g\": [" + sNodes + "]}"), "g", 0.0f, 1.0f).size(), 32u);
  EXPECT_TRUE(log.contains("A loaded graph uses more then the max 32 nodes."));
  EXPECT_EQ(readGradientPoints(json("[" + sNodes + "]")).size(), 32u);
  EXPECT_TRUE(log.contains("A loaded gradient uses more then the max 32 nodes."));
}

TEST(ParticleValueForms, GradientsAreSortedAndDefaulted) {
  // With no points at all, the gradient runs from opaque white to opaque black.
  const std::vector<GradientNode> empty = readGradientPoints(Json::Value());
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0], (GradientNode{0.0f, Color(1.0f, 1.0f, 1.0f, 1.0f)}));
  EXPECT_EQ(empty[1], (GradientNode{1.0f, Color(0.0f, 0.0f, 0.0f, 1.0f)}));

  std::vector<GradientNode> gradient = {{1.0f, Color(0.0f, 0.0f, 0.0f, 0.0f)},
                                        {0.25f, Color(1.0f, 0.5f, 0.0f, 1.0f)}};
  Json::Value object;
  // Takes the list by reference and sorts it, so the caller's own nodes change order as well.
  writeGradient(object, "gradient", gradient);
  EXPECT_FLOAT_EQ(gradient[0].fTime, 0.25f) << "sorted in place";
  const Json::Value& points = object["gradient"]["control_point"];
  EXPECT_EQ(compactJsonText(points), "[[0.25,[1.0,0.5,0.0,1.0]],[1.0,[0.0,0.0,0.0,0.0]]]");
  // Reading back gives one node more than was written: the first stored point is at 0.25, so its
  // colour is repeated at time 0.
  std::vector<GradientNode> played = gradient;
  played.insert(played.begin(), {0.0f, gradient[0].color});
  EXPECT_EQ(readGradientPoints(points), played) << "as the game reads it: the first colour from time 0";
  const std::vector<GradientNode> objects =
      readGradientPoints(json(R"([{"time": 1, "color": {"r": 1}}, {"time": 0.5}, [0.75, [0, 1, 0]]])"));
  ASSERT_EQ(objects.size(), 4u);
  // Red, the colour of the point at time 1, because that point comes first in the file. The copy
  // for time 0 is taken before sorting; taken afterwards, it would be the black of the point at
  // 0.5.
  EXPECT_EQ(objects[0], (GradientNode{0.0f, Color(1.0f, 0.0f, 0.0f, 1.0f)}));
  // A point without any colour is opaque black.
  EXPECT_EQ(objects[1], (GradientNode{0.5f, Color(0.0f, 0.0f, 0.0f, 1.0f)}));
  EXPECT_EQ(objects[2], (GradientNode{0.75f, Color(0.0f, 1.0f, 0.0f, 1.0f)}))
      << "a point without alpha is opaque";
  EXPECT_EQ(objects[3], (GradientNode{1.0f, Color(1.0f, 0.0f, 0.0f, 1.0f)}));
}

TEST(ParticleValueForms, WrongTypedValuesTakeTheirDefaultWithALineNamingFileAndKey) {
  LogCapture log;
  const std::string sPath = "$GAME_DATA/Particles/broken.json";
  // The read functions below are not given a path; it reaches their messages through this object,
  // which therefore has to be alive while they run.
  const ReadingFile reading(sPath);
  const Json::Value object = json(R"({"f": "high", "i": [1], "s": 5, "big": 1e12})");
  EXPECT_FLOAT_EQ(readFloat(object, "f", 2.5f), 2.5f);
  EXPECT_EQ(readInt(object, "i", 7), 7);
  EXPECT_EQ(readString(object, "s", "x"), "x");
  // A number that is too large is clamped, so the default of 0 is not used here, unlike for the
  // wrong types above.
  EXPECT_EQ(readInt(object, "big", 0), 2147483647);
  EXPECT_TRUE(
      log.contains("Particle system '$GAME_DATA/Particles/broken.json': key 'f' must be a number, not "
                   "'high'; its default is used"));
  EXPECT_TRUE(log.contains("key 'i' must be a whole number, not an array"));
  EXPECT_TRUE(log.contains("key 's' must be a text, not a number"));
  EXPECT_TRUE(log.contains("key 'big' holds 1e+12, outside the 32-bit range; it is clamped"));
}

} // namespace particle_value_forms_tests
