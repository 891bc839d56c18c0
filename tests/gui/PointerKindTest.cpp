// The mouse pointer's kind follows the widget under the mouse: the hand over a slider's track or
// handle or a draggable widget, also when the widget came under a mouse that did not move; the grab
// while such a widget holds the captured mouse, even off it; the plain pointer elsewhere.
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pointer_kind_test {

namespace {

class ShippedGui : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut.push_back("$GAME_DATA/Gui/GuiConfig.xml");
  }
};

class PointerKind : public ::testing::Test {
protected:
  static constexpr uint8_t kPointer = 0, kGrab = 1, kHand = 2;

  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(320, 180), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    ASSERT_TRUE(m_gui.createPlatform(320, 180));
  }
  void TearDown() override {
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }
  MyGUI::Widget* widget(const std::string& sName, const MyGUI::IntCoord& coord) {
    return MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>("PanelEmpty", coord, MyGUI::Align::Default,
                                                                 "Main", sName);
  }
  uint8_t kindAfterUpdate() {
    GuiHelpersCommon::updateMouseCursor();
    return m_gui.getCursorKind();
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedGui m_additions;
  GuiSystemManager m_gui{&m_additions, true};
};

TEST_F(PointerKind, TheHandOverAHandleUnderAStillMouseAndTheGrabWhileItIsDragged) {
  m_gui.injectMouseMove(50, 50, 0);
  EXPECT_EQ(kindAfterUpdate(), kPointer) << "nothing under the mouse";
  // A window's handle comes under the mouse without a move.
  MyGUI::Widget* pHandle = widget("Handle", {20, 20, 60, 60});
  EXPECT_EQ(kindAfterUpdate(), kHand);
  // Pressed and dragged off it: the captured handle keeps the grab.
  m_gui.injectMousePress(50, 50, 0);
  m_gui.injectMouseMove(200, 150, 0);
  EXPECT_EQ(kindAfterUpdate(), kGrab);
  m_gui.injectMouseRelease(200, 150, 0);
  EXPECT_EQ(kindAfterUpdate(), kPointer) << "let go, off the handle";
  // Other widgets under a still mouse: a draggable one, a track, a plain one; hidden ones count
  // for nothing.
  struct Row {
    const char* szName;
    bool bDraggable, bVisible;
    uint8_t uKind;
  };
  const Row rows[] = {
      {"Track", false, true, kHand},
      {"Card", true, true, kHand},
      {"Panel", false, true, kPointer},
      {"Track", false, false, kPointer},
  };
  MyGUI::Gui::getInstance().destroyWidget(pHandle);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.szName) + (row.bDraggable ? " draggable" : "") +
                 (row.bVisible ? "" : " hidden"));
    MyGUI::Widget* pWidget = widget(row.szName, {180, 120, 60, 40});
    if (row.bDraggable) pWidget->setUserString("Draggable", "Yes");
    pWidget->setVisible(row.bVisible);
    EXPECT_EQ(kindAfterUpdate(), row.uKind);
    MyGUI::Gui::getInstance().destroyWidget(pWidget);
  }
}

} // namespace

} // namespace pointer_kind_test
