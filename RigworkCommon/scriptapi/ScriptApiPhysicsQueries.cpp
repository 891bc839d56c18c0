// The casts and pushes of bv.physics in the calling script's world (ray and sphere casts, a batch
// of casts, contact tests, the ground's material, impulses, torques, gravity). The world's physics
// takes impulses, torques and gravity at its next step.
#include "scriptapi/ScriptApiPhysics.h"

#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsQueries.h"
#include "physics/PhysicsTypes.h"
#include "platform/concurrency/Parallel.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiAreaTrigger.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "scriptapi/ScriptApiShape.h"
#include "shape/MaterialIdManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace ScriptApi;

// The default filter of pushFilter: static (34690) + joints (4096) + character (4) + dynamicBody
// (1) = 38791. The areaTrigger bit (8) is not in it, so a cast must name that bit in its own mask.
constexpr int32_t kDefaultRayMask = 38791;
// A squared length, compared with a dot product to spare the square root: about 1.19e-7 squared,
// the float epsilon.
constexpr float kMinRayLength2 = 1.4210855e-14f;

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// Null when there is no world manager, no such world or no physics in it, so callers test the
// result. The pointer owns nothing: the local hold on the world ends at the return, and something
// else must keep the world alive while the pointer is used.
PhysicsBase* worldPhysics(uint16_t uWorldId) {
  const std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

// A null result stands for a body without a proxy as well as for a missing creation manager;
// callers treat both alike.
std::shared_ptr<BodyPhysicsProxy> bodyProxy(const RigidBody& body) {
  return g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(body.getBodyId()) : nullptr;
}

// Keeps the two return values of a cast when there is nothing to cast, so a script can unpack the
// result without a special case.
int pushMiss(lua_State* L) {
  lua_pushboolean(L, 0);
  pushRaycastResult(L, RaycastResult{});
  return 2;
}

// The tick ray-cast objects of a Body, Character, Harvestable or AreaTrigger argument (each must
// exist) and their proxy; bKind false for any other kind.
struct KindObjects {
  // Tells an unsupported kind from a supported one that has no proxy at the moment: the first
  // raises an error in the callers, the second just yields no objects.
  bool bKind = false;
  // None of these pointers owns its object; they serve only within the call that read them.
  const PhysicsProxy* pProxy = nullptr;
  const btCollisionObject* pFirst = nullptr;
  // Set for a Character only, which has two collision objects.
  const btCollisionObject* pSecond = nullptr;
};

// The caller passes the type name it has already read. A kind outside the four branches, Shape
// among them, comes back with bKind false, and the caller decides whether that is an error.
KindObjects objectsOf(lua_State* L, int iIndex, std::string_view kind) {
  KindObjects objects;
  // Marks the kind as known even when the proxy is null, so such an object does not raise
  // "Unsupported userdata".
  auto take = [&](const PhysicsProxy* pProxy) {
    objects.bKind = true;
    objects.pProxy = pProxy;
    if (pProxy) objects.pFirst = pProxy->m_pTickRaycastCollisionObject;
  };
  if (kind == "Body") {
    take(bodyProxy(*checkBody(L, iIndex)).get());
  } else if (kind == "Character") {
    const std::shared_ptr<CharacterPhysicsProxy>& pProxy = checkCharacter(L, iIndex)->getPhysicsProxy();
    take(pProxy.get());
    if (pProxy) objects.pSecond = pProxy->m_pTickRaycastCollisionObject2;
  } else if (kind == "Harvestable") {
    take(checkHarvestableHandle(L, iIndex)->m_pPhysicsProxy.get());
  } else if (kind == "AreaTrigger") {
    take(checkAreaTrigger(L, iIndex).getProxy());
  }
  return objects;
}

// What a cast leaves out: a set of collision objects, or one child shape of a body.
struct CastIgnore {
  // At most one of the two forms is filled: a Shape sets pShapeBody and iChild and leaves this set
  // empty, the other kinds fill the set and leave pShapeBody null. The casts choose their physics
  // call by testing pShapeBody.
  std::set<const btCollisionObject*> setObjects;
  const btCollisionObject* pShapeBody = nullptr;
  int32_t iChild = -1;
};

// The ignore argument of a cast: Body, Character, Harvestable, AreaTrigger or Shape; any other
// userdata raises "Unsupported userdata: %s"; a value that is no userdata ignores nothing.
CastIgnore readIgnore(lua_State* L, int iIndex) {
  CastIgnore ignore;
  // An absent argument has the type LUA_TNONE, so it leaves here too and callers need not count
  // their arguments first.
  if (lua_type(L, iIndex) != LUA_TUSERDATA) return ignore;
  const std::string_view kind = typeNameOf(L, iIndex);
  if (kind == "Shape") {
    const std::shared_ptr<ChildShape> pShape = checkShape(L, iIndex);
    const std::shared_ptr<RigidBody> pBody = shapeBody(*pShape);
    const std::shared_ptr<BodyPhysicsProxy> pProxy = pBody ? bodyProxy(*pBody) : nullptr;
    // Without a collision object pShapeBody stays null, and the cast runs with an empty ignore
    // set.
    if (pProxy && pProxy->m_pTickRaycastCollisionObject) {
      ignore.pShapeBody = pProxy->m_pTickRaycastCollisionObject;
      ignore.iChild = pBody->findChildIndex(*pShape);
    }
    return ignore;
  }
  const KindObjects objects = objectsOf(L, iIndex, kind);
  if (!objects.bKind) luaL_error(L, "Unsupported userdata: %s", typeNameOf(L, iIndex));
  // Both objects of a character go in; with only the first, the ray could still hit the character
  // through its second.
  for (const btCollisionObject* pObject : {objects.pFirst, objects.pSecond})
    if (pObject) ignore.setObjects.insert(pObject);
  return ignore;
}

// Guards the casts against a range with no direction. Equal points give a dot product of 0 and
// fail, and a range that comes out as NaN fails as well, since a comparison with NaN is false.
bool castable(const Vec3& start, const Vec3& end) {
  const Vec3 range = end - start;
  return !hasNaN(start) && !hasNaN(end) && glm::dot(range, range) > kMinRayLength2;
}

// bv.physics.raycast(start, end [, ignore [, mask]]) -> hit, RaycastResult
int luaRaycast(lua_State* L) {
  checkArgumentRange(L, 2, 4);
  const Vec3 start = checkVec3(L, 1), end = checkVec3(L, 2);
  // Comes before the mask and the ignore argument are read, so a ray without length is a plain
  // miss even when those two are of a wrong type.
  if (!castable(start, end)) return pushMiss(L);
  const int32_t iMask = int32_t(optInteger(L, 4, kDefaultRayMask));
  const uint16_t uWorldId = checkScriptWorld(L);
  const CastIgnore ignore = readIgnore(L, 3);
  RaycastResult result;
  // Without physics the result stays as constructed, and hit is read from its valid field below.
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId)) {
    // The physics calls take a start and a range, not an end point: from (0, 0, 10) to (0, 0, 4)
    // the range is (0, 0, -6). A Shape leaves out one child and keeps the rest of its body in the
    // ray's way, hence the separate call.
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

// bv.physics.raycastTarget(start, end, target) -> hit, RaycastResult: the ray meets the target
// only, whatever stands in front of it.
int luaRaycastTarget(lua_State* L) {
  checkArgumentCount(L, 3);
  const Vec3 start = checkVec3(L, 1), end = checkVec3(L, 2);
  if (!castable(start, end)) return pushMiss(L);
  const uint16_t uWorldId = checkScriptWorld(L);
  // Only userdata reaches objectsOf. Any other value, and a Shape too, keeps bKind false and
  // raises below, so unlike the ignore argument of raycast the target cannot be left out.
  const KindObjects objects =
      lua_type(L, 3) == LUA_TUSERDATA ? objectsOf(L, 3, typeNameOf(L, 3)) : KindObjects{};
  if (!objects.bKind) return luaL_error(L, "Unsupported userdata: %s", typeNameOf(L, 3));
  std::unordered_set<const btCollisionObject*> setTarget;
  for (const btCollisionObject* pObject : {objects.pFirst, objects.pSecond})
    if (pObject) setTarget.insert(pObject);
  // The mask is the target's own collision group, so the default mask cannot filter it out: an
  // area trigger, for one, can be met here. Without a collision object the mask is -1, all bits,
  // and the target set is empty.
  const int32_t iMask = objects.pFirst && objects.pProxy ? objects.pProxy->getCollisionGroup() : -1;
  RaycastResult result;
  // The set is moved into the call and must not be read afterwards.
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId))
    pPhysics->raycastTarget(toBt(start), toBt(end - start), result, std::move(setTarget), iMask);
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
  // The radius takes place 3, so ignore and mask sit one place later than in raycast.
  const int32_t iMask = int32_t(optInteger(L, 5, kDefaultRayMask));
  const uint16_t uWorldId = checkScriptWorld(L);
  const CastIgnore ignore = readIgnore(L, 4);
  RaycastResult result;
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId)) {
    // Lives on the stack for this one sweep; the physics gets only its address.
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
  // The direction's length is the reach of the ray, since it is passed on as the range without
  // being normalised. The end point is built only for the check.
  if (castable(start, start + direction)) {
    if (PhysicsBase* pPhysics = worldPhysics(checkScriptWorld(L)))
      pPhysics->raycast(toBt(start), toBt(direction), result, kDefaultRayMask);
  }
  lua_pushboolean(L, result.valid != 0);
  // A miss reports 1, the whole range, so a script that multiplies the fraction by its length gets
  // the full reach and not zero.
  lua_pushnumber(L, result.valid != 0 ? result.fraction : 1.0f);
  return 2;
}

