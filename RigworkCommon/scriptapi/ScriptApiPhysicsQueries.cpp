// The casts and pushes of bv.physics in the calling script's world (ray casts, impulses, torques,
// gravity). The world's physics takes impulses, torques and gravity at its next step.
#include "scriptapi/ScriptApiPhysics.h"

#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsTypes.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "scriptapi/ScriptApiShape.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

namespace {

using namespace ScriptApi;

constexpr int32_t kDefaultRayMask = 38791;
constexpr float kMinRayLength2 = 1.4210855e-14f;

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

PhysicsBase* worldPhysics(uint16_t uWorldId) {
  const std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

std::shared_ptr<BodyPhysicsProxy> bodyProxy(const RigidBody& body) {
  return g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(body.getBodyId()) : nullptr;
}

int pushMiss(lua_State* L) {
  lua_pushboolean(L, 0);
  pushRaycastResult(L, RaycastResult{});
  return 2;
}

// What a cast leaves out: a set of collision objects, or one child shape of a body.
struct CastIgnore {
  std::set<const btCollisionObject*> setObjects;
  const btCollisionObject* pShapeBody = nullptr;
  int32_t iChild = -1;
};

// The ignore argument of a cast: Body, Character, Harvestable or Shape; any other userdata raises
// "Unsupported userdata: %s"; a value that is no userdata ignores nothing.
CastIgnore readIgnore(lua_State* L, int iIndex) {
  CastIgnore ignore;
  if (lua_type(L, iIndex) != LUA_TUSERDATA) return ignore;
  const std::string_view kind = typeNameOf(L, iIndex);
  auto add = [&](const btCollisionObject* pObject) {
    if (pObject) ignore.setObjects.insert(pObject);
  };
  if (kind == "Body") {
    const std::shared_ptr<BodyPhysicsProxy> pProxy = bodyProxy(*checkBody(L, iIndex));
    if (pProxy) add(pProxy->m_pTickRaycastCollisionObject);
  } else if (kind == "Character") {
    const std::shared_ptr<CharacterPhysicsProxy>& pProxy = checkCharacter(L, iIndex)->getPhysicsProxy();
    if (pProxy) {
      add(pProxy->m_pTickRaycastCollisionObject);
      add(pProxy->m_pTickRaycastCollisionObject2);
    }
  } else if (kind == "Harvestable") {
    if (const std::shared_ptr<HarvestablePhysicsProxy>& pProxy =
            checkHarvestableHandle(L, iIndex)->m_pPhysicsProxy)
      add(pProxy->m_pTickRaycastCollisionObject);
  } else if (kind == "Shape") {
    const std::shared_ptr<ChildShape> pShape = checkShape(L, iIndex);
    const std::shared_ptr<RigidBody> pBody = shapeBody(*pShape);
    const std::shared_ptr<BodyPhysicsProxy> pProxy = pBody ? bodyProxy(*pBody) : nullptr;
    if (pProxy && pProxy->m_pTickRaycastCollisionObject) {
      ignore.pShapeBody = pProxy->m_pTickRaycastCollisionObject;
      ignore.iChild = pBody->findChildIndex(*pShape);
    }
  } else {
    luaL_error(L, "Unsupported userdata: %s", typeNameOf(L, iIndex));
  }
  return ignore;
}

bool castable(const Vec3& start, const Vec3& end) {
  const Vec3 range = end - start;
  return !hasNaN(start) && !hasNaN(end) && glm::dot(range, range) > kMinRayLength2;
}

// bv.physics.raycast(start, end [, ignore [, mask]]) -> hit, RaycastResult
int luaRaycast(lua_State* L) {
  checkArgumentRange(L, 2, 4);
  const Vec3 start = checkVec3(L, 1), end = checkVec3(L, 2);
  if (!castable(start, end)) return pushMiss(L);
  const int32_t iMask = int32_t(optInteger(L, 4, kDefaultRayMask));
  const uint16_t uWorldId = checkScriptWorld(L);
  const CastIgnore ignore = readIgnore(L, 3);
  RaycastResult result;
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId)) {
    if (ignore.pShapeBody)
      pPhysics->raycastIgnoringShape(toBt(start), toBt(end - start), result, ignore.pShapeBody, ignore.iChild,
                                     iMask);
    else
      pPhysics->raycastIgnoring(toBt(start), toBt(end - start), result, ignore.setObjects, iMask);
  }
  lua_pushboolean(L, result.valid != 0);
  pushRaycastResult(L, result);
  return 2;
}

