#pragma once
// bv.projectile: getProjectileMass, playerFire (client), shapeFire (host), solveBallisticArc, and
// the attacks from players and units, shapes and harvestables (their custom-data forms on the
// host).
class LuaVM;

namespace ScriptApi {
bool registerProjectileApi(LuaVM& vm);
} // namespace ScriptApi
