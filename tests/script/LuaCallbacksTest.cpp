// Argument records of class callbacks turned into script arguments.
#include "support/ScriptManagerFixture.h"

#include "script/LuaCallbacks.h"
#include "script/LuaUserdataType.h"

#include "core/task/ThreadContext.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace lua_callbacks_test {

namespace {

// Sends packed argument records through the script manager and checks what the probe scripts
// receive. A test creates an object of a script type, hands over a record either queued with
// pushCallback and delivered by update, or at once with callInstantCallback, and then reads what
// the script stored in its own table. The broad first test turns the stored arguments into text
// with describe, so that one string per case fixes kinds, values and order. The later tests cover
// the host's role, the object kinds a slot accepts, wrong record sizes and results returned to the
// caller.
constexpr const char* kFile = "$GAME_DATA/Scripts/test/Hits.lua";

class CallbackArgsTest : public ScriptManagerTest {
protected:
  // The name must be in the table of that script type, since the found pointer is dereferenced
  // unchecked.
  const LuaCallbackDescriptor& callback(uint8_t uClass, const char* szName) {
    return *LuaClassCallbacks::find(uClass, szName);
  }
};

// One argument as text: numbers and booleans as Lua prints them, strings quoted, userdata as their
// kind with the value they hold.
std::string describe(lua_State* L, int iIndex) {
  char szBuffer[128];
  switch (lua_type(L, iIndex)) {
  case LUA_TNIL:
    return "nil";
  case LUA_TBOOLEAN:
    return lua_toboolean(L, iIndex) ? "true" : "false";
  case LUA_TNUMBER:
    // %g drops trailing zeros, so 20 prints as "20" and 0.5 as "0.5", matching the expected texts.
    std::snprintf(szBuffer, sizeof(szBuffer), "%g", lua_tonumber(L, iIndex));
    return szBuffer;
  case LUA_TSTRING:
    return std::string("'") + lua_tostring(L, iIndex) + "'";
  case LUA_TUSERDATA: {
    // The kind name alone does not decide how the bytes are read: the size must fit too, and a
    // userdata that fits no known form comes out as its kind with a question mark.
    const std::string sKind = ScriptApi::typeNameOf(L, iIndex);
    const void* pData = lua_touserdata(L, iIndex);
    const size_t uSize = lua_objlen(L, iIndex);
    float arr[4] = {};
    if (sKind == "Uuid" && uSize == 16) {
      Uuid uid;
      std::memcpy(uid.m_arrBytes.data(), pData, 16);
      return "Uuid(" + uid.toString() + ")";
    }
    if ((sKind == "Vec3" && uSize == 12) || (sKind == "Color" && uSize == 16)) {
      // The userdata block holds the floats directly, so its size also tells the two apart: 12
      // bytes for three components, 16 for four.
      std::memcpy(arr, pData, uSize);
      if (uSize == 12)
        std::snprintf(szBuffer, sizeof(szBuffer), "Vec3(%g,%g,%g)", arr[0], arr[1], arr[2]);
      else
        std::snprintf(szBuffer, sizeof(szBuffer), "Color(%g,%g,%g,%g)", arr[0], arr[1], arr[2], arr[3]);
      return szBuffer;
    }
    // Any other userdata of four bytes is taken to hold an object id, which gives texts such as
    // "Player#6".
    if (uSize == 4) {
      int32_t iId = 0;
      std::memcpy(&iId, pData, 4);
      return sKind + "#" + std::to_string(iId);
    }
    return sKind + "?";
  }
  case LUA_TTABLE: {
    // Entries as "key=value", sorted, so that hash order does not matter.
    const int iTable = iIndex < 0 ? lua_gettop(L) + iIndex + 1 : iIndex;
    std::vector<std::string> vecEntries;
    lua_pushnil(L);
    while (lua_next(L, iTable) != 0) {
      // The value is described and popped first, leaving the key on top, where the next lua_next
      // expects it. Describing the key does not disturb the walk, because lua_tostring is applied
      // only to real strings; on a number it would convert the key in place.
      const std::string sValue = describe(L, -1);
      lua_pop(L, 1);
      const std::string sKey = describe(L, -1);
      vecEntries.push_back(sKey + "=" + sValue);
    }
    std::sort(vecEntries.begin(), vecEntries.end());
    std::string s = "{";
    for (const std::string& sEntry : vecEntries)
      s += (s.size() > 1 ? "," : "") + sEntry;
    return s + "}";
  }
  default:
    // Functions, threads and the like show only their type name.
    return lua_typename(L, lua_type(L, iIndex));
  }
}

// Copies the object's bytes as they lie in memory, padding included, so T must be trivially
// copyable. A pointer inside a record is copied as an address, and what it points to must live
// until the callback has run.
template <typename T> std::string recordOf(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Every dispatcher, through the callback tables the producers use: the record a producer packs and
// the arguments the script receives after self, in order.
TEST_F(CallbackArgsTest, EveryDispatcherPushesItsRecordInTheCallbacksArgumentOrder) {
  start(true);
  // Twelve different components, so swapped vectors or swapped coordinates change the text.
  const Vec3 a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, d{10, 11, 12};
  const char* const szA = "Vec3(1,2,3)";
  const char* const szB = "Vec3(4,5,6)";
  const char* const szC = "Vec3(7,8,9)";
  const char* const szD = "Vec3(10,11,12)";
  const Uuid uidProjectile = testUuid(0x5a);
  const std::string sUuid = "Uuid(" + uidProjectile.toString() + ")";
  auto kind = [](CallbackObjectKind e) { return static_cast<uint8_t>(e); };
  // Puts one space between the parts, the same separator used when the received arguments are
  // collected below.
  auto join = [](std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& sPart : parts)
      s += (s.empty() ? "" : " ") + sPart;
    return s;
  };

  // The fields lie in another order than the script sees them: it gets position, air time,
  // velocity, name, shooter, damage, a nil, the normal and the uuid.
  LuaProjectileHitArgs hit{};
  hit.position = a;
  hit.normal = b;
  hit.fAirTime = 0.5f;
  hit.velocity = c;
  hit.szProjectileName = "potato";
  hit.uShooterKind = kind(CallbackObjectKind::Player);
  hit.iShooterId = 6;
  hit.iDamage = 20;
  hit.uidProjectile = uidProjectile;
  LuaWorldProjectileHitArgs worldHit{};
  worldHit.position = hit.position;
  worldHit.normal = hit.normal;
  worldHit.fAirTime = hit.fAirTime;
  worldHit.velocity = hit.velocity;
  worldHit.szProjectileName = hit.szProjectileName;
  worldHit.uShooterKind = hit.uShooterKind;
  worldHit.iShooterId = hit.iShooterId;
  worldHit.iDamage = hit.iDamage;
  worldHit.uHitKind = kind(CallbackObjectKind::Terrain);
  // The expected text is VoxelTerrain#1, not #77: for terrain the id in the record does not reach
  // the script.
  worldHit.iHitId = 77;
  worldHit.uidProjectile = uidProjectile;
  // The same hit with only its target changed, so the two expected texts differ just in that slot.
  LuaWorldProjectileHitArgs worldHitShape = worldHit;
  worldHitShape.uHitKind = kind(CallbackObjectKind::Shape);
  worldHitShape.iHitId = 9;
  LuaProjectileFireArgs fire{};
  fire.uShooterKind = kind(CallbackObjectKind::Unit);
  fire.iShooterId = 7;
  fire.position = a;
  fire.szProjectileName = "potato";
  fire.velocity = b;
  // Filled by position, so the values follow the struct's member order. The script receives the
  // third vector before the second: a, the attacker, 30, 2.5, then c and b.
  const LuaMeleeArgs melee{kind(CallbackObjectKind::Player), 8, a, b, c, 30, 2.5f};
  // The world's record wraps the plain melee record and adds the struck object, which the script
  // gets right after the attacker.
  const LuaWorldMeleeArgs worldMelee{melee, kind(CallbackObjectKind::Shape), 9};
  const LuaCollisionArgs collision{kind(CallbackObjectKind::Harvestable), 3, a, b, c, d};
  const LuaWorldCollisionArgs worldCollision{
      kind(CallbackObjectKind::Character), 4, kind(CallbackObjectKind::Lift), 5, a, b, c, d};
  const Color colour{1.0f, 0.5f, 0.25f, 1.0f};
  // The serialised streams the engine writes for the players' and harvestables' callbacks, read
  // with the engine's own userdata kinds.
  auto bytesOf = [](const BitStream& stream) {
    // Takes whole bytes, so a last byte that is only partly filled comes along.
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed());
  };
  auto writeText = [](BitStream& stream, const char* sz) {
    // The length is passed explicitly and leaves out the terminating zero.
    LuaObjectSerializer::writeString(stream, sz, uint32_t(std::strlen(sz)));
  };
  const Uuid uidItem = testUuid(0x3c);
  const std::string sItem = "Uuid(" + uidItem.toString() + ")";
  // After a single header the arguments follow one another in the order the script receives them:
  // the player with id 21, then true.
  BitStream joined;
  LuaObjectSerializer::writeHeader(joined);
  LuaObjectSerializer::writeUserdataHeader(joined, LuaUserdataTypeId::Player);
  joined.Write<int32_t>(21);
  LuaObjectSerializer::writeBool(joined, true);
  // Serves two cases below, the game's server_onPlayerLeft and the harvestable's server_onRemoved,
  // which both take one player.
  BitStream removed;
  LuaObjectSerializer::writeHeader(removed);
  LuaObjectSerializer::writeUserdataHeader(removed, LuaUserdataTypeId::Player);
  removed.Write<int32_t>(22);
  BitStream shapeRemoved;
  LuaObjectSerializer::writeHeader(shapeRemoved);
  // The outer table has one entry and no key is written for it, so it arrives under index 1; the
  // inner one has three entries, each written as its key followed by its value.
  LuaObjectSerializer::writeTableHeader(shapeRemoved, 1, true);
  LuaObjectSerializer::writeTableHeader(shapeRemoved, 3, false);
  writeText(shapeRemoved, "uuid");
  LuaObjectSerializer::writeUserdataHeader(shapeRemoved, LuaUserdataTypeId::Uuid);
  shapeRemoved.Write<Uuid>(uidItem);
  writeText(shapeRemoved, "amount");
  LuaObjectSerializer::writeInt32(shapeRemoved, 3);
  writeText(shapeRemoved, "type");
  writeText(shapeRemoved, "block");
  // Two arguments in one stream: the container's id, then a list with one change.
  BitStream inventory;
  LuaObjectSerializer::writeHeader(inventory);
  LuaObjectSerializer::writeUserdataHeader(inventory, LuaUserdataTypeId::Container);
  inventory.Write<int32_t>(23);
  LuaObjectSerializer::writeTableHeader(inventory, 1, true);
  LuaObjectSerializer::writeTableHeader(inventory, 3, false);
  writeText(inventory, "uuid");
  LuaObjectSerializer::writeUserdataHeader(inventory, LuaUserdataTypeId::Uuid);
  inventory.Write<Uuid>(uidItem);
  writeText(inventory, "tool");
  LuaObjectSerializer::writeUserdataHeader(inventory, LuaUserdataTypeId::Tool);
  inventory.Write<int32_t>(24);
  writeText(inventory, "difference");
  LuaObjectSerializer::writeInt32(inventory, -2);

