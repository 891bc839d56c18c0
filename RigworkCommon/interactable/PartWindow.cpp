/*
 * Connects a controller to its open settings window. PartWindow::open gets the window's interface
 * from the in-game GUI manager, and setter() wraps it in an adapter that turns widget, property
 * and JSON value into typed calls. The adapter refers to the interface without owning it, so the
 * two have to be replaced and dropped together.
 */
#include "interactable/PartWindow.h"

#include "creation/CreationManager.h"
#include "gui/GuiInterface.h"
#include "interactable/ControllerBase.h"

#include <algorithm>

namespace {

// Widget settings by name and property applied through a window's interface.
class InterfaceSetter : public PartGui {
public:
  explicit InterfaceSetter(GuiInterface& window) : m_window(window) {}
  void showAlert(const std::string& sText, float fSeconds) override {
    if (g_rigworkInGameGuiManagerInterface != nullptr)
      g_rigworkInGameGuiManagerInterface->displayAlertText(sText, fSeconds);
  }
  // The adapter is bound to one window that is already open, so opening and closing do nothing
  // here and the controller ids are ignored throughout.
  bool openWindow(const std::string&, uint32_t) override { return false; }
  void closeWindow(uint32_t) override {}
  bool isWindowOpen(uint32_t) const override { return true; }
  void setWidget(uint32_t, const std::string& sWidget, const std::string& sProperty,
                 const Json::Value& value) override {
    // Clamped as a double before the cast, since converting a number outside int32_t is undefined;
    // 3e9 becomes 2147483647. A value that is no number gives 0.
    const auto number = [&] {
      return value.isNumeric() ? int32_t(std::clamp(value.asDouble(), -2147483648.0, 2147483647.0)) : 0;
    };
    // Values of the wrong type become empty text or false, and an unknown property is ignored. For
    // grid items, "item12" sets item 12; the limit of 9 characters leaves at most five digits, so
    // std::stoi cannot overflow.
    if (sProperty == "text")
      m_window.setText(sWidget, value.isString() ? value.asString() : std::string());
    else if (sProperty == "visible")
      m_window.setVisible(sWidget, value.isBool() && value.asBool());
    else if (sProperty == "state")
      m_window.setButtonState(sWidget, value.isBool() && value.asBool());
    else if (sProperty == "data")
      m_window.setData(sWidget, value);
    else if (sProperty == "icon")
      m_window.setIconImage(sWidget, Uuid::fromString(value.isString() ? value.asString() : std::string()));
    else if (sProperty == "range")
      m_window.setSliderRange(sWidget, number());
    else if (sProperty == "rangeLimit")
      m_window.setSliderRangeLimit(sWidget, number());
    else if (sProperty == "position")
      m_window.setSliderPosition(sWidget, number());
    else if (sProperty.rfind("item", 0) == 0 && sProperty.size() > 4 &&
             sProperty.find_first_not_of("0123456789", 4) == std::string::npos && sProperty.size() <= 9)
      m_window.setGridItem(sWidget, std::stoi(sProperty.substr(4)), value);
  }
  void setGridSize(uint32_t, const std::string& sWidget, uint32_t uRows) override {
    // Row numbers are capped at the largest int32_t, so a huge unsigned value does not turn
    // negative in the cast.
    m_window.setGridSize(sWidget, int32_t(std::min<uint32_t>(uRows, 0x7fffffff)));
  }
  void setGridItem(uint32_t, const std::string& sWidget, uint32_t uRow, const Json::Value& item) override {
    m_window.setGridItem(sWidget, int32_t(std::min<uint32_t>(uRow, 0x7fffffff)), item);
  }

private:
  GuiInterface& m_window;
};

} // namespace

PartGui* PartWindow::setter() {
  if (!m_pInterface) return nullptr;
  // Built on first use and kept until the window is released or opened anew, so repeated calls
  // return the same adapter.
  if (!m_pSetter) m_pSetter = std::make_unique<InterfaceSetter>(*m_pInterface);
  return m_pSetter.get();
}

// The controller's own window wins; the global window manager is asked only when there is none,
// and only counts if it has a window open for this id.
PartGui* PartWindow::shownWindow(PartWindow& window, uint32_t uControllerId) {
  if (PartGui* p = window.setter()) return p;
  return g_rigworkPartGui != nullptr && g_rigworkPartGui->isWindowOpen(uControllerId) ? g_rigworkPartGui
                                                                                      : nullptr;
}

std::shared_ptr<ControllerBase> PartWindow::lookUp(uint32_t uControllerId) {
  return g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getController(uControllerId)
                                             : nullptr;
}

GuiInterface* PartWindow::open(Opener opener, uint32_t uControllerId) {
  if (g_rigworkInGameGuiManagerInterface == nullptr) return nullptr;
  // The old adapter refers to the interface replaced on the next line, so it has to go first. If
  // the opener returns null, the controller ends up with no window.
  m_pSetter.reset();
  m_pInterface = (g_rigworkInGameGuiManagerInterface->*opener)([uControllerId] {
    if (g_rigworkCreationManager == nullptr) return;
    if (std::shared_ptr<ControllerBase> pController = g_rigworkCreationManager->getController(uControllerId))
      pController->m_partWindow.release();
  });
  return m_pInterface.get();
}
