// AI states as a unit's script drives them: which names make which state, the idle state's draws
// of its random events with their cooldown, the wait state's timing, the character events both
// send, and a unit's release of the states that hold it.
#include "unit/AiState.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "unit/AttackStates.h"
#include "unit/MoveStates.h"
#include "unit/RoamingStates.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ai_state_test {

namespace {

// Every test starts with unit 7, tied to character 40, already in the manager, which is why the
// expected events all begin with "40:". The fixture is both sender and receiver: what a state
// sends goes out through m_messages and comes back into m_vecEvents when events() runs.
class AiStateTest : public ::testing::Test {
protected:
  AiStateTest() {
    m_messages.setServerUser(1);
    m_messages.registerReceiver(MessageManager::CharacterEvent, [this](BitStream& payload) {
      int32_t iCharacter = 0;
      uint8_t uLength = 0;
      // The reads must keep the payload's order: the character's id, one length byte, then that
      // many name bytes. An empty name has no bytes to read.
      payload.Read(iCharacter);
      payload.Read(uLength);
      std::string sName(uLength, '\0');
      if (uLength > 0) payload.ReadAlignedBytes(sName.data(), uLength);
      m_vecEvents.push_back(std::to_string(iCharacter) + ":" + sName);
    });
    m_pUnit = std::make_shared<Unit>(7, 40);
    m_units.addUnit(m_pUnit);
  }

