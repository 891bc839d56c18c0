// bv.projectile: projectiles of the projectile database fired by the local player, shapes, players,
// units and harvestables, a kind's mass, and a ballistic aiming helper. Vectors with a NaN, and a
// velocity of no length, fire nothing and raise nothing.
#include "scriptapi/ScriptApiProjectile.h"

#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "gameplay/Harvestable.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileMath.h"
#include "physics/ProjectileTypes.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiShape.h"
#include "unit/Unit.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ScriptApi;

// fire refuses this value and the one above it; characterAttack and shapeAttack also use it as the
// start value for "no world found".
constexpr uint16_t kNoWorld = 0xFFFE;
// Compared with a squared length, so the limit on the velocity itself is 2^-23, about 1.19e-7.
constexpr float kMinLength2 = 1.4210855e-14f; // 2^-46

// May be null, so users test the result before calling through it.
ProjectileManager* projectiles() { return g_rigworkProjectileManager; }

// A projectile named by text (looked up in the database; an unknown name is logged and gives the
// nil uuid) or given as a Uuid.
Uuid checkProjectile(lua_State* L, int iIndex) {
  // Tests the real type tag, so a number is not taken for a name and goes to checkUuid like any
  // other value.
  if (lua_type(L, iIndex) != LUA_TSTRING) return checkUuid(L, iIndex);
  const std::string sName = lua_tostring(L, iIndex);
  // Without a manager a name also gives the nil uuid, and the call goes on; getProjectileMass then
  // raises for the missing manager, while fire quietly does nothing.
  const Uuid uuid = projectiles() ? projectiles()->findProjectileByName(sName) : UidNil;
  if (g_bDevMode) RW_LOG_WARNING("Use uuid '", uuid.toString(), "' instead of name '", sName, "'");
  return uuid;
}

// The shared test for calls that end without a shot and without an error. Callers put the velocity
// in the list too, because a NaN compares false with the limit below and would otherwise pass as a
// valid velocity.
bool firesNothing(const std::vector<Vec3>& vecVectors, const Vec3& velocity) {
  for (const Vec3& v : vecVectors)
    if (hasNaN(v)) return true;
  // Works on the squared length and so needs no root: (0, 0, 0) gives 0 and fires nothing, while
  // (0.001, 0, 0) gives 1e-6 and fires.
  return velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z <= kMinLength2;
}

// An argument left out and an explicit nil both mean 0. The index may lie past the last argument:
// a projectileAttack with five arguments asks for index 8 and gets 0.
int64_t optTickOffset(lua_State* L, int iIndex) {
  return lua_isnoneornil(L, iIndex) ? 0 : checkInteger(L, iIndex);
}

// The one way to the projectile manager for the fire and attack calls, which do their checks first
// and bring world ids and sources ready. It raises no Lua error itself: a bad world is logged and
// a missing manager is passed over.
void fire(lua_State* L, uint16_t uWorldId, const Uuid& projectile, int64_t iDamage,
          EProjectileSourceType eSource, uint32_t uSourceId, const Vec3& position, const Vec3& velocity,
          const Vec3& remote, const Vec3& local, int64_t iTickOffset, const std::vector<uint8_t>& vecCustom) {
  if (uWorldId >= kNoWorld) {
    RW_LOG_ERROR("uWorldId != UWorldId_NoWorld");
    return;
  }
  if (!projectiles()) return;
  // Empty custom data goes on as a null pointer with size 0, so no pointer into an empty vector is
  // handed over.
  projectiles()->fireProjectile(uWorldId, projectile, uint32_t(iDamage), eSource, uSourceId, position,
                                velocity, remote, local, int32_t(iTickOffset),
                                vecCustom.empty() ? nullptr : vecCustom.data(), uint32_t(vecCustom.size()));
  (void)L;
}

// Turns the Lua value at the index into bytes and copies them out, because the stream and its
// buffer end with this function.
std::vector<uint8_t> customData(lua_State* L, int iIndex) {
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, iIndex);
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// bv.projectile.getProjectileMass(projectile) -> its definition's mass (the default one's for a
// kind the database lacks).
int getProjectileMass(lua_State* L) {
  checkArgumentCount(L, 1);
  const Uuid uuid = checkProjectile(L, 1);
  ProjectileManager* pManager = projectiles();
  if (!pManager) return luaL_error(L, "No projectile manager");
  uint16_t uIndex = 0;
  // An unknown name arrives here as the nil uuid; if the database lacks that, it takes the branch
  // below: a warning and the default mass, not an error.
  if (pManager->findIndexByUuid(uuid, uIndex)) {
    lua_pushnumber(L, pManager->getDefinition(uIndex).mass);
  } else {
    RW_LOG_WARNING("Projectile '", uuid.toString(), "' not found!");
    lua_pushnumber(L, pManager->getDefaultDefinition().mass);
  }
  return 1;
}

