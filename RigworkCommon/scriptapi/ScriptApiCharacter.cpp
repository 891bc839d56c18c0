// The Character handle: where a character is and how it moves, its size, owner, world, colour,
// movement states and their flags, speed fraction, ground contact, type and locking part. Server
// scripts change position, colour and states; anyone reads. Client scripts drive the character's
// drawing (its animated character on this client): animation times and weights, bound animation
// callbacks, added renderables, glow and movement weights, and read its bones.
#include "scriptapi/ScriptApiCharacter.h"

#include "Resources/AnimationCollection.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/ThirdPersonAnimation.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"

#include <glm/geometric.hpp>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace ScriptApi;

// Connects Lua calls on a Character handle to the C++ character that the handle names. A call
// comes in through the method table or, for property access, through the index metamethods and the
// member table, and both lead to the same functions. A function checks the calling side where it
// is restricted, checks its arguments, turns the handle into a Character and then reads or changes
// it. Drawing functions go one step further, from the character's id to this client's animated
// character, and have a quiet or logged way out when there is none. No state is kept here between
// calls.
constexpr char kCharacter[] = "Character";

// The movement state bits of the character's first state group.
constexpr uint8_t kDowned = 0x01, kSwimming = 0x02, kDiving = 0x04, kClimbing = 0x10, kTumbling = 0x20;

// The count includes the handle itself, so a getter passes 1 and a setter with one value passes 2.
// It is checked before the handle is resolved. The shared pointer keeps the character alive for as
// long as the caller holds it, or to the end of the expression when it is used as a temporary.
std::shared_ptr<Character> characterArgument(lua_State* L, int iCount) {
  checkArgumentCount(L, iCount);
  return checkCharacter(L, 1);
}

// Takes the id through handleId and not through characterArgument, so this function itself never
// asks for the Character object.
int luaGetId(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushinteger(L, handleId(L, 1, kCharacter));
  return 1;
}

int luaGetWorldPosition(lua_State* L) {
  pushVec3(L, characterArgument(L, 1)->getWorldPosition());
  return 1;
}

// Host: the character's next tick puts it there; a position that is not a number is ignored.
int luaSetWorldPosition(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 2);
  const Vec3 position = checkVec3(L, 2);
  if (!hasNaN(position)) pCharacter->requestTeleport(position);
  return 0;
}

int luaGetVelocity(lua_State* L) {
  pushVec3(L, characterArgument(L, 1)->m_velocity);
  return 1;
}

int luaGetDirection(lua_State* L) {
  pushVec3(L, characterArgument(L, 1)->getDirection());
  return 1;
}

// Builds the vector from the two smoothed angles, in radians, with z as the up axis. Yaw 0 and
// pitch 0 give (0, 1, 0), a yaw of a quarter turn gives (-1, 0, 0), and a pitch of a quarter turn
// gives (0, 0, 1) whatever the yaw. The result has length 1 apart from rounding, so callers need
// not normalise it.
int luaGetSmoothViewDirection(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 1);
  const float fCosPitch = std::cos(pCharacter->m_fSmoothPitch),
              fSinPitch = std::sin(pCharacter->m_fSmoothPitch);
  const float fCosYaw = std::cos(pCharacter->m_fSmoothYaw), fSinYaw = std::sin(pCharacter->m_fSmoothYaw);
  pushVec3(L, Vec3(-fSinYaw * fCosPitch, fCosYaw * fCosPitch, fSinPitch));
  return 1;
}

int luaGetMass(lua_State* L) {
  lua_pushnumber(L, characterArgument(L, 1)->getMovementSettings().mass);
  return 1;
}

// The height follows the present stance, so a script that keeps the result must ask again after
// the character crouches or stands up.
int luaGetHeight(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 1);
  const CharacterMovementSettings& settings = pCharacter->getMovementSettings();
  lua_pushnumber(L, pCharacter->isCrouching() ? settings.crouchHeight : settings.height);
  return 1;
}

