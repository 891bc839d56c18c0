/*
 * Implements the Lua methods and members of the Interactable handle and the bv.interactable
 * namespace. Most functions follow one path: check the side or argument count, resolve argument 1
 * to a part held by shared_ptr, require the scripted kind or the seat, steering or gyro component,
 * then read or change the part. One binding table feeds both the method list and the namespace,
 * and the member table reuses the same functions. Seat, gyro and joint requests are only stored on
 * the part's components here, not carried out.
 */
#include "scriptapi/ScriptApiParts.h"
#include "scriptapi/ScriptApiInteractableLinks.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "creation/CreationManager.h"
#include "interactable/GyroComponent.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "renderer/CreationRendering.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiBindingList.h"
#include "scriptapi/ScriptApiHandles.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// The part of argument 1 as every Interactable binding resolves it: a part made this tick is found
// among the request manager's new ones.
std::shared_ptr<ControllerBase> checkInteractable(lua_State* L) { return ScriptApi::checkInteractable(L, 1); }

// A number a script hands to a part or a joint: finite as a 32-bit float, or the finite-number
// argument error (no NaN reaches a joint).
float checkFinite(lua_State* L, int iIndex) { return ScriptApi::checkFiniteFloat(L, iIndex); }

// Interactable:setGyroDirection(Vec3), client: where the part's gyro should point; the part sends
// it to the host once it moved enough.
int interactableSetGyroDirection(lua_State* L) {
  // The side is checked before the part is resolved, so a call from the wrong side fails the same
  // way whatever its arguments are.
  ScriptApi::checkClientSandbox(L);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const float* pDirection = static_cast<const float*>(luaL_checkudata(L, 2, "Vec3"));
  GyroComponent* pGyro = p->getGyroComponent();
  if (!pGyro) return luaL_error(L, "Function can only be called on an interactable with gyro component");
  // No NaN or infinity is sent to the host or reaches the joint.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(pDirection[i])) return luaL_error(L, "Argument %d must be a finite Vec3", 2);
  // The vector is stored as given, without normalising; a later call before the target is used
  // replaces it.
  pGyro->m_vClientTarget = btVector3(pDirection[0], pDirection[1], pDirection[2]);
  return 0;
}

// A scripted part, or the script error quoted.
ScriptController& requireScripted(lua_State* L, const std::shared_ptr<ControllerBase>& p,
                                  const char* szError) {
  // The controller type is compared first, and the cast then has to succeed too. The reference
  // returned points into the part, so the caller must keep its shared_ptr for as long as it uses
  // the reference.
  auto* pScripted =
      p->getControllerType() == ControllerType_Script ? dynamic_cast<ScriptController*>(p.get()) : nullptr;
  if (!pScripted) luaL_error(L, "%s", szError);
  return *pScripted;
}

// Interactable:getPoseWeight(index) (client): the part's pose weight, the index from 0 and
// compared unsigned with the part's count.
int interactableGetPoseWeight(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // lua_isnumber also accepts a string that reads as a number, so "2" works as an index; anything
  // else gets the type error.
  if (!lua_isnumber(L, 2)) ScriptApi::checkType(L, 2, LUA_TNUMBER, "integer");
  const lua_Integer iIndex = lua_tointeger(L, 2);
  const uint32_t uCount = p->getPoseWeightCount();
  // The index is still wide here, so a huge value is refused and not cut down to a valid one. With
  // a count of 3, indexes 0 to 2 pass; with a count of 0 none does. The clamp below only makes the
  // number fit the message's %d.
  if (iIndex < 0 || iIndex >= lua_Integer(uCount))
    return luaL_error(L, "Pose weight index out of range! (index %d, range %d)",
                      int(std::clamp<lua_Integer>(iIndex, INT32_MIN, INT32_MAX)), int(uCount));
  lua_pushnumber(L, p->getPoseWeight(uint32_t(iIndex)));
  return 1;
}

// Interactable:getGlowMultiplier() (client)
int interactableGetGlowMultiplier(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  // Works for a part of another kind too, unlike the setter, which requires a scripted one.
  lua_pushnumber(L, checkInteractable(L)->getGlowMultiplier());
  return 1;
}

// Interactable:getUvFrameIndex() (client)
int interactableGetUvFrameIndex(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, lua_Integer(checkInteractable(L)->getUvFrameIndex()));
  return 1;
}

// Interactable:setPoseWeight(index, weight), client: index from 0, weight clamped to [0, 1]
int interactableSetPoseWeight(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 3);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // The kind is tested before the index and weight are read, so on a part that is not scripted the
  // script sees this error first, whatever the other arguments are.
  ScriptController& part =
      requireScripted(L, p, "Only allowed to set pose weights on scripted interactables");
  const lua_Integer iIndex = luaL_checkinteger(L, 2);
  const float fWeight = checkFinite(L, 3);
  // The count is read from the part on each call, so the range follows the part itself and no
  // fixed limit.
  const uint32_t uCount = part.getPoseWeightCount();
  if (iIndex < 0 || iIndex >= lua_Integer(uCount))
    return luaL_error(L, "Pose weight index out of range! index %d, count %d",
                      int(std::clamp<lua_Integer>(iIndex, INT32_MIN, INT32_MAX)), int(uCount));
  part.setPoseWeight(uint32_t(iIndex), fWeight);
  return 0;
}

