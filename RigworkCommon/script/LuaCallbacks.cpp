/*
 * Turns call records into Lua calls. Static tables pair each class's callback names with a
 * dispatcher, and getTable and find look them up by class id and name hash. A dispatcher that
 * takes a fixed record first copies it out after a size check, then has the VM prepare the
 * instance and method, pushes the arguments in the script's parameter order and makes the call.
 * The order matters: a bad record is refused before anything is prepared, and a prepared call has
 * to end in a call or be abandoned. False means that the record was refused, the method was
 * missing or the call failed.
 */
#include "script/LuaCallbacks.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cstddef>
#include <cstring>

// The argument structs are copied byte for byte out of the record, so whoever fills a record and
// the dispatcher here must agree on each offset. The asserts stop the build when a changed field
// or different padding moves one. In the first, normal starts at 44 and the 12 bytes left make 56.
static_assert(sizeof(LuaCollisionArgs) == 56 && offsetof(LuaCollisionArgs, normal) == 44);
static_assert(sizeof(LuaWorldCollisionArgs) == 64 && offsetof(LuaWorldCollisionArgs, normal) == 52);
// The custom data travels as a pointer inside the record. Copying the record copies only the
// address, so the bytes behind it must still be alive when the dispatcher runs. The 16-byte uuid
// at 76 ends at 92, within the 96.
static_assert(sizeof(LuaProjectileHitArgs) == 96 && offsetof(LuaProjectileHitArgs, pCustomData) == 64 &&
              offsetof(LuaProjectileHitArgs, uidProjectile) == 76);
static_assert(sizeof(LuaWorldProjectileHitArgs) == 104 &&
              offsetof(LuaWorldProjectileHitArgs, uHitKind) == 76 &&
              offsetof(LuaWorldProjectileHitArgs, uidProjectile) == 84);
static_assert(sizeof(LuaProjectileFireArgs) == 64 && offsetof(LuaProjectileFireArgs, velocity) == 32);
static_assert(sizeof(LuaMeleeArgs) == 52 && offsetof(LuaMeleeArgs, fPower) == 48);
// The world variant nests the 52-byte melee record and adds 8 bytes for the kind and id of the
// object that was hit, which makes 60.
static_assert(sizeof(LuaWorldMeleeArgs) == 60 && offsetof(LuaWorldMeleeArgs, iHitId) == 56);
static_assert(sizeof(LuaExplosionArgs) == 16 && sizeof(LuaInteractArgs) == 8 &&
              sizeof(LuaInteractThroughJointArgs) == 12);
static_assert(sizeof(LuaSledgehammerArgs) == 16 && sizeof(LuaActionArgs) == 8 && sizeof(LuaCellArgs) == 8);
static_assert(sizeof(LuaEquippedUpdateArgs) == 12);

// --- class ids ---------------------------------------------------------------------------------

const std::array<Uuid, LuaScriptClassId::kCount> LuaScriptClassId::ArrUuids = {
    Uuid::parse("fa2d34d7-18d2-4cec-a6fd-35662a5870ed"), Uuid::parse("e8bdb0ca-90ff-4f2f-a296-4a2e8ba72de1"),
    Uuid::parse("b1668ba4-7680-4052-bb08-6af39fe81e57"), Uuid::parse("428c04d4-c474-415f-abbb-c33426892eb8"),
    Uuid::parse("d5493d04-035c-4f29-9c46-f3ceeecc9324"), Uuid::parse("70282349-0e5b-46e4-b9b2-608b6561b2ef"),
    Uuid::parse("04428a85-ee85-44f2-a534-3a63b05dd608"), Uuid::parse("6e4fbfbe-36d3-43de-a16b-08944bb6b0c7"),
    Uuid::parse("84b266b1-c8f2-4254-bba2-1a5895485ff0"), Uuid::parse("453b3b65-e7fa-43ce-bbe8-82d1a970b87c"),
};

std::string LuaScriptClassId::getName(uint8_t uClassId) {
  // Indexed by class id, so the order has to follow the Value enum, as must the uuids above.
  static const char* const s_arrNames[kCount] = {"Generic", "Shape",           "Tool",        "World",
                                                 "Game",    "Character",       "Harvestable", "Player",
                                                 "Unit",    "ScriptableObject"};
  if (uClassId < kCount) return s_arrNames[uClassId];
  // Ids from kCount up get a readable text instead of an out-of-range read: 10 gives
  // "INVALID_SCRIPT_CLASS(10)". The uint8_t is promoted to int, so it prints as a number and not
  // as a character.
  return "INVALID_SCRIPT_CLASS(" + std::to_string(uClassId) + ")";
}

