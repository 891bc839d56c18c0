// bv.effect and the Effect kind: one-shot effects (played here, or sent to every game from a server
// callback), hosted one-shots, and the long-lived effects a client script creates, starts, stops,
// moves, parameterises and binds its callbacks to; parameters come from script values. bv.debris
// makes short-lived debris pieces of a shape.
#include "scriptapi/ScriptApiEffect.h"

#include "character/Character.h"
#include "core/Log.h"
#include "core/math/MathTypes.h"
#include "effect/Effect.h"
#include "effect/EffectDefinition.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "interactable/ControllerBase.h"
#include "physics/DebrisManager.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"
#include "shape/ShapeManager.h"
#include "world/World.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace ScriptApi;

constexpr char kEffect[] = "Effect";
// Stands in for a world id until the effect is started; actStart then sets the real one.
constexpr uint16_t kScriptWorldMarker =
    EffectManager::kScriptWorld;                                 // createEffect: the script's world at start
// Also tells 2D effects apart later: actStart leaves an effect placed here without a world.
constexpr uint16_t kScreenWorldMarker = EffectManager::kNoWorld; // createEffect2D: no world
constexpr uint8_t kScreenLayer = 3;

void logLuaWarning(const std::string& sText) {
  UTILS::logText(sText, UTILS::LogColour::Warning, UTILS::LogFlag::Lua | UTILS::LogFlag::Warning);
}

// luaL_error does not return, so the dereference is reached only with a manager present.
EffectManager& effectManager(lua_State* L) {
  if (!g_rigworkEffectManager) luaL_error(L, "No effect manager initialzied");
  return *g_rigworkEffectManager;
}

// The effect name at iIndex as the effect manager knows it: a content's own effect (its uuid text
// and the name) wins over the plain name; an unknown one is logged once and used all the same.
std::string checkEffectName(lua_State* L, int iIndex) {
  checkType(L, iIndex, LUA_TSTRING, "string");
  std::string sName = lua_tostring(L, iIndex);
  EffectManager& manager = effectManager(L);
  const LuaVM* pVM = getVM(L);
  // The uuid text and the name are joined without a separator. The qualified name is used only if
  // the manager has such an effect; otherwise the plain name stands, so content can still use the
  // shared effects.
  if (!sName.empty() && pVM && !pVM->m_uidEnvironment.isNil()) {
    const std::string sQualified = pVM->m_uidEnvironment.toString() + sName;
    if (manager.hasEffect(sQualified)) sName = sQualified;
  }
  if (!manager.hasEffect(sName))
    UTILS::logTextOnce(UTILS::sourcePrefix(__FILE__, __LINE__) + "Effect not found: \"" + sName + "\"",
                       UTILS::LogColour::Error, UTILS::LogFlag::Error);
  return sName;
}

// Host kind and id of a host argument; false for a userdata of any other kind.
bool hostOf(lua_State* L, int iIndex, uint8_t& uKind, int32_t& iId) {
  // Compares kind names, so callers make sure beforehand that the argument is a userdata. An
  // interactable without a controller still counts as a host, with id -1; only a foreign kind
  // gives false.
  const char* szType = typeNameOf(L, iIndex);
  if (std::strcmp(szType, "Interactable") == 0) {
    const std::shared_ptr<ControllerBase> pController = checkInteractable(L, iIndex);
    uKind = EffectHost::Interactable;
    iId = pController ? int32_t(pController->getId()) : -1;
    return true;
  }
  if (std::strcmp(szType, "Character") == 0) {
    uKind = EffectHost::Character;
    iId = int32_t(checkCharacter(L, iIndex)->getId());
    return true;
  }
  if (std::strcmp(szType, "Harvestable") == 0) {
    uKind = EffectHost::Harvestable;
    iId = handleId(L, iIndex, "Harvestable");
    // The id is already known; this call is made for its check of the handle, and its result is
    // not used.
    checkHarvestableHandle(L, iIndex);
    return true;
  }
  return false;
}

