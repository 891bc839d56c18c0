/*
 * Turns player input on the four sliders and two power buttons into callbacks named after the
 * widget, and moves the same widgets when a script calls the setters. Positions are zero-based
 * throughout; those of the two angle sliders also go through showAngle, which makes a caption and
 * a picture for one side. initialize has to find the widgets before the other methods have an
 * effect, and shutdown unhooks the slider callbacks before the base class shuts down.
 */
#include "Boltvale/partguis/InteractableSteeringBearingGui.h"

#include "core/math/MathTypes.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kSliderLayout = "Interactable_Piston_HorizontalSlider_Speed.layout";
} // namespace

int32_t InteractableSteeringBearingGui::anglePicture(uint64_t uPosition) {
  // The cap comes before the +1, so the largest position cannot wrap to zero and the rounded
  // result fits even a 32-bit long. Position 0 is 1 degree, which rounds to 0 and is raised to
  // picture 1; position 89 is 90 degrees, picture 30; anything past position 179 stays on picture
  // 60.
  const float fDegrees = float(std::min<uint64_t>(uPosition, 1u << 24) + 1);
  return int32_t(std::clamp<long>(std::lroundf(fDegrees * 0.33333334f), 1, 60));
}

std::string InteractableSteeringBearingGui::angleText(uint64_t uPosition) {
  return std::to_string(uPosition + 1) + "\u00b0";
}

void InteractableSteeringBearingGui::initialize() {
  // A second call stops here, so the click delegates are not added twice.
  if (m_pMainPanel != nullptr ||
      !buildFrame("SteeringBearingGui", "Interactable_SteeringBearing.layout", "MainPanel"))
    return;
  for (size_t u = 0; u < kSliders.size(); ++u) {
    // Follows the order of kSliders: index 1 is left and speed, index 2 is right and angle.
    const bool bLeft = u < 2, bSpeed = u % 2 == 1;
    m_arrSliders[u] =
        makeHorizontalSlider(GuiHelpersCommon::findWidget(m_pMainPanel, kSliders[u]), kSliderLayout, bLeft);
    if (!m_arrSliders[u]) continue;
    m_arrSliders[u]->m_bSnapOnRelease = bSpeed;
    const std::string sName = kSliders[u];
    // Captures this as a bare pointer, which is why shutdown clears the callback.
    m_arrSliders[u]->onPositionChanged = [this, sName, bLeft, bSpeed](uint64_t uPosition) {
      if (!bSpeed) showAngle(bLeft, uPosition);
      if (m_pGuiInterface != nullptr)
        m_pGuiInterface->fireSliderCallback(sName, int32_t(std::min<uint64_t>(uPosition, INT32_MAX)));
    };
  }
  m_pLeftAngleText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pMainPanel, "LeftAngleText");
  m_pRightAngleText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pMainPanel, "RightAngleText");
  m_pLeftRotation = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(m_pMainPanel, "LeftRotation");
  m_pRightRotation = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(m_pMainPanel, "RightRotation");
  const Color colour("#c4f42b");
  for (MyGUI::ImageBox* pImage : {m_pLeftRotation, m_pRightRotation})
    if (pImage != nullptr) {
      // showAngle later picks an item by name within this resource and group.
      pImage->setItemResource("SteerAngles");
      pImage->setItemGroup(pImage == m_pLeftRotation ? "Left" : "Right");
      pImage->setColour(MyGUI::Colour(colour.r, colour.g, colour.b, colour.a));
    }
  m_vecPowerButtons.clear();
  for (const char* szButton : {"On", "Off"})
    if (auto* pButton = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, szButton)) {
      m_vecPowerButtons.push_back(pButton);
      pButton->eventMouseButtonClick +=
          MyGUI::newDelegate(this, &InteractableSteeringBearingGui::onPowerClicked);
    }
  m_pMainPanel->setVisible(false);
}

void InteractableSteeringBearingGui::shutdown() {
  // The sliders are shared pointers, so another holder could keep one alive; with its callback
  // cleared it cannot call into this window.
  for (auto& pSlider : m_arrSliders)
    if (pSlider) {
      pSlider->onPositionChanged = nullptr;
      pSlider.reset();
    }
  m_pLeftAngleText = m_pRightAngleText = nullptr;
  m_pLeftRotation = m_pRightRotation = nullptr;
  m_vecPowerButtons.clear();
  InteractableGuiBase::shutdown();
}

HorizontalSlider* InteractableSteeringBearingGui::getSlider(const std::string& sName) const {
  for (size_t u = 0; u < kSliders.size(); ++u)
    if (sName == kSliders[u]) return m_arrSliders[u].get();
  return nullptr;
}

void InteractableSteeringBearingGui::setButtonState(const std::string& sName, bool bSelected) {
  for (MyGUI::Button* pButton : m_vecPowerButtons)
    pButton->setStateSelected(pButton->getName() == sName ? bSelected : !bSelected);
}

void InteractableSteeringBearingGui::setSliderRange(const std::string& sName, int32_t iRange) {
  HorizontalSlider* pSlider = getSlider(sName);
  if (pSlider == nullptr) return;
  const uint64_t uRange = uint64_t(std::max(iRange, 1));
  pSlider->setRange(uRange, true);
  pSlider->setRangeLimit(uRange);
}

void InteractableSteeringBearingGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  HorizontalSlider* pSlider = getSlider(sName);
  if (pSlider == nullptr) return;
  // Bounded to the slider's range before it moves.
  const uint64_t uLast = pSlider->getRange() > 0 ? pSlider->getRange() - 1 : 0;
  // With a range of 180, a position of 200 lands on 179 and a negative one on 0.
  pSlider->setPosition(std::min<uint64_t>(uint64_t(std::max(iPosition, 0)), uLast));
  // The slider moves without a callback here, so the angle is refreshed by hand, from the value it
  // ended up with.
  if (sName == "LeftAngle" || sName == "RightAngle") showAngle(sName == "LeftAngle", pSlider->getValue());
}

void InteractableSteeringBearingGui::showAngle(bool bLeft, uint64_t uPosition) {
  if (MyGUI::TextBox* pText = getAngleText(bLeft)) pText->setCaption(angleText(uPosition));
  m_arrPictures[bLeft ? 0 : 1] = std::to_string(anglePicture(uPosition));
  if (MyGUI::ImageBox* pImage = getRotation(bLeft)) pImage->setItemName(m_arrPictures[bLeft ? 0 : 1]);
}

void InteractableSteeringBearingGui::onPowerClicked(MyGUI::Widget* pSender) {
  auto* pClicked = pSender != nullptr ? pSender->castType<MyGUI::Button>(false) : nullptr;
  // Clicking the button that is already selected changes nothing and sends no callback.
  if (pClicked == nullptr || pClicked->getStateSelected()) return;
  for (MyGUI::Button* pButton : m_vecPowerButtons)
    pButton->setStateSelected(pButton == pClicked);
  if (m_pGuiInterface != nullptr) m_pGuiInterface->fireButtonCallback(pClicked->getName());
}
