// The editor window over the shipped skins: close keys and the close button (a request the owner
// hears at the next update), collapsing by the caption, docking with Alt, keeping to the screen,
// the registry, the focus highlight, the menu bar, and what is drawn.
#include "MyGuiCommon/EditorWindow.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "core/input/KeyCodes.h"

namespace editor_window_test {

namespace {

// Opens EditorWindow widgets, sends them keys, clicks and direct calls, and checks their geometry,
// their focus state and the events they raise. Close requests pass through two steps: input marks
// the window, and EditorWindow::updateAll then raises the event that the fixture records in
// m_vecClosed. Open windows, the focused id and the top margin are static and therefore shared
// between tests, so the fixture resets the margin and the registry test allows for windows that
// are already there. Keys go to the widget with the key focus, so the tests set it before they
// press anything.
class EditorWindowTest : public EditorGuiFixture {
protected:
  EditorWindow* open(const MyGUI::IntCoord& coord, const std::string& sCaption = "Window") {
    EditorWindow* pWindow = MyGUI::Gui::getInstance().createWidget<EditorWindow>(
        "EditorWindow", coord, MyGUI::Align::Default, "Overlapped");
    pWindow->setCaption(sCaption);
    pWindow->eventCloseRequested += MyGUI::newDelegate(this, &EditorWindowTest::onClose);
    return pWindow;
  }
  void onClose(EditorWindow* pWindow) { m_vecClosed.push_back(pWindow); }
  // The margin is static and would outlive the test that sets it, shifting where windows dock in
  // later tests. It is reset before the base class tears the GUI down.
  void TearDown() override {
    EditorWindow::s_topMargin = 0;
    EditorGuiFixture::TearDown();
  }
  std::vector<EditorWindow*> m_vecClosed;
};

TEST_F(EditorWindowTest, CloseKeysAndTheButtonAskTheOwnerAtTheNextUpdate) {
  struct Case {
    const char* szName;
    MyGUI::KeyCode key;
    bool bControl;
    bool bClosable;
    bool bCloses;
  };
  const Case arrCases[] = {
      {"Escape", MyGUI::KeyCode::Escape, false, true, true},
      {"Control+W", MyGUI::KeyCode::W, true, true, true},
      {"W alone", MyGUI::KeyCode::W, false, true, false},
      {"Escape, not closable", MyGUI::KeyCode::Escape, false, false, false},
      {"Control+W, not closable", MyGUI::KeyCode::W, true, false, false},
  };
  EditorWindow* pWindow = open({100, 60, 300, 200});
  // One window serves all the rows, so each row clears the recorded requests and sets the closable
  // flag again.
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_vecClosed.clear();
    pWindow->mClosable = c.bClosable;
    // Held keys are set apart from the injected key press, so Control has to be down before W is
    // sent and is let go right after it.
    setKeyDown(VirtualKey::Control, c.bControl);
    MyGUI::InputManager::getInstance().setKeyFocusWidget(pWindow->getClientWidget());
    pressKey(c.key);
    setKeyDown(VirtualKey::Control, false);
    EXPECT_TRUE(m_vecClosed.empty()) << "never closed at once";
    // The first update passes the request on to the owner, and the second one below shows that the
    // request was cleared and is not raised again.
    EditorWindow::updateAll(0.016f);
    EXPECT_EQ(m_vecClosed.size(), c.bCloses ? 1u : 0u);
    EditorWindow::updateAll(0.016f);
    EXPECT_EQ(m_vecClosed.size(), c.bCloses ? 1u : 0u) << "the request is one frame's";
  }

