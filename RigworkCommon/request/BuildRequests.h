#pragma once
// Build requests (message 34): blocks, slants, parts and joints placed by a client, paid from the
// carried item or the inventory in one container transaction, and kits placed from their blueprint.
// Main thread only, inside the host's receive step.
#include <cstdint>
#include <memory>
#include <string>

#include "network/RequestRecords.h"
#include "request/RequestContext.h"

class RequestRouter;
class ShapeGroup;

namespace BuildRequests {

// Takes message 34.
void addRoutes(RequestRouter& router);

// Message 34. Throws InvalidShapeException for a shape the host does not know.
bool createShape(const RequestContext& ctx, const CreateShapeRecord& record);

// The kit part of message 34: the kit's blueprint imported with new ids into the sender's world at
// the record's placement, registered and attached to its target. Exactly one shape group comes
// back; on any refusal nothing of it stays in the world and the result is empty.
std::shared_ptr<ShapeGroup> placeKit(const RequestContext& ctx, const CreateShapeRecord& record,
                                     const std::string& sPath, uint16_t uWorldId);

} // namespace BuildRequests
