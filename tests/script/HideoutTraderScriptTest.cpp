// The hideout trader's host side takes from its stock only for a player whose character stands at
// the trader: in its world and within reach. Any client can send the trade request from anywhere,
// so a forged one from afar, from another world or without a character takes nothing. The shipped
// script runs over a small stand-in of the game's functions that counts what is spent and given.
#include <lua.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace hideout_trader_script_test {

namespace {

const char* const kStandIn = R"(
  local vector = {}
  vector.__index = vector
  function vec(x, y, z) return setmetatable({ x = x, y = y, z = z }, vector) end
  vector.__sub = function(a, b) return vec(a.x - b.x, a.y - b.y, a.z - b.z) end
  function vector.length(v) return math.sqrt(v.x * v.x + v.y * v.y + v.z * v.z) end
  spent, given, warned = 0, 0, 0
  bv = {
    exists = function(object) return object ~= nil and not object.gone end,
    uuid = { new = function(text) return text end },
    json = { open = function()
      return { { itemId = "metal", quantity = 4, ingredientList = { { itemId = SurvivalTradeGoods.carrot, quantity = 5 } } } }
    end },
    container = {
      beginTransaction = function() return true end,
      endTransaction = function() return true end,
      abortTransaction = function() end,
      spend = function(container, item, quantity) spent = spent + quantity return quantity end,
      collect = function(container, item, quantity) given = given + quantity return quantity end,
    },
    log = { warning = function() warned = warned + 1 end },
  }
  function class() return {} end
  local load = dofile
  function dofile(path) return load((path:gsub("^%$SURVIVAL_DATA", SURVIVAL))) end
)";

const char* const kTrades = R"(
  local here, elsewhere = {}, {}
  local trader = {
    shape = { body = { getWorld = function() return here end }, worldPosition = vec(10, 10, 1) },
    interactable = { getContainer = function() return { setAllowSpend = function() end } end },
  }
  local function player(world, position, gone)
    local character = { getWorld = function() return world end, worldPosition = position, gone = gone }
    return { character = character, getInventory = function() return {} end }
  end
  local cases = {
    { player(here, vec(12, 11, 1)), true },
    { player(here, vec(60, 10, 1)), false },
    { player(here, vec(10, 10, 12)), false },
    { player(elsewhere, vec(10, 10, 1)), false },
    { player(here, vec(10, 10, 1), true), false },
    { { getInventory = function() return {} end }, false },
  }
  local results = {}
  for i, case in ipairs(cases) do
    spent, given, warned = 0, 0, 0
    HideoutTrader.sv_n_trade(trader, { index = 0 }, case[1])
    local traded = spent == 5 and given == 4
    local untouched = spent == 0 and given == 0 and warned == 1
    results[#results + 1] = (case[2] and traded or not case[2] and untouched) and "ok" or
        ("case " .. i .. ": spent " .. spent .. ", given " .. given .. ", warned " .. warned)
  end
  return table.concat(results, " ")
)";

TEST(HideoutTraderScript, ATradeTakesFromTheStockOnlyForAPlayerAtTheTrader) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushstring(L, (std::string(szData) + "/Survival").c_str());
  lua_setglobal(L, "SURVIVAL");
  ASSERT_EQ(luaL_dostring(L, kStandIn), 0) << lua_tostring(L, -1);
  const std::string sTrader = std::string(szData) + "/Survival/Scripts/interactable/HideoutTrader.lua";
  ASSERT_EQ(luaL_dofile(L, sTrader.c_str()), 0) << lua_tostring(L, -1);
  ASSERT_EQ(luaL_dostring(L, kTrades), 0) << lua_tostring(L, -1);
  EXPECT_STREQ(lua_tostring(L, -1), "ok ok ok ok ok ok");
  lua_close(L);
}

} // namespace

} // namespace hideout_trader_script_test
