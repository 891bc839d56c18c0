// The tab window over an editor window: the pages shown by the current tab, the menu bar's
// entries (enabled but for the current page, in the order the pages were first added), clicks on
// them through the GUI's pointer input, the host's refresh flag, replacing a page by name, and
// closing by the close button, which hides the window and runs onClose once. Read back from the
// drawn frame.
#include "MyGuiCommon/TabWindow.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"

namespace tab_window_test {

namespace {

// Puts a tab window over a fresh editor window and drives it as a user would, then checks widget
// visibility, the menu bar's entries and pixels of the drawn frame. Pages are solid-coloured
// widgets made on their own and handed to addTab, which moves them into the container. clickEntry
// sends a pointer click to a menu entry and finishes the frame; without a refresh flag the page
// switches by then, while with one the test must itself call updateTabVisibility and rebuildMenu,
// as the host would.
class TabWindowTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pWindow = MyGUI::Gui::getInstance().createWidget<EditorWindow>(
        "EditorWindow", MyGUI::IntCoord(100, 80, 400, 300), MyGUI::Align::Default, "Overlapped");
    // The window itself takes the container when it has no client widget.
    MyGUI::Widget* pClient =
        m_pWindow->getClientWidget() != nullptr ? m_pWindow->getClientWidget() : m_pWindow;
    pClient->createWidget<MyGUI::Widget>("PanelEmpty", MyGUI::IntCoord(0, 28, 400, 240),
                                         MyGUI::Align::Stretch, "TabContainer");
  }
  void TearDown() override {
    // The margin is static and would otherwise carry over into the next test.
    EditorWindow::s_topMargin = 0;
    EditorGuiFixture::TearDown();
  }

  MyGUI::Widget* page(const MyGUI::Colour& colour) {
    // The size of 10 x 10 does not last: addTab gives the page its own coordinates.
    MyGUI::Widget* pPage = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
        "WhiteSkin", MyGUI::IntCoord(0, 0, 10, 10), MyGUI::Align::Default, "Overlapped");
    pPage->setColour(colour);
    return pPage;
  }
  // A missing button or one without user data also reads as not enabled.
  static bool entryEnabled(EditorMenu* pBar, const std::string& sName) {
    MyGUI::Widget* pButton = pBar->findButton(sName);
    const auto* pData =
        pButton != nullptr ? pButton->getUserData<EditorMenu::ButtonUserData>(false) : nullptr;
    return pData != nullptr && pData->item.enabled;
  }
  // Reads the order off the screen by sorting on each button's left edge; names with no entry are
  // left out, so it also serves tests with fewer pages.
  std::vector<std::string> entryOrder(EditorMenu* pBar) const {
    std::vector<std::pair<int, std::string>> vec;
    for (const char* szName : {"Zeta", "Alpha", "Mid"})
      if (MyGUI::Widget* pButton = pBar->findButton(szName))
        vec.push_back({pButton->getAbsoluteLeft(), szName});
    std::sort(vec.begin(), vec.end());
    std::vector<std::string> vecNames;
    for (const auto& entry : vec)
      vecNames.push_back(entry.second);
    return vecNames;
  }
  void clickEntry(EditorMenu* pBar, const std::string& sName) {
    MyGUI::Widget* pButton = pBar->findButton(sName);
    // This assertion ends only the helper; the calling test goes on after the failure.
    ASSERT_NE(pButton, nullptr) << sName;
    const MyGUI::IntCoord coord = pButton->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }

  EditorWindow* m_pWindow = nullptr;
  const MyGUI::Colour m_red{1.0f, 0.0f, 0.0f};
  const MyGUI::Colour m_green{0.0f, 1.0f, 0.0f};
  const MyGUI::Colour m_blue{0.0f, 0.0f, 1.0f};
};

