#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/Gizmo.h"
#include "core/Assert.h"
#include "core/dd/DynamicData.h"
#include "support/AssertCapture.h"
#include "support/TestEntityKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plotsmith::Entity;
using plotsmith::OutlinerWindow;

class OutlinerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_data = DynamicData::Value::makeObject(false);
    m_data.assignHashes(DynamicData::rootHash(), 0);
  }

  static uint64_t key(const char* szName) { return DynamicData::nameHash(szName); }
  DynamicData::Array* array(const char* szName) { return m_data.getObject()->find(key(szName)).getArray(); }

  AssertCapture m_asserts;
  DynamicData::Value m_data;
  TestEntityKind m_asset{plotsmith::EntityTypeId_Asset};
  TestEntityKind m_grid{plotsmith::EntityTypeId_Grid};
  TestEntityKind m_character{plotsmith::EntityTypeId_Character};
};

TEST_F(OutlinerTest, AppendsPerKindArraysInFirstSeenOrderAndMapsRowsBack) {
  const uint64_t uFirst = OutlinerWindow::addEntityEntry(Entity{1, &m_asset}, m_data);
  ASSERT_NE(array("assets"), nullptr);
  EXPECT_EQ(array("assets")->size(), 1u);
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

TEST_F(OutlinerTest, RowsNameThePlacedThingOnlyForKindsThatPlaceOne) {
  DynamicData::Value asset = OutlinerWindow::makeEntityEntry(Entity{1, &m_asset});
  DynamicData::Value character = OutlinerWindow::makeEntityEntry(Entity{2, &m_character});
  EXPECT_EQ(asset.getObject()->size(), 2u);
  EXPECT_EQ(character.getObject()->size(), 1u);
}

TEST_F(OutlinerTest, NothingIsAppendedToDataOfTheWrongShape) {
  DynamicData::Value notObject = DynamicData::Value::makeArray();
  EXPECT_EQ(OutlinerWindow::addEntityEntry(Entity{1, &m_asset}, notObject), OutlinerWindow::kNoEntry);
  EXPECT_EQ(notObject.getArray()->size(), 0u);

  m_data.getObject()->set(key("assets"), DynamicData::Value::fromString("not a list"));
  EXPECT_EQ(OutlinerWindow::addEntityEntry(Entity{1, &m_asset}, m_data), OutlinerWindow::kNoEntry);
  EXPECT_EQ(m_data.getObject()->find(key("assets")).asString(""), "not a list");
}

TEST_F(OutlinerTest, UnknownKindReportsAndUsesTheErrorName) {
  TestEntityKind unknown(42);
  EXPECT_EQ(OutlinerWindow::getKindArrayName(Entity{1, &unknown}), "Error");
  ASSERT_EQ(m_asserts.texts().size(), 1u);
  EXPECT_EQ(m_asserts.texts()[0], "Invalid type");
  EXPECT_TRUE(OutlinerWindow::makeEntityEntry(Entity{1, &unknown}).isNull());
  EXPECT_TRUE(OutlinerWindow::makeEntityEntry(Entity()).isNull());
}

} // namespace
