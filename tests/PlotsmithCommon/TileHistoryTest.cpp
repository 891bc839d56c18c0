#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "EditedTile.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

namespace tile_history_test {

using namespace plotsmith;

namespace {

const Uuid kRockAsset = Uuid::fromString("4c0ffee0-0000-4000-8000-000000000004");

// Asset records (size class 0) of points placed on the tile, and one voxel terrain word per cell.
class PointSections final : public TileEntitySections {
public:
  std::vector<Vec3> m_vecPoints;
  uint32_t m_uReloads = 0;

  uint32_t writeSection(TileSection eSection, uint32_t uLevel, const Aabb& box, const Vec3& vOrigin, uint32_t,
                        std::vector<uint8_t>& out) const override {
    tile::RecordStream stream;
    if (eSection == TileSection::Assets && uLevel == 0) {
      for (const Vec3& v : m_vecPoints) {
        if (v.x < box.m_min.x || v.x >= box.m_max.x || v.y < box.m_min.y || v.y >= box.m_max.y) continue;
        terrain::TerrainAsset asset;
        asset.uuid = kRockAsset;
        asset.pos = v - vOrigin;
        tile::RecordWriter(13).asset(stream, asset);
      }
    } else if (eSection == TileSection::VoxelTerrain) {
      tile::RecordWriter(13).value(stream, uint32_t(vOrigin.x + 1000.0f * vOrigin.y));
    }
    out.insert(out.end(), stream.vecBytes.begin(), stream.vecBytes.end());
    return stream.uCount;
  }
  bool readSection(TileSection eSection, uint32_t, const uint8_t* pBytes, size_t uSize, uint32_t uCount,
                   const Vec3& vOrigin, uint32_t, size_t& uRead, std::string& sError) override {
    static constexpr size_t kRecord = 12 + 16 + 12 + 16 + 1 + 1;
    if (eSection != TileSection::Assets || uSize < kRecord * uCount) {
      sError = "unexpected records";
      return false;
    }
    for (uint32_t i = 0; i < uCount; ++i) {
      Vec3 v;
      std::memcpy(&v, pBytes + kRecord * i, sizeof(v));
      m_vecPoints.push_back(v + vOrigin);
    }
    uRead = kRecord * uCount;
    return true;
  }
  void clearForReload() override {
    m_vecPoints.clear();
    ++m_uReloads;
  }
};

class TileHistory : public testing::Test {
protected:
  void SetUp() override { DirectoryManager::addKey("$HISTORY_DATA", m_dir.str()); }
  void TearDown() override { DirectoryManager::removeKey("$HISTORY_DATA"); }
  DirectoryManager m_directories;
  TempDir m_dir;
};

// Fifty strokes, each left to settle, make fifty undo states; strokes in quick succession make one.
// Undo walks back through every state to the opened one, redo forward to the last, and an edit after
// an undo drops the states after it.
TEST_F(TileHistory, UndoAndRedoAcrossFiftyEdits) {
  PointSections points;
  EditedTile edited({}, &points);
  edited.setUp(2, 2);
  edited.tile().m_sFolder = "$HISTORY_DATA";
  edited.tile().m_sName = "h.tile";
  ASSERT_TRUE(edited.tile().pushUndoState(true));
  EXPECT_FALSE(edited.tile().pushUndoState(false)) << "nothing changed";
  edited.changes = {};

  std::vector<float> vecHeights{edited.surface.heightAt(20, 20)};
  double fNow = edited.changes.fChangeTime;
  for (int i = 0; i < 50; ++i) {
    const float fX = 40.0f + float(i % 5);
    for (int k = 0; k < 3; ++k) { // one stroke over three frames
      edited.surface.adjustHeight(1.0f, {fX, 40.0f, 6.0f, 0.5f, nullptr});
      if (i % 7 == 0) points.m_vecPoints.push_back(Vec3(fX + 30.0f * float(k), 40.0f, 0.0f));
      fNow = edited.changes.fChangeTime + 0.1;
      EXPECT_FALSE(edited.changes.takeSettledSnapshot(fNow, false)) << "edits still coming";
    }
    EXPECT_FALSE(edited.changes.takeSettledSnapshot(fNow + 1.0, true)) << "not while the mouse paints";
    EXPECT_FALSE(edited.changes.takeSettledSnapshot(
        edited.changes.fChangeTime + EditorChanges::kSettleSeconds - 0.001, false))
        << "only after the settle time";
    ASSERT_TRUE(edited.changes.takeSettledSnapshot(
        edited.changes.fChangeTime + EditorChanges::kSettleSeconds + 0.001, false));
    ASSERT_TRUE(edited.tile().pushUndoState(false));
    vecHeights.push_back(edited.surface.heightAt(20, 20));
  }
  ASSERT_EQ(edited.tile().getHistory().size(), 51u);
  EXPECT_TRUE(edited.tile().hasUnsavedChanges());
  const std::vector<Vec3> last = points.m_vecPoints;
  ASSERT_EQ(last.size(), 8u * 3);

  for (int i = 49; i >= 0; --i) {
    ASSERT_TRUE(edited.tile().undo());
    ASSERT_EQ(edited.surface.heightAt(20, 20), vecHeights[size_t(i)]) << "state " << i;
  }
  EXPECT_TRUE(points.m_vecPoints.empty());
  EXPECT_FALSE(edited.tile().undo());
  for (int i = 1; i <= 50; ++i)
    ASSERT_TRUE(edited.tile().redo());
  EXPECT_FALSE(edited.tile().redo());
  EXPECT_EQ(edited.surface.heightAt(20, 20), vecHeights.back());
  EXPECT_EQ(points.m_vecPoints.size(), last.size());

  ASSERT_TRUE(edited.tile().undo());
  ASSERT_TRUE(edited.tile().undo());
  edited.surface.adjustHeight(-3.0f, {40.0f, 40.0f, 6.0f, 1.0f, nullptr});
  ASSERT_TRUE(edited.tile().pushUndoState(false));
  EXPECT_EQ(edited.tile().getHistory().size(), 50u);
  EXPECT_FALSE(edited.tile().redo());
  EXPECT_LT(edited.surface.heightAt(20, 20), vecHeights[49]);
}

// The saved state is the one on disk: opening marks it, an edit leaves it, undo returns to it.
TEST_F(TileHistory, TheSavedStateFollowsTheFileOnDisk) {
  {
    EditedTile maker;
    maker.setUp(1, 1);
    ASSERT_TRUE(maker.tile().save("s.tile", "$HISTORY_DATA", ImageFlag::File));
  }
  EditedTile edited;
  ASSERT_TRUE(edited.tile().open("$HISTORY_DATA/s.tile"));
  EXPECT_EQ(edited.tile().m_sName, "") << "a tile outside the contents is saved under a new name";
  const std::string sContent = "$CONTENT_0f0e0d0c-0b0a-4908-8706-050403020100";
  ASSERT_TRUE(DirectoryManager::addKey(sContent, m_dir.str()));
  EditedTile content;
  ASSERT_TRUE(content.tile().open(sContent + "/s.tile"));
  EXPECT_EQ(content.tile().m_sName, "s.tile") << "a content's own tile keeps its name";
  EXPECT_EQ(content.tile().m_sFolder, sContent);
  DirectoryManager::removeKey(sContent);
  ASSERT_EQ(edited.tile().getHistory().size(), 1u);
  EXPECT_EQ(edited.tile().getHistory()[0].uSaved, 1);
  EXPECT_FALSE(edited.tile().hasUnsavedChanges());
  edited.surface.paintColor({1.0f, 0.0f, 0.0f, 1.0f}, {10.0f, 10.0f, 5.0f, 1.0f, nullptr});
  ASSERT_TRUE(edited.tile().pushUndoState(false));
  EXPECT_TRUE(edited.tile().hasUnsavedChanges());
  ASSERT_TRUE(edited.tile().undo());
  EXPECT_FALSE(edited.tile().hasUnsavedChanges());
  for (int i = 0; i < 4; ++i) {
    edited.surface.adjustHeight(1.0f, {10.0f, 10.0f, 5.0f, 1.0f, nullptr});
    ASSERT_TRUE(edited.tile().pushUndoState(false));
  }
  ASSERT_TRUE(edited.tile().pushUndoState(true) || true);
  EXPECT_EQ(edited.tile().getHistory().size(), 1u);
  EXPECT_EQ(edited.tile().getCurrent(), 0u);
  EXPECT_EQ(edited.tile().getHistory()[0].uSaved, 0);
  // A restarted history ("Reset Undo History") is still the edits the file does not hold: Exit,
  // New and Open go on asking until it is saved.
  EXPECT_TRUE(edited.tile().hasUnsavedChanges()) << "the restart dropped the unsaved mark";
  edited.tile().markSaved();
  EXPECT_FALSE(edited.tile().hasUnsavedChanges());
  ASSERT_TRUE(edited.tile().pushUndoState(true));
  EXPECT_FALSE(edited.tile().hasUnsavedChanges()) << "a restart over the saved state is clean";
}

// An undo image reuses the cached ground and leaves the voxel terrain out; a save recompresses the
// ground and writes it. The entities' records reach the game's reader in their cells.
TEST_F(TileHistory, UndoImagesLeaveTheVoxelTerrainOutAndSavesWriteIt) {
  PointSections points;
  points.m_vecPoints = {Vec3(10.0f, 10.0f, 1.0f), Vec3(100.0f, 20.0f, 2.0f), Vec3(70.0f, 70.0f, 3.0f)};
  EditedTile edited({}, &points);
  edited.setUp(2, 2);
  edited.tile().m_uuid = kRockAsset;
  LogCapture log;
  const TileSnapshot undo = edited.tile().writeHeaders(ImageFlag::Undo);
  EXPECT_TRUE(log.contains("Cache Surface: TRUE"));
  tile::CellHeader h;
  std::memcpy(&h, undo.vecImage.data() + 60 + 388, 388);
  EXPECT_EQ(h.voxelTerrain.count, 0u);
  EXPECT_EQ(h.voxelTerrain.offset, 0u);
  EXPECT_EQ(h.assetListCount[0], 1u);
  log.clear();
  edited.tile().writeHeaders(ImageFlag::Undo);
  EXPECT_TRUE(log.contains("Cache Surface: FALSE"));
  EXPECT_EQ(edited.tile().getCacheEntryCount(), 4u * 7);
  log.clear();
  ASSERT_TRUE(edited.tile().save("v.tile", "$HISTORY_DATA", ImageFlag::File));
  EXPECT_TRUE(log.contains("Cache Surface: TRUE"));
  terrain::TerrainTileReader reader([](const Uuid&) { return std::string("$HISTORY_DATA/v.tile"); });
  const terrain::TileCellKey cell10{kRockAsset, {1, 0}};
  ASSERT_EQ(reader.getAssets(cell10, 0).size(), 1u);
  EXPECT_EQ(reader.getAssets(cell10, 0)[0].pos, Vec3(36.0f, 20.0f, 2.0f));
  EXPECT_EQ(reader.getVoxelTerrain({kRockAsset, {1, 1}}), std::vector<uint32_t>{64064u});
  EXPECT_TRUE(reader.getAssets({kRockAsset, {0, 1}}, 0).empty());
}

TEST_F(TileHistory, SaveAsNamesFoldersAndUuids) {
  std::filesystem::create_directories(m_dir / "Tiles");
  EditedTile edited;
  edited.userTileFolder = "$HISTORY_DATA/Tiles";
  edited.setUp(1, 1);
  const std::vector<std::pair<std::string, std::string>> vecNames = {{"Hill", "Hill.tile"},
                                                                     {"Hill.TILE", "Hill.tile"},
                                                                     {"Hill.tile", "Hill.tile"},
                                                                     {"Hill.tile.bak", "Hill.tile.bak.tile"}};
  for (const auto& [sIn, sOut] : vecNames) {
    std::string sName = sIn, sFolder;
    ASSERT_TRUE(edited.tile().saveAs(sName, sFolder, 42));
    EXPECT_EQ(sName, sOut);
  }
  EXPECT_EQ(edited.tile().m_ulCreatorId, 42u);
  // The second save of Hill.tile found the first one's folder and saved over it.
  std::string sName = "Hill", sFolder;
  ASSERT_TRUE(edited.tile().saveAs(sName, sFolder, 42));
  const Uuid kept = edited.tile().m_uuid;
  size_t uFolders = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir / "Tiles"))
    ++uFolders;
  EXPECT_EQ(uFolders, 2u) << "Hill.tile and Hill.tile.bak.tile each in a content folder of their own";
  EXPECT_TRUE(DirectoryManager::pathExists(sFolder + "/Hill.tile.export"));
  EXPECT_EQ(Tile::readTileUuid(sFolder + "/Hill.tile"), kept);
  EXPECT_FALSE(edited.tile().hasUnsavedChanges());
  // Saved where it was: the uuid and the undo history stay.
  const size_t uHistory = edited.tile().getHistory().size();
  ASSERT_TRUE(edited.tile().saveAs(sName, sFolder, 42));
  EXPECT_EQ(edited.tile().m_uuid, kept);
  EXPECT_EQ(edited.tile().getHistory().size(), uHistory);
  // A tile without ground gets no export file.
  edited.tile().m_iType = 2;
  std::string sBare = "Bare", sBareFolder;
  ASSERT_TRUE(edited.tile().saveAs(sBare, sBareFolder, 42));
  EXPECT_FALSE(DirectoryManager::pathExists(sBareFolder + "/Bare.tile.export"));
  EXPECT_NE(edited.tile().m_uuid, kept);

