// The craft bot's and the station hub's windows over the shipped layouts, driven by mouse clicks
// injected into the GUI. The craft bot:
// only recipes of known items are listed, each stamped with its list position; the kind tabs
// narrow the list on a worker; the ingredients count what every watched container holds; the
// eight process slots draw the state the script gives them (slot 0 is the last cell) and their
// buttons call back with the slot's number; the badges and the Upgrade button follow the script; a
// finished slot sparkles while the window shows, and Collect and Upgrade each play their burst.
// The station hub binds each bot's tab to the entry that makes it and reports the shown entry. The
// trader counts a price in trade goods against the hideout's stock and any other against the
// player's inventory. The steering bearing's window shows each side's angle and reports its four
// sliders and the On/Off pair.
#include "Boltvale/items/CraftBotGui.h"
#include "Boltvale/items/HideoutGui.h"
#include "Boltvale/items/WrencherStationGui.h"
#include "Boltvale/partguis/InteractableSteeringBearingGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gui/FontLoader.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace craft_bot_window_test {

namespace {

// These ids mean nothing by themselves. What sets them apart is the flags that SetUp registers for
// them: wood and stone collide as boxes, the block also carries the Block flag, the bearing is a
// joint, and the decal has no flags at all.
const Uuid kWood = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");
const Uuid kStone = Uuid::fromString("d4a36b96-036f-5f19-bc66-7124de59cf7d");
const Uuid kBlock = Uuid::fromString("4fb73361-df4a-58ab-a0ea-a64754965521");
const Uuid kBearing = Uuid::fromString("4a1b886b-913e-4aad-b5b6-6e41b0db23a6");
const Uuid kDecal = Uuid::fromString("0d8a6b4e-1b2c-4f50-9a31-66d2f7c1e0a9"); // known, no collision

// Tells the GUI system where the layouts, textures and configuration are. The paths start with
// $GAME_DATA, so SetUp has to register that key before the platform is created.
class GuiFiles : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

// One callback as the window reported it. Grid buttons fill in the index and the entry's JSON;
// plain buttons such as Upgrade, On and Off have neither, and are recorded with index -1 and a
// null value.
struct Press {
  std::string sButton;
  int32_t iIndex;
  Json::Value data;
};

// Builds the text of one recipe in which each ingredient has quantity 2. An empty ingredient list
// gives "ingredientList": []. Whatever is passed as sMore lands directly behind the closing
// bracket, so it has to bring its own leading comma.
std::string recipe(const Uuid& item, const std::vector<Uuid>& vecIngredients, const std::string& sMore = "") {
  std::string s = R"({"itemId": ")" + item.toString() + R"(", "ingredientList": [)";
  for (size_t u = 0; u < vecIngredients.size(); ++u)
    s += (u ? ", " : "") + std::string(R"({"itemId": ")") + vecIngredients[u].toString() +
         R"(", "quantity": 2})";
  return s + "]" + sMore + "}";
}

