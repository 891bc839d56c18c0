// The client's character records for drawing: one animation record per character, and a seated
// character's ragdoll placed in the part it sits in, every frame; the other characters' records
// follow them; a lift is shown easing toward its level.
#include "Boltvale/CharacterManagerClient.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "interactable/PartControllers.h"
#include "visualization/LiftGraphics.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

namespace {

TEST(CharacterGraphicsTest, ASeatedCharacterIsPosedInItsSeatEveryFrame) {
  CreationManager creations;
  CharacterManagerClient characters;
  auto pSeat = std::make_shared<SeatController>(9);
  NetObj::setSelf(pSeat);
  creations.addController(9, pSeat);
  Json::Value description;
  ASSERT_TRUE(Json::Reader().parse(R"({"ragdollFile": "$DATA/seat.json", "bones": [
      {"name": "Hand", "offset": {"x": 4}}, {"name": "Foot", "offset": {"z": 4}}]})",
                                   description));
  ASSERT_TRUE(pSeat->loadDefinition(description));
  auto pSitter = std::make_shared<Character>(40);
  auto pStander = std::make_shared<Character>(41);
  characters.addCharacter(pSitter);
  characters.addCharacter(pStander);

  characters.updateCharacterGraphics();
  const AnimatedCharacter* pAnimated = characters.getAnimatedCharacter(40);
  ASSERT_NE(pAnimated, nullptr);
  EXPECT_EQ(pAnimated->m_characterId, 40);
  EXPECT_FALSE(pAnimated->m_pSeatedRagdoll) << "standing: no seated ragdoll";
  ASSERT_NE(characters.getAnimatedCharacter(41), nullptr);

  pSeat->m_seat.seat(pSitter);
  characters.updateCharacterGraphics();
  ASSERT_EQ(characters.getAnimatedCharacter(40), pAnimated) << "the same record, frame after frame";
  ASSERT_TRUE(pAnimated->m_pSeatedRagdoll);
  const auto& mapPlaced = pAnimated->m_pSeatedRagdoll->m_mapPlacedBones;
  ASSERT_EQ(mapPlaced.size(), 2u) << "no skeleton loaded: every bone the seat names";
  EXPECT_EQ(mapPlaced.at("Hand").position, Vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(pAnimated->m_pSeatedRagdoll->m_sRagdollFile, "$DATA/seat.json");
  EXPECT_FALSE(characters.getAnimatedCharacter(41)->m_pSeatedRagdoll);

  pSeat->releaseInteraction();
  characters.removeCharacter(41);
  characters.updateCharacterGraphics();
  EXPECT_FALSE(characters.getAnimatedCharacter(40)->m_pSeatedRagdoll) << "up again";
  EXPECT_EQ(characters.getAnimatedCharacter(41), nullptr) << "gone with its character";
}

TEST(CharacterGraphicsTest, ALiftIsShownEasingTowardItsLevelWithoutPassingIt) {
  CharacterManagerClient characters;
  LiftManager lifts;
  struct Case {
    int32_t iStart, iStep;
    float fAfterFirst, fAfterSecond; // dt 0.1 s: 0.65 levels a frame
  };
  const Case cases[] = {{0, 1, 0.65f, 1.0f}, {3, -1, 2.35f, 2.0f}, {4, 2, 4.65f, 5.3f}};
  uint32_t uId = 1;
  for (const Case& c : cases) {
    auto pLift = std::make_shared<Lift>(uId++, 1, 77);
    pLift->place(Vec3i(0, 0, 0), c.iStart);
    pLift->queueStep(c.iStep);
    pLift->applyLevelRequest();
    ASSERT_EQ(pLift->getLevel(), c.iStart + c.iStep);
    ASSERT_TRUE(lifts.addLift(pLift));
    characters.postFrame(0.1f, 1);
    EXPECT_NEAR(pLift->getShownLevel(), c.fAfterFirst, 1e-5f) << c.iStart;
    characters.postFrame(0.1f, 0);
    EXPECT_NEAR(pLift->getShownLevel(), c.fAfterSecond, 1e-5f) << c.iStart;
    lifts.removeLift(pLift);
  }
}

