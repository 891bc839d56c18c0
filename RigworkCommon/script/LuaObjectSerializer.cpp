#include "script/LuaObjectSerializer.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptUtils.h"

#include "core/Util.h"

#include <json/json.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr uint8_t kMagic[3] = {'L', 'U', 'A'};

// Values go either straight into the stream or through a value writer over it.
template <typename T> void put(BitStream& stream, T value) { stream.Write<T>(value); }
template <typename T> void put(BitStream::ValueWriter& writer, T value) { writer.write<T>(value); }

template <typename Out> void writeTag(Out& out, LuaSaveDataType type) {
  put<uint8_t>(out, static_cast<uint8_t>(type));
}

void writeBytesPadded(BitStream& stream, const void* pData, uint32_t uLength) {
  stream.Write<uint32_t>(uLength);
  stream.AlignWriteToByteBoundary();
  stream.WriteBytes(pData, uLength);
}

// Reads a padded byte run whose length was just read; false when it runs past the data.
bool readBytesPadded(BitStream& stream, uint32_t uLength, std::string& sOut) {
  stream.AlignReadToByteBoundary();
  if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits()) return false;
  sOut.resize(uLength);
  return uLength == 0 || stream.ReadAlignedBytes(sOut.data(), uLength);
}

template <typename Out> void writeNumber(Out& out, double x) {
  const bool bInRange = x >= -2147483648.0 && x <= 2147483647.0;
  // NaN fails every comparison, so it is looked at only when the range test fails.
  if (!bInRange && std::isnan(x)) {
    writeTag(out, LuaSaveDataType::Int8);
    put<int8_t>(out, 0);
    return;
  }
  if (bInRange && x == static_cast<double>(static_cast<int32_t>(x))) {
    const int32_t i = static_cast<int32_t>(x);
    if (i >= -128 && i <= 127) {
      // The tag and the byte as one 16-bit unit: the same bits in one write.
      put<uint16_t>(out, static_cast<uint16_t>((static_cast<uint16_t>(LuaSaveDataType::Int8) << 8) |
                                               static_cast<uint8_t>(i)));
    } else if (i >= -32768 && i <= 32767) {
      writeTag(out, LuaSaveDataType::Int16);
      put<int16_t>(out, static_cast<int16_t>(i));
    } else {
      writeTag(out, LuaSaveDataType::Int32);
      put<int32_t>(out, i);
    }
    return;
  }
  writeTag(out, LuaSaveDataType::Number);
  put<float>(out, static_cast<float>(x));
}

struct WriteContext {
  LuaVM* pVM = nullptr;
  // A large table is written inside one instruction of the script: the writing asks the
  // callback's time bound every few thousand values.
  uint32_t uSteps = 0;
  void step(lua_State* L) {
    if (++uSteps % 4096 == 0) LuaVM::checkTimeBound(L, "a Lua value serialisation");
  }
  // The VM is looked up in the registry on the first userdata, not on every value written: most
  // values hold none.
  bool bFindVM = false;
  LuaVM* vm(lua_State* L) {
    if (bFindVM) {
      pVM = ScriptApi::getVM(L);
      bFindVM = false;
    }
    return pVM;
  }
  bool bForClient = false;
  int iDepth = 0;
  const void* arrTables[LuaObjectSerializer::kMaxDepth];
  // Error lines wait here until the whole value is written: a table written once on a guess that
  // proves wrong is written again, and only the lines of the writing kept are logged.
  struct PendingError {
    int iLine;
    std::string sText;
  };
  std::vector<PendingError> vecErrors;
  void error(int iLine, std::string sText) { vecErrors.push_back({iLine, std::move(sText)}); }
  void flushErrors() {
    for (const PendingError& e : vecErrors)
      UTILS::logError(__FILE__, e.iLine, e.sText);
    vecErrors.clear();
  }
};

void writeValueAt(lua_State* L, BitStream& stream, int iAbs, WriteContext& context);
void writeTypedValueAt(lua_State* L, BitStream& stream, int iAbs, int iType, WriteContext& context);

