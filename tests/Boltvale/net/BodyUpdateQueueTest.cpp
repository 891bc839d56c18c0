// The bodies whose state changed in a frame (moved by a lift, a shape's state read into them) wait
// in the client's creation manager until its frame update looks each one up; a body that is gone
// by then is reported and the others are still looked at.
#include "Boltvale/net/CreationManagerClient.h"
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace body_update_queue_test {

namespace {

TEST(BodyUpdateQueue, TheLiftHookQueuesOnBothSidesAndGoesWithTheManager) {
  for (ScopedRole::Role eRole : {ScopedRole::Client, ScopedRole::Host}) {
    ScopedRole role(eRole, 2);
    CreationManagerClient creations;
    const auto fnBodyMoved = getBodyHooks().fnBodyMoved;
    ASSERT_NE(fnBodyMoved, nullptr);
    fnBodyMoved(9);
    fnBodyMoved(4);
    EXPECT_EQ(creations.getPendingBodyCount(), 2u);
  }
  EXPECT_EQ(getBodyHooks().fnBodyMoved, nullptr);
}

class BodyUpdateQueueTest : public ::testing::Test {
protected:
  // A registered dynamic body with its proxy.
  void addBody(int32_t iBodyId) {
    auto pBody = std::make_shared<DynamicBody>(uint32_t(iBodyId));
    pBody->setWorldId(1);
    NetObj::setSelf(pBody);
    auto pProxy = std::make_shared<BodyPhysicsProxy>(1, iBodyId, &m_box, 10.0f, btTransform::getIdentity(),
                                                     BodyPhysicsProxyFlags::Dynamic);
    ASSERT_TRUE(m_creations.addBody(pBody, pProxy));
  }
  std::vector<std::string> missingIds(const LogCapture& log) const {
    std::vector<std::string> vecIds;
    for (const std::string& sLine : log.errors())
      if (const size_t uAt = sLine.find("Could not find body id "); uAt != std::string::npos)
        vecIds.push_back(sLine.substr(uAt + 23));
    return vecIds;
  }
  ScopedRole m_role{ScopedRole::Client, 2};
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  CreationManagerClient m_creations;
};

TEST_F(BodyUpdateQueueTest, EachQueuedBodyIsLookedUpOnceAFrame) {
  addBody(1);
  addBody(2);
  struct Case {
    const char* szName;
    std::vector<uint32_t> vecQueued;
    std::vector<std::string> vecMissing;
  };
  const Case arrCases[] = {
      {"nothing queued", {}, {}},
      {"present bodies, one twice", {1, 2, 1}, {}},
      {"a gone body between present ones", {1, 5, 2}, {"5"}},
      {"two gone bodies in queue order", {7, 1, 6}, {"7", "6"}},
  };
  for (const Case& c : arrCases) {
    LogCapture log(LogCapture::Asserts::Apart);
    for (uint32_t uId : c.vecQueued)
      m_creations.queueBodyUpdate(uId);
    EXPECT_EQ(m_creations.getPendingBodyCount(), c.vecQueued.size()) << c.szName;
    m_creations.frameUpdate(0.025, 1);
    EXPECT_EQ(missingIds(log), c.vecMissing) << c.szName;
    EXPECT_EQ(log.exactAssertCount("p"), c.vecMissing.size()) << c.szName;
    EXPECT_EQ(m_creations.getPendingBodyCount(), 0u) << c.szName;
  }
}

TEST_F(BodyUpdateQueueTest, IdsPastTheSlotsOfAFrameAreDropped) {
  LogCapture log(LogCapture::Asserts::Apart);
  const uint32_t uQueued = 1500;
  for (uint32_t i = 0; i < uQueued; ++i)
    m_creations.queueBodyUpdate(100 + i); // none of them is registered
  EXPECT_EQ(m_creations.getPendingBodyCount(), uQueued);
  m_creations.frameUpdate(0.025, 1);
  const std::vector<std::string> vecMissing = missingIds(log);
  // A frame holds 1024 ids, as the pending body record has slots.
  ASSERT_EQ(vecMissing.size(), 1024u);
  EXPECT_EQ(vecMissing.front(), "100");
  EXPECT_EQ(vecMissing.back(), "1123");
  EXPECT_EQ(m_creations.getPendingBodyCount(), 0u);

  // The next frame starts from the first slot again and sees nothing of the dropped ids.
  log.clear();
  m_creations.queueBodyUpdate(3);
  m_creations.frameUpdate(0.025, 1);
  EXPECT_EQ(missingIds(log), std::vector<std::string>{"3"});
}

} // namespace

} // namespace body_update_queue_test