// Interactable:setGlowMultiplier(value), client: the look stays on this machine
int interactableSetGlowMultiplier(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // The value only has to be finite here; it may be negative or above 1 when it is passed to the
  // part.
  const float fGlow = checkFinite(L, 2);
  ScriptController& part =
      requireScripted(L, p, "Only allowed to set glow multiplier on scripted interactables");
  part.setGlowMultiplier(fGlow);
  return 0;
}

// Interactable:setUvFrameIndex(index), client: the low 16 bits of the index (65535 shows no frame)
int interactableSetUvFrameIndex(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  ScriptController& part =
      requireScripted(L, p, "Only allowed to set uv frame index on scripted interactables");
  const lua_Integer iIndex = luaL_checkinteger(L, 2);
  // The mask wraps instead of raising an error: 65537 becomes 1, and -1 becomes 65535, which hides
  // the frame.
  part.setUvFrameIndex(uint16_t(uint64_t(iIndex) & 0xFFFF));
  return 0;
}

// Interactable:setPublicData(table): other scripts read the table through getPublicData
int interactableSetPublicData(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  ScriptController& part = requireScripted(L, p, "Interactable is not script type");
  // Nil is refused as well, so a script that wants to empty its public data passes an empty table.
  luaL_checktype(L, 2, LUA_TTABLE);
  return ScriptApi::storeTableRef(L, 2, part.m_iPublicDataScriptRef, "iPublicDataScriptRef > 0");
}

// Interactable:getPublicData() -> table or nil
int interactableGetPublicData(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  ScriptController& part = requireScripted(L, p, "Interactable is not script type");
  // Uses the same reference field that setPublicData fills, and is bound to the same side, so a
  // client script gets an error and not nil.
  return ScriptApi::pushTableRef(L, part.m_iPublicDataScriptRef);
}

// Interactable:setParams(value): what a new instance of the part finds as self.params
int interactableSetParams(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  ScriptController& part = requireScripted(L, p, "Interactable is not script type");
  // An explicit nil is accepted as a value; only a missing argument is an error.
  luaL_checkany(L, 2);
  // Without the reset the new value would be written behind the previous one, and a reader
  // starting at the front would still find the old parameters.
  part.m_paramsStream.Reset();
  LuaObjectSerializer::Serialize(L, part.m_paramsStream, 2);
  return 0;
}

// Interactable:setSubMeshVisible(name, visible), client
int interactableSetSubMeshVisible(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  ScriptController& part = requireScripted(L, p, "Only usable on scripted interactables");
  size_t uLength = 0;
  // The length travels with the pointer, so a name that contains a zero byte is compared whole and
  // not cut short.
  const char* szName = luaL_checklstring(L, 2, &uLength);
  // A real boolean is required. lua_toboolean alone would read a forgotten argument as false and
  // hide the sub-mesh.
  luaL_checktype(L, 3, LUA_TBOOLEAN);
  part.setSubMeshVisible(std::string_view(szName, uLength), lua_toboolean(L, 3) != 0);
  return 0;
}

// Interactable:getMaxChildCount() -> integer
int interactableGetMaxChildCount(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  lua_pushinteger(
      L, lua_Integer(requireScripted(L, p, "Only usable on scripted interactables").getMaxChildCount()));
  return 1;
}

// ---- animations ----

// Interactable:hasAnim(name) -> boolean
int interactableHasAnim(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // Called for its error only; the reference it returns is not needed, because the animation calls
  // go through the base class.
  requireScripted(L, p, "Only allowed on scripted interactables");
  lua_pushboolean(L, p->hasAnimation(luaL_checkstring(L, 2)));
  return 1;
}

// Interactable:setAnimProgress(name, progress): progress within [0, 1]
int interactableSetAnimProgress(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  requireScripted(L, p, "Only allowed to set animation progress on scripted interactables");
  const char* szName = luaL_checkstring(L, 2);
  // checkFinite keeps NaN and infinity out; the range is not limited on this line, so the value
  // goes to the part as given.
  p->setAnimationProgress(szName, checkFinite(L, 3));
  return 0;
}

// Interactable:setAnimEnabled(name, enabled)
int interactableSetAnimEnabled(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  requireScripted(L, p, "Only allowed to enable animations on scripted interactables");
  const char* szName = luaL_checkstring(L, 2);
  // A missing or nil argument is an error here and does not count as false.
  luaL_checktype(L, 3, LUA_TBOOLEAN);
  p->setAnimationEnabled(szName, lua_toboolean(L, 3) != 0);
  return 0;
}

// The creation rendering and render id of a part's drawn instance in its body's world; null (and
// kNone) for a part without body or instance, or whose id names no group kind.
CreationRendering::WorldInstance* findPartRendering(const ControllerBase& part, uint32_t& uRenderId) {
  // Set first, so each early return below leaves the id at kNone. The callers test the returned
  // pointer and use the id only when it is not null.
  uRenderId = CreationRendering::kNone;
  std::shared_ptr<RigidBody> pBody = part.getBody();
  if (!pBody || !g_rigworkCreationManager) return nullptr;
  // The creation manager's state for the part's id holds the render id, not the part itself; a
  // part without a drawn instance has no state or kNone there.
  const CreationManager::ControllerState* pState =
      g_rigworkCreationManager->findControllerState(part.getId());
  if (!pState || pState->uRenderId == CreationRendering::kNone) return nullptr;
  if (CreationRendering::kindOf(pState->uRenderId) == CreationRendering::GroupKind::Unimplemented) {
    RW_ASSERT_TEXT("!\"Unimplemented ShapeGroupType\"");
    return nullptr;
  }
  uRenderId = pState->uRenderId;
  // The world comes from the body, so the instance is looked up in the world where the part is
  // now. The pointer is borrowed: the callers use it within the same call and do not store it.
  return g_rigworkCreationManager->getWorldRendering(pBody->getWorldId());
}

