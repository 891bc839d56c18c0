// The manager's task walks the world lists of triggers (the water pass) while the logic task runs:
// triggers made or destroyed there leave those lists alone until the main thread's next update
// joins them.
#include "body/AreaTriggerManager.h"
#include "core/task/ThreadContext.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace area_trigger_join_test {

namespace {

class AreaTriggerJoin : public ::testing::Test {
protected:
  void SetUp() override { m_triggers.addWorld(kWorld); }
  // One world update on the main thread; the ids of the triggers that entered and left the physics.
  void update() {
    m_triggers.updateWorld(
        kWorld, [this](AreaTrigger* p) { m_vecAdded.push_back(p->getId()); },
        [this](AreaTrigger* p) { m_vecRemoved.push_back(p->getId()); });
  }
  uint32_t box() {
    return m_triggers.createBox(kWorld, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, true)->getId();
  }
  bool listed(uint32_t uId) const {
    const std::vector<AreaTrigger*> vec = m_triggers.getTriggers(kWorld);
    return std::any_of(vec.begin(), vec.end(), [uId](const AreaTrigger* p) { return p->getId() == uId; });
  }

  static constexpr uint16_t kWorld = 2;
  LogCapture m_log{LogCapture::Asserts::Apart};
  AreaTriggerManager m_triggers;
  std::vector<uint32_t> m_vecAdded, m_vecRemoved;
};

TEST_F(AreaTriggerJoin, ATriggerMadeInTheLogicTaskJoinsTheWorldListAtTheNextUpdate) {
  const uint32_t uEarlier = box();
  update();
  for (ThreadContext eContext : {ThreadContext::Logic, ThreadContext::LogicSync}) {
    m_vecAdded.clear();
    uint32_t uId = 0;
    {
      ThreadContextScope context(eContext);
      uId = box();
    }
    // Found by id (the script holds it) and counted, but not where the water pass walks.
    EXPECT_NE(m_triggers.findAreaTrigger(uId), nullptr);
    EXPECT_EQ(m_triggers.getTriggerCount(), size_t(uId));
    EXPECT_FALSE(listed(uId));
    EXPECT_TRUE(listed(uEarlier));
    update();
    EXPECT_TRUE(listed(uId));
    EXPECT_EQ(m_vecAdded, std::vector<uint32_t>{uId});
  }
}

TEST_F(AreaTriggerJoin, ATriggerDestroyedInTheLogicTaskBeforeItReachedThePhysicsGoesAtTheJoin) {
  const uint32_t uInPhysics = box();
  update();
  const uint32_t uListed = box(); // made on the main thread, not in the physics yet
  uint32_t uJoining = 0;
  {
    ThreadContextScope context(ThreadContext::Logic);
    uJoining = box();
    EXPECT_TRUE(m_triggers.destroyAreaTrigger(uJoining));
    EXPECT_TRUE(m_triggers.destroyAreaTrigger(uListed));
    EXPECT_TRUE(m_triggers.destroyAreaTrigger(uInPhysics));
  }
  // The waiting one went at once; the listed ones stay in the list, pending removal.
  EXPECT_EQ(m_triggers.findAreaTrigger(uJoining), nullptr);
  EXPECT_TRUE(listed(uListed));
  EXPECT_TRUE(listed(uInPhysics));
  EXPECT_TRUE(m_triggers.isPendingRemoval(uListed));
  EXPECT_EQ(m_triggers.findAreaTrigger(uListed, true), nullptr);
  // Destroying it again is asserted and changes nothing more.
  EXPECT_TRUE(m_triggers.destroyAreaTrigger(uListed));
  EXPECT_EQ(m_log.exactAssertCount("itr == worldInstance.m_vecAreaTriggersToBeRemoved.end()"), 1u);

  m_vecAdded.clear();
  update();
  // Only the one in the physics leaves it; the other never enters it.
  EXPECT_EQ(m_vecRemoved, std::vector<uint32_t>{uInPhysics});
  EXPECT_TRUE(m_vecAdded.empty());
  EXPECT_EQ(m_triggers.getTriggerCount(), 0u);
  EXPECT_FALSE(m_triggers.isPendingRemoval(uListed));
}

TEST_F(AreaTriggerJoin, RemovingTheWorldJoinsFirstAndPutsTheNewTriggerToSleep) {
  uint32_t uId = 0;
  {
    ThreadContextScope context(ThreadContext::Logic);
    uId = box();
  }
  m_triggers.removeWorld(kWorld, [this](AreaTrigger* p) { m_vecRemoved.push_back(p->getId()); });
  EXPECT_TRUE(m_vecRemoved.empty());
  EXPECT_TRUE(m_triggers.isSleeper(uId));
  m_triggers.addWorld(kWorld);
  update();
  EXPECT_EQ(m_vecAdded, std::vector<uint32_t>{uId});
}

} // namespace

} // namespace area_trigger_join_test