// --- descriptors -------------------------------------------------------------------------------

namespace {
// The prefix alone decides the side: "server_onMelee" is a server callback, "client_onMelee" is
// not. A name shorter than seven characters is compared whole and simply fails to match.
constexpr bool isServerName(std::string_view sName) { return sName.substr(0, 7) == "server_"; }
// Derives the hash and the server flag from the name, so they cannot drift apart from it. Being
// constexpr, it lets the tables below be filled in before any run-time initialisation, so other
// static objects can read them at start-up.
constexpr LuaCallbackDescriptor desc(uint64_t uClassId, const char* szName, LuaDispatchFn fn) {
  return {uClassId, szName, luaNameHash(szName), fn, isServerName(szName) ? 1u : 0u};
}
// Table walks stop at the null name, so this entry has to stay last in each table; an entry placed
// after it would never be found.
constexpr LuaCallbackDescriptor kEnd{0, nullptr, 0, nullptr, 0};
} // namespace

namespace LuaBaseCallbacks {
// The base callbacks carry no dispatcher. Code that holds one of these descriptors can use its
// name, hash and server flag, but must not call fnDispatch, which is null.
const LuaCallbackDescriptor server_onCreate = desc(0, "server_onCreate", nullptr);
const LuaCallbackDescriptor client_onCreate = desc(0, "client_onCreate", nullptr);
const LuaCallbackDescriptor server_onDestroy = desc(0, "server_onDestroy", nullptr);
const LuaCallbackDescriptor client_onDestroy = desc(0, "client_onDestroy", nullptr);
const LuaCallbackDescriptor server_onRefresh = desc(0, "server_onRefresh", nullptr);
const LuaCallbackDescriptor client_onRefresh = desc(0, "client_onRefresh", nullptr);
const LuaCallbackDescriptor server_onFixedUpdate = desc(0, "server_onFixedUpdate", nullptr);
const LuaCallbackDescriptor client_onFixedUpdate = desc(0, "client_onFixedUpdate", nullptr);
const LuaCallbackDescriptor client_onUpdate = desc(0, "client_onUpdate", nullptr);
const LuaCallbackDescriptor client_onClientDataUpdate = desc(0, "client_onClientDataUpdate", nullptr);
// These entries are objects of their own, not the named constants above, so match them by hash or
// name and not by address. A new base callback has to be added in both places, and the array size
// counts the terminator: 10 + 1 = 11.
const LuaCallbackDescriptor arrAll[11] = {
    desc(0, "server_onCreate", nullptr),
    desc(0, "client_onCreate", nullptr),
    desc(0, "server_onDestroy", nullptr),
    desc(0, "client_onDestroy", nullptr),
    desc(0, "server_onRefresh", nullptr),
    desc(0, "client_onRefresh", nullptr),
    desc(0, "server_onFixedUpdate", nullptr),
    desc(0, "client_onFixedUpdate", nullptr),
    desc(0, "client_onUpdate", nullptr),
    desc(0, "client_onClientDataUpdate", nullptr),
    kEnd,
};
} // namespace LuaBaseCallbacks

