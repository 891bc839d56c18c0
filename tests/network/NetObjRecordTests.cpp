/*
 * Checks the byte layout of stored network object records: column keys, headers, size limits and
 * loading a whole stream back. The tests give a RecordObj its columns, create bytes and state
 * bits, pass it to writeDatabaseRecord, then inspect the bytes or read them back through
 * readStoredRecordHeader or loadStoredRecords. A record is a 9-byte header (16-bit size with the
 * high byte first, type, subtype, store value, 32-bit id) followed by columns, create data and
 * state. The size includes the header, and the column width follows from the type alone, so writer
 * and reader must agree on it.
 */
#include "core/io/BitStream.h"
#include "core/math/Aabb.h"
#include "network/NetObj.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace net_obj_record_tests {

namespace {

// An object whose type, columns, create data and state the test chooses.
class RecordObj : public NetObj {
public:
  RecordObj(uint8_t uType, uint8_t uSubType, uint32_t uId)
      : NetObj(uId), m_uType(uType), m_uSubType(uSubType) {}
  uint8_t getType() const override { return m_uType; }
  uint8_t getSubType() const override { return m_uSubType; }
  // An empty m_keys writes no columns, which suits types whose column width is zero, such as
  // Container or Tool. For the others the lambda must write exactly the width expected for the
  // type, or writeDatabaseRecord refuses the record.
  void writeDatabaseKeys(BitStream& bs) const override {
    if (m_keys) m_keys(bs);
  }
  // The create bytes go out with no count in front, so whoever reads them back must know how many
  // to expect.
  void writeDatabaseData(BitStream& bs, bool bToDatabase) const override {
    EXPECT_TRUE(bToDatabase);
    for (uint8_t u : m_vecCreate)
      bs.Write(u);
  }
  // A stored record must stand alone, so the full state is requested as a create from revision 0
  // even when the record is written for an Unload. These expectations fail the running test if the
  // writer passes anything else.
  void writeNetState(BitStream& bs, bool bToDatabase, bool bIsCreate, int32_t iPrevious) const override {
    EXPECT_TRUE(bToDatabase);
    EXPECT_TRUE(bIsCreate);
    EXPECT_EQ(iPrevious, 0);
    for (uint32_t i = 0; i < m_uStateBits; ++i)
      bs.WriteBool(true);
  }
  uint8_t m_uType, m_uSubType;
  std::function<void(BitStream&)> m_keys;
  std::vector<uint8_t> m_vecCreate;
  // Counted in bits so that a test can end the state in the middle of a byte.
  uint32_t m_uStateBits = 0;
};

std::vector<uint8_t> bytesOf(const BitStream& bs) {
  return {bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed()};
}

// Cells are 64 units wide and round down: -0.5 lands in cell -1, where a cast to int would give 0
// and merge the cells on both sides of zero. Huge positions stop at -2^25 and 2^25 - 1, the int32
// range divided by 64, instead of overflowing.
TEST(NetObjRecordKeys, CellsFloorTowardNegativeInfinity) {
  struct Case {
    float fPos;
    int32_t iCell;
  } cases[] = {{-0.5f, -1},  {64.0f, 1},   {63.9f, 0},        {0.0f, 0},
               {-64.0f, -1}, {-64.5f, -2}, {1e30f, 33554431}, {-1e30f, -33554432}};
  for (const Case& c : cases)
    EXPECT_EQ(NetObjUtil::databaseCell(c.fPos), c.iCell) << c.fPos;
  // Four cells make a chunk, again rounding down. Plain integer division would put cell -1 in
  // chunk 0 and cell -5 in chunk -1.
  EXPECT_EQ(NetObjUtil::databaseChunkCell(3), 0);
  EXPECT_EQ(NetObjUtil::databaseChunkCell(4), 1);
  EXPECT_EQ(NetObjUtil::databaseChunkCell(-1), -1);
  EXPECT_EQ(NetObjUtil::databaseChunkCell(-4), -1);
  EXPECT_EQ(NetObjUtil::databaseChunkCell(-5), -2);
}

TEST(NetObjRecordKeys, PackedKeysGoLastMemberFirstEachBigEndian) {
  BitStream bs;
  // Read the initializer from its end: 0x07 is one byte, -2 becomes FF FF FF FE, then come
  // 0x03040506 and the 16-bit 0x0102, 11 bytes in total.
  writeCellKey(bs, NetObjUtil::SizedCellKey{0x0102, 0x03040506, -2, 0x07});
  EXPECT_EQ(bytesOf(bs),
            (std::vector<uint8_t>{0x07, 0xFF, 0xFF, 0xFF, 0xFE, 0x03, 0x04, 0x05, 0x06, 0x01, 0x02}));
  BitStream chunk;
  writeChunkKey(chunk, NetObjUtil::CellKey{0x0A0B, 1, 2});
  EXPECT_EQ(bytesOf(chunk), (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 1, 0x0A, 0x0B}));
  BitStream body;
  NetObjUtil::writeBodyKeys(body, 7, Aabb::fromMinMax(Vec3(1.0f, 2.0f, 3.0f), Vec3(4.0f, 5.0f, 6.0f)), false);
  // A 16-bit world and four 32-bit floats make 144 bits; the Z values 3 and 6 are not stored.
  ASSERT_EQ(body.GetNumberOfBitsUsed(), 144u);
  uint16_t uWorld = 0;
  float f[4] = {};
  ASSERT_TRUE(body.Read(uWorld) && body.Read(f[0]) && body.Read(f[1]) && body.Read(f[2]) && body.Read(f[3]));
  EXPECT_EQ(uWorld, 7);
  EXPECT_EQ(f[0], 5.0f); // maxY
  EXPECT_EQ(f[1], 2.0f); // minY
  EXPECT_EQ(f[2], 4.0f); // maxX
  EXPECT_EQ(f[3], 1.0f); // minX
}

