// Script instances, their callbacks, the call buffer and instant calls.
#include "core/BugSplatUtil.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "platform/crash/CrashReporter.h"
#include "support/ScriptManagerFixture.h"
#include "support/TempDir.h"

#include "core/math/MathTypes.h"
#include "script/LuaCallbacks.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace lua_manager_test {

namespace {

// Runs script instances through a script manager started as host with start(true) or as a joined
// client with start(false). Calls reach a script in two ways: pushed records wait in a call buffer
// until update() runs them, while instant calls and executeCall act at once. Outcomes are read
// from fields of the script's own table, above all "log", where the callbacks append entries in
// the order they ran, and from m_log, which captures messages and asserts. A script reference is a
// Lua registry index, and -2 marks a reference that has been given up. Several tests end by
// checking that the Lua stack is empty again.
TEST_F(ScriptManagerTest, HostRunsServerThenClientCreateOnOneTable) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  ASSERT_GT(iRef, 0);
  EXPECT_EQ(field(iRef, "log"), "server_onCreate,client_onCreate");
  EXPECT_FALSE(m_pManager->getCallbackState().isInProgress());
}

TEST_F(ScriptManagerTest, JoinedMachineRunsOnlyClientCallbacks) {
  start(false);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  ASSERT_GT(iRef, 0);
  EXPECT_EQ(field(iRef, "log"), "client_onCreate");
  // The fixed update is run directly, without the call buffer. On a client it must leave
  // serverTicks unset and advance clientTicks only.
  m_pManager->runFixedUpdateCallbacks();
  EXPECT_EQ(field(iRef, "serverTicks"), "");
  EXPECT_EQ(field(iRef, "clientTicks"), "1");

  // A server callback sent to a client manager is refused; on the host it would run.
  m_pManager->pushCallback(*LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onReset"), iRef, 0,
                           nullptr);
  // The push of a server callback is accepted on a client; the refusal comes when update() takes
  // the record out. Generic methods differ, as their check already happens at the push.
  m_pManager->update();
  EXPECT_TRUE(m_log.contains("Lua call buffer - callback attempted to call a server callback in a client VM. "
                             "Callback name 'server_onReset'"));
  EXPECT_EQ(field(iRef, "log"), "client_onCreate");
  // And a generic method with the server flag is refused at the push.
  m_pManager->pushGenericCallback("ping", iRef, 0, nullptr, true);
  EXPECT_TRUE(m_log.contains(
      "pushGenericCallback - attempted to push generic method 'ping' as server callback on client"));
}

TEST_F(ScriptManagerTest, QueuedRecordsRunInPushOrderAtTheNextUpdate) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  // Server, generic and client records are mixed on purpose: they share one queue, so the log must
  // show push order and not a grouping by kind.
  m_pManager->pushCallback(*LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onReset"), iRef, 0,
                           nullptr);
  m_pManager->pushGenericCallback("ping", iRef, 0, nullptr, true);
  m_pManager->pushCallback(*LuaClassCallbacks::find(LuaScriptClassId::Game, "client_onLoadingScreenLifted"),
                           iRef, 0, nullptr);
  // Nothing has run yet, because pushing only stores the record.
  EXPECT_EQ(field(iRef, "log"), "server_onCreate,client_onCreate");
  m_pManager->update();
  // A generic call without argument bytes reaches the script with nil, hence "ping:nil".
  EXPECT_EQ(field(iRef, "log"), "server_onCreate,client_onCreate,server_onReset,ping:nil,lifted");

  // A record pushed by a running callback waits for the following update.
  BitStream stream;
  // Arguments travel as serialised bytes. Serialize reads the value at the given stack index and
  // leaves it there, so the pop is needed to keep the stack balanced.
  lua_pushstring(L, "again");
  LuaObjectSerializer::Serialize(L, stream, -1);
  lua_pop(L, 1);
  m_pManager->pushGenericCallback("ping", iRef, stream.GetNumberOfBytesUsed(), stream.GetData(), false);
  m_pManager->update();
  // Running "ping" with "again" queues another ping. Its "ping:second" entry must be absent here
  // and appear only after the next update().
  EXPECT_EQ(field(iRef, "log"), "server_onCreate,client_onCreate,server_onReset,ping:nil,lifted,ping:again");
  m_pManager->update();
  EXPECT_EQ(field(iRef, "log"),
            "server_onCreate,client_onCreate,server_onReset,ping:nil,lifted,ping:again,ping:second");
  EXPECT_EQ(lua_gettop(L), 0);
}

