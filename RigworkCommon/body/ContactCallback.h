#pragma once
// Bullet's process-wide contact-added callback: called for every new contact point of objects
// flagged for custom material callbacks. It gives block and part contacts the friction and
// restitution of the shapes that touch, lets bodies of one non-zero group slide on each other
// without friction or bounce, and cleans up contacts against the terrain surface mesh. It runs on
// the narrow-phase threads: it reads bodies and shape definitions and writes only the contact.
#include <cstdint>

class btCollisionObjectWrapper;
class btManifoldPoint;
class btVector3;

// What the contact callback needs of a creation's bodies. The creation side registers it; every
// call may come from any narrow-phase thread while the physics step runs, when nothing changes the
// bodies.
class IContactMaterialSource {
public:
  virtual ~IContactMaterialSource() = default;
  // The friction and restitution factors of the shape definition of the first child of the body
  // found by its child tree in the box of 0.1 around a point of the body frame. False when the
  // body or such a child is missing.
  virtual bool getChildMaterialAtPoint(int32_t iBodyId, const btVector3& bodyPoint, float& fFriction,
                                       float& fRestitution) const = 0;
  // The same for the child with a compound index.
  virtual bool getChildMaterialByIndex(int32_t iBodyId, int iChildIndex, float& fFriction,
                                       float& fRestitution) const = 0;
};

// The source is installed through setBodyHooks (body/BodyHooks.h).

bool onContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int iPart0, int iIndex0,
                    const btCollisionObjectWrapper* pObject1, int iPart1, int iIndex1);
