// The call buffer's queued dispatch against a bare protected call, and the value serialiser
// against reading the same table through the Lua C API and writing its bits straight into a bit
// stream (and against the bits alone, without reading anything from Lua).
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptPaths.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Each timed iteration runs this many calls, and the item counts are multiplied by it, so the
// reported rates are per call and not per batch.
constexpr int kCallsPerBatch = 1000;

// Filled by setup and read by getRef, the two hooks handed to the manager in the script type.
// getRef tests count first because operator[] would insert a 0 entry for an unknown id, where -1
// is the answer.
std::map<int32_t, int32_t> s_mapRefs;
bool setup(LuaManager&, int32_t iObjectId, int32_t iRef, int32_t) {
  s_mapRefs[iObjectId] = iRef;
  return true;
}
int32_t getRef(int32_t iObjectId) { return s_mapRefs.count(iObjectId) ? s_mapRefs[iObjectId] : -1; }

// Member order matters: directories and manager exist before the constructor body uses them, and
// the manager is destroyed before the directories. The destructor body deletes the folder while
// both are still alive.
struct ScriptWorld {
  ScriptWorld() {
    root = std::filesystem::temp_directory_path() / "rigwork-script-bench";
    std::filesystem::create_directories(root / "Scripts");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script is loaded from it below.
    std::ofstream(root / "Scripts" / "Bench.lua")
        << "Bench = class()\n"
           "function Bench.server_onReset(self) self.n = (self.n or 0) + 1 end\n";
    DirectoryManager::addKey("$GAME_DATA", root.string());
    // Must precede the instance's creation, as script files load only for a content.
    ScriptPaths::setDefaultContentUuid(Uuid::parse("00000000-0000-0000-0000-0000000000b1"));
    type = {LuaScriptClassId::Game, setup, getRef, nullptr,
            LuaClassCallbacks::getTable(LuaScriptClassId::Game)};
    const LuaScriptType* types[] = {&type, nullptr};
    manager.createVMs(true, types, nullptr);
    ThreadContextScope scope(ThreadContext::Logic);
    // Created at once, not queued, so iRef can be used as soon as the constructor ends. It is a
    // Lua registry index: the bare call fetches the instance with it directly.
    iRef = manager.createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld,
                                           "$GAME_DATA/Scripts/Bench.lua", "Bench");
    // Looked up once here, so the queued benchmark does not pay for finding the callback by name.
    // That benchmark dereferences the pointer without a check.
    pReset = LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onReset");
  }
  ~ScriptWorld() {
    // The error_code overload reports a failed removal without throwing, which would end the
    // program inside a destructor.
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
  std::filesystem::path root;
  DirectoryManager directories;
  LuaManager manager;
  LuaScriptType type{};
  int32_t iRef = -1;
  const LuaCallbackDescriptor* pReset = nullptr;
};

// Built on first use and then shared by the benchmarks, so each must leave the Lua stack as it
// found it.
ScriptWorld& world() {
  static ScriptWorld s_world;
  return s_world;
}

void BM_BarePcall(benchmark::State& state) {
  ScriptWorld& w = world();
  lua_State* L = w.manager.getLuaVM()->getState();
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerBatch; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, w.iRef);
      lua_getfield(L, -1, "server_onReset");
      // The stack holds instance, function; the insert makes it function, instance, so the
      // instance becomes self. lua_pcall removes both and leaves nothing on success, or one
      // message on failure, which is popped.
      lua_insert(L, -2);
      if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}
BENCHMARK(BM_BarePcall);

