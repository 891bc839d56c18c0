#pragma once
// The Shape handle: a block or part in a body (a child shape), its identity, colour, mass,
// material, places and turns in its body and the world, velocity, bounds, sticky faces, body,
// interactable, joints and neighbours, the frame transforms, the shapes in a sphere; creating parts,
// blocks and joints as new bodies (host), destroying and replacing shapes (host, queued with the
// request manager) and the shape database's answers about a uuid. Methods of Shape and functions of
// bv.shape; members id ... isBlock.
//
// Threads: the game-logic side, on the calling script's thread.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <LinearMath/btTransform.h>

#include <cstdint>
#include <memory>

class ChildShape;
class ControllerBase;
class LuaVM;
class RigidBody;
struct lua_State;

namespace ScriptApi {

bool registerShapeApi(LuaVM& vm);

// The shape's frame in its body: basis columns x, z x x, z; origin at its cell (0.25 m each) plus
// its turned centre (a block's by its own size).
btTransform shapeLocalTransform(const ChildShape& shape);
// The body a shape is in: its own, the body of a new shape not added yet, else empty.
std::shared_ptr<RigidBody> shapeBody(const ChildShape& shape);
// The shape's frame in the world at the last tick (bInterpolated: as drawn); the shape's own frame
// without a body.
btTransform shapeWorldTransform(const ChildShape& shape, bool bInterpolated = false);

// The making of bodies and shapes that scripts ask for, shared by the Shape, Body and Joint
// bindings. The objects are made at once, with new ids; they enter the world through the request
// manager.
std::shared_ptr<RigidBody> makeScriptBody(const btTransform& transform, bool bDynamic, uint16_t uWorldId);
// A block of the size at a cell of its future body's grid with unturned axes.
std::shared_ptr<ChildShape> makeScriptBlock(const Uuid& uuid, const Vec3i& size, const Vec3i& cell);
// A part at a cell with its axes, with its controller (none for a part without one); a chest's
// container is made from its definition when bChestContainer.
std::shared_ptr<ChildShape> makeScriptPart(const Uuid& uuid, const Vec3i& cell, const Vec3i& zAxis,
                                           const Vec3i& xAxis, std::shared_ptr<ControllerBase>& outController,
                                           bool bChestContainer);
// Hands a new shape (with its controller, when it has one) to a body that waits for the next
// tick, which adds them together; pushes the Shape and returns 1.
int queueShapeOnNewBody(lua_State* L, const std::shared_ptr<RigidBody>& pBody,
                        const std::shared_ptr<ChildShape>& pShape,
                        const std::shared_ptr<ControllerBase>& pController, bool bForce);
// The shape database's tests of a uuid (flags 0 for one it does not know).
bool isPartUuid(const Uuid& uuid);
bool isBlockUuid(const Uuid& uuid);

} // namespace ScriptApi
