// The property rows: every row kind keeps its widgets across refreshes and loses them when it is
// not described again; the id rules; edits stored by the row's kind with the callbacks in order;
// a text field keeps the typing through a refresh; check boxes, fold-outs and combo boxes driven
// through the GUI's pointer; Tab order; the canvas size; and the drawn rows.
#include "MyGuiCommon/WidgetLayout.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "core/input/KeyCodes.h"
#include "effect/ParamValue.h"
#include "support/AssertCapture.h"

#include <xxhash.h>

#include <functional>
#include <memory>
#include <set>

namespace widget_layout_test {

namespace {

// Exercises WidgetLayout as an editor panel would: a pass between begin() and end() describes the
// rows, and the next pass either finds them again by id or drops them. Tests often wrap the pass
// in a local describe() and call it again after an edit, because a click or a typed value changes
// the bound variable and the row catches up on the following pass. Host callbacks are recorded in
// m_vecEvents and m_iRefreshes. SetUp swaps the global GUI manager for the fixture's, and TearDown
// destroys the layout before restoring it.
class WidgetLayoutTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 400), MyGUI::Align::Default, "Overlapped");
    EditorCallbacks callbacks;
    callbacks.onChanged = [this] { m_vecEvents.push_back("host changed"); };
    callbacks.onRefresh = [this] { ++m_iRefreshes; };
    m_pLayout.reset(WidgetLayout::create(m_pView, callbacks));
  }
  void TearDown() override {
    m_pLayout.reset();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }
  // Widgets under the view's client.
  std::set<MyGUI::Widget*> children() const {
    std::set<MyGUI::Widget*> set;
    MyGUI::Widget* pClient = m_pView->getClientWidget();
    for (size_t u = 0; u < pClient->getChildCount(); ++u)
      set.insert(pClient->getChildAt(u));
    return set;
  }
  // Key code 0 is sent with each character, so only the text matters. The cast through unsigned
  // char keeps bytes above 127 small: where char is signed, 0xE9 would otherwise widen to
  // 4294967273 instead of 233.
  void typeText(const std::string& sText) {
    for (const char c : sText) {
      m_gui.injectKeyPress(0, uint32_t(static_cast<unsigned char>(c)));
      m_gui.injectKeyRelease(0);
    }
  }
  // Clicks the middle of the widget in screen coordinates, so the widget must be placed and
  // uncovered there. endFrame() then lets pending work, such as a requested key focus, take effect
  // before the test looks at the result.
  void clickOn(MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }
  // Computes the id with the current idSeed and hashLabels, so it finds a row only if both are
  // unchanged since the row was described and the row had no explicit nextId.
  uint64_t idOf(const std::string& sLabel) { return m_pLayout->rowId(&sLabel, nullptr); }
  // getOnlyText() leaves out MyGUI's colour tags, so the comparison sees just the visible
  // characters.
  std::string caption(MyGUI::Widget* pWidget) const {
    return pWidget->castType<MyGUI::EditBox>()->getOnlyText().asUTF8();
  }

  GuiSystemManager* m_pPreviousGui = nullptr;
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  std::vector<std::string> m_vecEvents;
  int m_iRefreshes = 0;
};

