#pragma once
// Removal and paint requests (messages 35, 36, 37 and 39): shapes, block areas and joints removed
// with their items given back first, and shapes, areas and joints painted. Main thread only, inside
// the host's receive step.
#include <cstdint>
#include <memory>

#include "core/math/Vec3.h"
#include "network/RequestRecords.h"
#include "request/RequestContext.h"

class RequestRouter;
class RigidBody;

namespace RemovePaintRequests {

// Takes messages 35, 36, 37 and 39.
void addRoutes(RequestRouter& router);

// Message 35: gives the items back, then removes. False when nothing was removed.
bool removeShape(const RequestContext& ctx, const ShapeTargetRecord& record);
// Message 36.
bool paintShape(const RequestContext& ctx, const ShapeTargetRecord& record);
// Message 37.
bool paintJoint(const RequestContext& ctx, uint32_t uJointId, uint32_t uColor);
// Paints the blocks of the body inside [start, end), cutting those that stick out.
bool paintBlockArea(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start, const Vec3i& end,
                    uint32_t uColor);
// Message 39: gives the joint's item back, then removes the joint.
bool removeJoint(const RequestContext& ctx, uint32_t uJointId);

// Spends one paint item in limited-inventory survival games; false when it cannot.
bool spendPaint(const RequestContext& ctx, uint32_t uColor);

} // namespace RemovePaintRequests
