/*
 * Resolves the 4-byte id userdata that scripts pass in to live engine objects, and pushes ids back
 * out as handles. A finder for each kind asks that kind's manager and, for most kinds, then a
 * second source of objects still waiting to be added. The check and opt templates wrap a finder
 * with the argument test and the error, while the exists forms use the lookup without raising. The
 * managers are globals that may be null, and to a finder a null manager means the object does not
 * exist.
 */
#include "scriptapi/ScriptApiHandles.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "request/RequestManager.h"
#include "script/ScriptApiPush.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

#include <cstring>

namespace {

// luaL_checkudata raises unless the value is userdata with the metatable registered as szKind, so
// the copy runs only on a verified handle. The id must be the first four bytes of the userdata.
int32_t idAt(lua_State* L, int iIndex, const char* szKind) {
  int32_t iId = 0;
  std::memcpy(&iId, luaL_checkudata(L, iIndex, szKind), sizeof(iId));
  return iId;
}

// luaL_error leaves the function and does not come back; the return only satisfies the return
// type.
template <typename T> std::shared_ptr<T> raiseMissing(lua_State* L, const char* szKind) {
  luaL_error(L, "%s does not exist", szKind);
  return nullptr;
}

// The lookups behind the checks and the exists tests.
std::shared_ptr<ChildShape> findShape(int32_t iId) {
  // Handles hold a signed id and this manager takes an unsigned one. The cast keeps the bits, so
  // -1 would be looked up as 4294967295.
  std::shared_ptr<ChildShape> p =
      g_rigworkCreationManager ? g_rigworkCreationManager->getChildShape(uint32_t(iId)) : nullptr;
  // A shape with revision -1 counts as absent from the manager. It is dropped before the next step
  // so that a pending shape with the same id can still be found.
  if (p && p->getRevision() == -1) p = nullptr;
  if (!p && g_rigworkRequestManager) p = g_rigworkRequestManager->findPendingShape(uint32_t(iId));
  return p;
}
std::shared_ptr<ControllerBase> findInteractable(int32_t iId) {
  std::shared_ptr<ControllerBase> p =
      g_rigworkCreationManager ? g_rigworkCreationManager->getController(uint32_t(iId)) : nullptr;
  // The same rule as for shapes: revision -1 counts as absent, and the request manager is asked
  // next.
  if (p && p->getRevision() == -1) p = nullptr;
  if (!p && g_rigworkRequestManager) p = g_rigworkRequestManager->findPendingInteractable(uint32_t(iId));
  return p;
}
std::shared_ptr<RigidBody> findBody(int32_t iId) {
  // Bodies have no revision test, so whatever the manager returns is used. getBody takes the
  // signed id, the pending lookup the unsigned one.
  std::shared_ptr<RigidBody> p = g_rigworkCreationManager ? g_rigworkCreationManager->getBody(iId) : nullptr;
  if (!p && g_rigworkRequestManager) p = g_rigworkRequestManager->findPendingBody(uint32_t(iId));
  return p;
}
std::shared_ptr<Joint> findJoint(int32_t iId) {
  std::shared_ptr<Joint> p =
      g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uint32_t(iId)) : nullptr;
  if (!p && g_rigworkRequestManager) p = g_rigworkRequestManager->findPendingJoint(uint32_t(iId));
  return p;
}
std::shared_ptr<Character> findCharacter(int32_t iId) {
  // Both sources belong to this one manager. A character found by the first lookup wins over a
  // pending one with the same id.
  if (!g_rigworkCharacterManager) return nullptr;
  std::shared_ptr<Character> p = g_rigworkCharacterManager->getCharacter(iId, true);
  return p ? p : g_rigworkCharacterManager->getPendingCharacter(iId);
}
// Players have a single source: no pending lookup follows a miss.
std::shared_ptr<Player> findPlayer(int32_t iId) {
  return g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(iId) : nullptr;
}
std::shared_ptr<Unit> findUnit(int32_t iId) {
  if (!g_rigworkUnitManager) return nullptr;
  std::shared_ptr<Unit> p = g_rigworkUnitManager->getUnit(iId);
  return p ? p : g_rigworkUnitManager->getPendingUnit(iId);
}
std::shared_ptr<Harvestable> findHarvestable(int32_t iId) {
  if (!g_rigworkHarvestableManager) return nullptr;
  std::shared_ptr<Harvestable> p = g_rigworkHarvestableManager->getHarvestable(iId);
  return p ? p : g_rigworkHarvestableManager->findQueuedHarvestable(iId);
}
std::shared_ptr<Lift> findLift(int32_t iId) {
  return g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uint32_t(iId)) : nullptr;
}
// Gives a raw pointer where the other finders give a shared_ptr, so the caller gets no ownership
// and the check template does not fit.
Container* findContainer(int32_t iId) {
  return g_rigworkContainerManager2 ? g_rigworkContainerManager2->getContainer(iId) : nullptr;
}
std::shared_ptr<World> findWorld(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  std::shared_ptr<World> p = g_rigworkWorldManager->getWorld(uWorldId, true);
  return p ? p : g_rigworkWorldManager->getPendingWorld(uWorldId);
}

