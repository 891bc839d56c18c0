/*
 * Runs a tool's behaviour in a Lua class by passing the tool's calls on to script callbacks.
 * initialize loads the class and queues the creation of its instance; an equip that comes while
 * m_iScriptRef is still -2 is kept and delivered by tick. Equip and unequip are queued without a
 * result, while questions that need an answer at once are called instantly and their results
 * popped from the Lua stack. registerScriptedTools ties each definition with a script to a factory
 * for such tools.
 */
#include "Boltvale/player/LuaTool.h"

#include "core/Assert.h"
#include "core/blob/BlobDataManager.h"
#include "core/memory/MemoryManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "network/NetObjManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaVM.h"
#include "script/ScriptPaths.h"

#include <utility>

namespace {
// Scripted tools belong to no world until their owner's character gives them one.
constexpr uint16_t kNoWorld = 0xFFFE;
} // namespace

LuaTool::LuaTool(std::string sFile, std::string sClassName, Json::Value data)
    : m_sFile(std::move(sFile)), m_sClassName(std::move(sClassName)), m_data(std::move(data)) {}

void LuaTool::initialize(const std::shared_ptr<Tool>& pTool) {
  ClientTool::initialize(pTool);
  // Starts from an empty class, so nothing of an earlier load stays when the tool is initialized
  // again.
  m_class = ToolScriptClass();
  LuaToolScript::loadClass(m_class, m_sFile, m_sClassName);
  if (!pTool || g_rigworkLuaManager == nullptr) return;
  // Only queues the creation, so an equip can arrive before the instance does.
  g_rigworkLuaManager->pushCreateScriptInstance(LuaScriptClassId::Tool, int32_t(pTool->getId()), kNoWorld,
                                                m_sFile, m_sClassName);
  // The instance is new: it learns the data its channels last carried again.
  if (g_rigworkScriptDataManager != nullptr)
    for (int iChannel = 1; iChannel <= 2; ++iChannel)
      g_rigworkScriptDataManager->requeueData(BlobDataKey(
          LuaManager::getClientDataChannel(LuaScriptClassId::Tool, iChannel), int32_t(pTool->getId())));
}

// An unload keeps the tool's stored script data; only a real destroy removes it. The script
// instance is given up in both cases.
void LuaTool::onDestroy(bool bUnloadOnly) {
  m_bScriptEquipped = false;
  const std::shared_ptr<Tool> pTool = getTool();
  if (!bUnloadOnly && pTool && g_rigworkNetObjManager != nullptr && g_rigworkScriptDataManager != nullptr)
    g_rigworkScriptDataManager->removeData(
        BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::Tool), int32_t(pTool->getId())));
  if (g_rigworkLuaManager != nullptr) g_rigworkLuaManager->pushDestroy(m_iScriptRef);
}

// Guards the callbacks: the class must define the method, and the tool must exist with a revision
// other than -1.
bool LuaTool::isLive(const char* szCallback) const {
  if (!classHasCallback(m_class, szCallback)) return false;
  const std::shared_ptr<Tool> pTool = getTool();
  return pTool && pTool->getRevision() != -1;
}

// For notifications only: an unknown callback or a missing Lua manager drops the call without
// telling the caller.
void LuaTool::queue(const char* szCallback, bool bFromServer) {
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Tool, szCallback);
  const uint8_t uFromServer = bFromServer ? 1 : 0;
  if (pDescriptor && g_rigworkLuaManager != nullptr)
    g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(uFromServer), &uFromServer);
}

bool LuaTool::onAction(const std::string& sName, bool bFromServer) {
  ClientTool::onAction(sName, bFromServer);
  if (sName == "equip") {
    // The origin is kept along with the equip, because tick has to hand the script the same
    // bFromServer later.
    if (m_iScriptRef == -2) {
      m_bPendingEquip = true;
      m_bPendingEquipFromServer = bFromServer;
    } else {
      if (isLive("client_onEquip")) queue("client_onEquip", bFromServer);
      // Set even when the class has no client_onEquip, as onEquippedUpdate depends on this flag
      // alone to know the tool is held.
      m_bScriptEquipped = true;
    }
  } else if (sName == "unequip") {
    m_bScriptEquipped = false;
    // An unequip that comes before the instance cancels the waiting equip, so the script hears of
    // neither.
    m_bPendingEquip = false;
    if (m_iScriptRef > 0 && isLive("client_onUnequip")) queue("client_onUnequip", bFromServer);
  }
  return false;
}

void LuaTool::tick(float /*fDt*/) {
  // Any reference other than -2 ends the wait, so a pending equip is handled once and then
  // forgotten.
  if (!m_bPendingEquip || m_iScriptRef == -2) return;
  if (isLive("client_onEquip")) queue("client_onEquip", m_bPendingEquipFromServer);
  m_bScriptEquipped = true;
  m_bPendingEquip = false;
}