namespace {
using namespace LuaCallbacks;
using M = LuaManager;

// The class number in each entry has to match the id for which getTable returns the table. The
// dispatcher fixes both the record layout and the number of results: the can and count queries and
// client_onAction ask the script for one result, the other entries for none.
const LuaCallbackDescriptor s_arrShape[] = {
    desc(1, "server_onUnload", &M::dispatchNoArgs),
    desc(1, "client_onInteract", dispatchInteract),
    desc(1, "client_onTinker", dispatchTinker),
    desc(1, "client_onAction", dispatchAction),
    desc(1, "client_onInteractThroughJoint", dispatchInteractThroughJoint),
    desc(1, "client_onProjectile", dispatchProjectileHit),
    desc(1, "server_onProjectile", dispatchProjectileHit),
    desc(1, "server_onSledgehammer", dispatchSledgehammer),
    desc(1, "client_onMelee", dispatchMelee),
    desc(1, "server_onMelee", dispatchMelee),
    desc(1, "server_onExplosion", dispatchExplosion),
    desc(1, "client_onCollision", dispatchCollision),
    desc(1, "server_onCollision", dispatchCollision),
    desc(1, "client_canInteract", dispatchCharacterQuery),
    desc(1, "client_canInteractThroughJoint", dispatchCharacterQuery),
    desc(1, "client_canTinker", dispatchCharacterQuery),
    desc(1, "client_getAvailableParentConnectionCount", dispatchConnectionCount),
    desc(1, "client_getAvailableChildConnectionCount", dispatchConnectionCount),
    desc(1, "client_canErase", dispatchQuery),
    desc(1, "server_canErase", dispatchQuery),
    desc(1, "client_canCarry", dispatchQuery),
    kEnd,
};
// client_onReload asks for one result here, while the player's callback of the same name goes
// through dispatchNoArgs and gets none back. Equal names in two classes therefore don't imply the
// same contract.
const LuaCallbackDescriptor s_arrTool[] = {
    desc(2, "client_onEquip", &M::dispatchBoolean),
    desc(2, "client_onUnequip", &M::dispatchBoolean),
    desc(2, "client_onEquippedUpdate", dispatchEquippedUpdate),
    desc(2, "client_onToggle", dispatchToggle),
    desc(2, "client_onReload", dispatchQuery),
    desc(2, "client_canEquip", dispatchQuery),
    kEnd,
};
// A world is told about events between other objects, so its collision, projectile and melee
// entries use the World dispatchers, which also pass the object that was hit or both sides of the
// contact. Explosions use the same record as the other classes.
const LuaCallbackDescriptor s_arrWorld[] = {
    desc(3, "server_onCellCreated", &M::dispatchCell),
    desc(3, "server_onCellLoaded", &M::dispatchCell),
    desc(3, "server_onCellUnloaded", &M::dispatchCell),
    desc(3, "client_onCellLoaded", &M::dispatchCell),
    desc(3, "client_onCellUnloaded", &M::dispatchCell),
    desc(3, "server_onInteractableCreated", &M::dispatchInteractable),
    desc(3, "server_onInteractableDestroyed", &M::dispatchInteractable),
    desc(3, "server_onProjectile", dispatchWorldProjectileHit),
    desc(3, "server_onMelee", dispatchWorldMelee),
    desc(3, "server_onExplosion", dispatchExplosion),
    desc(3, "client_onCollision", dispatchWorldCollision),
    desc(3, "server_onCollision", dispatchWorldCollision),
    desc(3, "server_onProjectileFire", dispatchProjectileFire),
    kEnd,
};
// For the dispatchSerialized entries, the number and types of the arguments come from the record's
// stream, so they are settled where the record is written and not here.
const LuaCallbackDescriptor s_arrGame[] = {
    desc(4, "client_onLoadingScreenLifted", &M::dispatchNoArgs),
    desc(4, "client_onLanguageChange", &M::dispatchSerialized),
    desc(4, "server_onPlayerJoined", &M::dispatchSerialized),
    desc(4, "server_onPlayerLeft", &M::dispatchSerialized),
    desc(4, "server_onReset", &M::dispatchNoArgs),
    desc(4, "server_onRestart", &M::dispatchNoArgs),
    desc(4, "server_onSaveLevel", &M::dispatchNoArgs),
    desc(4, "server_onTestLevel", &M::dispatchNoArgs),
    desc(4, "server_onStopTest", &M::dispatchNoArgs),
    kEnd,
};
const LuaCallbackDescriptor s_arrCharacter[] = {
    desc(5, "client_onProjectile", dispatchProjectileHit),
    desc(5, "client_onMelee", dispatchMelee),
    desc(5, "client_onCollision", dispatchCollision),
    desc(5, "client_onEvent", &M::dispatchText),
    desc(5, "client_onGraphicsLoaded", &M::dispatchNoArgs),
    desc(5, "client_onGraphicsUnloaded", &M::dispatchNoArgs),
    desc(5, "client_onInteract", dispatchInteract),
    desc(5, "client_canInteract", dispatchCharacterQuery),
    kEnd,
};
const LuaCallbackDescriptor s_arrHarvestable[] = {
    desc(6, "client_onInteract", dispatchInteract),
    desc(6, "client_canInteract", dispatchCharacterQuery),
    desc(6, "client_onAction", dispatchAction),
    desc(6, "client_onProjectile", dispatchProjectileHit),
    desc(6, "server_onProjectile", dispatchProjectileHit),
    desc(6, "client_onMelee", dispatchMelee),
    desc(6, "server_onMelee", dispatchMelee),
    desc(6, "server_onExplosion", dispatchExplosion),
    desc(6, "client_onCollision", dispatchCollision),
    desc(6, "server_onCollision", dispatchCollision),
    desc(6, "server_onReceiveUpdate", &M::dispatchNoArgs),
    desc(6, "server_onUnload", &M::dispatchNoArgs),
    desc(6, "server_onRemoved", &M::dispatchSerialized),
    desc(6, "client_canErase", dispatchQuery),
    desc(6, "server_canErase", dispatchQuery),
    kEnd,
};
const LuaCallbackDescriptor s_arrPlayer[] = {
    desc(7, "client_onInteract", dispatchInteract),
    desc(7, "client_onCancel", &M::dispatchNoArgs),
    desc(7, "client_onReload", &M::dispatchNoArgs),
    desc(7, "server_onProjectile", dispatchProjectileHit),
    desc(7, "server_onMelee", dispatchMelee),
    desc(7, "server_onExplosion", dispatchExplosion),
    desc(7, "server_onCollision", dispatchCollision),
    desc(7, "server_onCollisionCrush", &M::dispatchNoArgs),
    desc(7, "server_onShapeRemoved", &M::dispatchSerialized),
    desc(7, "server_onInventoryChanges", &M::dispatchSerialized),
    kEnd,
};
const LuaCallbackDescriptor s_arrUnit[] = {
    desc(8, "server_onProjectile", dispatchProjectileHit),
    desc(8, "server_onExplosion", dispatchExplosion),
    desc(8, "server_onMelee", dispatchMelee),
    desc(8, "server_onCollision", dispatchCollision),
    desc(8, "server_onCollisionCrush", &M::dispatchNoArgs),
    desc(8, "server_onUnitUpdate", &M::dispatchNumber),
    desc(8, "server_onCharacterChangedColor", &M::dispatchColor),
    kEnd,
};
// Holds only the terminator: getTable returns a valid pointer for this class, yet find gives null
// for any name.
const LuaCallbackDescriptor s_arrScriptableObject[] = {kEnd};
} // namespace

