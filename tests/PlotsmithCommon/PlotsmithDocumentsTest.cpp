// The editor core's documents and undo history: a new tile has nothing to save until an edit has
// settled into a second undo state; saving marks the state on disk; switching to another tile
// keeps the first in the cache with its history and camera; leaving unsaved changes asks first; a
// tile that does not read leaves the open one and says which file; a failed save leaves the file
// on disk whole; edits settle after more than 150 ms with the left button up; the documents
// cached longest ago go first when the undo memory is full.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace plotsmith_documents_test {

namespace {

using plotsmith::Plotsmith;

std::vector<char> bytesOf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class PlotsmithDocuments : public testing::Test {
protected:
  void SetUp() override {
    DirectoryManager::addKey("$DOC_DATA", m_dir.str());
    m_core.m_readInputGates = [](bool& bView, bool& bNoFocus) { bView = bNoFocus = true; };
    plotsmith::setAskFunction([this](const std::string& sTitle, const std::string& sText,
                                     std::function<void()> fnYes, std::function<void()> fnNo) {
      m_vecQuestions.push_back(sTitle + "|" + sText);
      if (m_bAnswerYes ? bool(fnYes) : bool(fnNo)) (m_bAnswerYes ? fnYes : fnNo)();
    });
  }
  void TearDown() override {
    plotsmith::setAskFunction({});
    DirectoryManager::removeKey("$DOC_DATA");
  }
  // An edit of the ground, reported as the brushes report theirs.
  void edit(float fAmount = 1.0f) {
    m_core.getSurface().adjustHeight(fAmount, {20.0f, 20.0f, 6.0f, 1.0f, nullptr});
  }
  // Frames until the edit is older than fAge seconds.
  void frameAfter(double fAge) {
    m_core.m_changes.fChangeTime = plotsmith::monotonicSeconds() - fAge;
    m_core.update(0.016f, &m_input);
  }
  void settle() { frameAfter(0.2); }
  float height() const { return m_core.getSurface().heightAt(10, 10); }

  DirectoryManager m_directories;
  TempDir m_dir;
  LogCapture m_log;
  EditorCamera m_camera;
  InputManager m_input;
  Plotsmith m_core{m_camera, false, 7, nullptr};
  std::vector<std::string> m_vecQuestions;
  bool m_bAnswerYes = false;
};

TEST_F(PlotsmithDocuments, ANewTileIsCleanUntilAnEditSettlesAndSavingMarksItSaved) {
  plotsmith::Tile& tile = m_core.getTile();
  EXPECT_EQ(tile.getHistory().size(), 1u);
  EXPECT_FALSE(tile.hasUnsavedChanges());
  EXPECT_EQ(m_core.getToolState().uToolMode, 4) << "the editor starts with the entity tool";
  edit();
  frameAfter(0.1);
  EXPECT_EQ(tile.getHistory().size(), 1u) << "not settled yet";
  frameAfter(0.151);
  EXPECT_EQ(tile.getHistory().size(), 2u);
  EXPECT_TRUE(tile.hasUnsavedChanges());

  ASSERT_TRUE(m_core.saveTile("first", "$DOC_DATA")) << m_log.all();
  EXPECT_TRUE(std::filesystem::exists(m_dir / "first.tile"));
  EXPECT_FALSE(m_core.getTile().hasUnsavedChanges());
  EXPECT_EQ(m_core.getDocumentPaths(), std::vector<std::string>{"$DOC_DATA/first.tile"});
  // Ctrl+S saves it again under its name.
  edit();
  settle();
  EXPECT_TRUE(m_core.getTile().hasUnsavedChanges());
  m_core.getHotkeys().onKeyPressed('S', 2);
  m_core.update(0.016f, &m_input);
  EXPECT_FALSE(m_core.getTile().hasUnsavedChanges());
}

// What the entity manager reads of the open document (its kind, its size in cells, which bounds
// the voxelisation and the outside-the-tile test, its file and whether it is a prefab edited) is
// the document's own after every way of making or opening one, and after a new prefab's first save.
TEST_F(PlotsmithDocuments, TheEntityManagerReadsEachDocumentsKindSizeAndFile) {
  struct Case {
    const char* szName;
    std::function<bool()> open;
    uint8_t uType;
    uint32_t uCellsX, uCellsY;
    bool bOpenedFromPrefab;
    const char* szPath;
  };
  const std::vector<Case> vecCases = {
      {"a new tile of 3 x 3",
       [this] {
         m_core.newDocument({3, 3, 0});
         return m_core.saveTile("wide", "$DOC_DATA");
       },
       0, 3, 3, false, "$DOC_DATA/wide.tile"},
      {"a new tile of one cell",
       [this] {
         return m_core.newDocument({1, 1, 0}), true;
       },
       0, 1, 1, false, ""},
      {"the tile read from its file", [this] { return m_core.openTile("$DOC_DATA/wide.tile", true); }, 0, 3,
       3, false, "$DOC_DATA/wide.tile"},
      {"a new prefab",
       [this] {
         return m_core.newDocument({1, 1, 1}), true;
       },
       1, 1, 1, false, ""},
      {"the new prefab after its first save", [this] { return m_core.savePrefab("$DOC_DATA/part.prefab"); },
       1, 1, 1, true, "$DOC_DATA/part.prefab"},
      {"the prefab opened", [this] { return m_core.openPrefab("$DOC_DATA/part.prefab", true); }, 1, 1, 1,
       true, "$DOC_DATA/part.prefab"},
      {"the tile back from the cache", [this] { return m_core.openTile("$DOC_DATA/wide.tile", false); }, 0, 3,
       3, false, "$DOC_DATA/wide.tile"},
  };
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szName);
    ASSERT_TRUE(c.open()) << m_log.all();
    const plotsmith::OpenTile* pOpen = m_core.m_pEntities->getOpenTile();
    ASSERT_NE(pOpen, nullptr);
    EXPECT_EQ(pOpen->uType, c.uType);
    EXPECT_EQ(pOpen->uCellsX, c.uCellsX);
    EXPECT_EQ(pOpen->uCellsY, c.uCellsY);
    EXPECT_EQ(pOpen->bOpenedFromPrefab, c.bOpenedFromPrefab);
    EXPECT_EQ(pOpen->path(), c.szPath);
  }
}

