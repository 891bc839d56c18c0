// The local player's sledgehammer: the swings the buttons start and chain, the one attack each
// swing makes at its hit time (from the look ray, 2.4 m along it), the guard, and what a put-away
// hammer or a player without a character does not do. The local player holds it in the last
// hotbar slot, where its build key swings it.
#include "Boltvale/SledgehammerTool.h"
#include "Boltvale/MyPlayer.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/input/InputEvent.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "physics/PhysicsTypes.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <vector>

namespace {

constexpr float kFrame = 0.025f;
using B = SledgehammerTool::Button;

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
    m_players.addPlayer(3)->m_iCharacterId = 40;
    m_players.addPlayer(4)->m_iCharacterId = -1;
  }
  // Frames of the hammer with the primary button held for the first iHeld frames (pressed on the
  // first), then released; the secondary idle. The attacks it made, counted as they are queued.
  size_t frames(SledgehammerTool& hammer, int iFrames, const std::vector<int>& vecPressFrames, int iHeld = 0,
                int iDeactivateAt = -1) {
    for (int i = 0; i < iFrames; ++i) {
      int32_t iPrimary = B::Released;
      if (i < iHeld) iPrimary = i == 0 ? B::Pressed : B::Held;
      if (i == iHeld && iHeld > 0) iPrimary = B::ReleasedNow;
      for (int iPress : vecPressFrames)
        if (i == iPress) iPrimary = B::Pressed;
      if (i == iDeactivateAt) hammer.deactivate();
      hammer.tick(kFrame);
      hammer.update(kFrame);
      hammer.onEquippedUpdate(B::Released, iPrimary, Vec3(1, 2, 3), Vec3(0, 7.5f, 0));
      // A new swing: an attack state after another state, or the other attack state.
      const bool bAttack = hammer.getState() == SledgehammerTool::Attack;
      if (bAttack && (!m_bWasAttacking || hammer.getSwingIndex() != m_uLastIndex))
        m_vecSwings.push_back(hammer.getSwingIndex());
      m_bWasAttacking = bAttack;
      m_uLastIndex = hammer.getSwingIndex();
    }
    return m_melee.getQueuedCount();
  }
  const std::vector<uint32_t>& swings() const { return m_vecSwings; }

  LogCapture m_log{LogCapture::Asserts::Apart};
  ScopedRole m_host{ScopedRole::Host, 1};
  PlayerManager m_players;
  CharacterManager m_characters;
  MeleeManager m_melee;
  std::vector<uint32_t> m_vecSwings; // the swing index of each swing started
  bool m_bWasAttacking = false;
  uint32_t m_uLastIndex = 0;
};

