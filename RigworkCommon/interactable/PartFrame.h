#pragma once
// The frame of a part in its body's grid, shared by the drives that push or turn a body at a part,
// and a body's frame and velocity in the world, which ControllerBase::getWorldMotion places every
// part's sounds and effects by.
#include "core/math/MathTypes.h"

#include <LinearMath/btTransform.h>

#include <cstdint>

class ChildShape;
class ControllerBase;
class RigidBody;

// The basis of the part's axes (x, z x x, z), the origin at its cell plus its turned centre (metres).
btTransform partLocalTransform(const ChildShape& shape);

// The part's frame in the world at the last tick: its body's simulated frame (the body's grid
// placement while it has no physics proxy) times the part's own. False without a host shape or body.
bool partTickTransform(const ControllerBase& controller, btTransform& out);

// A frame local to the body, in the world by the body's physics proxy, and the simulated velocity
// at its origin (zero while the body is not simulated). False, with the outputs left, without a proxy.
bool bodyFrameInWorld(const RigidBody& body, const btTransform& local, btTransform& world, Vec3& velocity);