// Generic and unknown ids have no table and give null, so a caller that walks the result itself
// has to test for that first, as find does.
const LuaCallbackDescriptor* LuaClassCallbacks::getTable(uint8_t uClassId) {
  switch (uClassId) {
  case LuaScriptClassId::Shape:
    return s_arrShape;
  case LuaScriptClassId::Tool:
    return s_arrTool;
  case LuaScriptClassId::World:
    return s_arrWorld;
  case LuaScriptClassId::Game:
    return s_arrGame;
  case LuaScriptClassId::Character:
    return s_arrCharacter;
  case LuaScriptClassId::Harvestable:
    return s_arrHarvestable;
  case LuaScriptClassId::Player:
    return s_arrPlayer;
  case LuaScriptClassId::Unit:
    return s_arrUnit;
  case LuaScriptClassId::ScriptableObject:
    return s_arrScriptableObject;
  default:
    return nullptr;
  }
}

// Compares hashes only, never the text, so the names within one table must hash differently; the
// first match wins. The class picks the table first: "client_onReload" gives the dispatchQuery
// entry for class 2 and the dispatchNoArgs entry for class 7.
const LuaCallbackDescriptor* LuaClassCallbacks::find(uint8_t uClassId, std::string_view sName) {
  const uint64_t uHash = luaNameHash(sName);
  for (const LuaCallbackDescriptor* pDesc = getTable(uClassId); pDesc && pDesc->szName; ++pDesc)
    if (pDesc->uHash == uHash) return pDesc;
  return nullptr;
}

// --- dispatchers -------------------------------------------------------------------------------

namespace {

// Pushes the instance and its method; false (stack unchanged) when the method is missing.
bool prepare(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor) {
  // Descriptors are the program's static tables, so their names live as long as the VM.
  return manager.vm().prepareRefCallbackCall(descriptor.szName, call.header.iScriptRef,
                                             call.header.uidContent);
}

// A fixed record must be all there before a byte of it is read.
template <typename T> bool readRecord(const LuaCallRecord& call, T& out) {
  // Only a record that is too short is refused; extra bytes at the end are ignored. For the 8-byte
  // LuaInteractArgs, a 12-byte record passes and its first 8 bytes are used. readExact below is
  // the strict counterpart.
  if (!call.data || call.header.uDataSize < sizeof(T)) {
    RW_ASSERT_TEXT("call.data != nullptr");
    return false;
  }
  // Copied rather than cast, because the record's bytes need not be aligned for T. T therefore has
  // to be a plain struct that may be filled bytewise.
  std::memcpy(&out, call.data, sizeof(T));
  return true;
}

// One bit per CallbackObjectKind number, naming the kinds that an argument may hold.
// kCollisionSlot is 2 + 4 + 8 + 64 = 78, so kind 3 (bit value 8) is accepted, while kind 4 (bit
// value 16) gives 78 & 16 = 0 and reaches the script as nil.
enum SlotMask : uint32_t {
  kCollisionSlot = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 6),
  kShooterSlot = (1u << 1) | (1u << 4) | (1u << 5) | (1u << 2),
  kAttackerSlot = (1u << 4) | (1u << 5),
  kHitObjectSlot = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 6) | (1u << 7),
};

