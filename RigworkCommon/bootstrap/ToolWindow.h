#pragma once
// The tool programs' single window: created centred with the asked client size (a sizing frame,
// at least 320 x 240), its events handed to the running tool's application object through the
// one receiver slot, files dropped on it kept only when they lie in a data folder. Main thread.
#include "platform/window/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a tool's application object hears of its window. The slot is empty unless a tool points it
// at its object while that runs; an empty slot ignores everything but closing.
class IWindowEventReceiver {
public:
  virtual ~IWindowEventReceiver() = default;
  virtual void onActivate(bool /*bActive*/) {}
  virtual void onSetCursor() {}
  virtual void onResize(uint16_t /*uWidth*/, uint16_t /*uHeight*/) {}
  // Data-key paths ("$GAME_DATA/...") of the dropped files that lie in a data folder, in drop order,
  // and the drop point in client coordinates.
  virtual void onFilesDropped(const std::vector<std::string>& /*vecPaths*/, int32_t /*iX*/, int32_t /*iY*/) {}
};

extern IWindowEventReceiver* g_rigworkWindowEventReceiver;
// The created tool window (null when none is open) and whether it takes dropped files.
extern platform::Window* g_rigworkToolWindow;
extern bool g_rigworkAcceptDroppedFiles;

struct WindowRequest {
  std::string windowTitle;
  std::string windowClass;
  int32_t width = 1280;
  int32_t height = 720;
  bool acceptDroppedFiles = false;
  bool startMaximised = false;
  bool hidden = false;
};

class ToolWindowListener;

struct ToolWindowRecord {
  ToolWindowRecord();
  ~ToolWindowRecord();
  ToolWindowRecord(const ToolWindowRecord&) = delete;
  ToolWindowRecord& operator=(const ToolWindowRecord&) = delete;

  std::unique_ptr<platform::Window> pWindow;
  std::unique_ptr<ToolWindowListener> pListener;
  int32_t iClientWidth = 0;
  int32_t iClientHeight = 0;
};

namespace ToolWindow {

// Creates the window and publishes it as g_rigworkToolWindow; false (logged by the window layer)
// when no window can be made.
bool createWindow(ToolWindowRecord& record, const WindowRequest& request);
// Closes the window and clears g_rigworkToolWindow.
void destroyWindow(ToolWindowRecord& record);

// The dropped files that lie in a data folder, as data-key paths; the others are left out (the
// directory manager logs those that map to no key).
std::vector<std::string> keepDataPaths(const std::vector<std::string>& vecFiles);

} // namespace ToolWindow