// Shared fixture: a headless 1280x720 device, a real GUI, a few known shapes and two containers
// around one window of the given type. Member functions of a template are compiled where they are
// used, so a window type needs tick() only if its tests call settleFilter().
template <class Window> class StationWindow : public testing::Test {
protected:
  // The order matters: data key and fonts folder first, then the device, then the GUI on top of
  // it, and the window last, once shapes and containers exist. A failed assert here skips the test
  // body, but gtest still runs TearDown.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // A std::string must not be built from a null pointer, so the test stops here when the
    // variable is not set.
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_gui.setLanguage("English");
    define(kWood, ShapeFlag::BoxCollision);
    define(kStone, ShapeFlag::BoxCollision);
    define(kBlock, ShapeFlag::BoxCollision | ShapeFlag::Block);
    define(kBearing, ShapeFlag::CylinderCollision | ShapeFlag::Joint | ShapeFlag::Bearing);
    // Known to the shape manager but without any flag. This lets a test tell "unknown item" and
    // "known item of no usable kind" apart, which are two separate reasons for dropping a recipe.
    define(kDecal, 0);
    // 40 and 41 are the ids the tests hand to the windows. No container is created with id 999,
    // which the tests use as the unknown one.
    m_pInventory = m_containers.createContainer(40, 20, 256);
    m_pChest = m_containers.createContainer(41, 20, 256);
    m_pWindow->initialize();
    ASSERT_NE(m_pWindow->getMainPanel(), nullptr);
    m_pInterface = std::make_shared<GuiInterface>(
        m_pWindow, [] {}, false);
    // The lambda copies the pointer szButton, not the text. That holds because the names are
    // string literals, which live as long as the program. Trade is not in this list, and the
    // trader test relies on that.
    for (const char* szButton : {"Craft", "Collect", "Repeat"})
      m_pInterface->setGridButtonCallback("", szButton,
                                          [this, szButton](int32_t iIndex, const Json::Value& data) {
                                            m_vecPresses.push_back({szButton, iIndex, data});
                                          });
    m_pInterface->setButtonCallback("Upgrade", [this] { m_vecPresses.push_back({"Upgrade", -1, {}}); });
  }
  // Takes things down in the reverse order of SetUp: the interface that refers to the window, then
  // the window with its widgets, then the GUI that owns the widget system. The fonts folder is
  // static state that would otherwise carry over into the next test.
  void TearDown() override {
    m_pInterface.reset();
    m_pWindow->shutdown();
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  // Creates the shape or overwrites the one already stored under this id, so a test can also call
  // it later to add items of its own.
  void define(const Uuid& uuid, uint32_t uFlags) {
    ShapeDefinition& def = m_shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
    def.m_size = Vec3i(1, 1, 1);
  }
  // Clicks the middle of a widget through MyGUI's input, as a mouse would, so the click reaches
  // whatever widget is on top at that point. That is why the widget must be visible together with
  // its parents, and the window open. A failed assert leaves this helper but not the test that
  // called it.
  void click(MyGUI::Widget* pWidget) {
    ASSERT_NE(pWidget, nullptr);
    ASSERT_TRUE(pWidget->getInheritedVisible()) << pWidget->getName();
    const MyGUI::IntCoord c = pWidget->getAbsoluteCoord();
    MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
    input.injectMouseMove(c.left + c.width / 2, c.top + c.height / 2, 0);
    input.injectMousePress(c.left + c.width / 2, c.top + c.height / 2, MyGUI::MouseButton::Left);
    input.injectMouseRelease(c.left + c.width / 2, c.top + c.height / 2, MyGUI::MouseButton::Left);
  }
  // Gives null for a missing box or an index past the end instead of reading out of range. click()
  // reports that null as a failure, and caption() turns it into "(none)".
  static MyGUI::Widget* cell(MyGUI::ItemBox* pBox, size_t uIndex) {
    return pBox != nullptr && uIndex < pBox->getItemCount() ? pBox->getWidgetByIndex(uIndex) : nullptr;
  }
  // Returns "(none)" when the cell or the text widget is missing, which keeps that case apart from
  // a caption that is present but empty. castType(false) yields null on a widget of another type
  // rather than throwing. Colour tags stay in the returned text.
  static std::string caption(MyGUI::Widget* pCell, const char* szName) {
    MyGUI::Widget* p = pCell != nullptr ? pCell->findWidget(szName) : nullptr;
    auto* pText = p != nullptr ? p->castType<MyGUI::TextBox>(false) : nullptr;
    return pText != nullptr ? pText->getCaption().asUTF8() : std::string("(none)");
  }
  // Takes the parents into account, so nothing counts as shown while the window is closed. A name
  // that is not found gives false, just like a hidden widget.
  static bool shown(MyGUI::Widget* pCell, const char* szName) {
    MyGUI::Widget* p = pCell != nullptr ? pCell->findWidget(szName) : nullptr;
    return p != nullptr && p->getInheritedVisible();
  }
  // The counter gives each call a new file name, so several recipe files can be loaded in one
  // test. The stream is a temporary that is closed at the end of its statement, so the text is on
  // disk before the path is returned.
  std::string writeRecipes(const std::string& sText) {
    const std::string sPath = (m_files / ("recipes" + std::to_string(++m_iFiles) + ".json")).string();
    std::ofstream(sPath) << sText;
    return sPath;
  }
  // Ticks the window until its filter result reached the grid (or a second went by).
  void settleFilter() {
    // All 200 rounds run, so a call takes at least one second of real time, while the window sees
    // 5 seconds of ticks and 3.2 seconds of frames. The sleep gives the worker thread time to
    // finish between the rounds.
    for (int i = 0; i < 200; ++i) {
      m_pWindow->tick(0.025f);
      m_pWindow->update(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Reads the item ids from the data attached to the grid's cells, in display order, so it checks
  // what the grid holds rather than the window's own recipe list. A null box gives an empty list.
  std::vector<std::string> listed(MyGUI::ItemBox* pBox) {
    std::vector<std::string> vec;
    for (size_t u = 0; pBox != nullptr && u < pBox->getItemCount(); ++u)
      vec.push_back((*pBox->getItemDataAt<Json::Value>(u))["itemId"].asString());
    return vec;
  }

  // Members are destroyed from the last to the first, so the interface and the window go before
  // the containers, shapes, effects, GUI and device they work with. For the same reason m_guiFiles
  // stands before m_gui, which takes its address when it is constructed.
  TempDir m_fonts, m_files;
  int m_iFiles = 0;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  GuiFiles m_guiFiles;
  GuiSystemManager m_gui{&m_guiFiles, true};
  ShapeManager m_shapes;
  ContainerManager2 m_containers;
  EffectManager m_effects;
  MyPlayer m_player{1};
  Container* m_pInventory = nullptr;
  Container* m_pChest = nullptr;
  std::shared_ptr<Window> m_pWindow = std::make_shared<Window>();
  std::shared_ptr<GuiInterface> m_pInterface;
  std::vector<Press> m_vecPresses;
};

// These plain classes give TEST_F a fixture name for each window. As they are not templates
// themselves, the test bodies can use the inherited members without writing this-> in front.
class CraftBotWindow : public StationWindow<CraftBotGui> {};
class StationHubWindow : public StationWindow<WrencherStationGui> {};
class TraderWindow : public StationWindow<HideoutGui> {};
class SteeringBearingWindow : public StationWindow<InteractableSteeringBearingGui> {};

TEST_F(CraftBotWindow, OnlyRecipesOfKnownItemsAreListedEachWithItsPositionAndTheTabsNarrowThem) {
  CraftBotGui& window = *m_pWindow;
  const Uuid kUnknown = Uuid::fromString("11111111-2222-4333-8444-555555555555");
  // Object members come in key order: "a" (the bearing) before "b" (the block).
  window.addGridItemsFromFile("RecipeGrid",
                              writeRecipes("{\"b\": " + recipe(kBlock, {kStone}) +
                                           ", \"a\": " + recipe(kBearing, {kWood, kStone}) + "}"),
                              Json::Value());
  // Dropped: an unknown ingredient, an item without a collision or joint kind, a malformed uuid.
  Json::Value locked;
  // This value is merged into each recipe of the second file. Of that file's four entries only the
  // last survives, so exactly one listed recipe ends up locked.
  locked["locked"] = true;
  window.addGridItemsFromFile("RecipeGrid",
                              writeRecipes("[" + recipe(kBlock, {kUnknown}) + ", " + recipe(kDecal, {}) +
                                           R"(, {"itemId": "not-a-uuid"}, )" + recipe(kBlock, {kWood}) + "]"),
                              locked);
  // The grid name decides whether a file counts: this valid recipe is addressed to another grid
  // and must not raise the count above 3, which is two from the first file and one from the
  // second.
  window.addGridItemsFromFile("OtherGrid", writeRecipes("[" + recipe(kBlock, {}) + "]"), Json::Value());
  ASSERT_EQ(window.getRecipeCount(), 3u);
  // Positions run on across files: 0 is the bearing, 1 the block of the first file, 2 the locked
  // block of the second.
  const std::vector<std::string> all = {kBearing.toString(), kBlock.toString(), kBlock.toString()};
  EXPECT_EQ(listed(window.getRecipeGrid()), all);
  for (size_t u = 0; u < 3; ++u)
    EXPECT_EQ(window.getRecipe(u)["index"].asUInt(), u);
  EXPECT_TRUE(window.getRecipe(2)["locked"].asBool()) << "the extra data lies over the file's recipes";
  EXPECT_FALSE(window.getRecipe(1).isMember("locked"));

  ASSERT_TRUE(window.open());
  EXPECT_EQ(window.getVisibleRecipeGrid(), window.getRecipeGrid());
  // "tool" then "block" before either finished: only the block recipes show.
  click(window.getTab("tool"));
  // No settling between the two clicks, so the second filter is requested while the first may
  // still be on the worker. A late "tool" result must not replace the "block" one.
  click(window.getTab("block"));
  settleFilter();
  ASSERT_EQ(window.getVisibleRecipeGrid(), window.getSearchResultGrid());
  // Both block recipes pass the filter, the locked one included. The bearing is a joint and drops
  // out.
  EXPECT_EQ(listed(window.getSearchResultGrid()), std::vector<std::string>(2, kBlock.toString()));
  // Craft from the filtered grid names the recipe's place in the full list.
  click(cell(window.getSearchResultGrid(), 0));
  click(window.getCraftButton());
  ASSERT_EQ(m_vecPresses.size(), 1u);
  EXPECT_EQ(m_vecPresses[0].sButton, "Craft");
  // Cell 0 of the filtered grid holds the recipe whose full-list position is 1. A script that got
  // the cell number 0 would craft the bearing instead.
  EXPECT_EQ(m_vecPresses[0].iIndex, 1);
  click(window.getTab("consumable"));
  settleFilter();
  EXPECT_TRUE(listed(window.getSearchResultGrid()).empty()) << "no recipe makes a consumable";
  click(window.getTab("All"));
  settleFilter();
  EXPECT_EQ(window.getVisibleRecipeGrid(), window.getRecipeGrid());
  EXPECT_EQ(listed(window.getRecipeGrid()), all);

  // A locked recipe shows no details; the window reopens on the recipe shown before.
  click(cell(window.getRecipeGrid(), 0));
  EXPECT_TRUE(window.getSidePanel()->getVisible());
  click(cell(window.getRecipeGrid(), 2));
  EXPECT_FALSE(window.getSidePanel()->getVisible());
  window.close();
  ASSERT_TRUE(window.open());
  // The locked recipe 2 was clicked last, but it was not shown, so it does not replace recipe 0 as
  // the one to come back to.
  EXPECT_EQ(window.getSelectedRecipe(), 0u);
  EXPECT_TRUE(window.getSidePanel()->getVisible());

  // A window built again lists the same recipes.
  window.shutdown();
  // The recipes belong to the window object and not to its widgets, so they outlive the widgets
  // and no file has to be loaded again.
  window.initialize();
  EXPECT_EQ(listed(window.getRecipeGrid()), all);
}

TEST_F(CraftBotWindow, IngredientsCountEveryWatchedContainerAndFollowTheirChanges) {
  CraftBotGui& window = *m_pWindow;
  window.addGridItemsFromFile("RecipeGrid", writeRecipes("[" + recipe(kBearing, {kWood, kStone}) + "]"),
                              Json::Value());
  m_pInventory->setSlot(0, ContainerSlot{kWood, 3});
  m_pChest->setSlot(5, ContainerSlot{kWood, 4});
  // The counts add up over the containers 40 and 41. The wood is split on purpose, 3 in the
  // inventory and 4 in the chest, so neither container alone gives the expected 7.
  window.setContainers("", {40, 41, 999});
  EXPECT_EQ(window.getWatchedContainers(), (std::vector<int32_t>{40, 41})) << "an unknown id is dropped";
  ASSERT_TRUE(window.open());
  ASSERT_EQ(window.getMaterialGrid()->getItemCount(), 2u);
  // MyGUI reads #RRGGBB inside a caption as a change of text colour. This one is "7" in cff42b
  // followed by "/2" in 9f9e9e; the next one has "0" in f42b2b because 0 stones do not cover the 2
  // needed.
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 0), "Quantity"), "#cff42b7#9f9e9e/2");
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 1), "Quantity"), "#f42b2b0#9f9e9e/2");
  m_pChest->setSlot(6, ContainerSlot{kStone, 2});
  // A changed container reaches the captions through the window's frame update, so the check has
  // to come after it.
  window.update(0.016f);
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 1), "Quantity"), "#cff42b2#9f9e9e/2");
  // The recipe text has no craft time, so this is the time the panel shows in that case.
  EXPECT_EQ(caption(window.getSidePanel(), "Time"), "00:03");
}

