// The windows of pistons and suspensions: what they show when opened, their sliders, and how a
// piston's window follows its choices and other players' changes.
#include "body/Joint.h"
#include "core/net/SharedCore.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "interactable/PartWindow.h"

#include <json/value.h>

#include <algorithm>

namespace {

// The script-side widgets take the icon as text, so the joint's uuid is turned into a string;
// without a host joint the text is empty. The engine windows take the uuid itself.
std::string partIcon(const std::shared_ptr<Joint>& pJoint) {
  return pJoint ? pJoint->getUuid().toString() : std::string();
}

// Looks at the first parent only, which is enough for a controller that allows one parent. The
// output type is a bit mask, so a parent offering Logic and Piston together counts as well.
bool drivenByPistonOutput(const ControllerBase& controller) {
  std::shared_ptr<ControllerBase> pParent = controller.getFirstParent();
  return pParent && (pParent->getConnectionTypeOut() & ConnectionType::Piston) != 0;
}

} // namespace

// ---- pistons ----

bool PistonController::canInteract(const std::shared_ptr<Character>& pCharacter) const {
  if (drivenByPistonOutput(*this)) {
    // With a null character the refusal is silent, so the question can be asked without a player
    // to tell.
    if (pCharacter) PartAlert::show("#{ALERT_CONTROL_OVERRIDE}");
    return false;
  }
  return ControllerBase::canInteract(pCharacter);
}

// Fills one of two window kinds with the same content: the engine window when PartWindow is
// available, else the widgets of g_rigworkPartGui. Both get the range slider from getMaxRange, so
// a piston of length 5 offers 4 and one of length 1 offers 0. False means that no window opened
// and nothing was set.
bool PistonController::onInteract(const std::shared_ptr<Character>&) {
  const uint32_t uId = getId();
  if (!PartWindow::isAvailable()) {
    if (!g_rigworkPartGui || !g_rigworkPartGui->openWindow("InteractablePistonGui", uId)) return false;
    PartGui& gui = *g_rigworkPartGui;
    gui.setWidget(uId, "SubTitle", "text", "");
    gui.setWidget(uId, "Icon", "icon", partIcon(getHostJoint()));
    gui.setWidget(uId, "RangeSlider", "range", getMaxRange());
    gui.setWidget(uId, "RangeSlider", "rangeLimit", getMaxRange());
    gui.setWidget(uId, "RangeSlider", "position", uint32_t(m_uRange));
    const uint32_t uLevels = uint32_t(m_vecSpeedLevels.size());
    gui.setWidget(uId, "SpeedSlider", "range", uLevels);
    gui.setWidget(uId, "SpeedSlider", "rangeLimit", uLevels);
    gui.setWidget(uId, "SpeedSlider", "position", uint32_t(m_uSpeedLevel));
    gui.setWidget(uId, "Upgrade", "visible", false);
    return true;
  }
  // m_partWindow keeps the window, and updateVisuals and showSliderPosition later fetch it from
  // there with get().
  GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openPistonGui, uId);
  if (pWindow == nullptr) return false;
  pWindow->setText("SubTitle", "");
  if (std::shared_ptr<Joint> pJoint = getHostJoint()) pWindow->setIconImage("Icon", pJoint->getUuid());
  const int32_t iRange = int32_t(getMaxRange());
  pWindow->setSliderRange("RangeSlider", iRange);
  pWindow->setSliderRangeLimit("RangeSlider", iRange);
  // While the echo timer runs, this player's last choice has not been sent yet and m_uRange still
  // holds the old step. Showing the pending value keeps a reopened window from jumping back.
  pWindow->setSliderPosition("RangeSlider", m_fRangeEchoTimer > 0.0f ? m_uPendingRange : m_uRange);
  const int32_t iLevels = int32_t(m_vecSpeedLevels.size());
  pWindow->setSliderRange("SpeedSlider", iLevels);
  pWindow->setSliderRangeLimit("SpeedSlider", iLevels);
  pWindow->setSliderPosition("SpeedSlider", m_fSpeedEchoTimer > 0.0f ? m_uPendingSpeedLevel : m_uSpeedLevel);
  pWindow->setVisible("Upgrade", false);
  // A value is kept within the piston's range and speed list before it is sent; the host bounds
  // it again.
  pWindow->setSliderCallback("RangeSlider",
                             PartWindow::bind<PistonController>(uId, [](PistonController& p, int32_t i) {
                               // The clamp is done on the signed value, before the cast: -1
                               // becomes 0 here, while cast first it would turn into a huge
                               // position. With length 5, a 9 becomes 4. The lambda captures
                               // nothing and gets the piston as its argument.
                               p.onRangeSlider(uint32_t(std::clamp<int32_t>(i, 0, int32_t(p.getMaxRange()))));
                             }));
  pWindow->setSliderCallback("SpeedSlider",
                             PartWindow::bind<PistonController>(uId, [](PistonController& p, int32_t i) {
                               // Only the lower end is held here; onSpeedSlider holds the upper
                               // one through clampSpeedLevel.
                               p.onSpeedSlider(uint32_t(std::max<int32_t>(i, 0)));
                             }));
  return true;
}

