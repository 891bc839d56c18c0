#pragma once
// The character customisation window: body type and, per garment slot, a choice stepped through
// with the previous and next buttons, edited on the user's customisation record (read from the
// user's "character" file when the window is made). A slot's choices are the garments the garment
// catalogue lists for its category, each in every colour of the slot's palette (skin for the face,
// hair for the hair), after "none" where the slot may stay empty. Back and the Cancel key call
// back(); every change calls onCustomizationChanged. Main thread.
#include "character/CharacterCustomization.h"
#include "gui/GuiBase.h"

#include <memory>
#include <string>
#include <vector>

class CompoundButton;
namespace MyGUI {
class Widget;
class TextBox;
} // namespace MyGUI

class CharacterCustomizationGui : public GuiBase {
public:
  // One choice of a slot: a garment (nil: nothing) in one colour of the slot's palette.
  struct Choice {
    Uuid garment;
    uint32_t uColour = 0;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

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
  // The slot's choices in stepping order (catalogue order, colours within a garment).
  static std::vector<Choice> getChoices(uint32_t uSlot);
  // The number of colours of the slot's palette (1 for slots without one).
  static uint32_t getColourCount(uint32_t uSlot);
  // Where the record's garment and colour stand among the slot's choices; -1 when they are none
  // of them.
  int32_t getChoiceIndex(uint32_t uSlot) const;
  // Steps a slot's choice forwards or backwards, round the end; a record whose choice is none of
  // the slot's steps from the first.
  void stepChoice(uint32_t uSlot, int32_t iStep);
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
