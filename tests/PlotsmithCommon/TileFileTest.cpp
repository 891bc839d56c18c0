/*
 * Takes tiles through the editor and back: images built here or copied from shipped data are
 * loaded, in some tests painted, saved, and compared with what the game's TerrainTileReader finds
 * or with the raw bytes. Damaged files, excessive claims and saves that cannot be written must
 * leave the earlier tile alone, and the last test pins the image layout to exact numbers. Files
 * are reached through the $TILES_DATA key of DirectoryManager, which must point at a temporary
 * folder before a path that starts with it is used. The helpers that read raw images share one
 * layout: four magic bytes, the header, then the cell headers from byte 60. The shipped tiles are
 * tested only when RIGWORK_TEST_DATA names a folder that holds some.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <tuple>

#include "EditedTile.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/TileEntityRecords.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"

namespace tile_file_test {

using namespace plotsmith;

namespace {

const Uuid kTileUuid = Uuid::fromString("7c0ffee0-0000-4000-8000-000000000007");
// markedTile stores grass at index 0 and rock at index 1, and the tests hand both to EditedTile in
// that same order.
const Uuid kGrass = Uuid::fromString("2c0ffee0-0000-4000-8000-000000000002");
const Uuid kRock = Uuid::fromString("3c0ffee0-0000-4000-8000-000000000003");

// Takes a plain path or one with a directory key. A file that cannot be opened gives an empty
// vector, not an error, so a caller that needs content has to check the size.
std::vector<uint8_t> readFile(const std::string& sPath) {
  std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A described tile of the version whose every ground sample tells where it came from.
tile::TileDescription markedTile(uint32_t uSizeX, uint32_t uSizeY, uint32_t uVersion) {
  tile::TileDescription desc;
  desc.uVersion = uVersion;
  desc.uuid = kTileUuid;
  desc.ulCreatorId = 77;
  desc.uSizeX = uSizeX;
  desc.uSizeY = uSizeY;
  // Cells are numbered along x first: in a tile two cells wide, cell 2 is the first cell of the
  // second row.
  for (uint32_t c = 0; c < uSizeX * uSizeY; ++c) {
    tile::CellContent cell;
    cell.ground = tile::CellGround::flat(0.0f, 0);
    for (int i = 0; i < 33 * 33; ++i) {
      // The cell number adds 250 per cell and the sample adds 0 to 24, so a value from the wrong
      // cell stands out. Multiples of 0.25 are exact in a float, which allows comparing with
      // equality. Neighbouring cells disagree on their shared border: at row 0, cell 0 ends with
      // 32 * 0.25 = 8 and cell 1 starts with 250.
      cell.ground.vecHeights[size_t(i)] = float(c * 1000 + uint32_t(i) % 97) * 0.25f;
      // The product and the remainder are worked out before the OR. The remainder stays below
      // 0xFFFFFF, so it fills only the low 24 bits and the top byte stays 0xFF.
      cell.ground.vecColors[size_t(i)] = 0xFF000000u | uint32_t(i * 7 + int(c)) * 0x010203u % 0xFFFFFFu;
    }
    for (int i = 0; i < 65 * 65; ++i)
      cell.ground.vecMaterials[size_t(i)] = {uint32_t(i * 31 + int(c)), uint32_t(i) * 0x01010101u};
    cell.ground.vecClutterKinds = {{0, kGrass}, {1, kRock}};
    // Each fifth sample gets a kind, and the ones between keep what CellGround::flat gave them.
    // The kinds alternate and swap in odd cells: samples 0 and 5 are 0 and 1 in cell 0, but 1 and
    // 0 in cell 1.
    for (int i = 0; i < tile::SamplesPerPatch; i += 5)
      cell.ground.vecClutter[size_t(i)] = uint8_t((i / 5 + int(c)) % 2);
    desc.vecCells.push_back(std::move(cell));
  }
  return desc;
}

struct SizeAndVersion {
  uint32_t uSizeX, uSizeY, uVersion;
};

class EditorTileFile : public testing::TestWithParam<SizeAndVersion> {
protected:
  // Runs once the members are built, so the folder's path is known. TearDown runs before they are
  // destroyed, so the key does not outlive the folder it names.
  void SetUp() override { DirectoryManager::addKey("$TILES_DATA", m_dir.str()); }
  void TearDown() override { DirectoryManager::removeKey("$TILES_DATA"); }
  DirectoryManager m_directories;
  TempDir m_dir;
};

// A tile of every size and version the game reads, loaded into the editor, painted across its cell
// borders and saved: the game's reader finds the editor's ground in every cell, at every level.
TEST_P(EditorTileFile, TheGameReadsTheEditedGroundOfEveryCell) {
  const SizeAndVersion p = GetParam();
  EditedTile edited({kGrass, kRock});
  TileSnapshot image;
  image.vecImage = tile::writeTileImage(markedTile(p.uSizeX, p.uSizeY, p.uVersion));
  ASSERT_TRUE(edited.tile().load(image, "$TILES_DATA", "in.tile", false));
  // A cell is 32 quads wide and neighbours share their border vertices, so three cells give 97
  // columns, not 99.
  ASSERT_EQ(edited.surface.getVerticesX(), int(32 * p.uSizeX + 1));
  // Looks one column in from the right edge, which belongs to the last cell of the first row
  // alone. Its local column 31 in row 1 is sample 33 + 31 = 64; with two cells across the height
  // is (1000 + 64) * 0.25 = 266.
  EXPECT_EQ(edited.surface.heightAt(32 * int(p.uSizeX) - 1, 1), float((p.uSizeX - 1) * 1000 + 64) * 0.25f);

  const BrushStroke stroke{64.0f, 64.0f, 20.0f, 1.0f, nullptr};
  // Kept for the last check of the test. The comparisons with the game's reader would also hold on
  // ground the brush had missed, so the test needs its own proof that the stroke changed
  // something.
  const float fBefore = edited.surface.heightAt(31, 31);
  edited.surface.adjustHeight(3.0f, stroke);
  edited.surface.paintColor({0.0f, 1.0f, 0.0f, 1.0f}, stroke);
  edited.surface.paintMaterial(5, false, stroke);
  edited.clutter.paint({1}, stroke, false);
  // The game's header cache knows tiles by path: one path per case.
  const std::string sName =
      "out" + std::to_string(p.uSizeX) + std::to_string(p.uSizeY) + std::to_string(p.uVersion) + ".tile";
  const std::string sPath = "$TILES_DATA/" + sName;
  ASSERT_TRUE(edited.tile().save(sName, "$TILES_DATA", ImageFlag::File));

  tile::Header header;
  ASSERT_TRUE(terrain::TerrainTileReader::readTileHeader(sPath, header));
  // A save writes version 13 whatever version was loaded, while the size, creator and uuid carry
  // over.
  EXPECT_EQ(header.uVersion, 13u);
  EXPECT_EQ(header.uSizeX, p.uSizeX);
  EXPECT_EQ(header.uSizeY, p.uSizeY);
  EXPECT_EQ(header.ulCreatorId, 77u);
  EXPECT_EQ(Uuid::fromBytes(header.uidTileId.data()), kTileUuid);

  terrain::TerrainTileReader reader([sPath](const Uuid&) { return sPath; });
  // The game's indices differ from the editor's 0 and 1 on purpose of the check: a reader that
  // returned the stored index without going through the uuid would fail.
  reader.setClutterIndexMap({{kGrass, 10}, {kRock, 11}});
  for (uint32_t y = 0; y < p.uSizeY; ++y) {
    for (uint32_t x = 0; x < p.uSizeX; ++x) {
      const terrain::TileCellKey key{kTileUuid, {int32_t(x), int32_t(y)}};
      for (uint32_t uLod : {0u, 3u}) {
        // Samples are addressed on the 65 x 65 grid at both levels, and heights sit on its even
        // points. Level 0 steps by 2 and visits 33 points a side; level 3 steps by 16 and visits
        // 5.
        const uint32_t uStep = 2u << uLod;
        for (uint32_t v = 0; v <= 64; v += uStep) {
          for (uint32_t u = 0; u <= 64; u += uStep) {
            // Both ends of a cell are visited. Point 64 of cell 0 and point 0 of cell 1 both map
            // to column 32, so the two cells must have been saved with the same border value,
            // although the loaded image had two different ones.
            const int iC = int(32 * x + u / 2), iR = int(32 * y + v / 2);
            ASSERT_EQ(reader.getHeightSample(key, uLod, u, v), edited.surface.heightAt(iC, iR))
                << "cell " << x << "," << y << " at " << u << "," << v << " level " << uLod;
            ASSERT_EQ(reader.getColorSample(key, uLod, u, v), edited.surface.colorWordAt(iC, iR));
          }
        }
      }
      for (uint32_t v = 0; v <= 64; v += 8) {
        for (uint32_t u = 0; u <= 64; u += 8) {
          uint32_t uWord0 = 0, uWord1 = 0, uA = 0, uB = 0;
          reader.getMaterialSample(key, 0, u, v, uWord0, uWord1);
          // The four weights are compared as one 32-bit word, the form in which the reader returns
          // them. Materials use the full grid of 64 steps per cell, so u is not halved here.
          std::memcpy(&uA, edited.surface.texelA(int(64 * x + u), int(64 * y + v)).arrWeights.data(), 4);
          std::memcpy(&uB, edited.surface.texelB(int(64 * x + u), int(64 * y + v)).arrWeights.data(), 4);
          ASSERT_EQ(uWord0, uA);
          ASSERT_EQ(uWord1, uB);
        }
      }
      for (uint32_t j = 0; j < 128; j += 3) {
        for (uint32_t i = 0; i < 128; i += 3) {
          const uint8_t uEdited = edited.clutter.getSample(int(128 * x + i), int(128 * y + j));
          // 255 marks a sample without clutter and must pass through unmapped. A kind goes through
          // the index map, so the editor's 1 is expected as 11.
          const uint8_t uGame = uEdited == 255 ? 255 : uint8_t(uEdited + 10);
          ASSERT_EQ(reader.getClutterSample(key, i, j), uGame);
        }
      }
    }
  }
  // The paint reached the cells around the tile's centre point of (64, 64).
  EXPECT_GT(edited.surface.heightAt(31, 31), fBefore);
}

// The sizes that are not square would expose a swap of x and y, and the versions below 13 go
// through loading an older format before they are saved as 13.
INSTANTIATE_TEST_SUITE_P(SizesAndVersions, EditorTileFile,
                         testing::Values(SizeAndVersion{1, 1, 13}, SizeAndVersion{2, 1, 13},
                                         SizeAndVersion{1, 2, 12}, SizeAndVersion{2, 3, 9},
                                         SizeAndVersion{4, 4, 5}, SizeAndVersion{3, 2, 11}),
                         namedBy([](const SizeAndVersion& c) {
                           return "Size " + numberName(c.uSizeX) + "x" + numberName(c.uSizeY) + " Version " +
                                  numberName(c.uVersion);
                         }));

// The clutter kinds a shipped tile names, at the indices it stores them under.
std::vector<Uuid> clutterKindsOf(const std::vector<uint8_t>& image) {
  std::vector<Uuid> vecKinds;
  tile::Header header;
  // The header follows the four magic bytes, hence the offset of 4.
  std::memcpy(&header, image.data() + 4, sizeof(header));
  for (uint32_t c = 0; c < header.uSizeX * header.uSizeY; ++c) {
    tile::CellHeader h;
    // The step between cell headers comes from the file, because it need not be the same in each
    // version.
    std::memcpy(&h, image.data() + 60 + c * header.uCellHeaderSize, header.uCellHeaderSize);
    std::vector<uint8_t> clutter(h.clutterSize);
    // A cell whose clutter does not decode adds no kinds, and the other cells are still read.
    if (!tile::decodeBlock(image.data() + h.clutterOffset, h.clutterCompressedSize, clutter.data(),
                           h.clutterSize))
      continue;
    // The block starts with a count byte, then has 17 bytes per kind: its index and the 16 bytes
    // of its uuid. Kind 1 therefore has its index at byte 18 and its uuid from byte 19.
    for (uint32_t i = 0; i < clutter[0]; ++i) {
      const uint8_t uIndex = clutter[1 + 17 * i];
      // Indices may come in any order or leave gaps: index 3 on its own makes the list four long,
      // with default uuids at 0 to 2. When cells name the same index, the last one read wins.
      if (vecKinds.size() <= uIndex) vecKinds.resize(uIndex + 1u);
      vecKinds[uIndex] = Uuid::fromBytes(&clutter[2 + 17 * i]);
    }
  }
  return vecKinds;
}

uint32_t entityRecords(const std::vector<uint8_t>& image) {
  tile::Header header;
  std::memcpy(&header, image.data() + 4, sizeof(header));
  uint32_t uRecords = 0;
  for (uint32_t c = 0; c < header.uSizeX * header.uSizeY; ++c) {
    // 97 words are the 388 bytes of a version 13 cell header. Starting from zero makes the fields
    // that a shorter header lacks count as no records.
    uint32_t arrFields[97] = {};
    std::memcpy(arrFields, image.data() + 60 + c * header.uCellHeaderSize, header.uCellHeaderSize);
    // These are the positions of the record counts, as 32-bit words in the cell header. Word 21,
    // for example, is the count of asset list 0, which the damage test below sets to 4. A sum of
    // zero selects the byte-for-byte comparison in the shipped tile test.
    for (int i : {21, 22, 23, 24, 37, 41, 45, 49, 53, 57, 58, 59, 60, 73, 74, 75, 76, 89, 93})
      uRecords += arrFields[i];
  }
  return uRecords;
}

std::vector<std::string> shippedTiles() {
  std::vector<std::string> vec;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  // Without the variable the list is empty and no shipped tile case is created.
  if (!szData) return vec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(szData)) {
    std::string sExtension = entry.path().extension().string();
    // Lower-casing lets files that end in .TILE count as well.
    std::transform(sExtension.begin(), sExtension.end(), sExtension.begin(), ::tolower);
    if (entry.is_regular_file() && sExtension == ".tile")
      vec.push_back(std::filesystem::relative(entry.path(), szData).generic_string());
  }
  // Directory iteration has no fixed order, so sorting keeps the order of the cases the same from
  // run to run.
  std::sort(vec.begin(), vec.end());
  return vec;
}

// The node records of a tile image.
uint32_t nodeRecords(const std::vector<uint8_t>& image) {
  tile::Header header;
  std::memcpy(&header, image.data() + 4, sizeof(header));
  uint32_t uRecords = 0;
  for (uint32_t c = 0; c < header.uSizeX * header.uSizeY; ++c) {
    tile::CellHeader h;
    std::memcpy(&h, image.data() + 60 + c * header.uCellHeaderSize, header.uCellHeaderSize);
    // Taken straight from the cell headers, so the count does not depend on the game's reader and
    // can be used to check it.
    uRecords += h.nodes.count;
  }
  return uRecords;
}

// Every asset of a tile as the game's reader finds it, whatever level it is listed at.
std::vector<std::tuple<int, int, Uuid, float, float, float>> gameAssets(const std::string& sPath,
                                                                        const Uuid& tileUuid, int iCells) {
  terrain::TerrainTileReader game([sPath](const Uuid&) { return sPath; });
  std::vector<std::tuple<int, int, Uuid, float, float, float>> vec;
  // iCells is the number of cells along both axes. The level is left out of the tuple, so an asset
  // may move to another level in a save and still match; one listed at two levels appears twice.
  for (int y = 0; y < iCells; ++y)
    for (int x = 0; x < iCells; ++x)
      for (uint32_t l = 0; l < tile::kListLevels; ++l)
        for (const terrain::TerrainAsset& asset : game.getAssets({tileUuid, {x, y}}, l))
          vec.emplace_back(x, y, asset.uuid, asset.pos.x, asset.pos.y, asset.pos.z);
  // The order within a list carries no meaning here, so both sides are sorted before they are
  // compared.
  std::sort(vec.begin(), vec.end());
  return vec;
}

// Every node of a tile as the game's reader finds it: cell, placement, tags and parameter bytes.
std::vector<std::tuple<int, int, std::vector<float>, terrain::TagList, std::vector<uint8_t>>>
gameNodes(const std::string& sPath, const Uuid& tileUuid, int iCells) {
  terrain::TerrainTileReader game([sPath](const Uuid&) { return sPath; });
  std::vector<std::tuple<int, int, std::vector<float>, terrain::TagList, std::vector<uint8_t>>> vec;
  for (int y = 0; y < iCells; ++y)
    for (int x = 0; x < iCells; ++x)
      for (const terrain::TerrainNode& node : game.getNodes({tileUuid, {x, y}})) {
        std::vector<uint8_t> params;
        // A node without parameters gets an empty vector, and so compares equal to one whose
        // parameters use no bytes.
        if (node.params)
          params.assign(node.params->GetData(), node.params->GetData() + node.params->GetNumberOfBytesUsed());
        vec.emplace_back(x, y,
                         std::vector<float>{node.pos.x, node.pos.y, node.pos.z, node.rot.x, node.rot.y,
                                            node.rot.z, node.rot.w, node.scale.x, node.scale.y, node.scale.z},
                         node.tags, params);
      }
  std::sort(vec.begin(), vec.end());
  return vec;
}

class ShippedTile : public testing::TestWithParam<std::string> {};

// Every shipped tile opens in the editor: one without entities saves back to the same bytes, one
// with assets and nodes saves them where the game's reader finds them again, with the same fields.
TEST_P(ShippedTile, OpensInTheEditorAndSavesBackWhatTheGameReads) {
  DirectoryManager directories;
  ASSERT_TRUE(addShippedDataRoots());
  TempDir dir;
  DirectoryManager::addKey("$TILES_DATA", dir.str());
  const std::string sSource = std::string(std::getenv("RIGWORK_TEST_DATA")) + "/" + GetParam();
  const std::vector<uint8_t> original = readFile(sSource);
  ASSERT_GT(original.size(), 60u);
  Entities entities;
  entities.setOpenTile(OpenTile{});
  TileEntityRecords records(entities);
  // The records read from the same path that is opened below, so the file is copied there before
  // the call to open.
  records.m_sSource = "$TILES_DATA/shipped.tile";
  EditedTile edited(clutterKindsOf(original), &records);
  edited.tile().m_bInPlaceEditing = true;
  std::filesystem::copy_file(sSource, dir / "shipped.tile");
  LogCapture log;
  const bool bOpened = edited.tile().open("$TILES_DATA/shipped.tile");
  ASSERT_TRUE(bOpened) << log.all();
  // Opening leaves a single history entry, already marked as saved.
  ASSERT_EQ(edited.tile().getHistory().size(), 1u);
  EXPECT_EQ(edited.tile().getHistory()[0].uSaved, 1);
  // Each record counted in the cell headers must have become one entity.
  EXPECT_EQ(entities.getEntities().size(), entityRecords(original));
  ASSERT_TRUE(edited.tile().save("saved.tile", "$TILES_DATA", ImageFlag::File));
  const std::vector<uint8_t> saved = readFile("$TILES_DATA/saved.tile");
  if (entityRecords(original) == 0) {
    // mismatch stops at the end of the shorter image, so if the saved one was merely cut short
    // this is its full size.
    const size_t uFirst = size_t(
        std::mismatch(saved.begin(), saved.end(), original.begin(), original.end()).first - saved.begin());
    EXPECT_TRUE(saved == original) << GetParam() << " saved back differently from byte " << uFirst << " of "
                                   << original.size() << " (" << saved.size() << " saved)";
  } else {
    const int iCells = edited.tile().m_iSizeX;
    const Uuid uuid = edited.tile().m_uuid;
    // Positions go through world space (the cell's corner added, then taken off again): a cell
    // away from the origin may round them by a step of its float.
    EXPECT_EQ(gameNodes("$TILES_DATA/saved.tile", uuid, iCells),
              gameNodes("$TILES_DATA/shipped.tile", uuid, iCells))
        << GetParam();
    // Two empty lists would also be equal, so the number of nodes is held against the count in the
    // original cell headers.
    EXPECT_EQ(gameNodes("$TILES_DATA/saved.tile", uuid, iCells).size(), nodeRecords(original));
    const auto saved = gameAssets("$TILES_DATA/saved.tile", uuid, iCells);
    const auto shipped = gameAssets("$TILES_DATA/shipped.tile", uuid, iCells);
    // Has to stop the test on failure, because the loop uses one index for both lists.
    ASSERT_EQ(saved.size(), shipped.size());
    for (size_t u = 0; u < saved.size(); ++u) {
      const auto& [iX, iY, asset, fX, fY, fZ] = saved[u];
      const auto& [iShippedX, iShippedY, shippedAsset, fShippedX, fShippedY, fShippedZ] = shipped[u];
      EXPECT_EQ(std::tie(iX, iY, asset), std::tie(iShippedX, iShippedY, shippedAsset)) << u;
      EXPECT_NEAR(fX, fShippedX, 1e-4f) << u;
      EXPECT_NEAR(fY, fShippedY, 1e-4f) << u;
      EXPECT_NEAR(fZ, fShippedZ, 1e-4f) << u;
    }
  }
  DirectoryManager::removeKey("$TILES_DATA");
}

INSTANTIATE_TEST_SUITE_P(Data, ShippedTile, testing::ValuesIn(shippedTiles()),
                         namedBy([](const std::string& sTile) { return sTile; }));
// Without shipped data the suite has no cases, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ShippedTile);

class EditorTileLoad : public testing::Test {
protected:
  void SetUp() override { DirectoryManager::addKey("$TILES_DATA", m_dir.str()); }
  void TearDown() override { DirectoryManager::removeKey("$TILES_DATA"); }
  DirectoryManager m_directories;
  TempDir m_dir;
};

// One way to spoil a good image: szName labels the failure trace, damage edits a copy in place,
// and szLine is text the log must contain afterwards.
struct Damage {
  const char* szName;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* szLine;
};

// Damaged and cut-short tiles are refused with a line naming the file and what was wrong, and the
// editor keeps the tile it had.
TEST_F(EditorTileLoad, DamagedTilesAreRefusedWhole) {
  const std::vector<uint8_t> good = tile::writeTileImage(markedTile(2, 2, 13));
  // Gives write access to one 32-bit word of a version 13 cell header. Word 20 of cell 1, its
  // decoded clutter size, is at 60 + 388 + 80 = byte 528. The reference points into the vector and
  // is lost when that is resized.
  const auto cellHeader = [](std::vector<uint8_t>& image, int iCell, int iField) -> uint32_t& {
    return *reinterpret_cast<uint32_t*>(image.data() + 60 + 388 * iCell + 4 * iField);
  };
  // Each line must name the first thing that cannot be read. Cutting at 60 + 388 * 3 + 10 = 1234
  // bytes leaves three whole cell headers and ten bytes of the fourth, so cell 3 is reported.
  // Dropping the last 100 bytes hits the clutter of cell 3, the last section of a 2 x 2 tile.
  const std::vector<Damage> vecDamage = {
      {"empty", [](std::vector<uint8_t>& i) { i.resize(2); },
       "Failed to read magicnumber: $TILES_DATA/bad.tile"},
      {"magic", [](std::vector<uint8_t>& i) { i[0] = 'X'; }, "Wrong magicnumber: $TILES_DATA/bad.tile"},
      {"header", [](std::vector<uint8_t>& i) { i.resize(40); },
       "Failed to read header: $TILES_DATA/bad.tile"},
      {"cell headers", [](std::vector<uint8_t>& i) { i.resize(60 + 388 * 3 + 10); },
       "Failed to read cell header: 3 - $TILES_DATA/bad.tile"},
      {"truncated data", [](std::vector<uint8_t>& i) { i.resize(i.size() - 100); },
       "$TILES_DATA/bad.tile: cell 3 clutter"},
      {"offset past the file", [&](std::vector<uint8_t>& i) { cellHeader(i, 1, 0) = 0xFFFFFF00u; },
       "$TILES_DATA/bad.tile: cell 1 surface mip 0"},
      {"scrambled block",
       [&](std::vector<uint8_t>& i) {
         const uint32_t uAt = cellHeader(i, 2, 18);
         // Word 0 is the offset of surface mip 0. Only the packed bytes change and the headers
         // stay valid, so the damage can be noticed no earlier than in decoding.
         for (uint32_t k = 0; k < 64; ++k)
           i[cellHeader(i, 2, 0) + k] ^= 0x5A;
         (void)uAt;
       },
       "$TILES_DATA/bad.tile: cell 2 surface mip 0"},
      {"record count with no kinds", [&](std::vector<uint8_t>& i) { cellHeader(i, 0, 21) = 4; },
       "$TILES_DATA/bad.tile: cell 0 asset list 0: 4 records"},
      {"a huge size", [&](std::vector<uint8_t>& i) { cellHeader(i, 0, 20) = 0xFFFFFFF0u; },
       "$TILES_DATA/bad.tile: cell 0 clutter"},
      // Judged before anything is allocated for it: no LZ4 block decodes to more than 255 times
      // its bytes.
      {"more than its bytes can decode to",
       [&](std::vector<uint8_t>& i) { cellHeader(i, 1, 20) = cellHeader(i, 1, 19) * 255 + 17; },
       "$TILES_DATA/bad.tile: cell 1 clutter claims "},
      {"a side past the largest tile",
       [](std::vector<uint8_t>& i) {
         // The other side is 1, so the tile has only 65 cells in all and it is the length of the
         // side that gets it refused.
         const uint32_t uSide = 65, uOne = 1;
         std::memcpy(i.data() + 4 + offsetof(tile::Header, uSizeX), &uSide, 4);
         std::memcpy(i.data() + 4 + offsetof(tile::Header, uSizeY), &uOne, 4);
       },
       "Failed to read header: $TILES_DATA/bad.tile (65 x 1 cells"},
  };
  for (const Damage& d : vecDamage) {
    SCOPED_TRACE(d.szName);
    EditedTile edited({kGrass, kRock});
    // Gives the editor a one-cell tile with a raised spot. If the 2 x 2 image were taken over even
    // in part, the change count or the 33 vertices across would differ: two cells would give 65.
    edited.setUp(1, 1);
    edited.surface.adjustHeight(5.0f, {32.0f, 32.0f, 10.0f, 1.0f, nullptr});
    const uint64_t uChanges = edited.surface.getChangeCount();
    std::vector<uint8_t> bad = good;
    d.damage(bad);
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before open reads it.
    std::ofstream(m_dir / "bad.tile", std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    LogCapture log;
    EXPECT_FALSE(edited.tile().open("$TILES_DATA/bad.tile"));
    EXPECT_TRUE(!log.find(d.szLine).empty()) << log.all();
    EXPECT_EQ(edited.surface.getChangeCount(), uChanges);
    EXPECT_EQ(edited.surface.getVerticesX(), 33);
    EXPECT_TRUE(edited.tile().getHistory().empty());
  }
}

// A small file whose every cell points at one block, each section claiming as much as the block
// could decode to: the claims together pass any tile the editor makes, so it is refused before a
// byte of them is allocated.
TEST_F(EditorTileLoad, ClaimsPastWhatATileHoldsAreRefusedBeforeAllocating) {
  constexpr uint32_t kSide = tile::kMaxSide, kCells = kSide * kSide;
  constexpr uint32_t kBlock = uint32_t(tile::kMaxSectionSize / 255);
  tile::Header header;
  header.uVersion = 13;
  header.uSizeX = header.uSizeY = kSide;
  header.uCellHeadersOffset = tile::kCellHeadersOffset;
  header.uCellHeaderSize = sizeof(tile::CellHeader);
  header.uDataOffset = tile::kCellHeadersOffset + kCells * uint32_t(sizeof(tile::CellHeader));
  // The header agrees with the real length of the file, which leaves the sizes claimed by the
  // cells as the reason to refuse it.
  header.uTotalDataSize = kBlock;
  tile::CellHeader cell;
  // Only two sections per cell are filled in, surface mip 0 and the clutter, and both point at the
  // same block. That is the factor 2 in the expected total.
  cell.mipOffset[0] = cell.clutterOffset = header.uDataOffset;
  cell.mipCompressedSize[0] = cell.clutterCompressedSize = kBlock;
  cell.mipSize[0] = cell.clutterSize = tile::kMaxSectionSize;
  std::vector<uint8_t> bytes(header.uDataOffset + kBlock, 0);
  std::memcpy(bytes.data(), tile::kMagic, 4);
  std::memcpy(bytes.data() + 4, &header, sizeof(header));
  for (uint32_t c = 0; c < kCells; ++c)
    std::memcpy(bytes.data() + tile::kCellHeadersOffset + c * sizeof(cell), &cell, sizeof(cell));
  std::ofstream(m_dir / "claims.tile", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  EditedTile edited({kGrass, kRock});
  edited.setUp(1, 1);
  LogCapture log;
  EXPECT_FALSE(edited.tile().open("$TILES_DATA/claims.tile"));
  // The total is multiplied in 64 bits, since claims from this many cells can pass what 32 bits
  // hold.
  EXPECT_TRUE(log.contains("$TILES_DATA/claims.tile: the sections claim " +
                           std::to_string(uint64_t(kCells) * 2 * tile::kMaxSectionSize) +
                           " bytes decoded, more than a tile may hold (1073741824)"))
      << log.all();
  EXPECT_EQ(edited.surface.getVerticesX(), 33);
}

// A save that cannot be written keeps the tile file that was there, byte for byte.
TEST_F(EditorTileLoad, AFailedSaveKeepsTheOldTileWhole) {
  EditedTile edited;
  edited.setUp(1, 1);
  LogCapture first;
  ASSERT_TRUE(edited.tile().save("keep.tile", "$TILES_DATA", ImageFlag::File)) << first.all();
  const std::vector<uint8_t> before = readFile("$TILES_DATA/keep.tile");
  // Changes the ground after the first save, so the second image would differ from the file on
  // disk and an overwrite would show in the comparison.
  edited.surface.adjustHeight(5.0f, {32.0f, 32.0f, 10.0f, 1.0f, nullptr});
  // The temporary file's place is taken by a folder, so the new image cannot be written.
  std::filesystem::create_directory(
      FileUtil::replacingPath(DirectoryManager::resolvePath("$TILES_DATA/keep.tile")));
  LogCapture log;
  EXPECT_FALSE(edited.tile().save("keep.tile", "$TILES_DATA", ImageFlag::File));
  EXPECT_TRUE(log.contains("Failed writing tile $TILES_DATA/keep.tile")) << log.all();
  EXPECT_TRUE(readFile("$TILES_DATA/keep.tile") == before);
  // A folder that does not start with a registered key is refused with a message of its own.
  LogCapture invalid;
  EXPECT_FALSE(edited.tile().save("x.tile", "/no/macro", ImageFlag::File));
  EXPECT_TRUE(invalid.contains("Failed to save tile at non valid path: /no/macro/x.tile"));
}

// Cell data in the file's order behind headers of the right sizes; a tile without ground stores
// only its headers.
TEST_F(EditorTileLoad, ImagesHaveTheFormatsLayout) {
  EditedTile edited;
  edited.setUp(2, 1);
  const TileSnapshot ground = edited.tile().writeHeaders(ImageFlag::File | ImageFlag::Saving);
  tile::Header header;
  std::memcpy(&header, ground.vecImage.data() + 4, sizeof(header));
  EXPECT_EQ(header.uCellHeadersOffset, 60u);
  EXPECT_EQ(header.uCellHeaderSize, 388u);
  EXPECT_EQ(header.uDataOffset, 60u + 2 * 388);
  // The data section must end exactly where the image does, with nothing left over.
  EXPECT_EQ(header.uDataOffset + header.uTotalDataSize, ground.vecImage.size());
  tile::CellHeader h1;
  std::memcpy(&h1, ground.vecImage.data() + 60 + 388, 388);
  // Mip 0 has 33 * 33 ground samples of 8 bytes, a height and a colour, and 65 * 65 material
  // samples of 8 bytes, two words: 8712 + 33800 = 42512. Mip 3 keeps one step in eight, so the
  // sides shrink to 5 and 9 and the size to 848.
  EXPECT_EQ(h1.mipSize[0], 42512u);
  EXPECT_EQ(h1.mipSize[3], (5u * 5 + 9 * 9) * 8);
  // One count byte, zero because this tile was given no clutter kinds, and 128 * 128 samples. Each
  // kind would add 17 bytes.
  EXPECT_EQ(h1.clutterSize, 1u + 16384);
  // An empty list is stored with offset 0 and does not point into the data.
  EXPECT_EQ(h1.assetListOffset[0], 0u);
  // The data of cell 0 comes first, so cell 1 must start beyond the beginning of the data section.
  EXPECT_GT(h1.mipOffset[0], header.uDataOffset);

  // With type 2 the image has no ground, and 60 + 2 * 388 = 836 bytes of headers are all that
  // remains.
  edited.tile().m_iType = 2;
  const TileSnapshot bare = edited.tile().writeHeaders(ImageFlag::File | ImageFlag::Saving);
  EXPECT_EQ(bare.vecImage.size(), 60u + 2 * 388);
  edited.tile().m_iType = 0;
  edited.tile().m_uCategory = 0;
  edited.tile().m_iIndex = 9;
  // The snapshot is a temporary that lives until the end of this statement, so its bytes are still
  // there while memcpy reads them.
  std::memcpy(&header, edited.tile().writeHeaders(ImageFlag::Undo).vecImage.data() + 4, sizeof(header));
  EXPECT_EQ(header.uTypeWord, 0u) << "no index without a category";
  edited.tile().m_uCategory = 2;
  std::memcpy(&header, edited.tile().writeHeaders(ImageFlag::Undo).vecImage.data() + 4, sizeof(header));
  // The category sits above the low 12 bits and the index within them: 2 * 0x1000 + 9 = 0x2009,
  // with type 0 adding nothing.
  EXPECT_EQ(header.uTypeWord, 0x2009u);
}

} // namespace

} // namespace tile_file_test
