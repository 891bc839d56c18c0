#pragma once
// Container requests (message 32): a client's container transaction, checked action by action and
// run as one. Main thread only, inside the host's receive step.
#include <vector>

#include "request/RequestContext.h"

class BitStream;
class RequestRouter;
struct ContainerAction;

namespace ContainerRequests {

// Takes message 32.
void addRoutes(RequestRouter& router);

// Message 32: the sender's container transaction, read whole and run as one through the container
// manager once every action names a container the sender may open (its own inventory and carry
// slot, or a part's container in its world), slots inside it and quantities it could hold; where
// the game limits items, no action may make items from nothing. Any refusal is logged naming the
// client and changes nothing.
bool containerTransaction(const RequestContext& ctx, BitStream& stream);
bool applyContainerTransaction(const RequestContext& ctx, const std::vector<ContainerAction>& vecActions);

} // namespace ContainerRequests
