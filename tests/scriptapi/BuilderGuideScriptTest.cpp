// bv.builderGuide as a script uses it: a guide anchored to a shape compares the creation with its
// blueprint when made and on update, answers for itself until it is destroyed or its handle is
// collected, and refuses what is not its arguments.
#include "support/ScriptManagerFixture.h"

#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/BuilderGuide.h"
#include "gameplay/GameplayHooks.h"
#include "network/NetObjManager.h"
#include "request/BuilderGuideCreations.h"
#include "script/ScriptApiPush.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace builder_guide_script_test {

namespace {

class BuilderGuideScript : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_previous = getGameplayHooks();
    registerBuilderGuideCreations();
    start(true);
    // The guides' blueprints lie in the data root.
    DirectoryManager::addKey("$GAME_DATA", m_dir.str());
    std::ofstream(m_dir / "empty.blueprint") << R"({"version": 4, "bodies": []})";
    auto pBody = std::make_shared<StaticBody>(5u);
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, nullptr);
    auto pShape = std::make_shared<ChildShape>(41u, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, pBody);
    ScriptApi::pushIdUserdata(L, "Shape", 41);
    lua_setglobal(L, "shape");
  }
  void TearDown() override {
    setGameplayHooks(m_previous);
    ScriptManagerTest::TearDown();
  }
  // The code's error, empty when it ran.
  std::string run(const char* szCode) {
    std::string sError;
    if (luaL_dostring(L, szCode) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    return sError;
  }

  GameplayHooks m_previous;
  TempDir m_dir;
  std::optional<NetObjManager> m_host{std::in_place};
  CreationManager m_creations;
  BuilderGuideManager m_guides;
};

TEST_F(BuilderGuideScript, AGuideAnswersUntilItsHandleGoes) {
  EXPECT_EQ(run("g = bv.builderGuide.createBuilderGuide('$GAME_DATA/empty.blueprint', shape)\n"
                "assert(type(g) == 'BuilderGuide')\n"
                "assert(g:isComplete() == true, 'nothing to build: complete')\n"
                "assert(g:getCurrentStageIndex() == 0)\n"
                "g:update()\n"
                "id = g:getId()"),
            "");
  lua_getglobal(L, "id");
  const uint32_t uId = uint32_t(lua_tointeger(L, -1));
  lua_pop(L, 1);
  ASSERT_TRUE(m_guides.getBuilderGuide(uId));
  // Destroyed: the guide is gone and its handle raises.
  EXPECT_EQ(run("g:destroy()"), "");
  EXPECT_FALSE(m_guides.getBuilderGuide(uId));
  EXPECT_NE(run("return g:isComplete()").find("BuilderGuide does not exist"), std::string::npos);
  // Collected: the guide goes with its last handle.
  EXPECT_EQ(run("h = bv.builderGuide.createBuilderGuide('$GAME_DATA/empty.blueprint', shape, true)\n"
                "id = h:getId()"),
            "");
  lua_getglobal(L, "id");
  const uint32_t uSecond = uint32_t(lua_tointeger(L, -1));
  lua_pop(L, 1);
  ASSERT_TRUE(m_guides.getBuilderGuide(uSecond));
  EXPECT_NE(uSecond, uId);
  EXPECT_EQ(run("h = nil\ncollectgarbage()"), "");
  EXPECT_FALSE(m_guides.getBuilderGuide(uSecond));
}

TEST_F(BuilderGuideScript, AMissingBlueprintStillMakesAGuideAndBadArgumentsAreRefused) {
  EXPECT_EQ(run("g = bv.builderGuide.createBuilderGuide('$GAME_DATA/missing.blueprint', shape)\n"
                "assert(g ~= nil)"),
            "");
  EXPECT_TRUE(m_log.contains("missing.blueprint")) << m_log.all();
  EXPECT_NE(run("bv.builderGuide.createBuilderGuide('$GAME_DATA/empty.blueprint', shape, 1)").find("boolean"),
            std::string::npos);
  EXPECT_NE(run("bv.builderGuide.createBuilderGuide('/etc/passwd', shape)").find("not located in a valid"),
            std::string::npos);
  EXPECT_NE(run("bv.builderGuide.createBuilderGuide('$GAME_DATA/empty.blueprint')").find("Expected"),
            std::string::npos);
}

} // namespace

} // namespace builder_guide_script_test
