// The workbench window over the shipped layouts and the survival recipes, driven by mouse clicks
// injected into the GUI: the recipes a script loads fill the grid, a click on one shows its
// materials with what the player's container holds of each, a container change redraws the counts,
// Craft and Collect reach the script's callback with the recipe or slot, and the crafting slot shows
// the state the script gives it.
#include "Boltvale/items/WorkbenchGui.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gui/FontLoader.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace crafting_windows_test {

namespace {

// The tests rely on the shipped workbench recipes using these ids: the first recipe turns kWood
// into kWoodBlock, and the second takes kStone.
const Uuid kWood = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");
const Uuid kWoodBlock = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
const Uuid kStone = Uuid::fromString("d4a36b96-036f-5f19-bc66-7124de59cf7d");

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

// One call of a grid button callback. Craft and Collect append to the same vector, so the button's
// name is kept beside the index and the data.
struct Press {
  std::string sButton;
  int32_t iIndex;
  Json::Value data;
};

class CraftingWindows : public testing::Test {
protected:
  // The order matters: the path keys come before the GUI that looks up its $GAME_DATA folders, the
  // device before the GUI that draws with it, and the window's widgets before the interface that
  // wraps the window. A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // Checked before the pointer is used, since building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_gui.setLanguage("English");
    m_pInventory = m_containers.createContainer(40, 20, 256);
    m_pWindow->initialize();
    ASSERT_NE(m_pWindow->getMainPanel(), nullptr);
    m_pInterface = std::make_shared<GuiInterface>(
        m_pWindow, [] {}, false);
    // The lambda copies szButton, a pointer to a string literal, so the name stays valid after the
    // loop ends.
    for (const char* szButton : {"Craft", "Collect"})
      m_pInterface->setGridButtonCallback("", szButton,
                                          [this, szButton](int32_t iIndex, const Json::Value& data) {
                                            m_vecPresses.push_back({szButton, iIndex, data});
                                          });
  }
  // Takes things down in the reverse of SetUp. The interface goes first because its callbacks
  // write to m_vecPresses, which is declared last in the fixture and would otherwise be destroyed
  // before it.
  void TearDown() override {
    m_pInterface.reset();
    m_pWindow->shutdown();
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  // Clicks the middle of the widget through MyGUI's own input path: a widget at left 100 and 50
  // wide is hit at x 125. The move comes first because MyGUI sends a press to the widget that has
  // the mouse focus. A failed ASSERT leaves only this helper, and the calling test runs on.
  void click(MyGUI::Widget* pWidget) {
    ASSERT_NE(pWidget, nullptr);
    ASSERT_TRUE(pWidget->getInheritedVisible()) << pWidget->getName();
    const MyGUI::IntCoord c = pWidget->getAbsoluteCoord();
    MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
    input.injectMouseMove(c.left + c.width / 2, c.top + c.height / 2, 0);
    input.injectMousePress(c.left + c.width / 2, c.top + c.height / 2, MyGUI::MouseButton::Left);
    input.injectMouseRelease(c.left + c.width / 2, c.top + c.height / 2, MyGUI::MouseButton::Left);
  }
  // Gives nullptr for a missing box or an index past its end. The helpers accept that: click fails
  // the test, caption answers "(none)" and shown answers false.
  MyGUI::Widget* cell(MyGUI::ItemBox* pBox, size_t uIndex) {
    return pBox != nullptr && uIndex < pBox->getItemCount() ? pBox->getWidgetByIndex(uIndex) : nullptr;
  }
  // The false passed to castType makes a widget of another type come back as nullptr instead of
  // throwing. "(none)" keeps a missing text apart from an empty one.
  static std::string caption(MyGUI::Widget* pCell, const char* szName) {
    MyGUI::Widget* p = pCell != nullptr ? pCell->findWidget(szName) : nullptr;
    auto* pText = p != nullptr ? p->castType<MyGUI::TextBox>(false) : nullptr;
    return pText != nullptr ? pText->getCaption().asUTF8() : std::string("(none)");
  }
  // False stands for a missing widget as well as for one hidden by itself or by a parent.
  static bool shown(MyGUI::Widget* pCell, const char* szName) {
    MyGUI::Widget* p = pCell != nullptr ? pCell->findWidget(szName) : nullptr;
    return p != nullptr && p->getInheritedVisible();
  }
  // Replaces whatever the slot held, so two items held at once need two slots: the wood lies in
  // slot 0 and the stone in slot 1.
  void hold(const Uuid& item, uint16_t uQuantity, uint16_t uSlot = 0) {
    m_pInventory->setSlot(uSlot, ContainerSlot{item, uQuantity});
  }
  // Each call overwrites the same file, so a recipe file must be loaded before the next one is
  // written. The unnamed stream closes at the end of its statement, which puts the text on disk
  // before the path is returned.
  std::string writeRecipes(const std::string& sText) {
    const std::string sPath = (m_files / "recipes.json").string();
    std::ofstream(sPath) << sText;
    return sPath;
  }

  TempDir m_fonts, m_files;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  // Must be declared before m_gui, which is given its address on construction.
  GuiFiles m_files2;
  GuiSystemManager m_gui{&m_files2, true};
  ContainerManager2 m_containers;
  EffectManager m_effects;
  Container* m_pInventory = nullptr;
  std::shared_ptr<WorkbenchGui> m_pWindow = std::make_shared<WorkbenchGui>();
  std::shared_ptr<GuiInterface> m_pInterface;
  std::vector<Press> m_vecPresses;
};

TEST_F(CraftingWindows, AClickedRecipeShowsItsMaterialsAgainstTheContainerAndCraftReachesTheScript) {
  WorkbenchGui& window = *m_pWindow;
  window.addGridItemsFromFile("RecipeGrid", "$SURVIVAL_DATA/CraftingRecipes/workbench.json", Json::Value());
  // 40 is the number SetUp passed to createContainer, which ties the material counts to
  // m_pInventory.
  window.setContainer("", 40);
  ASSERT_EQ(window.getRecipeCount(), 3u); // wood blocks, concrete blocks, the bed
  ASSERT_TRUE(window.open());
  EXPECT_TRUE(window.getSidePanel()->getVisible()) << "opening shows the first recipe";
  EXPECT_EQ(window.getProcessGrid()->getItemCount(), WorkbenchGui::kMaxProcesses);
  EXPECT_TRUE(shown(cell(window.getProcessGrid(), 0), "Lock")) << "a slot the script never set is locked";

  click(cell(window.getRecipeGrid(), 0));
  ASSERT_TRUE(window.getSidePanel()->getVisible());
  EXPECT_EQ(window.getSelectedRecipe(), 0u);
  ASSERT_EQ(window.getMaterialGrid()->getItemCount(), 1u) << "the wood";
  EXPECT_EQ(caption(window.getSidePanel(), "Time"), "00:03");
  // MyGUI reads "#" and six hex digits as a text colour, so this is a 0 in f42b2b followed by "/1"
  // in 9f9e9e. In the same way "#cff42b10" below is the colour cff42b and a held count of 10.
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 0), "Quantity"), "#f42b2b0#9f9e9e/1") << "none held";

  // The container's count changes: the next frame redraws it.
  hold(kWood, 10);
  window.update(0.016f);
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 0), "Quantity"), "#cff42b10#9f9e9e/1");

  click(window.getCraftButton());
  ASSERT_EQ(m_vecPresses.size(), 1u);
  EXPECT_EQ(m_vecPresses[0].sButton, "Craft");
  EXPECT_EQ(m_vecPresses[0].iIndex, 0);
  EXPECT_EQ(m_vecPresses[0].data["itemId"].asString(), kWoodBlock.toString());

  // The second recipe: stone for concrete blocks.
  hold(kStone, 5, 1);
  click(cell(window.getRecipeGrid(), 1));
  EXPECT_EQ(window.getSelectedRecipe(), 1u);
  // No update runs between the click and this check, so choosing a recipe must itself fill in the
  // counts.
  EXPECT_EQ(caption(cell(window.getMaterialGrid(), 0), "Quantity"), "#cff42b5#9f9e9e/1");
  click(window.getCraftButton());
  ASSERT_EQ(m_vecPresses.size(), 2u);
  EXPECT_EQ(m_vecPresses[1].iIndex, 1);

  // Closed and opened again, the last recipe shows.
  window.close();
  EXPECT_FALSE(window.isActive());
  ASSERT_TRUE(window.open());
  EXPECT_EQ(window.getSelectedRecipe(), 1u);
}

