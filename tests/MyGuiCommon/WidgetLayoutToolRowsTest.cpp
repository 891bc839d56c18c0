// The particle editor's property rows: a file row takes only files inside a data folder (stored as
// their data path, anything else refused with the warning and the path kept), a name table's row
// shows the bound value's name and mends a value it does not name, an arrow header toggles its
// section as an edit and opens its menu on a right click, and gradient bars share one row unless
// each is given an id.
#include "EditorGuiFixture.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace widget_layout_tool_rows_test {

namespace {

// Covers the rows that store something other than what the user picked or typed: a data path for a
// chosen file, a number for a name, a flag for a section header. Each test describes its rows in a
// begin/end pass and then acts on them, either by a click or by calling the layout directly.
// m_iEdits counts the host's change notices and m_vecWarnings collects refusals, so a test can
// tell a stored edit from a rejected one. The global GUI manager is swapped in SetUp and restored
// in TearDown after the layout is gone.
class WidgetLayoutToolRows : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 400), MyGUI::Align::Default, "Overlapped");
    EditorCallbacks callbacks;
    callbacks.onChanged = [this] { ++m_iEdits; };
    m_pLayout.reset(WidgetLayout::create(m_pView, callbacks));
    // Replaces the warning display with a recorder. Caption and text are joined by a bar so that
    // one comparison checks both.
    m_pLayout->showWarning = [this](const std::string& sCaption, const std::string& sText) {
      m_vecWarnings.push_back(sCaption + "|" + sText);
    };
  }
  void TearDown() override {
    m_pLayout.reset();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }
  // Button 0 is the left one and 1 the right one, which opens the header's menu.
  void clickOn(MyGUI::Widget* pWidget, int iButton = 0) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2, iButton);
    endFrame();
  }

  GuiSystemManager* m_pPreviousGui = nullptr;
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  std::vector<std::string> m_vecWarnings;
  int m_iEdits = 0;
};

TEST_F(WidgetLayoutToolRows, AChosenFileIsStoredAsItsDataPathOnlyInsideADataFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Mods" / "Textures");
  // "Mods2" begins with the whole name of the data folder "Mods". A plain comparison of leading
  // characters would take its files for files inside "Mods".
  std::filesystem::create_directories(dir / "Mods2");
  std::ofstream(dir / "Mods" / "Textures" / "glow.tga") << "x";
  std::ofstream(dir / "Mods2" / "glow.tga") << "x";
  std::ofstream(dir / "loose.tga") << "x";
  ASSERT_TRUE(DirectoryManager::addKey("$MOD_DATA", (dir / "Mods").string()));
  const std::string sData = DirectoryManager::getFullPath("$GAME_DATA");
  const std::string sMods = (dir / "Mods").string();
  std::string sBackslashed = sMods + "/Textures/glow.tga";
  // The same file with backslashes has to give the same stored path, with forward slashes.
  std::replace(sBackslashed.begin(), sBackslashed.end(), '/', '\\');
  struct Case {
    std::string sChosen;
    std::string sStored; // empty: refused
  };
  // The cases run from full paths inside the two data folders, through a path that already starts
  // with a known key and is kept as it is, to files outside and an unknown key.
  const Case arrCases[] = {
      {sData + "/Particles/menu_campfire.json", "$GAME_DATA/Particles/menu_campfire.json"},
      {sMods + "/Textures/glow.tga", "$MOD_DATA/Textures/glow.tga"},
      {sBackslashed, "$MOD_DATA/Textures/glow.tga"},
      {"$MOD_DATA/Textures/glow.tga", "$MOD_DATA/Textures/glow.tga"},
      // A folder whose name only begins like a data folder's is outside it.
      {(dir / "Mods2" / "glow.tga").string(), ""},
      {(dir / "loose.tga").string(), ""},
      {"$NO_SUCH_DATA/glow.tga", ""},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.sChosen);
    // The starting path differs from every expected result, so a kept path and a stored one cannot
    // be confused.
    std::string sPath = "$GAME_DATA/kept.tga";
    m_pLayout->begin();
    m_pLayout->fileField("Texture", "Select Texture", "TGA (*.tga)", &sPath);
    m_pLayout->end();
    const int iEditsBefore = m_iEdits;
    m_vecWarnings.clear();
    // Called directly in place of a file dialog. It is given the address of the bound string, the
    // same one the row was described with.
    m_pLayout->applyBrowsedFile(&sPath, c.sChosen);
    if (c.sStored.empty()) {
      EXPECT_EQ(sPath, "$GAME_DATA/kept.tga");
      EXPECT_EQ(m_iEdits, iEditsBefore);
      ASSERT_EQ(m_vecWarnings.size(), 1u);
      // The warning quotes the path as it was chosen, before any conversion.
      EXPECT_EQ(m_vecWarnings[0],
                "Can't open file|Can't open file " + c.sChosen + " the file is not in a data directory.");
    } else {
      EXPECT_EQ(sPath, c.sStored);
      // Exactly one edit is reported, even where the stored text equals the chosen one.
      EXPECT_EQ(m_iEdits, iEditsBefore + 1);
      EXPECT_TRUE(m_vecWarnings.empty());
      // The row shows the stored path on the next pass.
      m_pLayout->begin();
      m_pLayout->fileField("Texture", "Select Texture", "TGA (*.tga)", &sPath);
      m_pLayout->end();
      const std::string sLabel = "Texture";
      const WidgetLayout::Row* pRow = m_pLayout->findRow(m_pLayout->rowId(&sLabel, nullptr));
      ASSERT_NE(pRow, nullptr);
      EXPECT_EQ(pRow->get("edit")->castType<AdvanceEditBox>()->getValueText(), c.sStored);
    }
  }
  // The key is registered through static calls and would outlive this test, pointing at a
  // temporary folder.
  DirectoryManager::removeKey("$MOD_DATA");
}