TEST_F(CraftBotWindow, ProcessSlotsDrawTheScriptsStateFromTheLastCellAndCallBackWithTheirSlot) {
  CraftBotGui& window = *m_pWindow;
  ASSERT_TRUE(window.open());
  ASSERT_EQ(window.getProcessGrid()->getItemCount(), CraftBotGui::kMaxProcesses);
  // One row for each state a slot can be drawn in; "%" is replaced by the block's id. A missing
  // "locked" counts as locked, remaining ticks without an item draw nothing, and zero or fewer
  // ticks with an item mean finished. Time runs at 40 ticks a second: 400 ticks read 00:10 and 80
  // read 00:02.
  const struct {
    const char* szSlot; // the slot's value
    bool bLock, bPanel, bCollect, bIcon;
    const char* szTime; // the Time text while crafting
    // The bar fills up as the remaining ticks go down: with a craft time of 200 and 80 left it
    // stands at 200 - 80 = 120. Without a craft time the range is 12000, so 400 left gives 11600.
    size_t uRange, uProgress;
  } rows[] = {
      {R"({})", true, false, false, false, nullptr, 0, 0},
      {R"({"locked": true, "unlockLevel": 3})", true, false, false, false, nullptr, 0, 0},
      {R"({"locked": false})", false, false, false, false, nullptr, 0, 0},
      {R"({"locked": false, "remainingTicks": 400})", false, false, false, false, nullptr, 0, 0},
      {R"({"locked": false, "itemId": "%", "remainingTicks": 400})", false, true, false, false, "00:10",
       12000, 11600},
      {R"({"locked": false, "itemId": "%", "remainingTicks": 80, "craftTime": 200})", false, true, false,
       false, "00:02", 200, 120},
      {R"({"locked": false, "itemId": "%", "remainingTicks": 0})", false, false, true, false, nullptr, 0, 0},
      {R"({"itemId": "%", "remainingTicks": -5})", true, false, true, false, nullptr, 0, 0},
  };
  // The rows all write to slot 0 one after another, so each also checks that nothing of the row
  // before stays visible. The last row leaves the slot locked and finished, and the badge counts
  // further down depend on that.
  for (const auto& row : rows) {
    std::string sText = row.szSlot;
    if (const size_t u = sText.find('%'); u != std::string::npos) sText.replace(u, 1, kBlock.toString());
    Json::Value slot;
    std::string sErrors;
    ASSERT_TRUE(parseJsonText(sText, slot, sErrors)) << sText << sErrors;
    window.setGridItem("ProcessGrid", 0, slot);
    MyGUI::Widget* pCell = cell(window.getProcessGrid(), CraftBotGui::kMaxProcesses - 1);
    ASSERT_EQ(pCell, window.getProcessCell(0)) << "slot 0 is the last cell";
    EXPECT_EQ(shown(pCell, "Lock"), row.bLock) << sText;
    EXPECT_EQ(shown(pCell, "ProcessPanel"), row.bPanel) << sText;
    EXPECT_EQ(shown(pCell, "Collect"), row.bCollect) << sText;
    EXPECT_FALSE(shown(pCell, "Repeat")) << "no pipe connection shows: " << sText;
    if (row.szTime != nullptr) {
      EXPECT_EQ(caption(pCell, "Time"), row.szTime) << sText;
      auto* pBar = pCell->findWidget("Progress")->castType<MyGUI::ProgressBar>();
      EXPECT_EQ(pBar->getProgressRange(), row.uRange) << sText;
      EXPECT_EQ(pBar->getProgressPosition(), row.uProgress) << sText;
    }
  }
  // Cell 0 is the highest slot, which no row has touched.
  EXPECT_EQ(caption(cell(window.getProcessGrid(), 0), "UnlockLevel"), "Level 0") << "a null slot";

  // Slot 0 finished (last row, locked), slot 3 unlocked and empty, slot 5 finished and unlocked.
  window.setGridItem("ProcessGrid", 3, Json::Value(Json::objectValue));
  Json::Value open;
  open["locked"] = false;
  window.setGridItem("ProcessGrid", 3, open);
  Json::Value done;
  // No remaining ticks are given here. With an item set, that counts as finished too.
  done["locked"] = false;
  done["itemId"] = kBlock.toString();
  window.setGridItem("ProcessGrid", 5, done);
  // 8 and -1 lie just outside the slots 0 to 7 and must be ignored. If either were stored or
  // counted, the badges below would read more than 2.
  window.setGridItem("ProcessGrid", 8, done);
  window.setGridItem("ProcessGrid", -1, done);
  // Slots 3 and 5 are unlocked; slot 0 is not. Finished are slots 0 and 5, since a locked slot
  // still counts as completed.
  EXPECT_EQ(caption(window.getUnlockedBadge(), "Count"), "2");
  EXPECT_EQ(caption(window.getCompletedBadge(), "Count"), "2");
  EXPECT_TRUE(window.getUnlockedBadge()->getVisible());
  click(window.getProcessCell(5)->findWidget("Collect"));
  ASSERT_EQ(m_vecPresses.size(), 1u);
  EXPECT_EQ(m_vecPresses[0].sButton, "Collect");
  EXPECT_EQ(m_vecPresses[0].iIndex, 5);
  // The callback hands back the slot's JSON just as the script set it, with no defaults filled in.
  EXPECT_EQ(m_vecPresses[0].data, done);

  // The upgrade: its cost against what the player has.
  window.setData("Upgrade", Json::Value());
  EXPECT_EQ(caption(window.getUpgradeButton(), "UpgradeCost"), "#cff42b0#9f9e9e/0");
  EXPECT_TRUE(window.getUpgradeButton()->getEnabled());
  Json::Value cost;
  cost["cost"] = 5;
  cost["available"] = 3;
  window.setData("Upgrade", cost);
  EXPECT_EQ(caption(window.getUpgradeButton(), "UpgradeCost"), "#f42b2b3#9f9e9e/5");
  EXPECT_FALSE(window.getUpgradeButton()->getEnabled());
  // The button is disabled at this point, so if the other name were taken for the upgrade, 500
  // against 5 would enable it and be noticed.
  cost["available"] = 500;
  window.setData("Other", cost);
  EXPECT_FALSE(window.getUpgradeButton()->getEnabled()) << "other names change nothing";
  // Having exactly the cost is enough: 5 of 5 enables the button.
  cost["available"] = 5;
  window.setData("Upgrade", cost);
  ASSERT_TRUE(window.getUpgradeButton()->getEnabled());
  click(window.getUpgradeButton());
  ASSERT_EQ(m_vecPresses.size(), 2u);
  EXPECT_EQ(m_vecPresses[1].sButton, "Upgrade");

  // Built again, every slot is locked until the script sets it.
  window.shutdown();
  window.initialize();
  ASSERT_TRUE(window.open());
  EXPECT_TRUE(shown(window.getProcessCell(5), "Lock"));
  EXPECT_FALSE(window.getCompletedBadge()->getVisible());
}

