// A colour's hexadecimal text and JSON forms, as tables of texts and values.
#include "core/math/ColorForms.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

namespace color_forms_test {

namespace {

// The tolerance is far below one byte step, 1/255 or about 0.0039, so a channel off by one still
// fails.
void expectColor(const Color& actual, const Color& expected, const char* szWhat) {
  EXPECT_NEAR(actual.r, expected.r, 1e-4f) << szWhat;
  EXPECT_NEAR(actual.g, expected.g, 1e-4f) << szWhat;
  EXPECT_NEAR(actual.b, expected.b, 1e-4f) << szWhat;
  EXPECT_NEAR(actual.a, expected.a, 1e-4f) << szWhat;
}

TEST(ColorForms, HexTextsGiveTheirColours) {
  const float h = 128.0f / 255.0f;
  // Six digits give alpha 1 and eight carry their own. The five digits of "#abcde" read as if a
  // zero stood in front: 0a, bc, de. "##ff8000" gives 00, ff, 80, 00, and unreadable digits zero
  // even the alpha.
  struct Row {
    const char* szText;
    Color expected;
  } const rows[] = {
      {"#ff8000", {1, h, 0, 1}},   {"FF8000", {1, h, 0, 1}},
      {"#ff800080", {1, h, 0, h}}, {"##ff8000", {0, 1, h, 0}},
      {"#fff", {1, 1, 1, 1}},      {"#abcde", {0x0a / 255.0f, 0xbc / 255.0f, 0xde / 255.0f, 1}},
      {"zz8000", {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    Color colour;
    Color::fromHexString(colour, row.szText);
    expectColor(colour, row.expected, row.szText);
  }
}

TEST(ColorForms, ColoursGiveTheirHexTexts) {
  // 0.5 * 255 is 127.5 and is cut down to 7f; rounding up would give 80.
  EXPECT_EQ(colorToHexString(Color{1.0f, 0.5f, 0.0f, 1.0f}), "ff7f00ff");
  EXPECT_EQ(colorToHexString(Color{2.0f, 0.0f, 0.0f, 0.0f}), "fe000000")
      << "not clamped: 510 keeps its low byte";
  // A text read back gives the same text.
  Color colour;
  Color::fromHexString(colour, "12abef80");
  EXPECT_EQ(colorToHexString(colour), "12abef80");
}

TEST(ColorForms, JsonArraysAndObjectsGiveTheirColours) {
  // Channels that are absent or not numeric become 0, but a missing alpha becomes 1. One bad
  // element doesn't stop the later ones from being read.
  struct Row {
    const char* szJson;
    Color expected;
  } const rows[] = {
      {"[0.5]", {0.5f, 0, 0, 1}},
      {"[0.1, 0.2, 0.3, 0.4]", {0.1f, 0.2f, 0.3f, 0.4f}},
      {R"({"a": 0.25})", {0, 0, 0, 0.25f}},
      {R"({"r": 1, "g": 0.5, "b": 0.25})", {1, 0.5f, 0.25f, 1}},
      {"3", {0, 0, 0, 1}},
      {R"(["x", 0.5])", {0, 0.5f, 0, 1}},
  };
  for (const Row& row : rows) {
    Json::Value value;
    // The default reader accepts a bare number as a document, so "3" does reach colorFromJson.
    ASSERT_TRUE(Json::Reader().parse(row.szJson, value)) << row.szJson;
    expectColor(colorFromJson(value), row.expected, row.szJson);
  }
}

} // namespace

} // namespace color_forms_test