// Game code queues records from more than one thread (the frame's tasks and the main thread)
// while the logic runs what was queued before: every record pushed arrives once, whichever
// thread pushed it and whenever the logic swapped the buffers.
TEST_F(ScriptManagerTest, RecordsQueuedFromOtherThreadsWhileTheLogicRunsAllArrive) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  const LuaCallbackDescriptor& reset = *LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onReset");
  constexpr int kThreads = 4, kRecords = 3000;
  // Counts producers still pushing. Each one decrements it after its last push, which ends the
  // update loop below.
  std::atomic<int> iRunning{kThreads};
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < kThreads; ++t)
    vecThreads.emplace_back([&] {
      for (int i = 0; i < kRecords; ++i)
        m_pManager->pushCallback(reset, iRef, 0, nullptr);
      --iRunning;
    });
  {
    // Marks this thread as the logic context for as long as it runs the queued records.
    ThreadContextScope scope(ThreadContext::Logic);
    while (iRunning.load() > 0)
      m_pManager->update();
    // Join before the last update(): records pushed after the loop's final pass are still queued,
    // and once the producers have ended one more update() collects the rest.
    for (std::thread& thread : vecThreads)
      thread.join();
    m_pManager->update();
  }
  const std::string sLog = field(iRef, "log");
  size_t uResets = 0;
  // Each match moves the search on by one character. The name cannot overlap itself, so one log
  // entry counts once.
  for (size_t u = sLog.find("server_onReset"); u != std::string::npos; u = sLog.find("server_onReset", u + 1))
    ++uResets;
  // 4 threads times 3000 records gives 12000. A lost record lowers the count and a record run
  // twice raises it.
  EXPECT_EQ(uResets, size_t(kThreads) * kRecords);
  EXPECT_EQ(lua_gettop(L), 0);
}

// A crash during a script call reports that call: its description and its argument bytes.
TEST_F(ScriptManagerTest, LastScriptCallReachesTheCrashReport) {
  TempDir dir;
  // Declared after the TempDir, so it is destroyed first: reporting is released and the global
  // path cleared while the directory object still exists.
  struct Reporter {
    explicit Reporter(const std::string& sLog) {
      // The path must be set and the file created before init, since the report is later read back
      // from this same file.
      g_sLogFilePath = sLog;
      std::ofstream(g_sLogFilePath) << "";
      BugSplatUtil::init("bv_game_0_6", "Boltvale");
    }
    ~Reporter() {
      BugSplatUtil::release();
      g_sLogFilePath.clear();
    }
  } reporter((dir / "game.log").string());
  // Without active reporting the checks on the log below would say nothing about the script call.
  ASSERT_TRUE(BugSplatUtil::isActive());
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  BitStream stream;
  lua_pushstring(L, "crash here");
  // The stream is kept beyond the push because its bytes are compared with the report at the end.
  LuaObjectSerializer::Serialize(L, stream, -1);
  lua_pop(L, 1);
  m_pManager->pushGenericCallback("ping", iRef, stream.GetNumberOfBytesUsed(), stream.GetData(), false);
  {
    ThreadContextScope scope(ThreadContext::Logic);
    m_pManager->update();
  }
  EXPECT_EQ(field(iRef, "log"), "server_onCreate,client_onCreate,ping:crash here");
  // The report carries the whole serialised argument, header included, as base64, so the expected
  // text is built from the same bytes that were pushed.
  const std::string sArguments = Util::encodeBase64(
      std::string_view(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed()));
  // The handler is called directly, with no real crash. By now update() has returned, so the
  // details of the last call must outlive the call itself.
  BugSplatUtil::onCrash(CrashReporter::kExceptionCode, nullptr, nullptr);
  std::stringstream log;
  log << std::ifstream(g_sLogFilePath).rdbuf();
  const std::string sLog = log.str();
  // Later searches start from this position, so a "ping" logged earlier cannot satisfy them.
  const size_t uAt = sLog.find(" [Default] Latest lua deserialize: ");
  ASSERT_NE(uAt, std::string::npos) << sLog;
  EXPECT_NE(sLog.find("ping", uAt), std::string::npos) << sLog;
  // The line breaks on both sides make sure the base64 text stands complete on a line of its own.
  EXPECT_NE(sLog.find("\n" + sArguments + "\n", uAt), std::string::npos) << sLog;
}

