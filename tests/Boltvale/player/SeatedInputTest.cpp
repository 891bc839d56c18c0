// The local player's input while its character sits in a part: the seated key bindings turn keys,
// mouse buttons and the wheel into the part's actions first; what the part does not take goes on.
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/input/InputEvent.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"

#include <gtest/gtest.h>

namespace {

InputEvent keyEvent(int32_t iKey, bool bReleased) {
  InputEvent event;
  event.eKind = InputEventKind::Key;
  event.key.iVirtualKey = iKey;
  event.key.iReleased = bReleased ? 1 : 0;
  return event;
}

InputEvent buttonEvent(int32_t iButton) {
  InputEvent event;
  event.eKind = InputEventKind::MouseButton;
  event.button.iButton = iButton;
  return event;
}

class SeatedInputTest : public ::testing::Test {
protected:
  SeatedInputTest() {
    m_bindings.setDefaults();
    m_pCharacter = std::make_shared<Character>(40);
    m_characters.addCharacter(m_pCharacter);
    m_players.addPlayer(3)->m_iCharacterId = 40;
    m_pSeat = std::make_shared<SteeringController>(9);
    NetObj::setSelf(m_pSeat);
    m_creations.addController(9, m_pSeat);
  }
  uint8_t keys() const { return m_pSeat->m_steering.m_uInputFlags; }

  KeyBindings m_bindings;
  CreationManager m_creations;
  PlayerManager m_players;
  CharacterManager m_characters;
  MyPlayer m_player{3};
  std::shared_ptr<Character> m_pCharacter;
  std::shared_ptr<SteeringController> m_pSeat;
};

TEST_F(SeatedInputTest, TheSeatTakesItsKeysFirst) {
  struct Step {
    const char* szName;
    bool bSeated;
    InputEvent event;
    bool bTaken;
    uint8_t uKeysAfter;
    int32_t iHotbarAfter;
  } const steps[] = {
      {"standing: W walks the player", false, keyEvent('W', false), true, 0, 0},
      {"standing: 3 picks a hotbar slot", false, keyEvent('3', false), true, 0, 2},
      {"seated: W drives forward", true, keyEvent('W', false), true, SteeringFlag::Forward, 2},
      {"seated: A steers left too", true, keyEvent('A', false), true,
       SteeringFlag::Forward | SteeringFlag::Left, 2},
      {"seated: letting go of W", true, keyEvent('W', true), true, SteeringFlag::Left, 2},
      {"seated: 1 uses the first seat child, not the hotbar", true, keyEvent('1', false), true,
       SteeringFlag::Left, 2},
      {"seated: the build button is swallowed", true, buttonEvent(0), true, SteeringFlag::Left, 2},
      {"seated: a key the seat has no use for goes on", true, keyEvent('Z', false), false, SteeringFlag::Left,
       2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    if (step.bSeated && !m_pSeat->m_seat.getUser()) m_pSeat->m_seat.seat(m_pCharacter);
    bool bTaken = false;
    if (step.event.eKind == InputEventKind::Key)
      bTaken =
          step.event.key.iReleased ? m_player.onKeyReleased(step.event) : m_player.onKeyPressed(step.event);
    else
      bTaken = m_player.onMousePressed(step.event);
    EXPECT_EQ(bTaken, step.bTaken);
    EXPECT_EQ(keys(), step.uKeysAfter);
    EXPECT_EQ(m_player.getSelectedSlot(), step.iHotbarAfter);
  }
  m_pSeat->releaseInteraction();
}

// On foot a wheel notch picks the next or previous hotbar slot (no wrap-around); with Shift it turns
// the build candidate at the next logic update and plays the turn's sound, once a notch.
TEST_F(SeatedInputTest, AWheelNotchOnFootPicksASlotAndWithShiftTurnsTheCandidateWithItsSound) {
  AudioManager audio;
  InputEvent wheel;
  wheel.eKind = InputEventKind::Wheel;
  wheel.wheel.iDelta = -kWheelDeltaPerNotch;
  ASSERT_EQ(m_player.getSelectedSlot(), 0);
  EXPECT_TRUE(m_player.onMouseWheel(wheel));
  EXPECT_EQ(m_player.getSelectedSlot(), 1) << "down is the next slot";
  wheel.wheel.iDelta = kWheelDeltaPerNotch;
  EXPECT_TRUE(m_player.onMouseWheel(wheel));
  EXPECT_TRUE(m_player.onMouseWheel(wheel));
  EXPECT_EQ(m_player.getSelectedSlot(), 0) << "up stops at the first slot";
  EXPECT_TRUE(audio.getQueuedRequests().empty());

  wheel.wheel.iModifiers = InputModifier::Shift;
  EXPECT_TRUE(m_player.onMouseWheel(wheel));
  m_player.logicUpdate(0.025f);
  const std::vector<AudioRequest> vecRequests = audio.getQueuedRequests();
  ASSERT_EQ(vecRequests.size(), 1u);
  EXPECT_EQ(vecRequests[0].sEventName, "GUI Shape rotate");
  EXPECT_EQ(vecRequests[0].uKind, uint32_t(REQUEST_EVENT_SINGLE_3D));
  wheel.wheel.iDelta = -kWheelDeltaPerNotch;
  EXPECT_TRUE(m_player.onMouseWheel(wheel));
  m_player.logicUpdate(0.025f);
  EXPECT_EQ(audio.getQueuedRequests().size(), 2u) << "every notch, either way";
}

} // namespace