  // One call: where it goes, the raw bytes handed over and the text its arguments must give.
  struct Case {
    uint8_t uClass;
    const char* szCallback;
    bool bInstant; // result dispatchers serve instant calls only
    std::string sRecord;
    std::string sExpected;
  };
  // The text record for client_onEvent is five bytes long, including the terminating zero, which
  // the script does not see. One-byte flags arrive as booleans, and an empty record stands for a
  // callback without arguments.
  const Case cases[] = {
      {LuaScriptClassId::Shape, "client_onCollision", false, recordOf(collision),
       join({"Harvestable#3", szA, szB, szC, szD})},
      {LuaScriptClassId::World, "server_onCollision", false, recordOf(worldCollision),
       join({"Character#4", "Lift#5", szA, szB, szC, szD})},
      {LuaScriptClassId::Shape, "server_onProjectile", false, recordOf(hit),
       join({szA, "0.5", szC, "'potato'", "Player#6", "20", "nil", szB, sUuid})},
      {LuaScriptClassId::World, "server_onProjectile", false, recordOf(worldHit),
       join({szA, "0.5", szC, "'potato'", "Player#6", "20", "nil", szB, "VoxelTerrain#1", sUuid})},
      {LuaScriptClassId::World, "server_onProjectile", false, recordOf(worldHitShape),
       join({szA, "0.5", szC, "'potato'", "Player#6", "20", "nil", szB, "Shape#9", sUuid})},
      {LuaScriptClassId::World, "server_onProjectileFire", false, recordOf(fire),
       join({szA, szB, "'potato'", "Unit#7"})},
      {LuaScriptClassId::Shape, "server_onMelee", false, recordOf(melee),
       join({szA, "Player#8", "30", "2.5", szC, szB})},
      {LuaScriptClassId::World, "server_onMelee", false, recordOf(worldMelee),
       join({szA, "Player#8", "Shape#9", "30", "2.5", szC, szB})},
      {LuaScriptClassId::Shape, "server_onExplosion", false, recordOf(LuaExplosionArgs{a, 4}),
       join({szA, "4"})},
      {LuaScriptClassId::Shape, "client_onInteract", false, recordOf(LuaInteractArgs{10, 1}),
       "Character#10 true"},
      {LuaScriptClassId::Shape, "client_onTinker", false, recordOf(LuaInteractArgs{10, 0}),
       "Character#10 false"},
      {LuaScriptClassId::Shape, "client_onInteractThroughJoint", false,
       recordOf(LuaInteractThroughJointArgs{10, 11, 1}), "Character#10 true Joint#11"},
      {LuaScriptClassId::Shape, "server_onSledgehammer", false, recordOf(LuaSledgehammerArgs{12, a}),
       join({szA, "Player#12"})},
      {LuaScriptClassId::World, "server_onCellLoaded", false, recordOf(LuaCellArgs{-3, 4}), "-3 4"},
      {LuaScriptClassId::World, "server_onInteractableCreated", false, recordOf(int32_t(13)),
       "Interactable#13"},
      {LuaScriptClassId::Character, "client_onEvent", false, std::string("jump\0", 5), "'jump'"},
      {LuaScriptClassId::Unit, "server_onUnitUpdate", false, recordOf(0.125f), "0.125"},
      {LuaScriptClassId::Unit, "server_onCharacterChangedColor", false, recordOf(colour),
       "Color(1,0.5,0.25,1)"},
      {LuaScriptClassId::Tool, "client_onEquip", false, recordOf(uint8_t(1)), "true"},
      {LuaScriptClassId::Shape, "client_canInteract", true, recordOf(int32_t(14)), "Character#14"},
      {LuaScriptClassId::Shape, "client_canErase", true, "", ""},
      {LuaScriptClassId::Shape, "client_onAction", true, recordOf(LuaActionArgs{5, 1}), "5 true"},
      {LuaScriptClassId::Shape, "client_getAvailableParentConnectionCount", true, recordOf(int32_t(2)), "2"},
      {LuaScriptClassId::Tool, "client_onEquippedUpdate", true, recordOf(LuaEquippedUpdateArgs{1, 2, 1}),
       "1 2 true"},
      {LuaScriptClassId::Tool, "client_onToggle", true, recordOf(uint8_t(0)), "false"},
      {LuaScriptClassId::Game, "server_onPlayerJoined", true, bytesOf(joined), "Player#21 true"},
      {LuaScriptClassId::Game, "server_onPlayerLeft", true, bytesOf(removed), "Player#22"},
      {LuaScriptClassId::Harvestable, "server_onRemoved", false, bytesOf(removed), "Player#22"},
      {LuaScriptClassId::Player, "server_onShapeRemoved", false, bytesOf(shapeRemoved),
       "{1={'amount'=3,'type'='block','uuid'=" + sItem + "}}"},
      {LuaScriptClassId::Player, "server_onInventoryChanges", false, bytesOf(inventory),
       "Container#23 {1={'difference'=-2,'tool'=Tool#24,'uuid'=" + sItem + "}}"},
  };
  // One probe object is created per script type and reused by later cases of that type, each new
  // one with the next id.
  std::map<uint8_t, int32_t> mapRefs;
  int32_t iNextObject = 1;
  for (const Case& test : cases) {
    SCOPED_TRACE(LuaScriptClassId::getName(test.uClass) + "." + test.szCallback);
    if (!mapRefs.count(test.uClass))
      mapRefs[test.uClass] =
          create(test.uClass, iNextObject++, "ArgProbe", "$GAME_DATA/Scripts/test/ArgProbe.lua");
    const int32_t iRef = mapRefs[test.uClass];
    ASSERT_GT(iRef, 0);
    const LuaCallbackDescriptor* pCallback = LuaClassCallbacks::find(test.uClass, test.szCallback);
    ASSERT_NE(pCallback, nullptr);
    const uint32_t uSize = uint32_t(test.sRecord.size());
    // An empty record is passed as a null pointer with size 0.
    const void* pData = uSize ? test.sRecord.data() : nullptr;
    if (test.bInstant) {
      // The instant call is made within the logic thread context; the scope ends with this branch.
      ThreadContextScope scope(ThreadContext::Logic);
      ASSERT_TRUE(m_pManager->callInstantCallback(*pCallback, iRef, uSize, pData));
      // An instant call leaves the script's results on the stack, and they are dropped here
      // because only the arguments matter.
      lua_settop(L, 0);
    } else {
      // Queueing alone does not run the script; update delivers the record, so the arguments can
      // be read only after it.
      m_pManager->pushCallback(*pCallback, iRef, uSize, pData);
      m_pManager->update();
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, "args");
    ASSERT_TRUE(lua_istable(L, -1));
    // The script keeps the argument count in n, because the nil that projectile callbacks receive
    // would make the table's length unreliable.
    lua_getfield(L, -1, "n");
    const int iCount = int(lua_tointeger(L, -1));
    lua_pop(L, 1);
    std::string sPushed;
    for (int i = 1; i <= iCount; ++i) {
      lua_rawgeti(L, -1, i);
      sPushed += (i > 1 ? " " : "") + describe(L, -1);
      lua_pop(L, 1);
    }
    // Removes the stored arguments so that a later case on the same object cannot pass on old
    // ones. With the nil on top, the object's table is at -3 and args at -2.
    lua_pushnil(L);
    lua_setfield(L, -3, "args");
    lua_settop(L, 0);
    EXPECT_EQ(sPushed, test.sExpected);
  }
  // Checked once after the loop, so an error logged by any case shows up here with the whole log.
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(CallbackArgsTest, ProjectileShooterIsAUnitOnlyOnTheHost) {
  // The same record goes through a host and a client. Only the host gets a Unit; the client gets
  // nil in its place, so the arguments after it keep their positions.
  for (bool bHost : {true, false}) {
    SCOPED_TRACE(bHost);
    start(bHost);
    const int32_t iRef = create(LuaScriptClassId::Shape, 1, "HitProbe", kFile);
    LuaProjectileHitArgs args{};
    args.szProjectileName = "potato";
    args.uShooterKind = static_cast<uint8_t>(CallbackObjectKind::Unit);
    args.iShooterId = 5;
    args.iDamage = 20;
    m_pManager->pushCallback(callback(LuaScriptClassId::Shape, "client_onProjectile"), iRef, sizeof(args),
                             &args);
    m_pManager->update();
    EXPECT_EQ(field(iRef, "projectile"), bHost ? "Vec3,number,Vec3,string,Unit,number,nil,Vec3,Uuid"
                                               : "Vec3,number,Vec3,string,nil,number,nil,Vec3,Uuid");
    // The manager is destroyed and the type pointers are emptied before the next round calls start
    // again.
    m_pManager.reset();
    m_vecTypePointers.clear();
  }
}

// An object of a kind the slot does not take becomes nil and the callback still runs with its four
// vectors, so a shape's script has to expect nil here.
TEST_F(CallbackArgsTest, ObjectSlotsAcceptOnlyTheirKinds) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Shape, 1, "HitProbe", kFile);
  const std::pair<CallbackObjectKind, const char*> cases[] = {
      {CallbackObjectKind::None, "nil"},
      {CallbackObjectKind::Terrain, "nil"},
      {CallbackObjectKind::Player, "nil"},
      {CallbackObjectKind::Shape, "Shape"},
      {CallbackObjectKind::Character, "Character"},
  };
  for (const auto& [eKind, szPushed] : cases) {
    LuaCollisionArgs args{};
    args.uOtherKind = static_cast<uint8_t>(eKind);
    args.iOtherId = 3;
    m_pManager->pushCallback(callback(LuaScriptClassId::Shape, "client_onCollision"), iRef, sizeof(args),
                             &args);
    m_pManager->update();
    EXPECT_EQ(field(iRef, "collision"), std::string(szPushed) + ",Vec3,Vec3,Vec3,Vec3");
  }
  // A record shorter than its layout is never read.
  LuaCollisionArgs args{};
  // The pointer leads to a full record, but the stated size of 8 is below the layout's, so the
  // call is refused and logged by name.
  m_pManager->pushCallback(callback(LuaScriptClassId::Shape, "client_onCollision"), iRef, 8, &args);
  m_pManager->update();
  EXPECT_TRUE(m_log.contains("Lua call buffer - failed to call callback 'client_onCollision'"));
}

