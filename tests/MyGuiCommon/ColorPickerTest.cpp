// The colour picker: its colour conversions and hexadecimal text as tables; the strips, the square
// and the hexadecimal row driven with the GUI's pointer and keys, read back from the drawn frame;
// and the property rows' colour swatch and pick button that open it.
#include "MyGuiCommon/ColorPicker.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWindow.h"
#include "core/math/ColorForms.h"

#include <cmath>
#include <memory>

namespace color_picker_test {

namespace {

// Compares RGBA and HSVA arrays alike. The checks are not fatal, so every wrong channel is
// reported in one run. Callers set the tolerance by where the colour came from: about 1e-6 for
// computed values, and 0.02 for most colours picked with the pointer, which can hit no finer than
// a pixel.
void expectNear(const ColourArray& actual, const ColourArray& expected, float fTolerance,
                const char* szWhat) {
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(actual[i], expected[i], fTolerance) << szWhat << ", channel " << i;
}

// Hue is a share of the full circle from 0 to 1, not degrees, and alpha passes through unchanged
// in both directions.
TEST(ColourConversions, RgbAndHsvRoundTripAndMeetAtTheHues) {
  struct Case {
    ColourArray rgba;
    ColourArray hsva;
  };
  // The row 0.8, 0.4, 0.2 can be followed by hand: the highest channel 0.8 is the value, the
  // spread of 0.6 over 0.8 is the saturation 0.75, and (0.4 - 0.2) / 0.6 / 6 is the hue 1/18. Red
  // with half blue lies just before the full circle at 11/12, which catches a hue left negative.
  const Case arrCases[] = {
      {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f}},
      {{1.0f, 1.0f, 0.0f, 0.5f}, {1.0f / 6.0f, 1.0f, 1.0f, 0.5f}},
      {{0.0f, 1.0f, 0.0f, 1.0f}, {1.0f / 3.0f, 1.0f, 1.0f, 1.0f}},
      {{0.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.5f, 1.0f}},
      {{0.0f, 0.0f, 1.0f, 0.0f}, {2.0f / 3.0f, 1.0f, 1.0f, 0.0f}},
      {{1.0f, 0.0f, 0.5f, 1.0f}, {11.0f / 12.0f, 1.0f, 1.0f, 1.0f}},
      {{0.8f, 0.4f, 0.2f, 0.25f}, {1.0f / 18.0f, 0.75f, 0.8f, 0.25f}},
      // Greys and black carry no hue and no saturation.
      {{0.5f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f}},
      {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  // Each row is checked one way, the other way and both in a row, so an error shared by the two
  // functions cannot cancel itself out.
  for (const Case& c : arrCases) {
    expectNear(rgbToHsv(c.rgba), c.hsva, 1e-5f, "to HSV");
    expectNear(hsvToRgb(c.hsva), c.rgba, 1e-5f, "to RGB");
    expectNear(hsvToRgb(rgbToHsv(c.rgba)), c.rgba, 1e-5f, "round trip");
  }
  // Hue 1 is hue 0: both are red.
  expectNear(hsvToRgb({1.0f, 1.0f, 1.0f, 1.0f}), {1.0f, 0.0f, 0.0f, 1.0f}, 1e-3f, "hue 1");
  expectNear(hsvToRgb({0.0f, 1.0f, 1.0f, 1.0f}), {1.0f, 0.0f, 0.0f, 1.0f}, 1e-6f, "hue 0");
  // A grey of any hue is the grey.
  expectNear(hsvToRgb({0.7f, 0.0f, 0.25f, 1.0f}), {0.25f, 0.25f, 0.25f, 1.0f}, 1e-6f, "grey");
}

TEST(ColourConversions, PackedColoursReadTheTopByteAsRed) {
  struct Case {
    uint32_t uPacked;
    Color colour;
  };
  // The order is red, green, blue, alpha from the top byte down. In 0x12345678 all the bytes
  // differ (18, 52, 86 and 120), so any swap of channels shows up.
  const Case arrCases[] = {
      {0xff000080u, Color(1.0f, 0.0f, 0.0f, 128.0f / 255.0f)},
      {0x00ff00ffu, Color(0.0f, 1.0f, 0.0f, 1.0f)},
      {0x0000ff00u, Color(0.0f, 0.0f, 1.0f, 0.0f)},
      {0x00000000u, Color(0.0f, 0.0f, 0.0f, 0.0f)},
      {0xffffffffu, Color(1.0f, 1.0f, 1.0f, 1.0f)},
      {0x12345678u, Color(18.0f / 255.0f, 52.0f / 255.0f, 86.0f / 255.0f, 120.0f / 255.0f)},
  };
  for (const Case& c : arrCases) {
    const Color colour = colorFromRGBA(c.uPacked);
    EXPECT_NEAR(colour.r, c.colour.r, 1e-6f) << std::hex << c.uPacked;
    EXPECT_NEAR(colour.g, c.colour.g, 1e-6f) << std::hex << c.uPacked;
    EXPECT_NEAR(colour.b, c.colour.b, 1e-6f) << std::hex << c.uPacked;
    EXPECT_NEAR(colour.a, c.colour.a, 1e-6f) << std::hex << c.uPacked;
  }
  // Holds the function to being usable at compile time and to multiplying by this very constant.
  // The comparison is exact, so dividing by 255 instead could stop the build, although the table
  // above would tolerate the tiny difference.
  static_assert(colorFromRGBA(0xff0000ffu).r == 255.0f * 0.003921569f);
}

TEST(ColourConversions, TheHexTextAcceptsEightDigitsAfterItsHashSigns) {
  struct Case {
    const char* szText;
    uint32_t uPacked;
  };
  // The length is measured with the hash signs included: "########" has eight characters and
  // therefore gives 0, while "#ff0000" has seven and gives white. Characters after the eighth
  // digit are ignored, but a bad one among the eight voids the whole colour, and a minus sign
  // counts as bad.
  const Case arrCases[] = {
      {"#ff000080", 0xff000080u},
      {"##00ff00ff", 0x00ff00ffu},
      {"0000ffff", 0x0000ffffu},
      {"#FFA0B0C0", 0xffa0b0c0u},
      {"12345678trailing", 0x12345678u},
      // Shorter than eight characters: opaque white.
      {"abc", 0xffffffffu},
      {"#ff0000", 0xffffffffu},
      {"", 0xffffffffu},
      // Long enough but no colour: 0.
      {"########", 0u},
      {"zz000000", 0u},
      {"#ff00zz80", 0u},
      {"#ff00", 0xffffffffu},
      {"#-1000000", 0u},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(parseHexColour(c.szText), c.uPacked) << '"' << c.szText << '"';
}

// The picker edits a colour owned by its host, here m_arrColour, which it reaches through a
// callback. Pointer and key input changes the host's colour, and update() brings the picker's
// markers and rows in line with it, so tests call update() between an edit and a look at the
// widgets.
class ColorPickerTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    m_pWindow = ColorPicker::createWindow("TestPicker", "Colour");
    m_pWindow->setPosition(MyGUI::IntPoint(100, 60));
    m_pWindow->setVisible(true);
    EditorCallbacks callbacks;
    // These two are given functions that do nothing, so the picker can call them; the tests count
    // changes through the callback with the flag.
    callbacks.onChanged = [] {};
    callbacks.onRefresh = [] {};
    callbacks.onChangedWithFlag = [this](bool) { ++m_iChanges; };
    // The pointer is read at each call and not copied in, so a test can set m_pTarget to null
    // after the picker has been created.
    callbacks.getViewState = [this]() -> void* { return m_pTarget; };
    m_pPicker.reset(ColorPicker::create(m_pWindow, callbacks));
  }
  // The picker goes first, as it was built on a window that belongs to the GUI.
  void TearDown() override {
    m_pPicker.reset();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }
  MyGUI::Widget* named(const char* szName) const { return m_pWindow->findWidget(szName); }
  // A point of the widget at shares of its width and height.
  MyGUI::IntPoint at(const char* szName, float fX, float fY) const {
    // Shares below 0 or above 1 are allowed and give points outside the widget; the drags past the
    // ends depend on that. The named widget has to exist, as the result of the lookup is used
    // unchecked.
    const MyGUI::IntCoord coord = named(szName)->getAbsoluteCoord();
    return {coord.left + int(fX * float(coord.width)), coord.top + int(fY * float(coord.height))};
  }
  void clickAt(const MyGUI::IntPoint& point) {
    m_gui.frameUpdate(0.5f);
    click(point.left, point.top);
    endFrame();
  }
  // Presses at the first point and drags to the second before letting go.
  void dragFromTo(const MyGUI::IntPoint& from, const MyGUI::IntPoint& to) {
    // The pointer is already over the start point when the button goes down, and it moves once
    // between press and release.
    m_gui.frameUpdate(0.5f);
    moveTo(from.left, from.top);
    m_gui.injectMousePress(from.left, from.top, 0);
    moveTo(to.left, to.top);
    m_gui.injectMouseRelease(to.left, to.top, 0);
    endFrame();
  }
  void typeText(const std::string& sText) {
    for (const char c : sText) {
      m_gui.injectKeyPress(0, uint32_t(static_cast<unsigned char>(c)));
      m_gui.injectKeyRelease(0);
    }
  }
  // Reads through m_pTarget, so it must not be called once a test has set that to null.
  ColourArray target() const { return {m_pTarget[0], m_pTarget[1], m_pTarget[2], m_pTarget[3]}; }

  GuiSystemManager* m_pPreviousGui = nullptr;
  EditorWindow* m_pWindow = nullptr;
  std::unique_ptr<ColorPicker> m_pPicker;
  float m_arrColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  // What the picker takes for the host's colour. Null stands for a host that has none.
  float* m_pTarget = m_arrColour;
  int m_iChanges = 0;
};

TEST_F(ColorPickerTest, TheStripsAndTheSquareShowTheHuesTheColourAndItsFade) {
  m_arrColour[0] = 0.0f;
  m_arrColour[1] = 0.0f;
  m_arrColour[2] = 1.0f;
  // The colour was written behind the picker's back, so it has to be read in before the frame is
  // drawn.
  m_pPicker->update();
  const Frame frame = draw("h151-colour-picker");
  EXPECT_EQ(m_pWindow->mClosable, false);
  EXPECT_EQ(m_pWindow->mCollapsible, false);
  // The window may have no close button at all or a hidden one; both are accepted.
  EXPECT_FALSE(m_pWindow->getCloseButton() != nullptr && m_pWindow->getCloseButton()->getVisible());
  // The hue strip runs red, green, blue, red, a little darker than the colours (229 of 255), blended
  // between its texels (the strip shows the texels 1 to 31 of 32, so its ends are a shade off).
  const auto pixel = [&](const char* szName, float fX, float fY) {
    const MyGUI::IntPoint point = at(szName, fX, fY);
    return frame.at(point.left, point.top);
  };
  // Allows 50 of 255 per channel to make room for blended texels, which still keeps 229 well apart
  // from 0. Returning an assertion result puts the actual colour into the failure message.
  const auto near = [](const std::array<int, 3>& actual, const std::array<int, 3>& expected) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(actual[size_t(i)] - expected[size_t(i)]) > 50)
        return ::testing::AssertionFailure() << actual[0] << " " << actual[1] << " " << actual[2];
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(near(pixel("HueGradientImage", 0.01f, 0.5f), {229, 0, 0}));
  EXPECT_TRUE(near(pixel("HueGradientImage", 1.0f / 3.0f, 0.5f), {0, 229, 0}));
  EXPECT_TRUE(near(pixel("HueGradientImage", 0.64f, 0.5f), {0, 0, 229}));
  EXPECT_TRUE(near(pixel("HueGradientImage", 0.995f, 0.5f), {229, 0, 0}));
  // The square is the blue hue: white at the top left, blue at the top right, black at the bottom.
  EXPECT_TRUE(near(pixel("ColorMatrixImage", 0.03f, 0.03f), {255, 255, 255}));
  EXPECT_TRUE(near(pixel("ColorMatrixImage", 0.97f, 0.05f), {0, 0, 247}));
  EXPECT_TRUE(near(pixel("ColorMatrixImage", 0.5f, 0.98f), {0, 0, 0}));
  // The alpha strip fades the colour out over the checkerboard: blue on the left, grey on the right.
  EXPECT_TRUE(near(pixel("AlphaGradientImage", 0.03f, 0.5f), {0, 0, 229}));
  // The last pixels of the strip show the checkerboard almost bare, and the sampled point may fall
  // on either of its two greys.
  const std::array<int, 3> right = pixel("AlphaGradientImage", 0.985f, 0.5f);
  EXPECT_TRUE(near(right, {204, 204, 204}) || near(right, {128, 128, 128})) << right[0] << " " << right[2];
  // The square's marker sits at the top right (saturation 1, value 1), the hue marker at 2/3.
  const MyGUI::IntCoord marker = m_pPicker->getMatrixMarker()->getCoord();
  // The marker's corner sits 2 pixels left of and above the point it marks. Full saturation is the
  // full width, hence width - 2, and full value is the top, hence -2.
  EXPECT_EQ(marker.left, named("ColorMatrixImage")->getWidth() - 2);
  EXPECT_EQ(marker.top, -2);
  EXPECT_NEAR(m_pPicker->getHueMarker()->getLeft(), named("HueGradientImage")->getWidth() * 2 / 3 - 2, 1);
  EXPECT_EQ(ColorPicker::getHexText(), "0000ffff");
}

// The clicks build on each other, each starting from the colour the one before it left: first the
// hue, then saturation and value, then alpha.
TEST_F(ColorPickerTest, ThePointerPicksHueSaturationValueAndAlphaClampedToTheStrips) {
  m_pPicker->update();
  const int iChangesBefore = m_iChanges;
  clickAt(at("HueGradientImage", 1.0f / 3.0f, 0.5f));
  expectNear(target(), {0.0f, 1.0f, 0.0f, 1.0f}, 0.02f, "green hue");
  EXPECT_GT(m_iChanges, iChangesBefore);
  m_pPicker->update();

  // Half across is a saturation of 0.5 and a quarter down is a value of 0.75. Green therefore gets
  // 0.75, and the other two channels get 0.75 * (1 - 0.5) = 0.375.
  clickAt(at("ColorMatrixImage", 0.5f, 0.25f));
  expectNear(target(), {0.375f, 0.75f, 0.375f, 1.0f}, 0.02f, "half saturated, three quarters bright");
  m_pPicker->update();

  // The strip runs from opaque on the left to clear on the right, so three quarters across leaves
  // an alpha of 0.25.
  clickAt(at("AlphaGradientImage", 0.75f, 0.5f));
  EXPECT_NEAR(m_arrColour[3], 0.25f, 0.01f);
  m_pPicker->update();
  EXPECT_NEAR(m_pPicker->getAlphaMarker()->getLeft(), named("AlphaGradientImage")->getWidth() * 3 / 4 - 2, 1);

  // Dragged past the ends, the strips and the square stop at their limits.
  dragFromTo(at("HueGradientImage", 0.5f, 0.5f), at("HueGradientImage", 1.4f, 0.5f));
  // The hue stops at 1 and is not wrapped to 0, although both are the same red.
  EXPECT_FLOAT_EQ(ColorPicker::getHsva()[0], 1.0f);
  dragFromTo(at("AlphaGradientImage", 0.5f, 0.5f), at("AlphaGradientImage", -0.4f, 0.5f));
  EXPECT_FLOAT_EQ(m_arrColour[3], 1.0f);
  dragFromTo(at("ColorMatrixImage", 0.5f, 0.5f), at("ColorMatrixImage", 1.5f, -0.5f));
  expectNear(target(), {1.0f, 0.0f, 0.0f, 1.0f}, 1e-3f, "hue 1, fully saturated and bright");
  m_pPicker->update();
  // The host's colour is plain red, which converts to hue 0. The marker at the right end therefore
  // shows that update() keeps the chosen hue of 1. The marker is also held inside the strip here,
  // instead of sitting 2 pixels before the end point.
  EXPECT_EQ(m_pPicker->getHueMarker()->getLeft(),
            named("HueGradientImage")->getWidth() - m_pPicker->getHueMarker()->getWidth());
}

TEST_F(ColorPickerTest, AGreyKeepsTheHueAndTheHexRowAndTheNumberRowsSetTheColour) {
  m_pPicker->update();
  // Picks the hue that the grey must not lose. Converting a grey back to HSV gives hue 0, so 0.5
  // can survive only if the picker remembers it.
  clickAt(at("HueGradientImage", 0.5f, 0.5f));
  m_pPicker->update();
  // A grey picked at the square's left edge keeps the hue chosen last.
  clickAt(at("ColorMatrixImage", 0.0f, 0.5f));
  m_pPicker->update();
  expectNear(target(), {0.5f, 0.5f, 0.5f, 1.0f}, 1e-6f, "grey");
  EXPECT_NEAR(ColorPicker::getHsva()[0], 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(ColorPicker::getHsva()[1], 0.0f);
  EXPECT_EQ(m_pPicker->getHueMarker()->getLeft(), named("HueGradientImage")->getWidth() / 2 - 2);

  WidgetLayout* pHsv = m_pPicker->getHsvList();
  const std::string sHex = "Hex";
  WidgetLayout::Row* pHex = pHsv->findRow(pHsv->rowId(&sHex, nullptr));
  ASSERT_NE(pHex, nullptr);
  auto* pBox = pHex->get("edit")->castType<AdvanceEditBox>();
  // 0.5 * 255 is 127.5, which is cut down to 127, or 7f, and not rounded up to 80.
  EXPECT_EQ(pBox->getOnlyText().asUTF8(), "7f7f7fff");
  const MyGUI::IntCoord box = pBox->getAbsoluteCoord();
  clickAt({box.left + box.width / 2, box.top + box.height / 2});
  ASSERT_TRUE(pBox->isEditing());
  pressKey(MyGUI::KeyCode::End);
  // The box holds eight digits, so twelve Backspaces from the end empty it with some to spare, and
  // the typed text does not join the old one.
  for (int i = 0; i < 12; ++i)
    pressKey(MyGUI::KeyCode::Backspace);
  typeText("#ff000080");
  pressKey(MyGUI::KeyCode::Return);
  endFrame();
  expectNear(target(), {1.0f, 0.0f, 0.0f, 128.0f / 255.0f}, 1e-6f, "hex with one hash sign");
  m_pPicker->update();
  // The hash sign was accepted when typed, but the picker's own text is written without one.
  EXPECT_EQ(ColorPicker::getHexText(), "ff000080");

  // The R row: 0.5 typed over red gives a darker red, and the HSV follows.
  WidgetLayout* pRgb = m_pPicker->getRgbList();
  const std::string sRed = "R";
  auto* pRed = pRgb->findRow(pRgb->rowId(&sRed, nullptr))->get("edit1")->castType<AdvanceEditBox>();
  // Committed directly, without focus or keys. The other channels, alpha included, must stay as
  // the hexadecimal text set them, and the HSV value is expected to follow even without a call to
  // update().
  pRed->setValueFromText("0.5");
  expectNear(target(), {0.5f, 0.0f, 0.0f, 128.0f / 255.0f}, 1e-6f, "R row");
  EXPECT_NEAR(ColorPicker::getHsva()[2], 0.5f, 1e-6f);
}

TEST_F(ColorPickerTest, WithoutAHostColourThePickerEditsItsOwn) {
  // From here on the callback returns null. The picker must then keep the colour itself and leave
  // the array alone, which the tolerance of 0 at the end checks exactly.
  m_pTarget = nullptr;
  m_pPicker->update();
  clickAt(at("HueGradientImage", 1.0f / 3.0f, 0.5f));
  EXPECT_EQ(m_pPicker->getColour()[1], 1.0f);
  expectNear({m_arrColour[0], m_arrColour[1], m_arrColour[2], m_arrColour[3]}, {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f,
             "the host's colour");
}

// Tests the rows without a picker: the layout is placed in a plain scroll view, and the click
// handlers are counters in the test.
class ColourRowsTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 300), MyGUI::Align::Default, "Overlapped");
    EditorCallbacks callbacks;
    m_pLayout.reset(WidgetLayout::create(m_pView, callbacks));
  }
  // The layout was built on widgets of the GUI, so it is released before the GUI is taken down.
  void TearDown() override {
    m_pLayout.reset();
    EditorGuiFixture::TearDown();
  }
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
};