// A table's value: numbers (most values of most tables) without a call of their own, and the
// type asked once. Through a value writer over the stream, anything but a number goes through the
// stream itself, the writer handing its position over and taking it back.
template <typename Out>
inline void writeEntryValue(lua_State* L, Out& out, BitStream& stream, int iAbs, WriteContext& context) {
  context.step(L);
  const int iType = lua_type(L, iAbs);
  if (iType == LUA_TNUMBER) {
    writeNumber(out, lua_tonumber(L, iAbs));
    return;
  }
  constexpr bool bWriter = std::is_same_v<Out, BitStream::ValueWriter>;
  if constexpr (bWriter) out.flush();
  writeTypedValueAt(L, stream, iAbs, iType, context);
  if constexpr (bWriter) out.reload();
}
inline void writeEntryValue(lua_State* L, BitStream& stream, int iAbs, WriteContext& context) {
  writeEntryValue(L, stream, stream, iAbs, context);
}

// An integral number within 32 bits: a key that an array of this format can have.
bool arrayKey(lua_State* L, int iIndex, double& fKey) {
  if (lua_type(L, iIndex) != LUA_TNUMBER) return false;
  fKey = lua_tonumber(L, iIndex);
  // Within the range, truncation keeps exactly the integral values.
  return fKey >= -2147483648.0 && fKey <= 2147483647.0 && fKey == double(static_cast<int32_t>(fKey));
}

// A table is an array when its keys are integers in 32 bits with no gap (its values are written
// from the lowest key up), else key and value pairs in the order lua_next gives them; the count
// comes first either way. Tables are walked once, with the table on top of the stack so that
// keys and values sit right above it: a table whose keys come in rising order one apart is
// written as an array while it is walked; any other one as pairs, and the count is filled in
// after the walk. Only an array whose keys come in another order is written a second time.
void writeTable(lua_State* L, BitStream& stream, int iAbs, WriteContext& context) {
  const void* pTable = lua_topointer(L, iAbs);
  for (int i = 0; i < context.iDepth; ++i) {
    if (context.arrTables[i] == pTable) {
      context.error(__LINE__, "LuaObjectSerializer: a table that contains itself is written as nil");
      writeTag(stream, LuaSaveDataType::Nil);
      return;
    }
  }
  if (context.iDepth >= LuaObjectSerializer::kMaxDepth || !lua_checkstack(L, 4)) {
    context.error(__LINE__, "LuaObjectSerializer: tables nested too deep are written as nil");
    writeTag(stream, LuaSaveDataType::Nil);
    return;
  }
  context.arrTables[context.iDepth++] = pTable;
  const uint32_t uStart = stream.GetNumberOfBitsUsed();
  const uint32_t uCountAt = uStart + 8;
  const size_t uErrorsAtStart = context.vecErrors.size();

  writeTag(stream, LuaSaveDataType::Table);
  stream.Write<uint32_t>(0);
  uint32_t uCount = 0;
  double fKey = 0.0;
  lua_pushnil(L);
  bool bRising = lua_next(L, iAbs) != 0;
  // True until a key that no array has is seen.
  bool bArray = true;
  if (bRising && !arrayKey(L, -2, fKey)) {
    bArray = false;
  } else if (bRising) {
    const double fFirst = fKey;
    {
      // An array's values are mostly numbers: they go through a writer whose position stays in
      // registers across the Lua calls.
      BitStream::ValueWriter writer(stream);
      writer.writeBool(true);
      writer.write<int32_t>(static_cast<int32_t>(fFirst));
      for (;;) {
        writeEntryValue(L, writer, stream, iAbs + 2, context);
        lua_pop(L, 1);
        ++uCount;
        if (lua_next(L, iAbs) == 0) break;
        // The next key of the run: a number equal to the one expected, which is integral, and
        // within 32 bits while the expected one is.
        const double fNext = fFirst + double(uCount);
        if (lua_type(L, -2) != LUA_TNUMBER || lua_tonumber(L, -2) != fNext || fNext > 2147483647.0) {
          bRising = false;
          break;
        }
      }
    }
    if (bRising) {
      stream.OverwriteAt(uCountAt, uCount);
      --context.iDepth;
      return;
    }
    // Not an array in walking order: start again as pairs.
    lua_pop(L, 2);
    stream.SetWriteOffset(uCountAt + 32);
    context.vecErrors.resize(uErrorsAtStart);
    uCount = 0;
    lua_pushnil(L);
    bRising = lua_next(L, iAbs) != 0;
  }

  stream.WriteBool(false);
  double fMin = 0.0, fMax = 0.0;
  for (bool bMore = bRising; bMore; bMore = lua_next(L, iAbs) != 0) {
    if (bArray) {
      if (!arrayKey(L, -2, fKey)) {
        bArray = false;
      } else if (uCount == 0) {
        fMin = fMax = fKey;
      } else {
        fMin = std::min(fMin, fKey);
        fMax = std::max(fMax, fKey);
      }
    }
    writeValueAt(L, stream, iAbs + 1, context);
    writeEntryValue(L, stream, iAbs + 2, context);
    lua_pop(L, 1);
    ++uCount;
  }
  if (!(bArray && uCount > 0 && (fMax - fMin + 1.0) == static_cast<double>(uCount))) {
    stream.OverwriteAt(uCountAt, uCount);
    --context.iDepth;
    return;
  }
  // An array whose keys came in another order: its values go from the lowest key up.
  stream.SetWriteOffset(uCountAt);
  context.vecErrors.resize(uErrorsAtStart);
  stream.Write<uint32_t>(uCount);
  stream.WriteBool(true);
  const int32_t iFirst = static_cast<int32_t>(fMin);
  stream.Write<int32_t>(iFirst);
  for (uint32_t i = 0; i < uCount; ++i) {
    lua_rawgeti(L, iAbs, static_cast<int>(iFirst + static_cast<int64_t>(i)));
    writeEntryValue(L, stream, iAbs + 1, context);
    lua_pop(L, 1);
  }
  --context.iDepth;
}

