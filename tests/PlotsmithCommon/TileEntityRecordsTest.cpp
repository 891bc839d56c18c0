// The editor core's tile with entities: the kinds that stream their records save them into the
// cells they stand in, the game's reader finds them there, opening the file makes them again, an
// undo takes back an entity added since, a tile whose records are damaged is refused whole, and what
// an editor without the content cannot make goes back byte for byte.
#include "PlotsmithCommon/BlueprintExport.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWriter.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "script/LuaObjectSerializer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestEntityKind.h"
#include "terrain/TerrainRecords.h"
#include "terrain/TerrainTileReader.h"

#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace tile_entity_records_test {

namespace {

using plotsmith::EntityCreateArgs;

// Serves as the asset id, the harvestable id and the id of the saved tile, so the game's reader is
// asked for cells of this same id.
const Uuid kRock = Uuid::fromString("5c0ffee0-0000-4000-8000-000000000005");

// Holds two editors: m_core places entities and saves, m_reader opens the file, so whatever
// m_reader shows has come through the file. Many tests also read the file with the game's own
// reader, which checks the cell each record went to.
class TileEntityRecordsTest : public testing::Test {
protected:
  void SetUp() override {
    DirectoryManager::addKey("$ENTITY_DATA", m_dir.str());
    for (plotsmith::Plotsmith* pCore : {&m_core, &m_reader}) {
      // Assets, decals and harvestables get test kinds, so they can be created for ids no content
      // declares. The other kinds, such as blueprints and voxel meshes, stay the ones the editor
      // makes for itself.
      for (plotsmith::EntityTypeId e : {plotsmith::EntityTypeId_Asset, plotsmith::EntityTypeId_Decal,
                                        plotsmith::EntityTypeId_Harvestable})
        pCore->m_pEntities->setKind(std::make_unique<TestEntityKind>(e));
      // Two by two cells of 64 units each, so a place (x, y) on the tile lies in cell (x / 64, y /
      // 64), and the tile ends at 128.
      pCore->newTile(2, 2);
    }
  }
  void TearDown() override { DirectoryManager::removeKey("$ENTITY_DATA"); }
  // A failed assertion in here only leaves this helper; the calling test runs on and fails at its
  // own checks.
  void place(plotsmith::Plotsmith& core, float fX, float fY, float fZ = 1.5f) {
    EntityCreateArgs args = EntityCreateArgs::makeAsset(
        kRock, Transform(Vec3(fX, fY, fZ), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f)), {}, {"rock"});
    ASSERT_TRUE(core.m_pEntities->createEntity(args).exists());
  }
  // Collects assets only, so other kinds on the tile do not disturb the comparison. The list is
  // sorted by x and then y, height taking no part, because two editors need not hold their
  // entities in the same order.
  std::vector<Vec3> positions(const plotsmith::Plotsmith& core) const {
    std::vector<Vec3> vec;
    for (const plotsmith::Entity& entity : core.m_pEntities->getEntities())
      if (entity.type && entity.type->getTypeId() == plotsmith::EntityTypeId_Asset)
        vec.push_back(entity.type->getTransform(entity.id).getPosition());
    std::sort(vec.begin(), vec.end(),
              [](const Vec3& a, const Vec3& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return vec;
  }

  // Members are built in this order and destroyed in reverse, so the directories and the camera
  // exist before both editors and outlive them.
  DirectoryManager m_directories;
  TempDir m_dir;
  EditorCamera m_camera;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  plotsmith::Plotsmith m_reader{m_camera, false, 0, nullptr};
};

// The blueprint stands at x = 70, y = 10, so it belongs to cell (1, 0), away from the tile's first
// cell.
TEST_F(TileEntityRecordsTest, BlueprintsSaveIntoTheirCellsAndOpenAgain) {
  const std::string sInline =
      R"(?JB:{"bodies":[{"type":1,"childs":[{"shapeId":"5c0ffee0-0000-4000-8000-000000000007","pos":[0,0,0]}]}]})";
  // One radian is no quarter turn, so a rotation that was snapped to an axis or dropped on the way
  // would show.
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
  // Turns the entity back into creation arguments, which is how the test gets at the text, tags
  // and parameters of an entity of any kind.
  ASSERT_TRUE(vecRead[0].type->makeCreateArgs(vecRead[0].id, read));
  const auto* pRead = read.payloadAs<EntityCreateArgs::Blueprint>();
  ASSERT_NE(pRead, nullptr);
  EXPECT_EQ(pRead->pathOrJson, sInline);
  EXPECT_EQ(pRead->tags, plotsmith::TagSet{"bridge"});
  const Transform transform = vecRead[0].type->getTransform(vecRead[0].id);
  // Compared with a tolerance, because the transform has been through the file and may differ in
  // the last bits of a float.
  EXPECT_LT(glm::distance(transform.getPosition(), Vec3(70.0f, 10.0f, 2.0f)), 1e-4f);
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared with 1.
  EXPECT_GT(std::abs(glm::dot(glm::quat(transform.getRotation()), glm::quat(turn))), 0.9999f);
}

// A single shape placed as a blueprint is saved with the switches the properties panel left it:
// its text is made again for the save (the child kept whole), a copy carries the same text, and
// the opened tile has the switches as they were edited.
TEST_F(TileEntityRecordsTest, AnEditedSingleShapeIsSavedWithItsNewText) {
  const std::string sShape =
      R"(?JB:{"bodies":[{"type":0,"childs":[{"shapeId":"5c0ffee0-0000-4000-8000-000000000007","color":"FF8800","pos":[4,0,0]}]}]})";
  EntityCreateArgs args = EntityCreateArgs::makeBlueprint(
      Transform(Vec3(10.0f, 10.0f, 1.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), sShape, 0, {});
  const plotsmith::Entity placed = m_core.m_pEntities->createEntity(args);
  ASSERT_TRUE(placed.exists());
  auto* pInstance = static_cast<plotsmith::BlueprintInstance*>(placed.type->findInstance(placed.id));
  ASSERT_NE(pInstance, nullptr);
  // A blueprint of one shape is held as an inline source. The one with several shapes in the next
  // test is a JSON source, so the two tests cover separate ways of making the text again.
  ASSERT_EQ(pInstance->uSourceKind, plotsmith::BlueprintInstance::kInlineSource);
  // A reference into the instance itself: each change below edits the placed entity, as the
  // properties panel would, without creating it again.
  plotsmith::BlueprintBodySettings& body = pInstance->vecBodySettings.at(0);
  // The given text has type 0, a dynamic body. Switched to static it must be saved as type 2,
  // which is checked below.
  body.bDynamic = false;
  body.bRestricted = true;
  body.mapRestrictions["paintable"] = true;
  body.mapRestrictions["liftable"] = true;
  m_core.getTile().m_uuid = kRock;
  ASSERT_TRUE(m_core.saveOpenTile("s.tile", "$ENTITY_DATA"));

  // The reader asks for a path by tile id, and this answers with the same file for every id.
  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$ENTITY_DATA/s.tile"); });
  // The blueprint stands at (10, 10), so its record is in cell (0, 0). The result is a reference,
  // so the reader has to stay alive while it is used.
  const std::vector<terrain::TerrainCreation>& vecSaved = game.getCreations({kRock, {0, 0}});
  ASSERT_EQ(vecSaved.size(), 1u);
  const std::string& sSaved = vecSaved[0].pathOrJson;
  // A search that may only match at position 0 is a prefix test. The four characters found are cut
  // off before the rest is parsed as JSON.
  ASSERT_EQ(sSaved.rfind("?JB:", 0), 0u) << sSaved;
  Json::Value root;
  std::string sErrors;
  ASSERT_TRUE(parseJsonText(std::string_view(sSaved).substr(4), root, sErrors)) << sErrors;
  const Json::Value& saved = root["bodies"][0u];
  EXPECT_EQ(saved["type"].asInt(), 2) << sSaved;
  EXPECT_TRUE(saved["restricted"].asBool());
  EXPECT_TRUE(saved["paintable"].asBool());
  EXPECT_TRUE(saved["liftable"].asBool());
  EXPECT_FALSE(saved.isMember("erasable")) << "only the restrictions switched on are written";
  const Json::Value& child = saved["childs"][0u];
  EXPECT_EQ(child["color"].asString(), "FF8800") << "the child is kept as it was";
  EXPECT_EQ(child["pos"][0u].asInt(), 4);

  EntityCreateArgs copy;
  ASSERT_TRUE(placed.type->makeCreateArgs(placed.id, copy));
  // The same text from the save and from a copy shows that both make it from the current switches.
  EXPECT_EQ(copy.payloadAs<EntityCreateArgs::Blueprint>()->pathOrJson, sSaved);

  // Switched back to unrestricted: every restriction leaves the text.
  body.bRestricted = false;
  // The restriction map still has paintable and liftable switched on here. They must be left out
  // of the text only because the body is no longer restricted.
  ASSERT_TRUE(placed.type->makeCreateArgs(placed.id, copy));
  ASSERT_TRUE(parseJsonText(
      std::string_view(copy.payloadAs<EntityCreateArgs::Blueprint>()->pathOrJson).substr(4), root, sErrors));
  // A missing member also reads as false, so this holds whether the switch is written as false or
  // left out.
  EXPECT_FALSE(root["bodies"][0u]["restricted"].asBool());
  EXPECT_FALSE(root["bodies"][0u].isMember("paintable"));
  body.bRestricted = true;

  // The file was saved while the body was still restricted, so the opened tile must show that
  // state and not the later change.
  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/s.tile"));
  std::vector<const plotsmith::BlueprintInstance*> vecOpened;
  for (const plotsmith::Entity& entity : m_reader.m_pEntities->getEntities())
    if (entity.type->getTypeId() == plotsmith::EntityTypeId_Blueprint)
      vecOpened.push_back(
          static_cast<const plotsmith::BlueprintInstance*>(entity.type->findInstance(entity.id)));
  ASSERT_EQ(vecOpened.size(), 1u);
  const plotsmith::BlueprintBodySettings& opened = vecOpened[0]->vecBodySettings.at(0);
  EXPECT_FALSE(opened.bDynamic);
  EXPECT_TRUE(opened.bRestricted);
  EXPECT_TRUE(opened.mapRestrictions.at("paintable"));
  // The saved text does not mention this restriction, and at() throws for a missing key, so
  // reading a body must fill in the ones left out, as switched off.
  EXPECT_FALSE(opened.mapRestrictions.at("erasable"));
}

// A blueprint of several shapes is saved with the switches its bodies were left with: each body's
// restrictions and dynamic switch as set, a body's given type kept while it matches, the children
// and joints as given; untouched, it is saved as the text it was given.
TEST_F(TileEntityRecordsTest, AnEditedBlueprintOfSeveralShapesIsSavedWithEveryBodysSwitches) {
  // The first body starts static and restricted with one restriction, the second dynamic and free,
  // so each can be switched the opposite way. The version member shows whether anything outside
  // the bodies is kept.
  const std::string sGiven =
      R"(?JB:{"bodies":[{"type":1,"restricted":true,"erasable":true,"childs":[)"
      R"({"shapeId":"5c0ffee0-0000-4000-8000-000000000007","color":"FF8800","pos":[0,0,0]},)"
      R"({"shapeId":"5c0ffee0-0000-4000-8000-000000000007","pos":[1,0,0]}]},)"
      R"({"type":0,"childs":[{"shapeId":"5c0ffee0-0000-4000-8000-000000000007","pos":[4,0,0]}]}],"version":3})";
  struct Body {
    int iType; // -1: no "type" member
    bool bRestricted;
    std::set<std::string> restrictions;
  };
  // One edit of the body switches and what must be in the file after it.
  struct Case {
    const char* szName;
    std::function<void(std::vector<plotsmith::BlueprintBodySettings>&)> edit;
    std::vector<Body> vecBodies; // empty: the given text
  };
  const std::vector<Case> vecCases = {
      {"untouched", [](auto&) {}, {}},
      {"second body static and restricted",
       [](auto& vec) {
         // The second body goes from type 0 to 2, as the single shape did. The first is not
         // touched and keeps its type 1, although it is static too: a given type is only replaced
         // when it disagrees with the dynamic switch.
         vec.at(1).bDynamic = false;
         vec.at(1).bRestricted = true;
         vec.at(1).mapRestrictions["liftable"] = true;
       },
       {{1, true, {"erasable"}}, {2, true, {"liftable"}}}},
      {"first body free and dynamic",
       [](auto& vec) {
         // Freeing the first body must drop its erasable restriction from the text, and making it
         // dynamic turns type 1 into 0. The second body was dynamic and free already and stays so.
         vec.at(0).bRestricted = false;
         vec.at(0).bDynamic = true;
       },
       {{0, false, {}}, {0, true, {}}}},
  };
  m_core.getTile().m_uuid = kRock;
  for (size_t u = 0; u < vecCases.size(); ++u) {
    const Case& c = vecCases[u];
    SCOPED_TRACE(c.szName);
    EntityCreateArgs args = EntityCreateArgs::makeBlueprint(
        Transform(Vec3(10.0f, 10.0f, 1.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), sGiven, 0, {});
    const plotsmith::Entity placed = m_core.m_pEntities->createEntity(args);
    ASSERT_TRUE(placed.exists());
    auto* pInstance = static_cast<plotsmith::BlueprintInstance*>(placed.type->findInstance(placed.id));
    ASSERT_NE(pInstance, nullptr);
    ASSERT_EQ(pInstance->uSourceKind, plotsmith::BlueprintInstance::kJsonSource);
    ASSERT_EQ(pInstance->vecBodySettings.size(), 2u);
    c.edit(pInstance->vecBodySettings);
    // A file for each case, such as several0.tile for the first, so no case can read what another
    // one saved.
    const std::string sFile = "several" + std::to_string(u) + ".tile";
    ASSERT_TRUE(m_core.saveOpenTile(sFile, "$ENTITY_DATA"));

    terrain::TerrainTileReader game([&sFile](const Uuid&) { return "$ENTITY_DATA/" + sFile; });
    const std::vector<terrain::TerrainCreation>& vecSaved = game.getCreations({kRock, {0, 0}});
    ASSERT_EQ(vecSaved.size(), 1u);
    const std::string& sSaved = vecSaved[0].pathOrJson;
    // An untouched blueprint must come back character for character, so the text is compared as it
    // is and not parsed. Writing the same JSON in another layout would already fail.
    if (c.vecBodies.empty()) {
      EXPECT_EQ(sSaved, sGiven);
    } else {
      ASSERT_EQ(sSaved.rfind("?JB:", 0), 0u) << sSaved;
      Json::Value root;
      std::string sErrors;
      ASSERT_TRUE(parseJsonText(std::string_view(sSaved).substr(4), root, sErrors)) << sErrors;
      ASSERT_EQ(root["bodies"].size(), c.vecBodies.size()) << sSaved;
      for (Json::ArrayIndex b = 0; b < root["bodies"].size(); ++b) {
        const Json::Value& body = root["bodies"][b];
        const Body& expected = c.vecBodies[b];
        EXPECT_EQ(body.isMember("type") ? body["type"].asInt() : -1, expected.iType) << b << ": " << sSaved;
        EXPECT_EQ(body["restricted"].asBool(), expected.bRestricted) << b << ": " << sSaved;
        std::set<std::string> written;
        // Looks for all eight names, so a restriction written without being switched on is found
        // as well as one that was left out.
        for (const char* szName : {"erasable", "buildable", "paintable", "connectable", "liftable", "usable",
                                   "destructable", "convertableToDynamic"})
          if (body.isMember(szName)) written.insert(szName);
        EXPECT_EQ(written, expected.restrictions) << b << ": " << sSaved;
      }
      EXPECT_EQ(root["bodies"][0u]["childs"].size(), 2u);
      EXPECT_EQ(root["bodies"][0u]["childs"][0u]["color"].asString(), "FF8800") << "children are kept";
      EXPECT_EQ(root["version"].asInt(), 3);
      // A copy carries the same text.
      EntityCreateArgs copy;
      // As with the single shape, copying the edited entity must give what the save wrote.
      ASSERT_TRUE(placed.type->makeCreateArgs(placed.id, copy));
      EXPECT_EQ(copy.payloadAs<EntityCreateArgs::Blueprint>()->pathOrJson, sSaved);
    }
    // Opened again, the bodies have the switches they were saved with.
    const std::vector<plotsmith::BlueprintBodySettings> vecSwitched = pInstance->vecBodySettings;
    // A new editor for each case, so the blueprint found below can only come from the file just
    // opened.
    plotsmith::Plotsmith reader{m_camera, false, 0, nullptr};
    reader.newTile(2, 2);
    ASSERT_TRUE(reader.openTile("$ENTITY_DATA/" + sFile));
    const plotsmith::BlueprintInstance* pOpened = nullptr;
    for (const plotsmith::Entity& entity : reader.m_pEntities->getEntities())
      if (entity.type->getTypeId() == plotsmith::EntityTypeId_Blueprint)
        pOpened = static_cast<const plotsmith::BlueprintInstance*>(entity.type->findInstance(entity.id));
    ASSERT_NE(pOpened, nullptr);
    ASSERT_EQ(pOpened->vecBodySettings.size(), vecSwitched.size());
    for (size_t b = 0; b < vecSwitched.size(); ++b) {
      EXPECT_EQ(pOpened->vecBodySettings[b].bDynamic, vecSwitched[b].bDynamic) << b;
      EXPECT_EQ(pOpened->vecBodySettings[b].bRestricted, vecSwitched[b].bRestricted) << b;
      // The text of a free body carries no restrictions, so its map cannot come back as it was. In
      // the last case the first body still has erasable switched on in memory while the file says
      // nothing of it.
      if (vecSwitched[b].bRestricted) {
        EXPECT_EQ(pOpened->vecBodySettings[b].mapRestrictions, vecSwitched[b].mapRestrictions) << b;
      }
    }
    // Clears the way for the next case, which expects exactly one blueprint in cell (0, 0).
    m_core.m_pEntities->destroyEntity(placed, false);
  }
}

TEST_F(TileEntityRecordsTest, AssetsSaveIntoTheirCellsAndOpenAgain) {
  place(m_core, 10.0f, 10.0f);
  place(m_core, 100.0f, 20.0f);
  place(m_core, 101.0f, 21.0f);
  place(m_core, 70.0f, 120.0f);
  m_core.getTile().m_uuid = kRock;
  ASSERT_TRUE(m_core.saveOpenTile("e.tile", "$ENTITY_DATA"));

  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$ENTITY_DATA/e.tile"); });
  // Indexed by row times two plus column. The asset at (10, 10) falls in cell 0, those at (100,
  // 20) and (101, 21) in cell 1, and the one at (70, 120) in cell 3; cell 2 stays empty.
  const std::array<size_t, 4> arrCounts = {1, 2, 0, 1};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(game.getAssets({kRock, {c % 2, c / 2}}, 0).size(), arrCounts[size_t(c)]) << "cell " << c;
  ASSERT_EQ(game.getAssets({kRock, {1, 0}}, 0).size(), 2u);
  EXPECT_EQ(game.getAssets({kRock, {1, 0}}, 0)[0].uuid, kRock);

  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/e.tile"));
  EXPECT_EQ(positions(m_reader), positions(m_core));
  // Opening leaves a single state, the tile as it was read, so an undo cannot go back to what
  // stood there before.
  EXPECT_EQ(m_reader.getTile().getHistory().size(), 1u);

  // An asset added and settled into a state; undo takes it back and redo brings it again.
  place(m_reader, 30.0f, 90.0f);
  // The new asset only becomes something to undo once a state is pushed that includes it.
  ASSERT_TRUE(m_reader.getTile().pushUndoState(false));
  EXPECT_EQ(positions(m_reader).size(), 5u);
  ASSERT_TRUE(m_reader.undo());
  EXPECT_EQ(positions(m_reader), positions(m_core));
  ASSERT_TRUE(m_reader.redo());
  EXPECT_EQ(positions(m_reader).size(), 5u);
}

// An undo over thousands of entities (their records written and read back in several pieces side
// by side) keeps every entity that did not change, each as itself, and makes only the moved one
// again where it stood.
TEST_F(TileEntityRecordsTest, AnUndoOverThousandsOfEntitiesKeepsEveryUnchangedOne) {
  // Rows of 120 make 75 rows, up to x = 119.5 and y = 74.5, so the entities spread over all four
  // cells.
  constexpr int kCount = 9000;
  for (int i = 0; i < kCount; ++i)
    place(m_core, 0.5f + float(i % 120), 0.5f + float(i / 120), 1.5f);
  // The state to come back to has to be pushed after all entities are placed and before one is
  // moved.
  ASSERT_TRUE(m_core.getTile().pushUndoState(true));
  // A copy of the list, taken by value, because the undo changes the editor's own list and the ids
  // from before are needed for the comparison.
  std::vector<plotsmith::Entity> vecBefore = m_core.m_pEntities->getEntities();
  ASSERT_EQ(vecBefore.size(), size_t(kCount));
  const std::vector<Vec3> vecPlaces = positions(m_core);
  const plotsmith::Entity moved = vecBefore[5000];
  const Vec3 vWas = moved.type->getTransform(moved.id).getPosition();
  // Only the height changes, so the entity stays in its cell and keeps its place in the sorted
  // positions.
  moved.type->setTransform(
      moved.id, Transform(vWas + Vec3(0.0f, 0.0f, 3.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f)));
  ASSERT_TRUE(m_core.getTile().pushUndoState(false));
  ASSERT_TRUE(m_core.undo());
  std::set<uint32_t> kept;
  size_t uMade = 0;
  for (const plotsmith::Entity& entity : m_core.m_pEntities->getEntities()) {
    // An entity that was kept has the id it had before, while one that was made again has an id
    // not found in the old list. That is how the loop tells the two apart.
    const auto it = std::find_if(vecBefore.begin(), vecBefore.end(),
                                 [&](const plotsmith::Entity& e) { return e.id == entity.id; });
    if (it != vecBefore.end()) {
      kept.insert(entity.id);
    } else {
      ++uMade;
      EXPECT_EQ(entity.type->getTransform(entity.id).getPosition(), vWas);
    }
  }
  EXPECT_EQ(uMade, 1u);
  EXPECT_EQ(kept.size(), size_t(kCount - 1));
  EXPECT_EQ(kept.count(moved.id), 0u) << "the moved one is made again";
  // Compared inside EXPECT_TRUE, so a failure prints the message and not the contents of two lists
  // of 9000 positions.
  EXPECT_TRUE(positions(m_core) == vecPlaces) << "every entity stands where it stood";
}

// A cell takes what stands from its near edge up to, not including, its far one; what stands above
// or below the cells' height range, or off the tile (dragged past its edge), goes with the cell
// nearest to it at its own place, in the file and in every undo image.
TEST_F(TileEntityRecordsTest, AnAssetBelongsToTheCellItsOriginStandsInOrTheNearestOne) {
  // A place and the number of the cell that must hold it, counted as row times two plus column.
  struct Case {
    Vec3 vAt;
    int iCell;
  };
  // At y = 10, x = 63.999 is still in column 0 and x = 64 is in column 1. Off the tile, the column
  // and the row are each pulled back to the nearest one: (300, 70) would be column 4, becomes
  // column 1 in row 1, and so is cell 3.
  const Case arrCases[] = {
      {{0.0f, 10.0f, 1.0f}, 0},      {{63.999f, 10.0f, 1.0f}, 0},    {{64.0f, 10.0f, 1.0f}, 1},
      {{127.99f, 63.99f, 1.0f}, 1},  {{127.99f, 64.0f, 1.0f}, 3},    {{10.0f, 100.0f, -8192.0f}, 2},
      {{10.0f, 100.0f, 8192.0f}, 2}, {{10.0f, 100.0f, -9000.0f}, 2}, {{128.0f, 10.0f, 1.0f}, 1},
      {{-0.01f, 10.0f, 1.0f}, 0},    {{-40.0f, -40.0f, 1.0f}, 0},    {{300.0f, 70.0f, 1.0f}, 3},
      {{70.0f, 500.0f, 1.0f}, 3},    {{10.0f, -3.0f, 1.0f}, 0}};
  for (const Case& c : arrCases) {
    EntityCreateArgs args = EntityCreateArgs::makeAsset(
        kRock, Transform(c.vAt, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f)), {}, {"rock"});
    ASSERT_TRUE(m_core.m_pEntities->createEntity(args).exists());
  }
  const std::vector<Vec3> vecPlaced = positions(m_core);
  m_core.getTile().m_uuid = kRock;
  ASSERT_TRUE(m_core.saveOpenTile("edges.tile", "$ENTITY_DATA"));
  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$ENTITY_DATA/edges.tile"); });
  for (int iCell = 0; iCell < 4; ++iCell) {
    std::vector<Vec3> vecExpected, vecRead;
    // Records hold places relative to the corner of their cell, and height is not shifted. The
    // asset at (300, 70) is therefore read from cell 3 at (236, 6), outside the cell but still at
    // its own place.
    const Vec3 vOrigin(64.0f * float(iCell % 2), 64.0f * float(iCell / 2), 0.0f);
    // The expected list follows the order of the cases, so the assets of a cell must also come
    // back in the order they were created.
    for (const Case& c : arrCases)
      if (c.iCell == iCell) vecExpected.push_back(c.vAt - vOrigin);
    for (const terrain::TerrainAsset& asset : game.getAssets({kRock, {iCell % 2, iCell / 2}}, 0))
      vecRead.push_back(asset.pos);
    EXPECT_EQ(vecRead, vecExpected) << "cell " << iCell;
  }
  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/edges.tile"));
  EXPECT_EQ(positions(m_reader), vecPlaced) << "the file opens with every entity where it stood";

  // An undo image holds them too: an edit taken back leaves every one of them in place.
  ASSERT_TRUE(m_core.getTile().pushUndoState(true));
  // An edit that has nothing to do with the others: taking it back restores the image, and with it
  // the assets off the tile.
  place(m_core, 30.0f, 30.0f);
  ASSERT_TRUE(m_core.getTile().pushUndoState(false));
  ASSERT_TRUE(m_core.undo());
  EXPECT_EQ(positions(m_core), vecPlaced);
  ASSERT_TRUE(m_core.redo());
  EXPECT_EQ(positions(m_core).size(), vecPlaced.size() + 1);
}

// Checks the colour along two paths: through the game's reader, against the packed value that was
// saved, and through the second editor, against what the first one holds.
TEST_F(TileEntityRecordsTest, AHarvestableKeepsItsColourThroughTheGamesReaderAndTheEditors) {
  // Colours whose channels all differ, so a byte in the wrong place shows.
  const std::vector<std::array<float, 4>> vecColours = {
      {1.0f, 0.5f, 0.0f, 1.0f}, {0.25f, 0.5f, 0.75f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.5f}};
  for (size_t u = 0; u < vecColours.size(); ++u) {
    const auto& c = vecColours[u];
    // Each harvestable is moved one unit along x, and all of them stay in cell (0, 0), where they
    // are read back in the order they were placed.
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
  // A half is 127.5 of 255, which a byte cannot hold, so the channel may be off by one step. The
  // other channels are exactly 0 or 1 and are compared as such.
  EXPECT_NEAR(orange.g, 0.5f, 1.0f / 255.0f);
  EXPECT_EQ(orange.b, 0.0f);
  EXPECT_EQ(orange.a, 1.0f);

  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/h.tile"));
  std::vector<uint32_t> vecWritten, vecOpened;
  // Runs the same collection over both editors and picks the list by which editor it is, so the
  // two lists are made in the same way.
  for (const plotsmith::Plotsmith* pCore : {&m_core, &m_reader}) {
    std::vector<uint32_t>& vec = pCore == &m_core ? vecWritten : vecOpened;
    for (const plotsmith::Entity& entity : pCore->m_pEntities->getEntities()) {
      EntityCreateArgs made;
      ASSERT_TRUE(entity.type->makeCreateArgs(entity.id, made));
      // The tile holds nothing but harvestables, so the payload is there for every entity.
      vec.push_back(made.payloadAs<EntityCreateArgs::Harvestable>()->color);
    }
  }
  EXPECT_EQ(vecOpened, vecWritten);
}

// A record no entity can be made from here (its content is not installed) is kept as it was read:
// saving the tile, also after an edit and its undo, writes it back into its own cell, where the
// game finds it as before.
TEST_F(TileEntityRecordsTest, RecordsNoEntityCanBeMadeFromAreSavedBackAsTheyWere) {
  // Two of them stand in cell (0, 0) and one in cell (1, 1), so records put back into the wrong
  // cell would show. The colours all differ, which tells the records apart.
  const struct {
    Vec3 vAt;
    uint32_t uColour;
  } arrPlaced[] = {{{10.0f, 12.0f, 1.0f}, 0xFF0080FFu},
                   {{11.0f, 3.0f, 2.0f}, 0x80FF4000u},
                   {{70.0f, 100.0f, 1.0f}, 0xFF00FF00u}};
  for (const auto& placed : arrPlaced) {
    EntityCreateArgs args = EntityCreateArgs::makeHarvestable(
        kRock, Transform(placed.vAt, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f)), placed.uColour, {},
        {"crop"});
    ASSERT_TRUE(m_core.m_pEntities->createEntity(args).exists());
  }
  // An asset the second editor can make, so the tile it opens has an ordinary entity beside the
  // records it has to keep.
  place(m_core, 30.0f, 30.0f);
  m_core.getTile().m_uuid = kRock;
  ASSERT_TRUE(m_core.saveOpenTile("kept.tile", "$ENTITY_DATA"));

  auto* pHarvestables =
      static_cast<TestEntityKind*>(m_reader.m_pEntities->getKind(plotsmith::EntityTypeId_Harvestable));
  // From here on this kind makes no entity from a record, as in an editor where the content is not
  // installed. Opening the tile must still succeed, with a warning.
  pHarvestables->m_bRefuse = true;
  {
    LogCapture log;
    ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/kept.tile"));
    EXPECT_TRUE(log.warned("records could not be made")) << log.all();
  }
  ASSERT_EQ(m_reader.m_pEntities->getEntities().size(), 1u) << "only the asset is made";
  // Placing an asset, pushing a state and undoing puts the tile back from an undo image. The kept
  // records must survive that too, and not only a plain open and save.
  place(m_reader, 40.0f, 40.0f);
  ASSERT_TRUE(m_reader.getTile().pushUndoState(false));
  ASSERT_TRUE(m_reader.undo());
  // Saved under another name, so the first file stays as it was for the comparison.
  ASSERT_TRUE(m_reader.saveOpenTile("kept2.tile", "$ENTITY_DATA"));

  // Returns copies of place and colour, so the result outlives the reader that is made for the
  // call.
  const auto harvestables = [](const std::string& sPath, int32_t iX, int32_t iY) {
    terrain::TerrainTileReader game([sPath](const Uuid&) { return sPath; });
    std::vector<std::pair<Vec3, uint32_t>> vec;
    for (const terrain::TerrainHarvestable& h : game.getHarvestables({kRock, {iX, iY}}, 0))
      vec.emplace_back(h.pos, h.color);
    return vec;
  };
  for (const auto& [iX, iY] : {std::pair{0, 0}, std::pair{1, 1}}) {
    const auto vecBefore = harvestables("$ENTITY_DATA/kept.tile", iX, iY);
    // Counts the records of the first file before comparing, since two empty lists would also be
    // equal.
    EXPECT_EQ(vecBefore.size(), iX == 0 ? 2u : 1u);
    EXPECT_EQ(harvestables("$ENTITY_DATA/kept2.tile", iX, iY), vecBefore) << "cell " << iX << ", " << iY;
  }

  // An editor that has the content makes them again, with their colours.
  pHarvestables->m_bRefuse = false;
  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/kept2.tile"));
  // A multiset, because the order of entities across cells does not matter here but a harvestable
  // made twice must be noticed.
  std::multiset<uint32_t> colours;
  for (const plotsmith::Entity& entity : m_reader.m_pEntities->getEntities()) {
    EntityCreateArgs made;
    ASSERT_TRUE(entity.type->makeCreateArgs(entity.id, made));
    // The payload is null for an entity of another kind, which leaves out the asset.
    if (const auto* pMade = made.payloadAs<EntityCreateArgs::Harvestable>()) colours.insert(pMade->color);
  }
  EXPECT_EQ(colours, (std::multiset<uint32_t>{0xFF0080FFu, 0x80FF4000u, 0xFF00FF00u}));
}

// A stored parameter of a kind this editor has no parameter for (a whole number): it reads such a
// block as no parameters at all.
struct WholeNumberParam final : plotsmith::IParam {
  int32_t iValue = 0;
  // Writes a value the editor's own parameters do not know, so that a block containing it cannot
  // be read back as parameters.
  void serialize(BitStream& stream, bool) const override { LuaObjectSerializer::writeInt32(stream, iValue); }
  bool deserialize(BitStream&) override { return false; }
};

// The decoded bytes of one section of a cell of a tile file (empty when the cell has none).
std::vector<uint8_t> sectionBytes(const std::vector<uint8_t>& image, uint32_t uOffset, uint32_t uCompressed,
                                  uint32_t uSize) {
  // A cell without the section has size 0, and then nothing is decoded and the empty vector is
  // returned. Decoding is checked with EXPECT because a fatal assertion cannot be used in a
  // function that returns a value.
  std::vector<uint8_t> vec(uSize);
  if (uSize != 0) {
    EXPECT_TRUE(tile::decodeBlock(image.data() + uOffset, uCompressed, vec.data(), uSize));
  }
  return vec;
}

// A file that cannot be opened gives an empty vector and no failure here.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Cell headers lie one after the other from a fixed offset. The header is copied out, so no
// pointer into the byte buffer has to be aligned. The image must be long enough to hold the header
// asked for.
tile::CellHeader cellHeaderOf(const std::vector<uint8_t>& image, size_t uCell) {
  tile::CellHeader h;
  std::memcpy(&h, image.data() + tile::kCellHeadersOffset + uCell * sizeof(h), sizeof(h));
  return h;
}

// What an editor without the content cannot make is saved back byte for byte: harvestable and
// kinematic records with parameters it cannot read, nodes of a definition it does not have (their
// tags and parameters), and the voxel terrain it did not voxelise.
TEST_F(TileEntityRecordsTest, WhatTheEditorCannotMakeIsSavedBackByteForByte) {
  // Each list mixes a parameter the editor cannot read with an ordinary string, so keeping only
  // the readable part would change the bytes.
  const auto paramsOf = [](int32_t iCount, const char* szLabel) {
    auto pCount = std::make_shared<WholeNumberParam>();
    pCount->name = "count";
    pCount->iValue = iCount;
    auto pLabel = plotsmith::createParam("label", plotsmith::ParamType::String, Json::Value(szLabel));
    return plotsmith::ParamList{pCount, pLabel};
  };
  // The first two go to cell 0, the last to cell 3. The negative count shows whether the value
  // passes through with its sign.
  for (const auto& [vAt, iCount] :
       {std::pair{Vec3(10.0f, 12.0f, 1.0f), 7}, std::pair{Vec3(11.0f, 3.0f, 2.0f), 9},
        std::pair{Vec3(70.0f, 100.0f, 1.0f), -3}}) {
    EntityCreateArgs args =
        EntityCreateArgs::makeHarvestable(kRock, Transform(vAt, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f)),
                                          0xFF0080FFu, paramsOf(iCount, "ripe"), {"crop"});
    ASSERT_TRUE(m_core.m_pEntities->createEntity(args).exists());
  }
  // Nodes of a definition this editor does not have, with their tags and parameters.
  m_core.m_pEntities->setKind(std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Node));
  // One node in cell 0 and one in cell 1. Each has a tag of its own and one they share, so the
  // check can tell which node came back and whether its whole tag list did.
  for (const auto& [vAt, szTag] :
       {std::pair{Vec3(20.0f, 30.0f, 1.0f), "MOD_GATE"}, std::pair{Vec3(100.0f, 20.0f, 1.0f), "MOD_LIFT"}}) {
    // One parameter each of string, float and bool type, so the block that must be kept has values
    // of different layouts.
    plotsmith::ParamList params{
        plotsmith::createParam("label", plotsmith::ParamType::String, Json::Value("north")),
        plotsmith::createParam("speed", plotsmith::ParamType::Float, Json::Value(2.5)),
        plotsmith::createParam("locked", plotsmith::ParamType::Bool, Json::Value(true))};
    EntityCreateArgs node = EntityCreateArgs::makeNode(
        Transform(vAt, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(2.0f)), {szTag, "MOD_POWERED"}, params);
    ASSERT_TRUE(m_core.m_pEntities->createEntity(node).exists());
  }
  // The places are counted in chunks of 16 units, so chunk 5 starts at 80 and lies in the second
  // column of cells, as does chunk 4, which starts at 64.
  std::vector<terrain::CellVoxelChunk> vecChunks(2);
  vecChunks[0].x = 5, vecChunks[0].y = 1, vecChunks[0].z = 2; // cell (1, 0)
  vecChunks[1].x = 4, vecChunks[1].y = 4, vecChunks[1].z = 0; // cell (1, 1)
  for (size_t u = 0; u < vecChunks.size(); ++u)
    for (size_t v = 0; v < vecChunks[u].voxels.size(); ++v)
      vecChunks[u].voxels[v] = uint8_t(v * 7 + u);
  m_core.m_pEntities->getEntityType<plotsmith::VoxelMeshEntityType>()->applyVoxelChunks(vecChunks);
  m_core.getTile().m_uuid = kRock;
  ASSERT_TRUE(m_core.saveOpenTile("made.tile", "$ENTITY_DATA"));
  // The harvestables of cell (1, 1) are a kinematic list of the game's content.
  std::vector<uint8_t> made = readFile(m_dir / "made.tile");
  {
    // Turns the harvestables of cell 3 into a kinematic list by exchanging the two references in
    // its header. The section's bytes stay where they are, and the harvestable list takes over the
    // other's entry.
    tile::CellHeader h = cellHeaderOf(made, 3);
    ASSERT_EQ(h.harvestableListCount[0], 1u);
    std::swap(h.harvestableListCount[0], h.kinematicListCount[2]);
    std::swap(h.harvestableListOffset[0], h.kinematicListOffset[2]);
    std::swap(h.harvestableListCompressedSize[0], h.kinematicListCompressedSize[2]);
    std::swap(h.harvestableListSize[0], h.kinematicListSize[2]);
    // The header was a copy, so the change has to be put back into the image before the image is
    // written over the file.
    std::memcpy(made.data() + tile::kCellHeadersOffset + 3 * sizeof(h), &h, sizeof(h));
    std::ofstream(m_dir / "made.tile", std::ios::binary)
        .write(reinterpret_cast<const char*>(made.data()), std::streamsize(made.size()));
  }

  // The harvestable records can now not be made. The nodes go through the reader's own node kind,
  // so they do become entities.
  static_cast<TestEntityKind*>(m_reader.m_pEntities->getKind(plotsmith::EntityTypeId_Harvestable))
      ->m_bRefuse = true;
  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/made.tile"));
  // The kinematic record makes no entity either, so it too has to come back from what was kept.
  EXPECT_EQ(m_reader.m_pEntities->getEntities().size(), 2u) << "only the nodes are made";
  // Also through an edit and its undo, which leave voxel terrain out of their images.
  place(m_reader, 40.0f, 40.0f);
  ASSERT_TRUE(m_reader.getTile().pushUndoState(false));
  ASSERT_TRUE(m_reader.undo());
  ASSERT_TRUE(m_reader.saveOpenTile("again.tile", "$ENTITY_DATA"));
  const std::vector<uint8_t> again = readFile(m_dir / "again.tile");

  // A section to compare, with a function that picks its count, offset, compressed size and
  // decoded size, in that order, out of a cell header.
  struct Section {
    const char* szName;
    std::function<std::array<uint32_t, 4>(const tile::CellHeader&)> ref;
  };
  const Section arrSections[] = {
      {"harvestables 0",
       [](const tile::CellHeader& h) {
         return std::array{h.harvestableListCount[0], h.harvestableListOffset[0],
                           h.harvestableListCompressedSize[0], h.harvestableListSize[0]};
       }},
      {"kinematics 2",
       [](const tile::CellHeader& h) {
         return std::array{h.kinematicListCount[2], h.kinematicListOffset[2],
                           h.kinematicListCompressedSize[2], h.kinematicListSize[2]};
       }},
      {"voxel terrain", [](const tile::CellHeader& h) {
         return std::array{h.voxelTerrain.count, h.voxelTerrain.offset, h.voxelTerrain.compressedSize,
                           h.voxelTerrain.size};
       }}};
  // Counts the sections that hold anything. Most of the twelve pairs compared are empty on both
  // sides and would match even if nothing had been saved.
  size_t uFound = 0;
  for (size_t uCell = 0; uCell < 4; ++uCell)
    for (const Section& section : arrSections) {
      SCOPED_TRACE(std::string(section.szName) + " of cell " + std::to_string(uCell));
      const auto before = section.ref(cellHeaderOf(made, uCell));
      const auto after = section.ref(cellHeaderOf(again, uCell));
      // Only the count and the decoded bytes have to agree. Offsets and compressed sizes may
      // differ between the files, because each is laid out when it is saved.
      EXPECT_EQ(after[0], before[0]);
      const std::vector<uint8_t> vecBefore = sectionBytes(made, before[1], before[2], before[3]);
      EXPECT_EQ(sectionBytes(again, after[1], after[2], after[3]), vecBefore);
      uFound += vecBefore.empty() ? 0 : 1;
    }
  EXPECT_EQ(uFound, 4u) << "harvestables in cell 0, a kinematic in cell 3, voxel terrain in cells 1 and 3";

  // The nodes keep their tags and the bytes of their parameters (their rotations are settled
  // through Euler angles when read, as every node's are).
  const auto nodesOf = [](const std::vector<uint8_t>& image, size_t uCell) {
    // Decodes the node section of a cell and reads its records back into creation arguments, with
    // no editor involved, so both files are read in the same way.
    const tile::CellHeader h = cellHeaderOf(image, uCell);
    const std::vector<uint8_t> vecBytes =
        sectionBytes(image, h.nodes.offset, h.nodes.compressedSize, h.nodes.size);
    std::vector<EntityCreateArgs> vecNodes;
    plotsmith::RecordReadContext context;
    // The records carry no version of their own in this call, so the context has to say which one
    // they were written with.
    context.uVersion = plotsmith::kRecordVersion;
    size_t uOffset = 0;
    EXPECT_TRUE(plotsmith::readByteRecords(plotsmith::RecordKind::Node, vecNodes, vecBytes.data(),
                                           vecBytes.size(), uOffset, h.nodes.count, context));
    std::vector<std::pair<std::vector<std::string>, std::vector<uint8_t>>> vecOut;
    for (const EntityCreateArgs& node : vecNodes) {
      const auto* pNode = node.payloadAs<EntityCreateArgs::Node>();
      // Parameters are turned back into bytes, which compare by value, whereas the lists hold
      // pointers that differ between two reads.
      vecOut.emplace_back(pNode->tags, plotsmith::paramBlockBytes(pNode->params, false));
    }
    return vecOut;
  };
  // Nodes were only placed in cells 0 and 1. The first file is checked for its one node and its
  // tags, so that the comparison after it has something to compare.
  for (size_t uCell = 0; uCell < 2; ++uCell) {
    SCOPED_TRACE("nodes of cell " + std::to_string(uCell));
    const auto vecBefore = nodesOf(made, uCell);
    ASSERT_EQ(vecBefore.size(), 1u);
    EXPECT_EQ(vecBefore[0].first,
              (std::vector<std::string>{uCell == 0 ? "MOD_GATE" : "MOD_LIFT", "MOD_POWERED"}));
    EXPECT_EQ(nodesOf(again, uCell), vecBefore);
  }
}

// Two ways for a tile to be refused: a record count that does not fit its section, and records of
// a kind the editor does not have. In both, nothing of the file may reach the editor.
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
  // A reference straight into the bytes of the image. The check that it reads 1, the single asset
  // placed, must come before the change, or a different layout would have some other field damaged
  // unnoticed.
  uint32_t& uCount = *reinterpret_cast<uint32_t*>(bad.data() + 60 + 84);
  ASSERT_EQ(uCount, 1u);
  uCount = 2;
  std::ofstream(m_dir / "bad.tile", std::ios::binary)
      .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
  // Something for the open tile to lose: had it been empty, a refused tile that cleared it would
  // look the same as one that left it alone.
  place(m_reader, 50.0f, 50.0f);
  const std::vector<Vec3> before = positions(m_reader);
  LogCapture log;
  EXPECT_FALSE(m_reader.openTile("$ENTITY_DATA/bad.tile"));
  // The message must name the file, the cell and the list, so that a damaged section can be found.
  EXPECT_FALSE(log.find("$ENTITY_DATA/bad.tile: cell 0 asset list 0").empty()) << log.all();
  EXPECT_EQ(positions(m_reader), before) << "the open tile stays as it was";

