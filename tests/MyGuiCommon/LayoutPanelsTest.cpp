// The layout panels on the GUI over a headless device: stack and wrap panels measure and arrange
// their children (spacing, wrapping, line alignment, the floating first child, a child too wide
// for its line), and the scroll view panel sizes its canvas to its content with or without room
// for the scroll bar.
#include "MyGuiCommon/LayoutPanels.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace layout_panels_test {

namespace {

// Checks the panels' two-step layout on a GUI over a headless device. A test makes a panel with
// root(), fills it with plain boxes of known size, asks Panel::measure for the size wanted in a
// given room, then has Panel::arrange place the children and compares exact pixels. The scroll
// view test instead calls updateContent after each change to the children. Panels made by root()
// are remembered so that TearDown destroys them, and their children with them, before the GUI
// shuts down.
class LayoutPanelsTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(640, 360), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(640, 360);
    ASSERT_TRUE(m_gui.createPlatform(640, 360)) << m_log.all();
  }
  void TearDown() override {
    // Checked first, so that only errors from SetUp and the test body count.
    EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
    for (MyGUI::Widget* pWidget : m_vecRoots)
      MyGUI::Gui::getInstance().destroyWidget(pWidget);
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  template <typename T>
  T* root(const std::string& sType, const std::string& sSkin, const MyGUI::IntCoord& coord) {
    MyGUI::Widget* pWidget =
        MyGUI::Gui::getInstance().createWidgetT(sType, sSkin, coord, MyGUI::Align::Default, "Main");
    // Remembered before the cast, so the widget is still destroyed if castType throws on a wrong
    // type.
    m_vecRoots.push_back(pWidget);
    return pWidget->castType<T>();
  }
  // The position is left at zero since arranging the parent sets it; the size is what the panel
  // measures.
  static MyGUI::Widget* box(MyGUI::Widget* pParent, int iWidth, int iHeight) {
    return pParent->createWidget<MyGUI::Widget>("PanelEmpty", MyGUI::IntCoord(0, 0, iWidth, iHeight),
                                                MyGUI::Align::Default);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  std::vector<MyGUI::Widget*> m_vecRoots;
};

TEST_F(LayoutPanelsTest, AStackPutsItsChildrenOneUnderAnotherAtItsFullWidth) {
  auto* pStack = root<MyGUI::StackPanel>("StackPanel", "PanelEmpty", MyGUI::IntCoord(0, 0, 200, 10));
  pStack->setSpacing(5);
  // A braced list is evaluated from left to right, so the boxes become children in this order.
  MyGUI::Widget* arrChildren[] = {box(pStack, 40, 10), box(pStack, 90, 20), box(pStack, 60, 30)};
  // As wide as the widest child, 90, and as high as 10 + 5 + 20 + 5 + 30 = 70.
  EXPECT_EQ(MyGUI::Panel::measure(pStack, MyGUI::IntSize(500, 500)), MyGUI::IntSize(90, 70));
  MyGUI::Panel::arrange(pStack, MyGUI::IntCoord(0, 0, 200, 70));
  const int arrY[] = {0, 15, 40};
  const int arrH[] = {10, 20, 30};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(arrChildren[i]->getCoord(), MyGUI::IntCoord(0, arrY[i], 200, arrH[i]));
  }
  // A plain widget wants the size it has.
  EXPECT_EQ(MyGUI::Panel::getDesiredSize(arrChildren[1]), MyGUI::IntSize(90, 20)) << "as measured";
  // Arranging has stretched the box to 200, so a new measure gives that width, and the room of 5 x
  // 5 does not shrink it. The desired size above was still the 90 stored by the earlier measure.
  EXPECT_EQ(MyGUI::Panel::measure(arrChildren[1], MyGUI::IntSize(5, 5)), MyGUI::IntSize(200, 20));
  auto* pEmpty = root<MyGUI::StackPanel>("StackPanel", "PanelEmpty", MyGUI::IntCoord(0, 0, 10, 10));
  EXPECT_EQ(MyGUI::Panel::measure(pEmpty, MyGUI::IntSize(100, 100)), MyGUI::IntSize(0, 0));
}

// One row of the wrap test: the children's sizes, the size the panel should measure, and one place
// per child in the same order.
struct WrapCase {
  const char* szName;
  int iWidth;
  MyGUI::Align contentAlign;
  std::vector<MyGUI::IntSize> vecChildren;
  MyGUI::IntSize desired;
  std::vector<MyGUI::IntPoint> vecPlaces;
};

