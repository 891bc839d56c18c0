/*
 * Binds bv.melee.meleeAttack: it turns a script's arguments into plain values and passes them in
 * one call to the melee manager. checkAttack yields the attack's uuid and checkSource the
 * attacker's kind, id and world. A bad argument type or a missing unit or player raises a script
 * error, while a vector that cannot be used, a source of another kind or an absent manager ends
 * the call with no swing. The checks run in a fixed order, which decides the outcome a script sees
 * when several arguments are wrong.
 */
#include "scriptapi/ScriptApiMelee.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApi.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr float kDefaultPower = 5000.0f;
// Directions shorter than this swing nowhere.
constexpr float kMinDirectionLength2 = 1.0f / float(1ull << 46);

// An attack by name (looked up in the melee attacks; nil when unknown) or by uuid.
Uuid checkAttack(lua_State* L, int iIndex) {
  // The exact type is tested, so a number is not taken as a name, although Lua could convert it;
  // it ends in the argument error below.
  if (lua_type(L, iIndex) == LUA_TSTRING) {
    const std::string sName = lua_tostring(L, iIndex);
    const Uuid uuid = g_rigworkMeleeManager ? g_rigworkMeleeManager->getAttackUuid(sName) : UidNil;
    if (g_bDevMode && !uuid.isNil())
      RW_LOG_WARNING("Use uuid '", uuid.toString(), "' instead of name '", sName, "'");
    return uuid;
  }
  // The size is compared before the 16 bytes are copied below, and the type name keeps out another
  // userdata that happens to be 16 bytes long.
  if (lua_type(L, iIndex) != LUA_TUSERDATA || lua_objlen(L, iIndex) != 16 ||
      std::strcmp(ScriptApi::typeNameOf(L, iIndex), "Uuid") != 0) {
    // The formatted text stays on the Lua stack, which keeps szMessage valid for luaL_argerror;
    // that call does not return, so the copy below is reached with a Uuid only.
    const char* szMessage = lua_pushfstring(L, "Uuid expected, got %s", ScriptApi::typeNameOf(L, iIndex));
    luaL_argerror(L, iIndex, szMessage);
  }
  Uuid uuid;
  std::memcpy(uuid.m_arrBytes.data(), lua_touserdata(L, iIndex), 16);
  return uuid;
}

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The attacker: a player or a unit that exists and has a character, which gives the world.
struct Source {
  bool bValid = false;
  uint8_t uKind = 0;
  int32_t iId = 0;
  uint16_t uWorldId = 0;
};

Source checkSource(lua_State* L, int iIndex) {
  Source source;
  const bool bUserdata = lua_type(L, iIndex) == LUA_TUSERDATA;
  // Anything but userdata gets an empty type name, matches neither branch and returns with bValid
  // false instead of raising an error.
  const char* szType = bUserdata ? ScriptApi::typeNameOf(L, iIndex) : "";
  int32_t iCharacterId = -1;
  if (std::strcmp(szType, "Unit") == 0) {
    source.iId = ScriptApi::checkHandle(L, iIndex, "Unit");
    std::shared_ptr<Unit> pUnit = g_rigworkUnitManager ? g_rigworkUnitManager->getUnit(source.iId) : nullptr;
    if (!pUnit) luaL_error(L, "Unit does not exist");
    source.uKind = MeleeManager::kUnitAttacker;
    iCharacterId = pUnit->getCharacterId();
  } else if (std::strcmp(szType, "Player") == 0) {
    source.iId = ScriptApi::checkHandle(L, iIndex, "Player");
    std::shared_ptr<Player> pPlayer =
        g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(source.iId) : nullptr;
    if (!pPlayer) luaL_error(L, "Player does not exist");
    source.uKind = MeleeManager::kPlayerAttacker;
    iCharacterId = pPlayer->m_iCharacterId;
  } else {
    return source;
  }
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager && iCharacterId >= 0
                                              ? g_rigworkCharacterManager->getCharacter(iCharacterId)
                                              : nullptr;
  // Kind and id are already filled in here, so bValid is what tells a usable source from a unit or
  // player without a character.
  if (!pCharacter) return source;
  source.uWorldId = pCharacter->getWorldId();
  source.bValid = true;
  return source;
}

// bv.melee.meleeAttack(attack, damage, position, direction, source [, tickOffset [, power]])
int meleeAttack(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 5, 7);
  const int iArguments = lua_gettop(L);
  const Uuid attack = checkAttack(L, 1);
  const int64_t iDamage = ScriptApi::checkInteger(L, 2);
  const Vec3 position = ScriptApi::checkVec3(L, 3);
  const Vec3 direction = ScriptApi::checkVec3(L, 4);
  // The limit is on the squared length: 2^-46 corresponds to a length of 2^-23, about 0.00000012.
  // This test comes before checkSource, so a zero direction returns quietly even when the unit no
  // longer exists.
  if (!isFinite(position) || !isFinite(direction) || glm::dot(direction, direction) < kMinDirectionLength2)
    return 0;
  const Source source = checkSource(L, 5);
  const int64_t iTickOffset = iArguments >= 6 ? ScriptApi::optInteger(L, 6) : 0;
  float fPower = kDefaultPower;
  if (iArguments >= 7 && !lua_isnil(L, 7)) fPower = ScriptApi::checkFiniteNumber(L, 7);
  // A negative power becomes 0 and the attack is still passed on; nil or an absent argument keeps
  // the default instead.
  if (!(fPower > 0.0f)) fPower = 0.0f;
  if (!source.bValid) {
    // For userdata the log shows the type's name, otherwise Lua's type number, such as 5 for a
    // table.
    const std::string sReceived = lua_type(L, 5) == LUA_TUSERDATA ? std::string(ScriptApi::typeNameOf(L, 5))
                                                                  : std::to_string(lua_type(L, 5));
    RW_LOG_ERROR("Invalid melee attack source. Expected a Player or Unit, but received:", sReceived);
    return 0;
  }
  if (!g_rigworkMeleeManager) return 0;
  // Damage and delay travel as 32-bit values; a script's wilder numbers are held to that range.
  const auto clamp32 = [](int64_t i) {
    return int32_t(
        std::clamp<int64_t>(i, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  };
  // With the clamp, a damage of 3000000000 arrives as 2147483647 instead of wrapping to a negative
  // number. The attack uuid is passed on even when it is nil, as it is for an unknown name.
  g_rigworkMeleeManager->meleeAttack(attack, clamp32(iDamage), source.uWorldId, position, direction,
                                     source.uKind, source.iId, clamp32(iTickOffset), fPower);
  return 0;
}

} // namespace

namespace ScriptApi {

bool registerMeleeNamespace(LuaVM& vm) {
  static const luaL_Reg functions[] = {{"meleeAttack", meleeAttack}, {nullptr, nullptr}};
  vm.registerFunctions("bv.melee", functions);
  return true;
}

} // namespace ScriptApi