void writeUserdata(lua_State* L, BitStream& stream, int iAbs, WriteContext& context) {
  const int32_t iTypeId = ScriptApi::getUserdataTypeId(L, iAbs);
  LuaVM* pVM = context.vm(L);
  const LuaUserdataType* pType = pVM ? pVM->getUserdataTypeName(iTypeId) : nullptr;
  if (!pType) {
    context.error(__LINE__, UTILS::concat("Lua userdata type '", iTypeId,
                                          "' is not known to the LuaVM that tires to serialize it."));
  } else if (context.bForClient && pType->scope == LuaUserdataScope::HostOnly) {
    context.error(__LINE__, UTILS::concat("Lua userdata type '", pType->name,
                                          "' is not known to the LuaVM that will deserialize it."));
  } else if (pType->serialize) {
    writeTag(stream, LuaSaveDataType::Userdata);
    stream.Write<int32_t>(iTypeId);
    pType->serialize(lua_touserdata(L, iAbs), stream);
    return;
  } else {
    context.error(__LINE__, UTILS::concat("Lua userdata type '", pType->name,
                                          "' does not have a serialize function and can't be serialized."));
  }
  writeTag(stream, LuaSaveDataType::Nil);
}

void writeValueAt(lua_State* L, BitStream& stream, int iAbs, WriteContext& context) {
  writeTypedValueAt(L, stream, iAbs, lua_type(L, iAbs), context);
}