// There are two fallbacks: bFailed is the answer when the call could not be made, and bDefault is
// handed to SoftPop when it was.
bool LuaTool::ask(const char* szCallback, const void* pArgs, uint32_t uSize, bool bDefault, bool bFailed) {
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Tool, szCallback);
  if (!pDescriptor || g_rigworkLuaManager == nullptr ||
      !g_rigworkLuaManager->callInstantCallback(*pDescriptor, m_iScriptRef, uSize, pArgs))
    return bFailed;
  return g_rigworkLuaManager->vm().SoftPop<bool>(bDefault);
}

ClientTool::EquippedUpdate LuaTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState,
                                                     bool bForceBuild, float /*fDt*/) {
  if (!m_bScriptEquipped || !isLive("client_onEquippedUpdate")) return {};
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Tool, "client_onEquippedUpdate");
  // Both start as true, so a call that fails still takes the buttons over and suppresses the
  // removal.
  EquippedUpdate result{true, true};
  // The primary state comes first here, the reverse of this method's own parameters.
  LuaEquippedUpdateArgs args{iPrimaryState, iSecondaryState, uint8_t(bForceBuild ? 1 : 0)};
  if (pDescriptor && g_rigworkLuaManager != nullptr &&
      g_rigworkLuaManager->callInstantCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args)) {
    // The last result is on top.
    result.bSuppressDestruction = g_rigworkLuaManager->vm().SoftPop<bool>(true);
    // Results come off in reverse: the script's second value went to bSuppressDestruction above
    // and its first goes here. Swapping the two pops would exchange their meaning.
    result.bTookOver = g_rigworkLuaManager->vm().SoftPop<bool>(true);
  }
  return result;
}

bool LuaTool::onToggle(bool bBackwards) {
  if (!isLive("client_onToggle")) return false;
  const uint8_t uBackwards = bBackwards ? 1 : 0;
  // A failed call answers false, the same as a class without the callback.
  return ask("client_onToggle", &uBackwards, sizeof(uBackwards), true, false);
}

bool LuaTool::onReload() {
  if (!isLive("client_onReload")) return false;
  return ask("client_onReload", nullptr, 0, true, false);
}

bool LuaTool::canEquip() {
  if (!isLive("client_canEquip")) return true;
  // Unlike toggle and reload, a failed call answers true, so a script error does not keep the tool
  // from being equipped.
  return ask("client_canEquip", nullptr, 0, true, true);
}

void LuaTool::equipWhileSeated() {
  const std::shared_ptr<Tool> pTool = getTool();
  if (!pTool || pTool->getRevision() == -1 || g_rigworkLuaManager == nullptr || m_iScriptRef <= 0) return;
  // Pushed by name without a descriptor or a look at the class, which is why the revision and the
  // reference are tested here instead of through isLive.
  g_rigworkLuaManager->pushGenericCallback("client_equipWhileSeated", m_iScriptRef, 0, nullptr, false);
}

size_t registerScriptedTools(ToolManagerBase& tools) {
  size_t uCount = 0;
  for (const auto& [uuid, definition] : tools.getToolDefinitions()) {
    if (!definition.element.isObject()) continue;
    const Json::Value& script = definition.element["script"];
    if (script.isNull()) continue;
    // A missing or wrongly typed file or class becomes an empty string; the tool is still
    // registered and counted.
    const std::string sFile = script.isObject() && script["file"].isString() ? script["file"].asString() : "";
    const std::string sClass =
        script.isObject() && script["class"].isString() ? script["class"].asString() : "";
    const Json::Value data = script.isObject() ? script["data"] : Json::Value();
    // A script a tool could never run is named as the sets load, not at the first equip.
    if (!sFile.empty()) {
      const Uuid uidContent = ScriptPaths::getContentUuidOfPath(sFile);
      // The checks on the path only report: the factory below is registered whatever they find.
      if (uidContent.isNil()) RW_ASSERT_TEXT("env != UidNil");
      std::string sDollarPath;
      if (g_rigworkLuaManager != nullptr)
        if (const std::shared_ptr<LuaVM> pVM = g_rigworkLuaManager->getLuaVM())
          pVM->validateScriptPath(sFile, uidContent, sDollarPath);
    }
    // The strings and data are captured by value, since the factory outlives this pass of the
    // loop.
    tools.registerToolFactory(uuid, [sFile, sClass, data]() -> std::shared_ptr<IToolImpl> {
      // Made through the tracked allocation: a failure is logged there and leaves no implementation.
      LuaTool* pTool = MemoryManager::allocateSingle<LuaTool>(__FILE__, __LINE__, sFile, sClass, data);
      return pTool != nullptr ? std::shared_ptr<IToolImpl>(pTool) : nullptr;
    });
    ++uCount;
  }
  return uCount;
}
