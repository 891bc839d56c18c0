/*
 * Writes small terrain tiles with the tile writer and reads them back through the tile reader,
 * covering ground samples, entity lists, format versions, caches and damaged files. The shared
 * cell content encodes its own position in its values, so a wrong row, column or cell shows up as
 * a wrong number. Fixture tests build a description, save it to a temporary folder, and hand the
 * path to a reader that looks it up again through a callback. The damage tests save a valid tile
 * first and then change bytes in the image. The last tests cover the writer's layout, paths inside
 * content tiles and the header cache under several threads.
 */
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "PlotsmithCommon/TileWriter.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"

namespace terrain_tile_reader_test {

using namespace terrain;

namespace {

const Uuid kTileUuid = Uuid::fromString("1c0ffee0-0000-4000-8000-000000000001");
const Uuid kGrass = Uuid::fromString("2c0ffee0-0000-4000-8000-000000000002");
const Uuid kRock = Uuid::fromString("3c0ffee0-0000-4000-8000-000000000003");

// A cell whose heights and colours tell where each sample came from.
tile::CellGround markedGround(int iCell) {
  tile::CellGround ground = tile::CellGround::flat(0.0f, 0);
  for (int j = 0; j < 33; ++j)
    for (int i = 0; i < 33; ++i) {
      // The number spells out its origin: cell 1, row 2, column 3 gives 10203.
      ground.vecHeights[j * 33 + i] = float(iCell * 10000 + j * 100 + i);
      ground.vecColors[j * 33 + i] = uint32_t(0xFF000000u | (j << 8) | i);
    }
  // Materials lie on a finer grid than heights, 65 samples a side instead of 33. The first word
  // holds row and column, the second the cell index.
  for (int j = 0; j < 65; ++j)
    for (int i = 0; i < 65; ++i)
      ground.vecMaterials[j * 65 + i] = {uint32_t(j * 1000 + i), uint32_t(iCell)};
  // The cell numbers its clutter kinds itself: 4 and 9 mean something only through this table, and
  // the reader has to go by the uuids.
  ground.vecClutterKinds = {{4, kGrass}, {9, kRock}};
  ground.vecClutter[0] = 4;
  ground.vecClutter[1] = 9;
  // Clutter is 128 samples a side, stored row by row, so this is the last one, at (127, 127).
  ground.vecClutter[127 + 128 * 127] = 4;
  return ground;
}

// Three bytes counting up from uByte, so a reader that loses or shifts a byte is noticed:
// params(70) is 70, 71, 72.
std::vector<uint8_t> params(uint8_t uByte) { return {uByte, uint8_t(uByte + 1), uint8_t(uByte + 2)}; }

// Every section of a cell filled, in the record layout of the version.
tile::CellContent fullCell(uint32_t uVersion, int iCell = 0) {
  // The writer picks the record layout from the version, so one set of records serves the tests of
  // old and new formats alike. The lists with levels are filled at different ones (assets 2,
  // harvestables 1, kinematics 3), so a mixed-up level reads as empty.
  const tile::RecordWriter writer(uVersion);
  tile::CellContent cell;
  cell.ground = markedGround(iCell);

  TerrainAsset asset;
  asset.uuid = kRock;
  asset.pos = {1.0f, 2.0f, 3.0f};
  asset.rot = Quat(0.5f, 0.5f, 0.5f, 0.5f);
  asset.scale = {2.0f, 2.0f, 2.0f};
  asset.colors = {{"body", 0x11223344u}, {"trim", 0xAABBCCDDu}};
  asset.tags = {"cliff", "grey"};
  writer.asset(cell.arrAssets[2], asset);
  // The second record differs in x alone, which shows that both the order and the record boundary
  // are kept.
  asset.pos.x = 7.0f;
  writer.asset(cell.arrAssets[2], asset);

  TerrainCreation creation;
  creation.pos = {10.0f, 11.0f, 12.0f};
  creation.pathOrJson = "$GAME_DATA/Blueprints/hut.blueprint";
  creation.tags = {"hut"};
  writer.blueprint(cell.blueprints, creation);

  TerrainNode node;
  node.pos = {5.0f, 6.0f, 7.0f};
  node.tags = {"spawn", "north"};
  TerrainNode other = node;
  other.tags = {"north"};
  // The nodes share the tag "north" but not the whole list, so the tag indices have to be resolved
  // for each node. The empty second parameter block must come back as a null pointer.
  writer.nodes(cell.nodes, {node, other}, {params(40), {}});

  tile::RecordStream& script = cell.script;
  // The script section is filled by hand as one record of 16 equal bytes; the count has to be set
  // along with the bytes.
  script.uCount = 1;
  script.vecBytes.assign(16, 0x5A);

  TerrainPrefab prefab;
  prefab.name = "$GAME_DATA/Prefabs/well.prefab";
  prefab.scale = {3.0f, 3.0f, 3.0f};
  prefab.tags = {"a", "b"};
  prefab.flags = 2;
  writer.prefab(cell.prefabs, prefab);

  TerrainDecal decal;
  decal.decalId = kGrass;
  decal.color = 0x80FF00FFu;
  decal.layer = -3;
  decal.tags = {"mud"};
  writer.decal(cell.decals, decal);

  TerrainHarvestable harvestable;
  harvestable.uuid = kGrass;
  harvestable.pos = {20.0f, 21.0f, 22.0f};
  harvestable.scale = {9.0f, 9.0f, 9.0f}; // not read back: the game keeps its own default
  harvestable.color = 0xFF7F00FFu;
  // params(70) is a temporary that is gone after this statement, so the stream must hold its own
  // copy of the three bytes.
  auto pParams = std::make_shared<BitStream>(params(70).data(), 3, true);
  harvestable.params = pParams;
  harvestable.tags = {"tree"};
  writer.harvestable(cell.arrHarvestables[1], harvestable);
  // The same record goes into the kinematic list with a new scale, because there the scale is read
  // back.
  harvestable.scale = {4.0f, 5.0f, 6.0f};
  writer.harvestable(cell.arrKinematics[3], harvestable);

  writer.value(cell.voxelTerrain, 0xDEADBEEFu);
  writer.value(cell.voxelTerrain, 7u);
  return cell;
}

class TileReaderTest : public testing::Test {
protected:
  // Saving again under the same name replaces the file, which the cache tests use to change a tile
  // behind the reader's back.
  std::string writeTile(const tile::TileDescription& tile, const std::string& sName = "t.tile") {
    const std::string sPath = (m_dir / sName).string();
    EXPECT_TRUE(tile::saveTile(sPath, tile));
    return sPath;
  }
  tile::TileDescription oneCell(uint32_t uVersion) {
    tile::TileDescription tile;
    tile.uVersion = uVersion;
    tile.uuid = kTileUuid;
    tile.vecCells.push_back(fullCell(uVersion));
    return tile;
  }
  // The callback ignores the uuid and reads m_sPath at the time of the call, so a test can point a
  // living reader at another file by changing that member. A second call destroys the earlier
  // reader, and references to it with it. The clutter numbering knows grass alone, as 17; rock is
  // left out on purpose of the unknown-kind test.
  TerrainTileReader& reader(const std::string& sPath) {
    m_sPath = sPath;
    m_pReader = std::make_unique<TerrainTileReader>([this](const Uuid&) { return m_sPath; });
    m_pReader->setClutterIndexMap({{kGrass, 17}});
    return *m_pReader;
  }
  static std::vector<uint8_t> readBytes(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  }
  static void writeBytes(const std::string& sPath, const std::vector<uint8_t>& bytes) {
    // Truncating matters for the tests that shorten an image: without it the old tail could remain
    // in the file.
    std::ofstream file(sPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  TempDir m_dir;
  std::string m_sPath;
  std::unique_ptr<TerrainTileReader> m_pReader;
  const TileCellKey m_key{kTileUuid, {0, 0}};
};

TEST_F(TileReaderTest, SurfaceSamplesComeFromTheRightGridPoint) {
  LogCapture log;
  TerrainTileReader& r = reader(writeTile(oneCell(13)));
  EXPECT_FLOAT_EQ(r.getHeightSample(m_key, 0, 0, 0), 0.0f);
  // Heights at level 0 lie 2 m apart, so (6, 4) is column 3, row 2, and 2 * 100 + 3 = 203.
  EXPECT_FLOAT_EQ(r.getHeightSample(m_key, 0, 6, 4), 203.0f); // row 2, column 3
  EXPECT_FLOAT_EQ(r.getHeightSample(m_key, 0, 64, 0), 32.0f); // the 33rd column
  // One metre past the edge gives the default height 0 and, as the last check shows, logs no
  // error.
  EXPECT_FLOAT_EQ(r.getHeightSample(m_key, 0, 65, 0), 0.0f);
  // At 8 m a step, (8, 16) is step 1 and 2, hence vertex column 4 and row 8: 8 * 100 + 4 = 804.
  EXPECT_FLOAT_EQ(r.getHeightSample(m_key, 2, 8, 16), 804.0f); // mip 2: every 4th vertex, 8 m apart
  // 64 m is vertex 32 = 0x20 in both directions, which the colour shows as row and column bytes.
  EXPECT_EQ(r.getColorSample(m_key, 0, 64, 64), 0xFF002020u);
  EXPECT_EQ(r.getColorSample(m_key, 0, 66, 0), 0xFFFFFFFFu);
  // A key that names no tile gives white like a point outside the cell.
  EXPECT_EQ(r.getColorSample(TileCellKey{}, 0, 0, 0), 0xFFFFFFFFu);
  uint32_t uW0 = 1, uW1 = 1;
  r.getMaterialSample(m_key, 0, 64, 3, uW0, uW1); // materials every metre at level 0
  // Row 3, column 64: 3 * 1000 + 64.
  EXPECT_EQ(uW0, 3064u);
  r.getMaterialSample(m_key, 1, 4, 2, uW0, uW1); // level 1: every 2 m
  EXPECT_EQ(uW0, 2004u);
  r.getMaterialSample(m_key, 0, 65, 0, uW0, uW1);
  EXPECT_EQ(uW0, 0u);
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

TEST_F(TileReaderTest, OffGridSampleIsReportedAndTakesTheLowerLine) {
  AssertCapture asserts;
  TerrainTileReader& r = reader(writeTile(oneCell(13)));
  // x = 3 lies between the vertices at 2 m and 4 m; 3 / 2 cuts to column 1, whose height is 1. The
  // assertion is raised, yet a sample still comes back.
  EXPECT_FLOAT_EQ(r.getHeightSample(m_key, 0, 3, 0), 1.0f);
  EXPECT_TRUE(asserts.saw("x % lodScale == 0 && y % lodScale == 0"));
}

TEST_F(TileReaderTest, ClutterIsTranslatedIntoTheGamesNumbering) {
  AssertCapture asserts;
  TerrainTileReader& r = reader(writeTile(oneCell(13)));
  // The stored 4 leads to the grass uuid through the cell's own table, and that uuid to 17 through
  // the map given to the reader.
  EXPECT_EQ(r.getClutterSample(m_key, 0, 0), 17);  // grass: known to the numbering
  EXPECT_EQ(r.getClutterSample(m_key, 1, 0), 0);   // rock: unknown, so 0 and not 255
  EXPECT_EQ(r.getClutterSample(m_key, 2, 0), 255); // none stays none
  EXPECT_EQ(r.getClutterSample(m_key, 127, 127), 17);
  EXPECT_EQ(r.getClutterSample(m_key, 128, 0), 255); // outside the cell
  EXPECT_TRUE(asserts.saw("false && \"Uuid dosen't exist in the clutter manager, defaulting to 0.\""));
}

TEST_F(TileReaderTest, ListsOfTheNewestVersionComeBackWhole) {
  LogCapture log;
  TerrainTileReader& r = reader(writeTile(oneCell(13)));

  const auto& assets = r.getAssets(m_key, 2);
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0].uuid, kRock);
  EXPECT_EQ(assets[0].pos, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(assets[1].pos.x, 7.0f);
  EXPECT_EQ(assets[0].rot.w, 0.5f);
  EXPECT_EQ(assets[0].scale, Vec3(2.0f, 2.0f, 2.0f));
  EXPECT_EQ(assets[0].colors.at("trim"), 0xAABBCCDDu);
  EXPECT_EQ(assets[0].tags, (TagList{"cliff", "grey"}));
  // Asking for another level must not hand out the list of level 2.
  EXPECT_TRUE(r.getAssets(m_key, 0).empty());

  const auto& creations = r.getCreations(m_key);
  ASSERT_EQ(creations.size(), 1u);
  EXPECT_EQ(creations[0].pathOrJson, "$GAME_DATA/Blueprints/hut.blueprint");
  EXPECT_EQ(creations[0].tags, TagList{"hut"});

  const auto& nodes = r.getNodes(m_key);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].tags, (TagList{"spawn", "north"}));
  EXPECT_EQ(nodes[1].tags, TagList{"north"});
  ASSERT_NE(nodes[0].params, nullptr);
  EXPECT_EQ(nodes[0].params->GetNumberOfBytesUsed(), 3u);
  EXPECT_EQ(nodes[0].params->GetData()[0], 40);
  // An empty parameter block gives no stream at all, so users of the record have to test the
  // pointer.
  EXPECT_EQ(nodes[1].params, nullptr);

