/*
 * Loads the particle editor's widget layout, wires its menus, panels and editors to the
 * application object, and redraws them from its state. build must succeed before rebuild does
 * anything. Menu entries and editor openers change values in Sparkbench and ask for a rebuild
 * instead of touching the panels, and rebuild then reads those values back into check marks,
 * captions, property rows and the picker's visibility. Preview textures are cached across rebuilds
 * and dropped once a rebuild no longer shows them. destroy takes everything down in dependency
 * order and also serves as the cleanup when a required widget is missing.
 */
#include "Sparkbench/SparkbenchInterface.h"

#include "MyGuiCommon/ColorPicker.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Resources/ResourceManager.h"
#include "Sparkbench/GradientEditor.h"
#include "Sparkbench/GraphEditor.h"
#include "Sparkbench/GuiEffectWindow.h"
#include "Sparkbench/ParticleEffectEditor.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/WarningBox.h"
#include "bootstrap/RigworkBootstrap.h"
#include "bootstrap/ToolWindow.h"
#include "core/Log.h"
#include "editor/TransformTool.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "ugc/UgcBase.h"

#include <MyGUI.h>

namespace {

constexpr const char* kBackIcon = "$GAME_DATA/Gui/Editor/ed_icon_arrowleft.png";

// The widget of that name among the layout's roots and their children, or null.
MyGUI::Widget* findIn(const std::vector<MyGUI::Widget*>& vecRoots, const std::string& sName) {
  for (MyGUI::Widget* pRoot : vecRoots)
    if (MyGUI::Widget* pFound = pRoot->findWidget(sName)) return pFound;
  return nullptr;
}

// A missing widget is logged here, but whether that matters is the caller's choice: build goes on
// without the GUI effect window and the effect editor, and gives up on the others.
template <typename T> T* findTyped(const std::vector<MyGUI::Widget*>& vecRoots, const std::string& sName) {
  MyGUI::Widget* pWidget = findIn(vecRoots, sName);
  if (pWidget == nullptr) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " ", SparkbenchInterface::kLayoutFile, " has no widget \"", sName,
                 "\"");
    return nullptr;
  }
  // A widget of another type is the toolkit's cast error (an exception): the layout cannot serve.
  return pWidget->castType<T>();
}

// Closing the picker ends the colour edit.
void onColourWindowClosed(EditorWindow*) {
  // The window is not hidden here. Clearing the colour target is enough, because rebuild and
  // update set its visibility from whether getEditedColor gives a colour.
  if (!g_sparkbench) return;
  g_sparkbench->setColorTarget(0);
  g_sparkbench->requestRebuild();
}

} // namespace

std::array<uint8_t, 4> gradientTexel(const std::vector<GradientNode>& vecNodes, float t) {
  for (size_t i = 0; i < vecNodes.size(); ++i) {
    // The first node not before t ends the search, so the nodes must be sorted by rising time. Two
    // nodes at the same time make a hard step: with nodes at 0.5, 0.5 and 1.0, t = 0.5 stops at
    // the first of the pair, while t = 0.6 blends from the second.
    if (vecNodes[i].fTime < t) continue;
    Color c = vecNodes[i].color;
    if (i > 0) {
      const GradientNode& before = vecNodes[i - 1];
      const float fSpan = vecNodes[i].fTime - before.fTime;
      // With nodes at 0.2 and 0.6, t = 0.3 gives (0.3 - 0.2) / 0.4 = 0.25, a quarter of the way to
      // the later node. The node before was skipped for lying under t, so the span is above zero
      // for ordinary times.
      const float f = fSpan > 0.0f ? (t - before.fTime) / fSpan : 1.0f;
      c = Color(before.color.r + (c.r - before.color.r) * f, before.color.g + (c.g - before.color.g) * f,
                before.color.b + (c.b - before.color.b) * f, before.color.a + (c.a - before.color.a) * f);
    }
    // The cast truncates, and colour is scaled lower than alpha: a full channel of 1.0 becomes
    // 229, a full alpha 255.
    return {uint8_t(c.b * 229.5f), uint8_t(c.g * 229.5f), uint8_t(c.r * 229.5f), uint8_t(c.a * 255.0f)};
  }
  return {0, 0, 0, 0};
}

