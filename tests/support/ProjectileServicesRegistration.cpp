// Linked into the test programs whose projectiles meet the game's objects through the managers:
// fills the projectile hooks before any test runs, as the program's start-up does.
#include "gameplay/ProjectileServices.h"

namespace {
const bool s_bProjectileServicesRegistered = (registerProjectileServices(), true);
}