int luaGetRadius(lua_State* L) {
  lua_pushnumber(L, characterArgument(L, 1)->getMovementSettings().radius);
  return 1;
}

// Nil covers three cases: there is no player manager, the character is not a player's, or no
// player is found for the owner's user id. The manager is tested first because the lookup goes
// through it.
int luaGetPlayer(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 1);
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager && pCharacter->isPlayer()
          ? g_rigworkPlayerManager->getPlayerFromUserId(pCharacter->getOwnerUserId())
          : nullptr;
  if (pPlayer)
    pushPlayer(L, pPlayer->m_iId);
  else
    lua_pushnil(L);
  return 1;
}

// The owner's unit handle, not looked up; nil for a player's character.
int luaGetUnit(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 1);
  if (pCharacter->isPlayer())
    lua_pushnil(L);
  else
    pushUnit(L, pCharacter->getOwnerId());
  return 1;
}

int luaGetWorld(lua_State* L) {
  pushWorld(L, characterArgument(L, 1)->getWorldId());
  return 1;
}

int luaIsPlayer(lua_State* L) {
  lua_pushboolean(L, characterArgument(L, 1)->isPlayer());
  return 1;
}

// Compares values and keeps no record of a colour having been set, so a character that was
// explicitly given its default colour also answers true.
int luaIsDefaultColor(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 1);
  lua_pushboolean(L, pCharacter->m_color == pCharacter->getDefaultColor());
  return 1;
}

int luaSetColor(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 2);
  pCharacter->setColor(checkColor(L, 2));
  return 0;
}

int luaGetColor(lua_State* L) {
  pushColor(L, characterArgument(L, 1)->m_color);
  return 1;
}

// Each state method is this body with its own bit. The bit is cleared first and then put back if
// wanted, which leaves the other states alone: with flags 0x03, setDowned(false) gives 0x02, and
// setClimbing(true) after that gives 0x12. A nil value counts as false. The whole group is handed
// to setStateFlags in one call.
template <uint8_t uBit> int luaSetState(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 2);
  const bool bOn = optBoolean(L, 2, false);
  pCharacter->setStateFlags(uint8_t((pCharacter->m_uStateFlags & ~uBit) | (bOn ? uBit : 0)));
  return 0;
}

// Tests one bit of the group, so several of these queries can be true at the same time: flags of
// 0x06 answer true for both swimming and diving.
template <uint8_t uBit> int luaIsState(lua_State* L) {
  lua_pushboolean(L, (characterArgument(L, 1)->m_uStateFlags & uBit) != 0);
  return 1;
}

// An impulse with a NaN component adds nothing; each such component is reported.
int luaApplyTumblingImpulse(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 2);
  const Vec3 impulse = checkVec3(L, 2);
  if (std::isnan(impulse.x)) RW_ASSERT_TEXT("!isnan( (vImpulse->toBt()).x() )");
  if (std::isnan(impulse.y)) RW_ASSERT_TEXT("!isnan( (vImpulse->toBt()).y() )");
  if (std::isnan(impulse.z)) RW_ASSERT_TEXT("!isnan( (vImpulse->toBt()).z() )");
  if (!hasNaN(impulse)) pCharacter->addTumbleImpulse(impulse);
  return 0;
}

// Reads the tumble data whatever the tumbling bit says, as do the rotation, velocity and extent
// getters below. A script that needs to know whether the character is tumbling now has to ask
// isTumbling.
int luaGetTumblingWorldPosition(lua_State* L) {
  pushVec3(L, characterArgument(L, 1)->m_tumble.position);
  return 1;
}

int luaGetTumblingWorldRotation(lua_State* L) {
  pushQuat(L, characterArgument(L, 1)->m_tumble.rotation);
  return 1;
}

int luaGetTumblingLinearVelocity(lua_State* L) {
  pushVec3(L, characterArgument(L, 1)->m_tumble.linearVelocity);
  return 1;
}

int luaGetTumblingExtent(lua_State* L) {
  pushVec3(L, characterArgument(L, 1)->m_tumbleExtent);
  return 1;
}