TEST_F(WidgetLayoutTest, EveryRowKindKeepsItsWidgetsUntilARefreshLeavesItOut) {
  std::string sText = "abc";
  bool bFlag = false;
  bool bExpanded = true;
  // The value matches the item "two". A value outside the list would be written back by the combo
  // box and change the variable.
  int32_t iChoice = 2;
  float fValue = 1.0f;
  float arrVector[3] = {1.0f, 2.0f, 3.0f};
  float arrPair[2] = {0.25f, 0.5f};
  int32_t iInt = 5;
  ParamValue param = ParamValue::makeString("p");
  // Rows without a label take an address as their key. The variable has to stay alive and in place
  // for both passes to give the same id.
  const int iKey = 0;
  const std::vector<WidgetLayout::ComboItem> vecItems = {{"one", 1}, {"two", 2}};
  // uWidgets counts the widgets a row puts directly under the view's client. A float triple has 4,
  // for example: its label and three boxes.
  struct Case {
    const char* szKind;
    size_t uWidgets;
    std::function<void(WidgetLayout&)> describe;
  };
  const Case arrCases[] = {
      {"label", 1, [](WidgetLayout& l) { l.label("A label"); }},
      {"button", 2, [](WidgetLayout& l) { l.button("Press", nullptr, [] {}); }},
      {"text field", 2, [&](WidgetLayout& l) { l.textField("Text", &sText); }},
      {"parameter field", 2, [&](WidgetLayout& l) { l.paramField("Param", &param); }},
      {"fold-out", 3, [&](WidgetLayout& l) { l.foldout("Fold", &bExpanded); }},
      {"check box", 2, [&](WidgetLayout& l) { l.checkBox("Check", &bFlag); }},
      {"combo box", 2, [&](WidgetLayout& l) { l.comboBox("Combo", &iChoice, vecItems); }},
      {"separator", 1, [&](WidgetLayout& l) { l.separator(&iKey); }},
      {"section header", 2, [&](WidgetLayout& l) { l.sectionHeader(&iKey, "Header"); }},
      {"texture tile", 3, [&](WidgetLayout& l) { l.textureTile(&iKey, &bFlag, nullptr, 0, [] {}); }},
      {"single float", 2, [&](WidgetLayout& l) { l.floatField("Float", &fValue, 0.0f, 10.0f); }},
      {"float triple", 4, [&](WidgetLayout& l) { l.float3Field("Vector", arrVector, -5.0f); }},
      {"float pair", 3, [&](WidgetLayout& l) { l.float2Field("Pair", arrPair); }},
      {"ranged float", 2, [&](WidgetLayout& l) { l.rangedFloatField("Ranged", &fValue, 0, 5, 0, 10); }},
      {"integer", 2, [&](WidgetLayout& l) { l.intField("Int", &iInt, 50); }},
      {"integer with limits", 2, [&](WidgetLayout& l) { l.intField("Int2", &iInt, -3, 9); }},
  };
  for (const Case& c : arrCases) {
    // Each kind is measured against what was there before it, and the empty pass at the end of the
    // loop brings the view back to that state for the next kind.
    const std::set<MyGUI::Widget*> before = children();
    m_pLayout->begin();
    c.describe(*m_pLayout);
    m_pLayout->end();
    const std::set<MyGUI::Widget*> first = children();
    ASSERT_EQ(first.size(), before.size() + c.uWidgets) << c.szKind;
    ASSERT_EQ(m_pLayout->getRows().size(), 1u) << c.szKind;

    m_pLayout->begin();
    c.describe(*m_pLayout);
    m_pLayout->end();
    // The sets hold pointers, so equality means the same objects were reused. Widgets destroyed
    // and built anew could lose the focus or an edit in progress.
    EXPECT_EQ(children(), first) << c.szKind << ": described again, the same widget objects";

    m_pLayout->begin();
    m_pLayout->end();
    EXPECT_EQ(children(), before) << c.szKind << ": left out, its widgets are gone";
    EXPECT_TRUE(m_pLayout->getRows().empty()) << c.szKind;
  }
}