// 255 in a settings record means "leave this one as it is", so a chosen step stops at 254; a
// position of 300 is stored as 254 instead of wrapping to 44.
void PistonController::onRangeSlider(uint32_t uPosition) {
  m_uPendingRange = uint8_t(std::min<uint32_t>(uPosition, 254));
  m_bPendingRange = true;
  // Each step restarts the wait. hasSettingsChanged needs both timers at 0, so moving one slider
  // also holds back a choice still pending on the other.
  m_fRangeEchoTimer = kEchoSeconds;
}

// The cap comes before the narrowing cast, since 256 would otherwise wrap to level 0.
// clampSpeedLevel then sees a value that fits its byte.
void PistonController::onSpeedSlider(uint32_t uPosition) {
  m_uPendingSpeedLevel = clampSpeedLevel(uint8_t(std::min<uint32_t>(uPosition, 254)));
  m_bPendingSpeed = true;
  m_fSpeedEchoTimer = kEchoSeconds;
}

// Counts both echo timers down by the frame time and shows a pending value once, in the frame
// where its timer reaches 0. The countdown runs with the window closed too, because
// hasSettingsChanged waits for it.
void PistonController::updateVisuals(float fDt) {
  // A frame time that is not a number runs no timer down (it would stay stuck above 0).
  const float fStep = fDt > 0.0f ? fDt : 0.0f;
  GuiInterface* pWindow = m_partWindow.get();
  const bool bOpen = pWindow != nullptr || (g_rigworkPartGui && g_rigworkPartGui->isWindowOpen(getId()));
  struct Echo {
    // A reference, so the loop below counts down the member itself although each Echo is a
    // temporary copy.
    float& fTimer;
    const char* szSlider;
    uint8_t uValue;
  };
  for (Echo echo : {Echo{m_fRangeEchoTimer, "RangeSlider", m_uPendingRange},
                    Echo{m_fSpeedEchoTimer, "SpeedSlider", m_uPendingSpeedLevel}}) {
    // A timer already at 0 is skipped, so the slider is set at the moment of expiry and not again
    // in every later frame.
    if (!(echo.fTimer > 0.0f)) continue;
    // The floor makes the end exactly 0, which hasSettingsChanged and echoToWindow compare with
    // ==. With frames of 0.04 s, 0.1 goes to 0.06, then 0.02, then 0 in the third frame.
    echo.fTimer = std::max(echo.fTimer - fStep, 0.0f);
    if (echo.fTimer == 0.0f && bOpen) showSliderPosition(echo.szSlider, echo.uValue);
  }
}

// The engine window is tried first, then the widget window under this controller's id; with
// neither open the call does nothing.
void PistonController::showSliderPosition(const char* szSlider, uint8_t uValue) const {
  if (GuiInterface* pWindow = m_partWindow.get())
    pWindow->setSliderPosition(szSlider, uValue);
  else if (g_rigworkPartGui && g_rigworkPartGui->isWindowOpen(getId()))
    g_rigworkPartGui->setWidget(getId(), szSlider, "position", uint32_t(uValue));
}