// Interactable:getAnimDuration(name) -> number: the animation's length (1 without tracks)
int interactableGetAnimDuration(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const char* szName = luaL_checkstring(L, 2);
  // The name is read before the kind is tested, so a wrong name type is reported first even on a
  // part that is not scripted.
  requireScripted(L, p, "Only allowed on scripted interactables");
  uint32_t uRenderId = CreationRendering::kNone;
  CreationRendering::WorldInstance* pRendering = findPartRendering(*p, uRenderId);
  // A part that is not drawn and a name that is not known both end as a null pointer, so the
  // script gets the same error for either.
  const SkeletonAnimation* pState = pRendering ? pRendering->getAnimation(uRenderId, szName) : nullptr;
  if (!pState) return luaL_error(L, "Could not find animation with name: '%s'", szName);
  lua_pushnumber(L, lua_Number(pState->getDuration()));
  return 1;
}

// The bone's place in the part's model (metres: skeleton units are quarter metres) as last posed.
bool findBonePosition(const ControllerBase& part, const char* szName, Vec3& out) {
  uint32_t uRenderId = CreationRendering::kNone;
  CreationRendering::WorldInstance* pRendering = findPartRendering(part, uRenderId);
  const Skeleton* pSkeleton = pRendering ? pRendering->getSkeleton(uRenderId) : nullptr;
  const uint32_t uHash = SkeletonResource::hashName(szName);
  // out is written only on success; on false the caller's vector must not be used. The hash is
  // looked up first, so the transform is read only for a bone that exists.
  if (!pSkeleton || !pSkeleton->hasBone(uHash)) return false;
  // Column 3 of the matrix is its translation. A bone at (4, 0, 8) skeleton units comes out at (1,
  // 0, 2) metres.
  out = Vec3(pSkeleton->getBoneAnimatedTransform(uHash)[3]) * 0.25f;
  return true;
}

// Interactable:getLocalBonePosition(name) -> Vec3 in the part's frame
int interactableGetLocalBonePosition(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const char* szName = luaL_checkstring(L, 2);
  requireScripted(L, p, "Only allowed on scripted interactables");
  Vec3 position;
  // The position is relative to the part and does not change when the part moves through the
  // world; only the pose changes it.
  if (!findBonePosition(*p, szName, position))
    return luaL_error(L, "Failed to find bone with name: '%s'", szName);
  ScriptApi::pushVec3(L, position);
  return 1;
}

// Interactable:getWorldBonePosition(name) -> Vec3 in the world, through the part's frame at the tick
int interactableGetWorldBonePosition(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const char* szName = luaL_checkstring(L, 2);
  requireScripted(L, p, "Only allowed on scripted interactables");
  Vec3 position;
  btTransform part;
  // The frame is asked for only once the bone is found. A part without a frame is reported with
  // the bone's message too.
  if (!findBonePosition(*p, szName, position) || !partTickTransform(*p, part))
    return luaL_error(L, "Failed to find bone with name: '%s'", szName);
  // Multiplying a point by the transform applies rotation and origin together. With no rotation
  // and an origin of (10, 0, 0), a bone at (1, 0, 2) ends at (11, 0, 2).
  const btVector3 world = part * btVector3(position.x, position.y, position.z);
  ScriptApi::pushVec3(L, Vec3(world.x(), world.y(), world.z()));
  return 1;
}

// ---- containers ----

// A part's container index, 0 to 15 (absent or nil gives iDefault).
uint8_t checkContainerIndex(lua_State* L, int iIndex, lua_Integer iDefault) {
  // The default passes through the same range test as a given value. A caller that hands in -1
  // therefore makes the argument required, and one that hands in 0 makes it optional.
  lua_Integer i = iDefault;
  if (!lua_isnoneornil(L, iIndex)) i = ScriptApi::checkInteger(L, iIndex);
  // Masking changes each number outside 0 to 15: 16 becomes 0 and -1 becomes 15, so neither equals
  // itself any more, while 7 stays 7.
  if (i != (i & 15)) luaL_error(L, "Index is out of range [0-15]");
  return uint8_t(i);
}

// Interactable:addContainer(index, size, stackSize = 65535), host -> Container, or nil when none was
// made (also when the index has one already: the part keeps the container it has)
int interactableAddContainer(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 3, 4);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // The index, size and stack size are all checked before the part's kind, and nothing is created
  // until each of them has passed.
  const uint8_t uIndex = checkContainerIndex(L, 2, -1);
  const lua_Integer iSize = ScriptApi::checkInteger(L, 3);
  const lua_Integer iStackSize = lua_isnoneornil(L, 4) ? 65535 : ScriptApi::checkInteger(L, 4);
  if (iSize < 1 || iSize > ChestController::kMaxSlots)
    return luaL_error(L, "Size is out of range [1-%d]", int(ChestController::kMaxSlots));
  if (iStackSize < 1) return luaL_error(L, "Stack size must be above 0");
  auto& part = requireScripted(L, p, "Only allowed to add containers to scripted interactables");
  // A negative id means that the index is free. Testing this first keeps a second call from
  // replacing a container that may already hold items.
  if (part.getContainer(uIndex) >= 0) {
    RW_LOG_ERROR("Interactable ", part.getId(), " already has a container at index ", int(uIndex));
    lua_pushnil(L);
    return 1;
  }
  // A stack size above 65535 is lowered and not refused: 100000 becomes 65535. Without the minimum
  // the 16-bit cast would turn it into 34464.
  const int32_t iId =
      part.createContainer(uIndex, uint16_t(iSize), uint16_t(std::min<lua_Integer>(iStackSize, 65535)));
  // Creation can fail after the arguments have passed, so scripts should test the result for nil
  // before they use it.
  if (iId < 0)
    lua_pushnil(L);
  else
    ScriptApi::pushIdUserdata(L, "Container", iId);
  return 1;
}

