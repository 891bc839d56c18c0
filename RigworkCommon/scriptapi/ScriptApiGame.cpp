#include "scriptapi/ScriptApiGame.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/FrameGlobals.h"
#include "core/GameMode.h"
#include "core/GameSettings.h"
#include "core/net/SharedCore.h"
#include "gameplay/ChatCommandManager.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/TickLag.h"
#include "renderer/RenderableUtil.h"
#include "script/LuaManager.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiCell.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiMelee.h"
#include "scriptapi/ScriptApiPhysics.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "scriptapi/ScriptApiWorld.h"
#include "world/TerrainInfo.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <json/value.h>
#include <json/writer.h>
#include <lua.hpp>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// bv.world.createWorld(scriptFile, className [, data [, seed]]) -> World: the data (any value that
// converts to JSON) becomes the world's terrain parameters, the seed (an integer, default 0) lays
// out its terrain. The world is added at the next world update, under an id from the id provider.
int createWorld(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentRange(L, 2, 4);
  // A content's own path: "$CONTENT_DATA" becomes the calling script's content, and a path
  // outside the data roots is refused.
  const std::string sFile = ScriptApi::checkPathArgument(L, 1);
  const std::string sClass = ScriptApi::checkString(L, 2);
  std::string sParams;
  if (lua_gettop(L) >= 3 && !lua_isnil(L, 3)) {
    Json::Value data;
    ScriptUtils::toJson(L, data, 3);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    sParams = Json::writeString(writer, data) + "\n";
  }
  int32_t iSeed = 0;
  if (lua_gettop(L) >= 4 && !lua_isnil(L, 4)) {
    const int64_t iValue = ScriptApi::checkInteger(L, 4);
    if (iValue < INT32_MIN || iValue > INT32_MAX) return luaL_error(L, "The seed must be a 32-bit integer");
    iSeed = int32_t(iValue);
  }
  if (g_rigworkWorldManager == nullptr) return luaL_error(L, "No world manager");
  WorldInfo info;
  info.iSeed = iSeed;
  info.sScriptFile = sFile;
  info.sScriptClass = sClass;
  info.sTerrainParams = sParams;
  const std::shared_ptr<World> pWorld = g_rigworkWorldManager->createWorld(info);
  if (!pWorld) return luaL_error(L, "Critical error: Couldnt create a new world!");
  const uint16_t uId = pWorld->getWorldId();
  ScriptApi::pushIdUserdata(L, "World", int32_t(uId));
  return 1;
}

// bv.world.loadWorld(world) -> boolean: a world the game keeps a recipe of is made again (added
// at the next world update); false, after the world manager's error line, without a recipe.
int loadWorld(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 1);
  const int32_t iId = ScriptApi::checkHandle(L, 1, "World");
  if (iId < 0 || iId >= 0xFFFE) return luaL_error(L, "Invalid world id");
  if (g_rigworkWorldManager == nullptr) return luaL_error(L, "No world manager");
  WorldManager& worlds = *g_rigworkWorldManager;
  if (worlds.getWorld(uint16_t(iId), true) || worlds.getPendingWorld(uint16_t(iId)))
    return luaL_error(L, "World already exists!");
  lua_pushboolean(L, worlds.loadWorld(uint16_t(iId)) != nullptr);
  return 1;
}

// bv.world.getId(world) -> integer
int getWorldId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, ScriptApi::checkHandle(L, 1, "World"));
  return 1;
}

// The world a World userdata names: added, queued for removal or waiting to be added; raises
// otherwise.
World& checkLoadedWorld(lua_State* L, int iIndex) {
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, "World");
  std::shared_ptr<World> pWorld;
  if (g_rigworkWorldManager && iId >= 0 && iId <= 0xFFFF) {
    pWorld = g_rigworkWorldManager->getWorld(uint16_t(iId), true);
    if (!pWorld) pWorld = g_rigworkWorldManager->getPendingWorld(uint16_t(iId));
  }
  if (!pWorld) luaL_error(L, "%s does not exist", "World");
  return *pWorld; // the manager keeps it for the call
}

// World:destroy() (also bv.world.destroyWorld): the host queues the world for removal; the world
// goes at the next removal pass. Elsewhere nothing happens.
int worldDestroy(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 1);
  const World& world = checkLoadedWorld(L, 1);
  if (SharedCore::isServer()) g_rigworkWorldManager->queueWorldRemoval(world.getWorldId());
  return 0;
}

// World:isIndoor() -> boolean
int worldIsIndoor(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushboolean(L, checkLoadedWorld(L, 1).m_terrainInfo.bIsIndoor);
  return 1;
}