TEST(NetObjRecordKeys, BodyBoundsChecksReportButStillWrite) {
  LogCapture console{LogCapture::Asserts::Apart};
  BitStream bs;
  // A failed check must not shorten the columns: the full 144 bits are still written, so the
  // record keeps the width its reader will skip.
  NetObjUtil::writeBodyKeys(bs, 1, NullAabb, true);
  EXPECT_TRUE(console.asserted("!SharedCore::isSurvivalMode() || aabb != Aabb::NullAabb"));
  EXPECT_EQ(bs.GetNumberOfBitsUsed(), 144u);
  // Without this, the assert from the first call would still be held and the empty check below
  // would fail.
  console.clear();
  NetObjUtil::writeBodyKeys(bs, 1, NullAabb, false);
  EXPECT_TRUE(console.asserts().empty());
  // Only X is reversed (2 > 1). Y runs from 0 to 0, and equal bounds pass.
  NetObjUtil::writeBodyKeys(bs, 1, Aabb::fromMinMax(Vec3(2.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f)), false);
  EXPECT_TRUE(console.asserted("bounds.m_fMinX <= bounds.m_fMaxX"));
  EXPECT_FALSE(console.asserted("bounds.m_fMinY <= bounds.m_fMaxY"));
}

// The golden size is 9 header bytes, the columns, then 2 create bytes and 1 state byte. A rigid
// body has 144 bits of columns, so 9 + 18 + 3 = 30.
struct TypeCase {
  uint8_t uType;
  std::function<void(BitStream&)> keys;
  uint32_t uGoldenBytes; // with two create bytes and eight state bits
};

