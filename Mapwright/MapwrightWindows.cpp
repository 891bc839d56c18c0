/*
 * Loads the three windows' layout, wraps its named widgets in window objects and carries the world
 * browser's requests back to the editor. Until build succeeds, and again after destroy, the window
 * pointers and m_pEditor are null, and the methods test them before use. A pick in the browser
 * runs through openWorld, which may ask first, to openNow, which does the work. The browser's
 * callbacks capture this object, which owns the browser and drops it in destroy.
 */
#include "Mapwright/MapwrightWindows.h"

#include "MapwrightCommon/CreateWorldWindow.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "MyGuiCommon/EditorWindow.h"
#include "core/Log.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"

#include <MYGUI/MyGUI_LayoutManager.h>

namespace {

// Searches the roots in order and returns the first match. A miss is logged by name, so a broken
// layout can be told from the log.
MyGUI::Widget* findIn(const MyGUI::VectorWidgetPtr& vecRoots, const char* szName) {
  for (MyGUI::Widget* pRoot : vecRoots) {
    if (pRoot == nullptr) continue;
    if (MyGUI::Widget* pFound = pRoot->findWidget(szName)) return pFound;
  }
  RW_LOG_ERROR(MapwrightWindows::kLayoutFile, " has no widget \"", szName, "\"");
  return nullptr;
}

// castType with false gives null for a widget of another type instead of throwing, so build treats
// a wrong type like a missing widget.
EditorWindow* findWindow(const MyGUI::VectorWidgetPtr& vecRoots, const char* szName) {
  MyGUI::Widget* pWidget = findIn(vecRoots, szName);
  return pWidget != nullptr ? pWidget->castType<EditorWindow>(false) : nullptr;
}

} // namespace

MapwrightWindows::MapwrightWindows() = default;
MapwrightWindows::~MapwrightWindows() { destroy(); }

bool MapwrightWindows::build(mw::Mapwright& editor) {
  m_pEditor = &editor;
  if (g_rigworkGuiSystemManager == nullptr) return false;
  m_vecRootWidgets = g_rigworkGuiSystemManager->loadLayout(kLayoutFile, nullptr);
  EditorWindow* pTiles = findWindow(m_vecRootWidgets, "TileBrowserWindow");
  MyGUI::Widget* pWorldMask = findIn(m_vecRootWidgets, "WorldBrowserWindowPopupMask");
  EditorWindow* pWorlds = findWindow(m_vecRootWidgets, "WorldBrowserWindow");
  MyGUI::Widget* pNewMask = findIn(m_vecRootWidgets, "NewWindowPopupMask");
  EditorWindow* pNew = findWindow(m_vecRootWidgets, "NewWindow");
  // All five lookups run before this test, so one failed build logs each missing name. destroy
  // then unloads the layout that was just loaded.
  if (pTiles == nullptr || pWorldMask == nullptr || pWorlds == nullptr || pNewMask == nullptr ||
      pNew == nullptr) {
    destroy();
    return false;
  }
  m_pTileBrowser = std::make_unique<mw::TileBrowserWindow>(pTiles);
  mw::WorldBrowserWindow::Calls calls;
  calls.showCreateWorldWindow = [this] { showCreateWorldWindow(); };
  calls.openWorld = [this](const std::string& sPath) { openWorld(sPath); };
  m_pWorldBrowser = std::make_unique<mw::WorldBrowserWindow>(pWorlds, pWorldMask, std::move(calls));
  m_pWorldBrowser->setVisible(true);
  m_pCreateWorld = std::make_unique<mw::CreateWorldWindow>(pNew, pNewMask);
  m_pCreateWorld->setVisible(false);
  pTiles->setVisible(true);
  return true;
}

void MapwrightWindows::update(const mw::Mapwright& editor) {
  if (!editor.m_bRedraw) return;
  if (m_pTileBrowser) m_pTileBrowser->refresh();
  if (m_pWorldBrowser && m_pWorldBrowser->isVisible()) m_pWorldBrowser->refresh();
}

void MapwrightWindows::destroy() {
  // The window objects go before their widgets: ~CreateWorldWindow still detaches its handlers
  // from the window and buttons, which unloadLayout would already have freed.
  m_pCreateWorld.reset();
  m_pWorldBrowser.reset();
  m_pTileBrowser.reset();
  if (!m_vecRootWidgets.empty() && g_rigworkGuiSystemManager != nullptr &&
      MyGUI::LayoutManager::getInstancePtr() != nullptr)
    MyGUI::LayoutManager::getInstance().unloadLayout(m_vecRootWidgets);
  m_vecRootWidgets.clear();
  m_pEditor = nullptr;
}

void MapwrightWindows::openWorld(const std::string& sPath) {
  const mw::EditorWorld* pWorld = m_pEditor != nullptr ? m_pEditor->getEditorWorld() : nullptr;
  if (pWorld == nullptr) return;
  if (pWorld->hasUnsavedChanges() && g_rigworkPopUpManager != nullptr) {
    // The answer comes later, so the path is captured by copy. openNow tests the editor again
    // because destroy may have cleared it meanwhile.
    g_rigworkPopUpManager->postYesNo(
        "#{MENU_YN_TITLE_ARE_YOU_SURE}", "You have unsaved changes, would you like to discard changes?",
        [this, sPath] { openNow(sPath); }, [] {});
    return;
  }
  openNow(sPath);
}

void MapwrightWindows::openNow(const std::string& sPath) {
  if (m_pEditor == nullptr || m_pEditor->getEditorWorld() == nullptr) return;
  m_pEditor->getEditorWorld()->openWorld(sPath);
  if (m_pWorldBrowser) m_pWorldBrowser->setVisible(false);
}

void MapwrightWindows::showCreateWorldWindow() {
  if (m_pWorldBrowser) m_pWorldBrowser->setVisible(false);
  if (m_pCreateWorld) m_pCreateWorld->setVisible(true);
}
