// The editor menus over the shipped skins: the rebuild gate, the layout of bars and lists, the
// per-key setters, and menus driven by the pointer (sub-menus opening below bar entries and to the
// right of list entries, activation, toggles, disabled entries, the wheel), read back as drawn.
#include "MyGuiCommon/EditorMenu.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorToolTip.h"

#include <functional>

namespace editor_menu_test {

namespace {

// Builds menu trees as plain Item values, hands them to an EditorMenu with setItems and then
// checks the widgets it made, through findButton, getSubMenus and the user data on the buttons.
// Pointer tests inject moves and clicks at widget centres, so they depend on the layout being done
// and the right list being open at that moment. Activations run their function during the click,
// while the loss of key focus that closes a list waits for endFrame, which is why the order of
// clicks, frame ends and checks matters. Some tests also draw a frame and count pixels in the
// style's colours.
class EditorMenuTest : public EditorGuiFixture {
protected:
  // The type name is passed as a string to createWidgetT, which returns a plain widget pointer;
  // castType turns it back into an EditorMenu. Bars are made at the same place on the same layer,
  // so a test that makes several in turn destroys the old one first.
  EditorMenu* makeBar(int iWidth = 600) {
    return MyGUI::Gui::getInstance()
        .createWidgetT(EditorMenu::getClassTypeName(), "PanelEmpty", MyGUI::IntCoord(20, 20, iWidth, 28),
                       MyGUI::Align::Default, "Overlapped")
        ->castType<EditorMenu>();
  }
  // Other tests index into this tree: children[0] is File, holding Open at 0, the separator at 1
  // and Save at 2, and children[1] is Edit. Adding or moving an entry here shifts those indices.
  static EditorMenu::Item fileMenu(std::function<void()> fnOpen = {}) {
    EditorMenu::Item root;
    EditorMenu::Item::initBar(root);
    EditorMenu::Item& file = root.addChild(EditorMenu::Item("File"));
    file.addChild(EditorMenu::Item("Open", std::move(fnOpen)));
    file.addSeparator();
    file.addChild(EditorMenu::Item("Save"));
    root.addChild(EditorMenu::Item("Edit"));
    return root;
  }
  // Uses absolute coordinates because the pointer is injected in view coordinates, while a
  // button's own position is relative to its parent.
  static MyGUI::IntPoint centre(const MyGUI::Widget* pWidget) {
    return {pWidget->getAbsoluteLeft() + pWidget->getWidth() / 2,
            pWidget->getAbsoluteTop() + pWidget->getHeight() / 2};
  }
  // The point is worked out at the time of the call, so a list that has moved or been rebuilt is
  // still hit. The widget must be showing, since the click goes to whatever lies under that point.
  void clickOn(const MyGUI::Widget* pWidget) {
    const MyGUI::IntPoint point = centre(pWidget);
    click(point.left, point.top);
  }
};

TEST_F(EditorMenuTest, RebuildsOnlyWhenTheTreeChanges) {
  struct Case {
    const char* szName;
    std::function<void(EditorMenu::Item&)> change;
    bool bRebuilds;
  };
  // The rows show what counts as a change of the tree: what is drawn or laid out, and the id, but
  // not the tool tip or the callback. In the last row children[2] is Save, because the separator
  // takes index 1.
  const Case arrCases[] = {
      {"the same tree", [](EditorMenu::Item&) {}, false},
      {"a tool tip", [](EditorMenu::Item& root) { root.children[0].children[0].toolTip = "Opens"; }, false},
      {"a callback", [](EditorMenu::Item& root) { root.children[0].children[0].onClick = [] {}; }, false},
      {"a caption", [](EditorMenu::Item& root) { root.children[1].caption = "Edit2"; }, true},
      {"an id", [](EditorMenu::Item& root) { root.children[1].id = "edit"; }, true},
      {"an icon", [](EditorMenu::Item& root) { root.children[0].children[0].icon = "a.png"; }, true},
      {"an unchecked icon", [](EditorMenu::Item& root) { root.children[0].uncheckedIcon = "b.png"; }, true},
      {"an icon colour", [](EditorMenu::Item& root) { root.children[0].iconColour = MyGUI::Colour::Red; },
       true},
      {"enabled", [](EditorMenu::Item& root) { root.children[1].enabled = false; }, true},
      {"checked", [](EditorMenu::Item& root) { root.children[1].checked = true; }, true},
      {"checkable", [](EditorMenu::Item& root) { root.children[1].checkable = true; }, true},
      {"a list width", [](EditorMenu::Item& root) { root.children[0].listWidth = 150; }, true},
      {"one more child", [](EditorMenu::Item& root) { root.children[0].addChild(EditorMenu::Item("Close")); },
       true},
      {"a nested caption", [](EditorMenu::Item& root) { root.children[0].children[2].caption = "Save as"; },
       true},
  };
  // A new bar for each row keeps the build count and the stored hash of one row from reaching the
  // next.
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    EditorMenu* pMenu = makeBar();
    ASSERT_TRUE(pMenu->setItems(fileMenu()));
    // Taken after the first build, so the checks compare differences and do not depend on how many
    // builds a new bar starts with.
    const uint32_t uBuilds = pMenu->getBuildCount();
    EditorMenu::Item root = fileMenu();
    c.change(root);
    EXPECT_TRUE(pMenu->setItems(root));
    EXPECT_EQ(pMenu->getBuildCount(), uBuilds + (c.bRebuilds ? 1u : 0u));
    // The second argument skips the comparison with the last tree. For the caption row the count
    // goes to uBuilds + 1 and then + 2; for the tool tip row it stays at uBuilds and then goes to
    // + 1.
    EXPECT_TRUE(pMenu->setItems(root, true)) << "forced";
    EXPECT_EQ(pMenu->getBuildCount(), uBuilds + (c.bRebuilds ? 2u : 1u));
    MyGUI::Gui::getInstance().destroyWidget(pMenu);
  }

