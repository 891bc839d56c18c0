// A script-made window's preview, watched container and widget effects, driven through its script
// interface the way a script's commands reach it: the material cells count what the watched
// container holds and follow its changes; effects play at their widget in the screen layer and
// restart only as asked; a rebuilt window (a change of resolution) gets its preview and watch back
// from the interface's record; and the operations this window does not have (lists, several
// containers, grid sizes and the like) are reported and change nothing.
#include "Boltvale/game/TimeTexts.h"
#include "Boltvale/hud/GenericLuaGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace script_window_items_test {

namespace {

constexpr char kLayout[] = "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard.layout";
constexpr char kCell[] = "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard_MaterialItem.layout";
constexpr char kRecipeCell[] =
    "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard_RecipeItem.layout";
constexpr char kEffect[] = "Gui - Test sparkle";
const Uuid kWood = Uuid::parse("9c420c36-4831-5df0-9c54-7c1f02822028");
const Uuid kStone = Uuid::parse("d4a36b96-036f-5f19-bc66-7124de59cf7d");

class GameGui : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

struct Fired {
  std::string sFunction;
  int32_t iScriptRef;
  std::string sBytes;
};

class ScriptWindowItemsTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_effects.addDefinition(kEffect, 8);
    m_pWindow = std::make_shared<GenericLuaGui>(kLayout, LuaGuiSettings{});
    m_pInterface = std::make_shared<LuaGuiInterface>(m_pWindow, 0, false);
    m_pWindow->initialize();
    ASSERT_FALSE(m_pWindow->isRefused()) << m_log.all();
    LuaGuiInterface::setCallbackSink(
        [this](const std::string& sFunction, int32_t iRef, const std::vector<uint8_t>& vecBytes) {
          m_vecFired.push_back({sFunction, iRef, std::string(vecBytes.begin(), vecBytes.end())});
        });
  }
  void TearDown() override {
    LuaGuiInterface::setCallbackSink(nullptr);
    m_pInterface.reset();
    m_pWindow.reset();
    m_gui.shutdown();
  }
  // The "Quantity" caption of a material cell as drawn.
  std::string quantity(size_t uCell) const {
    MyGUI::Widget* pCell = m_pWindow->getGrids().at(0).pBox->getWidgetByIndex(uCell);
    if (pCell == nullptr) return "<no cell widget>";
    return pCell->findWidget("Quantity")->castType<MyGUI::TextBox>()->getCaption().asUTF8();
  }
  void makeMaterialGrid(int32_t iNeedWood) {
    Json::Value description;
    description["type"] = "materialGrid";
    description["layout"] = kCell;
    description["itemCount"] = 2;
    m_pInterface->createGridFromJson("MaterialGrid", description);
    Json::Value wood;
    wood["itemId"] = kWood.toString();
    wood["quantity"] = iNeedWood;
    m_pInterface->setGridItem("MaterialGrid", 0, wood);
  }
  void click(const MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord c = pWidget->getAbsoluteCoord();
    MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
    input.injectMouseMove(c.left + c.width / 2, c.top + c.height / 2, 0);
    input.injectMousePress(c.left + c.width / 2, c.top + c.height / 2, MyGUI::MouseButton::Left);
    input.injectMouseRelease(c.left + c.width / 2, c.top + c.height / 2, MyGUI::MouseButton::Left);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  GameGui m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  EffectManager m_effects;
  ContainerManager2 m_containers;
  MyPlayer m_player{1};
  std::shared_ptr<GenericLuaGui> m_pWindow;
  std::shared_ptr<LuaGuiInterface> m_pInterface;
  std::vector<Fired> m_vecFired;
};

} // namespace

