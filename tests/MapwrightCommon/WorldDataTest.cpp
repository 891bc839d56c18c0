// The ".world" file both ways: what loads (with the old layout upgraded and the size limit kept),
// what is refused with a line naming the file, every member written and read back, and the change
// hashes that tell the terrain generator which cells to regenerate.
#include "WorldDataFixture.h"

#include "core/GameMode.h"
#include "core/dd/DynamicDataResource.h"
#include "network/GameInfo.h"
#include "support/CaseNames.h"
#include "ugc/UgcManager.h"
#include "world/World.h"

#include <json/reader.h>

#include <filesystem>
#include <string>
#include <vector>

namespace world_data_test {

namespace {

using mw::IntPos;
using mw::WorldData;

// Members of a DynamicData object are found by the hash of their name, so each find and set in
// these tests passes the plain name through here first.
uint64_t H(const char* sz) { return DynamicData::nameHash(sz); }

// sExtra is pasted in before the closing brace and has to bring its own leading comma: ",
// \"zone\": 4" gives {"x": 3, "y": 1, "zone": 4}.
std::string cellText(int32_t iX, int32_t iY, const std::string& sExtra = "") {
  return "{\"x\": " + std::to_string(iX) + ", \"y\": " + std::to_string(iY) + sExtra + "}";
}

// A world file over the cells min to end (end exclusive), corners included; sVersion is the
// version member's text ("" leaves it out).
std::string worldText(IntPos minCell, IntPos endCell, const std::string& sVersion, bool bReversed = false) {
  // Corners are the points between cells, so they need one more row and one more column than the
  // cells do: cells (0, 0) to (2, 2) give 4 cells but 9 corners.
  std::string sCells, sCorners;
  for (int32_t iY = minCell.y; iY < endCell.y; ++iY)
    for (int32_t iX = minCell.x; iX < endCell.x; ++iX) {
      // Reversing puts each new cell in front of the earlier ones, so the last row comes first and
      // each row runs from high x to low. The corners keep their order either way.
      const std::string sCell = cellText(iX, iY);
      if (sCells.empty())
        sCells = sCell;
      else
        sCells = bReversed ? sCell + ", " + sCells : sCells + ", " + sCell;
    }
  for (int32_t iY = minCell.y; iY <= endCell.y; ++iY)
    for (int32_t iX = minCell.x; iX <= endCell.x; ++iX)
      sCorners += (sCorners.empty() ? "" : ", ") + cellText(iX, iY, ", \"type\": 0");
  std::string sText = "{\"cellData\": [" + sCells + "], \"cornerData\": [" + sCorners + "]";
  // The version is pasted in as text, not as a number, so a case can write "-1" or leave the
  // member out altogether.
  if (!sVersion.empty()) sText += ", \"version\": " + sVersion;
  return sText + "}";
}

// One file text and what loading it must give. minCell and endCell are read only when bLoads is
// true, so refused cases leave them empty. A null szLogged means that no line is looked for.
struct LoadCase {
  const char* szName;
  std::string sText;
  bool bLoads;
  IntPos minCell, endCell;
  const char* szLogged; // a fragment of the error the refusal logs, or of the information line
};

// The size limit is tested from both sides: an end of 16 means the last cell is 15 and loads, an
// end of 17 is refused, and so is a cell at -17. Legacy files first grow to the square from -11 to
// 11 on both axes. A cell outside it widens the whole square, so one cell at x = 20 gives a Max of
// 21 on x and y alike, which is over the limit.
std::vector<LoadCase> loadCases() {
  return {
      {"Current", worldText({-2, -3}, {4, 1}, "1"), true, {-2, -3}, {4, 1}, nullptr},
      {"CellsInAnyOrderLoadSorted", worldText({-3, -2}, {2, 3}, "1", true), true, {-3, -2}, {2, 3}, nullptr},
      {"VersionTwoIsCurrent", worldText({0, 0}, {2, 2}, "2"), true, {0, 0}, {2, 2}, nullptr},
      {"NegativeVersionIsCurrent", worldText({0, 0}, {2, 2}, "-1"), true, {0, 0}, {2, 2}, nullptr},
      {"ReachesFifteen", worldText({10, -16}, {16, -10}, "1"), true, {10, -16}, {16, -10}, nullptr},
      {"ReachesSixteen",
       worldText({10, 0}, {17, 2}, "1"),
       false,
       {},
       {},
       "World File bigger than allowed size. Min = IntPos{ X=10, Y=0 }. Max = IntPos{ X=17, Y=2 }."},
      {"BelowMinusSixteen",
       worldText({-17, 0}, {0, 2}, "1"),
       false,
       {},
       {},
       "World File bigger than allowed size"},
      {"LegacyGrowsToTheOldSquare",
       worldText({0, 0}, {4, 4}, "0"),
       true,
       {-11, -11},
       {11, 11},
       "Loading legacy world at "},
      {"MissingVersionIsLegacy",
       worldText({0, 0}, {1, 1}, ""),
       true,
       {-11, -11},
       {11, 11},
       "Upgrading from version from version 0 -> 1."},
      {"LegacyBeyondTheLimit",
       "{\"version\": 0, \"cellData\": [" + cellText(20, 0) + "]}",
       false,
       {},
       {},
       "World File bigger than allowed size. Min = IntPos{ X=-11, Y=-11 }. Max = IntPos{ X=21, Y=21 }."},
      // One far cell of a tiny file is refused before the square out to it is made.
      {"LegacyFarCellIsRefusedBeforeTheUpgrade",
       "{\"version\": 0, \"cellData\": [" + cellText(2000, 0) + "]}",
       false,
       {},
       {},
       "Max = IntPos{ X=2001, Y=2001 }. Legacy world at \"$USER_DATA/case.world\" not upgraded."},
      {"LegacyFarBelow",
       "{\"cellData\": [" + cellText(0, -3000) + "]}",
       false,
       {},
       {},
       "Min = IntPos{ X=-3000, Y=-3000 }. Max = IntPos{ X=11, Y=11 }. Legacy world at \"$USER_DATA/"},
      {"NoCellsIsCorrupt",
       "{\"version\": 1, \"cellData\": []}",
       false,
       {},
       {},
       "World file corrupt at \"$USER_DATA/"},
      {"CellsNotAListIsCorrupt",
       "{\"version\": 1, \"cellData\": 7}",
       false,
       {},
       {},
       "World file corrupt at "},
      {"NotJson",
       "{ \"version\": 1, \"cellData\": [",
       false,
       {},
       {},
       "Error opening world file at\"$USER_DATA/"},
      {"NotAnObject", "[1, 2]", false, {}, {}, "Error opening world file at"},
      {"GapInTheCells",
       "{\"version\": 1, \"cellData\": [" + cellText(0, 0) + ", " + cellText(2, 0) + "], \"cornerData\": []}",
       false,
       {},
       {},
       "World file corrupt at "},
      {"TwiceTheSameCell",
       "{\"version\": 1, \"cellData\": [" + cellText(0, 0) + ", " + cellText(0, 0) + "], \"cornerData\": []}",
       false,
       {},
       {},
       "World file corrupt at "},
      {"NoCorners",
       "{\"version\": 1, \"cellData\": [" + cellText(0, 0) + "]}",
       false,
       {},
       {},
       "World file corrupt at "},
  };
}

// The shared fixture derives from testing::Test and not from TestWithParam, so the parameter
// interface is added here as a second base. Each case gets a fixture object of its own, with a
// fresh folder and log.
class WorldFileLoad : public WorldDataFixture, public testing::WithParamInterface<LoadCase> {};

TEST_P(WorldFileLoad, LoadsOrRefusesWithALineNamingTheFile) {
  const LoadCase& c = GetParam();
  // The file name is part of some expected log fragments ("$USER_DATA/case.world"), so changing it
  // here means changing those cases too.
  write("case.world", c.sText);
  std::unique_ptr<WorldData> pWorld = WorldData::load(path("case.world"));
  // This is checked before the split into loaded and refused, because legacy worlds that load also
  // have a line to find.
  if (c.szLogged) {
    EXPECT_TRUE(m_log.contains(c.szLogged)) << m_log.all();
  }
  // A refused file is left as it was.
  EXPECT_EQ(read("case.world"), c.sText);
  // A refusal must return null and log an error as well. The return keeps the bounds checks below
  // from running on the empty bounds of a refused case.
  if (!c.bLoads) {
    EXPECT_EQ(pWorld, nullptr);
    EXPECT_FALSE(m_log.errors().empty());
    return;
  }
  ASSERT_NE(pWorld, nullptr) << m_log.all();
  // The upgrade lines of a legacy world are information, so even those cases must leave the error
  // list empty.
  EXPECT_EQ(m_log.errors(), std::vector<std::string>{});
  EXPECT_EQ(pWorld->m_minCell, c.minCell);
  EXPECT_EQ(pWorld->m_endCell, c.endCell);
  // The subtraction is done on signed values before the cast, because the minimum can be negative:
  // -11 to 11 gives a width of 22, and so 484 cells for a legacy square.
  const size_t uWidth = size_t(c.endCell.x - c.minCell.x), uHeight = size_t(c.endCell.y - c.minCell.y);
  EXPECT_EQ(pWorld->getCellData().size(), uWidth * uHeight);
  EXPECT_EQ(pWorld->m_vecLastPushedHashes.size(), uWidth * uHeight);
  // A loaded world starts with 0 here, unlike a newly constructed one, which holds the hash of its
  // root object (see EveryMemberIsWrittenAndReadBack).
  EXPECT_EQ(pWorld->m_uInitialHash, 0u);
  // Every cell and corner is where its address says.
  for (int32_t iY = c.minCell.y; iY <= c.endCell.y; ++iY)
    for (int32_t iX = c.minCell.x; iX <= c.endCell.x; ++iX) {
      // The loops include the end row and column, where only corners exist. The default of -99
      // lies outside the coordinates of all the cases that load, so a missing x or y cannot pass
      // as a match.
      const DynamicData::Object* pCorner = pWorld->getCorner({iX, iY}).getObject();
      ASSERT_NE(pCorner, nullptr) << iX << ", " << iY;
      EXPECT_EQ(pCorner->find(H("x")).asInt(-99), iX);
      EXPECT_EQ(pCorner->find(H("y")).asInt(-99), iY);
      // The end is exclusive for cells, so the last row and column of corners have no cell to
      // compare.
      if (iX == c.endCell.x || iY == c.endCell.y) continue;
      const DynamicData::Object* pCell = pWorld->getCell({iX, iY}).getObject();
      ASSERT_NE(pCell, nullptr);
      EXPECT_EQ(pCell->find(H("x")).asInt(-99), iX);
      EXPECT_EQ(pCell->find(H("y")).asInt(-99), iY);
    }
  // endCell is the first cell outside, but as a corner it is still valid. The corner lookup
  // therefore has to go one step further, to endCell.x + 1, before it gets the shared null value.
  EXPECT_TRUE(pWorld->getCell(c.endCell).isSharedNull());
  EXPECT_TRUE(pWorld->getCorner({c.endCell.x + 1, c.minCell.y}).isSharedNull());
}

// The name generator takes szName for the test names, and GoogleTest wants those unique within the
// suite and made of letters, digits and underscores. A new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Files, WorldFileLoad, testing::ValuesIn(loadCases()),
                         NameField<&LoadCase::szName>());

using WorldFile = WorldDataFixture;

// Follows a legacy file through upgrade, save and second load. With no version member the text
// counts as legacy, and its three cells are listed out of order on purpose.
TEST_F(WorldFile, LegacyCellsKeepTheirMembersAndUnsortedCellsLoadSorted) {
  write("old.world", "{\"cellData\": [" +
                         cellText(3, 1, ", \"path\": \"$GAME_DATA/Terrain/a.tile\", \"zone\": 4") + ", " +
                         cellText(0, 2) + ", " + cellText(2, 1, ", \"rotation\": 3") + "]}");
  std::unique_ptr<WorldData> pWorld = WorldData::load(path("old.world"));
  ASSERT_NE(pWorld, nullptr) << m_log.all();
  const DynamicData::Object& kept = *pWorld->getCell({3, 1}).getObject();
  EXPECT_EQ(kept.find(H("path")).asString(""), "$GAME_DATA/Terrain/a.tile");
  EXPECT_EQ(kept.find(H("zone")).asInt(0), 4);
  EXPECT_EQ(pWorld->getCell({2, 1}).getObject()->find(H("rotation")).asInt(0), 3);
  // Cells the old file lacked are empty; corners start over.
  EXPECT_EQ(pWorld->getCell({-11, 10}).getObject()->find(H("path")).asString("?"), "");

  // Saved and read again it is a current file of the same cells, sorted.
  ASSERT_TRUE(pWorld->saveAs(path("new.world"), {})) << m_log.all();
  Json::Value json;
  ASSERT_TRUE(Json::Reader().parse(read("new.world"), json));
  EXPECT_EQ(json["version"].asInt(), 1);
  // The square from -11 to 11 has 22 cells a side, and 23 corners a side.
  ASSERT_EQ(json["cellData"].size(), 22u * 22u);
  ASSERT_EQ(json["cornerData"].size(), 23u * 23u);
  // Comparing each cell with the one before it is enough to prove the order by y and then x, so
  // (10, -11) comes right before (-11, -10). The comparison is strict, so a cell written twice
  // fails as well.
  for (Json::ArrayIndex i = 1; i < json["cellData"].size(); ++i) {
    const Json::Value &a = json["cellData"][i - 1], &b = json["cellData"][i];
    EXPECT_TRUE(a["y"].asInt() < b["y"].asInt() || (a["y"] == b["y"] && a["x"].asInt() < b["x"].asInt()))
        << i;
  }
  // The first load logged its legacy line into the same capture. Without clearing it, the search
  // below would find that old line and fail.
  m_log.clear();
  std::unique_ptr<WorldData> pAgain = WorldData::load(path("new.world"));
  ASSERT_NE(pAgain, nullptr);
  EXPECT_FALSE(m_log.contains("legacy"));
  EXPECT_EQ(pAgain->m_minCell, (IntPos{-11, -11}));
}

TEST_F(WorldFile, EveryMemberIsWrittenAndReadBack) {
  // The worlds are given only the address of this table, so it is declared before them and is
  // destroyed after them.
  mw::TileTable tiles;
  const uint64_t uTile = tiles.add("$GAME_DATA/Terrain/Tiles/hill.tile", 2);
  // The bounds give 4 x 3 = 12 cells and 5 x 4 = 20 corners, the counts expected from the file
  // below.
  WorldData world({-2, -1}, {2, 2}, nullptr);
  world.setTileTable(&tiles);
  // This has to come before the edits, since they change the root object and with it the hash it
  // is compared to.
  EXPECT_EQ(world.m_uInitialHash, world.m_pResource->getDocument()->m_root.hash(0));
  ASSERT_TRUE(world.placeTile({0, 0}, 1, uTile, false));
  // Corner (1, 2) lies on the far edge, where y = 2 is no longer a cell row, so the save is also
  // tried on a corner that has no cell of the same address.
  world.getCorner({1, 2}).getObject()->set(H("type"), DynamicData::Value::fromInt(5));
  world.getCell({-2, -1}).getObject()->set(H("zone"), DynamicData::Value::fromInt(200));
  const Uuid content = Uuid::fromString("0a1b2c3d-0000-4000-8000-00000000abcd");
  // The largest 64-bit unsigned value fits neither a signed integer nor a double exactly, so it
  // comes back unchanged only if it stays an unsigned integer through both the write and the read.
  ASSERT_TRUE(world.saveAs(path("all.world"), {UgcIdPair{18446744073709551615ull, content}})) << m_log.all();

  const std::string sText = read("all.world");
  // The styled writer: members by name, three spaces, a final line break.
  EXPECT_EQ(sText.substr(0, 21), "{\n   \"cellData\" : [\n ");
  EXPECT_EQ(sText.back(), '\n');
  // Positions in the raw text are compared because the parsed value cannot show the written order:
  // JsonCpp returns member names sorted, whatever order the file had. The list of names below
  // therefore only proves which members exist.
  EXPECT_LT(sText.find("\"cornerData\""), sText.find("\"dependencies\""));
  EXPECT_LT(sText.find("\"dependencies\""), sText.find("\"version\""));
  Json::Value json;
  ASSERT_TRUE(Json::Reader().parse(sText, json));
  EXPECT_EQ(json.getMemberNames(),
            (std::vector<std::string>{"cellData", "cornerData", "dependencies", "version"}));
  EXPECT_EQ(json["version"].asInt(), 1);
  ASSERT_EQ(json["dependencies"].size(), 1u);
  EXPECT_EQ(json["dependencies"][0]["contentId"].asString(), "0a1b2c3d-0000-4000-8000-00000000abcd");
  EXPECT_EQ(json["dependencies"][0]["steamFileId"].asUInt64(), 18446744073709551615ull);
  // Without the content manager knowing the content, it has no name.
  EXPECT_FALSE(json["dependencies"][0].isMember("name"));
  ASSERT_EQ(json["cellData"].size(), 12u);
  // Cells are stored row by row from the minimum corner, so (0, 0) is at (0 + 1) * 4 + (0 + 2) =
  // 6.
  const Json::Value& cell = json["cellData"][6]; // (0, 0)
  EXPECT_EQ(cell["x"].asInt(), 0);
  EXPECT_EQ(cell["y"].asInt(), 0);
  EXPECT_EQ(cell["path"].asString(), "$GAME_DATA/Terrain/Tiles/hill.tile");
  EXPECT_EQ(cell["rotation"].asInt(), 1);
  EXPECT_EQ(cell["offsetX"].asInt(), 0);
  // A size 2 tile at rotation 1 shows cell (0, 1) of its own grid at the origin, so the offsets
  // are not simply the distance from the origin.
  EXPECT_EQ(cell["offsetY"].asInt(), 1);
  // Index 0 is cell (-2, -1), which was given the zone. Its neighbour was not, and the file must
  // not gain a default for it.
  EXPECT_EQ(json["cellData"][0]["zone"].asInt(), 200);
  EXPECT_FALSE(json["cellData"][1].isMember("zone"));
  EXPECT_EQ(json["cornerData"].size(), 20u);

  std::unique_ptr<WorldData> pLoaded = WorldData::load(path("all.world"));
  ASSERT_NE(pLoaded, nullptr) << m_log.all();
  // The file holds tile paths but no sizes, so the loaded world needs the table again before
  // getTileOrigin can work out a footprint.
  pLoaded->setTileTable(&tiles);
  EXPECT_EQ(pLoaded->m_minCell, (IntPos{-2, -1}));
  EXPECT_EQ(pLoaded->m_endCell, (IntPos{2, 2}));
  const DynamicData::Object& loaded = *pLoaded->getCell({1, 0}).getObject();
  EXPECT_EQ(loaded.find(H("path")).asString(""), "$GAME_DATA/Terrain/Tiles/hill.tile");
  // The defaults of -1 matter here: the stored offsets are 0, and a default of 0 would hide a
  // member lost on the way.
  EXPECT_EQ(loaded.find(H("rotation")).asInt(-1), 1);
  EXPECT_EQ(loaded.find(H("offsetX")).asInt(-1), 0);
  EXPECT_EQ(loaded.find(H("offsetY")).asInt(-1), 0);
  // The origin is worked out from the stored values: at rotation 1, offset (1, 0) in a size 2 tile
  // means row 1, column 1, which leads from (1, 1) back to (0, 0).
  EXPECT_EQ(pLoaded->getTileOrigin({1, 1}), (IntPos{0, 0}));
  EXPECT_EQ(pLoaded->getCorner({1, 2}).getObject()->find(H("type")).asInt(0), 5);
  EXPECT_EQ(pLoaded->getCell({-2, -1}).getObject()->find(H("zone")).asInt(0), 200);
  const DynamicData::Array& dependencies =
      *pLoaded->m_pResource->getDocument()->m_root.getObject()->find(H("dependencies")).getArray();
  ASSERT_EQ(dependencies.size(), 1u);
  EXPECT_EQ(dependencies.at(0).getObject()->find(H("steamFileId")).asUInt64(0), 18446744073709551615ull);
  EXPECT_EQ(dependencies.at(0).getObject()->find(H("contentId")).getUuid(), content);
}

TEST_F(WorldFile, DependenciesAreNamedWhenTheContentIsKnown) {
  // The folders must exist before the description is written, because an output file stream does
  // not create them.
  std::filesystem::create_directories(m_dir / "Mods" / "Plain");
  write("Mods/Plain/description.json",
        R"({ "name": "Plain Hills", "type": 3, "localId": "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01" })");
  // The manager is not passed to saveAs, so it has to be set up before the save and stay alive in
  // this scope until the last one.
  UgcManager contents((m_dir / "ugccache.json").string(), "");
  contents.registerContentFolder((m_dir / "Mods").string());
  // The known content has a file id of 0 and matches by its local id alone. The unknown one has a
  // file id, yet no content registered under it.
  const UgcIdPair known{0, Uuid::fromString("6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01")};
  const UgcIdPair unknown{77, Uuid::fromString("0c3e6b52-21f5-4b8f-8f0e-5d2f8f3b9a02")};
  ASSERT_NE(contents.getContent(known), nullptr) << m_log.all();
  WorldData world({0, 0}, {1, 1}, nullptr);
  // The unknown content is passed first, so the checks by index also show that the list is written
  // in the order given, not with the named ones in front.
  ASSERT_TRUE(world.saveAs(path("deps.world"), {unknown, known}));
  Json::Value json;
  ASSERT_TRUE(Json::Reader().parse(read("deps.world"), json));
  const Json::Value& dependencies = json["dependencies"];
  ASSERT_EQ(dependencies.size(), 2u);
  EXPECT_EQ(dependencies[0]["contentId"].asString(), "0c3e6b52-21f5-4b8f-8f0e-5d2f8f3b9a02");
  EXPECT_EQ(dependencies[0]["steamFileId"].asUInt64(), 77u);
  EXPECT_FALSE(dependencies[0].isMember("name"));
  EXPECT_EQ(dependencies[1]["name"].asString(), "Plain Hills");
  EXPECT_EQ(dependencies[1]["steamFileId"].asUInt64(), 0u);
  // Every save writes the list afresh.
  ASSERT_TRUE(world.saveAs(path("deps.world"), {}));
  ASSERT_TRUE(Json::Reader().parse(read("deps.world"), json));
  EXPECT_EQ(json["dependencies"].size(), 0u);
}

// Saves a world and lets the game read it through the recipe's worldFile member, so the bounds
// pass through the file and not through shared memory.
TEST_F(WorldFile, TheGameTakesASavedWorldsBounds) {
  WorldData world({-3, -2}, {5, 4}, nullptr);
  ASSERT_TRUE(world.saveAs(path("game.world"), {}));
  World game(1, TerrainInfo::fromGameMode(EGameMode::CreatedTerrain));
  game.applyRecipe(EGameMode::CreatedTerrain, 3, "", "", R"({ "worldFile": "$USER_DATA/game.world" })");
  EXPECT_EQ(game.m_terrainInfo.iCellMinX, -3);
  EXPECT_EQ(game.m_terrainInfo.iCellMinY, -2);
  // The terrain's maximum is the last cell itself, while the world's end is exclusive: an end of
  // (5, 4) becomes a maximum of (4, 3).
  EXPECT_EQ(game.m_terrainInfo.iCellMaxX, 4);
  EXPECT_EQ(game.m_terrainInfo.iCellMaxY, 3);
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all();
}

TEST_F(WorldFile, AFailedSaveKeepsTheEditsAndTheOldFile) {
  write("mine.world", worldText({0, 0}, {2, 2}, "1"));
  const std::string sBefore = read("mine.world");
  std::unique_ptr<WorldData> pWorld = WorldData::load(path("mine.world"));
  ASSERT_NE(pWorld, nullptr);
  // An edit made only in memory, which both the failed save and the later successful one must
  // leave in place.
  pWorld->getCorner({1, 1}).getObject()->set(H("type"), DynamicData::Value::fromInt(3));
  // A folder where the file should be: the write cannot replace it.
  std::filesystem::create_directories(m_dir / "blocked.world" / "inside");
  // The folder is not empty, so it can be neither overwritten as a file nor quietly removed. The
  // save has to report failure and leave the folder with its content.
  EXPECT_FALSE(pWorld->saveAs(path("blocked.world"), {}));
  EXPECT_TRUE(m_log.contains("Failed to write data resource")) << m_log.all();
  EXPECT_TRUE(std::filesystem::is_directory(m_dir / "blocked.world" / "inside"));
  EXPECT_EQ(pWorld->getCorner({1, 1}).getObject()->find(H("type")).asInt(0), 3);
  // The old file is untouched, and saving where it lives succeeds.
  EXPECT_EQ(read("mine.world"), sBefore);
  ASSERT_TRUE(pWorld->saveAs(path("mine.world"), {}));
  // The text must differ now, since the corner type went from 0 to 3. This shows that the save
  // really wrote and did not just return true.
  EXPECT_NE(read("mine.world"), sBefore);
  // Looks through the whole user folder, so a temporary file left behind by either save would fail
  // the test.
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
    EXPECT_TRUE(entry.path().filename() == "mine.world" || entry.path().filename() == "blocked.world")
        << entry.path();
}

TEST_F(WorldFile, ChangeHashesReportTheCellsAnEditTouches) {
  WorldData world({-2, -2}, {2, 2}, nullptr);
  // Nothing has been collected yet, so the first call reports all 4 x 4 cells. Each call also
  // makes the current state the new baseline, which is why a second call with no edit in between
  // reports none.
  const mw::WorldChangeSet first = world.collectChangedCells();
  EXPECT_EQ(first.m_vecCells.size(), 16u);
  EXPECT_EQ(first.m_vecCells.front(), (IntPos{-2, -2}));
  EXPECT_EQ(first.m_vecCells.back(), (IntPos{1, 1}));
  EXPECT_EQ(first.m_update["cellData"].size(), 16u);
  EXPECT_EQ(first.m_update["cornerData"].size(), 25u);
  EXPECT_TRUE(world.collectChangedCells().m_vecCells.empty());

  // A painted corner and the cells that must be reported for it, in the row by row order of the
  // change list.
  struct Paint {
    IntPos corner;
    std::vector<IntPos> vecCells;
  };
  // A corner touches the cells at its own address and one less on each axis, as far as they lie in
  // the world. Corner (0, 0) has all four, (-2, -2) only one, and (2, 0) on the far edge has the
  // two cells at x = 1.
  const Paint paints[] = {
      {{0, 0}, {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}},
      {{-2, -2}, {{-2, -2}}},
      {{2, 0}, {{1, -1}, {1, 0}}},
  };
  for (const Paint& paint : paints) {
    SCOPED_TRACE(mw::toString(paint.corner));
    world.getCorner(paint.corner).getObject()->set(H("type"), DynamicData::Value::fromInt(7));
    // Collecting inside the loop resets the baseline, so each row sees its own edit and not those
    // of the rows before.
    const mw::WorldChangeSet changes = world.collectChangedCells();
    EXPECT_EQ(changes.m_vecCells, paint.vecCells);
    EXPECT_EQ(changes.m_update["cellData"].size(), paint.vecCells.size());
    // The update always carries all 25 corners here, even when only one cell changed, while the
    // cell list holds just the changed ones.
    EXPECT_EQ(changes.m_update["cornerData"].size(), 25u);
  }
  // A cell's own member counts; the update carries the changed cell's object.
  world.getCell({1, 1}).getObject()->set(H("path"), DynamicData::Value::fromString("$GAME_DATA/t.tile"));
  const mw::WorldChangeSet changes = world.collectChangedCells();
  // This must stop the test on a mismatch, because the next line reads the first cell of the
  // update.
  ASSERT_EQ(changes.m_vecCells, (std::vector<IntPos>{IntPos{1, 1}}));
  EXPECT_EQ(changes.m_update["cellData"][0]["path"].asString(), "$GAME_DATA/t.tile");
  EXPECT_TRUE(m_log.asserts().empty());
}

} // namespace

} // namespace world_data_test
