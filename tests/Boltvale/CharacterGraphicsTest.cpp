// The client's character records for drawing: one animation record per character, and a seated
// character's ragdoll placed in the part it sits in, every frame.
#include "Boltvale/CharacterManagerClient.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"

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

} // namespace
