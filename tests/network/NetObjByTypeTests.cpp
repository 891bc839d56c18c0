/*
 * Checks how NetObjTypeHandler and NetObjUtil pick the code for a replicated object from its type
 * and subtype. A create record goes in through createNetObj, which allocates the object, reads its
 * data and registers it with the manager for its type; updates and removals then find it there by
 * type and id. Refusals are checked from three sides: the return value, the read offset of the
 * stream and the captured console text. Bodies, joints and shape groups share one fixture, while
 * voxel chunks have a test with their own terrain manager.
 */
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "network/NetObj.h"
#include "network/objects/NetObjTypes.h"
#include "support/LogCapture.h"
#include "terrain/VoxelChunkState.h"
#include "world/VoxelTerrainManager.h"
#include "world/VoxelTerrainNetChunk.h"

#include <gtest/gtest.h>

namespace net_obj_by_type_tests {

namespace {

// Holds a live CreationManager beside the handler. The handler is never given that manager, yet
// what it creates turns up there and what the helpers add is found by type, so the manager must
// exist before the handler is used.
class NetObjByTypeTest : public ::testing::Test {
protected:
  std::shared_ptr<DynamicBody> addBody(uint32_t uId) {
    auto p = std::make_shared<DynamicBody>(uId);
    // The self pointer is bound before the object is handed to the manager, as the allocators do
    // before reading data.
    NetObj::setSelf(p);
    m_creations.addBody(p, nullptr);
    return p;
  }
  std::shared_ptr<SpringJoint> addJoint(uint32_t uId) {
    auto p = std::make_shared<SpringJoint>(uId, Uuid(), 0u);
    NetObj::setSelf(p);
    m_creations.addJoint(p);
    return p;
  }
  LogCapture m_console{LogCapture::Asserts::Apart};
  CreationManager m_creations;
  NetObjTypeHandler m_handler;
};

TEST_F(NetObjByTypeTest, SubtypesAllocateTheirClassOnlyForTheirType) {
  struct Case {
    uint8_t uSubType;
    bool bBody;
    bool bJoint;
  } cases[] = {{1, true, false},  {2, true, false},  {19, true, false}, {3, false, true},
               {4, false, true},  {28, false, true}, {41, false, true}, {17, false, false},
               {0, false, false}, {31, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.uSubType));
    // Both allocators get the same subtype, so a subtype taken by the wrong one shows up: 3 must
    // give a joint and no body, and 17 must give neither.
    auto pBody = NetObjUtil::allocateRigidBody(c.uSubType, 5);
    auto pJoint = NetObjUtil::allocateJoint(c.uSubType, 6);
    ASSERT_EQ(pBody != nullptr, c.bBody);
    ASSERT_EQ(pJoint != nullptr, c.bJoint);
    if (pBody) {
      EXPECT_EQ(pBody->getSubType(), c.uSubType);
      EXPECT_EQ(pBody->getSelf(), pBody); // owner bound before any data is read
    }
    if (pJoint) {
      EXPECT_EQ(pJoint->getSubType(), c.uSubType);
    }
  }
}

TEST_F(NetObjByTypeTest, UnknownTypesAndSubtypesAreRefusedReadingNothing) {
  struct Case {
    uint8_t uType, uSubType;
    const char* szLine;
  } cases[] = {{0, 17, "unknown subtype 17"}, {2, 1, "unknown subtype 1"}, {15, 0, "ERROR (15)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szLine);
    // Without this, the assertion left by the previous case would satisfy the checks of the next
    // one.
    m_console.clear();
    BitStream bs;
    // Gives the stream something to consume, so that a read offset of 0 proves the refusal came
    // before any read.
    bs.Write(uint32_t(0xDEADBEEF));
    EXPECT_FALSE(m_handler.createNetObj(c.uType, c.uSubType, 3, bs));
    EXPECT_EQ(bs.GetReadOffset(), 0u);
    EXPECT_TRUE(m_console.asserted("Unimplemented!"));
    EXPECT_TRUE(m_console.contains(c.szLine));
  }
  EXPECT_EQ(m_creations.getBody(3), nullptr);
}

TEST_F(NetObjByTypeTest, CreateDataTheObjectCannotReadIsRefusedAndNotRegistered) {
  BitStream bs;
  // Four bytes are too few for a body. Subtype 2 is a known one, so the refusal below comes from
  // the data and not from the allocation.
  bs.Write(uint32_t(1));
  EXPECT_FALSE(m_handler.createNetObj(NetObjType::RigidBody, 2, 8, bs));
  // The offset is back at the start even though the type and subtype were accepted, so a refused
  // record leaves the stream as it was.
  EXPECT_EQ(bs.GetReadOffset(), 0u);
  EXPECT_TRUE(m_console.contains("RigidBody 8 could not be read; refused"));
  EXPECT_EQ(m_creations.getBody(8), nullptr);
}

TEST_F(NetObjByTypeTest, LookupUpdateAndRemoveByType) {
  auto pBody = addBody(4);
  // The joint takes the same id as the body on purpose: ids are unique only within a type, and
  // each lookup must return its own object.
  auto pJoint = addJoint(4);
  EXPECT_EQ(NetObjUtil::findNetObj(NetObjType::RigidBody, 4), pBody);
  EXPECT_EQ(NetObjUtil::findNetObj(NetObjType::Joint, 4), pJoint);
  BitStream bs;
  // The stream is empty here, and an update with no data for an existing body still succeeds.
  EXPECT_TRUE(m_handler.readNetObjUpdate(NetObjType::RigidBody, 4, bs));
  EXPECT_TRUE(m_handler.applyPreUpdate(NetObjType::Joint, 4));

  EXPECT_TRUE(m_handler.removeNetObj(NetObjType::RigidBody, 4, bs));
  // Removal only marks the body for destruction. The pointer held here keeps it alive, so the mark
  // can still be read.
  EXPECT_TRUE(pBody->wantsDestruction());
  // A body whose destruction is requested is no longer found.
  EXPECT_FALSE(m_handler.removeNetObj(NetObjType::RigidBody, 4, bs));
  EXPECT_TRUE(m_console.asserted("RigidBody not found!"));
  EXPECT_FALSE(m_handler.readNetObjUpdate(NetObjType::RigidBody, 4, bs));
  EXPECT_FALSE(m_handler.applyPreUpdate(NetObjType::Joint, 99));
  EXPECT_TRUE(m_console.asserted("Joint not found!"));
}

TEST_F(NetObjByTypeTest, ShapeGroupsAreCreatedFoundUpdatedAndRemoved) {
  // A group with no members: root id, child count, joint count.
  auto record = [] {
    BitStream bs;
    bs.Write(int32_t(-1));
    bs.Write(uint16_t(0));
    bs.Write(uint16_t(0));
    return bs;
  };
  BitStream create = record();
  ASSERT_TRUE(m_handler.createNetObj(NetObjType::ShapeGroup, 0, 12, create));
  // The offset counts bits: 32 for the root id and 16 for each of the two counts make 64, so the
  // whole record was consumed.
  EXPECT_EQ(create.GetReadOffset(), 64u);
  std::shared_ptr<ShapeGroup> pGroup = m_creations.getShapeGroup(12);
  ASSERT_NE(pGroup, nullptr);
  EXPECT_EQ(NetObjUtil::findNetObj(NetObjType::ShapeGroup, 12), pGroup);
  // A second create of the same id is refused and leaves the first in place.
  BitStream again = record();
  EXPECT_FALSE(m_handler.createNetObj(NetObjType::ShapeGroup, 0, 12, again));
  EXPECT_TRUE(m_console.contains("ShapeGroup 12 names an id already in use; refused"));
  EXPECT_EQ(m_creations.getShapeGroup(12), pGroup);
  BitStream empty;
  EXPECT_TRUE(m_handler.readNetObjUpdate(NetObjType::ShapeGroup, 12, empty));
  EXPECT_TRUE(m_handler.removeNetObj(NetObjType::ShapeGroup, 12, empty));
  EXPECT_TRUE(pGroup->wantsDestruction());
  EXPECT_EQ(NetObjUtil::findNetObj(NetObjType::ShapeGroup, 12), nullptr);
  // The console is not cleared in this test, so this covers every call above.
  EXPECT_FALSE(m_console.asserted("Unimplemented!"));
}

TEST_F(NetObjByTypeTest, TypesWithoutTheOperationAreReported) {
  BitStream bs;
  m_console.clear();
  // No body 1 exists, yet the report is about the operation and not about a missing body: the type
  // is judged before the id is looked up.
  EXPECT_FALSE(m_handler.applyPreUpdate(NetObjType::RigidBody, 1));
  EXPECT_TRUE(m_console.asserted("Unimplemented!"));
  m_console.clear();
  EXPECT_FALSE(m_handler.readNetObjTickData(NetObjType::Portal, 1, 10, bs));
  EXPECT_TRUE(m_console.contains("Unimplemented unreliable update received: Portal (9)"));
  m_console.clear();
  // Bodies do support tick data, so this call gets as far as the lookup and fails on the id alone.
  EXPECT_FALSE(m_handler.readNetObjTickData(NetObjType::RigidBody, 77, 10, bs));
  EXPECT_TRUE(m_console.texts().empty()); // a missing body is skipped silently
  m_console.clear();
  EXPECT_FALSE(m_handler.readNetObjActiveBit(NetObjType::VoxelTerrainCell, 1, bs));
  EXPECT_TRUE(m_console.asserted("Unimplemented!"));
}

} // namespace

namespace {

// Voxel chunks travel as objects: a create record joins the chunk to its world's voxel terrain, an
// update carries new voxels, a remove frees its slot; a world without voxel terrain refuses it.
TEST(VoxelChunkRecords, CreateUpdateAndRemoveGoThroughTheManager) {
  LogCapture console{LogCapture::Asserts::Apart};
  NetObjTypeHandler handler;
  VoxelTerrainManager voxels;
  VoxelTerrainDescription description;
  description.min = Vec3(0.0f);
  description.max = Vec3(256.0f);
  // World 2 is the only one with voxel terrain; the refusal at the end relies on world 9 not being
  // added.
  voxels.addWorld(2, nullptr, description);

  VoxelTerrainNetChunk source(40, 2, terrain::Vec3i(1, 2, 3));
  BitStream create;
  source.writeDatabaseData(create, false);
  ASSERT_TRUE(handler.createNetObj(NetObjType::VoxelTerrainCell, 0, 40, create));
  auto pChunk = voxels.getChunk(40);
  ASSERT_TRUE(pChunk);
  EXPECT_TRUE(pChunk->isAttached());
  EXPECT_EQ(NetObjUtil::findNetObj(NetObjType::VoxelTerrainCell, 40), pChunk);

  std::vector<uint8_t> vecSolid(terrain::kVoxelChunkBytes, 40);
  std::vector<uint8_t> vecRecord;
  // The update carries the encoded chunk state, not the raw voxel array.
  ASSERT_TRUE(terrain::writeVoxelChunkState(vecSolid.data(), vecRecord));
  BitStream update;
  update.WriteBytes(vecRecord.data(), uint32_t(vecRecord.size()));
  ASSERT_TRUE(handler.readNetObjUpdate(NetObjType::VoxelTerrainCell, 40, update));
  // With 16 voxels to a chunk edge, 17, 33 and 49 divide to 1, 2 and 3 with remainder 1, so this
  // voxel lies in chunk (1, 2, 3) and must have the fill value 40.
  EXPECT_EQ(voxels.findWorld(2)->pWorld->getVoxel(terrain::Vec3i(17, 33, 49)), 40);

  BitStream empty;
  EXPECT_TRUE(handler.removeNetObj(NetObjType::VoxelTerrainCell, 40, empty));
  // The chunk leaves the manager at once, without a tick, although pChunk still refers to it.
  EXPECT_FALSE(voxels.getChunk(40));

  // Id 41 is unused, so the world is what gets this record refused.
  VoxelTerrainNetChunk elsewhere(41, 9, terrain::Vec3i(0, 0, 0));
  BitStream refused;
  elsewhere.writeDatabaseData(refused, false);
  EXPECT_FALSE(handler.createNetObj(NetObjType::VoxelTerrainCell, 0, 41, refused));
  EXPECT_TRUE(console.contains("was refused by its holder"));
}

} // namespace

} // namespace net_obj_by_type_tests