// The finder is a template argument, so it must have exactly the form int32_t to
// std::shared_ptr<T>. findContainer returns a raw pointer and findWorld takes a 16-bit id, which
// is why checkContainer and checkWorld are written out.
template <typename T, std::shared_ptr<T> (*fnFind)(int32_t)>
std::shared_ptr<T> check(lua_State* L, int iIndex, const char* szKind) {
  std::shared_ptr<T> p = fnFind(idAt(L, iIndex, szKind));
  if (!p) return raiseMissing<T>(L, szKind);
  return p;
}
template <typename T, std::shared_ptr<T> (*fnFind)(int32_t)>
std::shared_ptr<T> opt(lua_State* L, int iIndex, const char* szKind) {
  // Only a missing or nil argument gives empty. A value of another kind, or a handle whose object
  // is gone, raises just as in check.
  if (lua_isnoneornil(L, iIndex)) return nullptr;
  return check<T, fnFind>(L, iIndex, szKind);
}

} // namespace

namespace ScriptApi {

int32_t handleId(lua_State* L, int iIndex, const char* szKind) { return idAt(L, iIndex, szKind); }

std::shared_ptr<ChildShape> checkShape(lua_State* L, int i) {
  return check<ChildShape, findShape>(L, i, "Shape");
}
std::shared_ptr<ChildShape> optShape(lua_State* L, int i) {
  return opt<ChildShape, findShape>(L, i, "Shape");
}
std::shared_ptr<ControllerBase> checkInteractable(lua_State* L, int i) {
  return check<ControllerBase, findInteractable>(L, i, "Interactable");
}
std::shared_ptr<ControllerBase> optInteractable(lua_State* L, int i) {
  return opt<ControllerBase, findInteractable>(L, i, "Interactable");
}
// bRaise covers only the missing body. An argument that is no Body handle raises in idAt whatever
// its value, and with bRaise false the caller must test the result for null.
std::shared_ptr<RigidBody> checkBody(lua_State* L, int i, bool bRaise) {
  std::shared_ptr<RigidBody> p = findBody(idAt(L, i, "Body"));
  if (!p && bRaise) luaL_error(L, "%s does not exist", "Body");
  return p;
}
std::shared_ptr<Joint> checkJoint(lua_State* L, int i) { return check<Joint, findJoint>(L, i, "Joint"); }
std::shared_ptr<Joint> optJoint(lua_State* L, int i) { return opt<Joint, findJoint>(L, i, "Joint"); }
std::shared_ptr<Character> checkCharacter(lua_State* L, int i) {
  return check<Character, findCharacter>(L, i, "Character");
}
std::shared_ptr<Character> optCharacter(lua_State* L, int i) {
  return opt<Character, findCharacter>(L, i, "Character");
}
std::shared_ptr<Player> checkPlayer(lua_State* L, int i) { return check<Player, findPlayer>(L, i, "Player"); }
std::shared_ptr<Player> optPlayer(lua_State* L, int i) { return opt<Player, findPlayer>(L, i, "Player"); }
std::shared_ptr<Unit> checkUnit(lua_State* L, int i) { return check<Unit, findUnit>(L, i, "Unit"); }
std::shared_ptr<Unit> optUnit(lua_State* L, int i) { return opt<Unit, findUnit>(L, i, "Unit"); }
std::shared_ptr<Harvestable> checkHarvestableHandle(lua_State* L, int i) {
  return check<Harvestable, findHarvestable>(L, i, "Harvestable");
}
std::shared_ptr<Harvestable> optHarvestable(lua_State* L, int i) {
  return opt<Harvestable, findHarvestable>(L, i, "Harvestable");
}
std::shared_ptr<Lift> checkLift(lua_State* L, int i) { return check<Lift, findLift>(L, i, "Lift"); }
std::shared_ptr<Lift> optLift(lua_State* L, int i) { return opt<Lift, findLift>(L, i, "Lift"); }

Container* checkContainer(lua_State* L, int iIndex) {
  Container* p = findContainer(idAt(L, iIndex, "Container"));
  if (!p) luaL_error(L, "%s does not exist", "Container");
  return p;
}

std::shared_ptr<World> checkWorld(lua_State* L, int iIndex) {
  // World ids are 16 bits wide but travel in a 32-bit handle. World 3 is pushed as the int32_t 3
  // and narrowed back to 3 here.
  std::shared_ptr<World> p = findWorld(uint16_t(idAt(L, iIndex, "World")));
  if (!p) luaL_error(L, "%s does not exist", "World");
  return p;
}

void pushBody(lua_State* L, int32_t iId) { pushIdUserdata(L, "Body", iId); }
void pushJoint(lua_State* L, int32_t iId) { pushIdUserdata(L, "Joint", iId); }
void pushContainer(lua_State* L, int32_t iId) { pushIdUserdata(L, "Container", iId); }
// Widened because idAt and rawId copy four bytes; a two-byte payload would be read past its end.
void pushWorld(lua_State* L, uint16_t uWorldId) { pushIdUserdata(L, "World", int32_t(uWorldId)); }

namespace {
// Reads argument 1 without testing its kind, so the caller must already know which kind the record
// is for. A value that is no userdata gives a null pointer and so id 0.
int32_t rawId(lua_State* L) {
  int32_t iId = 0;
  if (lua_touserdata(L, 1)) std::memcpy(&iId, lua_touserdata(L, 1), sizeof(iId));
  return iId;
}
} // namespace

// Uses the same finder as checkShape, so a pending shape counts as existing, and true means that
// checkShape would find the shape at that moment.
bool shapeExists(lua_State* L) { return findShape(rawId(L)) != nullptr; }
bool bodyExists(lua_State* L) { return findBody(rawId(L)) != nullptr; }
bool interactableExists(lua_State* L) { return findInteractable(rawId(L)) != nullptr; }
bool jointExists(lua_State* L) { return findJoint(rawId(L)) != nullptr; }
bool characterExists(lua_State* L) { return findCharacter(rawId(L)) != nullptr; }
bool playerExists(lua_State* L) { return findPlayer(rawId(L)) != nullptr; }
bool unitExists(lua_State* L) { return findUnit(rawId(L)) != nullptr; }
bool liftExists(lua_State* L) { return findLift(rawId(L)) != nullptr; }
bool containerExists(lua_State* L) {
  const int32_t iId = rawId(L);
  // Id 0 is answered before the manager is looked at, so it is true even when there is no
  // container manager. Any other id needs the manager and a container in it.
  return iId == 0 || (g_rigworkContainerManager2 && g_rigworkContainerManager2->getContainer(iId) != nullptr);
}
bool worldExists(lua_State* L) { return findWorld(uint16_t(rawId(L))) != nullptr; }

} // namespace ScriptApi
