/*
 * Gives Lua scripts area triggers: it creates and destroys them, binds methods to their events,
 * and reads or changes their size, transform and contents. A script value holds a four-byte id
 * that is looked up again when the trigger is needed, while the trigger keeps a weak reference to
 * the value that made it and its address. Binding stores a method name, the instance and an
 * optional target on the trigger; the queue and call functions later turn a binding and its event
 * into serialised arguments for the script manager. The bv table must exist before the namespace
 * is registered.
 */
#include "scriptapi/ScriptApiAreaTrigger.h"

#include "body/AreaTriggerManager.h"
#include "body/PhysicsProxy.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <ostream>
#include <utility>

namespace {

// The script type of an object inside a trigger, by its proxy kind; 0 for a kind scripts do not see.
int32_t scriptTypeOf(uint8_t uKind) {
  switch (PhysicsProxyType(uKind)) {
  case PhysicsProxyType::Body:
    return LuaUserdataTypeId::Body;
  case PhysicsProxyType::Lift:
    return LuaUserdataTypeId::Lift;
  case PhysicsProxyType::Character:
    return LuaUserdataTypeId::Character;
  case PhysicsProxyType::Harvestable:
    return LuaUserdataTypeId::Harvestable;
  case PhysicsProxyType::AreaTrigger:
    return LuaUserdataTypeId::AreaTrigger;
  default:
    return 0;
  }
}

} // namespace

namespace ScriptApi {

// The arguments are the trigger, as a weak reference, and one table of its contents. The table's
// count is written ahead of its elements, so every object must write exactly one value: with a
// body, an unsupported kind and a lift the count is 3 and the middle element is nil. Skipping that
// one would leave the reader an element short.
void writeAreaTriggerArguments(BitStream& stream, const AreaTrigger& trigger,
                               const std::vector<AreaTriggerContent>& vecObjects) {
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeWeakScriptRef(stream, trigger.m_iScriptRef, trigger.m_uScriptRefGeneration);
  LuaObjectSerializer::writeTableHeader(stream, uint32_t(vecObjects.size()), true);
  for (const AreaTriggerContent& object : vecObjects) {
    const int32_t iTypeId = scriptTypeOf(object.first);
    if (iTypeId == 0) {
      RW_LOG_ERROR("An AreaTrigger is colliding with an unsupported type!");
      LuaObjectSerializer::writeNil(stream);
      continue;
    }
    LuaObjectSerializer::writeUserdataHeader(stream, iTypeId);
    stream.Write<int32_t>(object.second);
  }
}

// Handles one binding; the caller picks the binding that fits the event, as the event itself is
// not used here. The server flag passed on needs both the binding's own flag and a host at the
// time of the call.
void queueAreaTriggerCallback(const AreaTrigger& trigger, AreaTriggerEvent /*eEvent*/,
                              const AreaTriggerBinding& binding,
                              const std::vector<AreaTriggerContent>& vecObjects) {
  if (!g_rigworkLuaManager) return;
  BitStream stream;
  writeAreaTriggerArguments(stream, trigger, vecObjects);
  g_rigworkLuaManager->pushGenericCallback(binding.sMethod, binding.iScriptRef, stream.GetNumberOfBytesUsed(),
                                           stream.GetData(), binding.bServer && SharedCore::isServer(),
                                           WeakScriptRef{binding.iTargetRef, binding.uTargetGeneration},
                                           true);
}

// Ten values are written in a fixed order: trigger, point, time, velocity, projectile name,
// shooter, damage, nil, normal and projectile uuid. The nils hold a position: without the one
// after the damage, the normal would be the eighth value and not the ninth.
void writeAreaTriggerProjectileArguments(BitStream& stream, const AreaTrigger& trigger,
                                         const ProjectileTriggerContact& contact) {
  const auto writeVec3 = [&stream](const Vec3& v) {
    LuaObjectSerializer::writeUserdataHeader(stream, LuaUserdataTypeId::Vec3);
    stream.Write<float>(v.x);
    stream.Write<float>(v.y);
    stream.Write<float>(v.z);
  };
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeWeakScriptRef(stream, trigger.m_iScriptRef, trigger.m_uScriptRefGeneration);
  writeVec3(contact.point);
  LuaObjectSerializer::writeFloat(stream, contact.fTime);
  writeVec3(contact.velocity);
  LuaObjectSerializer::writeString(stream, contact.sProjectileName.c_str(),
                                   uint32_t(contact.sProjectileName.size()));
  // Zero stands for no shooter that a script can be given, which is written as nil. Kinds outside
  // the cases, 3 for one, and a unit on a client both end there.
  int32_t iShooterType = 0;
  switch (contact.uSourceKind) {
  case 1:
    iShooterType = LuaUserdataTypeId::Shape;
    break;
  case 2:
    iShooterType = LuaUserdataTypeId::Harvestable;
    break;
  case 4:
    iShooterType = LuaUserdataTypeId::Player;
    break;
  case 5: // units live on the host only
    if (SharedCore::isServer()) iShooterType = LuaUserdataTypeId::Unit;
    break;
  default:
    break;
  }
  if (iShooterType) {
    LuaObjectSerializer::writeUserdataHeader(stream, iShooterType);
    stream.Write<int32_t>(int32_t(contact.uSourceId));
  } else {
    LuaObjectSerializer::writeNil(stream);
  }
  LuaObjectSerializer::writeInt32(stream, int32_t(contact.uDamage));
  LuaObjectSerializer::writeNil(stream);
  writeVec3(contact.normal);
  LuaObjectSerializer::writeUserdataHeader(stream, LuaUserdataTypeId::Uuid);
  stream.Write<Uuid>(contact.projectileUuid);
}

// Runs the projectile bindings at once and returns true as soon as one of them answers true; the
// bindings after it are then not called. Nil, no result and non-boolean values such as 1 do not
// stop the walk. The arguments are serialised once and shared by the calls.
bool callAreaTriggerProjectile(const AreaTrigger& trigger, const ProjectileTriggerContact& contact) {
  if (!g_rigworkLuaManager || trigger.m_vecProjectileBindings.empty()) return false;
  BitStream stream;
  writeAreaTriggerProjectileArguments(stream, trigger, contact);
  lua_State* L = g_rigworkLuaManager->vm().getState();
  // A binding may bind or destroy: walk a copy.
  const std::vector<AreaTriggerBinding> vecBindings = trigger.m_vecProjectileBindings;
  for (const AreaTriggerBinding& binding : vecBindings) {
    const int iTop = lua_gettop(L);
    if (!g_rigworkLuaManager->instantGenericCallback(
            binding.sMethod, binding.iScriptRef, stream.GetNumberOfBytesUsed(), stream.GetData(),
            binding.bServer && SharedCore::isServer(),
            WeakScriptRef{binding.iTargetRef, binding.uTargetGeneration}, true))
      continue;
    // The height test comes first: a method that returned nothing leaves the stack at iTop, and
    // index -1 would then read a value that is not its result. Going back to iTop drops however
    // many results there were before the next binding runs.
    const bool bStop = lua_gettop(L) > iTop && lua_isboolean(L, -1) && lua_toboolean(L, -1);
    lua_settop(L, iTop);
    if (bStop) return true;
  }
  return false;
}

} // namespace ScriptApi