int luaGetCanSwim(lua_State* L) {
  lua_pushboolean(L, characterArgument(L, 1)->getMovementSettings().canSwim);
  return 1;
}

// Makes no sandbox check, so scripts of either side can reach it, and it also serves assignments
// to the movementSpeedFraction property. The value is not limited to the range 0 to 1 here.
int luaSetMovementSpeedFraction(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 2);
  pCharacter->m_fMovementSpeedFraction = checkFiniteFloat(L, 2);
  return 0;
}

int luaGetMovementSpeedFraction(lua_State* L) {
  lua_pushnumber(L, characterArgument(L, 1)->m_fMovementSpeedFraction);
  return 1;
}

// character:setLockingInteractable(interactable or nil): the next tick locks the character to the
// part (or releases it); the caller gets its second argument back.
int luaSetLockingInteractable(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 2);
  const std::shared_ptr<ControllerBase> pPart = optInteractable(L, 2);
  // An id is passed and not the pointer, so this call does not make the character an owner of the
  // part. The value -1 stands for no part and is what nil turns into.
  pCharacter->setLockingInteractable(pPart ? int32_t(pPart->getId()) : -1);
  return 1;
}

int luaGetLockingInteractable(lua_State* L) {
  const std::shared_ptr<ControllerBase> pLocking = characterArgument(L, 1)->getLockingInteractable();
  if (pLocking)
    pushInteractable(L, int32_t(pLocking->getId()));
  else
    lua_pushnil(L);
  return 1;
}

int luaIsCrouching(lua_State* L) {
  lua_pushboolean(L, characterArgument(L, 1)->isCrouching());
  return 1;
}

// Moving with the sprint bit of the tick's input.
int luaIsSprinting(lua_State* L) {
  const uint8_t uFlags = characterArgument(L, 1)->getInput().uFlags;
  // Both bits have to be set: flags of 0x0C give true, while 0x04 or 0x08 alone give false.
  lua_pushboolean(L, (uFlags & 0x04) != 0 && (uFlags & 0x08) != 0);
  return 1;
}

// The aim bit of the tick's input.
int luaIsAiming(lua_State* L) {
  lua_pushboolean(L, (characterArgument(L, 1)->getInput().uFlags & 0x10) != 0);
  return 1;
}

// Client: the text over the character and how it shows (white, seen through obstacles, up to
// 10000, fading over the last 9500 by default); the drawn tag follows a change only.
int luaSetNameTag(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentRange(L, 2, 6);
  const std::shared_ptr<Character> pCharacter = checkCharacter(L, 1);
  // Starts from a fresh tag on each call, so an argument left out or nil falls back to the default
  // and not to the value of an earlier call. Changing only the text therefore means passing the
  // colour and distances again.
  Character::NameTag tag;
  tag.sText = checkString(L, 2);
  if (!lua_isnoneornil(L, 3)) tag.colour = checkColor(L, 3);
  tag.bRequireLineOfSight = optBoolean(L, 4, false);
  if (!lua_isnoneornil(L, 5)) tag.fRenderDistance = checkFiniteFloat(L, 5);
  if (!lua_isnoneornil(L, 6)) tag.fFadeRange = checkFiniteFloat(L, 6);
  pCharacter->setNameTag(tag);
  return 0;
}

int luaGetCurrentMovementSpeed(lua_State* L) {
  lua_pushnumber(L, characterArgument(L, 1)->getCurrentMovementSpeed(0));
  return 1;
}

int luaIsOnGround(lua_State* L) {
  lua_pushboolean(L, characterArgument(L, 1)->m_bOnGround);
  return 1;
}

int luaGetSurfaceNormal(lua_State* L) {
  // The character holds this vector pointing the other way, so the sign is turned for scripts: a
  // stored (0, 0, -1) is returned as (0, 0, 1).
  pushVec3(L, -characterArgument(L, 1)->m_surfaceNormal);
  return 1;
}