  // An empty root clears the menu and answers false, keeping the last hash.
  EditorMenu* pMenu = makeBar();
  ASSERT_TRUE(pMenu->setItems(fileMenu()));
  const uint64_t uHash = pMenu->getLastHash();
  EditorMenu::Item empty;
  EditorMenu::Item::initBar(empty);
  EXPECT_FALSE(pMenu->setItems(empty));
  EXPECT_EQ(pMenu->findButton("File"), nullptr);
  EXPECT_EQ(pMenu->getSubMenus().size(), 0u);
  EXPECT_EQ(pMenu->getLastHash(), uHash);
}

TEST_F(EditorMenuTest, ListsAreAsWideAsTheirWidestEntryAndSeparatorsKeepTheirMargins) {
  const EditorStyle& style = *EditorStyle::getDefault();
  EditorMenu* pMenu = makeBar();
  EditorMenu::Item root = fileMenu();
  // Goes into File's list, so that the list's width must come from this entry and not from Open or
  // Save.
  root.children[0].addChild(EditorMenu::Item("A rather long entry caption for the list"));
  ASSERT_TRUE(pMenu->setItems(root));
  // File is the one entry with children, and Edit has none, so a single list is made.
  ASSERT_EQ(pMenu->getSubMenus().size(), 1u);
  MyGUI::Widget* pList = pMenu->getSubMenus()[0];
  MyGUI::Widget* pLong = pMenu->findButton("A rather long entry caption for the list");
  ASSERT_NE(pLong, nullptr);
  const int iText = pLong->castType<MyGUI::TextBox>()->getTextSize().width;
  // The width is the measured text plus the inset before it and the space after it, but never
  // under 100, so a list of short captions would still be 100 wide.
  EXPECT_EQ(pList->getWidth(), std::max(100, iText + style.menuTextInset + style.menuTextEndSpace));
  EXPECT_EQ(pMenu->findButton("Open")->getWidth(), pList->getWidth()) << "every button spans the list";

  // Open, separator, Save, long: the separator sits 4 below Open, 1 high, 4 in from each side.
  MyGUI::Widget* pOpen = pMenu->findButton("Open");
  MyGUI::Widget* pSave = pMenu->findButton("Save");
  // A separator has no caption to look it up by, so it is recognised by the type of its user data.
  // Passing false makes getUserData return null for children that hold another type instead of
  // raising an error.
  MyGUI::Widget* pSeparator = nullptr;
  for (size_t i = 0; i < pList->getChildCount(); ++i)
    if (pList->getChildAt(i)->getUserData<EditorMenu::SeparatorUserData>(false) != nullptr)
      pSeparator = pList->getChildAt(i);
  ASSERT_NE(pSeparator, nullptr);
  EXPECT_EQ(pSeparator->getTop(), pOpen->getBottom() + style.menuSeparatorMargin);
  EXPECT_EQ(pSeparator->getHeight(), style.menuSeparatorThickness);
  EXPECT_EQ(pSeparator->getLeft(), style.menuSeparatorMargin);
  EXPECT_EQ(pSeparator->getRight(), pList->getWidth() - style.menuSeparatorMargin);
  EXPECT_EQ(pSave->getTop(), pSeparator->getBottom() + style.menuSeparatorMargin);
  // Three entries and one separator with a margin above and below it, and no padding at the ends
  // of the list. With a margin of 4 and a thickness of 1 that is three item heights plus 9.
  EXPECT_EQ(pList->getHeight(),
            3 * style.menuItemHeight + 2 * style.menuSeparatorMargin + style.menuSeparatorThickness);

  // In a bar the entry with children shows no arrow; in a list it does.
  EditorMenu::Item nested = fileMenu();
  // Giving Open a child turns it into a list entry with a sub-menu, so its iconBox holds the
  // arrow. File also has children but sits in the bar, where the sub-menu opens downwards and
  // iconBox stays null.
  nested.children[0].children[0].addChild(EditorMenu::Item("Recent"));
  // The tree differs from the last one, so the menu is rebuilt; the buttons are looked up again
  // below and the earlier pointers are not reused.
  ASSERT_TRUE(pMenu->setItems(nested));
  EXPECT_EQ(pMenu->findButton("File")->getUserData<EditorMenu::ButtonUserData>()->iconBox, nullptr);
  EXPECT_NE(pMenu->findButton("Open")->getUserData<EditorMenu::ButtonUserData>()->iconBox, nullptr);
}

TEST_F(EditorMenuTest, TheSettersReachTheLaterOfTwoEntriesWithOneKey) {
  const EditorStyle& style = *EditorStyle::getDefault();
  EditorMenu* pMenu = makeBar();
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  // Neither entry has an id, so the caption serves as the key and both share "Same".
  root.addChild(EditorMenu::Item("Same"));
  root.addChild(EditorMenu::Item("Same"));
  ASSERT_TRUE(pMenu->setItems(root));
  // Fetched by position in the bar, because a lookup by key can reach just one of the two.
  MyGUI::Widget* pFirst = pMenu->getChildAt(0);
  MyGUI::Widget* pSecond = pMenu->getChildAt(1);
  pMenu->setEnabled("Same", false);
  // Changes the text that is shown but not the key, so later calls must still use "Same" for this
  // entry.
  pMenu->setCaption("Same", "Other");
  EXPECT_FALSE(pSecond->getUserData<EditorMenu::ButtonUserData>()->item.enabled);
  EXPECT_TRUE(pFirst->getUserData<EditorMenu::ButtonUserData>()->item.enabled);
  // Disabling also recolours the text at once, without a rebuild.
  EXPECT_EQ(pSecond->castType<MyGUI::TextBox>()->getTextColour(), style.menuTextDisabledColour);
  EXPECT_EQ(pSecond->castType<MyGUI::TextBox>()->getCaption(), "Other");
  EXPECT_EQ(pFirst->castType<MyGUI::TextBox>()->getCaption(), "Same");
  EXPECT_EQ(pMenu->findButton("Other"), nullptr) << "the key stays the old one";
  pMenu->setEnabled("Unknown", false); // ignored
}

// Tabs pad a caption as the menus are laid out; the fonts have no glyph for one, so a tab is
// shown as a space, not as a box, and the entry keeps its key.
TEST_F(EditorMenuTest, ATabInACaptionShowsAsASpace) {
  EditorMenu* pMenu = makeBar();
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  root.addChild(EditorMenu::Item("\tFile\t"));
  ASSERT_TRUE(pMenu->setItems(root));
  const MyGUI::TextBox* pFile = pMenu->getChildAt(0)->castType<MyGUI::TextBox>();
  EXPECT_EQ(pFile->getCaption(), " File ");
  // The entry is found by the key with its tabs still in it, and the new caption goes through the
  // same replacement: each tab gives one space, so the length does not change.
  pMenu->setCaption("\tFile\t", "\tFile (2)\t");
  EXPECT_EQ(pFile->getCaption(), " File (2) ");
}

TEST_F(EditorMenuTest, ThePointerOpensBarMenusBelowAndRunsTheEntry) {
  const EditorStyle& style = *EditorStyle::getDefault();
  int iOpened = 0;
  bool bToggled = false;
  std::vector<bool> vecToggles;
  EditorMenu* pMenu = makeBar(1200);
  EditorMenu::Item root = fileMenu([&iOpened] { ++iOpened; });
  EditorMenu::Item& view = root.addChild(EditorMenu::Item("View"));
  view.addCheckItem(
      "Grid", [&vecToggles](bool bOn) { vecToggles.push_back(bOn); }, false);
  // An empty function is allowed here; the entry is still built, and the clicks further down check
  // that its state does not flip.
  view.addCheckItem("No function", {}, false);
  EditorMenu::Item& more = view.addChild(EditorMenu::Item("More"));
  more.addChild(EditorMenu::Item("Deeper", [&bToggled] { bToggled = true; }));
  // Adds 100 where Open adds 1, so a wrong activation would show up as 101 and could not be
  // mistaken for a second run of Open.
  view.addChild(EditorMenu::Item(
      "Disabled", [&iOpened] { iOpened += 100; }, false));
  // Disabled but with a child, so it still gets a sub-menu widget, which the hover check below
  // expects to stay hidden.
  EditorMenu::Item& disabledParent = view.addChild(EditorMenu::Item("Locked", {}, false));
  disabledParent.addChild(EditorMenu::Item("Hidden"));
  ASSERT_TRUE(pMenu->setItems(root));

  MyGUI::Widget* pFile = pMenu->findButton("File");
  MyGUI::Widget* pFileList = pFile->getUserData<EditorMenu::ButtonUserData>()->subMenu;
  EXPECT_FALSE(pFileList->getVisible());
  clickOn(pFile);
  // Finishing the frame shows that the list stays open past the click, since a pending loss of
  // focus would be applied here.
  endFrame();
  ASSERT_TRUE(pFileList->getVisible()) << "a bar entry opens on click";
  // The list's own position is compared with the button's absolute one: lists are placed in view
  // coordinates, not relative to the bar.
  EXPECT_EQ(pFileList->getPosition(),
            MyGUI::IntPoint(pFile->getAbsoluteLeft(), pFile->getAbsoluteRect().bottom));

  Frame frame = draw("h146-editor-menu");
  // Kept in a variable because the same area is counted again after the list has closed.
  const MyGUI::IntCoord list = pFileList->getAbsoluteCoord();
  EXPECT_GT(frame.count(list, rgb(style.menuBackgroundColour)), list.width * list.height / 2)
      << "the list is drawn";
  EXPECT_GT(frame.count(list, rgb(style.menuTextColour)), 10) << "with its captions";

  clickOn(pMenu->findButton("Open"));
  EXPECT_EQ(iOpened, 1);
  // The function has already run during the click; the list goes when the frame ends and the key
  // focus is released.
  endFrame();
  EXPECT_FALSE(pFileList->getVisible()) << "the key focus went at the end of the frame, and the list with it";
  frame = draw();
  EXPECT_LT(frame.count(list, rgb(style.menuTextColour)), 5) << "nothing drawn there any more";

  // Near the right edge the list is pulled left to stay inside the view.
  EditorMenu::Item right;
  EditorMenu::Item::initBar(right);
  right.addChild(EditorMenu::Item("Far")).addChild(EditorMenu::Item("Entry of some width"));
  // The bar starts 60 pixels from the right edge and a list is at least 100 wide, so a list opened
  // straight below the entry would overhang the view by 40 or more.
  EditorMenu* pWide =
      MyGUI::Gui::getInstance()
          .createWidgetT(EditorMenu::getClassTypeName(), "PanelEmpty",
                         MyGUI::IntCoord(int(kWidth) - 60, 100, 60, 28), MyGUI::Align::Default, "Overlapped")
          ->castType<EditorMenu>();
  ASSERT_TRUE(pWide->setItems(right));
  MyGUI::Widget* pFar = pWide->findButton("Far");
  clickOn(pFar);
  MyGUI::Widget* pFarList = pFar->getUserData<EditorMenu::ButtonUserData>()->subMenu;
  ASSERT_TRUE(pFarList->getVisible());
  EXPECT_EQ(pFarList->getAbsoluteRect().right, int(kWidth));
  endFrame();
  // Drops the focus held by the second menu, so that its list does not stay open while the first
  // menu is tested.
  MyGUI::InputManager::getInstance().resetKeyFocusWidget();

  // The View list: hovering a list entry with children opens it to the right; a disabled one
  // neither lights up nor opens.
  MyGUI::Widget* pView = pMenu->findButton("View");
  clickOn(pView);
  MyGUI::Widget* pMore = pMenu->findButton("More");
  // Inside a list, hovering is enough to open a sub-menu; no click is sent to More.
  moveTo(centre(pMore).left, centre(pMore).top);
  MyGUI::Widget* pMoreList = pMore->getUserData<EditorMenu::ButtonUserData>()->subMenu;
  ASSERT_TRUE(pMoreList->getVisible());
  // The sub-menu's top left corner touches the entry's top right corner, in view coordinates
  // again.
  EXPECT_EQ(pMoreList->getPosition(),
            MyGUI::IntPoint(pMore->getAbsoluteRect().right, pMore->getAbsoluteTop()));
  MyGUI::Widget* pLocked = pMenu->findButton("Locked");
  moveTo(centre(pLocked).left, centre(pLocked).top);
  // The sub-menu widget exists even for a disabled parent, so the check is on its visibility and
  // not on a null pointer.
  EXPECT_FALSE(pLocked->getUserData<EditorMenu::ButtonUserData>()->subMenu->getVisible());
  clickOn(pMenu->findButton("Disabled"));
  EXPECT_EQ(iOpened, 1) << "a disabled entry ignores clicks";

  // Toggles: the box icon follows the state and the function hears the new state.
  MyGUI::Widget* pGrid = pMenu->findButton("Grid");
  clickOn(pGrid);
  clickOn(pGrid);
  // Grid starts unchecked, so the first click reports true and the second false: the function gets
  // the state after the flip.
  EXPECT_EQ(vecToggles, (std::vector<bool>{true, false}));
  clickOn(pMenu->findButton("No function"));
  EXPECT_FALSE(pMenu->findButton("No function")->getUserData<EditorMenu::ButtonUserData>()->item.checked)
      << "a checkable entry without a toggle ignores clicks";

  // The wheel over a list button moves the lists (not the bar) by one item per notch.
  clickOn(pView);
  MyGUI::Widget* pViewList = pView->getUserData<EditorMenu::ButtonUserData>()->subMenu;
  const int iTop = pViewList->getTop();
  const int iBarTop = pMenu->getTop();
  // The last argument is the wheel movement, and -120 is one notch down, which moves the list up
  // by one item height. The pointer has to be over a list button for the lists to move.
  m_gui.injectMouseMove(centre(pGrid).left, centre(pGrid).top, -120);
  EXPECT_EQ(pViewList->getTop(), iTop - style.menuItemHeight);
  EXPECT_EQ(pMenu->getTop(), iBarTop);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(EditorMenuTest, TheSharedContextMenuHidesWhenTheFocusLeaves) {
  int iCopied = 0;
  EditorMenu::Item root;
  // The root is not passed to initBar, so its entries are laid out as a list and not as a bar.
  root.addChild(EditorMenu::Item("Copy", [&iCopied] { ++iCopied; }));
  root.addChild(EditorMenu::Item("Paste"));
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  ASSERT_NE(pMenu, nullptr);
  EXPECT_EQ(EditorContextMenu::getInstance(), pMenu);
  EXPECT_FALSE(pMenu->getVisible());
  pMenu->show(300, 200, root, nullptr);
  // With no owner the menu depends on the key focus of its own first button, so the check for
  // visibility comes after the end of the frame.
  endFrame();
  EXPECT_TRUE(pMenu->getVisible()) << "visible once its first button has the focus";
  EXPECT_EQ(pMenu->getPosition(), MyGUI::IntPoint(300, 200));
  Frame frame = draw("h146-editor-context-menu");
  const MyGUI::IntCoord area = pMenu->getAbsoluteCoord();
  EXPECT_GT(frame.count(area, rgb(EditorStyle::getDefault()->menuTextColour)), 10);
  clickOn(pMenu->findButton("Copy"));
  EXPECT_EQ(iCopied, 1);
  endFrame();
  EXPECT_FALSE(pMenu->getVisible()) << "gone with the key focus";

  // With an owner: shown while the owner holds the focus.
  MyGUI::Widget* pOwner = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin", MyGUI::IntCoord(600, 400, 50, 50), MyGUI::Align::Default, "Overlapped");
  pOwner->setNeedKeyFocus(true);
  MyGUI::InputManager::getInstance().setKeyFocusWidget(pOwner);
  // With an owner that already has the focus the menu shows at once, and losing that focus hides
  // it at once; no frame has to end in between.
  pMenu->show(600, 450, root, pOwner);
  EXPECT_TRUE(pMenu->getVisible());
  MyGUI::InputManager::getInstance().resetKeyFocusWidget();
  EXPECT_FALSE(pMenu->getVisible());
}

// A menu rebuilt (or a window closed) in the frame an activation asked for the key focus to go:
// the request must not be applied to the destroyed button.
TEST_F(EditorMenuTest, AFocusRequestForADestroyedWidgetIsForgotten) {
  int iClicks = 0;
  EditorMenu* pMenu = makeBar();
  EditorMenu::Item root = fileMenu([&iClicks] { ++iClicks; });
  ASSERT_TRUE(pMenu->setItems(root));
  clickOn(pMenu->findButton("File"));
  MyGUI::Widget* pOpen = pMenu->findButton("Open");
  clickOn(pOpen);
  ASSERT_EQ(iClicks, 1);
  // The request keeps a raw pointer to the button until the frame ends, so destroying the button
  // in between has to clear it.
  ASSERT_EQ(m_gui.m_pPendingKeyFocus, pOpen) << "the activation asked for the focus to go";
  // Destroying the menu takes its lists and buttons with it, including the one the request names.
  MyGUI::Gui::getInstance().destroyWidget(pMenu);
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, nullptr);
  EXPECT_FALSE(m_gui.m_bPendingKeyFocusRelease);
  endFrame();

  // Any widget: the GUI forgets a request for a widget that is destroyed before the frame ends.
  MyGUI::Widget* pPlain = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin", MyGUI::IntCoord(0, 0, 10, 10), MyGUI::Align::Default, "Overlapped");
  // Set by hand, with the release flag off, to cover the other kind of request: focus to be given
  // to a widget instead of taken from it.
  m_gui.m_pPendingKeyFocus = pPlain;
  m_gui.m_bPendingKeyFocusRelease = false;
  MyGUI::Gui::getInstance().destroyWidget(pPlain);
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, nullptr);
  endFrame();
}