void writeTypedValueAt(lua_State* L, BitStream& stream, int iAbs, int iType, WriteContext& context) {
  switch (iType) {
  case LUA_TNIL:
  case LUA_TLIGHTUSERDATA:
  case LUA_TFUNCTION:
  case LUA_TTHREAD:
    writeTag(stream, LuaSaveDataType::Nil);
    return;
  case LUA_TBOOLEAN:
    writeTag(stream, LuaSaveDataType::Boolean);
    stream.WriteBool(lua_toboolean(L, iAbs) != 0);
    return;
  case LUA_TNUMBER:
    writeNumber(stream, lua_tonumber(L, iAbs));
    return;
  case LUA_TSTRING: {
    size_t uLen = 0;
    const char* sz = lua_tolstring(L, iAbs, &uLen);
    writeTag(stream, LuaSaveDataType::String);
    writeBytesPadded(stream, sz, static_cast<uint32_t>(uLen));
    return;
  }
  case LUA_TTABLE:
    if (iAbs != lua_gettop(L)) {
      lua_pushvalue(L, iAbs);
      writeTable(L, stream, lua_gettop(L), context);
      lua_pop(L, 1);
    } else {
      writeTable(L, stream, iAbs, context);
    }
    return;
  case LUA_TUSERDATA:
    writeUserdata(L, stream, iAbs, context);
    return;
  default:
    RW_ASSERT_TEXT("0 && \"Unknown lua type \"");
    writeTag(stream, LuaSaveDataType::Nil);
    return;
  }
}

struct ReadContext {
  LuaVM* pVM;
  bool bTrusted;
  int iDepth;
};

// Malformed data: everything after this point is unreadable, so the rest is dropped.
void abortRead(lua_State* L, BitStream& stream, bool& bFault) {
  bFault = true;
  stream.SetReadOffset(stream.GetNumberOfBitsUsed());
  lua_pushnil(L);
}

bool readValueImpl(lua_State* L, BitStream& stream, bool& bFault, ReadContext& context);

void readTable(lua_State* L, BitStream& stream, bool& bFault, ReadContext& context) {
  uint32_t uCount = 0;
  bool bArray = false;
  if (!stream.Read(uCount) || !stream.ReadBit(bArray)) return abortRead(L, stream, bFault);
  int32_t iFirst = 0;
  if (bArray && !stream.Read(iFirst)) return abortRead(L, stream, bFault);
  // Every value takes at least a tag byte: a count the rest of the data cannot hold is a lie.
  const uint64_t uMinBits = uint64_t(uCount) * (bArray ? 8u : 16u);
  if (uMinBits > stream.GetNumberOfUnreadBits() || context.iDepth >= LuaObjectSerializer::kMaxDepth ||
      !lua_checkstack(L, 4)) {
    return abortRead(L, stream, bFault);
  }
  lua_createtable(L, bArray ? static_cast<int>(uCount) : 0, bArray ? 0 : static_cast<int>(uCount));
  const int iTable = lua_gettop(L);
  ++context.iDepth;
  for (uint32_t i = 0; i < uCount; ++i) {
    if (bArray) {
      if (!readValueImpl(L, stream, bFault, context)) {
        bFault = true;
        break;
      }
      const int64_t iKey = int64_t(iFirst) + i;
      if (iKey > std::numeric_limits<int32_t>::max()) {
        lua_pop(L, 1);
        bFault = true;
        break;
      }
      lua_rawseti(L, iTable, static_cast<int>(iKey));
    } else {
      if (!readValueImpl(L, stream, bFault, context) || !readValueImpl(L, stream, bFault, context)) {
        lua_settop(L, iTable);
        bFault = true;
        break;
      }
      // A key of nil (a value that could not be written) or NaN cannot index a table.
      const bool bBadKey =
          lua_isnil(L, -2) || (lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2)));
      if (bBadKey)
        lua_pop(L, 2);
      else
        lua_rawset(L, iTable);
    }
  }
  --context.iDepth;
}