// Interactable:removeContainer(index), host: the index leaves a scripted part; other kinds keep
// what they have
int interactableRemoveContainer(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // The index is checked for each kind of part, so a number out of range is an error even where
  // the call would then do nothing.
  const uint8_t uIndex = checkContainerIndex(L, 2, -1);
  if (p->getControllerType() == ControllerType_Script)
    if (auto* pScripted = dynamic_cast<ScriptController*>(p.get())) pScripted->removeContainer(uIndex);
  return 0;
}

// Interactable:getContainer(index = 0) -> Container or nil: a scripted part's at the index, a
// chest's own, none for other kinds
int interactableGetContainer(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 1, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // With a default of 0, a part that has a single container can be asked without naming an index.
  const uint8_t uIndex = checkContainerIndex(L, 2, 0);
  // Stays -1 for a kind that neither branch handles, which becomes nil below, as does an index
  // without a container.
  int32_t iId = -1;
  if (p->getControllerType() == ControllerType_Script) {
    if (auto* pScripted = dynamic_cast<ScriptController*>(p.get())) iId = pScripted->getContainer(uIndex);
  } else if (p->getControllerType() == ControllerType_Chest) {
    // A chest has one container and the index is not used: getContainer(5) returns the same one as
    // getContainer().
    iId = p->getContainerId();
  }
  if (iId < 0)
    lua_pushnil(L);
  else
    ScriptApi::pushIdUserdata(L, "Container", iId);
  return 1;
}

// ---- seat ----

// The seat and steering methods count their arguments exactly (the gyro's does not), after the
// side check and before anything is resolved.
SeatComponent&
requireSeat(lua_State* L, const std::shared_ptr<ControllerBase>& p,
            const char* szMessage = "Function can only be called on an interactable with seat component") {
  SeatComponent* pSeat = p->getSeatComponent();
  // luaL_error does not return, so the dereference below is reached with a real component. The
  // reference lives in the part, which the caller keeps alive through p.
  if (!pSeat) luaL_error(L, "%s", szMessage);
  return *pSeat;
}

int interactableHasSeat(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  // Answers false for a part without a seat where the functions that use requireSeat raise an
  // error, so scripts can ask this first.
  lua_pushboolean(L, checkInteractable(L)->getSeatComponent() != nullptr);
  return 1;
}

// Interactable:getSeatCharacter() -> Character or nil (also for a part without a seat)
int interactableGetSeatCharacter(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const SeatComponent* pSeat = p->getSeatComponent();
  // The seat's user is tested, not just the seat, so an empty seat gives nil and not a handle to
  // nobody.
  if (pSeat && pSeat->getUser())
    ScriptApi::pushCharacter(L, pSeat->getUserId());
  else
    lua_pushnil(L);
  return 1;
}

// Interactable:setSeatCharacter(character): asks the host to seat the character (or to let it get
// up); the host decides who may. Only a character that exists can be asked for.
int interactableSetSeatCharacter(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // The character is resolved before the seat is looked for, so a stale character is reported
  // first even on a part without a seat.
  const int32_t iCharacter = ScriptApi::checkCharacter(L, 2)->getId();
  SeatComponent& seat =
      requireSeat(L, p, "Function can only be called on an interactable with a seat component");
  // Only the request is noted, so getSeatCharacter does not change through this line. A second
  // call before the request is taken overwrites the first.
  seat.m_iPendingUserId = iCharacter;
  return 0;
}

