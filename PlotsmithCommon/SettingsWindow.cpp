/*
 * Builds the window on the first toggle and then keeps it in step with the camera and the frame
 * settings by polling. update() copies the camera's field of view into its box, has the view rows
 * described again and acts on m_bRefresh, the flag shared with the tab window. Edits go the other
 * way, straight into the camera and the frame settings through pointers and callbacks. The GUI can
 * destroy the widgets on its own; _unlinkWidget then drops every pointer to them, and a null
 * m_pWindow makes the next toggle build again.
 */
#include "PlotsmithCommon/SettingsWindow.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/ColorPicker.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/TabWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "gui/GuiSystemManager.h"
#include "renderer/FrameSettings.h"

#include <MyGUI.h>

namespace plotsmith {

namespace {

// Without a GUI system manager the raw tag, such as "#{PLOTSMITH_SETTINGS_FOV}", becomes the
// caption.
std::string localised(const std::string& sText) {
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->localise(sText) : sText;
}

// The widget is made by type name, so MyGUI must already have a factory for "AdvanceEditBox";
// castType throws on a widget of another type instead of returning null.
AdvanceEditBox* valueBox(MyGUI::Widget* pPage, const MyGUI::IntCoord& coord, const std::string& sName) {
  const EditorStyle& style = *EditorStyle::getDefault();
  auto* pBox = pPage
                   ->createWidgetT("AdvanceEditBox", "EditorEditBox", coord,
                                   MyGUI::Align::HStretch | MyGUI::Align::Top, sName)
                   ->castType<AdvanceEditBox>();
  pBox->setColours(style.editBoxColour, style.editBoxEditingColour, style.editBoxBarColour,
                   style.editBoxHoveredColour);
  pBox->setTextColour(style.editTextColour);
  return pBox;
}

MyGUI::Widget* label(MyGUI::Widget* pPage, const MyGUI::IntCoord& coord, const std::string& sTag) {
  MyGUI::TextBox* pText =
      pPage->createWidget<MyGUI::TextBox>("TextBox", coord, MyGUI::Align::Left | MyGUI::Align::Top);
  pText->setCaption(localised(sTag));
  pText->setTextColour(EditorStyle::getDefault()->nameColour);
  pText->setNeedMouseFocus(false);
  return pText;
}

} // namespace

// Touches no GUI, so it can run before one exists. The camera and the frame settings are borrowed
// and must outlive this object.
SettingsWindow::SettingsWindow(EditorCamera& camera, std::function<void()> fnOpenFile, Hotkey openHotkey,
                               FrameSettings* pFrameSettings)
    : m_camera(camera), m_fnOpenFile(std::move(fnOpenFile)), m_openHotkey(openHotkey),
      m_pFrameSettings(pFrameSettings) {}

// The helpers go first, while the widgets they refer to still exist. The unlinker is unregistered
// before the windows are destroyed, so that destroying them does not call back into _unlinkWidget.
SettingsWindow::~SettingsWindow() {
  m_pViewRows.reset();
  m_pTabs.reset();
  m_pPicker.reset();
  MyGUI::WidgetManager* pWidgets = MyGUI::WidgetManager::getInstancePtr();
  if (pWidgets == nullptr) return;
  pWidgets->unregisterUnlinker(this);
  if (m_pPickerWindow != nullptr) pWidgets->destroyWidget(m_pPickerWindow);
  if (m_pWindow != nullptr) pWidgets->destroyWidget(m_pWindow);
}

// MyGUI reports each widget it destroys, not just this window's, so anything but the two windows
// is ignored.
void SettingsWindow::_unlinkWidget(MyGUI::Widget* pWidget) {
  if (pWidget != nullptr && pWidget == m_pPickerWindow) {
    // The picker keeps its textures until it goes; its widgets went with the window.
    if (m_pPicker != nullptr) m_pPicker->forgetWidgets();
    // With the window pointer cleared, the next toggleColourPicker makes both picker and window
    // again.
    m_pPicker.reset();
    m_pPickerWindow = nullptr;
    m_pPickedColour = nullptr;
    return;
  }
  if (pWidget != m_pWindow) return;
  // The GUI took the window away: the pages went with it, and the rows' widgets with them.
  if (m_pViewRows != nullptr) m_pViewRows->forgetWidgets();
  m_pViewRows.reset();
  m_pTabs.reset();
  m_pViewPage = nullptr;
  m_pWindow = nullptr;
  // m_sDataFile is kept, so that build() can fill the new path box from it.
  m_pFov = m_pDataFile = nullptr;
  m_pOpen = nullptr;
}

// Needs a live GUI, which toggle() checks. The window is left hidden.
void SettingsWindow::build() {
  MyGUI::WidgetManager::getInstance().registerUnlinker(this);
  m_pWindow = MyGUI::Gui::getInstance().createWidget<EditorWindow>(
      "EditorWindow", MyGUI::IntCoord(60, 80, 560, 220), MyGUI::Align::Default, "Overlapped",
      "PlotsmithSettings");
  m_pWindow->setCaption(localised("#{PLOTSMITH_SETTINGS_TITLE}"));
  // A window skin without a client part returns null here; the window itself then holds the pages.
  MyGUI::Widget* pClient = m_pWindow->getClientWidget() != nullptr ? m_pWindow->getClientWidget() : m_pWindow;
  const int iBar = EditorStyle::getDefault()->menuBarHeight;
  pClient->createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, iBar, pClient->getWidth(), pClient->getHeight() - iBar),
      MyGUI::Align::Stretch, "TabContainer");
  m_pTabs = std::make_unique<TabWindow>(m_pWindow, &m_bRefresh);

  MyGUI::Widget* pCamera = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, 10, 10), MyGUI::Align::Default, "Overlapped");
  // The page is added before its children are made because their widths are read from it: at the
  // initial width of 10, getWidth() - 180 would give -170.
  m_pTabs->addTab(localised("#{PLOTSMITH_SETTINGS_CAMERA}"), pCamera);
  label(pCamera, MyGUI::IntCoord(0, 4, 160, 24), "#{PLOTSMITH_SETTINGS_FOV}");
  m_pFov = valueBox(pCamera, MyGUI::IntCoord(170, 4, pCamera->getWidth() - 180, 24), "FieldOfView");
  // The degree sign as UTF-8 bytes.
  m_pFov->mSuffix = "\xC2\xB0";
  m_pFov->mDecimals = 1;
  // Filled before the handler is attached, so this first value cannot come back through
  // onFovChanged.
  m_pFov->setDoubleRange(double(m_camera.m_fFov), 45.0, 90.0);
  m_pFov->eventValueChanged += MyGUI::newDelegate(this, &SettingsWindow::onFovChanged);

  MyGUI::Widget* pData = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, 10, 10), MyGUI::Align::Default, "Overlapped");
  m_pTabs->addTab(localised("#{PLOTSMITH_SETTINGS_DATA_FILE}"), pData);
  m_pDataFile = valueBox(pData, MyGUI::IntCoord(0, 4, pData->getWidth() - 10, 24), "DataFile");
  m_pDataFile->setPathMode(true);
  m_pDataFile->setString("");
  // Picks up a path that setDataFile stored while there was no window.
  if (!m_sDataFile.empty()) m_pDataFile->setValueFromText(m_sDataFile);
  m_pDataFile->redisplay();
  m_pOpen = pData->createWidget<MyGUI::Button>("FlatButton", MyGUI::IntCoord(0, 36, 260, 32),
                                               MyGUI::Align::Left | MyGUI::Align::Top, "OpenFile");
  const std::string sBinding = m_openHotkey.toString();
  // With a binding that reads "Ctrl+O" the caption becomes "Open Ctrl+O"; without one no trailing
  // space is left.
  m_pOpen->setCaption(localised("#{EDITOR_DIALOG_OPEN}") + (sBinding.empty() ? "" : " " + sBinding));
  // A std::function cannot be compared, so the delegate is identified by a number, here this
  // object's address.
  m_pOpen->eventMouseButtonClick +=
      MyGUI::newDelegate(std::function<void(MyGUI::Widget*)>([this](MyGUI::Widget*) {
                           if (m_fnOpenFile) m_fnOpenFile();
                         }),
                         int64_t(reinterpret_cast<intptr_t>(this)));

  m_pViewPage = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, 10, 10), MyGUI::Align::Default, "Overlapped");
  m_pTabs->addTab(localised("#{PLOTSMITH_SETTINGS_VIEW}"), m_pViewPage);
  auto* pView = m_pViewPage->createWidget<MyGUI::ScrollView>(
      "EditorRowsScrollView", MyGUI::IntCoord(0, 0, m_pViewPage->getWidth(), m_pViewPage->getHeight()),
      MyGUI::Align::Stretch, "ViewRows");
  // Localised once per build, not every frame. The header must be a member because
  // describeViewRows passes its address to the layout.
  m_sViewHeader = localised("#{PLOTSMITH_SETTINGS_VIEW_HEADER}");
  m_sFogLabel = localised("#{PLOTSMITH_SETTINGS_FOG}");
  m_sFarPlaneLabel = localised("#{PLOTSMITH_SETTINGS_FAR_PLANE}");
  m_sTimeOfDayLabel = localised("#{PLOTSMITH_SETTINGS_TIME_OF_DAY}");
  m_sFogColourLabel = localised("#{PLOTSMITH_SETTINGS_FOG_COLOUR}");
  EditorCallbacks callbacks;
  // The rows are described every frame the window shows: a change needs no more than that.
  callbacks.onChanged = [] {};
  callbacks.onRefresh = [] {};
  m_pViewRows.reset(WidgetLayout::create(pView, callbacks));

  // Tabs are chosen by title, so this must be the same string that addTab was given.
  m_pTabs->setCurrentTab(localised("#{PLOTSMITH_SETTINGS_CAMERA}"));
  m_pTabs->setVisible(false);
}

