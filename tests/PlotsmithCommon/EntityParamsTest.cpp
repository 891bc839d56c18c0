// Entity parameters: definition lists from description JSON with their refusals, the factory,
// the plain kinds, and the parameter block both ways.
#include "PlotsmithCommon/EntityParams.h"
#include "core/io/BitStream.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <string>
#include <vector>

namespace entity_params_test {

namespace {

using plotsmith::ParamType;

// The reader's result is dropped, so malformed text would not fail here; it would reach the test
// as whatever value the reader left. Keep the literals given to this helper valid JSON.
Json::Value parse(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

TEST(EntityParams, DefinitionListsKeepTheGoodEntriesAndSayWhyTheOthersWentAway) {
  struct Expected {
    std::string sName;
    ParamType eType;
    std::string sDefault; // one-line JSON, "null" for none
  };
  struct Case {
    const char* szJson;
    std::vector<Expected> vecExpected;
    std::string sMessage; // "" for none
  };
  // An unusable entry is left out, but an entry whose only trouble is its default stays and loses
  // the default: "fast" for a float leaves type Float with a null default. A float takes the
  // default true and keeps it as true, and the numeric name 7 becomes the text "7".
  const Case cases[] = {
      {"null", {}, ""},
      {R"({"name":"a","type":"bool"})", {}, "Must be array type"},
      {R"([1, {"name":"a","type":"bool"}])", {{"a", ParamType::Bool, "null"}}, "Values must be object type"},
      {R"([{"type":"bool"}])", {}, "'name' can not be empty: {\"type\":\"bool\"}"},
      {R"([{"name":"x","type":"bool","default":true},{"name":"x","type":"float"}])",
       {{"x", ParamType::Bool, "true"}},
       "Duplicate 'name' found: {\"name\":\"x\",\"type\":\"float\"}"},
      {R"([{"name":"x","type":"Bool"}])", {}, "Invalid 'type': {\"name\":\"x\",\"type\":\"Bool\"}"},
      {R"([{"name":"x"}])", {}, "Invalid 'type': "},
      {R"([{"name":"s","type":"float","default":true}])", {{"s", ParamType::Float, "true"}}, ""},
      {R"([{"name":"s","type":"float","default":"fast"}])",
       {{"s", ParamType::Float, "null"}},
       "Default value type does not match: "},
      {R"([{"name":"label","type":"string","default":"gate"},{"name":7,"type":"bool"}])",
       {{"label", ParamType::String, "\"gate\""}, {"7", ParamType::Bool, "null"}},
       ""},
      {R"([{"name":"links","type":"connections","default":{}},{"name":"e","type":"effect","default":3}])",
       {{"links", ParamType::Connections, "{}"}, {"e", ParamType::Effect, "null"}},
       "Default value type does not match: "},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps a warning from one case from satisfying or spoiling the
    // next.
    LogCapture log;
    const std::vector<plotsmith::ParamDefinition> vecDefinitions =
        plotsmith::parseParamDefinitions(parse(c.szJson));
    // The sizes have to agree before the loop, which indexes vecExpected by the position in
    // vecDefinitions.
    ASSERT_EQ(vecDefinitions.size(), c.vecExpected.size()) << c.szJson;
    for (size_t u = 0; u < vecDefinitions.size(); ++u) {
      EXPECT_EQ(vecDefinitions[u].name, c.vecExpected[u].sName) << c.szJson;
      EXPECT_EQ(vecDefinitions[u].type, c.vecExpected[u].eType) << c.szJson;
      // FastWriter ends its text with a newline, hence the "\n" added to the expected text. An
      // absent default is a null value and is written as "null", which lets one comparison serve
      // entries with and without a default.
      EXPECT_EQ(Json::FastWriter().write(vecDefinitions[u].defaultValue), c.vecExpected[u].sDefault + "\n")
          << c.szJson;
    }
    // An empty message demands silence, with neither errors nor warnings. A given message only has
    // to be among those logged.
    if (c.sMessage.empty())
      EXPECT_EQ(log.errorOrWarningCount(), 0u) << c.szJson;
    else
      EXPECT_TRUE(log.warned(c.sMessage)) << c.szJson << " should say " << c.sMessage;
  }
}

TEST(EntityParams, TheFactoryRefusesKindsOfNoNumberAndStructuredKindsUnderAnotherName) {
  LogCapture log;
  // The JSON true becomes 1.0f at this point: the definition list hands the default on
  // unconverted, and the factory turns it into the parameter's own type.
  const auto pFloat = plotsmith::createParam("speed", ParamType::Float, Json::Value(true));
  ASSERT_TRUE(pFloat);
  EXPECT_EQ(static_cast<plotsmith::SimpleParam<float>&>(*pFloat).value, 1.0f);
  EXPECT_EQ(pFloat->name, "speed");
  EXPECT_FALSE(plotsmith::createParam("x", ParamType(7), Json::Value()));
  EXPECT_TRUE(log.warned("Invalid param type: 7"));
  // The definition list accepts a connections entry named "links"; the tie between a structured
  // kind and its fixed name is enforced only here, when the parameter is created.
  EXPECT_FALSE(plotsmith::createParam("links", ParamType::Connections, Json::Value()));
  EXPECT_TRUE(log.warned("'connections' type parameter must be named 'connections'"));
  EXPECT_FALSE(plotsmith::createParam("fx", ParamType::Effect, Json::Value()));
  EXPECT_TRUE(log.warned("'effect' type parameter must be named 'effect'"));
  EXPECT_FALSE(plotsmith::createParam("t", ParamType::Track, Json::Value()));
  EXPECT_TRUE(log.warned("'track' type parameter must be named 'track'"));

  // A clone is a parameter of its own.
  const auto pText = plotsmith::createParam("label", ParamType::String, Json::Value("gate"));
  // Changing the copy and then reading the source shows that the two share no value, which a clone
  // that only copied the pointer would fail.
  const auto pCopy = pText->clone();
  static_cast<plotsmith::SimpleParam<std::string>&>(*pCopy).value = "door";
  EXPECT_EQ(static_cast<plotsmith::SimpleParam<std::string>&>(*pText).value, "gate");
}

TEST(EntityParams, TheBlockOfOneBoolHasTheStoredLayout) {
  auto pOpen = plotsmith::createParam("on", ParamType::Bool, Json::Value(true));
  BitStream stream;
  plotsmith::writeParamBlock(stream, {pOpen}, false);
  // "LUA", u32 1, tag 5, u32 1, bit 0, tag 4, u32 2, alignment, "on", tag 2, bit 1.
  BitStream expected;
  expected.WriteBytes("LUA", 3);
  expected.Write<uint32_t>(1);
  expected.Write<uint8_t>(5);
  expected.Write<uint32_t>(1);
  // This single bit takes the stream off the byte boundary. With the tag and length after it the
  // position is bit 137, so the alignment below pads 7 bits and "on" starts at bit 144.
  expected.WriteBool(false);
  expected.Write<uint8_t>(4);
  expected.Write<uint32_t>(2);
  expected.AlignWriteToByteBoundary();
  expected.WriteBytes("on", 2);
  expected.Write<uint8_t>(2);
  expected.WriteBool(true);
  // The bit counts are compared as well as the bytes because the last byte is only partly used:
  // the block is 169 bits long, and 170 bits would fill the same 22 bytes.
  ASSERT_EQ(stream.GetNumberOfBitsUsed(), expected.GetNumberOfBitsUsed());
  EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()),
            std::vector<uint8_t>(expected.GetData(), expected.GetData() + expected.GetNumberOfBytesUsed()));
  // An empty list gives no bytes at all, not a header with a count of zero.
  EXPECT_TRUE(plotsmith::paramBlockBytes({}, false).empty());
}

TEST(EntityParams, BlocksReadBackInOrderAndAnEntryOfNoKindDropsThemAll) {
  LogCapture log;
  plotsmith::ParamList params{plotsmith::createParam("open", ParamType::Bool, Json::Value(true)),
                              plotsmith::createParam("label", ParamType::String, Json::Value("")),
                              plotsmith::createParam("speed", ParamType::Float, Json::Value(-2.5))};
  std::vector<uint8_t> vecBytes = plotsmith::paramBlockBytes(params, false);
  BitStream in(vecBytes.data(), uint32_t(vecBytes.size()), false);
  const plotsmith::ParamList read = plotsmith::readParamBlock(in);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]->name, "open");
  EXPECT_TRUE(static_cast<plotsmith::SimpleParam<bool>&>(*read[0]).value);
  // An empty text is a value like any other, so the entry must come back and not be dropped.
  EXPECT_EQ(static_cast<plotsmith::SimpleParam<std::string>&>(*read[1]).value, "");
  EXPECT_EQ(static_cast<plotsmith::SimpleParam<float>&>(*read[2]).value, -2.5f);

  // An entry whose name fixes no kind and whose tag is a table: nothing is kept.
  BitStream odd;
  odd.WriteBytes("LUA", 3);
  odd.Write<uint32_t>(1);
  odd.Write<uint8_t>(5);
  odd.Write<uint32_t>(2);
  odd.WriteBool(false);
  odd.Write<uint8_t>(4);
  odd.Write<uint32_t>(4);
  odd.AlignWriteToByteBoundary();
  odd.WriteBytes("open", 4);
  // The parameter writes its own value here, which makes the first of the two entries a sound one.
  // The empty result therefore shows that good entries read before the bad one are discarded too.
  params[0]->serialize(odd, false);
  odd.Write<uint8_t>(4);
  odd.Write<uint32_t>(4);
  odd.AlignWriteToByteBoundary();
  odd.WriteBytes("list", 4);
  odd.Write<uint8_t>(5);
  odd.Write<uint32_t>(0);
  odd.WriteBool(false);
  BitStream oddIn(odd.GetData(), odd.GetNumberOfBytesUsed(), false);
  EXPECT_TRUE(plotsmith::readParamBlock(oddIn).empty());
  EXPECT_TRUE(log.warned("Failed to deserialize param list"));

  // A text whose length runs past the block is refused before it is made.
  BitStream huge;
  huge.WriteBytes("LUA", 3);
  huge.Write<uint32_t>(1);
  huge.Write<uint8_t>(5);
  huge.Write<uint32_t>(1);
  huge.WriteBool(false);
  huge.Write<uint8_t>(4);
  huge.Write<uint32_t>(5);
  huge.AlignWriteToByteBoundary();
  huge.WriteBytes("label", 5);
  huge.Write<uint8_t>(4);
  // The length field ends at byte 28 of the block. Adding 0xFFFFFFF0 to 28 in 32 bits wraps round
  // to 12, which would look like a place inside the block, so a bounds check must compare the
  // length with what is left to read.
  huge.Write<uint32_t>(0xFFFFFFF0u);
  BitStream hugeIn(huge.GetData(), huge.GetNumberOfBytesUsed(), false);
  EXPECT_TRUE(plotsmith::readParamBlock(hugeIn).empty());

  // A block cut short gives nothing either.
  vecBytes.resize(vecBytes.size() - 2);
  // The two bytes come off the end, where "speed" is stored. "open" and "label" are still whole,
  // yet they are not returned.
  BitStream cut(vecBytes.data(), uint32_t(vecBytes.size()), false);
  EXPECT_TRUE(plotsmith::readParamBlock(cut).empty());
}

TEST(EntityParams, ABlockWithAWrongMagicIsReportedAndStillRead) {
  AssertCapture asserts;
  std::vector<uint8_t> vecBytes =
      plotsmith::paramBlockBytes({plotsmith::createParam("on", ParamType::Bool, Json::Value(true))}, false);
  // Only the first byte changes; the count and the entry behind it stay intact, so the reader can
  // go on after its assertion.
  vecBytes[0] = 'X';
  BitStream in(vecBytes.data(), uint32_t(vecBytes.size()), false);
  EXPECT_EQ(plotsmith::readParamBlock(in).size(), 1u);
  // The match is on the text of the asserted condition, so rewording that condition in the reader
  // means changing this string too.
  EXPECT_TRUE(asserts.saw("magic[0] == 'L' && magic[1] == 'U' && magic[2] == 'A'"));
}

} // namespace

} // namespace entity_params_test