TEST_F(PlotsmithDocuments, ASwitchedTileKeepsItsHistoryAndCameraInTheCache) {
  edit();
  settle();
  ASSERT_TRUE(m_core.saveTile("a", "$DOC_DATA"));
  edit(2.0f); // unsaved, and not settled yet
  const float fEdited = height();
  m_camera.m_position = Vec3(5.0f, 6.0f, 7.0f);
  m_core.newDocument({1, 1, 0});
  edit(-3.0f);
  settle();
  ASSERT_TRUE(m_core.saveTile("b", "$DOC_DATA"));
  EXPECT_EQ(m_core.getCachedTiles().count("$DOC_DATA/a.tile"), 1u);

  m_bAnswerYes = false;
  ASSERT_TRUE(m_core.openTile("$DOC_DATA/a.tile", false));
  EXPECT_TRUE(m_vecQuestions.empty()) << "b had nothing unsaved";
  EXPECT_EQ(m_core.getTile().getPath(), "$DOC_DATA/a.tile");
  EXPECT_EQ(height(), fEdited) << "the unsettled edit went with the document";
  // Saving under a new path started the history at the saved state.
  EXPECT_EQ(m_core.getTile().getHistory().size(), 2u);
  EXPECT_TRUE(m_core.getTile().hasUnsavedChanges());
  EXPECT_EQ(m_camera.m_position, Vec3(5.0f, 6.0f, 7.0f));
  EXPECT_EQ(m_core.getCachedTiles().count("$DOC_DATA/a.tile"), 0u);
  EXPECT_EQ(m_core.getCachedTiles().count("$DOC_DATA/b.tile"), 1u);
  ASSERT_TRUE(m_core.undo());
  EXPECT_FALSE(m_core.getTile().hasUnsavedChanges()) << "back at the saved state";

  // With restore from disk the file is read again and its history starts over.
  ASSERT_TRUE(m_core.openTile("$DOC_DATA/b.tile", true));
  EXPECT_EQ(m_core.getTile().getHistory().size(), 1u);
}