// bv.effect.playEffect(name, position, velocity?, rotation?, scale?, parameters?)
int playEffect(lua_State* L) {
  // Arguments are checked before the definition is looked up, so a bad position raises an error
  // even for an unknown effect. An unknown effect then ends the call without an error, as
  // checkEffectName has already logged it.
  checkArgumentRange(L, 2, 6);
  const std::string sName = checkEffectName(L, 1);
  const Vec3 position = checkVec3(L, 2);
  const Vec3 velocity = optVec3(L, 3, Vec3(0.0f));
  const Quat rotation = optQuat(L, 4, Quat(1.0f, 0.0f, 0.0f, 0.0f));
  const Vec3 scale = optVec3(L, 5, Vec3(1.0f));
  const uint16_t uWorldId = checkScriptWorld(L);
  EffectManager& manager = effectManager(L);
  const uint64_t uHash = EffectManager::hashName(sName);
  if (!manager.getDefinition(uHash)) return 0;
  // In a server callback the effect goes out over the network with its parameters as a list;
  // elsewhere it plays locally with them as a map. Both branches read argument 6 by the same
  // rules.
  if (isServerCallback()) {
    ParamList parameters;
    readParamList(L, 6, parameters, "bv.effect.playEffect");
    manager.playEffectNetworked(uHash, uWorldId, parameters, position, velocity, rotation, scale);
  } else {
    ParamMap parameters;
    readParamTable(L, 6, parameters, "bv.effect.playEffect");
    manager.playEffectByHash(uHash, uWorldId, 0, parameters, position, velocity, rotation, scale, 0.0f);
  }
  return 0;
}

// bv.effect.playHostedEffect(name, host, bone?, parameters?)
int playHostedEffect(lua_State* L) {
  checkClientSandbox(L);
  const int iCount = lua_gettop(L);
  checkArgumentRange(L, 2, 4);
  const std::string sName = checkEffectName(L, 1);
  // Keyed by name here, since playHostedEffect takes the names themselves, unlike the hashed maps
  // that readParamTable fills.
  std::map<std::string, ParamValue> mapParameters;
  if (iCount == 4 && !lua_isnil(L, 4)) {
    checkTable(L, 4);
    for (TableWalk walk(L, 4, "bv.effect.playHostedEffect", kMaxEffectParameters); walk.next();) {
      // The key is checked before lua_tostring, which would turn a numeric key into a string in
      // place and disturb the traversal.
      checkType(L, -2, LUA_TSTRING, "string");
      ParamValue value;
      // A value of an unsupported type is logged and left out; the remaining parameters still
      // count.
      if (paramValueFromLua(L, lua_gettop(L), value)) mapParameters[lua_tostring(L, -2)] = value;
      lua_pop(L, 1);
    }
  }
  const std::string sBone = lua_isnoneornil(L, 3) ? std::string() : std::string(checkString(L, 3));
  if (lua_type(L, 2) != LUA_TUSERDATA) return luaL_error(L, "No host provided for effect");
  uint8_t uKind = EffectHost::None;
  int32_t iHostId = -1;
  // A userdata that cannot be a host ends the call quietly, whereas a host argument that is no
  // userdata at all raises an error just above.
  if (!hostOf(L, 2, uKind, iHostId)) return 0;
  const uint16_t uWorldId = checkScriptWorld(L);
  effectManager(L).playHostedEffect(sName, uWorldId, mapParameters, uKind, iHostId, sBone);
  return 0;
}

// The unsigned id is stored as int32_t in the handle and cast back on each lookup, so the round
// trip keeps its bits.
void pushEffect(lua_State* L, uint32_t uId) { pushIdUserdata(L, kEffect, int32_t(uId)); }

// bv.effect.createEffect(name, host?, bone?) -> Effect
int createEffect(lua_State* L) {
  // The effect is created with a marker for its world, because the script's world is resolved only
  // when it starts. The script owns it through the returned handle, whose collection destroys it.
  checkClientSandbox(L);
  checkArgumentRange(L, 1, 3);
  const std::string sName = checkEffectName(L, 1);
  uint8_t uKind = EffectHost::None;
  int32_t iHostId = -1;
  std::string sBone;
  // Anything but a userdata here leaves the effect without a host, and the bone argument is then
  // not read. A userdata of an unsuitable kind raises an error, unlike in playHostedEffect.
  if (lua_type(L, 2) == LUA_TUSERDATA) {
    if (!hostOf(L, 2, uKind, iHostId)) return luaL_error(L, "Failed to create effect: '%s'", sName.c_str());
    if (!lua_isnoneornil(L, 3)) sBone = checkString(L, 3);
  }
  const std::shared_ptr<Effect> pEffect =
      effectManager(L).createEffect(sName, kScriptWorldMarker, 0, uKind, iHostId, sBone);
  if (!pEffect) return luaL_error(L, "Failed to create effect: '%s'", sName.c_str());
  pushEffect(L, pEffect->getId());
  return 1;
}