TEST_F(CraftBotWindow, AFinishedSlotSparklesWhileTheWindowShowsAndCollectAndUpgradePlayTheirBursts) {
  CraftBotGui& window = *m_pWindow;
  for (const char* szEffect : {"Gui - CraftingDone", "Gui - CraftingDoneCollectButton", "Gui - Upgrade"})
    m_effects.addDefinition(szEffect, 8);
  // Each effect is defined with 8 instances, so the number missing from the 8 is the number taken:
  // 7 remaining reads as one play.
  const auto plays = [&](const char* szEffect) {
    return 8u - m_effects.getRemainingInstances(EffectManager::hashName(szEffect));
  };
  Json::Value slot;
  slot["locked"] = false;
  slot["itemId"] = kBlock.toString();
  slot["remainingTicks"] = 0;
  // The slot is already finished here, but the window is closed. It is set again after open(), and
  // the effect is looked up after that second call.
  window.setGridItem("ProcessGrid", 2, slot);
  EXPECT_FALSE(window.getSlotEffect(2)) << "nothing sparkles behind a closed window";

  ASSERT_TRUE(window.open());
  window.setGridItem("ProcessGrid", 2, slot);
  // The test keeps its own shared pointer, so it can still ask the effect whether it plays after
  // the window has stopped it or closed.
  const std::shared_ptr<Effect> pEffect = window.getSlotEffect(2);
  ASSERT_TRUE(pEffect);
  EXPECT_TRUE(pEffect->isPlaying());
  EXPECT_EQ(pEffect->getLayer(), 3u) << "a screen effect";
  EXPECT_EQ(pEffect->getWorldId(), EffectManager::kNoWorld);
  // The effect must sit on the slot's own cell, so the expected place is computed from the cell's
  // absolute rectangle with the helper for widget effects.
  const MyGUI::IntCoord c = window.getProcessCell(2)->getAbsoluteCoord();
  const Vec3 at = GuiHelpersCommon::getWidgetEffectPosition(c.left, c.top, c.width, c.height);
  EXPECT_NEAR(pEffect->getPosition().x, at.x, 1e-5f);
  EXPECT_NEAR(pEffect->getPosition().y, at.y, 1e-5f);
  window.setGridItem("ProcessGrid", 2, slot);
  EXPECT_EQ(pEffect->getStartCount(), 1u) << "drawn again while it plays, it is not restarted";
  EXPECT_FALSE(window.getSlotEffect(3)) << "only the finished slot";

  slot["remainingTicks"] = 400;
  window.setGridItem("ProcessGrid", 2, slot);
  EXPECT_FALSE(pEffect->isPlaying()) << "crafting again";
  // Finishing a second time restarts the same effect object, which takes the start count from 1 to
  // 2. A new object for each finish would fail the pointer comparison.
  slot["remainingTicks"] = 0;
  window.setGridItem("ProcessGrid", 2, slot);
  EXPECT_TRUE(pEffect->isPlaying());
  EXPECT_EQ(window.getSlotEffect(2), pEffect) << "the slot keeps its effect";
  EXPECT_EQ(pEffect->getStartCount(), 2u);

  click(window.getProcessCell(2)->findWidget("Collect"));
  ASSERT_EQ(m_vecPresses.size(), 1u);
  EXPECT_EQ(plays("Gui - CraftingDoneCollectButton"), 1u);
  EXPECT_EQ(plays("Gui - Upgrade"), 0u);
  // Without cost data that the player can meet, the button might not take a click; null makes the
  // upgrade free.
  window.setData("Upgrade", Json::Value());
  click(window.getUpgradeButton());
  EXPECT_EQ(plays("Gui - Upgrade"), 1u);
  ASSERT_EQ(m_vecPresses.size(), 2u);

  // The remaining ticks are still 0, so the item id alone turns the slot from finished to empty
  // here.
  slot["itemId"] = Uuid().toString();
  window.setGridItem("ProcessGrid", 2, slot);
  EXPECT_FALSE(pEffect->isPlaying()) << "an empty slot";
  slot["itemId"] = kBlock.toString();
  window.setGridItem("ProcessGrid", 2, slot);
  ASSERT_TRUE(pEffect->isPlaying());
  window.close();
  EXPECT_FALSE(pEffect->isPlaying()) << "closing stops it";
}

