/*
 * Gives client scripts the local player: getters read the view, the character, the carried things
 * and the first-person model, and a few setters write back to them. Most functions open with the
 * same checks, through enter or spelled out where arguments are optional or are to be read before
 * the player is needed, and then work on the global MyPlayer. The character and the player record
 * are not held here but looked up by id on each call, so the functions handle their absence
 * themselves, with nil, a default value, an error or no action. The client's list of registration
 * functions stands at the end.
 */
#include "Boltvale/bindings/wrap_LocalPlayer.h"

#include "Boltvale/bindings/wrap_Audio.h"
#include "Boltvale/bindings/wrap_Camera.h"
#include "Boltvale/bindings/wrap_Gui.h"
#include "Boltvale/bindings/wrap_Particle.h"
#include "Boltvale/bindings/wrap_Render.h"
#include "Boltvale/bindings/wrap_Tool.h"
#include "Boltvale/bindings/wrap_Visualization.h"
#include "Boltvale/bindings/wrap_Widget.h"
#include "Boltvale/player/MyPlayer.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/Lift.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "visualization/FirstPersonHands.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The square of about 1.19e-7. It is compared with a squared length, so getRaycast can turn down a
// direction too short to normalise before it takes a root or divides.
constexpr float kMinDirectionLength2 = 1.4210855e-14f;

// luaL_error does not return to its caller, so the dereference is reached only with a player
// present. Callers can use the reference without a test of their own.
MyPlayer& checkLocalPlayer(lua_State* L) {
  if (g_rigworkMyPlayer == nullptr) luaL_error(L, "Local player doesn't exist");
  return *g_rigworkMyPlayer;
}

// Null without a character manager or when the manager has no character of the player's id, so
// callers test the result. The shared pointer keeps the character alive for the rest of the call.
std::shared_ptr<Character> localCharacter(const MyPlayer& player) {
  return g_rigworkCharacterManager != nullptr
             ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
             : nullptr;
}

// The side check, then exactly that many arguments, then the local player.
MyPlayer& enter(lua_State* L, int iArguments) {
  // The player comes last, so a call from the wrong side or with a wrong count raises that error
  // even when there is no player. A function that reads argument values after enter reports a
  // missing player before a bad value.
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, iArguments);
  return checkLocalPlayer(L);
}

int getPlayer(lua_State* L) {
  ScriptApi::pushPlayer(L, enter(L, 0).getPlayerId());
  return 1;
}

int getId(lua_State* L) {
  lua_pushinteger(L, enter(L, 0).getPlayerId());
  return 1;
}

// Outside dev mode a missing character gives the zero vector without any sign, which a script
// cannot tell from a character standing at the origin.
int getPosition(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  const std::shared_ptr<Character> pCharacter = localCharacter(player);
  // In dev mode the deprecation is logged on every call, not just the first.
  if (g_bDevMode) {
    RW_LOG_ERROR("'bv.localPlayer.getPosition' is deprecated. Use 'character.worldPosition' instead!");
    if (!pCharacter) RW_ASSERT_TEXT("CHECK_MYPLAYER( l )->getCharacter()");
  }
  ScriptApi::pushVec3(L, pCharacter ? pCharacter->getWorldPosition() : Vec3(0.0f));
  return 1;
}

// The view belongs to the player object, so the direction, the eye and the up vector need no
// character, unlike getPosition.
int getDirection(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getViewDirection());
  return 1;
}

int getRaycastStart(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getEyePosition());
  return 1;
}

int getUp(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getUpDirection());
  return 1;
}

// direction x up, not normalised.
int getRight(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  // For unit vectors at right angles the result has length 1. With a view along +y and up along +z
  // it is +x.
  ScriptApi::pushVec3(L, glm::cross(player.getViewDirection(), player.getUpDirection()));
  return 1;
}