// bv.physics.spherecast(start, end, radius [, ignore [, mask]]) -> hit, RaycastResult
int luaSpherecast(lua_State* L) {
  checkArgumentRange(L, 3, 5);
  const Vec3 start = checkVec3(L, 1), end = checkVec3(L, 2);
  const float fRadius = checkFiniteFloat(L, 3);
  if (!castable(start, end)) return pushMiss(L);
  const int32_t iMask = int32_t(optInteger(L, 5, kDefaultRayMask));
  const uint16_t uWorldId = checkScriptWorld(L);
  const CastIgnore ignore = readIgnore(L, 4);
  RaycastResult result;
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId)) {
    const btSphereShape sphere(fRadius);
    if (ignore.pShapeBody)
      pPhysics->convexSweepIgnoringShape(&sphere, toBt(start), toBt(end - start), result, ignore.pShapeBody,
                                         ignore.iChild, iMask);
    else
      pPhysics->convexSweepIgnoring(EPhysicsCastWorld::TickRaycastWorld, &sphere, toBt(start),
                                    toBt(end - start), result, ignore.setObjects, -1, iMask);
  }
  lua_pushboolean(L, result.valid != 0);
  pushRaycastResult(L, result);
  return 2;
}

// bv.physics.distanceRaycast(start, direction) -> hit, fraction
int luaDistanceRaycast(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 start = checkVec3(L, 1), direction = checkVec3(L, 2);
  RaycastResult result;
  if (castable(start, start + direction)) {
    if (PhysicsBase* pPhysics = worldPhysics(checkScriptWorld(L)))
      pPhysics->raycast(toBt(start), toBt(direction), result, kDefaultRayMask);
  }
  lua_pushboolean(L, result.valid != 0);
  lua_pushnumber(L, result.valid != 0 ? result.fraction : 1.0f);
  return 2;
}

void pushFilter(lua_State* L) {
  static const std::pair<const char*, int32_t> kMasks[] = {
      {"dynamicBody", 1},      {"staticBody", 2},       {"character", 4},      {"areaTrigger", 8},
      {"joints", 4096},        {"terrainSurface", 128}, {"terrainAsset", 256}, {"harvestable", 512},
      {"voxelTerrain", 32768}, {"static", 34690},       {"default", 38791},    {"all", -1}};
  lua_createtable(L, 0, int(std::size(kMasks)));
  for (const auto& [szName, iMask] : kMasks) {
    lua_pushnumber(L, iMask);
    lua_setfield(L, -2, szName);
  }
}

void pushTypes(lua_State* L) {
  static const char* const kNames[] = {
      "limiter", "terrainSurface", "terrainAsset", "body",        "joint",  "lift",         "character",
      "joint",   "harvestable",    "ragdoll",      "areaTrigger", "vision", "voxelTerrain", "tunnelCatcher"};
  lua_createtable(L, int(std::size(kNames)), 0);
  for (size_t i = 0; i < std::size(kNames); ++i) {
    lua_pushstring(L, kNames[i]);
    lua_rawseti(L, -2, int(i + 1));
  }
}

