// A removal tells the player's script what it gave back: one {"uuid", "amount", "type"} table per
// item, joints included, and nothing when the removal was refused or the class does not listen.
#include "support/ScriptManagerFixture.h"

#include "RequestTestWorld.h"
#include "body/Joint.h"
#include "script/LuaUserdataType.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace shape_removed_report_test {

namespace {

constexpr uint64_t kUser = 0x4400009;
constexpr uint16_t kWorld = 3;
constexpr int32_t kPlayerId = 6, kInventory = 200;
const Uuid kBlock = Uuid::fromString("e0000000-0000-4000-8000-000000000001");
const Uuid kBearing = Uuid::fromString("e0000000-0000-4000-8000-000000000003");

// The defaulted equality lets a test compare whole reports at once, so the order of the items
// counts too.
struct Reported {
  std::string sUuid;
  int32_t iAmount;
  std::string sType;
  bool operator==(const Reported&) const = default;
};

// The members below are destroyed before the managers in the second base, so the router and its
// client communication go while the managers still live.
class ShapeRemovedReportTest : public ScriptManagerTest, public HostManagers {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    start(true);
    define(kBlock, ShapeFlag::Block, 0xFFFFFFFFu);
    define(kBearing, ShapeFlag::Bearing, 0xFFFFFFFFu);
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    m_pPlayer = addPlayer(kPlayerId, kUser, 8, kWorld, kInventory);
    m_pPlayer->m_iScriptRef = create(LuaScriptClassId::Player, kPlayerId);
    m_pPlayer->m_scriptClass.arrHas[6] = 1; // server_onShapeRemoved
    m_pInventory = m_pContainers->createContainer(kInventory, 4, 256);
    m_comm.init();
    m_comm.addClient(kUser);
    m_pBody = addBody(70, kWorld);
    // The bar covers the cells x = 0 to 3.
    m_pBar = addChildShape(m_pBody, 80, kBlock, Vec3i(0, 0, 0), Vec3i(4, 1, 1), 0u);
    auto pJoint = std::make_shared<RotationalJoint>(5, kBearing, 0u);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(m_pBody);
    pJoint->setChildShapeA(80);
    // The bearing sits over the bar's last cell, x = 3, so a cut of x from 2 to 4 reaches it and
    // one from 0 to 1 does not. No shape is set on its other end; a bearing that holds one is
    // refused removal.
    m_pBar->addJoint(5, Vec3i(3, 1, 0));
    m_pCreations->addJoint(pJoint);
  }
  void TearDown() override {
    // A removal that cuts the body queues split checks that workers run over the creations, so
    // they must finish before anything is torn down.
    m_pCreations->waitForSplitChecks();
    ScriptManagerTest::TearDown();
  }