// bv.projectile.playerFire(projectile, position, velocity, remote?, local?, tick offset?) (client):
// from the local player, without damage.
int playerFire(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentRange(L, 3, 6);
  const Uuid projectile = checkProjectile(L, 1);
  const Vec3 position = checkVec3(L, 2);
  const Vec3 velocity = checkVec3(L, 3);
  // Left out, the remote and local positions both become the firing position, so a call with three
  // arguments uses one point for all three.
  const Vec3 remote = optVec3(L, 4, position);
  const Vec3 local = optVec3(L, 5, position);
  // Comes before the player is looked up, so unusable vectors end the call without the error logs
  // below.
  if (firesNothing({position, velocity, remote, local}, velocity)) return 0;
  const int64_t iTickOffset = optTickOffset(L, 6);
  // The source is not an argument: it is found from the local user id. A missing player or
  // character is logged and the script goes on, unlike the attack calls, which raise for a source
  // without a character.
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(g_localUserId) : nullptr;
  if (!pPlayer) {
    RW_LOG_ERROR("Could not find player!");
    return 0;
  }
  const std::shared_ptr<Character> pCharacter = pPlayer->getCharacter();
  if (!pCharacter) {
    RW_LOG_ERROR("Could not find player character!");
    return 0;
  }
  // The world is the character's, the source id is the player's, and the damage is fixed at 0.
  fire(L, pCharacter->getWorldId(), projectile, 0, EProjectileSourceType::Player, uint32_t(pPlayer->m_iId),
       position, velocity, remote, local, iTickOffset, {});
  return 0;
}

// A shape's local position and velocity in the world (as they are without a body).
void toWorld(const ChildShape& shape, Vec3& position, Vec3& velocity) {
  // The full transform applies to the position, and just its rotation part to the velocity, since
  // a direction must not be shifted. For an unrotated shape at (10, 0, 0), local position (1, 0,
  // 0) becomes (11, 0, 0), while velocity (5, 0, 0) stays as it is.
  const btTransform frame = shapeWorldTransform(shape);
  const btVector3 p = frame * btVector3(position.x, position.y, position.z);
  const btVector3 v = frame.getBasis() * btVector3(velocity.x, velocity.y, velocity.z);
  position = Vec3(float(p.x()), float(p.y()), float(p.z()));
  velocity = Vec3(float(v.x()), float(v.y()), float(v.z()));
}

// bv.projectile.shapeFire(shape, projectile, local position, local velocity, tick offset?) (host)
int shapeFire(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 4, 5);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  const Uuid projectile = checkProjectile(L, 2);
  const Vec3 localPosition = checkVec3(L, 3);
  Vec3 position = localPosition;
  Vec3 velocity = checkVec3(L, 4);
  // Tested on the local values, before the body is looked for, so a zero velocity returns quietly
  // even for a shape without a body.
  if (firesNothing({position, velocity}, velocity)) return 0;
  const int64_t iTickOffset = optTickOffset(L, 5);
  const std::shared_ptr<RigidBody> pBody = shapeBody(*pShape);
  if (!pBody) return luaL_error(L, "Shape parent body not found!");
  toWorld(*pShape, position, velocity);
  // Position and velocity are now the world's; the untouched local position goes in both as the
  // remote and as the local one.
  fire(L, pBody->getWorldId(), projectile, 0, EProjectileSourceType::Shape, pShape->getId(), position,
       velocity, localPosition, localPosition, iTickOffset, {});
  return 0;
}

