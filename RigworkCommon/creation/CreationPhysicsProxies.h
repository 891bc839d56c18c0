#pragma once
// The physics proxies of the creation manager's bodies and joints, built from what the manager
// holds: a body's proxy from its child shapes (one collision shape per child shape, made by the
// shape database and kept alive with the proxy), with the joint pieces of the joints it hosts; a
// joint's constraint between the proxies of its two bodies. The program puts these into the
// physics row of the creation hooks (creation/CreationHooks.h) together with the world's side.
//
// Threads: the main thread, during the creation manager's tick; the record form on any thread that
// owns the record (the shape database's collision shapes are made under their pools' locks).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BodyPhysicsProxy;
class ChildShape;
class CreationManager;
class Joint;
class JointPhysicsProxy;
class RigidBody;
class Shape;

namespace CreationPhysicsProxies {

// The collision description of a child shape from the shape database: a block or slant block of
// its size, else its part's shape. Empty without a shape database.
std::shared_ptr<Shape> collisionShapeOf(const ChildShape& shape);

// Flags as the hook's: 1 simulated, 3 carried by a lift (static bodies become kinematic), 0 a test
// proxy. Empty, with an error line naming the body, when the body has no child shapes, a shape has
// no collision shape (unknown or refused definition) or its placement is not finite. A dynamic
// body's proxy starts at the body's placement with its initial velocities.
std::shared_ptr<BodyPhysicsProxy> buildBodyProxy(const CreationManager& creations, RigidBody& body,
                                                 uint8_t uFlags);

// The same for a body that is not registered yet (a record built on a worker): its child shapes in
// child-index order and the lookups of the joints and shapes they name.
using JointLookup = std::function<std::shared_ptr<Joint>(uint32_t uJointId)>;
using ShapeLookup = std::function<std::shared_ptr<ChildShape>(uint32_t uShapeId)>;
std::shared_ptr<BodyPhysicsProxy>
buildBodyProxy(RigidBody& body, const std::vector<std::shared_ptr<ChildShape>>& vecChildShapes,
               const JointLookup& fnJoint, const ShapeLookup& fnShape, uint8_t uFlags);

// The constraint of a complete joint between the current proxies of the bodies of its two child
// shapes; empty (the joint's own checks report why) when either end has no proxy yet.
std::shared_ptr<JointPhysicsProxy> buildJointProxy(const CreationManager& creations, Joint& joint);

} // namespace CreationPhysicsProxies
