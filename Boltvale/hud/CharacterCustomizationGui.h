#pragma once
// The character customisation window: the gender buttons, a column of category tabs (one per body
// slot), the garments the user may wear in the current category as a grid of pictures (with
// "Empty" first where the slot may stay bare), the skin or hair swatches above it for the face and
// the hair, and the category and garment title over both. It edits a working copy of the user's
// saved customisation (read when the window is made, garments the user may not wear replaced by
// their slot's default); every gender, garment or colour change is handed to the subclass through
// onCustomizationChanged, Back and the Cancel key through onBack. The window saves and sends
// nothing itself. The working record, the current category and swatch and the garment grid's
// place survive shutdown, so that a rebuild after a resize shows the same edits. Main thread.
#include "character/CharacterCustomization.h"
#include "character/CharacterCustomizationManager.h"
#include "gui/GuiBase.h"

#include <MyGUI_Types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CompoundButton;
class RadioButtonSet;
namespace MyGUI {
class Widget;
class Button;
class TextBox;
class ItemBox;
struct IBDrawItemInfo;
struct IBNotifyItemData;
} // namespace MyGUI

// The data of one garment cell: the garment (nil: none) and its catalogue name.
struct CharacterCustomizationGuiItem {
  Uuid uuid;
  std::string sName;
};

class CharacterCustomizationGui : public GuiBase {
public:
  static constexpr const char* kLayoutPath =
      "$GAME_DATA/Gui/Layouts/CharacterCustomization/CharacterCustomizationMenu.layout";
  static constexpr const char* kFeatureItemPath =
      "$GAME_DATA/Gui/Layouts/CharacterCustomization/CharacterFeatureItem.layout";
  static constexpr const char* kColorItemPath = "$GAME_DATA/Gui/Layouts/Common/ColorItem.layout";
  static constexpr const char* kIconResource = "CustomizationIconMap";
  // The garment that stands for "no garment" in the pictures and titles.
  static constexpr const char* kEmptyGarment = "4fd6672e-27b6-42c6-8ba6-60837087a641";
  // The tabs in their column, top to bottom.
  static const std::array<const char*, CustomizationCategory_COUNT> kTabNames;

  CharacterCustomizationGui();
  ~CharacterCustomizationGui() override;

  void initialize() override;
  void shutdown() override;
  bool onKeyEvent(const InputEvent& event) override;
  virtual void onBack() = 0;
  virtual void onCustomizationChanged(const CharacterCustomization& customization) = 0;

  // The user's saved customisation, the default when the file is missing or unreadable (logged),
  // each garment the user may not wear replaced by its slot's default.
  static CharacterCustomization loadUserCustomization();
  static bool saveUserCustomization(const CharacterCustomization& customization);
  // The category text of a tab ("#{CHARACTER_CUSTOMIZATION_CATEGORY_...}"), empty for a name that
  // is no tab.
  static std::string categoryText(const std::string& sTabName);
  // The picture of a garment cell: "<uuid>_female" for a face, hair or facial hair garment of the
  // female body, else "<uuid>_male"; the nil garment shows the "no garment" picture.
  static std::string iconName(const Uuid& garment, int32_t iCategory, uint8_t uGender);

  // Shows a tab's garments (the tab of that name; null: none of them).
  void selectCategory(MyGUI::Widget* pTab);
  CharacterCustomization& getCustomization() { return m_customization; }
  int32_t getCurrentCategory() const { return m_iCurrentCategory; }
  uint32_t getCurrentColorIndex() const { return m_uCurrentColorIndex; }
  MyGUI::ItemBox* getFeatureGrid() const { return m_pFeatureGrid; }
  MyGUI::ItemBox* getColorGrid() const { return m_pColorGrid; }

protected:
  CharacterCustomization m_customization;

private:
  struct TabLine {
    MyGUI::Widget* pLine = nullptr;
    int32_t iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0;
    std::vector<MyGUI::Button*> vecTabs;
  };

  void onBackClicked(MyGUI::Widget* pSender);
  void onTabClicked(MyGUI::Widget* pSender);
  void onGenderClicked(MyGUI::Widget* pSender);
  void buildTabs();
  void placeFeatureGrid(int32_t iStep);
  void refillColorGrid(int32_t iCategory);
  void updateFeatureType(const std::string& sTabName);

  void onColorCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onColorCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onColorDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onColorNotify(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info);
  void onFeatureCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onFeatureCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onFeatureDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onFeatureActivate(MyGUI::ItemBox* pSender, size_t uIndex);

  MyGUI::Widget* m_pUpperLine = nullptr;
  MyGUI::Widget* m_pLowerLine = nullptr;
  MyGUI::TextBox* m_pFeatureType = nullptr;
  MyGUI::TextBox* m_pFeatureName = nullptr;
  MyGUI::ItemBox* m_pColorGrid = nullptr;
  MyGUI::ItemBox* m_pFeatureGrid = nullptr;
  MyGUI::Widget* m_pBack = nullptr;
  std::shared_ptr<RadioButtonSet> m_pGenderSet;
  std::shared_ptr<RadioButtonSet> m_pCategorySet;
  std::vector<std::shared_ptr<CompoundButton>> m_vecTabButtons;
  std::vector<std::shared_ptr<CompoundButton>> m_vecOtherButtons;
  std::vector<TabLine> m_vecTabLines;
  uint32_t m_uCurrentColorIndex = 0;
  int32_t m_iCurrentCategory = CustomizationCategory_COUNT;
  // The garment grid's laid-out left and top in units of a 1080-line GUI, recorded once.
  int32_t m_iReferenceLeft = 0;
  int32_t m_iReferenceTop = 0;
  bool m_bReferencePending = true;
};