TEST_F(CallbackArgsTest, ColourRecordsMustHaveTheirSize) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Unit, 1, "HitProbe", kFile);
  const Color colour{1.0f, 0.0f, 0.0f, 1.0f};
  // States 12 bytes for a colour that takes 16, as if its last component were missing.
  m_pManager->pushCallback(callback(LuaScriptClassId::Unit, "server_onCharacterChangedColor"), iRef, 12,
                           &colour);
  m_pManager->update();
  // The empty field shows that the script was not run with a partial colour.
  EXPECT_EQ(field(iRef, "colour"), "");
  EXPECT_EQ(m_log.assertCount("call.header.dataSize == sizeof( T )"), 1u);
  // A correct record afterwards still arrives, so the refused one has not blocked the object or
  // the queue.
  m_pManager->pushCallback(callback(LuaScriptClassId::Unit, "server_onCharacterChangedColor"), iRef,
                           sizeof(colour), &colour);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "colour"), "Color");
}

TEST_F(CallbackArgsTest, ResultDispatchersLeaveTheResultsForTheProducer) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Tool, 1, "HitProbe", kFile);
  // Covers both instant calls below, as the scope lasts until the end of the test.
  ThreadContextScope scope(ThreadContext::Logic);
  const uint8_t bOff = 0;
  ASSERT_TRUE(
      m_pManager->callInstantCallback(callback(LuaScriptClassId::Tool, "client_onToggle"), iRef, 1, &bOff));
  // Both the flag passed in and the default given here are false, so true can only come from the
  // script's own return value.
  EXPECT_TRUE(m_pManager->vm().SoftPop<bool>(false));
  // A class without the method: false, stack unchanged, producer keeps its default.
  EXPECT_FALSE(
      m_pManager->callInstantCallback(callback(LuaScriptClassId::Tool, "client_canEquip"), iRef, 0, nullptr));
  // The popped result and the call that found no method both leave the stack empty.
  EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace

} // namespace lua_callbacks_test