TEST_F(LayoutPanelsTest, AWrapPanelBreaksLinesAndAlignsThem) {
  using MyGUI::Align;
  // Gaps are 5 across and 3 down. In the first row 40 + 5 + 40 = 85 fits in 100 but a third 40
  // does not, so it starts at 20 + 3 = 23, below the taller of the two. Centring gives a line of
  // 85 a left edge of (100 - 85) / 2 = 7, rounded down, and the single 40 one of 30; a line of 150
  // gets -25. On the right, 40 + 5 + 20 = 65 starts at 35, and the child of height 10 is centred
  // at (20 - 10) / 2 = 5.
  const std::vector<WrapCase> cases = {
      {"three words on two lines",
       100,
       Align::Left | Align::Top,
       {{40, 10}, {40, 20}, {40, 10}},
       {85, 33},
       {{0, 0}, {45, 0}, {0, 23}}},
      {"bottom alignment",
       100,
       Align::Left | Align::Bottom,
       {{40, 10}, {40, 20}},
       {85, 20},
       {{0, 10}, {45, 0}}},
      {"centred lines",
       100,
       Align::HCenter | Align::Top,
       {{40, 10}, {40, 10}, {40, 10}},
       {85, 23},
       {{7, 0}, {52, 0}, {30, 13}}},
      {"right alignment",
       100,
       Align::Right | Align::VCenter,
       {{40, 10}, {20, 20}},
       {65, 20},
       {{35, 5}, {80, 0}}},
      {"a first child wider than the panel keeps its line",
       100,
       Align::Left | Align::Top,
       {{150, 10}, {30, 10}},
       {150, 23},
       {{0, 0}, {0, 13}}},
      {"a centred line wider than the panel starts left of it",
       100,
       Align::HCenter | Align::Top,
       {{150, 10}},
       {150, 10},
       {{-25, 0}}},
  };
  for (const WrapCase& row : cases) {
    SCOPED_TRACE(row.szName);
    auto* pWrap = root<MyGUI::WrapPanel>("WrapPanel", "PanelEmpty", MyGUI::IntCoord(0, 0, row.iWidth, 10));
    pWrap->setSpacing(5, 3);
    pWrap->setContentAlign(row.contentAlign);
    std::vector<MyGUI::Widget*> vecChildren;
    for (const MyGUI::IntSize& size : row.vecChildren)
      vecChildren.push_back(box(pWrap, size.width, size.height));
    EXPECT_EQ(MyGUI::Panel::measure(pWrap, MyGUI::IntSize(row.iWidth, 1000)), row.desired);
    // Arranged at the full width, not the measured one, so that centred and right-aligned lines
    // have spare room to move in.
    MyGUI::Panel::arrange(pWrap, MyGUI::IntCoord(0, 0, row.iWidth, row.desired.height));
    for (size_t u = 0; u < vecChildren.size(); ++u) {
      SCOPED_TRACE(u);
      EXPECT_EQ(vecChildren[u]->getPosition(), row.vecPlaces[u]);
      EXPECT_EQ(vecChildren[u]->getSize(), row.vecChildren[u]);
    }
  }
}

