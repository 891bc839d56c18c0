/*
 * Checks how the outliner turns entities into rows of a DynamicData tree and how a row is found
 * again. addEntityEntry() picks a list by the entity's kind, appends a row and returns the row's
 * path hash, which findByPath() later resolves. The fixture supplies an empty root with its hashes
 * assigned, test kinds in place of the editor's own, and a capture for reported asserts. The last
 * test stands apart: it loads the shipped templates and compares the rows' template hashes with
 * what the "Tile" template describes, for which it swaps the global data manager.
 */
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/SelectorEntityType.h"
#include "core/Assert.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataHelpers.h"
#include "core/dd/DynamicDataManager.h"
#include "support/AssertCapture.h"
#include "support/ShippedData.h"
#include "support/TestEntityKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outliner_window_test {

namespace {

using plotsmith::Entity;
using plotsmith::OutlinerWindow;

// The root starts as an empty object for each test, so the lists and their order come only from
// the entities that the test adds.
class OutlinerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_data = DynamicData::Value::makeObject(false);
    // Row hashes are built up along the path from the root, so the root needs its own before
    // anything is appended.
    m_data.assignHashes(DynamicData::rootHash(), 0);
  }

  // Members are stored under the hash of their name, so a look-up by text goes through here first.
  static uint64_t key(const char* szName) { return DynamicData::nameHash(szName); }
  DynamicData::Array* array(const char* szName) { return m_data.getObject()->find(key(szName)).getArray(); }

  // Collects the texts of reported asserts, so a test can check for one it expects or that there
  // were none.
  AssertCapture m_asserts;
  DynamicData::Value m_data;
  TestEntityKind m_asset{plotsmith::EntityTypeId_Asset};
  TestEntityKind m_grid{plotsmith::EntityTypeId_Grid};
  TestEntityKind m_character{plotsmith::EntityTypeId_Character};
};

// The grid is added between two assets, so the second asset has to go back to the list already
// there: index 1 of "assets", with the root still holding two lists in the order their kinds first
// came.
TEST_F(OutlinerTest, AppendsPerKindArraysInFirstSeenOrderAndMapsRowsBack) {
  const uint64_t uFirst = OutlinerWindow::addEntityEntry(Entity{1, &m_asset}, m_data);
  ASSERT_NE(array("assets"), nullptr);
  EXPECT_EQ(array("assets")->size(), 1u);
  // The returned value is the row's path hash, built from the list's path and the index, not a
  // position in the list.
  EXPECT_EQ(uFirst, array("assets")->childPathHash(0));

  const uint64_t uGrid = OutlinerWindow::addEntityEntry(Entity{2, &m_grid}, m_data);
  const uint64_t uSecond = OutlinerWindow::addEntityEntry(Entity{3, &m_asset}, m_data);
  EXPECT_EQ(uSecond, array("assets")->childPathHash(1));
  EXPECT_NE(uSecond, uFirst);
  EXPECT_EQ(uGrid, array("grids")->childPathHash(0));

  const DynamicData::Object* pRoot = m_data.getObject();
  ASSERT_EQ(pRoot->size(), 2u);
  EXPECT_EQ(pRoot->keyAt(0), key("assets"));
  EXPECT_EQ(pRoot->keyAt(1), key("grids"));

  // The view finds the entity's row from the hash the outliner keeps.
  const DynamicData::Value& row = m_data.findByPath(uSecond);
  ASSERT_NE(row.getObject(), nullptr);
  EXPECT_EQ(row.getObject()->find(key("name")).asString(""), "entity 3");
  // The header's picture: the kind's editor icon for the entity.
  EXPECT_EQ(row.getObject()->find(key("icon")).asString(""),
            plotsmith::Gizmo::getGizmoPath(int32_t(m_asset.getGizmo(3))));
  EXPECT_FALSE(row.getObject()->find(key("icon")).asString("").empty());
  EXPECT_TRUE(m_asserts.empty());
}