// bv.effect.createEffect2D(name) -> Effect
int createEffect2D(lua_State* L) {
  // Takes no host, so the handle it returns accepts setPosition and setRotation but refuses the
  // offset setters.
  checkClientSandbox(L);
  checkArgumentCount(L, 1);
  const std::string sName = checkEffectName(L, 1);
  const std::shared_ptr<Effect> pEffect =
      effectManager(L).createEffect(sName, kScreenWorldMarker, kScreenLayer, EffectHost::None, -1);
  if (!pEffect) return luaL_error(L, "Failed to create effect: '%s'", sName.c_str());
  pushEffect(L, pEffect->getId());
  return 1;
}

// bv.effect.estimateSize(name, parameters) -> how far the effect reaches
int estimateSize(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 2);
  const std::string sName = checkEffectName(L, 1);
  ParamMap parameters;
  // Starts from the definition's own parameters; the script's table is then written over them, so
  // a name given by the script wins and the others keep their defaults. An unknown effect is
  // estimated from the script's table alone.
  if (const EffectDefinition* pDefinition = effectManager(L).getDefinition(EffectManager::hashName(sName)))
    parameters = pDefinition->mapParameters;
  readParamTable(L, 2, parameters, "bv.effect.estimateSize");
  // Gives 0 for an absent parameter and overwrites bPresent on every call, so each test below
  // refers to the lookup just before it.
  const auto number = [&](uint64_t uHash, bool& bPresent) {
    auto itr = parameters.find(uHash);
    bPresent = itr != parameters.end();
    return bPresent ? itr->second.asFloat(0.0f) : 0.0f;
  };
  bool bPresent = false;
  float fSize = number(nameHash("radius"), bPresent);
  const float fMultiplier = number(0xd515f6ecf8d39025ull, bPresent);
  // The factor can only enlarge: a radius of 4 stays 4 with a factor of 0.5 and becomes 8 with a
  // factor of 2.
  if (bPresent) fSize *= fMultiplier > 1.0f ? fMultiplier : 1.0f;
  float fReach = number(nameHash("range"), bPresent);
  if (bPresent) {
    bool bAngle = false;
    const float fAngle = number(nameHash("coneAngle"), bAngle);
    // Turns a range along the axis into the length of the cone's slanted edge: a range of 10 at 60
    // degrees gives 10 / 0.5 = 20. The constant converts degrees to radians. Angles above 89 are
    // left out because the cosine nears zero there and the result would grow without bound.
    if (bAngle && fAngle > 0.0f && fAngle <= 89.0f) fReach /= std::cos(fAngle * 0.017453292f);
  }
  // The larger of the two wins; an effect with neither a radius nor a range gives 0.
  lua_pushnumber(L, std::max(fSize, fReach));
  return 1;
}

// ---- the Effect kind ----

// The effect behind argument 1; empty (the method does nothing) without an effect manager.
int32_t rawHandleId(lua_State* L) {
  // Reads the id without checking the kind and without raising an error, giving 0 when argument 1
  // is no userdata. That suits the existence test and the collector, while methods go through
  // checkEffect.
  int32_t iId = 0;
  if (void* p = lua_touserdata(L, 1)) std::memcpy(&iId, p, sizeof(iId));
  return iId;
}

// Null comes back only when there is no manager; with one, a handle whose effect is gone raises an
// error. Callers therefore need the null test, but not a message of their own.
std::shared_ptr<Effect> checkEffect(lua_State* L) {
  const int32_t iId = handleId(L, 1, kEffect);
  if (!g_rigworkEffectManager) return nullptr;
  std::shared_ptr<Effect> pEffect = g_rigworkEffectManager->getEffect(uint32_t(iId));
  if (!pEffect) luaL_error(L, "%s does not exist", kEffect);
  return pEffect;
}

