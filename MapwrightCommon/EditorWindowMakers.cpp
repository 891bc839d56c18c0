#include "MapwrightCommon/EditorWindowMakers.h"

#include "MapwrightCommon/CreateWorldWindow.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/WorldBrowserWindow.h"

namespace mw {

void installEditorWindows() {
  MapwrightWindowMakers& makers = windowMakers();
  makers.tileBrowser = [](EditorWindow* pWindow, MyGUI::Widget*) -> std::unique_ptr<MapwrightWindow> {
    // The active content's tiles get a data-root entry of its own name.
    return std::make_unique<TileBrowserWindow>(pWindow, activeContent());
  };
  makers.worldBrowser = [](EditorWindow* pWindow, MyGUI::Widget* pMask) -> std::unique_ptr<MapwrightWindow> {
    // With an active content the list offers that content's worlds.
    return std::make_unique<WorldBrowserWindow>(pWindow, pMask, activeContent());
  };
  makers.createWorld = [](EditorWindow* pWindow, MyGUI::Widget* pMask) -> std::unique_ptr<MapwrightWindow> {
    return std::make_unique<CreateWorldWindow>(pWindow, pMask);
  };
}

} // namespace mw