// A rebuild shuts the window down and builds it anew: the preview on its canvas, the watched
// container and the cells come back from the record.
TEST_F(ScriptWindowItemsTest, ARebuiltWindowGetsItsPreviewAndWatchBack) {
  Container* pBag = m_containers.createContainer(7, 4, 64);
  ASSERT_NE(pBag, nullptr);
  pBag->setSlot(0, {kWood, 2});
  makeMaterialGrid(3);
  m_pInterface->setContainer("MaterialGrid", 7);
  m_pInterface->setMeshPreview("Preview", kStone);
  m_pInterface->open();
  m_pInterface->update();
  for (int iPass = 0; iPass < 2; ++iPass) {
    SCOPED_TRACE(iPass == 0 ? "as the commands ran" : "after the rebuild");
    EXPECT_TRUE(m_pWindow->isPreviewActive());
    EXPECT_EQ(m_pWindow->getPreviewWidget(), "Preview");
    EXPECT_EQ(m_pWindow->getPreviewItem(), kStone);
    ASSERT_EQ(m_pWindow->getContainerWatches().size(), 1u);
    EXPECT_EQ(m_pWindow->getContainerWatches()[0].iId, 7);
    EXPECT_EQ(quantity(0), formatItemCountText(2, 3));
    // What a resolution change does to every script window.
    m_pInterface->release();
    m_pInterface->rebuild();
    m_pWindow->open();
  }
}

// Lists, several containers at once, grid sizes and added grid items, slider ranges and named data
// are not this window's: each is reported as "UNIMPLEMENTED" with its name, and the window's
// grids, cells, watch and callbacks stay as they were.
TEST_F(ScriptWindowItemsTest, AnOperationTheWindowDoesNotHaveIsReportedAndChangesNothing) {
  Container* pBag = m_containers.createContainer(7, 4, 64);
  Container* pChest = m_containers.createContainer(8, 4, 64);
  ASSERT_TRUE(pBag != nullptr && pChest != nullptr);
  pBag->setSlot(0, {kWood, 2});
  pChest->setSlot(0, {kWood, 5});
  makeMaterialGrid(4);
  m_pInterface->setContainer("MaterialGrid", 7);
  m_pInterface->pending().mapListSelection["RecipeList"] = {5, "cl_onChosen"};
  m_pInterface->open();
  m_pInterface->update();
  Json::Value item;
  item["itemId"] = kStone.toString();
  item["quantity"] = 1;
  struct Row {
    const char* szName;
    std::function<void()> call;
  };
  const Row rows[] = {
      {"setSliderRange", [&] { m_pInterface->setSliderRange("MaterialGrid", 10); }},
      {"clearList", [&] { m_pInterface->clearList("RecipeList"); }},
      {"addListItem", [&] { m_pInterface->addListItem("RecipeList", "Plank", item); }},
      {"setSelectedListItem", [&] { m_pInterface->setSelectedListItem("RecipeList", "Plank"); }},
      {"clearGrid", [&] { m_pInterface->clearGrid("MaterialGrid"); }},
      {"addGridItemsFromFile", [&] { m_pInterface->addGridItemsFromFile("MaterialGrid", kCell, item); }},
      {"addGridItem", [&] { m_pInterface->addGridItem("MaterialGrid", item); }},
      {"setGridSize", [&] { m_pInterface->setGridSize("MaterialGrid", 6); }},
      {"setContainers",
       [&] {
         m_pInterface->setContainers("MaterialGrid", {7, 8});
       }},
      {"setData", [&] { m_pInterface->setData("MaterialGrid", item); }},
  };
  MyGUI::ItemBox* pBox = m_pWindow->getGrids().at(0).pBox;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const size_t uLogged = m_log.all().size();
    row.call();
    m_pInterface->update();
    m_pWindow->update(0.016f);
    EXPECT_NE(m_log.all().find(std::string("UNIMPLEMENTED ") + row.szName, uLogged), std::string::npos);
    ASSERT_EQ(m_pWindow->getGrids().size(), 1u);
    EXPECT_EQ(pBox->getItemCount(), 2u);
    const Json::Value* pCell = pBox->getItemDataAt<Json::Value>(0, false);
    ASSERT_NE(pCell, nullptr);
    EXPECT_EQ((*pCell)["itemId"].asString(), kWood.toString());
    ASSERT_EQ(m_pWindow->getContainerWatches().size(), 1u);
    EXPECT_EQ(m_pWindow->getContainerWatches()[0].iId, 7);
    EXPECT_EQ(quantity(0), formatItemCountText(2, 4)) << "the chest is not counted";
  }
  EXPECT_TRUE(m_vecFired.empty());
}