// Units exist as script objects only where the networked objects live (the host).
void pushObject(LuaManager& manager, lua_State* L, uint8_t uKind, int32_t iId, uint32_t uAccepted,
                bool bUnitHostOnly) {
  // The range test has to come first: the kind is a raw byte from the record, and shifting a
  // 32-bit value by 32 or more is undefined. With bUnitHostOnly set, a unit becomes nil on a
  // machine that is not the host.
  if (uKind > 7 || !(uAccepted & (1u << uKind)) ||
      (bUnitHostOnly && uKind == static_cast<uint8_t>(CallbackObjectKind::Unit) && !manager.isHost())) {
    // A refused object still takes up its argument slot. Pushing nothing would shift all later
    // arguments one place to the left in the script.
    lua_pushnil(L);
    return;
  }
  switch (static_cast<CallbackObjectKind>(uKind)) {
  case CallbackObjectKind::Shape:
    ScriptApi::pushShape(L, iId);
    break;
  case CallbackObjectKind::Harvestable:
    ScriptApi::pushHarvestable(L, iId);
    break;
  case CallbackObjectKind::Character:
    ScriptApi::pushCharacter(L, iId);
    break;
  case CallbackObjectKind::Player:
    ScriptApi::pushPlayer(L, iId);
    break;
  case CallbackObjectKind::Unit:
    ScriptApi::pushUnit(L, iId);
    break;
  case CallbackObjectKind::Lift:
    ScriptApi::pushLift(L, iId);
    break;
  case CallbackObjectKind::Terrain:
    // The record's id is ignored for terrain; the userdata always carries id 1.
    ScriptApi::pushIdUserdata(L, "VoxelTerrain", 1);
    break;
  default:
    // Keeps the one-value rule if a mask ever accepts a kind that has no case here.
    lua_pushnil(L);
    break;
  }
}

// Leaves exactly one value on the stack, whatever the stream holds: the first value read, or nil
// for missing, empty or unreadable data. Damaged custom data thus costs the script only this
// argument and not the whole callback, unlike in dispatchSerialized.
void pushCustomData(lua_State* L, const uint8_t* pData, uint32_t uSize) {
  const int iTop = lua_gettop(L);
  if (pData && uSize) {
    BitStream stream(pData, uSize, false);
    if (LuaObjectSerializer::Deserialize(L, stream) && lua_gettop(L) > iTop) {
      // The stream may have produced several values; only the first is kept, so the arguments
      // after it stay in place.
      lua_settop(L, iTop + 1);
      return;
    }
  }
  // Drops whatever a failed read had already pushed before nil takes its place.
  lua_settop(L, iTop);
  lua_pushnil(L);
}

// Runs a queued dispatch: the record is read, the arguments pushed by fnPush, no results.
template <typename T, typename Push>
bool queued(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor, Push fnPush) {
  T args;
  // Read before prepare, so that a refused record leaves neither stack values nor a prepared call
  // behind.
  if (!readRecord(call, args)) return false;
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare(manager, call, descriptor)) return false;
  fnPush(L, args);
  // Only the result count is handed over, not the number of arguments, so fnPush must leave
  // nothing on the stack but the arguments themselves.
  return manager.vm().call(0);
}

// Same steps as queued, but for callbacks whose answer is wanted. The zero-balance stack check is
// left out here because the results are meant to outlast the call.
template <typename T, typename Push>
bool withResults(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor,
                 int iResults, Push fnPush) {
  T args;
  if (!readRecord(call, args)) return false;
  lua_State* L = manager.vm().getState();
  if (!prepare(manager, call, descriptor)) return false;
  fnPush(L, args);
  return manager.vm().call(iResults);
}

// Stands for a callback without arguments, so that withResults can serve it too. The general
// readRecord would refuse its null data, and would even demand one byte, as an empty struct has
// size 1 in C++. The specialisation has to come before the first use of withResults<NoArgs>.
struct NoArgs {};
template <> bool readRecord<NoArgs>(const LuaCallRecord&, NoArgs&) { return true; }

} // namespace

