// What the game script does with a world's cells through its bindings: cell requests answered
// with a LoadCellHandle and a queued call, their release, rebuilt cells, digging the voxel terrain,
// the script's own world and the dirty spheres; and which callbacks may call them.
#include "support/ScriptManagerFixture.h"

#include "core/FrameGlobals.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "renderer/CreationRendering.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiGame.h"
#include "scriptapi/ScriptApiWorld.h"
#include "support/LogCapture.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace world_cell_script_test {

namespace {

// Runs short Lua snippets inside a callback opened on a script instance, then looks at the World,
// the WorldManager, the log and the Lua globals for their effect. startAs has to come first in a
// test: it makes world 1 and publishes the globals w, game, origin and handleOf that the snippets
// use. run returns the Lua error text, empty on success, and check puts a condition in an assert
// on top of it. A request's Lua callback is queued, not called in place, so a test first has the
// request answered and then updates the script manager before it reads what the callback left in
// game.
constexpr const char* kFile = "$GAME_DATA/Scripts/test/CellRequests.lua";

// handleOf(h) -> the request id and the world id a LoadCellHandle names.
int luaHandleOf(lua_State* L) {
  // luaL_checkudata raises a Lua error for any other value, so the bytes below are read from a
  // LoadCellHandle only. Its layout is packed: 4 bytes of request id, then 2 bytes of world id.
  const auto* p = static_cast<const uint8_t*>(luaL_checkudata(L, 1, "LoadCellHandle"));
  uint32_t uRequest = 0;
  uint16_t uWorld = 0;
  std::memcpy(&uRequest, p, 4);
  std::memcpy(&uWorld, p + 4, 2);
  lua_pushinteger(L, lua_Integer(uRequest));
  lua_pushinteger(L, uWorld);
  return 2;
}

// Holds one world and two script instances made from the same Lua file. The game script is the one
// that may change worlds and cells; the world script is there to be refused and to call what needs
// a script with a world.
class WorldCellScriptTest : public ScriptManagerTest {
protected:
  void startAs(bool bHost, uint32_t uGameMode) {
    // The NetObjManager is built together with the fixture, so a client start takes it away before
    // anything else is set up.
    if (!bHost) m_host.reset();
    // World scripts here belong to world 1.
    m_mapTypeOverrides[LuaScriptClassId::World] = {
        LuaScriptClassId::World, FakeObjects::setup, FakeObjects::getRef,
        [](int32_t, uint16_t) { return uint16_t(1); }, LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(bHost);
    // The ASSERT macros return without a value, so this helper has to stay void. run returns a
    // string and can therefore use only the EXPECT forms.
    ASSERT_TRUE(ScriptApi::registerGameServices(*m_pManager->getLuaVM()));
    m_iGame = create(LuaScriptClassId::Game, 3, "CellRequests", kFile);
    m_iWorldScript = create(LuaScriptClassId::World, 4, "CellRequests", kFile);
    ASSERT_GT(m_iGame, 0) << m_log.all();
    ASSERT_GT(m_iWorldScript, 0) << m_log.all();
    // A world takes its terrain settings from the mode in force when it is made, so the mode is
    // set before createWorld or makeWorld.
    m_worlds.setGameMode(uGameMode);
    if (bHost) {
      m_pWorld = m_worlds.createWorld(WorldInfo{}); // waits to be added: no physics, no terrain
    } else {
      m_pWorld = m_worlds.makeWorld(1, WorldInfo{});
      m_worlds.addWorld(m_pWorld);
    }
    ASSERT_TRUE(m_pWorld);
    // createWorld hands out the id itself, so this pins it to the 1 that the World override above
    // and the global w rely on.
    ASSERT_EQ(m_pWorld->getWorldId(), 1);
    ScriptApi::pushIdUserdata(L, "World", 1);
    lua_setglobal(L, "w");
    // The instance number is a reference into the Lua registry. The global game is thus the
    // script's own table, and fields its callbacks write, such as calls and args, can be read from
    // a snippet.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iGame);
    lua_setglobal(L, "game");
    lua_register(L, "handleOf", luaHandleOf);
    ScriptApi::pushVec3(L, Vec3(0.0f));
    lua_setglobal(L, "origin");
  }
  // The code inside a callback of an instance (the game script's unless told), on a side.
  std::string run(const std::string& sCode, int32_t iRef = 0, bool bServerCallback = true,
                  const char* szCallback = "test") {
    // An iRef of 0 means the game script, which is why callers that need only the later parameters
    // pass 0.
    auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(iRef ? iRef : m_iGame));
    EXPECT_NE(pInstance, nullptr);
    m_pManager->beginGenericCallback(pInstance, szCallback, 1, bServerCallback ? 1 : 0);
    std::string sError;
    // luaL_dostring is a protected call, so a Lua error comes back as a result and endCallback
    // still runs. The message is copied into sError before the stack is cleared, because the
    // pointer is only good while the string is on it.
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    // Clears whatever the snippet returned, so a value has to be stored in a global for a later
    // check to see it.
    lua_settop(L, 0);
    m_pManager->endCallback();
    return sError;
  }
  // Runs as a server callback of the game script. It reads globals that an earlier snippet left,
  // also one that ran in the world script, as both share a Lua state.
  std::string check(const std::string& sCondition) { return run("assert(" + sCondition + ")"); }

