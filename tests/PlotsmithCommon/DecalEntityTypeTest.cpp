// Decals in the tile editor: the decal kind names a decal by its set and its index there, turns the
// decal manager's flat ids into both and back, hands its decals to the manager each frame (as many
// as it has room for), and saves them by their pictures' uuids: a tile holding decals, a grid and
// the preview character is read by the game's tile reader with the decals in their cells, and
// opened by another editor with the same decals and no grid or character (those are never saved).
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "renderer/DecalManager.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <fstream>

namespace decal_entity_type_test {

namespace {

using plotsmith::DecalEntityType;
using plotsmith::EntityCreateArgs;

// Two fixtures build small decal sets on disk and check decals first on the kind alone, then
// through whole editor cores. DecalKindTest writes the json files, loads them into one
// DecalManager and hands that to a DecalEntityType, whose create the tests call directly.
// DecalTileTest derives from it and gives the same manager to two cores, one that writes a tile or
// prefab and one that reads it back. The sets must be loaded before a tile is opened, because the
// saved uuids are turned into indices by the manager the kind holds at that moment.
const Quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);
const Uuid kTile = Uuid::fromString("5c0ffee0-0000-4000-8000-0000000000d1");

// The prefix lacks just the last digit of a uuid, so i must be a single digit, 0 to 9. The sets
// below use 1 to 4 in list order, so flat id n has the picture decalUuid(n + 1): id 3 is
// decalUuid(4).
Uuid decalUuid(int i) { return Uuid::fromString("6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4c0" + std::to_string(i)); }

// Two decal sets: "Marks" with a, b and c (ids 0 to 2), "Signs" with x (id 3).
class DecalKindTest : public testing::Test {
protected:
  // The order matters: the key comes first because the list names its sets by $DECAL_DATA paths,
  // and the files must exist before loadDecalSets reads them. Flat ids follow the list, so
  // swapping the two sets would change the numbers the tests expect.
  void SetUp() override {
    ASSERT_TRUE(DirectoryManager::addKey("$DECAL_DATA", m_dir.str()));
    auto decal = [](int i) {
      return R"({"uuid": ")" + decalUuid(i).toString() + R"(", "region": [0, 1, 0, 1], "material": "Dif"})";
    };
    write("marks.json",
          R"({"decalList": {"a": )" + decal(1) + R"(, "b": )" + decal(2) + R"(, "c": )" + decal(3) + "}}");
    write("signs.json", R"({"decalList": {"x": )" + decal(4) + "}}");
    write("list.json", R"({"decalSetList": [{"set": "$DECAL_DATA/marks.json", "category": "Marks"},
        {"set": "$DECAL_DATA/signs.json", "category": "Signs"}]})");
    m_decals.loadDecalSets("$DECAL_DATA/list.json");
    ASSERT_EQ(m_decals.m_uDecalsSize, 4u) << m_log.all();
    m_kind.setDecalManager(&m_decals);
  }
  void TearDown() override { DirectoryManager::removeKey("$DECAL_DATA"); }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // when the next call reads it.
  void write(const std::string& sName, const std::string& sText) {
    std::ofstream((m_dir / sName).string(), std::ios::binary) << sText;
  }
  // Sets the id by hand because these tests call the kind's create themselves; DecalTileTest goes
  // through createEntity and leaves it unset. The scale is 2 on each axis.
  static EntityCreateArgs decalArgs(uint32_t uId, uint32_t uDecal, const Vec3& vAt = Vec3(0.0f),
                                    uint32_t uColour = 0xFFFFFFFFu, uint32_t uLayer = 0,
                                    const plotsmith::TagSet& tags = {}) {
    EntityCreateArgs args =
        EntityCreateArgs::makeDecal(Transform(vAt, kIdentity, Vec3(2.0f)), uColour, uDecal, uLayer, tags);
    args.id = uId;
    return args;
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  LogCapture m_log;
  // Declared before m_kind, which is given its address, so it is destroyed after it. The cores of
  // the derived fixture go earlier still.
  DecalManager m_decals;
  DecalEntityType m_kind;
};

