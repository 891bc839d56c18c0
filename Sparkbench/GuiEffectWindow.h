#pragma once
// The GUI effect window of the particle editor: the window "GuiEffectWindow" plays the edited
// system (the preview definition "debug") in the GUI particle scene, as the game's interface plays
// its effects. In Layout Mode the window's preview area loads a GUI layout file and the system plays
// at a named widget of it; in Skin Mode it plays at one button of a chosen skin and size. While the
// window shows, the system is replayed without pause, and a click on any button of the loaded layout
// (or on the skin button) starts one more instance. Hidden until the Editor menu opens it; its
// settings are its own, not the document's. Main thread only.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EditorWindow;
class WidgetLayout;
namespace MyGUI {
class Widget;
}

class GuiEffectWindow {
public:
  static constexpr const char* kWindowName = "GuiEffectWindow";
  static constexpr uint32_t kNoHandle = 0x0000FFFF;

  explicit GuiEffectWindow(EditorWindow* pWindow);
  ~GuiEffectWindow();
  GuiEffectWindow(const GuiEffectWindow&) = delete;
  GuiEffectWindow& operator=(const GuiEffectWindow&) = delete;
  // Null (logged) when the allocation fails.
  static GuiEffectWindow* create(EditorWindow* pWindow);

  // The property rows and the preview content (the layout loaded anew, the skin button made anew);
  // nothing while the window is hidden.
  void refresh();
  // Once a frame: the playing instance follows its widget, a new one starts once it ended.
  void update();
  void loadPreviewLayout();
  // Every Button at or below the widget starts an instance when clicked.
  void connectButtons(MyGUI::Widget* pWidget);
  void onButtonClicked(MyGUI::Widget* pSender);
  void onWindowClosed(EditorWindow* pWindow);
  // Shows the window (and asks for the rebuild that fills it).
  void show();

  // Sizes of this window are given for a GUI 720 pixels high: the factor for the current GUI.
  static int32_t scaleFactor();
  // Whether a layout path names a ".layout" file (the text from its last ".", compared exactly).
  static bool hasLayoutExtension(const std::string& sPath);

  EditorWindow* getWindow() const { return m_pWindow; }
  WidgetLayout* getLayout() const { return m_pLayout.get(); }
  MyGUI::Widget* getPreviewPanel() const { return m_pPreviewPanel; }
  MyGUI::Widget* getButton() const { return m_pButton; }
  MyGUI::Widget* getPlayTarget() const { return m_pPlayTarget; }
  const std::vector<MyGUI::Widget*>& getRootWidgets() const { return m_vecRootWidgets; }
  uint32_t getEffectHandle() const { return m_uEffectHandle; }
  int32_t getMode() const { return m_iMode; }
  // The position in the GUI particle scene where the system plays: the play target's centre.
  Vec3 playPosition() const;

  std::string m_sLayoutPath;
  std::string m_sPlayAtWidget;
  std::array<int32_t, 2> m_rootSize{80, 40}; // before scaling
  std::string m_sButtonSkin;
  std::array<int32_t, 2> m_buttonSize{80, 40};
  int32_t m_iMode = 0; // 0 Layout Mode, 1 Skin Mode

private:
  // A new instance of the preview definition at the play target.
  void startInstance();
  void unloadPreviewLayout();

  MyGUI::Widget* m_pPreviewPanel = nullptr;
  std::vector<MyGUI::Widget*> m_vecRootWidgets;
  MyGUI::Widget* m_pButton = nullptr;
  std::map<std::string, int32_t> m_mapModeNames{{"Layout Mode", 0}, {"Skin Mode", 1}};
  MyGUI::Widget* m_pPlayTarget = nullptr;
  EditorWindow* m_pWindow = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  uint32_t m_uEffectHandle = kNoHandle;
};
