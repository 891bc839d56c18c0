// The table of replicated object kinds: a row for every type the object receiver accepts, each row
// making objects of its own type, and every type outside the table refused as unimplemented with
// nothing read.
#include "core/io/BitStream.h"
#include "network/NetObj.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUtil.h"
#include "network/objects/NetObjTypes.h"
#include "savedb/SaveTables.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace net_obj_kind_table_tests {

namespace {

TEST(NetObjKindTable, HasOneRowPerAcceptedType) {
  const auto& arrKinds = NetObjUtil::netObjKinds();
  ASSERT_EQ(arrKinds.size(), size_t(NetObjType::Count));
  for (uint32_t uType = 0; uType < NetObjType::Count; ++uType) {
    SCOPED_TRACE(uType);
    EXPECT_EQ(arrKinds[uType].uType, uType);
    const NetObjKind* pKind = NetObjUtil::findNetObjKind(uint8_t(uType));
    EXPECT_NE(pKind, nullptr);
  }
}

// The save columns come from the rows (this suite registers them at start-up, as the program
// does): each kind with a table hands over its key bits and its table; the others hand over none.
TEST(NetObjKindTable, SaveColumnsAreRegisteredFromTheRows) {
  struct Case {
    uint8_t uType;
    uint32_t uKeyBits;
    const char* szDelete; // null: no table
  } cases[] = {
      {NetObjType::RigidBody, 144, "DELETE FROM RigidBody WHERE id=?"},
      {NetObjType::ChildShape, 32, "DELETE FROM ChildShape WHERE id=?"},
      {NetObjType::Joint, 64, "DELETE FROM Joint WHERE id=?"},
      {NetObjType::Controller, 40, "DELETE FROM Controller WHERE id=?"},
      {NetObjType::Container, 0, "DELETE FROM Container WHERE id=?"},
      {NetObjType::Harvestable, 88, "DELETE FROM Harvestable WHERE id=?"},
      {NetObjType::Character, 0, nullptr},
      {NetObjType::Lift, 0, nullptr},
      {NetObjType::Tool, 0, "DELETE FROM Tool WHERE id=?"},
      {NetObjType::Portal, 176, "DELETE FROM Portal WHERE id=?"},
      {NetObjType::PathNode, 88, "DELETE FROM PathNode WHERE id=?"},
      {NetObjType::Unit, 88, "DELETE FROM Unit WHERE id=?"},
      {NetObjType::VoxelTerrainCell, 80, "DELETE FROM VoxelTerrain WHERE id=?"},
      {NetObjType::ScriptableObject, 0, "DELETE FROM ScriptableObject WHERE id=?"},
      {NetObjType::ShapeGroup, 32, "DELETE FROM ShapeGroup WHERE id=?"},
  };
  ASSERT_EQ(std::size(cases), size_t(NetObjType::Count));
  for (const Case& c : cases) {
    SCOPED_TRACE(netObjTypeName(c.uType));
    EXPECT_EQ(NetObjUtil::databaseKeyBits(c.uType), c.uKeyBits);
    const SaveTable& table = getSaveTable(c.uType);
    EXPECT_EQ(table.fnStore != nullptr, c.szDelete != nullptr);
    if (c.szDelete)
      EXPECT_STREQ(table.szDelete, c.szDelete);
    else
      EXPECT_EQ(table.szDelete, nullptr);
    // Only a body deletes a second row, its bounds.
    EXPECT_EQ(table.szDeleteAlso != nullptr, c.uType == NetObjType::RigidBody);
  }
  EXPECT_EQ(NetObjUtil::databaseKeyBits(NetObjType::Count), 0u);
  EXPECT_EQ(getSaveTable(NetObjType::Count).fnStore, nullptr);
}

TEST(NetObjKindTable, EachRowMakesObjectsOfItsOwnType) {
  // A subtype each allocator knows; the others ignore it.
  struct Case {
    uint8_t uType, uSubType;
  } cases[] = {{NetObjType::RigidBody, 2}, {NetObjType::Joint, 3}, {NetObjType::Controller, 27}};
  for (uint32_t uType = 0; uType < NetObjType::Count; ++uType) {
    const NetObjKind* pKind = NetObjUtil::findNetObjKind(uint8_t(uType));
    if (!pKind) continue;
    SCOPED_TRACE(netObjTypeName(uint8_t(uType)));
    uint8_t uSubType = 0;
    for (const Case& c : cases)
      if (c.uType == uType) uSubType = c.uSubType;
    std::shared_ptr<NetObj> pObj = pKind->allocate(uSubType, 7);
    ASSERT_NE(pObj, nullptr);
    EXPECT_EQ(pObj->getType(), uType);
    EXPECT_EQ(pObj->getId(), 7u);
  }
}

TEST(NetObjKindTable, TypesWithoutARowAreRefusedByEveryRecordReadingNothing) {
  LogCapture console{LogCapture::Asserts::Apart};
  NetObjTypeHandler handler;
  for (uint32_t uType : {uint32_t(NetObjType::Count), 31u, 255u}) {
    SCOPED_TRACE(uType);
    EXPECT_EQ(NetObjUtil::findNetObjKind(uint8_t(uType)), nullptr);
    EXPECT_EQ(NetObjUtil::findNetObj(uint8_t(uType), 1), nullptr);
    BitStream bs;
    bs.Write(uint32_t(0xDEADBEEF));
    console.clear();
    EXPECT_FALSE(handler.createNetObj(uint8_t(uType), 0, 1, bs));
    EXPECT_FALSE(handler.applyPreUpdate(uint8_t(uType), 1));
    EXPECT_FALSE(handler.readNetObjUpdate(uint8_t(uType), 1, bs));
    EXPECT_FALSE(handler.removeNetObj(uint8_t(uType), 1, bs));
    EXPECT_FALSE(handler.readNetObjActiveBit(uint8_t(uType), 1, bs));
    EXPECT_FALSE(handler.readNetObjTickData(uint8_t(uType), 1, 5, bs));
    EXPECT_EQ(bs.GetReadOffset(), 0u);
    EXPECT_TRUE(console.asserted("Unimplemented!"));
  }
}

} // namespace

} // namespace net_obj_kind_table_tests
