#pragma once
// The steering bearing's window: for each side, left and right, an angle slider with the angle in
// degrees (position p is p + 1 degrees) and its picture, and a speed slider; and the On/Off pair.
// A script makes it (bv.gui.createSteeringBearingGui), sets its ranges, positions and state, and
// hears the player's changes through its slider and button callbacks; it applies them to the part
// and the host bounds them again. The left sliders run from the right end. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class ImageBox;
class TextBox;
class Widget;
} // namespace MyGUI

class InteractableSteeringBearingGui : public InteractableGuiBase {
public:
  // The slider hosts, in the window's order: left angle, left speed, right angle, right speed.
  static constexpr std::array<const char*, 4> kSliders = {"LeftAngle", "LeftSpeed", "RightAngle",
                                                          "RightSpeed"};

  void initialize() override;
  void shutdown() override;
  // "On" or "Off" takes the state and the other its opposite; any other name sets both opposite.
  void setButtonState(const std::string& sName, bool bSelected) override;
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  // Moves a slider without a callback; an angle slider shows its angle.
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;

  // The picture of an angle slider's position: one of 60, one per three degrees.
  static int32_t anglePicture(uint64_t uPosition);
  // The text of an angle slider's position: its degrees.
  static std::string angleText(uint64_t uPosition);

  HorizontalSlider* getSlider(const std::string& sName) const;
  MyGUI::TextBox* getAngleText(bool bLeft) const { return bLeft ? m_pLeftAngleText : m_pRightAngleText; }
  MyGUI::ImageBox* getRotation(bool bLeft) const { return bLeft ? m_pLeftRotation : m_pRightRotation; }
  // The picture item each side shows (MyGUI keeps no getter for it).
  const std::string& getPicture(bool bLeft) const { return m_arrPictures[bLeft ? 0 : 1]; }
  MyGUI::Button* getPowerButton(size_t u) const {
    return u < m_vecPowerButtons.size() ? m_vecPowerButtons[u] : nullptr;
  }

private:
  void showAngle(bool bLeft, uint64_t uPosition);
  void onPowerClicked(MyGUI::Widget* pSender);

  std::array<std::shared_ptr<HorizontalSlider>, 4> m_arrSliders;
  MyGUI::TextBox* m_pLeftAngleText = nullptr;
  MyGUI::TextBox* m_pRightAngleText = nullptr;
  MyGUI::ImageBox* m_pLeftRotation = nullptr;
  MyGUI::ImageBox* m_pRightRotation = nullptr;
  std::vector<MyGUI::Button*> m_vecPowerButtons;
  std::array<std::string, 2> m_arrPictures;
};