void fillGradientTexture(MyGUI::ITexture* pTexture, const std::vector<GradientNode>& vecNodes) {
  if (pTexture == nullptr) return;
  const int iWidth = pTexture->getWidth();
  const int iHeight = pTexture->getHeight();
  auto* pTexels = static_cast<uint8_t*>(pTexture->lock(MyGUI::TextureUsage::Write));
  // A failed lock leaves nothing to unlock, so this returns before the unlock at the end.
  if (pTexels == nullptr) return;
  for (int x = 0; x < iWidth; ++x) {
    // Dividing by width - 1 puts the last column exactly at t = 1: in a 32 texel strip, x = 31
    // gives 31/31. A strip one texel wide would divide by zero and takes t = 0 instead. Texels are
    // written as four bytes with no gap between rows.
    const std::array<uint8_t, 4> texel =
        gradientTexel(vecNodes, iWidth > 1 ? float(x) / float(iWidth - 1) : 0.0f);
    for (int y = 0; y < iHeight; ++y)
      std::copy(texel.begin(), texel.end(), pTexels + (size_t(y) * size_t(iWidth) + size_t(x)) * 4);
  }
  pTexture->unlock();
}

// Constructor and destructor are defined here because the header only forward declares the types
// its unique_ptr members hold, and deleting those needs the full definitions included above.
SparkbenchInterface::SparkbenchInterface() = default;
SparkbenchInterface::~SparkbenchInterface() { destroy(); }

