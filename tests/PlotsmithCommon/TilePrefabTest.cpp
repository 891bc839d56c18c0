// Prefab instances in a saved tile: the cell keeps the instance's path and placement only, so
// opening the tile reads each prefab's file again and makes its contents the instance's children;
// a prefab file that holds an instance of itself stops at its own file. An export flattens the
// prefabs that are not kept as references, and writes the blueprints of those that ask for it as
// one static blueprint.
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWriter.h"
#include "PrefabTestFixture.h"
#include "core/Util.h"
#include "shape/ShapeManager.h"
#include "terrain/TerrainTileReader.h"

#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <set>

namespace tile_prefab_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;

Transform at(const Vec3& vAt, float fTurn = 0.0f) {
  return Transform(vAt, glm::angleAxis(fTurn, Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
}

class TilePrefabTest : public PrefabTestFixture {
protected:
  // The top-level prefab instances after the tile at the path was saved and opened again.
  std::vector<Entity> saveAndOpen(const std::string& sName) {
    EXPECT_TRUE(m_pCore->saveOpenTile(sName + ".tile", "$GAME_DATA"));
    entities().clear();
    EXPECT_TRUE(m_pCore->openTile("$GAME_DATA/" + sName + ".tile")) << m_log.all();
    std::vector<Entity> vecPrefabs;
    for (const Entity& entity : entities().getEntities())
      if (entity.type->getTypeId() == plotsmith::EntityTypeId_Prefab) vecPrefabs.push_back(entity);
    return vecPrefabs;
  }
  std::vector<Vec3> childPositions(const Entity& prefab) {
    std::vector<Vec3> vec;
    for (const Entity& child : prefabs().find(prefab.id)->children)
      vec.push_back(child.type->getTransform(child.id).getPosition());
    return vec;
  }
  std::map<uint32_t, TestEntityKind::Instance>& assets() {
    return kind(plotsmith::EntityTypeId_Asset).m_mapInstances;
  }
};

TEST_F(TilePrefabTest, AnInstanceSavedInATileOpensWithItsPrefabsContents) {
  ASSERT_TRUE(save("tile_pair", {asset(Vec3(0.0f)), asset(Vec3(0.6f, 0.0f, 0.0f))}));
  ASSERT_TRUE(save("tile_nest", {asset(Vec3(0.0f, 5.0f, 0.0f)),
                                 entities().loadPrefabContents(prefabPath("tile_pair"),
                                                               at(Vec3(3.0f, 0.0f, 0.0f)), {}, 0, {})}));
  const Transform turned(Vec3(20.0f, 30.0f, 2.0f),
                         glm::angleAxis(glm::half_pi<float>(), Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
  ASSERT_FALSE(place(load("tile_nest", turned)).isNull());
  const std::vector<Vec3> vecPlaced = childPositions(entities().getEntities()[0]);

  const std::vector<Entity> vecOpened = saveAndOpen("nest");
  ASSERT_EQ(vecOpened.size(), 1u) << m_log.all();
  const plotsmith::PrefabInstance* pInstance = prefabs().find(vecOpened[0].id);
  ASSERT_NE(pInstance, nullptr);
  EXPECT_EQ(pInstance->path, prefabPath("tile_nest"));
  ASSERT_EQ(pInstance->children.size(), 2u) << "the nested prefab and the asset";
  const std::vector<Vec3> vecOpenedAt = childPositions(vecOpened[0]);
  for (size_t u = 0; u < vecPlaced.size(); ++u)
    EXPECT_LT(glm::distance(vecOpenedAt[u], vecPlaced[u]), 1e-4f) << "child " << u;
  // The nested instance brought its own pair: three assets in all, every one a prefab's child.
  EXPECT_EQ(assets().size(), 3u);
  for (const auto& [uId, instance] : assets())
    EXPECT_NE(instance.args.parentId, 0u);
  EXPECT_FALSE(m_log.contains("Failed to create prefab")) << m_log.all();
}

TEST_F(TilePrefabTest, APrefabHoldingItselfStopsAtItsOwnFileAndTheRestOpens) {
  // The file holds an asset and an instance of the file itself.
  const std::string sSelf = prefabPath("tile_self");
  ASSERT_TRUE(save("tile_self", {asset(Vec3(1.0f, 0.0f, 0.0f)),
                                 EntityCreateArgs::makePrefab(sSelf, at(Vec3(4.0f, 0.0f, 0.0f)),
                                                              {asset(Vec3(0.0f))}, {}, 0)}));
  ASSERT_TRUE(save("tile_plain", {asset(Vec3(0.0f))}));
  // Placed from records alone, as a tile holds them, so the file is first read by the opening.
  for (const auto& [sPath, fX] : {std::pair{sSelf, 10.0f}, std::pair{prefabPath("tile_plain"), 40.0f}})
    ASSERT_FALSE(
        place(EntityCreateArgs::makePrefab(sPath, at(Vec3(fX, 10.0f, 0.0f)), {asset(Vec3(0.0f))}, {}, 0))
            .isNull());
  EXPECT_FALSE(m_log.contains("Recursive Prefab at path: "));

  std::vector<Entity> vecOpened = saveAndOpen("self");
  ASSERT_EQ(vecOpened.size(), 2u) << m_log.all();
  std::sort(vecOpened.begin(), vecOpened.end(), [&](const Entity& a, const Entity& b) {
    return a.type->getTransform(a.id).getPosition().x < b.type->getTransform(b.id).getPosition().x;
  });
  EXPECT_EQ(prefabs().find(vecOpened[0].id)->path, sSelf);
  const std::vector<Vec3> vecSelf = childPositions(vecOpened[0]);
  ASSERT_EQ(vecSelf.size(), 1u) << "only the asset: the instance of itself is dropped";
  EXPECT_LT(glm::distance(vecSelf[0], Vec3(11.0f, 10.0f, 0.0f)), 1e-4f);
  EXPECT_EQ(m_log.count("Recursive Prefab at path: " + sSelf), 1u) << m_log.all();
  EXPECT_EQ(childPositions(vecOpened[1]).size(), 1u) << "the other prefab of the tile opens whole";
}

TEST_F(TilePrefabTest, APrefabEditedAsATileCannotHoldAnInstanceOfItself) {
  ASSERT_TRUE(save("tile_edited", {asset(Vec3(0.0f))}));
  ASSERT_TRUE(save("tile_other", {asset(Vec3(0.0f))}));
  for (const char* szName : {"tile_edited", "tile_other"})
    ASSERT_FALSE(place(load(szName)).isNull());
  plotsmith::OpenTile edited;
  edited.bOpenedFromPrefab = true;
  edited.sFolder = "$GAME_DATA/Prefabs";
  edited.sName = "tile_edited.prefab";
  // The edited prefab's document reads an image of itself again (as an undo step does): opening a
  // tile file would make it a tile document, which may hold any prefab.
  ASSERT_TRUE(m_pCore->saveOpenTile("edited.tile", "$GAME_DATA"));
  plotsmith::Tile& tile = m_pCore->getTile();
  ASSERT_LT(tile.getCurrent(), tile.getHistory().size());
  tile.pushUndoState(true);
  const plotsmith::TileSnapshot image = tile.getHistory()[tile.getCurrent()];
  entities().clear();
  entities().setOpenTile(edited);
  ASSERT_TRUE(tile.load(image, tile.m_sFolder, tile.m_sName, true)) << m_log.all();
  std::vector<Entity> vecOpened;
  for (const Entity& entity : entities().getEntities())
    if (entity.type->getTypeId() == plotsmith::EntityTypeId_Prefab) vecOpened.push_back(entity);
  ASSERT_EQ(vecOpened.size(), 1u) << m_log.all();
  EXPECT_EQ(prefabs().find(vecOpened[0].id)->path, prefabPath("tile_other"));
  EXPECT_EQ(m_log.count("Recursive Prefab at path: " + prefabPath("tile_edited")), 1u) << m_log.all();
}

} // namespace

namespace {

// The asset records of one cell of a tile image, as the editor reads them back.
std::vector<EntityCreateArgs> cellAssets(const plotsmith::TileSnapshot& image, size_t uCell,
                                         uint32_t& uPrefabs) {
  tile::CellHeader h;
  std::memcpy(&h, image.vecImage.data() + tile::kCellHeadersOffset + uCell * sizeof(h), sizeof(h));
  uPrefabs = h.prefabs.count;
  std::vector<uint8_t> vecBytes(h.assetListSize[0]);
  std::vector<EntityCreateArgs> vecArgs;
  if (h.assetListCount[0] == 0) return vecArgs;
  EXPECT_TRUE(tile::decodeBlock(image.vecImage.data() + h.assetListOffset[0], h.assetListCompressedSize[0],
                                vecBytes.data(), h.assetListSize[0]));
  size_t uOffset = 0;
  plotsmith::RecordReadContext context;
  context.vOrigin = Vec3(64.0f * float(uCell % 2), 64.0f * float(uCell / 2), 0.0f);
  EXPECT_TRUE(plotsmith::readByteRecords(plotsmith::RecordKind::Asset, vecArgs, vecBytes.data(),
                                         vecBytes.size(), uOffset, h.assetListCount[0], context));
  return vecArgs;
}

// In an export, which the game reads without prefab files, a prefab's contents stand in the cells'
// own sections with the prefab's tags, and the prefab is not written; a prefab kept as a reference
// (flags bit 1) is written as its record and its contents are not. A plain save writes every prefab
// as its record.
TEST_F(TilePrefabTest, AnExportFlattensPrefabsThatAreNotKeptAsReferences) {
  m_pCore->newTile(2, 1);
  ASSERT_TRUE(save("export_pair", {asset(Vec3(0.0f)), asset(Vec3(2.0f, 0.0f, 0.0f))}));
  for (uint32_t uFlags : {0u, 2u}) {
    SCOPED_TRACE(uFlags);
    entities().clear();
    ASSERT_FALSE(place(entities().loadPrefabContents(prefabPath("export_pair"), at(Vec3(70.0f, 10.0f, 0.0f)),
                                                     {"outer"}, uFlags, {}))
                     .isNull());
    uint32_t uPrefabs = 0;
    const plotsmith::TileSnapshot exported =
        m_pCore->getTile().writeHeaders(plotsmith::ImageFlag::File | plotsmith::ImageFlag::Export);
    const std::vector<EntityCreateArgs> vecAssets = cellAssets(exported, 1, uPrefabs);
    if (uFlags == 0) {
      ASSERT_EQ(vecAssets.size(), 2u);
      EXPECT_EQ(uPrefabs, 0u);
      for (const EntityCreateArgs& args : vecAssets) {
        const auto* pAsset = args.payloadAs<EntityCreateArgs::Asset>();
        ASSERT_NE(pAsset, nullptr);
        EXPECT_EQ(pAsset->tags, (plotsmith::TagSet{"outer", "rock"})) << "the prefab's tags are inherited";
      }
      EXPECT_LT(glm::distance(vecAssets[0].transform.getPosition(), Vec3(70.0f, 10.0f, 0.0f)) +
                    glm::distance(vecAssets[1].transform.getPosition(), Vec3(72.0f, 10.0f, 0.0f)),
                1e-3f);
    } else {
      EXPECT_TRUE(vecAssets.empty());
      EXPECT_EQ(uPrefabs, 1u);
    }
    const plotsmith::TileSnapshot saved = m_pCore->getTile().writeHeaders(plotsmith::ImageFlag::File);
    EXPECT_TRUE(cellAssets(saved, 1, uPrefabs).empty());
    EXPECT_EQ(uPrefabs, 1u) << "a plain save keeps the prefab whole";
  }
}

} // namespace

namespace {

constexpr const char* kConcrete = "4fb73361-df4a-58ab-a0ea-a64754965521";

// One block of 4 x 4 x 4 cells at grid x in a body of the type (0 dynamic, 1 static), as inline text.
std::string blockText(int iX, int iType) {
  return std::string(R"(?JB:{"bodies":[{"type":)") + std::to_string(iType) + R"(,"childs":[{"shapeId":")" +
         kConcrete + R"(","color":"8C8C87","pos":{"x":)" + std::to_string(iX) +
         R"(,"y":0,"z":0},"bounds":{"x":4,"y":4,"z":4},"xaxis":1,"zaxis":3}]}]})";
}

class TileStaticBlueprintTest : public TilePrefabTest {
protected:
  void SetUp() override {
    TilePrefabTest::SetUp();
    if (HasFatalFailure()) return;
    // The game's shape sets, so that blueprints are measured by their blocks.
    std::filesystem::create_directories(m_root / "Data" / "Objects");
    std::filesystem::copy(std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")) / "Data/Objects/Database",
                          m_root / "Data" / "Objects" / "Database", std::filesystem::copy_options::recursive);
    entities().setKind(std::make_unique<plotsmith::BlueprintEntityType>(entities(), true, false));
    ASSERT_NE(g_rigworkShapeManager, nullptr);
    ASSERT_TRUE(g_rigworkShapeManager->exists(Uuid::parse(kConcrete)));
  }
};

// An export, which the game reads without prefab files, writes the blueprints of a prefab that
// asks for it (flags bit 0) as one static blueprint in their world places, in the cell its centre
// stands in, and not one by one; the prefab's other contents are flattened as for any prefab. A
// prefab also kept as a reference (bit 1) is written as its record only. The export changes
// nothing in the edited tile.
TEST_F(TileStaticBlueprintTest, AnExportWritesThePrefabsBlueprintsAsOneStaticBlueprint) {
  m_pCore->newTile(2, 1);
  const Uuid tileUuid = Uuid::fromString("5c0ffee0-0000-4000-8000-0000000000b1");
  ASSERT_TRUE(save("static_pair", {EntityCreateArgs::makeBlueprint(at(Vec3(0.0f)), blockText(0, 1), 0, {}),
                                   EntityCreateArgs::makeBlueprint(at(Vec3(0.0f)), blockText(8, 1), 0, {}),
                                   asset(Vec3(1.0f, 0.0f, 0.0f))}))
      << m_log.all();
  struct Case {
    uint32_t uFlags;
    size_t uCreations; // in cell (1, 0)
    bool bStatic;      // one merged blueprint
    size_t uAssets;
    size_t uPrefabs;
  };
  for (const Case& c : {Case{0, 2, false, 1, 0}, Case{1, 1, true, 1, 0}, Case{3, 0, false, 0, 1}}) {
    SCOPED_TRACE(c.uFlags);
    entities().clear();
    ASSERT_FALSE(place(entities().loadPrefabContents(prefabPath("static_pair"), at(Vec3(70.0f, 10.0f, 0.0f)),
                                                     {"outer"}, c.uFlags, {}))
                     .isNull())
        << m_log.all();
    m_pCore->getTile().m_uuid = tileUuid;
    m_pCore->m_bTileModified = false;
    m_pCore->m_bUndoRequested = false;
    const size_t uEntities = entities().getEntities().size();
    const std::string sName = "static_" + std::to_string(c.uFlags) + ".tile";
    ASSERT_TRUE(m_pCore->getTile().save(sName, "$GAME_DATA", plotsmith::ImageFlag::Export));
    EXPECT_EQ(entities().getEntities().size(), uEntities);
    EXPECT_FALSE(m_pCore->m_bTileModified) << "an export is not an edit";
    EXPECT_FALSE(m_pCore->m_bUndoRequested);

    terrain::TerrainTileReader game([sName](const Uuid&) { return "$GAME_DATA/" + sName; });
    const terrain::TileCellKey cell{tileUuid, {1, 0}};
    EXPECT_TRUE(game.getCreations({tileUuid, {0, 0}}).empty());
    const std::vector<terrain::TerrainCreation>& vecCreations = game.getCreations(cell);
    ASSERT_EQ(vecCreations.size(), c.uCreations) << m_log.all();
    EXPECT_EQ(game.getAssets(cell, 0).size(), c.uAssets);
    EXPECT_EQ(game.getPrefabs(cell).size(), c.uPrefabs);
    if (!c.bStatic) continue;
    const terrain::TerrainCreation& made = vecCreations[0];
    // The game's positions are within the cell: this one stands at the tile's origin, its blocks
    // carrying their own places.
    EXPECT_LT(glm::length(made.pos + Vec3(64.0f, 0.0f, 0.0f)), 1e-5f);
    EXPECT_GT(std::abs(glm::quat(made.rot).w), 0.99999f);
    EXPECT_TRUE(made.tags.empty());
    ASSERT_EQ(made.pathOrJson.rfind("?JB:", 0), 0u);
    Json::Value root;
    std::string sErrors;
    ASSERT_TRUE(parseJsonText(std::string_view(made.pathOrJson).substr(4), root, sErrors)) << sErrors;
    ASSERT_EQ(root["bodies"].size(), 1u) << "the two static bodies merged into one";
    const Json::Value& body = root["bodies"][0u];
    EXPECT_EQ(body["type"].asInt(), 1);
    ASSERT_EQ(body["childs"].size(), 2u);
    // The prefab stands at (70, 10, 0): 280 and 40 cells; its blocks at grid x 0 and 8 of it.
    std::set<int> setX;
    for (const Json::Value& child : body["childs"]) {
      EXPECT_EQ(child["shapeId"].asString(), kConcrete);
      EXPECT_EQ(child["pos"]["y"].asInt(), 40);
      EXPECT_EQ(child["pos"]["z"].asInt(), 0);
      setX.insert(child["pos"]["x"].asInt());
    }
    EXPECT_EQ(setX, (std::set<int>{280, 288}));
  }
}

} // namespace

} // namespace tile_prefab_test
