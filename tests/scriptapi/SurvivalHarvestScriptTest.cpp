// The survival harvestables as they ship, struck by a player: each takes as many blows as its
// definition's health, the breaking blow puts the definition's amount of its harvest into the
// striker's inventory and destroys it, later blows do nothing, and the survival world grows it
// again at its place once the definition's respawn time has passed.
#include "support/ScriptManagerFixture.h"

#include "character/CharacterManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestManager.h"
#include "script/LuaCallbacks.h"
#include "script/LuaObjectSerializer.h"
#include "scriptapi/LuaHarvestableScriptType.h"
#include "scriptapi/ScriptApiValues.h"

#include <json/json.h>
#include <lua.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace survival_harvest_script_test {

namespace {

constexpr uint16_t kWorld = 4;
constexpr int32_t kWorldObject = 70;
constexpr const char* kSetFile = "$SURVIVAL_DATA/Harvestables/Database/HarvestableSets/hvs_survival.json";
constexpr const char* kFarmFile = "$SURVIVAL_DATA/Harvestables/Database/HarvestableSets/hvs_farmables.json";

uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kWorldObject ? kWorld : uDefault;
}

// The world's events are kept where the test can hand them on: bv.event.sent.
bool registerEventDouble(LuaVM& vm) {
  return luaL_dostring(vm.getState(), R"(
    bv.event.sent = {}
    bv.event.sendToWorld = function(world, name, params)
      bv.event.sent[#bv.event.sent + 1] = { name = name, params = params }
      return true
    end
  )") == 0;
}

class SurvivalHarvestTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    m_sData = std::string(szData ? szData : "data");
    DirectoryManager::addKey("$SURVIVAL_DATA", m_sData + "/Survival");
    tls_threadContext = ThreadContext::Synchronized;
    m_players.setGameMode(14);
    // The survival game keeps its items in a limited inventory.
    m_game.m_gameClass.bEnableLimitedInventory = 1;
    m_harvestables.loadSet(kSetFile, false);
    m_mapTypeOverrides[LuaScriptClassId::Harvestable] = LuaHarvestableScript::scriptType();
    m_mapTypeOverrides[LuaScriptClassId::World] =
        LuaScriptType{LuaScriptClassId::World, FakeObjects::setup, FakeObjects::getRef, worldOfObject,
                      LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    static const LuaRegistrationFn arrServices[] = {
        ScriptApi::registerUuidNamespace, ScriptApi::registerVec3Namespace, registerEventDouble, nullptr};
    m_pExtraRegistrations = arrServices;
    start(true);
    m_iWorldRef = create(LuaScriptClassId::World, kWorldObject, "SurvivalWorld",
                         "$SURVIVAL_DATA/Scripts/game/worlds/SurvivalWorld.lua");
    ASSERT_GT(m_iWorldRef, 0) << m_log.all();
    m_pPlayer = m_players.createPlayer(77);
    ASSERT_TRUE(m_pPlayer);
  }

  // The shipped definitions, as the set file writes them.
  Json::Value definitions(const char* szFile = "hvs_survival.json") const {
    std::ifstream in(m_sData + "/Survival/Harvestables/Database/HarvestableSets/" + szFile);
    Json::Value root;
    in >> root;
    return root["harvestableList"];
  }

  void strike(const Harvestable& harvestable) {
    LuaMeleeArgs args{};
    args.uAttackerKind = uint8_t(CallbackObjectKind::Player);
    args.iAttackerId = m_pPlayer->m_iId;
    args.position = harvestable.m_vPosition + Vec3(0.0f, 0.0f, 1.0f);
    args.normal = Vec3(1.0f, 0.0f, 0.0f);
    args.direction = Vec3(-1.0f, 0.0f, 0.0f);
    args.iDamage = 20;
    args.fPower = 2000.0f;
    const LuaCallbackDescriptor* pDescriptor =
        LuaClassCallbacks::find(LuaScriptClassId::Harvestable, "server_onMelee");
    ASSERT_NE(pDescriptor, nullptr);
    m_pManager->pushCallback(*pDescriptor, harvestable.m_iScriptRef, sizeof(args), &args);
    m_pManager->update();
    m_requests.processRequests(); // the removal the script asked for
  }

  int64_t held(const Uuid& item) {
    const Container* pInventory = m_containers.getContainer(m_pPlayer->m_iInventoryContainerId);
    return pInventory ? pInventory->count(item) : -1;
  }

  // The respawn requests the world was sent, handed on to it; their count.
  int handRespawnsToTheWorld() {
    lua_getglobal(L, "bv");
    lua_getfield(L, -1, "event");
    lua_getfield(L, -1, "sent");
    const int iCount = int(lua_objlen(L, -1));
    for (int i = 1; i <= iCount; ++i) {
      lua_rawgeti(L, -1, i);
      lua_getfield(L, -1, "params");
      BitStream stream;
      LuaObjectSerializer::Serialize(L, stream, -1);
      lua_pop(L, 2);
      m_pManager->pushGenericCallback("sv_respawnHarvestable", m_iWorldRef, stream.GetNumberOfBytesUsed(),
                                      stream.GetData(), true);
    }
    lua_newtable(L);
    lua_setfield(L, -3, "sent");
    lua_pop(L, 3);
    m_pManager->update();
    return iCount;
  }

  void tickWorld(int iTicks) {
    for (int i = 0; i < iTicks; ++i)
      m_pManager->runFixedUpdateCallbacks();
  }

  std::string m_sData;
  NetObjManager m_host;
  ScriptDataManager m_scriptData;
  UniqueIdProvider m_ids;
  GenericDataManager m_genericData;
  CharacterManager m_characters;
  ContainerManager2 m_containers;
  PlayerManager m_players;
  GameScript m_game;
  HarvestableManager m_harvestables;
  CreationManager m_creations;
  RequestManager m_requests;
  std::shared_ptr<Player> m_pPlayer;
  int32_t m_iWorldRef = -1;
};

