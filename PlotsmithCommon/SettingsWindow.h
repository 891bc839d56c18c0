#pragma once
// The tile editor's settings window: an editor window with three pages switched from its menu bar,
// "Camera" (the fly camera's vertical field of view, 45 to 90 degrees, in a ranged typed box),
// "Data file" (the data file last chosen in the file dialog, as a data path, with a button that
// opens the dialog) and "View" (property rows described again every frame while the window shows:
// fog on or off, the fog colour, the camera's far plane and the time of day of the editor's frame settings;
// the fog colour's swatch and the pick button beside it open the colour picker window over that colour). Made
// hidden on the first toggle; the GUI may destroy its widgets (a rebuild of the GUI), after which the next
// toggle makes them again. Main thread.
#include "MyGuiCommon/EditorHelpers.h"

#include <MyGUI_IUnlinkWidget.h>

#include <functional>
#include <memory>
#include <string>

class AdvanceEditBox;
class ColorPicker;
class EditorCamera;
class EditorWindow;
class TabWindow;
class WidgetLayout;
struct FrameSettings;
namespace MyGUI {
class Button;
}

namespace plotsmith {

class SettingsWindow : public MyGUI::IUnlinkWidget {
public:
  // fnOpenFile opens the file dialog of data files (the host's); its hotkey is named on the button.
  // Without frame settings the view page shows only the camera's rows.
  SettingsWindow(EditorCamera& camera, std::function<void()> fnOpenFile, Hotkey openHotkey = {},
                 FrameSettings* pFrameSettings = nullptr);
  ~SettingsWindow() override;
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  // Shows the window (made on first use) or hides it.
  void toggle();
  bool isVisible() const;
  // The chosen data file, a full path; shown as its data path.
  void setDataFile(const std::string& sPath);
  // Once a frame: a page picked from the menu bar is shown and the bar rebuilt.
  void update();

  EditorWindow* getWindow() const { return m_pWindow; }
  TabWindow* getTabs() const { return m_pTabs.get(); }
  AdvanceEditBox* getFovBox() const { return m_pFov; }
  AdvanceEditBox* getDataFileBox() const { return m_pDataFile; }
  WidgetLayout* getViewRows() const { return m_pViewRows.get(); }
  // The labels of the view page's rows, as shown (their row ids come from them).
  const std::string& getFogLabel() const { return m_sFogLabel; }
  const std::string& getFarPlaneLabel() const { return m_sFarPlaneLabel; }
  const std::string& getFogColourLabel() const { return m_sFogColourLabel; }
  // The colour picker and its window, made when a colour row first opens them.
  ColorPicker* getColourPicker() const { return m_pPicker.get(); }
  EditorWindow* getColourPickerWindow() const { return m_pPickerWindow; }
  bool isColourPickerVisible() const;

  void _unlinkWidget(MyGUI::Widget* pWidget) override;

private:
  void build();
  void onFovChanged(AdvanceEditBox* pBox);
  void describeViewRows();
  // Shows the picker over the colour, or hides it when it already shows that colour.
  void toggleColourPicker(float* pColour);

  EditorCamera& m_camera;
  std::function<void()> m_fnOpenFile;
  Hotkey m_openHotkey;
  EditorWindow* m_pWindow = nullptr;
  std::unique_ptr<TabWindow> m_pTabs;
  AdvanceEditBox* m_pFov = nullptr;
  AdvanceEditBox* m_pDataFile = nullptr;
  MyGUI::Button* m_pOpen = nullptr;
  std::string m_sDataFile;
  bool m_bRefresh = false;
  FrameSettings* m_pFrameSettings;
  std::unique_ptr<WidgetLayout> m_pViewRows;
  MyGUI::Widget* m_pViewPage = nullptr;
  bool m_bFog = false;
  std::string m_sViewHeader, m_sFogLabel, m_sFarPlaneLabel, m_sTimeOfDayLabel, m_sFogColourLabel;
  std::unique_ptr<ColorPicker> m_pPicker;
  EditorWindow* m_pPickerWindow = nullptr;
  float* m_pPickedColour = nullptr;
};

} // namespace plotsmith