  // Members are destroyed in reverse order: the world pointer goes first, then the WorldManager,
  // and the NetObjManager last.
  std::optional<NetObjManager> m_host{std::in_place};
  WorldManager m_worlds;
  std::shared_ptr<World> m_pWorld;
  int32_t m_iGame = -1;
  int32_t m_iWorldScript = -1;
};

TEST_F(WorldCellScriptTest, ALoadedCellCallsTheGameScriptOnceWithItsArgumentsAndHandle) {
  startAs(true, 1); // static terrain: a request is served at the world's next update
  ASSERT_EQ(run("h = w:loadCell(2, -3, nil, 'onCell', { tag = 'p' })"), "");
  EXPECT_EQ(check("handleOf(h) == 1"), "") << "the first request of a world is 1";
  EXPECT_TRUE(m_log.contains("Created load player dummy at 2, -3 in world 1"));
  m_pWorld->updateWantedCells();
  // The second update shows that an answered request is not answered again: calls is still 1
  // below.
  m_pWorld->updateWantedCells();
  // Until this update the callback is only queued.
  m_pManager->update();
  EXPECT_EQ(field(m_iGame, "calls"), "1");
  // The arguments are the world, the two coordinates, the nil, the table and the handle. The count
  // comes from args.n because the nil in fourth place makes the # operator unreliable.
  EXPECT_EQ(check("game.args.n == 6 and game.args[1] == w and game.args[2] == 2 and game.args[3] == -3"), "");
  EXPECT_EQ(check("game.args[4] == nil and game.args[5].tag == 'p' and game.args[6] == h"), "");
  // Without a callback name nothing is queued, but the handle still names a request.
  ASSERT_EQ(run("h2 = bv.world.loadCell(w, 0, 0, nil)"), "");
  m_pWorld->updateWantedCells();
  m_pManager->update();
  EXPECT_EQ(field(m_iGame, "calls"), "1");
  EXPECT_EQ(check("handleOf(h2) == 2"), "");
}

TEST_F(WorldCellScriptTest, ACallbackWithATargetRunsOnItAndNotAtAllOnceItIsCollected) {
  startAs(true, 1);
  ASSERT_EQ(run("kept = { onCell = function(t, ...) t.n = select('#', ...) end }\n"
                "w:loadCell(0, 0, nil, 'onCell', 5, kept)\n"
                "w:loadCell(0, 0, nil, 'onCell', 6, { onCell = function() error('collected') end })"),
            "");
  // A full collection between the request and its answer. The global kept survives, while the
  // second table has no reference besides the request's. If the request kept it alive, its error
  // text would reach the log.
  lua_gc(L, LUA_GCCOLLECT, 0);
  m_pWorld->updateWantedCells();
  m_pManager->update();
  // The target itself arrives as t and is not counted, which leaves the world, two coordinates,
  // the nil, the 5 and the handle.
  EXPECT_EQ(check("kept.n == 6"), "") << m_log.all();
  EXPECT_EQ(field(m_iGame, "calls"), "") << "the target, not the instance, is called";
  EXPECT_FALSE(m_log.contains("collected")) << m_log.all();
}

TEST_F(WorldCellScriptTest, BoundsAreCheckedForOutdoorWorldsOnly) {
  startAs(true, 1);
  struct Row {
    uint32_t uMode;
    const char* szCode;
    const char* szError; // empty: a handle
  };
  // The rows sit on both sides of each edge: x 15 passes and 16 is refused, y -16 passes and -17
  // is refused.
  const Row rows[] = {
      {1, "h = v:loadCell(16, 0, nil)", "Requesting cell outside of world bounds"},
      {1, "h = v:loadCell(0, -17, nil)", "Requesting cell outside of world bounds"},
      {1, "h = v:loadCell(40000, 0, nil)", "Requesting cell outside of world bounds"},
      {1, "h = v:loadCell(15, -16, nil)", ""},
      {14, "h = v:loadCell(300, -300, nil)", ""}, // an indoor world is one cell
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szCode);
    // Each row sets its mode and then makes a world of its own, since the bounds belong to the
    // world. That is also why an accepted row gets request 1 every time.
    m_worlds.setGameMode(row.uMode);
    const std::shared_ptr<World> pWorld = m_worlds.createWorld(WorldInfo{});
    ASSERT_TRUE(pWorld);
    ScriptApi::pushIdUserdata(L, "World", pWorld->getWorldId());
    lua_setglobal(L, "v");
    const std::string sError = run(row.szCode);
    if (row.szError[0] == 0) {
      EXPECT_EQ(sError, "");
      EXPECT_EQ(check("handleOf(h) == 1"), "") << "each world counts from 1";
    } else {
      EXPECT_NE(sError.find(row.szError), std::string::npos) << sError;
      // A refused call must not leave a request behind.
      EXPECT_TRUE(pWorld->getLoadRequests().empty());
    }
  }
}