TEST_F(ScriptManagerTest, GenericMethodsNamedLikeCallbacksAreRefused) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  for (const char* szName :
       {"server_onCreate", "client_onInteract", "server_onCellLoaded", "client_onClientDataUpdate"}) {
    // Cleared for each name, so that the count of one refusal belongs to this name alone.
    m_log.clear();
    m_pManager->pushGenericCallback(szName, iRef, 0, nullptr, false);
    EXPECT_EQ(m_log.count(std::string("pushGenericCallback - mehtod name '") + szName + "' is blacklisted"),
              1u)
        << szName;
    EXPECT_FALSE(m_pManager->instantGenericCallback(szName, iRef, 0, nullptr, false));
  }
  // The same name forged straight into a record is refused when it runs.
  LuaCallRecord call;
  // A record stores only the hash of the method name. Building one by hand skips the check in
  // pushGenericCallback and leaves the one in executeCall, which answers -1.
  call.header.uCallbackHash = luaNameHash("server_onCreate");
  call.header.iScriptRef = iRef;
  EXPECT_EQ(m_pManager->executeCall(call, false, 0), -1);
  EXPECT_TRUE(m_log.contains("Lua call buffer - generic method attempted to call blacklisted method name"));
  // Only the two entries from creation remain, so none of the refused calls reached the script.
  EXPECT_EQ(field(iRef, "log"), "server_onCreate,client_onCreate");
}

TEST_F(ScriptManagerTest, InstantCallsCheckTheThreadContext) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  {
    ThreadContextScope scope(ThreadContext::Physics);
    // The physics context raises the assert, yet the call still goes through and leaves its result
    // on the stack, which must be popped.
    EXPECT_TRUE(m_pManager->instantGenericCallback("ping", iRef, 0, nullptr, false));
    lua_pop(L, 1);
  }
  EXPECT_EQ(m_log.assertCount("!bInstant"), 1u);
  // These four contexts may make instant calls. The assert count after the loop is still the one
  // from the physics call.
  for (ThreadContext eContext : {ThreadContext::Synchronized, ThreadContext::PreRend, ThreadContext::Logic,
                                 ThreadContext::LogicSync}) {
    ThreadContextScope scope(eContext);
    EXPECT_TRUE(m_pManager->instantGenericCallback("ping", iRef, 0, nullptr, false));
    // The method's one result is left for the caller.
    EXPECT_STREQ(lua_tostring(L, -1), "pong");
    lua_pop(L, 1);
  }
  EXPECT_EQ(m_log.assertCount("!bInstant"), 1u);
}

TEST_F(ScriptManagerTest, CallsForGoneInstances) {
  start(true);
  int32_t iRef = create(LuaScriptClassId::Game, 1);
  // pushDestroy overwrites the variable it is given, so the old value is kept here for the later
  // calls.
  const int32_t iOldRef = iRef;
  const LuaCallbackDescriptor& reset = *LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onReset");
  // Destroy and a later call in the same update: the later call is reported.
  m_pManager->pushDestroy(iRef);
  // The reference is given up at the push, before update() has run the destroy itself.
  EXPECT_EQ(iRef, -2);
  m_pManager->pushCallback(reset, iOldRef, 0, nullptr);
  m_pManager->update();
  // Destroy and call ran in the same update(), in that order, so the second record found its
  // instance already gone.
  EXPECT_EQ(m_log.count("Lua call buffer - callback to unknown instance with script ref. "), 1u);
  EXPECT_EQ(m_pManager->findInstance(iOldRef), nullptr);
  // In the update after the destroy the same call fails silently.
  m_log.clear();
  m_pManager->pushCallback(reset, iOldRef, 0, nullptr);
  m_pManager->update();
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  // A reference never used is reported.
  m_pManager->pushCallback(reset, 5000, 0, nullptr);
  m_pManager->update();
  EXPECT_EQ(m_log.count("Lua call buffer - callback to unknown instance with script ref. "), 1u);

  // -2 already means "no reference", so destroying it is a silent no-op. Zero is logged as invalid
  // but is still turned into -2.
  int32_t iNone = -2;
  m_log.clear();
  m_pManager->pushDestroy(iNone);
  EXPECT_EQ(m_log.errorCount(), 0u);
  int32_t iZero = 0;
  m_pManager->pushDestroy(iZero);
  EXPECT_EQ(iZero, -2);
  EXPECT_TRUE(m_log.contains("pushDestroy - Invalid script ref: 0"));
  // A zero reference is refused at the push, which is why no update() is needed before the check.
  m_pManager->pushCallback(reset, 0, 0, nullptr);
  EXPECT_TRUE(m_log.contains("Lua pushCallback - Invalid script ref: 0 type: 'Game'"));
}

