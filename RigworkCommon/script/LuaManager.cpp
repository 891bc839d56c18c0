/*
 * Runs the scripts of game objects, each a Lua table kept in the registry under a script
 * reference. Engine code either queues a call, which update() replays later, or makes it
 * instantly; both ways end in executeCall(), which sorts calls into creation, destruction, class
 * callbacks and generic methods. They share the one m_callbackState, so a callback can't start
 * inside another, while a file load sets the state aside and puts it back. The queue mutex covers
 * the write buffer and the name maps, not the instances or the Lua state. createVMs() has to come
 * before the first call.
 */
#include "script/LuaManager.h"

#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/BitStream.h"
#include "core/memory/MemoryManager.h"
#include "core/task/ThreadContext.h"
#include "script/LuaBaseLibrary.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptPaths.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

LuaManager* g_rigworkLuaManager = nullptr;

namespace {
// The time step handed to the fixed update callbacks. It is a constant and not a measured time,
// unlike the frame time that client_onUpdate gets.
constexpr float kTickLength = 0.025f;
// Reported (not refused) when a buffer grows this large: something queues far too much.
constexpr uint64_t kBufferWarningSize = 8 * 1024 * 1024;
constexpr size_t kBufferAlignment = 64;
} // namespace

// --- CallBuffer --------------------------------------------------------------------------------

LuaManager::CallBuffer::CallBuffer() {
  m_pStorage = static_cast<uint8_t*>(
      MemoryManager::alignedAllocate(__FILE__, __LINE__, m_bufferSize, kBufferAlignment));
  // A size of 0 records the failed allocation: grow() then starts from kInitialSize and allocates
  // instead of reallocating.
  if (!m_pStorage) m_bufferSize = 0;
}

LuaManager::CallBuffer::~CallBuffer() {
  if (m_pStorage) MemoryManager::alignedFree(m_pStorage);
}

// Doubles the size until the request fits with at least one byte to spare: with 1000 of 1024 bytes
// used, a request for 24 more already leads to 2048. The storage may move, so pointers into it
// don't survive a call.
bool LuaManager::CallBuffer::grow(uint64_t uAdditional) {
  uint64_t uNewSize = m_bufferSize ? m_bufferSize : kInitialSize;
  while (m_uUsed + uAdditional >= uNewSize) {
    uNewSize *= 2;
    if (uNewSize > kBufferWarningSize - 1) RW_ASSERT_TEXT("m_bufferSize < (((8) * 1024) * 1024)");
  }
  void* pNew = m_pStorage ? MemoryManager::alignedReallocate(__FILE__, __LINE__, m_pStorage, uNewSize,
                                                             kBufferAlignment)
                          : MemoryManager::alignedAllocate(__FILE__, __LINE__, uNewSize, kBufferAlignment);
  // The members change only after success, so after a failure they still describe the old storage.
  if (!pNew) return false;
  m_pStorage = static_cast<uint8_t*>(pNew);
  m_bufferSize = uNewSize;
  return true;
}

// --- construction ------------------------------------------------------------------------------

LuaManager::LuaManager() {
  // Only one manager may exist at a time, because the global pointer is set here and cleared in
  // the destructor.
  RW_ASSERT(g_rigworkLuaManager == nullptr);
  g_rigworkLuaManager = this;
}

LuaManager::~LuaManager() {
  // Instances and buffers go before the VM they reference.
  m_pLastInstance = nullptr;
  m_mapInstances.clear();
  m_pVM.reset();
  RW_ASSERT(g_rigworkLuaManager == this);
  // Cleared last, so that whatever runs while the VM goes down can still reach the manager through
  // it.
  g_rigworkLuaManager = nullptr;
}

// Neither list has a count: ppTypes ends at a null pointer and may itself be null, and a callback
// table ends at an entry with a null name. Later calls depend on the VM, the host flag and the
// type table that are set up here.
void LuaManager::createVMs(bool bAsServer, const LuaScriptType* const* ppTypes,
                           const LuaRegistrationFn* const* ppRegistrations) {
  m_bHost = bAsServer;
  LuaBaseLibrary::setHostFlag(bAsServer);
  m_pVM = std::make_shared<LuaVM>(ppRegistrations, static_cast<int>(LuaSandboxMode::Game));
  // The hooks capture this manager, so the VM must not load files once it is gone. loadFile() and
  // endLoadFile() bracket the run of a file, and loadFile() reports a refusal by returning false.
  m_pVM->m_fnOnFileReloaded = [this](const LuaVM::LoadedFile& file) { onRefreshVMCallback(file); };
  m_pVM->m_fnBeforeFileLoad = [this](const LuaVM::LoadedFile& file) { return loadFile(file); };
  m_pVM->m_fnAfterFileLoad = [this](bool bSuccess) { endLoadFile(bSuccess); };

  char szSeed[32];
  // The text around the number takes 17 characters and the terminator one, which leaves 14 of the
  // 32 bytes for digits. The time counts whole seconds, so VMs created within the same second get
  // the same seed.
  std::snprintf(szSeed, sizeof(szSeed), "math.randomseed(%lld)", static_cast<long long>(std::time(nullptr)));
  lua_State* L = m_pVM->getState();
  int ret = luaL_loadstring(L, szSeed);
  if (ret == 0) ret = lua_pcall(L, 0, 0, 0);
  // A failed load and a failed run each leave one message on the stack, so a single pop covers
  // both.
  if (ret != 0) {
    RW_ASSERT_TEXT("ret == 0");
    lua_pop(L, 1);
  }

  if (ppTypes) {
    for (const LuaScriptType* const* ppType = ppTypes; *ppType; ++ppType) {
      const LuaScriptType* pType = *ppType;
      // Types are found by class id, so a second type with the same id would replace the first.
      // The names of a type's callbacks are reserved as well, which keeps generic calls from
      // reaching engine callbacks by name.
      m_arrScriptTypes[pType->uClassId] = pType;
      for (const LuaCallbackDescriptor* pDesc = pType->pCallbacks; pDesc && pDesc->szName; ++pDesc)
        m_setReservedHashes.insert(pDesc->uHash);
    }
  }
  for (const LuaCallbackDescriptor* pDesc = LuaBaseCallbacks::arrAll; pDesc->szName; ++pDesc)
    m_setReservedHashes.insert(pDesc->uHash);
}

std::optional<std::string> LuaManager::findName(const std::unordered_map<uint64_t, std::string>& map,
                                                uint64_t uHash) const {
  // The result is a copy because the lock ends with this method, and another thread may overwrite
  // the entry after that. The mutex isn't recursive, so a caller must not hold it already.
  const std::lock_guard<std::mutex> lock(m_queueMutex);
  const auto itr = map.find(uHash);
  return itr != map.end() ? std::optional<std::string>(itr->second) : std::nullopt;
}

