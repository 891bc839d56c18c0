// What pushes a character on its feet: impulses gathered over a tick reach its controller after
// the tick (scaled ones weakened by those before them in the tick), and the host's fall check puts
// a player fallen out of the world back above it and ends a unit's character.
#include "character/Character.h"
#include "character/CharacterController.h"
#include "character/CharacterManager.h"
#include "core/task/ThreadContext.h"
#include "network/NetObjManager.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace character_impulse_and_fall_test {

namespace {

// Drives Character and CharacterManager directly, without stepping a physics world. In the impulse
// tests applyImpulse gathers into an accumulator, and applyImpulseAccumulator, called directly or
// through postPhysicsTick, passes the sum to the controller and clears it. The removal test shows
// that the calling thread's context decides whether a table entry goes at once or waits for
// removePendingCharacters. The fall tests advance tickCharacters to its 200-tick check, once with
// a NetObjManager alive and once without.
struct Pushed {
  btPairCachingGhostObject capsule;
  std::shared_ptr<Character> pCharacter = std::make_shared<Character>(5);
  Pushed() {
    pCharacter->m_pController = std::make_shared<CharacterController>(&capsule, 0.35f, 9.8f, 75.0f, 7.0f);
  }
  btVector3 controllerImpulse() const { return pCharacter->getController()->m_impulse; }
};

TEST(CharacterImpulse, ScaledImpulsesOfOneTickWeakenTheOnesAfterThem) {
  struct Case {
    const char* szName;
    float fFirst, fSecond;
    bool bScaled;
    float fGathered;
  };
  // Each scaled impulse is multiplied by what is left of the scaling, then lowers it by its size
  // over 2000. After 1000 a half is left, so 500 adds 250 and the sum is 1250. After 2500 nothing
  // is left and the second adds none.
  const Case arrCases[] = {
      {"unscaled add up", 3000.0f, 500.0f, false, 3500.0f},
      // The first takes 1000 / 2000 of the scaling: the second gets half through.
      {"scaled: a half", 1000.0f, 500.0f, true, 1250.0f},
      {"scaled: 2000 or more blocks the rest", 2500.0f, 500.0f, true, 2500.0f},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // A new character for each case, since the lowered scaling would otherwise carry over into the
    // next one.
    Pushed pushed;
    ASSERT_TRUE(pushed.pCharacter->applyImpulse(Vec3(c.fFirst, 0.0f, 0.0f), c.bScaled));
    ASSERT_TRUE(pushed.pCharacter->applyImpulse(Vec3(0.0f, 0.0f, c.fSecond), c.bScaled));
    const Vec3 gathered = pushed.pCharacter->getImpulseAccumulator();
    // The two impulses lie on different axes, so x plus z is the sum of their sizes as gathered.
    EXPECT_NEAR(gathered.x + gathered.z, c.fGathered, 1e-2f);
    pushed.pCharacter->applyImpulseAccumulator();
    EXPECT_NEAR(float(pushed.controllerImpulse().x() + pushed.controllerImpulse().z()), c.fGathered, 1e-2f);
    EXPECT_EQ(pushed.pCharacter->getImpulseAccumulator(), Vec3(0.0f));
  }
}

TEST(CharacterImpulse, TheScalingRecoversByATickShareAndNothingReachesASeatedCharacter) {
  Pushed pushed;
  pushed.pCharacter->applyImpulse(Vec3(1600.0f, 0.0f, 0.0f), true);
  // 1600 of 2000 is used up, which leaves 0.2.
  EXPECT_NEAR(pushed.pCharacter->getImpulseScaling(), 0.2f, 1e-5f);
  pushed.pCharacter->applyImpulseAccumulator();
  // One hand-over gives back 0.075, so 0.2 becomes 0.275.
  EXPECT_NEAR(pushed.pCharacter->getImpulseScaling(), 0.275f, 1e-5f);
  // Ten more steps of 0.075 would already pass 1, so twenty prove the cap.
  for (int i = 0; i < 20; ++i)
    pushed.pCharacter->applyImpulseAccumulator();
  EXPECT_EQ(pushed.pCharacter->getImpulseScaling(), 1.0f) << "never above one";

  Pushed seated;
  seated.pCharacter->m_bSeated = true;
  // The impulse is gathered even while seated; it is the hand-over that drops it. Were it kept, it
  // would strike the character on standing up.
  seated.pCharacter->applyImpulse(Vec3(0.0f, 100.0f, 0.0f));
  seated.pCharacter->applyImpulseAccumulator();
  EXPECT_EQ(seated.controllerImpulse(), btVector3(0, 0, 0));
  EXPECT_EQ(seated.pCharacter->getImpulseAccumulator(), Vec3(0.0f)) << "cleared all the same";
}

TEST(CharacterImpulse, AnImpulseThatIsNotANumberIsReportedAndAddsNothing) {
  AssertCapture asserts;
  Pushed pushed;
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  // One bad component rejects the whole vector: x and z are not added either, and the scaling
  // stays at 1 although the impulse was a scaled one.
  EXPECT_FALSE(pushed.pCharacter->applyImpulse(Vec3(1.0f, fNaN, 2.0f), true));
  EXPECT_EQ(pushed.pCharacter->getImpulseAccumulator(), Vec3(0.0f));
  EXPECT_EQ(pushed.pCharacter->getImpulseScaling(), 1.0f);
  EXPECT_EQ(asserts.count("isnan( (vImpulse).y() )"), 1u);
}

TEST(CharacterImpulse, TheManagerHandsEveryCharactersImpulseOnAfterTheTick) {
  CharacterManager characters;
  Pushed pushed;
  characters.addCharacter(pushed.pCharacter);
  pushed.pCharacter->applyImpulse(Vec3(0.0f, 0.0f, 750.0f));
  characters.postPhysicsTick();
  EXPECT_FLOAT_EQ(float(pushed.controllerImpulse().z()), 750.0f);
  // The manager is declared first and so outlives the fixture; the character leaves its table
  // while the capsule still exists.
  characters.removeCharacter(5);
}

// A removal asked for in the logic task (a script replacing a player's character) waits for the
// main thread: the physics tasks beside the logic task still walk the table and the character.
TEST(CharacterRemoval, ARemovalFromTheLogicTaskWaitsForTheMainThreadAndAWaitingCharacterNeverJoins) {
  CharacterManager characters;
  Pushed pushed;
  characters.addCharacter(pushed.pCharacter);
  auto pWaiting = std::make_shared<Character>(6);
  characters.addPendingCharacter(pWaiting);
  {
    // Marks this thread as running the logic task for the length of the block, which is what makes
    // removeCharacter defer.
    ThreadContextScope logic(ThreadContext::Logic);
    characters.removeCharacter(5);
    // Asking twice for the same id must be harmless, as the first request is still waiting.
    characters.removeCharacter(5);
    characters.removeCharacter(6);
    EXPECT_EQ(characters.getCharacter(5), pushed.pCharacter) << "still in the table during the task";
    EXPECT_TRUE(characters.hasPendingRemoval(5));
    EXPECT_EQ(characters.getPendingCharacter(6), nullptr) << "a waiting one is dropped at once";
  }
  // Carries out the waiting removals. The character leaves the normal lookup, but a lookup with
  // true as second argument still finds it.
  characters.removePendingCharacters();
  EXPECT_EQ(characters.getCharacter(5), nullptr);
  EXPECT_EQ(characters.getCharacter(5, true), pushed.pCharacter) << "kept as destroyed until dropped";
  EXPECT_FALSE(characters.hasPendingRemoval(5));
  // The callback admits every character, so 6 stays out only because its removal already took it
  // off the waiting list.
  characters.addPendingCharacters([](uint16_t) { return true; });
  EXPECT_EQ(characters.getCharacter(6, true), nullptr);
  // Outside the task a removal is made at once.
  auto pOther = std::make_shared<Character>(7);
  characters.addCharacter(pOther);
  characters.removeCharacter(7);
  EXPECT_EQ(characters.getCharacter(7), nullptr);
}

TEST(CharacterMove, TheMoveDirectionFollowsTheMoveBitAndAngle) {
  Character character(3);
  EXPECT_FALSE(character.isMoving());
  EXPECT_EQ(character.getMoveDirection(), Vec3(0.0f));
  // A quarter turn, for which cosine and sine give the direction (0, 1) once the move bit is set.
  character.m_input.fMoveAngle = 1.5707964f;
  EXPECT_EQ(character.getMoveDirection(), Vec3(0.0f)) << "an angle without the bit is no move";
  character.m_input.uFlags = 0x04;
  EXPECT_TRUE(character.isMoving());
  EXPECT_NEAR(character.getMoveDirection().x, 0.0f, 1e-6f);
  EXPECT_NEAR(character.getMoveDirection().y, 1.0f, 1e-6f);
}

TEST(CharacterFall, EveryTwoHundredTicksTheHostFindsCharactersBelowTheWorld) {
  // Kept alive for the whole test and declared before the manager, so it is destroyed after it.
  // The client test below creates none, and there nothing is ended.
  std::optional<NetObjManager> host;
  host.emplace();
  CharacterManager characters;
  auto pPlayer = std::make_shared<Character>(1);
  pPlayer->setOwner(10, true);
  // Far below the limit of -512; the two unit characters are placed one unit below it and one
  // above to pin it down.
  pPlayer->m_position = Vec3(3.0f, -4.0f, -600.0f);
  auto pUnits = std::make_shared<Character>(2);
  pUnits->setOwner(20, false);
  pUnits->m_position = Vec3(0.0f, 0.0f, -513.0f);
  auto pStanding = std::make_shared<Character>(3);
  pStanding->setOwner(30, false);
  pStanding->m_position = Vec3(0.0f, 0.0f, -511.0f);
  for (const auto& p : {pPlayer, pUnits, pStanding})
    characters.addCharacter(p);

  // 2 and 197 make 199 ticks, and the single tick below completes the 200, so the count has to
  // carry over between calls of different sizes.
  characters.tickCharacters(2);
  characters.tickCharacters(197); // 199 ticks: not yet
  EXPECT_EQ(pPlayer->getWorldPosition().z, -600.0f);
  EXPECT_NE(pUnits->getRevision(), -1);
  characters.tickCharacters(1); // a frame of ticks counts each one
  // Only the height changes, to 512; x and y are kept.
  EXPECT_EQ(pPlayer->getWorldPosition(), Vec3(3.0f, -4.0f, 512.0f)) << "back above where it fell";
  EXPECT_EQ(characters.getCharacter(2), nullptr) << "a unit's character that fell out is ended";
  EXPECT_NE(characters.getCharacter(3), nullptr) << "above -512 it stays";
}

TEST(CharacterFall, AClientLeavesItToTheHost) {
  CharacterManager characters;
  auto pUnits = std::make_shared<Character>(2);
  pUnits->m_iOwnerId = 20;
  pUnits->m_position = Vec3(0.0f, 0.0f, -900.0f);
  characters.addCharacter(pUnits);
  // Each call alone covers a full check interval, so a check that ran on a client would have had
  // three chances to end the character.
  for (int i = 0; i < 3; ++i)
    characters.tickCharacters(200);
  EXPECT_NE(characters.getCharacter(2), nullptr);
}

} // namespace

} // namespace character_impulse_and_fall_test
