/*
 * Gives scripts the Harvestable kind: creating, reading, moving and colouring harvestables, their
 * seats and the data attached to them. A call usually arrives with the handle as argument 1; the
 * function checks the sandbox where only one side may call it, checks the argument count, resolves
 * the id to the object and then reads a field or makes a change. The method table, the member
 * table and the bv.harvestable functions share the same C functions, so an edit to one shows
 * wherever it is listed. Creation and removal are only queued here, and moves and seat requests
 * are left on the object for a later update.
 */
#include "scriptapi/ScriptApiHarvestable.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/KinematicSeatComponent.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Uuid.h"
#include "core/net/SharedCore.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"
#include "request/RequestManager.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "shape/MaterialIdManager.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// The name of the userdata kind. It is used for the handle check, for the error text and for
// recording the members, so these stay in step.
constexpr char kTypeName[] = "Harvestable";
// Every harvestable a script makes has the cell ratio as its scale.
constexpr float kScriptScale = 0.25f;

// Covers both an argument left off the end and an explicit nil. A script can therefore skip a
// middle one: create(uuid, position, nil, normal) takes the default rotation and still passes a
// normal.
bool absent(lua_State* L, int iIndex) { return lua_gettop(L) < iIndex || lua_isnil(L, iIndex); }

// The pointer leads into memory owned by Lua and is good only while the userdata stays reachable,
// here as an argument on the stack. Callers copy the components out before they return.
const float* checkFloats(lua_State* L, int iIndex, const char* szKind) {
  return static_cast<const float*>(luaL_checkudata(L, iIndex, szKind));
}

// Placements reach the physics world: only finite values pass.
Vec3 checkFiniteVec3(lua_State* L, int iIndex) {
  const float* p = checkFloats(L, iIndex, "Vec3");
  // NaN and both infinities fail this test. luaL_error does not return, so the vector below is
  // built from finite components only.
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
    luaL_error(L, "Expected a finite Vec3 as argument %d", iIndex);
  return Vec3(p[0], p[1], p[2]);
}

Quat checkFiniteQuat(lua_State* L, int iIndex) {
  const float* p = checkFloats(L, iIndex, "Quat");
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(p[i])) luaL_error(L, "Expected a finite Quat as argument %d", iIndex);
  // The userdata stores x, y, z, w while the constructor takes w first. The identity is 0, 0, 0, 1
  // in the script's memory and becomes Quat(1, 0, 0, 0); passing p[0] to p[3] in order would give
  // a different rotation.
  return Quat(p[3], p[0], p[1], p[2]);
}

// A missing rotation means the identity, w = 1 with a zero vector part.
Quat optFiniteQuat(lua_State* L, int iIndex) {
  return absent(L, iIndex) ? Quat(1.0f, 0.0f, 0.0f, 0.0f) : checkFiniteQuat(L, iIndex);
}

// Created ones are found while they still wait in the manager's queue.
Harvestable& checkHarvestable(lua_State* L, int iIndex) {
  // The id is read from the handle first; whether the object still exists is decided by the
  // lookups below.
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, kTypeName);
  std::shared_ptr<Harvestable> pHarvestable;
  // Without a manager the pointer stays empty, so the script gets the same error as for an unknown
  // id.
  if (g_rigworkHarvestableManager) {
    pHarvestable = g_rigworkHarvestableManager->getHarvestable(iId);
    if (!pHarvestable) pHarvestable = g_rigworkHarvestableManager->findQueuedHarvestable(iId);
  }
  if (!pHarvestable) luaL_error(L, "%s does not exist", kTypeName);
  // The local shared_ptr ends with this return, so the reference depends on the manager or its
  // queue holding the object. Use it within the current call and do not store it.
  return *pHarvestable;
}

// The type's definition; a fresh record stands in for one made without (what the manager
// answers for an unknown type).
const HarvestableData& dataOf(const Harvestable& harvestable) {
  // One constant record serves all harvestables without a definition. Being static, it outlives
  // the call, so the references and c_str pointers taken from it by the getters stay valid.
  static const HarvestableData s_standIn;
  return harvestable.m_pHarvestableData ? *harvestable.m_pHarvestableData : s_standIn;
}