int luaGetCharacterType(lua_State* L) {
  pushUuid(L, characterArgument(L, 1)->m_uidCharacterType);
  return 1;
}

// --- the character's drawing on this client ---

// The client's animated character of the handle's character; null on a peer that does not draw it.
AnimatedCharacter* animatedOf(lua_State* L) {
  // Only the id is needed for the lookup. The pointer is borrowed: functions here use it within
  // the one call and do not store it.
  return AnimatedCharacters::find(checkCharacter(L, 1)->getId());
}

// Accepts null, so the result of animatedOf can be passed straight in, and gives null when the
// character is not drawn or has no mesh. The mesh pointer held here is released on return, so the
// skeleton comes back without ownership and must not be kept beyond the call.
Skeleton* skeletonOf(AnimatedCharacter* pAnimated) {
  const std::shared_ptr<AnimatedMesh> pMesh = pAnimated ? pAnimated->getMesh() : nullptr;
  return pMesh ? pMesh->getSkeleton() : nullptr;
}

int luaGetGlowMultiplier(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 1);
  AnimatedCharacter* pAnimated = animatedOf(L);
  // A character that is not drawn here is logged and answered with nil, so a script has to test
  // the result before doing arithmetic with it.
  if (!pAnimated) {
    RW_LOG_ERROR("Failed to get glow multiplier from character.");
    lua_pushnil(L);
    return 1;
  }
  lua_pushnumber(L, pAnimated->m_fGlowMultiplier);
  return 1;
}

int luaSetGlowMultiplier(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 2);
  // The number is read before the character is looked up, so a bad argument is noticed even on a
  // client that does not draw the character.
  const float fValue = checkFiniteFloat(L, 2);
  AnimatedCharacter* pAnimated = animatedOf(L);
  if (!pAnimated) {
    RW_LOG_ERROR("Failed to set glow multiplier on character.");
    return 0;
  }
  pAnimated->m_fGlowMultiplier = fValue;
  return 0;
}

// The callback is stored by name together with the script and side that bound it, not as a Lua
// function reference. If the character is not drawn at this moment the binding is dropped without
// a message and is not tried again later, so the script has to bind once the character is there.
int luaBindAnimationCallback(lua_State* L) {
  checkCharacterScript(L);
  checkArgumentCount(L, 4);
  AnimationCallback callback;
  callback.sAnimation = checkString(L, 2);
  callback.fTime = checkFiniteFloat(L, 3);
  callback.sCallback = checkString(L, 4);
  if (callback.sAnimation.empty()) return luaL_error(L, "Animation name missing");
  // Identifies the script that is running now, so it has to be read during this call. Without a
  // Lua manager the id is 0.
  callback.iSandboxId = g_rigworkLuaManager ? g_rigworkLuaManager->getCallbackState().iScriptRef : 0;
  callback.bServerSide = isServerCallback();
  if (AnimatedCharacter* pAnimated = animatedOf(L)) pAnimated->bindAnimationCallback(callback);
  return 0;
}

int luaRemoveAnimationCallbacks(lua_State* L) {
  checkCharacterScript(L);
  checkArgumentCount(L, 1);
  if (AnimatedCharacter* pAnimated = animatedOf(L)) pAnimated->removeAnimationCallbacks();
  return 0;
}

// One body serves addRenderable and removeRenderable. The path is only queued on the third person
// animation and nothing is changed during the call. Adds and removes go to separate lists, and a
// path given twice is queued twice. Without an animated character or its third person animation
// the request is dropped.
template <bool bAdd> int luaChangeRenderable(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 2);
  const std::string sPath = checkContentPath(L, 2);
  AnimatedCharacter* pAnimated = animatedOf(L);
  if (pAnimated && pAnimated->m_pThirdPersonAnimation)
    (bAdd ? pAnimated->m_pThirdPersonAnimation->m_vecPendingAdds
          : pAnimated->m_pThirdPersonAnimation->m_vecPendingRemoves)
        .push_back(sPath);
  return 0;
}