// Call records carry just the hash of a path, and createScriptInstance() needs this entry to get
// from the hash back to the path. Registering the same path again stores the same text.
uint64_t LuaManager::registerScriptName(const std::string& sPath) {
  const uint64_t uHash = luaNameHash(sPath);
  const std::lock_guard<std::mutex> lock(m_queueMutex);
  m_mapScriptNames[uHash] = sPath;
  return uHash;
}

uint64_t LuaManager::registerClassName(const std::string& sName) {
  const uint64_t uHash = luaNameHash(sName);
  const std::lock_guard<std::mutex> lock(m_queueMutex);
  m_mapClassNames[uHash] = sName;
  return uHash;
}

LuaScriptInstance* LuaManager::findInstanceMutable(int32_t iScriptRef) {
  // Calls come in runs for one instance; instances are held by pointer, so the last one found
  // stays valid until the map changes (which clears the cache).
  if (m_pLastInstance && m_iLastInstanceRef == iScriptRef) return m_pLastInstance;
  auto itr = m_mapInstances.find(iScriptRef);
  if (itr == m_mapInstances.end()) return nullptr;
  m_iLastInstanceRef = iScriptRef;
  m_pLastInstance = itr->second.get();
  return m_pLastInstance;
}

// The const lookup neither reads nor fills the cache of findInstanceMutable().
const LuaScriptInstance* LuaManager::findInstance(int32_t iScriptRef) const {
  auto itr = m_mapInstances.find(iScriptRef);
  return itr == m_mapInstances.end() ? nullptr : itr->second.get();
}

// A reference that never named an instance is a fault worth reporting; one whose instance is gone
// and whose slot is released (or about to be) is an expected leftover of the call buffer.
bool LuaManager::isFormerInstanceReleased(int32_t iScriptRef) const {
  // Callers take true as leave to drop the call without a log line. A known former reference is
  // not enough for that: as long as the VM doesn't confirm the release, the call is still
  // reported.
  return iScriptRef <= 0 || (m_setFormerRefs.count(iScriptRef) && m_pVM->isRefReleased(iScriptRef));
}

const LuaScriptType* LuaManager::findType(uint8_t uClassId) const { return m_arrScriptTypes[uClassId]; }

// --- callback state ----------------------------------------------------------------------------

uint16_t LuaManager::getScriptWorldId() const {
  const LuaCallbackState& state = m_callbackState;
  // A file being loaded, or a class function being called for a new instance, runs with no
  // instance in the state and so gets kNoWorld.
  if (!state.isInProgress() || !state.pInstance) return kNoWorld;
  const LuaScriptType* pType = findType(state.uClassId);
  if (!pType || !pType->fnGetWorldId) return kNoWorld;
  // The class id in the state comes from the instance and not from the call, so this works for
  // generic methods as well as for class callbacks.
  return pType->fnGetWorldId(state.iObjectId, kNoWorld);
}

// A refusal leaves the state of the running callback untouched. Only a caller that got true may
// call endCallback(); anyone else would end the outer callback.
bool LuaManager::beginCallback(LuaScriptInstance* pInstance, const LuaCallbackDescriptor& descriptor) {
  if (m_callbackState.isInProgress()) return false;
  fillCallbackState(*pInstance, descriptor);
  return true;
}

// Doesn't test for a running callback and would overwrite its state; beginCallback() and the
// update loops make that test first.
void LuaManager::fillCallbackState(LuaScriptInstance& instance, const LuaCallbackDescriptor& descriptor) {
  LuaCallbackState& state = m_callbackState;
  // The name outlives the callback (only messages read it, while a callback runs): a run of the
  // same callback keeps it instead of copying it every time.
  if (state.szNameSource != descriptor.szName) {
    state.sName = descriptor.szName;
    // Addresses are compared, not texts, so a descriptor's name has to stay at its address with
    // its content unchanged.
    state.szNameSource = descriptor.szName;
  }
  state.uFileNameHash = instance.uFileNameHash;
  state.uClassNameHash = instance.uClassNameHash;
  state.uCallbackHash = descriptor.uHash;
  state.pInstance = &instance;
  state.pDescriptor = &descriptor;
  state.iObjectId = instance.iObjectId;
  state.iScriptRef = instance.iScriptRef;
  state.iInstanceNumber = instance.iInstanceNumber;
  state.uClassId = instance.uClassId;
  state.uInProgress = 1;
  state.uServerFlag = descriptor.uServerFlag;
}

// A generic method has no descriptor, so its name, hash and server flag are passed in one by one.
// Refuses in the same way as beginCallback().
bool LuaManager::beginGenericCallback(LuaScriptInstance* pInstance, const std::string& sMethod,
                                      uint64_t uHash, uint64_t uServerFlag) {
  if (m_callbackState.isInProgress()) return false;
  LuaCallbackState& state = m_callbackState;
  state.sName = sMethod;
  // sName now holds a text that belongs to no descriptor. Without the null, the next callback
  // whose name matches the old source pointer would skip its copy and be reported under this
  // method's name.
  state.szNameSource = nullptr;
  state.uFileNameHash = pInstance->uFileNameHash;
  state.uClassNameHash = pInstance->uClassNameHash;
  state.uCallbackHash = uHash;
  state.pInstance = pInstance;
  state.pDescriptor = nullptr;
  state.iObjectId = pInstance->iObjectId;
  state.iScriptRef = pInstance->iScriptRef;
  state.iInstanceNumber = pInstance->iInstanceNumber;
  state.uClassId = pInstance->uClassId;
  state.uInProgress = 1;
  state.uServerFlag = uServerFlag;
  return true;
}

// Leaves sName and szNameSource as they are, which lets fillCallbackState() skip the copy when the
// same callback comes next. It may also be called with nothing running, as createScriptInstance()
// does to start from a blank state.
void LuaManager::endCallback() {
  LuaCallbackState& state = m_callbackState;
  state.uFileNameHash = state.uClassNameHash = state.uCallbackHash = 0;
  state.pInstance = nullptr;
  state.pDescriptor = nullptr;
  state.iDoFileCount = 0;
  state.iObjectId = state.iScriptRef = -1;
  state.iInstanceNumber = 0;
  state.uClassId = 0;
  state.uInProgress = 0;
  state.uServerFlag = 0;
}