TEST_F(SledgehammerToolTest, EachSwingMakesOneAttackAndLatePressesChainTheNext) {
  // Swings last 0.6 s (24 frames); a press after the first 0.25 s (10 frames) chains the next.
  struct Case {
    const char* szName;
    int iFrames;
    std::vector<int> vecPresses;
    int iHeld;
    int iDeactivateAt;
    size_t uAttacks;
    std::vector<uint32_t> vecSwings;
  };
  const Case arrCases[] = {
      {"one press", 60, {0}, 0, -1, 1, {0}},
      {"held: swings alternate without a break", 96, {}, 96, -1, 4, {0, 1, 0, 1}},
      {"a second press too early does not chain", 60, {0, 5}, 0, -1, 1, {0}},
      {"a second press late enough chains", 60, {0, 15}, 0, -1, 2, {0, 1}},
      {"pressed again after the swing ran out starts anew", 80, {0, 40}, 0, -1, 2, {0, 0}},
      {"put away before the hit", 60, {0}, 0, 3, 0, {0}},
      {"put away after the hit", 60, {0}, 0, 8, 1, {0}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_melee.setTickInProgress(1000); // what waits is dropped: there is no world
    m_melee.update(0);
    m_melee.setTickInProgress(100);
    m_vecSwings.clear();
    m_bWasAttacking = false;
    SledgehammerTool hammer(3);
    EXPECT_EQ(frames(hammer, c.iFrames, c.vecPresses, c.iHeld, c.iDeactivateAt), c.uAttacks);
    EXPECT_EQ(swings(), c.vecSwings);
  }
  // The last attack queued: the player's, in its character's world, along the look ray.
  m_melee.setTickInProgress(1000);
  m_melee.update(0);
  SledgehammerTool hammer(3);
  ASSERT_EQ(frames(hammer, 10, {0}), 1u);
  const MeleeAttackRecord& record = m_melee.getQueued().front();
  EXPECT_EQ(record.uAttackKey, MeleeManager::attackKey(SledgehammerTool::kAttack));
  EXPECT_EQ(record.uWorldId, 2);
  EXPECT_EQ(record.uAttackerKind, MeleeManager::kPlayerAttacker);
  EXPECT_EQ(record.iAttackerId, 3);
  EXPECT_EQ(record.iDamage, 20);
  EXPECT_EQ(record.origin, Vec3(1, 2, 3));
  EXPECT_EQ(record.range, Vec3(0, 2.4f, 0));
  EXPECT_EQ(record.fPower, 5000.0f);
}

TEST_F(SledgehammerToolTest, APlayerWithoutACharacterSwingsAtNothing) {
  SledgehammerTool hammer(4);
  EXPECT_EQ(frames(hammer, 30, {0}), 0u);
  EXPECT_EQ(swings(), std::vector<uint32_t>{0}) << "the swing itself still plays";
}

TEST_F(SledgehammerToolTest, TheGuardRisesOnlyWhenTheHammerIsReadyAndHoldsWhileHeld) {
  SledgehammerTool hammer(3);
  auto frame = [&](int32_t iSecondary, int32_t iPrimary) {
    hammer.tick(kFrame);
    hammer.update(kFrame);
    hammer.onEquippedUpdate(iSecondary, iPrimary, Vec3(0), Vec3(0, 1, 0));
    return hammer.getState();
  };
  EXPECT_EQ(frame(B::Released, B::Pressed), SledgehammerTool::Attack);
  EXPECT_EQ(frame(B::Pressed, B::Released), SledgehammerTool::Attack) << "not during a swing";
  for (int i = 0; i < 40; ++i)
    frame(B::Held, B::Released);
  EXPECT_NE(hammer.getState(), SledgehammerTool::Guard) << "holding it through a swing needs a new press";
  EXPECT_EQ(frame(B::Pressed, B::Released), SledgehammerTool::Guard);
  EXPECT_TRUE(hammer.blocksSprint());
  EXPECT_EQ(frame(B::Held, B::Released), SledgehammerTool::Guard);
  EXPECT_EQ(frame(B::ReleasedNow, B::Released), SledgehammerTool::Idle);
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

// The local player's last hotbar slot holds the hammer: there the build key swings it.
TEST_F(SledgehammerToolTest, TheLocalPlayerSwingsTheHammerFromItsLastSlot) {
  MyPlayer player(3);
  player.initialize();
  EXPECT_EQ(player.getHotbarItem(MyPlayer::kSledgehammerSlot), SledgehammerTool::kItem);
  InputEvent press;
  press.eKind = InputEventKind::MouseButton;
  press.button.iButton = 0; // the build key without bindings
  auto click = [&] {
    player.onMousePressed(press);
    player.logicUpdate(kFrame);
    player.onMouseReleased(press);
    for (int i = 0; i < 30; ++i)
      player.logicUpdate(kFrame);
  };
  click();
  EXPECT_EQ(m_melee.getQueuedCount(), 0u) << "slot 1 builds";
  player.selectHotbarSlot(MyPlayer::kSledgehammerSlot);
  click();
  EXPECT_EQ(m_melee.getQueuedCount(), 1u);
}

} // namespace
