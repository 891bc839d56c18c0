// The ground tools' windows over a headless GUI: each tool shows its windows; the terrain brush
// panel picks the height tool's operation and floods the tile with water planes or takes them
// away; the grass list's check boxes choose the clutter kinds painted; the ground material window
// offers the listed sets by name and the materials of the chosen one but its last; the brush rows
// are bound to the brush (typed values held to their bounds); the tile settings window holds the tile types
// and sets the tile's.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/TerrainBrushPanel.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileSettingsWindow.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "support/AssertCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <memory>

namespace terrain_windows_test {

namespace {

using namespace plotsmith;

// Runs the editor core against a GUI with no real window and checks that the two agree. The
// fixture builds a core, whose interface makes the windows; a test then sets a tool mode or
// document on the core, calls frame() so that the windows follow, and clicks or types into a
// widget. Results are mostly read back from the core's m_groundPaint or its tile, which the
// windows write to directly. The set list and tile type checks need no window, as they call static
// functions.
class TerrainWindowsTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    // RIGWORK_TEST_DATA has to name the directory that holds Survival, and the key has to stand
    // before the core is built and loads its data.
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA",
                                         std::string(std::getenv("RIGWORK_TEST_DATA")) + "/Survival"));
    m_pCore = std::make_unique<Plotsmith>(m_camera, false, 0, nullptr);
    // The chained assignment answers true for both gates at each call, so the frames here don't
    // hang on the state of a real window.
    m_pCore->m_readInputGates = [](bool& bView, bool& bNoFocus) { bView = bNoFocus = true; };
    if (m_pCore->getDataLibrary() != nullptr) m_pCore->getDataLibrary()->finishLoad();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the brush
    // window without a check of their own.
    ASSERT_NE(windows().m_pBrushWindow.get(), nullptr);
  }
  void TearDown() override {
    // The core goes before the base fixture takes the GUI down, since its windows live in that
    // GUI. Left to the member's destructor, it would go after the base TearDown.
    m_pCore.reset();
    EditorGuiFixture::TearDown();
  }
  // The reference is good only as long as m_pCore lives.
  PlotsmithInterface& windows() const { return *m_pCore->m_pInterface; }
  // One frame as the host runs it: the core, then the interface refresh it asked for.
  void frame() {
    m_pCore->update(0.016f, &m_input);
    // The flags are cleared after updateMenus, so the next frame starts with none; a change raised
    // inside updateMenus itself is cleared along with them.
    if (m_pCore->m_bChanged) {
      m_pCore->m_pInterface->updateMenus(m_pCore->m_uChangeFlags);
      m_pCore->m_bChanged = false;
      m_pCore->m_uChangeFlags = 0;
    }
    // The GUI comes last and so works on the rows as the refresh left them.
    m_gui.frameUpdate(0.016f);
  }
  // The shown widget of a row whose caption is the text.
  static MyGUI::Widget* shownWith(const WidgetLayout& layout, const std::string& sCaption) {
    for (const auto& [uId, row] : layout.getRows())
      for (const auto& [sRole, pWidget] : row.widgets) {
        // A layout can hold rows that are not in use, and a widget can be hidden through a parent.
        // Both are passed over, so a null result means that the caption can't be seen.
        if (!row.used || pWidget == nullptr || !pWidget->getInheritedVisible()) continue;
        // A button may carry its caption in a text widget of its own. castType(false) gives null
        // for another type instead of throwing, and a button that doesn't match still gets the
        // plain text test below.
        if (auto* pButton = pWidget->castType<EditorButton>(false))
          if (pButton->mText && pButton->mText->getCaption() == sCaption) return pWidget;
        if (auto* pText = pWidget->castType<MyGUI::TextBox>(false); pText && pText->getCaption() == sCaption)
          return pWidget;
      }
    return nullptr;
  }
  void clickOn(MyGUI::Widget* pWidget) {
    // The fatal assertion leaves just this helper: the test is marked as failed but runs on after
    // the call.
    ASSERT_NE(pWidget, nullptr);
    // The click needs a screen position, not one relative to the parent. A widget at left 100 with
    // width 41 is clicked at 100 + 20 = 120.
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }

  // Declared before the core that is built on it, so it is destroyed after it.
  EditorCamera m_camera;
  std::unique_ptr<Plotsmith> m_pCore;
};