void SettingsWindow::toggle() {
  if (m_pWindow == nullptr) {
    if (MyGUI::Gui::getInstancePtr() == nullptr) return;
    build();
  }
  // The new state is the opposite of what the window reports, not of a stored flag. After build()
  // that is hidden, so the first toggle shows it.
  m_pTabs->setVisible(!m_pWindow->getVisible());
  // The picker edits a row of this window: it goes when the window goes.
  if (!m_pWindow->getVisible() && m_pPickerWindow != nullptr) m_pPickerWindow->setVisible(false);
}

bool SettingsWindow::isVisible() const { return m_pWindow != nullptr && m_pWindow->getVisible(); }

bool SettingsWindow::isColourPickerVisible() const {
  return m_pPickerWindow != nullptr && m_pPickerWindow->getVisible();
}

void SettingsWindow::toggleColourPicker(float* pColour) {
  if (m_pPickerWindow == nullptr) {
    m_pPickerWindow =
        ColorPicker::createWindow("PlotsmithColourPicker", localised("#{PLOTSMITH_SETTINGS_COLOUR_PICKER}"));
    EditorCallbacks callbacks;
    // The rows and the picker are described every frame they show: a change needs nothing more.
    callbacks.onChanged = [] {};
    callbacks.onRefresh = [] {};
    callbacks.onChangedWithFlag = [](bool) {};
    // Read through this at the time of the call, so the one picker can move to another colour
    // without being made again.
    callbacks.getViewState = [this]() -> void* { return m_pPickedColour; };
    m_pPicker.reset(ColorPicker::create(m_pPickerWindow, callbacks));
  }
  // Must be worked out before m_pPickedColour is overwritten. A hidden picker is shown, one open
  // on this colour is hidden, and one open on another colour stays open and switches.
  const bool bShow = !m_pPickerWindow->getVisible() || m_pPickedColour != pColour;
  m_pPickedColour = pColour;
  m_pPickerWindow->setVisible(bShow);
  if (bShow) MyGUI::LayerManager::getInstance().upLayerItem(m_pPickerWindow);
}