// Interactable:getSeatInteractables() -> { Interactable } in link order
int interactableGetSeatInteractables(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const SeatComponent& seat = requireSeat(L, p);
  lua_newtable(L);
  // Lua lists start at 1, but pressSeatInteractable counts from 0: the entry at list[3] is pressed
  // with index 2.
  int i = 1;
  for (const std::shared_ptr<ControllerBase>& pChild : seat.getChildren()) {
    ScriptApi::pushInteractable(L, int32_t(pChild->getId()));
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

// Interactable:pressSeatInteractable(index) / releaseSeatInteractable(index): index from 0; the
// seat child is used by the seated character. An index past the list (or below 0) does nothing.
int useSeatChild(lua_State* L, bool bPress) {
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const lua_Integer iIndex = luaL_checkinteger(L, 2);
  const SeatComponent& seat = requireSeat(L, p);
  // The negative case has to be caught before the cast to size_t, which would turn -1 into a huge
  // index.
  if (iIndex < 0 || iIndex >= lua_Integer(seat.getChildren().size())) return 0;
  // The child may drop links while it reacts: hold it.
  std::shared_ptr<ControllerBase> pChild = seat.getChildren()[size_t(iIndex)];
  std::shared_ptr<Character> pUser = seat.getUser();
  if (bPress)
    pChild->onInteract(pUser);
  else
    pChild->onInteractRelease(pUser);
  return 0;
}
// Press and release are separate calls to the child, so a script that presses should also release;
// nothing here does it on its own.
int interactablePressSeatInteractable(lua_State* L) { return useSeatChild(L, true); }
int interactableReleaseSeatInteractable(lua_State* L) { return useSeatChild(L, false); }

// ---- steering ----

SteeringComponent& requireSteering(lua_State* L, const std::shared_ptr<ControllerBase>& p) {
  // Works like requireSeat: the reference is valid while the caller holds the part, and a null
  // component ends in the error.
  SteeringComponent* pSteering = p->getSteeringComponent();
  if (!pSteering) luaL_error(L, "Function can only be called on an interactable with steering component");
  return *pSteering;
}

int interactableHasSteering(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  // Lets a script ask without risking the error that the other steering functions raise on a part
  // without the component.
  lua_pushboolean(L, checkInteractable(L)->getSteeringComponent() != nullptr);
  return 1;
}

// Interactable:setSteeringFlag(flags) / unsetSteeringFlag(flags): the low byte of the value. The
// keys are 1 left, 2 right, 4 forward, 8 backward; the higher four bits are kept but never sent,
// since the settings message carries its own marks there.
int steeringFlags(lua_State* L, bool bSet) {
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // Higher bits are dropped without an error: 257 acts as 1, and -1 acts as 255, which touches all
  // eight flags.
  const uint8_t uFlags = uint8_t(luaL_checkinteger(L, 2) & 0xFF);
  SteeringComponent& steering = requireSteering(L, p);
  // Only the named flags change. With 5 held (left and forward), setting 2 gives 7, while
  // unsetting 1 gives 4. The operators work on int, hence the casts back to one byte.
  steering.m_uInputFlags =
      bSet ? uint8_t(steering.m_uInputFlags | uFlags) : uint8_t(steering.m_uInputFlags & ~uFlags);
  return 0;
}
// Flags stay set until they are unset, so a script that steers for a while has to call
// unsetSteeringFlag when it is done.
int interactableSetSteeringFlag(lua_State* L) { return steeringFlags(L, true); }
int interactableUnsetSteeringFlag(lua_State* L) { return steeringFlags(L, false); }

int interactableGetSteeringPower(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  // p is a named local because requireSteering returns a reference into the part, which must stay
  // alive while the field is read.
  lua_pushnumber(L, requireSteering(L, p).m_fDrivePower);
  return 1;
}

int interactableGetSteeringAngle(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  lua_pushnumber(L, requireSteering(L, p).m_fSteerInput);
  return 1;
}

// The applied settings of a steered joint (argument 2), or null when the part does not steer it.
const SteeringJointSettings* appliedJointSettings(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const int32_t iJoint = ScriptApi::checkHandle(L, 2, "Joint");
  const SteeringComponent& steering = requireSteering(L, p);
  // find is used and not operator[], which would add an entry for a joint that the part does not
  // steer.
  auto it = steering.m_mapJoints.find(uint32_t(iJoint));
  // The result points into the part's own map while p is released on return, so callers read it at
  // once and keep nothing. It is the applied set that is returned: a value a setter has just
  // requested need not show up here yet.
  return it == steering.m_mapJoints.end() ? nullptr : &it->second.applied;
}

// One body serves the four float settings; the field is a template argument, so each row of the
// binding table gets its own plain Lua function. Nil means that the joint is not steered here,
// which a script can tell from a setting of 0.
template <float SteeringJointSettings::*pField> int interactableGetSteeringJointValue(lua_State* L) {
  const SteeringJointSettings* pSettings = appliedJointSettings(L);
  if (pSettings)
    lua_pushnumber(L, pSettings->*pField);
  else
    lua_pushnil(L);
  return 1;
}

// Separate from the template above because the field is a bool. False means steered but not
// unlocked, nil means not steered by this part.
int interactableGetSteeringJointUnlocked(lua_State* L) {
  const SteeringJointSettings* pSettings = appliedJointSettings(L);
  if (pSettings)
    lua_pushboolean(L, pSettings->bUnlocked);
  else
    lua_pushnil(L);
  return 1;
}

// Interactable:getSteeringJointSettings(joint) -> leftAngleSpeed, rightAngleSpeed, leftAngleLimit,
// rightAngleLimit, unlocked; five nils when the part does not steer the joint.
int interactableGetSteeringJointSettings(lua_State* L) {
  const SteeringJointSettings* pSettings = appliedJointSettings(L);
  if (!pSettings) {
    // Five values are pushed in both cases, so a script can always assign five names and test the
    // first for nil.
    for (int i = 0; i < 5; ++i)
      lua_pushnil(L);
    return 5;
  }
  lua_pushnumber(L, pSettings->fLeftAngleSpeed);
  lua_pushnumber(L, pSettings->fRightAngleSpeed);
  lua_pushnumber(L, pSettings->fLeftAngleLimit);
  lua_pushnumber(L, pSettings->fRightAngleLimit);
  lua_pushboolean(L, pSettings->bUnlocked);
  return 5;
}

// The setters are client requests: the values wait as the part's pending joint settings, which the
// host bounds when it takes them. A joint the part does not steer takes nothing, quietly.
using SteeringSetter = bool (SteeringComponent::*)(uint32_t, float);
// One body for the four float setters, chosen by member pointer. The number is checked before the
// component is looked up, and the bool that the setter returns is dropped, so the script is not
// told whether the joint took the value.
template <SteeringSetter pSetter> int interactableSetSteeringJointValue(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 3);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const int32_t iJoint = ScriptApi::checkHandle(L, 2, "Joint");
  const float fValue = checkFinite(L, 3);
  SteeringComponent& steering = requireSteering(L, p);
  (steering.*pSetter)(uint32_t(iJoint), fValue);
  return 0;
}

int interactableSetSteeringJointUnlocked(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 3);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const int32_t iJoint = ScriptApi::checkHandle(L, 2, "Joint");
  // The count above demands three arguments, so the value cannot be left out, but an explicit nil
  // is read as false.
  const bool bUnlocked = ScriptApi::optBoolean(L, 3, false);
  SteeringComponent& steering = requireSteering(L, p);
  steering.setJointUnlocked(uint32_t(iJoint), bUnlocked);
  return 0;
}