int luaGetAnimationInfo(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 2);
  const std::string sName = checkString(L, 2);
  AnimatedCharacter* pAnimated = animatedOf(L);
  // Null stands for any of three cases: the character is not drawn, it has no third person
  // animation, or that animation does not know the name. All of them are reported the same way
  // below.
  const SkeletonAnimation* pState = pAnimated && pAnimated->m_pThirdPersonAnimation
                                        ? pAnimated->m_pThirdPersonAnimation->getAnimation(sName)
                                        : nullptr;
  if (!pState) {
    RW_ASSERT_TEXT("animation != nullptr");
    RW_LOG_ERROR("'getAnimationInfo' failed to find the animation:", sName);
    lua_pushnil(L);
    return 1;
  }
  // Room for three named fields and no array part. Each value is pushed above the table, which is
  // why the table is at -2, and lua_setfield pops the value again, so the table is on top when the
  // function returns.
  lua_createtable(L, 0, 3);
  lua_pushstring(L, sName.c_str());
  lua_setfield(L, -2, "name");
  lua_pushnumber(L, pState->getDuration());
  lua_setfield(L, -2, "duration");
  lua_pushboolean(L, pState->bLooping);
  lua_setfield(L, -2, "looping");
  return 1;
}

// Lets a script drive one animation directly by setting its time and weight. The animation's hash
// is then entered in or taken out of the list of script-driven animations, according to whether
// the weight makes it active.
int luaUpdateAnimation(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentRange(L, 3, 5);
  const std::string sName = checkString(L, 2);
  const float fTime = checkFiniteFloat(L, 3);
  // A missing weight becomes -1, which is below the threshold used for bActive, so leaving it out
  // switches the animation off.
  const float fWeight = lua_isnoneornil(L, 4) ? -1.0f : checkFiniteFloat(L, 4);
  const bool bAdditive = optBoolean(L, 5, false);
  AnimatedCharacter* pAnimated = animatedOf(L);
  Skeleton* pSkeleton = skeletonOf(pAnimated);
  // An empty name is looked up as hash 0 and does not go through hashName.
  SkeletonAnimation* pState =
      pSkeleton ? pSkeleton->getAnimation(sName.empty() ? 0u : SkeletonResource::hashName(sName), false)
                : nullptr;
  // Testing pState also covers pAnimated: skeletonOf gives null for a null character, and without
  // a skeleton there is no state. That is why pAnimated can be dereferenced in the second half of
  // the test.
  if (!pState || !pAnimated->m_pThirdPersonAnimation) return 0;
  ThirdPersonAnimation& layer = *pAnimated->m_pThirdPersonAnimation;
  pState->setTime(fTime);
  pState->fWeight = fWeight;
  // The weight has to be clearly above zero: 0.2 makes the animation active, while 0 or a negative
  // weight makes it inactive.
  pState->bActive = fWeight > 1.1920929e-7f;
  std::vector<uint32_t>& vecDriven = layer.m_vecScriptAnimations;
  const uint32_t uHash = pState->getNameHash();
  const auto it = std::find(vecDriven.begin(), vecDriven.end(), uHash);
  // Keeps each hash in the list at most once, however often a script calls this for the same
  // animation. The iterator may be invalid after push_back, but the erase below runs only when
  // bActive is false, so it never follows a push in the same call.
  if (pState->bActive && it == vecDriven.end()) vecDriven.push_back(uHash);
  if (!pState->bActive && it != vecDriven.end()) vecDriven.erase(it);
  // Additive animations stay out of this sum. Two ordinary calls with weights 0.5 and 0.25 raise
  // it by 0.75, and a third, additive call leaves it as it is.
  if (!bAdditive) layer.m_fRequestedWeight += fWeight;
  return 0;
}