// A number (a numeric string is none), truncated toward zero.
int64_t checkIndex(lua_State* L, int iIndex) {
  ScriptApi::checkType(L, iIndex, LUA_TNUMBER, "integer");
  // 2.9 gives 2 and -0.5 gives 0, so a slightly negative fraction still passes the range tests of
  // the pose weight functions.
  return int64_t(lua_tointeger(L, iIndex));
}

// bv.harvestable.create(uuid, position [, rotation [, slopeNormal]]) -> Harvestable or nil
int create(lua_State* L) {
  // The sandbox is checked before the arguments are read, so a call from the wrong side fails for
  // that reason and not for a bad argument.
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 4);
  Uuid type;
  // The typed check comes before the copy, which takes as many bytes as Uuid holds.
  std::memcpy(type.m_arrBytes.data(), luaL_checkudata(L, 1, "Uuid"), type.m_arrBytes.size());
  const Vec3 position = checkFiniteVec3(L, 2);
  const Quat rotation = optFiniteQuat(L, 3);
  // Without a slope normal the ground counts as level, with the normal along +z.
  const Vec3 slopeNormal = absent(L, 4) ? Vec3(0.0f, 0.0f, 1.0f) : checkFiniteVec3(L, 4);
  // The world comes from the calling script's state and is no argument, so a script cannot name
  // another world here.
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  std::shared_ptr<Harvestable> pHarvestable =
      g_rigworkHarvestableManager ? g_rigworkHarvestableManager->createHarvestable(
                                        uWorldId, type, position, rotation, Vec3(kScriptScale), slopeNormal)
                                  : nullptr;
  // A missing manager and a creation the manager turns down look the same to the script: nil, not
  // an error.
  if (!pHarvestable) {
    lua_pushnil(L);
    return 1;
  }
  // The id must be read before the next line, because std::move hands the pointer to the queue and
  // leaves pHarvestable empty.
  const int32_t iId = int32_t(pHarvestable->getId());
  g_rigworkHarvestableManager->queueHarvestable(std::move(pHarvestable));
  // The handle goes out while the object is still queued. It works at once because
  // checkHarvestable also searches the queue.
  ScriptApi::pushHarvestable(L, iId);
  return 1;
}

// Answers from the handle alone and does no lookup of its own, unlike getUuid or getType, which
// need the object.
int getId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, ScriptApi::checkHandle(L, 1, kTypeName));
  return 1;
}

int getPosition(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushVec3(L, checkHarvestable(L, 1).m_vPosition);
  return 1;
}

int getRotation(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushQuat(L, checkHarvestable(L, 1).m_qRotation);
  return 1;
}

// Only a kinematic harvestable moves; its physics follows at the next tick.
template <typename T, T (*fnCheck)(lua_State*, int)>
int moveKinematic(lua_State* L, const char* sFunction, T Harvestable::*pMember) {
  // Shared by setPosition and setRotation: fnCheck reads the value in the right type and pMember
  // names the field it goes to.
  ScriptApi::checkArgumentCount(L, 2);
  Harvestable& harvestable = checkHarvestable(L, 1);
  // The value is checked before the kinematic test, so a bad argument raises even for a
  // harvestable that cannot move.
  const T value = fnCheck(L, 2);
  // A harvestable that is not kinematic is left unchanged and the script gets no error; the
  // refusal is logged in developer mode only.
  if (!harvestable.isKinematic()) {
    if (g_bDevMode)
      RW_LOG_ERROR(sFunction, " failed for a harvestable with uuid: ", harvestable.m_uuid.toString(), ". ",
                   sFunction, " only works on harvestables that are loaded as kinematic.");
    return 0;
  }
  // The current placement is overwritten directly, and m_bMoved must be set with it to mark the
  // change. The initial placement is a separate pair of fields, so initialPosition and
  // initialRotation keep their values.
  harvestable.*pMember = value;
  harvestable.m_bMoved = true;
  return 0;
}

