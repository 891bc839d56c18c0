#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/Assert.h"
#include "core/dd/DynamicData.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plotsmith::Entity;
using plotsmith::EntityKind;
using plotsmith::OutlinerWindow;

class TestType : public plotsmith::EntityTypeI {
public:
  TestType(uint32_t uKind, std::string sKindName) : m_uKind(uKind), m_sKindName(std::move(sKindName)) {}
  uint32_t getTypeId() const override { return m_uKind; }
  std::string getKindName() const override { return m_sKindName; }

private:
  uint32_t m_uKind;
  std::string m_sKindName;
};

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
  TestType m_asset{uint32_t(EntityKind::Asset), "Rock01"};
  TestType m_grid{uint32_t(EntityKind::Grid), "grid"};
  TestType m_character{uint32_t(EntityKind::Character), "bob"};
};

TEST_F(OutlinerTest, AppendsPerKindArraysInFirstSeenOrderAndMapsRowsBack) {
  const uint64_t uFirst = OutlinerWindow::addEntityEntry(Entity(m_asset, "rock a"), m_data);
  ASSERT_NE(array("assets"), nullptr);
  EXPECT_EQ(array("assets")->size(), 1u);
  EXPECT_EQ(uFirst, array("assets")->childPathHash(0));

  const uint64_t uGrid = OutlinerWindow::addEntityEntry(Entity(m_grid, "grid 1"), m_data);
  const uint64_t uSecond = OutlinerWindow::addEntityEntry(Entity(m_asset, "rock b"), m_data);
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
  EXPECT_EQ(row.getObject()->find(key("name")).asString(""), "rock b");
  EXPECT_EQ(row.getObject()->find(key("kind")).asString(""), "Rock01");
  EXPECT_TRUE(m_asserts.empty());
}

TEST_F(OutlinerTest, RowsNameThePlacedThingOnlyForKindsThatPlaceOne) {
  DynamicData::Value asset = OutlinerWindow::makeEntityEntry(Entity(m_asset, "a"));
  DynamicData::Value character = OutlinerWindow::makeEntityEntry(Entity(m_character, "c"));
  EXPECT_EQ(asset.getObject()->size(), 2u);
  EXPECT_EQ(character.getObject()->size(), 1u);
}

TEST_F(OutlinerTest, NothingIsAppendedToDataOfTheWrongShape) {
  DynamicData::Value notObject = DynamicData::Value::makeArray();
  EXPECT_EQ(OutlinerWindow::addEntityEntry(Entity(m_asset, "a"), notObject), OutlinerWindow::kNoEntry);
  EXPECT_EQ(notObject.getArray()->size(), 0u);

  m_data.getObject()->set(key("assets"), DynamicData::Value::fromString("not a list"));
  EXPECT_EQ(OutlinerWindow::addEntityEntry(Entity(m_asset, "a"), m_data), OutlinerWindow::kNoEntry);
  EXPECT_EQ(m_data.getObject()->find(key("assets")).asString(""), "not a list");
}

TEST_F(OutlinerTest, UnknownKindReportsAndUsesTheErrorName) {
  TestType unknown(42, "?");
  EXPECT_EQ(OutlinerWindow::getKindArrayName(Entity(unknown, "x")), "Error");
  ASSERT_EQ(m_asserts.texts().size(), 1u);
  EXPECT_EQ(m_asserts.texts()[0], "Invalid type");
  EXPECT_TRUE(OutlinerWindow::makeEntityEntry(Entity(unknown, "x")).isNull());
}

} // namespace