// Nil means there is no skeleton to ask, while an empty table means there is one with no active
// animation. Scripts that loop over the result must tell the two apart. The skeleton supplies
// hashes, which are turned back into names here.
int luaGetActiveAnimations(lua_State* L) {
  checkArgumentCount(L, 1);
  const Skeleton* pSkeleton = skeletonOf(animatedOf(L));
  if (!pSkeleton) {
    lua_pushnil(L);
    return 1;
  }
  lua_newtable(L);
  int iIndex = 0;
  for (const auto& [uHash, fWeight] : pSkeleton->getActiveAnimations()) {
    lua_createtable(L, 0, 2);
    lua_pushstring(L, getAnimationName(uHash).c_str());
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, fWeight);
    lua_setfield(L, -2, "weight");
    // The counter is raised before use, so the entries start at index 1 as Lua arrays do. The call
    // also pops the entry, leaving the list on top for the next round.
    lua_rawseti(L, -2, ++iIndex);
  }
  return 1;
}

int luaGetTpBonePos(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::string sBone = checkString(L, 2);
  AnimatedCharacter* pAnimated = animatedOf(L);
  const std::shared_ptr<AnimatedMesh> pMesh = pAnimated ? pAnimated->getMesh() : nullptr;
  if (!pMesh) {
    lua_pushnil(L);
    return 1;
  }
  pushVec3(L, pMesh->getBoneWorldPosition(SkeletonResource::hashName(sBone)));
  return 1;
}

int luaGetTpBoneRot(lua_State* L) {
  checkArgumentCount(L, 2);
  const uint32_t uHash = SkeletonResource::hashName(checkString(L, 2));
  AnimatedCharacter* pAnimated = animatedOf(L);
  const std::shared_ptr<AnimatedMesh> pMesh = pAnimated ? pAnimated->getMesh() : nullptr;
  // Nil is given without a mesh, without a skeleton, and for a name the skeleton has no bone for.
  // The order matters, as each test uses the pointer that the one before has checked. The position
  // getter tests the mesh only.
  if (!pMesh || !pMesh->getSkeleton() || !pMesh->getSkeleton()->hasBone(uHash)) {
    lua_pushnil(L);
    return 1;
  }
  pushQuat(L, pMesh->getBoneWorldRotation(uHash));
  return 1;
}

int luaSetMovementWeights(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 3);
  // Weights outside the range are pulled to its ends and not refused: 1.5 is stored as 1 and -0.2
  // as 0.
  const float fLower = std::clamp(checkFiniteFloat(L, 2), 0.0f, 1.0f);
  const float fUpper = std::clamp(checkFiniteFloat(L, 3), 0.0f, 1.0f);
  if (AnimatedCharacter* pAnimated = animatedOf(L)) {
    pAnimated->m_fLowerBodyMovementWeight = fLower;
    pAnimated->m_fUpperBodyMovementWeight = fUpper;
  }
  return 0;
}

// Scales the vector to length 1, so (0, 0, 5) is stored as (0, 0, 1). It is written to the
// Character itself and not to the animated one, so it takes effect on the object even when the
// character is not drawn.
int luaSetUpDirection(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 2);
  const Vec3 up = checkVec3(L, 2);
  const float fSquared = glm::dot(up, up);
  // A zero or nearly zero vector has no usable direction, and dividing by its length would give
  // infinities or NaN, so z-up is stored instead. The same happens when the squared length
  // overflows, as it does for a component of 1e30.
  checkCharacter(L, 1)->m_upDirection = std::isfinite(fSquared) && fSquared >= 1.4210855e-14f
                                            ? up / std::sqrt(fSquared)
                                            : Vec3(0.0f, 0.0f, 1.0f);
  return 0;
}

int luaSetMovementEffects(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::string sPath = checkContentPath(L, 2);
  AnimatedCharacter* pAnimated = animatedOf(L);
  // A character that is not drawn here is passed over quietly. One that is drawn but has no
  // effects object is reported through the assertion below and left unchanged.
  if (!pAnimated) return 0;
  if (!pAnimated->m_pMovementEffects) {
    RW_ASSERT_TEXT("m_pMovementEffects");
    return 0;
  }
  pAnimated->m_pMovementEffects->load(sPath);
  return 0;
}

