#pragma once
// The creations' side of the contact callback: the friction and restitution factors of the shape
// definition of a body's child, found by child index or by the child's cells around a point of the
// body's frame. The creation manager registers it while it lives; it reads the manager and the
// shape database without changing either, so it may run on the narrow-phase threads.
#include "body/ContactCallback.h"

class CreationContactMaterials : public IContactMaterialSource {
public:
  bool getChildMaterialAtPoint(int32_t iBodyId, const btVector3& bodyPoint, float& fFriction,
                               float& fRestitution) const override;
  bool getChildMaterialByIndex(int32_t iBodyId, int iChildIndex, float& fFriction,
                               float& fRestitution) const override;
};
