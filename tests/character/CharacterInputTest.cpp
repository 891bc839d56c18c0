// A character's input turned into its controller's walk before a physics step: direction from the
// move angle turned by the yaw, speed by stance (aim over crouch over sprint), builders doubled,
// swimmers halved and kept at the surface unless pointing well down or diving; no walk while
// seated, tumbling or without a controller; only the characters of the stepped world move.
#include "body/CharacterPhysicsProxy.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace character_input_test {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint8_t kCrouch = 0x02, kMove = 0x04, kSprint = 0x08, kAim = 0x10;
constexpr uint8_t kSwimming = 0x02, kDiving = 0x04, kTumbling = 0x20;
const Vec3 kUntouched(9.0f, 9.0f, 9.0f);

std::shared_ptr<Character> makeCharacter(int32_t iId, uint16_t uWorldId, bool bController = true) {
  auto pCharacter = std::make_shared<Character>(iId);
  pCharacter->m_uWorldId = uWorldId;
  pCharacter->m_pPhysicsProxy = std::make_shared<CharacterPhysicsProxy>();
  if (bController) pCharacter->m_pPhysicsProxy->m_pControllerObject = new btCollisionObject();
  pCharacter->m_controllerInput.walkVelocity = kUntouched;
  return pCharacter;
}

TEST(CharacterInput, TheWalkFollowsTheInputStanceAndState) {
  struct Case {
    const char* szName;
    uint8_t uInputFlags;
    float fMoveAngle, fYaw, fPitch;
    uint8_t uStateFlags;
    bool bBuilder, bSeated, bController;
    Vec3 walk;
  };
  const float s30 = std::cos(kPi / 6.0f) * 2.0f; // a swimmer's forward part at 30 degrees down
  const Case arrCases[] = {
      {"no move", 0, 0, 0, 0, 0, false, false, true, Vec3(0.0f)},
      {"forward", kMove, 0, 0, 0, 0, false, false, true, Vec3(4, 0, 0)},
      {"left, turned a quarter", kMove, kPi / 2, kPi / 2, 0, 0, false, false, true, Vec3(-4, 0, 0)},
      {"sprint", kMove | kSprint, 0, 0, 0, 0, false, false, true, Vec3(8, 0, 0)},
      {"crouch over sprint", kMove | kSprint | kCrouch, 0, 0, 0, 0, false, false, true, Vec3(3, 0, 0)},
      {"aim over crouch", kMove | kCrouch | kAim, 0, 0, 0, 0, false, false, true, Vec3(2.5f, 0, 0)},
      {"builder sprint", kMove | kSprint, 0, 0, 0, 0, true, false, true, Vec3(16, 0, 0)},
      {"swimming", kMove, 0, 0, 0, kSwimming, false, false, true, Vec3(2, 0, 0)},
      {"swimming straight down", kMove, kPi / 2, 0, -kPi / 2, kSwimming, false, false, true, Vec3(0, 0, -2)},
      {"swimming 30 degrees down stays up", kMove, kPi / 2, 0, -kPi / 6, kSwimming, false, false, true,
       Vec3(0, s30, 0)},
      {"diving 30 degrees down", kMove, kPi / 2, 0, -kPi / 6, kSwimming | kDiving, false, false, true,
       Vec3(0, s30, -1)},
      {"tumbling", kMove, 0, 0, 0, kTumbling, false, false, true, kUntouched},
      {"seated", kMove, 0, 0, 0, 0, false, true, true, kUntouched},
      {"no controller", kMove, 0, 0, 0, 0, false, false, false, kUntouched},
  };
  for (const Case& c : arrCases) {
    std::shared_ptr<Character> pCharacter = makeCharacter(1, 1, c.bController);
    pCharacter->m_input.uFlags = c.uInputFlags;
    pCharacter->m_input.fMoveAngle = c.fMoveAngle;
    pCharacter->m_input.fYaw = c.fYaw;
    pCharacter->m_input.fPitch = c.fPitch;
    pCharacter->m_uStateFlags = c.uStateFlags;
    pCharacter->m_bSeated = c.bSeated;
    if (c.bBuilder) pCharacter->m_uidCharacterType = Character::kBuilderType;
    pCharacter->applyInput(0);
    const Vec3& walk = pCharacter->m_controllerInput.walkVelocity;
    EXPECT_NEAR(walk.x, c.walk.x, 1e-4f) << c.szName;
    EXPECT_NEAR(walk.y, c.walk.y, 1e-4f) << c.szName;
    EXPECT_NEAR(walk.z, c.walk.z, 1e-4f) << c.szName;
    if (c.walk != kUntouched) {
      EXPECT_EQ(pCharacter->m_controllerInput.bSwimming, (c.uStateFlags & kSwimming) != 0) << c.szName;
      EXPECT_EQ(pCharacter->m_controllerInput.bDiving, (c.uStateFlags & kDiving) != 0) << c.szName;
      EXPECT_EQ(pCharacter->m_controllerInput.bBuilder, c.bBuilder) << c.szName;
    }
  }
}