TEST_F(ScriptManagerTest, DestroyRunsDestroyCallbacksAndCleansTheTable) {
  start(true);
  int32_t iRef = create(LuaScriptClassId::Game, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  lua_getfield(L, -1, "log");
  // The destroy empties the instance table, so the log table is given a registry reference of its
  // own. luaL_ref pops what it stores: first the log table, then the instance table beneath it.
  const int iLog = luaL_ref(L, LUA_REGISTRYINDEX);
  const int iTable = luaL_ref(L, LUA_REGISTRYINDEX);
  ThreadContextScope scope(ThreadContext::Logic);
  m_pManager->instantDestroy(iRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iLog);
  // Two entries from creation plus two from destruction, the server's before the client's.
  EXPECT_EQ(lua_objlen(L, -1), 4u);
  lua_rawgeti(L, -1, 3);
  EXPECT_STREQ(lua_tostring(L, -1), "server_onDestroy");
  // The log table has moved from -1 to -2 because the previous entry is still on the stack. The
  // pop below removes both strings and the table.
  lua_rawgeti(L, -2, 4);
  EXPECT_STREQ(lua_tostring(L, -1), "client_onDestroy");
  lua_pop(L, 3);
  EXPECT_EQ(iRef, -2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iTable);
  // A nil key asks lua_next for the first pair. On an empty table it pops the key and returns 0,
  // leaving just the table to pop.
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, -2), 0); // cleanTable emptied it
  lua_pop(L, 1);
  EXPECT_TRUE(m_log.asserts().empty()) << (m_log.asserts().empty() ? "" : m_log.asserts()[0]);
}

TEST_F(ScriptManagerTest, UpdateErrorsDisableOnlyTheUpdatesOfThatInstance) {
  start(true);
  const int32_t iBad = create(LuaScriptClassId::Game, 1);
  const int32_t iGood = create(LuaScriptClassId::Game, 2);
  // Makes client_onUpdate of this one instance raise an error. Its twin without the flag shows
  // that others keep updating.
  setField(iBad, "failUpdate", true);
  m_pManager->runUpdateCallbacks(0.5f);
  m_pManager->runUpdateCallbacks(0.5f);
  m_pManager->runFixedUpdateCallbacks();
  // The frame was counted before the error, and the second run skipped the instance. Its fixed
  // updates are off as well, although none of them had failed.
  EXPECT_EQ(field(iBad, "frames"), "1");
  EXPECT_EQ(field(iBad, "clientTicks"), "");
  EXPECT_EQ(field(iGood, "frames"), "2");
  EXPECT_EQ(field(iGood, "frameTime"), "0.5");
  // The tick length is 0.025 held as a float. Widened to Lua's double and printed with 14
  // significant digits it becomes 0.025000000372529, while 0.5 is exact in both.
  EXPECT_EQ(field(iGood, "tickLength"), "0.025000000372529");
  EXPECT_TRUE(m_log.contains("update failed"));
  EXPECT_TRUE(m_log.contains("'client_onUpdate' (Lua entered on line number: "));
  // One line says the updates are off, naming the mod and the line that failed.
  EXPECT_EQ(m_log.count("the updates of this script are now off"), 1u) << m_log.all();
  // The expected text holds the failing line of Probe.lua, so moving lines in that script means
  // changing the 27 here.
  EXPECT_TRUE(m_log.contains("Mod content " + testUuid(0x0d).toString() +
                             " ($GAME_DATA/Scripts/test/Probe.lua:27): client_onUpdate of Game 1 failed"))
      << m_log.all();
  const int32_t iBadTick = create(LuaScriptClassId::Game, 3);
  // The same rule from the other side: a failing fixed update. Two runs must give one message,
  // since the second run no longer reaches the script.
  setField(iBadTick, "failFixed", true);
  m_pManager->runFixedUpdateCallbacks();
  m_pManager->runFixedUpdateCallbacks();
  EXPECT_EQ(m_log.count("client_onFixedUpdate of Game 3 failed; the updates of this script are now off"), 1u)
      << m_log.all();
  // Its other callbacks still run.
  m_pManager->pushGenericCallback("ping", iBad, 0, nullptr, false);
  m_pManager->update();
  EXPECT_EQ(field(iBad, "log"), "server_onCreate,client_onCreate,ping:nil");
}

