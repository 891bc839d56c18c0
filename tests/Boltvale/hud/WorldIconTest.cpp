// A world icon's size: its design size (for a 720-line GUI) scaled to the GUI and rounded, unless
// its layout's own top widget "Icon" gives one; drawn at the distance's scale, centred on its point
// (a pin's bottom on it), shown only while placed and not faded out; and an icon whose host is gone
// stays as it was, open, until its script closes or re-hosts it.
#include "Boltvale/hud/QuestPinGui.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace world_icon_test {

namespace {

class GuiData : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

// An icon whose placement the test sets, as the placement by its point would.
class PlacedIcon : public WorldIconGui {
public:
  using WorldIconGui::WorldIconGui;
  void place(bool bOnScreen, float fScale, float fAlpha, int32_t iX, int32_t iY) {
    m_bOnScreen = bOnScreen;
    m_fScale = fScale;
    m_fAlpha = fAlpha;
    m_iScreenX = iX;
    m_iScreenY = iY;
  }
  void anchorBottom() { m_bBottomAnchored = true; }
};

class WorldIcon : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$ICON_DATA", m_dir.str()));
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
  }
  void start(uint32_t uWidth, uint32_t uHeight) {
    m_gui.m_layoutResolution = m_gui.getGuiResolution(uWidth, uHeight);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
  }
  void TearDown() override { m_gui.shutdown(); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  GuiData m_additions;
  GuiSystemManager m_gui{&m_additions, true};
};

TEST(WorldIconSize, ADesignSizeScalesWithTheGuiHeightRounded) {
  struct Row {
    int32_t iWidth, iHeight;
    float fAreaHeight;
    int32_t iPixelsWide, iPixelsHigh;
  } const rows[] = {
      {66, 66, 1080.0f, 99, 99}, // the waypoint
      {44, 44, 1080.0f, 66, 66}, // the beacon
      {32, 32, 720.0f, 32, 32},  // the bag
      {33, 20, 1000.0f, 46, 28}, // 45.8 and 27.8 round up
      {50, 68, 1000.0f, 69, 94}, // 69.4 and 94.4 round down
  };
  for (const Row& row : rows) {
    int32_t iWide = 0, iHigh = 0;
    WorldIconGui::designPixels(row.iWidth, row.iHeight, row.fAreaHeight, iWide, iHigh);
    EXPECT_EQ(iWide, row.iPixelsWide) << row.iWidth << " at " << row.fAreaHeight;
    EXPECT_EQ(iHigh, row.iPixelsHigh) << row.iHeight << " at " << row.fAreaHeight;
  }
}

TEST_F(WorldIcon, TheLayoutsOwnIconDecidesTheSizeAndTheDistanceScalesIt) {
  start(1920, 1080);
  // The shipped layout has its picture deep inside its frame: the design size holds.
  PlacedIcon waypoint(WorldIconGui::kLayout, 66, 66);
  waypoint.initialize();
  ASSERT_NE(waypoint.getMainPanel(), nullptr);
  EXPECT_EQ(waypoint.getBaseWidth(), 99);
  EXPECT_EQ(waypoint.getMainPanel()->getSize(), MyGUI::IntSize(99, 99));
  std::ofstream(m_dir.path() / "Own.layout") << R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Layout" version="3.2.0">
  <Widget type="ImageBox" skin="ImageBox" position="0 0 40 30" name="Icon"/>
</MyGUI>
)";
  PlacedIcon own("$ICON_DATA/Own.layout", 66, 66);
  own.initialize();
  EXPECT_EQ(own.getBaseWidth(), 40);
  EXPECT_EQ(own.getBaseHeight(), 30);
  EXPECT_EQ(own.getMainPanel()->getSize(), MyGUI::IntSize(40, 30));

  struct Row {
    const char* szName;
    bool bOnScreen, bBottom;
    float fScale, fAlpha;
    bool bShown;
    MyGUI::IntCoord coord;
  } const rows[] = {
      {"near, centred on its point", true, false, 1.0f, 1.0f, true, {500 - 49, 300 - 49, 99, 99}},
      {"at 16 metres three quarters", true, false, 0.75f, 1.0f, true, {500 - 37, 300 - 37, 74, 74}},
      {"faded out", true, false, 0.5f, 0.0f, false, {500 - 25, 300 - 25, 50, 50}},
      {"off screen", false, false, 1.0f, 1.0f, false, {500 - 49, 300 - 49, 99, 99}},
      {"a pin's bottom on its point", true, true, 0.5f, 0.5f, true, {500 - 25, 300 - 50, 50, 50}},
  };
  waypoint.open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    if (row.bBottom) waypoint.anchorBottom();
    waypoint.place(row.bOnScreen, row.fScale, row.fAlpha, 500, 300);
    waypoint.update(0.016f);
    EXPECT_EQ(waypoint.getMainPanel()->getVisible(), row.bShown);
    EXPECT_EQ(waypoint.getMainPanel()->getCoord(), row.coord);
    EXPECT_FLOAT_EQ(waypoint.getMainPanel()->getAlpha(), row.fAlpha);
  }
  waypoint.shutdown();
  own.shutdown();
}

TEST_F(WorldIcon, AnIconWhoseHostIsGoneStaysAsItWasAndOpen) {
  start(1280, 720);
  PlacedIcon icon(WorldIconGui::kLayout, 32, 32);
  icon.initialize();
  icon.open();
  icon.place(true, 1.0f, 1.0f, 400, 200);
  icon.update(0.016f);
  ASSERT_TRUE(icon.getMainPanel()->getVisible());
  const MyGUI::IntCoord coord = icon.getMainPanel()->getCoord();
  // A character that is not (or no longer) there.
  icon.setHostCharacter(77, "");
  ASSERT_FALSE(icon.hostExists());
  icon.place(true, 0.5f, 0.25f, 10, 10);
  icon.update(0.016f);
  EXPECT_TRUE(icon.isActive()) << "not closed";
  EXPECT_TRUE(icon.getMainPanel()->getVisible()) << "not hidden";
  EXPECT_EQ(icon.getMainPanel()->getCoord(), coord) << "not moved";
  EXPECT_FLOAT_EQ(icon.getMainPanel()->getAlpha(), 1.0f);
  icon.close();
  EXPECT_FALSE(icon.getMainPanel()->getVisible());
  icon.shutdown();
}

} // namespace

} // namespace world_icon_test