bool effectExists(lua_State* L) {
  return g_rigworkEffectManager && g_rigworkEffectManager->getEffect(uint32_t(rawHandleId(L))) != nullptr;
}

int effectGetId(lua_State* L) {
  checkArgumentCount(L, 1);
  // Answers from the handle alone; the effect itself is not looked up here.
  lua_pushinteger(L, handleId(L, 1, kEffect));
  return 1;
}

// A client method of no further arguments that acts on the effect.
template <void (*fnAct)(lua_State*, Effect&)> int clientAction(lua_State* L) {
  // Shared body of start, the stop variants and clearEventCallbacks. The action comes in as a
  // template argument, so each one becomes a plain C function that fits the method table.
  checkClientSandbox(L);
  checkArgumentCount(L, 1);
  if (const std::shared_ptr<Effect> pEffect = checkEffect(L)) fnAct(L, *pEffect);
  return 0;
}

void actStart(lua_State* L, Effect& effect) {
  // Hosted effects and 2D effects keep their placement. Any other effect is put into the calling
  // script's world on every start, which replaces the marker given by createEffect.
  if (!effect.hasHost() && effect.getPlacedWorldId() != kScreenWorldMarker)
    effect.setWorldId(checkScriptWorld(L));
  effect.start(0.0f);
}
void actStop(lua_State*, Effect& effect) { effect.stop(); }
void actStopBreakSustain(lua_State*, Effect& effect) { effect.stopBreakSustain(); }
void actStopImmediate(lua_State*, Effect& effect) { effect.stopImmediate(); }
void actClearEventCallbacks(lua_State*, Effect& effect) { effect.clearEventCallbacks(); }

int effectDestroy(lua_State* L) {
  checkArgumentCount(L, 1);
  if (const std::shared_ptr<Effect> pEffect = checkEffect(L)) {
    pEffect->stop();
    pEffect->destroy();
  }
  return 0;
}

// Shared body of the yes-or-no methods. Without an effect manager the answer is false.
template <bool (Effect::*fnTest)() const> int clientTest(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 1);
  const std::shared_ptr<Effect> pEffect = checkEffect(L);
  lua_pushboolean(L, pEffect && (pEffect.get()->*fnTest)());
  return 1;
}

// The setters: hosted effects take only offsets (and scale), effects without host only a place.
enum class Placement : uint8_t { Unhosted, Hosted, Any };

// Defined only for the two types below, so a clientSetter for another type needs its own
// specialisation.
template <typename T> T readValue(lua_State* L, int iIndex);
template <> Vec3 readValue<Vec3>(lua_State* L, int iIndex) { return checkVec3(L, iIndex); }
template <> Quat readValue<Quat>(lua_State* L, int iIndex) { return checkQuat(L, iIndex); }

template <typename T, void (Effect::*fnSet)(const T&), Placement ePlacement, const char* szWarning>
int clientSetter(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 2);
  // The value is read before the effect is looked up, so a wrong type raises an error whatever
  // state the effect is in.
  const T value = readValue<T>(L, 2);
  const std::shared_ptr<Effect> pEffect = checkEffect(L);
  // Setting something on a destroyed effect that can still be found is ignored without a warning.
  if (!pEffect || pEffect->isDestroyed()) return 0;
  // Placement decides who may call: setPosition is refused on a hosted effect, setOffsetPosition
  // on one without a host, and setScale passes for both.
  const bool bRefused = (ePlacement == Placement::Unhosted && pEffect->hasHost()) ||
                        (ePlacement == Placement::Hosted && !pEffect->hasHost());
  if (bRefused) {
    // An empty text means a silent refusal, as with setVelocity on a hosted effect.
    if (szWarning[0] != '\0') logLuaWarning(szWarning);
    return 0;
  }
  (pEffect.get()->*fnSet)(value);
  return 0;
}

