#pragma once
// The one object through which the game runs its Lua game scripts: the VM, the script types, the
// live script instances, the call buffer that queues callbacks until the next logic tick, the
// delivery of script network and client data, and hot reload. Game-logic side only; see README.md.
#include "script/LuaCallRecord.h"
#include "script/LuaVM.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct lua_State;
class LuaManager;

// One kind of scripted object.
struct LuaScriptType {
  uint8_t uClassId;
  // Binds a new instance table to its object (manager, object id, script reference, instance number).
  bool (*fnSetup)(LuaManager& manager, int32_t iObjectId, int32_t iScriptRef, int32_t iInstanceNumber);
  // The reference the object's owner holds; negative when there is none.
  int32_t (*fnGetScriptRef)(int32_t iObjectId);
  // The object's world, or the default when it belongs to none (absent for the game).
  uint16_t (*fnGetWorldId)(int32_t iObjectId, uint16_t uDefault);
  const LuaCallbackDescriptor* pCallbacks;
};

struct LuaScriptInstance {
  Uuid uidContent;
  uint64_t uFileNameHash = 0;
  uint64_t uClassNameHash = 0;
  int32_t iObjectId = 0;
  int32_t iScriptRef = 0;
  int32_t iInstanceNumber = 0;
  uint8_t uClassId = 0;
  bool bHasServerFixedUpdate = false;
  bool bHasClientFixedUpdate = false;
  bool bHasClientUpdate = false;
  bool bHasServerRefresh = false;
  bool bHasClientRefresh = false;
  bool bDisabled = false;
};

struct LuaCallbackState {
  std::string sName;
  // The descriptor name that sName was last copied from; null when something else set it.
  const char* szNameSource = nullptr;
  uint64_t uFileNameHash = 0;
  uint64_t uClassNameHash = 0;
  uint64_t uCallbackHash = 0;
  LuaScriptInstance* pInstance = nullptr;
  const LuaCallbackDescriptor* pDescriptor = nullptr;
  int32_t iDoFileCount = 0;
  int32_t iObjectId = -1;
  int32_t iScriptRef = -1;
  int32_t iInstanceNumber = 0;
  uint8_t uClassId = 0;
  uint8_t uInProgress = 0;
  uint64_t uServerFlag = 0;

  bool isInProgress() const { return uInProgress != 0 || iDoFileCount != 0; }
};

// One received blob record of a script data channel.
struct LuaScriptDataRecord {
  std::vector<uint8_t> vecKey;
  uint16_t uWorldId = 0;
  uint64_t uUserId = 0;
  std::vector<uint8_t> vecCompressed;
};

// Where received script network and client data come from (the script data blob manager and the
// world list on a running game; fakes in tests).
class ILuaScriptDataSource {
public:
  virtual ~ILuaScriptDataSource() = default;
  virtual bool popServerRecord(const Uuid& uidChannel, LuaScriptDataRecord& out) = 0;
  virtual bool popClientRecord(const Uuid& uidChannel, uint16_t uWorldId, LuaScriptDataRecord& out) = 0;
  virtual void forgetServerQueue(const Uuid& uidChannel) = 0;
  virtual void forgetClientQueue(const Uuid& uidChannel) = 0;
  // The ids of the worlds present, ascending.
  virtual std::vector<uint16_t> getWorldIds() = 0;
  // Pushes the player object of a network user; false (nothing pushed) when there is none.
  virtual bool pushPlayerOfUser(lua_State* L, uint64_t uUserId) = 0;
};

class LuaManager {
public:
  class CallBuffer {
  public:
    static constexpr uint64_t kInitialSize = 1024 * 1024;
    CallBuffer();
    ~CallBuffer();
    CallBuffer(const CallBuffer&) = delete;
    CallBuffer& operator=(const CallBuffer&) = delete;
    // Grows so that the used bytes plus uAdditional fit; false when the storage cannot grow. The
    // check is inline and the growth out of line: every queued call passes the check.
    bool reserve(uint64_t uAdditional) {
      return (m_pStorage && m_uUsed + uAdditional < m_bufferSize) || grow(uAdditional);
    }
    bool append(const LuaCallRecordHeader& header, const void* pData, uint32_t uSize) {
      if (!reserve(sizeof(LuaCallRecordHeader) + uSize)) return false;
      std::memcpy(m_pStorage + m_uUsed, &header, sizeof(LuaCallRecordHeader));
      m_uUsed += sizeof(LuaCallRecordHeader);
      if (uSize) {
        std::memcpy(m_pStorage + m_uUsed, pData, uSize);
        m_uUsed += uSize;
      }
      return true;
    }

    uint64_t m_bufferSize = kInitialSize;
    uint64_t m_uUsed = 0;
    uint64_t m_uReadPosition = 0;
    uint8_t* m_pStorage = nullptr;