// ---- bv.areaTrigger and the AreaTrigger userdata ----

namespace {

// The sum of the single filter bits registered below: 1 + 2 + 4 + 8 + 512 + 1024 + 0x8000 =
// 0x860F. A new filter bit must be added here too, or optFilter strips it.
constexpr int32_t kFilterAll = 0x860F;
// The same bits without voxelTerrain, 0x860F - 0x8000, so a script must ask for voxel terrain
// explicitly.
constexpr int32_t kDefaultFilter = 0x060F;
constexpr char kTypeName[] = "AreaTrigger";

// Ids of 0 and below find nothing, so 0 serves as a handle that names no trigger. The test also
// keeps a negative id from turning into a large unsigned one, such as -1 into 4294967295.
AreaTrigger* findLive(int32_t iId) {
  if (!g_rigworkAreaTriggerManager || iId <= 0) return nullptr;
  return g_rigworkAreaTriggerManager->findAreaTrigger(uint32_t(iId), true);
}

// The trigger of argument iIndex; raises when the value is no AreaTrigger or the trigger is gone.
AreaTrigger& checkTrigger(lua_State* L, int iIndex) {
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, kTypeName);
  AreaTrigger* pTrigger = findLive(iId);
  // luaL_error does not return, so the dereference is reached only with a trigger. Callers must
  // not use the reference after a step that may destroy the trigger.
  if (!pTrigger) luaL_error(L, "%s does not exist", kTypeName);
  return *pTrigger;
}

