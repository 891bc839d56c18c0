#include "Boltvale/hud/InGameCharacterCustomizationGui.h"

#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "character/GarmentUnlocks.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/input/InputEvent.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiHelpersCommon.h"

#include <MyGUI.h>

const std::array<Uuid, 5> InGameCharacterCustomizationGui::kOpeningUnlocks = {
    Uuid::fromString("e50b3ceb-aa46-4f3e-8343-f28b6cbe34d0"),
    Uuid::fromString("30fd5d33-44f2-46c3-9cbd-b7d86c3ff198"),
    Uuid::fromString("ddac9cbf-422c-4523-97dd-3503d54d4628"),
    Uuid::fromString("3351aec3-5664-4c68-b94e-8990f9d67685"),
    Uuid::fromString("3ad8fb46-cd26-4770-b928-790060b219d8")};

bool InGameCharacterCustomizationGui::open() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned()) return false;
  // Left with Use, Cancel or the script: there is no menu to go back to in play.
  if (MyGUI::Widget* pPanel = getMainPanel())
    if (MyGUI::Widget* pBack = GuiHelpersCommon::findWidget(pPanel, "Back")) pBack->setVisible(false);
  // A garment the user has already (or one the catalogue does not hold) is left as it is.
  for (const Uuid& garment : kOpeningUnlocks)
    GarmentUnlocks::grantItem(garment);
  return CharacterCustomizationGui::open();
}

bool InGameCharacterCustomizationGui::close() {
  if (!saveUserCustomization(m_customization))
    RW_LOG_ERROR(__FILE__, ":", __LINE__,
                 " CharacterCustomizationMenu: failed to save character customization");
  return CharacterCustomizationGui::close();
}

bool InGameCharacterCustomizationGui::onKeyEvent(const InputEvent& event) {
  if (g_rigworkKeyBindings == nullptr || event.eKind != InputEventKind::Key) return false;
  switch (g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers)) {
  case KeyBindings::kActionUse:
  case KeyBindings::kActionCancel:
    closeRequested();
    return true;
  case KeyBindings::kActionInventory:
    if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->closeActiveGui();
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->getInventory().setGuiOpen(true);
    return true;
  case KeyBindings::kActionHandbook:
    if (g_rigworkInGameGuiManager != nullptr) {
      g_rigworkInGameGuiManager->closeActiveGui();
      g_rigworkInGameGuiManager->openHandbook();
    }
    return true;
  default:
    return false;
  }
}

void InGameCharacterCustomizationGui::onCustomizationChanged(const CharacterCustomization& customization) {
  if (g_rigworkMyPlayer == nullptr) {
    RW_ASSERT_TEXT("PlayCore::getMyPlayer()");
    return;
  }
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(g_rigworkMyPlayer->getPlayerId())
                                        : nullptr;
  if (!pPlayer) return;
  // Another body type changes every slot; otherwise only a changed garment or colour counts.
  const bool bChanged = customization.characterType != pPlayer->m_customization.characterType ||
                        CharacterCustomization::getChangedSlots(customization, pPlayer->m_customization) != 0;
  // On the host it is worn at once; a joined machine sends it to its host, and wears what the
  // host sends back.
  if (bChanged) pPlayer->setCustomization(customization);
}
