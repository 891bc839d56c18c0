#pragma once
// One LuaJIT state and what the engine keeps beside it: the sandbox environments of the content
// packages, the registered userdata kinds, the weak-reference table, the loaded script files and
// the bookkeeping of calls into Lua. Used from one thread at a time; see README.md.
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct lua_State;
struct luaL_Reg;
class LuaVM;
struct LuaUserdataType;

// A registration step of a VM: registers functions, kinds or constants and returns true.
using LuaRegistrationFn = bool (*)(LuaVM&);

// Sandbox flavours: the game's scripts and the terrain-generation scripts see different namespaces.
enum class LuaSandboxMode : int { Game = 0, Terrain = 1 };

// A handle to a Lua value that does not keep it alive; stale once the value is collected or the
// slot is handed out again.
struct WeakScriptRef {
  int32_t iRef = -1;
  uint8_t uGeneration = 0;
};

struct LuaConstant {
  const char* szName;
  void (*fnPush)(lua_State*);
};

class LuaVM {
public:
  // Bounds of what scripts from outside (mods, the workshop) may take: one callback from the
  // engine, with everything it calls, runs at most uCallMilliseconds, and the machine holds at
  // most uMemoryBytes while a callback runs (0: no bound). A callback past a bound ends with a
  // script error naming it; the engine's own work on the machine is never bounded.
  struct Limits {
    uint32_t uCallMilliseconds = 5000;
    uint64_t uMemoryBytes = uint64_t(2048) << 20;
  };
  // The bounds new machines take (the game sets them from its settings at start-up).
  static void setDefaultLimits(const Limits& limits);
  static Limits getDefaultLimits();

  struct LoadedFile {
    std::string sPath;
    std::string sDollarPath;
    Uuid uidEnvironment;
    uint32_t uKey = 0;
    int64_t iModificationTime = 0;
  };

  // ppLists: null-terminated array of null-terminated arrays of registration functions.
  LuaVM(const LuaRegistrationFn* const* ppLists, int iSandboxMode);
  ~LuaVM();
  LuaVM(const LuaVM&) = delete;
  LuaVM& operator=(const LuaVM&) = delete;

  lua_State* getState() const { return m_pState; }
  // A machine's own bounds. With a time bound the machine runs without its compiler, whose
  // compiled loops could never be stopped.
  void setLimits(const Limits& limits);
  const Limits& getLimits() const { return m_limits; }
  // The time bound of the callback under way, for engine functions that may run long inside one
  // instruction (where the count hook is never asked): raises the bound's error (and keeps raising
  // it for the rest of the callback) once its time is up; nothing without a bound.
  // szCall names the engine function asking ("table.sort"): the first time it is stopped, one line
  // names the mod, its file and line and that call.
  static void checkTimeBound(lua_State* L, const char* szCall = nullptr);
  // The mod whose script runs now, by its name ("'<name>'", "the game"), and the script's file and
  // line at a stack level (1: the function that called the engine function asking; 0: the
  // innermost script function): "'My Mod' (Scripts/a.lua:12)".
  static std::string describeScriptPlace(lua_State* L, int iLevel = 0);
  // One error line naming the mod, its file and line (as above) and what the engine refused it.
  static void logRefusal(lua_State* L, const std::string& sWhat, int iLevel = 0);
  // The same for an engine function (szCall, a name that lives as long as the program) refusing
  // an argument: within one callback only its first refusal is logged, so that a script retrying
  // under pcall cannot flood the log.
  static void logCallRefusal(lua_State* L, const char* szCall, const std::string& sWhat, int iLevel = 0);
  // Bytes the machine holds now.
  uint64_t getAllocatedBytes() const { return m_uAllocatedBytes; }

  // Registration steps every VM runs after the built-in base, before the owner's lists (the
  // script API namespaces such as bv.vec3 install themselves here at start-up). Null-terminated.
  static void setGlobalRegistrationList(const LuaRegistrationFn* pList);
  static const LuaRegistrationFn* getGlobalRegistrationList();

