// bv.portal and the Portal kind as host scripts use them: portals usable in the tick they are made
// and entered into the manager's table at its next update, openings made as area triggers in the
// calling script's world, the text form, the world portal hooks, destruction, and the calls refused
// for their side, counts, types, values, missing worlds and portals that are gone.
#include "support/ScriptManagerFixture.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiValues.h"
#include "world/Portal.h"
#include "world/PortalManager.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace portal_script_test {

namespace {

constexpr int32_t kInWorld = 40;
constexpr int32_t kNoWorldScript = 41;
constexpr int32_t kInSecondWorld = 42;
uint16_t s_uScriptWorld = 0;
uint16_t s_uSecondWorld = 0;

uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kInWorld ? s_uScriptWorld : iObjectId == kInSecondWorld ? s_uSecondWorld : uDefault;
}

class PortalScriptTest : public ScriptManagerTest {
protected:
  void startAs(bool bHost) {
    if (!bHost) m_host.reset();
    ScriptApi::installCommonNamespaces();
    g_rigworkUniqueIdProvider = &m_ids;
    if (bHost) {
      m_pWorldA = m_worlds.createWorld(WorldInfo{});
      m_pWorldB = m_worlds.createWorld(WorldInfo{});
    } else {
      m_pWorldA = m_worlds.makeWorld(1, WorldInfo{});
      m_worlds.addWorld(m_pWorldA);
    }
    ASSERT_TRUE(m_pWorldA);
    s_uScriptWorld = m_pWorldA->getWorldId();
    s_uSecondWorld = m_pWorldB ? m_pWorldB->getWorldId() : 0;
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(bHost);
    m_iRef = createChunkRunner(LuaScriptClassId::World, kInWorld);
    m_iNoWorldRef = createChunkRunner(LuaScriptClassId::World, kNoWorldScript);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    ASSERT_GT(m_iNoWorldRef, 0) << m_log.all();
    ScriptApi::pushIdUserdata(L, "World", m_pWorldA->getWorldId());
    lua_setglobal(L, "wA");
    if (m_pWorldB) {
      ScriptApi::pushIdUserdata(L, "World", m_pWorldB->getWorldId());
      lua_setglobal(L, "wB");
    }
  }
  void TearDown() override {
    g_rigworkUniqueIdProvider = nullptr;
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // A chunk in a callback of the world script (or the script without a world); the stack stays
  // as it was, whatever the call did.
  std::string call(const std::string& sChunk, bool bServer = true, bool bInWorld = true) {
    const int iTop = lua_gettop(L);
    std::string sResult = runChunk(bInWorld ? m_iRef : m_iNoWorldRef, sChunk, bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << sChunk;
    return sResult;
  }
  uint32_t makePortal(const char* szGlobal = "p") {
    const std::string sId =
        call(std::string(szGlobal) + " = bv.portal.createPortal(bv.vec3.new(2, 4, 6)) return " + szGlobal +
             ":getId()");
    EXPECT_EQ(sId.find("error"), std::string::npos) << sId;
    return uint32_t(std::stoul(sId));
  }
  size_t triggerCount() const { return m_triggers.getTriggerCount(); }
  // The text form the VM prints a Portal handle with.
  std::string printed(uint32_t uId) {
    ScriptApi::pushIdUserdata(L, "Portal", int32_t(uId));
    std::ostringstream out;
    ScriptUtils::printValue(L, out, -1);
    lua_pop(L, 1);
    return out.str();
  }

  std::optional<NetObjManager> m_host{std::in_place};
  UniqueIdProvider m_ids;
  WorldManager m_worlds;
  AreaTriggerManager m_triggers;
  PortalManager m_portals;
  std::shared_ptr<World> m_pWorldA, m_pWorldB;
  int32_t m_iRef = -1;
  int32_t m_iNoWorldRef = -1;
};

TEST_F(PortalScriptTest, APortalIsUsableInTheTickItIsMadeAndEntersTheTableAtTheNextUpdate) {
  startAs(true);
  const uint32_t uId = makePortal();
  EXPECT_FALSE(m_portals.getPortal(uId));
  const std::shared_ptr<Portal> pPortal = m_portals.getNewPortal(uId);
  ASSERT_TRUE(pPortal);
  EXPECT_EQ(pPortal->m_openingSize, Vec3(2.0f, 4.0f, 6.0f));
  EXPECT_EQ(pPortal->getRevision(), 1) << "marked changed once";
  EXPECT_EQ(uint32_t(makePortal("q")), uId + 1) << "ids come from one counter";

  // Nothing set yet: neutral answers, and no transfer.
  EXPECT_EQ(printed(uId), "{<Portal>, id = " + std::to_string(uId) + ", A = nil, B = nil}");
  EXPECT_EQ(call("return p.id"), std::to_string(uId));
  EXPECT_EQ(call("return tostring(p:hasOpeningA()) .. ' ' .. tostring(p:hasOpeningB())"), "false false");
  EXPECT_EQ(call("local v = p:getPositionA() return v.x .. ' ' .. v.y .. ' ' .. v.z"), "0 0 0");
  EXPECT_EQ(call("local q = p:getRotationB() return q.x .. ' ' .. q.y .. ' ' .. q.z .. ' ' .. q.w"),
            "0 0 0 1");
  EXPECT_EQ(call("return tostring(p:getWorldA()) .. ' ' .. tostring(p:getContentsB())"), "nil nil");
  EXPECT_EQ(call("return p:transferAToB()"), "false");

  // Opening A: a box of the opening size in the script's world, reacting to dynamic bodies and
  // characters.
  EXPECT_EQ(call("p:setOpeningA(bv.vec3.new(1, 2, 3), bv.quat.angleAxis(math.pi / 2, bv.vec3.new(0, 0, 1)))"),
            "nil");
  ASSERT_NE(pPortal->m_pOpeningA, nullptr);
  const AreaTrigger& opening = *pPortal->m_pOpeningA;
  EXPECT_EQ(opening.getWorldId(), m_pWorldA->getWorldId());
  EXPECT_EQ(opening.getSize(), Vec3(1.0f, 2.0f, 3.0f)) << "half of the opening size";
  EXPECT_EQ(opening.getMask(), AreaTriggerManager::DynamicBody | AreaTriggerManager::Character);
  EXPECT_EQ(pPortal->getRevision(), 2);
  EXPECT_EQ(call("local v = p:getPositionA() return v.x .. ' ' .. v.y .. ' ' .. v.z"), "1 2 3");
  EXPECT_EQ(call("local q = p:getRotationA() return string.format('%.3f %.3f', q.z, q.w)"), "0.707 0.707");
  EXPECT_EQ(call("return p:getWorldA() == wA and p:getWorldA():getId()"),
            std::to_string(m_pWorldA->getWorldId()));
  EXPECT_EQ(call("return #p:getContentsA()"), "0");
  EXPECT_EQ(call("return tostring(p:getContentsB())"), "nil");
  EXPECT_EQ(call("return p:transferAToB() or p:transferBToA()"), "false") << "B is not set";
  EXPECT_EQ(printed(uId), "{<Portal>, id = " + std::to_string(uId) +
                              ", A = { pos(1.00000,2.00000,3.00000), world " +
                              std::to_string(m_pWorldA->getWorldId()) + " }, B = nil}");

  // Setting it again is asserted; the new trigger takes the old one's place.
  const size_t uTriggers = triggerCount();
  EXPECT_EQ(call("p:setOpeningA(bv.vec3.new(5, 0, 0), bv.quat.identity())"), "nil");
  EXPECT_TRUE(m_log.asserted("m_pAreaTriggerA == nullptr"));
  EXPECT_EQ(triggerCount(), uTriggers);
  EXPECT_EQ(call("return p:getPositionA().x"), "5");

  m_portals.update();
  EXPECT_EQ(m_portals.getPortal(uId), pPortal);
  EXPECT_FALSE(m_portals.getNewPortal(uId));
  EXPECT_EQ(call("return p:getId()"), std::to_string(uId)) << "found in the table now";

  // Destroyed: gone for scripts at once, kept by the manager until its update has sent it out.
  EXPECT_EQ(call("bv.portal.destroy(p) return bv.exists(p)"), "false");
  EXPECT_NE(call("return p:getId()").find("Portal does not exist"), std::string::npos);
  EXPECT_TRUE(pPortal->wantsDestruction());
  EXPECT_EQ(m_portals.getPortal(uId), pPortal);
  m_portals.update();
  EXPECT_FALSE(m_portals.getPortal(uId));
}

TEST_F(PortalScriptTest, WorldPortalHooksAreKeyedByWorldAndNameAndPoppedOnce) {
  // The key: world id x 65535, then k x 101 + each byte read as signed.
  EXPECT_EQ(PortalManager::hookKey(0, ""), 0u);
  EXPECT_EQ(PortalManager::hookKey(1, "a"), 65535u * 101u + 97u);
  EXPECT_EQ(PortalManager::hookKey(0, "\xff"), uint64_t(-1)) << "a high byte counts as negative";
  EXPECT_NE(PortalManager::hookKey(1, "gate"), PortalManager::hookKey(2, "gate"));

  startAs(true);
  const uint32_t uId = makePortal();
  EXPECT_EQ(call("bv.portal.addWorldPortalHook(wA, 'gate', p) bv.portal.addWorldPortalHook(wB, 'gate', p)"),
            "nil")
      << "one name in two worlds is two hooks";
  EXPECT_NE(
      call("bv.portal.addWorldPortalHook(wA, 'gate', p)")
          .find("Portal hook 'gate' already exists for world " + std::to_string(m_pWorldA->getWorldId())),
      std::string::npos);
  // The calling script's world pops its own hook, once.
  EXPECT_EQ(call("return bv.portal.popWorldPortalHook('gate') == p"), "true");
  EXPECT_EQ(call("return tostring(bv.portal.popWorldPortalHook('gate'))"), "nil");
  EXPECT_EQ(call("bv.portal.addWorldPortalHook(wA, 'gate', p) return 1"), "1")
      << "a popped name is free again";
  const std::shared_ptr<Portal> pHooked = m_portals.popWorldPortalHook(m_pWorldB->getWorldId(), "gate");
  ASSERT_TRUE(pHooked);
  EXPECT_EQ(pHooked->getId(), uId);
}

TEST_F(PortalScriptTest, RefusedCallsRaiseTheirErrorAndChangeNothing) {
  startAs(true);
  makePortal();
  call("gone = bv.portal.createPortal(bv.vec3.one()) bv.portal.destroy(gone)");
  lua_pushinteger(L, 0);
  lua_setglobal(L, "unused");
  ScriptApi::pushIdUserdata(L, "Portal", 999);
  lua_setglobal(L, "unknown");
  const size_t uTriggers = triggerCount();
  const struct {
    const char* szChunk;
    bool bServer;
    bool bInWorld;
    const char* szError;
  } rows[] = {
      {"bv.portal.createPortal(bv.vec3.one())", false, true,
       "Sandbox violation: calling server function from client callback."},
      {"p:getId()", false, true, "Sandbox violation: calling server function from client callback."},
      {"p:hasOpeningA()", false, true, "Sandbox violation: calling server function from client callback."},
      {"bv.portal.createPortal()", true, true, "Expected 1 arguments (got 0)"},
      {"bv.portal.createPortal(2)", true, true, "Vec3 expected"},
      {"bv.portal.createPortal(bv.vec3.one() * (0 / 0))", true, true, "finite"},
      {"bv.portal.createPortal(bv.vec3.new(-1, 1, 1))", true, true,
       "A portal's opening size cannot be negative"},
      {"p:setOpeningA(bv.vec3.zero())", true, true, "Expected 3 arguments (got 2)"},
      {"p:setOpeningA(bv.vec3.zero(), bv.vec3.zero())", true, true, "Quat expected"},
      {"p:setOpeningB(bv.vec3.one() * (1 / 0), bv.quat.identity())", true, true, "finite"},
      {"p:setOpeningB(bv.vec3.zero(), bv.quat.identity())", true, false,
       "Calling world dependent functions in a no world script!"},
      {"bv.portal.popWorldPortalHook('gate')", true, false,
       "Calling world dependent functions in a no world script!"},
      {"bv.portal.popWorldPortalHook()", true, true, "Expected 1 arguments (got 0)"},
      {"bv.portal.addWorldPortalHook(p, 'gate', p)", true, true, "World expected"},
      {"bv.portal.addWorldPortalHook(wA, {}, p)", true, true, "string expected"},
      {"bv.portal.addWorldPortalHook(wA, 'gate', unknown)", true, true, "Portal does not exist"},
      {"bv.portal.destroy(unknown)", true, true, "Portal does not exist"},
      {"bv.portal.destroy(gone)", true, true, "Portal does not exist"},
      {"gone:setOpeningA(bv.vec3.zero(), bv.quat.identity())", true, true, "Portal does not exist"},
      {"p:transferAToB(1)", true, true, "Expected 1 arguments (got 2)"},
      {"p.id = 3", true, true, "Cannot modify member 'id' in userdata"},
      {"return p.size", true, true, "Unknown member 'size' in userdata"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer, row.bInWorld);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  EXPECT_EQ(triggerCount(), uTriggers) << "no refused call made an opening";
  EXPECT_EQ(call("return p:hasOpeningA() or p:hasOpeningB()"), "false");
  EXPECT_EQ(call("return tostring(bv.portal.popWorldPortalHook('gate'))"), "nil") << "no refused call hooked";
}

// Opening B is placed by a script of the other world: its place and world read back from then on,
// before that the zero vector and nil; the reads are host calls on a portal that exists.
TEST_F(PortalScriptTest, TheSecondOpeningStandsInTheWorldOfTheScriptThatPlacedIt) {
  startAs(true);
  const int32_t iSecondRef = createChunkRunner(LuaScriptClassId::World, kInSecondWorld);
  ASSERT_GT(iSecondRef, 0) << m_log.all();
  const uint32_t uId = makePortal();
  const struct {
    const char* szChunk;
    bool bSecond; // run by the script of world B
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"local v = p:getPositionB() return v.x .. ' ' .. v.y .. ' ' .. v.z", false, true, "0 0 0"},
      {"return tostring(p:getWorldB())", false, true, "nil"},
      {"p:setOpeningB(bv.vec3.new(7, 8, 9), bv.quat.identity())", true, true, "nil"},
      {"local v = p:getPositionB() return v.x .. ' ' .. v.y .. ' ' .. v.z", false, true, "7 8 9"},
      {"return tostring(p:getWorldB() == wB) .. ' ' .. tostring(p:getWorldA())", true, true, "true nil"},
      {"return p:getPositionB()", false, false,
       "error: Sandbox violation: calling server function from client"},
      {"return p:getWorldB()", true, false, "error: Sandbox violation: calling server function from client"},
      {"return p:getPositionB(1)", false, true, "error: Expected 1 arguments (got 2)"},
      {"return p.getWorldB(wA)", false, true, "error: Portal expected"},
      {"return gone:getPositionB()", false, true, "error: Portal does not exist"},
      {"return gone:getWorldB()", true, true, "error: Portal does not exist"},
  };
  ScriptApi::pushIdUserdata(L, "Portal", int32_t(uId + 100));
  lua_setglobal(L, "gone");
  for (const auto& row : rows) {
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(row.bSecond ? iSecondRef : m_iRef, row.szChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  const std::shared_ptr<Portal> pPortal = m_portals.getNewPortal(uId);
  ASSERT_NE(pPortal, nullptr);
  ASSERT_NE(pPortal->m_pOpeningB, nullptr);
  EXPECT_EQ(pPortal->m_pOpeningB->getWorldId(), m_pWorldB->getWorldId());
  EXPECT_EQ(pPortal->m_pOpeningA, nullptr);
}

TEST_F(PortalScriptTest, TransfersNeedBothOpenings) {
  startAs(true);
  const std::shared_ptr<Portal> pPortal = std::make_shared<Portal>(5);
  m_portals.addPortal(pPortal);
  ScriptApi::pushIdUserdata(L, "Portal", 5);
  lua_setglobal(L, "five");
  AreaTrigger opening(1, 1, Vec3(2.0f), Vec3(0.0f), 5, false);
  struct Case {
    bool bOpeningA;
    const char* szMethod;
    std::string sResult;
  };
  const Case arrCases[] = {
      {false, "hasOpeningA", "false"},  {false, "transferAToB", "false"},
      {false, "transferBToA", "false"}, {true, "hasOpeningA", "true"},
      {true, "hasOpeningB", "false"},   {true, "transferAToB", "false"},
      {true, "transferBToA", "false"},  {true, "getId", "5"},
  };
  for (const Case& c : arrCases) {
    pPortal->m_pOpeningA = c.bOpeningA ? &opening : nullptr;
    EXPECT_EQ(call(std::string("return five:") + c.szMethod + "()"), c.sResult)
        << c.szMethod << " with opening A " << c.bOpeningA;
  }
  pPortal->m_pOpeningA = nullptr;
}

TEST_F(PortalScriptTest, AJoinedMachinesScriptsCannotUsePortals) {
  startAs(false);
  for (const char* szChunk :
       {"bv.portal.createPortal(bv.vec3.one())", "bv.portal.popWorldPortalHook('gate')"}) {
    const std::string sResult = call(szChunk, false);
    EXPECT_NE(sResult.find("Sandbox violation: calling server function from client callback."),
              std::string::npos)
        << szChunk << " gave " << sResult;
  }
}

} // namespace

} // namespace portal_script_test