// Only the number of members is compared, on rows made without a tree to append them to: two for
// an asset, one for a character.
TEST_F(OutlinerTest, RowsNameThePlacedThingOnlyForKindsThatPlaceOne) {
  DynamicData::Value asset = OutlinerWindow::makeEntityEntry(Entity{1, &m_asset});
  DynamicData::Value character = OutlinerWindow::makeEntityEntry(Entity{2, &m_character});
  EXPECT_EQ(asset.getObject()->size(), 2u);
  EXPECT_EQ(character.getObject()->size(), 1u);
}

// Two wrong shapes are tried: a root that is a list instead of an object, and a proper root whose
// "assets" member is a text. Both give kNoEntry and leave the data as it was.
TEST_F(OutlinerTest, NothingIsAppendedToDataOfTheWrongShape) {
  DynamicData::Value notObject = DynamicData::Value::makeArray();
  EXPECT_EQ(OutlinerWindow::addEntityEntry(Entity{1, &m_asset}, notObject), OutlinerWindow::kNoEntry);
  EXPECT_EQ(notObject.getArray()->size(), 0u);

  m_data.getObject()->set(key("assets"), DynamicData::Value::fromString("not a list"));
  EXPECT_EQ(OutlinerWindow::addEntityEntry(Entity{1, &m_asset}, m_data), OutlinerWindow::kNoEntry);
  // The text has to survive: a member of the wrong type is not replaced by a new list.
  EXPECT_EQ(m_data.getObject()->find(key("assets")).asString(""), "not a list");
}

TEST_F(OutlinerTest, UnknownKindReportsAndUsesTheErrorName) {
  // 42 stands for a kind number that the outliner has no list for.
  TestEntityKind unknown(42);
  EXPECT_EQ(OutlinerWindow::getKindArrayName(Entity{1, &unknown}), "Error");
  // Counted right after the first call, so asserts that the two calls below may report do not
  // enter into it.
  ASSERT_EQ(m_asserts.texts().size(), 1u);
  EXPECT_EQ(m_asserts.texts()[0], "Invalid type");
  EXPECT_TRUE(OutlinerWindow::makeEntityEntry(Entity{1, &unknown}).isNull());
  // An entity without a kind gives a null value as well, so callers can test isNull() for both
  // cases.
  EXPECT_TRUE(OutlinerWindow::makeEntityEntry(Entity()).isNull());
}

