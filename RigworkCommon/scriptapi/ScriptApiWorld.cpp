/*
 * Connects script functions to a world's cells and voxel terrain. A load or reload that names a
 * callback builds a shared CellCompletion, whose leading arguments are serialised during the
 * script call. The world later runs the std::function it was given, which appends the last
 * argument and queues the call on g_rigworkLuaManager. A load also returns a small userdata handle
 * that carries only ids, so each use looks the world up again. Digging and the dirty-sphere query
 * use none of this and work directly on the physics world, the terrain manager and the creation
 * manager.
 */
#include "scriptapi/ScriptApiWorld.h"

#include "body/PhysicsProxy.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "gameplay/PlayerManager.h"
#include "physics/PhysicsBase.h"
#include "physics/TickDynamicsWorld.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "world/VoxelTerrainManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <btBulletCollisionCommon.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace {

// Both the metatable key in pushLoadCellHandle and the type name compared in checkCellHandle, so
// the registered name has to stay the same string.
constexpr const char* kHandleName = "LoadCellHandle";
constexpr int32_t kHandleTypeId = 10007;
// Four bytes of request id followed by two of world id, packed. sizeof(CellHandle) is larger
// because of padding, so the userdata must not be cast to that struct.
constexpr size_t kHandleSize = 6;
// What a dig's sphere is tested against: everything the terrain, bodies and characters are.
constexpr int32_t kDigContactMask = 0x8787;

struct CellHandle {
  uint32_t uRequestId = 0;
  uint16_t uWorldId = 0;
};

// Copies the fields out with memcpy because the packed block has a different size from the struct.
// The offsets have to match those written by pushLoadCellHandle.
CellHandle readHandle(const void* pUserdata) {
  const auto* p = static_cast<const uint8_t*>(pUserdata);
  CellHandle handle;
  std::memcpy(&handle.uRequestId, p, 4);
  std::memcpy(&handle.uWorldId, p + 4, 2);
  return handle;
}

// Type, size and name are all tested before any byte is read, so foreign userdata of another size
// or kind ends in a script error. luaL_argerror does not return, which means readHandle only runs
// on a match.
CellHandle checkCellHandle(lua_State* L, int iIndex) {
  if (lua_type(L, iIndex) != LUA_TUSERDATA || lua_objlen(L, iIndex) != kHandleSize ||
      std::strcmp(ScriptApi::typeNameOf(L, iIndex), kHandleName) != 0) {
    const char* szMessage =
        lua_pushfstring(L, "%s expected, got %s", kHandleName, ScriptApi::typeNameOf(L, iIndex));
    luaL_argerror(L, iIndex, szMessage);
  }
  return readHandle(lua_touserdata(L, iIndex));
}

// A world that is added, queued for removal or waiting to be added.
std::shared_ptr<World> findWorld(int64_t iId) {
  // The range test comes before the narrowing cast; without it id 65536 would turn into world 0
  // and find the wrong world.
  if (!g_rigworkWorldManager || iId < 0 || iId > 0xFFFF) return nullptr;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uint16_t(iId), true);
  return pWorld ? pWorld : g_rigworkWorldManager->getPendingWorld(uint16_t(iId));
}

// Never returns null: luaL_error leaves the function, so callers use the result without testing
// it.
std::shared_ptr<World> checkWorld(lua_State* L, int iIndex) {
  std::shared_ptr<World> pWorld = findWorld(ScriptApi::checkHandle(L, iIndex, "World"));
  if (!pWorld) luaL_error(L, "%s does not exist", "World");
  return pWorld;
}

// A cell coordinate: an integer that the callback arguments can carry (16 bits).
int32_t checkCellCoordinate(lua_State* L, int iIndex, bool& bInRange) {
  // An integer outside 16 bits, such as 40000, raises nothing here. It yields 0 with bInRange
  // false, and the caller decides: loadCell raises an error, reloadCell returns quietly. The
  // returned 0 means nothing without the flag, since 0 is also a valid coordinate.
  const int64_t iValue = ScriptApi::checkInteger(L, iIndex);
  bInRange = iValue >= INT16_MIN && iValue <= INT16_MAX;
  return bInRange ? int32_t(iValue) : 0;
}

