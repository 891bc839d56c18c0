/*
 * Turns a scriptable object's definition uuid into a queued script instance and takes that
 * instance down again. Creation looks the definition up in the manager, reads the class's save
 * flag and queues the instance; destruction undoes this and resets every reference to -2, the
 * value for none. The manager must have its definitions before createScript is called, and must
 * mark an object for destruction or unloading before destroyScript.
 */
#include "gameplay/ScriptableObject.h"

#include "core/Log.h"
#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/ScriptableObjectManager.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptUtils.h"

#include <lua.hpp>

ScriptableObject::ScriptableObject(uint32_t uId, const Uuid& uidDefinition, uint16_t uWorldId)
    : NetObj(uId), m_uidDefinition(uidDefinition) {
  m_uWorldId = uWorldId;
}

// The uuid and then the world id make up the whole record; readFromDatabase must read them in the
// same order.
void ScriptableObject::writeToDatabase(BitStream& stream) const {
  stream.Write<Uuid>(m_uidDefinition);
  stream.Write<uint16_t>(m_uWorldId);
}

bool ScriptableObject::readFromDatabase(BitStream& stream) {
  stream.Read<Uuid>(m_uidDefinition);
  return stream.Read<uint16_t>(m_uWorldId);
}

void ScriptableObject::createScript(int32_t iObjectId) {
  ScriptableObjectDefinition definition;
  if (!g_rigworkScriptableObjectManager ||
      !g_rigworkScriptableObjectManager->getDefinition(m_uidDefinition, definition)) {
    RW_LOG_ERROR_ONCE("Failed to setup script for scriptable object: '{", m_uidDefinition.toString(), "}'");
    return;
  }
  LuaManager* pManager = g_rigworkLuaManager;
  if (pManager && pManager->getLuaVM()) {
    lua_State* L = pManager->vm().getState();
    RW_LUA_STACK_ASSERT(L, 0);
    // A class table that is found lies on the Lua stack and is popped after the read, which keeps
    // the stack balanced as the assert above demands.
    if (ScriptUtils::getClassTable(definition.sFileName, definition.sClassName)) {
      readClassBooleanField(L, definition.sClassName, "isSaveObject", m_bSaveObject);
      lua_pop(L, 1);
    }
  }
  if (!definition.sFileName.empty() && !definition.sClassName.empty()) {
    if (pManager)
      pManager->pushCreateScriptInstance(9, iObjectId, m_uWorldId, definition.sFileName,
                                         definition.sClassName);
  } else {
    RW_LOG_ERROR_ONCE("Failed to setup script for scriptable object: '", definition.sFileName,
                      "' with class: '", definition.sClassName, "'");
  }
}

void ScriptableObject::destroyScript() {
  LuaManager* pManager = g_rigworkLuaManager;
  if (m_iScriptRef != -2) {
    if (pManager)
      pManager->pushDestroy(m_iScriptRef);
    else if (m_iScriptRef <= 0)
      RW_LOG_ERROR("pushDestroy - Invalid script ref: ", m_iScriptRef);
    // Resetting the reference makes a second call harmless: the instance isn't queued for
    // destruction twice.
    m_iScriptRef = -2;
  }
  // Only a revision of -1 deletes the stored data, so an unloaded object finds its storage again.
  if (SharedCore::isServer() && m_iRevision == -1 && g_rigworkScriptDataManager) {
    g_rigworkScriptDataManager->removeData(
        BlobDataKey(LuaManager::getStorageChannel(9), static_cast<int32_t>(m_uId)));
  }
  for (int32_t* pRef : {&m_iPublicDataRef, &m_iClientPublicDataRef}) {
    if (*pRef == -2) continue;
    if (*pRef > 0 && pManager && pManager->getLuaVM()) pManager->vm().releaseRefLate(*pRef);
    *pRef = -2;
  }
}