TEST_F(DecalKindTest, AFlatIdNamesASetAndADecalInIt) {
  struct Case {
    uint32_t uDecal;
    uint32_t uSet;
    uint32_t uIndex;
    const char* szName;
  };
  // Id 3 is past the three decals of Marks, so it becomes set 1, index 3 - 3 = 0. Ids 4 and 900
  // are past the whole table of four: they stay in set 0 with the id itself as index, which is why
  // they still convert back unchanged, under the plain name "Decal".
  const Case cases[] = {
      {0, 0, 0, "a"}, {2, 0, 2, "c"}, {3, 1, 0, "x"}, {4, 0, 4, "Decal"}, {900, 0, 900, "Decal"}};
  // Each case needs its own entity id, since a create under an id already taken keeps the earlier
  // decal.
  uint32_t uId = 1;
  for (const Case& c : cases) {
    EntityCreateArgs args = decalArgs(uId, c.uDecal);
    ASSERT_TRUE(m_kind.create(args, {}));
    const plotsmith::DecalInstance* pDecal = m_kind.getDecal(uId);
    ASSERT_NE(pDecal, nullptr);
    EXPECT_EQ(pDecal->uSetIndex, c.uSet) << c.uDecal;
    EXPECT_EQ(pDecal->uDecalIndex, c.uIndex) << c.uDecal;
    EXPECT_EQ(m_kind.getName(uId), c.szName) << c.uDecal;
    EXPECT_EQ(m_kind.decalIdOf(*pDecal), c.uDecal) << "and back";
    ++uId;
  }
  // No decal 77 was made. Each of the three lookups below asserts once on its null pDecal and
  // still returns a fallback, hence the count of 3.
  AssertCapture asserts;
  EXPECT_EQ(m_kind.getName(77), "<Null Decal>");
  EXPECT_EQ(m_kind.getPivotWorldTransform(77), Transform());
  EntityCreateArgs none;
  EXPECT_FALSE(m_kind.makeCreateArgs(77, none));
  EXPECT_EQ(asserts.exactCount("pDecal"), 3u);
}

TEST_F(DecalKindTest, ItsArgumentsDescribeItAsItIsNow) {
  EntityCreateArgs args = decalArgs(5, 3, Vec3(1.0f, 2.0f, 3.0f), 0x80FF4020u, 17, {"road"});
  ASSERT_TRUE(m_kind.create(args, {}));
  // Differs from the creation transform in position, rotation and scale, so the checks can tell
  // the current transform from the one the decal was made with.
  const Transform moved(Vec3(-1.0f, 0.0f, 4.0f), glm::angleAxis(0.3f, Vec3(0.0f, 0.0f, 1.0f)), Vec3(3.0f));
  m_kind.setTransform(5, moved);
  EXPECT_EQ(m_kind.getPivotWorldTransform(5), moved);
  EXPECT_EQ(m_kind.getCreatePivotTransform(5).getPosition(), Vec3(1.0f, 2.0f, 3.0f))
      << "framed where it was made";
  const plotsmith::DecalInstance& decal = *m_kind.getDecal(5);
  // 0x80FF4020 from the lowest byte up is 0x20, 0x40, 0xFF, 0x80: red 32, green 64, blue 255,
  // alpha 128, each divided by 255. Packing the floats again must give the same number, as the
  // payload check below expects.
  EXPECT_FLOAT_EQ(decal.arrColour[0], 32.0f / 255.0f) << "red in the lowest byte";
  EXPECT_FLOAT_EQ(decal.arrColour[3], 128.0f / 255.0f);
  EntityCreateArgs made;
  ASSERT_TRUE(m_kind.makeCreateArgs(5, made));
  const auto* pPayload = made.payloadAs<EntityCreateArgs::Decal>();
  ASSERT_NE(pPayload, nullptr);
  EXPECT_EQ(pPayload->color, 0x80FF4020u);
  EXPECT_EQ(pPayload->decalIndex, 3u);
  EXPECT_EQ(pPayload->layer, 17u);
  EXPECT_EQ(pPayload->tags, plotsmith::TagSet{"road"});
  EXPECT_EQ(made.transform, moved);
  // A second decal under the same id leaves the first as it is.
  EntityCreateArgs again = decalArgs(5, 0);
  EXPECT_TRUE(m_kind.create(again, {}));
  // Decal 0 would have given set 0; set 1 is still that of decal 3. The repeated create
  // nevertheless returns true.
  EXPECT_EQ(m_kind.getDecal(5)->uSetIndex, 1u);
  Aabb box;
  // The box is a unit cube about the origin although the decal was moved and scaled by 3, so the
  // bounds are in the decal's own space.
  ASSERT_TRUE(m_kind.getBounds(5, box));
  EXPECT_EQ(box.m_min, Vec3(-0.5f));
  EXPECT_EQ(box.m_max, Vec3(0.5f));
}