TEST_F(SurvivalHarvestTest, EachHarvestableBreaksAfterItsHealthPaysItsHarvestAndGrowsAgain) {
  const Json::Value list = definitions();
  ASSERT_EQ(list.size(), 3u);
  float fX = 10.0f;
  for (const Json::Value& definition : list) {
    SCOPED_TRACE(definition["name"].asString());
    const Uuid type = Uuid::fromString(definition["uuid"].asString());
    const Json::Value& data = definition["script"]["data"];
    const int iHealth = data["health"].asInt();
    const Uuid harvest = Uuid::fromString(data["harvest"].asString());
    const int64_t iAmount = data["amount"].asInt64();
    const int iRespawnTicks = data["respawnTicks"].asInt();
    ASSERT_GT(iHealth, 1);

    const Vec3 place(fX, 20.0f, 0.0f);
    fX += 10.0f;
    std::shared_ptr<Harvestable> pHarvestable = m_harvestables.createHarvestable(
        kWorld, type, place, Quat(1, 0, 0, 0), Vec3(0.25f), Vec3(0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(pHarvestable);
    m_harvestables.addHarvestable(pHarvestable);
    m_pManager->update();
    ASSERT_GT(pHarvestable->m_iScriptRef, 0) << m_log.all();
    const int64_t iBefore = held(harvest);

    for (int i = 1; i < iHealth; ++i) {
      strike(*pHarvestable);
      EXPECT_EQ(held(harvest), iBefore) << "blow " << i << " pays nothing";
      EXPECT_FALSE(pHarvestable->wantsDestroyOrUnload()) << "blow " << i;
    }
    strike(*pHarvestable);
    EXPECT_EQ(held(harvest), iBefore + iAmount) << m_log.all();
    EXPECT_TRUE(pHarvestable->wantsDestroyOrUnload());
    strike(*pHarvestable);
    EXPECT_EQ(held(harvest), iBefore + iAmount) << "a broken one pays once";
    ASSERT_EQ(handRespawnsToTheWorld(), 1);

    // The world grows it again at its place on the tick its respawn time is up, not before.
    tickWorld(iRespawnTicks - 1);
    EXPECT_EQ(m_harvestables.getQueuedHarvestableCount(), 0u);
    tickWorld(1);
    ASSERT_EQ(m_harvestables.getQueuedHarvestableCount(), 1u) << m_log.all();
    // Ids are taken in turn: the new one has the next.
    const std::shared_ptr<Harvestable> pGrown =
        m_harvestables.findQueuedHarvestable(pHarvestable->getId() + 1);
    ASSERT_TRUE(pGrown);
    EXPECT_EQ(pGrown->m_uuid, type);
    EXPECT_EQ(pGrown->m_vPosition, place);
    EXPECT_EQ(pGrown->getWorldId(), kWorld);
    m_harvestables.tick(); // no world manager here: the queue is let go
    EXPECT_EQ(m_harvestables.getQueuedHarvestableCount(), 0u);
  }
}

// A berry bush: a blow picks its berries into the striker's inventory and stands a bare bush in its
// place at once; the bare bush pays nothing when struck and, once its grow time has passed (not a
// tick before), bears berries again at its place.
TEST_F(SurvivalHarvestTest, ABerryBushPickedCleanStandsBareAndBearsBerriesAgainAfterItsGrowTime) {
  m_harvestables.loadSet(kFarmFile, false);
  Json::Value bush, bare;
  for (const Json::Value& definition : definitions("hvs_farmables.json"))
    (definition["name"].asString() == "hvs_farmables_berrybush" ? bush : bare) = definition;
  ASSERT_TRUE(bush.isObject() && bare.isObject());
  const Uuid kBush = Uuid::fromString(bush["uuid"].asString());
  const Uuid kBare = Uuid::fromString(bare["uuid"].asString());
  const Uuid kBerry = Uuid::fromString(bush["script"]["data"]["harvest"].asString());
  const int iGrowTicks = bare["script"]["data"]["growTicks"].asInt();
  ASSERT_GT(iGrowTicks, 1);
  EXPECT_EQ(bush["script"]["data"]["regrow"].asString(), kBare.toString());
  EXPECT_EQ(bare["script"]["data"]["grown"].asString(), kBush.toString());
  const Vec3 place(14.0f, -6.0f, 0.0f);
  auto add = [&](const Uuid& type) {
    std::shared_ptr<Harvestable> p =
        m_harvestables.createHarvestable(kWorld, type, place, Quat(1, 0, 0, 0), Vec3(0.25f), Vec3(0, 0, 1));
    if (p) m_harvestables.addHarvestable(p);
    m_pManager->update();
    return p;
  };

  std::shared_ptr<Harvestable> pBush = add(kBush);
  ASSERT_TRUE(pBush && pBush->m_iScriptRef > 0) << m_log.all();
  strike(*pBush);
  EXPECT_EQ(held(kBerry), bush["script"]["data"]["amount"].asInt64()) << m_log.all();
  EXPECT_TRUE(pBush->wantsDestroyOrUnload());
  ASSERT_EQ(m_harvestables.getQueuedHarvestableCount(), 1u) << "a bare bush stands in its place at once";
  const std::shared_ptr<Harvestable> pStood = m_harvestables.findQueuedHarvestable(pBush->getId() + 1);
  ASSERT_TRUE(pStood);
  EXPECT_EQ(pStood->m_uuid, kBare);
  EXPECT_EQ(pStood->m_vPosition, place);
  EXPECT_EQ(handRespawnsToTheWorld(), 0) << "the world grows nothing for it";
  m_harvestables.tick(); // no world manager here: the queue is let go

  // The bare bush, as it stands in the world.
  std::shared_ptr<Harvestable> pBare = add(kBare);
  ASSERT_TRUE(pBare && pBare->m_iScriptRef > 0) << m_log.all();
  strike(*pBare);
  EXPECT_EQ(held(kBerry), 3) << "a bare bush pays nothing";
  EXPECT_FALSE(pBare->wantsDestroyOrUnload());
  tickWorld(iGrowTicks - 1);
  EXPECT_EQ(m_harvestables.getQueuedHarvestableCount(), 0u);
  EXPECT_FALSE(pBare->wantsDestroyOrUnload());
  tickWorld(1);
  ASSERT_EQ(m_harvestables.getQueuedHarvestableCount(), 1u) << m_log.all();
  const std::shared_ptr<Harvestable> pGrown = m_harvestables.findQueuedHarvestable(pBare->getId() + 1);
  ASSERT_TRUE(pGrown);
  EXPECT_EQ(pGrown->m_uuid, kBush);
  EXPECT_EQ(pGrown->m_vPosition, place);
  m_requests.processRequests();
  EXPECT_TRUE(pBare->wantsDestroyOrUnload()) << "the bare bush goes as the grown one comes";
  tickWorld(40);
  EXPECT_EQ(m_harvestables.getQueuedHarvestableCount(), 1u) << "it grows once";
  m_harvestables.tick();
  // (The fixture's players have no player script services and this world no physics: their
  // errors are not the harvestables'.)
  EXPECT_EQ(m_log.all().find("SurvivalHarvestable.lua"), std::string::npos) << m_log.all();
  EXPECT_EQ(m_log.all().find("failed to call callback"), std::string::npos) << m_log.all();
}

} // namespace

} // namespace survival_harvest_script_test
