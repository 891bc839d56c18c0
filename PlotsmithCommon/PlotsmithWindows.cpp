/*
 * Builds a small settings window with a fog check box and fills the shell's File, Editor and View
 * menus with matching entries. The fog state is kept only in the core's frame settings: the check
 * box and the menu entry both write there, and update() copies it back to the check box. The
 * window pointers live no longer than their widgets, because the object registers as an unlinker
 * and is told of each widget destroyed. Window visibility is remembered across destroy() and
 * create(), so a GUI rebuild brings the window back as it was.
 */
#include "PlotsmithCommon/PlotsmithWindows.h"

#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/TileSettingsWindow.h"
#include "renderer/FrameSettings.h"

#include <MyGUI.h>

namespace plotsmith {

namespace {
constexpr int kViewWindowTop = 80;
constexpr int kViewWindowWidth = 260;
constexpr int kViewWindowHeight = 110;
constexpr int kRowHeight = 24;

EditorWindow* createWindow(const MyGUI::IntCoord& coord, const std::string& sCaption,
                           const std::string& sName) {
  EditorWindow* pWindow = MyGUI::Gui::getInstance().createWidget<EditorWindow>(
      "EditorWindow", coord, MyGUI::Align::Default, "Main", sName);
  pWindow->setCaption(sCaption);
  return pWindow;
}
} // namespace

PlotsmithWindows::PlotsmithWindows(Plotsmith& core) : m_pCore(&core) { create(); }

PlotsmithWindows::~PlotsmithWindows() { destroy(); }

void PlotsmithWindows::create() {
  if (m_pViewWindow != nullptr || MyGUI::Gui::getInstancePtr() == nullptr) return;
  // Registered before any widget is made, so the widgets below are covered by _unlinkWidget from
  // the start.
  MyGUI::WidgetManager::getInstance().registerUnlinker(this);
  const EditorStyle& style = *EditorStyle::getDefault();

  m_pViewWindow = createWindow(MyGUI::IntCoord(0, kViewWindowTop, kViewWindowWidth, kViewWindowHeight),
                               "View settings", "PlotsmithViewSettings");
  m_pViewWindow->eventCloseRequested +=
      MyGUI::newDelegate(this, &PlotsmithWindows::onViewWindowCloseRequested);
  MyGUI::Widget* pClient = m_pViewWindow->getClientWidget();
  m_pFogCheckBox = pClient
                       ->createWidgetT(EditorCheckBox::getClassTypeName(), "EditorCheckBox",
                                       MyGUI::IntCoord(12, 12, kRowHeight, kRowHeight), MyGUI::Align::Default,
                                       "FogCheckBox")
                       ->castType<EditorCheckBox>();
  m_pFogCheckBox->setColours(style.editBoxColour, style.checkFillColour, style.editBoxHoveredColour);
  // The state is set before the handler is attached, so this first setChecked cannot reach
  // onFogChanged and write to the frame settings.
  m_pFogCheckBox->setChecked(fogShown());
  m_pFogCheckBox->eventChanged += MyGUI::newDelegate(this, &PlotsmithWindows::onFogChanged);
  MyGUI::TextBox* pLabel = pClient->createWidget<MyGUI::TextBox>(
      "EditorWindowCaption", MyGUI::IntCoord(12 + kRowHeight + 4, 12, 200, kRowHeight), MyGUI::Align::Default,
      "FogLabel");
  pLabel->setCaption("Fog");
  // Without mouse focus the label does not catch the mouse itself.
  pLabel->setNeedMouseFocus(false);
  m_pViewWindow->setVisible(m_bViewSettingsShown);
  update();
}

// With no GUI left the widgets are already gone, so the pointers are only dropped. Otherwise the
// window is destroyed through the widget manager, whose unlink call sets both pointers to null;
// for that reason the unlinker is unregistered last.
void PlotsmithWindows::destroy() {
  MyGUI::WidgetManager* pWidgets = MyGUI::WidgetManager::getInstancePtr();
  if (pWidgets == nullptr || MyGUI::Gui::getInstancePtr() == nullptr) {
    m_pViewWindow = nullptr;
    m_pFogCheckBox = nullptr;
    return;
  }
  if (m_pViewWindow != nullptr) {
    // Has to be read before the widget goes; the next create() applies it.
    m_bViewSettingsShown = m_pViewWindow->getVisible();
    pWidgets->destroyWidget(m_pViewWindow);
  }
  pWidgets->unregisterUnlinker(this);
}

// Only compares addresses, as the widget is on its way out. It is called for widgets of the whole
// GUI, most of them not ours.
void PlotsmithWindows::_unlinkWidget(MyGUI::Widget* pWidget) {
  if (pWidget == m_pViewWindow) m_pViewWindow = nullptr;
  if (pWidget == m_pFogCheckBox) m_pFogCheckBox = nullptr;
}

// The stored flag is the negative, m_bNoFog. Without frame settings fog counts as off.
bool PlotsmithWindows::fogShown() const {
  const FrameSettings* pSettings = m_pCore->getFrameSettings();
  return pSettings != nullptr && !pSettings->m_environment.m_bNoFog;
}

void PlotsmithWindows::setFogShown(bool bShown) {
  if (FrameSettings* pSettings = m_pCore->getFrameSettings()) pSettings->m_environment.m_bNoFog = !bShown;
}

// The wish is stored even when there is no window, and create() applies it later.
void PlotsmithWindows::setViewSettingsShown(bool bShown) {
  m_bViewSettingsShown = bShown;
  if (m_pViewWindow != nullptr) m_pViewWindow->setVisible(bShown);
}

// Reads the widget and not the stored flag, so without a window the answer is false even if the
// flag is true.
bool PlotsmithWindows::isViewSettingsShown() const {
  return m_pViewWindow != nullptr && m_pViewWindow->getVisible();
}

void PlotsmithWindows::onViewWindowCloseRequested(EditorWindow* /*pWindow*/) { setViewSettingsShown(false); }

void PlotsmithWindows::onFogChanged(EditorCheckBox* pBox) { setFogShown(pBox->getChecked()); }

void PlotsmithWindows::addFileEntries(EditorMenu::Item& file) {
  // Whether the entry is enabled is settled when the menu is filled, so the callback has to be set
  // by then. The action tests it again when chosen.
  EditorMenu::Item& open = file.addChild(EditorMenu::Item(
      "Open data file...",
      [this] {
        if (m_openDataFile) m_openDataFile();
      },
      bool(m_openDataFile)));
  open.toolTip = "Edit a data file in a window of its own (Ctrl+O)";
}

void PlotsmithWindows::addEditorEntries(EditorMenu::Item& editor) {
  editor.addSeparator();
  editor
      .addCheckItem(
          "Fog", [this](bool bOn) { setFogShown(bOn); }, fogShown())
      .toolTip = "Draw the view with fog";
}

void PlotsmithWindows::addViewEntries(EditorMenu::Item& view) {
  Plotsmith* pCore = m_pCore;
  view.addSeparator();
  view.addCheckItem(
      "View settings", [this](bool bOn) { setViewSettingsShown(bOn); }, isViewSettingsShown());
  // The shell's camera window (none without a GUI: the entry is then disabled).
  CameraWindow* pCameraWindow = pCore->m_pInterface->m_pCameraWindow.get();
  // The action fetches the window again through the core when it runs, so it does not hold a
  // pointer to a window that a GUI rebuild has replaced.
  EditorMenu::Item& camera = view.addCheckItem(
      "Camera window",
      [pCore](bool bOn) {
        if (CameraWindow* pWindow = pCore->m_pInterface->m_pCameraWindow.get()) pWindow->setVisible(bOn);
      },
      pCameraWindow != nullptr && pCameraWindow->isVisible());
  camera.enabled = pCameraWindow != nullptr;
  // Unlike the camera entry, this action holds the window pointer itself, so the entry must not be
  // used after that window is gone.
  if (TileSettingsWindow* pSettings = pCore->m_pInterface->m_pTileSettingsWindow.get())
    view.addCheckItem(
        "Tile settings", [pSettings](bool bOn) { pSettings->setVisible(bOn); }, pSettings->isVisible());
  // Both callbacks are required: one gives the check mark, the other acts on it.
  if (m_isInfoShown && m_setInfoShown)
    view.addCheckItem(
        "Info", [this](bool bOn) { m_setInfoShown(bOn); }, m_isInfoShown());
  view.addChild(EditorMenu::Item("Reset camera", [pCore] {
    EditorCamera& editorCamera = pCore->getCamera();
    editorCamera.m_position = Vec3(0.0f);
    editorCamera.lookAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
  }));
}

// Brings in fog changes made elsewhere, such as by the Editor menu. The check box is touched only
// when it differs.
void PlotsmithWindows::update() {
  if (m_pFogCheckBox != nullptr && m_pFogCheckBox->getChecked() != fogShown())
    m_pFogCheckBox->setChecked(fogShown());
}

} // namespace plotsmith