// A jump is marked for the tick it starts in; the frame after its ticks forgets it, and a frame
// that ran no tick keeps it for the frame that does.
TEST(CharacterGraphicsTest, AJumpIsForgottenAfterAFrameWithTicksOnly) {
  CharacterManagerClient characters;
  auto pJumper = std::make_shared<Character>(40);
  auto pGone = std::make_shared<Character>(41);
  characters.addCharacter(pJumper);
  characters.addCharacter(pGone);
  characters.removeCharacter(41);
  struct Case {
    uint32_t uTicks;
    bool bJumpedAfter;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    pJumper->m_bJumped = pGone->m_bJumped = true;
    characters.postFrame(0.02f, c.uTicks);
    EXPECT_EQ(pJumper->m_bJumped, c.bJumpedAfter) << c.uTicks << " ticks";
    EXPECT_EQ(pGone->m_bJumped, c.bJumpedAfter) << c.uTicks << " ticks, removed character";
  }
}

// A lift placed is heard where it stands, whichever world it is in; only the shown world's lifts
// have graphics, which follow the shown world, take the eased level and go with their lift.
TEST(CharacterGraphicsTest, APlacedLiftIsHeardAndOnlyTheShownWorldsLiftsHaveGraphics) {
  AudioManager audio;
  CharacterManagerClient characters;
  LiftManager lifts;
  lifts.m_fnLiftAdded = [&](const std::shared_ptr<Lift>& p) { characters.onLiftAdded(p); };
  lifts.m_fnLiftRemoved = [&](const std::shared_ptr<Lift>& p) { characters.onLiftRemoved(p); };
  characters.setVisibleWorld(1);
  auto pShown = std::make_shared<Lift>(1, 1, 77);
  pShown->place(Vec3i(8, 4, 2), 0);
  auto pOther = std::make_shared<Lift>(2, 2, 78);
  pOther->place(Vec3i(0, 0, 0), 0);
  ASSERT_TRUE(lifts.addLift(pShown));
  ASSERT_TRUE(lifts.addLift(pOther));
  const std::vector<AudioRequest> vecPlayed = audio.getQueuedRequests();
  ASSERT_EQ(vecPlayed.size(), 2u);
  EXPECT_EQ(vecPlayed[0].sEventName, "Lift placed");
  // Its cell (8, 4, 2) times a quarter metre, in the mixer's axis order (x, z, y).
  EXPECT_EQ(vecPlayed[0].position, Vec3(2.0f, 0.5f, 1.0f));
  EXPECT_EQ(vecPlayed[0].uWorldId, 1);
  EXPECT_EQ(vecPlayed[1].uWorldId, 2);

  std::shared_ptr<LiftGraphics> pGraphics = characters.getLiftGraphics(1);
  ASSERT_NE(pGraphics, nullptr);
  EXPECT_EQ(pGraphics->getLift(), pShown);
  EXPECT_EQ(characters.getLiftGraphics(2), nullptr) << "a world not shown";
  pShown->queueStep(1);
  pShown->applyLevelRequest();
  characters.postFrame(0.1f, 1);
  EXPECT_NEAR(pGraphics->getShownLevel(), 0.65f, 1e-5f);

  characters.setVisibleWorld(2);
  EXPECT_EQ(characters.getLiftGraphics(1), nullptr);
  EXPECT_EQ(pGraphics->getLift(), nullptr) << "detached from its lift";
  ASSERT_NE(characters.getLiftGraphics(2), nullptr);
  lifts.removeLift(pOther);
  EXPECT_EQ(characters.getLiftGraphics(2), nullptr);
  lifts.removeLift(pShown);
}

TEST(CharacterGraphicsTest, TheOtherCharactersRecordsFollowThemEachFrame) {
  CharacterManagerClient characters;
  auto pWalker = std::make_shared<Character>(40);
  characters.addCharacter(pWalker);
  characters.updateCharacterGraphics();
  AnimatedCharacter* pAnimated = characters.getAnimatedCharacter(40);
  ASSERT_NE(pAnimated, nullptr);
  pWalker->m_uWorldId = 3;
  pWalker->m_position = Vec3(1.0f, 2.0f, 3.0f);
  characters.update(0.016f);
  EXPECT_EQ(pAnimated->m_worldId, 3);
  EXPECT_EQ(pAnimated->m_position, Vec3(1.0f, 2.0f, 3.0f));
}

} // namespace