// The deferred script call a cell request answers with. It holds the leading arguments already
// serialised, and releases the weak reference of its target when the request that owns it goes
// unanswered; once the call is queued the reference travels with it.
class CellCompletion {
public:
  CellCompletion(const std::string& sCallback, int32_t iScriptRef, bool bServer)
      : m_sCallback(sCallback), m_iScriptRef(iScriptRef), m_bServer(bServer) {}
  // An iRef of 0 or less means there is nothing to release: no target was set, or fire() handed
  // the reference over. If the VM has gone, lock() yields null and the release is skipped.
  ~CellCompletion() {
    if (m_target.iRef <= 0) return;
    if (std::shared_ptr<LuaVM> pVM = m_pVM.lock()) pVM->releaseWeakRef(m_target);
  }
  // A copy would hold the same weak reference, and both destructors would release it.
  CellCompletion(const CellCompletion&) = delete;
  CellCompletion& operator=(const CellCompletion&) = delete;

  // Takes the value on top of the stack as the object the callback is a method of.
  void setTarget(lua_State* L) {
    // A reference is taken only when the calling VM is the manager's current one, because the
    // manager is what makes the call later. Otherwise the target stays empty and the call is
    // queued without it. Call this at most once per completion: a second reference would overwrite
    // the first without releasing it.
    LuaVM* pVM = ScriptApi::getVM(L);
    if (!pVM || !g_rigworkLuaManager || g_rigworkLuaManager->getLuaVM().get() != pVM) return;
    m_target = pVM->makeWeakRef();
    m_pVM = g_rigworkLuaManager->getLuaVM();
  }
  BitStream& arguments() { return m_arguments; }

  // The last argument (the request's handle, or 0 for a rebuilt cell) and the queued call; once.
  void fire(bool bHandle, uint32_t uRequestId, uint16_t uWorldId) {
    // A repeated answer is ignored, since it would append a second last argument to the same
    // stream. Without a manager m_bFired stays false and the destructor still releases the target.
    if (m_bFired || !g_rigworkLuaManager) return;
    m_bFired = true;
    if (bHandle) {
      // World id first, then request id, the order deserializeHandle reads them in. It has to
      // match serializeHandle as well.
      LuaObjectSerializer::writeUserdataHeader(m_arguments, kHandleTypeId);
      m_arguments.Write<uint16_t>(uWorldId);
      m_arguments.Write<uint32_t>(uRequestId);
    } else {
      LuaObjectSerializer::writeInt32(m_arguments, 0);
    }
    // Size and data are taken only now, after the last argument has been written to the stream.
    g_rigworkLuaManager->pushGenericCallback(m_sCallback, m_iScriptRef, m_arguments.GetNumberOfBytesUsed(),
                                             m_arguments.GetData(), m_bServer, m_target, true);
    // The queued call names the target from now on; the request may go before the call is made.
    m_target = {};
  }

private:
  BitStream m_arguments;
  std::string m_sCallback;
  int32_t m_iScriptRef;
  bool m_bServer;
  bool m_bFired = false;
  WeakScriptRef m_target;
  // Weak, so that an unanswered request does not keep the VM alive.
  std::weak_ptr<LuaVM> m_pVM;
};

// The calling callback's instance, for the call a completion queues.
std::shared_ptr<CellCompletion> makeCompletion(lua_State* L, int iCallbackIndex, bool bServer) {
  // A missing, nil or empty callback name gives null, which both callers treat as a request that
  // nobody wants answered.
  if (lua_gettop(L) < iCallbackIndex || lua_isnil(L, iCallbackIndex)) return nullptr;
  const std::string sCallback = ScriptApi::checkString(L, iCallbackIndex);
  if (sCallback.empty()) return nullptr;
  // Read while the script call is running, because the callback state describes the current call;
  // by the time the world answers it may describe another one.
  const int32_t iScriptRef = g_rigworkLuaManager ? g_rigworkLuaManager->getCallbackState().iScriptRef : -1;
  auto pCompletion = std::make_shared<CellCompletion>(sCallback, iScriptRef, bServer);
  // The header has to open the stream, so it is written here before a caller can add any argument.
  LuaObjectSerializer::writeHeader(pCompletion->arguments());
  return pCompletion;
}

