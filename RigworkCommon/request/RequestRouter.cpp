/*
 * Dispatches client requests by their one-byte id through a table of handlers. The constructor
 * lets the request areas fill their slots, so the table is set up before the first request is
 * handled. For a request, the router builds the sender's context, runs the handler in the id's
 * slot and passes its verdict back. A guard around that call drops a container transaction the
 * handler left open.
 */
#include "request/RequestRouter.h"

#include "core/Assert.h"
#include "gameplay/ContainerManager2.h"
#include "network/NetLog.h"
#include "request/BuildRequests.h"
#include "request/ContainerRequests.h"
#include "request/ImportExportRequests.h"
#include "request/LiftRequests.h"
#include "request/PartSettingsRequests.h"
#include "request/RemovePaintRequests.h"
#include "request/WeldRequests.h"
#include "request/WorldObjectRequests.h"

namespace {
// Every handler closes the transactions it opens; one left open would hold spent items in limbo and
// refuse the next request's transaction, so it is reported and dropped (nothing applied).
struct TransactionGuard {
  ~TransactionGuard() {
    if (g_rigworkContainerManager2 && g_rigworkContainerManager2->isTransactionOpen()) {
      RW_ASSERT_TEXT("!g_rigworkContainerManager2->isTransactionOpen()");
      g_rigworkContainerManager2->abortTransaction();
    }
  }
};
} // namespace

RequestRouter::RequestRouter(ClientCommunication& clientCommunication)
    : m_clientCommunication(clientCommunication) {
  BuildRequests::addRoutes(*this);
  RemovePaintRequests::addRoutes(*this);
  WeldRequests::addRoutes(*this);
  LiftRequests::addRoutes(*this);
  ContainerRequests::addRoutes(*this);
  PartSettingsRequests::addRoutes(*this);
  WorldObjectRequests::addRoutes(*this);
  ImportExportRequests::addRoutes(*this);
}

void RequestRouter::addRoute(uint8_t uId, Route route) {
  if (m_arrRoutes[uId]) RW_ASSERT_TEXT("!m_arrRoutes[uId]");
  m_arrRoutes[uId] = std::move(route);
}

RequestContext RequestRouter::context(uint64_t uUserId) const {
  return RequestContext::of(uUserId, m_clientCommunication, m_pSend);
}

bool RequestRouter::handleRequest(uint8_t uId, uint64_t uUserId, BitStream& stream) {
  // Declared before the handler runs, so its destructor looks for an open transaction only after
  // the handler has returned, whether it accepted or refused.
  TransactionGuard guard;
  // No bounds check is needed: a uint8_t id is at most 255 and the table has 256 slots.
  const Route& route = m_arrRoutes[uId];
  if (!route) {
    NET_LOG_WARNING("No handler for request ", uint32_t(uId), " from client ", uUserId);
    return false;
  }
  return route(context(uUserId), stream);
}