// Interactable:setSteeringJointSettings(joint, leftAngleSpeed, rightAngleSpeed, leftAngleLimit,
// rightAngleLimit, unlocked): the five single setters in that order. Every value is checked before
// any is taken.
int interactableSetSteeringJointSettings(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 7);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const uint32_t uJoint = uint32_t(ScriptApi::checkHandle(L, 2, "Joint"));
  // The order must match the script's arguments 3 to 6, because the loops below pair setter and
  // value by index alone; swapping two entries would silently swap two settings.
  const SteeringSetter arrSetters[] = {
      &SteeringComponent::setJointLeftAngleSpeed, &SteeringComponent::setJointRightAngleSpeed,
      &SteeringComponent::setJointLeftAngleLimit, &SteeringComponent::setJointRightAngleLimit};
  float arrValues[4] = {};
  // i = 0 reads argument 3 and i = 3 reads argument 6; argument 7 is the unlocked flag. Reading
  // all of them before the first setter runs means that a bad fourth number leaves the joint with
  // none of the new values.
  for (int i = 0; i < 4; ++i)
    arrValues[i] = checkFinite(L, 3 + i);
  const bool bUnlocked = ScriptApi::optBoolean(L, 7, false);
  // Looked up after the values but before any setter, so a part without steering raises the error
  // with nothing changed.
  SteeringComponent& steering = requireSteering(L, p);
  for (int i = 0; i < 4; ++i)
    (steering.*arrSetters[i])(uJoint, arrValues[i]);
  steering.setJointUnlocked(uJoint, bUnlocked);
  return 0;
}

// The script names of the controller kinds, in the order scripts list them (the point light before
// the spot light).
struct KindName {
  // Kind numbers are stored explicitly, so the table's order is free of the enum's order.
  int32_t iKind;
  const char* szName;
};
// Serves two readers: controllerScriptName searches it by kind, and pushKindNames lists it by
// position. A row inserted in the middle shifts the script-side indexes of the rows after it, so
// the position is not the kind's number.
constexpr KindName kKindNames[] = {
    {ControllerType_ElectricEngine, "electricEngine"},
    {ControllerType_GasEngine, "gasEngine"},
    {ControllerType_Steering, "steering"},
    {ControllerType_Seat, "seat"},
    {ControllerType_Sequence, "controller"},
    {ControllerType_Button, "button"},
    {ControllerType_Lever, "lever"},
    {ControllerType_Sensor, "sensor"},
    {ControllerType_Thruster, "thruster"},
    {ControllerType_Radio, "radio"},
    {ControllerType_Horn, "horn"},
    {ControllerType_Tone, "tone"},
    {ControllerType_Logic, "logic"},
    {ControllerType_Timer, "timer"},
    {ControllerType_ParticlePreview, "particlePreview"},
    {ControllerType_Spring, "spring"},
    {ControllerType_PointLight, "pointLight"},
    {ControllerType_SpotLight, "spotLight"},
    {ControllerType_Chest, "chest"},
    {ControllerType_ItemStack, "itemStack"},
    {ControllerType_Script, "scripted"},
    {ControllerType_Piston, "piston"},
    {ControllerType_SimpleInteractive, "simpleInteractive"},
    {ControllerType_Camera, "camera"},
    {ControllerType_Reserved25, "waypoint"},
    {ControllerType_SurvivalThruster, "survivalThruster"},
    {ControllerType_SurvivalPiston, "survivalPiston"},
    {ControllerType_SurvivalSpring, "survivalSpring"},
    {ControllerType_SurvivalSequence, "survivalSequence"},
    {ControllerType_SurvivalSensor, "survivalSensor"},
};

// Interactable:getType() (also bv.interactable.getType) -> the kind's script name
int interactableGetType(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  // The name comes from a fixed table, so this works for each kind of part and needs no scripted
  // one.
  lua_pushstring(L, ScriptApi::controllerScriptName(int32_t(checkInteractable(L)->getControllerType())));
  return 1;
}

// Builds a plain list: "electricEngine" is at index 1 and "steering" at 3. The table stays on top
// of the stack for the caller.
void pushKindNames(lua_State* L) {
  lua_createtable(L, int(std::size(kKindNames)), 0);
  for (size_t i = 0; i < std::size(kKindNames); ++i) {
    lua_pushstring(L, kKindNames[i].szName);
    lua_rawseti(L, -2, int(i + 1));
  }
}

// The value is a double, so 4294967295 is held exactly; a signed 32-bit integer could not hold it.
struct NamedValue {
  const char* szName;
  double dValue;
};

