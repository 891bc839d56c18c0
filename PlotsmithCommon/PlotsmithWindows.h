#pragma once
// The tile editor's view settings window with the fog check box, and the menu entries that go with
// it and with the host's windows: File > "Open data file...", Editor > "Fog", View > "View
// settings", "Camera window", "Tile settings", "Info" and "Reset camera", which the interface shell puts in
// its menu bar. Closing the view settings window hides it; the View menu shows it again. The windows go with
// the GUI when it is rebuilt (destroy, then create again); a widget the GUI destroys on its own is forgotten.
// Main thread only; without a GUI nothing is made.
#include "MyGuiCommon/EditorMenu.h"

#include <MyGUI_IUnlinkWidget.h>

#include <functional>
#include <string>

class EditorCheckBox;
class EditorWindow;

namespace plotsmith {

class Plotsmith;

class PlotsmithWindows : public MyGUI::IUnlinkWidget {
public:
  // Makes the windows when the GUI exists.
  explicit PlotsmithWindows(Plotsmith& core);
  ~PlotsmithWindows() override;

  // Makes the windows (nothing when they exist or there is no GUI); destroys them.
  void create();
  void destroy();
  void _unlinkWidget(MyGUI::Widget* pWidget) override;
  PlotsmithWindows(const PlotsmithWindows&) = delete;
  PlotsmithWindows& operator=(const PlotsmithWindows&) = delete;

  // Once a frame: the check box follows the fog setting.
  void update();
  // The entries of the shell's File, Editor and View menus.
  void addFileEntries(EditorMenu::Item& file);
  void addEditorEntries(EditorMenu::Item& editor);
  void addViewEntries(EditorMenu::Item& view);

  bool isOpen() const { return m_pViewWindow != nullptr; }
  EditorWindow* getViewSettingsWindow() const { return m_pViewWindow; }
  EditorCheckBox* getFogCheckBox() const { return m_pFogCheckBox; }
  void setViewSettingsShown(bool bShown);
  bool isViewSettingsShown() const;

  // File > "Open data file...": the host's open dialog of data files (disabled without it).
  std::function<void()> m_openDataFile;
  // View > "Info": the Plotsmith program's statistics box, shown or hidden (no entry without them).
  std::function<bool()> m_isInfoShown;
  std::function<void(bool)> m_setInfoShown;

private:
  void onViewWindowCloseRequested(EditorWindow* pWindow);
  void onFogChanged(EditorCheckBox* pBox);
  bool fogShown() const;
  void setFogShown(bool bShown);

  Plotsmith* m_pCore;
  EditorWindow* m_pViewWindow = nullptr;
  EditorCheckBox* m_pFogCheckBox = nullptr;
  bool m_bViewSettingsShown = true;
};

} // namespace plotsmith