int luaGetCurrentMovementNoiseRadius(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushnumber(L, characterArgument(L, 1)->getCurrentMovementNoiseRadius());
  return 1;
}

// The public data tables: kept by reference in the calling VM's registry, the previous one let go.
int storePublicData(lua_State* L, int32_t Character::*pRef, const char* szAssertion) {
  checkArgumentCount(L, 2);
  Character& character = *checkCharacter(L, 1);
  return storeTableRef(L, 2, character.*pRef, szAssertion);
}

// Must be given the same field that the matching setter filled. As the registry holds the table
// itself, a script that changes an entry in the result changes what later readers see.
int pushPublicData(lua_State* L, int32_t Character::*pRef) {
  checkArgumentCount(L, 1);
  return pushTableRef(L, (*characterArgument(L, 1)).*pRef);
}

int luaSetPublicData(lua_State* L) {
  checkServerSandbox(L);
  return storePublicData(L, &Character::m_iPublicDataScriptRef, "iPublicDataScriptRef > 0");
}

int luaGetPublicData(lua_State* L) {
  checkServerSandbox(L);
  return pushPublicData(L, &Character::m_iPublicDataScriptRef);
}

int luaSetClientPublicData(lua_State* L) {
  checkClientSandbox(L);
  return storePublicData(L, &Character::m_iClientPublicDataScriptRef, "iClientPublicDataScriptRef > 0");
}

int luaGetClientPublicData(lua_State* L) {
  checkClientSandbox(L);
  return pushPublicData(L, &Character::m_iClientPublicDataScriptRef);
}

int luaSetAllowTumbleAnimations(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 2);
  // The value has to be given as a boolean; unlike the state setters there is no default of false
  // here.
  const bool bAllow = checkBoolean(L, 2);
  if (AnimatedCharacter* pAnimated = animatedOf(L)) pAnimated->m_bAllowTumbleAnimations = bAllow;
  return 0;
}

// Property names with their getter and setter; a null setter marks a property that has none. The
// functions are shared with kMethods and check their own argument count, so a setter must be
// called with the handle at 1, the value at 2 and nothing more. The row of nulls ends the table.
const LuaUserdataMember kMembers[] = {
    {"id", luaGetId, nullptr},
    {"worldPosition", luaGetWorldPosition, nullptr},
    {"velocity", luaGetVelocity, nullptr},
    {"direction", luaGetDirection, nullptr},
    {"smoothDirection", luaGetSmoothViewDirection, nullptr},
    {"color", luaGetColor, luaSetColor},
    {"mass", luaGetMass, nullptr},
    {"movementSpeedFraction", luaGetMovementSpeedFraction, luaSetMovementSpeedFraction},
    {"publicData", luaGetPublicData, luaSetPublicData},
    {"clientPublicData", luaGetClientPublicData, luaSetClientPublicData},
    {nullptr, nullptr, nullptr}};