// bv.physics.applyImpulse(target, impulse [, worldSpace [, offset]])
int luaApplyImpulse(lua_State* L) {
  checkArgumentRange(L, 2, 4);
  luaL_checktype(L, 1, LUA_TUSERDATA);
  const Vec3 impulse = checkVec3(L, 2);
  const bool bWorldSpace = optBoolean(L, 3, false);
  const Vec3 offset = optVec3(L, 4, Vec3(0.0f));
  const uint16_t uWorldId = checkScriptWorld(L);
  const std::string_view kind = typeNameOf(L, 1);
  if (kind != "Shape" && kind != "Body" && kind != "Character")
    return luaL_error(L, "cannot apply impulse on '%s'", typeNameOf(L, 1));
  if (hasNaN(impulse) || hasNaN(offset)) return 0;
  if (kind == "Character") {
    checkCharacter(L, 1)->addTumbleImpulse(impulse);
    return 0;
  }
  PhysicsRequest request;
  request.vector = toBt(impulse);
  request.offset = toBt(offset);
  if (kind == "Body") {
    const std::shared_ptr<RigidBody> pBody = checkBody(L, 1);
    request.iTargetBodyId = pBody->getBodyId();
    if (!bWorldSpace) {
      const btMatrix3x3 basis = pBody->getInterpolatedTransform().getBasis();
      request.vector = basis * request.vector;
      request.offset = basis * request.offset;
    }
    request.worldSpace = 1;
  } else {
    const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
    const std::shared_ptr<RigidBody> pBody = shapeBody(*pShape);
    request.iTargetBodyId = pBody ? pBody->getBodyId() : -1;
    request.localFrame = shapeLocalTransform(*pShape);
    request.worldSpace = bWorldSpace ? 1 : 0;
    if (bWorldSpace && pBody) {
      const btTransform tick = pBody->getTickTransform();
      const std::shared_ptr<BodyPhysicsProxy> pProxy = bodyProxy(*pBody);
      const btVector3 centre = pProxy && pProxy->m_pDynamicsWorldRigidBody
                                   ? pProxy->m_pDynamicsWorldRigidBody->getCenterOfMassPosition()
                                   : tick.getOrigin();
      request.offset = (tick * request.localFrame).getOrigin() - centre + toBt(offset);
    }
  }
  if (request.vector.length2() == 0.0f) return 0;
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId)) pPhysics->queueImpulse(request);
  return 0;
}

// bv.physics.applyTorque(body, torque [, worldSpace])
int luaApplyTorque(lua_State* L) {
  checkArgumentRange(L, 2, 3);
  const std::shared_ptr<RigidBody> pBody = checkBody(L, 1);
  const Vec3 torque = checkVec3(L, 2);
  const bool bWorldSpace = optBoolean(L, 3, false);
  const uint16_t uWorldId = checkScriptWorld(L);
  if (hasNaN(torque)) return 0;
  PhysicsRequest request;
  request.iTargetBodyId = pBody->getBodyId();
  request.vector = toBt(torque);
  if (!bWorldSpace) request.vector = pBody->getInterpolatedTransform().getBasis() * request.vector;
  if (request.vector.length2() == 0.0f) return 0;
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId)) pPhysics->queueTorque(request);
  return 0;
}

int luaGetGravity(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 0);
  PhysicsBase* pPhysics = worldPhysics(checkScriptWorld(L));
  lua_pushnumber(L, pPhysics ? pPhysics->getGravity() : 0.0);
  return 1;
}

int luaSetGravity(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const float fGravity = checkFiniteFloat(L, 1);
  if (PhysicsBase* pPhysics = worldPhysics(checkScriptWorld(L))) pPhysics->queueGravity(fGravity);
  return 0;
}

const LuaConstant kPhysicsConstants[] = {{"filter", pushFilter}, {"types", pushTypes}, {nullptr, nullptr}};
const luaL_Reg kPhysicsFunctions[] = {{"raycast", luaRaycast},
                                      {"spherecast", luaSpherecast},
                                      {"distanceRaycast", luaDistanceRaycast},
                                      {"applyImpulse", luaApplyImpulse},
                                      {"applyTorque", luaApplyTorque},
                                      {"getGravity", luaGetGravity},
                                      {"setGravity", luaSetGravity},
                                      {nullptr, nullptr}};
} // namespace

namespace ScriptApi {

bool registerPhysicsQueries(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerFunctions("bv.physics", kPhysicsFunctions);
  vm.registerConstants("bv.physics", kPhysicsConstants);
  return true;
}

} // namespace ScriptApi