  const auto& prefabs = r.getPrefabs(m_key);
  ASSERT_EQ(prefabs.size(), 1u);
  EXPECT_EQ(prefabs[0].name, "$GAME_DATA/Prefabs/well.prefab");
  EXPECT_EQ(prefabs[0].scale, Vec3(3.0f, 3.0f, 3.0f));
  EXPECT_EQ(prefabs[0].tags, (TagList{"a", "b"}));
  EXPECT_EQ(prefabs[0].flags, 2u);

  const auto& decals = r.getDecals(m_key);
  ASSERT_EQ(decals.size(), 1u);
  EXPECT_EQ(decals[0].decalId, kGrass);
  EXPECT_EQ(decals[0].color, 0x80FF00FFu);
  EXPECT_EQ(decals[0].layer, -3);

  const auto& harvestables = r.getHarvestables(m_key, 1);
  ASSERT_EQ(harvestables.size(), 1u);
  EXPECT_EQ(harvestables[0].uuid, kGrass);
  EXPECT_EQ(harvestables[0].pos, Vec3(20.0f, 21.0f, 22.0f));
  // The file was written with 9 for each axis; the reader leaves the record's default of a quarter
  // in place.
  EXPECT_EQ(harvestables[0].scale, Vec3(0.25f, 0.25f, 0.25f));
  EXPECT_EQ(harvestables[0].color, 0xFF7F00FFu);
  ASSERT_NE(harvestables[0].params, nullptr);
  // The third byte of params(70), so the whole block arrived and not just its start.
  EXPECT_EQ(harvestables[0].params->GetData()[2], 72);
  EXPECT_EQ(harvestables[0].tags, TagList{"tree"});

