// A script-made window's lists, preview, watched containers and widget effects, driven through its
// script interface the way a script's commands reach it: a list's rows carry the script's data
// back when the player picks one (and only then); the material cells count what the watched
// containers hold and follow their changes; effects play at their widget in the screen layer and
// restart only as asked; and a rebuilt window (a change of resolution) gets its rows, selection,
// preview and watches back from the interface's record.
#include "Boltvale/GenericLuaGui.h"
#include "Boltvale/MyPlayer.h"
#include "Boltvale/TimeTexts.h"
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

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kLayout[] = "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard.layout";
constexpr char kCell[] = "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard_MaterialItem.layout";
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
  MyGUI::ListBox* list() const {
    return m_pWindow->getMainPanel()->findWidget("RecipeList")->castType<MyGUI::ListBox>();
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

// A rebuild shuts the window down and builds it anew: the rows, the chosen row, the preview on its
// canvas, the watched container and the cells come back from the record; a cleared list's rows
// and selection do not.
TEST_F(ScriptWindowItemsTest, ARebuiltWindowGetsItsRowsSelectionPreviewAndWatchesBack) {
  Container* pBag = m_containers.createContainer(7, 4, 64);
  ASSERT_NE(pBag, nullptr);
  pBag->setSlot(0, {kWood, 2});
  m_pInterface->addListItem("RecipeList", "Plank", Json::Value(1));
  m_pInterface->addListItem("RecipeList", "Beam", Json::Value(2));
  m_pInterface->addListItem("RecipeList", "Post", Json::Value(3));
  m_pInterface->setSelectedListItem("RecipeList", "Beam");
  makeMaterialGrid(3);
  m_pInterface->setContainer("MaterialGrid", 7);
  m_pInterface->setMeshPreview("Preview", kStone);
  m_pInterface->open();
  m_pInterface->update();
  for (int iPass = 0; iPass < 2; ++iPass) {
    SCOPED_TRACE(iPass == 0 ? "as the commands ran" : "after the rebuild");
    ASSERT_EQ(list()->getItemCount(), 3u);
    EXPECT_EQ(list()->getItemNameAt(2).asUTF8(), "Post");
    EXPECT_EQ(list()->getIndexSelected(), 1u);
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
  m_pInterface->clearList("RecipeList");
  m_pInterface->update();
  EXPECT_EQ(list()->getItemCount(), 0u);
  m_pInterface->release();
  m_pInterface->rebuild();
  EXPECT_EQ(list()->getItemCount(), 0u);
  EXPECT_EQ(list()->getIndexSelected(), MyGUI::ITEM_NONE);
}

// A row the player picks calls the registered script function with the list, the row's item text
// and its data; a row the script selects calls nothing; a list without a registration calls
// nothing either.
TEST_F(ScriptWindowItemsTest, ARowThePlayerPicksCallsTheScriptWithItsItemAndData) {
  Json::Value data;
  data["index"] = 2;
  m_pInterface->addListItem("RecipeList", "Plank", Json::Value());
  m_pInterface->addListItem("RecipeList", "Beam", data);
  m_pInterface->pending().mapListSelection["RecipeList"] = {5, "cl_onChosen"};
  m_pInterface->open();
  m_pInterface->update();
  m_pInterface->setSelectedListItem("RecipeList", "Plank");
  m_pInterface->update();
  EXPECT_EQ(list()->getIndexSelected(), 0u);
  EXPECT_TRUE(m_vecFired.empty()) << "a selection by the script is not the player's choice";
  MyGUI::Widget* pRow = list()->getWidgetByIndex(1);
  ASSERT_NE(pRow, nullptr);
  click(pRow);
  ASSERT_EQ(m_vecFired.size(), 1u);
  EXPECT_EQ(m_vecFired[0].sFunction, "cl_onChosen");
  EXPECT_EQ(m_vecFired[0].iScriptRef, 5);
  EXPECT_NE(m_vecFired[0].sBytes.find("RecipeList"), std::string::npos);
  EXPECT_NE(m_vecFired[0].sBytes.find("Beam"), std::string::npos);
  EXPECT_NE(m_vecFired[0].sBytes.find("{\"index\":2}"), std::string::npos);
  // An item the list does not hold clears the selection; a list that does not exist is reported.
  m_pInterface->setSelectedListItem("RecipeList", "Girder");
  m_pInterface->addListItem("NoList", "Plank", Json::Value());
  m_pInterface->update();
  EXPECT_EQ(list()->getIndexSelected(), MyGUI::ITEM_NONE);
  EXPECT_NE(m_log.all().find("Could not find list 'NoList'."), std::string::npos);
  EXPECT_EQ(m_vecFired.size(), 1u);
}

// What a material cell says the player has is the sum over the containers the window watches; a
// later setContainer replaces the watch, an id no container has counts nothing, and a change in a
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
      {"bag and chest",
       [&] {
         m_pInterface->setContainers("MaterialGrid", {7, 8});
       },
       7},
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
  m_pInterface->setContainers("MaterialGrid", {7, 8});
  m_pInterface->update();
  pChest->setSlot(2, {kWood, 30});
  EXPECT_EQ(quantity(0), formatItemCountText(7, 4)) << "the change waits for the window's update";
  m_pWindow->update(0.016f);
  EXPECT_EQ(quantity(0), formatItemCountText(37, 4));
  // The container a watch names may go: it then counts nothing, and the window goes on.
  m_containers.removeContainer(8);
  m_pWindow->update(0.016f);
  m_pInterface->setContainers("MaterialGrid", {7, 8});
  m_pInterface->update();
  EXPECT_EQ(quantity(0), formatItemCountText(2, 4));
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
