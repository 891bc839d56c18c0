// The table of replicated object kinds: a row for every type the object receiver accepts, each row
// making objects of its own type, and every type outside the table refused as unimplemented with
// nothing read.
#include "NetTestUtil.h"
#include "core/io/BitStream.h"
#include "network/NetObj.h"
#include "network/NetObjReceiver.h"
#include "network/objects/NetObjTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NetObjKindTable, HasOneRowPerAcceptedTypeNamedAsTheReceiverNamesIt) {
  const auto& arrKinds = NetObjUtil::netObjKinds();
  ASSERT_EQ(arrKinds.size(), size_t(NetObjType::Count));
  for (uint32_t uType = 0; uType < NetObjType::Count; ++uType) {
    SCOPED_TRACE(uType);
    EXPECT_EQ(arrKinds[uType].uType, uType);
    EXPECT_EQ(std::string(arrKinds[uType].pName), netObjTypeName(uint8_t(uType)));
    const NetObjKind* pKind = NetObjUtil::findNetObjKind(uint8_t(uType));
    // Voxel chunks are accepted on the wire but not replicated as objects.
    EXPECT_EQ(pKind == nullptr, uType == NetObjType::VoxelTerrainCell);
  }
}

TEST(NetObjKindTable, EachRowMakesObjectsOfItsOwnType) {
  // A subtype each allocator knows; the others ignore it.
  struct Case {
    uint8_t uType, uSubType;
  } cases[] = {{NetObjType::RigidBody, 2}, {NetObjType::Joint, 3}, {NetObjType::Controller, 27}};
  for (uint32_t uType = 0; uType < NetObjType::Count; ++uType) {
    const NetObjKind* pKind = NetObjUtil::findNetObjKind(uint8_t(uType));
    if (!pKind) continue;
    SCOPED_TRACE(pKind->pName);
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
  CapturingConsole console;
  NetObjTypeHandler handler;
  for (uint32_t uType : {uint32_t(NetObjType::VoxelTerrainCell), uint32_t(NetObjType::Count), 31u, 255u}) {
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