int setPosition(lua_State* L) {
  return moveKinematic<Vec3, checkFiniteVec3>(L, "setPosition", &Harvestable::m_vPosition);
}

int setRotation(lua_State* L) {
  return moveKinematic<Quat, checkFiniteQuat>(L, "setRotation", &Harvestable::m_qRotation);
}

int getPoseWeight(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  const Harvestable& harvestable = checkHarvestable(L, 1);
  const int64_t iIndex = checkIndex(L, 2);
  const int iCount = int(harvestable.m_vecPoseWeights.size());
  // Indices start at 0, unlike Lua's own tables. With three weights 0 to 2 pass, and 3 raises with
  // "index 3, range 3". The comparison is made in 64 bits; only the message narrows the index to
  // int.
  if (iIndex < 0 || iIndex >= iCount)
    luaL_error(L, "Pose weight index out of range! (index %d, range %d)", int(iIndex), iCount);
  lua_pushnumber(L, harvestable.m_vecPoseWeights[size_t(iIndex)]);
  return 1;
}

// Follows getPoseWeight in its checks, so the index is proven to be in range before the value in
// argument 3 is read.
int setPoseWeight(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 3);
  Harvestable& harvestable = checkHarvestable(L, 1);
  const int64_t iIndex = checkIndex(L, 2);
  const int iCount = int(harvestable.m_vecPoseWeights.size());
  if (iIndex < 0 || iIndex >= iCount)
    luaL_error(L, "Pose weight index out of range! index %d, count %d", int(iIndex), iCount);
  harvestable.setPoseWeight(size_t(iIndex), ScriptApi::checkFiniteNumber(L, 3));
  return 0;
}

int getColor(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushColor(L, checkHarvestable(L, 1).m_vColour);
  return 1;
}

// Client only, while getColor has no sandbox check and can be called on either side.
int setColor(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  Harvestable& harvestable = checkHarvestable(L, 1);
  const float* p = checkFloats(L, 2, "Color");
  // The four components are copied into a Color here, so the harvestable keeps no pointer into the
  // script's userdata.
  harvestable.setColor(Color{p[0], p[1], p[2], p[3]});
  return 0;
}

int getUvFrameIndex(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, checkHarvestable(L, 1).m_uUvFrameIndex);
  return 1;
}

int setUvFrameIndex(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  Harvestable& harvestable = checkHarvestable(L, 1);
  // Only the low eight bits are kept, so an index outside 0 to 255 wraps and does not raise: 256
  // becomes 0, 257 becomes 1 and -1 becomes 255.
  harvestable.setUvFrameIndex(uint8_t(checkIndex(L, 2) & 0xFF));
  return 0;
}

int getType(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  // Goes through dataOf, so a harvestable without a definition answers with the default record's
  // string and no null pointer is followed.
  lua_pushstring(L, dataOf(checkHarvestable(L, 1)).m_strType.c_str());
  return 1;
}

int getName(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  // Called only for its error: the name is the same for all harvestables, but a handle whose
  // object is gone must still raise.
  checkHarvestable(L, 1);
  lua_pushstring(L, "harvestable");
  return 1;
}

int getMaterial(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushstring(L, dataOf(checkHarvestable(L, 1)).m_strMaterial.c_str());
  return 1;
}

int getMaterialId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const std::string& sMaterial = dataOf(checkHarvestable(L, 1)).m_strMaterial;
  // Without a material manager the id is 0.
  lua_pushnumber(L, g_rigworkMaterialIdManager ? g_rigworkMaterialIdManager->getMaterialId(sMaterial) : 0);
  return 1;
}

int getMass(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const Harvestable& harvestable = checkHarvestable(L, 1);
  const Vec3& scale = harvestable.m_vScale;
  // The definition's mass is for scale 1 and grows with volume. A harvestable made by a script has
  // scale 0.25 on each axis, a factor of 0.25 * 0.25 * 0.25 = 1/64, so a definition mass of 64
  // gives 1.
  lua_pushnumber(L, dataOf(harvestable).m_fMass * scale.x * scale.y * scale.z);
  return 1;
}

