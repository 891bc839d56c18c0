/*
 * Binds a shape script's instance table to its script controller, found by controller id in the
 * creation manager. The set-up stores the reference on the controller, then hangs handles,
 * storage, data and params on the table; getScriptRef later reads that reference back. The world
 * comes from the controller's body and not from the controller itself.
 */
#include "scriptapi/LuaShapeScriptType.h"

#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaSelfFields.h"
#include "scriptapi/ScriptApiNetwork.h"

#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::Shape;

std::shared_ptr<ControllerBase> find(int32_t iId) {
  return g_rigworkCreationManager ? g_rigworkCreationManager->getController(static_cast<uint32_t>(iId))
                                  : nullptr;
}

// Only script controllers carry a shape script; any other kind under the id is no script owner.
ScriptController* asScript(const std::shared_ptr<ControllerBase>& pController) {
  if (!pController || pController->getControllerType() != ScriptController::kControllerType) return nullptr;
  return static_cast<ScriptController*>(pController.get());
}
} // namespace

bool LuaShapeScript::setup(LuaManager& manager, int32_t iId, int32_t iScriptRef, int32_t iInstanceNumber) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  std::shared_ptr<ControllerBase> pController = find(iId);
  // An unknown id fails quietly, while a controller of another kind also raises the assert.
  // pController stays in scope to keep the controller alive, since pScript is a raw pointer into
  // it.
  if (!pController) return false;
  ScriptController* pScript = asScript(pController);
  if (!pScript) {
    RW_ASSERT_TEXT("controller->getControllerType() == EControllerType::ControllerType_Script");
    return false;
  }
  // No step from here on returns false, so the reference is stored only when the set-up goes on to
  // fill the table.
  pScript->m_iScriptRef = iScriptRef;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  ScriptApi::pushInteractable(L, iId);
  lua_setfield(L, -2, "interactable");
  // A part hosted by a joint has no shape of its own; its handle then names no shape (id 0).
  const std::shared_ptr<ChildShape>& pHostShape = pScript->getHostShape();
  ScriptApi::pushShape(L, pHostShape ? static_cast<int32_t>(pHostShape->getId()) : 0);
  lua_setfield(L, -2, "shape");
  ScriptApi::pushNetwork(L, iId, iScriptRef, iInstanceNumber, kClassId);
  lua_setfield(L, -2, "network");
  if (SharedCore::isServer()) {
    ScriptApi::pushStorage(L, iId, kClassId);
    lua_setfield(L, -2, "storage");
  }
  LuaSelfFields::setData(L, pScript->m_jsonFeatureData);
  LuaSelfFields::setParams(L, pScript->m_paramsStream);
  lua_pop(L, 1);
  return true;
}

int32_t LuaShapeScript::getScriptRef(int32_t iId) {
  ScriptController* pScript = asScript(find(iId));
  return pScript ? pScript->m_iScriptRef : -1;
}

// The fallback passed by the caller is ignored: a missing controller and one without a body both
// give UWorldId_NoWorld, even if the caller offers world 1.
uint16_t LuaShapeScript::getWorldId(int32_t iId, uint16_t) {
  std::shared_ptr<ControllerBase> pController = find(iId);
  if (!pController) return UWorldId_NoWorld;
  std::shared_ptr<RigidBody> pBody = pController->getBody();
  return pBody ? pBody->getWorldId() : UWorldId_NoWorld;
}

const LuaScriptType& LuaShapeScript::scriptType() {
  // The record is built on the first call and lives until the program ends, so the returned
  // reference stays valid.
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, &getWorldId,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
