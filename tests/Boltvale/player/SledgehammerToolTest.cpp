// The sledgehammer as a client tool: the swings the buttons start and chain (each a tool event that
// plays once the host hands it back), the one attack each swing makes at its hit time (from the
// look ray, 2.4 m along it), the guard, the states both machines take on each event and as they
// run out, what a put-away hammer or another player's hammer does not do; and the local player
// swinging it from its last hotbar slot once the host has put it in the character's hands.
#include "Boltvale/player/SledgehammerTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/input/InputEvent.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolKindRegistration.h"
#include "gameplay/ToolManager.h"
#include "physics/PhysicsTypes.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>
#include <vector>

namespace sledgehammer_tool_test {

namespace {

constexpr float kFrame = 0.025f;
constexpr int32_t kIdle = 0, kPressed = 1, kHeld = 2, kReleasedNow = 3;
constexpr int32_t kMe = 3, kOther = 4, kNoCharacter = 5;

// A hammer whose tool events are kept until the test hands them back, as the host would.
class EchoedHammer : public SledgehammerTool {
public:
  void sendEvent(const std::string& sName) const override { m_vecSent.push_back(sName); }
  // The events sent since the last call, played as they come back from the host.
  std::vector<std::string> echo() {
    std::vector<std::string> vecSent;
    vecSent.swap(m_vecSent);
    for (const std::string& sName : vecSent)
      onAction(sName, true);
    return vecSent;
  }
  mutable std::vector<std::string> m_vecSent;
};

// The first-person takes' lengths, as the shipped hands animations give them.
void giveFpLengths(SledgehammerTool& hammer) {
  for (const auto& [szState, fLength] : {std::pair{"equip", 0.3f},
                                         {"unequip", 0.3f},
                                         {"sledgehammer_attack1", 0.5f},
                                         {"sledgehammer_exit1", 0.3f},
                                         {"sledgehammer_attack2", 0.5f},
                                         {"sledgehammer_exit2", 0.3f},
                                         {"guard_into", 0.2f},
                                         {"guard_exit", 0.2f},
                                         {"sprint_into", 0.2f},
                                         {"sprint_exit", 0.2f}})
    hammer.getFpMachine().m_mapStates[szState].fDuration = fLength;
}

class SledgehammerToolTest : public ::testing::Test {
protected:
  SledgehammerToolTest() {
    Json::Value attack;
    attack["uuid"] = SledgehammerTool::kAttack.toString();
    attack["hitSphere"]["radius"] = 0.1;
    m_melee.readAttack(attack);
    auto pCharacter = std::make_shared<Character>(40);
    pCharacter->m_uWorldId = 2;
    m_characters.addCharacter(pCharacter);
    std::shared_ptr<Player> pMe = m_players.addPlayer(kMe);
    pMe->m_iCharacterId = 40;
    pMe->m_iScriptRef = 1; // its script instance: without one the input is swallowed
    m_players.addPlayer(kOther)->m_iCharacterId = -1;
    m_players.addPlayer(kNoCharacter)->m_iCharacterId = -1;
  }
  std::shared_ptr<Tool> hammerOf(uint32_t uId, int32_t iPlayer) {
    auto pTool = std::make_shared<Tool>(uId, SledgehammerTool::kItem);
    ScopedRole asHost(ScopedRole::Host, 1);
    pTool->setPlayerId(iPlayer);
    return pTool;
  }
  // A hammer of the player, equipped, with its takes' lengths.
  void equip(EchoedHammer& hammer, const std::shared_ptr<Tool>& pTool) {
    hammer.initialize(pTool);
    hammer.onAction("equip", true);
    giveFpLengths(hammer);
  }
  // One frame as the tool manager and the local player run it, the sent events coming back at its
  // end; the attack states sent are collected.
  void frame(EchoedHammer& hammer, int32_t iSecondary, int32_t iPrimary) {
    hammer.tick(kFrame);
    hammer.update(kFrame);
    hammer.step(iSecondary, iPrimary, m_look);
    for (const std::string& sEvent : hammer.echo())
      if (sEvent.rfind("sledgehammer_attack", 0) == 0) m_vecSwings.push_back(sEvent);
  }
  void clearMelee() {
    m_melee.setTickInProgress(1000); // what waits is dropped: there is no world
    m_melee.update(0);
    m_melee.setTickInProgress(100);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  ScopedRole m_host{ScopedRole::Host, 1};
  PlayerManager m_players;
  CharacterManager m_characters;
  MeleeManager m_melee;
  MyPlayer m_me{kMe};
  RaycastResult m_look = [] {
    RaycastResult look;
    look.originWorld = btVector3(1, 2, 3);
    look.directionWorld = btVector3(0, 7.5f, 0);
    return look;
  }();
  std::vector<std::string> m_vecSwings;
};

} // namespace

// Swings last their take's 0.5 s (20 frames); a press after the first 0.25 s (10 frames) queues the
// next, which starts when the swing runs into its exit; each swing attacks once at 0.14 s.
TEST_F(SledgehammerToolTest, EachSwingMakesOneAttackAndLatePressesChainTheNext) {
  const std::string a1 = "sledgehammer_attack1", a2 = "sledgehammer_attack2";
  struct Case {
    const char* szName;
    int iFrames;
    std::vector<int> vecPresses;
    int iHeld; // frames the primary is held from frame 0
    int iDeactivateAt;
    size_t uAttacks;
    std::vector<std::string> vecSwings;
  };
  const Case arrCases[] = {
      {"one press", 60, {0}, 0, -1, 1, {a1}},
      {"held: swings alternate without a break", 80, {}, 80, -1, 4, {a1, a2, a1, a2}},
      {"a second press too early does not chain", 60, {0, 5}, 0, -1, 1, {a1}},
      {"a second press late enough chains", 60, {0, 15}, 0, -1, 2, {a1, a2}},
      {"pressed again after the swing ran out starts anew", 80, {0, 45}, 0, -1, 2, {a1, a1}},
      {"put away before the hit", 60, {0}, 0, 3, 0, {a1}},
      {"put away after the hit", 60, {0}, 0, 9, 1, {a1}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    clearMelee();
    m_vecSwings.clear();
    EchoedHammer hammer;
    const std::shared_ptr<Tool> pTool = hammerOf(70, kMe);
    equip(hammer, pTool);
    for (int i = 0; i < c.iFrames; ++i) {
      int32_t iPrimary = kIdle;
      if (i < c.iHeld) iPrimary = i == 0 ? kPressed : kHeld;
      if (i == c.iHeld && c.iHeld > 0) iPrimary = kReleasedNow;
      for (int iPress : c.vecPresses)
        if (i == iPress) iPrimary = kPressed;
      if (i == c.iDeactivateAt) hammer.deactivate();
      frame(hammer, kIdle, iPrimary);
    }
    EXPECT_EQ(m_melee.getQueuedCount(), c.uAttacks);
    EXPECT_EQ(m_vecSwings, c.vecSwings);
  }
  // The last attack queued: the player's, in its character's world, along the look ray.
  clearMelee();
  EchoedHammer hammer;
  const std::shared_ptr<Tool> pTool = hammerOf(70, kMe);
  equip(hammer, pTool);
  for (int i = 0; i < 10; ++i)
    frame(hammer, kIdle, i == 0 ? kPressed : kIdle);
  ASSERT_EQ(m_melee.getQueuedCount(), 1u);
  const MeleeAttackRecord& record = m_melee.getQueued().front();
  EXPECT_EQ(record.uAttackKey, MeleeManager::attackKey(SledgehammerTool::kAttack));
  EXPECT_EQ(record.uWorldId, 2);
  EXPECT_EQ(record.uAttackerKind, MeleeManager::kPlayerAttacker);
  EXPECT_EQ(record.iAttackerId, kMe);
  EXPECT_EQ(record.iDamage, 20);
  EXPECT_EQ(record.origin, Vec3(1, 2, 3));
  EXPECT_EQ(record.range, Vec3(0, 2.4f, 0));
  EXPECT_EQ(record.fPower, 5000.0f);
  EXPECT_FLOAT_EQ(hammer.getDispersionFraction(), 0.001f);
}

// No swing without its take's length (the animation not loaded yet), and none reaches an attack for
// a player without a character or along a look ray without a way.
TEST_F(SledgehammerToolTest, WhatMakesNoAttack) {
  struct Case {
    const char* szName;
    int32_t iOwner;
    bool bLengths;
    bool bRay;
    size_t uSwings;
  };
  const Case arrCases[] = {
      {"the take not loaded: no swing at all", kMe, false, true, 0},
      {"no character: the swing plays, strikes nothing", kNoCharacter, true, true, 1},
      {"no look ray: the swing plays, strikes nothing", kMe, true, false, 1},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    clearMelee();
    m_vecSwings.clear();
    // The local player of the case owns the hammer.
    MyPlayer* pBefore = g_rigworkMyPlayer;
    g_rigworkMyPlayer = nullptr;
    {
      MyPlayer owner(c.iOwner);
      EchoedHammer hammer;
      const std::shared_ptr<Tool> pTool = hammerOf(71, c.iOwner);
      hammer.initialize(pTool);
      hammer.onAction("equip", true);
      if (c.bLengths) giveFpLengths(hammer);
      if (!c.bRay) m_look.directionWorld = btVector3(0, 0, 0);
      for (int i = 0; i < 30; ++i)
        frame(hammer, kIdle, i == 0 ? kPressed : kIdle);
      m_look.directionWorld = btVector3(0, 7.5f, 0);
      EXPECT_EQ(m_vecSwings.size(), c.uSwings);
      EXPECT_EQ(m_melee.getQueuedCount(), 0u);
    }
    g_rigworkMyPlayer = pBefore;
  }
}

// Each event as the host hands it back picks its state in both machines (first person for the
// local player's hammer only) and says whether the hammer blocks sprinting; the states run out
// into the ones after them.
TEST_F(SledgehammerToolTest, EachEventPicksTheStatesAndTheyRunOutIntoTheNext) {
  struct Case {
    const char* szName;
    int32_t iOwner;
    std::vector<const char*> vecEvents;
    float fRunSeconds; // then the machines run this long
    const char* szTp;
    const char* szFp;
    bool bBlocksSprint;
    bool bEquipped;
  };
  const Case arrCases[] = {
      {"equip", kMe, {"equip"}, 0.0f, "equip", "equip", false, true},
      {"the pick-up runs into idle", kMe, {"equip"}, 0.5f, "idle", "idle", false, true},
      {"a swing",
       kMe,
       {"equip", "sledgehammer_attack1"},
       0.0f,
       "sledgehammer_attack1",
       "sledgehammer_attack1",
       true,
       true},
      {"a swing runs into its exit",
       kMe,
       {"equip", "sledgehammer_attack2"},
       0.55f,
       "sledgehammer_exit2",
       "sledgehammer_exit2",
       false,
       true},
      {"and the exit into idle", kMe, {"equip", "sledgehammer_attack1"}, 1.0f, "idle", "idle", false, true},
      {"the guard", kMe, {"equip", "guard_into"}, 0.0f, "guard_into", "guard_into", true, true},
      {"the guard holds", kMe, {"equip", "guard_into"}, 1.0f, "guard_idle", "guard_idle", true, true},
      {"the guard lowered",
       kMe,
       {"equip", "guard_into", "guard_exit"},
       0.0f,
       "guard_exit",
       "guard_exit",
       true,
       true},
      {"the guard lowered runs into idle",
       kMe,
       {"equip", "guard_into", "guard_exit"},
       0.5f,
       "idle",
       "idle",
       false,
       true},
      {"the sprint pose is first person alone",
       kMe,
       {"equip", "sprint_into"},
       0.0f,
       "equip",
       "sprint_into",
       false,
       true},
      {"put away", kMe, {"equip", "unequip"}, 0.0f, "unequip", "unequip", false, false},
      {"an unknown name changes nothing",
       kMe,
       {"equip", "no_such_state"},
       0.0f,
       "equip",
       "equip",
       false,
       true},
      {"another player's hammer: third person only",
       kOther,
       {"equip", "sledgehammer_attack1"},
       0.0f,
       "sledgehammer_attack1",
       "",
       false,
       true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    EchoedHammer hammer;
    const std::shared_ptr<Tool> pTool = hammerOf(72, c.iOwner);
    hammer.initialize(pTool);
    for (const char* szEvent : c.vecEvents) {
      hammer.onAction(szEvent, true);
      if (std::string(szEvent) == "equip") {
        giveFpLengths(hammer);
        // The third-person takes' lengths, as the character's animations give them.
        for (const char* szState : {"equip", "sledgehammer_attack1", "sledgehammer_attack2", "guard_into"})
          hammer.getTpMachine().m_mapStates[szState].fDuration = 0.3f;
        hammer.getTpMachine().m_mapStates["sledgehammer_attack1"].fDuration = 0.5f;
        hammer.getTpMachine().m_mapStates["sledgehammer_attack2"].fDuration = 0.5f;
        hammer.getTpMachine().m_mapStates["sledgehammer_exit1"].fDuration = 0.3f;
        hammer.getTpMachine().m_mapStates["sledgehammer_exit2"].fDuration = 0.3f;
        hammer.getTpMachine().m_mapStates["guard_exit"].fDuration = 0.2f;
      }
    }
    for (int i = 0; i < int(c.fRunSeconds / kFrame + 0.5f); ++i)
      hammer.update(kFrame);
    EXPECT_EQ(hammer.getTpMachine().m_sCurrent, c.szTp);
    EXPECT_EQ(hammer.getFpMachine().m_sCurrent, c.szFp);
    EXPECT_EQ(hammer.blocksSprint(), c.bBlocksSprint);
    EXPECT_EQ(hammer.isEquipped(), c.bEquipped);
    EXPECT_TRUE(hammer.m_vecSent.empty()) << "events alone send nothing";
  }
  EXPECT_TRUE(m_log.asserts().empty());
}

// The states of both machines as the hammer's tables give them: their takes, the states after
// them, their blend times and which always loop; the pick-ups at full weight; the movement slots
// from "idle" on, the swimming ones kept. Another player's hammer builds no first-person states.
TEST_F(SledgehammerToolTest, TheStatesAndMovementSlotsAreTheHammers) {
  struct Row {
    const char* szName;
    const char* szAnimation;
    const char* szNext;
    float fBlendTime;
    bool bLooping;
  };
  const Row tpRows[] = {
      {"equip", "sledgehammer_pickup", "idle", 0.2f, false},
      {"unequip", "sledgehammer_putdown", "", 0.2f, false},
      {"idle", "sledgehammer_idle", "", 0.2f, true},
      {"idle_relaxed", "sledgehammer_idle_relaxed", "", 0.2f, true},
      {"sledgehammer_attack1", "sledgehammer_attack1", "sledgehammer_exit1", 0.0f, false},
      {"sledgehammer_exit1", "sledgehammer_exit1", "idle", 0.2f, false},
      {"sledgehammer_attack2", "sledgehammer_attack2", "sledgehammer_exit2", 0.0f, false},
      {"sledgehammer_exit2", "sledgehammer_exit2", "idle", 0.2f, false},
      {"guard_into", "sledgehammer_guard_into", "guard_idle", 0.0f, false},
      {"guard_idle", "sledgehammer_guard_idle", "", 0.2f, true},
      {"guard_exit", "sledgehammer_guard_exit", "idle", 0.0f, false},
      {"guard_break", "sledgehammer_guard_break", "idle", 0.2f, false},
      {"guard_hit", "sledgehammer_guard_hit", "guard_idle", 0.2f, false},
  };
  const Row fpRows[] = {
      {"equip", "sledgehammer_pickup", "idle", 0.2f, false},
      {"unequip", "sledgehammer_putdown", "", 0.2f, false},
      {"idle", "sledgehammer_idle", "", 0.2f, true},
      {"sprint_into", "sledgehammer_sprint_into", "sprint_idle", 0.0f, false},
      {"sprint_idle", "sledgehammer_sprint_idle", "", 0.2f, true},
      {"sprint_exit", "sledgehammer_sprint_exit", "idle", 0.0f, false},
      {"sledgehammer_attack1", "sledgehammer_attack1", "sledgehammer_exit1", 0.0f, false},
      {"sledgehammer_exit1", "sledgehammer_exit1", "idle", 0.0f, false},
      {"sledgehammer_attack2", "sledgehammer_attack2", "sledgehammer_exit2", 0.0f, false},
      {"sledgehammer_exit2", "sledgehammer_exit2", "idle", 0.0f, false},
      {"guard_into", "sledgehammer_guard_into", "guard_idle", 0.0f, false},
      {"guard_idle", "sledgehammer_guard_idle", "", 0.2f, true},
      {"guard_exit", "sledgehammer_guard_exit", "idle", 0.0f, false},
      {"guard_break", "sledgehammer_guard_break", "idle", 0.2f, false},
      {"guard_hit", "sledgehammer_guard_hit", "guard_idle", 0.2f, false},
  };
  EchoedHammer mine, theirs;
  const std::shared_ptr<Tool> pMine = hammerOf(73, kMe), pTheirs = hammerOf(74, kOther);
  mine.initialize(pMine);
  theirs.initialize(pTheirs);
  mine.getTpMachine().m_arrMovement[ToolAnimationMachine::SwimIdle] = "kept";
  mine.onAction("equip", false);
  theirs.onAction("equip", false);
  auto check = [](const ToolAnimationMachine& machine, const auto& rows) {
    ASSERT_EQ(machine.m_mapStates.size(), std::size(rows));
    for (const Row& row : rows) {
      SCOPED_TRACE(row.szName);
      ASSERT_EQ(machine.m_mapStates.count(row.szName), 1u);
      const ToolAnimationState& s = machine.m_mapStates.at(row.szName);
      EXPECT_EQ(s.sAnimation, row.szAnimation) << "named, so that it takes its length once loaded";
      EXPECT_EQ(s.sNext, row.szNext);
      EXPECT_FLOAT_EQ(s.fBlendTime, row.fBlendTime);
      EXPECT_EQ(s.bLooping, row.bLooping);
      EXPECT_FLOAT_EQ(s.fWeight, std::string(row.szName) == "equip" ? 1.0f : 0.0f);
    }
  };
  {
    SCOPED_TRACE("third person");
    check(mine.getTpMachine(), tpRows);
  }
  {
    SCOPED_TRACE("first person");
    check(mine.getFpMachine(), fpRows);
  }
  EXPECT_TRUE(mine.areFpAnimationsReady());
  EXPECT_EQ(theirs.getTpMachine().m_mapStates.size(), std::size(tpRows));
  EXPECT_TRUE(theirs.getFpMachine().m_mapStates.empty());
  EXPECT_FALSE(theirs.areFpAnimationsReady());
  const ToolAnimationMachine& tp = mine.getTpMachine();
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::Idle], "sledgehammer_idle");
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::IdleRelaxed], "sledgehammer_idle_relaxed");
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::Land], "sledgehammer_jump_land");
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::CrouchBwd], "sledgehammer_crouch_bwd");
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::SwimIdle], "kept");
  // Built once: a second pick-up keeps the states as they ran.
  mine.getFpMachine().m_mapStates["idle"].fTime = 5.0f;
  mine.onAction("unequip", false);
  mine.onAction("equip", false);
  EXPECT_FLOAT_EQ(mine.getFpMachine().m_mapStates["idle"].fTime, 5.0f);
  EXPECT_TRUE(m_log.asserts().empty());
}

