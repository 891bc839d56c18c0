#pragma once
// The window a client script builds from any layout file (bv.gui.createGuiFromLayout): one class for
// four kinds of window, a HUD piece or a pop-up, each on an overlapped or a shared layer, chosen by
// the creation settings. The in-game GUI manager holds it as a script GUI and opens, hides and
// closes it; the script drives it through its GuiInterface handle, and the named buttons, scroll
// bars and edit boxes of the layout report to that handle. Main thread only.
#include "Boltvale/InteractableGuiBase.h"

#include <string>

// The creation settings; every field may be left out by the script.
struct LuaGuiSettings {
  bool bIsHud = false;           // stays open beside other windows (overlapped)
  bool bNeedsCursor = true;      // while exclusive, the cursor shows and the mouse leaves the view
  bool bIsInteractive = true;    // false: the panel takes neither key nor mouse focus
  bool bHidesHotbar = false;     // the HUD's hotbar hides while the window is open
  bool bIsOverlapped = true;     // the overlapped (not the shared) layer of the window's family
  float fBackgroundAlpha = 0.0f; // above 0: a black full-screen background of this alpha
};

class GenericLuaGui : public InteractableGuiBase {
public:
  GenericLuaGui(std::string sLayoutPath, const LuaGuiSettings& settings);

  // The layer of the main panel for the two settings that choose it.
  static const char* layerFor(bool bIsHud, bool bIsOverlapped);

  // Builds the panel on its layer, the background when asked for, loads the layout, centres the
  // panel on a "BackPanel" of the layout (in the area above the hotbar), wires the named widgets
  // to the script and hides it.
  void initialize() override;
  void shutdown() override;
  // Refused without a local player or while the local character is down.
  bool open() override;
  bool close() override;
  // A HUD piece is active while open, also while hidden; a pop-up while its panel shows.
  bool isActive() const override;
  void setHidden(bool bHidden) override;

  bool onMouseMove(const InputEvent& /*event*/) override { return m_settings.bNeedsCursor; }
  bool hidesHudHotbar() const override { return m_settings.bHidesHotbar; }
  bool isOverlapped() const override { return m_settings.bIsHud; }
  bool closesWhenDowned() const override { return m_settings.bIsInteractive; }

  const LuaGuiSettings& getSettings() const { return m_settings; }
  const std::string& getLayoutPath() const { return m_sLayoutPath; }
  MyGUI::Widget* getBackground() const { return m_pBackground; }
  bool isOpen() const { return m_bOpen; }

private:
  std::string m_sLayoutPath;
  LuaGuiSettings m_settings;
  MyGUI::Widget* m_pBackground = nullptr;
  bool m_bOpen = false;
  bool m_bHidden = false;
};
