#pragma once
// The sensor's settings window: the part's icon, the sensing range on a stepped slider (the arrow
// and strafe keys step it), switch or button mode, sound on or off, colour mode on or off and, in
// colour mode, a swatch that opens a palette of forty colours. Every choice goes to the part's
// driver through the attached interface as a button, slider or grid-button report; the window
// shows what the driver sends back and changes nothing else. It carries the upgrade panel of the
// survival sensors. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace MyGUI {
class Button;
class EditBox;
class ItemBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class InteractableSensorGui : public InteractableGuiBase {
public:
  static constexpr size_t kPaletteSize = 40;
  // The palette, red in the lowest byte, then green, blue and alpha.
  static const std::array<uint32_t, kPaletteSize> kPalette;
  // The packed form of a colour: each channel times 255, fraction dropped, red lowest.
  static uint32_t packColor(const Color& colour);
  static Color unpackColor(uint64_t uPacked);

  void initialize() override;
  void shutdown() override;
  bool close() override;
  void tick(float fDt) override;
  bool onKeyEvent(const InputEvent& event) override;
  void setVisible(const std::string& sName, bool bVisible) override;
  void setButtonState(const std::string& sName, bool bSelected) override;
  void setIconImage(const std::string& sName, const Uuid& uuid) override;
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;
  void setSliderRangeLimit(const std::string& sName, int32_t iLimit) override;
  void setData(const std::string& sName, const Json::Value& data) override;

  // The players' and the tests' ways in.
  void onButtonClicked(MyGUI::Widget* pSender);
  void onColorItemActivate(MyGUI::ItemBox* pSender, size_t uIndex);

  uint32_t getStep() const;
  const Color& getCurrentColor() const { return m_currentColor; }
  MyGUI::Widget* getColorPicker() const { return m_pColorPicker; }
  MyGUI::ItemBox* getColorList() const { return m_pColorList; }
  MyGUI::Widget* getColorHolder() const { return m_pColorHolder; }
  MyGUI::Widget* getContentPanel() const { return m_pContentPanel; }
  MyGUI::Button* getButton(const std::string& sName) const;

private:
  void onRangeChanged(uint64_t uStep);
  void onColorCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onColorCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onColorDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void showUpgrade(bool bShown);
  void redrawPalette();

  MyGUI::Widget* m_pContentPanel = nullptr;
  MyGUI::Widget* m_pUpgradeBackground = nullptr;
  MyGUI::Widget* m_pUpgradeContainer = nullptr;
  MyGUI::Widget* m_pNoUpgradeBackground = nullptr;
  std::shared_ptr<HorizontalSlider> m_pRangeSlider;
  MyGUI::Widget* m_pColorHolder = nullptr;
  MyGUI::Widget* m_pSwatch = nullptr;
  MyGUI::Widget* m_pColorModeText = nullptr;
  MyGUI::Widget* m_pColorPicker = nullptr;
  MyGUI::ItemBox* m_pColorList = nullptr;
  bool m_bUpgrade = false;
  Color m_currentColor{1.0f, 1.0f, 1.0f, 1.0f};
};