// setDirection(direction): the local character (and the view) looks along the direction; nothing
// without a character.
int setDirection(lua_State* L) {
  // The checks are spelled out instead of calling enter, so that a bad vector is raised as an
  // argument error before the player is looked for.
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const Vec3 value = ScriptApi::checkVec3(L, 1);
  MyPlayer& player = checkLocalPlayer(L);
  const std::shared_ptr<Character> pCharacter = localCharacter(player);
  if (!pCharacter) return 0;
  constexpr float kEpsilon = 1.1920929e-7f;
  const float fLength = glm::length(value);
  // A vector too short to normalise is replaced by +y, which gives yaw 0 and pitch 0, instead of
  // being divided by almost nothing.
  const Vec3 direction = fLength < kEpsilon ? Vec3(0.0f, 1.0f, 0.0f) : value / fLength;
  const float fFlat = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // Straight up or down has no heading, so the flat part falls back to +y. For example (0, 0, 1)
  // gives yaw 0 and a pitch of a quarter turn.
  const float fX = fFlat < kEpsilon ? 0.0f : direction.x / fFlat;
  const float fY = fFlat < kEpsilon ? 1.0f : direction.y / fFlat;
  // Yaw is 0 along +y and grows towards -x: (1, 0, 0) gives atan2(-1, 0), minus a quarter turn,
  // and (-1, 0, 0) gives plus a quarter turn.
  const float fYaw = std::atan2(-fX, fY);
  // Rounding in the division can leave z slightly past 1, where asin would return NaN, hence the
  // clamp.
  const float fPitch = std::asin(std::clamp(direction.z, -1.0f, 1.0f));
  // The smoothed angles are written together with the plain ones, so no gap is left between them
  // to be smoothed out after the call.
  pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = fYaw;
  pCharacter->m_fPitch = pCharacter->m_fSmoothPitch = fPitch;
  // The view is the local player's own; it turns with the character.
  player.setView(fYaw, fPitch);
  return 0;
}

// Exactly one argument is expected, and false is the fallback for nil, so passing nil unlocks the
// controls.
int setLockedControls(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const bool bLocked = ScriptApi::optBoolean(L, 1, false);
  checkLocalPlayer(L).setControlsLocked(bLocked);
  return 0;
}

// The "MouseSpeed" setting; 0.5 without one. Needs no local player.
int getAimSensitivity(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  float fSpeed = 0.5f;
  // Sets the default again on failure, so the answer is 0.5 whatever a failed getFloat may have
  // left in fSpeed.
  if (g_rigworkGameSettings == nullptr || !g_rigworkGameSettings->getFloat("MouseSpeed", fSpeed))
    fSpeed = 0.5f;
  lua_pushnumber(L, fSpeed);
  return 1;
}

// The item is read through the slot selected at the time of the call, so a script that keeps the
// uuid does not follow later slot changes.
int getActiveItem(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  ScriptApi::pushUuid(L, player.getHotbarItem(player.getSelectedSlot()));
  return 1;
}

int getMouseDelta(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  lua_pushnumber(L, player.getMouseDeltaX());
  lua_pushnumber(L, player.getMouseDeltaY());
  return 2;
}

int getSelectedHotbarSlot(lua_State* L) {
  lua_pushinteger(L, enter(L, 0).getSelectedSlot());
  return 1;
}

// False when any component is NaN, in which case getRaycast casts nothing.
bool isNumber(const Vec3& v) { return !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z); }

// getRaycast(range, start?, direction?) -> hit, RaycastResult: the nearest hit within range along
// the direction (the view's unless given) from the start (the eye unless given), past the local
// character. A negative range casts backwards.
int getRaycast(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 1, 3);
  const float fRange = ScriptApi::checkFiniteNumber(L, 1);
  const MyPlayer& player = checkLocalPlayer(L);
  Vec3 start = player.getEyePosition(), direction = player.getViewDirection();
  if (!lua_isnoneornil(L, 2)) start = ScriptApi::checkVec3(L, 2);
  if (!lua_isnoneornil(L, 3)) direction = ScriptApi::checkVec3(L, 3);
  RaycastResult result;
  const float fLength2 = glm::dot(direction, direction);
  // One null pointer stands for every reason not to cast: a NaN, a zero range, a direction too
  // short or no character. The script then gets the default-constructed result instead of an
  // error.
  const std::shared_ptr<Character> pCharacter =
      isNumber(start) && isNumber(direction) && fRange != 0.0f && fLength2 > kMinDirectionLength2
          ? localCharacter(player)
          : nullptr;
  // The direction is scaled to the range, so its own length does not matter: (0, 3, 4) with range
  // 10 is divided by 5 and becomes (0, 6, 8). The character supplies the world to cast in and is
  // passed along as the body to ignore.
  if (pCharacter)
    result = MyPlayer::raycast(start, direction / std::sqrt(fLength2) * fRange, pCharacter->getWorldId(),
                               pCharacter.get());
  lua_pushboolean(L, result.valid != 0);
  ScriptApi::pushRaycastResult(L, result);
  return 2;
}