// One cast of bv.physics.multicast, on a cache line of its own: a worker writes only its own.
struct alignas(64) CastDescription {
  // None stands for a type name that is neither "ray" nor "sphere". Its cast is skipped but keeps
  // its place in the results.
  enum class Kind : uint8_t { Ray, Sphere, None };
  // The defaults apply to keys the script leaves out: a table with only the two points is a ray
  // with the default mask, and a sphere without a radius gets 1.
  Kind eKind = Kind::Ray;
  Vec3 start{0.0f};
  Vec3 end{0.0f};
  float fRadius = 1.0f;
  int32_t iMask = kDefaultRayMask;
  const btCollisionObject* pIgnore = nullptr;
  // At -1 the whole of pIgnore is left out; from 0 on, only that child of it.
  int32_t iIgnoreChild = -1;
  bool bHit = false;
  RaycastResult result;
};

// The ignore object of a description: a whole collision object, or one child shape of a body.
void readDescriptionIgnore(lua_State* L, int iIndex, CastDescription& description) {
  const std::string_view kind = typeNameOf(L, iIndex);
  if (kind == "Shape") {
    const std::shared_ptr<ChildShape> pShape = checkShape(L, iIndex);
    const std::shared_ptr<RigidBody> pBody = shapeBody(*pShape);
    const std::shared_ptr<BodyPhysicsProxy> pProxy = pBody ? bodyProxy(*pBody) : nullptr;
    // A shape whose body has no proxy ignores nothing, as in readIgnore.
    description.pIgnore = pProxy ? pProxy->m_pTickRaycastCollisionObject : nullptr;
    description.iIgnoreChild = pProxy ? pBody->findChildIndex(*pShape) : -1;
    return;
  }
  const KindObjects objects =
      lua_type(L, iIndex) == LUA_TUSERDATA ? objectsOf(L, iIndex, kind) : KindObjects{};
  if (!objects.bKind) luaL_error(L, "Unsupported userdata: %s", typeNameOf(L, iIndex));
  description.pIgnore = objects.pFirst;
}