TEST_F(WorldCellScriptTest, ReleaseEndsTheRequestOnceAndCollectingAHandleDoesNot) {
  startAs(true, 15);
  ASSERT_EQ(run("h = w:loadCell(0, 0, nil)\nh2 = w:loadCell(0, 0, nil)"), "");
  ASSERT_EQ(run("first = h:release()\nsecond = h:release()"), "");
  EXPECT_EQ(check("first == true and second == false"), "");
  // The message is written for each call, so the second release counts too although it returned
  // false.
  EXPECT_EQ(m_log.count("Released Cell Handle"), 2u);
  // A release only marks the end of the request; the world drops it at its next update. One
  // request is left then, the one h2 names.
  m_pWorld->update();
  EXPECT_EQ(m_log.count("Removed load player dummy at 0, 0 in world 1"), 1u);
  ASSERT_EQ(m_pWorld->getLoadRequests().size(), 1u);
  // The last reference to the second handle goes: the cell stays kept for it.
  ASSERT_EQ(run("h2 = nil"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_TRUE(m_log.contains("Handle GC"));
  m_pWorld->update();
  EXPECT_EQ(m_pWorld->getLoadRequests().size(), 1u);
  // A handle read back from saved script data releases the same request.
  ScriptApi::pushLoadCellHandle(L, 2, 1);
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, -1);
  lua_settop(L, 0);
  ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, stream));
  lua_setglobal(L, "restored");
  ASSERT_EQ(run("released = restored:release()"), "");
  EXPECT_EQ(check("released == true"), "");
}

TEST_F(WorldCellScriptTest, HandlesCompareByRequestAndWorldAndStoreAs48Bits) {
  startAs(true, 15);
  // The numbers need their full width: 70000 cut to 16 bits would be 4464, and 300 cut to 8 bits
  // would be 44. Since a and b are pushed separately, they are equal only if the comparison goes
  // by content.
  ScriptApi::pushLoadCellHandle(L, 70000, 300);
  lua_setglobal(L, "a");
  ScriptApi::pushLoadCellHandle(L, 70000, 300);
  lua_setglobal(L, "b");
  ScriptApi::pushLoadCellHandle(L, 70000, 301);
  lua_setglobal(L, "c");
  EXPECT_EQ(check("a == b and a ~= c"), "");
  EXPECT_NE(run("a.release = 1").find("Unknown member 'release' in userdata"), std::string::npos);
  EXPECT_NE(run("return a.world").find("Unknown member 'world' in userdata"), std::string::npos);

  lua_getglobal(L, "a");
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, -1);
  lua_settop(L, 0);
  uint32_t uVersion = 0;
  // The header comes before the value and has to be read off first.
  ASSERT_TRUE(LuaObjectSerializer::readHeader(stream, uVersion));
  uint8_t uTag = 0;
  int32_t iTypeId = 0;
  uint16_t uWorld = 0;
  uint32_t uRequest = 0;
  // The && operator works from left to right, which fixes the order of the reads. The world comes
  // before the request here, the reverse of the layout in memory that luaHandleOf reads.
  ASSERT_TRUE(stream.Read(uTag) && stream.Read(iTypeId) && stream.Read(uWorld) && stream.Read(uRequest));
  EXPECT_EQ(uTag, 100u);
  EXPECT_EQ(iTypeId, 10007);
  EXPECT_EQ(uWorld, 300u) << "the world id is the upper 16 bits";
  EXPECT_EQ(uRequest, 70000u);
}

