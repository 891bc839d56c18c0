// Lifts as replicated objects of type 7: a client builds them (with their physics) from the host's
// create and state records, refuses malformed ones whole, and removes them on request; the save
// record carries no columns and loads back.
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "network/objects/NetObjTypes.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace lift_net_obj_tests {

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

// A static body's state names the lift that carries it; the lift's own set follows the state, so
// the lift moves, exports and refuses a second creation by what stands on it.
TEST_F(LiftNetObjTest, TheLiftAStateNamesCarriesTheBodyOnClientsAndAfterALoad) {
  auto stateNaming = [](int32_t iLiftId) {
    BitStream state;
    state.Write(uint8_t(0));
    state.Write(iLiftId);
    return state;
  };
  auto newBody = [](uint32_t uId) {
    auto pBody = std::make_shared<StaticBody>(uId);
    NetObj::setSelf(pBody);
    return pBody;
  };
  std::shared_ptr<Lift> pHost = hostLift(21, 2);
  BitStream create;
  pHost->writeDatabaseData(create, false);
  ASSERT_TRUE(NetObjUtil::createNetObj(NetObjType::Lift, 0, 21, create, false));
  std::shared_ptr<Lift> pLift = m_lifts.getLift(21);
  ASSERT_TRUE(pLift);

  // Client: the state puts the body on the lift, and a later state takes it off again.
  std::shared_ptr<StaticBody> pBody = newBody(5);
  BitStream onLift = stateNaming(21);
  pBody->readState(onLift, false);
  EXPECT_TRUE(pBody->isOnLift());
  EXPECT_EQ(pLift->getBodies().count(pBody), 1u);
  BitStream off = stateNaming(-1);
  pBody->readState(off, false);
  EXPECT_FALSE(pBody->isOnLift());
  EXPECT_TRUE(pLift->getBodies().empty());

  // A body heard of before its lift stands free until the lift arrives, then on it.
  std::shared_ptr<StaticBody> pEarly = newBody(6);
  BitStream early = stateNaming(22);
  pEarly->readState(early, false);
  EXPECT_EQ(pEarly->m_iLiftId, 0);
  std::shared_ptr<Lift> pLater = hostLift(22, 0);
  BitStream later;
  pLater->writeDatabaseData(later, false);
  ASSERT_TRUE(NetObjUtil::createNetObj(NetObjType::Lift, 0, 22, later, false));
  EXPECT_EQ(pEarly->m_iLiftId, 22);
  EXPECT_EQ(m_lifts.getLift(22)->getBodies().count(pEarly), 1u);

  // Host: lifts are never saved, so a loaded body naming one stands free rather than waiting for
  // a new lift that happens to take the old id.
  NetObjManager host;
  std::shared_ptr<StaticBody> pLoaded = newBody(7);
  BitStream stored = stateNaming(23);
  pLoaded->readState(stored, true);
  EXPECT_EQ(pLoaded->m_iLiftId, 0);
  EXPECT_FALSE(pLoaded->isOnLift());
  std::shared_ptr<Lift> pNew = hostLift(23, 0);
  ASSERT_TRUE(m_lifts.addLift(pNew));
  EXPECT_TRUE(pNew->getBodies().empty());
  EXPECT_EQ(pLoaded->m_iLiftId, 0);
}

} // namespace

} // namespace lift_net_obj_tests