// Taking the array by reference lets the compiler supply N, so no end marker is needed and the
// table gets its size up front. lua_setfield pops each number, which leaves just the table on the
// stack.
template <size_t N> void pushNamedValues(lua_State* L, const NamedValue (&arrValues)[N]) {
  lua_createtable(L, 0, int(N));
  for (const NamedValue& value : arrValues) {
    lua_pushnumber(L, value.dValue);
    lua_setfield(L, -2, value.szName);
  }
}

// Each named type between none and all is a single bit, so types can be added together: logic and
// power make 3. The value of all has the full 32 bits set, including those that have no name here.
void pushConnectionTypes(lua_State* L) {
  static const NamedValue arrValues[] = {{"none", 0},       {"logic", 1},         {"power", 2},
                                         {"bearing", 4},    {"seated", 8},        {"piston", 16},
                                         {"gasoline", 256}, {"electricity", 512}, {"water", 1024},
                                         {"ammo", 2048},    {"all", 4294967295.0}};
  pushNamedValues(L, arrValues);
}

// These are consecutive numbers, not bits, and cannot be combined. They also differ from the
// steering flags: forward is 3 here but 4 there.
void pushActions(lua_State* L) {
  static const NamedValue arrValues[] = {
      {"none", 0},    {"left", 1},    {"right", 2},   {"forward", 3}, {"backward", 4}, {"item0", 5},
      {"item1", 6},   {"item2", 7},   {"item3", 8},   {"item4", 9},   {"item5", 10},   {"item6", 11},
      {"item7", 12},  {"item8", 13},  {"item9", 14},  {"use", 15},    {"jump", 16},    {"exit", 17},
      {"attack", 18}, {"create", 19}, {"zoomIn", 20}, {"zoomOut", 21}};
  pushNamedValues(L, arrValues);
}

// The values that setSteeringFlag and unsetSteeringFlag take; left and forward together are 1 + 4
// = 5.
void pushSteeringFlags(lua_State* L) {
  static const NamedValue arrValues[] = {{"left", 1}, {"right", 2}, {"forward", 4}, {"backward", 8}};
  pushNamedValues(L, arrValues);
}

namespace F = ScriptApi::InteractableFunctions;

// The methods in the kind's order: identity, state and links, appearance, containers and
// parameters, seats, steering, gyro. The namespace holds the same functions but the output test,
// the joint link, the sub-meshes and the seat, steering and gyro functions.
using P = ScriptApi::BindingPlace;
// The single place where a function gets its script name. bindingsIn picks rows by their place, so
// a row marked Both appears as a method and in the namespace and one marked Method only on the
// handle. The template rows must name the field or setter that fits the script name, since the
// compiler cannot notice a left and right mix-up.
const ScriptApi::KindBinding s_arrBindings[] = {
    {"getId", F::getId, P::Both},
    {"getType", interactableGetType, P::Both},
    {"getColorNormal", F::getColorNormal, P::Both},
    {"getColorHighlight", F::getColorHighlight, P::Both},
    {"getMaxParentCount", F::getMaxParentCount, P::Both},
    {"getMaxChildCount", interactableGetMaxChildCount, P::Both},
    {"isActive", F::isActive, P::Both},
    {"setActive", F::setActive, P::Both},
    {"getPower", F::getPower, P::Both},
    {"setPower", F::setPower, P::Both},
    {"getPublicData", interactableGetPublicData, P::Both},
    {"setPublicData", interactableSetPublicData, P::Both},
    {"hasOutputType", F::hasOutputType, P::Method},
    {"getShape", F::getShape, P::Both},
    {"getConnectionInputType", F::getConnectionInputType, P::Both},
    {"getConnectionOutputType", F::getConnectionOutputType, P::Both},
    {"getBody", F::getBody, P::Both},
    {"getSingleParent", F::getSingleParent, P::Both},
    {"getParents", F::getParents, P::Both},
    {"getChildren", F::getChildren, P::Both},
    {"getJoints", F::getJoints, P::Both},
    {"getBearings", F::getBearings, P::Both},
    {"getPistons", F::getPistons, P::Both},
    {"getPoseWeight", interactableGetPoseWeight, P::Both},
    {"setPoseWeight", interactableSetPoseWeight, P::Both},
    {"getGlowMultiplier", interactableGetGlowMultiplier, P::Both},
    {"setGlowMultiplier", interactableSetGlowMultiplier, P::Both},
    {"getUvFrameIndex", interactableGetUvFrameIndex, P::Both},
    {"setUvFrameIndex", interactableSetUvFrameIndex, P::Both},
    {"hasAnim", interactableHasAnim, P::Both},
    {"setAnimProgress", interactableSetAnimProgress, P::Both},
    {"setAnimEnabled", interactableSetAnimEnabled, P::Both},
    {"getAnimDuration", interactableGetAnimDuration, P::Both},
    {"getLocalBonePosition", interactableGetLocalBonePosition, P::Both},
    {"getWorldBonePosition", interactableGetWorldBonePosition, P::Both},
    {"getContainer", interactableGetContainer, P::Both},
    {"connect", F::connect, P::Both},
    {"disconnect", F::disconnect, P::Both},
    {"connectToJoint", F::connectToJoint, P::Method},
    {"addContainer", interactableAddContainer, P::Both},
    {"removeContainer", interactableRemoveContainer, P::Both},
    {"setParams", interactableSetParams, P::Both},
    {"hasSeat", interactableHasSeat, P::Method},
    {"getSeatCharacter", interactableGetSeatCharacter, P::Method},
    {"setSeatCharacter", interactableSetSeatCharacter, P::Method},
    {"getSeatInteractables", interactableGetSeatInteractables, P::Method},
    {"pressSeatInteractable", interactablePressSeatInteractable, P::Method},
    {"releaseSeatInteractable", interactableReleaseSeatInteractable, P::Method},
    {"hasSteering", interactableHasSteering, P::Method},
    {"setSteeringFlag", interactableSetSteeringFlag, P::Method},
    {"unsetSteeringFlag", interactableUnsetSteeringFlag, P::Method},
    {"getSteeringPower", interactableGetSteeringPower, P::Method},
    {"getSteeringAngle", interactableGetSteeringAngle, P::Method},
    {"getSteeringJointLeftAngleSpeed",
     interactableGetSteeringJointValue<&SteeringJointSettings::fLeftAngleSpeed>, P::Method},
    {"getSteeringJointRightAngleSpeed",
     interactableGetSteeringJointValue<&SteeringJointSettings::fRightAngleSpeed>, P::Method},
    {"getSteeringJointLeftAngleLimit",
     interactableGetSteeringJointValue<&SteeringJointSettings::fLeftAngleLimit>, P::Method},
    {"getSteeringJointRightAngleLimit",
     interactableGetSteeringJointValue<&SteeringJointSettings::fRightAngleLimit>, P::Method},
    {"getSteeringJointUnlocked", interactableGetSteeringJointUnlocked, P::Method},
    {"getSteeringJointSettings", interactableGetSteeringJointSettings, P::Method},
    {"setSteeringJointLeftAngleSpeed",
     interactableSetSteeringJointValue<&SteeringComponent::setJointLeftAngleSpeed>, P::Method},
    {"setSteeringJointRightAngleSpeed",
     interactableSetSteeringJointValue<&SteeringComponent::setJointRightAngleSpeed>, P::Method},
    {"setSteeringJointLeftAngleLimit",
     interactableSetSteeringJointValue<&SteeringComponent::setJointLeftAngleLimit>, P::Method},
    {"setSteeringJointRightAngleLimit",
     interactableSetSteeringJointValue<&SteeringComponent::setJointRightAngleLimit>, P::Method},
    {"setSteeringJointUnlocked", interactableSetSteeringJointUnlocked, P::Method},
    {"setSteeringJointSettings", interactableSetSteeringJointSettings, P::Method},
    {"setGyroDirection", interactableSetGyroDirection, P::Method},
    {"setSubMeshVisible", interactableSetSubMeshVisible, P::Method},
};