TEST(NetObjRecord, EveryTypeRoundTripsWithItsGoldenSize) {
  const auto cell = [](BitStream& bs) { writeCellKey(bs, NetObjUtil::makeCellKey(3, -0.5f, 64.0f, 255)); };
  const TypeCase cases[] = {
      {NetObjType::RigidBody,
       [](BitStream& bs) {
         NetObjUtil::writeBodyKeys(bs, 2, Aabb::fromMinMax(Vec3(0.0f), Vec3(1.0f)), false);
       },
       30},
      {NetObjType::ChildShape, [](BitStream& bs) { bs.Write(int32_t(-1)); }, 16},
      {NetObjType::Joint,
       [](BitStream& bs) {
         bs.Write(int32_t(5));
         bs.Write(int32_t(-1));
       },
       20},
      {NetObjType::Controller,
       [](BitStream& bs) {
         bs.Write(uint32_t(9));
         bs.Write(uint8_t(1));
       },
       17},
      {NetObjType::Container, nullptr, 12},
      {NetObjType::Harvestable, cell, 23},
      {NetObjType::Character, nullptr, 12},
      {NetObjType::Lift, nullptr, 12},
      {NetObjType::Tool, nullptr, 12},
      {NetObjType::Portal,
       [&](BitStream& bs) {
         // Two cell keys of 11 bytes each: 9 + 22 + 3 = 34.
         cell(bs);
         writeCellKey(bs, NetObjUtil::SizedCellKey{0xFFFF, 0, 0, 255});
       },
       34},
      {NetObjType::PathNode, cell, 23},
      {NetObjType::Unit, cell, 23},
      {NetObjType::VoxelTerrainCell,
       [](BitStream& bs) {
         writeChunkKey(bs, NetObjUtil::CellKey{1, NetObjUtil::databaseChunkCell(-1), 0});
       },
       22},
      {NetObjType::ScriptableObject, nullptr, 12},
      {NetObjType::ShapeGroup, [](BitStream& bs) { bs.Write(uint32_t(77)); }, 16},
  };
  // The records share one stream with no separators, so a wrong size or column width in one also
  // spoils the reading of those behind it.
  BitStream all;
  for (const TypeCase& c : cases) {
    auto pObj = std::make_shared<RecordObj>(c.uType, 31, 1000u + c.uType);
    pObj->m_keys = c.keys;
    pObj->m_vecCreate = {0xAB, 0xCD};
    pObj->m_uStateBits = 8;
    ASSERT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pObj, all)) << int(c.uType);
  }
  // Read back to back as the loader does: header, columns skipped by width, then the bodies.
  all.SetReadOffset(0);
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(int(c.uType));
    NetObjUtil::StoredRecordHeader h;
    ASSERT_TRUE(NetObjUtil::readStoredRecordHeader(all, h));
    EXPECT_EQ(h.uSize, c.uGoldenBytes);
    EXPECT_EQ(h.uType, c.uType);
    EXPECT_EQ(h.uSubType, 31);
    EXPECT_EQ(h.uStoreValue, DbStore);
    EXPECT_EQ(h.uId, 1000u + c.uType);
    // The header read stops at the first column, so adding the column width lands on the create
    // bytes.
    all.SetReadOffset(all.GetReadOffset() + NetObjUtil::databaseKeyBits(h.uType));
    uint8_t a = 0, b = 0, s = 0;
    ASSERT_TRUE(all.Read(a) && all.Read(b) && all.Read(s));
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, 0xCD);
    EXPECT_EQ(s, 0xFF);
    // The size counts from the start of the record, hence the jump from uStartBit and not from the
    // current position.
    all.SetReadOffset(h.uStartBit + h.uSize * 8u);
  }
  EXPECT_EQ(all.GetNumberOfUnreadBits(), 0u);
}

TEST(NetObjRecord, StateEndingMidBytePadsWithZerosAndCountsThePadding) {
  auto pObj = std::make_shared<RecordObj>(NetObjType::Tool, 0, 4);
  pObj->m_uStateBits = 3;
  BitStream bs;
  ASSERT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Unload, pObj, bs));
  // 72 header bits and 3 state bits make 75, padded to 10 bytes. The last byte is 1110 0000, or
  // 0xE0.
  ASSERT_EQ(bs.GetNumberOfBytesUsed(), 10u);
  EXPECT_EQ(bs.GetData()[1], 10);
  EXPECT_EQ(bs.GetData()[9], 0xE0);
}

