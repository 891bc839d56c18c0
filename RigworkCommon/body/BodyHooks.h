#pragma once
// The services the body layer needs from the layers above it. The creation manager, which holds the
// bodies' shapes and proxies, fills them while it lives (setBodyHooks); every hook may be empty, and
// each use says what it does then. Set on the logic side while no physics pass runs; the contact
// callback reads the material source from the narrow-phase threads.
#include "core/math/Aabb.h"

#include <cstdint>
#include <memory>
#include <set>

class BodyPhysicsProxy;
class IContactMaterialSource;
class Joint;
class RigidBody;

struct BodyHooks {
  // The box whose x/y extent a body's save record is indexed by (its creation's). Without it, the
  // empty box.
  Aabb (*fnBodyBounds)(const RigidBody& body) = nullptr;
  // The physics proxy of a body, whose simulated body the tick data reads. Without it, or for a
  // body without one, null.
  BodyPhysicsProxy* (*fnBodyProxy)(const RigidBody& body) = nullptr;
  // Links a joint whose state was read to the child shapes it names (its body A from shape A's
  // body, each shape's joint list), or takes it off both (bAttach false).
  void (*fnLinkJoint)(Joint& joint, bool bAttach) = nullptr;
  // The joint with an id, whose body A frames a hit on the joint's own proxy. Without it, null.
  std::shared_ptr<Joint> (*fnFindJoint)(uint32_t uJointId) = nullptr;
  // The ids of the bodies that move with a body (its own and every body jointed to it) and whether
  // any of them is static; false when the body is gone or being destroyed. Without it a body moves
  // alone, when the physics world holds its proxy.
  bool (*fnConnectedBodies)(int32_t iBodyId, std::set<int32_t>& setBodies, bool& bAnyStatic) = nullptr;
  // The friction and restitution of the bodies' children (ContactCallback.h). Without it, factors
  // of 1.
  IContactMaterialSource* pContactMaterials = nullptr;
};

void setBodyHooks(const BodyHooks& hooks);
const BodyHooks& getBodyHooks();
