#pragma once
// The world editor's three windows as the program shows them: the tile browser along the bottom,
// the world browser in front at start, the create-world window hidden until asked for. They are
// made over the widgets of "MapwrightWindows.layout"; opening a world asks first when the open one
// has unsaved changes, then hides the world browser; the create card hides the browser and shows
// the create-world window. Before each editor update, a redraw the editor asked for refreshes the
// tile browser, and the world browser while it shows. Main thread only.
#include <MyGUI_Widget.h>

#include <memory>
#include <string>

namespace mw {
class CreateWorldWindow;
class Mapwright;
class TileBrowserWindow;
class WorldBrowserWindow;
} // namespace mw

class MapwrightWindows {
public:
  static constexpr const char* kLayoutFile = "$GAME_DATA/Gui/Layouts/Mapwright/MapwrightWindows.layout";

  MapwrightWindows();
  ~MapwrightWindows();
  MapwrightWindows(const MapwrightWindows&) = delete;
  MapwrightWindows& operator=(const MapwrightWindows&) = delete;

  // Loads the layout and makes the windows; false (logged) when a widget is missing.
  bool build(mw::Mapwright& editor);
  // Before the editor's update: the refreshes its redraw flag asks for.
  void update(const mw::Mapwright& editor);
  void destroy();

  // Opens a world from the browser: asked first over unsaved changes; the browser hides once it
  // opened.
  void openWorld(const std::string& sPath);
  void showCreateWorldWindow();

  mw::TileBrowserWindow* getTileBrowser() const { return m_pTileBrowser.get(); }
  mw::WorldBrowserWindow* getWorldBrowser() const { return m_pWorldBrowser.get(); }
  mw::CreateWorldWindow* getCreateWorldWindow() const { return m_pCreateWorld.get(); }

private:
  void openNow(const std::string& sPath);

  mw::Mapwright* m_pEditor = nullptr;
  MyGUI::VectorWidgetPtr m_vecRootWidgets;
  std::unique_ptr<mw::TileBrowserWindow> m_pTileBrowser;
  std::unique_ptr<mw::WorldBrowserWindow> m_pWorldBrowser;
  std::unique_ptr<mw::CreateWorldWindow> m_pCreateWorld;
};