TEST_F(ScriptManagerTest, FailedClassFunctionLeavesNoCallbackInProgress) {
  start(true);
  EXPECT_EQ(create(LuaScriptClassId::Game, 1, "Broken"), -1);
  EXPECT_TRUE(m_log.contains("createScriptInstance - failed to call class 'Broken'"));
  // A class function that raises an error must still end the callback state, or the manager would
  // go on reporting a callback in progress. The creation after it shows that work continues.
  EXPECT_FALSE(m_pManager->getCallbackState().isInProgress());
  EXPECT_GT(create(LuaScriptClassId::Game, 2), 0);
  // A class function that fails, one that is absent and a file that cannot be loaded all return
  // -1, but each logs its own message.
  EXPECT_EQ(create(LuaScriptClassId::Game, 3, "Missing"), -1);
  EXPECT_TRUE(m_log.contains("createScriptInstance - failed find class function 'Missing'"));
  EXPECT_EQ(create(LuaScriptClassId::Game, 4, "Probe", "$GAME_DATA/Scripts/test/Nothing.lua"), -1);
  EXPECT_TRUE(
      m_log.contains("createScriptInstance - failed to load file '$GAME_DATA/Scripts/test/Nothing.lua"));
  EXPECT_EQ(m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 5, UWorldId_NoWorld,
                                                "$GAME_DATA/Scripts/test/Probe.lua", "Broken"),
            -1);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptManagerTest, TypedDispatchersCheckTheirRecords) {
  start(true);
  const int32_t iWorld = create(LuaScriptClassId::World, 9, "WorldProbe", "$GAME_DATA/Scripts/test/Cell.lua");
  ASSERT_GT(iWorld, 0);
  const LuaCellArgs cell{3, -4};
  m_pManager->pushCallback(*LuaClassCallbacks::find(LuaScriptClassId::World, "server_onCellLoaded"), iWorld,
                           sizeof(cell), &cell);
  // Passes 4 bytes in place of sizeof(cell). The typed dispatcher compares the record's size with
  // its argument struct before calling, so clientCells stays unset.
  m_pManager->pushCallback(*LuaClassCallbacks::find(LuaScriptClassId::World, "client_onCellLoaded"), iWorld,
                           4, &cell);
  m_pManager->update();
  EXPECT_EQ(field(iWorld, "cells"), "3,-4;");
  EXPECT_EQ(field(iWorld, "clientCells"), "");
  EXPECT_EQ(m_log.assertCount("call.header.dataSize == sizeof( T )"), 1u);
  EXPECT_TRUE(m_log.contains("Lua call buffer - failed to call callback 'client_onCellLoaded'"));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptManagerTest, SerializedArgumentsArriveInStreamOrder) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  BitStream stream;
  // The header is written once and the values follow it directly. Each value becomes one argument,
  // in the order written.
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeString(stream, "player7", 7);
  LuaObjectSerializer::writeBool(stream, true);
  ThreadContextScope scope(ThreadContext::Logic);
  EXPECT_TRUE(m_pManager->callInstantCallback(
      *LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onPlayerJoined"), iRef,
      stream.GetNumberOfBytesUsed(), stream.GetData()));
  EXPECT_EQ(field(iRef, "log"), "server_onCreate,client_onCreate,joined:player7:true");
  // A damaged stream never reaches the script.
  const uint8_t garbage[3] = {'L', 'U', 'X'};
  EXPECT_FALSE(m_pManager->callInstantCallback(
      *LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onPlayerJoined"), iRef, sizeof(garbage),
      garbage));
  EXPECT_EQ(field(iRef, "log"), "server_onCreate,client_onCreate,joined:player7:true");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptManagerTest, CallBufferGrowsOnlyWhenFull) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  const LuaCallbackDescriptor& reset = *LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onReset");
  // Held by reference so that later pushes are seen through it. No update() runs before the last
  // size check, so all the records gather in this buffer.
  const LuaManager::CallBuffer& buffer = m_pManager->getWriteBuffer();
  ASSERT_EQ(buffer.m_bufferSize, 1024u * 1024u);
  // One record filling the buffer to capacity minus one byte.
  std::vector<uint8_t> payload(1024 * 1024 - 48 - 1, 0);
  // A record takes 48 bytes besides its payload: 1048527 + 48 = 1048575, one below the capacity of
  // 1048576.
  m_pManager->pushCallback(reset, iRef, static_cast<uint32_t>(payload.size()), payload.data());
  EXPECT_EQ(buffer.m_bufferSize, 1024u * 1024u);
  // Even an empty record needs its 48 bytes, which no longer fit, so the capacity doubles.
  m_pManager->pushCallback(reset, iRef, 0, nullptr);
  EXPECT_EQ(buffer.m_bufferSize, 2u * 1024u * 1024u);
  std::vector<uint8_t> big(3 * 1024 * 1024, 0);
  // About 1 MiB is in use and 3 MiB plus 48 bytes come on top: 4194399 bytes, just over 4 MiB. The
  // capacity therefore goes from 2 MiB to 8 MiB, and reaching 8 MiB raises the assert without
  // stopping the growth.
  m_pManager->pushCallback(reset, iRef, static_cast<uint32_t>(big.size()), big.data());
  EXPECT_EQ(buffer.m_bufferSize, 8u * 1024u * 1024u);
  EXPECT_EQ(m_log.assertCount("m_bufferSize < (((8) * 1024) * 1024)"), 1u);
  m_pManager->update();
  // Every record survived the growth and ran.
  EXPECT_EQ(field(iRef, "log"),
            "server_onCreate,client_onCreate,server_onReset,server_onReset,server_onReset");
}