// Queued with the request manager, which asks for the destruction at its next pass.
int destroy(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  // Resolved first, so destroying a harvestable that no longer exists raises. Only the id goes
  // into the request.
  const Harvestable& harvestable = checkHarvestable(L, 1);
  // The sandbox check above concerns the script, this one the machine. When the machine is no
  // server or has no request manager, the call ends without an error and nothing is queued.
  if (SharedCore::isServer() && g_rigworkRequestManager)
    g_rigworkRequestManager->requestHarvestableRemoval(harvestable.getId());
  return 0;
}

int getScale(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushVec3(L, checkHarvestable(L, 1).m_vScale);
  return 1;
}

// Any value; what the serialiser cannot write becomes nil.
int setParams(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  Harvestable& harvestable = checkHarvestable(L, 1);
  BitStream stream;
  // Argument 2 is written to the stream now, so the harvestable receives a snapshot. Changes the
  // script makes to its table afterwards do not reach it, in contrast to publicData, which keeps
  // the table itself.
  LuaObjectSerializer::Serialize(L, stream, 2);
  harvestable.setParams(stream);
  return 0;
}

int getUuid(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushUuid(L, checkHarvestable(L, 1).m_uuid);
  return 1;
}

int getAabb(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const Harvestable& harvestable = checkHarvestable(L, 1);
  Vec3 min(0.0f), max(0.0f);
  // A missing manager and a failed lookup raise the same error, so the zero vectors above are
  // never returned as if they were real bounds.
  if (!g_rigworkHarvestableManager ||
      !g_rigworkHarvestableManager->getAabb(int32_t(harvestable.getId()), min, max))
    return luaL_error(L, "Harvestable {%s} has no collision object", harvestable.m_uuid.toString().c_str());
  // Two results, the lower corner first and then the upper.
  ScriptApi::pushVec3(L, min);
  ScriptApi::pushVec3(L, max);
  return 2;
}

int isKinematic(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushboolean(L, checkHarvestable(L, 1).isKinematic());
  return 1;
}

int getWorld(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  // The world id is widened to the four bytes a World handle holds. The world is not looked up
  // here; that happens when the handle is used.
  ScriptApi::pushIdUserdata(L, "World", int32_t(checkHarvestable(L, 1).getWorldId()));
  return 1;
}

int getData(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptUtils::pushJson(L, checkHarvestable(L, 1).m_data);
  return 1;
}

// The table itself is kept (by registry reference), so later changes to it are seen by readers.
int storeTable(lua_State* L, int32_t Harvestable::*pRef, const char* szAssertion) {
  ScriptApi::checkArgumentCount(L, 2);
  Harvestable& harvestable = checkHarvestable(L, 1);
  // pRef chooses the field, so server and client data use one routine but separate references. The
  // sandbox check is left to the callers because it differs between the two.
  return ScriptApi::storeTableRef(L, 2, harvestable.*pRef, szAssertion);
}

int pushTable(lua_State* L, int32_t Harvestable::*pRef) {
  ScriptApi::checkArgumentCount(L, 1);
  // Reads the same field that storeTable fills, so getter and setter must be given the same member
  // pointer.
  return ScriptApi::pushTableRef(L, checkHarvestable(L, 1).*pRef);
}

int setPublicData(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  return storeTable(L, &Harvestable::m_iPublicDataScriptRef, "iPublicDataScriptRef > 0");
}

// The server half of the pair: it reads the reference set by setPublicData, never the client's.
int getPublicData(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  return pushTable(L, &Harvestable::m_iPublicDataScriptRef);
}

int setClientPublicData(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  return storeTable(L, &Harvestable::m_iClientPublicDataScriptRef, "iClientPublicDataScriptRef > 0");
}

// The client half, with its own reference, so data set through setPublicData does not appear here.
int getClientPublicData(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  return pushTable(L, &Harvestable::m_iClientPublicDataScriptRef);
}