const float* checkFloats(lua_State* L, int iIndex, const char* szKind) {
  return static_cast<const float*>(luaL_checkudata(L, iIndex, szKind));
}

bool isFiniteVec(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 checkFiniteVec3(lua_State* L, int iIndex) {
  const float* p = checkFloats(L, iIndex, "Vec3");
  const Vec3 v(p[0], p[1], p[2]);
  if (!isFiniteVec(v)) luaL_error(L, "Expected a finite Vec3 as argument %d", iIndex);
  return v;
}

// Missing and nil count as the same, so a script can pass nil to skip an argument in the middle.
bool absent(lua_State* L, int iIndex) { return lua_gettop(L) < iIndex || lua_isnil(L, iIndex); }

Quat optRotation(lua_State* L, int iIndex) {
  if (absent(L, iIndex)) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  const float* p = checkFloats(L, iIndex, "Quat");
  // The Lua value stores x, y, z, w while the constructor takes w first: the stored 0, 0, 0, 1
  // becomes Quat(1, 0, 0, 0), the identity that is also the default.
  const Quat q(p[3], p[0], p[1], p[2]);
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
    luaL_error(L, "Expected a finite Quat as argument %d", iIndex);
  return q;
}

int32_t optFilter(lua_State* L, int iIndex) {
  if (absent(L, iIndex)) return kDefaultFilter;
  if (!lua_isnumber(L, iIndex)) ScriptApi::checkType(L, iIndex, LUA_TNUMBER, "integer");
  // Bits outside the known filters are dropped without an error: 0x18 becomes 8, and -1 becomes
  // 0x860F. A value with no known bit, such as 16, gives an empty filter.
  return int32_t(ScriptApi::checkInteger(L, iIndex) & 0xFFFF) & kFilterAll;
}

// Creation of every kind: the host (attached forms), the size or radius, the position or offset,
// then rotation, filter and user data.
int create(lua_State* L, AreaTriggerShapeKind eKind, bool bAttached, bool bWater) {
  // iArg walks the stack so that both forms share the code. Attached: 1 host, 2 size, 3 offset, 4
  // rotation, 5 filter, 6 user data. Free-standing: 1 size, 2 position, 3 rotation, 4 filter, 5
  // user data. The attached form may give nil as host, which leaves iHost at -1, the mark of a
  // trigger without a host.
  ScriptApi::checkArgumentRange(L, 2, bAttached ? 6 : 5);
  int iArg = 1;
  int32_t iHost = -1;
  if (bAttached) {
    if (!lua_isnil(L, 1)) {
      iHost = ScriptApi::checkHandle(L, 1, "Interactable");
      if (!g_rigworkCreationManager || !g_rigworkCreationManager->getController(uint32_t(iHost)))
        luaL_error(L, "%s does not exist", "Interactable");
    }
    ++iArg;
  }
  Vec3 size(1.0f);
  if (eKind == AreaTriggerShapeKind::Sphere) {
    size = Vec3(ScriptApi::checkFiniteNumber(L, iArg));
  } else {
    size = checkFiniteVec3(L, iArg);
  }
  // A NaN would pass this comparison, so it relies on the finite checks above. Zero is allowed.
  if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f)
    luaL_error(L, "An area trigger's size cannot be negative");
  ++iArg;
  const Vec3 position = (bAttached && absent(L, iArg)) ? Vec3(0.0f) : checkFiniteVec3(L, iArg);
  ++iArg;
  const Quat rotation = optRotation(L, iArg++);
  const int32_t iFilter = optFilter(L, iArg++);
  BitStream userData;
  // Decided by stack height and not with absent, so an explicit nil is serialised as user data
  // while a missing argument is not.
  const bool bUserData = lua_gettop(L) >= iArg;
  if (bUserData) LuaObjectSerializer::Serialize(L, userData, iArg);

  const uint16_t uWorldId =
      g_rigworkLuaManager ? g_rigworkLuaManager->getScriptWorldId() : LuaManager::kNoWorld;
  // The arguments are checked and serialised before this point, so an error they raise comes
  // before a trigger exists.
  if (uWorldId == LuaManager::kNoWorld)
    luaL_error(L, "Calling world dependent functions in a no world script!");
  if (!g_rigworkAreaTriggerManager) return 0;
  AreaTrigger* pTrigger = eKind == AreaTriggerShapeKind::Sphere
                              ? g_rigworkAreaTriggerManager->createSphere(uWorldId, size.x, position,
                                                                          rotation, iFilter, iHost, bWater)
                              // The manager's boxes take their full size; scripts give half extents.
                              : g_rigworkAreaTriggerManager->createBox(uWorldId, size * 2.0f, position,
                                                                       rotation, iFilter, iHost, bWater);
  if (!pTrigger) return 0;
  ScriptApi::pushIdUserdata(L, kTypeName, int32_t(pTrigger->getId()));
  // makeWeakRef refers to the value on top, here the new handle. The trigger thereby knows its
  // value without keeping it alive, which lets the garbage collector reach luaGc.
  if (LuaVM* pVM = ScriptApi::getVM(L)) {
    const WeakScriptRef ref = pVM->makeWeakRef();
    pTrigger->m_iScriptRef = ref.iRef;
    pTrigger->m_uScriptRefGeneration = ref.uGeneration;
  }
  // The address, not the id, marks the one value whose collection destroys the trigger; other
  // handles with this id lie at other addresses.
  pTrigger->m_pScriptHandle = lua_touserdata(L, -1);
  if (bUserData) {
    const uint8_t* pBytes = userData.GetData();
    pTrigger->m_vecUserData.assign(pBytes, pBytes + userData.GetNumberOfBytesUsed());
  }
  return 1;
}