// The board's recipe rows are an item grid: a row shows its item's name and mark from its data, and
// a click on its button selects the row and calls the script with the button, the row's index and
// data, and the grid.
TEST_F(ScriptWindowItemsTest, AClickOnARecipeRowCallsTheScriptWithTheRowAndSelectsIt) {
  Json::Value description;
  description["type"] = "itemGrid";
  description["layout"] = kRecipeCell;
  description["itemWidth"] = 280;
  description["itemHeight"] = 56;
  description["itemCount"] = 2;
  m_pInterface->createGridFromJson("RecipeGrid", description);
  for (int32_t i = 0; i < 2; ++i) {
    Json::Value row;
    row["itemId"] = (i == 0 ? kWood : kStone).toString();
    row["RecipeName"] = i == 0 ? "Plank" : "Beam";
    row["Chosen"] = i == 0 ? ">" : "";
    row["index"] = i + 1;
    m_pInterface->setGridItem("RecipeGrid", i, row);
  }
  m_pInterface->pending().mapGridButton["RecipeGrid"]["Choose"] = {5, "cl_onChosen"};
  m_pInterface->open();
  m_pInterface->update();
  const auto it = std::find_if(m_pWindow->getGrids().begin(), m_pWindow->getGrids().end(),
                               [](const GenericLuaGui::LuaGrid& grid) { return grid.sName == "RecipeGrid"; });
  ASSERT_NE(it, m_pWindow->getGrids().end());
  MyGUI::ItemBox* pBox = it->pBox;
  MyGUI::Widget* pRow = pBox->getWidgetByIndex(1);
  ASSERT_NE(pRow, nullptr);
  auto caption = [&](size_t uRow, const char* szName) {
    return pBox->getWidgetByIndex(uRow)
        ->findWidget(szName)
        ->castType<MyGUI::TextBox>()
        ->getCaption()
        .asUTF8();
  };
  EXPECT_EQ(caption(1, "RecipeName"), "Beam");
  EXPECT_EQ(caption(0, "Chosen"), ">");
  EXPECT_EQ(caption(1, "Chosen"), "");
  EXPECT_TRUE(m_vecFired.empty());
  click(pRow->findWidget("Choose"));
  ASSERT_EQ(m_vecFired.size(), 1u) << m_log.all();
  EXPECT_EQ(m_vecFired[0].sFunction, "cl_onChosen");
  EXPECT_EQ(m_vecFired[0].iScriptRef, 5);
  EXPECT_NE(m_vecFired[0].sBytes.find("Choose"), std::string::npos);
  EXPECT_NE(m_vecFired[0].sBytes.find("\"index\":2"), std::string::npos);
  EXPECT_NE(m_vecFired[0].sBytes.find("RecipeGrid"), std::string::npos);
  EXPECT_EQ(pBox->getIndexSelected(), 1u);
  EXPECT_TRUE(pRow->findWidget("Choose")->castType<MyGUI::Button>()->getStateSelected())
      << "the chosen row's button shows the choice";
}

