#include "body/ContactCallback.h"

bool onContactAdded(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                    const btCollisionObjectWrapper*, int, int) {
  return false;
}
