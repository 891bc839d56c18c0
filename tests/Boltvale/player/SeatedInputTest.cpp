// The local player's input while its character sits in a part: the seated key bindings turn keys,
// mouse buttons and the wheel into the part's actions first; what the part does not take goes on.
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameSettings.h"
#include "core/input/InputEvent.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/InGameGuiManagerInterface.h"
#include "interactable/PartControllers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace seated_input_test {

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
    std::shared_ptr<Player> pPlayer = m_players.addPlayer(3);
    pPlayer->m_iCharacterId = 40;
    pPlayer->m_iScriptRef = 1; // its script instance: without one the input is swallowed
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

// The HUD's alert line as the player writes it.
class AlertLine : public InGameGuiManagerInterface {
public:
  void displayAlertText(const std::string& sText, float fSeconds) override {
    vecTexts.push_back(sText);
    fLastSeconds = fSeconds;
  }
  std::vector<std::string> vecTexts;
  float fLastSeconds = 0.0f;
};

// Seated, Crawl steps the vehicle camera mode (none stored counts as 0) through free, follow and
// strict follow and round again, naming each for two seconds; on foot it is the crawl flag.
TEST_F(SeatedInputTest, SeatedCrawlCyclesTheVehicleCameraModeAndNamesIt) {
  GameSettings settings;
  AlertLine alerts;
  ASSERT_TRUE(m_player.onActionPressed(KeyBindings::kActionCrawl));
  m_player.updateTickInput();
  EXPECT_NE(m_player.getInputRecord().uFlags & MyPlayer::kInputCrawl, 0) << "on foot it crawls";
  ASSERT_TRUE(m_player.onActionReleased(KeyBindings::kActionCrawl));
  EXPECT_TRUE(alerts.vecTexts.empty());
  int32_t iUnset = 0;
  EXPECT_FALSE(settings.getInt("VehicleCameraMode", iUnset));

  m_pSeat->m_seat.seat(m_pCharacter);
  struct Step {
    int32_t iMode;
    const char* szName;
  } const steps[] = {
      {1, "#{MENU_OPTIONS_DISPLAY_VEHICLE_CAMERA_MODE_FREE}"},
      {2, "#{MENU_OPTIONS_DISPLAY_VEHICLE_CAMERA_MODE_FOLLOW}"},
      {3, "#{MENU_OPTIONS_DISPLAY_VEHICLE_CAMERA_MODE_STRICT_FOLLOW}"},
      {1, "#{MENU_OPTIONS_DISPLAY_VEHICLE_CAMERA_MODE_FREE}"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    EXPECT_TRUE(m_player.onActionPressed(KeyBindings::kActionCrawl));
    int32_t iMode = 0;
    EXPECT_TRUE(settings.getInt("VehicleCameraMode", iMode));
    EXPECT_EQ(iMode, step.iMode);
    ASSERT_FALSE(alerts.vecTexts.empty());
    EXPECT_EQ(alerts.vecTexts.back(), step.szName);
    EXPECT_FLOAT_EQ(alerts.fLastSeconds, 2.0f);
    m_player.updateTickInput();
    EXPECT_EQ(m_player.getInputRecord().uFlags & MyPlayer::kInputCrawl, 0) << "seated it never crawls";
  }
  m_pSeat->releaseInteraction();
}

// In a camera part key releases stay with the camera while the mouse still turns its view; back on
// foot releases reach the player again.
TEST_F(SeatedInputTest, InACameraPartKeyReleasesAreNotThePlayers) {
  auto pCamera = std::make_shared<CameraController>(11);
  NetObj::setSelf(pCamera);
  m_creations.addController(11, pCamera);
  InputEvent move;
  move.eKind = InputEventKind::MouseMove;
  move.move.iDx = 50;
  m_player.setView(1.0f, 0.0f);
  ASSERT_TRUE(m_player.onActionPressed(KeyBindings::kActionForward));

  pCamera->m_seat.seat(m_pCharacter);
  ASSERT_TRUE(m_player.isLockedToCamera());
  EXPECT_TRUE(m_player.onMouseMoved(move)) << "the mouse turns the camera's view";
  EXPECT_NE(m_player.getYaw(), 1.0f);
  EXPECT_FALSE(m_player.onActionReleased(KeyBindings::kActionForward));
  pCamera->releaseInteraction();

  m_pSeat->m_seat.seat(m_pCharacter);
  EXPECT_FALSE(m_player.isLockedToCamera()) << "a driver's seat is no camera";
  m_pSeat->releaseInteraction();
  EXPECT_TRUE(m_player.onActionReleased(KeyBindings::kActionForward));
}

} // namespace

} // namespace seated_input_test
