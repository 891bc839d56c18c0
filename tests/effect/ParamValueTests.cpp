// Parameter values: their JSON, text and bit-stream forms, equality, the typed getters and the
// hexadecimal colour parser.
#include "effect/ParamValue.h"

#include "core/io/BitStream.h"
#include "support/LogCapture.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace param_value_tests {

namespace {

// Checks ParamValue and its free helpers by feeding them literal inputs and comparing the results
// with hand-worked values. The helper below drops the parser's verdict and returns whatever was
// read, so its callers wrap a value in a one-element array and take element 0. Most tests are
// tables walked by a loop, and the ones that provoke log lines hold a LogCapture and count the
// messages at the end. No test shares state with another.
Json::Value json(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

TEST(ParamValues, JsonValuesBecomeTheirTypes) {
  LogCapture log{LogCapture::Asserts::Apart};
  struct Row {
    const char* szJson;
    bool bOk;
    ParamType eType;
  };
  const Row rows[] = {
      {"3", true, ParamType::Float},
      {"true", true, ParamType::Bool},
      {R"("#FFAA00")", true, ParamType::Color},
      {R"("FFAA00")", true, ParamType::Color},
      {R"("ffaa00cc")", true, ParamType::Color},
      {R"("#ffaa0080")", true, ParamType::Color},
      {R"("#FFAA0")", true, ParamType::ShortString},
      {R"("##FFAA00")", true, ParamType::ShortString},
      {R"("#GGAA00")", true, ParamType::ShortString},
      {R"("a text of sixteen")", true, ParamType::LongString},
      {"[1, true]", true, ParamType::Vec2},
      {"[1, 2, 3]", true, ParamType::Vec3},
      {"[1, 2, 3, 4]", true, ParamType::Vec4},
      {R"([1, "a"])", false, ParamType::None},
      {"[]", false, ParamType::None},
      {"null", false, ParamType::None},
      {"[[1]]", false, ParamType::None},
      {"[1, 2, 3, 4, 5]", false, ParamType::None},
      {R"({"x": 1})", false, ParamType::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szJson);
    // Starting from a float makes a stray write visible: a failing row has to leave the type at
    // Float, not at None or at a half-read vector type.
    ParamValue value = ParamValue::makeFloat(7.0f);
    EXPECT_EQ(ParamValue::fromJson(json(std::string("[") + row.szJson + "]")[0], value), row.bOk);
    EXPECT_EQ(value.getType(), row.bOk ? row.eType : ParamType::Float) << "a failure leaves the output";
  }
  // Alpha is always whole: the colour texts all give (1, 0.667, 0, 1).
  ParamValue colour;
  ASSERT_TRUE(ParamValue::fromJson(json(R"(["ffaa00cc"])")[0], colour));
  // 0xAA is 170, and 170 / 255 gives 0.667. The trailing cc would make alpha 0.8 if it were used.
  const Vec4 c = colour.asVec4(Vec4(0.0f));
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_NEAR(c.g, 0.667f, 0.001f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  // Six rows fail and six messages are expected. The object accounts for the type message, 7 being
  // jsoncpp's objectValue, which leaves the array message to the four bad arrays and null.
  EXPECT_EQ(log.count("Failed to parse parameter as array (array of 1-4 floats expected) "), 5u);
  EXPECT_EQ(log.count("Failed to parse parameter. Invalid type 7"), 1u);
}

// The result holds red in its top byte and alpha in its lowest, which is FF whatever the text
// says. Unlike fromJson, which keeps "#GGAA00" as a string, the parser does not reject bad digits:
// "######" comes out as black.
TEST(ParamValues, HexColoursAlwaysHaveFullAlpha) {
  EXPECT_EQ(parseHexColor("#FFF"), 0xFFFFFFFFu);
  EXPECT_EQ(parseHexColor("######"), 0x000000FFu);
  EXPECT_EQ(parseHexColor("#FFAA00"), 0xFFAA00FFu);
  EXPECT_EQ(parseHexColor("ffaa0080"), 0xFFAA00FFu) << "digits past the sixth are never read";
}

TEST(ParamValues, PackedColourChannelsStayInsideTheirByte) {
  struct Case {
    float fChannel;
    uint32_t uByte;
  };
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{0.0f, 0u}, Case{0.5f, 127u}, Case{1.0f, 255u}, Case{1.5f, 255u}, Case{-0.5f, 0u},
                        Case{1e30f, 255u}, Case{-1e30f, 0u}, Case{fNaN, 0u}}) {
    // A channel is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127. Values outside
    // 0 to 1 are clamped and NaN becomes 0; converting 1e30 or NaN straight to an integer would be
    // undefined in C++.
    EXPECT_EQ(packColor(Vec4(c.fChannel, 0.0f, 0.0f, 0.0f)), c.uByte << 24) << c.fChannel;
    // Alpha sits in the lowest byte, so a value that outgrew it would spill into the channels
    // above and change the FF000000 part.
    EXPECT_EQ(packColor(Vec4(1.0f, 0.0f, 0.0f, c.fChannel)), 0xFF000000u | c.uByte) << c.fChannel;
  }
}

TEST(ParamValues, StringsAreShortBelowSixteenBytesAndCompareAcrossBoth) {
  const ParamValue shortText = ParamValue::makeString("fifteen bytes!!"),
                   longText = ParamValue::makeString("sixteen bytes!!!");
  EXPECT_EQ(shortText.getType(), ParamType::ShortString);
  EXPECT_EQ(longText.getType(), ParamType::LongString);
  // The two long strings are built separately, so equality has to come from their text and not
  // from a shared pointer.
  EXPECT_TRUE(ParamValue::makeString("sixteen bytes!!!").equals(longText));
  ParamValue copy = longText;
  ParamValue moved = std::move(copy);
  // Moving empties the source to None, so the long text belongs to one value afterwards.
  EXPECT_EQ(copy.getType(), ParamType::None);
  EXPECT_EQ(moved.toString(), "sixteen bytes!!!");
  // A colour and a Vec4 with the same four numbers are equal although their types differ, but a
  // Vec3 is not padded with a zero to match a Vec4.
  EXPECT_TRUE(ParamValue::makeVec4(Vec4(1, 0, 0, 1)).equals(ParamValue::makeColor(Vec4(1, 0, 0, 1))));
  EXPECT_FALSE(ParamValue::makeVec3(Vec3(1, 2, 3)).equals(ParamValue::makeVec4(Vec4(1, 2, 3, 0))));
}

TEST(ParamValues, EveryTypeRoundTripsThroughABitStream) {
  const uint8_t arrBytes[3] = {1, 2, 3};
  const ParamValue values[] = {
      ParamValue::makeFloat(2.5f),
      ParamValue::makeVec2(Vec2(1, 2)),
      ParamValue::makeVec3(Vec3(1, 2, 3)),
      ParamValue::makeVec4(Vec4(1, 2, 3, 4)),
      ParamValue::makeColor(Vec4(0.1f, 0.2f, 0.3f, 0.4f)),
      ParamValue::makeUuid(Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4")),
      ParamValue::makeBytes(arrBytes, 3),
      ParamValue::makeBool(true),
      ParamValue::makeUVec4(1, 2, 3, 4),
      ParamValue::makeHash(0xDEADBEEF),
      ParamValue::makeString("a long text of more than fifteen bytes"),
      ParamValue::makeString(""),
  };
  for (const ParamValue& value : values) {
    SCOPED_TRACE(paramTypeName(value.getType()));
    BitStream stream;
    stream.WriteBool(true); // off a byte boundary
    ASSERT_TRUE(value.serialize(stream));
    bool b = false;
    stream.ReadBit(b);
    ParamValue back;
    ASSERT_TRUE(back.deserialize(stream));
    EXPECT_TRUE(back.equals(value));
    // Reading has to take exactly the bits that writing put in; a leftover or an overrun would
    // shift whatever follows in the same stream.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
  }
  // A received byte string longer than the payload is refused.
  BitStream bad;
  bad.Write<uint8_t>(uint8_t(ParamType::Bytes));
  // Fifteen bytes are announced and the stream ends right there.
  bad.Write<uint8_t>(15);
  ParamValue out;
  EXPECT_FALSE(out.deserialize(bad));
}

TEST(ParamValues, GettersAnswerOtherTypesWithTheDefaultAndALine) {
  LogCapture log{LogCapture::Asserts::Apart};
  ParamMap map;
  map[nameHash("f")] = ParamValue::makeFloat(2.9f);
  map[nameHash("n")] = ParamValue::makeFloat(-1.5f);
  map[nameHash("h")] = ParamValue::makeFloat(0.5f);
  map[nameHash("v")] = ParamValue::makeVec3(Vec3(90, 0, 0));
  map[nameHash("s")] = ParamValue::makeString("x");
  EXPECT_EQ(GetU32Parameter(map, nameHash("f"), 7, 0), 2u);
  // The float is cut towards zero to -1 and then wraps to the largest unsigned value, while 2.9
  // above becomes 2.
  EXPECT_EQ(GetU32Parameter(map, nameHash("n"), 7, 0), 0xFFFFFFFFu);
  // Any non-zero float counts as true here; going through an integer first would turn 0.5 into
  // false.
  EXPECT_TRUE(GetBoolParameter(map, nameHash("h"), false, 0));
  EXPECT_EQ(GetFloatParameter(map, nameHash("missing"), 4.0f, 0), 4.0f);
  EXPECT_EQ(log.size(), 0u) << "a missing name is silent";
  // A Vec3 is accepted as angles in degrees, so this call adds no error to the two counted at the
  // end.
  const Quat q = GetQuatParameter(map, nameHash("v"), Quat(1, 0, 0, 0), 0);
  const Vec3 y = q * Vec3(0, 1, 0);
  EXPECT_NEAR(y.z, 1.0f, 1e-5f) << "90 degrees about x turns y onto z";
  EXPECT_EQ(GetFloatParameter(map, nameHash("s"), 4.0f, 0), 4.0f);
  EXPECT_EQ(GetQuatParameter(map, nameHash("s"), Quat(0, 1, 0, 0), 0), Quat(1, 0, 0, 0))
      << "identity, not the default";
  EXPECT_EQ(log.count("GetFloatParameter Param: '' recieved type 'ShortString' Effect: 'unknown'"), 1u)
      << log.all();
  EXPECT_EQ(log.errorCount(), 2u);
}

} // namespace

} // namespace param_value_tests
