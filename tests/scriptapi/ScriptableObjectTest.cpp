// Scriptable objects: save flag from the class, script creation and teardown, the set-up of their
// instance table and the lookups; and the tool object's owner and state.
#include "support/ScriptManagerFixture.h"

#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/ScriptableObject.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/Tool.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaScriptableObjectScript.h"

#include <json/value.h>

namespace scriptable_object_test {

namespace {

// Sets the role seen by the code under test for as long as the object lives: a non-null object
// manager pointer stands for the host, null for a client. The host value is the address of a
// single char, so it may be compared with null but must never be dereferenced.
class ScopedHost {
public:
  // The member initializer saves the old pointer before the body overwrites it.
  explicit ScopedHost(bool bHost) : m_pPrevious(g_rigworkNetObjManager) {
    g_rigworkNetObjManager = bHost ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;
  }
  // Putting back the saved pointer lets scopes nest: a host scope inside a client scope ends with
  // the client role again, provided they end in reverse order.
  ~ScopedHost() { g_rigworkNetObjManager = m_pPrevious; }

private:
  static inline char s_marker = 0;
  NetObjManager* m_pPrevious;
};

const Uuid kSaved = testUuid(0x51);
const Uuid kPlain = testUuid(0x52);
const Uuid kNoClass = testUuid(0x53);
const Uuid kBadSave = testUuid(0x54);

class ScriptableObjectTest : public ScriptManagerTest {
protected:
  // Each test calls this first, with the role it needs. The role and the type override are set
  // before the manager starts, and the definitions are loaded last, so make() finds them.
  void begin(bool bHost) {
    m_pHost = std::make_unique<ScopedHost>(bHost);
    m_mapTypeOverrides[LuaScriptClassId::ScriptableObject] = LuaScriptableObjectScript::scriptType();
    start(bHost);
    m_pObjects = std::make_unique<ScriptableObjectManager>();
    Json::Value set;
    // Captures set by reference, so each call appends one more entry to the same list.
    auto add = [&](const Uuid& uid, const char* szClass, Json::Value data) {
      Json::Value entry;
      entry["uuid"] = uid.toString();
      entry["filename"] = "$GAME_DATA/Scripts/test/Scriptable.lua";
      entry["classname"] = szClass;
      entry["data"] = data;
      set["scriptableObjectList"].append(entry);
    };
    // Goes to kSaved alone; the host test reads speed back as 3 through self.data.
    Json::Value data;
    data["speed"] = 3;
    add(kSaved, "SavedThing", data);
    add(kPlain, "PlainThing", Json::Value());
    add(kNoClass, "", Json::Value());
    add(kBadSave, "BadSaveThing", Json::Value());
    m_pObjects->loadDefinitionSet(set);
  }
  // The objects go first and the role last, so the object manager and the base fixture are both
  // torn down under the role the test chose.
  void TearDown() override {
    m_pObjects.reset();
    ScriptManagerTest::TearDown();
    m_pHost.reset();
  }

  // Creation only queues the script instance; the update makes it. The object is returned even
  // when its set-up fails, and then m_iScriptRef is -2. The world id is 7 throughout.
  std::shared_ptr<ScriptableObject> make(const Uuid& uid, const BitStream* pParams = nullptr) {
    auto pObject = m_pObjects->createScriptableObject(uid, 7, pParams);
    m_pManager->update();
    return pObject;
  }