TEST_F(ColourRowsTest, SwatchesShowTheColourOverTheCheckerboardAndOpenOnAClick) {
  float arrOpaque[4] = {0.0f, 0.8f, 0.2f, 1.0f};
  float arrClear[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  int iOpened = 0, iPicked = 0;
  const std::string sOpaque = "Opaque", sClear = "Clear";
  // Describes the same rows each time it is called. The arrays are captured by reference, so a
  // later call picks up a changed colour. The cursor is read right after the button, before the
  // first field moves it on.
  const auto describe = [&] {
    m_pLayout->begin();
    m_pLayout->colourPickButton(
        "$GAME_DATA/Gui/Editor/ed_icon_pickcolour.png", [&] { ++iPicked; }, LayoutOptions{true, 24.0f});
    const int iAfterButton = m_pLayout->getCursorX();
    m_pLayout->colourField(sOpaque, arrOpaque, [&] { ++iOpened; });
    m_pLayout->colourField(sClear, arrClear, {});
    m_pLayout->end();
    return iAfterButton;
  };
  const int iAfterButton = describe();
  // The button is 24 wide, so the next widget on the same line starts after the margin, those 24
  // and one spacing.
  EXPECT_EQ(iAfterButton, m_pLayout->margin + 24 + m_pLayout->spacing) << "the pick button stays on the line";
  const Frame frame = draw("h151-colour-rows");
  WidgetLayout::Row* pOpaque = m_pLayout->findRow(m_pLayout->rowId(&sOpaque, nullptr));
  WidgetLayout::Row* pClear = m_pLayout->findRow(m_pLayout->rowId(&sClear, nullptr));
  ASSERT_NE(pOpaque, nullptr);
  ASSERT_NE(pClear, nullptr);
  // One row is 24 high with a gap of 4, so the second swatch lies 28 below the first.
  EXPECT_EQ(pOpaque->get("button")->getAbsoluteTop(), pClear->get("button")->getAbsoluteTop() - 24 - 4);
  const MyGUI::IntCoord opaque = pOpaque->get("button")->getAbsoluteCoord();
  const MyGUI::IntCoord clear = pClear->get("button")->getAbsoluteCoord();
  // 0.8 and 0.2 of 255 are 204 and 51. Nine tenths of the area leaves some room for the swatch's
  // edges.
  EXPECT_GT(frame.count(opaque, {0, 204, 51}), opaque.width * opaque.height * 9 / 10);
  // A colour of alpha 0 shows the bare checkerboard, both its squares.
  EXPECT_EQ(frame.count(clear, {255, 0, 0}), 0);
  // The two greys share the area about equally. Asking for a third of each tolerates squares cut
  // off at the edges, but fails if one tone is missing.
  EXPECT_GT(frame.count(clear, {204, 204, 204}), clear.width * clear.height / 3);
  EXPECT_GT(frame.count(clear, {128, 128, 128}), clear.width * clear.height / 3);

  m_gui.frameUpdate(0.5f);
  click(opaque.left + opaque.width / 2, opaque.top + opaque.height / 2);
  EXPECT_EQ(iOpened, 1);
  MyGUI::Widget* pImage = nullptr;
  // The pick button was described without a label, so its row cannot be looked up by one. It is
  // found by its image widget instead.
  for (const auto& [uId, row] : m_pLayout->getRows())
    if (row.get("image") != nullptr) pImage = row.get("image");
  ASSERT_NE(pImage, nullptr);
  const MyGUI::IntCoord icon = pImage->getAbsoluteCoord();
  click(icon.left + icon.width / 2, icon.top + icon.height / 2);
  EXPECT_EQ(iPicked, 1);
  // Described again, the rows keep their widgets and follow the colour.
  arrOpaque[3] = 0.0f;
  describe();
  // The row pointer dates from before the second description, so this also relies on the row
  // having been reused and not rebuilt. The swatch's own alpha follows the colour's, which lets
  // the checkerboard through.
  EXPECT_FLOAT_EQ(pOpaque->get("button")->getAlpha(), 0.0f);
}

} // namespace

} // namespace color_picker_test