int hasSeat(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushboolean(L, checkHarvestable(L, 1).getSeat() != nullptr);
  return 1;
}

int getSeatCharacter(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const KinematicSeatComponent* pSeat = checkHarvestable(L, 1).getSeat();
  // No seat and an empty seat both give nil; hasSeat tells the two apart.
  if (pSeat && pSeat->getUser())
    ScriptApi::pushCharacter(L, int32_t(pSeat->getUser()->getId()));
  else
    lua_pushnil(L);
  return 1;
}

// The seat acts on the request in its own update.
int setSeatCharacter(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  KinematicSeatComponent* pSeat = checkHarvestable(L, 1).getSeat();
  const int32_t iCharacterId = ScriptApi::checkHandle(L, 2, "Character");
  // The character is checked before the seat, so with both missing the script hears about the
  // character.
  if (!g_rigworkCharacterManager || !g_rigworkCharacterManager->getCharacter(iCharacterId, true))
    return luaL_error(L, "%s does not exist", "Character");
  if (!pSeat) return luaL_error(L, "Function can only be called on a kinematic with a seat component");
  // Only the id is stored, not a pointer. getSeatCharacter reads the seat's user and not this
  // request, so it need not show the new character straight after this call.
  pSeat->m_iSeatRequest = iCharacterId;
  return 0;
}

// The placement it was made with; in developer mode, asking a harvestable that never moves is
// pointed out (its world placement is the same).
int pushInitial(lua_State* L, bool bRotation) {
  const Harvestable& harvestable = checkHarvestable(L, 1);
  // Outside developer mode the initial placement is pushed without any remark, whatever the
  // harvestable's kind.
  if (g_bDevMode && !harvestable.isKinematic()) {
    RW_LOG_ERROR("This harvestable is not kinematic. Use 'harvestable.",
                 bRotation ? "worldRotation" : "worldPosition", "' instead!");
    RW_ASSERT_TEXT("pHarvestable->isKinematic()");
  }
  if (bRotation)
    ScriptApi::pushQuat(L, harvestable.m_qInitialRotation);
  else
    ScriptApi::pushVec3(L, harvestable.m_vInitialPosition);
  return 1;
}

// Lua calls these with the state alone, so the choice between position and rotation needs two
// functions of its own.
int getInitialPosition(lua_State* L) { return pushInitial(L, false); }
int getInitialRotation(lua_State* L) { return pushInitial(L, true); }

// Each row holds a name, a getter and a setter, and the null row ends the table. Only publicData
// and clientPublicData have a setter; a kinematic harvestable is moved through setPosition and
// setRotation. The getters check for a single argument, so they must be called with just the
// handle on the stack, and the setters with the handle and the value.
const LuaUserdataMember s_arrMembers[] = {{"id", getId, nullptr},
                                          {"uuid", getUuid, nullptr},
                                          {"type", getType, nullptr},
                                          {"name", getName, nullptr},
                                          {"material", getMaterial, nullptr},
                                          {"materialId", getMaterialId, nullptr},
                                          {"mass", getMass, nullptr},
                                          {"worldPosition", getPosition, nullptr},
                                          {"worldRotation", getRotation, nullptr},
                                          {"initialPosition", getInitialPosition, nullptr},
                                          {"initialRotation", getInitialRotation, nullptr},
                                          {"publicData", getPublicData, setPublicData},
                                          {"clientPublicData", getClientPublicData, setClientPublicData},
                                          {nullptr, nullptr, nullptr}};

// Compares ids, so two separate userdata that both hold id 7 are equal. Neither object is looked
// up here.
int handleEq(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  lua_pushboolean(L, ScriptApi::checkHandle(L, 1, kTypeName) == ScriptApi::checkHandle(L, 2, kTypeName));
  return 1;
}