void readUserdata(lua_State* L, BitStream& stream, bool& bFault, ReadContext& context) {
  int32_t iTypeId = 0;
  if (!stream.Read(iTypeId)) return abortRead(L, stream, bFault);
  const LuaUserdataType* pType = context.pVM ? context.pVM->getUserdataTypeName(iTypeId) : nullptr;
  if (pType && pType->deserialize) {
    const int iTop = lua_gettop(L);
    const bool bOk = pType->deserialize(L, stream, pType->name);
    lua_settop(L, iTop + 1);
    if (!bOk) {
      lua_pop(L, 1);
      abortRead(L, stream, bFault);
    }
    return;
  }
  if (pType)
    RW_LOG_ERROR("Lua userdata type '", pType->name,
                 "' does not have a deserialize function and can't be deserialized.");
  else
    RW_LOG_ERROR("Lua userdata type '", iTypeId,
                 "' is not known to the LuaVM that tires to deserialized it.");
  // Its payload length is unknown, so nothing after it can be read.
  abortRead(L, stream, bFault);
}

bool readValueImpl(lua_State* L, BitStream& stream, bool& bFault, ReadContext& context) {
  if (stream.GetNumberOfUnreadBits() < 8) return false;
  if (!lua_checkstack(L, 2)) {
    abortRead(L, stream, bFault);
    return true;
  }
  uint8_t uTag = 0;
  stream.Read(uTag);
  switch (static_cast<LuaSaveDataType>(uTag)) {
  case LuaSaveDataType::Nil:
    lua_pushnil(L);
    break;
  case LuaSaveDataType::Boolean: {
    bool b = false;
    if (!stream.ReadBit(b))
      abortRead(L, stream, bFault);
    else
      lua_pushboolean(L, b);
    break;
  }
  case LuaSaveDataType::Number: {
    float f = 0.0f;
    if (!stream.Read(f))
      abortRead(L, stream, bFault);
    else
      lua_pushnumber(L, static_cast<lua_Number>(f));
    break;
  }
  case LuaSaveDataType::String:
  case LuaSaveDataType::Json: {
    uint32_t uLength = 0;
    std::string sBytes;
    if (!stream.Read(uLength) || !readBytesPadded(stream, uLength, sBytes)) {
      abortRead(L, stream, bFault);
      break;
    }
    if (uTag == static_cast<uint8_t>(LuaSaveDataType::String)) {
      lua_pushlstring(L, sBytes.data(), sBytes.size());
      break;
    }
    Json::Value value;
    std::string sErrors;
    if (parseJsonBytes(sBytes, value, sErrors, 256))
      ScriptUtils::pushJson(L, value);
    else
      lua_pushnil(L);
    break;
  }
  case LuaSaveDataType::Table:
    readTable(L, stream, bFault, context);
    break;
  case LuaSaveDataType::Int32: {
    int32_t i = 0;
    if (!stream.Read(i))
      abortRead(L, stream, bFault);
    else
      lua_pushinteger(L, i);
    break;
  }
  case LuaSaveDataType::Int16: {
    int16_t i = 0;
    if (!stream.Read(i))
      abortRead(L, stream, bFault);
    else
      lua_pushinteger(L, i);
    break;
  }
  case LuaSaveDataType::Int8: {
    int8_t i = 0;
    if (!stream.Read(i))
      abortRead(L, stream, bFault);
    else
      lua_pushinteger(L, i);
    break;
  }
  case LuaSaveDataType::Userdata:
    readUserdata(L, stream, bFault, context);
    break;
  case LuaSaveDataType::WeakScriptRef: {
    int32_t iRef = 0;
    uint8_t uGeneration = 0;
    if (!stream.Read(iRef) || !stream.Read(uGeneration)) {
      abortRead(L, stream, bFault);
      break;
    }
    if (!context.bTrusted || !context.pVM) {
      RW_LOG_ERROR("LuaObjectSerializer: a weak script reference in received data is refused");
      lua_pushnil(L);
      bFault = true;
      break;
    }
    context.pVM->pushWeakRef(iRef);
    if (context.pVM->isWeakRefStale({iRef, uGeneration})) bFault = true;
    break;
  }
  default:
    RW_ASSERT_TEXT("false");
    RW_LOG_ERROR("Unknown lua data type ", static_cast<int>(uTag));
    abortRead(L, stream, bFault);
    break;
  }
  return true;
}

} // namespace