// Reads the description table at the top of the stack; false when a point holds a NaN.
bool readDescription(lua_State* L, CastDescription& description) {
  // An absolute index, which stays right while the walk pushes keys and values on top.
  const int iTable = lua_gettop(L);
  bool bValid = true;
  // Keys may come in any order, and a string key that matches no name below is passed over, so a
  // misspelt one leaves its default in place.
  for (TableWalk walk(L, iTable, "bv.physics.multicast"); walk.next();) {
    const int iValue = lua_gettop(L);
    if (lua_type(L, -2) == LUA_TNUMBER)
      luaL_error(L, "Expected a table with string keys. Found a number key.");
    const std::string_view key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
    if (key == "type") {
      // Must come before lua_tostring, which returns null for a table or a boolean, and a
      // string_view cannot be made from null.
      checkType(L, iValue, LUA_TSTRING, "string");
      const std::string_view type = lua_tostring(L, iValue);
      description.eKind = type == "ray"      ? CastDescription::Kind::Ray
                          : type == "sphere" ? CastDescription::Kind::Sphere
                                             : CastDescription::Kind::None;
    } else if (key == "startPoint" || key == "endPoint") {
      const Vec3 point = checkVec3(L, iValue);
      // A NaN is only noted and the walk goes on, so a wrong type in a later key still raises its
      // error.
      bValid = bValid && !hasNaN(point);
      (key == "startPoint" ? description.start : description.end) = point;
    } else if (key == "radius") {
      description.fRadius = checkFiniteFloat(L, iValue);
    } else if (key == "mask") {
      checkType(L, iValue, LUA_TNUMBER, "integer");
      // Goes through 64 bits because converting a double straight to int32_t is undefined outside
      // its range. A script may then write all bits as 4294967295, which becomes -1 here.
      description.iMask = int32_t(int64_t(lua_tonumber(L, iValue)));
    } else if (key == "ignoreObject") {
      readDescriptionIgnore(L, iValue, description);
    }
    // Leaves the key for the walk's next step.
    lua_pop(L, 1);
  }
  return bValid;
}