bool SparkbenchInterface::build(Sparkbench& app) {
  m_pApp = &app;
  if (MyGUI::PointerManager::getInstancePtr() != nullptr)
    MyGUI::PointerManager::getInstance().setVisible(false);
  if (MyGUI::LayoutManager::getInstancePtr() == nullptr) return false;
  m_vecRootWidgets = MyGUI::LayoutManager::getInstance().loadLayout(kLayoutFile, "", nullptr);
  if (m_vecRootWidgets.empty()) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " Failed to load ", kLayoutFile);
    return false;
  }
  // This window is optional: without it m_pGuiEffectWindow stays null, and its users test for
  // that.
  if (auto* pWindow = findTyped<EditorWindow>(m_vecRootWidgets, GuiEffectWindow::kWindowName))
    m_pGuiEffectWindow.reset(GuiEffectWindow::create(pWindow));
  m_pLeftMenuBar = findTyped<EditorMenu>(m_vecRootWidgets, "LeftMenuBar");
  m_pRightMenuBar = findTyped<EditorMenu>(m_vecRootWidgets, "RightMenuBar");
  MyGUI::Widget* pContainer = findIn(m_vecRootWidgets, "MenuBarContainer");
  m_pSystemWindow = findTyped<EditorWindow>(m_vecRootWidgets, "SystemEditor");
  m_pEmitterWindow = findTyped<EditorWindow>(m_vecRootWidgets, "EmitterEditor");
  auto* pEmitterView = findTyped<MyGUI::ScrollView>(m_vecRootWidgets, "EmitterList");
  auto* pPropertiesView = findTyped<MyGUI::ScrollView>(m_vecRootWidgets, "PropertiesList");
  auto* pGradientWindow = findTyped<EditorWindow>(m_vecRootWidgets, "GradientEditor");
  auto* pGraphWindow = findTyped<EditorWindow>(m_vecRootWidgets, "GraphEditor");
  // One missing widget undoes the whole build, so later code can use the menu bars and panel
  // windows unchecked once isBuilt is true.
  if (!m_pLeftMenuBar || !m_pRightMenuBar || !pContainer || !m_pSystemWindow || !m_pEmitterWindow ||
      !pEmitterView || !pPropertiesView || !pGradientWindow || !pGraphWindow) {
    destroy();
    return false;
  }
  m_pLeftMenuBar->setItems(leftMenuTree());
  m_pRightMenuBar->setVisible(false);
  m_iMenuBarHeight = pContainer->getHeight();
  // A static of EditorWindow, so the margin holds for other editor windows too, not just the two
  // set up below.
  EditorWindow::s_topMargin = m_iMenuBarHeight;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  pContainer->setCoord(0, 0, view.width, m_iMenuBarHeight);
  for (EditorWindow* pWindow : {m_pSystemWindow, m_pEmitterWindow}) {
    if (MyGUI::Widget* pClose = pWindow->getCloseButton()) pClose->setVisible(false);
    pWindow->mClosable = false;
    pWindow->mCollapsible = false;
  }
  // The callbacks capture nothing and look up g_sparkbench on each call, so one that fires while
  // no application object exists does nothing.
  EditorCallbacks callbacks;
  callbacks.getMainWindow = [] { return static_cast<void*>(nullptr); };
  callbacks.onChanged = [] {
    if (g_sparkbench) g_sparkbench->notifyEdited();
  };
  callbacks.onRefresh = [] {
    if (g_sparkbench) g_sparkbench->requestRebuild();
  };
  callbacks.onChangedWithFlag = [](bool) {
    if (g_sparkbench) g_sparkbench->notifyEdited();
  };
  callbacks.getViewState = [] { return static_cast<void*>(nullptr); };
  callbacks.getContentKey = [] {
    return g_sparkbench && g_sparkbench->getContent() ? g_sparkbench->getContent()->m_sDirectoryKey
                                                      : std::string();
  };
  callbacks.isFullScreen = [] {
    const rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    return pDevice != nullptr && pDevice->isFullscreen();
  };
  MyGUI::RenderManager& render = MyGUI::RenderManager::getInstance();
  // The texture is looked up by name first, so one already registered under that name is reused
  // and then given its size and format again. It needs write usage because fillGradientTexture
  // locks it for writing.
  m_pStartGradient = render.getTexture(kStartGradientTexture);
  if (m_pStartGradient == nullptr) m_pStartGradient = render.createTexture(kStartGradientTexture);
  m_pStartGradient->createManual(32, 4, MyGUI::TextureUsage::Dynamic | MyGUI::TextureUsage::Write,
                                 MyGUI::PixelFormat::R8G8B8A8);
  // An empty node list fills the strip with clear black, so it has defined contents before an
  // emitter's colours are drawn into it.
  fillGradientTexture(m_pStartGradient, {});
  // The picker and the graph editor differ from the property lists in one callback: their view
  // state is the colour being edited, fetched anew on each call so that it follows a change of
  // target.
  EditorCallbacks pickerCallbacks = callbacks;
  pickerCallbacks.getViewState = [] {
    return g_sparkbench ? static_cast<void*>(g_sparkbench->getEditedColor()) : nullptr;
  };
  // This window is made in code and is not one of the layout's roots, so unloading the layout does
  // not cover it and destroy removes it separately.
  m_pColorWindow = ColorPicker::createWindow("ColorEditor", "Color");
  m_pColorWindow->mClosable = true;
  m_pColorWindow->eventCloseRequested += MyGUI::newDelegate(&onColourWindowClosed);
  m_pColorPicker.reset(ColorPicker::create(m_pColorWindow, pickerCallbacks));
  m_pGradientEditor = std::make_unique<GradientEditor>(pGradientWindow);
  m_pTransformTool = std::make_unique<TransformTool>();
  m_pGraphEditor = std::make_unique<GraphEditor>(pGraphWindow, pickerCallbacks);
  if (auto* pWindow = findTyped<EditorWindow>(m_vecRootWidgets, ParticleEffectEditor::kWindowName))
    m_pEffectEditor.reset(ParticleEffectEditor::create(pWindow));
  // isBuilt tests this list, so it is created after the widgets and editors that rebuild relies
  // on.
  m_pEmitterList.reset(WidgetLayout::create(pEmitterView, callbacks));
  m_pPropertiesList.reset(WidgetLayout::create(pPropertiesView, callbacks));
  for (WidgetLayout* pLayout : {m_pEmitterList.get(), m_pPropertiesList.get()})
    if (pLayout)
      pLayout->showWarning = [](const std::string& sCaption, const std::string& sText) {
        showWarningBox(sCaption, sText);
      };
  return m_pEmitterList && m_pPropertiesList;
}