TEST_F(EditorMenuTest, ToolTipsStayOnTheScreen) {
  EditorToolTip* pToolTip = EditorToolTip::get();
  ASSERT_NE(pToolTip, nullptr);
  // The tip's bottom edge belongs at the given point. Only 5 pixels are free above it here, so a
  // text taller than that would start above the view, and its top is held at 0.
  pToolTip->show(100, 5, "Near the top");
  EXPECT_EQ(pToolTip->mTextBox->getTop(), 0) << "not above the screen";
  EXPECT_EQ(pToolTip->mTextBox->getLeft(), 100);
  // The point is 5 pixels from the right edge, so the tip is moved left until its right edge meets
  // the edge of the view; its bottom still sits at the given height.
  pToolTip->show(int(kWidth) - 5, 300, "Near the right edge");
  EXPECT_EQ(pToolTip->mTextBox->getAbsoluteRect().right, int(kWidth));
  EXPECT_EQ(pToolTip->mTextBox->getAbsoluteRect().bottom, 300) << "above the point";
  EXPECT_TRUE(pToolTip->mTextBox->getVisible());
  EditorToolTip::destroy();
  // The second call finds no instance and must do nothing. After destroy the old pointer is dead,
  // so get is called again.
  EditorToolTip::destroy();
  EXPECT_NE(EditorToolTip::get(), nullptr) << "made again after destroy";
}

} // namespace

} // namespace editor_menu_test