TEST_F(DecalKindTest, EachFrameHandsTheDecalsToTheManagerAsFarAsItHasRoom) {
  for (uint32_t u = 1; u <= DecalManager::kMaxSubmitted + 6; ++u) {
    // The x position equals the entity id, which lets the loop below recognise decal 1, the one
    // with the id past the table, among the submitted ones.
    EntityCreateArgs args = decalArgs(u, u == 1 ? 900 : 1, Vec3(float(u), 0.0f, 0.0f), 0xFF0000FFu, 3);
    ASSERT_TRUE(m_kind.create(args, {}));
  }
  EXPECT_EQ(m_kind.submitDecals(), DecalManager::kMaxSubmitted);
  EXPECT_EQ(m_decals.m_uCPUDecalCount, DecalManager::kMaxSubmitted);
  // Stays false when decal 1 was not submitted at all, so the check after the loop covers that as
  // well. Id 900 is expected as 4 - 1 = 3.
  bool bPastTheTable = false;
  for (uint32_t u = 0; u < m_decals.m_uCPUDecalCount; ++u) {
    const CPUDecal& drawn = m_decals.m_arrCPUDecals[u];
    EXPECT_LT(drawn.uDecalId, m_decals.m_uDecalsSize);
    EXPECT_EQ(drawn.uOrder, 3u);
    if (drawn.transform.getPosition().x == 1.0f) bPastTheTable = drawn.uDecalId == m_decals.m_uDecalsSize - 1;
  }
  EXPECT_TRUE(bPastTheTable) << "a decal past the table draws as its last decal";
  // The manager is full at this point, so the full count returned next shows that endFrame made
  // room again.
  m_decals.endFrame();
  EXPECT_EQ(m_kind.submitDecals(), DecalManager::kMaxSubmitted) << "the next frame hands them afresh";
}

// The editor core with the decal kind reading the test decal sets.
class DecalTileTest : public DecalKindTest {
protected:
  // The base SetUp runs first so that m_decals is loaded when the cores' decal kinds receive it.
  void SetUp() override {
    DecalKindTest::SetUp();
    for (plotsmith::Plotsmith* pCore : {&m_core, &m_reader}) {
      pCore->m_pEntities->getEntityType<DecalEntityType>()->setDecalManager(&m_decals);
      pCore->newTile(2, 2);
    }
    // The prefab files written are found through the library the first core started.
    if (DataLibrary* pLibrary = m_core.getDataLibrary()) {
      try {
        pLibrary->finishLoad();
      } catch (const std::exception&) {
        // No data roots are keyed here: the library starts empty.
      }
    }
  }
  // Reads the decals back as creation arguments, sorted by x so that two cores can be compared
  // index by index whatever order their entities are in. Decals sharing an x would have no fixed
  // order, so tests should place them at different ones.
  static std::vector<EntityCreateArgs> decalsOf(const plotsmith::Plotsmith& core) {
    std::vector<EntityCreateArgs> vec;
    for (const plotsmith::Entity& entity : core.m_pEntities->getEntities())
      if (entity.type->getTypeId() == plotsmith::EntityTypeId_Decal) {
        EntityCreateArgs args;
        EXPECT_TRUE(entity.type->makeCreateArgs(entity.id, args));
        vec.push_back(args);
      }
    std::sort(vec.begin(), vec.end(), [](const EntityCreateArgs& a, const EntityCreateArgs& b) {
      return a.transform.getPosition().x < b.transform.getPosition().x;
    });
    return vec;
  }