// Saves a running callback and counts nested loads. If a callback loads file A and A loads file B,
// the callback is saved at A and the count goes from 0 to 1 to 2; endLoadFile() takes it back to 1
// and then 0, where the callback is restored.
bool LuaManager::loadFile(const LuaVM::LoadedFile& file) {
  LuaCallbackState& state = m_callbackState;
  if (state.isInProgress() && state.iDoFileCount == 0) {
    m_vecSavedCallbackStates.push_back(state);
    endCallback();
  }
  if (state.iDoFileCount < 0) {
    RW_LOG_ERROR("loadFile - callback during ongoing callback '", state.sName, "'");
    return false;
  }
  // From here on the state describes the file and not a callback: it has no server flag, and its
  // name is the path.
  state.uServerFlag = 0;
  state.sName = file.sPath;
  state.szNameSource = nullptr;
  ++state.iDoFileCount;
  state.uInProgress = 1;
  return true;
}

void LuaManager::endLoadFile(bool /*bSuccess*/) {
  LuaCallbackState& state = m_callbackState;
  --state.iDoFileCount;
  // The reset comes before the saved state is copied back. If the load interrupted no callback,
  // the reset state is the one that remains.
  if (state.iDoFileCount == 0) endCallback();
  // A count below 0 means an end without a beginning. It stays negative, so loadFile() refuses
  // files until endCallback() sets it to 0 again.
  if (state.iDoFileCount < 0) RW_ASSERT_TEXT("doFileCount >= 0");
  if (state.iDoFileCount == 0 && !m_vecSavedCallbackStates.empty()) {
    m_callbackState = m_vecSavedCallbackStates.back();
    m_vecSavedCallbackStates.pop_back();
  }
}

// Builds the text for log lines and for the crash report. It can take the queue mutex through
// findName(), so it must not be called while that mutex is held.
std::string LuaManager::describeCall(const LuaCallRecord& call) const {
  // Remains in the text if neither the tables nor the method names know the hash, so there is a
  // description even for a bad record.
  std::string sCallback = "INVALID_CALLBACK_HASH";
  const uint64_t uHash = call.header.uCallbackHash;
  if (call.header.uClassId != LuaScriptClassId::Generic) {
    for (const LuaCallbackDescriptor* pDesc = LuaClassCallbacks::getTable(call.header.uClassId);
         pDesc && pDesc->szName; ++pDesc)
      if (pDesc->uHash == uHash) sCallback = pDesc->szName;
  } else {
    bool bFound = false;
    for (const LuaCallbackDescriptor* pDesc = LuaBaseCallbacks::arrAll; pDesc->szName; ++pDesc) {
      if (pDesc->uHash == uHash) {
        sCallback = pDesc->szName;
        bFound = true;
      }
    }
    if (!bFound)
      if (std::optional<std::string> sName = findName(m_mapMethodNames, uHash)) sCallback = *sName;
  }
  return UTILS::concat("ScriptRef: ", call.header.iScriptRef, " ScriptType: '",
                       LuaScriptClassId::getName(call.header.uClassId), "'", " Callback: '", sCallback, "'");
}

// --- instances ---------------------------------------------------------------------------------

LuaScriptInstance* LuaManager::createScriptInstance(uint8_t uClassId, int32_t iObjectId,
                                                    const Uuid& uidContent, uint64_t uFileNameHash,
                                                    uint64_t uClassNameHash) {
  // Works in steps that each give up with null: look up the type and the names, load the file,
  // call the class function for a table, store the table in the registry, run the type's setup.
  // The instance enters the map and the lists only after all of them, so a failure has no entry
  // there to take back.
  LuaVM& vm = *m_pVM;
  lua_State* L = vm.getState();
  RW_LUA_STACK_ASSERT(L, 0);
  const std::string sTypeName = LuaScriptClassId::getName(uClassId);
  const LuaScriptType* pType = findType(uClassId);
  if (!pType) {
    RW_LOG_ERROR("createScriptInstance - unknown scriptTypeID: ", static_cast<int>(uClassId),
                 " id: ", iObjectId);
    return nullptr;
  }
  if (!pType->fnSetup) {
    RW_LOG_ERROR("createScriptInstance - script type has no setup function '", sTypeName, "'");
    return nullptr;
  }
  const std::optional<std::string> sFoundFile = findName(m_mapScriptNames, uFileNameHash);
  if (!sFoundFile) {
    RW_LOG_ERROR("createScriptInstance - unknown script file with hash: ", uFileNameHash, " scriptType '",
                 sTypeName, "' id: ", iObjectId);
    return nullptr;
  }
  const std::string sFile = *sFoundFile;
  const std::optional<std::string> sFoundClass = findName(m_mapClassNames, uClassNameHash);
  if (!sFoundClass) {
    RW_LOG_ERROR("createScriptInstance - unknown class name with hash: ", uClassNameHash, " scriptType '",
                 sTypeName, "' id: ", iObjectId, " file '", sFile, "'");
    return nullptr;
  }
  const std::string sClass = *sFoundClass;
  if (!vm.doFile(sFile, uidContent)) {
    RW_LOG_ERROR("createScriptInstance - failed to load file '", sFile, " scriptType '", sTypeName,
                 "' id: ", iObjectId);
    return nullptr;
  }
  if (!vm.prepareMethodCall(sClass.c_str(), uidContent)) {
    RW_LOG_ERROR("createScriptInstance - failed find class function '", sClass, "' in file '", sFile,
                 " scriptType '", sTypeName, "' id: ", iObjectId);
    return nullptr;
  }
  // The class function needs the callback state for itself, so it can't run while a callback holds
  // it.
  if (m_callbackState.isInProgress()) {
    RW_LOG_ERROR("createScriptInstance - create class during ongoing callback  '", m_callbackState.sName,
                 "'");
    // Undo the prepared call.
    lua_pop(L, 1);
    vm.abandonPreparedCall();
    return nullptr;
  }
  // Blanks the state, so that the class function runs without an instance, an object id or a
  // server flag left from before.
  endCallback();
  m_callbackState.sName = "system onCreate - create class";
  m_callbackState.szNameSource = nullptr;
  m_callbackState.uInProgress = 1;
  const bool bCalled = vm.call(1);
  endCallback();
  if (!bCalled) {
    RW_LOG_ERROR("createScriptInstance - failed to call class '", sClass, "' in file '", sFile,
                 " scriptType '", sTypeName, "' id: ", iObjectId);
    return nullptr;
  }
  if (!lua_istable(L, -1)) {
    // A class function that returns no table gives nothing to call callbacks on.
    lua_pop(L, 1);
    RW_LOG_ERROR("createScriptInstance - failed to call class '", sClass, "' in file '", sFile,
                 " scriptType '", sTypeName, "' id: ", iObjectId);
    return nullptr;
  }
  auto pInstance = std::make_unique<LuaScriptInstance>();
  // hasFunction() looks at the table on top of the stack, so these tests have to come before
  // luaL_ref() pops it. The three update flags decide below which lists the instance joins; a
  // method that the script adds to its table later isn't noticed here.
  pInstance->bHasServerFixedUpdate = vm.hasFunction("server_onFixedUpdate");
  pInstance->bHasClientFixedUpdate = vm.hasFunction("client_onFixedUpdate");
  pInstance->bHasClientUpdate = vm.hasFunction("client_onUpdate");
  pInstance->bHasServerRefresh = vm.hasFunction("server_onRefresh");
  pInstance->bHasClientRefresh = vm.hasFunction("client_onRefresh");
  const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  if (iRef < 0) {
    RW_LOG_ERROR("createScriptInstance - failed to get reference on scriptType:", sTypeName,
                 " id: ", iObjectId);
    return nullptr;
  }
  // Lua hands out freed references again, but this number only grows here, so it tells apart two
  // instances that had the same reference. A failed setup uses up a number too.
  ++m_iInstanceCounter;
  // The type learns the reference before the instance is in m_mapInstances, so a lookup by this
  // reference inside the setup function finds nothing yet.
  if (!pType->fnSetup(*this, iObjectId, iRef, m_iInstanceCounter)) {
    RW_LOG_ERROR("createScriptInstance - failed to call setup function on scriptType:", sTypeName,
                 " id: ", iObjectId);
    // Nothing refers to the table any more.
    luaL_unref(L, LUA_REGISTRYINDEX, iRef);
    return nullptr;
  }
  pInstance->uidContent = uidContent;
  pInstance->uFileNameHash = uFileNameHash;
  pInstance->uClassNameHash = uClassNameHash;
  pInstance->iObjectId = iObjectId;
  pInstance->iScriptRef = iRef;
  pInstance->iInstanceNumber = m_iInstanceCounter;
  pInstance->uClassId = uClassId;
  LuaScriptInstance* pRaw = pInstance.get();
  m_pLastInstance = nullptr;
  m_mapInstances[iRef] = std::move(pInstance);
  // The number may have belonged to a destroyed instance. Left in the set, it would count as a
  // former reference while it is in use.
  m_setFormerRefs.erase(iRef);
  // Only a host fills the server list, which is why destroyScriptInstance() can pass over it on a
  // client.
  if (pRaw->bHasServerFixedUpdate && m_bHost) m_vecServerFixedUpdate.push_back(pRaw);
  if (pRaw->bHasClientFixedUpdate) m_vecClientFixedUpdate.push_back(pRaw);
  if (pRaw->bHasClientUpdate) m_vecUpdate.push_back(pRaw);
  m_mapFileInstances[uFileNameHash].push_back(pRaw);
  return pRaw;
}