  // An editor without the blueprint kind does not take blueprint records: the tile is refused,
  // naming the cell's section and the kind.
  m_core.m_pEntities->setKind(std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Blueprint));
  // The path names no file the test writes. With the test kind set, the entity is still made and
  // its record saved.
  EntityCreateArgs blueprint = EntityCreateArgs::makeBlueprint(
      Transform(Vec3(5.0f, 5.0f, 1.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), "$ENTITY_DATA/b.blueprint", 0, {});
  ASSERT_TRUE(m_core.m_pEntities->createEntity(blueprint).exists());
  ASSERT_TRUE(m_core.saveOpenTile("d.tile", "$ENTITY_DATA"));
  EditorCamera camera;
  // The fixture's editors have the blueprint kind, so a separate one is made here and the kind is
  // taken out of it before the tile is opened.
  plotsmith::Plotsmith bare(camera, false, 0, nullptr);
  bare.m_pEntities->dropKind(plotsmith::EntityTypeId_Blueprint);
  LogCapture refused;
  EXPECT_FALSE(bare.openTile("$ENTITY_DATA/d.tile"));
  EXPECT_TRUE(refused.contains(
      "$ENTITY_DATA/d.tile: cell 0 blueprints 0: 1 records and no entity kinds in the editor "
      "to take them (no Blueprint kind)"))
      << refused.all();
  // This editor held no entities before, so any found now would come from the refused tile.
  EXPECT_TRUE(bare.m_pEntities->getEntities().empty()) << "nothing of a refused tile reaches the editor";
}

} // namespace