// Expects the world userdata at stack index 1, as both callers have it. The casts lose nothing,
// because checkCellCoordinate has already replaced an out-of-range value with 0.
void writeCellArguments(lua_State* L, BitStream& stream, int32_t iX, int32_t iY) {
  LuaObjectSerializer::writeValue(L, stream, 1, ScriptApi::getVM(L));
  LuaObjectSerializer::writeInt16(stream, int16_t(iX));
  LuaObjectSerializer::writeInt16(stream, int16_t(iY));
}

// A missing or nil target leaves the completion without one. The value is pushed as a copy for
// setTarget and popped here, so the script's arguments keep their positions.
void setTargetFrom(lua_State* L, CellCompletion& completion, int iIndex) {
  if (lua_gettop(L) < iIndex || lua_isnil(L, iIndex)) return;
  lua_pushvalue(L, iIndex);
  completion.setTarget(L);
  lua_pop(L, 1);
}

// Every touched proxy once; touching is any contact point at or inside the sphere's surface.
struct TouchedProxies : btCollisionWorld::ContactResultCallback {
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int, int,
                           const btCollisionObjectWrapper* pObject1, int, int) override {
    // A positive distance is a gap between the surfaces, so that point does not count as touching.
    if (point.getDistance() > 0.0f) return 0;
    // Both sides are examined because the probe may be either of them. The set absorbs the many
    // points one object can report.
    for (const btCollisionObjectWrapper* pWrapper : {pObject0, pObject1}) {
      const btCollisionObject* pObject = pWrapper->getCollisionObject();
      if (pObject == m_pProbe) continue;
      if (PhysicsProxy* pProxy = PhysicsProxy::fromObject(pObject)) m_setProxies.insert(pProxy);
    }
    return 0;
  }
  // Set this before the contact test; the probe is recognised by its address alone.
  const btCollisionObject* m_pProbe = nullptr;
  std::set<PhysicsProxy*> m_setProxies;
};

// ---- LoadCellHandle ----

void printHandle(void* pUserdata, std::ostream& out) {
  out << "{<" << kHandleName << ">, id = " << readHandle(pUserdata).uRequestId << "}";
}

// One 48-bit value: the world id above the request id.
void serializeHandle(void* pUserdata, BitStream& stream) {
  const CellHandle handle = readHandle(pUserdata);
  stream.Write<uint16_t>(handle.uWorldId);
  stream.Write<uint32_t>(handle.uRequestId);
}

// The stream is read before anything is pushed, so a short stream returns false with the Lua stack
// unchanged. Success leaves exactly one value on it.
bool deserializeHandle(lua_State* L, BitStream& stream, const char*) {
  uint16_t uWorldId = 0;
  uint32_t uRequestId = 0;
  if (!stream.Read(uWorldId) || !stream.Read(uRequestId)) return false;
  ScriptApi::pushLoadCellHandle(L, uRequestId, uWorldId);
  return true;
}

// A handle is a plain pair of ids and counts as existing even after its world is gone; release()
// is what reports that case, by returning false.
bool handleExists(lua_State*) { return true; }

const LuaUserdataType s_handleType = {kHandleName,  kHandleTypeId,   LuaUserdataScope::HostOnly, printHandle,
                                      handleExists, serializeHandle, deserializeHandle};

// LoadCellHandle:release() -> boolean: the request stops keeping its cell loaded (removed at the
// world's next update). False when it was released already or its world is gone.
int handleRelease(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 1);
  const CellHandle handle = checkCellHandle(L, 1);
  // A handle may outlive its world, so a failed lookup gives false here and not the script error
  // that checkWorld would raise.
  const std::shared_ptr<World> pWorld = findWorld(handle.uWorldId);
  const bool bReleased = pWorld && pWorld->releaseCellRequest(int32_t(handle.uRequestId));
  RW_LOG(UTILS::LogFlag::Default, "Released Cell Handle");
  lua_pushboolean(L, bReleased);
  return 1;
}