TEST_F(StationHubWindow, EachBotsTabShowsTheEntryThatMakesItAndCraftReportsThatEntry) {
  WrencherStationGui& window = *m_pWindow;
  const std::string kCraftBot = WrencherStationGui::kBotItems[0],
                    kDressBot = WrencherStationGui::kBotItems[3];
  // The same shape of text as recipe(), but with 4 wood as the fixed price. The extra members
  // again need their leading comma.
  auto entry = [](const std::string& sItem, const std::string& sMore) {
    return R"({"itemId": ")" + sItem + R"(", "ingredientList": [{"itemId": ")" + kWood.toString() +
           R"(", "quantity": 4}])" + sMore + "}";
  };
  std::string sUpper = kDressBot;
  for (char& c : sUpper)
    c = char(std::toupper(c));
  // A bot uuid in upper case binds no tab; a later file's entry for a bot takes its tab.
  window.addGridItemsFromFile(
      "", writeRecipes("[" + entry(kCraftBot, ", \"quantity\": 3") + ", " + entry(sUpper, "") + "]"),
      Json::Value());
  window.addGridItemsFromFile("", writeRecipes("[" + entry(kDressBot, ", \"locked\": true") + "]"),
                              Json::Value());
  // The entry with the upper case id is still counted, although no tab leads to it. That puts the
  // dress bot's second entry at index 2, and this is the index its tab reports.
  ASSERT_EQ(window.getEntryCount(), 3u);
  EXPECT_EQ(window.getBoundEntry(0), 0);
  EXPECT_EQ(window.getBoundEntry(1), -1) << "no entry makes a cook bot";
  EXPECT_EQ(window.getBoundEntry(3), 2);
  m_pInventory->setSlot(2, ContainerSlot{kWood, 6});
  window.setContainer("", 40);
  // An unknown id leaves the container set before in place: the wood shown below still comes from
  // container 40.
  window.setContainer("", 999);

  ASSERT_TRUE(window.open());
  EXPECT_TRUE(window.getBotButton(0)->getStateSelected()) << "the craft bot's tab at first";
  ASSERT_TRUE(window.getSidePanel()->getVisible());
  ASSERT_EQ(window.getMaterialGrid()->getItemCount(), 1u);
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 0), "Quantity"), "#cff42b6#9f9e9e/4");
  // 2 wood do not cover the price of 4, yet the click on Craft below is still reported. Deciding
  // whether the craft can be paid is left to whoever receives the callback.
  m_pInventory->setSlot(2, ContainerSlot{kWood, 2});
  window.update(0.016f);
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 0), "Quantity"), "#f42b2b2#9f9e9e/4");
  click(window.getCraftButton());
  ASSERT_EQ(m_vecPresses.size(), 1u);
  EXPECT_EQ(m_vecPresses[0].sButton, "Craft");
  EXPECT_EQ(m_vecPresses[0].iIndex, 0);
  EXPECT_EQ(m_vecPresses[0].data["quantity"].asInt(), 3);

  click(window.getBotButton(3));
  EXPECT_FALSE(window.getSidePanel()->getVisible()) << "the dress bot's entry is locked";
  // A tab without an entry can still be selected. It takes the mark from the tab before it and
  // hides the side panel, and this choice is what survives closing and reopening.
  click(window.getBotButton(1));
  EXPECT_FALSE(window.getSidePanel()->getVisible()) << "no entry for the cook bot";
  EXPECT_TRUE(window.getBotButton(1)->getStateSelected());
  EXPECT_FALSE(window.getBotButton(0)->getStateSelected());
  window.close();
  ASSERT_TRUE(window.open());
  EXPECT_TRUE(window.getBotButton(1)->getStateSelected()) << "the tab chosen last stays";

  // Cleared, the tabs keep their indices but show nothing and craft nothing.
  window.clearGrid("");
  click(window.getBotButton(0));
  EXPECT_FALSE(window.getSidePanel()->getVisible());
  EXPECT_EQ(m_vecPresses.size(), 1u);
}

