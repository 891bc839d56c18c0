/*
 * Gives each Lua value kind its printable text and its stream form, gathered into one
 * LuaUserdataType row per kind that registerAll hands to a VM. The userdata are raw bytes:
 * printers and writers copy them out with memcpy first, and readers build the value locally, then
 * push it as a new userdata under the kind's metatable. The handle functions at the end do the
 * same for a single 32-bit id.
 */
#include "script/LuaValueTypes.h"

#include "core/Uuid.h"
#include "script/LuaVM.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cstring>
#include <ostream>

namespace {

// Float components travel as their bits in 32-bit words; a stream that ends early leaves the
// components not read at their starting values.
template <size_t N> void writeFloats(const void* pUserdata, BitStream& stream) {
  uint32_t arrWords[N];
  std::memcpy(arrWords, pUserdata, sizeof(arrWords));
  // The bit pattern is written, not a rounded number: 1.0f travels as 0x3F800000 and comes back
  // exactly.
  for (uint32_t uWord : arrWords)
    stream.Write<uint32_t>(uWord);
}

template <size_t N> void readFloats(BitStream& stream, float (&arrOut)[N]) {
  for (float& f : arrOut) {
    uint32_t uWord = 0;
    if (!stream.Read(uWord)) return;
    std::memcpy(&f, &uWord, sizeof(f));
  }
}

// Leaves exactly one new value on the stack. When no metatable is registered under the name,
// luaL_getmetatable pushes nil; that nil is popped and the userdata stays without a metatable.
void pushWithMetatable(lua_State* L, const char* szTypeName, const void* pBytes, size_t uSize) {
  void* pData = lua_newuserdata(L, uSize);
  std::memcpy(pData, pBytes, uSize);
  luaL_getmetatable(L, szTypeName);
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

// N comes from the name array, so the array also decides how many floats are read from the
// userdata. Vec3 (1, 2, 3) prints as "{<Vec3>, x = 1, y = 2, z = 3}".
template <size_t N>
void printFloats(const char* szName, const char* const (&arrNames)[N], const void* pUserdata,
                 std::ostream& out) {
  float arr[N];
  std::memcpy(arr, pUserdata, sizeof(arr));
  out << "{<" << szName << ">";
  for (size_t i = 0; i < N; ++i)
    out << ", " << arrNames[i] << " = " << arr[i];
  out << "}";
}

// The names stand in the order the floats have in memory, as printFloats pairs them by position.
constexpr const char* const kXyz[] = {"x", "y", "z"};
constexpr const char* const kXyzw[] = {"x", "y", "z", "w"};
constexpr const char* const kRgba[] = {"r", "g", "b", "a"};

void printVec3(void* p, std::ostream& out) { printFloats("Vec3", kXyz, p, out); }
void printQuat(void* p, std::ostream& out) { printFloats("Quat", kXyzw, p, out); }
void printColor(void* p, std::ostream& out) { printFloats("Color", kRgba, p, out); }

void printUuid(void* p, std::ostream& out) {
  Uuid uid;
  std::memcpy(uid.m_arrBytes.data(), p, 16);
  out << "{<Uuid>, " << uid.toString() << "}";
}

void printVoxelTerrain(void* p, std::ostream& out) {
  int32_t iMaterial = 0;
  std::memcpy(&iMaterial, p, sizeof(iMaterial));
  out << "<VoxelTerrain>\n- materialId = " << iMaterial;
}

void serializeVec3(void* p, BitStream& stream) { writeFloats<3>(p, stream); }
void serializeQuat(void* p, BitStream& stream) { writeFloats<4>(p, stream); }
void serializeColor(void* p, BitStream& stream) { writeFloats<4>(p, stream); }

void serializeUuid(void* p, BitStream& stream) {
  Uuid uid;
  std::memcpy(uid.m_arrBytes.data(), p, 16);
  stream.Write<Uuid>(uid);
}

bool deserializeVec3(lua_State* L, BitStream& stream, const char* szTypeName) {
  float arr[3] = {0.0f, 0.0f, 0.0f};
  readFloats(stream, arr);
  pushWithMetatable(L, szTypeName, arr, sizeof(arr));
  return true;
}

// Starts from the identity rotation, so a stream that ends after two words gives (x, y, 0, 1). A
// short stream still counts as success here, as it does for Vec3 and Color.
bool deserializeQuat(lua_State* L, BitStream& stream, const char* szTypeName) {
  float arr[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  readFloats(stream, arr);
  pushWithMetatable(L, szTypeName, arr, sizeof(arr));
  return true;
}

bool deserializeColor(lua_State* L, BitStream& stream, const char* szTypeName) {
  // Components the stream does not supply stay 1, so an empty stream gives opaque white.
  float arr[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  readFloats(stream, arr);
  pushWithMetatable(L, szTypeName, arr, sizeof(arr));
  return true;
}

bool deserializeUuid(lua_State* L, BitStream& stream, const char* szTypeName) {
  Uuid uid;
  // Unlike the float kinds there is no partial value: a failed read answers false with nothing
  // pushed.
  if (!stream.Read(uid)) return false;
  pushWithMetatable(L, szTypeName, uid.m_arrBytes.data(), 16);
  return true;
}

} // namespace

namespace LuaValueTypes {

// The name is also the key under which the readers look up the metatable, so it must match the
// name the bindings check against. Values have no object behind them that could vanish, hence
// alwaysExists.
const LuaUserdataType kUuid = {
    "Uuid",        LuaUserdataTypeId::Uuid, LuaUserdataScope::Everywhere, printUuid, alwaysExists,
    serializeUuid, deserializeUuid};
const LuaUserdataType kVec3 = {
    "Vec3",        LuaUserdataTypeId::Vec3, LuaUserdataScope::Everywhere, printVec3, alwaysExists,
    serializeVec3, deserializeVec3};
const LuaUserdataType kQuat = {
    "Quat",        LuaUserdataTypeId::Quat, LuaUserdataScope::Everywhere, printQuat, alwaysExists,
    serializeQuat, deserializeQuat};
const LuaUserdataType kColor = {
    "Color",        LuaUserdataTypeId::Color, LuaUserdataScope::Everywhere, printColor, alwaysExists,
    serializeColor, deserializeColor};
// A material id; it has no stream form, so the serialiser writes nil in its place.
const LuaUserdataType kVoxelTerrain = {"VoxelTerrain",
                                       LuaUserdataTypeId::VoxelTerrain,
                                       LuaUserdataScope::Everywhere,
                                       printVoxelTerrain,
                                       alwaysExists,
                                       nullptr,
                                       nullptr};

bool registerAll(LuaVM& vm) {
  for (const LuaUserdataType* pType : {&kUuid, &kVec3, &kQuat, &kColor, &kVoxelTerrain})
    vm.registerUserdataType(*pType, nullptr, nullptr);
  return true;
}

void printHandle(const char* szName, const void* pUserdata, std::ostream& out) {
  int32_t iId = 0;
  std::memcpy(&iId, pUserdata, sizeof(iId));
  out << "{<" << szName << ">, id = " << iId << "}";
}

// Only the id is written; the kind is not, so the reader must be told it through szTypeName.
void serializeHandle(void* pUserdata, BitStream& stream) {
  int32_t iId = 0;
  std::memcpy(&iId, pUserdata, sizeof(iId));
  stream.Write<int32_t>(iId);
}

// One function serves all handle kinds, since szTypeName picks the metatable. A failed read
// answers false and leaves the stack as it was.
bool deserializeHandle(lua_State* L, BitStream& stream, const char* szTypeName) {
  int32_t iId = 0;
  if (!stream.Read(iId)) return false;
  ScriptApi::pushIdUserdata(L, szTypeName, iId);
  return true;
}

bool alwaysExists(lua_State*) { return true; }

} // namespace LuaValueTypes