// May run on a worker thread, so it must not touch the Lua state and writes nothing but its own
// description. What it needs from Lua has been read by readDescription beforehand, and the results
// are pushed after all casts are done.
void runCast(PhysicsBase& physics, CastDescription& description) {
  const Vec3 range = description.end - description.start;
  // Written as a negated "greater than" so that a NaN range, such as infinity minus infinity,
  // returns as well. bHit then stays false and the result as constructed.
  if (description.eKind == CastDescription::Kind::None || !(glm::dot(range, range) > kMinRayLength2)) return;
  std::set<const btCollisionObject*> setIgnore;
  // Chooses between the two ignore forms: pIgnore with child 2 leaves out that one child, pIgnore
  // with child -1 goes into the set as a whole object.
  const bool bChild = description.pIgnore && description.iIgnoreChild >= 0;
  if (description.pIgnore && !bChild) setIgnore.insert(description.pIgnore);
  const btVector3 start = toBt(description.start), btRange = toBt(range);
  RaycastResult& result = description.result;
  if (description.eKind == CastDescription::Kind::Ray) {
    description.bHit = bChild ? physics.raycastIgnoringShape(start, btRange, result, description.pIgnore,
                                                             description.iIgnoreChild, description.iMask)
                              : physics.raycastIgnoring(start, btRange, result, setIgnore, description.iMask);
  } else {
    // Each cast builds its own sphere, so workers share no shape.
    const btSphereShape sphere(description.fRadius);
    description.bHit =
        bChild ? physics.convexSweepIgnoringShape(&sphere, start, btRange, result, description.pIgnore,
                                                  description.iIgnoreChild, description.iMask)
               : physics.convexSweepIgnoring(EPhysicsCastWorld::TickRaycastWorld, &sphere, start, btRange,
                                             result, setIgnore, -1, description.iMask);
  }
}

// The most casts one multicast takes: far more than a frame's worth of any part's sensing.
constexpr size_t kMaxMulticastCasts = 4096;