// Methods callable with a colon on the handle. An entry here does not create a property, which
// needs its own row in kMembers. A further movement state takes a bit constant and two rows, one
// for each template. The null row must stay last, as it ends the list.
const luaL_Reg kMethods[] = {{"getId", luaGetId},
                             {"getWorldPosition", luaGetWorldPosition},
                             {"setWorldPosition", luaSetWorldPosition},
                             {"getVelocity", luaGetVelocity},
                             {"getDirection", luaGetDirection},
                             {"getSmoothViewDirection", luaGetSmoothViewDirection},
                             {"getMass", luaGetMass},
                             {"getHeight", luaGetHeight},
                             {"getPlayer", luaGetPlayer},
                             {"getUnit", luaGetUnit},
                             {"getWorld", luaGetWorld},
                             {"isPlayer", luaIsPlayer},
                             {"getRadius", luaGetRadius},
                             {"isDefaultColor", luaIsDefaultColor},
                             {"setColor", luaSetColor},
                             {"getColor", luaGetColor},
                             {"getGlowMultiplier", luaGetGlowMultiplier},
                             {"setGlowMultiplier", luaSetGlowMultiplier},
                             {"bindAnimationCallback", luaBindAnimationCallback},
                             {"removeAnimationCallbacks", luaRemoveAnimationCallbacks},
                             {"addRenderable", luaChangeRenderable<true>},
                             {"removeRenderable", luaChangeRenderable<false>},
                             {"getAnimationInfo", luaGetAnimationInfo},
                             {"updateAnimation", luaUpdateAnimation},
                             {"setMovementWeights", luaSetMovementWeights},
                             {"setAllowTumbleAnimations", luaSetAllowTumbleAnimations},
                             {"setUpDirection", luaSetUpDirection},
                             {"setDowned", luaSetState<kDowned>},
                             {"isDowned", luaIsState<kDowned>},
                             {"setSwimming", luaSetState<kSwimming>},
                             {"isSwimming", luaIsState<kSwimming>},
                             {"setDiving", luaSetState<kDiving>},
                             {"isDiving", luaIsState<kDiving>},
                             {"setClimbing", luaSetState<kClimbing>},
                             {"isClimbing", luaIsState<kClimbing>},
                             {"setTumbling", luaSetState<kTumbling>},
                             {"isTumbling", luaIsState<kTumbling>},
                             {"applyTumblingImpulse", luaApplyTumblingImpulse},
                             {"getTumblingWorldPosition", luaGetTumblingWorldPosition},
                             {"getTumblingWorldRotation", luaGetTumblingWorldRotation},
                             {"getTumblingExtent", luaGetTumblingExtent},
                             {"getTumblingLinearVelocity", luaGetTumblingLinearVelocity},
                             {"getCanSwim", luaGetCanSwim},
                             {"getActiveAnimations", luaGetActiveAnimations},
                             {"getTpBonePos", luaGetTpBonePos},
                             {"getTpBoneRot", luaGetTpBoneRot},
                             {"setMovementEffects", luaSetMovementEffects},
                             {"setMovementSpeedFraction", luaSetMovementSpeedFraction},
                             {"getMovementSpeedFraction", luaGetMovementSpeedFraction},
                             {"setLockingInteractable", luaSetLockingInteractable},
                             {"getLockingInteractable", luaGetLockingInteractable},
                             {"getCurrentMovementNoiseRadius", luaGetCurrentMovementNoiseRadius},
                             {"isSprinting", luaIsSprinting},
                             {"isAiming", luaIsAiming},
                             {"isCrouching", luaIsCrouching},
                             {"getCurrentMovementSpeed", luaGetCurrentMovementSpeed},
                             {"isOnGround", luaIsOnGround},
                             {"getSurfaceNormal", luaGetSurfaceNormal},
                             {"getCharacterType", luaGetCharacterType},
                             {"setPublicData", luaSetPublicData},
                             {"getPublicData", luaGetPublicData},
                             {"setClientPublicData", luaSetClientPublicData},
                             {"getClientPublicData", luaGetClientPublicData},
                             {"setNameTag", luaSetNameTag},
                             {nullptr, nullptr}};
// Without an __eq entry Lua treats two userdata as equal only when they are the same object, so
// two handles to one character would differ. kMembers and kCharacter are template arguments here,
// which is why they are named arrays: a string literal cannot be used in that place.
const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kCharacter>},
                                 {nullptr, nullptr}};

// Describes the handle kind once for whichever VMs register it and holds nothing that belongs to a
// single VM. characterExists is handed over as a function and is not called here.
const LuaUserdataType s_characterType =
    handleKind<kCharacter>(LuaUserdataTypeId::Character, LuaUserdataScope::Everywhere, characterExists);

} // namespace

namespace ScriptApi {

// The stack guard is set to 0, so whatever registration pushes must be popped again before the
// return. The type is registered only in the VM passed in, so another VM needs its own call. There
// is no failure path, and the result is true whenever the function returns.
bool registerCharacterApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_characterType, kMethods, kMetaMethods);
  recordMembers(kCharacter, kMembers);
  return true;
}

} // namespace ScriptApi
