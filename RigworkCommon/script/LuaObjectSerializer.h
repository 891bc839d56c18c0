#pragma once
// Lua values to bits and back ("LUA", version 1): a small header, then tagged values; numbers
// packed into the smallest integer that holds them exactly; userdata kinds bring their own
// payload. Used for callback arguments, script data, script network messages and saved storage.
#include <cstdint>
#include <string>

struct lua_State;
class BitStream;
class LuaVM;
namespace Json {
class Value;
}

enum class LuaSaveDataType : uint8_t {
  Nil = 1,
  Boolean = 2,
  Number = 3,
  String = 4,
  Table = 5,
  Int32 = 6,
  Int16 = 7,
  Int8 = 8,
  Json = 9,
  Userdata = 100,
  WeakScriptRef = 101,
};

class LuaObjectSerializer {
public:
  static constexpr uint32_t kVersion = 1;
  // Tables nested deeper than this are written as nil and refused when read.
  static constexpr int kMaxDepth = 128;

  // Writes the header and the value at iIndex. bForClient: the data goes to a client's VM, which
  // does not know host-only userdata kinds.
  static void Serialize(lua_State* L, BitStream& stream, int iIndex, bool bForClient = false);
  static void writeValue(lua_State* L, BitStream& stream, int iIndex, LuaVM* pVM, bool bForClient = false);

  // Reads the header and pushes every value that follows; true when all read without fault.
  // Weak script references name slots of this process's VM and are accepted only from data the
  // engine wrote itself (bTrustedSource); from anywhere else they are refused as faults.
  static bool Deserialize(lua_State* L, BitStream& stream, bool bTrustedSource = false);
  // False at the end of the data; else pushes one value (nil on a fault) and returns true.
  static bool readValue(lua_State* L, BitStream& stream, LuaVM* pVM, bool& bFault,
                        bool bTrustedSource = false);

  // Typed writers and readers for engine code that speaks the format without a VM.
  static void writeHeader(BitStream& stream);
  static void writeTableHeader(BitStream& stream, uint32_t uCount, bool bArray);
  static void writeString(BitStream& stream, const char* szText, uint32_t uLength);
  static void writeJson(BitStream& stream, const Json::Value& value);
  static void writeBool(BitStream& stream, bool bValue);
  static void writeInt32(BitStream& stream, int32_t iValue);
  static void writeInt16(BitStream& stream, int16_t iValue);
  // A number as a 32-bit float, whatever its value.
  static void writeFloat(BitStream& stream, float fValue);
  // The tag and type id of a userdata value; the kind's own payload is written next by the caller.
  static void writeUserdataHeader(BitStream& stream, int32_t iTypeId);
  // A weak reference to a script value of this process's VM (readable only from engine data).
  static void writeWeakScriptRef(BitStream& stream, int32_t iRef, uint8_t uGeneration);
  static void writeNil(BitStream& stream);

  static bool readHeader(BitStream& stream, uint32_t& uOutVersion);
  static bool readTableHeader(BitStream& stream, uint32_t& uCount, bool& bArray, int32_t& iFirstIndex);
  static bool readString(BitStream& stream, std::string& sOut);
  static bool readNumber(BitStream& stream, uint32_t& uOutBits);
  static bool readInt32(BitStream& stream, int32_t& iOut);
  static bool readInt16(BitStream& stream, int16_t& iOut);
  static bool readInt8(BitStream& stream, int8_t& iOut);
  static bool readBoolean(BitStream& stream, bool& bOut);
};