// These texts are named arrays because a string literal cannot be a template argument.
constexpr char kNoWarning[] = "";
constexpr char kPositionWarning[] = "setPosition does nothing on effects bound to a host interactable";
constexpr char kRotationWarning[] = "setRotation does nothing on effects bound to a host interactable";
constexpr char kOffsetPositionWarning[] =
    "setOffsetPosition does nothing on effects that are not bound to a host interactable";
constexpr char kOffsetRotationWarning[] =
    "setOffsetRotation does nothing on effects that are not bound to a host interactable";

int effectSetParameter(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 3);
  checkType(L, 2, LUA_TSTRING, "string");
  const std::shared_ptr<Effect> pEffect = checkEffect(L);
  ParamValue value;
  // The value is converted first, so an unsupported type is logged even when there is no effect to
  // set it on.
  if (!paramValueFromLua(L, 3, value) || !pEffect) return 0;
  // Uses the same name hash as the parameter tables, so a name means the same parameter here as in
  // playEffect.
  pEffect->setParameter(nameHash(lua_tostring(L, 2)), value);
  return 0;
}

// The camera of the newest instance the effect holds.
std::shared_ptr<EffectInstance> newestInstance(lua_State* L) {
  // Makes the sandbox and argument checks for all four camera methods, which is why they have none
  // of their own. A null result means no manager or no instance; the getters turn it into nil and
  // hasActiveCamera into false.
  checkClientSandbox(L);
  checkArgumentCount(L, 1);
  const std::shared_ptr<Effect> pEffect = checkEffect(L);
  if (!pEffect) return nullptr;
  std::vector<std::shared_ptr<EffectInstance>> vecInstances = pEffect->getInstances();
  // The last entry of the list is taken as the newest.
  return vecInstances.empty() ? nullptr : vecInstances.back();
}
int effectGetCameraPosition(lua_State* L) {
  if (const std::shared_ptr<EffectInstance> pInstance = newestInstance(L))
    pushVec3(L, pInstance->getCameraPosition());
  else
    lua_pushnil(L);
  return 1;
}
int effectGetCameraRotation(lua_State* L) {
  if (const std::shared_ptr<EffectInstance> pInstance = newestInstance(L))
    pushQuat(L, pInstance->getCameraRotation());
  else
    lua_pushnil(L);
  return 1;
}
int effectGetCameraFov(lua_State* L) {
  if (const std::shared_ptr<EffectInstance> pInstance = newestInstance(L))
    lua_pushnumber(L, pInstance->getCameraFov());
  else
    lua_pushnil(L);
  return 1;
}
int effectHasActiveCamera(lua_State* L) {
  const std::shared_ptr<EffectInstance> pInstance = newestInstance(L);
  lua_pushboolean(L, pInstance && pInstance->hasActiveCamera());
  return 1;
}

// Effect:bindEventCallback(name, data?, target?): the calling instance's method is called with the
// event's name and the data when a running instance reaches a script event of the effect.
int effectBindEventCallback(lua_State* L) {
  // Collects the method name, the calling script instance, the serialised data and an optional
  // target into one callback. An effect that no longer exists raises an error before any of this
  // is built.
  checkClientSandbox(L);
  checkArgumentRange(L, 2, 4);
  checkType(L, 2, LUA_TSTRING, "string");
  const std::shared_ptr<Effect> pEffect = checkEffect(L);
  EffectEventCallback callback;
  callback.sCallback = lua_tostring(L, 2);
  // The instance is named by its script reference, as generic callbacks name it.
  if (g_rigworkLuaManager)
    callback.uScriptInstance = uint32_t(g_rigworkLuaManager->getCallbackState().iScriptRef);
  // The data follows the event's name in the callback's arguments: the value alone, no header.
  BitStream stream;
  // Without a data argument a nil is written, so there is a value after the event's name in either
  // case.
  if (lua_gettop(L) >= 3)
    LuaObjectSerializer::writeValue(L, stream, 3, getVM(L));
  else
    LuaObjectSerializer::writeNil(stream);
  // Copies the bytes out, as the stream ends with this function while the callback lives on with
  // the effect.
  callback.vecArguments.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
  if (lua_gettop(L) == 4 && !lua_isnil(L, 4)) {
    if (LuaVM* pVM = getVM(L)) {
      // makeWeakRef takes no index, so the target is copied to the top of the stack for it and
      // popped afterwards.
      lua_pushvalue(L, 4);
      const WeakScriptRef target = pVM->makeWeakRef();
      lua_pop(L, 1);
      callback.arrReference[0] = target.iRef;
      callback.arrReference[1] = target.uGeneration;
    }
  }
  // Without an effect manager the finished callback is simply dropped.
  if (pEffect) pEffect->addEventCallback(std::move(callback));
  return 0;
}