TEST(NetObjRecord, OnlyCreateUpdateAndUnloadWriteAndRefusalsLeaveTheStream) {
  LogCapture console{LogCapture::Asserts::Apart};
  auto pObj = std::make_shared<RecordObj>(NetObjType::Container, 0, 4);
  BitStream bs;
  // A byte already in the stream shows that a refusal neither removes earlier data nor leaves part
  // of a record behind it.
  bs.Write(uint8_t(0x5A));
  for (uint8_t uKind : {0, int(NetObjUpdateType_Pre), int(NetObjUpdateType_Remove), 6}) {
    EXPECT_FALSE(NetObjUtil::writeDatabaseRecord(uKind, pObj, bs)) << int(uKind);
  }
  EXPECT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Update, pObj, bs));
  EXPECT_EQ(bs.GetNumberOfBytesUsed(), 1u + 9u);

  // Columns of the wrong width would shift every later record when read back.
  auto pBody = std::make_shared<RecordObj>(NetObjType::RigidBody, 2, 8);
  // Writes 2 bytes where a rigid body needs 18.
  pBody->m_keys = [](BitStream& s) { s.Write(uint16_t(1)); };
  EXPECT_FALSE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pBody, bs));
  EXPECT_TRUE(console.contains("has 16 key bits instead of 144"));

  auto pHuge = std::make_shared<RecordObj>(NetObjType::Tool, 0, 9);
  // 65527 create bytes and the 9-byte header make 65536, one more than the 16-bit size can hold.
  // Dropping one byte gives exactly 65535, which is accepted.
  pHuge->m_vecCreate.assign(65535 - 9 + 1, 1);
  EXPECT_FALSE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pHuge, bs));
  EXPECT_TRUE(console.asserted("( endOffset - startOffset ) / 8 <= 65535"));
  pHuge->m_vecCreate.pop_back();
  EXPECT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pHuge, bs));
  EXPECT_EQ(bs.GetNumberOfBytesUsed(), 1u + 9u + 65535u);
}

TEST(NetObjRecord, TruncatedRecordsAreRefusedWithThePositionKept) {
  LogCapture console{LogCapture::Asserts::Apart};
  auto pObj = std::make_shared<RecordObj>(NetObjType::Joint, 3, 12);
  pObj->m_keys = [](BitStream& s) {
    s.Write(int32_t(1));
    s.Write(int32_t(2));
  };
  pObj->m_vecCreate = {1, 2, 3};
  BitStream full;
  ASSERT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pObj, full));
  const uint32_t uBytes = full.GetNumberOfBytesUsed();
  // The full record is 9 + 8 + 3 = 20 bytes. Cuts from 9 to 19 hold a complete header and are
  // still refused, because its size claims more than is there.
  for (uint32_t uCut = 0; uCut < uBytes; ++uCut) {
    BitStream cut(full.GetData(), uCut, true);
    NetObjUtil::StoredRecordHeader h;
    EXPECT_FALSE(NetObjUtil::readStoredRecordHeader(cut, h)) << uCut;
    EXPECT_EQ(cut.GetReadOffset(), 0u);
  }
  // A size too small to hold the columns is as bad as one running past the end.
  std::vector<uint8_t> vecSmall = bytesOf(full);
  // Changes the low size byte from 20 to 12: enough for the header, but a joint needs 9 + 8 = 17
  // to hold its columns.
  vecSmall[1] = 12;
  BitStream small(vecSmall.data(), uint32_t(vecSmall.size()), true);
  NetObjUtil::StoredRecordHeader h;
  EXPECT_FALSE(NetObjUtil::readStoredRecordHeader(small, h));
  EXPECT_TRUE(console.contains("claims 12 bytes"));
  BitStream whole(full.GetData(), uBytes, true);
  EXPECT_TRUE(NetObjUtil::readStoredRecordHeader(whole, h));
}