int luaCreateBox(lua_State* L) { return create(L, AreaTriggerShapeKind::Box, false, false); }
int luaCreateBoxWater(lua_State* L) { return create(L, AreaTriggerShapeKind::Box, false, true); }
int luaCreateAttachedBox(lua_State* L) { return create(L, AreaTriggerShapeKind::Box, true, false); }
int luaCreateSphere(lua_State* L) { return create(L, AreaTriggerShapeKind::Sphere, false, false); }
int luaCreateAttachedSphere(lua_State* L) { return create(L, AreaTriggerShapeKind::Sphere, true, false); }

// Must run before destroyAreaTrigger, while the trigger and its bindings can still be read. It
// releases the weak references held for binding targets and for the value that made the trigger,
// then clears the marks: with a null handle address, a later luaGc of the old value matches
// nothing.
void releaseScriptSide(lua_State* L, AreaTrigger& trigger) {
  trigger.m_vecUserData.clear();
  if (LuaVM* pVM = ScriptApi::getVM(L)) {
    for (auto* pList : {&trigger.m_vecEnterBindings, &trigger.m_vecExitBindings, &trigger.m_vecStayBindings,
                        &trigger.m_vecProjectileBindings})
      for (AreaTriggerBinding& binding : *pList) {
        WeakScriptRef target{binding.iTargetRef, binding.uTargetGeneration};
        pVM->releaseWeakRef(target);
      }
    WeakScriptRef self{trigger.m_iScriptRef, trigger.m_uScriptRefGeneration};
    if (self.iRef > 0) pVM->releaseWeakRef(self);
  }
  trigger.m_iScriptRef = -2;
  trigger.m_pScriptHandle = nullptr;
}

int luaDestroy(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  AreaTrigger& trigger = checkTrigger(L, 1);
  releaseScriptSide(L, trigger);
  g_rigworkAreaTriggerManager->destroyAreaTrigger(trigger.getId());
  return 0;
}

// A collected AreaTrigger value destroys the trigger it made; copies of the handle do nothing.
int luaGc(lua_State* L) {
  int32_t iId = 0;
  std::memcpy(&iId, lua_touserdata(L, 1), sizeof(iId));
  AreaTrigger* pTrigger = findLive(iId);
  if (!pTrigger || pTrigger->m_pScriptHandle != lua_touserdata(L, 1)) return 0;
  releaseScriptSide(L, *pTrigger);
  g_rigworkAreaTriggerManager->destroyAreaTrigger(pTrigger->getId());
  return 0;
}

// Two separate values are equal when they hold the same id, even if its trigger is gone, as just
// the handles are checked. Raises when either side is of another type.
int luaEq(lua_State* L) {
  lua_pushboolean(L, ScriptApi::checkHandle(L, 1, kTypeName) == ScriptApi::checkHandle(L, 2, kTypeName));
  return 1;
}

// Works for a destroyed trigger too, since just the handle is read.
int luaGetId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, ScriptApi::checkHandle(L, 1, kTypeName));
  return 1;
}