// bv.physics.multicast({ {type=, startPoint=, endPoint=, radius=, mask=, ignoreObject=}, ... })
// -> { {hit, RaycastResult}, ... }: one cast runs here, more run on the task scheduler's workers.
int luaMulticast(lua_State* L) {
  checkArgumentCount(L, 1);
  checkTable(L, 1);
  const uint16_t uWorldId = checkScriptWorld(L);
  // Every cast is work of this one call: the count is bounded, and the reading asks the
  // callback's time bound as it goes.
  const size_t uCount = lua_objlen(L, 1);
  // The length covers only the array part of the table, so this refuses a large list cheaply
  // before anything is read; the loop below counts the entries it really meets.
  if (uCount > kMaxMulticastCasts) {
    LuaVM::logRefusal(L, UTILS::concat("bv.physics.multicast of ", uCount, " casts refused (at most ",
                                       kMaxMulticastCasts, ")"));
    return luaL_error(L, "bv.physics.multicast takes at most %d casts (got %d)", int(kMaxMulticastCasts),
                      int(uCount));
  }
  // Filled completely before the casts start. It must not grow while workers hold references to
  // its elements.
  std::vector<CastDescription> vecCasts;
  bool bValid = true;
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    // Catches entries the length did not count, such as those under string keys. The test precedes
    // the append: with 4095 casts read one more is taken, with 4096 the next raises.
    if (vecCasts.size() >= kMaxMulticastCasts)
      return luaL_error(L, "bv.physics.multicast takes at most %d casts", int(kMaxMulticastCasts));
    // Asks once in 256 entries, first when 255 have been read and then at 511, which keeps the
    // cost of the check small.
    if (vecCasts.size() % 256 == 255) LuaVM::checkTimeBound(L, "bv.physics.multicast");
    checkType(L, lua_gettop(L), LUA_TTABLE, "table");
    // The call stands left of the &&, so each description is still read and type-checked after an
    // earlier one held a NaN. The reference from emplace_back is used only within this statement,
    // since the next append may move the elements.
    bValid = readDescription(L, vecCasts.emplace_back()) && bValid;
    lua_pop(L, 1);
  }
  // One NaN point drops the whole batch: the script gets an empty table, not a list with a gap.
  if (!bValid) vecCasts.clear();
  // Without physics no cast runs, yet the list below keeps its length and reports each entry as no
  // hit.
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId); pPhysics && !vecCasts.empty()) {
    // A single cast is not worth the scheduler. With more, the lambda refers to locals of this
    // function, so the code relies on parallelFor returning only when all casts have ended.
    if (vecCasts.size() == 1)
      runCast(*pPhysics, vecCasts.front());
    else
      concurrency::parallelFor(0, int64_t(vecCasts.size()),
                               [&](int64_t i) { runCast(*pPhysics, vecCasts[size_t(i)]); });
  }
  // Results are numbered from 1 in the order in which the loop above met the descriptions, not by
  // their keys. The workers' finishing order does not matter, as each cast writes to its own
  // element.
  lua_createtable(L, int(vecCasts.size()), 0);
  for (size_t i = 0; i < vecCasts.size(); ++i) {
    lua_createtable(L, 2, 0);
    lua_pushboolean(L, vecCasts[i].bHit);
    lua_rawseti(L, -2, 1);
    pushRaycastResult(L, vecCasts[i].result);
    lua_rawseti(L, -2, 2);
    lua_rawseti(L, -2, int(i + 1));
  }
  return 1;
}

// bv.physics.getGroundMaterial(position) -> the name of the ground's material there ("" for none).
int luaGetGroundMaterial(lua_State* L) {
  checkArgumentCount(L, 1);
  const Vec3 position = checkVec3(L, 1);
  const uint16_t uWorldId = checkScriptWorld(L);
  const std::string sName = g_rigworkMaterialIdManager
                                ? g_rigworkMaterialIdManager->getMaterialName(
                                      g_rigworkMaterialIdManager->getGroundMaterialId(position, uWorldId))
                                : std::string();
  lua_pushlstring(L, sName.data(), sName.size());
  return 1;
}

// A sphere standing for a contact test in the tick ray-cast world.
struct ProbeSphere {
  // The object keeps a pointer to the shape beside it, so a probe must not be copied or moved: the
  // copy's object would point at the first probe's shape.
  ProbeSphere(const Vec3& centre, float fRadius) : shape(fRadius) {
    object.setCollisionShape(&shape);
    object.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(centre)));
  }
  // Declared before the object so that it is built first and destroyed last, and the pointer in
  // the object stays good throughout.
  btSphereShape shape;
  btCollisionObject object;
};

// bv.physics.sphereContactCount(centre, radius [, includeTerrain [, includeWater]]) -> the number
// of contact points deeper than 0.04 m.
int luaSphereContactCount(lua_State* L) {
  checkArgumentRange(L, 2, 4);
  const Vec3 centre = checkVec3(L, 1);
  const float fRadius = checkFiniteFloat(L, 2);
  const bool bTerrain = optBoolean(L, 3, false);
  const bool bWater = optBoolean(L, 4, false);
  const uint16_t uWorldId = checkScriptWorld(L);
  uint32_t uCount = 0;
  PhysicsBase* pPhysics = worldPhysics(uWorldId);
  // A NaN centre or a world without physics counts as 0 contacts and raises nothing.
  if (pPhysics && !hasNaN(centre)) {
    ProbeSphere probe(centre, fRadius);
    uCount = pPhysics->penetrationCount(EPhysicsCastWorld::TickRaycastWorld, &probe.object, bTerrain, bWater,
                                        false, {});
  }
  lua_pushnumber(L, uCount);
  return 1;
}

