// The paint tool's colour picker over the shipped layouts: the grid the interface sizes and fills
// (each swatch's selected frame as its item says, a grid of another name left alone) and a click on
// a swatch reported once through the interface's grid callback with its index, a click on no item
// not at all.
#include "Boltvale/hud/PaintToolGui.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace paint_tool_window_test {

namespace {

class ShippedLayouts : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

class PaintToolWindow : public testing::Test {
protected:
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
    m_pWindow = std::make_shared<PaintToolGui>();
    m_pWindow->initialize();
    m_pWindow->GuiBase::open();
    m_pInterface = std::make_shared<GuiInterface>(m_pWindow, nullptr, false);
  }
  void TearDown() override {
    m_pInterface.reset();
    if (m_pWindow) m_pWindow->shutdown();
    m_pWindow.reset();
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }
  // Whether the swatch of an index shows its selected frame (false for a swatch not drawn).
  bool framed(size_t uIndex) const {
    MyGUI::Widget* pItem = m_pWindow->getGrid()->getWidgetByIndex(uIndex);
    MyGUI::Widget* pFrame = pItem != nullptr ? pItem->findWidget("Background") : nullptr;
    auto* pButton = pFrame != nullptr ? pFrame->castType<MyGUI::Button>(false) : nullptr;
    return pButton != nullptr && pButton->getStateSelected();
  }

  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedLayouts m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  std::shared_ptr<PaintToolGui> m_pWindow;
  std::shared_ptr<GuiInterface> m_pInterface;
};

TEST_F(PaintToolWindow, TheGridIsSizedAndFilledThroughTheInterfaceAndAClickReportsItsSwatch) {
  ASSERT_NE(m_pWindow->getMainPanel(), nullptr);
  ASSERT_NE(m_pWindow->getGrid(), nullptr) << "the layout's ColorGrid";
  MyGUI::ItemBox& grid = *m_pWindow->getGrid();
  m_pInterface->setGridSize(PaintToolGui::kGrid, 40);
  m_pInterface->update();
  ASSERT_EQ(grid.getItemCount(), 40u);
  for (size_t i = 0; i < 40; ++i) {
    ASSERT_NE(grid.getWidgetByIndex(i), nullptr) << "every swatch of the picker shows: " << i;
    EXPECT_FALSE(framed(i)) << i;
  }
  Json::Value item;
  item["color"] = 255u;
  item["selected"] = true;
  m_pInterface->setGridItem(PaintToolGui::kGrid, 3, item);
  m_pInterface->setGridItem("OtherGrid", 4, item);
  m_pInterface->update();
  EXPECT_TRUE(framed(3));
  EXPECT_FALSE(framed(4)) << "another grid's name changes nothing";
  const Json::Value* pStored = grid.getItemDataAt<Json::Value>(3, false);
  ASSERT_NE(pStored, nullptr);
  EXPECT_EQ(PaintToolGui::itemColor(*pStored), 255u);

  std::vector<int32_t> vecClicked;
  m_pInterface->setGridButtonCallback(
      PaintToolGui::kGrid, "", [&](int32_t iIndex, const Json::Value&) { vecClicked.push_back(iIndex); });
  m_pWindow->activateItem(MyGUI::ITEM_NONE);
  m_pWindow->activateItem(40);
  EXPECT_TRUE(vecClicked.empty()) << "a click beside the swatches reports nothing";
  m_pWindow->activateItem(3);
  EXPECT_EQ(vecClicked, std::vector<int32_t>{3});

  // Shrunk, the grid keeps its first items; cleared, none.
  m_pInterface->setGridSize(PaintToolGui::kGrid, 5);
  m_pInterface->update();
  EXPECT_EQ(grid.getItemCount(), 5u);
  EXPECT_TRUE(framed(3));
  m_pInterface->clearGrid(PaintToolGui::kGrid);
  m_pInterface->update();
  EXPECT_EQ(grid.getItemCount(), 0u);
}

} // namespace

} // namespace paint_tool_window_test