TEST_F(WidgetLayoutTest, RowIdsComeFromLabelsKeysAndTheExplicitId) {
  float fA = 0.0f, fB = 0.0f;
  m_pLayout->idSeed = 77;
  EXPECT_EQ(idOf(""), 77u) << "an empty label gives the seed";
  const std::string sLabel = "Speed";
  // With hashLabels on, the five bytes of the label are hashed with the seed, and the key passed
  // beside it plays no part.
  EXPECT_EQ(m_pLayout->rowId(&sLabel, &fA), XXH3_64bits_withSeed("Speed", 5, 77));
  const void* pKey = &fA;
  m_pLayout->hashLabels = false;
  // With hashLabels off, the eight bytes of the pointer itself are hashed, not the float it points
  // to. The id therefore survives a change of the value but not a move of the variable.
  EXPECT_EQ(m_pLayout->rowId(&sLabel, &fA), XXH3_64bits_withSeed(&pKey, 8, 77));
  m_pLayout->hashLabels = true;

  m_pLayout->begin();
  m_pLayout->floatField("Speed", &fA, 0, 1);
  // Both calls hash the same label to the same id, so the second one lands in the first one's row
  // although it binds another variable.
  m_pLayout->floatField("Speed", &fB, 0, 1);
  m_pLayout->end();
  EXPECT_EQ(m_pLayout->getRows().size(), 1u) << "two rows of one label share one row";

  m_pLayout->begin();
  m_pLayout->floatField("Speed", &fA, 0, 1);
  // An explicit id separates rows whose labels are equal. It applies to the next row only, and 0
  // stands for no explicit id.
  m_pLayout->nextId = 9;
  m_pLayout->floatField("Speed", &fB, 0, 1);
  EXPECT_EQ(m_pLayout->nextId, 0u) << "consumed by one row";
  m_pLayout->end();
  EXPECT_EQ(m_pLayout->getRows().size(), 2u);
  EXPECT_NE(m_pLayout->findRow(9), nullptr);

  // An id set before begin() is lost, so callers have to set it inside the pass, just before the
  // row.
  m_pLayout->nextId = 5;
  m_pLayout->begin();
  EXPECT_EQ(m_pLayout->nextId, 0u) << "begin clears it";
  m_pLayout->end();

  AssertCapture asserts;
  m_pLayout->hashLabels = false;
  const uint32_t uZero = 0;
  // With neither a label nor a key the id falls back to the hash of four zero bytes, after an
  // assertion. Rows described this way would share one id.
  EXPECT_EQ(m_pLayout->rowId(nullptr, nullptr), XXH3_64bits_withSeed(&uZero, 4, 77));
  EXPECT_TRUE(asserts.saw("id"));
}

TEST_F(WidgetLayoutTest, AcceptedEditsAreStoredByTheRowsKindThenTheRowAndTheHostHear) {
  float arrVector[3] = {1.0f, 2.0f, 3.0f};
  int32_t iInt = 4;
  std::vector<float> vecReported;
  const auto describe = [&] {
    m_pLayout->begin();
    // The minimum of -100 applies to all three components and is what the -500 typed below is
    // clamped to.
    m_pLayout->float3Field("Vector", arrVector, -100.0f, {}, false, [&](float f) {
      vecReported.push_back(f);
      m_vecEvents.push_back("row float");
    });
    m_pLayout->intField("Count", &iInt, -10, 10, {}, false,
                        [&](int i) { m_vecEvents.push_back("row int " + std::to_string(i)); });
    m_pLayout->end();
  };
  describe();
  WidgetLayout::Row* pRow = m_pLayout->findRow(idOf("Vector"));
  ASSERT_NE(pRow, nullptr);
  // The boxes are named from 1 while the array counts from 0, so "edit2" belongs to arrVector[1].
  auto* pEdit2 = pRow->get("edit2")->castType<AdvanceEditBox>();
  EXPECT_TRUE(pEdit2->setValueFromText("7.5"));
  EXPECT_EQ(arrVector[0], 1.0f);
  EXPECT_EQ(arrVector[1], 7.5f) << "edit2 writes component 1 only";
  EXPECT_EQ(arrVector[2], 3.0f);
  EXPECT_EQ(vecReported, std::vector<float>{7.5f});
  // The row's own callback runs before the host's, so it can bring dependent state up to date
  // before the host reacts.
  EXPECT_EQ(m_vecEvents, (std::vector<std::string>{"row float", "host changed"}));
  EXPECT_TRUE(pRow->get("edit1")->castType<AdvanceEditBox>()->setValueFromText("-500"));
  EXPECT_EQ(arrVector[0], -100.0f) << "clamped to the row's minimum";

  m_vecEvents.clear();
  WidgetLayout::Row* pInt = m_pLayout->findRow(idOf("Count"));
  EXPECT_TRUE(pInt->get("edit1")->castType<AdvanceEditBox>()->setValueFromText("99"));
  EXPECT_EQ(iInt, 10);
  // The 99 is clamped to 10 before it is stored, and the row's callback is given the stored 10
  // rather than the typed number.
  EXPECT_EQ(m_vecEvents, (std::vector<std::string>{"row int 10", "host changed"}));

  // A refresh shows the bound values again, written by the caller.
  arrVector[2] = 11.0f;
  // The row is described again under the same id, so pRow still points at a live row. The box then
  // shows 11 as "11.0", with one decimal.
  describe();
  EXPECT_EQ(caption(pRow->get("edit3")), "11.0");

  // An edit in a row without a kind is refused.
  m_vecEvents.clear();
  AssertCapture asserts;
  auto* pStray = m_pLayout->createEditBox();
  const std::string sStray = "Stray";
  // This pass describes the label alone, so the two number rows are dropped and pRow and pInt must
  // not be used after it.
  m_pLayout->begin();
  m_pLayout->label(sStray);
  m_pLayout->end();
  WidgetLayout::Row* pLabelRow = m_pLayout->findRow(m_pLayout->rowId(&sStray, nullptr));
  ASSERT_NE(pLabelRow, nullptr);
  // A label row has no edit kind. Putting the stray box in its widget table by hand lets the edit
  // be traced to this row and reach the branch that refuses it.
  const_cast<std::unordered_map<std::string, MyGUI::Widget*>&>(pLabelRow->widgets)["edit"] = pStray;
  pStray->setValueFromText("x");
  EXPECT_TRUE(asserts.saw("false && \"No Edit Type Set\""));
  EXPECT_TRUE(m_vecEvents.empty());
}

