// bv.terrainTile: a terrain script reads a tile written by the tile model's writer.
#include "ScriptTerrainFixture.h"

#include "PlotsmithCommon/TileWriter.h"
#include "terrain/TerrainHarvestableCatalog.h"

namespace terrain_tile_script_library_test {

using namespace terrain;
using terrain_test::ScriptTerrainFixture;

namespace {

const Uuid kTile = Uuid::fromString("1a1e0000-0000-4000-8000-000000000001");
const Uuid kTree = Uuid::fromString("7a7e0000-0000-4000-8000-000000000001");
const Uuid kStone = Uuid::fromString("7a7e0000-0000-4000-8000-000000000002");
const Uuid kCrate = Uuid::fromString("7a7e0000-0000-4000-8000-000000000003");

// The stone is Unknown here, as is every uuid other than the tree and the crate.
class Catalog : public ITerrainHarvestableCatalog {
public:
  Kind getHarvestableKind(const Uuid& uuid) const override {
    if (uuid == kTree) return Kind::Harvestable;
    if (uuid == kCrate) return Kind::Kinematic;
    return Kind::Unknown;
  }
};

// Each test gets a freshly written tile file and a generator whose script names that file, so an
// expression passes through the Lua binding and the tile reader before its result is compared as
// text.
class TerrainTileScriptLibraryTest : public ScriptTerrainFixture {
protected:
  void SetUp() override {
    ScriptTerrainFixture::SetUp();
    tile::TileDescription tile;
    tile.uuid = kTile;
    // The id lies above 2^53 and is no multiple of 16, the spacing of doubles at that size, so a
    // trip through a double would change its digits; Headers expects all seventeen.
    tile.ulCreatorId = 76561190000000001ull;
    tile.uSizeX = tile.uSizeY = 1;
    const tile::RecordWriter writer(tile.uVersion);
    tile::CellContent cell;
    cell.ground = tile::CellGround::flat(0.0f, 0x00336699u);
    // Vertices are 2 metres apart, 33 to a row, and i + 100 * j shows both indices: position (4,
    // 2) is i = 2, j = 1 and must read 102.
    for (int j = 0; j < 33; ++j)
      for (int i = 0; i < 33; ++i)
        cell.ground.vecHeights[j * 33 + i] = float(i + 100 * j);
    // Materials have 65 samples to a row, one per metre, so this is position (4, 2). Each word
    // packs four weights, lowest byte first: the first weight is 0xFF, read as 1, and the eighth
    // is 0x80, or 128 / 255.
    cell.ground.vecMaterials[65 * 2 + 4] = {0x000000FFu, 0x80000000u};
    TerrainAsset asset;
    asset.uuid = kStone;
    asset.colors = {{"body", 0x80FF0000u}};
    asset.tags = {"rock"};
    writer.asset(cell.arrAssets[1], asset);
    TerrainHarvestable harvestable;
    harvestable.color = 0xFF0000FFu; // red, opaque, in the record's ABGR order
    // The stone sits between two trees so that leaving it out must show as a gap at index 2 and
    // not as a shorter list.
    for (const Uuid& uid : {kTree, kStone, kTree}) {
      harvestable.uuid = uid;
      writer.harvestable(cell.arrHarvestables[0], harvestable);
    }
    harvestable.uuid = kCrate;
    writer.harvestable(cell.arrKinematics[0], harvestable);
    writer.harvestable(cell.arrKinematics[0], harvestable);
    TerrainCreation creation;
    creation.pathOrJson = "$GAME_DATA/Blueprints/hut.blueprint";
    creation.pos = {1.0f, 2.0f, 3.0f};
    // Tags and flags are filled in so that the count of three keys in Lists shows the script table
    // omits them even when the record has them.
    creation.tags = {"hut"};
    creation.flags = CreationFlag::Paintable;
    writer.blueprint(cell.blueprints, creation);
    TerrainDecal decal;
    decal.decalId = kStone;
    decal.layer = 2;
    decal.tags = {"mud"};
    writer.decal(cell.decals, decal);
    TerrainNode node;
    node.tags = {"WATER"};
    writer.nodes(cell.nodes, {node}, {{}});
    TerrainPrefab prefab;
    prefab.name = "$GAME_DATA/Prefabs/well.prefab";
    prefab.flags = 5;
    writer.prefab(cell.prefabs, prefab);
    tile.vecCells.push_back(cell);
    std::filesystem::create_directories(m_root / "Tiles");
    // A fatal failure in SetUp makes googletest skip the test body, so eval never meets a null
    // m_pGenerator.
    ASSERT_TRUE(tile::saveTile((m_root / "Tiles" / "lib.tile").string(), tile));
    m_pGenerator = make("tileId = bv.uuid.new('" + kTile.toString() +
                        "') function GetTilePath(uid) return '$GAME_DATA/Tiles/lib.tile' end");
    m_pGenerator->init(1, 0, 0);
  }
  void TearDown() override {
    // A catalogue installed by a test is a local of its body and is gone by now, so the pointer is
    // cleared before anything else can use it.
    TerrainHarvestableCatalog::set(nullptr);
    ScriptTerrainFixture::TearDown();
  }
  // Runs one expression as its own chunk and returns its first result as text, or "error: " and
  // the message, so failures fit the same tables as values.
  std::string eval(const std::string& sExpression) {
    std::string sResult;
    std::string sError = run(*m_pGenerator, "return " + sExpression, &sResult);
    // The chunk's location, where Lua adds one.
    const size_t uAt = sError.find("]:1: ");
    // The marker is five characters long. Everything up to its end is cut, leaving for example
    // "lod must be 0 to 5 (got 6)"; a message without it stays whole.
    if (uAt != std::string::npos) sError = sError.substr(uAt + 5);
    return sError.empty() ? sResult : "error: " + sError;
  }

