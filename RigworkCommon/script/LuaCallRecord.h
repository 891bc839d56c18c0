#pragma once
// Script class ids, callback descriptors and the byte layout of the records of the call buffer.
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class LuaManager;
struct LuaCallRecord;
struct LuaCallbackDescriptor;

// The 64-bit name hash of callbacks, methods, files and classes: h = h * 101 + c over the signed
// bytes of the name, from 0, wrapping.
constexpr uint64_t luaNameHash(std::string_view sName) {
  uint64_t h = 0;
  for (char c : sName)
    h = h * 101u + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
  return h;
}

struct LuaScriptClassId {
  enum Value : uint8_t {
    Generic = 0,
    Shape = 1,
    Tool = 2,
    World = 3,
    Game = 4,
    Character = 5,
    Harvestable = 6,
    Player = 7,
    Unit = 8,
    ScriptableObject = 9,
  };
  static constexpr uint8_t kCount = 10;
  // The class uuids from which the script data channels of each class are derived.
  static const std::array<Uuid, kCount> ArrUuids;
  static std::string getName(uint8_t uClassId);
};

using LuaDispatchFn = bool (*)(LuaManager& manager, LuaCallRecord& call,
                               const LuaCallbackDescriptor& descriptor);

struct LuaCallbackDescriptor {
  uint64_t uClassId;
  const char* szName;
  uint64_t uHash;
  LuaDispatchFn fnDispatch;
  uint64_t uServerFlag;
};

// The 48-byte header of a call record, in machine byte order.
struct LuaCallRecordHeader {
  uint64_t uCallbackHash = 0;
  Uuid uidContent;
  int32_t iScriptRef = 0;
  uint32_t uDataSize = 0;
  uint8_t uClassId = 0;
  uint8_t uServerFlag = 0;
  // 1: the engine wrote the arguments (weak script references allowed, every value passed).
  uint16_t uEngineArguments = 0;
  int32_t iWeakRef = -1;
  uint8_t uWeakGeneration = 0;
  uint8_t arrReserved1[3] = {0, 0, 0};
  uint32_t uReserved2 = 0;
};
static_assert(sizeof(LuaCallRecordHeader) == 48, "call records are 48 bytes before their arguments");

struct LuaCallRecord {
  LuaCallRecordHeader header;
  const uint8_t* data = nullptr;
};

// Arguments of a create record.
struct LuaCreateInstanceArgs {
  Uuid uidContent;
  uint64_t uFileNameHash = 0;
  uint64_t uClassNameHash = 0;
  int32_t iObjectId = 0;
  uint16_t uWorldId = 0;
  uint16_t uReserved = 0;
};
static_assert(sizeof(LuaCreateInstanceArgs) == 40, "create records carry 40 argument bytes");

inline constexpr uint16_t UWorldId_NoWorld = 0xfffe;

// The base callbacks of every script class.
namespace LuaBaseCallbacks {
extern const LuaCallbackDescriptor server_onCreate;
extern const LuaCallbackDescriptor client_onCreate;
extern const LuaCallbackDescriptor server_onDestroy;
extern const LuaCallbackDescriptor client_onDestroy;
extern const LuaCallbackDescriptor server_onRefresh;
extern const LuaCallbackDescriptor client_onRefresh;
extern const LuaCallbackDescriptor server_onFixedUpdate;
extern const LuaCallbackDescriptor client_onFixedUpdate;
extern const LuaCallbackDescriptor client_onUpdate;
extern const LuaCallbackDescriptor client_onClientDataUpdate;
// All ten, ended by a descriptor without a name.
extern const LuaCallbackDescriptor arrAll[11];
} // namespace LuaBaseCallbacks

// The class callback tables, each ended by a descriptor without a name.
namespace LuaClassCallbacks {
const LuaCallbackDescriptor* getTable(uint8_t uClassId);
// The descriptor of a name in a class table; null when the class has no such callback.
const LuaCallbackDescriptor* find(uint8_t uClassId, std::string_view sName);
} // namespace LuaClassCallbacks