TEST_F(TerrainWindowsTest, EachToolShowsItsWindows) {
  struct Case {
    int iTool;
    bool bBrush, bTerrainBrush, bMaterial, bGrass;
  };
  // Starting from the mode with no window makes the next step prove that windows open. Later steps
  // also prove that they close: going from 0 to 1 hides the terrain brush window and shows the
  // material one.
  const Case cases[] = {{4, false, false, false, false},
                        {0, true, true, false, false},
                        {1, true, false, true, false},
                        {2, true, false, false, false},
                        {3, true, false, false, true}};
  for (const Case& c : cases) {
    m_pCore->setToolMode(c.iTool);
    frame();
    EXPECT_EQ(windows().m_pBrushWindow->isVisible(), c.bBrush) << c.iTool;
    EXPECT_EQ(windows().m_pTerrainBrushWindow->getVisible(), c.bTerrainBrush) << c.iTool;
    EXPECT_EQ(windows().m_pGroundMaterialWindow->isVisible(), c.bMaterial) << c.iTool;
    EXPECT_EQ(windows().m_pClutterLibraryWindow->getVisible(), c.bGrass) << c.iTool;
  }
  EXPECT_FALSE(windows().m_pTileSettingsWindow->isVisible()) << "hidden until asked for";
}

TEST_F(TerrainWindowsTest, TheBrushPanelPicksTheOperationAndTogglesWaterPlanes) {
  m_pCore->setToolMode(0);
  frame();
  // The panel is held through the whole test, but its buttons are looked up again before each
  // click, since a frame may change the rows.
  WidgetLayout& panel = *windows().m_pTerrainBrushPanel;
  for (const char* szButton : {"Height", "Flatten", "Smooth", "Water (on/off)"})
    EXPECT_NE(shownWith(panel, szButton), nullptr) << szButton;
  clickOn(shownWith(panel, "Flatten"));
  // The click writes the tool at once; no frame is needed before reading it.
  EXPECT_EQ(m_pCore->m_groundPaint.uGroundTool, 1);
  frame();
  clickOn(shownWith(panel, "Smooth"));
  EXPECT_EQ(m_pCore->m_groundPaint.uGroundTool, 2);

  // A tile of two by one cells: a plane per 64 x 64 m, placed 48.5 m down, turned upright.
  m_pCore->newTile(2, 1);
  frame();
  clickOn(shownWith(panel, "Water (on/off)"));
  const std::vector<Entity> vecPlanes = findWaterPlanes(*m_pCore);
  // Fatal, because the lines below index the second plane.
  ASSERT_EQ(vecPlanes.size(), 2u) << m_log.all();
  const auto* pPrefabs = m_pCore->m_pEntities->getEntityType<PrefabEntityType>();
  EXPECT_EQ(pPrefabs->getPath(vecPlanes[1].id), kWaterPrefabPath);
  const Transform placed = vecPlanes[1].type->getTransform(vecPlanes[1].id);
  // The second cell spans 64 to 128 in x and 0 to 64 in y, so its centre is at 96, 32.
  EXPECT_EQ(placed.getPosition(), Vec3(96.0f, 32.0f, -48.5f));
  EXPECT_EQ(placed.getScale(), Vec3(64.0f, 93.0f, 64.0f));
  EXPECT_FALSE(pPrefabs->find(vecPlanes[0].id)->children.empty()) << "the prefab's water node";
  frame();
  clickOn(shownWith(panel, "Water (on/off)"));
  EXPECT_TRUE(findWaterPlanes(*m_pCore).empty()) << "a second press takes every plane away";
  // The planes were the only entities, so nothing may be left behind, their child nodes included.
  EXPECT_TRUE(m_pCore->m_pEntities->getEntities().empty());

  // A prefab document has no ground: only the three operations, and the action does nothing.
  m_pCore->newDocument({1, 1, 1});
  frame();
  EXPECT_EQ(shownWith(panel, "Water (on/off)"), nullptr);
  // With no button to click, the action is called directly.
  toggleWaterPlanes(*m_pCore);
  EXPECT_TRUE(findWaterPlanes(*m_pCore).empty());
}