  // The character events sent since the last call, as "character:name".
  std::vector<std::string> events() {
    // Sent events wait in the message manager until they are written out here, and dispatching the
    // local stream then runs the receiver. Without the reset the next call would dispatch the same
    // events again, and the swap leaves m_vecEvents empty for it.
    RecordingSend send;
    m_messages.writeClientMessages(send);
    m_messages.dispatch(m_messages.getLocalStream());
    m_messages.getLocalStream().Reset();
    std::vector<std::string> vec;
    vec.swap(m_vecEvents);
    return vec;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  // Members are built in this order and destroyed in reverse, so the host role is in place before
  // the managers exist and outlasts them.
  ScopedRole m_role{ScopedRole::Host, 1};
  MessageManager m_messages;
  UnitManager m_units;
  std::shared_ptr<Unit> m_pUnit;
  std::vector<std::string> m_vecEvents;
};

TEST_F(AiStateTest, NamesMakeTheirStatesWithRisingIdsAndTheStateHoldsItsUnit) {
  const auto made = [](auto* p) { return p != nullptr; };
  const struct {
    const char* szName;
    std::function<bool(AiState*)> fnIsKind; // null: no state
  } arrCases[] = {
      {"idle", [&](AiState* p) { return made(dynamic_cast<IdleState*>(p)); }},
      {"wait", [&](AiState* p) { return made(dynamic_cast<WaitState*>(p)); }},
      {"flee", [&](AiState* p) { return made(dynamic_cast<FleeState*>(p)); }},
      {"followDirection", [&](AiState* p) { return made(dynamic_cast<FollowDirectionState*>(p)); }},
      {"positioning", [&](AiState* p) { return made(dynamic_cast<PositioningState*>(p)); }},
      {"roam",
       [&](AiState* p) {
         // The second cast keeps a flocking state from passing as a plain roaming one.
         return made(dynamic_cast<RoamingState*>(p)) && !dynamic_cast<FlockingRoamingState*>(p);
       }},
      {"flockingRoam", [&](AiState* p) { return made(dynamic_cast<FlockingRoamingState*>(p)); }},
      {"rangedAttack", [&](AiState* p) { return made(dynamic_cast<RangedAttackState*>(p)); }},
      {"meleeAttack", [&](AiState* p) { return made(dynamic_cast<MeleeAttackState*>(p)); }},
      {"Idle", nullptr},
      {"", nullptr},
      {"walk", nullptr},
      {"idle ", nullptr},
      {"waitwait", nullptr},
  };
  // -1 means no state has been made yet. The first id is not checked, since the count is shared
  // between units and may already have moved on; after that each id must be one above the last.
  int32_t iLastId = -1;
  size_t uMade = 0;
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    AiState* pState = m_pUnit->createState(c.szName);
    if (!c.fnIsKind) {
      EXPECT_EQ(pState, nullptr);
      continue;
    }
    ASSERT_NE(pState, nullptr);
    ++uMade;
    EXPECT_TRUE(c.fnIsKind(pState));
    EXPECT_EQ(pState->getUnit(), m_pUnit);
    if (iLastId >= 0) {
      EXPECT_EQ(pState->getId(), iLastId + 1);
    }
    iLastId = pState->getId();
    EXPECT_EQ(m_pUnit->findState(pState->getId()), pState);
  }
  // A second unit's state takes the next id of the one count.
  auto pOther = std::make_shared<Unit>(8, 41);
  m_units.addUnit(pOther);
  // The refused names at the end of the table lie between the last made state and this one, so
  // this also shows that a refused name uses up no id.
  EXPECT_EQ(pOther->createState("wait")->getId(), iLastId + 1);
  EXPECT_EQ(m_pUnit->m_vecAiStates.size(), uMade);
}

TEST_F(AiStateTest, TheIdleStateDrawsItsEventsByChanceAfterItsCooldown) {
  struct Case {
    const char* szName;
    std::vector<float> vecChances;
    float fDraw;
    int32_t iPicked;
  };
  // The draw is held against the running sum of the chances: 0.45 is past 0.2 but within 0.2 + 0.3
  // = 0.5, so it picks the second event, while 0.6 is past the sum and picks none. With 2 and 2
  // scaled to 0.5 each, 0.6 falls to the second; unscaled it would have fallen within the first.
  const Case arrCases[] = {
      {"a draw past both chances picks none", {0.2f, 0.3f}, 0.6f, -1},
      {"a draw within the first", {0.2f, 0.3f}, 0.1f, 0},
      {"a draw within the second", {0.2f, 0.3f}, 0.45f, 1},
      {"chances over 1 are scaled to sum to 1", {2.0f, 2.0f}, 0.6f, 1},
      {"no events", {}, 0.0f, -1},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto* pIdle = static_cast<IdleState*>(m_pUnit->createState("idle"));
    std::vector<IdleState::RandomEvent> vecEvents;
    for (size_t i = 0; i < c.vecChances.size(); ++i)
      vecEvents.push_back({c.vecChances[i], "event" + std::to_string(i), 0.5f, i == 0});
    pIdle->setRandomEvents(vecEvents);
    // Equal bounds leave the cooldown a single possible length, 0.05, which two steps of 0.025 use
    // up exactly.
    pIdle->m_fCooldownMin = pIdle->m_fCooldownMax = 0.05f;
    pIdle->start();
    EXPECT_FLOAT_EQ(pIdle->getCooldownLeft(), 0.05f);
    // The cooldown runs out first: no draw before it has.
    pIdle->step(0.025f, c.fDraw);
    EXPECT_EQ(pIdle->getCurrentEvent(), -1);
    EXPECT_TRUE(events().empty());
    pIdle->step(0.025f, c.fDraw);
    EXPECT_EQ(pIdle->getCurrentEvent(), c.iPicked);
    std::string sEvent;
    if (c.iPicked < 0) {
      EXPECT_TRUE(events().empty());
      // With nothing picked the state has nothing to wait for, so it reports itself done until a
      // later draw.
      EXPECT_TRUE(pIdle->isDone(sEvent));
      EXPECT_EQ(sEvent, "done");
      continue;
    }
    EXPECT_EQ(events(), std::vector<std::string>{"40:event" + std::to_string(c.iPicked)});
    EXPECT_FLOAT_EQ(pIdle->getEventTimeLeft(), 0.5f);
    // Only the first event is interruptible.
    EXPECT_EQ(pIdle->isDone(sEvent), c.iPicked == 0);
    // isDone returning true does not mean finished: a running interruptible event also gives true,
    // and the name tells the two apart.
    EXPECT_EQ(sEvent, "started");
    // While the event runs the cooldown stands still and nothing new is drawn.
    for (int i = 0; i < 10; ++i)
      pIdle->step(0.025f, 0.0f);
    // The cooldown is back at its full length after the pick. The ten steps take 0.25 of the
    // event's 0.5, so it is still running, and their draw of 0.0 would have picked the first event
    // had one been made.
    EXPECT_FLOAT_EQ(pIdle->getCooldownLeft(), 0.05f);
    EXPECT_TRUE(events().empty());
  }
  auto* pScaled = static_cast<IdleState*>(m_pUnit->createState("idle"));
  pScaled->setRandomEvents({{2.0f, "a", 0.0f, true}, {2.0f, "b", 0.0f, true}});
  // The scaling is done when the events are set, before any start or step: 2 / (2 + 2) = 0.5.
  EXPECT_FLOAT_EQ(pScaled->getRandomEvents()[0].fChance, 0.5f);
  EXPECT_FLOAT_EQ(pScaled->getRandomEvents()[1].fChance, 0.5f);
}

TEST_F(AiStateTest, TheWaitStateWaitsItsTimeAndSendsItsEventAndStop) {
  const struct {
    const char* szName;
    std::string sEvent;
    float fTime;
    bool bInterruptible;
    // The wait's time in steps of 0.025: 0.05 gives 2 and 0.1 gives 4. With 0 the loop below never
    // runs, so the state must be done right after its start.
    int iStepsToDone;
  } arrCases[] = {{"no time is done at once", "", 0.0f, true, 0},
                  {"two ticks' wait", "wave", 0.05f, false, 2},
                  {"an interruptible wait", "sit", 0.1f, true, 4}};
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto* pWait = static_cast<WaitState*>(m_pUnit->createState("wait"));
    pWait->m_sName = c.sEvent;
    pWait->m_fTime = c.fTime;
    pWait->m_bInterruptible = c.bInterruptible;
    // The fields have to be filled in first, because the start already sends the named event; an
    // empty name sends none.
    pWait->start();
    EXPECT_EQ(events(),
              c.sEvent.empty() ? std::vector<std::string>{} : std::vector<std::string>{"40:" + c.sEvent});
    std::string sEvent;
    for (int i = 0; i < c.iStepsToDone; ++i) {
      EXPECT_EQ(pWait->isDone(sEvent), c.bInterruptible) << "step " << i;
      EXPECT_EQ(sEvent, "started");
      pWait->onFixedUpdate(0.025f);
    }
    EXPECT_TRUE(pWait->isDone(sEvent));
    EXPECT_EQ(sEvent, "done");
    pWait->stop();
    // The stop event goes out even when no event was named at the start. Being the sole entry, it
    // also shows that neither the steps nor running out of time sent anything.
    EXPECT_EQ(events(), std::vector<std::string>{"40:stop"});
  }
}