void LuaManager::removeFromList(std::vector<LuaScriptInstance*>& vecList, LuaScriptInstance* pInstance) {
  // std::remove keeps the order of the rest, so the other instances go on updating in the same
  // sequence. A pointer that isn't in the list changes nothing.
  vecList.erase(std::remove(vecList.begin(), vecList.end(), pInstance), vecList.end());
}

void LuaManager::destroyScriptInstance(int32_t iScriptRef) {
  auto itr = m_mapInstances.find(iScriptRef);
  if (itr == m_mapInstances.end()) {
    RW_LOG_ERROR("destroyScriptInstance - unkowned script ref '", iScriptRef, "'");
    return;
  }
  LuaScriptInstance* pInstance = itr->second.get();
  // The lists hold plain pointers to instances owned by m_mapInstances. They have to be cleaned
  // before the map entry is erased, since erasing it deletes the instance.
  if (m_bHost) removeFromList(m_vecServerFixedUpdate, pInstance);
  removeFromList(m_vecClientFixedUpdate, pInstance);
  removeFromList(m_vecUpdate, pInstance);
  auto itrFile = m_mapFileInstances.find(pInstance->uFileNameHash);
  if (itrFile != m_mapFileInstances.end()) removeFromList(itrFile->second, pInstance);
  m_pLastInstance = nullptr;
  m_mapInstances.erase(itr);
  if (iScriptRef > 0) {
    // Freeing the slot right here would let Lua give the number to the next instance at once, and
    // calls still queued for the old one would reach the new one. The entry in m_setFormerRefs
    // lets such leftovers be dropped quietly.
    m_pVM->releaseRefLate(iScriptRef);
    m_setFormerRefs.insert(iScriptRef);
  }
}

// Returns false for an unknown reference as well as for a missing function. The table is pushed
// just for the test and popped again.
bool LuaManager::hasScriptFunction(int32_t iScriptRef, const char* szName) {
  if (!findInstance(iScriptRef)) return false;
  lua_State* L = m_pVM->getState();
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  const bool bRes = m_pVM->hasFunction(szName);
  lua_pop(L, 1);
  return bRes;
}

// --- running calls -----------------------------------------------------------------------------

void LuaManager::runBaseCallback(LuaScriptInstance& instance, const LuaCallbackDescriptor& descriptor,
                                 const char* szRefusal) {
  // szRefusal ends with an opening quote; the name of the running callback and the closing quote
  // are added here.
  if (!beginCallback(&instance, descriptor)) {
    RW_LOG_ERROR(szRefusal, m_callbackState.sName, "'");
    return;
  }
  LuaCallRecord call;
  call.header.uCallbackHash = descriptor.uHash;
  call.header.uidContent = instance.uidContent;
  call.header.iScriptRef = instance.iScriptRef;
  call.header.uClassId = instance.uClassId;
  // The result isn't used: a script error in an onCreate or onDestroy callback doesn't stop the
  // creation or destruction around it.
  dispatchNoArgs(*this, call, descriptor);
  endCallback();
}

// Returns the new script reference for a creation, 0 for another call that worked and -1 for a
// failure. The order of the tests matters: a create record has a negative reference and a real
// class id, so it has to be picked out before the reference is rejected and before the class test.
int LuaManager::executeCall(LuaCallRecord& call, bool bInstant, int iResults) {
  if (bInstant) {
    // An instant call enters Lua on the calling thread, so it is expected in these contexts only.
    // Queued calls run from update() and aren't tested.
    const ThreadContext eContext = tls_threadContext;
    if (!((eContext == ThreadContext::Synchronized) || (eContext == ThreadContext::PreRend) ||
          (eContext == ThreadContext::Logic || eContext == ThreadContext::LogicSync))) {
      RW_ASSERT_TEXT(
          "!bInstant || ((tls_threadContext == ThreadContext::Synchronized) || (tls_threadContext == "
          "ThreadContext::PreRend) || (tls_threadContext == ThreadContext::Logic || tls_threadContext == "
          "ThreadContext::LogicSync))");
    }
  }
  if (call.header.iScriptRef < 0) {
    if (call.header.iScriptRef == -2 && call.header.uCallbackHash == LuaBaseCallbacks::client_onCreate.uHash)
      return executeCreate(call);
    RW_LOG_ERROR("Lua call buffer - call has an invalid scriptRef. ", describeCall(call));
    return -1;
  }
  if (call.header.uClassId != LuaScriptClassId::Generic) return executeClassCallback(call);
  // Here client_onDestroy stands for the whole destruction. In executeGeneric() it would be
  // treated as a script's own method, and the instance would stay in place.
  if (call.header.uCallbackHash == LuaBaseCallbacks::client_onDestroy.uHash) return executeDestroy(call);
  return executeGeneric(call, bInstant, iResults);
}