// Save As under the name of another of the user's tiles writes over it only once the user agrees;
// the tile's own file and a new name are written without a question.
TEST_F(PlotsmithDocuments, SaveAsOverAnotherTileOfTheUserAsksFirst) {
  m_core.m_sUserTileFolder = "$DOC_DATA/Tiles";
  std::filesystem::create_directories(m_dir / "Tiles");
  const auto readFile = [](const std::string& sPath) {
    std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  edit();
  settle();
  ASSERT_TRUE(m_core.saveTileAs("hill")) << m_log.all();
  const std::string sHill = m_core.getTile().getPath();
  EXPECT_TRUE(m_vecQuestions.empty()) << "a new name";
  const std::string sSaved = readFile(sHill);
  edit(2.0f);
  settle();
  ASSERT_TRUE(m_core.saveTileAs("hill")) << "its own file";
  EXPECT_TRUE(m_vecQuestions.empty());
  const std::string sResaved = readFile(sHill);
  ASSERT_NE(sResaved, sSaved);

  m_core.newDocument({2, 2, 0});
  edit(-1.0f);
  settle();
  m_bAnswerYes = false;
  EXPECT_FALSE(m_core.saveTileAs("hill"));
  ASSERT_EQ(m_vecQuestions.size(), 1u);
  EXPECT_EQ(m_vecQuestions[0],
            "Are you sure?|There is already a tile with the name 'hill' do you want to overwrite it?");
  EXPECT_EQ(readFile(sHill), sResaved) << "the other tile was written over without a yes";
  EXPECT_TRUE(m_core.getTile().getPath().empty());
  EXPECT_TRUE(m_core.getTile().hasUnsavedChanges());
  m_bAnswerYes = true;
  EXPECT_TRUE(m_core.saveTileAs("hill.tile"));
  EXPECT_EQ(m_vecQuestions.size(), 2u);
  EXPECT_EQ(m_core.getTile().getPath(), sHill);
  EXPECT_NE(readFile(sHill), sResaved);
  EXPECT_FALSE(m_core.getTile().hasUnsavedChanges());
}

TEST_F(PlotsmithDocuments, LeavingUnsavedChangesAsksFirst) {
  const std::string sQuestion =
      "#{MENU_YN_TITLE_ARE_YOU_SURE}|Are you sure you want leave this tile? There are unsaved changes.";
  m_core.requestExit();
  EXPECT_FALSE(m_core.m_bRunning) << "nothing unsaved: the editor ends at once";
  EXPECT_TRUE(m_vecQuestions.empty());
  m_core.m_bRunning = true;

  edit();
  settle();
  const plotsmith::Tile* pEdited = &m_core.getTile();
  m_bAnswerYes = false;
  m_core.requestNewDocument({2, 2, 0});
  m_core.requestExit();
  m_core.requestExit(); // Escape's key event and its key state in the same frame
  EXPECT_EQ(m_vecQuestions, (std::vector<std::string>{sQuestion, sQuestion})) << "asked once a frame";
  EXPECT_EQ(&m_core.getTile(), pEdited) << "No keeps the tile";
  EXPECT_TRUE(m_core.m_bRunning);

  m_bAnswerYes = true;
  m_core.requestNewDocument({2, 2, 0});
  EXPECT_EQ(m_core.getTile().m_iSizeX, 2);
  EXPECT_FALSE(m_core.getTile().hasUnsavedChanges());
  edit();
  settle();
  m_core.requestExit();
  EXPECT_FALSE(m_core.m_bRunning) << "Yes leaves";
}

TEST_F(PlotsmithDocuments, ATileThatDoesNotReadLeavesTheOpenOneAndNamesTheFile) {
  edit();
  settle();
  ASSERT_TRUE(m_core.saveTile("kept", "$DOC_DATA"));
  const float fHeight = height();
  {
    std::ofstream bad(m_dir / "bad.tile", std::ios::binary);
    bad << "TILE but not really a tile file";
  }
  struct Case {
    const char* szPath;
    const char* szMessage;
  };
  const Case cases[] = {
      {"$DOC_DATA/bad.tile",
       "Failed to open tile '$DOC_DATA/bad.tile': the file is damaged or is not a tile"},
      {"$DOC_DATA/missing.tile", "Failed to open tile '$DOC_DATA/missing.tile': there is no such file"},
      {"/etc/passwd", "Failed to open tile '/etc/passwd' is not a valid path: it lies outside the game's "
                      "data and user folders"},
      {"$DOC_DATA/../../escape.tile",
       "Failed to open tile '$DOC_DATA/../../escape.tile' is not a valid path: it "
       "lies outside the game's data and user folders"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(m_core.openTile(c.szPath, false)) << c.szPath;
    EXPECT_EQ(plotsmith::lastEditorMessage(), c.szMessage);
    EXPECT_EQ(m_core.getTile().getPath(), "$DOC_DATA/kept.tile");
    EXPECT_EQ(height(), fHeight);
    EXPECT_EQ(m_core.getTile().getHistory().size(), 1u);
    EXPECT_TRUE(m_core.getCachedTiles().empty());
  }
  EXPECT_NE(m_log.all().find("Failed to open tile '$DOC_DATA/bad.tile'"), std::string::npos);
}

TEST_F(PlotsmithDocuments, AFailedSaveLeavesTheFileOnDiskWhole) {
  ASSERT_TRUE(m_core.saveTile("whole", "$DOC_DATA"));
  const std::vector<char> before = bytesOf(m_dir / "whole.tile");
  ASSERT_FALSE(before.empty());
  edit(4.0f);
  settle();
  // The save's temporary file cannot be made.
  std::filesystem::create_directory(
      FileUtil::replacingPath(DirectoryManager::resolvePath("$DOC_DATA/whole.tile")));
  EXPECT_FALSE(m_core.saveTile("whole.tile", "$DOC_DATA"));
  EXPECT_EQ(plotsmith::lastEditorMessage(), "Could not open file '$DOC_DATA/whole.tile' for writing.");
  EXPECT_EQ(bytesOf(m_dir / "whole.tile"), before);
  EXPECT_TRUE(m_core.getTile().hasUnsavedChanges());
}

// Edits settle into one undo state each after more than 150 ms of quiet with the left button up;
// Ctrl+Z and Ctrl+Shift+Z step through them, and the frames right after a step record nothing.
TEST_F(PlotsmithDocuments, EditsSettleAfterTheQuietTimeAndCtrlZStepsThroughThem) {
  plotsmith::Tile& tile = m_core.getTile();
  const float fStart = height();
  edit();
  m_input.m_arrButtonDown[MouseButton::Left] = 1;
  frameAfter(1.0);
  EXPECT_EQ(tile.getHistory().size(), 1u) << "not while the button is held";
  m_input.m_arrButtonDown[MouseButton::Left] = 0;
  frameAfter(0.14);
  EXPECT_EQ(tile.getHistory().size(), 1u) << "not quiet for 150 ms yet";
  frameAfter(0.16);
  EXPECT_EQ(tile.getHistory().size(), 2u);
  const float fFirst = height();
  edit();
  frameAfter(0.05);
  edit(); // quick succession: one state
  settle();
  EXPECT_EQ(tile.getHistory().size(), 3u);
  const float fSecond = height();

  m_core.getHotkeys().onKeyPressed('Z', 2);
  m_core.update(0.016f, &m_input);
  EXPECT_EQ(height(), fFirst);
  EXPECT_EQ(m_core.getSnapshotHoldFrames(), 2) << "the next two frames record nothing";
  m_core.getHotkeys().onKeyPressed('Z', 2);
  m_core.update(0.016f, &m_input);
  EXPECT_EQ(height(), fStart);
  m_core.getHotkeys().onKeyPressed('Z', 2);
  m_core.update(0.016f, &m_input);
  EXPECT_EQ(height(), fStart) << "nothing before the first state";
  m_core.getHotkeys().onKeyPressed('Z', 3);
  m_core.update(0.016f, &m_input);
  m_core.getHotkeys().onKeyPressed('Z', 3);
  m_core.update(0.016f, &m_input);
  EXPECT_EQ(height(), fSecond);
  EXPECT_EQ(tile.getHistory().size(), 3u);

  // A change reported during the quiet frames after a step is not recorded.
  ASSERT_TRUE(m_core.undo());
  m_core.m_changes.report(0x10);
  frameAfter(1.0);
  frameAfter(1.0);
  EXPECT_EQ(tile.getHistory().size(), 3u);
  // An edit after an undo drops the states after it.
  edit(-2.0f);
  settle();
  EXPECT_EQ(tile.getHistory().size(), 3u);
  EXPECT_FALSE(m_core.redo());
}

// The undo memory of every document counts; when it is full the document cached longest ago goes
// first (among the same second, the smaller path).
TEST_F(PlotsmithDocuments, TheDocumentCachedLongestAgoIsLetGoFirst) {
  int64_t iClock = 1000;
  m_core.m_cacheClock = [&iClock] { return iClock; };
  // Each is cached when the next document opens: c at 1000, b and a in the same second 1001, d at 1002.
  const int64_t arrCloseTimes[] = {999, 1000, 1001, 1001, 1002};
  const char* arrNames[] = {"c", "b", "a", "d"};
  for (size_t i = 0; i < 5; ++i) {
    iClock = arrCloseTimes[i];
    m_core.newDocument({1, 1, 0});
    if (i == 4) break;
    edit();
    settle();
    ASSERT_TRUE(m_core.saveTile(arrNames[i], "$DOC_DATA"));
  }
  ASSERT_EQ(m_core.getCachedTiles().size(), 4u);
  uint64_t uSum = m_core.getTile().getHistoryBytes();
  for (const auto& [sPath, state] : m_core.getCachedTiles())
    uSum += state.pTile->getHistoryBytes();
  EXPECT_EQ(m_core.undoMemoryUsed(), uSum);

  auto paths = [&] {
    std::vector<std::string> vec;
    for (const auto& [sPath, state] : m_core.getCachedTiles())
      vec.push_back(sPath);
    return vec;
  };
  EXPECT_GT(m_core.evictOldestCachedTile(), 0u);
  EXPECT_EQ(paths(), (std::vector<std::string>{"$DOC_DATA/a.tile", "$DOC_DATA/b.tile", "$DOC_DATA/d.tile"}));
  m_core.evictOldestCachedTile();
  EXPECT_EQ(paths(), (std::vector<std::string>{"$DOC_DATA/b.tile", "$DOC_DATA/d.tile"}));
  m_core.evictOldestCachedTile();
  m_core.evictOldestCachedTile();
  EXPECT_EQ(m_core.evictOldestCachedTile(), 0u) << "nothing left";
}

// The wheel with a ground tool: a notch towards the user makes the brush larger (Ctrl: stronger),
// within 0-10000 (0-100); the number keys choose the tools.
TEST_F(PlotsmithDocuments, TheWheelSetsTheBrushWithinItsBounds) {
  m_core.getHotkeys().onKeyPressed('2', 0);
  m_core.update(0.016f, &m_input);
  EXPECT_EQ(m_core.getToolState().uToolMode, 0);
  EXPECT_EQ(m_core.m_groundPaint.iTool, 0);
  struct Case {
    int32_t iDelta, iModifiers;
    int32_t iSize, iStrength;
  };
  const Case cases[] = {{120, 0, 24, 50},      {-240, 0, 26, 50},   {120, 2, 26, 49},
                        {120 * 500, 2, 26, 0}, {120 * 50, 0, 0, 0}, {-120 * 20000, 0, 10000, 0}};
  for (const Case& c : cases) {
    m_input.m_iDz = -c.iDelta;
    m_input.m_lastWheel = {c.iDelta, c.iModifiers};
    m_core.update(0.016f, &m_input);
    EXPECT_EQ(m_core.m_groundPaint.iSize, c.iSize) << c.iDelta;
    EXPECT_EQ(m_core.m_groundPaint.iStrength, c.iStrength) << c.iDelta;
  }
  m_input.m_iDz = 0;
  m_core.getHotkeys().onKeyPressed('1', 0);
  m_core.update(0.016f, &m_input);
  EXPECT_EQ(m_core.getToolState().uToolMode, 4);
  EXPECT_EQ(m_core.m_groundPaint.iTool, -1);
}

} // namespace

namespace {

// F frames the selection, Shift+F the last selected entity; while the camera turns (the right
// button held) the tool and gizmo keys do nothing and the wheel sets the fly speed instead.
TEST_F(PlotsmithDocuments, TheCameraKeysFrameTheSelectionAndFlyingKeepsTheTools) {
  plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(
      Transform(Vec3(40.0f, 10.0f, 2.0f), Quat(1, 0, 0, 0), Vec3(1.0f)),
      plotsmith::EntityCreateArgs::Selector());
  m_core.m_pEntities->selectEntity(m_core.m_pEntities->createEntity(args), false);
  m_camera.m_fFov = 90.0f;
  m_core.getHotkeys().onKeyPressed('F', 1);
  m_core.update(0.016f, &m_input);
  EXPECT_TRUE(m_camera.isAnimating());
  EXPECT_NEAR(glm::distance(m_camera.m_targetPosition, Vec3(40.0f, 10.0f, 2.0f)), 2.0f, 1e-4f)
      << "radius 1.25 is framed as 2";

  m_input.m_arrButtonDown[MouseButton::Right] = 1;
  m_camera.update(0.016f, true, &m_input);
  ASSERT_TRUE(m_camera.isFlying());
  m_core.getHotkeys().onKeyPressed('2', 0);
  m_core.getHotkeys().onKeyPressed('E', 0);
  m_input.m_iDz = -240; // two notches away
  m_input.m_lastWheel = {240, 0};
  m_core.update(0.016f, &m_input);
  EXPECT_EQ(m_core.getToolState().uToolMode, 4);
  EXPECT_EQ(m_core.m_iTransformMode, 0);
  EXPECT_FLOAT_EQ(m_camera.m_fSpeed, 0.6f);
  for (int i = 0; i < 10; ++i)
    m_core.update(0.016f, &m_input);
  EXPECT_FLOAT_EQ(m_camera.m_fSpeed, 0.3f) << "never below 0.3";
}

} // namespace

namespace {

// Only a path ending exactly in ".prefab" opens as a prefab document, whose path is stacked once
// however often it is opened in a row; a file that is no prefab is refused and never becomes an
// empty document under its path; saving a prefab outside the data roots does nothing.
TEST_F(PlotsmithDocuments, PrefabPathsOpenAsPrefabDocumentsStackedOnce) {
  m_core.requestOpen("$DOC_DATA/rock.PREFAB", false);
  EXPECT_EQ(plotsmith::lastEditorMessage(),
            "Failed to open tile '$DOC_DATA/rock.PREFAB': there is no such file")
      << "read as a tile";
  { std::ofstream(m_dir / "rock.prefab") << ""; }
  const std::string sOpen = m_core.getTile().getPath();
  m_core.requestOpen("$DOC_DATA/rock.prefab", false);
  EXPECT_EQ(plotsmith::lastEditorMessage().rfind("Failed to open prefab '$DOC_DATA/rock.prefab': ", 0), 0u)
      << plotsmith::lastEditorMessage();
  EXPECT_EQ(m_core.getTile().getPath(), sOpen) << "the empty file became the document";
  EXPECT_EQ(std::filesystem::file_size(m_dir / "rock.prefab"), 0u);
  m_core.newDocument({1, 1, 1});
  ASSERT_TRUE(m_core.savePrefab("$DOC_DATA/rock.prefab"));
  m_core.newDocument({1, 1, 0});
  m_core.requestOpen("$DOC_DATA/rock.prefab", false);
  m_core.requestOpen("$DOC_DATA/rock.prefab", false);
  EXPECT_EQ(m_core.getDocumentPaths(), std::vector<std::string>{"$DOC_DATA/rock.prefab"});
  EXPECT_EQ(m_core.getTile().getPath(), "$DOC_DATA/rock.prefab");
  EXPECT_FALSE(m_core.getTile().hasUnsavedChanges());
  m_core.requestOpen("/tmp/elsewhere.prefab", false);
  EXPECT_EQ(plotsmith::lastEditorMessage(),
            "Failed to open prefab '/tmp/elsewhere.prefab' is not a valid path");
  EXPECT_EQ(m_core.getTile().getPath(), "$DOC_DATA/rock.prefab") << "the open document stays";
}

// A prefab document saved under a name is written as "<name>.prefab" into the prefab folder and
// becomes that file; a bad name, no folder, or a "no" to replacing a file writes nothing and keeps
// the document as it was.
TEST_F(PlotsmithDocuments, APrefabSavedUnderANameGoesIntoThePrefabFolderAndIsThenThatFile) {
  m_core.newDocument({1, 1, 1});
  struct Case {
    const char* szWhat;
    const char* szName;
    bool bFolder, bReplace;
    bool bWritten;
    const char* szDocument; // the document's path after it
    const char* szMessage;  // the message shown, if any
  };
  const Case arrCases[] = {
      {"a name that is no file name", "a/b", true, false, false, "", "Invalid file name!"},
      {"no prefab folder", "crane", false, false, false, "", "Prefabs folder"},
      {"the first save", "crane", true, false, true, "$DOC_DATA/Prefabs/crane.prefab", nullptr},
      {"saved as another name", "hook.prefab", true, false, true, "$DOC_DATA/Prefabs/hook.prefab", nullptr},
      {"over a file, not replaced", "crane", true, false, false, "$DOC_DATA/Prefabs/hook.prefab", nullptr},
      {"over a file, replaced", "crane", true, true, true, "$DOC_DATA/Prefabs/crane.prefab", nullptr},
  };
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.szWhat);
    m_core.m_pEntities->m_sPrefabFolder = test.bFolder ? "$DOC_DATA/Prefabs" : "";
    m_bAnswerYes = test.bReplace;
    m_vecQuestions.clear();
    plotsmith::showEditorMessage("", "");
    const bool bWritten = m_core.savePrefabDocumentAs(test.szName);
    EXPECT_EQ(bWritten, test.bWritten);
    EXPECT_EQ(m_core.getTile().getPath(), test.szDocument);
    EXPECT_TRUE(m_core.getTile().m_bPrefabEdit);
    if (test.bWritten) {
      EXPECT_FALSE(m_core.getTile().hasUnsavedChanges());
      EXPECT_GE(std::filesystem::file_size(DirectoryManager::resolvePath(test.szDocument)), 136u);
      EXPECT_EQ(m_core.getDocumentPaths(), std::vector<std::string>{test.szDocument});
    }
    // Only a file of another name is asked about, before anything is written.
    EXPECT_EQ(m_vecQuestions.size(), std::string(test.szWhat).rfind("over a file", 0) == 0 ? 1u : 0u);
    if (test.szMessage != nullptr) {
      EXPECT_NE(plotsmith::lastEditorMessage().find(test.szMessage), std::string::npos)
          << plotsmith::lastEditorMessage();
    }
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path()))
    EXPECT_NE(entry.path().extension(), ".tile") << entry.path();
}

} // namespace

} // namespace plotsmith_documents_test