TEST_F(CraftingWindows, TheCraftingSlotShowsTheScriptsStateAndCollectReportsIt) {
  WorkbenchGui& window = *m_pWindow;
  // The second number is how many times the effect may still be played: the two Collect clicks
  // below take it from 8 to 7 and then 6.
  m_effects.addDefinition("Gui - CraftingDone", 8);
  m_effects.addDefinition("Gui - CraftingDoneCollectButton", 8);
  ASSERT_TRUE(window.open());
  Json::Value slot;
  slot["itemId"] = kWoodBlock.toString();
  slot["locked"] = false;
  slot["remainingTicks"] = 400;
  slot["craftTime"] = 800;
  window.setGridItem("ProcessGrid", 0, slot);
  MyGUI::Widget* pSlot = cell(window.getProcessGrid(), 0);
  EXPECT_FALSE(shown(pSlot, "Lock"));
  EXPECT_TRUE(shown(pSlot, "ProcessPanel"));
  // Ticks run at 40 a second, so 400 remaining ticks are 10 seconds. Unlike a recipe's time,
  // nothing is added.
  EXPECT_EQ(caption(pSlot, "Time"), "00:10");
  EXPECT_FALSE(shown(pSlot, "Collect"));
  EXPECT_FALSE(window.isFinishedShown());
  auto* pBar = pSlot->findWidget("Progress")->castType<MyGUI::ProgressBar>();
  EXPECT_EQ(pBar->getProgressRange(), 800u);
  // Half of the craft time, where the ticks done and the ticks left are both 400.
  EXPECT_EQ(pBar->getProgressPosition(), 400u);

  EXPECT_FALSE(window.getSlotEffect()) << "no sparkle while crafting";

  slot["remainingTicks"] = 0;
  window.setGridItem("ProcessGrid", 0, slot);
  EXPECT_TRUE(shown(pSlot, "Collect"));
  EXPECT_FALSE(shown(pSlot, "ProcessPanel"));
  EXPECT_TRUE(window.isFinishedShown());
  // The pointer is kept to the end of the test: the same effect object is expected to stop when
  // crafting resumes and to play again at the next finish.
  const std::shared_ptr<Effect> pEffect = window.getSlotEffect();
  ASSERT_TRUE(pEffect);
  EXPECT_TRUE(pEffect->isPlaying());
  window.setGridItem("ProcessGrid", 0, slot);
  EXPECT_EQ(pEffect->getStartCount(), 1u) << "not restarted while it plays";
  const uint64_t uCollect = EffectManager::hashName("Gui - CraftingDoneCollectButton");
  m_pInterface.reset();
  click(pSlot->findWidget("Collect"));
  EXPECT_EQ(m_effects.getRemainingInstances(uCollect), 7u) << "played without an interface too";
  // The callbacks went with the old interface, so Collect is registered anew. The click made in
  // between was not recorded, which is why one press is expected below.
  m_pInterface = std::make_shared<GuiInterface>(
      m_pWindow, [] {}, false);
  m_pInterface->setGridButtonCallback("", "Collect", [this](int32_t iIndex, const Json::Value& data) {
    m_vecPresses.push_back({"Collect", iIndex, data});
  });
  click(pSlot->findWidget("Collect"));
  EXPECT_EQ(m_effects.getRemainingInstances(uCollect), 6u);
  ASSERT_EQ(m_vecPresses.size(), 1u);
  EXPECT_EQ(m_vecPresses[0].sButton, "Collect");
  EXPECT_EQ(m_vecPresses[0].iIndex, 0);
  EXPECT_EQ(m_vecPresses[0].data, slot);

  // The one-slot workbench has no second slot.
  window.setGridItem("ProcessGrid", 1, Json::Value());
  EXPECT_EQ(window.getProcessGrid()->getItemCount(), 1u);
  EXPECT_TRUE(shown(pSlot, "Collect"));

  slot["remainingTicks"] = 400;
  window.setGridItem("ProcessGrid", 0, slot);
  EXPECT_FALSE(pEffect->isPlaying()) << "crafting again";
  EXPECT_EQ(caption(pSlot, "Time"), "00:10");
  slot["remainingTicks"] = 0;
  window.setGridItem("ProcessGrid", 0, slot);
  ASSERT_TRUE(pEffect->isPlaying());
  window.close();
  EXPECT_FALSE(pEffect->isPlaying()) << "closing stops it";
}

