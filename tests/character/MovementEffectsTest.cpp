// The effects of a character's movement animations: frame effects play once on their frame of the
// cycle (not again while it stays there, never for a frame skipped, never at exactly the minimum
// weight), sustained effects start and stop with the cycle's weight, crouch effects only for a
// changed crouch, jumps and landings, and a second file letting go of the first one's effects.
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "support/EffectTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace movement_effects_test {

namespace {

const char* kEffects = R"({
  "run": {
    "frameEffects": [{"effect": "Step", "minWeight": 0.2, "frames": [{"frame": 3}, {"frame": 12, "joint": "foot"}]}],
    "sustainedEffects": [{"effect": "Breath", "minWeight": 0.5}]
  },
  "crouch": {"frameEffects": {"a": {"effect": "Shuffle", "frames": {"b": {"frame": 0}}}}},
  "jump": "Hop", "land": "Thump", "startCrouch": "Down", "stopCrouch": "Up"
})";

class MovementEffects : public ::testing::Test {
protected:
  void SetUp() override {
    DirectoryManager::addKey("$GAME_DATA", m_dir.path().string());
    writeAll(m_dir.path() / "effects.json", kEffects);
    m_pCharacter = std::make_shared<Character>(12);
    m_pCharacter->m_uWorldId = 4;
    m_characters.addCharacter(m_pCharacter);
    m_effects.m_ownerId = 12;
    m_effects.load("$GAME_DATA/effects.json");
    m_played.takeHostedEffects();
  }
  // The hosted plays since the last call, as "name/joint".
  std::vector<std::string> played() {
    std::vector<std::string> vecOut;
    for (const auto& effect : m_played.takeHostedEffects()) {
      EXPECT_EQ(effect.uWorldId, 4u);
      EXPECT_EQ(effect.iHostId, 12);
      vecOut.push_back(effect.sName + "/" + effect.sBone);
    }
    return vecOut;
  }
  void run(float fPhase, float fWeight, bool bCrouching = false) {
    m_pShared->m_outputs.fRunPhase = fPhase;
    m_pShared->m_outputs.fRun = fWeight;
    m_effects.update(2.0f, bCrouching);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  DefinedEffectManager m_played{{"Step", "Breath", "Shuffle", "Hop", "Thump", "Down", "Up"}};
  CharacterManager m_characters;
  std::shared_ptr<Character> m_pCharacter;
  std::shared_ptr<AnimatedCharacterShared> m_pShared = std::make_shared<AnimatedCharacterShared>();
  CharacterMovementEffects m_effects{m_pShared};
};

TEST_F(MovementEffects, AFrameEffectPlaysOnceOnItsFrame) {
  struct Row {
    const char* szWhat;
    float fPhase, fWeight;
    std::vector<std::string> vecPlayed;
  };
  const Row rows[] = {
      {"frame 2", 2.0f / 30.0f + 0.001f, 1.0f, {}},
      {"frame 3", 0.1f + 0.001f, 1.0f, {"Step/"}},
      {"still frame 3", 0.1f + 0.02f, 1.0f, {}},
      {"frame 12 with its joint", 0.4f + 0.001f, 1.0f, {"Step/foot"}},
      {"back to frame 2", 2.0f / 30.0f + 0.001f, 1.0f, {}},
      {"frame 4: frame 3 was skipped", 4.0f / 30.0f + 0.001f, 1.0f, {}},
      {"frame 12 at the minimum weight", 0.4f + 0.001f, 0.2f, {}},
  };
  for (const Row& row : rows) {
    run(row.fPhase, row.fWeight);
    EXPECT_EQ(played(), row.vecPlayed) << row.szWhat;
  }
  EXPECT_EQ(m_effects.m_mapParameters.at("surface").asFloat(), 2.0f);
  ASSERT_EQ(m_effects.m_arrStateEffects[CharacterMovementEffects::Crouch].vecFrameEffects.size(), 1u)
      << "lists may be objects";
}

TEST_F(MovementEffects, ASustainedEffectFollowsTheWeightAndCrouchingPlaysOnChange) {
  const auto& sustained = m_effects.m_arrStateEffects[CharacterMovementEffects::Run].vecSustainedEffects;
  ASSERT_EQ(sustained.size(), 1u);
  const std::shared_ptr<Effect> pBreath = sustained[0].pEffect;
  ASSERT_TRUE(pBreath);
  EXPECT_EQ(pBreath->getHostId(), 12);
  run(0.5f, 0.6f);
  EXPECT_EQ(pBreath->getStartCount(), 1u);
  run(0.6f, 0.6f);
  EXPECT_EQ(pBreath->getStartCount(), 1u) << "kept playing";
  run(0.7f, 0.5f);
  EXPECT_FALSE(pBreath->isPlaying()) << "at the minimum weight it stops";

  played();
  run(0.0f, 0.0f, true);
  EXPECT_EQ(played(), std::vector<std::string>{"Down/"});
  run(0.0f, 0.0f, true);
  EXPECT_TRUE(played().empty());
  run(0.0f, 0.0f, false);
  EXPECT_EQ(played(), std::vector<std::string>{"Up/"});
  m_effects.playJump();
  m_effects.playLand();
  EXPECT_EQ(played(), (std::vector<std::string>{"Hop/", "Thump/"}));

  // Another file: the first one's sustained effect goes.
  writeAll(m_dir.path() / "other.json", R"({"jump": "Hop"})");
  m_effects.load("$GAME_DATA/other.json");
  EXPECT_TRUE(pBreath->isDestroyed());
  EXPECT_TRUE(m_effects.m_arrStateEffects[CharacterMovementEffects::Run].vecFrameEffects.empty());
  EXPECT_TRUE(m_effects.m_arrEventEffects[CharacterMovementEffects::Land].empty());

  // An effects record that goes takes its sustained effects with it.
  std::shared_ptr<Effect> pSwim;
  {
    writeAll(m_dir.path() / "swim.json", R"({"swim fwd": {"sustainedEffects": [{"effect": "Breath"}]}})");
    CharacterMovementEffects other(m_pShared);
    other.m_ownerId = 12;
    other.load("$GAME_DATA/swim.json");
    pSwim = other.m_arrStateEffects[CharacterMovementEffects::SwimForward].vecSustainedEffects.at(0).pEffect;
  }
  ASSERT_TRUE(pSwim);
  EXPECT_TRUE(pSwim->isDestroyed());

  // Without its character nothing plays.
  m_characters.dropCharacter(12);
  m_effects.playJump();
  run(0.1f + 0.001f, 1.0f, true);
  EXPECT_TRUE(played().empty());
}

} // namespace

} // namespace movement_effects_test