TEST_F(WidgetLayoutTest, ATextFieldKeepsTheTypingThroughARefreshAndEnterStoresIt) {
  std::string sName = "old";
  int iRowChanges = 0;
  const auto describe = [&] {
    m_pLayout->begin();
    m_pLayout->textField("Name", &sName, {}, false, [&] {
      ++iRowChanges;
      m_vecEvents.push_back("row changed");
    });
    m_pLayout->end();
  };
  describe();
  // The text field is the only row, so its box is the first and only one in the focus order.
  AdvanceEditBox* pBox = m_pLayout->getFocusOrder().at(0)->castType<AdvanceEditBox>();
  clickOn(pBox);
  ASSERT_TRUE(pBox->isEditing());
  typeText("fresh");
  describe();
  // The caption is "fresh" and not "oldfresh", so typing after the click replaced the old text.
  // sName is still untouched at this point, and a refresh that copied it back would wipe out the
  // typing.
  EXPECT_EQ(caption(pBox), "fresh") << "a refresh does not overwrite an edit in progress";
  pressKey(MyGUI::KeyCode::Return);
  endFrame();
  EXPECT_EQ(sName, "fresh");
  // Return also ends the edit, yet the value must be stored and reported once, not a second time
  // for the lost focus.
  EXPECT_EQ(iRowChanges, 1);
  EXPECT_EQ(m_vecEvents, (std::vector<std::string>{"row changed", "host changed"}));
  // Only a lower bound is checked, since the number of refresh requests is not part of the rule.
  EXPECT_GE(m_iRefreshes, 1) << "losing the key focus asks the host for a refresh";
  sName = "new";
  describe();
  EXPECT_EQ(caption(pBox), "new");
}

TEST_F(WidgetLayoutTest, CheckBoxesAndFoldoutsToggleTheirFlagsFromThePointer) {
  bool bFog = false;
  bool bExpanded = false;
  std::vector<bool> vecReported;
  int iFoldoutY = 0, iAfter = 0;
  const auto describe = [&] {
    m_pLayout->begin();
    m_pLayout->checkBox("Fog", &bFog, [&](bool b) { vecReported.push_back(b); });
    iFoldoutY = m_pLayout->getCursorY();
    // foldout() returns whether the section is open, and the caller describes the content only
    // then. Content rows of a closed section are thus dropped by the same pass.
    if (m_pLayout->foldout("More", &bExpanded)) m_pLayout->label("Inside");
    iAfter = m_pLayout->getCursorY();
    m_pLayout->end();
  };
  describe();
  // The height is kept now because the later describe() overwrites both cursor positions.
  const int iClosed = iAfter - iFoldoutY;
  EXPECT_EQ(iClosed, m_pLayout->foldoutTopPadding + m_pLayout->rowHeight + m_pLayout->spacing +
                         m_pLayout->spacing + 2);
  WidgetLayout::Row* pCheck = m_pLayout->findRow(idOf("Fog"));
  ASSERT_NE(pCheck, nullptr);
  auto* pBox = pCheck->get("button")->castType<EditorCheckBox>();
  clickOn(pBox);
  EXPECT_TRUE(bFog);
  EXPECT_EQ(vecReported, std::vector<bool>{true});
  EXPECT_EQ(m_vecEvents, std::vector<std::string>{"host changed"});
  // The click has already changed bFog. This pass shows that the refreshed box agrees with the
  // variable and does not flip it back.
  describe();
  EXPECT_TRUE(pBox->getChecked());

  WidgetLayout::Row* pFold = m_pLayout->findRow(idOf("More"));
  clickOn(pFold->get("button"));
  EXPECT_TRUE(bExpanded);
  // One notice came from the check box and one from the fold-out, so neither reports twice for a
  // click.
  EXPECT_EQ(m_vecEvents.size(), 2u);
  describe();
  EXPECT_EQ(iAfter - iFoldoutY,
            iClosed + m_pLayout->foldoutOpenPadding + m_pLayout->rowHeight + m_pLayout->spacing)
      << "expanded: the open padding and the content row";
  // The three rows are "Fog", "More" and the label inside the open section, which counts as a row
  // of its own.
  EXPECT_EQ(m_pLayout->getRows().size(), 3u);
}