// A cell's "clickable" belongs to the cell: the widget that shows an unclickable cell is disabled,
// and the same widget drawing another cell (the grid made smaller and larger again) or the cell
// made clickable again answers clicks.
TEST_F(ScriptWindowItemsTest, AnUnclickableCellsWidgetIsEnabledAgainForTheNextCellItShows) {
  Json::Value description;
  description["type"] = "itemGrid";
  description["layout"] = kRecipeCell;
  description["itemWidth"] = 280;
  description["itemHeight"] = 56;
  description["itemCount"] = 2;
  auto row = [](bool bClickable, bool bSay) {
    Json::Value value;
    value["itemId"] = kWood.toString();
    value["RecipeName"] = "Plank";
    if (bSay) value["clickable"] = bClickable;
    return value;
  };
  m_pInterface->createGridFromJson("RecipeGrid", description);
  m_pInterface->setGridItem("RecipeGrid", 0, row(true, false));
  m_pInterface->setGridItem("RecipeGrid", 1, row(true, false));
  m_pInterface->open();
  m_pInterface->update();
  MyGUI::ItemBox* pBox = m_pWindow->getGrids().at(0).pBox;
  ASSERT_NE(pBox->getWidgetByIndex(1), nullptr);
  struct Step {
    const char* szName;
    std::function<void()> action;
    bool bEnabled;
  };
  const Step arrSteps[] = {
      {"unclickable", [&] { m_pInterface->setGridItem("RecipeGrid", 1, row(false, true)); }, false},
      {"clickable again", [&] { m_pInterface->setGridItem("RecipeGrid", 1, row(true, true)); }, true},
      {"unclickable once more", [&] { m_pInterface->setGridItem("RecipeGrid", 1, row(false, true)); }, false},
      {"recycled for a new cell",
       [&] {
         description["itemCount"] = 1;
         m_pInterface->createGridFromJson("RecipeGrid", description);
         description["itemCount"] = 2;
         m_pInterface->createGridFromJson("RecipeGrid", description);
         m_pInterface->setGridItem("RecipeGrid", 1, row(true, false));
       },
       true},
  };
  for (const Step& step : arrSteps) {
    SCOPED_TRACE(step.szName);
    step.action();
    m_pInterface->update();
    pBox = m_pWindow->getGrids().at(0).pBox;
    MyGUI::Widget* pCell = pBox->getWidgetByIndex(1);
    ASSERT_NE(pCell, nullptr);
    EXPECT_EQ(pCell->getEnabled(), step.bEnabled);
    EXPECT_TRUE(pBox->getWidgetByIndex(0)->getEnabled()) << "the other cell is untouched";
  }
}