// The guard rises on a press of the secondary while the hammer is ready, holds while it is held,
// and is lowered once it is let go; a press during a swing does nothing, and holding it through
// the swing's end needs a new press.
TEST_F(SledgehammerToolTest, TheGuardRisesOnlyWhenTheHammerIsReadyAndHoldsWhileHeld) {
  EchoedHammer hammer;
  const std::shared_ptr<Tool> pTool = hammerOf(75, kMe);
  equip(hammer, pTool);
  auto fp = [&] { return hammer.getFpMachine().m_sCurrent; };
  frame(hammer, kIdle, kPressed);
  EXPECT_EQ(fp(), "sledgehammer_attack1");
  frame(hammer, kPressed, kIdle);
  EXPECT_EQ(fp(), "sledgehammer_attack1") << "not during a swing";
  for (int i = 0; i < 40; ++i)
    frame(hammer, kHeld, kIdle);
  EXPECT_EQ(fp(), "idle") << "holding it through a swing needs a new press";
  frame(hammer, kPressed, kIdle);
  EXPECT_EQ(fp(), "guard_into");
  EXPECT_TRUE(hammer.blocksSprint());
  for (int i = 0; i < 20; ++i)
    frame(hammer, kHeld, kIdle);
  EXPECT_EQ(fp(), "guard_idle");
  EXPECT_TRUE(hammer.blocksSprint());
  frame(hammer, kReleasedNow, kIdle);
  EXPECT_EQ(fp(), "guard_exit");
  for (int i = 0; i < 20; ++i)
    frame(hammer, kIdle, kIdle);
  EXPECT_EQ(fp(), "idle");
  EXPECT_FALSE(hammer.blocksSprint());
}