namespace {

// The voxel terrain the voxel meshes made goes into the cells its chunks start in: each chunk as
// its place within the cell and its voxels; a tile without voxel terrain says it skipped it, and
// undo images leave it out.
TEST_F(TileEntityRecordsTest, VoxelTerrainChunksSaveIntoTheCellsTheyStartIn) {
  // The voxel mesh kind is the editor's own, as the fixture only replaces others. It holds the
  // chunks, and the tile takes them from there when it is written.
  auto* pVoxels = m_core.m_pEntities->getEntityType<plotsmith::VoxelMeshEntityType>();
  ASSERT_NE(pVoxels, nullptr);
  {
    LogCapture log;
    // Only the log matters here. This has to run before the chunks are applied, while there is no
    // voxel terrain to write.
    m_core.getTile().writeHeaders(plotsmith::ImageFlag::File);
    EXPECT_TRUE(log.contains("Skipped voxel terrain"));
  }
  std::vector<terrain::CellVoxelChunk> vecChunks(3);
  // A cell is four chunks wide, since 64 / 16 = 4. The place within the cell is what is left after
  // taking off the cell's first chunk: here 5 - 4 = 1 across, with 1 and 2 unchanged.
  vecChunks[0].x = 5, vecChunks[0].y = 1, vecChunks[0].z = 2;  // corner (80, 16, 32): cell (1, 0)
  // The row is 7 / 4 = 1, which leaves 3 within the cell. Height is not divided into cells, so the
  // -1 is stored as it is.
  vecChunks[1].x = 3, vecChunks[1].y = 7, vecChunks[1].z = -1; // corner (48, 112, -16): cell (0, 1)
  vecChunks[2].x = 4, vecChunks[2].y = 4, vecChunks[2].z = 0;  // corner (64, 64, 0): cell (1, 1)
  for (size_t u = 0; u < vecChunks.size(); ++u)
    vecChunks[u].voxels.fill(uint8_t(0x40 + u));
  pVoxels->applyVoxelChunks(vecChunks);
  const std::vector<terrain::CellVoxelChunk> vecKept = pVoxels->getVoxelChunks();
  ASSERT_EQ(vecKept.size(), 3u);

  const plotsmith::TileSnapshot image = m_core.getTile().writeHeaders(plotsmith::ImageFlag::File);
  // Reads a header out of the image in memory; the lambda refers to that image and must not
  // outlive it.
  const auto cellHeader = [&image](size_t uCell) {
    tile::CellHeader h;
    std::memcpy(&h, image.vecImage.data() + tile::kCellHeadersOffset + uCell * sizeof(h), sizeof(h));
    return h;
  };
  // The cell, the chunk's place within it, and the value all its voxels were filled with.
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
    // Three 32-bit numbers for the place take 12 bytes, and a chunk of 16 by 16 by 16 voxels at
    // one byte each takes 4096.
    ASSERT_EQ(h.voxelTerrain.size, 12u + 4096u);
    std::vector<uint8_t> vecBytes(h.voxelTerrain.size);
    ASSERT_TRUE(tile::decodeBlock(image.vecImage.data() + h.voxelTerrain.offset,
                                  h.voxelTerrain.compressedSize, vecBytes.data(), h.voxelTerrain.size));
    std::array<int32_t, 3> arrPlace{};
    std::memcpy(arrPlace.data(), vecBytes.data(), 12);
    EXPECT_EQ(arrPlace, e.arrPlace);
    // The first voxel follows directly after the place and the last one ends the section. Both
    // have the fill value, so neither a shifted start nor a short end goes unnoticed.
    EXPECT_EQ(vecBytes[12], e.uVoxel);
    EXPECT_EQ(vecBytes.back(), e.uVoxel);
  }
  // No chunk starts in cell 0, so its header must say so and not repeat a neighbour's.
  EXPECT_EQ(cellHeader(0).voxelTerrain.count, 0u);
  const plotsmith::TileSnapshot undo = m_core.getTile().writeHeaders(plotsmith::ImageFlag::Undo);
  tile::CellHeader h;
  // One header past the start is cell 1, which had a chunk in the file image. A count of 0 here
  // therefore comes from the kind of image and not from an empty cell.
  std::memcpy(&h, undo.vecImage.data() + tile::kCellHeadersOffset + sizeof(h), sizeof(h));
  EXPECT_EQ(h.voxelTerrain.count, 0u);
}

} // namespace

} // namespace tile_entity_records_test