TEST_F(WidgetLayoutTest, AComboBoxWritesBackTheFirstItemWhenNothingMatches) {
  int32_t iQuality = 42;
  std::vector<int32_t> vecReported;
  const auto describe = [&] {
    // A temporary list, as callers build it: the row must not read it after the refresh.
    m_pLayout->begin();
    m_pLayout->comboBox("Quality", &iQuality, std::vector<WidgetLayout::ComboItem>{{"Low", 1}, {"High", 3}},
                        {}, false, [&](int32_t i) { vecReported.push_back(i); });
    m_pLayout->end();
  };
  describe();
  // 42 is neither 1 nor 3, so the pass itself stores the first item's value, 1, and tells the
  // host. Describing a combo box can therefore change the bound variable.
  EXPECT_EQ(iQuality, 1);
  EXPECT_EQ(m_vecEvents.size(), 1u);
  describe();
  EXPECT_EQ(m_vecEvents.size(), 1u) << "once the value matches, no more notices";
  WidgetLayout::Row* pRow = m_pLayout->findRow(idOf("Quality"));
  auto* pDrop = pRow->get("dropDown")->castType<AdvanceEditBox>();
  EXPECT_EQ(caption(pDrop), "Low");
  EXPECT_TRUE(pDrop->setValueFromText("High"));
  EXPECT_EQ(iQuality, 3);
  // Only the 3 is here: the earlier change from 42 to 1, made during the pass, went to the host
  // but not to the row's callback.
  EXPECT_EQ(vecReported, std::vector<int32_t>{3});
  EXPECT_TRUE(pDrop->setValueFromText("Medium"));
  EXPECT_EQ(iQuality, 1) << "a text naming no item reverts to the first";
  EXPECT_EQ(caption(pDrop), "Low");
  // Here the fall back to 1 came from an edit, so the row's callback hears of it, unlike the
  // correction made while describing.
  EXPECT_EQ(vecReported, (std::vector<int32_t>{3, 1}));

  m_pLayout->begin();
  m_pLayout->comboBox("Quality", &iQuality, {});
  m_pLayout->end();
  EXPECT_NE(m_log.all().find("ComboBox Empty"), std::string::npos);
  EXPECT_TRUE(m_pLayout->getRows().empty()) << "an empty list places nothing: the old row goes";
}

TEST_F(WidgetLayoutTest, TabMovesThroughTheBoxesInOrderSkippingDisabledOnes) {
  float arrVector[3] = {0, 0, 0};
  std::string sName;
  m_pLayout->begin();
  m_pLayout->textField("Name", &sName);
  m_pLayout->float3Field("Vector", arrVector, 0.0f);
  m_pLayout->end();
  const std::vector<MyGUI::Widget*>& vecOrder = m_pLayout->getFocusOrder();
  // One box for the name and three for the vector. Labels do not take part in the order.
  ASSERT_EQ(vecOrder.size(), 4u);
  auto* pFirst = vecOrder[0]->castType<AdvanceEditBox>();
  auto* pLast = vecOrder[3]->castType<AdvanceEditBox>();
  // onEditTab() only notes the wanted box in m_pPendingKeyFocus. The focus itself moves at the end
  // of the frame, which is why the checks below read the pending pointer first.
  m_pLayout->onEditTab(pLast, false);
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, pFirst) << "the last box leads to the first";
  m_pLayout->onEditTab(pFirst, true);
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, pLast) << "with Control, the previous one";
  vecOrder[1]->setEnabled(false);
  // From box 0 the next is box 1, which is disabled, so the search goes on to box 2.
  m_pLayout->onEditTab(pFirst, false);
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, vecOrder[2]) << "a disabled box is skipped";
  endFrame();
  EXPECT_TRUE(vecOrder[2]->castType<AdvanceEditBox>()->isEditing());

  // Tab through the keyboard from the edited box.
  pressKey(MyGUI::KeyCode::Tab);
  endFrame();
  EXPECT_TRUE(pLast->isEditing());

  m_pLayout->begin();
  m_pLayout->end();
  // The pointer is cleared so that the null checked below comes from this call and not from an
  // earlier move.
  m_gui.m_pPendingKeyFocus = nullptr;
  m_pLayout->onEditTab(pFirst, false); // no boxes left: nothing to move to
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, nullptr);
}