  // Declared before the cores because both take it in their initialisers.
  EditorCamera m_camera;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  plotsmith::Plotsmith m_reader{m_camera, false, 0, nullptr};
};

TEST_F(DecalTileTest, ATileKeepsItsDecalsAndLeavesItsGridAndCharacterOut) {
  // Decals in cells 0 and 1; one on cell 1's lower edge (x = 64) belongs to cell 1 only.
  struct Placed {
    Vec3 vAt;
    uint32_t uDecal;
    uint32_t uColour;
    uint32_t uLayer;
    plotsmith::TagSet tags;
  };
  // A cell is 64 units wide, so x = 10 is in cell 0, while 64 and 100 are in cell 1 at 0 and 36.
  // The flat ids 3, 1 and 2 should be saved as decalUuid 4, 2 and 3.
  const Placed placed[] = {{Vec3(10.0f, 5.0f, 1.0f), 3, 0xFF2080C0u, 4, {"sign"}},
                           {Vec3(64.0f, 5.0f, 0.5f), 1, 0x40FFFFFFu, 0, {}},
                           {Vec3(100.0f, 30.0f, 2.0f), 2, 0xFF000000u, 1024, {"a", "b"}}};
  for (const Placed& p : placed) {
    EntityCreateArgs args = EntityCreateArgs::makeDecal(Transform(p.vAt, kIdentity, Vec3(2.0f, 2.0f, 1.0f)),
                                                        p.uColour, p.uDecal, p.uLayer, p.tags);
    ASSERT_TRUE(m_core.m_pEntities->createEntity(args).exists());
  }
  // The grid and the character are made and checked to exist before saving; otherwise their
  // absence from the reopened tile would prove nothing.
  m_core.toggleGridEntity();
  ASSERT_TRUE(m_core.getGridEntity().exists());
  EntityCreateArgs character;
  character.eTypeId = plotsmith::EntityTypeId_Character;
  character.transform = Transform(Vec3(20.0f, 20.0f, 0.0f), kIdentity, Vec3(1.0f));
  m_core.getTile().m_characterEntity = m_core.m_pEntities->createEntity(character);
  ASSERT_TRUE(m_core.getTile().m_characterEntity.exists());
  m_core.getTile().m_uuid = kTile;
  ASSERT_TRUE(m_core.saveOpenTile("decals.tile", "$DECAL_DATA")) << m_log.all();

  // The lookup returns the saved path for whatever uuid it is asked, so the reader needs no tile
  // list.
  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$DECAL_DATA/decals.tile"); });
  const std::vector<terrain::TerrainDecal>& vecCell0 = game.getDecals({kTile, {0, 0}});
  const std::vector<terrain::TerrainDecal>& vecCell1 = game.getDecals({kTile, {1, 0}});
  ASSERT_EQ(vecCell0.size(), 1u);
  ASSERT_EQ(vecCell1.size(), 2u) << "the decal on the cells' edge is in the upper cell only";
  EXPECT_EQ(vecCell0[0].decalId, decalUuid(4)) << "decal 3 is the Signs set's x";
  EXPECT_EQ(vecCell0[0].color, 0xFF2080C0u);
  EXPECT_EQ(vecCell0[0].layer, 4);
  EXPECT_NEAR(vecCell0[0].pos.x, 10.0f, 1e-4f);
  EXPECT_EQ(vecCell0[0].scale, Vec3(2.0f, 2.0f, 1.0f));
  EXPECT_EQ(vecCell1[0].decalId, decalUuid(2));
  EXPECT_NEAR(vecCell1[0].pos.x, 0.0f, 1e-4f) << "positions are the cell's own";
  EXPECT_EQ(vecCell1[1].decalId, decalUuid(3));
  EXPECT_EQ(vecCell1[1].layer, 1024);

  ASSERT_TRUE(m_reader.openTile("$DECAL_DATA/decals.tile")) << m_log.all();
  const std::vector<EntityCreateArgs> vecWritten = decalsOf(m_core), vecRead = decalsOf(m_reader);
  ASSERT_EQ(vecRead.size(), vecWritten.size());
  for (size_t u = 0; u < vecRead.size(); ++u) {
    const auto* pWritten = vecWritten[u].payloadAs<EntityCreateArgs::Decal>();
    const auto* pRead = vecRead[u].payloadAs<EntityCreateArgs::Decal>();
    EXPECT_EQ(pRead->decalIndex, pWritten->decalIndex) << u;
    EXPECT_EQ(pRead->color, pWritten->color) << u;
    EXPECT_EQ(pRead->layer, pWritten->layer) << u;
    EXPECT_EQ(pRead->tags, pWritten->tags) << u;
    // Compared with a tolerance because the file keeps positions relative to a cell and opening
    // adds the cell's offset back.
    EXPECT_NEAR(glm::distance(vecRead[u].transform.getPosition(), vecWritten[u].transform.getPosition()),
                0.0f, 1e-4f)
        << u;
  }
  for (const plotsmith::Entity& entity : m_reader.m_pEntities->getEntities()) {
    EXPECT_NE(entity.type->getTypeId(), plotsmith::EntityTypeId_Grid);
    EXPECT_NE(entity.type->getTypeId(), plotsmith::EntityTypeId_Character);
  }
  EXPECT_FALSE(m_reader.getGridEntity().exists());

  // A picture the decal sets no longer have opens as decal 0, said in the log.
  DecalManager fewer;
  // With Signs alone, x moves from flat id 3 to 0. The decal holding x is therefore found at index
  // 0, while the two from Marks fall back to it, so all three are expected to read 0.
  write("fewer.json", R"({"decalSetList": [{"set": "$DECAL_DATA/signs.json", "category": "Signs"}]})");
  fewer.loadDecalSets("$DECAL_DATA/fewer.json");
  // The manager is swapped before the tile is opened again, as the uuids are resolved during
  // opening.
  m_reader.m_pEntities->getEntityType<DecalEntityType>()->setDecalManager(&fewer);
  LogCapture log;
  ASSERT_TRUE(m_reader.openTile("$DECAL_DATA/decals.tile"));
  EXPECT_TRUE(log.contains("No decal found for hash {" + decalUuid(2).toString() +
                           "} defaulting to decal at index 0"))
      << log.all();
  // Counted so that an empty result cannot pass: decals with unknown pictures must be kept, not
  // dropped.
  size_t uDecals = 0;
  for (const EntityCreateArgs& args : decalsOf(m_reader)) {
    ++uDecals;
    EXPECT_EQ(args.payloadAs<EntityCreateArgs::Decal>()->decalIndex, 0u);
  }
  EXPECT_EQ(uDecals, 3u);
}

