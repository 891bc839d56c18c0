#pragma once
// What a player sees while sitting in a camera part: the camera's frame picture laid over the whole
// view, with the camera's icon in the bottom-right corner. It has no controls: keys, mouse moves and
// the wheel go on to the game (Use gets the player up, the mouse turns the view), the HUD hotbar and
// every overlapped window hide while it is open, and it opens even while the player has hidden the
// interface (showing it again). The camera seat opens it when the local player sits down and closes
// it when the player gets up. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"

#include <MyGUI_Types.h>
#include <json/value.h>

#include <string>

class InteractableCameraGui : public InteractableGuiBase {
public:
  // The icon's margin to the view's right and bottom edges, in pixels.
  static constexpr int32_t kIconMargin = 15;

  void initialize() override;
  bool onKeyEvent(const InputEvent& /*event*/) override { return false; }
  bool onMouseWheel(const InputEvent& /*event*/) override { return false; }
  bool onMouseMove(const InputEvent& /*event*/) override { return false; }
  bool hidesHudHotbar() const override { return true; }
  bool hidesOverlappedGuis() const override { return true; }
  bool opensWhileHidden() const override { return true; }
  // The overlay shows no grid: a script's grid calls change nothing.
  void clearGrid(const std::string& /*sGrid*/) override {}
  void setGridItem(const std::string& /*sGrid*/, int32_t /*iIndex*/, const Json::Value& /*item*/) override {}

  // The icon's size for a GUI view of the given height (50 x 43 at 1080).
  static MyGUI::IntSize iconSize(int32_t iViewHeight);
};
