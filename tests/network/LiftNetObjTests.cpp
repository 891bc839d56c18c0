// Lifts as replicated objects of type 7: a client builds them (with their physics) from the host's
// create and state records, refuses malformed ones whole, and removes them on request; the save
// record carries no columns and loads back.
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "network/NetObj.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "network/objects/NetObjTypes.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class LiftNetObjTest : public ::testing::Test {
protected:
  AssertCapture m_silenced; // the assertions of faulty records are expected

  static std::shared_ptr<Lift> hostLift(uint32_t uId, int32_t iLevel) {
    auto pLift = std::make_shared<Lift>(uId, uint16_t(3), uint64_t(0x4400004));
    NetObj::setSelf(pLift);
    pLift->place(Vec3i(-40, 12, 7), iLevel);
    return pLift;
  }

  CreationManager m_creations;
  LiftManager m_lifts;
};

TEST_F(LiftNetObjTest, ClientBuildsTheLiftWithItsPhysicsFromTheHostsRecords) {
  std::shared_ptr<Lift> pHost = hostLift(21, 6);
  BitStream create, state;
  pHost->writeDatabaseData(create, false);
  pHost->writeNetState(state, false, true, 0);

  std::shared_ptr<NetObj> pObj = NetObjUtil::createNetObj(NetObjType::Lift, 0, 21, create, false);
  ASSERT_TRUE(pObj);
  EXPECT_EQ(create.GetNumberOfUnreadBits(), 0u);
  std::shared_ptr<Lift> pLift = m_lifts.getLift(21);
  ASSERT_EQ(pLift, pObj);
  EXPECT_EQ(pLift->getOwner(), 0x4400004u);
  EXPECT_EQ(pLift->getWorldId(), 3);
  EXPECT_EQ(pLift->getPosition(), Vec3i(-40, 12, 7));
  EXPECT_FLOAT_EQ(pLift->getCurrentLevel(), 6.0f);
  EXPECT_TRUE(pLift->getBaseProxy() && pLift->getPlatformProxy());

  // The host's lift climbs; the client hears the new level.
  pHost->queueStep(3);
  pHost->applyLevelRequest();
  BitStream update;
  pHost->writeNetState(update, false, false, 1);
  ASSERT_TRUE(NetObjUtil::readNetObjUpdate(NetObjType::Lift, 21, update, false));
  EXPECT_EQ(pLift->getLevel(), 9);

  // A second create record under the same id is refused; the first lift stays.
  BitStream again;
  pHost->writeDatabaseData(again, false);
  EXPECT_FALSE(NetObjUtil::createNetObj(NetObjType::Lift, 0, 21, again, false));
  EXPECT_EQ(m_lifts.getLift(21), pLift);

  BitStream none;
  ASSERT_TRUE(NetObjUtil::removeNetObj(NetObjType::Lift, 21, none));
  EXPECT_TRUE(pLift->wantsDestruction());
  EXPECT_FALSE(NetObjUtil::findNetObj(NetObjType::Lift, 21));
  m_lifts.tick();
  EXPECT_TRUE(m_lifts.getLifts().empty());
}

TEST_F(LiftNetObjTest, MalformedCreateRecordsRegisterNothing) {
  BitStream tooHigh;
  tooHigh.Write(uint64_t(1));
  tooHigh.Write(uint16_t(3));
  tooHigh.Write(Vec3i(0, 0, 0));
  tooHigh.Write(int32_t(21));
  EXPECT_FALSE(NetObjUtil::createNetObj(NetObjType::Lift, 0, 22, tooHigh, false));
  EXPECT_EQ(tooHigh.GetReadOffset(), 0u);
  BitStream cut;
  cut.Write(uint64_t(1));
  cut.Write(uint16_t(3));
  EXPECT_FALSE(NetObjUtil::createNetObj(NetObjType::Lift, 0, 22, cut, false));
  EXPECT_TRUE(m_lifts.getLifts().empty());
}

TEST_F(LiftNetObjTest, SaveRecordHasNoColumnsAndLoadsBack) {
  std::shared_ptr<Lift> pHost = hostLift(23, 4);
  BitStream stored;
  ASSERT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pHost, stored));
  // Header, then owner, world, position and level, then the level as state.
  EXPECT_EQ(stored.GetNumberOfBytesUsed(), NetObjUtil::kRecordHeaderBytes + 26u + 4u);
  const uint32_t uCreated = NetObjUtil::loadStoredRecords(
      stored,
      [](uint8_t t, uint8_t s, uint32_t id, BitStream& bs) {
        return NetObjUtil::createNetObj(t, s, id, bs, true) != nullptr;
      },
      [](uint8_t t, uint32_t id, BitStream& bs) {
        return NetObjUtil::readNetObjUpdate(t, id, bs, true) != nullptr;
      });
  EXPECT_EQ(uCreated, 1u);
  std::shared_ptr<Lift> pLoaded = m_lifts.getLift(23);
  ASSERT_TRUE(pLoaded);
  EXPECT_EQ(pLoaded->getLevel(), 4);
  EXPECT_EQ(pLoaded->getPosition(), Vec3i(-40, 12, 7));
}

} // namespace