namespace {

void writeWith(lua_State* L, BitStream& stream, int iIndex, WriteContext& context) {
  const int iTop = lua_gettop(L);
  if (iIndex > iTop) return;
  writeValueAt(L, stream, iIndex < 0 ? iTop + iIndex + 1 : iIndex, context);
  context.flushErrors();
}

} // namespace

void LuaObjectSerializer::writeValue(lua_State* L, BitStream& stream, int iIndex, LuaVM* pVM,
                                     bool bForClient) {
  WriteContext context;
  context.pVM = pVM;
  context.bForClient = bForClient;
  writeWith(L, stream, iIndex, context);
}

void LuaObjectSerializer::Serialize(lua_State* L, BitStream& stream, int iIndex, bool bForClient) {
  const int iAbs = iIndex < 0 ? lua_gettop(L) + iIndex + 1 : iIndex;
  writeHeader(stream);
  WriteContext context;
  context.bFindVM = true;
  context.bForClient = bForClient;
  writeWith(L, stream, iAbs, context);
}

bool LuaObjectSerializer::readValue(lua_State* L, BitStream& stream, LuaVM* pVM, bool& bFault,
                                    bool bTrustedSource) {
  if (!pVM) RW_ASSERT_TEXT("vm");
  ReadContext context{pVM, bTrustedSource, 0};
  return readValueImpl(L, stream, bFault, context);
}

bool LuaObjectSerializer::Deserialize(lua_State* L, BitStream& stream, bool bTrustedSource) {
  stream.AlignReadToByteBoundary();
  uint8_t arrTag[3] = {0, 0, 0};
  const bool bHaveMagic = stream.GetNumberOfUnreadBits() >= 24 && stream.ReadAlignedBytes(arrTag, 3);
  if (!bHaveMagic || std::memcmp(arrTag, kMagic, 3) != 0) {
    RW_ASSERT_TEXT("tag[i] == LUA_MAGIC_TAG[i]");
    RW_LOG_ERROR("LuaObjectSerializer::Deserialize was given data that is not serlized Lua data.");
    return false;
  }
  uint32_t uVersion = 0;
  if (!stream.Read(uVersion) || uVersion != kVersion) {
    RW_LOG_ERROR("LuaObjectSerializer::Deserialize was given data with version: ", uVersion,
                 " but the current version is: ", kVersion);
    return false;
  }
  LuaVM* pVM = ScriptApi::getVM(L);
  bool bFault = false;
  while (readValue(L, stream, pVM, bFault, bTrustedSource)) {
  }
  return !bFault;
}

void LuaObjectSerializer::writeHeader(BitStream& stream) {
  stream.AlignWriteToByteBoundary();
  stream.WriteBytes(kMagic, 3);
  stream.Write<uint32_t>(kVersion);
}

void LuaObjectSerializer::writeTableHeader(BitStream& stream, uint32_t uCount, bool bArray) {
  writeTag(stream, LuaSaveDataType::Table);
  stream.Write<uint32_t>(uCount);
  stream.WriteBool(bArray);
  if (bArray) stream.Write<int32_t>(1);
}

void LuaObjectSerializer::writeString(BitStream& stream, const char* szText, uint32_t uLength) {
  writeTag(stream, LuaSaveDataType::String);
  writeBytesPadded(stream, szText, uLength);
}

void LuaObjectSerializer::writeJson(BitStream& stream, const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  std::string sText = Json::writeString(builder, value) + "\n";
  writeTag(stream, LuaSaveDataType::Json);
  writeBytesPadded(stream, sText.data(), static_cast<uint32_t>(sText.size()));
}

void LuaObjectSerializer::writeBool(BitStream& stream, bool bValue) {
  writeTag(stream, LuaSaveDataType::Boolean);
  stream.WriteBool(bValue);
}

void LuaObjectSerializer::writeInt32(BitStream& stream, int32_t iValue) {
  writeTag(stream, LuaSaveDataType::Int32);
  stream.Write<int32_t>(iValue);
}