const LuaUserdataMember kMembers[] = {{"id", luaGetId, nullptr}, {nullptr, nullptr, nullptr}};

// Adds a binding to the list that pList picks, on behalf of the running script instance. The
// method is kept by name and not looked up here, and there is no test for duplicates, so binding
// the same method twice gives two entries.
int bind(lua_State* L, std::vector<AreaTriggerBinding> AreaTrigger::*pList) {
  ScriptApi::checkArgumentRange(L, 2, 3);
  AreaTrigger& trigger = checkTrigger(L, 1);
  AreaTriggerBinding binding;
  binding.sMethod = ScriptApi::checkString(L, 2);
  if (!g_rigworkLuaManager || g_rigworkLuaManager->getCallbackState().iScriptRef <= 0)
    luaL_error(L, "Binding an area trigger callback needs a running script instance");
  const LuaCallbackState& state = g_rigworkLuaManager->getCallbackState();
  binding.iScriptRef = state.iScriptRef;
  binding.bServer = state.uServerFlag != 0;
  if (lua_gettop(L) >= 3 && !lua_isnil(L, 3)) {
    lua_pushvalue(L, 3);
    const WeakScriptRef target = ScriptApi::getVM(L)->makeWeakRef();
    lua_pop(L, 1);
    binding.iTargetRef = target.iRef;
    binding.uTargetGeneration = target.uGeneration;
  }
  (trigger.*pList).push_back(std::move(binding));
  return 0;
}

int luaBindOnEnter(lua_State* L) { return bind(L, &AreaTrigger::m_vecEnterBindings); }
int luaBindOnExit(lua_State* L) { return bind(L, &AreaTrigger::m_vecExitBindings); }
int luaBindOnStay(lua_State* L) { return bind(L, &AreaTrigger::m_vecStayBindings); }
int luaBindOnProjectile(lua_State* L) { return bind(L, &AreaTrigger::m_vecProjectileBindings); }

} // namespace

// Leaves one array on the stack. iIndex grows only when a value is stored, so an unsupported kind
// leaves no gap: body, unsupported, lift gives entries 1 and 2. This differs from
// writeAreaTriggerArguments, where the same list has a nil at 2.
void ScriptApi::pushAreaTriggerContents(lua_State* L, const AreaTrigger& trigger) {
  lua_createtable(L, int(trigger.getContents().size()), 0);
  int iIndex = 0;
  for (const AreaTriggerContent& object : trigger.getContents()) {
    switch (PhysicsProxyType(object.first)) {
    case PhysicsProxyType::Body:
      ScriptApi::pushIdUserdata(L, "Body", object.second);
      break;
    case PhysicsProxyType::Lift:
      ScriptApi::pushLift(L, object.second);
      break;
    case PhysicsProxyType::Character:
      ScriptApi::pushCharacter(L, object.second);
      break;
    case PhysicsProxyType::Harvestable:
      ScriptApi::pushHarvestable(L, object.second);
      break;
    case PhysicsProxyType::AreaTrigger:
      ScriptApi::pushAreaTrigger(L, object.second);
      break;
    default:
      RW_LOG_ERROR("An AreaTrigger is colliding with an unsupported type!");
      continue;
    }
    lua_rawseti(L, -2, ++iIndex);
  }
}

