#pragma once
// The least in-game window manager the parts need until the HUD exists: timed alerts and the part
// windows a part opens on use. Parts call it through g_rigworkPartGui (null while no game shows
// windows: the calls are then skipped); tests install a recording one.
#include <json/value.h>

#include <cstdint>
#include <string>

class PartGui {
public:
  virtual ~PartGui() = default;
  // A timed alert text (a token such as "#{ALERT_MAX_CONNECTIONS}").
  virtual void showAlert(const std::string& sText, float fSeconds) = 0;
  // Opens the window of a part from its layout; false when none opened. Closing it calls
  // ControllerBase::onGuiClosed of the controller with that id.
  virtual bool openWindow(const std::string& sLayout, uint32_t uControllerId) = 0;
  virtual void closeWindow(uint32_t uControllerId) = 0;
  virtual bool isWindowOpen(uint32_t uControllerId) const = 0;
  // Sets one property of a widget of the part's open window: "state" (a button's, bool), "text",
  // "visible" (bool), "data" (any value; null clears it), "icon" (a part uuid as text), "range",
  // "rangeLimit" and "position" (a slider's, unsigned), "item<i>" (item i of a grid: an object, or
  // null for an empty slot). Nothing for a window that is not open.
  virtual void setWidget(uint32_t uControllerId, const std::string& sWidget, const std::string& sProperty,
                         const Json::Value& value) = 0;
  // A grid widget of the part's open window: its number of rows, and one row's item (null empties
  // it). Nothing for a window that is not open or a row past the grid.
  virtual void setGridSize(uint32_t uControllerId, const std::string& sWidget, uint32_t uRows) = 0;
  virtual void setGridItem(uint32_t uControllerId, const std::string& sWidget, uint32_t uRow,
                           const Json::Value& item) = 0;
};

inline PartGui* g_rigworkPartGui = nullptr;

namespace PartAlert {
constexpr float kSeconds = 4.0f;
inline void show(const char* szText, float fSeconds = kSeconds) {
  if (g_rigworkPartGui) g_rigworkPartGui->showAlert(szText, fSeconds);
}
} // namespace PartAlert
