// Script network data and client data delivery, and hot reload of live instances.
#include "support/ScriptManagerFixture.h"
#include "support/TempDir.h"

#include <lz4.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>

namespace lua_script_data_test {

namespace fs = std::filesystem;

namespace {

// Checks how script network data and client data reach Lua methods, and how live instances take
// over a changed script file. Payloads are built byte by byte, then either handed straight to the
// manager or queued, LZ4-compressed, in a fake data source that update() drains. The test class
// notes each call it gets in a "log" field, so one string shows both which calls arrived and in
// which order. The reload tests write a script, create instances, rewrite the file and ask the VM
// to reload changed files.
std::vector<uint8_t> networkPayload(lua_State* L, const std::string& sMethod, uint8_t uClassId,
                                    const char* szValue) {
  BitStream stream;
  stream.Write<uint8_t>(static_cast<uint8_t>(sMethod.size()));
  stream.AlignWriteToByteBoundary();
  stream.WriteBytes(sMethod.data(), static_cast<uint32_t>(sMethod.size()));
  stream.Write<uint8_t>(uClassId);
  if (szValue) {
    EXPECT_EQ(luaL_dostring(L, (std::string("return ") + szValue).c_str()), 0);
    LuaObjectSerializer::Serialize(L, stream, -1);
    lua_pop(L, 1);
  }
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Stands in for the network side with a single queue shared by all channels. The manager holds
// only a pointer to it, so each test that installs one on its stack sets the source back to
// nullptr before the object goes out of scope.
class FakeDataSource : public ILuaScriptDataSource {
public:
  struct Queued {
    Uuid uidChannel;
    bool bServerSide;
    LuaScriptDataRecord record;
  };
  void add(const Uuid& uidChannel, bool bServerSide, int32_t iObjectId, uint16_t uWorld, uint64_t uUser,
           const std::vector<uint8_t>& vecPayload) {
    Queued queued{uidChannel, bServerSide, {}};
    // The record key is the object id as four bytes in the machine's own order.
    queued.record.vecKey.resize(4);
    std::memcpy(queued.record.vecKey.data(), &iObjectId, 4);
    queued.record.uWorldId = uWorld;
    queued.record.uUserId = uUser;
    // The buffer first gets the worst-case compressed size, so LZ4 has room even for data that
    // does not shrink. The resize after the call cuts it down to the bytes really written.
    queued.record.vecCompressed.resize(
        static_cast<size_t>(LZ4_compressBound(static_cast<int>(vecPayload.size()))));
    const int iSize = LZ4_compress_default(reinterpret_cast<const char*>(vecPayload.data()),
                                           reinterpret_cast<char*>(queued.record.vecCompressed.data()),
                                           static_cast<int>(vecPayload.size()),
                                           static_cast<int>(queued.record.vecCompressed.size()));
    queued.record.vecCompressed.resize(static_cast<size_t>(iSize));
    m_queue.push_back(queued);
  }
  // Takes the oldest record that fits the channel, the side and, unless bAnyWorld is set, the
  // world. Searching from the front keeps arrival order within a channel. It returns at once after
  // the erase, which invalidates the iterator; when nothing fits, out is left untouched.
  bool pop(const Uuid& uidChannel, bool bServerSide, uint16_t uWorld, bool bAnyWorld,
           LuaScriptDataRecord& out) {
    for (auto itr = m_queue.begin(); itr != m_queue.end(); ++itr) {
      if (itr->uidChannel == uidChannel && itr->bServerSide == bServerSide &&
          (bAnyWorld || itr->record.uWorldId == uWorld)) {
        out = itr->record;
        m_queue.erase(itr);
        return true;
      }
    }
    return false;
  }
  bool popServerRecord(const Uuid& uidChannel, LuaScriptDataRecord& out) override {
    // Server records are taken whatever their world, so the 0 passed as world is ignored.
    return pop(uidChannel, true, 0, true, out);
  }
  bool popClientRecord(const Uuid& uidChannel, uint16_t uWorldId, LuaScriptDataRecord& out) override {
    // Each request is noted, even one that finds nothing, so a test can check the order in which
    // worlds are polled.
    m_vecAskedWorlds.push_back(uWorldId);
    return pop(uidChannel, false, uWorldId, false, out);
  }
  void forgetServerQueue(const Uuid&) override {}
  void forgetClientQueue(const Uuid&) override {}
  std::vector<uint16_t> getWorldIds() override { return {1, 4}; }
  // Only user 76561 has a player. On true exactly one value is left on the Lua stack, on false
  // nothing is pushed.
  bool pushPlayerOfUser(lua_State* L, uint64_t uUserId) override {
    if (uUserId != 76561) return false;
    lua_pushstring(L, "player76561");
    return true;
  }
  std::deque<Queued> m_queue;
  std::vector<uint16_t> m_vecAskedWorlds;
};

// Channel ids are pinned as literal text: the same class and channel number must give the same id
// on every run, and client data channels 1 and 2 of one class must differ.
TEST(LuaScriptDataChannelTest, ChannelsAreNameBasedOnTheClassUuids) {
  EXPECT_EQ(LuaManager::getNetworkDataChannel(0).toString(), "bafb83ce-5211-5f93-b8a2-d5775cbaf553");
  EXPECT_EQ(LuaManager::getNetworkDataChannel(1).toString(), "43ecc45d-4b7b-5e14-8aed-71f662462328");
  EXPECT_EQ(LuaManager::getClientDataChannel(0, 1).toString(), "677d4b46-89ea-5ef1-88e7-437a2dec7195");
  EXPECT_EQ(LuaManager::getClientDataChannel(0, 2).toString(), "fd9a4117-3453-565a-aabd-f88e7ffb3dc4");
}

TEST_F(ScriptManagerTest, NetworkDataCallsTheNamedMethodOnly) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  struct Case {
    const char* szName;
    std::vector<uint8_t> vecPayload;
    std::optional<uint64_t> uSender;
    bool bReached;
    const char* szLogged;
  };
  // bReached is the return value of receiveNetworkData, not proof that a method ran. A reserved
  // name or an unknown class gives false, but a missing method gives true and only logs. A sender
  // who has left does not stop the call either: the method runs with nil as the player.
  const Case cases[] = {
      {"reserved name", networkPayload(L, "server_onCreate", 4, "1"), 76561, false,
       "Lua sendToServer - attempt to call blacklisted method: 'server_onCreate'"},
      {"unknown class", networkPayload(L, "fromNetwork", 0, "1"), 76561, false,
       "has unknown script type: Generic Id: 1"},
      {"no data", networkPayload(L, "fromNetwork", 4, nullptr), 76561, true, nullptr},
      {"data and player", networkPayload(L, "fromNetwork", 4, "'hello'"), 76561, true, nullptr},
      {"player who left", networkPayload(L, "fromNetwork", 4, "7"), 99, true,
       "Could not find sending player for lua sendToServer from user: 99"},
      {"missing method", networkPayload(L, "nothing", 4, "7"), 76561, true,
       "Lua sendToServer - callback does not exist: 'nothing'"},
  };
  FakeDataSource source;
  m_pManager->setScriptDataSource(&source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_log.clear();
    EXPECT_EQ(m_pManager->receiveNetworkData(1, static_cast<uint32_t>(c.vecPayload.size()),
                                             c.vecPayload.data(), true, c.uSender),
              c.bReached);
    if (c.szLogged) {
      EXPECT_TRUE(m_log.contains(c.szLogged)) << m_log.all();
    }
  }
  // The instance lives through all rows, so its log adds up: only "no data", "data and player" and
  // "player who left" leave a net entry. The sender without a player shows up as net:7:nil.
  EXPECT_EQ(field(iRef, "log"),
            "server_onCreate,client_onCreate,net:nil:player76561,net:hello:player76561,net:7:nil");
  EXPECT_EQ(lua_gettop(L), 0);
  m_pManager->setScriptDataSource(nullptr);
}

TEST_F(ScriptManagerTest, MalformedNetworkDataIsDropped) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  std::vector<uint8_t> payload = networkPayload(L, "fromNetwork", 4, "{1, 2, {3, 'four'}}");
  // Tries every proper prefix, from one byte up to one byte short of the full payload, so the cut
  // falls inside the name, the class id and the nested table in turn.
  for (size_t uCut = 1; uCut < payload.size(); ++uCut) {
    m_pManager->receiveNetworkData(1, static_cast<uint32_t>(uCut), payload.data(), false, std::nullopt);
  }
  // A weak reference forged into the wire data never reaches the host VM's values.
  BitStream forged;
  // 11 is the length of "fromNetwork"; the name, the class byte and the value follow in the same
  // layout that networkPayload writes.
  forged.Write<uint8_t>(11);
  forged.AlignWriteToByteBoundary();
  forged.WriteBytes("fromNetwork", 11);
  forged.Write<uint8_t>(4);
  LuaObjectSerializer::writeHeader(forged);
  forged.Write<uint8_t>(101);
  forged.Write<int32_t>(iRef);
  forged.Write<uint8_t>(0);
  m_pManager->receiveNetworkData(1, forged.GetNumberOfBytesUsed(), forged.GetData(), false, std::nullopt);
  // Only cuts that keep the whole name and class but drop the whole value deliver nil.
  const std::string sLog = field(iRef, "log");
  EXPECT_EQ(sLog.find("net:table"), std::string::npos) << sLog;
  EXPECT_EQ(lua_gettop(L), 0);
  // A payload that fails halfway must not leave the callback state open, or later callbacks would
  // count as nested in it.
  EXPECT_FALSE(m_pManager->getCallbackState().isInProgress());
}

TEST_F(ScriptManagerTest, UpdateDrainsServerAndClientChannels) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  FakeDataSource source;
  m_pManager->setScriptDataSource(&source);
  // The record carries world 1, but the server side asks without a world and finds it. The client
  // records of object 1 use the no-world id and are found only when that id is polled.
  source.add(LuaManager::getNetworkDataChannel(4), true, 1, 1, 76561,
             networkPayload(L, "fromNetwork", 4, "'toServer'"));
  source.add(LuaManager::getNetworkDataChannel(4), false, 1, UWorldId_NoWorld, 0,
             networkPayload(L, "fromNetwork", 4, "'toClient'"));
  BitStream clientData;
  // Client data starts with the class id byte and has no method name. The channel number is not in
  // these bytes; it comes from the channel the record was queued on, which is why the log ends the
  // entry with 2.
  clientData.Write<uint8_t>(4);
  lua_pushstring(L, "state");
  LuaObjectSerializer::Serialize(L, clientData, -1);
  lua_pop(L, 1);
  std::vector<uint8_t> vecClient(clientData.GetData(),
                                 clientData.GetData() + clientData.GetNumberOfBytesUsed());
  source.add(LuaManager::getClientDataChannel(4, 2), false, 1, UWorldId_NoWorld, 0, vecClient);
  // Client data for an object without a script is dropped quietly.
  source.add(LuaManager::getClientDataChannel(4, 1), false, 77, 4, 0, vecClient);
  m_pManager->update();
  // The order is that of draining, not of queueing: the client network record was added before the
  // client data, yet the client data is delivered first.
  EXPECT_EQ(field(iRef, "log"),
            "server_onCreate,client_onCreate,net:toServer:player76561,clientData:state:2,net:toClient:nil");
  EXPECT_TRUE(source.m_queue.empty());
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  // No-world objects are asked for after the worlds present.
  ASSERT_GE(source.m_vecAskedWorlds.size(), 3u);
  EXPECT_EQ(source.m_vecAskedWorlds[0], 1);
  EXPECT_EQ(source.m_vecAskedWorlds[1], 4);
  EXPECT_EQ(source.m_vecAskedWorlds[2], UWorldId_NoWorld);
  m_pManager->setScriptDataSource(nullptr);
}