  private:
    [[gnu::noinline]] bool grow(uint64_t uAdditional);
  };

  LuaManager();
  ~LuaManager();
  LuaManager(const LuaManager&) = delete;
  LuaManager& operator=(const LuaManager&) = delete;

  // ppTypes and ppRegistrations are null-terminated.
  void createVMs(bool bAsServer, const LuaScriptType* const* ppTypes,
                 const LuaRegistrationFn* const* ppRegistrations);
  std::shared_ptr<LuaVM> getLuaVM() const { return m_pVM; }
  // The VM without taking a share; for the dispatchers, which run while the manager holds it.
  LuaVM& vm() const { return *m_pVM; }
  bool isHost() const { return m_bHost; }

  uint64_t registerScriptName(const std::string& sPath);
  uint64_t registerClassName(const std::string& sName);

  LuaScriptInstance* createScriptInstance(uint8_t uClassId, int32_t iObjectId, const Uuid& uidContent,
                                          uint64_t uFileNameHash, uint64_t uClassNameHash);
  void destroyScriptInstance(int32_t iScriptRef);
  int executeCall(LuaCallRecord& call, bool bInstant, int iResults);
  bool hasScriptFunction(int32_t iScriptRef, const char* szName);
  const LuaScriptInstance* findInstance(int32_t iScriptRef) const;

  bool beginCallback(LuaScriptInstance* pInstance, const LuaCallbackDescriptor& descriptor);
  bool beginGenericCallback(LuaScriptInstance* pInstance, const std::string& sMethod, uint64_t uHash,
                            uint64_t uServerFlag);
  void endCallback();
  const LuaCallbackState& getCallbackState() const { return m_callbackState; }
  // The world of the running callback's script instance, by its script type; kNoWorld when no
  // callback runs or the instance belongs to no world (the game script).
  static constexpr uint16_t kNoWorld = 0xFFFE;
  uint16_t getScriptWorldId() const;

  void runFixedUpdateCallbacks();
  void runUpdateCallbacks(float fFrameTime);

  bool loadFile(const LuaVM::LoadedFile& file);
  void endLoadFile(bool bSuccess);
  std::string describeCall(const LuaCallRecord& call) const;

  // --- call buffer ---
  void pushCallback(const LuaCallbackDescriptor& descriptor, int32_t iScriptRef, uint32_t uSize,
                    const void* pData);
  void pushDestroy(int32_t& iScriptRef);
  void pushCreateScriptInstance(uint8_t uClassId, int32_t iObjectId, uint16_t uWorldId,
                                const std::string& sScriptPath, const std::string& sClassName);
  // bEngineArguments: the engine wrote the arguments (never a script or a peer), so they may name
  // script values by weak reference and the method gets every value, not just the first.
  void pushGenericCallback(const std::string& sMethod, int32_t iScriptRef, uint32_t uSize, const void* pData,
                           bool bServer, WeakScriptRef weakRef = {}, bool bEngineArguments = false);
  bool callInstantCallback(const LuaCallbackDescriptor& descriptor, int32_t iScriptRef, uint32_t uSize,
                           const void* pData);
  void instantDestroy(int32_t& iScriptRef);
  int32_t createScriptInstanceNow(uint8_t uClassId, int32_t iObjectId, uint16_t uWorldId,
                                  const std::string& sScriptPath, const std::string& sClassName);
  // On success the method's one result is left on the stack for the caller to pop.
  bool instantGenericCallback(const std::string& sMethod, int32_t iScriptRef, uint32_t uSize,
                              const void* pData, bool bServer, WeakScriptRef weakRef = {},
                              bool bEngineArguments = false);
  // Runs the records queued since the last update, then delivers script network and client data.
  void update();
  const CallBuffer& getWriteBuffer() const { return *m_pWriteBuffer; }

  // --- script data (network and client data) ---
  void setScriptDataSource(ILuaScriptDataSource* pSource) { m_pDataSource = pSource; }
  // The source of a manager that was given none: the game's managers register theirs as they are
  // created (gameplay/GameScriptDataSource). Null clears it.
  static void setDefaultScriptDataSource(ILuaScriptDataSource* pSource);
  static ILuaScriptDataSource* getDefaultScriptDataSource();
  bool receiveNetworkData(int32_t iObjectId, uint32_t uSize, const uint8_t* pPayload, bool bClient2Server,
                          std::optional<uint64_t> uSenderUserId);
  bool receiveClientData(int32_t iObjectId, uint32_t uSize, const uint8_t* pPayload, int iChannel);
  static Uuid getNetworkDataChannel(uint8_t uClassId);
  static Uuid getClientDataChannel(uint8_t uClassId, int iChannel);
  // The channel of the saved script storage of a class; the key id is the object id.
  static Uuid getStorageChannel(uint8_t uClassId);