// Attacks from players and units: the projectile at iFirst, then damage, position, velocity,
// source, the two secondary positions and the tick offset.
int characterAttack(lua_State* L, int iFirst, bool bCustom) {
  // The arguments are counted from iFirst, as custom data takes the first place when present. With
  // iFirst 1 the source is argument 5 and the tick offset 8; with iFirst 2 they are 6 and 9.
  const Uuid projectile = checkProjectile(L, iFirst);
  checkType(L, iFirst + 1, LUA_TNUMBER, "integer");
  const int64_t iDamage = checkInteger(L, iFirst + 1);
  const Vec3 position = checkVec3(L, iFirst + 2);
  const Vec3 velocity = checkVec3(L, iFirst + 3);
  const int iSource = iFirst + 4;
  // Stays false until a source with a character is found. The error for a bad source is raised
  // only after the vectors are tested.
  bool bValid = false;
  EProjectileSourceType eSource = EProjectileSourceType::Player;
  uint32_t uSourceId = 0;
  uint16_t uWorldId = kNoWorld;
  // Anything but a userdata gets the empty name, which matches neither branch and so leaves the
  // source invalid.
  const char* szType = lua_type(L, iSource) == LUA_TUSERDATA ? typeNameOf(L, iSource) : "";
  if (std::strcmp(szType, "Player") == 0) {
    const std::shared_ptr<Player> pPlayer = checkPlayer(L, iSource);
    // A player without a character has no world to fire in, so it counts as an invalid source. The
    // id passed on is the player's, not the character's.
    if (const std::shared_ptr<Character> pCharacter = pPlayer->getCharacter()) {
      bValid = true;
      uSourceId = uint32_t(pPlayer->m_iId);
      uWorldId = pCharacter->getWorldId();
    }
  } else if (std::strcmp(szType, "Unit") == 0) {
    const std::shared_ptr<Unit> pUnit = checkUnit(L, iSource);
    // Custom attacks have already passed checkServerSandbox, so this is asked of the plain call
    // alone, which a player source may make without a server callback.
    if (!bCustom && !isServerCallback())
      return luaL_error(L, "Invalid projectile attack source. Unit is only allowed on server.");
    if (const std::shared_ptr<Character> pCharacter = pUnit->getCharacter()) {
      bValid = true;
      eSource = EProjectileSourceType::Unit;
      uSourceId = pUnit->getId();
      uWorldId = pCharacter->getWorldId();
    }
  }
  const Vec3 remote = optVec3(L, iFirst + 5, position);
  const Vec3 local = optVec3(L, iFirst + 6, position);
  const int64_t iTickOffset = optTickOffset(L, iFirst + 7);
  // Stands before the source error on purpose of order: a zero velocity with a wrong source
  // returns quietly, and the same source with a real velocity raises.
  if (firesNothing({position, velocity, remote, local}, velocity)) return 0;
  if (!bValid)
    return luaL_error(L, "Invalid projectile attack source. Expected a Player or Unit, but received:");
  // The custom data is always argument 1, whatever iFirst is, and is serialised only once all the
  // checks above have passed.
  fire(L, uWorldId, projectile, iDamage, eSource, uSourceId, position, velocity, remote, local, iTickOffset,
       bCustom ? customData(L, 1) : std::vector<uint8_t>());
  return 0;
}

// bv.projectile.projectileAttack(projectile, damage, position, velocity, source, remote?, local?,
// tick offset?)
int projectileAttack(lua_State* L) {
  // No sandbox check here; characterAttack itself limits unit sources to the server.
  checkArgumentRange(L, 5, 8);
  return characterAttack(L, 1, false);
}

// bv.projectile.customProjectileAttack(custom data, projectile, ...) (host)
int customProjectileAttack(lua_State* L) {
  // One argument more than projectileAttack at both ends of the range, for the custom data in
  // front.
  checkServerSandbox(L);
  checkArgumentRange(L, 6, 9);
  return characterAttack(L, 2, true);
}

// Attacks from shapes: local values, turned into the world's by the shape's body when it has one.
int shapeAttack(lua_State* L, int iFirst, bool bCustom) {
  const Uuid projectile = checkProjectile(L, iFirst);
  checkType(L, iFirst + 1, LUA_TNUMBER, "integer");
  const int64_t iDamage = checkInteger(L, iFirst + 1);
  const Vec3 localPosition = checkVec3(L, iFirst + 2);
  Vec3 position = localPosition;
  Vec3 velocity = checkVec3(L, iFirst + 3);
  const int iSource = iFirst + 4;
  std::shared_ptr<ChildShape> pShape;
  std::shared_ptr<RigidBody> pBody;
  if (lua_type(L, iSource) == LUA_TUSERDATA && std::strcmp(typeNameOf(L, iSource), "Shape") == 0) {
    pShape = checkShape(L, iSource);
    pBody = shapeBody(*pShape);
    // Done before the test of the vectors below. A NaN in a local value stays NaN through the
    // transform, so it is still caught there.
    if (pBody) toWorld(*pShape, position, velocity);
  }
  const int64_t iTickOffset = optTickOffset(L, iFirst + 5);
  if (firesNothing({position, velocity}, velocity)) return 0;
  if (!pShape) return luaL_error(L, "Invalid projectile attack source. Expected a Shape, but received:");
  // A shape without a body raises nothing here, unlike in shapeFire: its world becomes kNoWorld,
  // and fire logs an error and drops the shot.
  fire(L, pBody ? pBody->getWorldId() : kNoWorld, projectile, iDamage, EProjectileSourceType::Shape,
       pShape->getId(), position, velocity, localPosition, localPosition, iTickOffset,
       bCustom ? customData(L, 1) : std::vector<uint8_t>());
  return 0;
}