TEST_F(WidgetLayoutTest, TheCanvasIsAtLeastTheViewAndTintsWaitForARowThatTakesThem) {
  m_pLayout->begin();
  // The tint stays pending until a row that uses it is described, so it can pass over a label to a
  // later check box.
  m_pLayout->nextColourSet = true;
  m_pLayout->nextColour[0] = 1.0f;
  m_pLayout->nextColour[1] = 0.0f;
  m_pLayout->nextColour[2] = 0.0f;
  m_pLayout->label("Plain");
  EXPECT_TRUE(m_pLayout->nextColourSet) << "a label does not take the tint";
  bool bFlag = true;
  m_pLayout->checkBox("Tinted", &bFlag);
  EXPECT_FALSE(m_pLayout->nextColourSet);
  m_pLayout->end();
  // One label and one check box need less than the view's height, so the canvas is kept at the
  // view's size or more.
  EXPECT_GE(m_pView->getCanvasSize().height, m_pView->getViewCoord().height);
  WidgetLayout::Row* pRow = m_pLayout->findRow(idOf("Tinted"));
  EXPECT_EQ(pRow->get("text")->castType<MyGUI::TextBox>()->getTextColour(), MyGUI::Colour(1, 0, 0, 1));
  // A text field takes the next tint on its label and its box, and leaves none for the row after it.
  std::string sText = "value";
  m_pLayout->begin();
  m_pLayout->nextColourSet = true;
  m_pLayout->nextColour[0] = 0.0f;
  m_pLayout->nextColour[1] = 0.8f;
  m_pLayout->nextColour[2] = 0.8f;
  m_pLayout->textField("Tinted text", &sText);
  m_pLayout->checkBox("Tinted", &bFlag);
  m_pLayout->end();
  WidgetLayout::Row* pText = m_pLayout->findRow(idOf("Tinted text"));
  ASSERT_NE(pText, nullptr);
  EXPECT_EQ(pText->get("text")->castType<MyGUI::TextBox>()->getTextColour(), MyGUI::Colour(0, 0.8f, 0.8f, 1));
  EXPECT_EQ(pText->get("edit")->castType<AdvanceEditBox>()->mTint, MyGUI::Colour(0, 0.8f, 0.8f, 1));
  // pRow is still valid because "Tinted" is described in both passes. Its label is white again, so
  // a tint lasts for one pass and is not kept by the row.
  EXPECT_EQ(pRow->get("text")->castType<MyGUI::TextBox>()->getTextColour(), MyGUI::Colour::White);

  const std::string sLong = "Row";
  m_pLayout->begin();
  for (int i = 0; i < 40; ++i) {
    // Forty equal labels would share one row, so each gets its own id. Counting starts at 1
    // because 0 means no explicit id.
    m_pLayout->nextId = uint64_t(i + 1);
    m_pLayout->label(sLong);
  }
  m_pLayout->end();
  // Once the rows are taller than the view, the canvas height is exactly their sum, with spacing
  // after the last row as well.
  EXPECT_EQ(m_pView->getCanvasSize().height, 40 * (m_pLayout->rowHeight + m_pLayout->spacing));
}