int LuaManager::executeCreate(LuaCallRecord& call) {
  // The arguments are copied as a whole below, so a shorter record would be read past its end.
  if (call.header.uDataSize < sizeof(LuaCreateInstanceArgs) || !call.data) {
    RW_LOG_ERROR("Lua call buffer - call has an invalid scriptRef. ", describeCall(call));
    return -1;
  }
  LuaCreateInstanceArgs args;
  // Copied out because a record starts wherever the one before it ended, so its data need not be
  // aligned for the struct.
  std::memcpy(&args, call.data, sizeof(args));
  LuaScriptInstance* pInstance = createScriptInstance(call.header.uClassId, args.iObjectId, args.uidContent,
                                                      args.uFileNameHash, args.uClassNameHash);
  if (!pInstance) return -1;
  const int32_t iRef = pInstance->iScriptRef;
  // On a host the server callback comes first, so the client callback finds the table as the
  // server side has set it up.
  if (m_bHost)
    runBaseCallback(*pInstance, LuaBaseCallbacks::server_onCreate,
                    "server_onCreate - callback during ongoing callback '");
  // The server callback may have destroyed nothing, but look the instance up again to be safe.
  pInstance = findInstanceMutable(iRef);
  if (pInstance)
    runBaseCallback(*pInstance, LuaBaseCallbacks::client_onCreate,
                    "client_onCreate - callback during ongoing callback '");
  // Returned even if one of the callbacks failed, since the instance exists by then.
  return iRef;
}

int LuaManager::executeDestroy(LuaCallRecord& call) {
  LuaScriptInstance* pInstance = findInstanceMutable(call.header.iScriptRef);
  if (!pInstance) {
    RW_LOG_ERROR("Lua call buffer - onDestroy failed to find script instance with script ref. ",
                 describeCall(call));
    return -1;
  }
  // Kept as a number because a callback may destroy the instance; the pointer is fetched again by
  // this reference before the next use.
  const int32_t iRef = pInstance->iScriptRef;
  if (m_bHost)
    runBaseCallback(*pInstance, LuaBaseCallbacks::server_onDestroy,
                    "server_onDestroy - callback during ongoing callback '");
  if ((pInstance = findInstanceMutable(iRef)) != nullptr)
    runBaseCallback(*pInstance, LuaBaseCallbacks::client_onDestroy,
                    "client_onDestroy - callback during ongoing callback '");
  // The registry still holds the table at this point. destroyScriptInstance() below gives the slot
  // up, so this step can't move behind it.
  if (m_pVM->prepareGlobalCall("cleanTable")) {
    lua_rawgeti(m_pVM->getState(), LUA_REGISTRYINDEX, iRef);
    m_pVM->call(0);
  }
  // If a callback has already destroyed the instance, a second attempt would log an unknown
  // reference.
  if (findInstance(iRef)) destroyScriptInstance(iRef);
  return 0;
}

// Finds the descriptor by its hash in the type's table, opens the callback state and lets the
// descriptor's dispatcher unpack the record. Once beginCallback() has succeeded, both ways out
// call endCallback(); without that no later callback could start.
int LuaManager::executeClassCallback(LuaCallRecord& call) {
  const LuaScriptType* pType = findType(call.header.uClassId);
  if (!pType) {
    RW_LOG_ERROR("Lua call buffer - callback to unknown script type: ",
                 static_cast<int>(call.header.uClassId));
    return -1;
  }
  LuaScriptInstance* pInstance = findInstanceMutable(call.header.iScriptRef);
  if (!pInstance) {
    if (isFormerInstanceReleased(call.header.iScriptRef)) return -1;
    RW_LOG_ERROR("Lua call buffer - callback to unknown instance with script ref. ", describeCall(call));
    return -1;
  }
  // The record names the class it was meant for. Without this test, an instance of another class
  // under the same reference would get arguments laid out for a different callback.
  if (pInstance->uClassId != call.header.uClassId) {
    RW_LOG_ERROR("Lua call buffer - callback and instance is miss matching script types. Call type: ",
                 static_cast<int>(call.header.uClassId),
                 " != instance type: ", static_cast<int>(pInstance->uClassId));
    return -1;
  }
  // The class tables are fixed for the VM's life: a run of one callback finds it at once.
  const LuaCallbackDescriptor* pFirst = pType->pCallbacks;
  // The hash alone isn't enough to use the last descriptor again, since two classes can have a
  // callback of the same name; the table has to match too.
  if (m_pLastDescriptor && m_pLastDescriptorTable == pFirst &&
      m_pLastDescriptor->uHash == call.header.uCallbackHash)
    pFirst = m_pLastDescriptor;
  for (const LuaCallbackDescriptor* pDesc = pFirst; pDesc && pDesc->szName; ++pDesc) {
    if (pDesc->uHash != call.header.uCallbackHash) continue;
    m_pLastDescriptorTable = pType->pCallbacks;
    m_pLastDescriptor = pDesc;
    // pushCallback() queues server callbacks on a client as well, so this is where they are
    // stopped.
    if (pDesc->uServerFlag && !m_bHost) {
      RW_LOG_ERROR(
          "Lua call buffer - callback attempted to call a server callback in a client VM. Callback name '",
          pDesc->szName, "'");
      return -1;
    }
    if (!beginCallback(pInstance, *pDesc)) {
      RW_LOG_ERROR("'", pDesc->szName, "' callback - callback during ongoing callback '",
                   m_callbackState.sName, "'");
      return -1;
    }
    // pushCallback() and callInstantCallback() don't fill in the content id, so the dispatcher
    // gets it from the instance.
    call.header.uidContent = pInstance->uidContent;
    if (pDesc->fnDispatch && pDesc->fnDispatch(*this, call, *pDesc)) {
      endCallback();
      return 0;
    }
    RW_LOG_ERROR("Lua call buffer - failed to call callback '", pDesc->szName, "'");
    endCallback();
    return -1;
  }
  RW_LOG_ERROR("Lua call buffer - callback could not be found. ", describeCall(call));
  return -1;
}

