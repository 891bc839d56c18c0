// The editor core's tile with entities: the kinds that stream their records save them into the
// cells they stand in, the game's reader finds them there, opening the file makes them again, an
// undo takes back an entity added since, and a tile whose records are damaged is refused whole.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWriter.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestEntityKind.h"
#include "terrain/TerrainRecords.h"
#include "terrain/TerrainTileReader.h"

#include <glm/gtc/quaternion.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using plotsmith::EntityCreateArgs;

const Uuid kRock = Uuid::fromString("5c0ffee0-0000-4000-8000-000000000005");

class TileEntityRecordsTest : public testing::Test {
protected:
  void SetUp() override {
    DirectoryManager::addKey("$ENTITY_DATA", m_dir.str());
    for (plotsmith::Plotsmith* pCore : {&m_core, &m_reader}) {
      for (plotsmith::EntityTypeId e : {plotsmith::EntityTypeId_Asset, plotsmith::EntityTypeId_Decal,
                                        plotsmith::EntityTypeId_Harvestable})
        pCore->m_pEntities->setKind(std::make_unique<TestEntityKind>(e));
      pCore->newTile(2, 2);
    }
  }
  void TearDown() override { DirectoryManager::removeKey("$ENTITY_DATA"); }
  void place(plotsmith::Plotsmith& core, float fX, float fY) {
    EntityCreateArgs args = EntityCreateArgs::makeAsset(
        kRock, Transform(Vec3(fX, fY, 1.5f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f)), {}, {"rock"});
    ASSERT_TRUE(core.m_pEntities->createEntity(args).exists());
  }
  std::vector<Vec3> positions(const plotsmith::Plotsmith& core) const {
    std::vector<Vec3> vec;
    for (const plotsmith::Entity& entity : core.m_pEntities->getEntities())
      if (entity.type && entity.type->getTypeId() == plotsmith::EntityTypeId_Asset)
        vec.push_back(entity.type->getTransform(entity.id).getPosition());
    std::sort(vec.begin(), vec.end(),
              [](const Vec3& a, const Vec3& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return vec;
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  EditorCamera m_camera;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  plotsmith::Plotsmith m_reader{m_camera, false, 0, nullptr};
};

TEST_F(TileEntityRecordsTest, BlueprintsSaveIntoTheirCellsAndOpenAgain) {
  const std::string sInline =
      R"(?JB:{"bodies":[{"type":1,"childs":[{"shapeId":"5c0ffee0-0000-4000-8000-000000000007","pos":[0,0,0]}]}]})";
  const Quat turn = glm::angleAxis(1.0f, glm::vec3(0.0f, 0.0f, 1.0f));
  EntityCreateArgs args = EntityCreateArgs::makeBlueprint(
      Transform(Vec3(70.0f, 10.0f, 2.0f), turn, Vec3(1.0f)), sInline, 5, {"bridge"});
  const plotsmith::Entity placed = m_core.m_pEntities->createEntity(args);
  ASSERT_TRUE(placed.exists());
  EXPECT_EQ(placed.type->getTypeId(), plotsmith::EntityTypeId_Blueprint);
  m_core.getTile().m_uuid = kRock;
  ASSERT_TRUE(m_core.saveOpenTile("b.tile", "$ENTITY_DATA"));

  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/b.tile"));
  std::vector<plotsmith::Entity> vecRead;
  for (const plotsmith::Entity& entity : m_reader.m_pEntities->getEntities())
    if (entity.type->getTypeId() == plotsmith::EntityTypeId_Blueprint) vecRead.push_back(entity);
  ASSERT_EQ(vecRead.size(), 1u) << "the blueprint of cell (1, 0) is made again";
  EntityCreateArgs read;
  ASSERT_TRUE(vecRead[0].type->makeCreateArgs(vecRead[0].id, read));
  const auto* pRead = read.payloadAs<EntityCreateArgs::Blueprint>();
  ASSERT_NE(pRead, nullptr);
  // Saved as the text made again from the body's switches, the child whole.
  EXPECT_EQ(pRead->pathOrJson,
            R"(?JB:{"bodies":[{"childs":[{"pos":[0,0,0],"shapeId":"5c0ffee0-0000-4000-8000-000000000007"}],)"
            R"("restricted":true,"type":2}]})"
            "\n");
  EXPECT_EQ(pRead->tags, plotsmith::TagSet{"bridge"});
  const Transform transform = vecRead[0].type->getTransform(vecRead[0].id);
  EXPECT_LT(glm::distance(transform.getPosition(), Vec3(70.0f, 10.0f, 2.0f)), 1e-4f);
  EXPECT_GT(std::abs(glm::dot(glm::quat(transform.getRotation()), glm::quat(turn))), 0.9999f);
}

TEST_F(TileEntityRecordsTest, AssetsSaveIntoTheirCellsAndOpenAgain) {
  place(m_core, 10.0f, 10.0f);
  place(m_core, 100.0f, 20.0f);
  place(m_core, 101.0f, 21.0f);
  place(m_core, 70.0f, 120.0f);
  m_core.getTile().m_uuid = kRock;
  ASSERT_TRUE(m_core.saveOpenTile("e.tile", "$ENTITY_DATA"));

  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$ENTITY_DATA/e.tile"); });
  const std::array<size_t, 4> arrCounts = {1, 2, 0, 1};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(game.getAssets({kRock, {c % 2, c / 2}}, 0).size(), arrCounts[size_t(c)]) << "cell " << c;
  ASSERT_EQ(game.getAssets({kRock, {1, 0}}, 0).size(), 2u);
  EXPECT_EQ(game.getAssets({kRock, {1, 0}}, 0)[0].uuid, kRock);

  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/e.tile"));
  EXPECT_EQ(positions(m_reader), positions(m_core));
  EXPECT_EQ(m_reader.getTile().getHistory().size(), 1u);

  // An asset added and settled into a state; undo takes it back and redo brings it again.
  place(m_reader, 30.0f, 90.0f);
  ASSERT_TRUE(m_reader.getTile().pushUndoState(false));
  EXPECT_EQ(positions(m_reader).size(), 5u);
  ASSERT_TRUE(m_reader.undo());
  EXPECT_EQ(positions(m_reader), positions(m_core));
  ASSERT_TRUE(m_reader.redo());
  EXPECT_EQ(positions(m_reader).size(), 5u);
}

TEST_F(TileEntityRecordsTest, AHarvestableKeepsItsColourThroughTheGamesReaderAndTheEditors) {
  // Colours whose channels all differ, so a byte in the wrong place shows.
  const std::vector<std::array<float, 4>> vecColours = {
      {1.0f, 0.5f, 0.0f, 1.0f}, {0.25f, 0.5f, 0.75f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.5f}};
  for (size_t u = 0; u < vecColours.size(); ++u) {
    const auto& c = vecColours[u];
    EntityCreateArgs args = EntityCreateArgs::makeHarvestable(
        kRock, Transform(Vec3(10.0f + float(u), 10.0f, 1.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f)),
        terrain::packColorABGR(c[0], c[1], c[2], c[3]), {}, {});
    ASSERT_TRUE(m_core.m_pEntities->createEntity(args).exists());
  }
  m_core.getTile().m_uuid = kRock;
  ASSERT_TRUE(m_core.saveOpenTile("h.tile", "$ENTITY_DATA"));

  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$ENTITY_DATA/h.tile"); });
  const std::vector<terrain::TerrainHarvestable>& vecRead = game.getHarvestables({kRock, {0, 0}}, 0);
  ASSERT_EQ(vecRead.size(), vecColours.size());
  for (size_t u = 0; u < vecColours.size(); ++u) {
    const auto& c = vecColours[u];
    EXPECT_EQ(vecRead[u].color, terrain::packColorABGR(c[0], c[1], c[2], c[3])) << "colour " << u;
  }
  // Orange as the game places it: red, half green, no blue, opaque.
  const Color orange = terrain::unpackColorABGR(vecRead[0].color);
  EXPECT_EQ(orange.r, 1.0f);
  EXPECT_NEAR(orange.g, 0.5f, 1.0f / 255.0f);
  EXPECT_EQ(orange.b, 0.0f);
  EXPECT_EQ(orange.a, 1.0f);

  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/h.tile"));
  std::vector<uint32_t> vecWritten, vecOpened;
  for (const plotsmith::Plotsmith* pCore : {&m_core, &m_reader}) {
    std::vector<uint32_t>& vec = pCore == &m_core ? vecWritten : vecOpened;
    for (const plotsmith::Entity& entity : pCore->m_pEntities->getEntities()) {
      EntityCreateArgs made;
      ASSERT_TRUE(entity.type->makeCreateArgs(entity.id, made));
      vec.push_back(made.payloadAs<EntityCreateArgs::Harvestable>()->color);
    }
  }
  EXPECT_EQ(vecOpened, vecWritten);
}

TEST_F(TileEntityRecordsTest, DamagedOrUntakenRecordsRefuseTheTileWhole) {
  place(m_core, 10.0f, 10.0f);
  ASSERT_TRUE(m_core.saveOpenTile("e.tile", "$ENTITY_DATA"));
  std::vector<uint8_t> image;
  {
    std::ifstream file(m_dir / "e.tile", std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // One more record claimed than the section holds.
  std::vector<uint8_t> bad = image;
  uint32_t& uCount = *reinterpret_cast<uint32_t*>(bad.data() + 60 + 84);
  ASSERT_EQ(uCount, 1u);
  uCount = 2;
  std::ofstream(m_dir / "bad.tile", std::ios::binary)
      .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
  place(m_reader, 50.0f, 50.0f);
  const std::vector<Vec3> before = positions(m_reader);
  LogCapture log;
  EXPECT_FALSE(m_reader.openTile("$ENTITY_DATA/bad.tile"));
  EXPECT_FALSE(log.find("$ENTITY_DATA/bad.tile: cell 0 asset list 0").empty()) << log.all();
  EXPECT_EQ(positions(m_reader), before) << "the open tile stays as it was";

  // An editor without the blueprint kind does not take blueprint records: the tile is refused,
  // naming the cell's section and the kind.
  m_core.m_pEntities->setKind(std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Blueprint));
  EntityCreateArgs blueprint = EntityCreateArgs::makeBlueprint(
      Transform(Vec3(5.0f, 5.0f, 1.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), "$ENTITY_DATA/b.blueprint", 0, {});
  ASSERT_TRUE(m_core.m_pEntities->createEntity(blueprint).exists());
  ASSERT_TRUE(m_core.saveOpenTile("d.tile", "$ENTITY_DATA"));
  EditorCamera camera;
  plotsmith::Plotsmith bare(camera, false, 0, nullptr);
  bare.m_pEntities->dropKind(plotsmith::EntityTypeId_Blueprint);
  LogCapture refused;
  EXPECT_FALSE(bare.openTile("$ENTITY_DATA/d.tile"));
  EXPECT_TRUE(refused.contains(
      "$ENTITY_DATA/d.tile: cell 0 blueprints 0: 1 records and no entity kinds in the editor "
      "to take them (no Blueprint kind)"))
      << refused.all();
  EXPECT_TRUE(bare.m_pEntities->getEntities().empty()) << "nothing of a refused tile reaches the editor";
}

} // namespace

namespace {

// The voxel terrain the voxel meshes made goes into the cells its chunks start in: each chunk as
// its place within the cell and its voxels; a tile without voxel terrain says it skipped it, and
// undo images leave it out.
TEST_F(TileEntityRecordsTest, VoxelTerrainChunksSaveIntoTheCellsTheyStartIn) {
  auto* pVoxels = m_core.m_pEntities->getEntityType<plotsmith::VoxelMeshEntityType>();
  ASSERT_NE(pVoxels, nullptr);
  {
    LogCapture log;
    m_core.getTile().writeHeaders(plotsmith::ImageFlag::File);
    EXPECT_TRUE(log.contains("Skipped voxel terrain"));
  }
  std::vector<terrain::CellVoxelChunk> vecChunks(3);
  vecChunks[0].x = 5, vecChunks[0].y = 1, vecChunks[0].z = 2;  // corner (80, 16, 32): cell (1, 0)
  vecChunks[1].x = 3, vecChunks[1].y = 7, vecChunks[1].z = -1; // corner (48, 112, -16): cell (0, 1)
  vecChunks[2].x = 4, vecChunks[2].y = 4, vecChunks[2].z = 0;  // corner (64, 64, 0): cell (1, 1)
  for (size_t u = 0; u < vecChunks.size(); ++u)
    vecChunks[u].voxels.fill(uint8_t(0x40 + u));
  pVoxels->applyVoxelChunks(vecChunks);
  const std::vector<terrain::CellVoxelChunk> vecKept = pVoxels->getVoxelChunks();
  ASSERT_EQ(vecKept.size(), 3u);

  const plotsmith::TileSnapshot image = m_core.getTile().writeHeaders(plotsmith::ImageFlag::File);
  const auto cellHeader = [&image](size_t uCell) {
    tile::CellHeader h;
    std::memcpy(&h, image.vecImage.data() + tile::kCellHeadersOffset + uCell * sizeof(h), sizeof(h));
    return h;
  };
  struct Expected {
    size_t uCell;
    std::array<int32_t, 3> arrPlace;
    uint8_t uVoxel;
  };
  for (const Expected& e :
       {Expected{1, {1, 1, 2}, 0x40}, Expected{2, {3, 3, -1}, 0x41}, Expected{3, {0, 0, 0}, 0x42}}) {
    SCOPED_TRACE(e.uCell);
    const tile::CellHeader h = cellHeader(e.uCell);
    ASSERT_EQ(h.voxelTerrain.count, 1u);
    ASSERT_EQ(h.voxelTerrain.size, 12u + 4096u);
    std::vector<uint8_t> vecBytes(h.voxelTerrain.size);
    ASSERT_TRUE(tile::decodeBlock(image.vecImage.data() + h.voxelTerrain.offset,
                                  h.voxelTerrain.compressedSize, vecBytes.data(), h.voxelTerrain.size));
    std::array<int32_t, 3> arrPlace{};
    std::memcpy(arrPlace.data(), vecBytes.data(), 12);
    EXPECT_EQ(arrPlace, e.arrPlace);
    EXPECT_EQ(vecBytes[12], e.uVoxel);
    EXPECT_EQ(vecBytes.back(), e.uVoxel);
  }
  EXPECT_EQ(cellHeader(0).voxelTerrain.count, 0u);
  const plotsmith::TileSnapshot undo = m_core.getTile().writeHeaders(plotsmith::ImageFlag::Undo);
  tile::CellHeader h;
  std::memcpy(&h, undo.vecImage.data() + tile::kCellHeadersOffset + sizeof(h), sizeof(h));
  EXPECT_EQ(h.voxelTerrain.count, 0u);
}

} // namespace