int isInFirstPersonView(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  // With a first-person model, its enabled flag decides; the player's own first-person state is
  // asked only when there is no model.
  lua_pushboolean(L, player.getHands() ? player.getHands()->m_bEnabled : player.isFirstPerson());
  return 1;
}

// getFpBonePos(bone) -> the bone of the first-person model in the world (its model place, in
// quarter metres, along the camera's right, up and back axes from the camera); nil without the
// model or the bone.
int getFpBonePos(lua_State* L) {
  const MyPlayer& player = enter(L, 1);
  const std::string sBone = ScriptApi::checkString(L, 1);
  const FirstPersonHands* pHands = player.getHands().get();
  // Hands, mesh and skeleton may each be missing. A null is passed down the chain, so the single
  // test of pSkeleton below covers all three.
  const AnimatedMesh* pMesh = pHands != nullptr ? pHands->getMesh().get() : nullptr;
  const Skeleton* pSkeleton = pMesh != nullptr ? pMesh->getSkeleton() : nullptr;
  const uint32_t uHash = SkeletonResource::hashName(sBone);
  if (pSkeleton == nullptr || !pSkeleton->hasBone(uHash)) {
    lua_pushnil(L);
    return 1;
  }
  // Column 3 of the transform is the bone's translation in model space; its rotation is not used.
  const Vec3 p = Vec3(pSkeleton->getBoneAnimatedTransform(uHash)[3]);
  const PlayerCamera& camera = player.getCamera();
  const Vec3 right = glm::cross(camera.getDirection(), camera.getUp());
  // Model z points backwards, hence the minus. A bone at (0, 0, -4) lands 0.25 * 4 = 1 unit in
  // front of the camera.
  ScriptApi::pushVec3(L, camera.getPosition() +
                             0.25f * (p.x * right + p.y * camera.getUp() - p.z * camera.getDirection()));
  return 1;
}

// Null without a player manager or without a record for the id. The carry getters then use
// defaults, while getInventory and getHotbar raise an error.
std::shared_ptr<Player> localPlayerRecord(const MyPlayer& player) {
  return g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId())
                                           : nullptr;
}

// False when no game script is present, so such a game counts as one with a hotbar.
bool limitedInventory() {
  const GameScript* pScript = SharedCore::getGameScript();
  return pScript != nullptr && pScript->getRule(GameRule::LimitedInventory);
}

// The carry colour's packed bytes (red lowest) as a colour.
int getCarryColor(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  const std::shared_ptr<Player> pPlayer = localPlayerRecord(player);
  // Without a record all bits are set, which unpacks to opaque white.
  const uint32_t uColor = pPlayer ? pPlayer->m_uCarryColor : 0xFFFFFFFFu;
  // The factor is 1/255. For example 0xFF0080FF gives red 1, green 128/255 or about 0.5, blue 0
  // and alpha 1.
  const auto byte = [uColor](int iShift) { return float((uColor >> iShift) & 0xFFu) * 0.003921569f; };
  ScriptApi::pushColor(L, Color(byte(0), byte(8), byte(16), byte(24)));
  return 1;
}