  // --- environments and registration ---
  int getScriptEnvironment(const Uuid& uidEnvironment);
  bool hasScriptEnvironment(const Uuid& uidEnvironment) const;
  void registerUserdataType(const LuaUserdataType& type, const luaL_Reg* pMethods,
                            const luaL_Reg* pMetaMethods);
  // Registers more methods and metamethods into the metatable of a kind registered before (the
  // value kinds every VM has from its start get theirs from the script API); false when the kind
  // is not registered.
  bool addTypeFunctions(int32_t iTypeId, const luaL_Reg* pMethods, const luaL_Reg* pMetaMethods);
  void registerFunctions(const char* szNamespace, const luaL_Reg* pFunctions);
  void registerConstants(const char* szNamespace, const LuaConstant* pConstants);
  const LuaUserdataType* getUserdataTypeName(int32_t iTypeId) const;

  // --- script files ---
  bool doFile(const std::string& sPath, const Uuid& uidEnvironment);
  bool runFile(LoadedFile& file, bool bRegister);
  void reloadChangedFiles();
  static std::string shortenChunkName(std::string_view sName);
  // Checks a script path against the data roots and the Scripts folders; true with the
  // normalised dollar path. Logs the reason of a refusal.
  bool validateScriptPath(const std::string& sPath, const Uuid& uidEnvironment, std::string& sOutDollarPath);
  static uint32_t computeFileKey(std::string_view sDollarPath, const Uuid& uidEnvironment);
  const std::unordered_map<uint32_t, LoadedFile>& getLoadedFiles() const { return m_mapLoadedFiles; }

  // --- calls ---
  bool prepareGlobalCall(const char* szName);
  bool prepareMethodCall(const char* szName, const Uuid& uidEnvironment);
  bool prepareTableMethodCall(const char* szName, const Uuid& uidEnvironment);
  bool prepareRefMethodCall(const char* szName, int iRef, const Uuid& uidEnvironment);
  // The same for a name that lives as long as the program (a callback descriptor's): the name's
  // Lua string is made once and kept, so the lookup neither measures nor hashes the text.
  bool prepareRefCallbackCall(const char* szStaticName, int iRef, const Uuid& uidEnvironment);
  // Forgets a prepared call that will not be made; the caller restores the stack.
  void abandonPreparedCall();
  bool hasFunction(const char* szName);
  bool call(int iResults);
  static void dumpStack(lua_State* L);

  // --- references ---
  WeakScriptRef makeWeakRef();
  bool isWeakRefStale(const WeakScriptRef& ref);
  void pushWeakRef(int32_t iRef);
  void releaseWeakRef(WeakScriptRef& ref);
  bool isRefReleased(int iRef) const;
  // Queues a registry reference for release at the start of the second update from now.
  void releaseRefLate(int iRef);
  // The update step of the late release: frees the older set and swaps the two.
  void releasePendingRefs();

  template <typename T> T SoftPop(T defaultValue);
  const char* SoftPopString();

  static int panicHandler(lua_State* L);

