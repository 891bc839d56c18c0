// Portal methods as scripts call them: openings asked and transfers refused without both, lookups
// of portals that are gone, and the host-only transfers.
#include "body/AreaTrigger.h"
#include "network/NetObjManager.h"
#include "script/LuaVM.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiKinds.h"
#include "support/LogCapture.h"
#include "world/Portal.h"
#include "world/PortalManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace {

const LuaRegistrationFn* const kEngineLists[] = {ScriptApi::getEngineRegistrations(), nullptr};

class PortalScriptTest : public ::testing::Test {
protected:
  PortalScriptTest() {
    m_pPortal = std::make_shared<Portal>(5);
    m_portals.addPortal(m_pPortal);
  }
  ~PortalScriptTest() override { m_pPortal->m_pOpeningA = nullptr; }
  // The first result of a call on portal iId as text, or the error.
  std::string call(int32_t iId, const std::string& sMethod) {
    lua_State* L = m_vm.getState();
    ScriptApi::pushIdUserdata(L, "Portal", iId);
    lua_setglobal(L, "portal");
    if (luaL_dostring(L, ("return tostring(portal:" + sMethod + "())").c_str()) != 0) {
      std::string s = lua_tostring(L, -1);
      lua_settop(L, 0);
      return "error: " + s;
    }
    std::string s = lua_tostring(L, -1);
    lua_settop(L, 0);
    return s;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  PortalManager m_portals;
  std::shared_ptr<Portal> m_pPortal;
  LuaVM m_vm{kEngineLists, 0};
};

TEST_F(PortalScriptTest, TransfersNeedBothOpeningsAndAHost) {
  NetObjManager host;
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
    m_pPortal->m_pOpeningA = c.bOpeningA ? &opening : nullptr;
    EXPECT_EQ(call(5, c.szMethod), c.sResult) << c.szMethod << " with opening A " << c.bOpeningA;
  }
  EXPECT_NE(call(99, "transferAToB").find("Portal 99 does not exist"), std::string::npos);
  m_pPortal->setWantsDestroy();
  EXPECT_NE(call(5, "hasOpeningA").find("Portal 5 does not exist"), std::string::npos);
}

TEST_F(PortalScriptTest, AClientCannotTransfer) {
  EXPECT_NE(
      call(5, "transferAToB").find("Sandbox violation: calling server function transferAToB on a client."),
      std::string::npos);
  EXPECT_EQ(call(5, "hasOpeningA"), "false");
}

} // namespace
