#pragma once
// The character customisation window: body type and, per garment slot, a style chosen with the
// previous and next buttons, edited on the user's customisation record (read from the user's
// "character" file when the window is made). Back and the Cancel key call back(); every change
// calls onCustomizationChanged. The garment catalogue gives each slot its default garment (and
// nothing for the slots that may stay empty); the style is the slot's colour index. Main thread.
#include "character/CharacterCustomization.h"
#include "gui/GuiBase.h"

#include <memory>
#include <string>

class CompoundButton;
namespace MyGUI {
class Widget;
class TextBox;
} // namespace MyGUI

class CharacterCustomizationGui : public GuiBase {
public:
  static constexpr uint32_t kStyleCount = 8;

  CharacterCustomizationGui();
  ~CharacterCustomizationGui() override;

  void initialize() override;
  void shutdown() override;
  bool onKeyEvent(const InputEvent& event) override;
  virtual void back() { close(); }
  virtual void onCustomizationChanged(const CharacterCustomization& /*customization*/) {}

  // The user's saved customisation, the default when the file is missing or unreadable (logged).
  static CharacterCustomization loadUserCustomization();
  static bool saveUserCustomization(const CharacterCustomization& customization);
  // -1 for an empty slot, else the colour index.
  int32_t getStyle(uint32_t uSlot) const;
  // Steps a slot's style forwards or backwards; slots that may be empty pass through "none".
  void stepStyle(uint32_t uSlot, int32_t iStep);
  void setBodyType(uint8_t uType);
  static bool slotMayBeEmpty(uint32_t uSlot) { return CharacterCustomization::defaultGarment(uSlot).isNil(); }

  CharacterCustomization& getCustomization() { return m_customization; }

protected:
  void refreshTexts();
  void changed();

  CharacterCustomization m_customization;

private:
  void onClicked(MyGUI::Widget* pSender);

  MyGUI::Widget* m_pBodyA = nullptr;
  MyGUI::Widget* m_pBodyB = nullptr;
  MyGUI::Widget* m_arrPrevious[CharacterCustomization::kSlotCount] = {};
  MyGUI::Widget* m_arrNext[CharacterCustomization::kSlotCount] = {};
  MyGUI::TextBox* m_arrValues[CharacterCustomization::kSlotCount] = {};
  MyGUI::Widget* m_pBack = nullptr;
  std::shared_ptr<CompoundButton> m_pBackButton;
};
