// Triggers of worlds that do not exist sleep: they wait outside every physics until their world is
// added, go in at its next update, and sleep again when it is removed.
#include "body/AreaTriggerManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace area_trigger_sleeper_test {

namespace {

class AreaTriggerSleepers : public ::testing::Test {
protected:
  // One world update; the ids of the triggers that entered and left the physics.
  void update(uint16_t uWorld) {
    m_triggers.updateWorld(
        uWorld, [this](AreaTrigger* p) { m_vecAdded.push_back(p->getId()); },
        [this](AreaTrigger* p) { m_vecRemoved.push_back(p->getId()); });
  }
  AreaTrigger* box(uint16_t uWorld) {
    return m_triggers.createBox(uWorld, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, false);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  AreaTriggerManager m_triggers;
  std::vector<uint32_t> m_vecAdded, m_vecRemoved;
};

TEST_F(AreaTriggerSleepers, ATriggerOfAMissingWorldSleepsUntilTheWorldIsAdded) {
  const uint32_t uId = box(4)->getId();
  EXPECT_TRUE(m_log.contains("AreaTrigger world 4 does not exist. Area trigger created as sleeper."));
  EXPECT_TRUE(m_triggers.isSleeper(uId));
  update(4);
  EXPECT_TRUE(m_log.contains(" World 4 does not exist"));
  EXPECT_TRUE(m_vecAdded.empty());

  m_triggers.addWorld(4);
  EXPECT_TRUE(m_log.contains("Added world 4 to AreaTriggerManager"));
  EXPECT_FALSE(m_triggers.isSleeper(uId));
  update(4);
  update(4);
  EXPECT_EQ(m_vecAdded, std::vector<uint32_t>{uId}); // once, at the first update
}

TEST_F(AreaTriggerSleepers, RemovingAWorldPutsItsTriggersToSleepAndAddingItAgainBringsThemBack) {
  m_triggers.addWorld(2);
  const uint32_t uLive = box(2)->getId();
  const uint32_t uLeaving = box(2)->getId();
  const uint32_t uOther = box(3)->getId();
  update(2);
  ASSERT_EQ(m_vecAdded, (std::vector<uint32_t>{uLive, uLeaving}));
  const uint32_t uNew = box(2)->getId(); // never in the physics
  m_triggers.destroyAreaTrigger(uLeaving);

  m_triggers.removeWorld(2, [this](AreaTrigger* p) { m_vecRemoved.push_back(p->getId()); });
  EXPECT_TRUE(m_log.contains("Removed world 2 from AreaTriggerManager"));
  // Both that were in the physics leave it; the one waiting for removal is gone for good.
  EXPECT_EQ(m_vecRemoved, (std::vector<uint32_t>{uLive, uLeaving}));
  EXPECT_EQ(m_triggers.findAreaTrigger(uLeaving), nullptr);
  EXPECT_TRUE(m_triggers.isSleeper(uLive));
  EXPECT_TRUE(m_triggers.isSleeper(uNew));
  EXPECT_TRUE(m_triggers.isSleeper(uOther));

  m_vecAdded.clear();
  m_triggers.addWorld(2);
  update(2);
  EXPECT_EQ(m_vecAdded, (std::vector<uint32_t>{uLive, uNew}));
}

TEST_F(AreaTriggerSleepers, AddingAWorldTwiceIsAssertedAndKeepsItsTriggers) {
  m_triggers.addWorld(5);
  box(5);
  update(5);
  m_triggers.addWorld(5);
  EXPECT_EQ(m_log.exactAssertCount("Create the same world twice?"), 1u);
  update(5);
  EXPECT_EQ(m_vecAdded.size(), 1u);
}

} // namespace

} // namespace area_trigger_sleeper_test