TEST_F(CraftingWindows, RecipeFilesAppendTakeExtraDataAndALockedRecipeHidesTheDetails) {
  WorkbenchGui& window = *m_pWindow;
  // The file lists "b" before "a", but jsoncpp walks object members in sorted order. Recipe 0 is
  // therefore the wood with a craftTime of 1000, and recipe 1 the stone with 60.
  const std::string sPath = writeRecipes(R"({"b": {"itemId": ")" + kStone.toString() +
                                         R"(", "quantity": 3, "craftTime": 60},
                                              "a": {"itemId": ")" +
                                         kWood.toString() + R"(", "craftTime": 1000}})");
  window.addGridItemsFromFile("RecipeGrid", sPath, Json::Value());
  Json::Value locked;
  locked["locked"] = true;
  window.addGridItemsFromFile("RecipeGrid", sPath, locked);
  window.addGridItemsFromFile("OtherGrid", sPath, Json::Value());
  window.addGridItemsFromFile("RecipeGrid", writeRecipes("not json"), Json::Value());
  // Two recipes from each of the first two loads; the unknown grid name and the unreadable file
  // add none and leave the earlier ones in place.
  ASSERT_EQ(window.getRecipeCount(), 4u);
  EXPECT_EQ(window.getRecipe(0)["itemId"].asString(), kWood.toString()) << "object members in key order";
  EXPECT_FALSE(window.getRecipe(1).isMember("locked"));
  EXPECT_TRUE(window.getRecipe(2)["locked"].asBool());
  ASSERT_TRUE(window.open());
  EXPECT_TRUE(shown(cell(window.getRecipeGrid(), 2), "Lock"));
  EXPECT_FALSE(shown(cell(window.getRecipeGrid(), 0), "Lock"));

  click(cell(window.getRecipeGrid(), 1));
  ASSERT_TRUE(window.getSidePanel()->getVisible());
  EXPECT_EQ(caption(window.getSidePanel(), "Time"), "01:03");
  click(cell(window.getRecipeGrid(), 0));
  // Three seconds are added to the craft time: 1000 + 3 = 1003 seconds, or 16 minutes 43.
  EXPECT_EQ(caption(window.getSidePanel(), "Time"), "16:43");
  click(cell(window.getRecipeGrid(), 2));
  EXPECT_FALSE(window.getSidePanel()->getVisible()) << "a locked recipe shows no details";

  window.clearGrid("RecipeGrid");
  EXPECT_EQ(window.getRecipeCount(), 0u);
  EXPECT_EQ(window.getRecipeGrid()->getItemCount(), 0u);
  // An empty grid also reports 0, so the index alone does not tell that a recipe exists;
  // getRecipeCount does.
  EXPECT_EQ(window.getSelectedRecipe(), 0u);
}

