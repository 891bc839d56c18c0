#pragma once
// The game's rules that the host's request handlers check, for every file of the handler.
//
// Threads: the logic side, inside the host's request handling.
#include <memory>

#include "core/Uuid.h"
#include "core/UuidConstants.h"
#include "core/math/Vec3.h"
#include "shape/ShapeDefinition.h"

class ChildShape;
class ControllerBase;
class Lift;
class RigidBody;
struct RequestContext;

namespace RequestRules {

// Largest block edge and grid coordinate a client may ask for; beyond them a request is refused.
inline constexpr int32_t kMaxBlockEdge = kMaxBlockShapeEdge;
inline constexpr int32_t kMaxGridCoordinate = 1 << 22;

// Whether the game script turns restrictions on, so that a body's own restriction flags count.
bool restrictionsOn();
// Whether the game limits items: building spends them and removing gives them back.
bool limitedInventory();
// Whether the shape goes into the player's hands when a limited inventory erases it: never for a
// definition that forbids erasing, else for carry items and for parts whose controller says so.
// The HUD asks it too, to offer the pick-up.
bool canCarry(const ChildShape& shape, const ControllerBase* pController);
// Whether every coordinate lies within the grid a request may name.
bool withinGrid(const Vec3i& v);
// The lift the body stands on; none when it stands on none.
std::shared_ptr<Lift> liftOf(const RigidBody& body);

// The built-in tools whose requests only their holder may send.
inline const Uuid& kPaintTool = UidPaintTool;
inline const Uuid& kConnectTool = UidTool20004;
// Whether the sender's character holds the tool (its held item, as the sender last reported it);
// else false after the warning "Client <id> tried to <what> without holding the <tool name>".
bool senderHolds(const RequestContext& ctx, const Uuid& tool, const char* szWhat);

} // namespace RequestRules