  const auto& kinematics = r.getKinematics(m_key, 3);
  ASSERT_EQ(kinematics.size(), 1u);
  EXPECT_EQ(kinematics[0].scale, Vec3(4.0f, 5.0f, 6.0f));

  EXPECT_EQ(r.getVoxelTerrain(m_key), (std::vector<uint32_t>{0xDEADBEEFu, 7u}));
  ASSERT_EQ(r.getScriptRecords(m_key).size(), 1u);
  EXPECT_EQ(r.getScriptRecords(m_key)[0][15], 0x5A);
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

// One format version and which sections a tile of that version holds. Assets, creations and one
// harvestable list have no flag, since they are expected in all the versions listed.
struct VersionCase {
  uint32_t uVersion;
  bool bScriptAndNodes, bPrefabs, bDecals, bKinematics, bVoxel;
};

class TileVersions : public TileReaderTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(TileVersions, SectionsAreReadFromTheVersionThatIntroducedThem) {
  LogCapture log;
  const VersionCase c = GetParam();
  TerrainTileReader& r = reader(writeTile(oneCell(c.uVersion)));
  EXPECT_EQ(r.getAssets(m_key, 2).size(), 2u);
  EXPECT_EQ(r.getCreations(m_key).size(), 1u);
  EXPECT_EQ(r.getHarvestables(m_key, 1).size(), 1u);
  // The writer is given the same full cell for each version, so a section that is newer than the
  // version must read as empty, without an error in the log.
  EXPECT_EQ(r.getNodes(m_key).size(), c.bScriptAndNodes ? 2u : 0u);
  EXPECT_EQ(r.getScriptRecords(m_key).size(), c.bScriptAndNodes ? 1u : 0u);
  EXPECT_EQ(r.getPrefabs(m_key).size(), c.bPrefabs ? 1u : 0u);
  EXPECT_EQ(r.getDecals(m_key).size(), c.bDecals ? 1u : 0u);
  EXPECT_EQ(r.getKinematics(m_key, 3).size(), c.bKinematics ? 1u : 0u);
  EXPECT_EQ(r.getVoxelTerrain(m_key).size(), c.bVoxel ? 2u : 0u);
  EXPECT_FLOAT_EQ(r.getHeightSample(m_key, 0, 2, 0), 1.0f);