namespace LuaCallbacks {

// The pushes follow the instance that prepare has put on the stack, so their order is the script's
// parameter order: other object, position, own velocity, other velocity, normal. Reordering them
// would break scripts without any error here.
bool dispatchCollision(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaCollisionArgs>(m, call, d, [&](lua_State* L, const LuaCollisionArgs& a) {
    pushObject(m, L, a.uOtherKind, a.iOtherId, kCollisionSlot, false);
    ScriptApi::pushVec3(L, a.position);
    ScriptApi::pushVec3(L, a.velocity);
    ScriptApi::pushVec3(L, a.otherVelocity);
    ScriptApi::pushVec3(L, a.normal);
  });
}

bool dispatchWorldCollision(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaWorldCollisionArgs>(m, call, d, [&](lua_State* L, const LuaWorldCollisionArgs& a) {
    pushObject(m, L, a.uKindA, a.iIdA, kCollisionSlot, false);
    pushObject(m, L, a.uKindB, a.iIdB, kCollisionSlot, false);
    ScriptApi::pushVec3(L, a.position);
    ScriptApi::pushVec3(L, a.velocityA);
    ScriptApi::pushVec3(L, a.velocityB);
    ScriptApi::pushVec3(L, a.normal);
  });
}

// A template because the object and world records are different structs that share these field
// names. The world callback puts the hit object between this head and the uuid, so the uuid is the
// last argument in both.
template <typename T> static void pushProjectileHead(LuaManager& m, lua_State* L, const T& a) {
  ScriptApi::pushVec3(L, a.position);
  lua_pushnumber(L, a.fAirTime);
  ScriptApi::pushVec3(L, a.velocity);
  // lua_pushstring turns a null pointer into nil; the fallback keeps this argument a string, so
  // scripts can compare it without a nil check.
  lua_pushstring(L, a.szProjectileName ? a.szProjectileName : "");
  pushObject(m, L, a.uShooterKind, a.iShooterId, kShooterSlot, true);
  lua_pushnumber(L, a.iDamage);
  pushCustomData(L, a.pCustomData, a.uCustomDataSize);
  ScriptApi::pushVec3(L, a.normal);
}

bool dispatchProjectileHit(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaProjectileHitArgs>(m, call, d, [&](lua_State* L, const LuaProjectileHitArgs& a) {
    pushProjectileHead(m, L, a);
    ScriptApi::pushUuid(L, a.uidProjectile);
  });
}

bool dispatchWorldProjectileHit(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaWorldProjectileHitArgs>(m, call, d, [&](lua_State* L, const LuaWorldProjectileHitArgs& a) {
    pushProjectileHead(m, L, a);
    pushObject(m, L, a.uHitKind, a.iHitId, kHitObjectSlot, false);
    ScriptApi::pushUuid(L, a.uidProjectile);
  });
}

bool dispatchProjectileFire(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaProjectileFireArgs>(m, call, d, [&](lua_State* L, const LuaProjectileFireArgs& a) {
    ScriptApi::pushVec3(L, a.position);
    ScriptApi::pushVec3(L, a.velocity);
    lua_pushstring(L, a.szProjectileName ? a.szProjectileName : "");
    // No host test for a unit shooter here, unlike in pushProjectileHead. The only table entry
    // that uses this dispatcher is the world's server_onProjectileFire.
    pushObject(m, L, a.uShooterKind, a.iShooterId, kShooterSlot, false);
  });
}

bool dispatchMelee(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaMeleeArgs>(m, call, d, [&](lua_State* L, const LuaMeleeArgs& a) {
    ScriptApi::pushVec3(L, a.position);
    // Only the two kinds in kAttackerSlot get through; for any other attacker the script receives
    // nil but still gets the damage, power and vectors.
    pushObject(m, L, a.uAttackerKind, a.iAttackerId, kAttackerSlot, true);
    lua_pushnumber(L, a.iDamage);
    lua_pushnumber(L, a.fPower);
    ScriptApi::pushVec3(L, a.direction);
    ScriptApi::pushVec3(L, a.normal);
  });
}

bool dispatchWorldMelee(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaWorldMeleeArgs>(m, call, d, [&](lua_State* L, const LuaWorldMeleeArgs& a) {
    ScriptApi::pushVec3(L, a.melee.position);
    pushObject(m, L, a.melee.uAttackerKind, a.melee.iAttackerId, kAttackerSlot, false);
    // The hit object comes second, before the damage, whereas the world projectile callback passes
    // it after the normal. The two signatures are not interchangeable.
    pushObject(m, L, a.uHitKind, a.iHitId, kHitObjectSlot, false);
    lua_pushnumber(L, a.melee.iDamage);
    lua_pushnumber(L, a.melee.fPower);
    ScriptApi::pushVec3(L, a.melee.direction);
    ScriptApi::pushVec3(L, a.melee.normal);
  });
}

bool dispatchExplosion(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaExplosionArgs>(m, call, d, [&](lua_State* L, const LuaExplosionArgs& a) {
    ScriptApi::pushVec3(L, a.position);
    lua_pushnumber(L, a.iLevel);
  });
}

bool dispatchInteract(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaInteractArgs>(m, call, d, [&](lua_State* L, const LuaInteractArgs& a) {
    ScriptApi::pushCharacter(L, a.iCharacterId);
    lua_pushboolean(L, a.bState != 0);
  });
}

// Tinkering uses the same record and arguments as interacting, so a change to dispatchInteract
// also changes client_onTinker.
bool dispatchTinker(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return dispatchInteract(m, call, d);
}

bool dispatchInteractThroughJoint(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaInteractThroughJointArgs>(m, call, d,
                                             [&](lua_State* L, const LuaInteractThroughJointArgs& a) {
                                               ScriptApi::pushCharacter(L, a.iCharacterId);
                                               lua_pushboolean(L, a.bState != 0);
                                               // The joint comes last, so the first two arguments
                                               // match those of client_onInteract.
                                               ScriptApi::pushIdUserdata(L, "Joint", a.iJointId);
                                             });
}

bool dispatchSledgehammer(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return queued<LuaSledgehammerArgs>(m, call, d, [&](lua_State* L, const LuaSledgehammerArgs& a) {
    ScriptApi::pushVec3(L, a.position);
    ScriptApi::pushPlayer(L, a.iPlayerId);
  });
}

// The record is a bare 4-byte character id. client_canInteractThroughJoint comes through here as
// well, so that query is given the character but no joint.
bool dispatchCharacterQuery(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return withResults<int32_t>(m, call, d, 1,
                              [&](lua_State* L, int32_t iId) { ScriptApi::pushCharacter(L, iId); });
}

// Passes nothing but the instance and asks for one result; the record may have null data.
bool dispatchQuery(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return withResults<NoArgs>(m, call, d, 1, [](lua_State*, const NoArgs&) {});
}

bool dispatchAction(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return withResults<LuaActionArgs>(m, call, d, 1, [](lua_State* L, const LuaActionArgs& a) {
    lua_pushnumber(L, a.iAction);
    lua_pushboolean(L, a.bState != 0);
  });
}

bool dispatchConnectionCount(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return withResults<int32_t>(m, call, d, 1, [](lua_State* L, int32_t iType) { lua_pushnumber(L, iType); });
}

// The only dispatcher here that asks for two results, so its caller has to take both off the
// stack.
bool dispatchEquippedUpdate(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return withResults<LuaEquippedUpdateArgs>(m, call, d, 2, [](lua_State* L, const LuaEquippedUpdateArgs& a) {
    lua_pushnumber(L, a.iPrimaryState);
    lua_pushnumber(L, a.iSecondaryState);
    lua_pushboolean(L, a.bFlag != 0);
  });
}

// Takes a one-byte record like dispatchBoolean, but asks for a result and accepts a longer record.
bool dispatchToggle(LuaManager& m, LuaCallRecord& call, const LuaCallbackDescriptor& d) {
  return withResults<uint8_t>(m, call, d, 1, [](lua_State* L, uint8_t b) { lua_pushboolean(L, b != 0); });
}

} // namespace LuaCallbacks

