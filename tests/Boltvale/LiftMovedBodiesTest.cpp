// The bodies a lift moves reach the client's creation manager, which keeps them for drawing; the
// host draws from its physics and keeps none.
#include "Boltvale/CreationManagerClient.h"
#include "body/BodyHooks.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(LiftMovedBodies, TheClientKeepsEachMovedBodyOnceUntilTheDrawingTakesThem) {
  struct Case {
    const char* szName;
    ScopedRole::Role eRole;
    std::set<int32_t> expected;
  };
  const Case arrCases[] = {{"client", ScopedRole::Client, {4, 9}}, {"host", ScopedRole::Host, {}}};
  for (const Case& c : arrCases) {
    ScopedRole role(c.eRole, 2);
    CreationManagerClient creations;
    const auto fnBodyMoved = getBodyHooks().fnBodyMoved;
    ASSERT_NE(fnBodyMoved, nullptr) << c.szName;
    fnBodyMoved(9);
    fnBodyMoved(4);
    fnBodyMoved(9);
    EXPECT_EQ(creations.takeMovedBodies(), c.expected) << c.szName;
    EXPECT_TRUE(creations.takeMovedBodies().empty()) << c.szName;
  }
  EXPECT_EQ(getBodyHooks().fnBodyMoved, nullptr); // gone with the manager
}

} // namespace
