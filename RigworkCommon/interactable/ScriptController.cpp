#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "interactable/PartControllers.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"

#include <algorithm>

namespace {
// Connection counts travel as one byte; a class asking for more (or for a negative count) gets the
// nearest count that fits.
uint8_t clampCount(int32_t iCount) { return static_cast<uint8_t>(std::clamp(iCount, 0, 255)); }

// Each channel times 255, truncated; channels outside 0..1 are clamped first so that the packed
// colour never wraps.
uint32_t packColor(const Color& color) {
  auto channel = [](float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  return channel(color.r) | (channel(color.g) << 8) | (channel(color.b) << 16) | (channel(color.a) << 24);
}
} // namespace

void ScriptController::startScript(const std::string& sScriptPath, const std::string& sClassName) {
  RW_ASSERT(m_iScriptRef == (-2));
  // A class that fails a check still runs with the values it did give; the instance's own creation
  // reports a class that cannot be found.
  LuaShapeScript::loadClass(m_scriptClass, sScriptPath, sClassName);
  m_uMaxParentCount = clampCount(m_scriptClass.iMaxParentCount);
  m_uMaxChildCount = clampCount(m_scriptClass.iMaxChildCount);
  m_iConnectionInput = m_scriptClass.iConnectionInput;
  m_iConnectionOutput = m_scriptClass.iConnectionOutput;
  m_uColorNormal = packColor(m_scriptClass.colorNormal);
  m_uColorHighlight = packColor(m_scriptClass.colorHighlight);
  if (!g_rigworkLuaManager) {
    RW_LOG_ERROR("No script manager to start the script of controller ", getId());
    return;
  }
  std::shared_ptr<RigidBody> pBody = getBody();
  g_rigworkLuaManager->pushCreateScriptInstance(LuaScriptClassId::Shape, static_cast<int32_t>(getId()),
                                                pBody ? pBody->getWorldId() : UWorldId_NoWorld, sScriptPath,
                                                sClassName);
}

void ScriptController::onExplosion(const Vec3& centre, int32_t iLevel) {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0 || !classHasCallback(m_scriptClass, "server_onExplosion"))
    return;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Shape, "server_onExplosion");
  if (!pDescriptor) return;
  const LuaExplosionArgs args{centre, iLevel};
  g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args);
}

void ScriptController::onCollision(const LuaCollisionArgs& args) {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0) return;
  const auto push = [&](const char* szName) {
    if (!classHasCallback(m_scriptClass, szName)) return;
    if (const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Shape, szName))
      g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args);
  };
  if (SharedCore::isServer()) push("server_onCollision");
  push("client_onCollision");
}