// World:setTerrainScriptData(data): the data the world's script generators are made with from
// now on.
int worldSetTerrainScriptData(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  World& world = checkLoadedWorld(L, 1);
  Json::Value data;
  ScriptUtils::toJson(L, data, 2);
  world.m_data = std::move(data);
  return 0;
}

// bv.world.getLegacyCreativeWorld() -> World or nil: world 0 when the game keeps its recipe.
int getLegacyCreativeWorld(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 0);
  WorldInfo info;
  if (g_rigworkWorldManager && g_rigworkWorldManager->getWorldInfo(0, info))
    ScriptApi::pushIdUserdata(L, "World", 0);
  else
    lua_pushnil(L);
  return 1;
}

const luaL_Reg s_arrWorldMethods[] = {
    {"destroy", worldDestroy},
    {"getId", getWorldId},
    {"isIndoor", worldIsIndoor},
    {"loadCell", ScriptApi::worldLoadCell},
    {"reloadCell", ScriptApi::worldReloadCell},
    {"setTerrainScriptData", worldSetTerrainScriptData},
    {"terrainSphereModification", ScriptApi::worldTerrainSphereModification},
    {nullptr, nullptr}};

// Two World values are equal when they name one world id, whether or not the world still exists.
int worldEq(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  lua_pushboolean(L, ScriptApi::checkHandle(L, 1, "World") == ScriptApi::checkHandle(L, 2, "World"));
  return 1;
}

const LuaUserdataMember kWorldMembers[] = {{"id", getWorldId, nullptr}, {nullptr, nullptr, nullptr}};
const luaL_Reg s_arrWorldMetaMethods[] = {{"__eq", worldEq},
                                          {"__index", ScriptApi::memberIndexOf<kWorldMembers>},
                                          {"__newindex", ScriptApi::memberNewIndexOf<kWorldMembers>},
                                          {nullptr, nullptr}};

void pushWorldIds(lua_State* L) {
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, 0xFFFF);
  lua_setfield(L, -2, "anyWorld");
  lua_pushinteger(L, 0xFFFE);
  lua_setfield(L, -2, "noWorld");
}

// bv.character.preloadRenderables(paths): client; each value of the table, a content path, is loaded
// into the renderable cache ahead of its use (keys are ignored).
int preloadRenderables(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::checkTable(L, 1);
  // A load may take a while: the bound is asked at every path.
  for (ScriptApi::TableWalk walk(L, 1, "bv.character.preloadRenderables", 0, 4096); walk.next();) {
    const std::string sPath = ScriptApi::checkContentPath(L, lua_gettop(L));
    RenderableUtil::loadRenderable(sPath, rend::RenderableLoadOptions{MaterialCategory_Characters});
    lua_pop(L, 1);
  }
  return 0;
}

// bv.character.createCharacter(player, world, position [, yaw, pitch]) -> Character: the player's
// new character, standing in the world; a character the player had before goes. In the challenge
// builder's world 1 it is the builder's character (it flies and reaches further), except while
// the level is tested: a test run plays with the character the level plays with. A sixth argument
// is taken and left alone.
int createCharacter(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 3, 6);
  std::shared_ptr<Player> pPlayer = ScriptApi::checkPlayer(L, 1);
  // A world made in this tick is added at the next world update, before the character's tick.
  std::shared_ptr<World> pWorld = ScriptApi::checkWorld(L, 2);
  CharacterCreateInfo info;
  info.position = ScriptApi::checkVec3(L, 3);
  // No character is placed at a NaN or infinite position: it would reach the physics world.
  if (!std::isfinite(info.position.x) || !std::isfinite(info.position.y) || !std::isfinite(info.position.z))
    return luaL_error(L, "Expected a finite Vec3 as argument 3");
  info.fYaw = lua_isnoneornil(L, 4) ? 0.0f : ScriptApi::checkFiniteFloat(L, 4);
  info.fPitch = lua_isnoneornil(L, 5) ? 0.0f : ScriptApi::checkFiniteFloat(L, 5);
  const int32_t iWorldId = int32_t(pWorld->getWorldId());
  if (g_rigworkCharacterManager == nullptr) return luaL_error(L, "No character manager");
  info.uOwnerUserId = pPlayer->m_uUserId;
  info.uWorldId = uint16_t(iWorldId);
  if (g_rigworkWorldManager->getGameMode() == EGameMode::ChallengeBuilder && iWorldId == 1 &&
      !SharedCore::isChallengeTest()) {
    info.characterType = Character::kBuilderType;
    info.bTypePresent = true;
  }
  // Scripts run in the logic task while the physics tasks walk the character table: the new
  // character waits in the pending list, registered before the next tasks start.
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->createCharacter(info, false);
  if (!pCharacter) return luaL_error(L, "Failed to create the character");
  g_rigworkCharacterManager->addPendingCharacter(pCharacter);
  const int32_t iOld = pPlayer->m_iCharacterId;
  pPlayer->setCharacter(pCharacter->getId());
  if (iOld != -1 && iOld != pCharacter->getId()) g_rigworkCharacterManager->removeCharacter(iOld);
  pCharacter->setOwner(pPlayer->m_iId, true);
  ScriptApi::pushCharacter(L, pCharacter->getId());
  return 1;
}

