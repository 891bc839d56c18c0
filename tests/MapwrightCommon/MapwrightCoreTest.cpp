// The world editor's core: it starts on an empty 16 x 16 world, fills its tile table from the tile
// contents (a tile without its picture is not placeable) and from contents added later, sizes new
// worlds by halves, picks the ground under a pixel, and leaves at once when nothing is unsaved.
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightTables.h"
#include "PlotsmithCommon/TileWriter.h"
#include "WorldDataFixture.h"
#include "core/BugSplatUtil.h"
#include "core/input/InputManager.h"
#include "core/io/PathGlobals.h"
#include "platform/crash/CrashReporter.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace mapwright_core_test {

namespace {

using mw::IntPos;
using mw::Mapwright;

// A tile content folder: its description, a tile of the size, and its picture when bPicture.
void writeTileContent(const std::filesystem::path& folder, const char* szLocalId, const char* szTileId,
                      uint32_t uSize, bool bPicture) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "description.json")
      << R"({ "name": "Hill", "type": 3, "localId": ")" << szLocalId << R"(", "version": 1 })";
  tile::TileDescription tile;
  tile.uuid = Uuid::fromString(szTileId);
  tile.ulCreatorId = 1;
  tile.uSizeX = tile.uSizeY = uSize;
  for (uint32_t i = 0; i < uSize * uSize; ++i) {
    tile::CellContent cell;
    cell.ground = tile::CellGround::flat(0.0f, 0xFF00FF00u);
    tile.vecCells.push_back(cell);
  }
  ASSERT_TRUE(tile::saveTile((folder / "hill.tile").string(), tile));
  if (bPicture) std::ofstream(folder / (std::string(szTileId) + ".png")) << "picture";
}

class MapwrightCore : public WorldDataFixture {
protected:
  void SetUp() override {
    WorldDataFixture::SetUp();
    if (IsSkipped()) return;
    m_pContents = std::make_unique<UgcManager>((m_dir / "ugccache.json").string(), "");
  }
  std::unique_ptr<UgcManager> m_pContents;
};