TEST_F(TerrainWindowsTest, TheGrassListChoosesTheClutterKindsPainted) {
  auto* pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
      "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 300, 400), MyGUI::Align::Default, "Overlapped");
  std::unique_ptr<WidgetLayout> pLayout(WidgetLayout::create(pView, EditorCallbacks{}));
  // These flags are not part of the fixture and outlast a test, so they are cleared here and again
  // at the end.
  grassValues().fill(false);
  const std::vector<std::string> vecNames = {"Tuft", "Tuft", "Flower"};
  m_pCore->setToolMode(3);
  updateGrassList(*pLayout, *m_pCore, vecNames);
  EXPECT_EQ(pLayout->getRows().size(), 3u) << "two kinds of one name get a row each";
  EXPECT_TRUE(m_pCore->m_groundPaint.vecClutter.empty());
  // Sets the flags as ticked boxes would. The kinds painted are positions in the name list, so the
  // second "Tuft" gives 1 and "Flower" gives 2.
  grassValues()[1] = grassValues()[2] = true;
  updateGrassList(*pLayout, *m_pCore, vecNames);
  EXPECT_EQ(m_pCore->m_groundPaint.vecClutter, (std::vector<uint8_t>{1, 2}));
  // Another tool: no rows, and the kinds stay chosen.
  m_pCore->setToolMode(0);
  updateGrassList(*pLayout, *m_pCore, vecNames);
  EXPECT_TRUE(pLayout->getRows().empty());
  EXPECT_EQ(m_pCore->m_groundPaint.vecClutter, (std::vector<uint8_t>{1, 2}));
  // 255 kinds or more are more than the list holds.
  AssertCapture asserts;
  m_pCore->setToolMode(3);
  updateGrassList(*pLayout, *m_pCore, std::vector<std::string>(300, "Many"));
  // One report for the whole list, not one per name too many; the rows then stop at 254 of the
  // 300.
  EXPECT_EQ(asserts.count("grassNameList.size()"), 1u);
  EXPECT_EQ(pLayout->getRows().size(), 254u);
  grassValues().fill(false);
  // The layout goes before the view it was built on.
  pLayout.reset();
  MyGUI::Gui::getInstance().destroyWidget(pView);
}

TEST_F(TerrainWindowsTest, TheMaterialWindowOffersTheListedSetsAndAllButTheLastMaterial) {
  m_pCore->setToolMode(1);
  frame();
  GroundMaterialWindow& window = *windows().m_pGroundMaterialWindow;
  ASSERT_EQ(window.getSets().size(), 1u);
  EXPECT_EQ(window.getSetNames(), std::vector<std::string>{"Standard"});
  EXPECT_TRUE(window.getItemNames().empty()) << "no set loaded yet";
  // Starts away from 0, so that the reset to the first material below can be seen.
  m_pCore->m_groundPaint.iMaterial = 1;
  window.getSetBox()->setValueFromText("Standard");
  EXPECT_EQ(window.getItemNames(), (std::vector<std::string>{"Grass", "Dirt"}));
  EXPECT_EQ(m_pCore->m_groundPaint.iMaterial, 0) << "a new set starts at its first material";
  EXPECT_NE(window.getShownSetId(), 0u);
  EXPECT_NE(m_pCore->getSurface().m_arrMaterialTints[0], m_pCore->getSurface().m_arrMaterialTints[1])
      << "each material shows its own colour";
  frame();
  window.onItemPressed(1);
  EXPECT_EQ(m_pCore->m_groundPaint.iMaterial, 1);
  frame();
  // A rebuild would have put the choice back to 0, as picking the set did.
  EXPECT_EQ(m_pCore->m_groundPaint.iMaterial, 1) << "the same set is not rebuilt";
  // A name no list has names no set: the check is reported and the set stays.
  AssertCapture asserts;
  const uint32_t uShown = window.getShownSetId();
  window.getSetBox()->setValueFromText("Nowhere");
  EXPECT_TRUE(asserts.saw("!utf8Path.empty()"));
  EXPECT_EQ(window.getShownSetId(), uShown);
}

TEST_F(TerrainWindowsTest, TheSetListsReadTheirEntriesInFileOrder) {
  TempDir dir;
  ASSERT_TRUE(DirectoryManager::addKey("$SETS_DATA", dir.str()));
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before they are read.
  std::ofstream(dir.path() / "a.json")
      << R"({"materialSetList": [{"name": "One", "materialSet": "$SETS_DATA/one.json"}, 7, {"name": "Two"}]})";
  std::ofstream(dir.path() / "b.json") << R"({"materialSetList": {"name": "Not a list"}})";
  std::ofstream(dir.path() / "c.json") << R"({"materialSetList": [{"name": "One", "materialSet": "other"}]})";
  const std::vector<GroundMaterialWindow::SetEntry> vecSets = GroundMaterialWindow::readSetLists(
      {"$SETS_DATA/a.json", "$SETS_DATA/b.json", "$SETS_DATA/missing.json", "$SETS_DATA/c.json"});
  // Two entries come from a.json, where the 7 is skipped and "Two" is kept without a path, none
  // from b.json or the missing file, and one from c.json.
  ASSERT_EQ(vecSets.size(), 3u);
  EXPECT_EQ(vecSets[0].sPath, "$SETS_DATA/one.json");
  EXPECT_EQ(vecSets[1].sName, "Two");
  EXPECT_EQ(vecSets[1].sPath, "");
  EXPECT_EQ(vecSets[2].sPath, "other") << "a later one of the same name is listed after the first";
  DirectoryManager::removeKey("$SETS_DATA");
}