TEST_F(TraderWindow, APriceInTradeGoodsCountsTheHideoutsStockAndOtherItemsThePlayersInventory) {
  HideoutGui& window = *m_pWindow;
  const Uuid kCarrot = Uuid::fromString(HideoutGui::kGoods[7]);
  // Two trades: five blocks for 4 carrots, 2 wood and a stone without a quantity; then wood with
  // neither a quantity nor a price. The file is loaded twice, the second time with quantity 3 laid
  // over both trades, which makes four.
  const std::string sTrades = R"([{"itemId": ")" + kBlock.toString() +
                              R"(", "quantity": 5, "ingredientList": [{"itemId": ")" + kCarrot.toString() +
                              R"(", "quantity": 4}, {"itemId": ")" + kWood.toString() +
                              R"(", "quantity": 2}, {"itemId": ")" + kStone.toString() +
                              R"("}]}, {"itemId": ")" + kWood.toString() + R"("}])";
  window.addGridItemsFromFile("TradeGrid", writeRecipes(sTrades), Json::Value());
  Json::Value three;
  three["quantity"] = 3;
  window.addGridItemsFromFile("TradeGrid", writeRecipes(sTrades), three);
  // Clearing a grid of another name must leave the trades alone.
  window.clearGrid("OtherGrid");
  ASSERT_EQ(window.getTradeCount(), 4u);
  EXPECT_EQ(window.getTrade(0)["quantity"].asInt(), 5);
  EXPECT_FALSE(window.getTrade(1).isMember("quantity"));
  EXPECT_EQ(window.getTrade(2)["quantity"].asInt(), 3) << "the extra data lies over the second file's trades";
  EXPECT_EQ(window.getTrade(3)["quantity"].asInt(), 3);

  // The chest stands for the hideout's stock.
  m_pChest->setSlot(0, ContainerSlot{kCarrot, 3});
  // The 50 carrots are there to mislead: the price must show the 3 in the hideout's container, not
  // 50 and not the sum of 53.
  m_pInventory->setSlot(0, ContainerSlot{kCarrot, 50});
  // A stock this large is drawn as "*" instead of its number, still in the colour for "enough".
  m_pInventory->setSlot(1, ContainerSlot{kWood, 1500});
  window.setContainer("Hideout", 41);
  window.setContainer("Inventory", 40);
  window.setContainer("Stock", 999);
  EXPECT_EQ(caption(window.getMainPanel(), "CarrotCount"), "3");
  EXPECT_EQ(caption(window.getMainPanel(), "TomatoCount"), "0");
  ASSERT_TRUE(window.open());
  EXPECT_TRUE(window.getSidePanel()->getVisible()) << "opening shows the first trade";
  EXPECT_EQ(caption(cell(window.getTradeGrid(), 0), "ItemCount"), "5");
  EXPECT_EQ(caption(cell(window.getTradeGrid(), 1), "ItemCount"), "") << "one shows no count";

  click(cell(window.getTradeGrid(), 0));
  ASSERT_TRUE(window.getSidePanel()->getVisible());
  EXPECT_EQ(caption(window.getSidePanel(), "ReceiveQuantity"), "#888888X #FFFFFF5");
  ASSERT_EQ(window.getMaterialGrid()->getItemCount(), 3u);
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 0), "Quantity"), "#f42b2b3#9f9e9e/4")
      << "the hideout's carrots";
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 1), "Quantity"), "#cff42b*#9f9e9e/2")
      << "the player's wood";
  // A price without a quantity counts as 0 needed, and no stone in the inventory covers that.
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 2), "Quantity"), "#cff42b0#9f9e9e/0")
      << "no quantity needs none";
  // The stock changes: the counts follow at the next frame.
  m_pChest->setSlot(1, ContainerSlot{kCarrot, 2});
  window.update(0.016f);
  EXPECT_EQ(caption(window.getMainPanel(), "CarrotCount"), "5");
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 0), "Quantity"), "#cff42b5#9f9e9e/4");

  click(window.getTradeButton());
  ASSERT_EQ(m_vecPresses.size(), 0u) << "no Trade callback was set";
  m_pInterface->setGridButtonCallback("", "Trade", [this](int32_t iIndex, const Json::Value& data) {
    m_vecPresses.push_back({"Trade", iIndex, data});
  });
  click(cell(window.getTradeGrid(), 1));
  // A missing quantity means one. The panel spells that out, while the grid cell leaves its count
  // blank.
  EXPECT_EQ(caption(window.getSidePanel(), "ReceiveQuantity"), "#888888X #FFFFFF1");
  EXPECT_EQ(window.getMaterialGrid()->getItemCount(), 0u);
  click(window.getTradeButton());
  ASSERT_EQ(m_vecPresses.size(), 1u);
  EXPECT_EQ(m_vecPresses[0].iIndex, 1);
  EXPECT_EQ(m_vecPresses[0].data, window.getTrade(1));

  window.close();
  ASSERT_TRUE(window.open());
  EXPECT_EQ(window.getSelectedTrade(), 1u) << "the trade shown before shows again";
  EXPECT_TRUE(window.getSidePanel()->getVisible());
  window.clearGrid("TradeGrid");
  EXPECT_EQ(window.getTradeCount(), 0u);
  // Clearing also forgets the remembered trade 1, so the selection does not point past the end of
  // an empty list.
  EXPECT_EQ(window.getSelectedTrade(), 0u);
}