// Collecting a handle leaves its request in force: the script may hold a copy (or a saved one).
int handleGc(lua_State*) {
  RW_LOG(UTILS::LogFlag::Default, "Handle GC");
  return 0;
}

int handleEq(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  // Both operands must be handles, otherwise an error is raised. Both ids count: request 5 of
  // world 1 differs from request 5 of world 2.
  const CellHandle a = checkCellHandle(L, 1), b = checkCellHandle(L, 2);
  lua_pushboolean(L, a.uRequestId == b.uRequestId && a.uWorldId == b.uWorldId);
  return 1;
}

// Looks the key up in the metatable itself and returns only C functions whose name does not begin
// with an underscore. Scripts can therefore reach release but not __gc or __eq; any other key
// raises an error.
int handleIndex(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const char* szKey = luaL_checkstring(L, 2);
  if (lua_getmetatable(L, 1)) {
    lua_getfield(L, -1, szKey);
    if (lua_iscfunction(L, -1) && szKey[0] != '_') return 1;
  }
  return luaL_error(L, "Unknown member '%s' in userdata", szKey);
}

// Both paths raise an error, so a script can never assign a field on a handle.
int handleNewIndex(lua_State* L) {
  if (lua_gettop(L) != 3) return luaL_error(L, "Expected %d arguments (got %d)", 3, lua_gettop(L));
  return luaL_error(L, "Unknown member '%s' in userdata", luaL_checkstring(L, 2));
}

} // namespace