// Effect:setWorld(world?): the given world, or the calling script's.
int effectSetWorld(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentRange(L, 1, 2);
  // The world is settled before the effect is looked up, so a bad world argument raises an error
  // first.
  const uint16_t uWorldId = lua_isnoneornil(L, 2) ? checkScriptWorld(L) : checkWorld(L, 2)->getWorldId();
  if (const std::shared_ptr<Effect> pEffect = checkEffect(L)) pEffect->setWorldId(uWorldId);
  return 0;
}

int effectSetTimeOfDay(lua_State* L) {
  checkClientSandbox(L);
  // The count includes the effect itself, so a script has to pass all four values, the two flags
  // included.
  checkArgumentCount(L, 5);
  const bool bEnabled = optBoolean(L, 2, false);
  const float fStart = checkFiniteFloat(L, 3);
  const float fEnd = checkFiniteFloat(L, 4);
  const bool bInvert = optBoolean(L, 5, false);
  if (const std::shared_ptr<Effect> pEffect = checkEffect(L))
    pEffect->setTimeOfDay(bEnabled, fStart, fEnd, bInvert);
  return 0;
}

int effectSetAutoPlay(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 2);
  const bool bAutoPlay = optBoolean(L, 2, false);
  if (const std::shared_ptr<Effect> pEffect = checkEffect(L)) pEffect->setAutoPlay(bAutoPlay);
  return 0;
}

// The effect judges the two distances itself. A refused pair leads to a warning in the log instead
// of a Lua error, so the script runs on.
int effectSetStartStopDistance(lua_State* L) {
  checkClientSandbox(L);
  checkArgumentCount(L, 3);
  const float fStart = checkFiniteFloat(L, 2);
  const float fStop = checkFiniteFloat(L, 3);
  const std::shared_ptr<Effect> pEffect = checkEffect(L);
  if (pEffect && !pEffect->setStartStopDistance(fStart, fStop))
    UTILS::logText("setAutoPlayDistance invalid parameters. Expected 0 < startDistance < stopDistance",
                   UTILS::LogColour::Warning, UTILS::LogFlag::Lua | UTILS::LogFlag::Warning);
  return 0;
}

// Collecting a handle destroys its effect.
int effectGc(lua_State* L) {
  // The manager may already be gone when a VM collects its last handles. The raw id is used
  // because a collector should not raise an error for an effect that was destroyed earlier.
  if (!g_rigworkEffectManager) return 0;
  const int32_t iId = rawHandleId(L);
  // A script must therefore hold on to the handle for as long as it wants the effect; dropping the
  // last reference to a playing effect ends it at the next collection.
  if (const std::shared_ptr<Effect> pEffect = g_rigworkEffectManager->getEffect(uint32_t(iId))) {
    pEffect->stop();
    pEffect->destroy();
  }
  return 0;
}

const LuaUserdataMember kMembers[] = {{"id", effectGetId, nullptr}, {nullptr, nullptr, nullptr}};