// --- generic dispatchers of the manager ------------------------------------------------------

namespace {
// The typed generic dispatchers insist on their exact size.
template <typename T> bool readExact(const LuaCallRecord& call, T& out) {
  if (!call.data) {
    RW_ASSERT_TEXT("call.data != nullptr");
    return false;
  }
  // Both directions are refused: for the 8-byte LuaCellArgs, a 12-byte record fails here, though
  // readRecord would take it. A size that differs means that the writer used another type.
  if (call.header.uDataSize != sizeof(T)) {
    RW_ASSERT_TEXT("call.header.dataSize == sizeof( T )");
    return false;
  }
  std::memcpy(&out, call.data, sizeof(T));
  return true;
}

// The counterpart of queued for the manager's typed dispatchers; the two differ only in the size
// rule.
template <typename T, typename Push>
bool queuedExact(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor,
                 Push fnPush) {
  T value;
  if (!readExact(call, value)) return false;
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare(manager, call, descriptor)) return false;
  fnPush(L, value);
  return manager.vm().call(0);
}
} // namespace

// Never looks at the record's data, so a record that does carry bytes is still dispatched and the
// bytes are ignored.
bool LuaManager::dispatchNoArgs(LuaManager& manager, LuaCallRecord& call,
                                const LuaCallbackDescriptor& descriptor) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare(manager, call, descriptor)) return false;
  return manager.vm().call(0);
}