// The caller passes the values from before its change, so they must be saved before the members
// are overwritten. Going from range 2 to 3 moves the range slider only, and a slider whose timer
// still runs is left to updateVisuals.
void PistonController::echoToWindow(uint8_t uOldRange, uint8_t uOldSpeed) const {
  if (m_uRange != uOldRange && m_fRangeEchoTimer == 0.0f) showSliderPosition("RangeSlider", m_uRange);
  if (m_uSpeedLevel != uOldSpeed && m_fSpeedEchoTimer == 0.0f)
    showSliderPosition("SpeedSlider", m_uSpeedLevel);
}

// The piston's own window comes first because it hides "Upgrade"; updateUpgradeGui must run after
// that, or the hiding would undo what it sets there. The button callback is bound on the engine
// window only, while updateUpgradeGui is called for both kinds.
bool SurvivalPistonController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (!PistonController::onInteract(pCharacter)) return false;
  if (GuiInterface* pWindow = m_partWindow.get())
    pWindow->setButtonCallback("Upgrade",
                               PartWindow::bind<SurvivalPistonController>(
                                   getId(), [](SurvivalPistonController& c) { c.onUpgradeButton(); }));
  updateUpgradeGui();
  return true;
}

// ---- suspensions ----

bool SpringController::onInteract(const std::shared_ptr<Character>&) {
  // The slider's range is the number of stiffness levels, while the position is an index into that
  // list, from 0 to one less than the count.
  const uint32_t uId = getId();
  const uint32_t uLevels = uint32_t(m_vecStiffnessLevels.size());
  if (!PartWindow::isAvailable()) {
    if (!g_rigworkPartGui || !g_rigworkPartGui->openWindow("Engine", uId)) return false;
    PartGui& gui = *g_rigworkPartGui;
    gui.setWidget(uId, "Name", "text", "#{CONTROLLER_SUSPENSION_TITLE}");
    gui.setWidget(uId, "SubTitle", "text", "");
    gui.setWidget(uId, "Interaction", "text", "#{CONTROLLER_SUSPENSION_INTERACTION}");
    gui.setWidget(uId, "Setting", "range", uLevels);
    gui.setWidget(uId, "Setting", "rangeLimit", uLevels);
    gui.setWidget(uId, "Setting", "position", uint32_t(m_uStiffnessLevel));
    gui.setWidget(uId, "Icon", "icon", partIcon(getHostJoint()));
    return true;
  }
  // The suspension shows in the engine's window.
  GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openEngineGui, uId);
  if (pWindow == nullptr) return false;
  pWindow->setText("Name", "#{CONTROLLER_SUSPENSION_TITLE}");
  pWindow->setText("SubTitle", "");
  pWindow->setText("Interaction", "#{CONTROLLER_SUSPENSION_INTERACTION}");
  pWindow->setSliderRange("Setting", int32_t(uLevels));
  pWindow->setSliderRangeLimit("Setting", int32_t(uLevels));
  pWindow->setSliderPosition("Setting", m_uStiffnessLevel);
  // A step is kept within the level list before it is sent; the host bounds it again.
  pWindow->setSliderCallback(
      "Setting", PartWindow::bind<SpringController>(uId, [](SpringController& s, int32_t i) {
        // An empty list would give -1 as the last index; it is raised to 0 because std::clamp
        // needs an upper bound not below the lower one. With 5 levels the last index is 4, so a
        // step of 7 is sent as 4.
        const int32_t iLast = std::max<int32_t>(int32_t(s.m_vecStiffnessLevels.size()) - 1, 0);
        s.onSettingSlider(uint32_t(std::clamp(i, 0, iLast)));
      }));
  if (std::shared_ptr<Joint> pJoint = getHostJoint()) pWindow->setIconImage("Icon", pJoint->getUuid());
  return true;
}

// Adds the upgrade button to the suspension's window once that is open; if it did not open, no
// callback is bound and no upgrade state is set.
bool SurvivalSpringController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (!SpringController::onInteract(pCharacter)) return false;
  if (GuiInterface* pWindow = m_partWindow.get())
    pWindow->setButtonCallback("Upgrade",
                               PartWindow::bind<SurvivalSpringController>(
                                   getId(), [](SurvivalSpringController& c) { c.onUpgradeButton(); }));
  updateUpgradeGui();
  return true;
}