// Without a player record the container id pushed is -1, and no error is raised.
int getCarry(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  const std::shared_ptr<Player> pPlayer = localPlayerRecord(player);
  ScriptApi::pushContainer(L, pPlayer ? pPlayer->m_iCarryContainerId : -1);
  return 1;
}

// The inventory exists only in a game with a limited inventory.
int getInventory(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  const std::shared_ptr<Player> pPlayer = localPlayerRecord(player);
  if (!pPlayer) return luaL_error(L, "Failed to find MyPlayers player");
  // A negative id means there is no container. getHotbar reads the same id field, and the rule
  // decides which of the two functions may hand it out.
  if (!limitedInventory() || pPlayer->m_iInventoryContainerId < 0)
    return luaL_error(L, "Failed to find MyPlayers inventory");
  ScriptApi::pushContainer(L, pPlayer->m_iInventoryContainerId);
  return 1;
}

// The hotbar is the one container of a game without a limited inventory.
int getHotbar(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  if (limitedInventory()) return luaL_error(L, "Not allowed to access hotbar in limited inventory mode");
  const std::shared_ptr<Player> pPlayer = localPlayerRecord(player);
  if (!pPlayer) return luaL_error(L, "Failed to find MyPlayers player");
  if (pPlayer->m_iInventoryContainerId < 0) return luaL_error(L, "Failed to find MyPlayers hotbar");
  ScriptApi::pushContainer(L, pPlayer->m_iInventoryContainerId);
  return 1;
}

int getOwnedLift(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  if (const std::shared_ptr<Lift> pLift = player.getOwnedLift())
    ScriptApi::pushLift(L, int32_t(pLift->getId()));
  else
    lua_pushnil(L);
  return 1;
}

// getFpAnimationInfo(name) -> {name, duration, looping} of the first-person model's animation; nil
// without one.
int getFpAnimationInfo(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sName = ScriptApi::checkString(L, 1);
  const MyPlayer& player = checkLocalPlayer(L);
  // Without the first-person model the lookup is skipped, and the script gets the same nil as for
  // an unknown name.
  const SkeletonAnimation* pAnimation = player.getHands() ? player.getHands()->getAnimation(sName) : nullptr;
  if (pAnimation == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  // Each lua_setfield pops its value, which leaves the table on top again, so index -2 is right
  // for all three fields.
  lua_createtable(L, 0, 3);
  lua_pushlstring(L, sName.data(), sName.size());
  lua_setfield(L, -2, "name");
  lua_pushnumber(L, pAnimation->getDuration());
  lua_setfield(L, -2, "duration");
  lua_pushboolean(L, pAnimation->bLooping);
  lua_setfield(L, -2, "looping");
  return 1;
}

// updateFpAnimation(name, time [, weight [, looping]]): sets the first-person model's animation
// (no state is made); the weights of a frame add up to the script animation weight, which holds
// the tools' own first-person animations back while it is on. An omitted weight is -1.
int updateFpAnimation(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 4);
  const std::string sName = ScriptApi::checkString(L, 1);
  const float fTime = ScriptApi::checkFiniteNumber(L, 2);
  const float fWeight = lua_isnoneornil(L, 3) ? -1.0f : ScriptApi::checkFiniteNumber(L, 3);
  const bool bLooping = ScriptApi::optBoolean(L, 4, false);
  const MyPlayer& player = checkLocalPlayer(L);
  FirstPersonHands* pHands = player.getHands().get();
  SkeletonAnimation* pAnimation = pHands != nullptr ? pHands->getAnimation(sName) : nullptr;
  // An unknown animation or a missing model is ignored quietly, before anything is added to the
  // weight sum.
  if (pAnimation == nullptr) return 0;
  pAnimation->bLooping = bLooping;
  pAnimation->setTime(fTime);
  pAnimation->fWeight = fWeight;
  pAnimation->bActive = fWeight > FirstPersonHands::kEpsilon;
  // The flag is only raised here, so a later call with a weight too small to count does not undo
  // an earlier one.
  if (pAnimation->bActive) pHands->m_bAnimatedThisFrame = true;
  pHands->m_fPlayerAnimationSum += fWeight;
  return 0;
}

