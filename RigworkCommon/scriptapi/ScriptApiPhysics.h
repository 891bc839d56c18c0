#pragma once
// The physics namespace of the host's scripts, so far bv.physics.explode: an explosion in the
// calling script's world that destroys what its level breaks within its destruction radius (and
// tells the scripts of what it touched), then pushes what lies within its impulse radius. Both
// halves are the request layer's, beside this library: the program hands them over at start-up
// (setScriptPhysicsServices). Registered for every VM through getGameRegistrations.
//
// Threads: the game-logic side, like every binding.
#include "core/math/MathTypes.h"
#include "script/LuaVM.h"

#include <cstdint>

namespace ScriptApi {

struct ScriptPhysicsServices {
  // Generates and applies the destruction of an explosion; the source shape (−1 for none) is
  // neither destroyed nor stops it. Without it, nothing is destroyed.
  void (*fnExplode)(uint16_t uWorldId, const Vec3& position, int32_t iLevel, float fDestructionRadius,
                    int32_t iSourceShapeId) = nullptr;
  // Queues the push of an explosion for a later tick. Without it, nothing is pushed.
  void (*fnQueueImpulse)(uint16_t uWorldId, const Vec3& position, float fRadius, float fMagnitude) = nullptr;
};
void setScriptPhysicsServices(const ScriptPhysicsServices& services);
const ScriptPhysicsServices& getScriptPhysicsServices();

// Radii a script may ask for, in metres: an explosion reaches no farther.
constexpr float kMaxExplosionRadius = 64.0f;

bool registerPhysicsServices(LuaVM& vm);
// bv.physics.raycast, raycastTarget, spherecast, multicast, distanceRaycast, applyImpulse,
// applyTorque, getGravity, setGravity, getGroundMaterial and the sphere contacts in the script's world,
// and the Body kind's place and motion with bv.body (ScriptApiPhysicsQueries.cpp).
bool registerPhysicsQueries(LuaVM& vm);

} // namespace ScriptApi