  std::unique_ptr<ScopedHost> m_pHost;
  std::unique_ptr<ScriptableObjectManager> m_pObjects;
};

// The one combination that gets a storage field: a save class on the host. It also checks the
// parameters, the definition's data and the database form.
TEST_F(ScriptableObjectTest, SaveObjectGetsAllSelfFieldsOnTheHost) {
  begin(true);
  BitStream params;
  // The creation parameters are one serialized Lua value, here a text. The original is popped
  // before the stack height is noted, so that height is the clean baseline.
  lua_pushstring(L, "lamp");
  LuaObjectSerializer::Serialize(L, params, -1);
  lua_pop(L, 1);
  const int iTop = lua_gettop(L);

  auto pObject = make(kSaved, &params);
  const int32_t iId = static_cast<int32_t>(pObject->getId());
  EXPECT_EQ(lua_gettop(L), iTop);
  ASSERT_GT(pObject->m_iScriptRef, 0) << m_log.all();
  EXPECT_EQ(LuaScriptableObjectScript::getScriptRef(iId), pObject->m_iScriptRef);
  // The second argument is the value returned for an unknown id, so getting 7 and not 0xfffe shows
  // that the object was found.
  EXPECT_EQ(LuaScriptableObjectScript::getWorldId(iId, 0xfffe), 7);
  EXPECT_TRUE(pObject->isPersistent());
  EXPECT_EQ(field(pObject->m_iScriptRef, "created"), "true");
  EXPECT_EQ(field(pObject->m_iScriptRef, "params"), "lamp");

  lua_rawgeti(L, LUA_REGISTRYINDEX, pObject->m_iScriptRef);
  for (const char* szField : {"scriptableObject", "network", "storage"}) {
    lua_getfield(L, -1, szField);
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA) << szField;
    lua_pop(L, 1);
  }
  // From here the values stay on the stack, so the instance sinks by one with each read: it is at
  // -2 for network and at -3 for data.
  lua_getfield(L, -1, "scriptableObject");
  EXPECT_EQ(*static_cast<int32_t*>(lua_touserdata(L, -1)), iId);
  lua_getfield(L, -2, "network");
  // The userdata is read as four 32-bit integers, 16 bytes: the object id comes first, the script
  // reference second, and the last is 9.
  const int32_t* pNetwork = static_cast<int32_t*>(lua_touserdata(L, -1));
  EXPECT_EQ(lua_objlen(L, -1), 16u);
  EXPECT_EQ(pNetwork[0], iId);
  EXPECT_EQ(pNetwork[1], pObject->m_iScriptRef);
  EXPECT_EQ(pNetwork[3], 9);
  lua_getfield(L, -3, "data");
  lua_getfield(L, -1, "speed");
  EXPECT_EQ(lua_tointeger(L, -1), 3);
  // Drops the instance and the four values left above it in one step.
  lua_settop(L, iTop);

