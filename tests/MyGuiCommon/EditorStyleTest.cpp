#include "MyGuiCommon/EditorStyle.h"

#include <gtest/gtest.h>

namespace editor_style_test {

namespace {
void expectColour(const MyGUI::Colour& colActual, float fRed, float fGreen, float fBlue) {
  EXPECT_NEAR(colActual.red, fRed, 1e-5f);
  EXPECT_NEAR(colActual.green, fGreen, 1e-5f);
  EXPECT_NEAR(colActual.blue, fBlue, 1e-5f);
  EXPECT_FLOAT_EQ(colActual.alpha, 1.0f);
}
} // namespace

// Every widget must see the one record: a copy would miss nothing today but would drift the
// moment anything tuned the record.
TEST(EditorStyleTest, OneRecordForTheWholeProgram) {
  EXPECT_EQ(EditorStyle::getDefault(), EditorStyle::getDefault());
}

// The fields worked out from others rather than typed, and the one parsed from a colour code.
TEST(EditorStyleTest, DerivedAndParsedDefaults) {
  const EditorStyle& style = *EditorStyle::getDefault();
  EXPECT_EQ(style.fileIconWidth, style.fileRowHeight + 4);
  EXPECT_EQ(style.fileIconWidth, 36);
  expectColour(style.toggleOffColourA, 0.55f * 0.55f, 0.55f, 0.55f * 0.55f);
  expectColour(style.toggleOffColourB, 0.55f * 0.55f, 0.55f * 0.55f, 0.55f);
  expectColour(style.toggleOffColourC, 0.55f, 0.55f, 0.55f * 0.55f);
  expectColour(style.editBoxEditingColour, 115.0f / 255.0f, 115.0f / 255.0f, 145.0f / 255.0f);
  ASSERT_EQ(style.backgroundColours.size(), 2u);
  expectColour(style.backgroundColours[0], 34.0f / 255.0f, 34.0f / 255.0f, 37.0f / 255.0f);
}

} // namespace editor_style_test