// addRenderable / removeRenderable(path): queued for the first-person model's next update.
template <bool bAdd> int queueRenderable(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sPath = ScriptApi::checkContentPath(L, 1);
  const MyPlayer& player = checkLocalPlayer(L);
  // Without the model the path is dropped, not kept for later. Additions and removals go to
  // separate lists, which do not record the order between an add and a remove.
  if (FirstPersonHands* pHands = player.getHands().get())
    (bAdd ? pHands->m_vecPendingAdditions : pHands->m_vecPendingRemovals).push_back(sPath);
  return 0;
}

int setBlockSprinting(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const bool bBlocked = ScriptApi::optBoolean(L, 1, false);
  checkLocalPlayer(L).setBlockSprinting(bBlocked);
  return 0;
}

// isGarmentUnlocked(uuid): whether the local user may wear the customisation item; an unknown
// item is logged and answers false. Needs no local player.
int isGarmentUnlocked(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const Uuid uuid = ScriptApi::checkUuid(L, 1);
  const CharacterCustomizationManager* pManager = g_rigworkCharacterCustomizationManager;
  bool bUnlocked = false;
  // The item is known if either lookup finds it. A missing manager is tested first, so it takes
  // the same path: logged, and answered with false.
  if (pManager == nullptr || (pManager->findItem(uuid) == nullptr && !pManager->isInCatalogue(uuid)))
    RW_LOG_ERROR("Customization item {", uuid.toString(), "} doesn't exist");
  else
    bUnlocked = pManager->isUnlocked(uuid);
  lua_pushboolean(L, bUnlocked);
  return 1;
}

// The null entry ends the list, so a new namespace has to be added before it.
const LuaRegistrationFn s_arrClientRegistrations[] = {
    ScriptApi::registerLocalPlayerNamespace, ScriptApi::registerGuiNamespace,
    ScriptApi::registerWidgetNamespace,      ScriptApi::registerCameraNamespace,
    ScriptApi::registerToolNamespace,        ScriptApi::registerVisualizationNamespace,
    ScriptApi::registerAudioNamespace,       ScriptApi::registerParticleNamespace,
    ScriptApi::registerRenderNamespace,      nullptr};

} // namespace

namespace ScriptApi {

// Both renderable functions come from one template, told apart by its flag. The entry of two nulls
// must stay last, since it ends the table.
bool registerLocalPlayerNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"getPlayer", getPlayer},
                                        {"getId", getId},
                                        {"getPosition", getPosition},
                                        {"getDirection", getDirection},
                                        {"getRight", getRight},
                                        {"getUp", getUp},
                                        {"getRaycastStart", getRaycastStart},
                                        {"getRaycast", getRaycast},
                                        {"isInFirstPersonView", isInFirstPersonView},
                                        {"getFpBonePos", getFpBonePos},
                                        {"getActiveItem", getActiveItem},
                                        {"getSelectedHotbarSlot", getSelectedHotbarSlot},
                                        {"getCarryColor", getCarryColor},
                                        {"getCarry", getCarry},
                                        {"getInventory", getInventory},
                                        {"getHotbar", getHotbar},
                                        {"getOwnedLift", getOwnedLift},
                                        {"setDirection", setDirection},
                                        {"getFpAnimationInfo", getFpAnimationInfo},
                                        {"updateFpAnimation", updateFpAnimation},
                                        {"addRenderable", queueRenderable<true>},
                                        {"removeRenderable", queueRenderable<false>},
                                        {"setBlockSprinting", setBlockSprinting},
                                        {"setLockedControls", setLockedControls},
                                        {"getMouseDelta", getMouseDelta},
                                        {"getAimSensitivity", getAimSensitivity},
                                        {"isGarmentUnlocked", isGarmentUnlocked},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.localPlayer", kFunctions);
  return true;
}

// The array is static, so the pointer stays valid for the whole run and the caller must not free
// it.
const LuaRegistrationFn* getClientRegistrations() { return s_arrClientRegistrations; }

} // namespace ScriptApi
