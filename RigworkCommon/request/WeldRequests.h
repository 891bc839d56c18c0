#pragma once
// Joint and weld requests (messages 47, 48 and 49): static bodies joined, creations welded onto a
// shape, and joints re-placed. Main thread only, inside the host's receive step.
#include <cstdint>

#include "network/RequestRecords.h"
#include "request/RequestContext.h"

class RequestRouter;

namespace WeldRequests {

// Takes messages 47, 48 and 49.
void addRoutes(RequestRouter& router);

// Message 47: the receiving static body absorbs the other's shapes.
bool attachBodies(const RequestContext& ctx, uint32_t uReceivingId, uint32_t uAbsorbedId);

// Messages 48 and 49: the creation of the second shape is welded onto the first shape's body
// (BuildUtil::weld) at the record's placement. For 49 the joint must join the two shapes: it lets
// go of its end on the moved side for the weld and takes up whatever shape covers its free end
// afterwards; a refused re-placement leaves it as it was. Refused, with nothing changed, unless
// both shapes and the moved creation are alive in the sender's world, the placement is a rigid
// grid placement within bounds, the first shape and its body allow building, and the moved
// creation is dynamic or on the sender's own lift and allows lifting.
bool weldShapes(const RequestContext& ctx, uint32_t uFirstShapeId, uint32_t uSecondShapeId, uint32_t uJointId,
                bool bMoveJoint, const JointPlacementRecord& record);

} // namespace WeldRequests