  // --- hot reload ---
  void onRefreshVMCallback(const LuaVM::LoadedFile& file);

  // --- generic dispatchers ---
  static bool dispatchNoArgs(LuaManager& manager, LuaCallRecord& call,
                             const LuaCallbackDescriptor& descriptor);
  static bool dispatchSerialized(LuaManager& manager, LuaCallRecord& call,
                                 const LuaCallbackDescriptor& descriptor);
  static bool dispatchCell(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
  static bool dispatchInteractable(LuaManager& manager, LuaCallRecord& call,
                                   const LuaCallbackDescriptor& descriptor);
  static bool dispatchText(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
  static bool dispatchNumber(LuaManager& manager, LuaCallRecord& call,
                             const LuaCallbackDescriptor& descriptor);
  static bool dispatchColor(LuaManager& manager, LuaCallRecord& call,
                            const LuaCallbackDescriptor& descriptor);
  static bool dispatchBoolean(LuaManager& manager, LuaCallRecord& call,
                              const LuaCallbackDescriptor& descriptor);

  // Text of the last script call for the crash reporter (written in the logic contexts).
  const std::string& getLastScriptCall() const { return m_sLastScriptCall; }

private:
  LuaScriptInstance* findInstanceMutable(int32_t iScriptRef);
  bool isFormerInstanceReleased(int32_t iScriptRef) const;
  const LuaScriptType* findType(uint8_t uClassId) const;
  bool isReserved(uint64_t uHash) const { return m_setReservedHashes.count(uHash) != 0; }
  int executeCreate(LuaCallRecord& call);
  int executeDestroy(LuaCallRecord& call);
  int executeGeneric(LuaCallRecord& call, bool bInstant, int iResults);
  int executeClassCallback(LuaCallRecord& call);
  void runBaseCallback(LuaScriptInstance& instance, const LuaCallbackDescriptor& descriptor,
                       const char* szRefusal);
  void fillCallbackState(LuaScriptInstance& instance, const LuaCallbackDescriptor& descriptor);
  void disableUpdates(LuaScriptInstance& instance, const char* szCallback);
  static void removeFromList(std::vector<LuaScriptInstance*>& vecList, LuaScriptInstance* pInstance);
  void drainScriptData();

  bool m_bHost = false;
  std::shared_ptr<LuaVM> m_pVM;
  std::array<const LuaScriptType*, 256> m_arrScriptTypes{};
  std::unordered_map<int32_t, std::unique_ptr<LuaScriptInstance>> m_mapInstances;
  std::vector<LuaScriptInstance*> m_vecServerFixedUpdate;
  std::vector<LuaScriptInstance*> m_vecClientFixedUpdate;
  std::vector<LuaScriptInstance*> m_vecUpdate;
  std::unordered_map<uint64_t, std::vector<LuaScriptInstance*>> m_mapFileInstances;
  std::unordered_map<uint64_t, std::string> m_mapScriptNames;
  std::unordered_map<uint64_t, std::string> m_mapClassNames;
  std::unordered_map<uint64_t, std::string> m_mapMethodNames;
  std::unordered_set<uint64_t> m_setReservedHashes;
  // References of destroyed instances: calls still queued for them fail quietly once released.
  std::unordered_set<int32_t> m_setFormerRefs;
  int32_t m_iInstanceCounter = 0;
  // Records and the names they refer to may be queued from any thread while the logic runs the
  // records queued before: the queue (the write buffer, the swap of the two buffers) and the name
  // tables are held under this lock. The VM itself is the logic side's alone.
  mutable std::mutex m_queueMutex;
  // The name registered under a hash, copied out under the queue lock; empty when there is none.
  std::optional<std::string> findName(const std::unordered_map<uint64_t, std::string>& map,
                                      uint64_t uHash) const;
  CallBuffer m_arrBuffers[2];
  CallBuffer* m_pWriteBuffer = &m_arrBuffers[0];
  CallBuffer* m_pReadBuffer = &m_arrBuffers[1];
  LuaCallbackState m_callbackState;
  std::vector<LuaCallbackState> m_vecSavedCallbackStates;
  ILuaScriptDataSource* m_pDataSource = nullptr;
  std::string m_sLastScriptCall;
  // Lookup caches of the dispatch (see findInstanceMutable and executeClassCallback).
  LuaScriptInstance* m_pLastInstance = nullptr;
  int32_t m_iLastInstanceRef = 0;
  const LuaCallbackDescriptor* m_pLastDescriptorTable = nullptr;
  const LuaCallbackDescriptor* m_pLastDescriptor = nullptr;
};

// The process-wide script manager; the script API reads the callback state through it.
extern LuaManager* g_rigworkLuaManager;