  std::unique_ptr<ScriptTerrainGenerator> m_pGenerator;
};

TEST_F(TerrainTileScriptLibraryTest, Samples) {
  struct Case {
    const char* szExpression;
    const char* szResult;
  };
  // Height positions stay in metres whatever the lod: (8, 4) at lod 1 is still i = 4, j = 2, hence
  // 204. A position outside the cell gives a default value, while a bad lod or too few arguments
  // raises an error. The third colour component is the 0x33 of 0x00336699, which is 51.
  const Case cases[] = {
      {"bv.terrainTile.getHeightAt(tileId, 0, 0, 0, 4, 2)", "102"},
      {"bv.terrainTile.getHeightAt(tileId, 0, 0, 1, 8, 4)", "204"},
      {"bv.terrainTile.getHeightAt(tileId, 0, 0, 0, 65, 0)", "0"},
      {"bv.terrainTile.getHeightAt(bv.uuid.new('00000000-0000-0000-0000-000000000000'), 0, 0, 0, 2, 2)", "0"},
      {"math.floor(select(3, bv.terrainTile.getColorAt(tileId, 0, 0, 0, 0, 0)) * 255 + 0.5)", "51"},
      {"bv.terrainTile.getColorAt(tileId, 0, 0, 0, 80, 0)", "1"},
      {"bv.terrainTile.getMaterialAt(tileId, 0, 0, 0, 4, 2)", "1"},
      {"math.floor(select(8, bv.terrainTile.getMaterialAt(tileId, 0, 0, 0, 4, 2)) * 255 + 0.5)", "128"},
      {"bv.terrainTile.getClutterIdxAt(tileId, 0, 0, 200, 0)", "255"},
      {"bv.terrainTile.getHeightAt(tileId, 0, 0, 6, 0, 0)", "error: lod must be 0 to 5 (got 6)"},
      {"bv.terrainTile.getHeightAt(tileId, 0, 0)", "error: Expected 6 arguments (got 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szExpression);
    EXPECT_EQ(eval(c.szExpression), c.szResult);
  }
  EXPECT_NE(eval("bv.terrainTile.getHeightAt(tileId, 'a', 0, 0, 0, 0)").find("integer expected, got string"),
            std::string::npos);
  EXPECT_NE(eval("bv.terrainTile.getHeightAt(tileId, 0, 0, 1, 2, 0)").find("not a sample of lod 1"),
            std::string::npos);
}

TEST_F(TerrainTileScriptLibraryTest, Lists) {
  struct Case {
    const char* szExpression;
    const char* szResult;
  };
  // The body colour 0x80FF0000 reads from the low byte up as red 0, green 0, blue 1 and alpha 128
  // / 255, a float printed with a double's digits. Level 4 is an error, yet cell (3, 3), outside
  // the 1 x 1 tile, is just an empty list.
  const Case cases[] = {
      {"#bv.terrainTile.getAssetsForCell(tileId, 0, 0, 1)", "1"},
      {"#bv.terrainTile.getAssetsForCell(tileId, 0, 0, 0)", "0"},
      {"bv.terrainTile.getAssetsForCell(tileId, 0, 0, 1)[1].tags[1]", "rock"},
      {"table.concat({ bv.color.components(bv.terrainTile.getAssetsForCell(tileId, 0, 0, 1)[1].colors.body) "
       "}, ' ')",
       "0 0 1 0.50196081399918"},
      {"#bv.terrainTile.getHarvestablesForCell(tileId, 0, 0, 0)", "3"},
      {"bv.color.components(bv.terrainTile.getHarvestablesForCell(tileId, 0, 0, 0)[1].color)", "1"},
      {"bv.terrainTile.getAssetsForCell(tileId, 0, 0, 4)", "error: level must be 0 to 3 (got 4)"},
      {"bv.terrainTile.getCreationsForCell(tileId, 0, 0)[1].pathOrJson",
       "$GAME_DATA/Blueprints/hut.blueprint"},
      // Creations carry only their path and placement.
      {"(function() local n = 0 for k in pairs(bv.terrainTile.getCreationsForCell(tileId, 0, 0)[1]) do n = n "
       "+ 1 end "
       "return n end)()",
       "3"},
      {"bv.terrainTile.getNodesForCell(tileId, 0, 0)[1].tags[1]", "WATER"},
      {"#bv.terrainTile.getDecalsForCell(tileId, 0, 0, 'extra')", "1"},
      {"bv.terrainTile.getDecalsForCell(tileId, 0, 0)[1].layer", "2"},
      {"bv.terrainTile.getPrefabsForCell(tileId, 0, 0)[1].flags", "5"},
      {"#bv.terrainTile.getCreationsForCell(tileId, 3, 3)", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szExpression);
    EXPECT_EQ(eval(c.szExpression), c.szResult);
  }
}

TEST_F(TerrainTileScriptLibraryTest, UnknownHarvestablesLeaveHoles) {
  Catalog catalog;
  TerrainHarvestableCatalog::set(&catalog);
  // Each entry is compared with nil, since # has no fixed answer in Lua for a table with holes.
  EXPECT_EQ(eval("(function() local t = bv.terrainTile.getHarvestablesForCell(tileId, 0, 0, 0) "
                 "return tostring(t[1] ~= nil) .. tostring(t[2] ~= nil) .. tostring(t[3] ~= nil) end)()"),
            "truefalsetrue");
  EXPECT_EQ(m_log.count("Tile '$GAME_DATA/Tiles/lib.tile' contains unknown harvestable: {" +
                        kStone.toString() + "}"),
            1u)
      << m_log.all();
  EXPECT_EQ(eval("#bv.terrainTile.getKinematicsForCell(tileId, 0, 0, 0)"), "2");
}

TEST_F(TerrainTileScriptLibraryTest, Headers) {
  struct Case {
    const char* szExpression;
    const char* szResult;
  };
  // These functions take a path, not a uuid. A path that climbs out of its directory raises an
  // error, while a file merely missing inside it gives size 0.
  const Case cases[] = {
      {"bv.uuid.text(bv.terrainTile.getTileUuid('$GAME_DATA/Tiles/lib.tile'))",
       "1a1e0000-0000-4000-8000-000000000001"},
      {"bv.uuid.text(bv.terrainTile.getTileUuid(''))", "00000000-0000-0000-0000-000000000000"},
      {"bv.terrainTile.getSize('$GAME_DATA/Tiles/lib.tile')", "1"},
      {"bv.terrainTile.getCreatorId('$GAME_DATA/Tiles/lib.tile')", "76561190000000001"},
      {"bv.terrainTile.getSize('')", "error:  is not located in a "
                                     "valid directory"},
      {"bv.terrainTile.getSize('$GAME_DATA/../outside.tile')",
       "error: "
       "$GAME_DATA/../outside.tile is not located in a valid directory"},
      {"bv.terrainTile.getSize('$GAME_DATA/Tiles/missing.tile')", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szExpression);
    EXPECT_EQ(eval(c.szExpression), c.szResult);
  }
}

} // namespace

} // namespace terrain_tile_script_library_test