TEST_F(LayoutPanelsTest, AFloatingFirstChildNarrowsTheLinesBesideIt) {
  for (const bool bRight : {false, true}) {
    SCOPED_TRACE(bRight ? "float right" : "float left");
    auto* pWrap = root<MyGUI::WrapPanel>("WrapPanel", "PanelEmpty", MyGUI::IntCoord(0, 0, 100, 10));
    pWrap->setFloat(true);
    pWrap->setFloatAlign(bRight ? MyGUI::Align::Right | MyGUI::Align::Top
                                : MyGUI::Align::Left | MyGUI::Align::Top);
    pWrap->setSpacing(4, 2);
    MyGUI::Widget* pFloat = box(pWrap, 30, 20);
    EXPECT_EQ(MyGUI::Panel::measure(pWrap, MyGUI::IntSize(100, 1000)), MyGUI::IntSize(30, 20))
        << "the float alone";
    // Beside the float: 100 - 30 - 4 = 66 of room, so two 30s fit, the third goes below the zone.
    MyGUI::Widget* arrWords[] = {box(pWrap, 30, 10), box(pWrap, 30, 10), box(pWrap, 30, 10),
                                 box(pWrap, 70, 10)};
    const MyGUI::IntSize desired = MyGUI::Panel::measure(pWrap, MyGUI::IntSize(100, 1000));
    MyGUI::Panel::arrange(pWrap, MyGUI::IntCoord(0, 0, 100, desired.height));
    // With the float on the left, words start after its 30 plus the gap of 4; with it on the
    // right, they start at the edge.
    const int iLeft = bRight ? 0 : 34;
    EXPECT_EQ(pFloat->getPosition(), MyGUI::IntPoint(bRight ? 70 : 0, 0));
    EXPECT_EQ(arrWords[0]->getPosition(), MyGUI::IntPoint(iLeft, 0));
    EXPECT_EQ(arrWords[1]->getPosition(), MyGUI::IntPoint(iLeft + 34, 0));
    // The second line (top 12) is still beside the float, which reaches down to 22.
    EXPECT_EQ(arrWords[2]->getPosition(), MyGUI::IntPoint(iLeft, 12));
    // Too wide beside the float: tried again on the next line, below the zone, at full width.
    EXPECT_EQ(arrWords[3]->getPosition(), MyGUI::IntPoint(0, 24));
    // The width is that of the widest line without the float: 70 for the last box against 30 + 4 +
    // 30 = 64. The height is 24 + 10.
    EXPECT_EQ(desired, MyGUI::IntSize(70, 34));
  }
}

TEST_F(LayoutPanelsTest, AFloatWithoutLineSpacingStillPlacesAChildTooWideBesideIt) {
  auto* pWrap = root<MyGUI::WrapPanel>("WrapPanel", "PanelEmpty", MyGUI::IntCoord(0, 0, 100, 10));
  pWrap->setFloat(true);
  box(pWrap, 50, 40);
  MyGUI::Widget* pWide = box(pWrap, 80, 10);
  const MyGUI::IntSize desired = MyGUI::Panel::measure(pWrap, MyGUI::IntSize(100, 1000));
  MyGUI::Panel::arrange(pWrap, MyGUI::IntCoord(0, 0, 100, desired.height));
  // Only 50 is free beside the float, so the box of 80 goes to the float's lower edge at 40. It
  // would be the first on its line, with no spacing set, so only the float's height can move it
  // down.
  EXPECT_EQ(pWide->getPosition(), MyGUI::IntPoint(0, 40));
  EXPECT_EQ(desired, MyGUI::IntSize(80, 50));
}

TEST_F(LayoutPanelsTest, AScrollViewPanelSizesItsCanvasToItsContent) {
  auto* pView =
      root<MyGUI::ScrollViewPanel>("ScrollViewPanel", "EditorScrollView", MyGUI::IntCoord(0, 0, 200, 100));
  ASSERT_NE(pView, nullptr);
  auto* pStack = pView->createWidget<MyGUI::StackPanel>("PanelEmpty", MyGUI::IntCoord(0, 0, 10, 10),
                                                        MyGUI::Align::Default);
  MyGUI::Widget* pFirst = box(pStack, 50, 40);
  pView->updateContent();
  // Fits: the content is as wide as the whole view.
  EXPECT_EQ(pView->getCanvasSize(), MyGUI::IntSize(200, 40));
  EXPECT_EQ(pFirst->getWidth(), 200);

  // Too tall: laid out leaving room for the bar.
  box(pStack, 50, 100);
  pView->updateContent();
  // Heights 40 + 100 = 140 exceed the view's 100, so the bar appears and takes 16 of the width.
  EXPECT_EQ(pView->getCanvasSize(), MyGUI::IntSize(200 - 16, 140));
  EXPECT_EQ(pView->getViewCoord().width, 200 - 16);
  EXPECT_EQ(pFirst->getWidth(), 200 - 16);
  // Shown already, the bar's room is not taken away twice.
  pView->updateContent();
  // A second deduction would give 168.
  EXPECT_EQ(pView->getCanvasSize(), MyGUI::IntSize(200 - 16, 140));

  // Fits again: the bar goes and its room comes back.
  MyGUI::Gui::getInstance().destroyWidget(pStack->getChildAt(1));
  pView->updateContent();
  EXPECT_EQ(pView->getCanvasSize(), MyGUI::IntSize(200, 40));
}

} // namespace

} // namespace layout_panels_test