// Runs on a half-built interface and again from the destructor, so each step tests or clears its
// pointer. The editors go before the windows they were created on, and the root widgets go last.
// The MyGUI managers are checked because the toolkit may already be shut down.
void SparkbenchInterface::destroy() {
  m_pTransformTool.reset();
  m_pGizmoTarget = nullptr;
  m_uGizmoRowId = 0;
  m_pGraphEditor.reset();
  m_pGradientEditor.reset();
  m_pColorPicker.reset();
  m_pEffectEditor.reset();
  m_pPropertiesList.reset();
  // Comes after the properties list is gone, whose preview rows show these textures.
  releasePreviewTextures(true);
  m_pEmitterList.reset();
  m_pGuiEffectWindow.reset();
  if (m_pColorWindow != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pColorWindow);
  m_pColorWindow = nullptr;
  if (m_pStartGradient != nullptr && MyGUI::RenderManager::getInstancePtr() != nullptr)
    MyGUI::RenderManager::getInstance().destroyTexture(m_pStartGradient);
  m_pStartGradient = nullptr;
  if (!m_vecRootWidgets.empty() && MyGUI::LayoutManager::getInstancePtr() != nullptr)
    MyGUI::LayoutManager::getInstance().unloadLayout(m_vecRootWidgets);
  m_vecRootWidgets.clear();
  // These pointed into the layout just unloaded and were never owned here, so they are cleared,
  // not deleted.
  m_pSystemWindow = m_pEmitterWindow = nullptr;
  m_pLeftMenuBar = m_pRightMenuBar = nullptr;
}

EditorMenu::Item SparkbenchInterface::leftMenuTree() {
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  // The entries keep this raw pointer and run when clicked, so the application object must outlive
  // the menu.
  Sparkbench* pApp = m_pApp;
  EditorMenu::Item file("File");
  file.addChild(EditorMenu::Item("New ", [pApp] { pApp->newDocument(); }));
  file.addChild(EditorMenu::Item("Open ", [pApp] { pApp->openDialog(); }));
  file.addSeparator();
  // The id, not the caption, is the handle for finding an entry later, as rebuild does when it
  // calls setChecked with "3D" or "Low".
  file.addChild(EditorMenu::Item("Save ", [pApp] { pApp->save(); })).id = "Save";
  file.addChild(EditorMenu::Item("Save As ", [pApp] { pApp->saveAs(); })).id = "SaveAs";
  file.addSeparator();
  file.addChild(EditorMenu::Item("Exit", [pApp] { pApp->requestExit(); }));
  root.addChild(file);

  EditorMenu::Item editor("Editor");
  editor.addChild(EditorMenu::Item("Background Color ", [this] { pickColour(4); }));
  editor.addChild(EditorMenu::Item("Reset Layout ", [pApp] { pApp->resetLayout(); }));
  editor.addSeparator();
  EditorMenu::Item camera("Camera");
  // The callbacks ignore the new check state and set their own mode, then ask for a rebuild that
  // redraws the marks. Clicking the mode already checked therefore leaves it checked.
  const int32_t iView = pApp ? pApp->getViewMode() : 0;
  for (int32_t iMode : {0, 1}) {
    camera
        .addCheckItem(
            iMode == 0 ? "3D" : "2D",
            [pApp, iMode](bool) {
              pApp->resetCamera(iMode);
              pApp->requestRebuild();
            },
            iView == iMode)
        .id = iMode == 0 ? "3D" : "2D";
  }
  editor.addChild(camera);
  editor.addSeparator();
  EditorMenu::Item quality("Quality");
  const int32_t iQuality = pApp ? pApp->getPreviewQuality() : 0;
  const char* const arrNames[3] = {"Low", "Medium", "High"};
  // Quality levels count from 1 and the names from 0, so level 1 is "Low" and level 3 is "High".
  // Without an application object the level is 0 and no entry is checked.
  for (int32_t i = 1; i <= 3; ++i)
    quality
        .addCheckItem(
            arrNames[i - 1],
            [pApp, i](bool) {
              pApp->setPreviewQuality(i);
              pApp->requestRebuild();
            },
            iQuality == i)
        .id = arrNames[i - 1];
  editor.addChild(quality);
  editor.addSeparator();
  editor.addChild(EditorMenu::Item("GUI Effect Window ", [this] {
    if (m_pGuiEffectWindow) m_pGuiEffectWindow->show();
  }));
  root.addChild(editor);
  return root;
}

