#include "scriptapi/ScriptApiParts.h"

#include "body/Joint.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "interactable/GyroComponent.h"
#include "interactable/PartControllers.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace {

std::shared_ptr<ControllerBase> checkInteractable(lua_State* L) {
  const int32_t iId = ScriptApi::checkHandle(L, 1, "Interactable");
  std::shared_ptr<ControllerBase> p =
      g_rigworkCreationManager ? g_rigworkCreationManager->getController(uint32_t(iId)) : nullptr;
  if (!p || p->wantsDestroyOrUnload()) luaL_error(L, "Interactable %d does not exist", iId);
  return p;
}

std::shared_ptr<Joint> checkJoint(lua_State* L) {
  const int32_t iId = ScriptApi::checkHandle(L, 1, "Joint");
  std::shared_ptr<Joint> p =
      g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uint32_t(iId)) : nullptr;
  if (!p || p->wantsDestroyOrUnload()) luaL_error(L, "Joint %d does not exist", iId);
  return p;
}

// A number a script hands to a part or a joint: finite, or a Lua error (no NaN reaches a joint).
float checkFinite(lua_State* L, int iIndex) {
  const lua_Number d = luaL_checknumber(L, iIndex);
  if (!std::isfinite(d) || std::fabs(d) > 3.4e38)
    luaL_error(L, "Argument %d must be a finite number", iIndex);
  return float(d);
}

void requireHost(lua_State* L, const char* szFunction) {
  if (!SharedCore::isServer())
    luaL_error(L, "Sandbox violation: calling server function %s on a client.", szFunction);
}

ScriptController& checkScripted(lua_State* L, const std::shared_ptr<ControllerBase>& p,
                                const char* szFunction) {
  auto* pScripted = dynamic_cast<ScriptController*>(p.get());
  if (!pScripted) luaL_error(L, "%s: only scripted interactables have this output", szFunction);
  return *pScripted;
}

// Interactable:getJoints() -> { Joint } in link order
int interactableGetJoints(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  lua_newtable(L);
  int i = 1;
  for (const std::shared_ptr<Joint>& pJoint : p->getChildJointList()) {
    ScriptApi::pushIdUserdata(L, "Joint", int32_t(pJoint->getId()));
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

// Interactable:setActive(boolean), host
int interactableSetActive(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  requireHost(L, "setActive");
  luaL_checktype(L, 2, LUA_TBOOLEAN);
  ScriptController& scripted = checkScripted(L, p, "setActive");
  // Children and clients see it from the end of the tick on.
  scripted.setActive(lua_toboolean(L, 2) != 0);
  return 0;
}

// Interactable:setPower(number), host; within -1..1
int interactableSetPower(lua_State* L) {
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  requireHost(L, "setPower");
  ScriptController& scripted = checkScripted(L, p, "setPower");
  scripted.setPower(std::fmin(std::fmax(checkFinite(L, 2), -1.0f), 1.0f));
  return 0;
}

// Interactable:setGyroDirection(Vec3), client: where the part's gyro should point; the part sends
// it to the host once it moved enough.
int interactableSetGyroDirection(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  std::shared_ptr<ControllerBase> p = checkInteractable(L);
  const float* pDirection = static_cast<const float*>(luaL_checkudata(L, 2, "Vec3"));
  GyroComponent* pGyro = p->getGyroComponent();
  if (!pGyro) return luaL_error(L, "Function can only be called on an interactable with gyro component");
  // No NaN or infinity is sent to the host or reaches the joint.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(pDirection[i])) return luaL_error(L, "Argument %d must be a finite Vec3", 2);
  pGyro->m_vClientTarget = btVector3(pDirection[0], pDirection[1], pDirection[2]);
  return 0;
}

int interactableIsActive(lua_State* L) {
  lua_pushboolean(L, checkInteractable(L)->isActive());
  return 1;
}

int interactableGetPower(lua_State* L) {
  lua_pushnumber(L, checkInteractable(L)->getPower());
  return 1;
}

// Joint:setMotorVelocity(velocity, maxImpulse): a bearing that the script's part drives.
int jointSetMotorVelocity(lua_State* L) {
  std::shared_ptr<Joint> pJoint = checkJoint(L);
  const float fVelocity = checkFinite(L, 2);
  const float fImpulse = checkFinite(L, 3);
  auto* pBearing = dynamic_cast<RotationalJoint*>(pJoint.get());
  if (!pBearing) return luaL_error(L, "setMotorVelocity: joint %d is not a bearing", int(pJoint->getId()));
  // Only the part the bearing is connected to commands it, with its direction.
  std::shared_ptr<NetObj> pOwner = pJoint->getConnectedController();
  auto* pController = dynamic_cast<ControllerBase*>(pOwner.get());
  if (!pController || pController->getControllerType() != ControllerType_Script)
    return luaL_error(L, "setMotorVelocity: joint %d is not driven by a scripted interactable",
                      int(pJoint->getId()));
  const float fSign = pController->isChildJointReversed(pJoint.get()) ? 1.0f : -1.0f;
  pBearing->setMotorVelocity(double(fSign * fVelocity), fImpulse < 0.0f ? 0.0f : fImpulse);
  return 0;
}

int jointGetAngle(lua_State* L) {
  std::shared_ptr<Joint> pJoint = checkJoint(L);
  auto* pBearing = dynamic_cast<RotationalJoint*>(pJoint.get());
  lua_pushnumber(L, pBearing ? pBearing->m_dPreviousAngle : 0.0);
  return 1;
}

const luaL_Reg s_arrInteractable[] = {{"getJoints", interactableGetJoints},
                                      {"setActive", interactableSetActive},
                                      {"setPower", interactableSetPower},
                                      {"isActive", interactableIsActive},
                                      {"getPower", interactableGetPower},
                                      {"setGyroDirection", interactableSetGyroDirection},
                                      {nullptr, nullptr}};
const luaL_Reg s_arrJoint[] = {
    {"setMotorVelocity", jointSetMotorVelocity}, {"getAngle", jointGetAngle}, {nullptr, nullptr}};

} // namespace

namespace ScriptApi {
const luaL_Reg* getInteractableMethods() { return s_arrInteractable; }
const luaL_Reg* getJointMethods() { return s_arrJoint; }
} // namespace ScriptApi