TEST_F(ScriptManagerTest, ClientDataDuringACallbackIsDropped) {
  // With false only the client side runs, so the log begins with client_onCreate and has no
  // server_onCreate.
  start(false);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  BitStream clientData;
  clientData.Write<uint8_t>(4);
  LuaObjectSerializer::writeHeader(clientData);
  LuaObjectSerializer::writeBool(clientData, true);
  LuaScriptInstance* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(iRef));
  // Opening a callback by hand puts the manager in the state it has while a script runs. Data
  // arriving now is dropped with a message, yet receiveClientData still returns true.
  ASSERT_TRUE(m_pManager->beginGenericCallback(pInstance, "busy", 1, 0));
  EXPECT_TRUE(m_pManager->receiveClientData(1, clientData.GetNumberOfBytesUsed(), clientData.GetData(), 1));
  EXPECT_TRUE(m_log.contains("client_onClientDataUpdate - callback during ongoing callback 'busy'"));
  m_pManager->endCallback();
  // The same bytes get through once the callback has ended. The log therefore holds one clientData
  // entry, not two, so the dropped data was not kept for later.
  EXPECT_TRUE(m_pManager->receiveClientData(1, clientData.GetNumberOfBytesUsed(), clientData.GetData(), 1));
  EXPECT_EQ(field(iRef, "log"), "client_onCreate,clientData:true:1");
}