// bv.game.set<Rule>(value): the host's game script sets a game rule (nil is false); the clients get
// the whole rule record again.
template <GameRule eRule> int setGameRule(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 1);
  const bool bValue = ScriptApi::optBoolean(L, 1, false);
  if (GameScript* pScript = SharedCore::getGameScript()) pScript->setRule(eRule, bValue);
  return 0;
}

// bv.game.get<Rule>() -> boolean
template <GameRule eRule> int getGameRule(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  const GameScript* pScript = SharedCore::getGameScript();
  lua_pushboolean(L, pScript != nullptr && pScript->getRule(eRule));
  return 1;
}

// bv.game.getCurrentTick() -> the number of the tick being run
int getCurrentTick(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  lua_pushnumber(L, getRunningTick());
  return 1;
}

// bv.game.getServerTick() -> the host's number of the tick being run: a client adds its estimate
// of how far the host is ahead.
int getServerTick(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  lua_pushnumber(L, double(ScriptApi::clientServerTick()));
  return 1;
}

// The time of day of this process, as a client's script last set it (not sent anywhere).
float s_fTimeOfDay = 0.0f;

// bv.game.setTimeOfDay(time) (client)
int setTimeOfDay(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  s_fTimeOfDay = ScriptApi::checkFiniteNumber(L, 1);
  return 0;
}

} // namespace

uint32_t ScriptApi::clientServerTick() {
  int64_t iTick = getRunningTick();
  if (!SharedCore::isServer() && g_rigworkTickLag) iTick += g_rigworkTickLag->m_iTickOffset;
  return uint32_t(iTick);
}

float ScriptApi::clientTimeOfDay() { return s_fTimeOfDay; }

namespace {

// bv.game.getTimeOfDay() -> number
int getTimeOfDay(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  lua_pushnumber(L, s_fTimeOfDay);
  return 1;
}

// bv.game.getDifficulty() -> the "Difficulty" setting, -1 without one
int getDifficulty(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  int32_t iDifficulty = -1;
  if (!g_rigworkGameSettings || !g_rigworkGameSettings->getInt("Difficulty", iDifficulty)) iDifficulty = -1;
  lua_pushnumber(L, iDifficulty);
  return 1;
}

// One entry of bindChatCommand's parameter table: { type [, name [, optional]] }.
ChatCommandManager::Param readChatParameter(lua_State* L, int iEntry, int64_t iKey) {
  ChatCommandManager::Param param;
  param.eType = ChatCommandManager::ParamType::Bool;
  param.sName = "p" + std::to_string(iKey);
  lua_pushnil(L);
  while (lua_next(L, iEntry) != 0) {
    const int iValue = lua_gettop(L);
    switch (ScriptApi::checkInteger(L, iValue - 1)) {
    case 1: {
      const std::string sType = ScriptApi::checkString(L, iValue);
      if (sType == "bool" || sType == "b")
        param.eType = ChatCommandManager::ParamType::Bool;
      else if (sType == "int" || sType == "i")
        param.eType = ChatCommandManager::ParamType::Int;
      else if (sType == "number" || sType == "n")
        param.eType = ChatCommandManager::ParamType::Float;
      else if (sType == "string" || sType == "s")
        param.eType = ChatCommandManager::ParamType::String;
      else
        luaL_error(L, "Unknown type: '%s'", sType.c_str());
      break;
    }
    case 2:
      param.sName = ScriptApi::checkString(L, iValue);
      break;
    case 3:
      param.bOptional = lua_isnil(L, iValue) ? false : ScriptApi::checkBoolean(L, iValue);
      break;
    default:
      luaL_error(L, "Too many values in parameter definition");
    }
    lua_settop(L, iValue - 1);
  }
  return param;
}

// The most parameters a chat command takes: every line typed is parsed against them.
constexpr size_t kMaxChatParameters = 256;

// bv.game.bindChatCommand(command, parameters, callback, help): the game script answers a chat
// command; its callback gets one array, the command and then the parsed arguments.
int bindChatCommand(lua_State* L) {
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 4);
  const std::string sCommand = ScriptApi::checkString(L, 1);
  ScriptApi::checkTable(L, 2);
  const std::string sCallback = ScriptApi::checkString(L, 3);
  const std::string sHelp = ScriptApi::checkString(L, 4);
  if (sCommand.empty()) return luaL_error(L, "Command missing");
  if (sCommand.front() != '/') return luaL_error(L, "Command must start with '/'");
  GameScript* pScript = SharedCore::getGameScript();
  if (pScript == nullptr) return 0;
  if (pScript->hasChatCommand(sCommand))
    return luaL_error(L, "Command '%s' already exists", sCommand.c_str());
  std::vector<ChatCommandManager::Param> vecParams;
  for (ScriptApi::TableWalk walk(L, 2, "bv.game.bindChatCommand", kMaxChatParameters); walk.next();) {
    const int iValue = lua_gettop(L);
    const int64_t iKey = ScriptApi::checkInteger(L, iValue - 1);
    ScriptApi::checkTable(L, iValue);
    vecParams.push_back(readChatParameter(L, iValue, iKey));
    lua_settop(L, iValue - 1);
  }
  GameScript::ChatCommandBinding binding;
  if (g_rigworkLuaManager) {
    binding.iScriptRef = g_rigworkLuaManager->getCallbackState().iScriptRef;
    binding.bServer = g_rigworkLuaManager->getCallbackState().uServerFlag != 0;
  }
  binding.sCallback = sCallback;
  pScript->bindChatCommand(sCommand, std::move(vecParams), std::move(binding), sHelp);
  return 0;
}