std::string SparkbenchInterface::historyCaption(uint64_t uUndo, uint64_t uRedo) {
  // With 3 steps to undo and 2 to redo this gives " (3/5)"; with nothing to redo, " (3)".
  if (uRedo != 0) return " (" + std::to_string(uUndo) + "/" + std::to_string(uUndo + uRedo) + ")";
  return " (" + std::to_string(uUndo) + ")";
}

std::string SparkbenchInterface::fileNameOf(const std::string& sPath) {
  const size_t uSlash = sPath.rfind('/');
  // "fx/fire.json" gives "fire.json", and a path ending in "/" gives an empty text. Backslashes
  // are not treated as separators.
  return uSlash == std::string::npos ? sPath : sPath.substr(uSlash + 1);
}

EditorMenu::Item SparkbenchInterface::fileBarTree(const SystemData* pSystem) const {
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  // A root without children is the sign by which updateFileBar hides the bar.
  if (pSystem == nullptr || m_pApp == nullptr) return root;
  Sparkbench* pApp = m_pApp;
  const std::vector<std::string>& vecHistory = pApp->getFileHistory();
  const SparkbenchUndoStack& undo = pApp->getUndoStack();
  // The history's last entry is the open file, so going back needs at least two entries.
  if (!vecHistory.empty()) {
    EditorMenu::Item back(
        "", [pApp] { pApp->openPreviousFile(); }, vecHistory.size() >= 2);
    back.id = "Back";
    back.icon = kBackIcon;
    root.addChild(back);
    EditorMenu::Item current(fileNameOf(vecHistory.back()) + (undo.isSaved() ? "" : "*"));
    current.toolTip = vecHistory.back();
    // Walks from the newest earlier file to the oldest, leaving out the open one: with three
    // entries it visits 1, then 0. The test comes before the decrement, so the unsigned index
    // never wraps inside the loop.
    for (size_t i = vecHistory.size() - 1; i-- > 0;) {
      // Copied by value because the entry runs later, when the history may have changed. The full
      // path is also the id, which keeps files of the same name in different folders apart.
      const std::string sPath = vecHistory[i];
      EditorMenu::Item earlier(fileNameOf(sPath), [pApp, sPath] { pApp->openFile(sPath); });
      earlier.id = sPath;
      earlier.toolTip = sPath;
      current.addChild(earlier);
    }
    root.addChild(current);
  }
  const uint64_t uUndo = undo.getDepth();
  const uint64_t uRedo = undo.getRedoCount();
  EditorMenu::Item history(historyCaption(uUndo, uRedo));
  history.id = "History";
  history
      .addChild(EditorMenu::Item(
          "Undo #BBBBBB(ctrl+z)", [pApp] { pApp->undo(); }, uUndo != 0))
      .id = "Undo";
  history
      .addChild(EditorMenu::Item(
          "Redo #BBBBBB(ctrl+shift+z)", [pApp] { pApp->redo(); }, uRedo != 0))
      .id = "Redo";
  history.addSeparator();
  // The path is read from the history at the click, not when the menu is built. The entry is
  // disabled while the history is empty, since back() needs an element.
  history
      .addChild(EditorMenu::Item(
          "Restore from disk", [pApp] { pApp->openFile(pApp->getFileHistory().back()); },
          !vecHistory.empty()))
      .id = "Restore";
  root.addChild(history);
  return root;
}

