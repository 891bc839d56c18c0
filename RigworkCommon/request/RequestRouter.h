#pragma once
// The host's entry for the world-changing requests of clients: the network server hands every
// request row of its message table here (already checked against the row's least size and the
// record's own check). The router looks the sender up once (RequestContext) and hands the request
// to the handler its area registered for the id. One file per area of requests:
//
//   BuildRequests          34 (create shape, kits)
//   RemovePaintRequests    35-37, 39 (remove and paint shapes and joints)
//   WeldRequests           47-49 (attach bodies, welds and joints)
//   LiftRequests           42, 43, 52
//   ContainerRequests      32
//   PartSettingsRequests   44, 50 (wiring and settings of parts)
//   WorldObjectRequests    31, 33, 38, 40, 41, 53, 57 (held items, loot, characters,
//                          harvestables, units, seats, tools)
//   ImportExportRequests   45, 46
//
// Each area's addRoutes names the ids it takes with the reader of each record; an id nobody took is
// logged and refused. Every handler closes the container transactions it opens
// (ContainerTransactionScope); one left open is reported and dropped after the handler returns.
//
// Main thread only, inside the host's receive step.
#include <array>
#include <cstdint>
#include <functional>

#include "network/NetworkServer.h"
#include "request/RequestContext.h"

class BitStream;
class ClientCommunication;
class NetworkSendInterface;

class RequestRouter : public ServerRequestHandler {
public:
  // Reads the request's record from the stream (positioned behind the id) and applies it; false
  // when it was refused.
  using Route = std::function<bool(const RequestContext& ctx, BitStream& stream)>;

  explicit RequestRouter(ClientCommunication& clientCommunication);

  bool handleRequest(uint8_t uId, uint64_t uUserId, BitStream& stream) override;

  // The handler of a request id; an area registers each of its ids once.
  void addRoute(uint8_t uId, Route route);

  bool hasRoute(uint8_t uId) const { return bool(m_arrRoutes[uId]); }

  // The sender as the handlers see it (for calling a handler directly).
  RequestContext context(uint64_t uUserId) const;

  // Where HUD texts to the sender go ("#{INFO_INVENTORY_FULL}"); none: not sent.
  void setSendInterface(NetworkSendInterface* pSend) { m_pSend = pSend; }

private:
  ClientCommunication& m_clientCommunication;
  NetworkSendInterface* m_pSend = nullptr;
  std::array<Route, 256> m_arrRoutes;
};
