// Set-up and life of the record that animates a character.
#include "character/AnimatedCharacter.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"

#include "support/ShapeTestFixture.h"

namespace animated_character_test {

namespace {

// The run cycle's frame effects as "effect@frame[/joint]".
std::vector<std::string> frameNames(const AnimatedCharacter& record) {
  // Only state 0 is read. An entry without a joint has no slash, as in "Step@3", and the order of
  // the list is kept, so the tests check that too.
  std::vector<std::string> vecOut;
  for (const auto& effect : record.m_pMovementEffects->m_arrStateEffects[0].vecFrameEffects)
    vecOut.push_back(effect.sEffect + "@" + std::to_string(effect.iFrame) +
                     (effect.sJoint.empty() ? "" : "/" + effect.sJoint));
  return vecOut;
}

class AnimatedCharacterTest : public ShapeTestFixture {
protected:
  // The run entry names one effect with two frames, and loading spreads it into two entries:
  // "Step" reads back as Step@3 and Step@12/jnt_left_foot. A later call writes to the same path,
  // which is how a test changes the effects between two set-ups.
  void writeEffects(const std::string& sJump, const char* szRunEffect) {
    write("Data/Character/wrencher_movement_effects.json",
          std::string(R"({"jump": ")") + sJump +
              R"(", "run": {"sustainedEffects": [], "frameEffects": [{"effect": ")" + szRunEffect +
              R"(", "frames": [{"frame": 3}, {"frame": 12, "joint": "jnt_left_foot"}]}]}})");
  }
};

TEST_F(AnimatedCharacterTest, SetUpWithoutACharacter) {
  writeEffects("Jump", "Step");
  AnimatedCharacter record;
  record.setCharacter(nullptr);
  // "None" is -1 for the character and for the effects' owner but -2 for the world, so the two
  // kinds of id cannot be tested with one value. The effects are still loaded from the file.
  EXPECT_EQ(record.m_characterId, -1);
  EXPECT_EQ(record.m_worldId, -2);
  EXPECT_EQ(record.m_pShared->m_movementSettings, CharacterMovementSettings());
  EXPECT_EQ(record.m_pMovementEffects->m_ownerId, -1);
  EXPECT_EQ(record.m_pMovementEffects->m_arrEventEffects[0], "Jump");
  EXPECT_EQ(frameNames(record), (std::vector<std::string>{"Step@3", "Step@12/jnt_left_foot"}));
  // The components share one record.
  EXPECT_EQ(record.m_pMovement->m_pShared, record.m_pShared);
  EXPECT_EQ(record.m_pMovement->m_pEffects, record.m_pMovementEffects);
  EXPECT_EQ(record.m_pThirdPersonAnimation->m_shared, record.m_pShared);
}

TEST_F(AnimatedCharacterTest, SetUpWithCharactersReplacesEverything) {
  writeEffects("Jump", "Step");
  auto pFirst = std::make_shared<Character>(7);
  pFirst->m_uWorldId = 3;
  pFirst->m_movementSettings.sprintSpeed = 10.0f;
  AnimatedCharacter record;
  record.setCharacter(pFirst);
  EXPECT_EQ(record.m_characterId, 7);
  EXPECT_EQ(record.m_worldId, 3);
  EXPECT_FLOAT_EQ(record.m_pShared->m_movementSettings.sprintSpeed, 10.0f);
  EXPECT_EQ(record.m_pMovementEffects->m_ownerId, 7);

  // The file changes between the two set-ups, so the second setCharacter has to read it again;
  // effects kept from the first would still say "Jump" and "Step".
  writeEffects("Hop", "Other");
  auto pSecond = std::make_shared<Character>(9);
  pSecond->m_uWorldId = 1;
  record.setCharacter(pSecond);
  EXPECT_EQ(record.m_characterId, 9);
  EXPECT_EQ(record.m_worldId, 1);
  // The second character has default settings, so a fall from 10 to 8 shows that the first one's
  // sprint speed is not carried over.
  EXPECT_FLOAT_EQ(record.m_pShared->m_movementSettings.sprintSpeed, 8.0f);
  EXPECT_EQ(record.m_pMovementEffects->m_arrEventEffects[0], "Hop");
  EXPECT_EQ(frameNames(record), (std::vector<std::string>{"Other@3", "Other@12/jnt_left_foot"}));
}

TEST_F(AnimatedCharacterTest, MissingEffectsFileLeavesNoEffects) {
  writeEffects("Jump", "Step");
  AnimatedCharacter record;
  // This first set-up loads real effects, so the empty entry checked after the second one means
  // that old effects were dropped, not that there were none.
  record.setCharacter(nullptr);
  std::filesystem::remove(m_dir / "Data/Character/wrencher_movement_effects.json");
  record.setCharacter(nullptr);
  EXPECT_TRUE(record.m_pMovementEffects->m_arrEventEffects[0].empty());
  EXPECT_TRUE(errorContains("Failed to parse '$GAME_DATA/Character/wrencher_movement_effects.json'"));
}

// Counts destructions in the caller's integer, held by reference, so that integer must outlive the
// ragdoll.
struct CountedRagdoll : RagDollFree {
  explicit CountedRagdoll(int& iDeleted) : m_iDeleted(iDeleted) {}
  ~CountedRagdoll() override { ++m_iDeleted; }
  int& m_iDeleted;
};

TEST_F(AnimatedCharacterTest, DestructionFreesTheFreeRagdollOnceAndKeepsSharedCopies) {
  int iDeleted = 0;
  std::shared_ptr<AnimatedCharacterShared> pShared;
  {
    // A record that never had a ragdoll is destroyed in the same scope; it must cope with the
    // empty pointer and leave the count at 1.
    AnimatedCharacter withoutRagdoll;
    AnimatedCharacter record;
    record.m_pFreeRagdoll = std::make_unique<CountedRagdoll>(iDeleted);
    pShared = record.m_pShared;
  }
  EXPECT_EQ(iDeleted, 1);
  ASSERT_TRUE(pShared);
  // A count of 1 means that the record and its components have all given up their shares, and this
  // copy alone keeps the data alive.
  EXPECT_EQ(pShared.use_count(), 1);
  EXPECT_FLOAT_EQ(pShared->m_movementSettings.moveSpeed, 4.0f);
}

} // namespace

} // namespace animated_character_test
