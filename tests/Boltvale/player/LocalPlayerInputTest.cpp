// The local player's actions from the key bindings on foot: what each does to the hotbar, the zoom,
// the build and remove keys and the per-tick input record the host moves the character by.
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameSettings.h"
#include "core/input/InputEvent.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetworkClient.h"

#include <cmath>
#include <gtest/gtest.h>

namespace local_player_input_test {

namespace {

using K = KeyBindings;

class LocalPlayerInput : public ::testing::Test {
protected:
  LocalPlayerInput() {
    m_bindings.setDefaults();
    m_characters.addCharacter(std::make_shared<Character>(40));
    std::shared_ptr<Player> pPlayer = m_players.addPlayer(3);
    pPlayer->m_iCharacterId = 40;
    pPlayer->m_iScriptRef = 1; // its script instance: without one the input is swallowed
  }
  KeyBindings m_bindings;
  PlayerManager m_players;
  CharacterManager m_characters;
  MyPlayer m_player{3};
};

TEST_F(LocalPlayerInput, HotbarAndZoomActionsStayInTheirRanges) {
  struct Case {
    const char* szName;
    int iAction;
    int iTimes;
    int32_t iSlot, iFreeZoom;
  } const cases[] = {
      {"a new player starts first person on the first slot", 0, 0, 0, 0},
      {"previous item on the first slot changes nothing", K::kActionPreviousMenuItem, 1, 0, 0},
      {"next item steps", K::kActionNextMenuItem, 3, 3, 0},
      {"a menu item key selects directly", K::kActionMenuItem0 + 9, 1, 9, 0},
      {"next item on the last slot changes nothing", K::kActionNextMenuItem, 1, 9, 0},
      {"zoom in at 0 stays 0", K::kActionZoomIn, 1, 9, 0},
      {"zoom out steps up to 10 and stops", K::kActionZoomOut, 12, 9, 10},
      {"zoom in steps back", K::kActionZoomIn, 3, 9, 7},
  };
  EXPECT_EQ(m_player.getSeatedZoom(), 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    for (int i = 0; i < c.iTimes; ++i)
      EXPECT_TRUE(m_player.onActionPressed(c.iAction));
    EXPECT_EQ(m_player.getSelectedSlot(), c.iSlot);
    EXPECT_EQ(m_player.getFreeZoom(), c.iFreeZoom);
  }
}

// Cancel is the player's only while a build or removal is under way, and then only stops it.
TEST_F(LocalPlayerInput, CancelIsTakenOnlyWhileBuildingOrRemoving) {
  EXPECT_FALSE(m_player.onActionPressed(K::kActionCancel));
  ASSERT_TRUE(m_player.onActionPressed(K::kActionCreate));
  EXPECT_TRUE(m_player.onActionPressed(K::kActionCancel));
  EXPECT_FALSE(m_player.onActionReleased(K::kActionCreate)) << "the cancelled build's release is no one's";
  EXPECT_FALSE(m_player.onActionPressed(K::kActionCancel));
  ASSERT_TRUE(m_player.onActionPressed(K::kActionAttack));
  EXPECT_TRUE(m_player.onActionPressed(K::kActionCancel));
}

// The movement keys become the move angle (0 right, pi/2 ahead) and the moving flag; the view goes
// with them; the record travels in steps of 2 pi / 256.
TEST_F(LocalPlayerInput, MovementKeysMakeTheInputRecordTheHostReads) {
  struct Case {
    const char* szName;
    std::vector<int> vecHeld;
    bool bMoving;
    float fAngle;
  } const cases[] = {
      {"forward", {K::kActionForward}, true, 1.5707964f},
      {"right", {K::kActionStrafeRight}, true, 0.0f},
      {"back and left", {K::kActionBackward, K::kActionStrafeLeft}, true, -2.3561945f},
      {"forward and back cancel out", {K::kActionForward, K::kActionBackward}, false, 0.0f},
  };
  m_player.setView(0.5f, -0.25f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    for (int iAction : c.vecHeld)
      EXPECT_TRUE(m_player.onActionPressed(iAction));
    m_player.updateTickInput();
    const MyPlayer::InputRecord& input = m_player.getInputRecord();
    EXPECT_EQ((input.uFlags & MyPlayer::kInputMoving) != 0, c.bMoving);
    if (c.bMoving) {
      EXPECT_FLOAT_EQ(input.fMoveAngle, c.fAngle);
    }
    EXPECT_FLOAT_EQ(input.fYaw, 0.5f);
    EXPECT_FLOAT_EQ(input.fPitch, -0.25f);
    for (int iAction : c.vecHeld)
      EXPECT_TRUE(m_player.onActionReleased(iAction));
  }
  // Jump and crawl are flags while held; sprint needs a character, its key and moving.
  EXPECT_TRUE(m_player.onActionPressed(K::kActionJump));
  EXPECT_TRUE(m_player.onActionPressed(K::kActionSprint));
  m_player.updateTickInput();
  EXPECT_EQ(m_player.getInputRecord().uFlags, MyPlayer::kInputJump) << "standing still is no sprint";
  EXPECT_TRUE(m_player.onActionPressed(K::kActionForward));
  m_player.updateTickInput();
  EXPECT_EQ(m_player.getInputRecord().uFlags,
            MyPlayer::kInputJump | MyPlayer::kInputSprint | MyPlayer::kInputMoving);
  EXPECT_TRUE(m_player.onActionReleased(K::kActionForward));
  uint8_t arrWire[4];
  encodePlayerInput(m_player.getInputRecord().uFlags, 1.5707964f, 0.5f, -0.25f, arrWire);
  EXPECT_EQ(arrWire[1], 64) << "a quarter turn";
  EXPECT_EQ(arrWire[2], 20);
  EXPECT_EQ(arrWire[3], 54);
  m_player.resetMovement();
  m_player.updateTickInput();
  EXPECT_EQ(m_player.getInputRecord().uFlags, 0);
}

// The mouse look turns by the counts times pi/1000 times the aim sensitivity ("MouseSpeed", 1 without
// it), the vertical the other way round with "InvYAxisState" 1; the options are read at every move.
TEST_F(LocalPlayerInput, TheMouseLookTurnsByTheAimSensitivity) {
  struct Row {
    const char* szName;
    bool bSettings;
    float fSpeed;
    int32_t iInvert;
    float fYawPerCount, fPitchPerCount;
  };
  const float kCount = 0.0031415926535897933f;
  const Row rows[] = {
      {"no settings", false, 0.0f, 0, kCount, kCount},
      {"the default sensitivity", true, 0.5f, 0, 0.5f * kCount, 0.5f * kCount},
      {"twice as fast", true, 2.0f, 0, 2.0f * kCount, 2.0f * kCount},
      {"the vertical inverted", true, 1.0f, 1, kCount, -kCount},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::unique_ptr<GameSettings> pSettings;
    if (row.bSettings) {
      pSettings = std::make_unique<GameSettings>();
      pSettings->setFloat("MouseSpeed", row.fSpeed);
      pSettings->setInt("InvYAxisState", row.iInvert);
    }
    m_player.setView(0.0f, 0.0f);
    InputEvent move;
    move.eKind = InputEventKind::MouseMove;
    move.move.iDx = 100;
    move.move.iDy = 40;
    ASSERT_TRUE(m_player.onMouseMoved(move));
    EXPECT_NEAR(m_player.getYaw(), MyPlayer::kTwoPi - 100.0f * row.fYawPerCount, 1e-5f);
    EXPECT_NEAR(m_player.getPitch(), -40.0f * row.fPitchPerCount, 1e-6f);
  }
}

// The hotbar row keys go round the three rows either way; a direct row key picks its row; each
// change drops a build under way.
TEST_F(LocalPlayerInput, TheHotbarRowKeysGoRoundTheThreeRows) {
  struct Case {
    const char* szName;
    int iAction;
    int32_t iRow;
  } const cases[] = {
      {"previous from the first row is the last", K::kActionPreviousHotbar, 2},
      {"next from the last row is the first", K::kActionNextHotbar, 0},
      {"next steps", K::kActionNextHotbar, 1},
      {"the third row's key", K::kActionSelectHotbar1 + 2, 2},
      {"previous steps back", K::kActionPreviousHotbar, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    ASSERT_TRUE(m_player.onActionPressed(K::kActionCreate));
    EXPECT_TRUE(m_player.onActionPressed(c.iAction));
    m_player.getInventory().updateSelection();
    EXPECT_EQ(m_player.getInventory().getHotbarRow(), c.iRow);
    EXPECT_FALSE(m_player.onActionPressed(K::kActionCancel)) << "the row change dropped the build";
  }
}

// The mouse look keeps the yaw in [0, 2 pi) however far it turns, and stops the pitch at
// 1.5705521861698966 either way.
TEST_F(LocalPlayerInput, TheMouseLookWrapsTheYawAndClampsThePitch) {
  const float kCount = float(MyPlayer::kRadiansPerCount);
  const float kTwoPi = float(MyPlayer::kTwoPi);
  struct Case {
    const char* szName;
    float fYaw, fPitch;
    int32_t iDx, iDy;
    float fYawAfter, fPitchAfter;
  } const cases[] = {
      {"a turn left past zero comes in below 2 pi", 0.1f, 0.0f, 100, 0, 0.1f - 100.0f * kCount + kTwoPi,
       0.0f},
      {"a turn right past 2 pi comes in above zero", 6.2f, 0.0f, -100, 0, 6.2f + 100.0f * kCount - kTwoPi,
       0.0f},
      {"several turns wrap once each", 1.0f, 0.0f, -4000, 0, std::fmod(1.0f + 4000.0f * kCount, kTwoPi),
       0.0f},
      {"looking up stops short of straight up", 0.0f, 1.5f, 0, -2000, 0.0f, 1.5705521861698966f},
      {"looking down stops short of straight down", 0.0f, -1.5f, 0, 2000, 0.0f, -1.5705521861698966f},
      {"a view set past straight up stops where the mouse does", 0.0f, 1.6f, 0, 0, 0.0f, 1.5705521861698966f},
      {"a view set steeply down is kept", 0.0f, -1.56f, 0, 0, 0.0f, -1.56f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_player.setView(c.fYaw, c.fPitch);
    InputEvent move;
    move.eKind = InputEventKind::MouseMove;
    move.move.iDx = c.iDx;
    move.move.iDy = c.iDy;
    ASSERT_TRUE(m_player.onMouseMoved(move));
    EXPECT_GE(m_player.getYaw(), 0.0f);
    EXPECT_LT(m_player.getYaw(), MyPlayer::kTwoPi);
    EXPECT_NEAR(m_player.getYaw(), c.fYawAfter, 1e-4f);
    EXPECT_FLOAT_EQ(m_player.getPitch(), c.fPitchAfter);
  }
}

// An ordinary character sprints only within 45 degrees of straight ahead; the builder sprints any
// way it moves; a script's block stops both.
TEST_F(LocalPlayerInput, SprintIsTakenOnlyTowardsAheadSaveForTheBuilder) {
  struct Row {
    const char* szName;
    std::vector<int> vecHeld;
    bool bBuilder, bBlocked, bSprint;
  } const rows[] = {
      {"ahead", {K::kActionForward}, false, false, true},
      {"ahead and right, on the edge", {K::kActionForward, K::kActionStrafeRight}, false, false, true},
      {"ahead and left, on the other edge", {K::kActionForward, K::kActionStrafeLeft}, false, false, true},
      {"sideways", {K::kActionStrafeRight}, false, false, false},
      {"backwards", {K::kActionBackward}, false, false, false},
      {"back and left", {K::kActionBackward, K::kActionStrafeLeft}, false, false, false},
      {"the builder sideways", {K::kActionStrafeLeft}, true, false, true},
      {"the builder backwards", {K::kActionBackward}, true, false, true},
      {"the builder standing", {}, true, false, false},
      {"blocked by a script", {K::kActionForward}, false, true, false},
      {"the builder blocked by a script", {K::kActionBackward}, true, true, false},
  };
  std::shared_ptr<Character> pCharacter = m_characters.getCharacter(40);
  ASSERT_TRUE(pCharacter);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    pCharacter->m_uidCharacterType = row.bBuilder ? Character::kBuilderType : Uuid();
    m_player.setBlockSprinting(row.bBlocked);
    EXPECT_TRUE(m_player.onActionPressed(K::kActionSprint));
    for (int iAction : row.vecHeld)
      EXPECT_TRUE(m_player.onActionPressed(iAction));
    m_player.updateTickInput();
    EXPECT_EQ((m_player.getInputRecord().uFlags & MyPlayer::kInputSprint) != 0, row.bSprint);
    m_player.resetMovement();
  }
}

// A tumbling character drops the build and the removal and lets go of the tinker key at every tick
// batch, and stops walking; what it uses it keeps holding.
TEST_F(LocalPlayerInput, TumblingCancelsBuildRemoveAndTinkerEachBatchButKeepsUse) {
  std::shared_ptr<Character> pCharacter = m_characters.getCharacter(40);
  ASSERT_TRUE(pCharacter);
  ASSERT_TRUE(m_player.onActionPressed(K::kActionUse));
  ASSERT_TRUE(m_player.onActionPressed(K::kActionTinker));
  m_player.endButtonFrame();
  pCharacter->m_uStateFlags = 0x20;
  ASSERT_TRUE(pCharacter->isTumbling());
  for (int iBatch = 0; iBatch < 2; ++iBatch) {
    SCOPED_TRACE(iBatch);
    ASSERT_TRUE(m_player.onActionPressed(K::kActionCreate));
    ASSERT_TRUE(m_player.onActionPressed(K::kActionForward));
    m_player.updateTickInput();
    EXPECT_FALSE(m_player.onActionReleased(K::kActionCreate)) << "the build was dropped";
    EXPECT_EQ(m_player.getUseState(), MyPlayer::kButtonHeld);
    EXPECT_EQ(m_player.getTinkerState(), iBatch == 0 ? MyPlayer::kButtonReleased : MyPlayer::kButtonIdle);
    EXPECT_EQ(m_player.getInputRecord().uFlags & MyPlayer::kInputMoving, 0);
    m_player.endButtonFrame();
  }
  pCharacter->m_uStateFlags = 0;
  ASSERT_TRUE(m_player.onActionPressed(K::kActionAttack));
  m_player.updateTickInput();
  EXPECT_TRUE(m_player.onActionReleased(K::kActionAttack)) << "standing again, a removal goes on";
}

// Without its script instance, as with controls a script locked, the player's keys are swallowed
// and the view follows the character (a script that turns the character turns the view); with it
// the view is the player's and the character takes it.
TEST_F(LocalPlayerInput, WithoutAScriptOrWithLockedControlsTheViewFollowsTheCharacter) {
  std::shared_ptr<Character> pCharacter = m_characters.getCharacter(40);
  ASSERT_TRUE(pCharacter);
  pCharacter->m_fYaw = 1.25f;
  pCharacter->m_fPitch = -0.5f;
  m_player.update(0.016f);
  EXPECT_FLOAT_EQ(m_player.getYaw(), 1.25f) << "a new character gives the view its angles";
  EXPECT_FLOAT_EQ(m_player.getPitch(), -0.5f);
  m_player.setView(2.0f, 0.25f);
  m_player.update(0.016f);
  EXPECT_FLOAT_EQ(m_player.getYaw(), 2.0f) << "the player's own view";
  EXPECT_FLOAT_EQ(pCharacter->m_fYaw, 2.0f) << "and the character looks along it";
  EXPECT_FLOAT_EQ(pCharacter->m_fSmoothPitch, 0.25f);

  struct Row {
    const char* szName;
    int32_t iScriptRef;
    bool bLocked;
  } const rows[] = {{"no script instance", -2, false}, {"controls locked", 1, true}};
  InputEvent use;
  use.eKind = InputEventKind::Key;
  use.key = KeyEventData{0, 'E', 0x12, 'e', 0};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    m_players.findPlayer(3)->m_iScriptRef = row.iScriptRef;
    m_player.setControlsLocked(row.bLocked);
    EXPECT_TRUE(m_player.isInputSwallowed());
    EXPECT_TRUE(m_player.onKeyPressed(use)) << "swallowed";
    EXPECT_EQ(m_player.getUseState(), MyPlayer::kButtonIdle);
    ASSERT_TRUE(m_player.onActionPressed(K::kActionForward));
    m_player.updateTickInput();
    EXPECT_EQ(m_player.getInputRecord().uFlags & MyPlayer::kInputMoving, 0) << "no walking";
    pCharacter->m_fYaw = 0.75f;
    pCharacter->m_fPitch = 0.125f;
    m_player.setView(3.0f, 0.0f);
    m_player.update(0.016f);
    EXPECT_FLOAT_EQ(m_player.getYaw(), 0.75f);
    EXPECT_FLOAT_EQ(m_player.getPitch(), 0.125f);
  }
}

} // namespace

} // namespace local_player_input_test