// Calls a method by name, either on the instance's own table or on a table behind a weak
// reference. In both cases the callback state and the content id are those of the instance, so the
// call counts as made on its behalf.
int LuaManager::executeGeneric(LuaCallRecord& call, bool bInstant, int iResults) {
  const uint64_t uHash = call.header.uCallbackHash;
  if (isReserved(uHash)) {
    RW_LOG_ERROR("Lua call buffer - generic method attempted to call blacklisted method name");
    return -1;
  }
  LuaScriptInstance* pInstance = findInstanceMutable(call.header.iScriptRef);
  if (!pInstance) {
    if (isFormerInstanceReleased(call.header.iScriptRef)) return -1;
    RW_LOG_ERROR("Lua call buffer - callback to unknown instance with script ref. ", describeCall(call));
    return -1;
  }
  const std::optional<std::string> sFoundName = findName(m_mapMethodNames, uHash);
  if (!sFoundName) {
    RW_LOG_ERROR("Lua call buffer - generic method could not find its method name. ", describeCall(call));
    return -1;
  }
  const std::string sName = *sFoundName;
  if (call.header.uServerFlag && !m_bHost) {
    RW_LOG_ERROR("Lua call buffer - attempted to call generic method '", sName,
                 " ' as server callback on client");
    return -1;
  }
  if (m_callbackState.isInProgress()) {
    RW_LOG_ERROR("generic callback - callback during ongoing callback '", m_callbackState.sName, "'");
    return -1;
  }
  // The result needs no test, because the check above has just ruled out a running callback.
  beginGenericCallback(pInstance, sName, uHash, call.header.uServerFlag);
  call.header.uidContent = pInstance->uidContent;
  LuaVM& vm = *m_pVM;
  lua_State* L = vm.getState();
  // The stack height before this call pushes anything. Going back to it removes the prepared
  // method and half-read arguments in one step.
  const int iBase = lua_gettop(L);
  if (call.header.iWeakRef != -1) {
    // The generation goes along with the slot number, so that a slot used again for something else
    // can be told from the one the call was made for. A call whose target is gone is dropped
    // without a log line.
    if (vm.isWeakRefStale({call.header.iWeakRef, call.header.uWeakGeneration})) {
      endCallback();
      return -1;
    }
    vm.pushWeakRef(call.header.iWeakRef);
    if (!vm.prepareTableMethodCall(sName.c_str(), pInstance->uidContent)) {
      RW_LOG_ERROR("Lua call buffer - attempted to call generic method '", sName,
                   "' and failed to set method and/or environment from weak reference.");
      endCallback();
      return -1;
    }
  } else if (!vm.prepareRefMethodCall(sName.c_str(), call.header.iScriptRef, pInstance->uidContent)) {
    RW_LOG_ERROR("Lua call buffer - attempted to call generic method '", sName,
                 "' and failed to set method and/or environment.");
    endCallback();
    return -1;
  }
  if (call.header.uDataSize && call.data) {
    const ThreadContext eContext = tls_threadContext;
    // The crash report carries the last call with its arguments, so that a crash inside a script
    // call can be replayed from the report.
    if ((eContext == ThreadContext::Logic || eContext == ThreadContext::LogicSync) &&
        BugSplatUtil::isActive()) {
      m_sLastScriptCall = describeCall(call) + "\n" +
                          Util::encodeBase64(std::string_view(reinterpret_cast<const char*>(call.data),
                                                              call.header.uDataSize));
      BugSplatUtil::setLatestLuaDeserialize(m_sLastScriptCall);
    }
    BitStream stream(call.data, call.header.uDataSize, false);
    // Marks where the arguments begin. If this height is 3 and the data yields two values, the
    // height becomes 5 and is cut back to 4; with engine arguments it stays at 5.
    const int iBefore = lua_gettop(L);
    const bool bEngine = call.header.uEngineArguments != 0;
    if (!LuaObjectSerializer::Deserialize(L, stream, bEngine)) {
      // Cutting the stack isn't enough here: the VM prepared the call as well and has to be told
      // that it won't run.
      lua_settop(L, iBase);
      vm.abandonPreparedCall();
      endCallback();
      return -1;
    }
    // The method takes one value, unless the engine passes several.
    if (!bEngine && lua_gettop(L) > iBefore + 1) lua_settop(L, iBefore + 1);
  }
  // Nobody reads the results of a queued call, so none are asked for. An instant call that
  // succeeds leaves iResults values on the stack for its caller.
  const bool bOk = vm.call(bInstant ? iResults : 0);
  endCallback();
  return bOk ? 0 : -1;
}

// --- updates -----------------------------------------------------------------------------------

// One failed update turns the instance's updates off until a reload; the one line says so, so
// that a mod's author sees why the part stopped.
void LuaManager::disableUpdates(LuaScriptInstance& instance, const char* szCallback) {
  if (instance.bDisabled) return;
  // The fixed updates and the frame update test this same flag, so a failure in one of them stops
  // the others for this instance too.
  instance.bDisabled = true;
  const std::string& sWhere = m_pVM->m_sLastErrorWhere;
  RW_LOG_ERROR("Mod ", ScriptPaths::describeContent(instance.uidContent), sWhere.empty() ? "" : " (", sWhere,
               sWhere.empty() ? "" : ")", ": ", szCallback, " of ",
               LuaScriptClassId::getName(instance.uClassId), " ", instance.iObjectId,
               " failed; the updates of this script are now off");
}

// The whole server list runs before the client list, so an instance with both callbacks has its
// server step first.
void LuaManager::runFixedUpdateCallbacks() {
  LuaVM& vm = *m_pVM;
  lua_State* L = vm.getState();
  auto runList = [&](std::vector<LuaScriptInstance*>& vecList, const LuaCallbackDescriptor& descriptor,
                     const char* szRefusal) {
    // A callback may create or destroy instances; walk a copy and re-check each one.
    const std::vector<LuaScriptInstance*> vecCopy = vecList;
    for (LuaScriptInstance* pInstance : vecCopy) {
      // The live list is searched before the instance is read: if an earlier callback destroyed
      // it, the copied pointer may be compared but no longer followed. An instance created during
      // the walk isn't in the copy and gets its first update with the next call.
      if (std::find(vecList.begin(), vecList.end(), pInstance) == vecList.end() || pInstance->bDisabled)
        continue;
      if (m_callbackState.isInProgress()) {
        RW_LOG_ERROR(szRefusal, m_callbackState.sName, "'");
        continue;
      }
      fillCallbackState(*pInstance, descriptor);
      lua_rawgeti(L, LUA_REGISTRYINDEX, pInstance->iScriptRef);
      if (vm.prepareTableMethodCall(descriptor.szName, pInstance->uidContent)) {
        lua_pushnumber(L, kTickLength);
        // Only a failed call turns the updates off. If the method couldn't be prepared, the
        // instance is tried again on the next tick.
        if (!vm.call(0)) disableUpdates(*pInstance, descriptor.szName);
      }
      endCallback();
    }
  };
  runList(m_vecServerFixedUpdate, LuaBaseCallbacks::server_onFixedUpdate,
          " server_onFixedUpdate callback - callback during ongoing callback '");
  runList(m_vecClientFixedUpdate, LuaBaseCallbacks::client_onFixedUpdate,
          " client_onFixedUpdate callback - callback during ongoing callback '");
}