// bv.physics.getSphereContacts(centre, radius) -> { bodies = {}, characters = {}, harvestables =
// {}, lifts = {} }: the objects the sphere reaches deeper than 0.04 m.
int luaGetSphereContacts(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const Vec3 centre = checkVec3(L, 1);
  const float fRadius = checkFiniteFloat(L, 2);
  const uint16_t uWorldId = checkScriptWorld(L);
  std::vector<const PhysicsProxy*> vecProxies;
  PhysicsBase* pPhysics = worldPhysics(uWorldId);
  if (pPhysics && !hasNaN(centre)) {
    ProbeSphere probe(centre, fRadius);
    ProxyPenetrationListResultCallback callback(&probe.object);
    // The static filter (34690) + character (4) + dynamicBody (1) = 34695, which is the default
    // ray mask without joints (4096).
    callback.m_collisionFilterMask = 34695;
    pPhysics->getTickRaycastWorld()->contactTest(&probe.object, callback);
    vecProxies.assign(callback.m_setProxies.begin(), callback.m_setProxies.end());
  }
  // Pairs each proxy type with its key in the answer. Proxies of a type not listed here, terrain
  // for instance, match no pass of the loop below and are dropped.
  static const std::pair<PhysicsProxyType, const char*> kLists[] = {
      {PhysicsProxyType::Body, "bodies"},
      {PhysicsProxyType::Character, "characters"},
      {PhysicsProxyType::Harvestable, "harvestables"},
      {PhysicsProxyType::Lift, "lifts"}};
  lua_createtable(L, 0, 4);
  // One pass over the proxies for each list. All four keys are set even when nothing was touched,
  // so a script can walk any of them without testing for nil.
  for (const auto& [eType, szKey] : kLists) {
    lua_newtable(L);
    int iCount = 0;
    for (const PhysicsProxy* pProxy : vecProxies) {
      // Skipped before iCount grows, so the entries of each list run from 1 without holes.
      if (pProxy->getType() != eType) continue;
      // A body's handle is made from the id its own proxy class gives, which is why only this
      // branch casts; the others use the object id in the base class.
      if (eType == PhysicsProxyType::Body)
        pushBody(L, static_cast<const BodyPhysicsProxy*>(pProxy)->getBodyId());
      else if (eType == PhysicsProxyType::Character)
        pushCharacter(L, pProxy->m_iObjectId);
      else if (eType == PhysicsProxyType::Harvestable)
        pushHarvestable(L, pProxy->m_iObjectId);
      else
        pushLift(L, pProxy->m_iObjectId);
      lua_rawseti(L, -2, ++iCount);
    }
    lua_setfield(L, -2, szKey);
  }
  return 1;
}

// Leaves one table on the stack. The values are bits that a script may add up, dynamicBody +
// character = 5 for instance; "static" is such a sum, with staticBody, terrainSurface,
// terrainAsset, harvestable, voxelTerrain and the bit 1024, which has no name here. "all" is -1,
// every bit set.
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

