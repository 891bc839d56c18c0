// An interactable's identity, state and links as scripts read and change them. Every call resolves
// the handle again (also a controller made this tick that waits with the request manager); only
// a scripted part takes a script's active state and power.
#include "scriptapi/ScriptApiInteractableLinks.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiParts.h"

#include <lua.hpp>

#include <vector>

namespace {

using namespace ScriptApi;

std::shared_ptr<ControllerBase> interactable1(lua_State* L, int iCount) {
  checkArgumentCount(L, iCount);
  return checkInteractable(L, 1);
}

// The kind's name in the refusal of a state only scripted parts take from scripts.
ScriptController& settable(lua_State* L, const std::shared_ptr<ControllerBase>& p, const char* szMember) {
  auto* pScripted =
      p->getControllerType() == ControllerType_Script ? dynamic_cast<ScriptController*>(p.get()) : nullptr;
  if (pScripted == nullptr)
    luaL_error(L, "cannot set '%s' for interactable type '%s'", szMember,
               controllerScriptName(int32_t(p->getControllerType())));
  return *pScripted;
}

int pushColorWord(lua_State* L, uint32_t u) {
  Color color;
  color.r = float(u & 0xFF) * 0.003921569f;
  color.g = float(u >> 8 & 0xFF) * 0.003921569f;
  color.b = float(u >> 16 & 0xFF) * 0.003921569f;
  color.a = float(u >> 24 & 0xFF) * 0.003921569f;
  pushColor(L, color);
  return 1;
}

// The mask argument at 2, or the default when there is none.
uint32_t maskArgument(lua_State* L, uint32_t uDefault) {
  return lua_gettop(L) >= 2 ? uint32_t(checkInteger(L, 2)) : uDefault;
}

// The driven joints of the kind (0: any), then the host joints of child controllers that a joint
// hosts (a piston's part), in link order.
int pushJointsOfKind(lua_State* L, JointType eType) {
  const std::shared_ptr<ControllerBase> p = interactable1(L, 1);
  const auto matches = [eType](const Joint& joint) {
    return eType == JointType_Null || joint.getJointType() == eType;
  };
  std::vector<uint32_t> vecIds;
  for (const std::shared_ptr<Joint>& pJoint : p->getChildJointList())
    if (pJoint && matches(*pJoint)) vecIds.push_back(pJoint->getId());
  for (const std::shared_ptr<ControllerBase>& pChild : p->getChildControllers())
    if (const std::shared_ptr<Joint> pHost = pChild ? pChild->getHostJoint() : nullptr;
        pHost && matches(*pHost))
      vecIds.push_back(pHost->getId());
  lua_createtable(L, int(vecIds.size()), 0);
  int i = 1;
  for (uint32_t uId : vecIds) {
    pushJoint(L, int32_t(uId));
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

} // namespace

namespace ScriptApi::InteractableFunctions {

int getId(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushinteger(L, handleId(L, 1, "Interactable"));
  return 1;
}
int getColorNormal(lua_State* L) { return pushColorWord(L, interactable1(L, 1)->getColorNormal()); }
int getColorHighlight(lua_State* L) { return pushColorWord(L, interactable1(L, 1)->getColorHighlight()); }
int getMaxParentCount(lua_State* L) {
  lua_pushinteger(L, int32_t(interactable1(L, 1)->getMaxParentCount()));
  return 1;
}
// A scripted part on the host reads back what its scripts set this tick, although children take
// it only from the end of the tick on; everywhere else the part's state.
const ScriptController* scriptedOnHost(const std::shared_ptr<ControllerBase>& p) {
  if (!SharedCore::isServer() || p->getControllerType() != ControllerType_Script) return nullptr;
  return dynamic_cast<const ScriptController*>(p.get());
}
int isActive(lua_State* L) {
  const std::shared_ptr<ControllerBase> p = interactable1(L, 1);
  const ScriptController* pScripted = scriptedOnHost(p);
  lua_pushboolean(L, pScripted ? pScripted->m_bPendingActive : p->isActive());
  return 1;
}
int getPower(lua_State* L) {
  const std::shared_ptr<ControllerBase> p = interactable1(L, 1);
  const ScriptController* pScripted = scriptedOnHost(p);
  lua_pushnumber(L, pScripted ? pScripted->m_fPendingPower : p->getPower());
  return 1;
}
// The value is read before the kind is checked, so a bad value is reported first. Children and
// clients see the change from the end of the tick on.
int setActive(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<ControllerBase> p = interactable1(L, 2);
  const bool bActive = lua_isnil(L, 2) ? false : checkBoolean(L, 2);
  settable(L, p, "active").setActive(bActive);
  return 0;
}
int setPower(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<ControllerBase> p = interactable1(L, 2);
  const float fPower = checkFiniteNumber(L, 2);
  settable(L, p, "power").setPower(fPower);
  return 0;
}
int hasOutputType(lua_State* L) {
  const std::shared_ptr<ControllerBase> p = interactable1(L, 2);
  lua_pushboolean(L, (p->getConnectionTypeOut() & uint32_t(checkInteger(L, 2))) != 0);
  return 1;
}
int getShape(lua_State* L) {
  const std::shared_ptr<ControllerBase> p = interactable1(L, 1);
  if (p->getHostShape())
    pushShape(L, int32_t(p->getHostShape()->getId()));
  else
    lua_pushnil(L);
  return 1;
}
int getConnectionInputType(lua_State* L) {
  lua_pushinteger(L, lua_Integer(interactable1(L, 1)->getConnectionTypeIn()));
  return 1;
}
int getConnectionOutputType(lua_State* L) {
  lua_pushinteger(L, lua_Integer(interactable1(L, 1)->getConnectionTypeOut()));
  return 1;
}
int getBody(lua_State* L) {
  const std::shared_ptr<RigidBody> pBody = interactable1(L, 1)->getBody();
  if (pBody)
    pushBody(L, pBody->getBodyId());
  else
    lua_pushnil(L);
  return 1;
}
int getSingleParent(lua_State* L) {
  const std::shared_ptr<ControllerBase> p = interactable1(L, 1);
  if (p->getMaxParentCount() != 1)
    return luaL_error(L, "getSingleParent may only be called on an interactable with maxParentCount = 1");
  const std::shared_ptr<ControllerBase> pParent = p->getFirstParent();
  if (!pParent) return 0;
  pushInteractable(L, int32_t(pParent->getId()));
  return 1;
}
int getParents(lua_State* L) {
  checkArgumentRange(L, 1, 2);
  const std::shared_ptr<ControllerBase> p = checkInteractable(L, 1);
  const uint32_t uMask = maskArgument(L, 0xFFFFFFFFu);
  lua_newtable(L);
  int i = 1;
  for (const std::weak_ptr<ControllerBase>& pWeak : p->getParentControllers()) {
    const std::shared_ptr<ControllerBase> pParent = pWeak.lock();
    if (!pParent) continue;
    if (pParent->getConnectionTypeOut() == 0)
      RW_ASSERT_TEXT("pParentController->getConnectionTypeOut() != 0");
    if ((pParent->getConnectionTypeOut() & uMask) == 0) continue;
    pushInteractable(L, int32_t(pParent->getId()));
    lua_rawseti(L, -2, i++);
  }
  return 1;
}
// With a mask holding the bearing bit the driven bearings come first; without a mask no joints
// and every child but those that take bearings only.
int getChildren(lua_State* L) {
  checkArgumentRange(L, 1, 2);
  const std::shared_ptr<ControllerBase> p = checkInteractable(L, 1);
  const bool bMask = lua_gettop(L) >= 2;
  const uint32_t uMask = maskArgument(L, 0xFFFFFFFBu);
  lua_newtable(L);
  int i = 1;
  if (bMask && (uMask & ConnectionType::Bearing) != 0)
    for (const std::shared_ptr<Joint>& pJoint : p->getChildJointList()) {
      if (!pJoint) continue;
      if (pJoint->getJointType() != JointType_Rotational)
        RW_ASSERT_TEXT("pJoint->getJointType() == JointType_Rotational");
      pushJoint(L, int32_t(pJoint->getId()));
      lua_rawseti(L, -2, i++);
    }
  const std::vector<std::shared_ptr<ControllerBase>> vecChildren = p->getChildControllers();
  for (const std::shared_ptr<ControllerBase>& pChild : vecChildren) {
    if (!pChild) continue;
    if (pChild->getConnectionTypeIn() == 0) RW_ASSERT_TEXT("pChildController->getConnectionTypeIn() != 0");
    if ((pChild->getConnectionTypeIn() & uMask) == 0) continue;
    pushInteractable(L, int32_t(pChild->getId()));
    lua_rawseti(L, -2, i++);
  }
  return 1;
}
int getJoints(lua_State* L) { return pushJointsOfKind(L, JointType_Null); }
int getBearings(lua_State* L) { return pushJointsOfKind(L, JointType_Rotational); }
int getPistons(lua_State* L) { return pushJointsOfKind(L, JointType_Piston); }
// The connection rules are the parts' own: the answer says whether the link was made.
int connect(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<ControllerBase> p = checkInteractable(L, 1);
  const std::shared_ptr<ControllerBase> pChild = checkInteractable(L, 2);
  lua_pushboolean(L, p->addChild(pChild));
  return 1;
}
int disconnect(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<ControllerBase> p = checkInteractable(L, 1);
  const std::shared_ptr<ControllerBase> pChild = checkInteractable(L, 2);
  lua_pushboolean(L, p->removeChild(pChild));
  return 1;
}
// A joint that hosts a part (a piston) is linked through that part; any other is driven directly.
int connectToJoint(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<ControllerBase> p = checkInteractable(L, 1);
  const std::shared_ptr<Joint> pJoint = checkJoint(L, 2);
  const std::shared_ptr<ControllerBase> pHosted =
      pJoint->m_uControllerId != 0 && g_rigworkCreationManager
          ? g_rigworkCreationManager->getController(pJoint->m_uControllerId)
          : nullptr;
  if (pHosted) {
    if (!p->addChild(pHosted))
      return luaL_error(L, "Failed to connect the interactable with the joint's interactable.");
  } else if (!p->addChildJoint(pJoint)) {
    return luaL_error(L, "Failed to connect the interactable with the joint.");
  }
  return 0;
}

} // namespace ScriptApi::InteractableFunctions