namespace {

// The committed shape contacts as an array of tables: the shape and the contact point in the
// world and in each side's frame.
void pushShapes(lua_State* L, const AreaTrigger& trigger) {
  lua_createtable(L, int(trigger.getShapeContacts().size()), 0);
  int iIndex = 0;
  for (const AreaTriggerShapeContact& contact : trigger.getShapeContacts()) {
    lua_createtable(L, 0, 5);
    ScriptApi::pushShape(L, int32_t(contact.uShapeId));
    lua_setfield(L, -2, "shape");
    ScriptApi::pushVec3(L, contact.triggerWorldPosition);
    lua_setfield(L, -2, "triggerWorldPosition");
    ScriptApi::pushVec3(L, contact.triggerLocalPosition);
    lua_setfield(L, -2, "triggerLocalPosition");
    ScriptApi::pushVec3(L, contact.shapeWorldPosition);
    lua_setfield(L, -2, "shapeWorldPosition");
    ScriptApi::pushVec3(L, contact.shapeLocalPosition);
    lua_setfield(L, -2, "shapeLocalPosition");
    lua_rawseti(L, -2, ++iIndex);
  }
}

int luaGetContents(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushAreaTriggerContents(L, checkTrigger(L, 1));
  return 1;
}

int luaGetShapes(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const AreaTrigger& trigger = checkTrigger(L, 1);
  if (g_bDevMode && !trigger.m_bShapeDetection)
    RW_LOG_WARNING("No shapes can be detected. Use 'bv.areaTrigger.setShapeDetection' first to enable shape "
                   "detection!");
  pushShapes(L, trigger);
  return 1;
}

int luaGetWorldMin(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  Vec3 min, max;
  checkTrigger(L, 1).getWorldAabb(min, max);
  ScriptApi::pushVec3(L, min);
  return 1;
}

int luaGetWorldMax(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  Vec3 min, max;
  checkTrigger(L, 1).getWorldAabb(min, max);
  ScriptApi::pushVec3(L, max);
  return 1;
}

int luaHasVoxelTerrainContact(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const AreaTrigger& trigger = checkTrigger(L, 1);
  if (g_bDevMode && !(trigger.getMask() & AreaTriggerManager::VoxelTerrain))
    RW_LOG_WARNING(
        "No destructable terrain can be detected. Use 'bv.areaTrigger.filter.voxelTerrain' as filter "
        "when creating the trigger!");
  lua_pushboolean(L, trigger.hasVoxelTerrainContact());
  return 1;
}

int luaGetWorldPosition(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const AreaTrigger& trigger = checkTrigger(L, 1);
  if (trigger.m_iHostId != -1) {
    RW_LOG_WARNING("getWorldPosition does nothing on areaTrigger bound to a host interactable");
    ScriptApi::pushVec3(L, Vec3(0.0f));
    return 1;
  }
  // The value is read from the ghost object and not from m_position, which luaSetWorldPosition
  // writes. That setter just stores the position and raises m_bTransformChanged, so the new place
  // is not read back until it has been applied to the ghost object.
  const btVector3& origin = trigger.getGhostObject()->getWorldTransform().getOrigin();
  ScriptApi::pushVec3(L, Vec3(float(origin.x()), float(origin.y()), float(origin.z())));
  return 1;
}

int luaGetWorldRotation(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const AreaTrigger& trigger = checkTrigger(L, 1);
  if (trigger.m_iHostId != -1) {
    RW_LOG_WARNING("getWorldRotation does nothing on areaTrigger bound to a host interactable");
    ScriptApi::pushQuat(L, Quat(1.0f, 0.0f, 0.0f, 0.0f));
    return 1;
  }
  const btQuaternion q = trigger.getGhostObject()->getWorldTransform().getRotation();
  ScriptApi::pushQuat(L, Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())));
  return 1;
}

int luaSetWorldPosition(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const int32_t iId = int32_t(checkTrigger(L, 1).getId());
  const Vec3 position = checkFiniteVec3(L, 2);
  AreaTrigger* pTrigger = findLive(iId);
  if (!pTrigger) {
    RW_LOG_WARNING("Could not set position for area trigger ", iId, ". Does not exist!");
    return 0;
  }
  if (pTrigger->m_iHostId != -1) {
    RW_LOG_WARNING("setWorldPosition does nothing on areaTrigger bound to a host interactable");
    return 0;
  }
  pTrigger->m_position = position;
  pTrigger->m_bTransformChanged = true;
  return 0;
}

int luaSetWorldRotation(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const int32_t iId = int32_t(checkTrigger(L, 1).getId());
  // Nil as the second argument gives the identity, so setWorldRotation with nil resets the
  // rotation; the argument must still be present, as the count is fixed at 2.
  const Quat rotation = optRotation(L, 2);
  AreaTrigger* pTrigger = findLive(iId);
  if (!pTrigger) {
    RW_LOG_WARNING("Could not set rotation for area trigger ", iId, ". Does not exist!");
    return 0;
  }
  if (pTrigger->m_iHostId != -1) {
    RW_LOG_WARNING("setWorldRotation does nothing on areaTrigger bound to a host interactable");
    return 0;
  }
  pTrigger->m_rotation = rotation;
  pTrigger->m_bTransformChanged = true;
  return 0;
}

int luaSetShapeDetection(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  AreaTrigger& trigger = checkTrigger(L, 1);
  trigger.m_bShapeDetection = lua_isnil(L, 2) ? false : ScriptApi::checkBoolean(L, 2);
  return 0;
}