void LuaManager::runUpdateCallbacks(float fFrameTime) {
  const std::vector<LuaScriptInstance*> vecCopy = m_vecUpdate;
  for (LuaScriptInstance* pInstance : vecCopy) {
    // Same order as in the fixed updates: membership first, then the flag, because the pointer may
    // be stale.
    if (std::find(m_vecUpdate.begin(), m_vecUpdate.end(), pInstance) == m_vecUpdate.end() ||
        pInstance->bDisabled)
      continue;
    if (m_callbackState.isInProgress()) {
      RW_LOG_ERROR(" client_onUpdate callback - callback during ongoing callback '", m_callbackState.sName,
                   "'");
      continue;
    }
    fillCallbackState(*pInstance, LuaBaseCallbacks::client_onUpdate);
    LuaCallRecord call;
    call.header.uCallbackHash = LuaBaseCallbacks::client_onUpdate.uHash;
    call.header.uidContent = pInstance->uidContent;
    call.header.iScriptRef = pInstance->iScriptRef;
    call.header.uClassId = pInstance->uClassId;
    call.header.uDataSize = sizeof(float);
    // Points at the parameter itself. That is enough because the record isn't queued and
    // dispatchNumber() is done before this method returns.
    call.data = reinterpret_cast<const uint8_t*>(&fFrameTime);
    if (!dispatchNumber(*this, call, LuaBaseCallbacks::client_onUpdate))
      disableUpdates(*pInstance, LuaBaseCallbacks::client_onUpdate.szName);
    endCallback();
  }
}

// --- call buffer writers -----------------------------------------------------------------------

void LuaManager::pushCallback(const LuaCallbackDescriptor& descriptor, int32_t iScriptRef, uint32_t uSize,
                              const void* pData) {
  // References to tables are positive. A value such as the -2 that pushDestroy() leaves behind is
  // logged here and never reaches the buffer.
  if (iScriptRef <= 0) {
    RW_LOG_ERROR("Lua pushCallback - Invalid script ref: ", iScriptRef, " type: '",
                 LuaScriptClassId::getName(static_cast<uint8_t>(descriptor.uClassId)), "'");
    return;
  }
  LuaCallRecordHeader header;
  header.uCallbackHash = descriptor.uHash;
  header.iScriptRef = iScriptRef;
  header.uDataSize = uSize;
  header.uClassId = static_cast<uint8_t>(descriptor.uClassId);
  // Header and payload go in under one lock, so records from several threads can't mix and
  // update() finds a payload right behind its header.
  const std::lock_guard<std::mutex> lock(m_queueMutex);
  m_pWriteBuffer->append(header, pData, uSize);
}

// Sets the caller's reference to -2, so a second call does nothing. The instance itself lives
// until update() reaches the record, so calls queued before it still arrive.
void LuaManager::pushDestroy(int32_t& iScriptRef) {
  if (iScriptRef == -2) return;
  if (iScriptRef > 0)
    pushCallback(LuaBaseCallbacks::client_onDestroy, iScriptRef, 0, nullptr);
  else
    RW_LOG_ERROR("pushDestroy - Invalid script ref: ", iScriptRef);
  iScriptRef = -2;
}

namespace {
// The reference -2 together with the client_onCreate hash is what executeCall() recognises as a
// creation. The class id is the real one and not Generic, since createScriptInstance() finds the
// type by it.
LuaCallRecordHeader makeCreateHeader(uint8_t uClassId) {
  LuaCallRecordHeader header;
  header.uCallbackHash = LuaBaseCallbacks::client_onCreate.uHash;
  header.iScriptRef = -2;
  header.uDataSize = sizeof(LuaCreateInstanceArgs);
  header.uClassId = uClassId;
  return header;
}

// Takes the queue mutex twice through the register methods, so a caller may lock it only
// afterwards. The names are stored before the record exists, so its hashes can be resolved
// whenever it runs.
LuaCreateInstanceArgs makeCreateArgs(LuaManager& manager, int32_t iObjectId, uint16_t uWorldId,
                                     const std::string& sScriptPath, const std::string& sClassName) {
  LuaCreateInstanceArgs args;
  args.uidContent = ScriptPaths::getContentUuidOfPath(sScriptPath);
  args.uFileNameHash = manager.registerScriptName(sScriptPath);
  args.uClassNameHash = manager.registerClassName(sClassName);
  args.iObjectId = iObjectId;
  args.uWorldId = uWorldId;
  return args;
}
} // namespace

void LuaManager::pushCreateScriptInstance(uint8_t uClassId, int32_t iObjectId, uint16_t uWorldId,
                                          const std::string& sScriptPath, const std::string& sClassName) {
  const LuaCreateInstanceArgs args = makeCreateArgs(*this, iObjectId, uWorldId, sScriptPath, sClassName);
  const std::lock_guard<std::mutex> lock(m_queueMutex);
  m_pWriteBuffer->append(makeCreateHeader(uClassId), &args, sizeof(args));
}

// Loads the file, calls the class function and runs the onCreate callbacks before it returns.
// During a running callback createScriptInstance() refuses the work, and the result is -1;
// pushCreateScriptInstance() is the way to create from there.
int32_t LuaManager::createScriptInstanceNow(uint8_t uClassId, int32_t iObjectId, uint16_t uWorldId,
                                            const std::string& sScriptPath, const std::string& sClassName) {
  const LuaCreateInstanceArgs args = makeCreateArgs(*this, iObjectId, uWorldId, sScriptPath, sClassName);
  LuaCallRecord call;
  call.header = makeCreateHeader(uClassId);
  call.data = reinterpret_cast<const uint8_t*>(&args);
  const int iRes = executeCall(call, true, 0);
  // For a creation executeCall() returns the reference itself, so success is a value above 0 and
  // not 0 as for other calls.
  return iRes > 0 ? iRes : -1;
}

