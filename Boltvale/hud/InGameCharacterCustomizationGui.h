#pragma once
// The customisation window of play, which a script makes (bv.gui.createCharacterCustomizationGui):
// every change is worn by the local player at once (on the host its record, which every machine is
// sent; a joined machine sends the change to its host, which checks it and sends it back), closing
// saves the customisation as the user's own for later games, and each opening unlocks five garments
// for the user. It has no Back button: Use and Cancel close it, the Inventory and Handbook keys
// switch to those windows. Closed for a downed player, and hides the hotbar and the windows under it
// while open. Main thread.
#include "Boltvale/hud/CharacterCustomizationGui.h"
#include "core/Uuid.h"

#include <array>

class InGameCharacterCustomizationGui : public CharacterCustomizationGui {
public:
  // The garments every opening unlocks, in this order.
  static const std::array<Uuid, 5> kOpeningUnlocks;

  bool open() override;
  bool close() override;
  bool onKeyEvent(const InputEvent& event) override;
  bool hidesHudHotbar() const override { return true; }
  bool hidesOverlappedGuis() const override { return true; }
  bool closesWhenDowned() const override { return true; }
  void onBack() override { closeRequested(); }
  void onCustomizationChanged(const CharacterCustomization& customization) override;
};