// The shipped "Tile" template describes every row the outliner makes: each row object is a
// collapsed header showing its "icon" member, and each list of rows is labelled by the rows' names,
// the selectors' groups and the voxel meshes' layers included.
TEST(OutlinerTemplate, TheShippedTileTemplateDescribesEveryRow) {
  // Has to exist before the data roots are added, and is declared before the manager so that it
  // outlives it.
  DirectoryManager directories;
  // The templates come from the shipped data, so without them the test is skipped and not failed.
  if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  DynamicDataManager manager("$GAME_DATA/Templates/template_list.json");
  // Code that reads the global finds the shipped templates while the rows are made; the earlier
  // pointer is kept so that it can be put back at the end.
  DynamicDataManager* pPrevious = g_rigworkDynamicDataManager;
  g_rigworkDynamicDataManager = &manager;
  const DynamicDataTemplateRecord* pTemplate = manager.findTemplate(OutlinerWindow::kTemplateName);
  ASSERT_NE(pTemplate, nullptr);

  // A voxel mesh kind without instances of its own: its rows go to "Layer 0".
  struct LayerlessKind : TestEntityKind {
    LayerlessKind() : TestEntityKind(plotsmith::EntityTypeId_VoxelMesh) {}
    void* findInstance(uint32_t) const override { return nullptr; }
  } voxelMeshes;
  plotsmith::SelectorEntityType selectors;
  // A selector's list depends on its group text, which is read from the kind, so the selector is
  // really created there. The test kinds above need only an id.
  const auto selector = [&selectors](uint32_t uId, const char* szGroup) {
    plotsmith::EntityCreateArgs::Selector payload;
    payload.group = szGroup;
    plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(Transform(), payload);
    // The id is set by hand so that the Entity returned names the selector just created.
    args.id = uId;
    selectors.create(args, {});
    return Entity{uId, &selectors};
  };
  // The entities in vecRows keep plain pointers to these kinds. Held by unique_ptr, the kinds stay
  // at their address when the vector grows, and they live until the test ends.
  std::vector<std::unique_ptr<TestEntityKind>> vecKinds;
  std::vector<std::pair<std::string, Entity>> vecRows;
  for (const plotsmith::EntityTypeId eKind :
       {plotsmith::EntityTypeId_Asset, plotsmith::EntityTypeId_Blueprint, plotsmith::EntityTypeId_Prefab,
        plotsmith::EntityTypeId_Character, plotsmith::EntityTypeId_Grid, plotsmith::EntityTypeId_Node,
        plotsmith::EntityTypeId_Decal, plotsmith::EntityTypeId_Harvestable}) {
    vecKinds.push_back(std::make_unique<TestEntityKind>(eKind));
    vecRows.emplace_back("kind " + std::to_string(int(eKind)),
                         Entity{uint32_t(10 + eKind), vecKinds.back().get()});
  }
  vecRows.emplace_back("a selector of a group", selector(30, "Shots"));
  vecRows.emplace_back("a selector of its own", selector(31, ""));
  vecRows.emplace_back("a voxel mesh", Entity{32, &voxelMeshes});

  DynamicData::Value data = DynamicData::Value::makeObject(false);
  // Here the second hash is the root's too, where the fixture passes 0: it starts the template
  // paths, and the template is searched by those below.
  data.assignHashes(DynamicData::rootHash(), DynamicData::rootHash());
  for (const auto& [sCase, entity] : vecRows) {
    SCOPED_TRACE(sCase);
    const uint64_t uRow = OutlinerWindow::addEntityEntry(entity, data);
    ASSERT_NE(uRow, OutlinerWindow::kNoEntry);
    const DynamicData::Container* pRow = data.findByPath(uRow).getContainer();
    // findByPath() gives the row itself and findContainerOf() the list holding it; the template
    // has to describe both.
    const DynamicData::Container* pList = data.findContainerOf(uRow);
    ASSERT_NE(pRow, nullptr);
    ASSERT_NE(pList, nullptr);
    // The template path hash is used instead of the row's path hash, because a template describes
    // the rows of a list in common and not one by one.
    const DynamicTemplate::Meta* pRowMeta = pTemplate->findMeta(pRow->m_uTemplatePathHash);
    const DynamicTemplate::Meta* pListMeta = pTemplate->findMeta(pList->m_uTemplatePathHash);
    ASSERT_NE(pListMeta, nullptr);
    // A row that is an object has to name its icon member and start collapsed, and its list has to
    // take labels from "name". The selector without a group takes the other branch, as its row is
    // not an object.
    if (pRow->isObject()) {
      ASSERT_NE(pRowMeta, nullptr);
      EXPECT_EQ(pRowMeta->find(DynamicData::nameHash("iconMember")).asString(""), "icon");
      EXPECT_TRUE(DynamicDataHelpers::metaIsTrue(pRowMeta, "forceCollapsed"));
      EXPECT_EQ(pListMeta->find(DynamicData::nameHash("valueAsLabel")).asString(""), "name");
    } else {
      // A selector without group text is a list of its own, named by the selector.
      EXPECT_TRUE(pList->isMap());
      ASSERT_NE(pRowMeta, nullptr);
    }
  }
  // Put back before the local manager is destroyed, so the global does not point to an object that
  // is gone.
  g_rigworkDynamicDataManager = pPrevious;
}

} // namespace

} // namespace outliner_window_test
