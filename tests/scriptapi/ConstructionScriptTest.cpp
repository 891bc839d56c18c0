// Blocks a host script places (queued for the next server tick, on a target or on their own), the
// placement test, the grid's constants, and the menu-creation mode's file, read and written only in
// that mode and on the host; wrong kinds, sides, counts and targets are refused and queue nothing.
#include "support/FileSizeLimit.h"
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"
#include "support/TempDir.h"

#include "core/GameMode.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "request/RequestManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace construction_script_test {

namespace {

// The two ids differ in their first digit alone. What sets the shapes apart is the Block flag,
// which the setup gives to kBlock and not to kPart.
const Uuid kBlock = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
const Uuid kPart = Uuid::fromString("b6c6ce30-dd47-4587-b475-085d55c6a3b4");

// Stands in for the lookup of an object's world. Object 40, the one the chunk runner is created
// for, is in world 6; other objects get the default they were asked with.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

// The fixture runs chunks in one world script on object 40, with two known shapes, a request queue
// to look into and a menu file in a temporary folder.
class ConstructionScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    // Both shapes are boxes of one cell with box collision, so when kPart is refused, the missing
    // Block flag is the difference that counts.
    for (const auto& [uuid, uFlags] :
         {std::pair{kBlock, uint32_t(ShapeFlag::Block | ShapeFlag::BoxCollision)},
          {kPart, uint32_t(ShapeFlag::BoxCollision)}}) {
      ShapeDefinition& def = m_shapes.m_shapeMap[uuid];
      def.m_uuid = uuid;
      def.m_uFlags = uFlags;
      def.m_size = Vec3i(1, 1, 1);
    }
    // The path is a global that the menu calls read, so it is pointed into the temporary folder
    // for the test, and the old value is kept for the teardown.
    m_sSavedMenuFile = g_sMenuBlueprintsFile;
    g_sMenuBlueprintsFile = (m_dir / "menublueprints.json").string();
    // The world class keeps its own callback table and takes setup and references from the fake
    // objects; the world lookup is the function above. This is set before start and before the
    // script is created.
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    for (const auto& [szName, uuid] : {std::pair{"block", kBlock}, {"part", kPart}}) {
      ScriptApi::pushUuid(L, uuid);
      lua_setglobal(L, szName);
    }
  }
  // Puts the global path back first. The temporary folder is a member and goes after this, so the
  // path does not point into a removed folder once the test is over.
  void TearDown() override {
    g_sMenuBlueprintsFile = m_sSavedMenuFile;
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // Runs a chunk on the server side unless told otherwise and checks that the Lua stack is as high
  // after it as before, also when the chunk raised an error.
  std::string call(const std::string& sChunk, bool bServer = true) {
    const int iTop = lua_gettop(L);
    std::string sResult = runChunk(m_iRef, sChunk, bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << sChunk;
    return sResult;
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  ShapeManager m_shapes;
  RequestManager m_requests;
  WorldManager m_worlds;
  TempDir m_dir;
  std::string m_sSavedMenuFile;
  int32_t m_iRef = -1;
};

TEST_F(ConstructionScriptTest, BlocksAreQueuedAtTheirCellAndRefusalsQueueNothing) {
  // The position tells cutting from other ways of making whole numbers: -1.9 becomes -1 where
  // rounding down would give -2, and 1.9 becomes 1 where rounding to the nearest would give 2.
  EXPECT_EQ(call("bv.construction.buildBlock(block, bv.vec3.new(1.9, -1.9, 0.5))"), "nil");
  const auto& queue = m_requests.getBuildBlockQueue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.back().uuid, kBlock);
  EXPECT_EQ(queue.back().cell, Vec3i(1, -1, 0)) << "each component cut toward zero";
  // The chunk names no world. The 6 is what worldOfObject answers for the calling script's object
  // 40.
  EXPECT_EQ(queue.back().worldId, 6);
  // Without a third argument the request carries -1 as its target and no lift flag.
  EXPECT_EQ(queue.back().targetId, -1);
  EXPECT_EQ(queue.back().bTargetIsLift, 0);

  // The rows of validateLocalPosition run on the client side and still reach its own argument
  // checks, while buildBlock is refused there before anything else. A nil in the third place still
  // counts as an argument, so the row with nil and 1 has four of them.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError;
  } rows[] = {
      {"bv.construction.buildBlock(part, bv.vec3.zero())", true, "is not of block type"},
      {"bv.construction.buildBlock(block, bv.vec3.zero(), bv.vec3.zero())", true, "Unsupported userdata"},
      {"bv.construction.buildBlock(block, bv.vec3.zero(), 5)", true, "Expected userdata, got number"},
      {"bv.construction.buildBlock(block, bv.vec3.zero())", false,
       "Sandbox violation: calling server function from client callback."},
      {"bv.construction.buildBlock(block)", true, "Expected at least 2 arguments (got 1)"},
      {"bv.construction.buildBlock(block, bv.vec3.zero(), nil, 1)", true,
       "Expected at most 3 arguments (got 4)"},
      {"bv.construction.validateLocalPosition(part, bv.vec3.zero(), bv.vec3.new(0, 0, 1))", false,
       "Only uuids of block type can be validated"},
      {"bv.construction.validateLocalPosition(block, bv.vec3.zero(), bv.vec3.new(0, 0, 1), bv.vec3.zero())",
       false, "Invalid userdata passed in, expected Shape, Joint or Lift"},
      {"bv.construction.validateLocalPosition(block, bv.vec3.zero(), bv.vec3.new(0, 0, 1), 'x')", false,
       "Expected userdata, got string"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  // The one entry is the block queued at the start of the test.
  EXPECT_EQ(queue.size(), 1u);
  // The refusal names the shape by its id in braces, so a script's author can tell which one was
  // not a block.
  EXPECT_NE(call("bv.construction.buildBlock(part, bv.vec3.zero())").find("{" + kPart.toString() + "}"),
            std::string::npos);

  // Nothing stands in the way of a block placed on nothing; the constants of the grid.
  EXPECT_EQ(call("return bv.construction.validateLocalPosition(block, bv.vec3.new(2, 2, 2), bv.vec3.zero())",
                 false),
            "true");
  // The values belong together: 4 subdivisions make a ratio of 1/4 = 0.25, and half of that is
  // 0.125. Comparing them as text also fixes how Lua prints them, with 4 as a whole number.
  EXPECT_EQ(
      call("local c = bv.construction.constants return c.subdivideRatio .. ' ' .. c.subdivideRatio_2 .. ' ' "
           ".. c.subdivisions .. ' ' .. c.shapeSpacing"),
      "0.25 0.125 4 0.004");
}

TEST_F(ConstructionScriptTest, TheMenuCreationFileIsTheModesAndTheHostsOnly) {
  EXPECT_NE(call("return bv.menuCreation.load()", false).find("Not available in this game mode"),
            std::string::npos)
      << "the mode is checked before the side";
  // The same client call as above now passes the mode check and stops at the side, which shows
  // both checks and their order.
  m_worlds.setGameMode(EGameMode::MenuCreation);
  EXPECT_NE(call("return bv.menuCreation.load()", false).find("Sandbox violation: calling server function"),
            std::string::npos);
  // Nothing has been written to the temporary folder yet. The script gets nil, not an error, and
  // the reason goes to the log.
  EXPECT_EQ(call("return bv.menuCreation.load()"), "nil") << "a missing file does not parse";
  EXPECT_NE(m_log.all().find("Failed to parse file '" + g_sMenuBlueprintsFile + "'"), std::string::npos);

  EXPECT_EQ(call("bv.menuCreation.save({ pages = { { name = 'cars', count = 2 } } })"), "nil");
  std::ifstream file(g_sMenuBlueprintsFile);
  std::stringstream text;
  text << file.rdbuf();
  // A line break and a tab in front of the key show that the file is written indented, and the
  // check below wants a line break at its end.
  EXPECT_NE(text.str().find("\n\t\"pages\""), std::string::npos) << text.str();
  EXPECT_EQ(text.str().back(), '\n');
  // A round trip through the file: the array is read back from index 1, and the count has to come
  // back as a number that prints as 2 for the joined text to be "cars2".
  EXPECT_EQ(call("local t = bv.menuCreation.load() return t.pages[1].name .. t.pages[1].count"), "cars2");

  // A byte order mark in front is passed over.
  {
    // Opened as binary so the three bytes of the mark are written as they are. The enclosing block
    // closes the stream, and so flushes it, before the script loads the file.
    std::ofstream out(g_sMenuBlueprintsFile, std::ios::binary | std::ios::trunc);
    out << "\xEF\xBB\xBF{\"a\": 1}";
  }
  EXPECT_EQ(call("return bv.menuCreation.load().a"), "1");
  EXPECT_NE(call("return bv.menuCreation.load(1)").find("Expected 0 arguments (got 1)"), std::string::npos);
  EXPECT_NE(call("bv.menuCreation.save()").find("Expected 1 arguments (got 0)"), std::string::npos);
}

// A save that cannot land whole says so and leaves the menu's blueprints as they were.
TEST_F(ConstructionScriptTest, AMenuCreationSaveThatFailsKeepsTheOldFileWhole) {
  m_worlds.setGameMode(EGameMode::MenuCreation);
  const std::string sOld = "{\"pages\": [{\"name\": \"kept\"}]}\n";
  // One way for a save to fail, with what the log should say about it.
  struct Row {
    const char* szName;
    bool bBlocked;  // a folder where the writer puts its own file
    bool bFullDisk; // or no room for the new text
    // Whether the log must also hold the line about a stream that would not open. It is expected
    // when the writer's own place is taken, and must be absent when the file opens and the writing
    // fails.
    bool bOpenLine;
  };
  for (const Row& row :
       {Row{"its own place taken", true, false, true}, Row{"a full disk", false, true, false}}) {
    SCOPED_TRACE(row.szName);
    { std::ofstream(g_sMenuBlueprintsFile, std::ios::binary | std::ios::trunc) << sOld; }
    // The path at which the writer puts the new text before it takes the old file's place. A
    // folder there cannot be opened as a file, so the save fails before it has touched the old
    // one.
    const std::filesystem::path blocked(FileUtil::replacingPath(g_sMenuBlueprintsFile));
    if (row.bBlocked) std::filesystem::create_directories(blocked);
    // Without this the second row could pass on the messages the first one logged.
    m_log.clear();
    {
      // The optional lets the limit exist in one row and not in the other, and the enclosing block
      // lifts it before the file is read back.
      std::optional<FileSizeLimit> limit;
      if (row.bFullDisk) limit.emplace(8);
      // The script gets nil, as it does from a save that worked, so the failure shows in the log
      // and not in the result.
      EXPECT_EQ(call("bv.menuCreation.save({ pages = { { name = 'a longer page name than before' } } })"),
                "nil");
    }
    // Clears the writer's place for the next row. Removing a path that does not exist is no error,
    // so this also suits the row that made no folder.
    std::filesystem::remove(blocked);
    std::ifstream file(g_sMenuBlueprintsFile, std::ios::binary);
    // The whole file is compared byte for byte, so a file cut short or partly overwritten would
    // fail as well as one that was replaced.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), sOld);
    EXPECT_NE(m_log.all().find("Failed to write file '" + g_sMenuBlueprintsFile + "'"), std::string::npos)
        << m_log.all();
    // Compares presence with expectation, so the row for the full disk also fails if the line
    // about opening turns up there.
    EXPECT_EQ(m_log.all().find("Failed to open stream to" + g_sMenuBlueprintsFile) != std::string::npos,
              row.bOpenLine)
        << m_log.all();
  }
}

} // namespace

} // namespace construction_script_test