int luaSetSize(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  AreaTrigger& trigger = checkTrigger(L, 1);
  const Vec3 size = checkFiniteVec3(L, 2);
  if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f)
    luaL_error(L, "An area trigger's size cannot be negative");
  trigger.setSize(size);
  return 0;
}

int luaGetSize(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushVec3(L, checkTrigger(L, 1).getSize());
  return 1;
}

int luaGetHostInteractable(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const AreaTrigger& trigger = checkTrigger(L, 1);
  // The host id can outlive its controller, so it is looked up again, and a vanished host gives
  // nil rather than a handle to nothing.
  if (trigger.m_iHostId < 0 || !g_rigworkCreationManager ||
      !g_rigworkCreationManager->getController(uint32_t(trigger.m_iHostId))) {
    lua_pushnil(L);
    return 1;
  }
  ScriptApi::pushInteractable(L, trigger.m_iHostId);
  return 1;
}

int luaGetUserData(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const AreaTrigger& trigger = checkTrigger(L, 1);
  if (trigger.m_vecUserData.empty() || trigger.m_iScriptRef <= 0) {
    lua_pushnil(L);
    return 1;
  }
  // The bytes are decoded anew at each call, so a table returned here is a fresh copy, and changes
  // to it do not reach the stored user data.
  BitStream stream(const_cast<uint8_t*>(trigger.m_vecUserData.data()), uint32_t(trigger.m_vecUserData.size()),
                   false);
  if (!LuaObjectSerializer::Deserialize(L, stream, true)) {
    lua_settop(L, 1);
    lua_pushnil(L);
  }
  return 1;
}

void printTrigger(void* pUserdata, std::ostream& out) {
  int32_t iId = 0;
  std::memcpy(&iId, pUserdata, sizeof(iId));
  out << "{<" << kTypeName << ">, id = " << iId;
  if (const AreaTrigger* pTrigger = findLive(iId)) {
    Vec3 min, max;
    pTrigger->getWorldAabb(min, max);
    const btVector3& p = pTrigger->getGhostObject()->getWorldTransform().getOrigin();
    out << "\n- position {<Vec3>, x = " << p.x() << ", y = " << p.y() << ", z = " << p.z() << "}"
        << "\n- min {<Vec3>, x = " << min.x << ", y = " << min.y << ", z = " << min.z << "}"
        << ", max {<Vec3>, x = " << max.x << ", y = " << max.y << ", z = " << max.z << "}";
  } else {
    out << " DESTROYED";
  }
  out << "}";
}

bool triggerExists(lua_State* L) {
  int32_t iId = 0;
  // The size test keeps the copy below inside the value: a userdata of another length is not a
  // plain id handle.
  if (lua_type(L, -1) != LUA_TUSERDATA || lua_objlen(L, -1) != 4) return false;
  std::memcpy(&iId, lua_touserdata(L, -1), sizeof(iId));
  return findLive(iId) != nullptr;
}

// One value is pushed on both paths, so the stack grows by one even on failure. An id without a
// trigger is no read fault: pushAreaTrigger pushes nil and the result is still true.
bool readTrigger(lua_State* L, BitStream& stream, const char*) {
  int32_t iId = 0;
  if (!stream.Read(iId)) {
    lua_pushnil(L);
    return false;
  }
  ScriptApi::pushAreaTrigger(L, iId);
  return true;
}

const LuaUserdataType s_areaTriggerType = {kTypeName,
                                           LuaUserdataTypeId::AreaTrigger,
                                           LuaUserdataScope::Everywhere,
                                           printTrigger,
                                           triggerExists,
                                           nullptr,
                                           readTrigger};

} // namespace

