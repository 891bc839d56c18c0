/*
 * Builds a script's window from a layout file, with a main panel and, when asked for, a black
 * background that is a widget of its own and not a child of the panel. initialize leaves both
 * hidden; open and close then switch them together and keep m_bOpen in step. A layout that fails
 * to load marks the window as refused, and open turns it down from then on. shutdown destroys the
 * background itself before the base class's shutdown runs.
 */
#include "Boltvale/GenericLuaGui.h"

#include "Boltvale/MyPlayer.h"
#include "core/Log.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <utility>

GenericLuaGui::GenericLuaGui(std::string sLayoutPath, const LuaGuiSettings& settings)
    : m_sLayoutPath(std::move(sLayoutPath)), m_settings(settings) {}

const char* GenericLuaGui::layerFor(bool bIsHud, bool bIsOverlapped) {
  if (bIsHud) return bIsOverlapped ? "LuaHudOverlapped" : "LuaHudShared";
  return bIsOverlapped ? "LuaPopupOverlapped" : "LuaPopupShared";
}

void GenericLuaGui::initialize() {
  // An existing panel ends the call, so calling twice builds nothing twice. Without the GUI
  // manager or the toolkit the panel stays null, which is why the other methods test it before
  // use.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  MyGUI::Gui& toolkit = MyGUI::Gui::getInstance();
  m_pMainPanel = toolkit.createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, layerFor(m_settings.bIsHud, m_settings.bIsOverlapped));
  if (m_settings.fBackgroundAlpha > 0.0f) {
    m_pBackground = toolkit.createWidget<MyGUI::Widget>(
        "WhiteSkin", MyGUI::IntCoord(0, 0, int(gui.getViewWidth()), int(gui.getViewHeight())),
        MyGUI::Align::Default, "Back");
    m_pBackground->setColour(MyGUI::Colour(0.0f, 0.0f, 0.0f, 1.0f));
    m_pBackground->setAlpha(m_settings.fBackgroundAlpha);
    m_pBackground->setVisible(false);
  }
  if (gui.loadLayout(m_sLayoutPath, m_pMainPanel).empty()) {
    // An empty window would take the cursor and the keys with nothing to show or close.
    m_bRefused = true;
    RW_LOG_ERROR("The script window of '", m_sLayoutPath, "' is not opened: its layout did not load");
  }
  if (MyGUI::Widget* pBack = m_pMainPanel->findWidget("BackPanel")) {
    int32_t iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0;
    getWindowArea(iLeft, iTop, iWidth, iHeight);
    // The root shrinks to the size of the BackPanel and is centred: in an area of 1280 by 640, a
    // BackPanel of 400 by 300 puts it at (440, 170).
    m_pMainPanel->setCoord((iWidth - pBack->getWidth()) / 2, (iHeight - pBack->getHeight()) / 2,
                           pBack->getWidth(), pBack->getHeight());
    // A layout laid out for the whole screen places its panel off the corner: the panel is the
    // window, so it moves to the corner of the root sized to it.
    pBack->setPosition(0, 0);
  }
  if (!m_settings.bIsInteractive) {
    m_pMainPanel->setNeedKeyFocus(false);
    m_pMainPanel->setNeedMouseFocus(false);
  }
  bindScriptCallbacks(m_pMainPanel);
  m_pMainPanel->setVisible(false);
}

void GenericLuaGui::shutdown() {
  releaseControls();
  // If the toolkit's widget manager is already gone, only the pointer is dropped.
  if (m_pBackground != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pBackground);
  m_pBackground = nullptr;
  GuiBase::shutdown();
}

bool GenericLuaGui::open() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned() || m_bRefused) return false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  if (m_pBackground != nullptr) m_pBackground->setVisible(true);
  m_bOpen = true;
  return true;
}

bool GenericLuaGui::close() {
  if (m_pBackground != nullptr) m_pBackground->setVisible(false);
  m_bOpen = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  // The callback comes last, when isActive already gives false, so a script that opens the window
  // again from inside it does not have that undone by the lines above.
  if (m_pGuiInterface != nullptr) m_pGuiInterface->fireCloseCallback();
  return true;
}

bool GenericLuaGui::isActive() const {
  if (m_settings.bIsHud) return m_bOpen;
  return m_pMainPanel != nullptr && m_pMainPanel->getVisible();
}

void GenericLuaGui::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  // Hidden and open are kept apart: a window closed while hidden stays invisible when the hiding
  // ends.
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(m_bOpen && !m_bHidden);
}