const LuaRegistrationFn s_arrRegistrations[] = {nullptr};

} // namespace

namespace ScriptApi {

const LuaRegistrationFn* getGameRegistrations() { return s_arrRegistrations; }

const luaL_Reg* getWorldMethods() { return s_arrWorldMethods; }
const luaL_Reg* getWorldMetaMethods() { return s_arrWorldMetaMethods; }

bool registerGameServices(LuaVM& vm) {
  static const luaL_Reg worldFunctions[] = {{"createWorld", createWorld},
                                            {"loadWorld", loadWorld},
                                            {"destroyWorld", worldDestroy},
                                            {"getId", getWorldId},
                                            {"isIndoor", worldIsIndoor},
                                            {"getLegacyCreativeWorld", getLegacyCreativeWorld},
                                            {"getCurrentWorld", ScriptApi::worldGetCurrentWorld},
                                            {"loadCell", ScriptApi::worldLoadCell},
                                            {"reloadCell", ScriptApi::worldReloadCell},
                                            {"getDirtySpheres", ScriptApi::worldGetDirtySpheres},
                                            {nullptr, nullptr}};
  static const LuaConstant worldConstants[] = {{"ids", pushWorldIds}, {nullptr, nullptr}};
  static const luaL_Reg characterFunctions[] = {
      {"createCharacter", createCharacter}, {"preloadRenderables", preloadRenderables}, {nullptr, nullptr}};
  vm.registerFunctions("bv.world", worldFunctions);
  vm.registerConstants("bv.world", worldConstants);
  vm.registerFunctions("bv.character", characterFunctions);
  static const luaL_Reg gameFunctions[] = {
      {"getServerTick", getServerTick},
      {"getCurrentTick", getCurrentTick},
      {"setLimitedInventory", setGameRule<GameRule::LimitedInventory>},
      {"getLimitedInventory", getGameRule<GameRule::LimitedInventory>},
      {"setEnableRestrictions", setGameRule<GameRule::Restrictions>},
      {"getEnableRestrictions", getGameRule<GameRule::Restrictions>},
      {"setEnableAmmoConsumption", setGameRule<GameRule::AmmoConsumption>},
      {"getEnableAmmoConsumption", getGameRule<GameRule::AmmoConsumption>},
      {"setEnableFuelConsumption", setGameRule<GameRule::FuelConsumption>},
      {"getEnableFuelConsumption", getGameRule<GameRule::FuelConsumption>},
      {"setEnableUpgrade", setGameRule<GameRule::Upgrade>},
      {"getEnableUpgrade", getGameRule<GameRule::Upgrade>},
      {"setEnableAggro", setGameRule<GameRule::Aggro>},
      {"getEnableAggro", getGameRule<GameRule::Aggro>},
      {"bindChatCommand", bindChatCommand},
      {"setTimeOfDay", setTimeOfDay},
      {"getTimeOfDay", getTimeOfDay},
      {"getDifficulty", getDifficulty},
      {nullptr, nullptr}};
  vm.registerFunctions("bv.game", gameFunctions);
  return true;
}

} // namespace ScriptApi