TEST(CharacterInput, ASwimmersVerticalInputTurnsTheWalk) {
  std::shared_ptr<Character> pCharacter = makeCharacter(1, 1);
  pCharacter->m_uStateFlags = kSwimming | kDiving;
  pCharacter->m_controllerInput.fVerticalInput = 0.3f; // any positive amount: straight up added
  pCharacter->m_input.uFlags = kMove;
  pCharacter->applyInput(0);
  const float fHalf = std::sqrt(0.5f) * 2.0f;
  EXPECT_NEAR(pCharacter->m_controllerInput.walkVelocity.x, fHalf, 1e-4f);
  EXPECT_NEAR(pCharacter->m_controllerInput.walkVelocity.z, fHalf, 1e-4f);
}

TEST(CharacterInput, OnlyTheSteppedWorldsCharactersApplyTheirInput) {
  CharacterManager characters;
  std::shared_ptr<Character> pHere = makeCharacter(1, 1), pThere = makeCharacter(2, 2);
  for (const auto& pCharacter : {pHere, pThere}) {
    pCharacter->m_input.uFlags = kMove;
    characters.addCharacter(pCharacter);
  }
  characters.prePhysicsTick(0, 1);
  EXPECT_NEAR(pHere->m_controllerInput.walkVelocity.x, 4.0f, 1e-5f);
  EXPECT_EQ(pThere->m_controllerInput.walkVelocity, kUntouched);
}

// Each frame another user's character eases its smooth view towards where it looks (yaw the short
// way through 2pi, kept in 0..2pi) and reaches it; the local user's own character looks where it
// looks at once.
TEST(CharacterInput, OtherUsersCharactersEaseTheirSmoothViewTowardsTheirViewEachFrame) {
  const uint64_t uSavedUser = g_localUserId;
  g_localUserId = 100;
  CharacterManager characters;
  std::shared_ptr<Character> pMine = makeCharacter(1, 1), pTheirs = makeCharacter(2, 1);
  pMine->m_uOwnerUserId = 100;
  pTheirs->m_uOwnerUserId = 200;
  for (const auto& pCharacter : {pMine, pTheirs}) {
    pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = 6.2f;
    pCharacter->m_fPitch = pCharacter->m_fSmoothPitch = 0.0f;
    characters.addCharacter(pCharacter);
    pCharacter->m_fYaw = 0.1f;
    pCharacter->m_fPitch = 0.5f;
  }
  characters.smoothViewAngles(1.0f / 60.0f);
  EXPECT_EQ(pMine->m_fSmoothYaw, 0.1f);
  EXPECT_EQ(pMine->m_fSmoothPitch, 0.5f);
  // A quarter of the 0.183 rad the short way (up towards 2pi, not down through pi); 45% of the
  // pitch.
  const float fShort = 0.1f + 2.0f * kPi - 6.2f;
  EXPECT_NEAR(pTheirs->m_fSmoothYaw, 6.2f + 0.25f * fShort, 1e-4f);
  EXPECT_NEAR(pTheirs->m_fSmoothPitch, 0.45f * 0.5f, 1e-4f);
  for (int i = 0; i < 120; ++i)
    characters.smoothViewAngles(1.0f / 60.0f);
  EXPECT_NEAR(pTheirs->m_fSmoothYaw, 0.1f, 1e-4f) << "past 2pi, back in 0..2pi";
  EXPECT_NEAR(pTheirs->m_fSmoothPitch, 0.5f, 1e-4f);
  g_localUserId = uSavedUser;
}

} // namespace

TEST(CharacterInput, OnlyTheBuilderTypeIsTheBuilderCharacter) {
  struct Row {
    const char* szName;
    const char* szType; // null: no character
    bool bBuilder;
  };
  const Row rows[] = {
      {"no character", nullptr, false},
      {"the builder type", "b6cafd3e-970b-4974-bb9f-ba7184b02797", true},
      {"the player type", "a1be3ed5-4af6-4e4a-ac09-1bdd09275656", false},
      {"no type", "00000000-0000-0000-0000-000000000000", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::unique_ptr<Character> pCharacter;
    if (row.szType != nullptr) {
      pCharacter = std::make_unique<Character>(1);
      pCharacter->m_uidCharacterType = Uuid::fromString(row.szType);
    }
    EXPECT_EQ(isBuilderCharacter(pCharacter.get()), row.bBuilder);
  }
}

} // namespace character_input_test