TEST_F(WidgetLayoutTest, TheDrawnRowsShowTheCheckedBoxAndTheValueBoxes) {
  bool bFog = true;
  float fFar = 500.0f;
  bool bOff = false;
  m_pLayout->begin();
  m_pLayout->checkBox("Fog", &bFog);
  m_pLayout->floatField("Far plane", &fFar, 10.0f, 5000.0f);
  // The unchecked box is the counterpart: its area must contain no pixel of the fill colour.
  m_pLayout->checkBox("Other", &bOff);
  m_pLayout->end();
  const Frame frame = draw("h149-property-rows");
  const EditorStyle& style = *EditorStyle::getDefault();
  WidgetLayout::Row* pFog = m_pLayout->findRow(idOf("Fog"));
  WidgetLayout::Row* pOther = m_pLayout->findRow(idOf("Other"));
  const MyGUI::IntCoord fogBox = pFog->get("button")->getAbsoluteCoord();
  const MyGUI::IntCoord otherBox = pOther->get("button")->getAbsoluteCoord();
  const MyGUI::Colour& normal = style.editBoxColour;
  const MyGUI::Colour& fill = style.checkFillColour;
  // The expected colour is the product of box and fill colour, channel by channel: 0.5 under a
  // fill of 0.8 would give 0.4. A change to either style colour moves the expectation with it.
  const std::array<int, 3> filled =
      rgb(MyGUI::Colour(normal.red * fill.red, normal.green * fill.green, normal.blue * fill.blue, 1.0f));
  EXPECT_GT(frame.count(fogBox, filled), fogBox.width * fogBox.height / 8)
      << "the checked box shows its fill";
  EXPECT_EQ(frame.count(otherBox, filled), 0);
  WidgetLayout::Row* pFar = m_pLayout->findRow(idOf("Far plane"));
  const MyGUI::IntCoord farBox = pFar->get("edit1")->getAbsoluteCoord();
  // More than half the box is asked for, not all of it, because the digits cover part of the
  // background.
  EXPECT_GT(frame.count(farBox, rgb(style.editBoxColour)), farBox.width * farBox.height / 2);
}

} // namespace

// A number row of 200 pixels: a label of 60, one box of 140, or three boxes of 42, 42 and 46 with
// 4 pixels between them.
TEST_F(WidgetLayoutTest, NumberRowsSplitTheirWidthBetweenTheLabelAndTheBoxes) {
  float fValue = 0.0f;
  float arrVector[3] = {0, 0, 0};
  m_pLayout->begin();
  // Taken before the first row, so the offsets below do not depend on the layout's margin.
  const int iLeft = m_pLayout->getCursorX();
  m_pLayout->floatField("One", &fValue, 0.0f, 1.0f, LayoutOptions{true, 200.0f});
  m_pLayout->float3Field("Three", arrVector, 0.0f, LayoutOptions{true, 200.0f});
  m_pLayout->end();
  // Finds a row by the caption it shows instead of by its id. It relies on each row having a
  // "text" widget, which holds for the two number rows here.
  const auto rowOf = [this](const std::string& sLabel) -> const WidgetLayout::Row* {
    for (const auto& [uId, row] : m_pLayout->getRows())
      if (row.get("text")->castType<MyGUI::TextBox>()->getCaption() == sLabel) return &row;
    return nullptr;
  };
  const WidgetLayout::Row* pOne = rowOf("One");
  const WidgetLayout::Row* pThree = rowOf("Three");
  ASSERT_NE(pOne, nullptr);
  ASSERT_NE(pThree, nullptr);
  EXPECT_EQ(pOne->get("text")->getWidth(), 60);
  EXPECT_EQ(pOne->get("edit1")->getLeft() - iLeft, 60);
  EXPECT_EQ(pOne->get("edit1")->getWidth(), 140);
  // Each box starts after the one before it and the gap: 60 + 42 + 4 = 106 and 106 + 42 + 4 = 152.
  // The last box is wider and ends at 152 + 46 = 198.
  const int arrLeft[3] = {60, 106, 152};
  const int arrWidth[3] = {42, 42, 46};
  for (int i = 0; i < 3; ++i) {
    const MyGUI::Widget* pBox = pThree->get("edit" + std::to_string(i + 1));
    EXPECT_EQ(pBox->getLeft() - iLeft, arrLeft[i]) << i;
    EXPECT_EQ(pBox->getWidth(), arrWidth[i]) << i;
  }
}

} // namespace widget_layout_test
