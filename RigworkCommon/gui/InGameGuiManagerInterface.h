#pragma once
// How engine code (part controllers, scripts) reaches the game's in-game GUI manager without
// depending on it: each open operation opens the manager's own window of that kind and hands back
// the interface that drives it (empty when the window could not open). The game's manager
// implements it and sets the global while it lives.
#include <functional>
#include <memory>
#include <string>

class GuiBase;
class GuiInterface;

class InGameGuiManagerInterface {
public:
  using OnClose = std::function<void()>;
  using InterfacePtr = std::shared_ptr<GuiInterface>;

  InGameGuiManagerInterface();
  virtual ~InGameGuiManagerInterface();
  InGameGuiManagerInterface(const InGameGuiManagerInterface&) = delete;
  InGameGuiManagerInterface& operator=(const InGameGuiManagerInterface&) = delete;

  virtual InterfacePtr openEngineGui(OnClose /*onClose*/) { return {}; }
  // The paint tool's colour picker, built but closed; onClose runs however it closes.
  virtual InterfacePtr createPaintToolGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openContainerGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openSeatGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openLightGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openPistonGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openLogicGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openSequenceGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openTimerGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openCameraGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openSensorGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr openToneGui(OnClose /*onClose*/) { return {}; }
  virtual InterfacePtr createNameTagGui(OnClose /*onClose*/) { return {}; }
  virtual bool openGui(const std::shared_ptr<GuiBase>& /*pGui*/) { return false; }
  virtual bool closeGui(const std::shared_ptr<GuiBase>& /*pGui*/) { return true; }
  virtual void displayAlertText(const std::string& /*sText*/, float /*fSeconds*/) {}
};

extern InGameGuiManagerInterface* g_rigworkInGameGuiManagerInterface;