TEST_F(WorldCellScriptTest, AReloadTellsTheClientViewAtOnceAndAnswersWithZero) {
  startAs(true, 15);
  std::vector<std::pair<int32_t, int32_t>> vecHooked;
  m_pWorld->setClientHook([&](uint16_t uWorldId, int32_t iX, int32_t iY) {
    EXPECT_EQ(uWorldId, 1);
    vecHooked.emplace_back(iX, iY);
  });
  ASSERT_EQ(run("w:reloadCell(0, 0, 'onReload')"), "");
  // Checked before any update, so the hook must have run inside reloadCell itself.
  EXPECT_EQ(vecHooked, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  ASSERT_EQ(m_pWorld->getLoadRequests().size(), 1u);
  EXPECT_TRUE(m_pWorld->getLoadRequests()[0].bReload);
  // Stands in for the world's answer. The callback is given 1, yet the script receives 0 as its
  // fourth argument.
  m_pWorld->getLoadRequests()[0].callback(1);
  m_pManager->update();
  EXPECT_EQ(field(m_iGame, "reloads"), "1");
  EXPECT_EQ(check("game.reloadArgs.n == 4 and game.reloadArgs[1] == w and game.reloadArgs[4] == 0"), "");
  // Outside the bounds: nothing happens and nothing is raised.
  ASSERT_EQ(run("w:reloadCell(5, 0, 'onReload')"), "");
  // Both counts are those from the accepted reload, so the refused one added no request and did
  // not call the hook.
  EXPECT_EQ(m_pWorld->getLoadRequests().size(), 1u);
  EXPECT_EQ(vecHooked.size(), 1u);
}

TEST_F(WorldCellScriptTest, OnlyTheGameScriptChangesWorldsAndCellsAndSideChecksComeFirst) {
  startAs(true, 15);
  struct Row {
    const char* szCode;
    bool bWorldScript;
    bool bServer;
    const char* szError;
  };
  // The world script's rows run on the server side, so the script type is their only ground for
  // refusal. A method call passes w as the first argument: w:loadCell(0, 0) has 3, and the nil
  // must be written out to reach 4.
  const Row rows[] = {
      {"w:loadCell(0, 0, nil)", true, true, "Sandbox violation: mismatching scriptTypeID."},
      {"w:reloadCell(0, 0)", true, true, "Sandbox violation: mismatching scriptTypeID."},
      {"w:destroy()", true, true, "Sandbox violation: mismatching scriptTypeID."},
      {"bv.world.createWorld('$GAME_DATA/Scripts/test/Worlds.lua', 'Dynamic')", true, true,
       "Sandbox violation: mismatching scriptTypeID."},
      {"bv.world.loadWorld(w)", true, true, "Sandbox violation: mismatching scriptTypeID."},
      {"bv.world.getLegacyCreativeWorld()", true, true, "Sandbox violation: mismatching scriptTypeID."},
      {"w:loadCell(0, 0, nil)", false, false,
       "Sandbox violation: calling server function from client callback."},
      {"w:loadCell(0, 0)", false, true, "Expected at least 4 arguments (got 3)"},
      {"w:loadCell(0.5, 0, nil)", false, true, ""}, // numbers are truncated to integers
      {"w:loadCell('a', 0, nil)", false, true, "integer expected, got string"},
      {"w:reloadCell(0, 0)", false, false, ""}, // either side
  };
  for (const Row& row : rows) {
    const std::string sError = run(row.szCode, row.bWorldScript ? m_iWorldScript : 0, row.bServer);
    if (row.szError[0] == 0)
      EXPECT_EQ(sError, "") << row.szCode;
    else
      EXPECT_NE(sError.find(row.szError), std::string::npos) << row.szCode << ": " << sError;
  }
  EXPECT_FALSE(m_worlds.isQueuedForRemoval(1));
  // World 1 is taken by startAs, so 2 is the id a new world would have received.
  EXPECT_FALSE(m_worlds.getPendingWorld(2)) << "no world was made";
  ASSERT_EQ(run("h = w:loadCell(0, 0, nil)"), "");
  EXPECT_NE(run("h:release()", m_iWorldScript).find("Sandbox violation: mismatching scriptTypeID."),
            std::string::npos);
  // A second release returns false, so true here proves that the world script's attempt did not
  // end the request.
  EXPECT_EQ(run("assert(h:release())"), "") << "still in force after the refused release";
}

TEST_F(WorldCellScriptTest, DigRadiiAreCheckedBeforeAnythingIsDug) {
  startAs(true, 15);
  struct Row {
    const char* szCode;
    const char* szError; // empty: accepted
  };
  // 0/0 is NaN, which fails every ordered comparison and can slip through a range check. The
  // expected text shows that it is caught as not finite, and not as a bad radius.
  const Row rows[] = {
      {"w:terrainSphereModification(origin, 0)", "Invalid radius value"},
      {"w:terrainSphereModification(origin, -1)", "Invalid radius value"},
      {"w:terrainSphereModification(origin, 65)", "Invalid radius value"},
      {"w:terrainSphereModification(origin, 0/0)", "finite number expected"},
      {"w:terrainSphereModification(origin, 2, 0)", "Invalid strenght value"},
      {"w:terrainSphereModification(origin, 2, 1/0)", "finite number expected"},
      {"w:terrainSphereModification(1, 2)", "Vec3 expected, got number"},
      // A world without physics has no terrain to dig: nothing happens.
      {"w:terrainSphereModification(origin, 2)", ""},
  };
  for (const Row& row : rows) {
    const std::string sError = run(row.szCode);
    if (row.szError[0] == 0)
      EXPECT_EQ(sError, "") << row.szCode;
    else
      EXPECT_NE(sError.find(row.szError), std::string::npos) << row.szCode << ": " << sError;
  }
  // The same call was accepted above, so only the client side can be the reason for the refusal.
  EXPECT_NE(run("w:terrainSphereModification(origin, 2)", 0, false).find("Sandbox violation"),
            std::string::npos);
}

TEST_F(WorldCellScriptTest, DirtySpheresAreTheScriptWorldsChangedStaticRegionsNearThePosition) {
  startAs(true, 15);
  // It is never handed to the script, but getDirtySpheres reads its regions, so it has to live
  // until the last call.
  CreationManager creations;
  std::vector<ChangedRegion>& vecRegions = creations.getChangedStaticRegions(1);
  ChangedRegion near, far;
  near.x = 5.5f;
  // The radius is stored negated: -3 here is read as 3 in Lua.
  near.fNegRadius = -3.0f;
  far.x = 6.0f;
  far.fNegRadius = -3.0f;
  vecRegions = {near, far};
  creations.getChangedStaticRegions(2).push_back(near); // another world's
  struct Row {
    const char* szArguments;
    const char* szCallback;
    uint32_t uTickIndex;
    int iCount;
  };
  // The limit is the sum of the squares, 9 + 25 = 34, and not the square of the sum: (3 + 5)
  // squared is 64 and would keep the second sphere as well.
  const Row rows[] = {
      {"origin, 5", "test", 0, 1},        // 30.25 < 9 + 25 kept, 36 >= 34 dropped
      {"nil, 5", "test", 0, 2},           // no position: every sphere
      {"", "test", 1, 2},                 // a frame's list holds for all of it
      {"", "server_onFixedUpdate", 0, 2}, // a fixed update sees it on the first tick
      {"", "server_onFixedUpdate", 1, 0}, // and only there
  };
  for (const Row& row : rows) {
    g_uSyncedTicks = row.uTickIndex;
    const std::string sCode = std::string("spheres = bv.world.getDirtySpheres(") + row.szArguments + ")";
    // The call needs a script that has a world, so it runs in the world script; check then reads
    // the global spheres from the game script.
    ASSERT_EQ(run(sCode, m_iWorldScript, true, row.szCallback), "") << sCode;
    EXPECT_EQ(check("#spheres == " + std::to_string(row.iCount)), "") << sCode << " in " << row.szCallback;
  }
  // The tick count is a global that outlives this test, and the last row left it at 1.
  g_uSyncedTicks = 0;
  ASSERT_EQ(run("spheres = bv.world.getDirtySpheres()", m_iWorldScript), "");
  EXPECT_EQ(check("spheres[1].radius == 3 and spheres[1].center ~= nil"), "");
  EXPECT_EQ(check("spheres[2].radius == 3"), "");
  ASSERT_EQ(run("current = bv.world.getCurrentWorld()", m_iWorldScript), "");
  EXPECT_EQ(check("current:getId() == 1"), "");
  EXPECT_NE(run("bv.world.getDirtySpheres()").find("Calling world dependent functions in a no world script!"),
            std::string::npos)
      << "the game script has no world";
}

} // namespace

} // namespace world_cell_script_test