// What a material cell says the player has is what the watched container holds; a later
// setContainer replaces the watch, an id no container has counts nothing, and a change in the
// watched container shows at the window's next update.
TEST_F(ScriptWindowItemsTest, MaterialCellsCountTheWatchedContainersAndShowTheirChanges) {
  Container* pBag = m_containers.createContainer(7, 4, 64);
  Container* pChest = m_containers.createContainer(8, 4, 64);
  ASSERT_TRUE(pBag != nullptr && pChest != nullptr);
  pBag->setSlot(0, {kWood, 2});
  pBag->setSlot(1, {kStone, 9});
  pChest->setSlot(3, {kWood, 5});
  makeMaterialGrid(4);
  m_pInterface->open();
  m_pInterface->update();
  struct Row {
    const char* szWhat;
    std::function<void()> watch;
    uint64_t uHave;
  };
  const Row rows[] = {
      {"no container watched", [] {}, 0},
      {"the bag", [&] { m_pInterface->setContainer("MaterialGrid", 7); }, 2},
      {"a second setContainer keeps only the chest", [&] { m_pInterface->setContainer("", 8); }, 5},
      {"an id without a container", [&] { m_pInterface->setContainer("MaterialGrid", 99); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    row.watch();
    m_pInterface->update();
    EXPECT_EQ(quantity(0), formatItemCountText(row.uHave, 4));
  }
  EXPECT_EQ(quantity(1), "") << "a cell without a quantity shows no count";
  m_pInterface->setContainer("MaterialGrid", 8);
  m_pInterface->update();
  pChest->setSlot(2, {kWood, 30});
  pBag->setSlot(2, {kWood, 40});
  EXPECT_EQ(quantity(0), formatItemCountText(5, 4)) << "the change waits for the window's update";
  m_pWindow->update(0.016f);
  EXPECT_EQ(quantity(0), formatItemCountText(35, 4)) << "only the watched chest counts";
  // The container a watch names may go: it then counts nothing, and the window goes on.
  m_containers.removeContainer(8);
  m_pWindow->update(0.016f);
  m_pInterface->setContainer("MaterialGrid", 8);
  m_pInterface->update();
  EXPECT_EQ(quantity(0), formatItemCountText(0, 4));
}

// An effect plays at its widget's place on the screen, in the screen layer and no world; playing it
// again while it plays starts it again only with restart; after a stop a play starts it again
// whatever restart says; unknown widgets and effects are reported and record nothing.
TEST_F(ScriptWindowItemsTest, AWidgetEffectPlaysInTheScreenLayerAndRestartsOnlyAsAsked) {
  m_pInterface->open();
  m_pInterface->update();
  struct Step {
    const char* szWhat;
    std::function<void()> act;
    uint32_t uStarts;
    bool bPlaying;
  };
  const Step steps[] = {
      {"the first play starts it", [&] { m_pInterface->playEffect("Preview", kEffect, false); }, 1, true},
      {"a play without restart leaves it", [&] { m_pInterface->playEffect("Preview", kEffect, false); }, 1,
       true},
      {"a play with restart starts it again", [&] { m_pInterface->playEffect("Preview", kEffect, true); }, 2,
       true},
      {"a stop asks its instances to end", [&] { m_pInterface->stopEffect("Preview", kEffect, false); }, 2,
       false},
      {"a play without restart after a stop starts it",
       [&] { m_pInterface->playEffect("Preview", kEffect, false); }, 3, true},
      {"an immediate stop", [&] { m_pInterface->stopEffect("Preview", kEffect, true); }, 3, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szWhat);
    step.act();
    m_pInterface->update();
    ASSERT_EQ(m_pWindow->getWidgetEffects().size(), 1u);
    const Effect& effect = *m_pWindow->getWidgetEffects()[0].pEffect;
    EXPECT_EQ(effect.getStartCount(), step.uStarts);
    EXPECT_EQ(effect.isPlaying(), step.bPlaying);
  }
  const Effect& effect = *m_pWindow->getWidgetEffects()[0].pEffect;
  EXPECT_EQ(effect.getLayer(), GenericLuaGui::kGuiEffectLayer);
  EXPECT_EQ(effect.getPlacedWorldId(), EffectManager::kNoWorld);
  const MyGUI::IntCoord c = m_pWindow->getMainPanel()->findWidget("Preview")->getAbsoluteCoord();
  const Vec3 expected = GuiHelpersCommon::getWidgetEffectPosition(c.left, c.top, c.width, c.height);
  EXPECT_FLOAT_EQ(effect.getPosition().x, expected.x);
  EXPECT_FLOAT_EQ(effect.getPosition().z, expected.z);

  m_pInterface->playEffect("NoWidget", kEffect, true);
  m_pInterface->playEffect("Preview", "Gui - No such effect", true);
  m_pInterface->stopEffect("Close", kEffect, false);
  m_pInterface->update();
  EXPECT_EQ(m_pWindow->getWidgetEffects().size(), 1u);
  EXPECT_NE(m_log.all().find("playEffect could not find widget 'NoWidget'. No effect created."),
            std::string::npos);
  EXPECT_NE(m_log.all().find("playEffect cant find effect 'Gui - No such effect'. No effect created."),
            std::string::npos);
  EXPECT_NE(m_log.all().find("stopEffect could not find effect on 'Close' with name '" +
                             std::string(kEffect) + "'."),
            std::string::npos);
  // A shutdown stops it at once and keeps the record for the rebuilt window.
  m_pInterface->playEffect("Preview", kEffect, true);
  m_pInterface->update();
  m_pWindow->shutdown();
  EXPECT_FALSE(m_pWindow->getWidgetEffects()[0].pEffect->isPlaying());
  EXPECT_EQ(m_pWindow->getWidgetEffects().size(), 1u);
}

// The preview goes on the first canvas named; another widget name is reported and changes only the
// item; a widget that is no canvas is reported and starts no preview.
TEST_F(ScriptWindowItemsTest, ThePreviewStaysOnItsFirstCanvas) {
  m_pInterface->setMeshPreview("ItemName", kWood);
  m_pInterface->update();
  EXPECT_FALSE(m_pWindow->isPreviewActive());
  EXPECT_NE(m_log.all().find("Cannot find widget 'ItemName' for mesh preview."), std::string::npos);
  m_pInterface->setMeshPreview("Preview", kWood);
  m_pInterface->setMeshPreview("Title", kStone);
  m_pInterface->update();
  EXPECT_TRUE(m_pWindow->isPreviewActive());
  EXPECT_EQ(m_pWindow->getPreviewWidget(), "Preview");
  EXPECT_EQ(m_pWindow->getPreviewItem(), kStone);
  EXPECT_NE(
      m_log.all().find("ItemPreview set to more than one widget, this is not allowed! \nExpected name to "
                       "be 'Preview'.\nName was 'Title'."),
      std::string::npos);
}

} // namespace script_window_items_test