// The path is stored first, so it is not lost when the window has yet to be built.
void SettingsWindow::setDataFile(const std::string& sPath) {
  m_sDataFile = sPath;
  if (m_pDataFile == nullptr) return;
  // Typed in as a user would: the path box turns it into its data path.
  m_pDataFile->setValueFromText(sPath);
  m_pDataFile->redisplay();
}

void SettingsWindow::describeViewRows() {
  WidgetLayout& rows = *m_pViewRows;
  rows.begin();
  rows.sectionHeader(&m_sViewHeader, m_sViewHeader);
  if (m_pFrameSettings != nullptr) {
    // The setting is stored inverted: m_bNoFog true gives an unticked box, and ticking it writes
    // m_bNoFog = false. The copy is a member because the row receives its address.
    m_bFog = !m_pFrameSettings->m_environment.m_bNoFog;
    rows.checkBox(m_sFogLabel, &m_bFog,
                  [this](bool bFog) { m_pFrameSettings->m_environment.m_bNoFog = !bFog; });
    // The fog's far colour: the one the view clears to under the record's own fog.
    float* pFogColour = &m_pFrameSettings->m_environment.m_arrValues[7];
    // Marks the button and the swatch only while the picker is open on this very colour.
    const bool bPicking = isColourPickerVisible() && m_pPickedColour == pFogColour;
    rows.colourPickButton(
        "$GAME_DATA/Gui/Editor/ed_icon_pickcolour.png",
        [this, pFogColour] { toggleColourPicker(pFogColour); }, LayoutOptions{true, float(rows.rowHeight)},
        bPicking);
    rows.colourField(
        m_sFogColourLabel, pFogColour, [this, pFogColour] { toggleColourPicker(pFogColour); }, {}, bPicking);
  }
  // The row is given the address of the camera's own value, so no callback is needed to store an
  // edit.
  rows.floatField(m_sFarPlaneLabel, &m_camera.m_fFar, 10.0f, 20000.0f);
  if (m_pFrameSettings != nullptr)
    rows.rangedFloatField(m_sTimeOfDayLabel, &m_pFrameSettings->m_fLastValue, 0.0f, 1.0f, 0.0f, 1.0f);
  rows.end();
}

// m_pTabs and m_pWindow are set and cleared together, so this one test also covers the uses of
// m_pWindow below.
void SettingsWindow::update() {
  if (m_pTabs == nullptr) return;
  if (m_pViewRows != nullptr && m_pViewPage != nullptr && m_pWindow->getVisible() &&
      m_pViewPage->getVisible())
    describeViewRows();
  if (m_pPicker != nullptr && isColourPickerVisible()) m_pPicker->update();
  // Follows changes made to the camera elsewhere, but not during typing, when it would overwrite
  // the user's text each frame.
  if (m_pFov != nullptr && !m_pFov->isEditing()) m_pFov->setDoubleRange(double(m_camera.m_fFov), 45.0, 90.0);
  if (!m_bRefresh) return;
  // Cleared before the work, so a request raised during it is kept for the next frame.
  m_bRefresh = false;
  m_pTabs->updateTabVisibility();
  m_pTabs->rebuildMenu();
}

// Does not clamp: the 45 to 90 limit is the one given to the box by setDoubleRange.
void SettingsWindow::onFovChanged(AdvanceEditBox* pBox) { m_camera.m_fFov = float(pBox->mDouble); }

} // namespace plotsmith