void BM_QueuedCallbackDispatch(benchmark::State& state) {
  ScriptWorld& w = world();
  for (auto _ : state) {
    // The whole batch is queued before one update, so an item's time covers both its push and its
    // share of the dispatch.
    for (int i = 0; i < kCallsPerBatch; ++i)
      w.manager.pushCallback(*w.pReset, w.iRef, 0, nullptr);
    w.manager.update();
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}
BENCHMARK(BM_QueuedCallbackDispatch);

// A typical script value: a record with a few fields and a list of small numbers.
constexpr const char* kValue = "return { name = 'harvest', position = 12.5, count = 300, active = true, "
                               "list = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16} }";

void BM_SerializeValue(benchmark::State& state) {
  ScriptWorld& w = world();
  lua_State* L = w.manager.getLuaVM()->getState();
  luaL_dostring(L, kValue);
  BitStream stream;
  for (auto _ : state) {
    // Without the reset the values would pile up, and the size read after the loop would no longer
    // be that of one value.
    stream.Reset();
    LuaObjectSerializer::Serialize(L, stream, -1);
    benchmark::DoNotOptimize(stream.GetData());
  }
  lua_pop(L, 1);
  state.SetBytesProcessed(state.iterations() * stream.GetNumberOfBytesUsed());
}
BENCHMARK(BM_SerializeValue);

// The same bits written directly, without reading anything from Lua.
void BM_RawBitStreamWrites(benchmark::State& state) {
  BitStream stream;
  auto writeString = [&](const char* sz, uint32_t uLen) {
    stream.Write<uint8_t>(4);
    stream.Write<uint32_t>(uLen);
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(sz, uLen);
  };
  for (auto _ : state) {
    stream.Reset();
    stream.WriteBytes("LUA", 3);
    stream.Write<uint32_t>(1);
    stream.Write<uint8_t>(5);
    // Five entries: name, position, count, active and list. The false that follows marks a record,
    // whose values each come after a key; the list further down writes true, a first index of 1
    // and then bare values.
    stream.Write<uint32_t>(5);
    stream.WriteBool(false);
    writeString("name", 4);
    writeString("harvest", 7);
    writeString("position", 8);
    stream.Write<uint8_t>(3);
    stream.Write<float>(12.5f);
    writeString("count", 5);
    stream.Write<uint8_t>(7);
    stream.Write<int16_t>(300);
    writeString("active", 6);
    stream.Write<uint8_t>(2);
    stream.WriteBool(true);
    writeString("list", 4);
    stream.Write<uint8_t>(5);
    stream.Write<uint32_t>(16);
    stream.WriteBool(true);
    stream.Write<int32_t>(1);
    for (int8_t i = 1; i <= 16; ++i) {
      stream.Write<uint8_t>(8);
      stream.Write<int8_t>(i);
    }
    benchmark::DoNotOptimize(stream.GetData());
  }
  state.SetBytesProcessed(state.iterations() * stream.GetNumberOfBytesUsed());
}
BENCHMARK(BM_RawBitStreamWrites);

// The same table read once through the Lua C API (the record by lua_next, the list by index) and
// its bytes written straight: the reading the serialiser cannot avoid, without its decisions.
// Knows the value's shape: the record's entry count and that the list is the only table in it.
void writeLuaNumberRaw(BitStream& stream, double x) {
  // Truncating and converting back tells whole numbers from fractions: 12.5 becomes 12, differs,
  // and is written as a float. 300 survives but exceeds 127, so it takes the int16 form; 1 to 16
  // take one byte. Other whole numbers must fit in int16.
  const int32_t i = static_cast<int32_t>(x);
  if (static_cast<double>(i) != x) {
    stream.Write<uint8_t>(3);
    stream.Write<float>(static_cast<float>(x));
  } else if (i >= -128 && i <= 127) {
    stream.Write<uint8_t>(8);
    stream.Write<int8_t>(static_cast<int8_t>(i));
  } else {
    stream.Write<uint8_t>(7);
    stream.Write<int16_t>(static_cast<int16_t>(i));
  }
}

void writeLuaStringRaw(lua_State* L, BitStream& stream, int iIndex) {
  size_t uLen = 0;
  // lua_tolstring turns a number into a string in place, which would confuse lua_next if done to a
  // key, so this is for real strings only.
  const char* sz = lua_tolstring(L, iIndex, &uLen);
  stream.Write<uint8_t>(4);
  stream.Write<uint32_t>(uint32_t(uLen));
  stream.AlignWriteToByteBoundary();
  stream.WriteBytes(sz, uint32_t(uLen));
}

// iTable must be an absolute stack index, because the key and value pushed during the walk would
// shift a negative one. Fields are written in the order lua_next yields them.
void readAndWriteRaw(lua_State* L, BitStream& stream, int iTable) {
  stream.WriteBytes("LUA", 3);
  stream.Write<uint32_t>(1);
  stream.Write<uint8_t>(5);
  stream.Write<uint32_t>(5);
  stream.WriteBool(false);
  lua_pushnil(L);
  while (lua_next(L, iTable) != 0) {
    writeLuaStringRaw(L, stream, -2);
    switch (lua_type(L, -1)) {
    case LUA_TSTRING:
      writeLuaStringRaw(L, stream, -1);
      break;
    case LUA_TNUMBER:
      writeLuaNumberRaw(stream, lua_tonumber(L, -1));
      break;
    case LUA_TBOOLEAN:
      stream.Write<uint8_t>(2);
      stream.WriteBool(lua_toboolean(L, -1) != 0);
      break;
    default: {
      const int iCount = int(lua_objlen(L, -1));
      stream.Write<uint8_t>(5);
      stream.Write<uint32_t>(uint32_t(iCount));
      stream.WriteBool(true);
      stream.Write<int32_t>(1);
      for (int i = 1; i <= iCount; ++i) {
        // The list is on top here, and popping each element puts it back there for the next read
        // at -1.
        lua_rawgeti(L, -1, i);
        writeLuaNumberRaw(stream, lua_tonumber(L, -1));
        lua_pop(L, 1);
      }
    }
    }
    // Drops the value but keeps the key, which the next lua_next needs to continue.
    lua_pop(L, 1);
  }
}

void BM_LuaReadRawWrites(benchmark::State& state) {
  ScriptWorld& w = world();
  lua_State* L = w.manager.getLuaVM()->getState();
  luaL_dostring(L, kValue);
  const int iTable = lua_gettop(L);
  BitStream stream;
  BitStream serialized;
  LuaObjectSerializer::Serialize(L, serialized, iTable);
  readAndWriteRaw(L, stream, iTable);
  // Proves once, before timing, that both ways give the same bytes. The bit counts are compared
  // first, so memcmp runs only on streams of equal length. After SkipWithError the timed loop does
  // not run, but control still reaches the pop below.
  if (stream.GetNumberOfBitsUsed() != serialized.GetNumberOfBitsUsed() ||
      std::memcmp(stream.GetData(), serialized.GetData(), serialized.GetNumberOfBytesUsed()) != 0)
    state.SkipWithError("the raw writes differ from the serialiser's bytes");
  for (auto _ : state) {
    stream.Reset();
    readAndWriteRaw(L, stream, iTable);
    benchmark::DoNotOptimize(stream.GetData());
  }
  lua_pop(L, 1);
  state.SetBytesProcessed(state.iterations() * stream.GetNumberOfBytesUsed());
}
BENCHMARK(BM_LuaReadRawWrites);

} // namespace