// The setters differ only in their template arguments: value type, Effect method, who may use it
// and the warning for a refusal. A new setter of this shape needs just a line here.
const luaL_Reg kMethods[] = {
    {"getId", effectGetId},
    {"start", clientAction<actStart>},
    {"stop", clientAction<actStop>},
    {"stopBreakSustain", clientAction<actStopBreakSustain>},
    {"stopImmediate", clientAction<actStopImmediate>},
    {"destroy", effectDestroy},
    {"isPlaying", clientTest<&Effect::isPlaying>},
    {"isDone", clientTest<&Effect::isDone>},
    {"setPosition", clientSetter<Vec3, &Effect::setPosition, Placement::Unhosted, kPositionWarning>},
    {"setScale", clientSetter<Vec3, &Effect::setScale, Placement::Any, kNoWarning>},
    {"setVelocity", clientSetter<Vec3, &Effect::setVelocity, Placement::Unhosted, kNoWarning>},
    {"setRotation", clientSetter<Quat, &Effect::setRotation, Placement::Unhosted, kRotationWarning>},
    {"setOffsetPosition",
     clientSetter<Vec3, &Effect::setOffsetPosition, Placement::Hosted, kOffsetPositionWarning>},
    {"setOffsetRotation",
     clientSetter<Quat, &Effect::setOffsetRotation, Placement::Hosted, kOffsetRotationWarning>},
    {"setParameter", effectSetParameter},
    {"getCameraPosition", effectGetCameraPosition},
    {"getCameraRotation", effectGetCameraRotation},
    {"getCameraFov", effectGetCameraFov},
    {"hasActiveCamera", effectHasActiveCamera},
    {"bindEventCallback", effectBindEventCallback},
    {"clearEventCallbacks", clientAction<actClearEventCallbacks>},
    {"setWorld", effectSetWorld},
    {"setTimeOfDay", effectSetTimeOfDay},
    {"setAutoPlay", effectSetAutoPlay},
    {"setStartStopDistance", effectSetStartStopDistance},
    {nullptr, nullptr}};
// Equality goes by id, so two handles to the same effect compare equal.
const luaL_Reg kMetaMethods[] = {{"__newindex", memberNewIndexOf<kMembers>},
                                 {"__index", memberIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kEffect>},
                                 {"__gc", effectGc},
                                 {nullptr, nullptr}};

const LuaUserdataType s_effectType =
    handleKind<kEffect>(LuaUserdataTypeId::Effect, LuaUserdataScope::ClientInterface, effectExists, false);

// ---- bv.debris ----

// bv.debris.createDebris(shape uuid, position, rotation, velocity?, angular velocity?, colour?,
// lifetime?)
int createDebris(lua_State* L) {
  // Every argument is checked before the shape is registered, so a bad one raises an error without
  // leaving anything behind in the debris manager.
  checkClientSandbox(L);
  checkArgumentRange(L, 3, 7);
  const Uuid shape = checkUuid(L, 1);
  DebrisSpawnRequest request;
  request.position = checkVec3(L, 2);
  request.rotation = checkQuat(L, 3);
  request.linearVelocity = optVec3(L, 4, Vec3(0.0f));
  request.angularVelocity = optVec3(L, 5, Vec3(0.0f));
  if (!lua_isnoneornil(L, 6)) {
    const Color color = checkColor(L, 6);
    request.uColor = packColor(Vec4(color.r, color.g, color.b, color.a));
  } else {
    // Without a colour argument the shape's own default is used, or 0 when there is no shape
    // manager.
    request.uColor = g_rigworkShapeManager ? g_rigworkShapeManager->getDefaultColor(shape) : 0;
  }
  // Debris lasts 10 by default; a given lifetime only has to be finite here.
  request.fLifetime = lua_isnoneornil(L, 7) ? 10.0f : checkFiniteFloat(L, 7);
  request.scale = Vec3(1.0f);
  request.uWorldId = checkScriptWorld(L);
  DebrisManager* pDebris = g_rigworkDebrisManager;
  // A missing debris manager and a refused shape both end up as a negative type, so one error
  // covers the two cases.
  const int64_t iType = pDebris ? pDebris->registerShapeType(shape, 1, 1, 1) : -1;
  if (iType < 0) return luaL_error(L, "Failed to create debris of shape {%s}", shape.toString().c_str());
  pDebris->queueDebris(iType, request);
  return 0;
}

} // namespace