TEST_F(DecalTileTest, APrefabKeepsItsDecalsByTheirPictures) {
  EntityCreateArgs args = EntityCreateArgs::makeDecal(
      Transform(Vec3(1.0f, 2.0f, 0.0f), kIdentity, Vec3(1.0f)), 0xFF00FF00u, 2, 9, {"p"});
  const plotsmith::Entity decal = m_core.m_pEntities->createEntity(args);
  ASSERT_TRUE(decal.exists());
  ASSERT_TRUE(m_core.m_pEntities->exportPrefab("$DECAL_DATA/d.prefab", {decal}));
  // The second core reads the file the first one exported. The result is a set of creation
  // arguments with the decal as a child, so its payload is checked without placing the prefab.
  const EntityCreateArgs prefab =
      m_reader.m_pEntities->loadPrefabContents("$DECAL_DATA/d.prefab", Transform(), {}, 0, {});
  const auto* pPrefab = prefab.payloadAs<EntityCreateArgs::Prefab>();
  ASSERT_NE(pPrefab, nullptr) << m_log.all();
  ASSERT_EQ(pPrefab->children.size(), 1u);
  const auto* pDecal = pPrefab->children[0].payloadAs<EntityCreateArgs::Decal>();
  ASSERT_NE(pDecal, nullptr);
  // Flat id 2 is c of the Marks set; both cores share one manager, so the same index must come
  // back.
  EXPECT_EQ(pDecal->decalIndex, 2u);
  EXPECT_EQ(pDecal->color, 0xFF00FF00u);
  EXPECT_EQ(pDecal->layer, 9u);
  EXPECT_EQ(pDecal->tags, plotsmith::TagSet{"p"});
}

} // namespace

} // namespace decal_entity_type_test