TEST_F(TabWindowTest, TheMenuBarSwitchesBetweenThePagesAndTheCurrentOneIsDisabled) {
  TabWindow tabs(m_pWindow);
  MyGUI::Widget* pZeta = page(m_red);
  MyGUI::Widget* pAlpha = page(m_green);
  // The names are added out of alphabetical order, so an alphabetically sorted bar would fail the
  // order check.
  tabs.addTab("Zeta", pZeta);
  tabs.addTab("Alpha", pAlpha);
  tabs.addTab("Mid", page(m_blue));
  EXPECT_EQ(pZeta->getParent(), tabs.getContainer());
  // 400 x 300 less 10 on each side gives 380 x 280; the container's own height of 240 does not
  // enter into it.
  EXPECT_EQ(pZeta->getCoord(), MyGUI::IntCoord(10, 10, 380, 280)) << "the window's size less the margins";
  EditorMenu* pBar = m_pWindow->getMenuBar();
  EXPECT_EQ(entryOrder(pBar), (std::vector<std::string>{"Zeta", "Alpha", "Mid"})) << "the order of adding";
  for (const char* szName : {"Zeta", "Alpha", "Mid"}) {
    EXPECT_TRUE(entryEnabled(pBar, szName)) << szName;
    EXPECT_FALSE(tabs.getTab(szName)->getVisible()) << "no current tab: every page hidden";
  }
  Frame frame = draw();
  const MyGUI::IntCoord area = tabs.getContainer()->getAbsoluteCoord();
  EXPECT_EQ(frame.count(area, {255, 0, 0}) + frame.count(area, {0, 255, 0}), 0);

  clickEntry(pBar, "Alpha");
  EXPECT_EQ(tabs.getCurrentTab(), "Alpha");
  EXPECT_TRUE(pAlpha->getVisible());
  EXPECT_FALSE(pZeta->getVisible());
  EXPECT_FALSE(entryEnabled(pBar, "Alpha"));
  EXPECT_TRUE(entryEnabled(pBar, "Zeta"));
  frame = draw("h148-tab-window");
  // The bound is below 380 x 280 because the page reaches past the lower edge of the container,
  // which clips it.
  EXPECT_GT(frame.count(pAlpha->getAbsoluteCoord(), {0, 255, 0}), 380 * 200) << "the current page is drawn";
  EXPECT_EQ(frame.count(area, {255, 0, 0}), 0);

  clickEntry(pBar, "Alpha");
  EXPECT_EQ(tabs.getCurrentTab(), "Alpha") << "the current page's entry does nothing";
  clickEntry(pBar, "Zeta");
  EXPECT_TRUE(pZeta->getVisible());
  EXPECT_FALSE(pAlpha->getVisible());
  EXPECT_TRUE(entryEnabled(pBar, "Alpha"));
  EXPECT_FALSE(entryEnabled(pBar, "Zeta"));
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(TabWindowTest, WithARefreshFlagAPickWaitsForTheHostsRefresh) {
  bool bRefresh = false;
  TabWindow tabs(m_pWindow, &bRefresh);
  MyGUI::Widget* pA = page(m_red);
  tabs.addTab("Alpha", pA);
  tabs.addTab("Zeta", page(m_green));
  EditorMenu* pBar = m_pWindow->getMenuBar();
  clickEntry(pBar, "Alpha");
  EXPECT_TRUE(bRefresh);
  EXPECT_EQ(tabs.getCurrentTab(), "Alpha");
  EXPECT_FALSE(pA->getVisible()) << "shown only at the host's refresh";
  // From here the test plays the host: clear the flag, show the current page, rebuild the bar.
  bRefresh = false;
  tabs.updateTabVisibility();
  tabs.rebuildMenu();
  pBar = m_pWindow->getMenuBar();
  EXPECT_TRUE(pA->getVisible());
  EXPECT_FALSE(entryEnabled(pBar, "Alpha"));
  EXPECT_TRUE(entryEnabled(pBar, "Zeta"));
  const uint32_t uBuilds = pBar->getBuildCount();
  tabs.rebuildMenu();
  EXPECT_EQ(pBar->getBuildCount(), uBuilds) << "an unchanged bar is not rebuilt";
}

TEST_F(TabWindowTest, APageAddedUnderAnExistingNameReplacesTheOld) {
  TabWindow tabs(m_pWindow);
  tabs.addTab("Zeta", page(m_red));
  tabs.addTab("Alpha", page(m_green));
  // Taken with both pages in place: the new page adds one child and the old one's removal takes
  // one away, so the count must not change.
  const size_t uChildren = tabs.getContainer()->getChildCount();
  MyGUI::Widget* pNew = page(m_blue);
  tabs.addTab("Zeta", pNew);
  EXPECT_EQ(tabs.getTab("Zeta"), pNew);
  EXPECT_EQ(tabs.getContainer()->getChildCount(), uChildren) << "the old page is destroyed";
  EXPECT_EQ(entryOrder(m_pWindow->getMenuBar()), (std::vector<std::string>{"Zeta", "Alpha"}))
      << "the name keeps its place";
}

TEST_F(TabWindowTest, ClosingHidesTheWindowAndRunsOnCloseOnce) {
  TabWindow tabs(m_pWindow);
  tabs.addTab("Zeta", page(m_red));
  int iClosed = 0;
  tabs.onClose = [&] { ++iClosed; };
  ASSERT_NE(m_pWindow->getCloseButton(), nullptr);
  EXPECT_TRUE(m_pWindow->getCloseButton()->getVisible());
  const MyGUI::IntCoord button = m_pWindow->getCloseButton()->getAbsoluteCoord();
  click(button.left + button.width / 2, button.top + button.height / 2);
  // Two updates, so an onClose that ran again on every update while closed would count 2.
  EditorWindow::updateAll(0.016f);
  EditorWindow::updateAll(0.016f);
  EXPECT_EQ(iClosed, 1);
  EXPECT_FALSE(m_pWindow->getVisible());
  EXPECT_NE(tabs.getTab("Zeta"), nullptr) << "the pages stay";
  // Closing only hid the window, so it can be shown again with the same pages.
  tabs.setVisible(true);
  EXPECT_TRUE(m_pWindow->getVisible());
}

} // namespace

} // namespace tab_window_test