// The item shown turns at 20 degrees a second while the side panel shows it, from the front again
// for each entry chosen, and stands still while the panel is hidden.
template <class Window>
void expectTurningPreview(Window& window, const std::function<void(size_t)>& choose, const Uuid& first,
                          const Uuid& second) {
  choose(0);
  ASSERT_TRUE(window.getSidePanel()->getVisible());
  EXPECT_EQ(window.getItemPreview().getItem(), first);
  EXPECT_EQ(window.getItemPreview().m_fAngle, 0.0f);
  window.update(0.5f);
  // A copy is needed here, because the next update changes the preview's model and the two are
  // compared afterwards.
  const Mat4 turned = window.getItemPreview().getModel();
  window.update(0.5f);
  // Two updates of 0.5 s make one full second, so the angle equals the speed per second, 20
  // degrees.
  EXPECT_FLOAT_EQ(window.getItemPreview().m_fAngle, ItemPreview::kTurnSpeed);
  EXPECT_NE(window.getItemPreview().getModel(), turned) << "the model turned between the frames";
  choose(1);
  EXPECT_EQ(window.getItemPreview().getItem(), second);
  EXPECT_EQ(window.getItemPreview().m_fAngle, 0.0f) << "a new entry starts from the front";
  // The panel is hidden directly rather than through a selection, so the angle of 0 that follows
  // can only come from the update leaving it alone.
  window.getSidePanel()->setVisible(false);
  window.update(0.5f);
  EXPECT_EQ(window.getItemPreview().m_fAngle, 0.0f) << "hidden, it stands still";
}

TEST_F(StationHubWindow, TheShownEntrysItemTurnsInThePreview) {
  WrencherStationGui& window = *m_pWindow;
  window.addGridItemsFromFile(
      "",
      writeRecipes("[" + recipe(Uuid::fromString(WrencherStationGui::kBotItems[0]), {kWood}) + ", " +
                   recipe(Uuid::fromString(WrencherStationGui::kBotItems[1]), {}) + "]"),
      Json::Value());
  // The hub accepts entries for items the shape manager does not know, as the test before shows
  // with bots that are not defined. The shapes can therefore follow after the file, here before
  // the window opens.
  define(Uuid::fromString(WrencherStationGui::kBotItems[0]), ShapeFlag::BoxCollision | ShapeFlag::Block);
  define(Uuid::fromString(WrencherStationGui::kBotItems[1]), ShapeFlag::BoxCollision | ShapeFlag::Block);
  ASSERT_TRUE(window.open());
  expectTurningPreview(
      window, [&](size_t uBot) { click(window.getBotButton(uBot)); },
      Uuid::fromString(WrencherStationGui::kBotItems[0]), Uuid::fromString(WrencherStationGui::kBotItems[1]));
}

TEST_F(TraderWindow, TheSelectedTradesItemTurnsInThePreview) {
  HideoutGui& window = *m_pWindow;
  window.addGridItemsFromFile("TradeGrid",
                              writeRecipes("[" + recipe(kBlock, {kWood}) + ", " + recipe(kWood, {}) + "]"),
                              Json::Value());
  ASSERT_TRUE(window.open());
  expectTurningPreview(
      window, [&](size_t uTrade) { click(cell(window.getTradeGrid(), uTrade)); }, kBlock, kWood);
}