  // Fields that older layouts lack read as their defaults.
  EXPECT_EQ(r.getAssets(m_key, 2)[0].tags.empty(), c.uVersion < 12);
  EXPECT_EQ(r.getCreations(m_key)[0].tags.empty(), c.uVersion < 13);
  EXPECT_EQ(r.getCreations(m_key)[0].pathOrJson, "$GAME_DATA/Blueprints/hut.blueprint");
  EXPECT_EQ(r.getHarvestables(m_key, 1)[0].params == nullptr, c.uVersion < 10);
  // Older tiles give an empty list, so taking its first element is allowed only behind this check.
  // At version 8 the prefab exists but its scale reads as 1; from 9 on it is the written 3.
  if (c.bPrefabs) {
    EXPECT_EQ(r.getPrefabs(m_key)[0].scale.x, c.uVersion >= 9 ? 3.0f : 1.0f);
    EXPECT_EQ(r.getPrefabs(m_key)[0].tags, (TagList{"a", "b"}));
  }
  // Decals start at version 8 and their tags at 12, so versions 8 to 11 must give a decal without
  // tags.
  if (c.bDecals) {
    EXPECT_EQ(r.getDecals(m_key)[0].tags.empty(), c.uVersion < 12);
  }
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

INSTANTIATE_TEST_SUITE_P(Versions, TileVersions,
                         testing::Values(VersionCase{5, false, false, false, false, false},
                                         VersionCase{6, true, false, false, false, false},
                                         VersionCase{7, true, true, false, false, false},
                                         VersionCase{8, true, true, true, false, false},
                                         VersionCase{9, true, true, true, false, false},
                                         VersionCase{10, true, true, true, true, false},
                                         VersionCase{11, true, true, true, true, true},
                                         VersionCase{12, true, true, true, true, true},
                                         VersionCase{13, true, true, true, true, true}),
                         namedBy([](const VersionCase& c) { return "Version" + numberName(c.uVersion); }));

TEST_F(TileReaderTest, OldPrefabTagTextKeepsInnerEmptyTagsButNotATrailingOne) {
  tile::TileDescription tile = oneCell(12);
  // The prefab from fullCell() is dropped first, so that element 0 is the one written below.
  tile.vecCells[0].prefabs = {};
  TerrainPrefab prefab;
  prefab.name = "$GAME_DATA/p.prefab";
  prefab.tags = {"a", "", "b", ""}; // written as "a;;b;"
  tile::RecordWriter(12).prefab(tile.vecCells[0].prefabs, prefab);
  TerrainTileReader& r = reader(writeTile(tile));
  EXPECT_EQ(r.getPrefabs(m_key)[0].tags, (TagList{"a", "", "b"}));
}

TEST_F(TileReaderTest, CellsAreFoundByRowAndColumn) {
  tile::TileDescription tile = oneCell(13);
  tile.uSizeX = 2;
  tile.uSizeY = 3;
  tile.vecCells.clear();
  for (int i = 0; i < 6; ++i)
    tile.vecCells.push_back(fullCell(13, i));
  TerrainTileReader& r = reader(writeTile(tile));
  // Cells are stored row by row: with two columns, column 1 of row 2 is 2 * 2 + 1 = 5, and cell 5
  // starts at height 50000.
  EXPECT_FLOAT_EQ(r.getHeightSample(TileCellKey{kTileUuid, {1, 2}}, 0, 0, 0), 50000.0f); // cell index 5
  EXPECT_FLOAT_EQ(r.getHeightSample(TileCellKey{kTileUuid, {1, 0}}, 0, 0, 0), 10000.0f);
  uint32_t uW0, uW1;
  r.getMaterialSample(TileCellKey{kTileUuid, {0, 1}}, 0, 0, 0, uW0, uW1);
  // The second material word carries the cell index; column 0 of row 1 is cell 2.
  EXPECT_EQ(uW1, 2u);
}

TEST_F(TileReaderTest, TheThirtyThirdCellOfAMipEmptiesItsCache) {
  tile::TileDescription tile = oneCell(13);
  tile.uSizeX = 33;
  tile.vecCells.clear();
  for (int i = 0; i < 33; ++i)
    tile.vecCells.push_back(fullCell(13, i));
  const std::string sPath = writeTile(tile);
  TerrainTileReader& r = reader(sPath);
  // These 32 cells just fill the cache for mip 0; none of them may push out another.
  for (int i = 0; i < 32; ++i)
    EXPECT_FLOAT_EQ(r.getHeightSample(TileCellKey{kTileUuid, {i, 0}}, 0, 0, 0), float(i * 10000));
  // A new file under the same path: cached cells keep their old samples until the cache empties.
  for (int i = 0; i < 33; ++i)
    tile.vecCells[size_t(i)].ground = tile::CellGround::flat(-1.0f, 0);
  writeTile(tile);
  // Cell 0 still answers with its old height 0 although the file now says -1. Cell 32 is the 33rd:
  // it empties the cache and is read from the new file. After that cell 0 has to be read again and
  // shows -1 too, so the order of these three checks matters.
  EXPECT_FLOAT_EQ(r.getHeightSample(TileCellKey{kTileUuid, {0, 0}}, 0, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(r.getHeightSample(TileCellKey{kTileUuid, {32, 0}}, 0, 0, 0), -1.0f);
  EXPECT_FLOAT_EQ(r.getHeightSample(TileCellKey{kTileUuid, {0, 0}}, 0, 0, 0), -1.0f);
}

TEST_F(TileReaderTest, AnEmptySectionIsCachedAndNotReadAgain) {
  tile::TileDescription tile = oneCell(13);
  tile.vecCells[0].blueprints = {};
  const std::string sPath = writeTile(tile);
  TerrainTileReader& r = reader(sPath);
  EXPECT_TRUE(r.getCreations(m_key).empty());
  // With the file gone, a second look at the disk would log a failed open; a silent empty answer
  // can come only from the cache.
  std::filesystem::remove(sPath);
  LogCapture log;
  EXPECT_TRUE(r.getCreations(m_key).empty());
  EXPECT_FALSE(log.contains("Failed to open terrain tile"));
  EXPECT_EQ(r.getDecals(m_key).size(), 0u); // not cached: the file is gone now
  EXPECT_TRUE(log.contains("Failed to open terrain tile '" + sPath + "'"));
}

TEST_F(TileReaderTest, ShortCellHeadersReadTheirMissingFieldsAsZero) {
  tile::TileDescription tile = oneCell(13);
  // A full cell header is 388 bytes. Fields beyond the stated size count as zero, so the lists
  // described there have zero entries, although the cell content itself was written. Decals are
  // described before byte 228 and still load.
  tile.uCellHeaderSize = 228; // ends before the harvestable lists
  TerrainTileReader& r = reader(writeTile(tile));
  EXPECT_EQ(r.getDecals(m_key).size(), 1u);
  EXPECT_TRUE(r.getHarvestables(m_key, 1).empty());
  EXPECT_TRUE(r.getVoxelTerrain(m_key).empty());
}

TEST_F(TileReaderTest, LevelsPastTheListsAreReported) {
  AssertCapture asserts;
  TerrainTileReader& r = reader(writeTile(oneCell(13)));
  // Valid levels are 0 to 3, so 4 is the first one past the end. It gives an empty list or false,
  // and the two entry points assert in their own words.
  EXPECT_TRUE(r.getAssets(m_key, 4).empty());
  EXPECT_TRUE(asserts.saw("level >= 0 && level < 4"));
  EXPECT_FALSE(r.loadCell(m_key, 4, TileSection::Harvestables));
  EXPECT_TRUE(asserts.saw("mipOrLevel >= 0 && mipOrLevel < 4"));
}

// Byte positions in a one-cell image: the header at 4, the cell header at 60.
constexpr size_t kVersionAt = 4;
constexpr size_t kCellHeaderSizeAt = 44;
// Four bytes of magic and a header of 56 bytes come first, so the first cell header starts at 4 +
// 56 = 60.
constexpr size_t kCell = 60;
// The asset fields are arrays of four 32-bit values, one per level, so + 8 selects level 2, the
// level that fullCell() fills. Counts start at 84, offsets at 100, compressed sizes at 116 and
// plain sizes at 132, 16 bytes apart.
constexpr size_t kAssetCount2 = kCell + 84 + 8;
constexpr size_t kAssetSize2 = kCell + 132 + 8;
constexpr size_t kAssetCompressed2 = kCell + 116 + 8;
constexpr size_t kAssetOffset2 = kCell + 100 + 8;
constexpr size_t kNodeOffset = kCell + 168;

// Copying the bytes works at positions of any alignment. The caller has to keep uAt + 4 within the
// image, since nothing here checks it.
void setU32(std::vector<uint8_t>& bytes, size_t uAt, uint32_t uValue) {
  std::memcpy(&bytes[uAt], &uValue, 4);
}
uint32_t getU32(const std::vector<uint8_t>& bytes, size_t uAt) {
  uint32_t u;
  std::memcpy(&u, &bytes[uAt], 4);
  return u;
}

// One way to spoil a valid image, with a part of the message it must cause. The plain function
// pointer takes only lambdas without captures.
struct DamageCase {
  const char* szName;
  void (*damage)(std::vector<uint8_t>&);
  const char* szMessage;
};

class DamagedTile : public TileReaderTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedTile, IsRefusedWithALoggedMessageAndYieldsNothing) {
  // The tile starts out valid and takes one change, so the expected message can be put down to
  // that change alone.
  const std::string sPath = writeTile(oneCell(13));
  std::vector<uint8_t> bytes = readBytes(sPath);
  GetParam().damage(bytes);
  writeBytes(sPath, bytes);
  LogCapture log(LogCapture::Asserts::Apart);
  TerrainTileReader& r = reader(sPath);
  // Level 2 is where the assets are, and where the damage cases for sections strike. After the
  // failed load the getter must give an empty list, not half of the records.
  EXPECT_FALSE(r.loadCell(m_key, 2, TileSection::Assets));
  EXPECT_TRUE(r.getAssets(m_key, 2).empty());
  EXPECT_TRUE(log.contains(GetParam().szMessage)) << log.all();
}

// Most cases sit close to a limit: versions 4 and 14 frame the accepted 5 to 13, 30 bytes end
// inside the header, and kCell + 200 ends inside the 388-byte cell header. An offset two bytes
// before the end makes the block run out of the file. A compressed size of 1 MiB plus one byte is
// just too large. Sizes that are off by one in either direction must be noticed as well.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedTile,
    testing::Values(
        DamageCase{"Outdated", [](std::vector<uint8_t>& b) { setU32(b, kVersionAt, 4); },
                   "Trying to load outdated tile '"},
        DamageCase{"TooNew", [](std::vector<uint8_t>& b) { setU32(b, kVersionAt, 14); },
                   "Trying to load too new tile '"},
        DamageCase{"WrongMagic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "Not a terrain tile '"},
        DamageCase{"CutHeader", [](std::vector<uint8_t>& b) { b.resize(30); }, "Failed to read the header"},
        DamageCase{"CellHeaderTooLarge", [](std::vector<uint8_t>& b) { setU32(b, kCellHeaderSizeAt, 400); },
                   "are larger than 388 bytes"},
        DamageCase{"CellHeadersPastTheEnd", [](std::vector<uint8_t>& b) { b.resize(kCell + 200); },
                   "lie outside the file"},
        DamageCase{"SectionPastTheEnd",
                   [](std::vector<uint8_t>& b) { setU32(b, kAssetOffset2, uint32_t(b.size()) - 2); },
                   "Section assets of terrain tile"},
        DamageCase{"SectionLargerThanTheArena",
                   [](std::vector<uint8_t>& b) { setU32(b, kAssetSize2, 2u << 20); }, "is larger than 1 MiB"},
        DamageCase{"CompressedLargerThanTheArena",
                   [](std::vector<uint8_t>& b) { setU32(b, kAssetCompressed2, (1u << 20) + 1); },
                   "is larger than 1 MiB"},
        DamageCase{"SizeDisagrees",
                   [](std::vector<uint8_t>& b) { setU32(b, kAssetSize2, getU32(b, kAssetSize2) - 1); },
                   "does not decompress to its size"},
        DamageCase{
            "CompressedSizeShort",
            [](std::vector<uint8_t>& b) { setU32(b, kAssetCompressed2, getU32(b, kAssetCompressed2) - 1); },
            "(debugSize == cellHeader.assetListCompressedSize[mipOrLevel])"},
        DamageCase{
            "CompressedSizeLong",
            [](std::vector<uint8_t>& b) { setU32(b, kAssetCompressed2, getU32(b, kAssetCompressed2) + 1); },
            "(debugSize == cellHeader.assetListCompressedSize[mipOrLevel])"},
        DamageCase{"CorruptBlock",
                   [](std::vector<uint8_t>& b) {
                     // The stored offset counts from the start of the file, so it indexes the
                     // image directly. Just the compressed bytes are overwritten; the sizes in the
                     // cell header stay right, which leaves the decompression to fail.
                     const size_t uAt = getU32(b, kAssetOffset2);
                     for (size_t i = 0; i < getU32(b, kAssetCompressed2); ++i)
                       b[uAt + i] = 0xFF;
                   },
                   "does not decompress to its size"},
        DamageCase{"CountPastTheRecords", [](std::vector<uint8_t>& b) { setU32(b, kAssetCount2, 1000000); },
                   "Section assets of terrain tile"}),
    NameField<&DamageCase::szName>());

TEST_F(TileReaderTest, ANodeTagIndexPastTheTableIsMalformed) {
  tile::TileDescription tile = oneCell(13);
  tile::CellContent& cell = tile.vecCells[0];
  // The full cell's nodes are cleared, so the byte position used below belongs to the single new
  // node.
  cell.nodes = {};
  TerrainNode node;
  node.tags = {"x"};
  tile::RecordWriter(13).nodes(cell.nodes, {node}, {});
  // The sum steps over the tag table and the node's leading bytes to byte 44. A table of one entry
  // has none at 5, so the section is refused as a whole and the reader keeps no node.
  cell.nodes.vecBytes[1 + 2 + 40 + 1] = 5; // the node's one tag index; the table has one entry
  TerrainTileReader& r = reader(writeTile(tile));
  LogCapture log;
  EXPECT_FALSE(r.loadCell(m_key, 0, TileSection::Nodes));
  EXPECT_TRUE(r.getNodes(m_key).empty());
  EXPECT_TRUE(log.contains("Section nodes of terrain tile"));
  (void)kNodeOffset;
}

TEST_F(TileReaderTest, OutOfRangeCellsAndMissingFilesAreRefused) {
  LogCapture log;
  TerrainTileReader& r = reader(writeTile(oneCell(13)));
  // A tile of 1 x 1 cells has x = 0 only, so x = 1 is already outside; the message names both the
  // cell and the size.
  EXPECT_FALSE(r.loadCell(TileCellKey{kTileUuid, {1, 0}}, 0, TileSection::Assets));
  EXPECT_TRUE(log.contains("Cell out of range (1,0)! '" + m_sPath + "' size (1,1)"));
  EXPECT_FALSE(r.loadCell(TileCellKey{}, 0, TileSection::Assets));
  // The reader asks for the path again, so the next sections are looked for in a file that does
  // not exist. Heights then fall back to 0 and clutter to 255, the same values as outside a cell.
  m_sPath = (m_dir / "missing.tile").string();
  EXPECT_FLOAT_EQ(r.getHeightSample(m_key, 0, 0, 0), 0.0f);
  EXPECT_EQ(r.getClutterSample(m_key, 0, 0), 255);
  EXPECT_TRUE(log.contains("Failed to open terrain tile '" + m_sPath + "'"));
}

TEST_F(TileReaderTest, HeaderCacheAcceptsNewVersionsAndRemembersPaths) {
  tile::TileDescription tile = oneCell(13);
  tile.uVersion = 14;
  tile.ulCreatorId = 765;
  const std::string sPath = writeTile(tile, "new.tile");
  tile::Header header;
  // Reading the header alone accepts version 14, which loadCell() refuses as too new. The lower
  // limit still holds, as the old tile below shows.
  ASSERT_TRUE(TerrainTileReader::readTileHeader(sPath, header));
  EXPECT_EQ(header.uVersion, 14u);
  EXPECT_EQ(header.ulCreatorId, 765u);
  EXPECT_EQ(header.uSizeX, 1u);
  // Once the file is deleted, the uuid can only come from the header remembered under this path.
  std::filesystem::remove(sPath);
  Uuid uuid;
  ASSERT_TRUE(TerrainTileReader::readTileUuid(sPath, uuid)); // from the cache
  EXPECT_EQ(uuid, kTileUuid);

  tile.uVersion = 4;
  // A second name is needed here: under the first one the remembered header could answer.
  const std::string sOld = writeTile(tile, "old.tile");
  LogCapture log;
  EXPECT_FALSE(TerrainTileReader::readTileHeader(sOld, header));
  EXPECT_TRUE(log.contains("Trying to load outdated tile '" + sOld + "'"));
}

// Tools walk a tile's side x side cells from its header alone, so a side no editor makes is refused
// as the header is read; the largest one is read.
TEST_F(TileReaderTest, HeaderSidesPastTheLargestTileAreRefused) {
  const std::vector<uint8_t> good = readBytes(writeTile(oneCell(13), "good.tile"));
  const struct {
    uint32_t uSizeX, uSizeY;
    // 64 is the largest side allowed, so 65 is tried on each axis alone. The last pair would
    // overflow a 32-bit product of the sides, so checking the product would not be enough.
    bool bRead;
  } arrCases[] = {{64, 64, true}, {65, 1, false}, {1, 65, false}, {0xFFFFFFFFu, 0xFFFFFFFFu, false}};
  for (const auto& c : arrCases) {
    SCOPED_TRACE(std::to_string(c.uSizeX) + " x " + std::to_string(c.uSizeY));
    std::vector<uint8_t> bytes = good;
    // The + 4 skips the magic in front of the header. Only the claimed size changes; the file
    // still holds one cell, which is enough because just the header is read.
    std::memcpy(bytes.data() + 4 + offsetof(tile::Header, uSizeX), &c.uSizeX, 4);
    std::memcpy(bytes.data() + 4 + offsetof(tile::Header, uSizeY), &c.uSizeY, 4);
    // Each case gets its own path, because headers are remembered by path and an earlier answer
    // would hide the new bytes.
    const std::string sPath = (m_dir / (std::to_string(c.uSizeX) + "x" + std::to_string(c.uSizeY))).string();
    writeBytes(sPath, bytes);
    LogCapture log;
    tile::Header header;
    EXPECT_EQ(TerrainTileReader::readTileHeader(sPath, header), c.bRead);
    if (!c.bRead) {
      EXPECT_TRUE(log.contains("Terrain tile '" + sPath + "' claims " + std::to_string(c.uSizeX) + " x " +
                               std::to_string(c.uSizeY) + " cells, more than 64 a side"))
          << log.all();
    }
  }
}

TEST(TileWriter, LaysOutHeadersAndGroundAsTheFormatSays) {
  tile::TileDescription tile;
  tile.uuid = kTileUuid;
  tile.uType = 2;
  tile.uCategory = 0;
  tile.uIndex = 5;
  tile.vecCells.resize(1);
  const std::vector<uint8_t> image = tile::writeTileImage(tile);
  // 60 bytes of magic and header plus one cell header of 388: with type 2 the writer adds no
  // ground data.
  ASSERT_EQ(image.size(), 60u + 388u);    // a tile without ground and without entities
  EXPECT_EQ(getU32(image, 56), 2u << 24); // no category: the index is not stored
  // The type sits from bit 24 up, the category from bit 12 and the index in the low 12 bits, so
  // 0x1234 is cut to 0x234.
  EXPECT_EQ(tile::typeWord(1, 3, 0x1234), (1u << 24) | (3u << 12) | 0x234u);

  tile.uType = 0;
  const std::vector<uint8_t> ground = tile::writeTileImage(tile);
  tile::Header header;
  std::memcpy(&header, ground.data() + 4, sizeof(header));
  // The data starts right after the headers, at 60 + 388 = 448, and together with its size must
  // end exactly at the end of the file.
  EXPECT_EQ(header.uDataOffset, 448u);
  EXPECT_EQ(header.uDataOffset + header.uTotalDataSize, ground.size());
  // 33 * 33 samples of height and colour at 8 bytes make 8712, and 65 * 65 materials at 8 bytes
  // make 33800; the sum is 42512.
  EXPECT_EQ(getU32(ground, kCell + 48), 42512u);      // mip 0 uncompressed
  // 128 * 128 = 16384 samples of one byte each, plus one byte more when there are no kinds.
  EXPECT_EQ(getU32(ground, kCell + 80), 1u + 16384u); // an empty clutter section
  EXPECT_EQ(getU32(ground, kCell + 84), 0u);
}

} // namespace

namespace {

TEST(TileReaderContent, PathsInsideAContentTileBecomeThatContentsPaths) {
  TempDir dir;
  DirectoryManager directories;
  const std::string sContent = "0f0e0d0c-0b0a-4908-8706-050403020100";
  // The key maps the content's path prefix to the temporary folder, so the reader can open the
  // tile by its content path.
  DirectoryManager::addKey("$CONTENT_" + sContent, dir.str());
  tile::TileDescription tile;
  tile.uuid = kTileUuid;
  tile.vecCells.resize(1);
  const tile::RecordWriter writer(13);
  TerrainCreation creation;
  creation.pathOrJson = "$CONTENT_DATA/Blueprints/hut.blueprint";
  writer.blueprint(tile.vecCells[0].blueprints, creation);
  TerrainPrefab prefab;
  prefab.name = "$MOD_DATA/Prefabs/well.prefab";
  writer.prefab(tile.vecCells[0].prefabs, prefab);
  ASSERT_TRUE(tile::saveTile((dir / "c.tile").string(), tile));

  const std::string sTilePath = "$CONTENT_" + sContent + "/c.tile";
  TerrainTileReader reader([&](const Uuid&) { return sTilePath; });
  const TileCellKey key{kTileUuid, {0, 0}};
  ASSERT_EQ(reader.getCreations(key).size(), 1u);
  // Both relative prefixes, $CONTENT_DATA in the creation and $MOD_DATA in the prefab, are
  // replaced by the prefix of the content that the tile's own path names.
  EXPECT_EQ(reader.getCreations(key)[0].pathOrJson, "$CONTENT_" + sContent + "/Blueprints/hut.blueprint");
  EXPECT_EQ(reader.getPrefabs(key).at(0).name, "$CONTENT_" + sContent + "/Prefabs/well.prefab");
}

// Parallel generators share the header cache: many threads asking for many paths at once.
TEST(TileReaderHeaderCache, IsSafeUnderParallelReaders) {
  TempDir dir;
  std::vector<std::string> vecPaths;
  for (int i = 0; i < 300; ++i) { // more paths than the cache keeps, so entries are dropped meanwhile
    tile::TileDescription tile;
    tile.uuid = Uuid::generateRandom();
    // Type 2 tiles carry no ground, which keeps 300 files with up to 320 cells each small.
    tile.uType = 2;
    // Each path its own size, within the largest side a header may claim.
    tile.uSizeX = uint32_t(i % 64 + 1);
    // The two sides together identify the path: i = 130 gives 3 x 3, and no other i gives that
    // pair. A header handed out for the wrong path is therefore noticed.
    tile.uSizeY = uint32_t(i / 64 + 1);
    tile.vecCells.resize(size_t(tile.uSizeX * tile.uSizeY));
    vecPaths.push_back((dir / ("h" + std::to_string(i) + ".tile")).string());
    ASSERT_TRUE(tile::saveTile(vecPaths.back(), tile));
  }
  // The threads count their mismatches here and the main thread checks the sum once, after they
  // have ended.
  std::atomic<int> iWrong{0};
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < 8; ++t)
    vecThreads.emplace_back([&, t] {
      for (int n = 0; n < 600; ++n) {
        // 7 shares no factor with 300, so 600 steps visit each path twice. The offset t * 31
        // starts the threads at different paths, so they ask for different entries at the same
        // time.
        const size_t i = size_t((n * 7 + t * 31) % 300);
        tile::Header header;
        if (!TerrainTileReader::readTileHeader(vecPaths[i], header) || header.uSizeX != i % 64 + 1 ||
            header.uSizeY != i / 64 + 1)
          ++iWrong;
      }
    });
  // The threads use the paths and the counter by reference, so they must end before the count is
  // read and before those locals go away.
  for (std::thread& thread : vecThreads)
    thread.join();
  EXPECT_EQ(iWrong.load(), 0);
}

} // namespace

} // namespace terrain_tile_reader_test