// Leaves a list on the stack in which the position is what counts: "limiter" is 1, "body" 4 and
// "character" 7. "joint" stands at both 5 and 8, so removing the repeat would shift the names
// after it.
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
  // Tested before the NaN check, so a target of a wrong kind raises whatever the impulse holds.
  if (kind != "Shape" && kind != "Body" && kind != "Character")
    return luaL_error(L, "cannot apply impulse on '%s'", typeNameOf(L, 1));
  if (hasNaN(impulse) || hasNaN(offset)) return 0;
  if (kind == "Character") {
    // A tumbling character's body takes it; one on its feet is pushed through its controller.
    const std::shared_ptr<Character> pCharacter = checkCharacter(L, 1);
    if (pCharacter->isTumbling())
      pCharacter->addTumbleImpulse(impulse);
    else
      pCharacter->applyImpulse(impulse);
    return 0;
  }
  PhysicsRequest request;
  request.vector = toBt(impulse);
  request.offset = toBt(offset);
  if (kind == "Body") {
    const std::shared_ptr<RigidBody> pBody = checkBody(L, 1);
    request.iTargetBodyId = pBody->getBodyId();
    // Only the rotation is applied, as these are directions and not places. On a body turned 90
    // degrees about z, a local impulse of (1, 0, 0) becomes (0, 1, 0).
    if (!bWorldSpace) {
      const btMatrix3x3 basis = pBody->getInterpolatedTransform().getBasis();
      request.vector = basis * request.vector;
      request.offset = basis * request.offset;
    }
    // Holds for both cases, because a local impulse has just been turned to world axes; 0 here
    // would have it taken as local a second time.
    request.worldSpace = 1;
  } else {
    const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
    const std::shared_ptr<RigidBody> pBody = shapeBody(*pShape);
    // A shape without a body gives the target -1.
    request.iTargetBodyId = pBody ? pBody->getBodyId() : -1;
    request.localFrame = shapeLocalTransform(*pShape);
    request.worldSpace = bWorldSpace ? 1 : 0;
    // Makes the offset run from the body's centre of mass to the point of attack. With the shape
    // at (5, 0, 2), the centre at (4, 0, 2) and a script offset of (0, 0, 1), it becomes (1, 0,
    // 1). Both places must come from the same tick, or a moving body would get a false lever arm.
    if (bWorldSpace && pBody) {
      const btTransform tick = pBody->getTickTransform();
      const std::shared_ptr<BodyPhysicsProxy> pProxy = bodyProxy(*pBody);
      // The centre of mass as of the last tick, as the shape's place is.
      const btVector3 centre = pProxy && pProxy->m_pTickRaycastCollisionObject
                                   ? pProxy->m_pTickRaycastCollisionObject->getWorldTransform().getOrigin()
                                   : tick.getOrigin();
      request.offset = (tick * request.localFrame).getOrigin() - centre + toBt(offset);
    }
  }
  // Nothing is queued for a zero impulse. One test after the branches is enough, since turning a
  // vector does not change its being zero.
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
  // Turned to world axes with the same transform that luaApplyImpulse uses for a Body, so a local
  // torque and a local impulse given together agree in direction.
  if (!bWorldSpace) request.vector = pBody->getInterpolatedTransform().getBasis() * request.vector;
  if (request.vector.length2() == 0.0f) return 0;
  if (PhysicsBase* pPhysics = worldPhysics(uWorldId)) pPhysics->queueTorque(request);
  return 0;
}

// Server scripts only, like setGravity. A world without physics reads as 0.
int luaGetGravity(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 0);
  PhysicsBase* pPhysics = worldPhysics(checkScriptWorld(L));
  lua_pushnumber(L, pPhysics ? pPhysics->getGravity() : 0.0);
  return 1;
}

// Only queues the value, so the world's gravity does not change within this call. The setting
// belongs to the whole world and not to the calling script.
int luaSetGravity(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const float fGravity = checkFiniteFloat(L, 1);
  if (PhysicsBase* pPhysics = worldPhysics(checkScriptWorld(L))) pPhysics->queueGravity(fGravity);
  return 0;
}

// The null pair ends the list, so new entries go before it. Each function named here leaves
// exactly one value on the stack, the constant itself.
const LuaConstant kPhysicsConstants[] = {{"filter", pushFilter}, {"types", pushTypes}, {nullptr, nullptr}};
const luaL_Reg kPhysicsFunctions[] = {{"raycast", luaRaycast},
                                      {"raycastTarget", luaRaycastTarget},
                                      {"spherecast", luaSpherecast},
                                      {"multicast", luaMulticast},
                                      {"distanceRaycast", luaDistanceRaycast},
                                      {"applyImpulse", luaApplyImpulse},
                                      {"applyTorque", luaApplyTorque},
                                      {"getGravity", luaGetGravity},
                                      {"setGravity", luaSetGravity},
                                      {"getGroundMaterial", luaGetGroundMaterial},
                                      {"sphereContactCount", luaSphereContactCount},
                                      {"getSphereContacts", luaGetSphereContacts},
                                      {nullptr, nullptr}};
} // namespace

namespace ScriptApi {

// Fills the same bv.physics name that registerPhysicsServices gives its explode, so a function
// added to the list above must not reuse that name. The assert expects the Lua stack to be as high
// at the end as at the start.
bool registerPhysicsQueries(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerFunctions("bv.physics", kPhysicsFunctions);
  vm.registerConstants("bv.physics", kPhysicsConstants);
  return true;
}

} // namespace ScriptApi
