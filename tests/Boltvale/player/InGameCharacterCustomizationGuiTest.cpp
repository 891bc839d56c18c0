// The customisation window of play: a change is worn by the local player's record only when a
// garment or colour differs or the body type does (which changes every slot); nothing happens
// without the player's record; the window does not open without a local player or for a downed
// one.
#include "Boltvale/hud/InGameCharacterCustomizationGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "character/CharacterManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace in_game_character_customization_gui_test {

TEST(InGameCharacterCustomizationGui, AChangeIsWornOnlyWhenItDiffersAndABodyTypeChangeCounts) {
  LogCapture log(LogCapture::Asserts::Apart);
  ScopedRole asHost(ScopedRole::Host, 1);
  PlayerManager players;
  const std::shared_ptr<Player> pPlayer = players.addPlayer(5);
  MyPlayer me(5);
  InGameCharacterCustomizationGui window;
  struct Row {
    const char* szWhat;
    std::function<void(CharacterCustomization&)> fnEdit;
    bool bWorn;
  } const rows[] = {
      {"the record the player wears already", [](CharacterCustomization&) {}, false},
      {"another hair colour", [](CharacterCustomization& c) { c.colourIndex[1] = 2; }, true},
      {"the same again", [](CharacterCustomization& c) { c.colourIndex[1] = 2; }, false},
      {"the other body type alone", [](CharacterCustomization& c) { c.characterType = 1; }, true},
      {"another torso garment",
       [](CharacterCustomization& c) {
         c.garments[3] = Uuid::fromString("6413e3f6-1eb9-4bf4-8c17-88f32e31f458");
       },
       true},
  };
  CharacterCustomization record = pPlayer->m_customization;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    row.fnEdit(record);
    const uint32_t uRevision = pPlayer->m_uCustomizationRevision;
    window.onCustomizationChanged(record);
    EXPECT_EQ(pPlayer->m_uCustomizationRevision, uRevision + (row.bWorn ? 1u : 0u));
    EXPECT_EQ(pPlayer->m_customization, record);
  }
  // Without the player's record nothing is worn anywhere.
  players.removePlayer(5);
  const uint32_t uRevision = pPlayer->m_uCustomizationRevision;
  record.colourIndex[1] = 3;
  window.onCustomizationChanged(record);
  EXPECT_EQ(pPlayer->m_uCustomizationRevision, uRevision);
  EXPECT_TRUE(log.asserts().empty());
}

TEST(InGameCharacterCustomizationGui, ItDoesNotOpenWithoutALocalPlayer) {
  LogCapture log(LogCapture::Asserts::Apart);
  InGameCharacterCustomizationGui window;
  EXPECT_FALSE(window.open());
  EXPECT_FALSE(window.isActive());
  window.onCustomizationChanged(window.getCustomization());
  EXPECT_EQ(log.asserts().size(), 1u) << "a change without a local player is reported";
}

} // namespace in_game_character_customization_gui_test