void LuaObjectSerializer::writeInt16(BitStream& stream, int16_t iValue) {
  writeTag(stream, LuaSaveDataType::Int16);
  stream.Write<int16_t>(iValue);
}

void LuaObjectSerializer::writeFloat(BitStream& stream, float fValue) {
  writeTag(stream, LuaSaveDataType::Number);
  stream.Write<float>(fValue);
}

void LuaObjectSerializer::writeUserdataHeader(BitStream& stream, int32_t iTypeId) {
  writeTag(stream, LuaSaveDataType::Userdata);
  stream.Write<int32_t>(iTypeId);
}

void LuaObjectSerializer::writeWeakScriptRef(BitStream& stream, int32_t iRef, uint8_t uGeneration) {
  writeTag(stream, LuaSaveDataType::WeakScriptRef);
  stream.Write<int32_t>(iRef);
  stream.Write<uint8_t>(uGeneration);
}

void LuaObjectSerializer::writeNil(BitStream& stream) { writeTag(stream, LuaSaveDataType::Nil); }

namespace {
bool readExpectedTag(BitStream& stream, LuaSaveDataType expected, const char* szAssert) {
  uint8_t uTag = 0;
  if (!stream.Read(uTag)) return false;
  if (uTag != static_cast<uint8_t>(expected)) RW_ASSERT_TEXT(szAssert);
  return true;
}
} // namespace

bool LuaObjectSerializer::readHeader(BitStream& stream, uint32_t& uOutVersion) {
  stream.AlignReadToByteBoundary();
  uint8_t magic[3] = {0, 0, 0};
  if (stream.GetNumberOfUnreadBits() < 24 || !stream.ReadAlignedBytes(magic, 3)) return false;
  if (!(magic[0] == 'L' && magic[1] == 'U' && magic[2] == 'A'))
    RW_ASSERT_TEXT("magic[0] == 'L' && magic[1] == 'U' && magic[2] == 'A'");
  return stream.Read(uOutVersion);
}

bool LuaObjectSerializer::readTableHeader(BitStream& stream, uint32_t& uCount, bool& bArray,
                                          int32_t& iFirstIndex) {
  if (!readExpectedTag(stream, LuaSaveDataType::Table, "type == LuaSaveDataType::Table")) return false;
  if (!stream.Read(uCount) || !stream.ReadBit(bArray)) return false;
  return !bArray || stream.Read(iFirstIndex);
}

bool LuaObjectSerializer::readString(BitStream& stream, std::string& sOut) {
  if (!readExpectedTag(stream, LuaSaveDataType::String, "type == LuaSaveDataType::String")) return false;
  uint32_t uLength = 0;
  return stream.Read(uLength) && readBytesPadded(stream, uLength, sOut);
}

bool LuaObjectSerializer::readNumber(BitStream& stream, uint32_t& uOutBits) {
  return readExpectedTag(stream, LuaSaveDataType::Number, "type == LuaSaveDataType::Number") &&
         stream.Read(uOutBits);
}

bool LuaObjectSerializer::readInt32(BitStream& stream, int32_t& iOut) {
  return readExpectedTag(stream, LuaSaveDataType::Int32, "type == LuaSaveDataType::Int32") &&
         stream.Read(iOut);
}

bool LuaObjectSerializer::readInt16(BitStream& stream, int16_t& iOut) {
  return readExpectedTag(stream, LuaSaveDataType::Int16, "type == LuaSaveDataType::Int16") &&
         stream.Read(iOut);
}

bool LuaObjectSerializer::readInt8(BitStream& stream, int8_t& iOut) {
  return readExpectedTag(stream, LuaSaveDataType::Int8, "type == LuaSaveDataType::Int8") && stream.Read(iOut);
}

bool LuaObjectSerializer::readBoolean(BitStream& stream, bool& bOut) {
  return readExpectedTag(stream, LuaSaveDataType::Boolean, "type == LuaSaveDataType::Boolean") &&
         stream.ReadBit(bOut);
}