// Each row holds a name, a getter and a setter, with null where there is no setter. The functions
// are those of the binding table, so reading publicData runs the same side and kind checks as
// calling getPublicData. The row of nulls ends the list.
const LuaUserdataMember s_arrMembers[] = {
    {"id", F::getId, nullptr},
    {"type", interactableGetType, nullptr},
    {"active", F::isActive, F::setActive},
    {"power", F::getPower, F::setPower},
    {"publicData", interactableGetPublicData, interactableSetPublicData},
    {"shape", F::getShape, nullptr},
    {"body", F::getBody, nullptr},
    {nullptr, nullptr, nullptr}};

// A named array and not a literal, because C++ does not accept a string literal as the template
// argument that eqByIdOf takes below.
constexpr char kInteractable[] = "Interactable";
const luaL_Reg s_arrMetaMethods[] = {{"__index", ScriptApi::memberIndexOf<s_arrMembers>},
                                     {"__newindex", ScriptApi::memberNewIndexOf<s_arrMembers>},
                                     {"__eq", ScriptApi::eqByIdOf<kInteractable>},
                                     {nullptr, nullptr}};

} // namespace

namespace ScriptApi {
// A linear search that returns a pointer to a constant string, which the caller must not free. A
// kind missing from the table gives the text below and not null, so getType still returns a
// string.
const char* controllerScriptName(int32_t iKind) {
  for (const KindName& kind : kKindNames)
    if (kind.iKind == iKind) return kind.szName;
  return "unknown iTtype";
}

bool registerInteractableNamespace(LuaVM& vm) {
  static const LuaConstant arrConstants[] = {{"types", pushKindNames},
                                             {"connectionType", pushConnectionTypes},
                                             {"actions", pushActions},
                                             {"steering", pushSteeringFlags},
                                             {nullptr, nullptr}};
  // Static, so the list is built on the first call and shared by each later VM, and the pointer
  // from data() stays valid after this function returns.
  static const std::vector<luaL_Reg> vecFunctions = bindingsIn(s_arrBindings, BindingPlace::Namespace);
  vm.registerFunctions("bv.interactable", vecFunctions.data());
  ScriptApi::recordMembers(kInteractable, s_arrMembers);
  // Goes under the same namespace name as the functions, so scripts find bv.interactable.types
  // next to bv.interactable.getType.
  vm.registerConstants("bv.interactable", arrConstants);
  return true;
}

// The vector is static because the caller gets a bare pointer into it; a local one would be gone
// on return.
const luaL_Reg* getInteractableMethods() {
  static const std::vector<luaL_Reg> vecMethods = bindingsIn(s_arrBindings, BindingPlace::Method);
  return vecMethods.data();
}
const luaL_Reg* getInteractableMetaMethods() { return s_arrMetaMethods; }
} // namespace ScriptApi