TEST_F(SteeringBearingWindow, AnglesShowTheirDegreesAndPictureAndEveryControlReachesTheScript) {
  InteractableSteeringBearingGui& window = *m_pWindow;
  // The callbacks hold this local by reference and stay registered until TearDown drops the
  // interface, so no slider may report once the test body has ended.
  std::vector<std::pair<std::string, int32_t>> vecSlides;
  for (const char* szSlider : InteractableSteeringBearingGui::kSliders)
    m_pInterface->setSliderCallback(
        szSlider, [&vecSlides, szSlider](int32_t iPosition) { vecSlides.emplace_back(szSlider, iPosition); });
  for (const char* szButton : {"On", "Off"})
    m_pInterface->setButtonCallback(szButton, [this, szButton] {
      m_vecPresses.push_back({szButton, -1, {}});
    });
  // A range counts positions: 180 allows 0 to 179. The call for "Other" names no slider of this
  // window and has to pass without effect.
  window.setSliderRange("LeftAngle", 180);
  window.setSliderRange("RightAngle", 90);
  window.setSliderRange("LeftSpeed", 10);
  window.setSliderRange("Other", 5);
  EXPECT_EQ(window.getSlider("RightAngle")->getRange(), 90u);
  EXPECT_EQ(window.getSlider("RightAngle")->getRangeLimit(), 90u);
  window.setSliderRangeLimit("RightAngle", 20);
  EXPECT_EQ(window.getSlider("RightAngle")->getRangeLimit(), 90u) << "the window keeps its limit";

  // The angle is the position plus one, held between 1 and 180: position 200 is taken as 179 and
  // -3 as 0. A picture covers three degrees, position / 3 + 1 in whole numbers, so position 4
  // gives picture 2 and 179 gives 60.
  const struct {
    int32_t iPosition;
    const char* szText;
    const char* szPicture;
  } angles[] = {{0, "1\u00b0", "1"},      {1, "2\u00b0", "1"},      {4, "5\u00b0", "2"},
                {179, "180\u00b0", "60"}, {200, "180\u00b0", "60"}, {-3, "1\u00b0", "1"}};
  for (const auto& a : angles) {
    window.setSliderPosition("LeftAngle", a.iPosition);
    EXPECT_EQ(window.getAngleText(true)->getCaption().asUTF8(), a.szText) << a.iPosition;
    EXPECT_EQ(window.getPicture(true), a.szPicture) << a.iPosition;
  }
  EXPECT_EQ(InteractableSteeringBearingGui::anglePicture(200), 60);
  EXPECT_TRUE(vecSlides.empty()) << "the script's own settings call nothing back";

  // On and Off are one switch: clearing On selects Off. The third row leaves Off selected, so the
  // last one shows that an unknown name clears both buttons.
  const struct {
    const char* szName;
    bool bState, bOn, bOff;
  } states[] = {{"On", true, true, false},
                {"Off", true, false, true},
                {"On", false, false, true},
                {"Other", true, false, false}};
  for (const auto& st : states) {
    window.setButtonState(st.szName, st.bState);
    EXPECT_EQ(window.getPowerButton(0)->getStateSelected(), st.bOn) << st.szName << st.bState;
    EXPECT_EQ(window.getPowerButton(1)->getStateSelected(), st.bOff) << st.szName << st.bState;
  }
  ASSERT_TRUE(window.open());
  window.setButtonState("On", true);
  click(window.getPowerButton(0));
  EXPECT_TRUE(m_vecPresses.empty()) << "the selected button sends nothing";
  // The window moves the selection itself when the button is clicked, without waiting for the
  // script to confirm it.
  click(window.getPowerButton(1));
  ASSERT_EQ(m_vecPresses.size(), 1u);
  EXPECT_EQ(m_vecPresses[0].sButton, "Off");
  EXPECT_TRUE(window.getPowerButton(1)->getStateSelected());

  // The left sliders run from the right end: a drag far to the left is the last position.
  window.setSliderPosition("LeftAngle", 0);
  window.setSliderPosition("LeftSpeed", 0);
  window.setSliderPosition("RightAngle", 0);
  ASSERT_TRUE(vecSlides.empty());
  const std::string sBefore = window.getAngleText(true)->getCaption().asUTF8();
  // Takes the handle at its middle and moves it sideways at the same height through the slider's
  // own calls, not through injected input. 4000 pixels are far more than the 1280 of the screen,
  // so the handle has to stop at the end of its track.
  auto drag = [](HorizontalSlider& slider, int iDx) {
    const MyGUI::IntCoord c = slider.getHandle()->getAbsoluteCoord();
    slider.pressHandle(c.left + c.width / 2, c.top + c.height / 2);
    slider.dragHandle(c.left + c.width / 2 + iDx, c.top + c.height / 2);
    slider.releaseHandle(c.left + c.width / 2 + iDx, c.top + c.height / 2);
  };
  drag(*window.getSlider("LeftSpeed"), -4000);
  ASSERT_FALSE(vecSlides.empty());
  // Position 0 of a left slider is at the right end, so the full drag to the left gives the
  // highest of the 10 positions, 9.
  EXPECT_EQ(vecSlides.back(), (std::pair<std::string, int32_t>{"LeftSpeed", 9}));
  EXPECT_EQ(window.getAngleText(true)->getCaption().asUTF8(), sBefore) << "a speed changes no angle";
  drag(*window.getSlider("RightAngle"), 4000);
  // The right slider counts the other way: dragged right it ends at 89 of its 90 positions, which
  // shows as 89 + 1 = 90 degrees and picture 89 / 3 + 1 = 30.
  EXPECT_EQ(vecSlides.back(), (std::pair<std::string, int32_t>{"RightAngle", 89}));
  EXPECT_EQ(window.getAngleText(false)->getCaption().asUTF8(), "90\u00b0");
  EXPECT_EQ(window.getPicture(false), "30");
}

} // namespace

} // namespace craft_bot_window_test