TEST(NetObjRecord, ReaderLogLines) {
  LogCapture console{LogCapture::Asserts::Apart};
  NetObjUtil::logControllerNotFound(42);
  NetObjUtil::logUnimplementedUnreliableUpdate(NetObjType::Portal);
  // Type 20 has no name, so the line shows ERROR and keeps the number.
  NetObjUtil::logUnimplementedStateUpdate(20);
  ASSERT_EQ(console.texts().size(), 3u);
  EXPECT_NE(console.texts()[0].find("NetObjUtil.cpp:"), std::string::npos);
  EXPECT_NE(console.texts()[0].find("Controller 42not found!"), std::string::npos);
  EXPECT_NE(console.texts()[1].find("Unimplemented unreliable update received: Portal (9)"),
            std::string::npos);
  EXPECT_NE(console.texts()[2].find("Unimplemented state update received: ERROR (20)"), std::string::npos);
}

} // namespace

namespace {

TEST(NetObjRecordLoad, CreatesEverythingBeforeReadingAnyStateAndStopsAtABrokenRecord) {
  LogCapture console{LogCapture::Asserts::Apart};
  BitStream bs;
  // Each record is 9 + 4 + 1 bytes and 5 bits, padded to 15 bytes, which is why the removal goes
  // in at offset 15.
  for (uint32_t uId : {1u, 2u, 3u}) {
    auto pObj = std::make_shared<RecordObj>(NetObjType::ChildShape, 0, uId);
    pObj->m_keys = [](BitStream& s) { s.Write(int32_t(-1)); };
    pObj->m_vecCreate = {uint8_t(uId)};
    pObj->m_uStateBits = 5;
    ASSERT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pObj, bs));
  }
  std::vector<uint8_t> bytes = bytesOf(bs);
  // A removal record in the middle is reported and skipped.
  const std::vector<uint8_t> removal = {0, 9, NetObjType::Tool, 0, DbRemove, 0, 0, 0, 7};
  bytes.insert(bytes.begin() + 15, removal.begin(), removal.end()); // after the first 15-byte record
  // The last record claims more bytes than remain: the load ends there.
  bytes.insert(bytes.end(), {0, 200, 1, 0, 1, 0, 0, 0, 9});

  std::vector<std::string> vecOrder;
  BitStream in(bytes.data(), uint32_t(bytes.size()), true);
  const uint32_t uCreated = NetObjUtil::loadStoredRecords(
      in,
      [&](uint8_t uType, uint8_t, uint32_t uId, BitStream& s) {
        uint8_t u = 0;
        EXPECT_TRUE(s.Read(u));
        EXPECT_EQ(u, uId);
        vecOrder.push_back("c" + std::to_string(uId) + "/" + std::to_string(uType));
        // An object that reads past its record finds nothing there.
        uint64_t uTooMuch = 0;
        // Only the state byte is left in this record, so an 8-byte read fails although more
        // records follow in the stream. The state pass must still find its first bit afterwards.
        EXPECT_FALSE(s.Read(uTooMuch));
        // Refusing object 2 keeps it out of the count and out of the state pass, without stopping
        // the load of object 3.
        return uId != 2;
      },
      [&](uint8_t, uint32_t uId, BitStream& s) {
        bool bBit = false;
        EXPECT_TRUE(s.ReadBit(bBit) && bBit);
        vecOrder.push_back("s" + std::to_string(uId));
        return true;
      });
  EXPECT_EQ(uCreated, 2u);
  EXPECT_EQ(vecOrder, (std::vector<std::string>{"c1/1", "c2/1", "c3/1", "s1", "s3"}));
  EXPECT_TRUE(console.asserted("storeValue == DbStore"));
  EXPECT_TRUE(console.contains("claims 200 bytes"));
}

} // namespace

} // namespace net_obj_record_tests