namespace ScriptApi {

// registerCellHandleKind must have run on this VM first. Until then luaL_getmetatable pushes nil,
// and the handle would be bare userdata that checkCellHandle has no type name for.
void pushLoadCellHandle(lua_State* L, uint32_t uRequestId, uint16_t uWorldId) {
  auto* p = static_cast<uint8_t*>(lua_newuserdata(L, kHandleSize));
  std::memcpy(p, &uRequestId, 4);
  std::memcpy(p + 4, &uWorldId, 2);
  luaL_getmetatable(L, kHandleName);
  lua_setmetatable(L, -2);
}

bool registerCellHandleKind(LuaVM& vm) {
  static const luaL_Reg kMethods[] = {{"release", handleRelease}, {nullptr, nullptr}};
  static const luaL_Reg kMetaMethods[] = {{"__eq", handleEq},
                                          {"__gc", handleGc},
                                          {"__index", handleIndex},
                                          {"__newindex", handleNewIndex},
                                          {nullptr, nullptr}};
  vm.registerUserdataType(s_handleType, kMethods, kMetaMethods);
  return true;
}

int worldLoadCell(lua_State* L) {
  checkServerSandbox(L);
  checkGameScript(L);
  checkArgumentRange(L, 4, 7);
  const std::shared_ptr<World> pWorld = checkWorld(L, 1);
  bool bXInRange = false, bYInRange = false;
  const int32_t iX = checkCellCoordinate(L, 2, bXInRange);
  const int32_t iY = checkCellCoordinate(L, 3, bYInRange);
  std::shared_ptr<Player> pPlayer;
  // The player argument must be present but may be nil, which requests the cell without a player.
  // A player that is named but not found is an error.
  if (!lua_isnil(L, 4)) {
    const int32_t iPlayerId = checkHandle(L, 4, "Player");
    pPlayer = g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(iPlayerId) : nullptr;
    if (!pPlayer) return luaL_error(L, "%s does not exist", "Player");
  }
  std::shared_ptr<CellCompletion> pCompletion = makeCompletion(L, 5, true);
  // The callback receives world, x, y, player, params and handle in this order. The first five are
  // written now; fire() adds the handle.
  if (pCompletion) {
    BitStream& arguments = pCompletion->arguments();
    writeCellArguments(L, arguments, iX, iY);
    LuaObjectSerializer::writeValue(L, arguments, 4, getVM(L));
    // An absent params is written as nil so that the handle stays the sixth argument.
    if (lua_gettop(L) >= 6)
      LuaObjectSerializer::writeValue(L, arguments, 6, getVM(L));
    else
      LuaObjectSerializer::writeNil(arguments);
    if (lua_gettop(L) >= 7) setTargetFrom(L, *pCompletion, 7);
  }
  // The callback captures the id and not the world pointer, so a pending request does not keep the
  // world alive.
  const uint16_t uWorldId = pWorld->getWorldId();
  int32_t iRequest = 0;
  // Out-of-range coordinates leave iRequest at 0, the value that also stands for the world's
  // refusal, so both cases end in the same error below. A handle with request id 0 is thus never
  // handed out here.
  if (bXInRange && bYInRange) {
    std::function<void(int32_t)> callback;
    // std::function needs a copyable callable and CellCompletion cannot be copied, hence the
    // shared pointer. When the last copy of the function goes, the completion goes with it and
    // releases an unused target.
    if (pCompletion)
      callback = [pCompletion, uWorldId](int32_t iId) { pCompletion->fire(true, uint32_t(iId), uWorldId); };
    iRequest = pWorld->loadCell(std::move(pPlayer), iX, iY, std::move(callback));
  }
  if (iRequest == 0) return luaL_error(L, "Requesting cell outside of world bounds");
  pushLoadCellHandle(L, uint32_t(iRequest), uWorldId);
  return 1;
}

int worldReloadCell(lua_State* L) {
  checkGameScript(L);
  checkArgumentRange(L, 3, 5);
  const std::shared_ptr<World> pWorld = checkWorld(L, 1);
  bool bXInRange = false, bYInRange = false;
  const int32_t iX = checkCellCoordinate(L, 2, bXInRange);
  const int32_t iY = checkCellCoordinate(L, 3, bYInRange);
  // A reload can be called from either side, so the side of the answer follows the running
  // callback; loadCell is host only and passes true.
  const bool bServer = g_rigworkLuaManager && g_rigworkLuaManager->getCallbackState().uServerFlag != 0;
  std::shared_ptr<CellCompletion> pCompletion = makeCompletion(L, 4, bServer);
  if (pCompletion) {
    writeCellArguments(L, pCompletion->arguments(), iX, iY);
    if (lua_gettop(L) >= 5) setTargetFrom(L, *pCompletion, 5);
  }
  // A cell outside the bounds is refused quietly.
  if (!bXInRange || !bYInRange) return 0;
  std::function<void(int32_t)> callback;
  // With bHandle false the last argument is the integer 0, and the two ids passed here are not
  // used.
  if (pCompletion) callback = [pCompletion](int32_t) { pCompletion->fire(false, 0, 0); };
  // The client's view redraws the cell's ground now; a cell the world refused has none.
  if (pWorld->reloadCell(iX, iY, std::move(callback)) == 0) return 0;
  if (const auto& hook = pWorld->getClientHook()) hook(pWorld->getWorldId(), iX, iY);
  return 0;
}

int worldTerrainSphereModification(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 3, 4);
  const std::shared_ptr<World> pWorld = checkWorld(L, 1);
  const Vec3 position = ScriptApi::checkVec3(L, 2);
  const float fRadius = checkFiniteNumber(L, 3);
  const float fStrength = lua_gettop(L) >= 4 ? checkFiniteNumber(L, 4) : 1.0f;
  // A script's dig is refused as a script error rather than dropped in the voxel world: a radius
  // the voxel world cannot apply would otherwise pass silently.
  if (!(fRadius > 0.0f) || fRadius > terrain::VoxelTerrainWorld::kMaxSphereRadius)
    return luaL_error(L, "Invalid radius value");
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(fStrength > 0.0f)) return luaL_error(L, "Invalid strenght value");
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return 0;
  PhysicsBase* pPhysics = pWorld->m_pPhysics.get();
  if (!pPhysics || !pPhysics->getDynamicsWorld() || !g_rigworkVoxelTerrainManager) return 0;

  btSphereShape sphere(fRadius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(
      btTransform(btQuaternion::getIdentity(), btVector3(position.x, position.y, position.z)));
  TouchedProxies touched;
  touched.m_pProbe = &probe;
  // All group bits are set so that no object's own mask excludes the probe; kDigContactMask alone
  // then selects what is tested.
  touched.m_collisionFilterGroup = -1;
  touched.m_collisionFilterMask = kDigContactMask;
  // The probe is tested without being added to the world, so both it and its shape can live on the
  // stack.
  pPhysics->getDynamicsWorld()->contactTest(&probe, touched);
  // Several touched proxies can carry the same terrain id. The set reduces them to one id, so a
  // single call digs each terrain once and not once per proxy.
  std::set<uint16_t> setTerrains;
  for (PhysicsProxy* pProxy : touched.m_setProxies)
    if (pProxy->getType() == PhysicsProxyType::VoxelTerrain) setTerrains.insert(pProxy->m_uWorldId);
  // The dig is queued on the terrain and not carried out during this call. An id whose terrain
  // entry is no longer found is skipped.
  for (uint16_t uTerrainId : setTerrains)
    if (VoxelTerrainWorldEntry* pEntry = g_rigworkVoxelTerrainManager->findWorld(uTerrainId);
        pEntry && pEntry->pWorld)
      pEntry->pWorld->queueSphereModification(Vec3f(position.x, position.y, position.z), fRadius, fStrength);
  return 0;
}

