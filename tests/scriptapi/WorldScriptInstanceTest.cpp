// A world's own script: made when the world is added, told of its cells as they load and unload
// and of the parts made in it, and let go with the world.
#include "support/ScriptManagerFixture.h"

#include "creation/CreationHooks.h"
#include "network/NetObjManager.h"
#include "scriptapi/LuaWorldScriptType.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>

#include <optional>

namespace world_script_instance_test {

namespace {

class WorldScriptInstance : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_mapTypeOverrides[LuaScriptClassId::World] = LuaWorldScript::scriptType();
    start(true);
    m_worlds.setGameMode(15); // cells of their own, not static
  }
  std::shared_ptr<World> addRecorder(uint16_t uWorldId) {
    WorldInfo info;
    info.sScriptFile = "$GAME_DATA/Scripts/test/Cell.lua";
    info.sScriptClass = "CellRecorder";
    std::shared_ptr<World> pWorld = m_worlds.makeWorld(uWorldId, info);
    m_worlds.addWorld(pWorld, info);
    return pWorld;
  }

  std::optional<NetObjManager> m_host{std::in_place};
  WorldManager m_worlds;
};

TEST_F(WorldScriptInstance, TheWorldsScriptHearsItsCellsAndPartsAndGoesWithIt) {
  const std::shared_ptr<World> pWorld = addRecorder(2);
  const int32_t iRef = pWorld->m_iScriptRef;
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_EQ(field(iRef, "world"), "true") << "its self.world is set";

  const uint32_t uAll = pWorld->getWorldFeatureFlags();
  pWorld->applyCellFeatures(0, 0, uAll, 0, 0, 0, 0);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "heard"), "created 0,0;client loaded 0,0;");
  pWorld->applyCellFeatures(0, 0, 0, uAll, 0, 0, 0);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "heard"), "created 0,0;client loaded 0,0;unloaded 0,0;client unloaded 0,0;");

  const auto& fnWorldScript = getCreationControllerHooks().fnWorldScriptCallback;
  ASSERT_TRUE(fnWorldScript);
  fnWorldScript(2, "server_onInteractableCreated", 77);
  fnWorldScript(2, "server_onInteractableDestroyed", 77); // the class has none: nothing queued
  m_pManager->update();
  EXPECT_EQ(field(iRef, "heard"),
            "created 0,0;client loaded 0,0;unloaded 0,0;client unloaded 0,0;part Interactable;");

  m_worlds.removeAllWorlds();
  EXPECT_EQ(m_pManager->findInstance(iRef), nullptr);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace world_script_instance_test