// With the colon syntax the handle becomes argument 1, which is where these functions expect it.
// The same functions can thus also be listed in bv.harvestable. Keep the null row last, as it
// marks the end.
const luaL_Reg s_arrMethods[] = {{"getId", getId},
                                 {"getType", getType},
                                 {"getName", getName},
                                 {"getMaterial", getMaterial},
                                 {"getMaterialId", getMaterialId},
                                 {"getMass", getMass},
                                 {"destroy", destroy},
                                 {"getPosition", getPosition},
                                 {"setPosition", setPosition},
                                 {"getRotation", getRotation},
                                 {"setRotation", setRotation},
                                 {"getPoseWeight", getPoseWeight},
                                 {"setPoseWeight", setPoseWeight},
                                 {"getColor", getColor},
                                 {"setColor", setColor},
                                 {"getUvFrameIndex", getUvFrameIndex},
                                 {"setUvFrameIndex", setUvFrameIndex},
                                 {"getScale", getScale},
                                 {"setParams", setParams},
                                 {"getUuid", getUuid},
                                 {"getAabb", getAabb},
                                 {"isKinematic", isKinematic},
                                 {"getWorld", getWorld},
                                 {"getData", getData},
                                 {"getPublicData", getPublicData},
                                 {"setPublicData", setPublicData},
                                 {"getClientPublicData", getClientPublicData},
                                 {"setClientPublicData", setClientPublicData},
                                 {"hasSeat", hasSeat},
                                 {"setSeatCharacter", setSeatCharacter},
                                 {"getSeatCharacter", getSeatCharacter},
                                 {nullptr, nullptr}};

// The member table is passed as a template argument, so it must remain an object with static
// storage; a local table would not compile.
const luaL_Reg s_arrMetaMethods[] = {{"__index", ScriptApi::memberIndexOf<s_arrMembers>},
                                     {"__newindex", ScriptApi::memberNewIndexOf<s_arrMembers>},
                                     {"__eq", handleEq},
                                     {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

bool registerHarvestableNamespace(LuaVM& vm) {
  // Part of the method list plus creation, which is offered under two names for one function.
  // setPosition, setRotation and getMass, among others, are reached through the handle only.
  static const luaL_Reg functions[] = {{"getId", getId},
                                       {"getType", getType},
                                       {"getName", getName},
                                       {"getMaterial", getMaterial},
                                       {"getMaterialId", getMaterialId},
                                       {"destroy", destroy},
                                       {"create", create},
                                       {"createHarvestable", create},
                                       {"getPosition", getPosition},
                                       {"getRotation", getRotation},
                                       {"getPoseWeight", getPoseWeight},
                                       {"setPoseWeight", setPoseWeight},
                                       {"getColor", getColor},
                                       {"setColor", setColor},
                                       {"getUvFrameIndex", getUvFrameIndex},
                                       {"setUvFrameIndex", setUvFrameIndex},
                                       {"setParams", setParams},
                                       {"getPublicData", getPublicData},
                                       {"setPublicData", setPublicData},
                                       {"getClientPublicData", getClientPublicData},
                                       {"setClientPublicData", setClientPublicData},
                                       {nullptr, nullptr}};
  vm.registerFunctions("bv.harvestable", functions);
  return true;
}

const luaL_Reg* getHarvestableMethods() { return s_arrMethods; }
const luaL_Reg* getHarvestableMetaMethods() {
  // Fetching the metamethods also records the member table under the kind's name, so this getter
  // has a side effect and is more than a plain accessor.
  ScriptApi::recordMembers(kTypeName, s_arrMembers);
  return s_arrMetaMethods;
}

bool harvestableExists(lua_State* L) {
  // Looks at the value on top of the stack. The type is tested before the length because
  // lua_objlen also answers for strings and tables. The length of 4 guarantees that the copy below
  // stays inside the userdata. Values that fail give false and no error.
  if (lua_type(L, -1) != LUA_TUSERDATA || lua_objlen(L, -1) != 4 || !g_rigworkHarvestableManager)
    return false;
  int32_t iId = 0;
  std::memcpy(&iId, lua_touserdata(L, -1), sizeof(iId));
  return g_rigworkHarvestableManager->getHarvestable(iId) != nullptr;
}

} // namespace ScriptApi
