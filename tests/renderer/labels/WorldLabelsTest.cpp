// World labels over the shipped GUI: each label is centred on the screen position of its point and
// follows it as the camera moves, its font shrinks with distance and fades beyond 30 m when asked,
// points behind the camera get none, and destroying the list removes the widgets from the GUI; the
// label's drawn pixels, read back, stand round its point's projection wherever the camera moves.
#include "renderer/WorldLabels.h"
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
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace world_labels_test {

namespace {

// Places world labels through the GUI manager on a headless device of 1280 by 720 and compares the
// widgets, and in the last test the pixels read back, with projectToScreen. The additions object
// tells the manager where its resources and configuration lie. In the fixture, look stores the eye
// and the view, and add passes them on with the projection, so look has to come before add. Tests
// that move the camera add a label again instead of expecting an earlier one to move.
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

class WorldLabels : public ::testing::Test {
protected:
  void SetUp() override {
    // The tests need this variable to point at the folder that holds Data. When it is unset the
    // assertion ends SetUp and the test body does not run, but TearDown still does.
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    // The folder is a static setting that outlives the fixture, so TearDown has to set it again
    // before the temporary folder goes.
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_gui.setLanguage("English");
    // The size of 1280 by 720 recurs in the device, the GUI platform, this projection and the
    // projectToScreen calls. They must change together, or the expected positions are no longer in
    // the GUI's pixels.
    m_projection = Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 1000.0f, 0.1f);
  }
  void TearDown() override {
    // The labels are widgets of the GUI, so they have to go while it is still up.
    m_labels.destroyAll();
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }
  void look(const Vec3& eye, const Vec3& at) {
    m_eye = eye;
    // Up is +z, so the eye and the target must not lie straight above one another, or the view is
    // undefined.
    m_view = Mat4(glm::lookAt(glm::vec3(eye), glm::vec3(at), glm::vec3(0.0f, 0.0f, 1.0f)));
  }
  void add(const Vec3& point, const std::string& sText, bool bFade = false) {
    m_labels.addWorldLabel(point, sText, m_eye, m_view, m_projection, MyGUI::Colour::White, bFade);
  }
  // The centre of the last label, in GUI pixels from the top left.
  Vec2 centreOfLast() const {
    // Needs at least one label in the list. A point behind the camera adds none, so this must not
    // be called straight after such an add on an empty list.
    const MyGUI::IntCoord c = m_labels.at(m_labels.size() - 1)->getCoord();
    return Vec2(float(c.left) + float(c.width) * 0.5f, float(c.top) + float(c.height) * 0.5f);
  }

  // The GUI drawn over a black back buffer, read back top row first (RGBA).
  std::vector<uint8_t> drawnGui() {
    const float arrClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Bound and cleared before the GUI draws, so that anything bright in the copy comes from the
    // GUI alone.
    m_device.bindBackBuffer();
    m_device.clearBackBuffer(arrClear);
    m_gui.frameUpdate(0.016f);
    m_gui.render();
    return readBackBuffer(m_device);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedAdditions m_additions;
  // Takes the address of the additions, so it is declared after them. Members die in reverse
  // order: the labels first, then the GUI, then the device it draws with.
  GuiSystemManager m_gui{&m_additions, true};
  WidgetList m_labels;
  Vec3 m_eye{0.0f};
  Mat4 m_view = Mat4::identity, m_projection = Mat4::identity;
};

TEST_F(WorldLabels, ALabelIsCentredOnItsPointAndFollowsItAsTheCameraMoves) {
  const Vec3 point(1.0f, 6.0f, 1.5f);
  for (const float fX : {-3.0f, -1.0f, 0.0f, 2.0f, 4.0f}) {
    m_labels.destroyAll();
    look(Vec3(fX, -2.0f, 1.0f), Vec3(fX, 10.0f, 1.0f));
    // Two texts of very different width at the same point: a label placed by its left edge might
    // pass for one of them, but not for both.
    for (const char* szText : {"A", "A much longer label text"}) {
      add(point, szText);
      ASSERT_EQ(m_labels.at(m_labels.size() - 1)->castType<MyGUI::TextBox>()->getCaption().asUTF8(), szText);
      const Vec2 expected = projectToScreen(point, m_view, m_projection, 1280, 720);
      const Vec2 centre = centreOfLast();
      // Widgets sit on whole pixels, so the middle of an odd width, and the rounding of the
      // position, can miss the exact projection by a fraction. One pixel allows for that.
      EXPECT_NEAR(centre.x, expected.x, 1.0f) << szText << " with the camera at x " << fX;
      EXPECT_NEAR(centre.y, expected.y, 1.0f) << szText << " with the camera at x " << fX;
      EXPECT_TRUE(m_labels.at(m_labels.size() - 1)->getVisible());
      EXPECT_EQ(m_labels.at(m_labels.size() - 1)->getLayer()->getName(), "Wallpaper");
    }
  }
  // Moving the camera right moves the label left on screen.
  m_labels.destroyAll();
  look(Vec3(0.0f, -2.0f, 1.0f), Vec3(0.0f, 10.0f, 1.0f));
  add(point, "P");
  const float fLeft = centreOfLast().x;
  look(Vec3(1.0f, -2.0f, 1.0f), Vec3(1.0f, 10.0f, 1.0f));
  add(point, "P");
  // The first label is still in the list, and the centre read is that of the newer one. The margin
  // of 20 pixels is far more than rounding could account for.
  EXPECT_LT(centreOfLast().x, fLeft - 20.0f);
}

TEST_F(WorldLabels, BehindTheCameraNothingIsAddedAndDestroyingRemovesTheWidgets) {
  look(Vec3(0.0f), Vec3(0.0f, 10.0f, 0.0f));
  add(Vec3(0.0f, -5.0f, 0.0f), "behind");
  // The point is dropped without an entry, so the size of the list can be smaller than the number
  // of adds.
  EXPECT_EQ(m_labels.size(), 0u);
  add(Vec3(0.0f, 5.0f, 0.0f), "ahead");
  add(Vec3(1.0f, 5.0f, 0.0f), "ahead too");
  ASSERT_EQ(m_labels.size(), 2u);
  // The labels are the root widgets of the "Wallpaper" layer; destroying the list removes them.
  MyGUI::ILayer* pLayer = MyGUI::LayerManager::getInstance().getByName("Wallpaper", false);
  ASSERT_NE(pLayer, nullptr);
  EXPECT_EQ(pLayer->getLayerNodeCount(), 2u);
  m_labels.destroyAll();
  EXPECT_EQ(pLayer->getLayerNodeCount(), 0u);
  EXPECT_EQ(m_labels.size(), 0u);
  // Destroying an already empty list is allowed; TearDown does the same after this test.
  m_labels.destroyAll();
  EXPECT_EQ(m_labels.size(), 0u);
}

TEST_F(WorldLabels, FontHeightShrinksWithDistanceAndFadingStartsBeyondThirtyMetres) {
  // The heights checked here fit 15 + 120 / distance, rounded and held to at most 30: 8 gives 30,
  // 16 gives 22.5 and so 23, and 1000 gives 15.12 and so 15.
  EXPECT_EQ(WidgetList::fontHeightAt(4.0f), 30);
  EXPECT_EQ(WidgetList::fontHeightAt(8.0f), 30);
  EXPECT_EQ(WidgetList::fontHeightAt(16.0f), 23);
  EXPECT_EQ(WidgetList::fontHeightAt(1000.0f), 15);
  EXPECT_FLOAT_EQ(WidgetList::fadeAlphaAt(30.0f), 1.0f);
  // The fade is not linear: the first metre past 30 costs only 0.01, yet at 35 nothing is left.
  EXPECT_NEAR(WidgetList::fadeAlphaAt(31.0f), 0.99f, 1e-5f);
  EXPECT_EQ(WidgetList::fadeAlphaAt(35.0f), 0.0f);
  look(Vec3(0.0f), Vec3(0.0f, 10.0f, 0.0f));
  struct Case {
    float fDistance;
    bool bFade;
    int32_t iHeight;
    float fAlpha;
  };
  // The eye is at the origin and the points lie along +y, so y is the distance. The two rows at 35
  // differ only in the fade flag: the height is 18 in both, and only the alpha goes from 0 to 1. A
  // label faded to 0 is still in the list.
  for (const Case& c :
       {Case{4.0f, true, 30, 1.0f}, Case{16.0f, false, 23, 1.0f}, Case{31.0f, true, 19, 0.99f},
        Case{35.0f, true, 18, 0.0f}, Case{35.0f, false, 18, 1.0f}}) {
    add(Vec3(0.0f, c.fDistance, 0.0f), "label", c.bFade);
    auto* pText = m_labels.at(m_labels.size() - 1)->castType<MyGUI::TextBox>();
    EXPECT_EQ(pText->getFontHeight(), c.iHeight) << c.fDistance;
    EXPECT_NEAR(pText->getAlpha(), c.fAlpha, 1e-5f) << c.fDistance;
  }
}

TEST_F(WorldLabels, TheLabelsDrawnPixelsStandRoundItsPointAsTheCameraMoves) {
  const Vec3 point(1.0f, 6.0f, 1.5f);
  for (const float fX : {-3.0f, 0.0f, 3.0f}) {
    SCOPED_TRACE(fX);
    m_labels.destroyAll();
    look(Vec3(fX, -2.0f, 1.0f), Vec3(fX, 10.0f, 1.0f));
    // Four equal letters spread the lit pixels evenly to both sides, so the middle of their box
    // can stand for the middle of the label.
    add(point, "MMMM");
    const std::vector<uint8_t> vecPixels = drawnGui();
    ASSERT_EQ(vecPixels.size(), size_t(1280) * 720 * 4);
    // The bright pixels of the white text: their box's middle is the point's projection.
    int iLeft = 1280, iRight = -1, iTop = 720, iBottom = -1;
    size_t uBright = 0;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) {
        const uint8_t* p = &vecPixels[(size_t(y) * 1280 + size_t(x)) * 4];
        // All three channels must reach 128, which drops the black background and the dim,
        // smoothed edges of the glyphs.
        if (p[0] < 128 || p[1] < 128 || p[2] < 128) continue;
        ++uBright;
        // The box starts inside out, with left at 1280 and right at -1, so the first bright pixel
        // sets all four edges.
        iLeft = std::min(iLeft, x), iRight = std::max(iRight, x);
        iTop = std::min(iTop, y), iBottom = std::max(iBottom, y);
      }
    // Fatal, because without bright pixels the box would still be inside out and the checks below
    // would compare meaningless numbers.
    ASSERT_GT(uBright, 40u) << "the label's glyphs are drawn";
    const Vec2 expected = projectToScreen(point, m_view, m_projection, 1280, 720);
    EXPECT_NEAR(0.5f * float(iLeft + iRight), expected.x, 4.0f);
    // Looser than across, since capitals fill only part of the height of their line and their
    // middle need not be that of the widget.
    EXPECT_NEAR(0.5f * float(iTop + iBottom), expected.y, 8.0f);
    EXPECT_LT(iRight - iLeft, 200) << "nothing else is drawn";
    EXPECT_LT(iBottom - iTop, 60) << "nothing else is drawn";
  }
}

} // namespace

} // namespace world_labels_test