int worldGetCurrentWorld(lua_State* L) {
  pushIdUserdata(L, "World", int32_t(checkScriptWorld(L)));
  return 1;
}

int worldGetDirtySpheres(lua_State* L) {
  checkArgumentRange(L, 0, 2);
  // Without a position every dirty sphere of the world is returned, and a radius given alone has
  // no effect.
  const bool bPosition = lua_gettop(L) >= 1 && !lua_isnil(L, 1);
  const Vec3 position = bPosition ? ScriptApi::checkVec3(L, 1) : Vec3(0.0f);
  const float fRadius = lua_gettop(L) >= 2 && !lua_isnil(L, 2) ? checkFiniteNumber(L, 2) : 0.0f;
  const uint16_t uWorldId = checkScriptWorld(L);
  if (!findWorld(uWorldId)) return luaL_error(L, "%s does not exist", "World");
  // Pushed before the early returns below, so that a script receives an empty table there and not
  // nil.
  lua_newtable(L);
  // A frame's list is reported to fixed-update callbacks on its first tick only.
  static const std::string kFixedUpdate = "onFixedUpdate";
  const std::string sCallback = g_rigworkLuaManager ? g_rigworkLuaManager->getCallbackState().sName : "";
  // Compares only the end of the name, so a prefixed name such as "server_onFixedUpdate" matches
  // too. The length test comes first because the subtraction would wrap around on a shorter name.
  if (g_uSyncedTicks != 0 && sCallback.size() >= kFixedUpdate.size() &&
      sCallback.compare(sCallback.size() - kFixedUpdate.size(), kFixedUpdate.size(), kFixedUpdate) == 0)
    return 1;
  if (!g_rigworkCreationManager) return 1;
  int iIndex = 0;
  for (const Vec4& sphere : g_rigworkCreationManager->getDirtySpheres(uWorldId)) {
    const Vec3 centre(sphere.x, sphere.y, sphere.z);
    // The radius is stored negated in w: a w of -4 is a sphere of radius 4.
    const float fSphereRadius = -sphere.w;
    if (bPosition) {
      const Vec3 d = centre - position;
      if (!(glm::dot(d, d) < fSphereRadius * fSphereRadius + fRadius * fRadius)) continue;
    }
    lua_createtable(L, 0, 2);
    pushVec3(L, centre);
    lua_setfield(L, -2, "center");
    lua_pushnumber(L, fSphereRadius);
    lua_setfield(L, -2, "radius");
    // The index advances only for spheres that are kept, so the Lua array runs from 1 without
    // holes.
    lua_rawseti(L, -2, ++iIndex);
  }
  return 1;
}

} // namespace ScriptApi