void SparkbenchInterface::updateFileBar(SystemData* pSystem) {
  const EditorMenu::Item tree = fileBarTree(pSystem);
  if (tree.children.empty()) {
    m_pRightMenuBar->clear();
    m_pRightMenuBar->setVisible(false);
    return;
  }
  m_pRightMenuBar->setVisible(true);
  // The bar first gets a generous width to lay out its entries, is then shrunk to fit them, and is
  // placed last because its position depends on the final width. In a parent 1280 wide, a bar of
  // 300 lands at x = 980.
  m_pRightMenuBar->setSize(800, m_iMenuBarHeight);
  m_pRightMenuBar->setItems(tree);
  fitWidgetToChildren(m_pRightMenuBar);
  const int iViewWidth = m_pRightMenuBar->getParent()
                             ? m_pRightMenuBar->getParent()->getWidth()
                             : MyGUI::RenderManager::getInstance().getViewSize().width;
  m_pRightMenuBar->setPosition(iViewWidth - m_pRightMenuBar->getWidth(), 0);
}

void SparkbenchInterface::rebuild(SystemData* pSystem) {
  if (!isBuilt() || m_pApp == nullptr) return;
  if (m_pGuiEffectWindow) m_pGuiEffectWindow->refresh();
  // The emitter is looked up by guid on each rebuild, since undo or reload may have replaced the
  // document and its records. A guid that no longer matches gives null, and the emitter panel
  // stays empty.
  EmitterData* pEmitter =
      pSystem ? findEmitterByGuid(pSystem->emitters, m_pApp->getSelectedEmitter()) : nullptr;
  const int32_t iView = m_pApp->getViewMode();
  const int32_t iQuality = m_pApp->getPreviewQuality();
  m_pLeftMenuBar->setItems(leftMenuTree());
  m_pLeftMenuBar->setChecked("3D", iView == 0);
  m_pLeftMenuBar->setChecked("2D", iView == 1);
  m_pLeftMenuBar->setChecked("Low", iQuality == 1);
  m_pLeftMenuBar->setChecked("Medium", iQuality == 2);
  m_pLeftMenuBar->setChecked("High", iQuality == 3);
  updateFileBar(pSystem);
  systemPanel(pSystem);
  // begin and end run even without an emitter, so the rows of the one shown before do not remain.
  m_pPropertiesList->begin();
  if (pSystem != nullptr && pEmitter != nullptr) {
    emitterPanel(*pSystem, *pEmitter);
  } else {
    m_pEmitterWindow->setCaption("Emitter");
  }
  m_pPropertiesList->end();
  // Must follow the panels: previewTexture notes the paths in use while the rows are built, and
  // what was not noted is released here. The gizmo check further down likewise needs to know which
  // rows were built again.
  releasePreviewTextures(false);
  if (m_pEffectEditor && m_pEffectEditor->getWindow())
    m_pEffectEditor->getWindow()->setCaption(pEmitter ? "Effects - " + pEmitter->name
                                                      : std::string("Effect"));
  releaseGizmoIfRowGone();
  // The picker shows while there is a colour for it to edit.
  if (m_pColorWindow != nullptr) {
    const bool bEditing = m_pApp->getEditedColor() != nullptr;
    m_pColorWindow->setVisible(bEditing);
    if (bEditing && m_pColorPicker) m_pColorPicker->update();
  }
  if (m_pEffectEditor) m_pEffectEditor->update();
}

TextureResource* SparkbenchInterface::previewTexture(const std::string& sPath) {
  ResourceManager* pResources = g_rigworkResourceManager;
  const std::string sStored = m_pApp && !sPath.empty() ? m_pApp->toStoredPath(sPath) : std::string();
  if (sStored.empty() || pResources == nullptr) return nullptr;
  // Noted even when the texture is already cached, or the release after this rebuild would drop
  // one still on show. Two rows with the same path share one load and one release.
  m_setPreviewsShown.insert(sStored);
  auto it = m_mapPreviewTextures.find(sStored);
  // A null result is stored as well, so a file that fails to load is not tried again while
  // rebuilds keep showing its path.
  if (it == m_mapPreviewTextures.end())
    it = m_mapPreviewTextures.emplace(sStored, pResources->loadFileTexture(sStored, -1, -1, 7, 1, 64)).first;
  return it->second;
}