bool LuaManager::dispatchSerialized(LuaManager& manager, LuaCallRecord& call,
                                    const LuaCallbackDescriptor& descriptor) {
  LuaVM& vm = manager.vm();
  lua_State* L = vm.getState();
  RW_LUA_STACK_ASSERT(L, 0);
  // Taken before prepare, so that resetting to it removes the instance and the method as well as
  // any values already read.
  const int iBase = lua_gettop(L);
  if (!prepare(manager, call, descriptor)) return false;
  // Null data becomes an empty stream whatever size the header states, so that size is never
  // applied to a null pointer.
  BitStream stream(call.data, call.data ? call.header.uDataSize : 0, false);
  if (!LuaObjectSerializer::Deserialize(L, stream)) {
    // A damaged argument stream is not handed to the script.
    lua_settop(L, iBase);
    // A successful prepare has to be followed by a call or by this. Resetting the Lua stack alone
    // would leave the VM with a prepared call that never runs.
    vm.abandonPreparedCall();
    return false;
  }
  return vm.call(0);
}

bool LuaManager::dispatchCell(LuaManager& manager, LuaCallRecord& call,
                              const LuaCallbackDescriptor& descriptor) {
  return queuedExact<LuaCellArgs>(manager, call, descriptor, [](lua_State* L, const LuaCellArgs& a) {
    lua_pushnumber(L, a.iX);
    lua_pushnumber(L, a.iY);
  });
}

// The record is exactly one 4-byte id, from which the script object is made at dispatch time.
bool LuaManager::dispatchInteractable(LuaManager& manager, LuaCallRecord& call,
                                      const LuaCallbackDescriptor& descriptor) {
  return queuedExact<int32_t>(manager, call, descriptor,
                              [](lua_State* L, int32_t iId) { ScriptApi::pushInteractable(L, iId); });
}

bool LuaManager::dispatchText(LuaManager& manager, LuaCallRecord& call,
                              const LuaCallbackDescriptor& descriptor) {
  // Only a null pointer is refused; there is no minimum size. A record of size 0 with data gives a
  // string of length 0.
  if (!call.data) {
    RW_ASSERT_TEXT("call.data != nullptr");
    return false;
  }
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare(manager, call, descriptor)) return false;
  // The text ends at its terminator or at the end of the record, whichever comes first.
  const char* szText = reinterpret_cast<const char*>(call.data);
  // Four bytes without a terminator give four characters, and nothing beyond the record is read.
  // Lua makes its own copy of the text, so the record may be reused after the call.
  lua_pushlstring(L, szText, strnlen(szText, call.header.uDataSize));
  return manager.vm().call(0);
}

bool LuaManager::dispatchNumber(LuaManager& manager, LuaCallRecord& call,
                                const LuaCallbackDescriptor& descriptor) {
  // The float is widened to Lua's number type, so a script may see the rounding of the 4-byte
  // value: 0.1 arrives as about 0.100000001.
  return queuedExact<float>(manager, call, descriptor, [](lua_State* L, float f) { lua_pushnumber(L, f); });
}

bool LuaManager::dispatchColor(LuaManager& manager, LuaCallRecord& call,
                               const LuaCallbackDescriptor& descriptor) {
  return queuedExact<Color>(manager, call, descriptor,
                            [](lua_State* L, const Color& c) { ScriptApi::pushColor(L, c); });
}

// Any non-zero byte counts as true, so the script sees a real boolean and not a number; in Lua the
// number 0 would count as true.
bool LuaManager::dispatchBoolean(LuaManager& manager, LuaCallRecord& call,
                                 const LuaCallbackDescriptor& descriptor) {
  return queuedExact<uint8_t>(manager, call, descriptor,
                              [](lua_State* L, uint8_t b) { lua_pushboolean(L, b != 0); });
}