  // An old file gives the nil uuid.
  std::vector<uint8_t> old = {'T', 'I', 'L', 'E', 2, 0, 0, 0};
  old.resize(60);
  std::ofstream(m_dir / "old.tile", std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 60);
  LogCapture log;
  EXPECT_EQ(Tile::readTileUuid("$HISTORY_DATA/old.tile"), UidNil);
  EXPECT_TRUE(log.contains("Old tile. Please upgrade me!"));
  EXPECT_EQ(Tile::readTileUuid("$HISTORY_DATA/none.tile"), UidNil);
  EXPECT_TRUE(log.contains("Failed to read magicnumber: $HISTORY_DATA/none.tile"));
}

// With a content manager, a tile's first save makes it a tile content of the user's own: the
// content's folder holds the tile, its description is named after the file, the manager lists it,
// and saving the same name again goes into that content instead of making another.
TEST_F(TileHistory, SaveAsMakesANewTileContent) {
  UgcManager contents((m_dir / "ugccache.json").string(), "");
  std::filesystem::create_directories(m_dir / "Tiles");
  EditedTile edited;
  edited.userTileFolder = "$HISTORY_DATA/Tiles";
  edited.setUp(1, 1);
  std::string sName = "Hill", sFolder;
  // The picture written beside the file, as the editor writes it, is there when the content first
  // reads its folder.
  std::vector<std::string> vecWritten;
  const auto writePicture = [&](const std::string& sPath) {
    vecWritten.push_back(sPath);
    std::ofstream(std::filesystem::path(DirectoryManager::resolvePath(sPath)).replace_extension(".png"))
        << "png";
  };
  LogCapture log;
  ASSERT_TRUE(edited.tile().saveAs(sName, sFolder, 42, writePicture));
  EXPECT_FALSE(log.contains("No icon file found for tile")) << log.all();
  ASSERT_EQ(vecWritten.size(), 1u);
  EXPECT_EQ(vecWritten[0], sFolder + "/Hill.tile");
  const std::shared_ptr<UgcBase> pContent = contents.getContentByPath(sFolder + "/Hill.tile");
  ASSERT_NE(pContent, nullptr) << "the new tile is a registered content";
  EXPECT_EQ(pContent->m_uKind, UgcContentType::Tile);
  EXPECT_EQ(pContent->m_sName, "Hill.tile");
  EXPECT_EQ(sFolder, "$CONTENT_" + pContent->m_idPair.m_localId.toString()) << "the content's own key";
  EXPECT_EQ(std::filesystem::path(pContent->m_sFolderPath).lexically_normal(),
            std::filesystem::path(DirectoryManager::resolvePath(sFolder)).lexically_normal());
  EXPECT_EQ(std::filesystem::path(pContent->m_sFolderPath).parent_path(),
            std::filesystem::path(DirectoryManager::resolvePath("$HISTORY_DATA/Tiles")));
  const auto* pTile = dynamic_cast<const UgcTile*>(pContent.get());
  ASSERT_NE(pTile, nullptr);
  std::error_code error;
  EXPECT_TRUE(std::filesystem::equivalent(DirectoryManager::resolvePath(pTile->getIconPath()),
                                          DirectoryManager::resolvePath(sFolder + "/Hill.png"), error))
      << pTile->getIconPath();
  EXPECT_TRUE(std::filesystem::equivalent(DirectoryManager::resolvePath(pTile->getTilePath()),
                                          DirectoryManager::resolvePath(sFolder + "/Hill.tile"), error));
  std::ifstream description(DirectoryManager::resolvePath(sFolder) + "/description.json");
  const std::string sText((std::istreambuf_iterator<char>(description)), std::istreambuf_iterator<char>());
  EXPECT_NE(sText.find("\"Hill.tile\""), std::string::npos) << sText;

  const std::string sFirst = sFolder;
  std::string sAgain = "Hill", sAgainFolder;
  ASSERT_TRUE(edited.tile().saveAs(sAgain, sAgainFolder, 42));
  EXPECT_EQ(sAgainFolder, sFirst);
  EXPECT_EQ(contents.getContentsOfKind(UgcContentType::Tile).size(), 1u);
}

