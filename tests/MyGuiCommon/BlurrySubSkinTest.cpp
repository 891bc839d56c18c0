// The blurred panel background: the skin states it reads (region, skin name, blur threshold with
// its default and its parse rules), a state of another type refused as the toolkit refuses a cast,
// and, without a renderer to blur a frame, the panel drawn as a plain tinted quad (read back from
// the back buffer).
#include "MyGuiCommon/BlurrySubSkin.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/BackBufferReadBack.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <MyGUI_CommonStateInfo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace blurry_sub_skin_test {

namespace {

// Builds a small headless device with a GUI on it, so that skins written as XML in a test can be
// loaded, put on a widget and drawn without a window. Members are destroyed in reverse order of
// declaration, so the device and the additions outlive the GUI that uses them.
class BlurrySubSkinFixture : public ::testing::Test {
protected:
  // A fatal assertion in SetUp keeps the test body from running, so the tests need not check again
  // that the data folder, the device and the GUI are there. The data key, the font folder and the
  // device are in place before createPlatform starts the GUI.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    // The font folder is a static setting that outlives the fixture, which is why TearDown clears
    // it again.
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(320, 180), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(320, 180);
    ASSERT_TRUE(m_gui.createPlatform(320, 180)) << m_log.all();
  }
  // The GUI is shut down by hand while the device and the temporary folder still exist.
  void TearDown() override {
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  // Loads skins from XML text of the given file version.
  void loadSkins(const std::string& sBody, const std::string& sVersion = "1.1") {
    const std::string sXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MyGUI type=\"Resource\" version=\"" + sVersion +
        "\">\n" + sBody + "\n</MyGUI>\n";
    // A fatal assertion in this helper leaves the helper and not the calling test, so after
    // malformed XML the test goes on and fails when it looks for its skin.
    MyGUI::xml::Document document;
    std::istringstream stream(sXml);
    ASSERT_TRUE(document.open(stream)) << document.getLastError();
    MyGUI::ResourceManager::getInstance().loadFromXmlNode(document.getRoot(), "", MyGUI::Version(1, 1));
  }

  // The skin is 16 by 16, so the offsets in the tests translate into sixteenths. The attributes
  // are pasted in as raw XML, which lets a test leave one out or give it a malformed value.
  static std::string blurrySkin(const std::string& sName, const std::string& sStateAttributes) {
    return "<Resource type=\"ResourceSkin\" name=\"" + sName +
           "\" size=\"16 16\" texture=\"white.png\">\n"
           "  <BasisSkin type=\"BlurrySubSkin\" offset=\"0 0 16 16\" align=\"Stretch\">\n"
           "    <State name=\"normal\" " +
           sStateAttributes + "/>\n  </BasisSkin>\n</Resource>";
  }

  // The blurred sub-skin of a widget made with the skin.
  BlurrySubSkin* subSkinOf(const std::string& sSkin) {
    // The widget is also kept in m_vecWidgets, so a test can reach the latest one through back().
    // The result is null if the skin's main sub-widget is of another type, and callers assert on
    // that.
    MyGUI::Widget* pWidget = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
        sSkin, MyGUI::IntCoord(10, 10, 100, 60), MyGUI::Align::Default, "Main");
    m_vecWidgets.push_back(pWidget);
    return dynamic_cast<BlurrySubSkin*>(pWidget->getSubWidgetMain());
  }

