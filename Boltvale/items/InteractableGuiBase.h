#pragma once
// The base of every window a player opens by using something in the world (a part's settings, a
// container, a station): it refuses to open without a local player or while the local character is
// downed, and while it is the exclusive window it owns the keyboard: Use and Cancel close it, the
// Inventory and Handbook keys switch to those windows, the Logbook key passes to the game and
// every other key stops at the window. The shared helpers build the standard frame of a part
// window (a "PanelEmpty" root over the GUI area, the layout loaded into it, sized to its panel and
// centred above the hotbar) and the sliders of the part windows. Main thread only.
#include "gui/GuiBase.h"
#include "gui/Slider.h"

#include <memory>
#include <string>

namespace MyGUI {
class Widget;
}

class InteractableGuiBase : public GuiBase {
public:
  bool open() override;
  bool onKeyEvent(const InputEvent& event) override;
  // The window takes the mouse while it is open: the cursor shows and the view stays.
  bool onMouseMove(const InputEvent& /*event*/) override { return true; }
  bool closesWhenDowned() const override { return true; }

  // The free screen rectangle above the hotbar, in screen pixels (left, top, width, height).
  static void getWindowArea(int32_t& iLeft, int32_t& iTop, int32_t& iWidth, int32_t& iHeight);
  // The key's action (0 for none or a non-key event).
  static int keyAction(const InputEvent& event);
  // The Inventory and Handbook keys of an exclusive window: the manager closes the active window,
  // then the inventory window or the handbook opens in its place.
  static void switchTo(int iAction);

protected:
  // The standard frame: the root widget named sRootName, the layout
  // "$GAME_DATA/Gui/Layouts/Interactable/<sLayout>" loaded into it, the root sized to the named
  // panel and centred above the hotbar. The root is the main panel; false (logged) when the layout
  // gave no widget or lacks the panel.
  bool buildFrame(const std::string& sRootName, const std::string& sLayout, const std::string& sPanel);
  // Loads the slider layout into the host and makes a slider on it that snaps to its steps; null
  // when the host is missing (logged by the caller's lookup).
  // An inverted slider has its position 0 at the right end.
  static std::shared_ptr<HorizontalSlider>
  makeHorizontalSlider(MyGUI::Widget* pHost, const std::string& sLayout, bool bInverted = false);
  static std::shared_ptr<VerticalSlider> makeVerticalSlider(MyGUI::Widget* pHost, const std::string& sLayout);
  // Centres the root in the window area.
  void centreRoot();
};