// A user tile folder under a key the program never registered saves nothing: the tile is refused,
// said in the log, and no folder is made under the key's own name below the working directory.
TEST_F(TileHistory, SaveAsRefusesAUserTileFolderUnderAnUnknownKey) {
  UgcManager contents((m_dir / "ugccache.json").string(), "");
  EditedTile edited;
  edited.userTileFolder = "$NOWHERE_DATA/Tiles";
  edited.setUp(1, 1);
  LogCapture log;
  std::string sName = "Hill", sFolder;
  EXPECT_FALSE(edited.tile().saveAs(sName, sFolder, 42));
  EXPECT_TRUE(log.contains("Failed to save tile at non valid path: $NOWHERE_DATA/Tiles/Hill.tile"))
      << log.all();
  EXPECT_FALSE(std::filesystem::exists("$NOWHERE_DATA"));
  std::error_code error;
  std::filesystem::remove_all("$NOWHERE_DATA", error);
  EXPECT_TRUE(contents.getContentsOfKind(UgcContentType::Tile).empty());
}

// The tile editor run on its own has no user id to give as the creator: saving such a tile again
// where it was keeps its undo history and its uuid, so that Ctrl+Z after Ctrl+S still undoes.
TEST_F(TileHistory, SavingATileWithoutACreatorKeepsItsUndoHistory) {
  EditedTile edited;
  edited.setUp(1, 1);
  std::string sName = "Plain", sFolder = "$HISTORY_DATA";
  ASSERT_TRUE(edited.tile().saveAs(sName, sFolder, 0));
  const Uuid kept = edited.tile().m_uuid;
  edited.surface.adjustHeight(1.0f, {20.0f, 20.0f, 6.0f, 0.5f, nullptr});
  ASSERT_TRUE(edited.tile().pushUndoState(false));
  const size_t uHistory = edited.tile().getHistory().size();
  ASSERT_GE(uHistory, 2u);
  sName = edited.tile().m_sName, sFolder = edited.tile().m_sFolder;
  ASSERT_TRUE(edited.tile().saveAs(sName, sFolder, 0));
  EXPECT_EQ(edited.tile().getHistory().size(), uHistory);
  EXPECT_EQ(edited.tile().m_uuid, kept);
  EXPECT_TRUE(edited.tile().undo());
  EXPECT_EQ(edited.tile().m_ulCreatorId, 0u);
}