TEST_F(TerrainWindowsTest, TheTileSettingsHoldTheTileTypesAndSetTheTiles) {
  struct Case {
    // A reference, so the lists below have to be named variables that outlive the cases.
    const std::vector<TileSettingsWindow::Entry>& vecEntries;
    size_t uCount;
    size_t uAt;
    const char* szLabel;
  };
  const std::vector<TileSettingsWindow::Entry> vecCategories = TileSettingsWindow::categoryEntries();
  const std::vector<TileSettingsWindow::Entry> vecRoads = TileSettingsWindow::roadAndCliffEntries();
  const std::vector<TileSettingsWindow::Entry> vecRavines = TileSettingsWindow::ravineEntries();
  const std::vector<TileSettingsWindow::Entry> vecLakes = TileSettingsWindow::lakeEntries();
  const Case cases[] = {
      {vecCategories, 4, 1, "Cliffs & Roads"},           {vecCategories, 4, 3, "Lakes"},
      {vecRoads, 70, 0, "Road(0000) Cliff(0000) [0]"},   {vecRoads, 70, 1, "Road(0000) Cliff(0001) [1]"},
      {vecRoads, 70, 47, "Road(0011) Cliff(0001) [47]"}, {vecRoads, 70, 69, "Road(0101) Cliff(1011) [69]"},
      {vecRavines, 18, 3, "Ravine(0011) [3]"},           {vecLakes, 6, 5, "Lake(1111) [5]"}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.vecEntries.size(), c.uCount) << c.szLabel;
    EXPECT_EQ(c.vecEntries[c.uAt].sLabel, c.szLabel);
    // An entry's index equals its place in the list, so either can stand for the other.
    for (size_t i = 0; i < c.vecEntries.size(); ++i)
      EXPECT_EQ(c.vecEntries[i].iIndex, int32_t(i)) << c.szLabel;
  }

  TileSettingsWindow& window = *windows().m_pTileSettingsWindow;
  windows().m_pTileSettingsWindow->setVisible(true);
  frame();
  EXPECT_NE(shownWith(*window.getLayout(), "Category"), nullptr);
  // Category 3 is the lakes, and 5 is the last of its six entries.
  window.setType(3, 5);
  EXPECT_EQ(m_pCore->getTile().m_uCategory, 3u);
  EXPECT_EQ(m_pCore->getTile().m_iIndex, 5);
  // The 70 roads and cliffs end at 69, so 70 is out of range by one. It falls back to 0 and is not
  // held to 69.
  window.setType(1, 70);
  EXPECT_EQ(m_pCore->getTile().m_iIndex, 0) << "a variant the category lacks is its first";
  // Closing hides it; the controller stays.
  window.getWindow()->mCloseRequested = true;
  // The flag is just a request; the window is hidden when updateAll handles it.
  EditorWindow::updateAll(0.016f);
  EXPECT_FALSE(windows().m_pTileSettingsWindow->isVisible());
  EXPECT_EQ(windows().m_pTileSettingsWindow.get(), &window);
}

TEST_F(TerrainWindowsTest, TheBrushRowsWriteTheBrushWithinItsBounds) {
  m_pCore->setToolMode(0);
  frame();
  WidgetLayout& rows = *windows().m_pBrushWindow->getLayout();
  // Finds a row by the id made from its label and gives its edit box, or null when there is no
  // such row.
  const auto box = [&rows](const std::string& sLabel) {
    WidgetLayout::Row* pRow = rows.findRow(rows.rowId(&sLabel, nullptr));
    return pRow != nullptr ? pRow->get("edit1")->castType<AdvanceEditBox>() : nullptr;
  };
  ASSERT_NE(box("Strength"), nullptr);
  ASSERT_NE(box("Size"), nullptr);
  EXPECT_EQ(box("Strength")->mInt, 50) << "the tool record's strength";
  EXPECT_EQ(box("Size")->mInt, 25);
  // Cleared so that the flag checked below can only come from the two edits.
  m_pCore->m_bChanged = false;
  box("Strength")->setValueFromText("80");
  box("Size")->setValueFromText("20000");
  EXPECT_EQ(m_pCore->m_groundPaint.iStrength, 80);
  EXPECT_EQ(m_pCore->m_groundPaint.iSize, 10000) << "a typed size is held to 10000";
  EXPECT_TRUE(m_pCore->m_bChanged) << "a committed value tells the editor";
  box("Strength")->setValueFromText("-5");
  EXPECT_EQ(m_pCore->m_groundPaint.iStrength, 0);
}

} // namespace

} // namespace terrain_windows_test