  m_vecClosed.clear();
  pWindow->mClosable = true;
  MyGUI::ImageBox* pClose = pWindow->getCloseButton();
  ASSERT_NE(pClose, nullptr);
  EXPECT_EQ(pClose->getAbsoluteRect().right,
            pWindow->getAbsoluteRect().right - EditorStyle::getDefault()->closeButtonMargin);
  // The click lands 5 pixels inside the button's top left corner and, like the keys, leads to one
  // event at the next update.
  click(pClose->getAbsoluteLeft() + 5, pClose->getAbsoluteTop() + 5);
  EditorWindow::updateAll(0.016f);
  ASSERT_EQ(m_vecClosed.size(), 1u);
  EXPECT_EQ(m_vecClosed[0], pWindow);
  EXPECT_TRUE(pWindow->getVisible()) << "the window never closes itself";
}

TEST_F(EditorWindowTest, CaptionDoubleClickCollapsesAndRestores) {
  EditorWindow* pWindow = open({100, 60, 300, 200});
  // The minimum of 20 is below the collapsed height, so the 32 expected next cannot have come from
  // the minimum size.
  pWindow->setMinSize(100, 20);
  pWindow->onCaptionDoubleClick(pWindow->getCaptionWidgetFound());
  EXPECT_EQ(pWindow->getHeight(), 32) << "collapsed to 32 even with a lower minimum";
  // The handler works without a sender, so null does here. The second call restores the 200 that
  // was kept when the window collapsed.
  pWindow->onCaptionDoubleClick(nullptr);
  EXPECT_EQ(pWindow->getHeight(), 200);

  // A window whose height happens to be the collapsed height expands to the height it kept.
  pWindow->setSize(300, 32);
  // The height alone tells whether the window is collapsed: at 32 it expands, and the height to
  // return to is still the 200 from before.
  pWindow->onCaptionDoubleClick(nullptr);
  EXPECT_EQ(pWindow->getHeight(), 200);

  pWindow->mCollapsible = false;
  // With collapsing turned off the call leaves the height alone.
  pWindow->onCaptionDoubleClick(nullptr);
  EXPECT_EQ(pWindow->getHeight(), 200);
}

TEST_F(EditorWindowTest, AltArrowsDockToTheEdgesBelowTheTopMargin) {
  EditorWindow::s_topMargin = 40;
  EditorWindow* pWindow = open({100, 100, 200, 120});
  struct Case {
    const char* szName;
    MyGUI::KeyCode key;
    bool bAlt;
    MyGUI::IntPoint expected;
  };
  // The rows share one window and build on each other: each arrow changes one axis and keeps the
  // other. After Alt+Right the left edge stays at kWidth - 200 while Down and Up move the window,
  // and Up stops at the top margin of 40 instead of 0. Reordering the rows would change the
  // expected points.
  const Case arrCases[] = {
      {"Left without Alt", MyGUI::KeyCode::ArrowLeft, false, {100, 100}},
      {"Alt+Left", MyGUI::KeyCode::ArrowLeft, true, {0, 100}},
      {"Alt+Right", MyGUI::KeyCode::ArrowRight, true, {int(kWidth) - 200, 100}},
      {"Alt+Down", MyGUI::KeyCode::ArrowDown, true, {int(kWidth) - 200, int(kHeight) - 120}},
      {"Alt+Up", MyGUI::KeyCode::ArrowUp, true, {int(kWidth) - 200, 40}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    setKeyDown(VirtualKey::Menu, c.bAlt);
    // The arrow is sent to the client widget, a child of the window, so the window must also hear
    // keys pressed inside it.
    MyGUI::InputManager::getInstance().setKeyFocusWidget(pWindow->getClientWidget());
    m_gui.injectKeyPress(c.key.getValue(), 0);
    m_gui.injectKeyRelease(c.key.getValue());
    EXPECT_EQ(pWindow->getPosition(), c.expected);
    EXPECT_EQ(pWindow->getSize(), MyGUI::IntSize(200, 120));
  }
  setKeyDown(VirtualKey::Menu, false);
}

TEST_F(EditorWindowTest, PositionAndSizeStayOnTheScreen) {
  EditorWindow* pWindow = open({100, 100, 200, 120});
  // A left edge of 1200 with a width of 200 would end at 1400, past the screen, so the window is
  // moved back and its size is kept.
  pWindow->setPosition(MyGUI::IntPoint(1200, 10));
  EXPECT_EQ(pWindow->getPosition(), MyGUI::IntPoint(int(kWidth) - 200, 10)) << "right edge pulled back";
  // Both axes are corrected in one call: the left edge goes up from -30 to 0 and the top comes
  // back until the bottom edge meets the screen.
  pWindow->setPosition(MyGUI::IntPoint(-30, 700));
  EXPECT_EQ(pWindow->getPosition(), MyGUI::IntPoint(0, int(kHeight) - 120));
  pWindow->setPosition(MyGUI::IntPoint(20, 20));
  // For a size the position stays and the extent is cut: from 20, 20 there is room for the screen
  // size less 20 each way.
  pWindow->setSize(MyGUI::IntSize(2000, 2000));
  EXPECT_EQ(pWindow->getSize(), MyGUI::IntSize(int(kWidth) - 20, int(kHeight) - 20));

  // Larger than the screen: the minimum size wins even if it overhangs.
  pWindow->setMinSize(1500, 800);
  // The minimum is applied after the cut to the screen, so the result is 1500 by 800 whatever room
  // there is.
  pWindow->fitToScreen();
  EXPECT_EQ(pWindow->getSize(), MyGUI::IntSize(1500, 800));
}

TEST_F(EditorWindowTest, RegistryIdsAndRemovalOrder) {
  // Windows opened elsewhere may already be registered, so the comparison below starts after this
  // many entries.
  const size_t uBefore = EditorWindow::getOpenWindows().size();
  EditorWindow* pFirst = open({0, 0, 200, 100});
  EditorWindow* pSecond = open({0, 0, 200, 100});
  EditorWindow* pThird = open({0, 0, 200, 100});
  EXPECT_LT(pFirst->getId(), pSecond->getId());
  EXPECT_EQ(EditorWindow::findById(pSecond->getId()), pSecond);
  // Copied first, because the pointer is dead once the window has been destroyed.
  const int64_t iSecond = pSecond->getId();
  MyGUI::Gui::getInstance().destroyWidget(pSecond);
  const std::vector<EditorWindow*> vecExpected = {pFirst, pThird};
  // Removing the middle window must leave the others in the order in which they were opened.
  EXPECT_EQ(std::vector<EditorWindow*>(EditorWindow::getOpenWindows().begin() + long(uBefore),
                                       EditorWindow::getOpenWindows().end()),
            vecExpected);
  // The id of a destroyed window gives null, so code that keeps an id and not a pointer can tell
  // that the window is gone.
  EXPECT_EQ(EditorWindow::findById(iSecond), nullptr);
  EXPECT_EQ(EditorWindow::findById(-1), nullptr);
}

TEST_F(EditorWindowTest, FocusInsideLightsTheCaptionAndNamesTheWindow) {
  EditorWindow* pFirst = open({20, 20, 200, 150}, "First");
  EditorWindow* pSecond = open({300, 20, 200, 150}, "Second");
  int iFirstHeard = 0;
  // A small receiver that counts through a pointer, since the delegate needs an object and a
  // method; it has to outlive the focus changes made below.
  struct Counter {
    int* pCount;
    void heard(EditorWindow*) { ++*pCount; }
  } counter{&iFirstHeard};
  pFirst->eventKeyFocusChanged += MyGUI::newDelegate(&counter, &Counter::heard);
  // A child of the client area, so that focus deeper in the window can be told apart from focus on
  // the client widget itself.
  MyGUI::Widget* pInner = pFirst->getClientWidget()->createWidget<MyGUI::Widget>(
      "WhiteSkin", MyGUI::IntCoord(5, 5, 20, 20), MyGUI::Align::Default);
  pInner->setNeedKeyFocus(true);

  MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  input.setKeyFocusWidget(pFirst->getClientWidget());
  EXPECT_TRUE(pFirst->hasKeyFocus());
  EXPECT_TRUE(pFirst->getFocusHighlight()->getVisible());
  EXPECT_FALSE(pSecond->getFocusHighlight()->getVisible());
  EXPECT_EQ(EditorWindow::s_focusedWindowId, pFirst->getId());

  // Moving the focus across changes the shared id and puts out the first window's highlight
  // without any call on that window.
  input.setKeyFocusWidget(pSecond->getClientWidget());
  EXPECT_EQ(EditorWindow::s_focusedWindowId, pSecond->getId());
  EXPECT_FALSE(pFirst->getFocusHighlight()->getVisible());

  input.setKeyFocusWidget(pInner);
  EXPECT_EQ(EditorWindow::s_focusedWindowId, pFirst->getId());
  // The count is taken here, so the check measures just the move from the inner widget to the
  // client area and not the changes before it.
  const int iHeardBefore = iFirstHeard;
  input.setKeyFocusWidget(pFirst->getClientWidget());
  EXPECT_EQ(EditorWindow::s_focusedWindowId, pFirst->getId()) << "a move inside the window keeps the id";
  EXPECT_EQ(iFirstHeard, iHeardBefore + 1) << "but is still heard";
  input.resetKeyFocusWidget();
  EXPECT_FALSE(pFirst->hasKeyFocus());
}

// The window as a player sees it: the caption strip lit while focused, the close button, the
// menu bar along the top of the client area, the window colour elsewhere.
TEST_F(EditorWindowTest, DrawnWithTheStyleMenuBarAndCloseButton) {
  const EditorStyle& style = *EditorStyle::getDefault();
  EditorWindow* pWindow = open({40, 40, 400, 260}, "Editor window");
  // The bar is made on the first request, and later calls return the same widget.
  EditorMenu* pBar = pWindow->getMenuBar();
  ASSERT_NE(pBar, nullptr);
  EXPECT_EQ(pWindow->getMenuBar(), pBar) << "made once";
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  EditorMenu::Item& file = root.addChild(EditorMenu::Item("File"));
  file.addChild(EditorMenu::Item("Open", [] {}));
  root.addChild(EditorMenu::Item("View"));
  ASSERT_TRUE(pBar->setItems(root));

  // The caption strip is lit only while the window has the focus, so this has to come before the
  // frame is drawn.
  MyGUI::InputManager::getInstance().setKeyFocusWidget(pWindow->getClientWidget());
  const Frame frame = draw("h146-editor-window");
  ASSERT_FALSE(frame.vecRgba.empty());
  const MyGUI::IntCoord client = pWindow->getClientWidget()->getAbsoluteCoord();
  const MyGUI::IntCoord caption = pWindow->getCaptionWidgetFound()->getAbsoluteCoord();
  // Below the bar, the client colour fills the area.
  const MyGUI::IntCoord below(client.left + 10, client.top + style.menuBarHeight + 10, client.width - 20, 40);
  // Nine tenths of the area must match, which leaves room for a few pixels of another colour.
  EXPECT_GT(frame.count(below, rgb(style.clientColour)), below.width * below.height * 9 / 10);
  // The lit caption: the window colour under white at the highlight's alpha.
  const MyGUI::Colour lit(
      style.windowColour.red + (1.0f - style.windowColour.red) * style.captionHighlightAlpha,
      style.windowColour.green + (1.0f - style.windowColour.green) * style.captionHighlightAlpha,
      style.windowColour.blue + (1.0f - style.windowColour.blue) * style.captionHighlightAlpha);
  // Samples a patch 60 wide from the middle of the strip, 2 pixels in from its top and bottom
  // edges.
  const MyGUI::IntCoord captionRight(caption.left + caption.width / 2, caption.top + 2, 60,
                                     caption.height - 4);
  // White is blended over each channel by the highlight's alpha: a channel of 0.2 under an alpha
  // of 0.1 would become 0.2 + 0.8 * 0.1 = 0.28.
  EXPECT_GT(frame.count(captionRight, rgb(lit)), captionRight.width * captionRight.height / 2);
  // The close button's cross: white pixels inside the button.
  const MyGUI::IntCoord close = pWindow->getCloseButton()->getAbsoluteCoord();
  EXPECT_GT(frame.count(close, {255, 255, 255}), 20);
  // The bar's buttons have text in the menu text colour (light pixels in the bar's left part).
  const MyGUI::IntCoord bar(client.left, client.top, 80, style.menuBarHeight);
  EXPECT_GT(frame.count(bar, rgb(style.menuTextColour)), 5);

  MyGUI::InputManager::getInstance().resetKeyFocusWidget();
  // The same patch is drawn again without the focus and must hold no pixel of the lit colour,
  // which shows that the match above came from the highlight.
  const Frame unlit = draw();
  EXPECT_EQ(unlit.count(captionRight, rgb(lit)), 0) << "no highlight without the focus";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace editor_window_test
