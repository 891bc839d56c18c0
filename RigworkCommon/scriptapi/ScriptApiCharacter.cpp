// The Character handle: where a character is and how it moves, its size, owner, world, colour,
// movement states and their flags, speed fraction, ground contact, type and locking part. Server
// scripts change position, colour and states; anyone reads.
#include "scriptapi/ScriptApiCharacter.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"

#include <lua.hpp>

#include <cmath>
#include <memory>

namespace {

using namespace ScriptApi;

constexpr char kCharacter[] = "Character";

// The movement state bits of the character's first state group.
constexpr uint8_t kDowned = 0x01, kSwimming = 0x02, kDiving = 0x04, kClimbing = 0x10, kTumbling = 0x20;

std::shared_ptr<Character> characterArgument(lua_State* L, int iCount) {
  checkArgumentCount(L, iCount);
  return checkCharacter(L, 1);
}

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

template <uint8_t uBit> int luaSetState(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 2);
  const bool bOn = optBoolean(L, 2, false);
  pCharacter->setStateFlags(uint8_t((pCharacter->m_uStateFlags & ~uBit) | (bOn ? uBit : 0)));
  return 0;
}

template <uint8_t uBit> int luaIsState(lua_State* L) {
  lua_pushboolean(L, (characterArgument(L, 1)->m_uStateFlags & uBit) != 0);
  return 1;
}

// An impulse with a NaN component adds nothing.
int luaApplyTumblingImpulse(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = characterArgument(L, 2);
  const Vec3 impulse = checkVec3(L, 2);
  if (!hasNaN(impulse)) pCharacter->addTumbleImpulse(impulse);
  return 0;
}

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
  pushVec3(L, -characterArgument(L, 1)->m_surfaceNormal);
  return 1;
}

int luaGetCharacterType(lua_State* L) {
  pushUuid(L, characterArgument(L, 1)->m_uidCharacterType);
  return 1;
}

const LuaUserdataMember kMembers[] = {
    {"id", luaGetId, nullptr},
    {"worldPosition", luaGetWorldPosition, nullptr},
    {"velocity", luaGetVelocity, nullptr},
    {"direction", luaGetDirection, nullptr},
    {"smoothDirection", luaGetSmoothViewDirection, nullptr},
    {"color", luaGetColor, luaSetColor},
    {"mass", luaGetMass, nullptr},
    {"movementSpeedFraction", luaGetMovementSpeedFraction, luaSetMovementSpeedFraction},
    {nullptr, nullptr, nullptr}};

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
                             {"setMovementSpeedFraction", luaSetMovementSpeedFraction},
                             {"getMovementSpeedFraction", luaGetMovementSpeedFraction},
                             {"setLockingInteractable", luaSetLockingInteractable},
                             {"getLockingInteractable", luaGetLockingInteractable},
                             {"isSprinting", luaIsSprinting},
                             {"isAiming", luaIsAiming},
                             {"isCrouching", luaIsCrouching},
                             {"getCurrentMovementSpeed", luaGetCurrentMovementSpeed},
                             {"isOnGround", luaIsOnGround},
                             {"getSurfaceNormal", luaGetSurfaceNormal},
                             {"getCharacterType", luaGetCharacterType},
                             {"setNameTag", luaSetNameTag},
                             {nullptr, nullptr}};
const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kCharacter>},
                                 {nullptr, nullptr}};

const LuaUserdataType s_characterType =
    handleKind<kCharacter>(LuaUserdataTypeId::Character, LuaUserdataScope::Everywhere, characterExists);

} // namespace

namespace ScriptApi {

bool registerCharacterApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_characterType, kMethods, kMetaMethods);
  recordMembers(kCharacter, kMembers);
  return true;
}

} // namespace ScriptApi