// The buffer grows as soon as a record would reach its capacity: a record that ends one byte short
// of it fits, one that ends exactly on it does not.
TEST_F(ScriptManagerTest, CallBufferGrowsWhenARecordWouldReachItsCapacity) {
  // Payloads of 1048527 and 1048528 bytes end the record at 1048575 and 1048576. Only the second
  // reaches the capacity and doubles it.
  const std::pair<uint32_t, uint64_t> cases[] = {
      {1024 * 1024 - 48 - 1, 1024u * 1024u},
      {1024 * 1024 - 48, 2u * 1024u * 1024u},
  };
  for (const auto& [uPayload, uCapacity] : cases) {
    SCOPED_TRACE(uPayload);
    start(true);
    const int32_t iRef = create(LuaScriptClassId::Game, 1);
    const LuaCallbackDescriptor& reset = *LuaClassCallbacks::find(LuaScriptClassId::Game, "server_onReset");
    // The sums below hold only if creating the instance left nothing in the write buffer.
    ASSERT_EQ(m_pManager->getWriteBuffer().m_uUsed, 0u);
    std::vector<uint8_t> payload(uPayload, 0);
    m_pManager->pushCallback(reset, iRef, uPayload, payload.data());
    EXPECT_EQ(m_pManager->getWriteBuffer().m_uUsed, uPayload + 48u);
    EXPECT_EQ(m_pManager->getWriteBuffer().m_bufferSize, uCapacity);
    // Each case needs a manager with a buffer at its starting size, as one that has grown would
    // hide the second result.
    m_pManager.reset();
    m_vecTypePointers.clear();
  }
}

TEST_F(ScriptManagerTest, ProducersCanAskForResults) {
  start(true);
  ASSERT_EQ(luaL_dostring(L, "return 1"), 0);
  lua_pop(L, 1);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  ThreadContextScope scope(ThreadContext::Logic);
  EXPECT_TRUE(m_pManager->hasScriptFunction(iRef, "ping"));
  EXPECT_FALSE(m_pManager->hasScriptFunction(iRef, "nothing"));
  // An unknown reference answers false, just like a missing method, and the query leaves nothing
  // on the stack.
  EXPECT_FALSE(m_pManager->hasScriptFunction(9999, "ping"));
  EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace

} // namespace lua_manager_test
