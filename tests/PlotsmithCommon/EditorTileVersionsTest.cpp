// Tiles of every version the format has had open in the editor: the asset records of old tiles
// (one scale for the three axes up to version 4, the asset named instead of its uuid up to
// version 3) become the assets they stored, and saving writes the current version. A tile of a
// version the editor does not know is refused whole with a line naming the file and is never
// written over.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileBatch.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/TerrainRecords.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace editor_tile_versions_test {

namespace {

using plotsmith::EntityCreateArgs;

// The shipped catalogue's assets (data/Data/Terrain/Database/AssetSets/asset_default.json).
const Uuid kRock = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001");
const Uuid kTree = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000002");
const Uuid kTile = Uuid::fromString("5c0ffee0-0000-4000-8000-0000000000b7");

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

uint32_t versionOf(const std::vector<uint8_t>& image) {
  uint32_t uVersion = 0;
  if (image.size() >= 8) std::memcpy(&uVersion, image.data() + 4, 4);
  return uVersion;
}

// An asset as a tile stores it: the name old versions give, the uuid newer ones give.
struct Stored {
  const char* szName;
  Uuid uuid;
  Vec3 vAt;
  float fYaw;
  Vec3 scale;
};

// One placed asset as the editor holds it.
struct Placed {
  Uuid uuid;
  Vec3 vAt;
  Quat rotation;
  Vec3 scale;
  plotsmith::TagSet tags;
};

class EditorTileVersions : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$VERSIONS_DATA", m_dir.str()));
  }
  void TearDown() override {
    m_pCore.reset();
    DirectoryManager::removeKey("$VERSIONS_DATA");
    DirectoryManager::removeKey("$GAME_DATA");
  }
  plotsmith::Plotsmith& core() {
    if (!m_pCore) m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    return *m_pCore;
  }
  // A flat tile of 2 x 1 cells of the version holding the assets in the asset list of the cell
  // each stands in, laid out by the tile writer in that version's layout.
  static std::vector<uint8_t> tileOf(uint32_t uVersion, const std::vector<Stored>& vecStored) {
    tile::TileDescription description;
    description.uVersion = uVersion;
    description.uuid = kTile;
    description.uSizeX = 2;
    description.uSizeY = 1;
    description.vecCells.resize(2);
    for (tile::CellContent& cell : description.vecCells)
      cell.ground = tile::CellGround::flat(1.0f, 0xFF808080u);
    const tile::RecordWriter writer(uVersion);
    for (const Stored& stored : vecStored) {
      const size_t uCell = stored.vAt.x < 64.0f ? 0 : 1;
      terrain::TerrainAsset asset;
      asset.uuid = stored.uuid;
      asset.pos = stored.vAt - Vec3(64.0f * float(uCell), 0.0f, 0.0f);
      asset.rot = glm::angleAxis(stored.fYaw, Vec3(0.0f, 0.0f, 1.0f));
      asset.scale = stored.scale;
      asset.colors = {{"body", 0xFF336699u}};
      asset.tags = {"old"};
      writer.asset(description.vecCells[uCell].arrAssets[0], asset, stored.szName);
    }
    return tile::writeTileImage(description);
  }
  void write(const std::string& sName, const std::vector<uint8_t>& image) const {
    std::ofstream(m_dir / sName, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  // The open document's assets, by position.
  std::vector<Placed> assets() {
    std::vector<Placed> vec;
    for (const plotsmith::Entity& entity : core().m_pEntities->getEntities()) {
      EntityCreateArgs args;
      if (!entity.type || !entity.type->makeCreateArgs(entity.id, args)) continue;
      if (const auto* pAsset = args.payloadAs<EntityCreateArgs::Asset>())
        vec.push_back({pAsset->uuid, args.transform.getPosition(), args.transform.getRotation(),
                       args.transform.getScale(), pAsset->tags});
    }
    std::sort(vec.begin(), vec.end(), [](const Placed& a, const Placed& b) { return a.vAt.x < b.vAt.x; });
    return vec;
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  EditorCamera m_camera;
  std::unique_ptr<plotsmith::Plotsmith> m_pCore;
};

bool near(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; }

TEST_F(EditorTileVersions, OldTilesOpenWithTheirAssetsAndSaveAsTheCurrentVersion) {
  const std::vector<Stored> vecStored = {
      {"asset_rock_01", kRock, Vec3(10.0f, 12.0f, 1.5f), 0.5f, Vec3(0.3f, 0.6f, 0.9f)},
      {"asset_tree_01", kTree, Vec3(80.0f, 20.0f, 4.0f), 1.5f, Vec3(0.25f, 0.5f, 2.0f)},
  };
  // A name no definition has: the asset is placed with the nil uuid, and the line says which.
  const Stored unknown = {"asset_gone_07", Uuid(), Vec3(30.0f, 40.0f, 2.0f), 0.0f, Vec3(1.0f)};
  const struct {
    uint32_t uVersion;
    bool bOneScale;
    bool bNamed;
    bool bTags;
  } arrCases[] = {{3, true, true, false}, {4, true, false, false}, {13, false, false, true}};
  for (const auto& c : arrCases) {
    const std::string sVersion = std::to_string(c.uVersion);
    SCOPED_TRACE("version " + sVersion);
    std::vector<Stored> vecWritten = vecStored;
    if (c.bNamed) vecWritten.push_back(unknown);
    write("v" + sVersion + ".tile", tileOf(c.uVersion, vecWritten));
    {
      LogCapture log;
      ASSERT_TRUE(core().openTile("$VERSIONS_DATA/v" + sVersion + ".tile")) << log.all();
      EXPECT_EQ(log.contains("Asset named 'asset_gone_07' not found!"), c.bNamed) << log.all();
    }
    std::vector<Stored> vecExpected = vecWritten;
    std::sort(vecExpected.begin(), vecExpected.end(),
              [](const Stored& a, const Stored& b) { return a.vAt.x < b.vAt.x; });
    const std::vector<Placed> vecRead = assets();
    ASSERT_EQ(vecRead.size(), vecExpected.size());
    for (size_t u = 0; u < vecRead.size(); ++u) {
      SCOPED_TRACE(vecExpected[u].szName);
      EXPECT_EQ(vecRead[u].uuid, vecExpected[u].uuid);
      EXPECT_TRUE(near(vecRead[u].vAt, vecExpected[u].vAt));
      EXPECT_NEAR(std::abs(glm::dot(vecRead[u].rotation,
                                    glm::angleAxis(vecExpected[u].fYaw, Vec3(0.0f, 0.0f, 1.0f)))),
                  1.0f, 1e-5f);
      // Old tiles store the first axis's scale for all three.
      EXPECT_TRUE(near(vecRead[u].scale, c.bOneScale ? Vec3(vecExpected[u].scale.x) : vecExpected[u].scale));
      EXPECT_EQ(vecRead[u].tags, c.bTags ? plotsmith::TagSet{"old"} : plotsmith::TagSet{});
    }

    // Saved, it is a tile of the current version that opens to the same assets.
    ASSERT_TRUE(core().saveOpenTile("resaved" + sVersion + ".tile", "$VERSIONS_DATA"));
    EXPECT_EQ(versionOf(readFile(m_dir / ("resaved" + sVersion + ".tile"))), tile::kWrittenVersion);
    m_pCore.reset();
    ASSERT_TRUE(core().openTile("$VERSIONS_DATA/resaved" + sVersion + ".tile"));
    const std::vector<Placed> vecAgain = assets();
    ASSERT_EQ(vecAgain.size(), vecRead.size());
    for (size_t u = 0; u < vecAgain.size(); ++u) {
      EXPECT_EQ(vecAgain[u].uuid, vecRead[u].uuid) << u;
      EXPECT_TRUE(near(vecAgain[u].vAt, vecRead[u].vAt)) << u;
      EXPECT_NEAR(std::abs(glm::dot(vecAgain[u].rotation, vecRead[u].rotation)), 1.0f, 1e-5f) << u;
      EXPECT_TRUE(near(vecAgain[u].scale, vecRead[u].scale)) << u;
      EXPECT_EQ(vecAgain[u].tags, vecRead[u].tags) << u;
    }
    m_pCore.reset();
  }
}

// A later editor's tile, or one whose version is damaged, with entities or with ground alone: the
// open tile stays, the line names the file and its version, and saving the open tile leaves the
// refused file byte for byte as it was.
TEST_F(EditorTileVersions, ATileOfAnUnknownVersionIsRefusedWholeAndNeverWritten) {
  const std::vector<Stored> vecOne = {{"asset_rock_01", kRock, Vec3(10.0f, 12.0f, 1.5f), 0.0f, Vec3(0.5f)}};
  core().newTile(1, 1);
  EntityCreateArgs args = EntityCreateArgs::makeAsset(
      kTree, Transform(Vec3(5.0f, 5.0f, 1.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.5f)), {}, {});
  ASSERT_TRUE(core().m_pEntities->createEntity(args).exists());
  ASSERT_TRUE(core().saveTile("open", "$VERSIONS_DATA"));
  const struct {
    uint32_t uVersion;
    bool bAssets;
    const char* szLine;
  } arrCases[] = {
      {14, true,
       "$VERSIONS_DATA/unknown.tile: the tile is of version 14, newer than this editor reads (1 to 13)"},
      {14, false, "$VERSIONS_DATA/unknown.tile: the tile is of version 14, newer than this editor reads"},
      {0, true,
       "$VERSIONS_DATA/unknown.tile: the tile is of version 0, which is not a version this editor reads"},
      {0xFFFFFFFFu, false, "$VERSIONS_DATA/unknown.tile: the tile is of version 4294967295, newer than"},
  };
  for (const auto& c : arrCases) {
    SCOPED_TRACE(std::to_string(c.uVersion) + (c.bAssets ? " with assets" : " with ground alone"));
    // Laid out as the current version, then given the unknown one.
    std::vector<uint8_t> image = tileOf(tile::kWrittenVersion, c.bAssets ? vecOne : std::vector<Stored>{});
    std::memcpy(image.data() + 4, &c.uVersion, 4);
    write("unknown.tile", image);
    {
      LogCapture log;
      EXPECT_FALSE(core().openTile("$VERSIONS_DATA/unknown.tile"));
      EXPECT_TRUE(log.contains(c.szLine)) << log.all();
    }
    EXPECT_EQ(core().getDocumentPaths(), std::vector<std::string>{"$VERSIONS_DATA/open.tile"});
    const std::vector<Placed> vecOpen = assets();
    ASSERT_EQ(vecOpen.size(), 1u) << "the open tile stays as it was";
    EXPECT_EQ(vecOpen[0].uuid, kTree);
    core().save();
    EXPECT_EQ(readFile(m_dir / "unknown.tile"), image);
    EXPECT_EQ(versionOf(readFile(m_dir / "open.tile")), tile::kWrittenVersion);
  }
}

// The program's batch saves every tile it opens in the current format: an old tile is rewritten
// as the current version, a tile of an unknown version is reported and left as it is.
TEST_F(EditorTileVersions, TheBatchRewritesOldTilesAndLeavesUnknownOnesAsTheyAre) {
  const std::vector<Stored> vecOne = {{"asset_rock_01", kRock, Vec3(10.0f, 12.0f, 1.5f), 0.0f, Vec3(0.5f)}};
  write("old.tile", tileOf(3, vecOne));
  std::vector<uint8_t> future = tileOf(tile::kWrittenVersion, {});
  const uint32_t uFuture = tile::kWrittenVersion + 1;
  std::memcpy(future.data() + 4, &uFuture, 4);
  write("future.tile", future);
  std::ofstream(m_dir / "list.txt") << "$VERSIONS_DATA/old.tile\n$VERSIONS_DATA/future.tile\n";
  LogCapture log;
  const plotsmith::TileBatchResult result = plotsmith::processTileList(core(), "$VERSIONS_DATA/list.txt");
  EXPECT_EQ(result.iDone, 1);
  EXPECT_EQ(result.iFailed, 1);
  EXPECT_TRUE(
      log.contains("$VERSIONS_DATA/future.tile: the tile is of version 14, newer than this editor reads"))
      << log.all();
  EXPECT_EQ(readFile(m_dir / "future.tile"), future);
  EXPECT_EQ(versionOf(readFile(m_dir / "old.tile")), tile::kWrittenVersion);
  m_pCore.reset();
  ASSERT_TRUE(core().openTile("$VERSIONS_DATA/old.tile"));
  const std::vector<Placed> vecRead = assets();
  ASSERT_EQ(vecRead.size(), 1u);
  EXPECT_EQ(vecRead[0].uuid, kRock);
  EXPECT_TRUE(near(vecRead[0].scale, Vec3(0.5f)));
}

} // namespace

} // namespace editor_tile_versions_test