void SparkbenchInterface::releasePreviewTextures(bool bAll) {
  ResourceManager* pResources = g_rigworkResourceManager;
  for (auto it = m_mapPreviewTextures.begin(); it != m_mapPreviewTextures.end();) {
    if (!bAll && m_setPreviewsShown.count(it->first) != 0) {
      ++it;
      continue;
    }
    // Without a resource manager the entry is just forgotten, as there is nothing left to hand the
    // texture back to.
    if (it->second != nullptr && pResources != nullptr) pResources->destroyFileTexture(it->second);
    it = m_mapPreviewTextures.erase(it);
  }
  // Emptied so that the next rebuild starts its own count of what is shown.
  m_setPreviewsShown.clear();
}

void SparkbenchInterface::update() {
  if (m_pColorWindow != nullptr && m_pApp != nullptr) {
    const bool bEditing = m_pApp->getEditedColor() != nullptr;
    // Lets the picker appear or vanish between rebuilds, and calls setVisible only when the state
    // really differs.
    if (m_pColorWindow->getVisible() != bEditing) m_pColorWindow->setVisible(bEditing);
  }
  if (m_pColorPicker && m_pColorWindow && m_pColorWindow->getVisible()) m_pColorPicker->update();
  if (m_pGradientEditor) m_pGradientEditor->update();
  if (m_pGraphEditor) m_pGraphEditor->update();
}

void SparkbenchInterface::pickColour(int32_t iTarget) {
  if (m_pApp == nullptr) return;
  m_pApp->setColorTarget(iTarget);
  // Picking a plain colour lets go of the gradient, so the picker and the gradient editor do not
  // work on different targets.
  m_pApp->setGradientNodeIndex(0);
  m_pApp->setGradientTarget(0);
  if (m_pColorWindow != nullptr) MyGUI::LayerManager::getInstance().upLayerItem(m_pColorWindow);
  m_pApp->requestRebuild();
}

void SparkbenchInterface::editStartGradient() {
  if (m_pApp == nullptr) return;
  m_pApp->setGradientTarget(1);
  m_pApp->setSelectedEffect(-1);
  // Target 3 is a gradient node's colour and is kept, so an open picker moves on to the new
  // gradient. Another target, such as the background's 4, is dropped.
  if (m_pApp->getColorTarget() != 3) m_pApp->setColorTarget(0);
  if (m_pGradientEditor) MyGUI::LayerManager::getInstance().upLayerItem(m_pGradientEditor->getWindow());
  m_pApp->requestRebuild();
}

void SparkbenchInterface::editEffectGradient(int32_t iEffectGuid) {
  if (m_pApp == nullptr) return;
  m_pApp->setGradientTarget(2);
  m_pApp->setSelectedEffect(iEffectGuid);
  if (m_pApp->getColorTarget() != 3) m_pApp->setColorTarget(0);
  // One curve editor at a time: the graph editor closes (its node stays chosen).
  if (m_pApp->getGraphTarget() == 1) m_pApp->setGraphTarget(0);
  if (m_pGradientEditor) MyGUI::LayerManager::getInstance().upLayerItem(m_pGradientEditor->getWindow());
  m_pApp->requestRebuild();
}

void SparkbenchInterface::editEffectGraph(int32_t iEffectGuid) {
  if (m_pApp == nullptr) return;
  m_pApp->setSelectedEffect(iEffectGuid);
  m_pApp->setGraphTarget(1);
  m_pApp->setGraphNodeIndex(0);
  // An effect's gradient in the gradient editor closes, and the picker with it when it edited one of
  // its nodes (the start gradient stays open).
  if (m_pApp->getGradientTarget() == 2) {
    // With gradient target 2 and colour target 3, both fall to 0. With the start gradient, target
    // 1, this block is skipped and both stay as they are.
    m_pApp->setGradientTarget(0);
    if (m_pApp->getColorTarget() == 3) m_pApp->setColorTarget(0);
  }
  if (m_pGraphEditor) MyGUI::LayerManager::getInstance().upLayerItem(m_pGraphEditor->getWindow());
  m_pApp->requestRebuild();
}
