/*
 * Checks which message ids a send type may carry, and that the process counts as the server while
 * the global object manager pointer is set and not before.
 */
#include "core/net/NetworkSendInterface.h"
#include "core/net/SharedCore.h"

#include <gtest/gtest.h>

namespace {

TEST(NetworkSendInterface, InitialisationSendsCarryOnlyInitIds) {
  struct Case {
    uint8_t uId;
    NetworkSendType eType;
    bool bAllowed;
  };
  const Case cases[] = {
      {1, NetworkSendType::ServerInit, true},   {14, NetworkSendType::ClientInit, true},
      {0, NetworkSendType::ServerInit, false},  {15, NetworkSendType::ClientInit, false},
      {55, NetworkSendType::ServerInit, false}, {55, NetworkSendType::ReliableBatch, true},
      {12, NetworkSendType::Game, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkSendInterface::isIdAllowed(c.uId, c.eType), c.bAllowed) << int(c.uId);
  }
}

TEST(SharedCore, HostIsTheProcessWithTheNetworkedObjectManager) {
  EXPECT_FALSE(SharedCore::isServer());
  char marker = 0;
  g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&marker);
  EXPECT_TRUE(SharedCore::isServer());
  // The global outlives this test and marker does not, so it goes back to null before later tests
  // read it.
  g_rigworkNetObjManager = nullptr;
}

} // namespace
