// The editor check box and button over the shipped skins, driven by the pointer: which buttons
// toggle or click, which events are raised, the square of a wide box, and the colours shown.
#include "MyGuiCommon/EditorCheckBox.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"

namespace editor_check_box_test {

namespace {

// Puts one check box or button on a live GUI, sends it pointer input through the fixture and
// checks both its state and the pixels of the drawn frame. Boxes come from makeBox, which binds
// their change event to the fixture, so m_vecHeard collects the reported states in order for the
// whole test. Widget coordinates double as pointer and frame coordinates, which lets a test click
// on or count pixels in the rectangle it created.
class EditorCheckBoxTest : public EditorGuiFixture {
protected:
  EditorCheckBox* makeBox(const MyGUI::IntCoord& coord) {
    EditorCheckBox* pBox = MyGUI::Gui::getInstance()
                               .createWidgetT(EditorCheckBox::getClassTypeName(), "EditorCheckBox", coord,
                                              MyGUI::Align::Default, "Overlapped")
                               ->castType<EditorCheckBox>();
    pBox->eventChanged += MyGUI::newDelegate(this, &EditorCheckBoxTest::onChanged);
    return pBox;
  }
  void onChanged(EditorCheckBox* pBox) { m_vecHeard.push_back(pBox->getChecked()); }
  std::vector<bool> m_vecHeard;
};

TEST_F(EditorCheckBoxTest, AnyButtonTogglesAndOnlyThePointerRaisesTheEvent) {
  EditorCheckBox* pBox = makeBox({100, 100, 40, 24});
  pBox->setChecked(true);
  EXPECT_TRUE(m_vecHeard.empty()) << "set by the owner: no event";
  EXPECT_TRUE(pBox->getTick()->getVisible());
  // The box starts ticked, so this click must report false. The handler reads getChecked() during
  // the event, which means the state has to change before the event is raised.
  click(110, 110, 1);
  EXPECT_EQ(m_vecHeard, std::vector<bool>{false}) << "a right click toggles too";
  EXPECT_FALSE(pBox->getTick()->getVisible());
  EXPECT_FALSE(pBox->getFill()->getVisible());
  click(110, 110, 0);
  // The list is not cleared between clicks, so it holds the right click's false and then the left
  // click's true.
  EXPECT_EQ(m_vecHeard, (std::vector<bool>{false, true}));
}

TEST_F(EditorCheckBoxTest, AWideBoxDrawsASquareAtItsLeftInTheOwnersColours) {
  const EditorStyle& style = *EditorStyle::getDefault();
  EditorCheckBox* pBox = makeBox({100, 100, 80, 48});
  EXPECT_EQ(pBox->getSquareSize(), 48);
  EXPECT_EQ(pBox->getBackground()->getSize(), MyGUI::IntSize(48, 48));
  // Unticked, the square shows the plain box colour without fill or tick over it.
  pBox->setChecked(false);
  pBox->setColours(style.editBoxColour, style.checkFillColour, style.editBoxHoveredColour);
  Frame frame = draw();
  // The sample is inset by 2 pixels to avoid the edges; more than 1742 of its 1936 pixels must
  // match.
  EXPECT_GT(frame.count({102, 102, 44, 44}, rgb(style.editBoxColour)), 44 * 44 * 9 / 10);
  // The square ends at x = 148 and the box at 180, so this strip covers x 152 to 179.
  EXPECT_EQ(frame.count({152, 100, 28, 48}, rgb(style.editBoxColour)), 0) << "nothing right of the square";

  // Ticked, under the pointer: the hovered colour round the fill (hovered times fill) and the tick.
  moveTo(104, 104);
  pBox->setChecked(true);
  frame = draw("h146-editor-check-box");
  EXPECT_GT(frame.count({100, 100, 3, 48}, rgb(style.editBoxHoveredColour)), 48 * 3 * 9 / 10);
  const MyGUI::Colour filled(style.editBoxHoveredColour.red * style.checkFillColour.red,
                             style.editBoxHoveredColour.green * style.checkFillColour.green,
                             style.editBoxHoveredColour.blue * style.checkFillColour.blue);
  EXPECT_GT(frame.count({104, 104, 40, 40}, rgb(filled)), 100);
  EXPECT_GT(frame.count({104, 104, 40, 40}, {255, 255, 255}), 50) << "the tick";
}

TEST_F(EditorCheckBoxTest, EditorButtonsClickOnTheLeftAndKeepThePressOnTheRight) {
  const EditorStyle& style = *EditorStyle::getDefault();
  EditorButton* pButton =
      MyGUI::Gui::getInstance()
          .createWidgetT(EditorButton::getClassTypeName(), "EditorButton", MyGUI::IntCoord(300, 300, 120, 30),
                         MyGUI::Align::Default, "Overlapped")
          ->castType<EditorButton>();
  int iClicks = 0;
  int iRightClicks = 0;
  pButton->onClick = [&iClicks] { ++iClicks; };
  pButton->onRightClick = [&iRightClicks] { ++iRightClicks; };
  pButton->setText("Button");
  moveTo(310, 310);
  // Press and release are sent separately because click() would release the same button at once,
  // leaving no held press to test.
  m_gui.injectMousePress(310, 310, 0);
  EXPECT_TRUE(pButton->mPressed);
  m_gui.injectMouseRelease(310, 310, 1);
  EXPECT_EQ(iRightClicks, 1);
  EXPECT_EQ(iClicks, 0);
  EXPECT_TRUE(pButton->mPressed) << "a right release leaves the press";
  m_gui.injectMouseRelease(310, 310, 0);
  EXPECT_EQ(iClicks, 1);
  EXPECT_FALSE(pButton->mPressed);

  // Hovered and selected shows the pressed colours.
  pButton->mSelected = true;
  // mSelected is written directly, so the colours are refreshed by hand; the pointer still rests
  // at 310, 310, which keeps the button hovered.
  pButton->updateColours();
  const Frame frame = draw();
  const MyGUI::Colour& pressed = style.hoveredSelectedColour;
  const float fAlpha = style.hoveredSelectedAlpha;
  // draw() clears to black, so blending at fAlpha leaves each channel multiplied by fAlpha.
  const MyGUI::Colour shown(pressed.red * fAlpha, pressed.green * fAlpha, pressed.blue * fAlpha);
  EXPECT_GT(frame.count({300, 300, 120, 30}, rgb(shown)), 120 * 30 / 2);
}

} // namespace

} // namespace editor_check_box_test