  std::vector<uint8_t> readBack() { return readBackBuffer(m_device); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  // Has to be declared before m_gui, which is given its address.
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  std::vector<MyGUI::Widget*> m_vecWidgets;
};

TEST_F(BlurrySubSkinFixture, StatesKeepTheirRegionSkinNameAndThreshold) {
  struct Case {
    const char* szAttributes;
    float fThreshold;
    std::array<float, 4> arrRect; // left, top, right, bottom
  };
  // An offset holds left, top, width and height, and the expected region holds edges: "4 8 4 8"
  // gives left 4/16, top 8/16, right (4 + 4)/16 and bottom (8 + 8)/16. A missing or empty
  // threshold takes the default of 0.5, but text that is no number gives 0. A region needs exactly
  // four numbers; three or five leave it empty and do not disturb the threshold.
  const Case arrCases[] = {
      {"offset=\"0 0 8 4\"", 0.5f, {0.0f, 0.0f, 0.5f, 0.25f}},
      {"offset=\"4 8 4 8\" blurThreshold=\"\"", 0.5f, {0.25f, 0.5f, 0.5f, 1.0f}},
      {"offset=\"0 0 16 16\" blurThreshold=\"0.25\"", 0.25f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"offset=\"0 0 16 16\" blurThreshold=\"0.75 \t\"", 0.75f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"offset=\"0 0 16 16\" blurThreshold=\"0.3x\"", 0.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"offset=\"0 0 16 16\" blurThreshold=\"none\"", 0.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
      // A malformed region is empty, not an error.
      {"offset=\"1 2 x\" blurThreshold=\"1\"", 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"offset=\"1 2 3 4 5\"", 0.5f, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  // All skins go into one document under numbered names, so the second loop can find each one by
  // its index and check that name in the state.
  std::string sSkins;
  for (size_t i = 0; i < std::size(arrCases); ++i)
    sSkins += blurrySkin("Blurry" + std::to_string(i), arrCases[i].szAttributes) + "\n";
  loadSkins(sSkins);
  for (size_t i = 0; i < std::size(arrCases); ++i) {
    SCOPED_TRACE(arrCases[i].szAttributes);
    BlurrySubSkin* pSubSkin = subSkinOf("Blurry" + std::to_string(i));
    ASSERT_NE(pSubSkin, nullptr) << "the skin's basis is a blurred sub-skin";
    const BlurrySubSkinStateInfo* pState = pSubSkin->getState();
    ASSERT_NE(pState, nullptr);
    EXPECT_FLOAT_EQ(pState->mBlurThreshold, arrCases[i].fThreshold);
    EXPECT_EQ(pState->mSkinName, "Blurry" + std::to_string(i));
    EXPECT_FLOAT_EQ(pState->mRect.left, arrCases[i].arrRect[0]);
    EXPECT_FLOAT_EQ(pState->mRect.top, arrCases[i].arrRect[1]);
    EXPECT_FLOAT_EQ(pState->mRect.right, arrCases[i].arrRect[2]);
    EXPECT_FLOAT_EQ(pState->mRect.bottom, arrCases[i].arrRect[3]);
  }
}

// Blanks may stand before and after the number; any other leftover voids the whole text, so "0.5;"
// gives 0 and not 0.5. A number too large for the type gives 0 too. Empty text is 0 here although
// an empty attribute in a skin means 0.5, so that default is not applied by this function.
TEST_F(BlurrySubSkinFixture, ThresholdTextsParseAsANumberWithOnlyBlanksAfterIt) {
  const std::pair<const char*, float> arrCases[] = {
      {"0.5", 0.5f}, {"  0.125", 0.125f}, {"2 ", 2.0f},   {"0.75\t \t", 0.75f}, {"-1", -1.0f},
      {"", 0.0f},    {"x", 0.0f},         {"0.5;", 0.0f}, {"1 2", 0.0f},        {"1e999", 0.0f},
  };
  for (const auto& [szText, fExpected] : arrCases)
    EXPECT_FLOAT_EQ(parseBlurThreshold(szText), fExpected) << "'" << szText << "'";
}

TEST_F(BlurrySubSkinFixture, AStateOfAnotherTypeIsRefusedAsAToolkitCastError) {
  // The sub-skin is made on its own, without a widget or skin, so its state is null to begin with
  // and must still be null after the refused call.
  BlurrySubSkin subSkin;
  MyGUI::SubSkinStateInfo plain;
  EXPECT_THROW(subSkin.setStateData(&plain), MyGUI::Exception);
  EXPECT_EQ(subSkin.getState(), nullptr);
}

TEST_F(BlurrySubSkinFixture, WithoutAFrameToBlurThePanelIsDrawnAsItsTint) {
  loadSkins(blurrySkin("BlurryPlain", "offset=\"0 0 1 1\""));
  BlurrySubSkin* pSubSkin = subSkinOf("BlurryPlain");
  ASSERT_NE(pSubSkin, nullptr);
  m_vecWidgets.back()->setColour(MyGUI::Colour(1.0f, 0.0f, 0.0f, 1.0f));
  // The counter is static and may already hold draws from earlier tests, so it is compared with
  // its value before the frame, not with 0.
  const size_t uBlurredBefore = BlurrySubSkin::getBlurredDrawCount();
  // Blue sets the background apart from the red tint, so each sampled pixel tells which of the two
  // was drawn.
  const float arrClear[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  m_device.bindBackBuffer();
  m_device.clearBackBuffer(arrClear);
  m_gui.frameUpdate(0.016f);
  m_gui.render();
  const std::vector<uint8_t> vecPixels = readBack();
  // Fatal, because the lambda below indexes into the pixels without a check of its own.
  ASSERT_EQ(vecPixels.size(), size_t(320 * 180 * 4));
  // Rows are stored one after the other at four bytes a pixel: 60, 40 starts at byte (40 * 320 +
  // 60) * 4 = 51440. The alpha byte is left out.
  auto at = [&](int x, int y) {
    const uint8_t* p = &vecPixels[(size_t(y) * 320 + size_t(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // The panel spans x 10 to 110 and y 10 to 70, so this is its centre.
  EXPECT_EQ(at(60, 40), (std::array<int, 3>{255, 0, 0})) << "inside the panel: its tint";
  EXPECT_EQ(at(200, 120), (std::array<int, 3>{0, 0, 255})) << "outside the panel: the clear colour";
  EXPECT_EQ(BlurrySubSkin::getBlurredDrawCount(), uBlurredBefore) << "no renderer, no blur program";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace blurry_sub_skin_test
