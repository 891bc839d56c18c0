// Texts fitted to their widgets with the shipped fonts: a text too long for its box ends in "..."
// after the longest prefix of whole characters that fits, a text that fits is kept as it is.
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

namespace gui_helpers_test {

namespace {

// Runs the caption helpers of GuiHelpersCommon in a GUI started without a window, so pixel widths
// come from loaded fonts and not from numbers written here. The additions class tells the GUI
// manager where its resources and configuration lie, and the fixture brings up data root, device,
// platform and language in that order before each test. Both tests then measure through text box
// widgets: one checks the string handed back by the fitting call, the other the width the box
// takes on.
class ShippedAdditions : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

class GuiHelpers : public ::testing::Test {
protected:
  // The additions' paths begin with $GAME_DATA, so that key is registered before createPlatform. A
  // failed ASSERT leaves SetUp and skips the test body, but TearDown still runs.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_gui.setLanguage("English");
  }
  void TearDown() override {
    m_gui.shutdown();
    // The fonts folder is static state that outlives the fixture, while the temporary folder it
    // names does not.
    FontLoader::setFontsFolder({});
  }
  MyGUI::TextBox* box(int iWidth) {
    return MyGUI::Gui::getInstance().createWidget<MyGUI::TextBox>(
        "TextBox", MyGUI::IntCoord(0, 0, iWidth, 30), MyGUI::Align::Default, "Main");
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedAdditions m_additions;
  // Takes the address of m_additions, so it is declared after it and destroyed before it.
  GuiSystemManager m_gui{&m_additions, true};
};

TEST_F(GuiHelpers, ATextTooLongForItsBoxEndsInAnEllipsisAfterWholeCharacters) {
  MyGUI::TextBox* pBox = box(90);
  // A marker caption: finding it unchanged after each call shows that fitting leaves no trace in
  // the widget.
  pBox->setCaption("kept");
  struct Case {
    std::string sText;
    bool bFits;
  };
  const Case arrCases[] = {{"J", true},
                           {"Not bound", true},
                           {"Shift + Wheel Down and more", false},
                           {"Größe Größe Größe Größe", false},
                           {"ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ", false}};
  for (const Case& c : arrCases) {
    const std::string sFitted = GuiHelpersCommon::fitTextWithEllipsis(c.sText, pBox);
    EXPECT_EQ(pBox->getCaption().asUTF8(), "kept") << "the caption is left as it was";
    if (c.bFits) {
      EXPECT_EQ(sFitted, c.sText);
      continue;
    }
    // Three dots and at least one byte of text; this also keeps size() - 3 below from wrapping
    // round.
    ASSERT_GE(sFitted.size(), 4u) << c.sText;
    EXPECT_EQ(sFitted.substr(sFitted.size() - 3), "...") << c.sText;
    const std::string sPrefix = sFitted.substr(0, sFitted.size() - 3);
    EXPECT_FALSE(sPrefix.empty()) << c.sText;
    // In UTF-8 "Å" is the bytes C3 85: a cut after 2 bytes is followed by C3, which passes the
    // check below, while a cut after 3 is followed by 85, a continuation byte, and fails.
    EXPECT_EQ(c.sText.compare(0, sPrefix.size(), sPrefix), 0) << sFitted;
    // Cut between whole characters: the original goes on with the start of one.
    EXPECT_NE(uint8_t(c.sText[sPrefix.size()]) & 0xC0u, 0x80u) << sFitted;
    // It fits its box.
    pBox->setCaption(MyGUI::UString(sFitted));
    EXPECT_LE(pBox->getTextSize().width, pBox->getTextRegion().width) << sFitted;
    pBox->setCaption("kept");
  }
}

// The box grows and shrinks with its caption's text, by the same number of pixels, between its
// limits (a maximum of 0 sets none); the height stays.
TEST_F(GuiHelpers, ACaptionThatFitsItsWidthMovesTheBoxByTheTextsChangeWithinItsLimits) {
  MyGUI::TextBox* pBox = box(40);
  pBox->setCaption("W");
  const int32_t iOne = pBox->getTextSize().width;
  // Measures in a throwaway box, so the box under test keeps its old caption until the call being
  // checked.
  auto textOf = [&](const std::string& s) {
    MyGUI::TextBox* p = box(10);
    p->setCaption(MyGUI::UString(s));
    const int32_t i = p->getTextSize().width;
    MyGUI::Gui::getInstance().destroyWidget(p);
    return i;
  };
  struct Case {
    const char* szName;
    std::string sCaption;
    int32_t iMin, iMax;
    int32_t iWidth; // -1: the width the text change gives
  } const cases[] = {
      {"a longer caption widens the box", "WWWW", 0, 0, -1},
      {"no maximum never limits it", "WWWWWWWWWWWWWWWWWWWW", 0, 0, -1},
      {"a shorter caption narrows it", "W", 0, 0, -1},
      {"never below the minimum", "", 38, 0, 38},
      {"never above the maximum", "WWWWWWWWWWWWWWWWWWWW", 0, 60, 60},
  };
  // The rows share one box, so each starts from the width and text the row before left.
  int32_t iText = iOne;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const int32_t iBefore = pBox->getWidth();
    const int32_t iNewText = textOf(c.sCaption);
    GuiHelpersCommon::setCaptionFitWidth(pBox, c.sCaption, c.iMin, c.iMax);
    EXPECT_EQ(pBox->getCaption().asUTF8(), c.sCaption);
    // If "W" were 10 pixels wide and "WWWW" 40, a box of 40 would become 40 + 40 - 10 = 70.
    EXPECT_EQ(pBox->getWidth(), c.iWidth >= 0 ? c.iWidth : iBefore + iNewText - iText);
    EXPECT_EQ(pBox->getHeight(), 30);
    iText = iNewText;
  }
  GuiHelpersCommon::setCaptionFitWidth(nullptr, "x", 0, 0);
  // A null box raises one assert and changes nothing else; the exact list also shows that no row
  // above raised any.
  EXPECT_EQ(m_log.asserts(), std::vector<std::string>{"pTextBox"});
}

} // namespace

} // namespace gui_helpers_test