namespace ScriptApi {

AreaTrigger& checkAreaTrigger(lua_State* L, int iIndex) { return checkTrigger(L, iIndex); }

// Pushes exactly one value: nil for an unknown id, the script's original value while the trigger's
// weak reference still leads to it, a handle with id 0 when it no longer does, and a new handle
// with the id when the trigger has no script reference. Handing back the original keeps its
// address equal to m_pScriptHandle, so ownership stays with one value.
void pushAreaTrigger(lua_State* L, int32_t iId) {
  AreaTrigger* pTrigger = g_rigworkAreaTriggerManager && iId > 0
                              ? g_rigworkAreaTriggerManager->findAreaTrigger(uint32_t(iId))
                              : nullptr;
  if (!pTrigger) {
    lua_pushnil(L);
    return;
  }
  if (pTrigger->m_iScriptRef > 0) {
    LuaVM* pVM = getVM(L);
    if (pVM && !pVM->isWeakRefStale({pTrigger->m_iScriptRef, pTrigger->m_uScriptRefGeneration})) {
      pVM->pushWeakRef(pTrigger->m_iScriptRef);
      // The value is tested for kind, size, type name and id before it is used, in case the
      // reference now leads to something else. On a mismatch it is popped, so that the zero handle
      // takes its place.
      if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == 4 &&
          std::strcmp(typeNameOf(L, -1), kTypeName) == 0) {
        int32_t iHeld = 0;
        std::memcpy(&iHeld, lua_touserdata(L, -1), sizeof(iHeld));
        if (iHeld == iId) return;
      }
      lua_pop(L, 1);
    }
    // The value that made it is gone: a handle naming no trigger.
    pushIdUserdata(L, kTypeName, 0);
    return;
  }
  pushIdUserdata(L, kTypeName, iId);
}

bool registerAreaTriggerNamespace(LuaVM& vm) {
  lua_State* L = vm.getState();
  RW_LUA_STACK_ASSERT(L, 0);
  static const luaL_Reg kMethods[] = {
      {"getId", luaGetId},
      {"bindOnEnter", luaBindOnEnter},
      {"bindOnExit", luaBindOnExit},
      {"bindOnStay", luaBindOnStay},
      {"bindOnProjectile", luaBindOnProjectile},
      {"getContents", luaGetContents},
      {"getShapes", luaGetShapes},
      {"getWorldMin", luaGetWorldMin},
      {"getWorldMax", luaGetWorldMax},
      {"hasVoxelTerrainContact", luaHasVoxelTerrainContact},
      {"getWorldPosition", luaGetWorldPosition},
      {"setWorldPosition", luaSetWorldPosition},
      {"getWorldRotation", luaGetWorldRotation},
      {"setWorldRotation", luaSetWorldRotation},
      {"setShapeDetection", luaSetShapeDetection},
      {"setSize", luaSetSize},
      {"getSize", luaGetSize},
      {"getHostInteractable", luaGetHostInteractable},
      {"getUserData", luaGetUserData},
      {nullptr, nullptr},
  };
  static const luaL_Reg kMetaMethods[] = {{"__eq", luaEq},
                                          {"__gc", luaGc},
                                          {"__index", memberIndexOf<kMembers>},
                                          {"__newindex", memberNewIndexOf<kMembers>},
                                          {nullptr, nullptr}};
  // The type is registered before the bv table is looked up, so a false result still leaves the
  // type known to the VM.
  vm.registerUserdataType(s_areaTriggerType, kMethods, kMetaMethods);

  static const luaL_Reg kFunctions[] = {
      {"createBox", luaCreateBox},
      {"createBoxWater", luaCreateBoxWater},
      {"createAttachedBox", luaCreateAttachedBox},
      {"createSphere", luaCreateSphere},
      {"createAttachedSphere", luaCreateAttachedSphere},
      {"destroy", luaDestroy},
  };
  static const std::pair<const char*, int32_t> kFilters[] = {
      {"dynamicBody", 1},   {"staticBody", 2}, {"character", 4},         {"areaTrigger", 8},
      {"harvestable", 512}, {"lift", 1024},    {"voxelTerrain", 0x8000}, {"all", kFilterAll},
  };
  lua_getfield(L, LUA_GLOBALSINDEX, "bv");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  // From here the stack holds bv, then the areaTrigger table and later the filter table.
  // lua_setfield pops the value it stores, so the order of the last calls matters: filter goes
  // into areaTrigger before areaTrigger goes into bv.
  lua_newtable(L);
  for (const luaL_Reg& function : kFunctions) {
    lua_pushcfunction(L, function.func);
    lua_setfield(L, -2, function.name);
  }
  lua_newtable(L);
  for (const auto& [szName, iValue] : kFilters) {
    lua_pushinteger(L, iValue);
    lua_setfield(L, -2, szName);
  }
  lua_setfield(L, -2, "filter");
  lua_setfield(L, -2, "areaTrigger");
  lua_pop(L, 1);
  return true;
}

} // namespace ScriptApi