TEST_F(WidgetLayoutToolRows, ANameTablesRowShowsTheBoundValuesNameAndMendsOneItDoesNotName) {
  const std::map<std::string, int32_t> table{{"x", 0}, {"y", 1}, {"z", 2}, {"uniform", 3}};
  struct Case {
    int32_t iBound;
    const char* szShown;
    int32_t iAfter;
    int iEdits;
  };
  // The names in byte order: uniform, x, y, z; a value no name has becomes the first name's.
  const Case arrCases[] = {
      {0, "x", 0, 0}, {2, "z", 2, 0}, {3, "uniform", 3, 0}, {7, "uniform", 3, 1}, {-1, "uniform", 3, 1}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.iBound);
    int32_t iValue = c.iBound;
    // The cases share the label "Axis" and so the same row. The count starts again at zero for
    // each, and the kept row must show the new value.
    m_iEdits = 0;
    m_pLayout->begin();
    // For 7 no name is found, so the row shows "uniform", the first in the map's order, stores its
    // 3 and reports one edit. A bound 3 shows the same name without an edit.
    m_pLayout->enumField("Axis", &iValue, table);
    m_pLayout->end();
    const std::string sLabel = "Axis";
    const WidgetLayout::Row* pRow = m_pLayout->findRow(m_pLayout->rowId(&sLabel, nullptr));
    ASSERT_NE(pRow, nullptr);
    auto* pDropDown = pRow->get("dropDown")->castType<AdvanceEditBox>();
    EXPECT_EQ(pDropDown->getValueText(), c.szShown);
    EXPECT_EQ(iValue, c.iAfter);
    EXPECT_EQ(m_iEdits, c.iEdits);
    EXPECT_TRUE(pDropDown->hasChoices());
  }
  // An empty table adds no row.
  const std::map<std::string, int32_t> empty;
  int32_t iValue = 5;
  m_pLayout->begin();
  m_pLayout->enumField("Nothing", &iValue, empty);
  m_pLayout->end();
  EXPECT_TRUE(m_pLayout->getRows().empty());
  // With no names there is no first one to fall back on, so the bound value stays as it was.
  EXPECT_EQ(iValue, 5);
}

TEST_F(WidgetLayoutToolRows, AnArrowHeaderTogglesItsSectionAsAnEditAndOpensItsMenuOnARightClick) {
  bool bOpen = true;
  int iClicks = 0, iMenus = 0;
  WidgetLayout::ButtonOptions options;
  options.onClick = [&] { ++iClicks; };
  options.onSecondaryClick = [&] { ++iMenus; };
  // Returns whether the section is shown and where the cursor stands below the header. The cursor
  // starts at zero in each pass, so the second number is the header's full height.
  auto pass = [&] {
    m_pLayout->begin();
    const bool bShown = m_pLayout->arrowFoldout("SHAPE", &bOpen, options);
    const int iBelow = m_pLayout->getCursorY();
    m_pLayout->end();
    return std::pair{bShown, iBelow};
  };
  // 12 + 24 + 4 + 4 + 2 pixels closed, 6 more open.
  EXPECT_EQ(pass(), (std::pair{true, 52}));
  const std::string sLabel = "SHAPE";
  MyGUI::Widget* pHeader = m_pLayout->findRow(m_pLayout->rowId(&sLabel, nullptr))->get("main");
  clickOn(pHeader);
  // A left click flips the flag, counts as one edit and also runs onClick. The header's height
  // changes only with the next pass.
  EXPECT_FALSE(bOpen);
  EXPECT_EQ(m_iEdits, 1);
  EXPECT_EQ(iClicks, 1);
  EXPECT_EQ(pass(), (std::pair{false, 46}));
  clickOn(pHeader, 1);
  // The right click runs the menu callback, and the section stays closed as the left click left
  // it.
  EXPECT_EQ(iMenus, 1);
  EXPECT_FALSE(bOpen);
}

TEST_F(WidgetLayoutToolRows, GradientBarsShareOneRowUnlessEachIsGivenAnId) {
  int iFirst = 0, iSecond = 0;
  m_pLayout->begin();
  m_pLayout->gradientField(&iFirst, "checkerboard.png", false, [&] { ++iFirst; });
  // The two calls pass different addresses, yet one row results, so the address does not tell
  // gradient bars apart. Callers with several bars have to set nextId before each.
  m_pLayout->gradientField(&iSecond, "checkerboard.png", false, [&] { ++iSecond; });
  m_pLayout->end();
  EXPECT_EQ(m_pLayout->getRows().size(), 1u);
  m_pLayout->begin();
  m_pLayout->nextId = 11;
  m_pLayout->gradientField(&iFirst, "checkerboard.png", false, [&] { ++iFirst; });
  m_pLayout->nextId = 12;
  m_pLayout->gradientField(&iSecond, "checkerboard.png", true, [&] { ++iSecond; });
  m_pLayout->end();
  // Two rows, not three: the shared row of the first pass was not described again and is gone.
  EXPECT_EQ(m_pLayout->getRows().size(), 2u);
  EXPECT_TRUE(m_pLayout->hasRow(11));
  EXPECT_TRUE(m_pLayout->hasRow(12));
  // The counters double as the bars' keys. A click on the second bar must raise only its own
  // counter, which shows that each row kept its own callback.
  clickOn(m_pLayout->findRow(12)->get("bg"));
  EXPECT_EQ(iSecond, 1);
  EXPECT_EQ(iFirst, 0);
  // The full-width bar shows no label.
  EXPECT_FALSE(m_pLayout->findRow(12)->get("text")->getVisible());
}

} // namespace

} // namespace widget_layout_tool_rows_test