  BitStream database;
  pObject->writeToDatabase(database);
  // 144 bits are the 128 of the definition uuid plus 16 for the world id.
  EXPECT_EQ(database.GetNumberOfBitsUsed(), 144u);
  // Starts with a nil uuid and world 0, so the values checked afterwards can only have come from
  // the stream.
  ScriptableObject copy(99, UidNil, 0);
  EXPECT_TRUE(copy.readFromDatabase(database));
  EXPECT_EQ(copy.getDefinitionUuid(), kSaved);
  EXPECT_EQ(copy.getWorldId(), 7);
}

// Storage needs both the host and a save class; each case here takes one of the two away.
TEST_F(ScriptableObjectTest, ClientAndPlainObjectsGetNoStorage) {
  struct Case {
    bool bHost;
    Uuid uid;
  };
  // The role is fixed when the manager starts, so each case takes the fixture down and sets it up
  // again by hand. The last SetUp leaves a fresh fixture for the TearDown that the test framework
  // runs itself.
  for (const Case& c : {Case{false, kSaved}, Case{true, kPlain}}) {
    SCOPED_TRACE(c.bHost ? "plain object on the host" : "save object on a client");
    begin(c.bHost);
    auto pObject = make(c.uid);
    ASSERT_GT(pObject->m_iScriptRef, 0) << m_log.all();
    EXPECT_EQ(field(pObject->m_iScriptRef, "network").empty(), false);
    // field() gives an empty text for a field that is not there, which is how the missing storage
    // and parameters show.
    EXPECT_EQ(field(pObject->m_iScriptRef, "storage"), "");
    EXPECT_EQ(field(pObject->m_iScriptRef, "params"), "");
    TearDown();
    SetUp();
  }
}

// Three faulty definitions: an empty class name and an unknown uuid leave the object without an
// instance, while a save flag of the wrong type costs only the persistence.
TEST_F(ScriptableObjectTest, BadDefinitionsCreateNoInstance) {
  begin(true);
  auto pNoClass = make(kNoClass);
  EXPECT_TRUE(m_log.contains("Failed to setup script for scriptable object: "
                             "'$GAME_DATA/Scripts/test/Scriptable.lua' with class: ''"))
      << m_log.all();
  // -2 is Lua's LUA_NOREF, the mark of an object without an instance.
  EXPECT_EQ(pNoClass->m_iScriptRef, -2);
  // Nothing may be left queued for an instance that was never made.
  EXPECT_EQ(m_pManager->getWriteBuffer().m_uUsed, 0u);

  auto pUnknown = make(testUuid(0x99));
  EXPECT_TRUE(
      m_log.contains("Failed to setup script for scriptable object: '{" + testUuid(0x99).toString() + "}'"));
  EXPECT_EQ(pUnknown->m_iScriptRef, -2);

  // The number given as isSaveObject is reported and counts as not set; the instance is made all
  // the same.
  auto pBad = make(kBadSave);
  EXPECT_TRUE(
      m_log.contains("On loading: bad value for 'BadSaveThing.isSaveObject' (boolean expected, got number)"));
  EXPECT_FALSE(pBad->isPersistent());
  EXPECT_GT(pBad->m_iScriptRef, 0);
}

// The same object is made twice and removed in both ways. Only the stored data differs afterwards;
// the references and lookups are cleared either way.
TEST_F(ScriptableObjectTest, DestroyRemovesStorageButUnloadKeepsIt) {
  begin(true);
  ScriptDataManager storage;
  for (bool bUnload : {false, true}) {
    SCOPED_TRACE(bUnload ? "unload" : "destroy");
    auto pObject = make(kSaved);
    const int32_t iId = static_cast<int32_t>(pObject->getId());
    // The key joins the storage channel with the object's id, so data written here belongs to this
    // one object.
    const BlobDataKey key(LuaManager::getStorageChannel(9), iId);
    const char value[] = "kept";
    ASSERT_EQ(storage.setRawData(key, 7, 0, value, sizeof(value)), BlobDataManager::Result::Success);
    pObject->m_iPublicDataRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // With false the object is destroyed and its stored value goes too, so the read gives Empty;
    // with true it is only unloaded and the value stays.
    m_pObjects->removeScriptableObject(iId, bUnload);
    const uint8_t* pOut = nullptr;
    uint32_t uSize = 0;
    EXPECT_EQ(storage.getData(key, pOut, uSize),
              bUnload ? BlobDataManager::Result::Success : BlobDataManager::Result::Empty);
    EXPECT_EQ(pObject->m_iScriptRef, -2);
    EXPECT_EQ(pObject->m_iPublicDataRef, -2);
    // After removal the lookups fall back: -1 for the script reference, and the caller's own
    // default, 0x1234, for the world.
    EXPECT_EQ(LuaScriptableObjectScript::getScriptRef(iId), -1);
    EXPECT_EQ(LuaScriptableObjectScript::getWorldId(iId, 0x1234), 0x1234);
  }
}

// Zero is not taken for a missing instance: the destroy request is tried and reported as invalid,
// and the reference still ends at -2.
TEST_F(ScriptableObjectTest, DestroyWithReferenceZeroReportsIt) {
  begin(true);
  ScriptableObject object(5, kSaved, 0);
  object.m_iScriptRef = 0;
  object.destroyScript();
  EXPECT_TRUE(m_log.contains("pushDestroy - Invalid script ref: 0"));
  EXPECT_EQ(object.m_iScriptRef, -2);
}

// A scriptable object has no network state: the 32 bits waiting in the stream stay unread, yet the
// revision goes from 0 to 1.
TEST_F(ScriptableObjectTest, NetworkStateIsEmptyAndBumpsTheRevision) {
  begin(false);
  ScriptableObject object(5, kSaved, 0);
  BitStream stream;
  stream.Write<uint32_t>(77);
  object.readState(stream, false);
  EXPECT_EQ(stream.GetReadOffset(), 0u);
  EXPECT_EQ(object.getRevision(), 1);
  BitStream out;
  object.writeState(out, false);
  EXPECT_EQ(out.GetNumberOfBitsUsed(), 0u);
}

// The rows run in order and share bv.o: the first makes the object, those between use it, and the
// last destroys it. They cannot be reordered or run alone.
TEST_F(ScriptableObjectTest, HostScriptsMakeFindShareAndDestroyObjects) {
  begin(true);
  const int32_t iRef = createChunkRunner(LuaScriptClassId::Game, 60);
  ASSERT_GT(iRef, 0) << m_log.all();
  for (const auto& [szName, uuid] : {std::pair{"plain", kPlain}, {"unknown", testUuid(0x5f)}}) {
    ScriptApi::pushUuid(L, uuid);
    lua_setglobal(L, szName);
  }
  // bServer picks the side the chunk runs on. The public data of the two sides are separate: after
  // the server stores 5 and the client 6, the server still reads 5.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"bv.o = bv.scriptableObject.createScriptableObject(plain, { n = 1 }) return type(bv.o)", true,
       "ScriptableObject"},
      {"return tostring(bv.o.id == bv.o:getId()) .. tostring(bv.o:getWorld()) .. tostring(bv.exists(bv.o))",
       false, "trueniltrue"},
      {"bv.o:setPublicData({ n = 5 }) return bv.o:getPublicData().n", true, "5"},
      {"bv.o:setClientPublicData({ n = 6 }) return bv.o:getClientPublicData().n", false, "6"},
      {"return bv.o:getPublicData().n", true, "5"},
      {"return bv.o:getPublicData()", false, "error: Sandbox violation: calling server function from client"},
      {"return bv.o:setPublicData(5)", true, "error: table expected, got number"},
      {"return bv.scriptableObject.createScriptableObject(unknown)", true,
       "error: createScriptableObject failed due to invalid uuid"},
      {"return bv.scriptableObject.createScriptableObject(plain)", false,
       "error: Sandbox violation: calling server function from client"},
      {"return bv.scriptableObject.createScriptableObject()", true,
       "error: Expected at least 1 arguments (got 0)"},
      {"bv.o.id = 4", true, "error: Cannot modify member 'id' in userdata"},
      {"bv.o:destroy() bv.o:destroy() return 'queued'", true, "queued"},
  };
  for (const auto& row : rows) {
    const std::string sResult = runChunk(iRef, row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    // Error rows drop the seven characters of the prefix and look for the rest anywhere in the
    // result, since Lua puts the chunk position in front; other rows must match exactly.
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  EXPECT_EQ(m_pObjects->getObjectsToDestroy().size(), 1u) << "asked twice, queued once";
  // The queued destruction happens here, after which the handle kept in bv.o names nothing and any
  // method call on it raises.
  m_pObjects->update();
  EXPECT_NE(runChunk(iRef, "return bv.o:getWorld()", true).find("ScriptableObject does not exist"),
            std::string::npos);
}

// Setup is called directly, first with an id no object has, then with no manager at all. Both
// return false with one assertion each, register nothing and leave the stack as it was.
TEST_F(ScriptableObjectTest, SetupFailsWithoutManagerOrObject) {
  begin(true);
  const int iTop = lua_gettop(L);
  // An empty table stands in for the instance that setup would fill.
  lua_newtable(L);
  const int32_t iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  EXPECT_FALSE(LuaScriptableObjectScript::setup(*m_pManager, 424242, iRef, 1));
  EXPECT_EQ(m_log.assertCount("pScriptableObject"), 1u);
  m_pObjects.reset();
  EXPECT_FALSE(LuaScriptableObjectScript::setup(*m_pManager, 1, iRef, 1));
  EXPECT_EQ(m_log.assertCount("pScriptableObjectManager"), 1u);
  EXPECT_EQ(LuaScriptableObjectScript::getScriptRef(1), -1);
  EXPECT_EQ(lua_gettop(L), iTop);
}

// ---- tool object ----

class FakeToolData : public IToolNetworkData {
public:
  // Writes 16 bits, which is the whole difference between the 48-bit network state and the 32-bit
  // database state checked below.
  void write(BitStream& stream) const override { stream.Write<uint16_t>(m_uValue); }
  void read(BitStream& stream) override { stream.Read<uint16_t>(m_uValue); }
  uint16_t m_uValue = 0;
};

// The revision counts real changes only: setting the owner to the -1 it already has keeps it at 0,
// and setting 4 makes it 1.
TEST(ToolTest, OwnerChangesOnlyOnTheHostAndOnlyWhenDifferent) {
  // Assertions are counted in the log here, so the client's forbidden call can be made and
  // checked.
  LogCapture log{LogCapture::Asserts::Apart};
  Tool tool(3, testUuid(0x70));
  EXPECT_EQ(tool.getPlayerId(), -1);
  {
    ScopedHost host(true);
    tool.setPlayerId(-1);
    EXPECT_EQ(tool.getRevision(), 0);
    tool.setPlayerId(4);
    EXPECT_EQ(tool.getPlayerId(), 4);
    EXPECT_EQ(tool.getRevision(), 1);
  }
  // Declared after the host scope has closed, so the call that follows runs as a client: it
  // asserts and the owner stays 4.
  ScopedHost client(false);
  tool.setPlayerId(9);
  EXPECT_EQ(log.assertCount("SharedCore::isServer()"), 1u);
  EXPECT_EQ(tool.getPlayerId(), 4);
}

TEST(ToolTest, StateCarriesToolDataOnlyOnTheNetwork) {
  LogCapture log{LogCapture::Asserts::Apart};
  ScopedHost client(false);
  Tool tool(3, testUuid(0x70));
  auto pData = std::make_unique<FakeToolData>();
  pData->m_uValue = 0xBEEF;
  tool.setNetworkData(std::move(pData));
  {
    // Only the host may set an owner, so the role changes for this one call and then falls back to
    // client.
    ScopedHost host(true);
    tool.setPlayerId(12);
  }
  BitStream database, network;
  tool.writeState(database, true);
  tool.writeState(network, false);
  EXPECT_EQ(database.GetNumberOfBitsUsed(), 32u);
  EXPECT_EQ(network.GetNumberOfBitsUsed(), 48u);

  Tool copy(3, testUuid(0x70));
  // The copy needs its own data object before it reads, since the network stream holds 16 bits for
  // it to take.
  copy.setNetworkData(std::make_unique<FakeToolData>());
  copy.readState(network, false);
  EXPECT_EQ(copy.getPlayerId(), 12);
  EXPECT_EQ(static_cast<FakeToolData*>(copy.getNetworkData())->m_uValue, 0xBEEF);
  EXPECT_EQ(copy.getRevision(), 1);
  // The flag has to match the one the stream was written with; the database form has no tool data
  // to read. Each read raises the revision by one.
  copy.readState(database, true);
  EXPECT_EQ(copy.getRevision(), 2);

  BitStream stored;
  // The stored record is the 128 bits of the tool uuid alone. The id 8 in the log message is the
  // one given to the constructor, not one from the stream.
  tool.writeToDatabase(stored);
  EXPECT_EQ(stored.GetNumberOfBitsUsed(), 128u);
  Tool loaded(8, UidNil);
  EXPECT_TRUE(loaded.readFromDatabase(stored));
  EXPECT_EQ(loaded.getToolUuid(), testUuid(0x70));
  EXPECT_TRUE(log.contains("Loaded Tool 8 of type {" + testUuid(0x70).toString() + "}"));
  EXPECT_TRUE(loaded.isPersistent());
  EXPECT_EQ(loaded.getType(), NetObjType::Tool);
}

} // namespace

} // namespace scriptable_object_test