  // Members are public like the engine's other records: the script manager and the bindings
  // read and install them directly.
  lua_State* m_pState = nullptr;
  std::unordered_map<uint32_t, LoadedFile> m_mapLoadedFiles;
  std::deque<std::string> m_dequeDirectoryStack;
  Uuid m_uidEnvironment = UidNil;
  // "file:line" of the script where the last error reported by the message handler was raised;
  // empty when it came from no script line.
  std::string m_sLastErrorWhere;
  int m_iWeakTableRef = -1;
  int m_iFunctionIndex = -1;
  // The function index of the call whose message handler the prepare step placed just below it.
  int m_iHandledFunctionIndex = -1;
  // Names of the entry points being run; they point at names that outlive their call (callback
  // descriptors, the caller's own text), so a call costs no allocation.
  std::vector<const char*> m_vecLastMethodStack;
  float m_fReloadInterval = 0.5f;
  float m_fReloadCountdown = 0.0f;
  std::function<void(const LoadedFile&)> m_fnOnFileReloaded;
  std::function<bool(const LoadedFile&)> m_fnBeforeFileLoad;
  std::function<void(bool)> m_fnAfterFileLoad;
  std::unordered_map<int32_t, const LuaUserdataType*> m_mapUserdataTypes;
  std::unordered_map<Uuid, int> m_mapEnvironments;
  std::array<std::unordered_set<int>, 2> m_arrRefSets;
  std::unordered_set<int>* m_pCollectingRefs = nullptr;
  std::unordered_set<int>* m_pReleasingRefs = nullptr;
  std::vector<uint8_t> m_vecWeakGenerations;

private:
  static void* allocate(void* pUser, void* pBlock, size_t uOldSize, size_t uNewSize);
  static void timeHook(lua_State* L, struct lua_Debug* pDebug);
  Limits m_limits;
  uint64_t m_uAllocatedBytes = 0;
  // Engine calls into Lua under way (a callback's own calls into the engine may call Lua again);
  // the bounds hold while it is above 0, for the outermost callback's time.
  int m_iCallDepth = 0;
  int64_t m_iDeadlineNs = 0;
  bool m_bOutOfTime = false;
  const char* m_szBoundedCallback = nullptr;
  // The engine functions whose refusal was logged in the callback under way.
  std::vector<const char*> m_vecRefusedCalls;
  // A large block asked for in a bounded callback looks at the clock: an instruction that copies
  // a large string ('..', string.sub) is one step of the count hook, however long it takes.
  void checkTimeOnLargeAllocation();
  bool m_bHookArmed = false;
  // Gives a prepared function the environment of a content package, unless it is the engine's
  // own or already has it.
  void applyEnvironment(int iFunction, const Uuid& uidEnvironment);
  // The same for a value already known to be a function. Inline, as is prepareMethodOnTable, for
  // the queued callbacks' path; both are defined beside their only callers, in LuaVM.cpp.
  inline void applyLuaFunctionEnvironment(int iFunction, const Uuid& uidEnvironment);
  void checkAndKeepFunctionEnvironment(int iFunction, const void* pFunction, const Uuid& uidEnvironment);
  void checkLuaFunctionEnvironment(int iFunction, int iEnvironmentRef);
  const void* m_pGlobalsTable = nullptr;
  int m_iMessageHandlerRef = -1;
  // Calls come in runs for one package; the last lookup is kept.
  Uuid m_uidLastEnvironment;
  int m_iLastEnvironmentRef = -1;
  int m_iLastEnvironmentPointerRef = -1;
  const void* m_pLastEnvironmentTable = nullptr;
  // The function whose environment was last made right, and the environment it was made right
  // for: a run of calls to one method checks it once. The registry holds the function (slot
  // m_iCheckedFunctionRef), so no other function can take its address while it is kept; only the
  // engine sets environments (scripts have no setfenv), so a kept function keeps its environment.
  const void* m_pCheckedFunction = nullptr;
  Uuid m_uidCheckedFunctionEnvironment;
  int m_iCheckedFunctionRef = -1;
  // Registry references of the Lua strings of static names, by the name's address.
  struct NameRef {
    const char* szName = nullptr;
    int iRef = -1;
  };
  static constexpr size_t kNameRefSlots = 64;
  std::array<NameRef, kNameRefSlots> m_arrNameRefs{};
  std::unordered_map<const char*, int> m_mapNameRefs;
  int nameRef(const char* szStaticName) {
    const NameRef& slot = m_arrNameRefs[(reinterpret_cast<uintptr_t>(szStaticName) >> 3) % kNameRefSlots];
    return slot.szName == szStaticName ? slot.iRef : findNameRef(szStaticName);
  }
  [[gnu::noinline]] int findNameRef(const char* szStaticName);
  inline bool prepareMethodOnTable(const Uuid& uidEnvironment, const char* szName);
  void buildSandbox(int iSandboxMode);
  std::string readScriptText(const LoadedFile& file);
};

template <> int LuaVM::SoftPop<int>(int defaultValue);
template <> float LuaVM::SoftPop<float>(float defaultValue);
template <> bool LuaVM::SoftPop<bool>(bool defaultValue);
// The text form ignores its argument and falls back to "".
template <> const char* LuaVM::SoftPop<const char*>(const char* ignored);

// Splits at every delimiter; an empty piece between two delimiters counts, a final delimiter
// adds none, an empty text gives none.
void splitString(std::string_view sText, char cDelimiter, std::vector<std::string>& vecOut);

// The developer flag of the engine, set from the command line before any VM exists.
extern bool g_bDevMode;