// Adds a temporary script folder that the $SURVIVAL_DATA key points to, so kFile names a file the
// test can rewrite while instances of its class are alive. Development mode is switched on as
// well.
class HotReloadTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pReloadDirs = std::make_unique<TempDir>();
    fs::create_directories(m_pReloadDirs->path() / "Scripts");
    DirectoryManager::addKey("$SURVIVAL_DATA", m_pReloadDirs->str());
    g_bDevMode = true;
  }
  // Two writes in quick succession could get the same file time and look unchanged. A rewrite
  // therefore sets the time to two seconds after the previous one, which makes it newer without
  // waiting. The stream is a temporary, so the file is closed before its time is set.
  void writeScript(const std::string& sText) {
    const fs::path path = m_pReloadDirs->path() / "Scripts" / "Live.lua";
    const bool bExisted = fs::exists(path);
    const auto oldTime = bExisted ? fs::last_write_time(path) : fs::file_time_type();
    std::ofstream(path, std::ios::binary) << sText;
    if (bExisted) fs::last_write_time(path, oldTime + std::chrono::seconds(2));
  }
  std::unique_ptr<TempDir> m_pReloadDirs;
  static constexpr const char* kFile = "$SURVIVAL_DATA/Scripts/Live.lua";
};

TEST_F(HotReloadTest, InstancesKeepTheirStateAndTakeTheNewCode) {
  writeScript("Live = class()\n"
              "function Live.version(self) return 1 end\n"
              "function Live.server_onFixedUpdate(self) self.ticks = (self.ticks or 0) + 1 end\n"
              "function Live.client_onUpdate(self) error('broken update') end\n");
  start(true);
  const int32_t iA = create(LuaScriptClassId::Game, 1, "Live", kFile);
  const int32_t iB = create(LuaScriptClassId::Game, 2, "Live", kFile);
  ASSERT_GT(iA, 0);
  m_pManager->runFixedUpdateCallbacks();
  m_pManager->runUpdateCallbacks(0.1f);
  // The error thrown in client_onUpdate has disabled the instance; the fixed update ran before it
  // and left ticks at 1.
  EXPECT_TRUE(m_pManager->findInstance(iA)->bDisabled);

  // The new text changes version, drops server_onFixedUpdate, mends client_onUpdate and adds
  // client_onRefresh, so each effect of a reload can be seen on its own.
  writeScript("Live = class()\n"
              "function Live.version(self) return 2 end\n"
              "function Live.client_onUpdate(self) self.frames = (self.frames or 0) + 1 end\n"
              "function Live.client_onRefresh(self) self.refreshed = (self.refreshed or 0) + 1 end\n");
  m_pManager->getLuaVM()->reloadChangedFiles();

  for (int32_t iRef : {iA, iB}) {
    EXPECT_EQ(field(iRef, "ticks"), "1"); // state kept
    EXPECT_EQ(field(iRef, "refreshed"), "1");
    const LuaScriptInstance* pInstance = m_pManager->findInstance(iRef);
    // A reload gives a disabled instance another chance, and the cached callback flags are read
    // anew: the removed fixed update is no longer marked as present.
    EXPECT_FALSE(pInstance->bDisabled);
    EXPECT_FALSE(pInstance->bHasServerFixedUpdate);
  }
  {
    // The call is made in the logic thread context, which lasts to the end of this block. It
    // leaves the method's result on the stack, so the test has to pop it.
    ThreadContextScope scope(ThreadContext::Logic);
    EXPECT_TRUE(m_pManager->instantGenericCallback("version", iA, 0, nullptr, false));
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    lua_pop(L, 1);
  }
  m_pManager->runFixedUpdateCallbacks();
  m_pManager->runUpdateCallbacks(0.1f);
  // ticks stays at 1 because the new class has no fixed update, while frames reaches 1 because the
  // mended update runs again.
  EXPECT_EQ(field(iA, "ticks"), "1");
  EXPECT_EQ(field(iA, "frames"), "1");
  EXPECT_EQ(m_log.count("onRefreshVMCallback"), 0u) << m_log.all();
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HotReloadTest, WithoutOverloadMetaMethodsInstancesKeepTheirMethods) {
  writeScript("Live = class()\nfunction Live.version(self) return 1 end\n");
  start(true);
  const int32_t iA = create(LuaScriptClassId::Game, 1, "Live", kFile);
  // Setting a global to nil removes it. The reload then cannot move live instances to the new
  // class: it logs the failure, and version still answers 1 although the file now says 2.
  lua_pushnil(L);
  lua_setfield(L, LUA_GLOBALSINDEX, "overloadMetaMethods");
  writeScript("Live = class()\nfunction Live.version(self) return 2 end\n");
  m_pManager->getLuaVM()->reloadChangedFiles();
  EXPECT_TRUE(m_log.contains(
      "onRefreshVMCallback - failed to set overloadMetaMethods with class'Live' reload file: '" +
      std::string(kFile) + "'"));
  ThreadContextScope scope(ThreadContext::Logic);
  EXPECT_TRUE(m_pManager->instantGenericCallback("version", iA, 0, nullptr, false));
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  lua_pop(L, 1);
}

} // namespace

} // namespace lua_script_data_test
