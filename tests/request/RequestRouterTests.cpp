#include <gtest/gtest.h>

#include "core/io/BitStream.h"
#include "network/ClientCommunication.h"
#include "network/NetMessageTable.h"
#include "network/RequestRecords.h"
#include "request/RequestRouter.h"
#include "support/LogCapture.h"

namespace request_router_tests {

namespace {

// The router takes exactly the requests the message table sends it: a request row without a route
// would be refused on every host, a route without a row would never be reached.
TEST(RequestRouterTest, RoutesExactlyTheRequestRowsOfTheMessageTable) {
  ClientCommunication comm;
  RequestRouter router(comm);
  for (uint32_t uId = 0; uId < 256; ++uId) {
    const NetMessageRow& row = netMessageRow(uint8_t(uId));
    EXPECT_EQ(router.hasRoute(uint8_t(uId)), row.eHandler == ServerHandler::Request) << row.szName;
  }
}

// An id nobody routes is refused with a line naming the sender, and a request from a stranger
// reaches its handler as one without a client entry (refused, nothing changed).
TEST(RequestRouterTest, UnroutedIdsAndStrangersAreRefused) {
  LogCapture console{LogCapture::Asserts::Apart};
  ClientCommunication comm;
  RequestRouter router(comm);
  BitStream empty;
  EXPECT_FALSE(router.handleRequest(ID_R_CHAT_MESSAGE_CLIENT2SERVER, 77, empty));
  EXPECT_TRUE(console.contains("No handler for request 17 from client 77"));
  const RequestContext ctx = router.context(77);
  EXPECT_FALSE(ctx.pClient);
  EXPECT_EQ(ctx.uWorldId, RequestContext::kNoWorld);
  BitStream removal;
  ObjectIdRecord{5}.write(removal);
  EXPECT_FALSE(router.handleRequest(ID_R_REMOVE_JOINT_CLIENT2SERVER, 77, removal));
}

} // namespace

} // namespace request_router_tests