namespace ScriptApi {

// Converts by the value's actual Lua type, so the string "5" stays a string and does not become a
// number. An unsupported type logs a warning, returns false and leaves out untouched; a number
// that is not finite raises an error. Callers skip the parameter on false.
bool paramValueFromLua(lua_State* L, int iIndex, ParamValue& out) {
  switch (lua_type(L, iIndex)) {
  case LUA_TBOOLEAN:
    out = ParamValue::makeBool(lua_toboolean(L, iIndex) != 0);
    return true;
  case LUA_TNUMBER:
    out = ParamValue::makeFloat(checkFiniteFloat(L, iIndex));
    return true;
  case LUA_TSTRING: {
    size_t uLength = 0;
    const char* szText = lua_tolstring(L, iIndex, &uLength);
    // The length is passed along, so text with zero bytes inside is not cut short.
    out = ParamValue::makeString(std::string_view(szText, uLength));
    return true;
  }
  case LUA_TUSERDATA:
    switch (getUserdataTypeId(L, iIndex)) {
    case LuaUserdataTypeId::Uuid:
      out = ParamValue::makeUuid(checkUuid(L, iIndex));
      return true;
    case LuaUserdataTypeId::Vec3:
      out = ParamValue::makeVec3(checkVec3(L, iIndex));
      return true;
    case LuaUserdataTypeId::Quat: {
      const Quat q = checkQuat(L, iIndex);
      // Quaternions travel as a four-part vector in the order x, y, z, w, while colours have a
      // kind of their own.
      out = ParamValue::makeVec4(Vec4(q.x, q.y, q.z, q.w));
      return true;
    }
    case LuaUserdataTypeId::Color: {
      const Color c = checkColor(L, iIndex);
      out = ParamValue::makeColor(Vec4(c.r, c.g, c.b, c.a));
      return true;
    }
    default:
      logLuaWarning("playEffect does not support this parameter userdata type.");
      return false;
    }
  default:
    logLuaWarning("playEffect does not support this parameter data type.");
    return false;
  }
}

namespace {
// The table of named parameters at iIndex, when it is the last argument and not nil.
template <typename Fn> bool walkParameters(lua_State* L, int iIndex, const char* szCall, Fn fnAdd) {
  // Compared with the top of the stack, so a caller must not have pushed anything of its own yet.
  // For playEffect with five arguments the top is 5, not 6: nothing is read, false is returned and
  // the output stays as it was.
  if (iIndex != lua_gettop(L) || lua_isnil(L, iIndex)) return false;
  checkTable(L, iIndex);
  for (TableWalk walk(L, iIndex, szCall, kMaxEffectParameters); walk.next();) {
    // Any key that is not a string raises an error, so a plain array is refused at its first
    // entry.
    checkType(L, -2, LUA_TSTRING, "string");
    ParamValue value;
    if (paramValueFromLua(L, lua_gettop(L), value)) fnAdd(nameHash(lua_tostring(L, -2)), std::move(value));
    // Removes the value but leaves the key, from which the walk goes on.
    lua_pop(L, 1);
  }
  return true;
}
} // namespace

// Writes into the map without clearing it first, which lets estimateSize lay the script's values
// over the defaults.
bool readParamTable(lua_State* L, int iIndex, ParamMap& mapOut, const char* szCall) {
  return walkParameters(L, iIndex, szCall,
                        [&](uint64_t uHash, ParamValue value) { mapOut[uHash] = std::move(value); });
}

// Appends in the order of the walk, and Lua does not define that order for named keys.
bool readParamList(lua_State* L, int iIndex, ParamList& vecOut, const char* szCall) {
  return walkParameters(L, iIndex, szCall, [&](uint64_t uHash, ParamValue value) {
    vecOut.emplace_back(uHash, std::move(value));
  });
}

bool registerEffectApi(LuaVM& vm) {
  // Registration has to leave the VM's stack at the height it found.
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_effectType, kMethods, kMetaMethods);
  recordMembers(kEffect, kMembers);
  static const luaL_Reg kEffectFunctions[] = {
      {"playEffect", playEffect},     {"playHostedEffect", playHostedEffect},
      {"createEffect", createEffect}, {"createEffect2D", createEffect2D},
      {"estimateSize", estimateSize}, {nullptr, nullptr}};
  vm.registerFunctions("bv.effect", kEffectFunctions);
  static const luaL_Reg kDebrisFunctions[] = {{"createDebris", createDebris}, {nullptr, nullptr}};
  vm.registerFunctions("bv.debris", kDebrisFunctions);
  return true;
}

} // namespace ScriptApi
