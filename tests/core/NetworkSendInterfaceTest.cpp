/*
 * Checks that isServer() is true exactly while the networked object manager pointer is set.
 */
#include "core/net/NetworkSendInterface.h"
#include "core/net/SharedCore.h"

#include <gtest/gtest.h>

namespace network_send_interface_test {

namespace {

TEST(SharedCore, HostIsTheProcessWithTheNetworkedObjectManager) {
  EXPECT_FALSE(SharedCore::isServer());
  char marker = 0;
  g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&marker);
  EXPECT_TRUE(SharedCore::isServer());
  // A process-wide global, so it goes back to null.
  g_rigworkNetObjManager = nullptr;
}

} // namespace

} // namespace network_send_interface_test