TEST_F(AiStateTest, AUnitThatGoesReleasesTheStatesThatHoldIt) {
  std::weak_ptr<Unit> pWeak = m_pUnit;
  m_pUnit->createState("idle");
  m_pUnit->createState("wait");
  // Unit and states hold each other through shared pointers, a cycle that would outlive the
  // manager's reference unless removal breaks it. The fixture's own pointer has to go first, or it
  // would keep the unit alive by itself.
  m_pUnit.reset();
  ASSERT_FALSE(pWeak.expired()) << "the manager still holds the unit";
  m_units.removeUnit(7);
  EXPECT_TRUE(pWeak.expired()) << "the unit's states kept it alive";
}

} // namespace

namespace {

// A fleeing unit runs from where the one it flees from is now: a player's character found by its
// player, a shape's body at the last tick; what it cannot find leaves the last place it knew.
TEST(FleeStateTest, TheUnitRunsFromAPlayersCharacterAndKeepsTheLastPlaceOfWhatIsGone) {
  ScopedRole role{ScopedRole::Host, 1};
  CharacterManager characters;
  UnitManager units;
  auto pRunner = std::make_shared<Character>(40);
  pRunner->m_position = Vec3(0.0f, 0.0f, 0.0f);
  auto pPlayers = std::make_shared<Character>(41);
  pPlayers->setOwner(3, true);
  pPlayers->m_position = Vec3(0.0f, 5.0f, 0.0f);
  // Another player's character stands off to the side: fleeing it, or the fallback position set
  // below, would give a direction along x and a y of 0, so a wrong pick fails the checks on y.
  auto pOtherPlayers = std::make_shared<Character>(42);
  pOtherPlayers->setOwner(4, true);
  pOtherPlayers->m_position = Vec3(5.0f, 0.0f, 0.0f);
  for (const auto& p : {pRunner, pPlayers, pOtherPlayers})
    characters.addCharacter(p);
  auto pUnit = std::make_shared<Unit>(7, 40);
  units.addUnit(pUnit);

  FleeState flee(pUnit);
  flee.setFleeFromPosition(Vec3(-5.0f, 0.0f, 0.0f));
  flee.setFleeFrom(FleeState::Player, 3);
  flee.onFixedUpdate(0.025f);
  EXPECT_NEAR(flee.getDesiredDirection().y, -1.0f, 1e-5f) << "away from player 3's character";
  pPlayers->m_position = Vec3(0.0f, -5.0f, 0.0f);
  flee.onFixedUpdate(0.025f);
  EXPECT_NEAR(flee.getDesiredDirection().y, 1.0f, 1e-5f) << "it follows where the character went";
  // Characters are removed by their own id, 41, not by player 3. The last place seen was (0, -5,
  // 0), so the runner at the origin keeps heading towards +y.
  characters.removeCharacter(41);
  flee.onFixedUpdate(0.025f);
  EXPECT_NEAR(flee.getDesiredDirection().y, 1.0f, 1e-5f) << "gone: the last place it was";

  flee.setFleeFrom(FleeState::Shape, 99); // no such shape
  // The last known place also survives a change of target: the missing shape leaves the player's
  // old place in use.
  flee.onFixedUpdate(0.025f);
  EXPECT_NEAR(flee.getDesiredDirection().y, 1.0f, 1e-5f);
  units.removeUnit(7);
}

} // namespace

} // namespace ai_state_test
