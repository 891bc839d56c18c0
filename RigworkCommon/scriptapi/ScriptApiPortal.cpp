#include "scriptapi/ScriptApiPortal.h"

#include "core/net/SharedCore.h"
#include "script/ScriptApi.h"
#include "world/Portal.h"
#include "world/PortalManager.h"

#include <lua.hpp>

namespace {

std::shared_ptr<Portal> checkPortal(lua_State* L) {
  const int32_t iId = ScriptApi::checkHandle(L, 1, "Portal");
  std::shared_ptr<Portal> pPortal =
      g_rigworkPortalManager ? g_rigworkPortalManager->getPortal(uint32_t(iId)) : nullptr;
  if (!pPortal || pPortal->wantsDestroyOrUnload()) luaL_error(L, "Portal %d does not exist", iId);
  return pPortal;
}

void requireHost(lua_State* L, const char* szFunction) {
  if (!SharedCore::isServer())
    luaL_error(L, "Sandbox violation: calling server function %s on a client.", szFunction);
}

int portalGetId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, lua_Integer(checkPortal(L)->getId()));
  return 1;
}

int portalHasOpeningA(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushboolean(L, checkPortal(L)->m_pOpeningA != nullptr);
  return 1;
}

int portalHasOpeningB(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushboolean(L, checkPortal(L)->m_pOpeningB != nullptr);
  return 1;
}

// Portal:transferAToB() -> false, moving nothing, unless both openings are set.
int portalTransferAToB(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  std::shared_ptr<Portal> pPortal = checkPortal(L);
  requireHost(L, "transferAToB");
  lua_pushboolean(L, pPortal->transferAToB());
  return 1;
}

int portalTransferBToA(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  std::shared_ptr<Portal> pPortal = checkPortal(L);
  requireHost(L, "transferBToA");
  lua_pushboolean(L, pPortal->transferBToA());
  return 1;
}

const luaL_Reg s_arrPortal[] = {{"getId", portalGetId},
                                {"hasOpeningA", portalHasOpeningA},
                                {"hasOpeningB", portalHasOpeningB},
                                {"transferAToB", portalTransferAToB},
                                {"transferBToA", portalTransferBToA},
                                {nullptr, nullptr}};

} // namespace

namespace ScriptApi {
const luaL_Reg* getPortalMethods() { return s_arrPortal; }
} // namespace ScriptApi
