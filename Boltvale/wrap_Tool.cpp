/*
 * Tells a script whether the creation on a lift fits at a position and rotation, and at which
 * level, as bv.tool.checkLiftCollision. One body from the script's table stands for the whole
 * creation: the bodies connected to it give the collision objects to ignore, and its own shapes
 * give the cell boxes. The boxes' common bounds, their anchor and the rotation then go to
 * Lift::checkCollision, which yields both results. The world comes from checkScriptWorld, not from
 * an argument.
 */
#include "Boltvale/wrap_Tool.h"

#include "body/Lift.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"

#include "body/BodyPhysicsProxy.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "physics/PhysicsBase.h"
#include "script/ScriptApi.h"
#include "scriptapi/ScriptApiHandles.h"
#include "world/World.h"
#include "world/WorldManager.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <glm/common.hpp>
#include <lua.hpp>

#include <climits>
#include <set>
#include <utility>
#include <vector>

namespace {

// Quarter turns of the carried creation about the lift's upright axis.
LiftRotation rotationOf(int32_t iRotation) {
  LiftRotation rotation;
  // The double remainder brings negative turns into 0 to 3: -1 becomes 3 and 5 becomes 1. Each
  // pass turns x and y a quarter, so an axis of (1, 0, 0) becomes (0, 1, 0).
  for (int32_t i = 0; i < ((iRotation % 4) + 4) % 4; ++i)
    rotation.xAxis = Vec3i(-rotation.xAxis.y, rotation.xAxis.x, rotation.xAxis.z);
  return rotation;
}

// bv.tool.checkLiftCollision(bodies, position, rotation) -> free, level
int checkLiftCollision(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  ScriptApi::checkType(L, 1, LUA_TTABLE, "table");
  std::shared_ptr<RigidBody> pFirst;
  // A nil key starts the traversal. lua_next has no fixed order, so the body found first may be
  // any of the table's.
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    luaL_checkudata(L, -1, "Body");
    pFirst = ScriptApi::checkBody(L, lua_gettop(L), false);
    // Only the value goes; lua_next needs the key to find the next entry.
    lua_pop(L, 1);
    // A Body that yields no pointer is passed over. Leaving early must also pop the key, which
    // lua_next removes itself only at the end of the table.
    if (pFirst) {
      lua_pop(L, 1);
      break;
    }
  }
  const Vec3 position = *static_cast<const Vec3*>(luaL_checkudata(L, 2, "Vec3"));
  const int32_t iRotation = int32_t(ScriptApi::checkInteger(L, 3));

  // The creation's cells in its grid and the objects of its bodies, which never block it.
  std::set<std::shared_ptr<RigidBody>> setBodies;
  if (pFirst && g_rigworkCreationManager != nullptr)
    g_rigworkCreationManager->collectConnectedBodies(pFirst, setBodies);
  std::set<const btCollisionObject*> setIgnore;
  std::vector<std::pair<Vec3i, Vec3i>> vecBoxes;
  Vec3i min, max;
  bool bAny = false;
  // The manager is used unchecked here because the set is filled only when it exists.
  for (const std::shared_ptr<RigidBody>& pBody : setBodies) {
    if (const std::shared_ptr<BodyPhysicsProxy> pProxy =
            g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()))
      for (const btCollisionObject* pObject :
           {static_cast<const btCollisionObject*>(pProxy->m_pDynamicsWorldRigidBody),
            static_cast<const btCollisionObject*>(pProxy->m_pTickRaycastCollisionObject),
            static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject)})
        if (pObject) setIgnore.insert(pObject);
    // The other bodies count only towards the ignored objects.
    if (pBody != pFirst) continue;
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId())) {
      if (!pShape) continue;
      Vec3i boxMin, boxMax;
      pShape->getCellBounds(boxMin, boxMax);
      // The first box starts the bounds and later ones widen them: (0, 0, 0)-(1, 1, 1) with (-2,
      // 0, 0)-(0, 1, 3) gives (-2, 0, 0)-(1, 1, 3).
      min = bAny ? Vec3i(glm::min(glm::ivec3(min), glm::ivec3(boxMin))) : boxMin;
      max = bAny ? Vec3i(glm::max(glm::ivec3(max), glm::ivec3(boxMax))) : boxMax;
      bAny = true;
      vecBoxes.emplace_back(boxMin, boxMax);
    }
  }
  const Vec3i anchor = vecBoxes.empty() ? Vec3i() : Lift::findAnchor(vecBoxes, min, max);
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  btCollisionWorld* pCollisionWorld =
      pWorld && pWorld->m_pPhysics ? pWorld->m_pPhysics->getCastWorld(EPhysicsCastWorld::TickRaycastWorld)
                                   : nullptr;
  int32_t iLevel = 0;
  // The position is cut towards zero: 2.9 becomes 2 and -2.9 becomes -2.
  const bool bFree = Lift::checkCollision(
      pCollisionWorld, setIgnore, min, max, rotationOf(iRotation),
      Vec3i(int32_t(position.x), int32_t(position.y), int32_t(position.z)), anchor, iLevel);
  lua_pushboolean(L, bFree);
  lua_pushinteger(L, iLevel);
  return 2;
}

} // namespace

namespace ScriptApi {

bool registerToolNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"checkLiftCollision", checkLiftCollision}, {nullptr, nullptr}};
  vm.registerFunctions("bv.tool", kFunctions);
  return true;
}

} // namespace ScriptApi