TEST_F(MapwrightCore, TheTileTableTakesEveryTileContentWithItsPictureOrThePlaceholder) {
  writeTileContent(m_dir / "Tiles" / "shown", "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a11",
                   "a1000000-0000-4000-8000-000000000001", 2, true);
  writeTileContent(m_dir / "Tiles" / "bare", "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a12",
                   "a1000000-0000-4000-8000-000000000002", 1, false);
  m_pContents->registerContentFolder((m_dir / "Tiles").string());
  Mapwright editor;
  EXPECT_EQ(Mapwright::Get(), &editor);
  EXPECT_TRUE(editor.isRunning());
  ASSERT_NE(editor.getEditorWorld()->getWorldData(), nullptr);
  EXPECT_EQ(editor.getEditorWorld()->getWorldData()->m_minCell, (IntPos{-8, -8}));
  EXPECT_EQ(editor.getEditorWorld()->getWorldData()->m_endCell, (IntPos{8, 8}));
  EXPECT_EQ(editor.m_camera.m_iMinCellX, -8);
  // The editor's look while it runs.
  EXPECT_EQ(mw::g_layoutStyle.arrMetrics, (std::array<int32_t, 5>{36, 56, 64, 64, 16}));
  EXPECT_EQ(mw::g_layoutStyle.sLabelFont, "BV_LabelSmall");
  EXPECT_EQ(mw::g_layoutStyle.sSmallLabelFont, "BV_LabelSmall");
  EXPECT_NEAR(mw::g_layoutStyle.labelColour.red, 211.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(mw::g_layoutStyle.labelColour.green, 212.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(mw::g_layoutStyle.secondaryLabelColour.blue, 0.503f, 1e-6f);
  // Key 0 is the empty record of size 1, quietly.
  EXPECT_EQ(editor.getTile(0).m_iSize, 1);
  // Both contents' tiles are placeable; the one without its picture shows the placeholder (no
  // picture path), and a warning names the picture looked for.
  size_t uShipped = 0;
  for (const auto& [uKey, tile] : editor.getTiles().getTiles())
    uShipped += tile.m_sPath.rfind("$GAME_DATA", 0) == 0 ? 1 : 0;
  size_t uShown = 0, uBare = 0;
  for (const auto& [uKey, tile] : editor.getTiles().getTiles()) {
    // The shipped tiles of the game's data root are listed too.
    if (tile.m_sPath.rfind("$GAME_DATA", 0) == 0) continue;
    EXPECT_EQ(tile.m_sName, "hill");
    if (tile.m_content.m_localId == Uuid::fromString("6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a11")) {
      EXPECT_EQ(tile.m_iSize, 2);
      EXPECT_NE(tile.m_sPreview.find("/a1000000-0000-4000-8000-000000000001.png"), std::string::npos);
      editor.selectTile(uKey);
      EXPECT_EQ(editor.getCurrentTile(), uKey);
      EXPECT_EQ(editor.getTools()->getState().m_eTool, mw::LayoutTool::Brush);
      ++uShown;
    } else {
      EXPECT_EQ(tile.m_content.m_localId, Uuid::fromString("6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a12"));
      EXPECT_TRUE(tile.m_sPreview.empty()) << tile.m_sPreview;
      ++uBare;
    }
  }
  EXPECT_EQ(uShown, 1u) << m_log.all();
  EXPECT_EQ(uBare, 1u) << m_log.all();
  EXPECT_TRUE(m_log.contains("a1000000-0000-4000-8000-000000000002.png'; it is listed with a placeholder"));
  // An unknown key changes nothing.
  editor.selectTile(12345);
  EXPECT_NE(editor.getCurrentTile(), 12345u);

  // A tile content added while the editor runs joins the table.
  writeTileContent(m_dir / "Later" / "late", "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a13",
                   "a1000000-0000-4000-8000-000000000003", 1, true);
  m_pContents->registerContentFolder((m_dir / "Later").string());
  m_pContents->dispatchAddedContent();
  EXPECT_EQ(editor.getTiles().size(), uShipped + 3u);
}

TEST_F(MapwrightCore, TheEditorsEndPutsTheStartingLookBack) {
  { Mapwright editor; }
  EXPECT_EQ(mw::g_layoutStyle.arrMetrics, (std::array<int32_t, 5>{}));
  EXPECT_EQ(mw::g_layoutStyle.sLabelFont, "BV_LabelTiny");
  EXPECT_NEAR(mw::g_layoutStyle.labelColour.red, 133.0f / 255.0f, 1e-6f);
}

TEST_F(MapwrightCore, WorldSizesGroundPicksAndLeaving) {
  Mapwright editor;
  struct Row {
    int32_t iCells;
    IntPos minCell, endCell;
    int32_t iCameraMax;
  };
  for (const Row& row :
       {Row{7, {-3, -3}, {3, 3}, 3}, Row{32, {-16, -16}, {16, 16}, 16}, Row{8, {-4, -4}, {4, 4}, 4}}) {
    SCOPED_TRACE(row.iCells);
    editor.setWorldSize(row.iCells);
    EXPECT_EQ(editor.getEditorWorld()->getWorldData()->m_minCell, row.minCell);
    EXPECT_EQ(editor.getEditorWorld()->getWorldData()->m_endCell, row.endCell);
    EXPECT_EQ(editor.m_camera.m_iMaxCellX, row.iCameraMax);
    EXPECT_EQ(editor.m_camera.m_iMinCellY, -row.iCameraMax);
  }
  InputManager input;
  editor.m_camera.update(0.0f, false, &input);
  // The middle of the view is the camera's target on the ground.
  const Vec3 middle = editor.screenToGround(int32_t(editor.m_camera.m_fViewWidth / 2),
                                            int32_t(editor.m_camera.m_fViewHeight / 2));
  EXPECT_NEAR(middle.x, 0.0f, 1.0f);
  EXPECT_NEAR(middle.y, 0.0f, 1.0f);
  EXPECT_EQ(middle.z, 0.0f);
  // A pixel above the horizon looks at the sky: the ground lies behind, which gives the origin.
  editor.m_camera.m_fPitch = mw::OrbitCamera::kMinPitch;
  editor.m_camera.update(0.0f, false, &input);
  EXPECT_EQ(editor.screenToGround(0, 0), Vec3(0.0f));
  // Nothing unsaved: leaving is at once.
  editor.requestExit();
  EXPECT_FALSE(editor.isRunning());
}

// A key the table lacks (a world naming a tile this machine does not have) is a warning at each
// look-up, each of which may come from another action; key 0 stays quiet.
TEST_F(MapwrightCore, AnUnknownTileKeyWarnsAtEveryLookUp) {
  Mapwright editor;
  m_log.clear();
  const uint64_t uUnknown = mw::TileTable::keyOf("$GAME_DATA/Terrain/Tiles/gone.tile");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(editor.getTile(uUnknown).m_iSize, 1);
    EXPECT_TRUE(editor.getTile(uUnknown).m_sPath.empty());
  }
  EXPECT_EQ(editor.getTile(0).m_iSize, 1);
  const std::string sLine = "Could not find tile " + std::to_string(uUnknown) + ".";
  size_t uWarnings = 0;
  for (const std::string& sText : m_log.warnings())
    uWarnings +=
        sText.size() >= sLine.size() && sText.compare(sText.size() - sLine.size(), sLine.size(), sLine) == 0;
  EXPECT_EQ(uWarnings, 6u) << m_log.all();
  EXPECT_TRUE(m_log.errors().empty()) << m_log.all();
  EXPECT_EQ(m_log.count("Could not find tile"), 6u) << m_log.all();
}

// A crash report carries the world file open in the editor (the one opened, then the one saved
// under a new name) and, once the editor has closed, neither that file nor the last JSON text.
class MapwrightCrashReport : public MapwrightCore {
protected:
  void SetUp() override {
    MapwrightCore::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(m_dir / "Worlds");
    std::filesystem::create_directories(m_dir / "Temp");
    m_sPreviousWorlds = g_sWorldsPath;
    g_sWorldsPath = (m_dir / "Worlds").string();
    BugSplatUtil::init("bv_mapwright_0_6", "Mapwright");
    if (!BugSplatUtil::isActive()) GTEST_SKIP() << "no crash reporter under a debugger";
    BugSplatUtil::setCrashFilesFolder((m_dir / "Temp").string());
  }
  void TearDown() override {
    BugSplatUtil::release();
    g_sWorldsPath = m_sPreviousWorlds;
  }
  // What a crash now would attach, with its diagnostic lines kept off the test's output.
  static std::vector<std::string> crashAttachments() {
    const int iSaved = dup(STDERR_FILENO);
    const int iNull = open("/dev/null", O_WRONLY);
    dup2(iNull, STDERR_FILENO);
    close(iNull);
    BugSplatUtil::onCrash(CrashReporter::kExceptionCode, nullptr, nullptr);
    dup2(iSaved, STDERR_FILENO);
    close(iSaved);
    std::vector<std::string> vecFiles;
    char szPath[CrashReporter::kMaxPath];
    for (size_t i = 0; CrashReporter::get()->getAdditionalFile(i, szPath, sizeof(szPath)); ++i)
      vecFiles.emplace_back(szPath);
    return vecFiles;
  }
  std::string m_sPreviousWorlds;
};

TEST_F(MapwrightCrashReport, TheOpenWorldIsAttachedWhileTheEditorRuns) {
  mw::WorldData other({-3, -1}, {1, 2}, nullptr);
  ASSERT_TRUE(other.saveAs(path("other.world"), {}));
  Mapwright editor;
  editor.getEditorWorld()->openWorld(path("other.world"));
  ASSERT_EQ(editor.getEditorWorld()->getWorldPath(), path("other.world")) << m_log.all();
  const std::string sOpened = (m_dir / "other.world").string();
  // The file is what a report carries when no JSON text or data block was read last.
  BugSplatUtil::setLatestJson("");
  BugSplatUtil::setLatestData(nullptr, 0);
  EXPECT_EQ(crashAttachments(), std::vector<std::string>{sOpened});
  ASSERT_TRUE(editor.getEditorWorld()->saveAs("Renamed")) << m_log.all();
  BugSplatUtil::setLatestJson("");
  BugSplatUtil::setLatestData(nullptr, 0);
  const std::vector<std::string> vecFiles = crashAttachments();
  ASSERT_EQ(vecFiles.size(), 2u);
  EXPECT_EQ(vecFiles[0], sOpened);
  EXPECT_EQ(std::filesystem::path(vecFiles[1]).filename(), "Renamed.world");
  EXPECT_EQ(std::filesystem::path(vecFiles[1]).parent_path().parent_path(), m_dir / "Worlds");
}

TEST_F(MapwrightCrashReport, AClosedEditorLeavesNothingAttached) {
  mw::WorldData other({-3, -1}, {1, 2}, nullptr);
  ASSERT_TRUE(other.saveAs(path("other.world"), {}));
  {
    Mapwright editor;
    editor.getEditorWorld()->openWorld(path("other.world"));
    ASSERT_EQ(editor.getEditorWorld()->getWorldPath(), path("other.world")) << m_log.all();
    BugSplatUtil::setLatestData(nullptr, 0);
    BugSplatUtil::setLatestJson("{ \"cellData\": [] }");
  }
  EXPECT_TRUE(crashAttachments().empty());
  EXPECT_FALSE(std::filesystem::exists(m_dir / "Temp" / "last_json.json"));
}

} // namespace

} // namespace mapwright_core_test