// Refuses bad references, reserved names and server calls on a client when they are queued, so the
// log line appears at the push and not in a later update().
void LuaManager::pushGenericCallback(const std::string& sMethod, int32_t iScriptRef, uint32_t uSize,
                                     const void* pData, bool bServer, WeakScriptRef weakRef,
                                     bool bEngineArguments) {
  const uint64_t uHash = luaNameHash(sMethod);
  if (iScriptRef <= 0) {
    RW_LOG_ERROR("pushGenericCallback - mehtod name '", sMethod, "' Invalid script ref: ", iScriptRef);
    return;
  }
  if (isReserved(uHash)) {
    RW_LOG_ERROR("pushGenericCallback - mehtod name '", sMethod, "' is blacklisted");
    return;
  }
  if (bServer && !m_bHost) {
    RW_LOG_ERROR("pushGenericCallback - attempted to push generic method '", sMethod,
                 "' as server callback on client");
    return;
  }
  // The method name and the record are stored under the same lock, so update() can't pick up a
  // record whose name isn't known yet.
  const std::lock_guard<std::mutex> lock(m_queueMutex);
  m_mapMethodNames[uHash] = sMethod;
  LuaCallRecordHeader header;
  header.uCallbackHash = uHash;
  header.iScriptRef = iScriptRef;
  header.uDataSize = uSize;
  header.uClassId = LuaScriptClassId::Generic;
  header.uServerFlag = bServer ? 1 : 0;
  // A reference of -1 stands for no weak reference; executeGeneric() then calls the method on the
  // instance's own table.
  header.iWeakRef = weakRef.iRef;
  header.uWeakGeneration = weakRef.uGeneration;
  header.uEngineArguments = bEngineArguments ? 1 : 0;
  m_pWriteBuffer->append(header, pData, uSize);
}

// Goes past the buffer and so overtakes calls that are already queued for the same instance. With
// a result dispatcher the script's results are on the Lua stack afterwards, and the caller has to
// read and pop them.
bool LuaManager::callInstantCallback(const LuaCallbackDescriptor& descriptor, int32_t iScriptRef,
                                     uint32_t uSize, const void* pData) {
  if (iScriptRef <= 0) {
    RW_LOG_ERROR("Lua instantCallback - Invalid script ref: ", iScriptRef, " type: '",
                 LuaScriptClassId::getName(static_cast<uint8_t>(descriptor.uClassId)), "' name: '",
                 descriptor.szName, "'");
    return false;
  }
  LuaCallRecord call;
  call.header.uCallbackHash = descriptor.uHash;
  call.header.iScriptRef = iScriptRef;
  call.header.uDataSize = uSize;
  call.header.uClassId = static_cast<uint8_t>(descriptor.uClassId);
  call.data = uSize ? static_cast<const uint8_t*>(pData) : nullptr;
  return executeCall(call, true, 0) == 0;
}

// The instance is gone when this returns, while records queued for it earlier are still in the
// buffer and will no longer find it.
void LuaManager::instantDestroy(int32_t& iScriptRef) {
  if (iScriptRef == -2) return;
  if (iScriptRef > 0) {
    LuaCallRecord call;
    call.header.uCallbackHash = LuaBaseCallbacks::client_onDestroy.uHash;
    call.header.iScriptRef = iScriptRef;
    executeCall(call, true, 0);
  } else {
    RW_LOG_ERROR("instantDestroy - Invalid script ref: ", iScriptRef);
  }
  // Set after a bad reference as well, so the error is logged once and a repeated call does
  // nothing.
  iScriptRef = -2;
}

bool LuaManager::instantGenericCallback(const std::string& sMethod, int32_t iScriptRef, uint32_t uSize,
                                        const void* pData, bool bServer, WeakScriptRef weakRef,
                                        bool bEngineArguments) {
  const uint64_t uHash = luaNameHash(sMethod);
  if (iScriptRef <= 0) {
    RW_LOG_ERROR("instantGenericCallback - mehtod name '", sMethod, "' Invalid script ref: ", iScriptRef);
    return false;
  }
  if (isReserved(uHash)) {
    RW_LOG_ERROR("instantGenericCallback - mehtod name '", sMethod, "' is blacklisted");
    return false;
  }
  if (bServer && !m_bHost) {
    RW_LOG_ERROR("instantGenericCallback - attempted to call generic method '", sMethod,
                 "' as server callback on client");
    return false;
  }
  {
    // The lock has to end before executeCall(), because executeGeneric() takes the same mutex in
    // findName().
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    m_mapMethodNames[uHash] = sMethod;
  }
  LuaCallRecord call;
  call.header.uCallbackHash = uHash;
  call.header.iScriptRef = iScriptRef;
  call.header.uDataSize = uSize;
  call.header.uServerFlag = bServer ? 1 : 0;
  call.header.iWeakRef = weakRef.iRef;
  call.header.uWeakGeneration = weakRef.uGeneration;
  call.header.uEngineArguments = bEngineArguments ? 1 : 0;
  call.data = uSize ? static_cast<const uint8_t*>(pData) : nullptr;
  // Asks for one result, which after a success stays on the Lua stack for the caller to read and
  // pop.
  return executeCall(call, true, 1) == 0;
}

// Replays the queued records in the order they were pushed. The result of a call isn't looked at,
// so a failed one doesn't stop the rest.
void LuaManager::update() {
  {
    // What is queued from here on waits for the next update.
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    // The push methods write to m_pWriteBuffer only. After the swap the read buffer therefore
    // needs no lock, and its storage can't move while the scripts queue more calls.
    std::swap(m_pWriteBuffer, m_pReadBuffer);
  }
  m_pVM->releasePendingRefs();
  CallBuffer& buffer = *m_pReadBuffer;
  while (buffer.m_uReadPosition + sizeof(LuaCallRecordHeader) <= buffer.m_uUsed) {
    LuaCallRecord call;
    // A header follows a payload of any length and may be unaligned, so it is copied and not read
    // in place.
    std::memcpy(&call.header, buffer.m_pStorage + buffer.m_uReadPosition, sizeof(LuaCallRecordHeader));
    buffer.m_uReadPosition += sizeof(LuaCallRecordHeader);
    call.data = call.header.uDataSize ? buffer.m_pStorage + buffer.m_uReadPosition : nullptr;
    // Moves past the payload before the call runs. With a payload of 12 bytes the position grows
    // by the header size and then by 12, straight to the next header.
    buffer.m_uReadPosition += call.header.uDataSize;
    executeCall(call, false, 0);
  }
  // Only the positions are reset. The storage keeps its size, so a buffer that has grown once goes
  // back to the writers empty but large enough for the same load.
  buffer.m_uUsed = 0;
  buffer.m_uReadPosition = 0;
  drainScriptData();
}
