// The typed edit box: its caption for every value kind and double format, the commit rules of
// typed text for every kind (parse, limits, powers of two, paths), typing through the GUI's keys
// (Enter commits, leaving otherwise discards), wheel steps with their modifiers, drags over
// ranged boxes, Shift stepping and the context menu of a box with choices, and the drawn box.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "core/input/KeyCodes.h"
#include "support/AssertCapture.h"

#include <limits>

namespace advance_edit_box_test {

namespace {

// Every box made here reports to one shared counter, so a test zeroes m_iChanges right before the
// step it measures. The value rules are tested by direct calls such as setValueFromText and
// onWheel, while focus, drags and menus go through input injected into m_gui. The results are read
// back as the value text, the caption or drawn pixels. The fixture also points the global GUI
// manager at its own m_gui for the length of a test.
class AdvanceEditBoxTest : public EditorGuiFixture {
protected:
  // The old global pointer is saved before it is overwritten, so that TearDown can put it back for
  // whatever runs next in the same process.
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
  }
  // The global is restored before the base class takes its GUI down, so it does not point at a GUI
  // that is being dismantled.
  void TearDown() override {
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }
  // The box is made as a root widget, so its coordinates are screen coordinates. With the defaults
  // it spans x 100 to 300 and y 100 to 124, which the pointer positions in the tests rely on.
  AdvanceEditBox* box(const MyGUI::IntCoord& coord = {100, 100, 200, 24}) {
    auto* pBox =
        MyGUI::Gui::getInstance()
            .createWidgetT("AdvanceEditBox", "EditorEditBox", coord, MyGUI::Align::Default, "Overlapped")
            ->castType<AdvanceEditBox>();
    // The delegate is tied to the fixture, not to a box: a test with two boxes sees the sum of
    // their changes in m_iChanges.
    pBox->eventValueChanged += MyGUI::newDelegate(this, &AdvanceEditBoxTest::onChanged);
    return pBox;
  }
  void onChanged(AdvanceEditBox* /*pBox*/) { ++m_iChanges; }
  std::string caption(AdvanceEditBox* pBox) const { return pBox->getOnlyText().asUTF8(); }
  // Sends each byte as a character with key code 0, so no special key is triggered. The cast
  // through unsigned char keeps a byte above 127 from turning into a huge number when it is
  // widened. Bytes go out one at a time, so the helper suits plain ASCII text.
  void typeText(const std::string& sText) {
    for (const char c : sText) {
      m_gui.injectKeyPress(0, uint32_t(static_cast<unsigned char>(c)));
      m_gui.injectKeyRelease(0);
    }
  }
  // Aims at the widget's centre, so {100, 100, 200, 24} is clicked at 200, 112. The frame has to
  // be ended after the click because keyboard focus is handed over at the end of the frame; a test
  // that checked isEditing without it would look too early.
  void clickOn(MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }

  GuiSystemManager* m_pPreviousGui = nullptr;
  int m_iChanges = 0;
};

// One box goes through all the kinds in turn, so each block starts from what the block before it
// left behind.
TEST_F(AdvanceEditBoxTest, CaptionsShowEachKindAndDoubleFormat) {
  AdvanceEditBox* pBox = box();
  struct Case {
    double fValue;
    int32_t iFormat;
    int32_t iPrecision;
    const char* szPrefix;
    const char* szSuffix;
    const char* szCaption;
  };
  // The rows set the formats against each other: 1.5 at precision 2 reads "1.5" in format 0 but
  // "1.50" in format 2, which pads to the precision. Format 1 drops spare zeros yet keeps one,
  // giving "2.0" at precision 3, while at precision 0 it leaves the bare point of "2.". The
  // seven-digit row shows that format 0 does not turn to an exponent.
  const Case arrCases[] = {
      {1.5, 0, 2, "", "", "1.5"},          {1.5, 2, 2, "", "", "1.50"},
      {1.5, 0, 2, "x ", " m", "x 1.5 m"},  {2.0, 0, 2, "", "", "2.0"},
      {1.25, 0, 2, "", "", "1.25"},        {-0.125, 1, 3, "", "", "-0.125"},
      {2.0, 1, 3, "", "", "2.0"},          {2.0, 1, 0, "", "", "2."},
      {1.0 / 3.0, 2, 4, "", "", "0.3333"}, {1234567.0, 0, 2, "", "", "1234567.0"},
  };
  for (const Case& c : arrCases) {
    // All four display fields are set for every row, since the box is shared and a prefix from one
    // row would otherwise show up in the next. They go in before the value because the caption
    // checked is the one that setDouble builds.
    pBox->mDoubleFormat = c.iFormat;
    pBox->mPrecision = c.iPrecision;
    pBox->mPrefix = c.szPrefix;
    pBox->mSuffix = c.szSuffix;
    pBox->setDouble(c.fValue + 1.0); // a different value first: an equal one changes nothing
    pBox->setDouble(c.fValue);
    EXPECT_EQ(caption(pBox), c.szCaption) << c.fValue << " format " << c.iFormat;
  }
  pBox->mPrefix = pBox->mSuffix = "";
  // Collects the assertion that the unknown format raises, so that the test can carry on and count
  // it. The count looks for the text of the asserted expression, so rewording that assertion means
  // changing the string here too.
  AssertCapture asserts;
  // Formats 0, 1 and 2 are used in the table, and 7 is none of them. It stays set for the rest of
  // the test, which does no harm because no double is shown after this check.
  pBox->mDoubleFormat = 7;
  pBox->setDouble(4.0);
  EXPECT_EQ(caption(pBox), "invalid format");
  EXPECT_EQ(asserts.count("false && \"invalid format\""), 1u);
  pBox->setInt(-42, -100, 100);
  EXPECT_EQ(caption(pBox), "-42");
  // This is 2 to the power of 64 minus 1. If it passed through a signed type on its way to the
  // caption, it would read "-1".
  pBox->setU64(18446744073709551615ull);
  EXPECT_EQ(caption(pBox), "18446744073709551615");
  pBox->setString("plain");
  EXPECT_EQ(caption(pBox), "plain");
  pBox->mUuid = Uuid::fromString("6a3d9b8e-2f1c-4f6e-9a4b-0c1d2e3f4a5b");
  // The kind and the value are written straight into the fields here, without a setter, so
  // redisplay has to be called before the caption can be checked.
  pBox->mKind = AdvanceEditBox::Kind_Uuid;
  pBox->redisplay();
  EXPECT_EQ(caption(pBox), "6a3d9b8e-2f1c-4f6e-9a4b-0c1d2e3f4a5b");
}

// Each row prepares the shared box, commits a text and checks three things that must agree: the
// returned flag, the number of change events and the value afterwards.
TEST_F(AdvanceEditBoxTest, TypedTextCommitsByTheKindsRules) {
  AdvanceEditBox* pBox = box();
  struct Case {
    const char* szName;
    std::function<void(AdvanceEditBox&)> setUp;
    const char* szTyped;
    // Serves as the expected return value and as the expected event count, 1 or 0. It means that
    // the stored value differs afterwards, not that the text could be parsed: typing "7" over 7
    // gives false.
    bool bChanged;
    const char* szValue;
  };
  // The helpers return closures that hold their numbers by copy, because the table runs them
  // later, when the helper's own parameters are gone.
  const auto intBox = [](int32_t v, int32_t lo, int32_t hi) {
    return [=](AdvanceEditBox& b) { b.setInt(v, lo, hi); };
  };
  const auto doubleBox = [](double v) { return [=](AdvanceEditBox& b) { b.setDouble(v); }; };
  const auto u64Box = [](uint64_t v) { return [=](AdvanceEditBox& b) { b.setU64(v); }; };
  // Start values are chosen so that the outcome can be seen. "0x10" is read as 0 up to the x,
  // which shows as a change because the box held 3.0. Limits apply before the comparison: 9 in a
  // box limited to -5 to 5 becomes 5 and counts as a change from 0. For the ranged int, the inner
  // range 0 to 10 does not hold typing back, so 50 is kept, but the outer limits do, so 500
  // becomes 100. Numbers too large for their type are refused, not clamped.
  const Case arrCases[] = {
      {"int digits up to the first other character", intBox(0, INT32_MIN, INT32_MAX), "12abc", true, "12"},
      {"int without digits", intBox(3, INT32_MIN, INT32_MAX), "abc", false, "3"},
      {"int lowest", intBox(0, INT32_MIN, INT32_MAX), "-2147483648", true, "-2147483648"},
      {"int past the type", intBox(0, INT32_MIN, INT32_MAX), "2147483648", false, "0"},
      {"int sign alone", intBox(1, INT32_MIN, INT32_MAX), "-", false, "1"},
      {"int clamped to the limits", intBox(0, -5, 5), "9", true, "5"},
      {"int equal", intBox(7, -50, 50), "7", false, "7"},
      {"int range does not clamp typing", [](AdvanceEditBox& b) { b.setIntRange(0, 0, 10, -100, 100); }, "50",
       true, "50"},
      {"int range limits clamp", [](AdvanceEditBox& b) { b.setIntRange(0, 0, 10, -100, 100); }, "500", true,
       "100"},
      {"u64 highest", u64Box(0), "18446744073709551615", true, "18446744073709551615"},
      {"u64 past the type", u64Box(0), "18446744073709551616", false, "0"},
      {"u64 no sign", u64Box(5), "-1", false, "5"},
      {"u64 range clamps", [](AdvanceEditBox& b) { b.setU64Range(5, 2, 9); }, "1", true, "2"},
      {"double exponent and trailing text", doubleBox(0.0), "1.5e2x", true, "150.0"},
      {"double no plus", doubleBox(0.0), "+1", false, "0.0"},
      {"double no leading blank", doubleBox(0.0), " 1", false, "0.0"},
      {"double no hexadecimal", doubleBox(3.0), "0x10", true, "0.0"},
      {"double not a number", doubleBox(0.0), "abc", false, "0.0"},
      {"double range clamps", [](AdvanceEditBox& b) { b.setDoubleRange(0.5, 0.0, 1.0); }, "5", true, "1.0"},
      {"text equal", [](AdvanceEditBox& b) { b.setString("same"); }, "same", false, "same"},
      {"text new", [](AdvanceEditBox& b) { b.setString("old"); }, "new", true, "new"},
      {"int power of two rises",
       [](AdvanceEditBox& b) {
         // The upper limit of 1000 leaves room for rounding: 5 goes up to 8 without being clamped.
         b.setInt(0, 0, 1000);
         b.mPowerOfTwo = true;
       },
       "5", true, "8"},
      {"int power of two stays",
       [](AdvanceEditBox& b) {
         // 4 is already a power of two and stays. The box starts at 0 so that the commit still
         // counts as a change.
         b.setInt(0, 0, 1000);
         b.mPowerOfTwo = true;
       },
       "4", true, "4"},
      {"int power of two of 0",
       [](AdvanceEditBox& b) {
         // Starts at 1 so that a typed 0 is a change. In this kind 0 is left alone, unlike in the
         // u64 row below, where it becomes 4.
         b.setInt(1, 0, 1000);
         b.mPowerOfTwo = true;
       },
       "0", true, "0"},
      {"u64 power of two of 0",
       [](AdvanceEditBox& b) {
         b.setU64(1);
         b.mPowerOfTwo = true;
       },
       "0", true, "4"},
      {"u64 power of two above the largest",
       [](AdvanceEditBox& b) {
         // No power of two above this number fits into 64 bits, so the result is the largest one
         // that does, 2 to the power of 63, and the value goes down instead of up.
         b.setU64(1);
         b.mPowerOfTwo = true;
       },
       "18446744073709551615", true, "9223372036854775808"},
      {"double power of two",
       [](AdvanceEditBox& b) {
         // Doubles round up to a whole power of two as well: 5.5 lies between 4 and 8 and becomes
         // 8.0.
         b.setDouble(0.0);
         b.mPowerOfTwo = true;
       },
       "5.5", true, "8.0"},
      {"uuid",
       [](AdvanceEditBox& b) {
         b.mKind = AdvanceEditBox::Kind_Uuid;
         b.mUuid = Uuid();
       },
       "6a3d9b8e-2f1c-4f6e-9a4b-0c1d2e3f4a5b", true, "6a3d9b8e-2f1c-4f6e-9a4b-0c1d2e3f4a5b"},
      {"uuid malformed is nil",
       [](AdvanceEditBox& b) {
         // Starts from a real id, so that falling to the nil id counts as a change. Malformed text
         // is thus not ignored here, as it is for numbers; it wipes the old id.
         b.mKind = AdvanceEditBox::Kind_Uuid;
         b.mUuid = Uuid::fromString("6a3d9b8e-2f1c-4f6e-9a4b-0c1d2e3f4a5b");
       },
       "nonsense", true, "00000000-0000-0000-0000-000000000000"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // Some rows switch mPowerOfTwo on, and the box is shared, so it is cleared for each row. This
    // has to come before setUp, which may switch it on again.
    pBox->mPowerOfTwo = false;
    pBox->mDoubleFormat = 0;
    c.setUp(*pBox);
    // Zeroed after setUp, so that an event raised while the box is prepared is not taken for one
    // from the commit.
    m_iChanges = 0;
    EXPECT_EQ(pBox->setValueFromText(c.szTyped), c.bChanged);
    EXPECT_EQ(m_iChanges, c.bChanged ? 1 : 0);
    EXPECT_EQ(pBox->getValueText(), c.szValue);
  }
}

// Every commit in this test returns true because each one changes the value: from empty to the
// first path, to the second, and back to empty.
TEST_F(AdvanceEditBoxTest, PathModeTurnsFileSystemPathsIntoDataPaths) {
  AdvanceEditBox* pBox = box();
  pBox->setString("");
  pBox->setPathMode(true);
  EXPECT_TRUE(pBox->mPathStrict);
  // The data path is expanded to a full path first, so that committing it has to find the way back
  // to the $GAME_DATA form on whatever machine the test runs.
  const std::string sGui = DirectoryManager::getFullPath("$GAME_DATA/Gui/GuiConfig.xml");
  EXPECT_TRUE(pBox->setValueFromText(sGui));
  EXPECT_EQ(pBox->getValueText(), "$GAME_DATA/Gui/GuiConfig.xml");
  EXPECT_TRUE(pBox->setValueFromText("$GAME_DATA/Gui/Layers.xml"));
  EXPECT_EQ(pBox->getValueText(), "$GAME_DATA/Gui/Layers.xml") << "a valid data path stays";
  // The refused path still reports a change, since the empty string replaces the Layers.xml path.
  // The reason for the refusal shows up in the log, which is checked below.
  EXPECT_TRUE(pBox->setValueFromText("/nowhere/file.json"));
  EXPECT_EQ(pBox->getValueText(), "") << "strict: a path outside every data folder becomes empty";
  EXPECT_TRUE(m_log.contains("Unable to find suitable key for path: /nowhere/file.json")) << m_log.all();
}

// The second box is there to take the focus away from the first. The steps build on each other: 12
// is committed once, and the later attempts must leave both it and the change count alone.
TEST_F(AdvanceEditBoxTest, TypingCommitsOnEnterAndALostFocusDiscards) {
  AdvanceEditBox* pBox = box();
  AdvanceEditBox* pOther = box({100, 200, 200, 24});
  // The full int range as limits keeps clamping out of the picture.
  pBox->setInt(5, INT32_MIN, INT32_MAX);
  pOther->setInt(0, INT32_MIN, INT32_MAX);
  int iEnters = 0;
  pBox->eventEnter +=
      MyGUI::newDelegate(std::function<void(AdvanceEditBox*)>([&iEnters](AdvanceEditBox*) { ++iEnters; }), 1);

  clickOn(pBox);
  ASSERT_TRUE(pBox->isEditing()) << "a click gives the box the keyboard focus at the end of the frame";
  EXPECT_EQ(caption(pBox), "5");
  typeText("12abc");
  pressKey(MyGUI::KeyCode::Return);
  // The end of the edit is checked after the frame is over, just as its start was.
  endFrame();
  EXPECT_FALSE(pBox->isEditing());
  EXPECT_EQ(iEnters, 1);
  EXPECT_EQ(pBox->mInt, 12);
  EXPECT_EQ(m_iChanges, 1);

  // A failed parse has to restore the caption too: the box goes back from the typed "abc" to "12".
  clickOn(pBox);
  typeText("abc");
  pressKey(MyGUI::KeyCode::Return);
  endFrame();
  EXPECT_EQ(pBox->mInt, 12) << "text without a number leaves the value";
  EXPECT_EQ(caption(pBox), "12");

  // The count of 1 checked after this step covers the failed commit above as well, because
  // m_iChanges has not been reset since the first Enter.
  clickOn(pBox);
  typeText("77");
  clickOn(pOther);
  EXPECT_FALSE(pBox->isEditing());
  EXPECT_EQ(pBox->mInt, 12) << "leaving without Enter discards the typing";
  EXPECT_EQ(m_iChanges, 1);

  // The click above gave this box the focus, so the set happens in the middle of an edit and its
  // caption must show the new value.
  pOther->setInt(9, INT32_MIN, INT32_MAX);
  EXPECT_FALSE(pOther->isEditing()) << "a programmatic set ends the edit without committing";
  EXPECT_EQ(caption(pOther), "9");
}

// Doubles step by 0.1, by 1 with Ctrl and by 0.01 with Alt, for plain and ranged boxes alike where
// the range allows it; whole numbers step by 1. The first part calls onWheel directly, and the end
// sends one notch through the GUI.
TEST_F(AdvanceEditBoxTest, WheelStepsByKindAndModifier) {
  AdvanceEditBox* pBox = box();
  struct Case {
    const char* szName;
    std::function<void(AdvanceEditBox&)> setUp;
    int iVirtualKey; // held, 0 for none
    int iDelta;
    const char* szValue;
    // A step raises its event even when the value ends up the same, as with an int of 5 at its
    // limit of 5. False belongs to boxes that the plain wheel does not step at all: text and
    // powers of two.
    bool bChanged;
  };
  // The sign of the delta counts, not its size: 1 steps as far as 120. Results are rounded to
  // mDecimals, which is why 0.3 minus 0.1 reads exactly "0.2". At the ends of the u64 type the
  // value stays put and does not wrap round.
  const Case arrCases[] = {
      {"double up", [](AdvanceEditBox& b) { b.setDouble(0.3); }, 0, 120, "0.4", true},
      {"double down lands on the decimal", [](AdvanceEditBox& b) { b.setDouble(0.3); }, 0, -120, "0.2", true},
      {"double one-unit delta steps up", [](AdvanceEditBox& b) { b.setDouble(0.3); }, 0, 1, "0.4", true},
      {"double Ctrl", [](AdvanceEditBox& b) { b.setDouble(0.3); }, VirtualKey::Control, 120, "1.3", true},
      {"double Alt", [](AdvanceEditBox& b) { b.setDouble(0.3); }, VirtualKey::Menu, 120, "0.31", true},
      {"double Alt with one decimal kept",
       [](AdvanceEditBox& b) {
         // The Alt step leads to 0.31, which one decimal cuts back to 0.3. The value looks
         // untouched, yet the event is expected.
         b.setDouble(0.3);
         b.mDecimals = 1;
       },
       VirtualKey::Menu, 120, "0.3", true},
      {"ranged double", [](AdvanceEditBox& b) { b.setDoubleRange(5.0, 0.0, 10.0); }, 0, 120, "5.1", true},
      {"ranged double Ctrl", [](AdvanceEditBox& b) { b.setDoubleRange(5.0, 0.0, 10.0); }, VirtualKey::Control,
       -120, "4.0", true},
      {"ranged double Alt", [](AdvanceEditBox& b) { b.setDoubleRange(5.0, 0.0, 10.0); }, VirtualKey::Menu,
       120, "5.01", true},
      {"ranged double least step",
       [](AdvanceEditBox& b) {
         // A step of 0.1 would leap over this whole range, so the box moves by 0.001 instead, the
         // smallest amount three decimals can show.
         b.setDoubleRange(0.0, 0.0, 0.01);
         b.mDecimals = 3;
       },
       0, 120, "0.001", true},
      {"ranged double clamped", [](AdvanceEditBox& b) { b.setDoubleRange(10.0, 0.0, 10.0); }, 0, 120, "10.0",
       true},
      {"int", [](AdvanceEditBox& b) { b.setInt(4, 0, 5); }, 0, 120, "5", true},
      {"int at its limit", [](AdvanceEditBox& b) { b.setInt(5, 0, 5); }, 0, 120, "5", true},
      {"int range", [](AdvanceEditBox& b) { b.setIntRange(3, 0, 3, -100, 100); }, 0, 120, "3", true},
      {"u64 at the top", [](AdvanceEditBox& b) { b.setU64(18446744073709551615ull); }, 0, 120,
       "18446744073709551615", true},
      {"u64 at 0", [](AdvanceEditBox& b) { b.setU64(0); }, 0, -120, "0", true},
      {"u64 range", [](AdvanceEditBox& b) { b.setU64Range(4, 2, 9); }, 0, -120, "3", true},
      {"power of two",
       [](AdvanceEditBox& b) {
         b.setInt(4, 0, 100);
         b.mPowerOfTwo = true;
       },
       0, 120, "4", false},
      {"text", [](AdvanceEditBox& b) { b.setString("t"); }, 0, 120, "t", false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // Both fields are put back before setUp, because some rows change them after setting the
    // value.
    pBox->mPowerOfTwo = false;
    pBox->mDecimals = 2;
    c.setUp(*pBox);
    // The key is held just for the one onWheel call and let go before the checks, so that it
    // cannot affect the next row.
    if (c.iVirtualKey != 0) setKeyDown(c.iVirtualKey, true);
    m_iChanges = 0;
    pBox->onWheel(c.iDelta);
    if (c.iVirtualKey != 0) setKeyDown(c.iVirtualKey, false);
    EXPECT_EQ(pBox->getValueText(), c.szValue);
    EXPECT_EQ(m_iChanges, c.bChanged ? 1 : 0);
  }
  // Through the GUI: the wheel over the box's overlay.
  pBox->setDouble(1.0);
  m_iChanges = 0;
  const MyGUI::IntCoord coord = pBox->getAbsoluteCoord();
  // The first move brings the pointer over the box with the wheel at 0. The second stays at the
  // same spot, so the wheel value is all that changes.
  m_gui.injectMouseMove(coord.left + 20, coord.top + 10, 0);
  m_gui.injectMouseMove(coord.left + 20, coord.top + 10, 120);
  EXPECT_EQ(pBox->getValueText(), "1.1");
  EXPECT_EQ(m_iChanges, 1);
}

// The pointer's share of the box's width becomes the share of the range: with the box from x 100
// to 300, x 150 is a quarter.
TEST_F(AdvanceEditBoxTest, DraggingARangedBoxMapsThePointerOntoTheRange) {
  AdvanceEditBox* pBox = box({100, 100, 200, 24});
  pBox->setDoubleRange(5.0, 0.0, 10.0);
  // The vertical middle of the box, 100 plus half of 24.
  const int iY = 112;
  // A drag here consists of two moves, one of a single pixel and one to the target, so the value
  // passes through an intermediate step before the release.
  auto drag = [&](int iFromX, int iToX) {
    m_gui.frameUpdate(0.5f);
    m_gui.injectMouseMove(iFromX, iY, 0);
    m_gui.injectMousePress(iFromX, iY, 0);
    m_gui.injectMouseMove(iFromX + 1, iY, 0);
    m_gui.injectMouseMove(iToX, iY, 0);
    m_gui.injectMouseRelease(iToX, iY, 0);
    endFrame();
  };
  m_iChanges = 0;
  // Two moves change the value on the way, but one event is expected: a drag reports once, not for
  // each move.
  drag(200, 60);
  EXPECT_EQ(pBox->getValueText(), "0.0") << "past the left edge: the range minimum";
  EXPECT_EQ(m_iChanges, 1);
  EXPECT_FALSE(pBox->isEditing()) << "a drag that changed the value starts no typing";
  drag(150, 320);
  EXPECT_EQ(pBox->getValueText(), "10.0") << "past the right edge: the maximum";
  // (150 - 100) / 200 of 0 to 10 is 2.5, and the same quarter of the 200 pixel box gives the bar
  // its 50 pixels.
  drag(200, 150);
  EXPECT_EQ(pBox->getValueText(), "2.5");
  EXPECT_EQ(pBox->getFill()->getWidth(), 50) << "the bar shows a quarter of the range";
  m_iChanges = 0;
  // The box already holds 2.5. The drag takes it down to about 1.05 at x 121 and back to 2.5 at x
  // 150, so the event depends on comparing the end value with the one before the drag.
  drag(120, 150);
  EXPECT_EQ(m_iChanges, 0) << "a drag that ends on its start value raises nothing";

  pBox->setIntRange(0, 0, 100, 0, 100);
  drag(150, 200);
  EXPECT_EQ(pBox->getValueText(), "50");
  // The start value 0 lies below the range of 10 to 20. The drag ends at x 300, the right edge,
  // which is the full share and gives 20.
  pBox->setU64Range(0, 10, 20);
  drag(150, 300);
  EXPECT_EQ(pBox->getValueText(), "20");
}

TEST_F(AdvanceEditBoxTest, ChoicesStepWithShiftAndOpenInTheContextMenu) {
  AdvanceEditBox* pBox = box();
  pBox->setString("a");
  // The choices come from a function, not from a stored list. The separator stands between two
  // real values, so stepping has to pass over it.
  pBox->setChoices([] { return std::vector<std::string>{"a", AdvanceEditBox::kSeparator, "b"}; }, false);
  ASSERT_NE(pBox->getChoicesArrow(), nullptr);
  EXPECT_TRUE(pBox->getChoicesArrow()->getVisible());
  // Shift is pressed through the GUI here, while the wheel test holds its modifiers with
  // setKeyDown.
  m_gui.injectKeyPress(MyGUI::KeyCode::LeftShift, 0);
  std::vector<std::string> vecSeen;
  // Three notches over two values show the wrap: "a" goes to "b", then round to "a", then to "b"
  // again.
  for (int i = 0; i < 3; ++i) {
    pBox->onWheel(-120);
    vecSeen.push_back(pBox->getValueText());
  }
  m_gui.injectKeyRelease(MyGUI::KeyCode::LeftShift);
  EXPECT_EQ(vecSeen, (std::vector<std::string>{"b", "a", "b"})) << "the separator is never a value";
  EXPECT_EQ(m_iChanges, 3);

  clickOn(pBox);
  EXPECT_FALSE(pBox->isEditing()) << "a box of fixed choices is not typed into";
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  ASSERT_NE(pMenu, nullptr);
  EXPECT_TRUE(pMenu->getVisible());
  // The menu is reached through a static getter, so its owner is what tells which box it was
  // opened for.
  EXPECT_EQ(pMenu->mOwner, pBox);
  // The wheel left the box at "b", so picking "a" is a real change.
  MyGUI::Widget* pEntry = pMenu->findButton("a");
  ASSERT_NE(pEntry, nullptr);
  clickOn(pEntry);
  EXPECT_EQ(pBox->getValueText(), "a");
  EXPECT_EQ(caption(pBox), "a");

  // An empty function takes the choices away. The arrow widget still exists afterwards and is
  // merely hidden.
  pBox->setChoices({}, false);
  EXPECT_FALSE(pBox->getChoicesArrow()->getVisible());
  EXPECT_FALSE(pBox->hasChoices());
}

// The two boxes lie at different heights, y 100 to 124 and 140 to 164, so that their pixels can be
// counted apart.
TEST_F(AdvanceEditBoxTest, TheBoxIsDrawnWithItsStateColourAndRangeBar) {
  const EditorStyle& style = *EditorStyle::getDefault();
  AdvanceEditBox* pRanged = box({100, 100, 200, 24});
  pRanged->setColours(style.editBoxColour, style.editBoxEditingColour, style.editBoxBarColour,
                      style.editBoxHoveredColour);
  pRanged->mSuffix = " m";
  pRanged->setDoubleRange(2.5, 0.0, 10.0);
  AdvanceEditBox* pText = box({100, 140, 200, 24});
  pText->setColours(style.editBoxColour, style.editBoxEditingColour, style.editBoxBarColour,
                    style.editBoxHoveredColour);
  pText->setString("name");
  Frame frame = draw("h148-advance-edit-box");
  // 2.5 of 10 fills a quarter of 200 pixels, so the bar covers x 100 to 150. Half of the area is
  // enough, because the caption and the edges cover part of it.
  EXPECT_GT(frame.count({100, 100, 50, 24}, rgb(style.editBoxBarColour)), 50 * 24 / 2) << "the bar's quarter";
  // Starts 5 pixels after the bar and stops 5 pixels before the right edge, so that neither blends
  // into the count.
  EXPECT_GT(frame.count({155, 100, 140, 24}, rgb(style.editBoxColour)), 140 * 24 / 2) << "the rest: the box";
  EXPECT_EQ(caption(pRanged), "2.5 m");
  // Counts bright pixels as text. This works as long as the bar and box colours have a red channel
  // of 200 or less.
  int iText = 0;
  for (int x = 100; x < 300; ++x)
    for (int y = 100; y < 124; ++y)
      if (frame.at(x, y)[0] > 200) ++iText;
  EXPECT_GT(iText, 20) << "the caption is written";
  EXPECT_GT(frame.count({100, 140, 200, 24}, rgb(style.editBoxColour)), 200 * 24 / 2);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace advance_edit_box_test