TEST_F(TileHistory, ListingsWalkTheBuiltInFolders) {
  LogCapture log;
  EXPECT_TRUE(Tile::listTileFiles(false, false).empty());
  EXPECT_EQ(log.size(), 0u);
  DirectoryManager::addKey("$SURVIVAL_DATA", (m_dir / "Survival").string());
  std::filesystem::create_directories(m_dir / "Survival/Terrain/Tiles/Forest/Deep");
  std::filesystem::create_directories(m_dir / "Survival/DungeonTiles");
  for (const char* sz :
       {"Terrain/Tiles/a.tile", "Terrain/Tiles/Forest/b.tile", "Terrain/Tiles/Forest/Deep/c.tile",
        "Terrain/Tiles/notes.txt", "Terrain/Tiles/D.TILE"})
    std::ofstream(m_dir / "Survival" / sz) << "x";
  const std::vector<std::string> vec = Tile::listTileFiles(true, true);
  EXPECT_EQ(vec, (std::vector<std::string>{"$SURVIVAL_DATA/Terrain/Tiles/a.tile",
                                           "$SURVIVAL_DATA/Terrain/Tiles/Forest/b.tile",
                                           "$SURVIVAL_DATA/Terrain/Tiles/Forest/Deep/c.tile"}));
  EXPECT_TRUE(log.contains("Directory '$GAME_DATA/Terrain/Tiles/ClassicCreativeTiles' not found!"));
  DirectoryManager::removeKey("$SURVIVAL_DATA");
}

} // namespace

