/*
 * Opens and closes the tool window, mirrors its client size in a record and passes its events to
 * the receiver in the global slot. createWindow attaches a listener that writes into the caller's
 * record, so the record has to stay in place while the window is open; its destructor closes the
 * window. Dropped files go through keepDataPaths first, so the receiver is handed data-key paths
 * and not raw ones.
 */
#include "bootstrap/ToolWindow.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include <algorithm>

IWindowEventReceiver* g_rigworkWindowEventReceiver = nullptr;
platform::Window* g_rigworkToolWindow = nullptr;
bool g_rigworkAcceptDroppedFiles = false;

// Hands the window's events to the receiver in the slot, whoever it is at the time.
class ToolWindowListener final : public platform::WindowListener {
public:
  explicit ToolWindowListener(ToolWindowRecord& record) : m_record(record) {}

  void onWindowResized(uint32_t uWidth, uint32_t uHeight) override {
    // The record is updated even when no receiver is set. It keeps the full size, while the
    // receiver's 16-bit values are capped: a width of 70000 is stored as 70000 and reported as
    // 65535.
    m_record.iClientWidth = int32_t(uWidth);
    m_record.iClientHeight = int32_t(uHeight);
    if (g_rigworkWindowEventReceiver != nullptr)
      g_rigworkWindowEventReceiver->onResize(uint16_t(std::min<uint32_t>(uWidth, 0xFFFF)),
                                             uint16_t(std::min<uint32_t>(uHeight, 0xFFFF)));
  }
  void onWindowFocusChanged(bool bActive) override {
    if (g_rigworkWindowEventReceiver != nullptr) g_rigworkWindowEventReceiver->onActivate(bActive);
  }
  void onFilesDropped(const std::vector<std::string>& vecFiles, int32_t iX, int32_t iY) override {
    // The global flag is read at each drop, so clearing it silences drops without touching the
    // window.
    if (g_rigworkWindowEventReceiver == nullptr || !g_rigworkAcceptDroppedFiles) return;
    const std::vector<std::string> vecKept = ToolWindow::keepDataPaths(vecFiles);
    if (!vecKept.empty()) g_rigworkWindowEventReceiver->onFilesDropped(vecKept, iX, iY);
  }

private:
  ToolWindowRecord& m_record;
};

// Both are defined here, not in the header, because the unique_ptr to the listener needs its
// complete type, which exists only in this source file.
ToolWindowRecord::ToolWindowRecord() = default;
ToolWindowRecord::~ToolWindowRecord() { ToolWindow::destroyWindow(*this); }

namespace ToolWindow {

namespace {

// The part before the first slash: "$GAME_DATA/Terrain/a" gives "$GAME_DATA", and a path without a
// slash is returned whole.
std::string ownKey(const std::string& sPath) {
  const size_t uSlash = sPath.find('/');
  return uSlash == std::string::npos ? sPath : sPath.substr(0, uSlash);
}

} // namespace

bool createWindow(ToolWindowRecord& record, const WindowRequest& request) {
  platform::WindowDesc desc;
  desc.sTitle = request.windowTitle;
  desc.iClientWidth = request.width;
  desc.iClientHeight = request.height;
  desc.bResizable = true;
  desc.bHidden = request.hidden;
  record.pWindow = platform::Window::create(desc);
  if (!record.pWindow) return false;
  platform::Window& window = *record.pWindow;
  window.setMinimumClientSize(320, 240);
  g_rigworkAcceptDroppedFiles = request.acceptDroppedFiles;
  window.setAcceptDroppedFiles(request.acceptDroppedFiles);
  // The listener is attached before the window is maximised or shown, so size changes from those
  // steps already reach the record.
  record.pListener = std::make_unique<ToolWindowListener>(record);
  window.setListener(record.pListener.get());
  g_rigworkToolWindow = &window;
  if (!request.hidden) {
    if (request.startMaximised) window.maximize();
    window.show();
  }
  // The real size is read back, since maximising can make it differ from the requested one.
  uint32_t uWidth = 0, uHeight = 0;
  window.getClientSize(uWidth, uHeight);
  record.iClientWidth = int32_t(uWidth);
  record.iClientHeight = int32_t(uHeight);
  RW_LOG(UTILS::LogFlag::System, "Tool window opened: '", request.windowTitle, "' ", uWidth, " x ", uHeight,
         request.hidden ? " (hidden)" : "");
  return true;
}

void destroyWindow(ToolWindowRecord& record) {
  // Makes a second call harmless, such as the record's destructor running after an explicit close.
  if (!record.pWindow) return;
  // Detach, destroy the window, then free the listener: in this order the window never holds a
  // pointer to a freed listener.
  record.pWindow->setListener(nullptr);
  if (g_rigworkToolWindow == record.pWindow.get()) g_rigworkToolWindow = nullptr;
  record.pWindow.reset();
  record.pListener.reset();
  RW_LOG(UTILS::LogFlag::System, "Tool window closed");
}

std::vector<std::string> keepDataPaths(const std::vector<std::string>& vecFiles) {
  std::vector<std::string> vecKept;
  for (const std::string& sFile : vecFiles) {
    const std::string sPath = DirectoryManager::replacePathWithKey(sFile, true);
    if (sPath.empty() || sPath[0] != '$') continue;
    // The key path must lead back into the folder of its own key.
    std::string sResolved = DirectoryManager::resolvePath(sPath);
    std::replace(sResolved.begin(), sResolved.end(), '\\', '/');
    // This is aimed at paths like "$GAME_DATA/../Other/x", which begin with a key but climb out of
    // its folder: looked up afresh, such a path yields a different key or none and is left out.
    const std::string sKey = DirectoryManager::findKeyForPath(DirectoryManager::getFullPath(sResolved));
    if (sKey.empty() || sKey != ownKey(sPath)) continue;
    vecKept.push_back(sPath);
  }
  return vecKept;
}

} // namespace ToolWindow
