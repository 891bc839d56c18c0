#include "MapwrightCommon/EditorWindowMakers.h"

#include "MapwrightCommon/CreateWorldWindow.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/WorldBrowserWindow.h"

namespace mw {

void installEditorWindows() {
  MapwrightWindowMakers& makers = windowMakers();
  makers.tileBrowser = [](EditorWindow* pWindow, MyGUI::Widget*) -> std::unique_ptr<MapwrightWindow> {
    return std::make_unique<TileBrowserWindow>(pWindow);
  };
  makers.worldBrowser = [](EditorWindow* pWindow, MyGUI::Widget* pMask) -> std::unique_ptr<MapwrightWindow> {
    return std::make_unique<WorldBrowserWindow>(pWindow, pMask);
  };
  makers.createWorld = [](EditorWindow* pWindow, MyGUI::Widget* pMask) -> std::unique_ptr<MapwrightWindow> {
    return std::make_unique<CreateWorldWindow>(pWindow, pMask);
  };
}

} // namespace mw