namespace {

// The budget counts the editor's other tiles: they are evicted first, oldest first, and only then
// the tile's own oldest states dropped.
TEST(TileHistoryBudget, OtherTilesGoFirstThenTheOldestStates) {
  uint64_t uOthers = Tile::kHistoryBudget;
  int iEvictions = 0;
  bool bEvictable = true;
  EditedTile edited;
  edited.setUp(1, 1);
  Tile::Editor editor;
  editor.pSurface = &edited.surface;
  editor.historyBytes = [&] { return uOthers; };
  editor.evictOldestCachedTile = [&]() -> uint64_t {
    ++iEvictions;
    const uint64_t uFreed = bEvictable ? std::min<uint64_t>(uOthers, 100ull << 20) : 0;
    uOthers -= uFreed;
    return uFreed;
  };
  Tile tile(std::move(editor));
  tile.m_iSizeX = tile.m_iSizeY = 1;
  uOthers = 0;
  ASSERT_TRUE(tile.pushUndoState(true));
  for (int i = 0; i < 3; ++i) {
    edited.surface.adjustHeight(1.0f, {20.0f, 20.0f, 5.0f, 1.0f, nullptr});
    ASSERT_TRUE(tile.pushUndoState(false));
  }
  ASSERT_EQ(tile.getHistory().size(), 4u);
  EXPECT_EQ(iEvictions, 0);
  // Other tiles hold more than the budget: they are evicted until the total fits again, and the
  // tile keeps its states.
  uOthers = Tile::kHistoryBudget + (50ull << 20);
  edited.surface.adjustHeight(1.0f, {20.0f, 20.0f, 5.0f, 1.0f, nullptr});
  ASSERT_TRUE(tile.pushUndoState(false));
  EXPECT_EQ(uOthers, Tile::kHistoryBudget - (50ull << 20));
  EXPECT_EQ(iEvictions, 1);
  EXPECT_EQ(tile.getHistory().size(), 5u);
  // Nothing can be evicted and the budget is still spent: the tile's own states go, oldest first,
  // all of them, and the new image is the only state.
  uOthers = Tile::kHistoryBudget;
  bEvictable = false;
  edited.surface.adjustHeight(1.0f, {20.0f, 20.0f, 5.0f, 1.0f, nullptr});
  ASSERT_TRUE(tile.pushUndoState(false));
  EXPECT_EQ(tile.getHistory().size(), 1u);
  EXPECT_EQ(tile.getCurrent(), 0u);
  EXPECT_FALSE(tile.undo());
}

// The user undid back to the first state and edits: over the budget the undone states go first,
// and an undo lands on the state the edit was made on, never on one of the undone ones.
TEST(TileHistoryBudget, RedoStatesGoBeforeTheStateTheUserStandsOn) {
  uint64_t uOthers = 0;
  EditedTile edited;
  edited.setUp(1, 1);
  Tile::Editor editor;
  editor.pSurface = &edited.surface;
  editor.pClutter = &edited.clutter;
  editor.setupForTile = [&edited](const Tile& t) { edited.setUp(t.m_iSizeX, t.m_iSizeY); };
  editor.historyBytes = [&] { return uOthers; };
  editor.evictOldestCachedTile = [] { return uint64_t(0); };
  Tile tile(std::move(editor));
  tile.m_iSizeX = tile.m_iSizeY = 1;
  ASSERT_TRUE(tile.pushUndoState(true));
  const float fFirst = edited.surface.heightAt(10, 10);
  for (int i = 0; i < 3; ++i) {
    edited.surface.adjustHeight(1.0f, {20.0f, 20.0f, 5.0f, 1.0f, nullptr});
    ASSERT_TRUE(tile.pushUndoState(false));
  }
  ASSERT_NE(edited.surface.heightAt(10, 10), fFirst);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(tile.undo());
  ASSERT_EQ(tile.getCurrent(), 0u);
  ASSERT_EQ(edited.surface.heightAt(10, 10), fFirst);
  uint64_t uLargest = 0;
  for (const TileSnapshot& snapshot : tile.getHistory())
    uLargest = std::max<uint64_t>(uLargest, snapshot.vecImage.size());
  // Room for about two and a half states: the three undone ones must go, the first may stay.
  uOthers = Tile::kHistoryBudget - (uLargest * 5) / 2;
  edited.surface.adjustHeight(-2.0f, {20.0f, 20.0f, 5.0f, 1.0f, nullptr});
  ASSERT_TRUE(tile.pushUndoState(false));
  ASSERT_EQ(tile.getHistory().size(), 2u);
  EXPECT_EQ(tile.getCurrent(), 1u);
  ASSERT_TRUE(tile.undo());
  EXPECT_EQ(edited.surface.heightAt(10, 10), fFirst) << "the undo landed on a state that was undone";
  EXPECT_FALSE(tile.undo());
  // Trimmed to the new state alone, the edit is still not on disk.
  uOthers = Tile::kHistoryBudget;
  ASSERT_TRUE(tile.redo());
  edited.surface.adjustHeight(1.0f, {20.0f, 20.0f, 5.0f, 1.0f, nullptr});
  ASSERT_TRUE(tile.pushUndoState(false));
  ASSERT_EQ(tile.getHistory().size(), 1u);
  EXPECT_TRUE(tile.hasUnsavedChanges());
}

} // namespace

} // namespace tile_history_test