  // Runs the removal; what the queued call reported, or nothing when no call was queued.
  std::vector<Reported> remove(const ShapeTargetRecord& record, bool& bQueued) {
    ThreadContextScope scope(ThreadContext::Logic);
    // Calls are appended to the buffer, so the old fill mark is where a new record begins, and a
    // grown mark is the sign that one was queued.
    const uint64_t uBefore = m_pManager->getWriteBuffer().m_uUsed;
    RemovePaintRequests::removeShape(m_handler.context(kUser), record);
    const LuaManager::CallBuffer& buffer = m_pManager->getWriteBuffer();
    bQueued = buffer.m_uUsed != uBefore;
    if (!bQueued) return {};
    LuaCallRecordHeader header;
    // Copied out because the record may start at an offset that is not aligned for the header
    // type. The arguments follow right behind it, uDataSize bytes long.
    std::memcpy(&header, buffer.m_pStorage + uBefore, sizeof(header));
    EXPECT_EQ(header.uCallbackHash, luaNameHash("server_onShapeRemoved"));
    EXPECT_EQ(header.iScriptRef, m_pPlayer->m_iScriptRef);
    BitStream args(buffer.m_pStorage + uBefore + sizeof(header), header.uDataSize, true);
    return decode(args);
  }
  // Reads one array table whose elements follow each other without keys, each being a table of
  // string keys and values. Reads must follow the stream's order exactly, since a skipped value
  // would shift all later ones.
  static std::vector<Reported> decode(BitStream& args) {
    std::vector<Reported> vecOut;
    uint32_t uVersion = 0, uCount = 0;
    bool bArray = false;
    int32_t iFirst = 0;
    EXPECT_TRUE(LuaObjectSerializer::readHeader(args, uVersion));
    EXPECT_TRUE(LuaObjectSerializer::readTableHeader(args, uCount, bArray, iFirst));
    // Checked before the loop, because each item's table header overwrites bArray.
    EXPECT_TRUE(bArray);
    for (uint32_t i = 0; i < uCount; ++i) {
      uint32_t uKeys = 0;
      EXPECT_TRUE(LuaObjectSerializer::readTableHeader(args, uKeys, bArray, iFirst));
      Reported item;
      for (uint32_t k = 0; k < uKeys; ++k) {
        std::string sKey;
        EXPECT_TRUE(LuaObjectSerializer::readString(args, sKey));
        if (sKey == "uuid") {
          uint8_t uTag = 0;
          int32_t iType = 0;
          Uuid uuid;
          // The uuid travels as userdata: a tag byte, the type id, then the value. The tag is read
          // just to get past it.
          EXPECT_TRUE(args.Read(uTag) && args.Read(iType) && args.Read(uuid));
          EXPECT_EQ(iType, LuaUserdataTypeId::Uuid);
          item.sUuid = uuid.toString();
        } else if (sKey == "amount") {
          EXPECT_TRUE(LuaObjectSerializer::readInt32(args, item.iAmount));
        } else {
          EXPECT_TRUE(LuaObjectSerializer::readString(args, item.sType));
        }
      }
      vecOut.push_back(item);
    }
    return vecOut;
  }
  // The end corner is exclusive: from (2, 0, 0) to (4, 1, 1) covers two cells, x = 2 and x = 3.
  ShapeTargetRecord area(const Vec3i& start, const Vec3i& end) const {
    ShapeTargetRecord r;
    r.uBodyId = 70;
    r.uTargetType = BuildTarget::Body;
    r.areaStart = start;
    r.areaEnd = end;
    return r;
  }

  ClientCommunication m_comm;
  // Declared after m_comm because it is constructed over it.
  RequestRouter m_handler{m_comm};
  std::shared_ptr<Player> m_pPlayer;
  Container* m_pInventory = nullptr;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<ChildShape> m_pBar;
};

TEST_F(ShapeRemovedReportTest, TheCutBlocksAndTheirJointsAreReported) {
  // Starts as the opposite of the expected result, so the check can pass only if remove() set it.
  bool bQueued = false;
  const std::vector<Reported> vecReport = remove(area(Vec3i(2, 0, 0), Vec3i(4, 1, 1)), bQueued);
  ASSERT_TRUE(bQueued);
  EXPECT_EQ(vecReport,
            (std::vector<Reported>{{kBlock.toString(), 2, "block"}, {kBearing.toString(), 1, "joint"}}));
}

TEST_F(ShapeRemovedReportTest, RefusedRemovalsAndDeafClassesHearNothing) {
  bool bQueued = true;
  // Four slots of 256 bearings fill the container to its stack size, leaving no room for the block
  // that would come back.
  for (uint16_t u = 0; u < 4; ++u)
    m_pInventory->setSlot(u, ContainerSlot{kBearing, 256});
  remove(area(Vec3i(0, 0, 0), Vec3i(1, 1, 1)), bQueued);
  EXPECT_FALSE(bQueued);
  for (uint16_t u = 0; u < 4; ++u)
    m_pInventory->setSlot(u, ContainerSlot{});
  // With room again, just the class's flag is off now.
  m_pPlayer->m_scriptClass.arrHas[6] = 0;
  remove(area(Vec3i(0, 0, 0), Vec3i(1, 1, 1)), bQueued);
  EXPECT_FALSE(bQueued);
  // The block did come back, so this removal succeeded and the silence is due to the flag, not to
  // a refusal.
  EXPECT_EQ(m_pInventory->count(kBlock), 1);
}

} // namespace

} // namespace shape_removed_report_test