TEST(SledgehammerHitPause, OnlySolidHitsFreezeTheSwing) {
  struct Case {
    PhysicsProxyType eType;
    bool bCounts;
  };
  const Case arrCases[] = {
      {PhysicsProxyType::TerrainSurface, true}, {PhysicsProxyType::TerrainAsset, true},
      {PhysicsProxyType::Lift, true},           {PhysicsProxyType::Character, true},
      {PhysicsProxyType::Harvestable, true},    {PhysicsProxyType::Body, false}, // no such body
      {PhysicsProxyType::Joint, false},         {PhysicsProxyType::VoxelTerrain, false},
      {PhysicsProxyType::AreaTrigger, false},   {PhysicsProxyType::Limiter, false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(int(c.eType));
    RaycastResult hit;
    hit.valid = 1;
    hit.type = c.eType;
    EXPECT_EQ(SledgehammerTool::countsForHitPause(hit), c.bCounts);
    hit.valid = 0;
    EXPECT_FALSE(SledgehammerTool::countsForHitPause(hit));
  }
}

// The local player's last hotbar slot holds the hammer, a tool of the tool manager: the player holds
// its own hammer there, and the build key swings it once the host has put it in the character's
// hands (the tool box makes it current); taken out of the hands it is no longer current.
TEST_F(SledgehammerToolTest, TheLocalPlayerSwingsTheHammerFromItsLastSlotOnceItIsInTheHands) {
  ToolManager tools;
  ToolDefinition definition;
  definition.uuid = SledgehammerTool::kItem;
  definition.element["uuid"] = SledgehammerTool::kItem.toString();
  definition.element["sledgehammer"] = Json::Value(Json::objectValue);
  tools.addToolDefinition(definition);
  ASSERT_EQ(registerBuiltInToolKind<EchoedHammer>(tools, "sledgehammer"), 1u);
  const std::shared_ptr<Tool> pTool = hammerOf(76, kMe);
  ASSERT_TRUE(tools.addTool(pTool));
  m_me.initialize();
  EXPECT_EQ(m_me.getHotbarItem(MyPlayer::kSledgehammerSlot), SledgehammerTool::kItem);
  InputEvent press;
  press.eKind = InputEventKind::MouseButton;
  press.button.iButton = 0; // the build key without bindings
  const std::shared_ptr<Character> pCharacter = m_characters.getCharacter(40);
  auto run = [&](int iFrames) {
    for (int i = 0; i < iFrames; ++i) {
      m_me.update(kFrame);
      m_me.logicUpdate(kFrame);
      tools.update(kFrame);
      tools.updateImplementations(kFrame);
      if (auto pHammer = std::dynamic_pointer_cast<EchoedHammer>(pTool->getToolImplementation()))
        for (const std::string& sEvent : pHammer->echo())
          tools.sendToolAction(int32_t(pTool->getId()), sEvent, true);
    }
  };
  auto click = [&] {
    m_me.onMousePressed(press);
    run(1);
    m_me.onMouseReleased(press);
    run(40);
  };
  m_me.selectHotbarSlot(MyPlayer::kSledgehammerSlot);
  EXPECT_EQ(m_me.getHeldItem().uuid, SledgehammerTool::kItem);
  EXPECT_EQ(m_me.getHeldItem().uInstance, 76u) << "its own hammer";
  click();
  EXPECT_EQ(m_melee.getQueuedCount(), 0u) << "not yet in the hands";
  // The host's word: the character holds the hammer.
  pCharacter->m_uidHeldItem = SledgehammerTool::kItem;
  pCharacter->m_iHeldItemValue = 76;
  ASSERT_TRUE(tools.onHeldItemChanged(*pCharacter, 0));
  const auto pHammer = std::dynamic_pointer_cast<EchoedHammer>(pTool->getToolImplementation());
  ASSERT_NE(pHammer, nullptr);
  EXPECT_TRUE(pHammer->isEquipped());
  giveFpLengths(*pHammer);
  run(1);
  EXPECT_EQ(m_me.getToolBox().getCurrent(), pHammer);
  EXPECT_TRUE(pHammer->isActive());
  click();
  EXPECT_EQ(m_melee.getQueuedCount(), 1u);
  // Another slot, and the host takes the hammer out of the hands.
  m_me.selectHotbarSlot(0);
  pCharacter->m_uidHeldItem = Uuid();
  pCharacter->m_iHeldItemValue = -1;
  run(1);
  EXPECT_EQ(m_me.getToolBox().getCurrent(), nullptr);
  EXPECT_FALSE(pHammer->isActive());
}

} // namespace sledgehammer_tool_test
