#pragma once
// A part controller's hold on its open settings window: it asks the in-game GUI manager for the
// window of its kind (InGameGuiManagerInterface, registered by the game) and keeps the GuiInterface
// it gets while the window is open. Closing the window drops the interface: the close callback
// looks the controller up by id, so that a controller that went meanwhile is never touched. The
// controller sets the window's widgets and callbacks through get(). Main thread only.
#include "gui/InGameGuiManagerInterface.h"
#include "interactable/PartGui.h"

#include <cstdint>
#include <memory>

class ControllerBase;
class GuiInterface;

class PartWindow {
public:
  using Opener = InGameGuiManagerInterface::InterfacePtr (InGameGuiManagerInterface::*)(
      InGameGuiManagerInterface::OnClose);
  // Opens the window through the manager's opener; null when no manager is registered or the
  // window did not open (another window holds the screen, the character is down).
  GuiInterface* open(Opener opener, uint32_t uControllerId);
  GuiInterface* get() const { return m_pInterface.get(); }
  bool isOpen() const { return m_pInterface != nullptr; }
  void release() {
    m_pInterface.reset();
    m_pSetter.reset();
  }
  // The open window as a widget setter by name and property (the form the survival parts' upgrade
  // sections write in); null while no window is open.
  PartGui* setter();
  // The window that shows the controller's widgets: its own open window, else the one the
  // recording window manager opened for it (tests, tools); null when none is open.
  static PartGui* shownWindow(PartWindow& window, uint32_t uControllerId);
  // Whether the game registered a manager that opens part windows.
  static bool isAvailable() { return g_rigworkInGameGuiManagerInterface != nullptr; }
  // A window callback that reaches the controller of that id and kind while it exists (the window
  // may outlive the part): f(controller, arguments...).
  template <class T, class F> static auto bind(uint32_t uControllerId, F f) {
    return [uControllerId, f](auto... args) {
      std::shared_ptr<ControllerBase> pController = lookUp(uControllerId);
      if (T* pKind = dynamic_cast<T*>(pController.get())) f(*pKind, args...);
    };
  }
  static std::shared_ptr<ControllerBase> lookUp(uint32_t uControllerId);

private:
  std::shared_ptr<GuiInterface> m_pInterface;
  std::unique_ptr<PartGui> m_pSetter;
};