TEST(CraftingTexts, NamesTimesAndCounts) {
  EXPECT_EQ(WorkbenchGui::recipeNameText("Wood block", 1), "Wood block");
  EXPECT_EQ(WorkbenchGui::recipeNameText("Wood block", 3), "Wood block x3");
  // A quantity beyond the int32_t range is held at its maximum.
  EXPECT_EQ(WorkbenchGui::recipeNameText("Wood block", 1e12), "Wood block x2147483647");
  EXPECT_EQ(WorkbenchGui::recipeTimeText(0), "00:03");
  // A negative time counts as zero before the three seconds are added.
  EXPECT_EQ(WorkbenchGui::recipeTimeText(-5), "00:03");
  EXPECT_EQ(WorkbenchGui::recipeTimeText(60), "01:03");
  Json::Value material;
  // A material without a quantity needs one.
  EXPECT_EQ(WorkbenchGui::neededQuantity(material), 1u);
  material["quantity"] = 5000000000.0;
  // Held at the largest uint32_t; wrapping round would have given 705032704.
  EXPECT_EQ(WorkbenchGui::neededQuantity(material), 4294967295u);
  material["quantity"] = 7;
  EXPECT_EQ(WorkbenchGui::neededQuantity(material), 7u);
}

} // namespace

} // namespace crafting_windows_test