// Five arguments and an optional tick offset: shapes take no remote or local position from the
// script, as shapeAttack passes the local position for both.
int shapeProjectileAttack(lua_State* L) {
  checkArgumentRange(L, 5, 6);
  return shapeAttack(L, 1, false);
}

// The custom data moves the rest up by one, so the shape is argument 6 and the tick offset 7.
int shapeCustomProjectileAttack(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 6, 7);
  return shapeAttack(L, 2, true);
}

// Follows the order of shapeAttack, but the position and velocity are taken as world values and no
// transform is applied.
int harvestableAttack(lua_State* L, int iFirst, bool bCustom) {
  const Uuid projectile = checkProjectile(L, iFirst);
  checkType(L, iFirst + 1, LUA_TNUMBER, "integer");
  const int64_t iDamage = checkInteger(L, iFirst + 1);
  const Vec3 position = checkVec3(L, iFirst + 2);
  const Vec3 velocity = checkVec3(L, iFirst + 3);
  const int iSource = iFirst + 4;
  std::shared_ptr<Harvestable> pHarvestable;
  // The type name is compared first, so a wrong kind of value leaves the pointer null and gets the
  // source error below, after the vectors are tested.
  if (lua_type(L, iSource) == LUA_TUSERDATA && std::strcmp(typeNameOf(L, iSource), "Harvestable") == 0)
    pHarvestable = checkHarvestableHandle(L, iSource);
  const int64_t iTickOffset = optTickOffset(L, iFirst + 5);
  if (firesNothing({position, velocity}, velocity)) return 0;
  if (!pHarvestable)
    return luaL_error(L, "Invalid projectile attack source. Expected a Harvestable, but received:");
  // With no separate positions to take from the script, the firing position also serves as the
  // remote and the local one.
  fire(L, pHarvestable->getWorldId(), projectile, iDamage, EProjectileSourceType::Harvestable,
       pHarvestable->getId(), position, velocity, position, position, iTickOffset,
       bCustom ? customData(L, 1) : std::vector<uint8_t>());
  return 0;
}

int harvestableProjectileAttack(lua_State* L) {
  checkArgumentRange(L, 5, 6);
  return harvestableAttack(L, 1, false);
}

// The host check comes first, so a call from elsewhere fails before its arguments are counted or
// the data serialised.
int harvestableCustomProjectileAttack(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 6, 7);
  return harvestableAttack(L, 2, true);
}

// bv.projectile.solveBallisticArc(start, target, speed, gravity) -> the low and the high launch
// velocity (one and nil when they are the same; nil, nil out of reach).
int solveBallisticArc(lua_State* L) {
  checkArgumentCount(L, 4);
  const Vec3 start = checkVec3(L, 1);
  const Vec3 target = checkVec3(L, 2);
  const float v = checkFiniteFloat(L, 3);
  const float g = checkFiniteFloat(L, 4);
  // Speed and gravity raise when not finite, but a NaN in a point is answered like a target out of
  // reach, with two nils.
  if (hasNaN(start) || hasNaN(target)) {
    lua_pushnil(L);
    lua_pushnil(L);
    return 2;
  }
  Vec3 first(0.0f), second(0.0f);
  // The leading :: picks the solver in the global namespace and not this function of the same
  // name. Its count decides which vectors are read: with 1, second is left alone and nil is pushed
  // for it.
  const int iSolutions = ::solveBallisticArc(start, target, v, g, first, second);
  if (iSolutions == 0)
    lua_pushnil(L);
  else
    pushVec3(L, first);
  if (iSolutions == 2)
    pushVec3(L, second);
  else
    lua_pushnil(L);
  return 2;
}

} // namespace

namespace ScriptApi {

// Only functions are registered, with no handle type, since projectiles are named by uuid or text.
// The assertion holds the Lua stack to its starting height.
bool registerProjectileApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  static const luaL_Reg kFunctions[] = {
      {"getProjectileMass", getProjectileMass},
      {"playerFire", playerFire},
      {"shapeFire", shapeFire},
      {"solveBallisticArc", solveBallisticArc},
      {"projectileAttack", projectileAttack},
      {"customProjectileAttack", customProjectileAttack},
      {"shapeProjectileAttack", shapeProjectileAttack},
      {"shapeCustomProjectileAttack", shapeCustomProjectileAttack},
      {"harvestableProjectileAttack", harvestableProjectileAttack},
      {"harvestableCustomProjectileAttack", harvestableCustomProjectileAttack},
      {nullptr, nullptr}};
  vm.registerFunctions("bv.projectile", kFunctions);
  return true;
}

} // namespace ScriptApi
