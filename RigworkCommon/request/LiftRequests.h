#pragma once
// Lift requests (messages 42, 43 and 52): a player's lift placed with the creation it carries,
// the creation on it collected into the inventory, and the owner's lift input. Main thread only,
// inside the host's receive step.
#include <cstdint>
#include <memory>

#include "network/RequestRecords.h"
#include "request/RequestContext.h"

class BitStream;
class Lift;
class RequestRouter;

namespace LiftRequests {

// Takes messages 42, 43 and 52.
void addRoutes(RequestRouter& router);

// Message 42 (and the import of a creation onto a new lift): the sender's new lift, which replaces
// its old one (whatever stood on that is released first), carrying the named body's creation when
// every body of it is dynamic or ghost and may be lifted. Empty when refused.
std::shared_ptr<Lift> createLift(const RequestContext& ctx, const CreateLiftRecord& record);
// Message 43: the creation on the sender's own lift (in the sender's world) goes back into the
// sender's inventory and is removed; the lift stays, empty. When the inventory cannot take all of
// it ("#{ALERT_UNABLE_TO_COLLECT_ALL}" to the sender) or the game does not limit items, nothing
// changes.
bool collectLift(const RequestContext& ctx, uint32_t uLiftId);
// Message 52: the lift id, then the lift's own data (the owner's held input); only the owner's
// lift takes it.
bool receiveLiftData(const RequestContext& ctx, BitStream& stream);

} // namespace LiftRequests
