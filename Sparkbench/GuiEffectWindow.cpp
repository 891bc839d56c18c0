/*
 * Previews the particle effect on GUI widgets, either inside a loaded layout file or on a single
 * button. refresh() tears down the old preview, builds the one for the chosen mode together with
 * its property rows, and leaves in m_pPlayTarget the widget to play at. update() keeps the running
 * effect at that widget and starts it again when it has finished; a click on a preview button
 * starts it too. While the window is hidden both do nothing, and changed rows only ask Sparkbench
 * for a rebuild.
 */
#include "Sparkbench/GuiEffectWindow.h"

#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Sparkbench/Sparkbench.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/MemoryManager.h"
#include "effect/ParticleSystemManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

namespace {

// The preview area sits below the property rows.
constexpr int kPreviewTop = 114;
// The GUI particle scene.
constexpr uint8_t kGuiScene = 3;

void requestRebuild() {
  if (g_sparkbench) g_sparkbench->requestRebuild();
}

} // namespace

GuiEffectWindow::GuiEffectWindow(EditorWindow* pWindow) : m_pWindow(pWindow) {
  // Without a window the object stays empty, and show(), refresh() and update() return at once.
  if (pWindow == nullptr) return;
  if (MyGUI::Widget* pClose = pWindow->getCloseButton()) pClose->setVisible(true);
  pWindow->mClosable = true;
  pWindow->mCollapsible = true;
  pWindow->eventCloseRequested += MyGUI::newDelegate(this, &GuiEffectWindow::onWindowClosed);
  // No row of this window asks for the owner window or picks a colour.
  EditorCallbacks callbacks;
  callbacks.getMainWindow = []() -> void* {
    RW_ASSERT_TEXT("false && \"not implemented\"");
    return nullptr;
  };
  callbacks.onChanged = requestRebuild;
  callbacks.onRefresh = requestRebuild;
  callbacks.onChangedWithFlag = [](bool) {};
  callbacks.getViewState = []() -> void* {
    RW_ASSERT_TEXT("false && \"not implemented\"");
    return nullptr;
  };
  MyGUI::Widget* pRows = pWindow->findWidget("WidgetLayout");
  // castType(false) gives null for a widget of another type, so a missing and a mistyped row area
  // end in the same error. m_pLayout then stays null and refresh() does nothing.
  auto* pView = pRows ? pRows->castType<MyGUI::ScrollView>(false) : nullptr;
  if (pView != nullptr)
    m_pLayout.reset(WidgetLayout::create(pView, callbacks));
  else
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " No Widgetlayout found in GuiEffectWindow");
  const MyGUI::IntCoord client = pWindow->getClientCoord();
  m_pPreviewPanel = pWindow->createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, kPreviewTop, client.width, client.height), MyGUI::Align::Stretch);
  pWindow->setVisible(false);
}

GuiEffectWindow::~GuiEffectWindow() {
  // The loaded widgets are children of the preview panel, so they are unloaded before the panel is
  // destroyed.
  unloadPreviewLayout();
  m_pLayout.reset();
  if (MyGUI::WidgetManager::getInstancePtr() == nullptr) return;
  if (m_pPreviewPanel != nullptr) MyGUI::WidgetManager::getInstance().destroyWidget(m_pPreviewPanel);
  // The window outlives this object until the interface's layout is unloaded.
  if (m_pWindow != nullptr)
    m_pWindow->eventCloseRequested -= MyGUI::newDelegate(this, &GuiEffectWindow::onWindowClosed);
}

GuiEffectWindow* GuiEffectWindow::create(EditorWindow* pWindow) {
  return MemoryManager::allocateSingle<GuiEffectWindow>(__FILE__, __LINE__, pWindow);
}

// Whole steps only, because the fraction is cut off: a height of 1080 gives 1.5 and so 1, and 1600
// gives 2.2 and so 2. Without a GUI manager a height of 720 is assumed.
int32_t GuiEffectWindow::scaleFactor() {
  const GuiSystemManager* pGui = g_rigworkGuiSystemManager;
  const int32_t iHeight = pGui ? pGui->getGuiHeight() : 720;
  return int32_t(float(iHeight) * (1.0f / 720.0f));
}

bool GuiEffectWindow::hasLayoutExtension(const std::string& sPath) {
  const size_t uDot = sPath.rfind('.');
  // Compares from the last dot on, case-sensitively: "menu.layout" passes, "menu.layout.bak" does
  // not. A path without a dot is compared whole and cannot match.
  return (uDot == std::string::npos ? sPath : sPath.substr(uDot)) == ".layout";
}

void GuiEffectWindow::show() {
  if (m_pWindow == nullptr) return;
  m_pWindow->setVisible(true);
  MyGUI::LayerManager::getInstance().upLayerItem(m_pWindow);
  requestRebuild();
}

void GuiEffectWindow::unloadPreviewLayout() {
  // With nothing loaded the play target is left alone, as it may be the button of the other mode.
  if (m_vecRootWidgets.empty()) return;
  if (MyGUI::LayoutManager::getInstancePtr() != nullptr)
    MyGUI::LayoutManager::getInstance().unloadLayout(m_vecRootWidgets);
  m_vecRootWidgets.clear();
  // The target was found among the widgets just unloaded, so the pointer must not outlive them.
  m_pPlayTarget = nullptr;
}

void GuiEffectWindow::refresh() {
  // The window needs its rows to be anything (without them there is nothing to refresh).
  if (m_pWindow == nullptr || !m_pWindow->getVisible() || !m_pLayout) return;
  unloadPreviewLayout();
  // The panel takes no room unless loadPreviewLayout() accepts a layout and gives it a size again.
  m_pPreviewPanel->setSize(0, 0);
  if (m_pButton != nullptr) {
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pButton);
    m_pButton = nullptr;
  }
  // Neither the old layout nor the old button exists any more; until a new target is set,
  // playPosition() falls back to the panel.
  m_pPlayTarget = nullptr;
  WidgetLayout& layout = *m_pLayout;
  layout.begin();
  layout.enumField("Mode", &m_iMode, m_mapModeNames);
  const int32_t s = scaleFactor();
  if (m_iMode == 0) {
    loadPreviewLayout();
    layout.textField("Layout Path", &m_sLayoutPath);
    layout.textField("Play at Widget", &m_sPlayAtWidget);
    layout.int2Field("Root Size", m_rootSize.data(), 0, 10000);
  } else if (m_iMode == 1) {
    const int iWidth = m_buttonSize[0] * s;
    const int iHeight = m_buttonSize[1] * s;
    // Centred across the window (by the button's own drawn width).
    const int iLeft = m_pWindow->getClientCoord().width / 2 - iWidth / 2;
    const int iTop = layout.getView()->getHeight() - 12 + 10;
    m_pButton = m_pWindow->createWidget<MyGUI::Button>(
        m_sButtonSkin, MyGUI::IntCoord(iLeft, iTop, iWidth, iHeight), MyGUI::Align::Top);
    m_pPlayTarget = m_pButton;
    m_pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &GuiEffectWindow::onButtonClicked);
    layout.textField("Button Skin", &m_sButtonSkin);
    layout.int2Field("Button Size", m_buttonSize.data(), 0, 10000);
  }
  layout.end();
}

void GuiEffectWindow::loadPreviewLayout() {
  unloadPreviewLayout();
  if (m_sLayoutPath.empty()) return;
  const std::string sDataPath = DirectoryManager::replacePathWithKey(m_sLayoutPath, true);
  // Each of these refusals leaves the panel at the zero size set by refresh() and no play target.
  if (sDataPath.empty() || !DirectoryManager::validatePath(sDataPath, "") || !hasLayoutExtension(sDataPath))
    return;
  const int32_t s = scaleFactor();
  m_pPreviewPanel->setSize(m_rootSize[0] * s, m_rootSize[1] * s);
  // The file that was checked is the one loaded: its data path, never the typed text.
  // The toolkit throws on a layout it cannot build (a widget type it has no factory for): the layout
  // is refused whole, its widgets made so far go, and the window stays as it was.
  const size_t uChildrenBefore = m_pPreviewPanel->getChildCount();
  try {
    m_vecRootWidgets = MyGUI::LayoutManager::getInstance().loadLayout(sDataPath, "", m_pPreviewPanel);
  } catch (const MyGUI::Exception& exception) {
    RW_LOG_ERROR("The GUI layout '", sDataPath, "' cannot be loaded: ", exception.getDescription());
    // Destroying a child moves the later ones down, so the index stays the same: with 2 children
    // before and 5 now, index 2 is destroyed three times.
    while (m_pPreviewPanel->getChildCount() > uChildrenBefore)
      MyGUI::WidgetManager::getInstance().destroyWidget(m_pPreviewPanel->getChildAt(uChildrenBefore));
    m_vecRootWidgets.clear();
    m_pPlayTarget = nullptr;
    return;
  }
  // A null target, from an empty or unknown name, is not fatal: the effect then plays at the
  // panel.
  m_pPlayTarget = m_sPlayAtWidget.empty() ? nullptr : m_pPreviewPanel->findWidget(m_sPlayAtWidget);
  if (m_pPlayTarget == nullptr)
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " Widget named '", m_sPlayAtWidget, "' not found in ",
                 m_pPreviewPanel->getName());
  // Runs after every successful load, since the buttons are new widgets each time.
  connectButtons(m_pPreviewPanel);
}

void GuiEffectWindow::connectButtons(MyGUI::Widget* pWidget) {
  if (pWidget == nullptr) return;
  if (auto* pButton = pWidget->castType<MyGUI::Button>(false)) {
    // Removed before it is added, so a button is connected once however often it is visited; MyGUI
    // does not accept the same delegate twice.
    pButton->eventMouseButtonClick -= MyGUI::newDelegate(this, &GuiEffectWindow::onButtonClicked);
    pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &GuiEffectWindow::onButtonClicked);
  }
  for (size_t i = 0; i < pWidget->getChildCount(); ++i)
    connectButtons(pWidget->getChildAt(i));
}

Vec3 GuiEffectWindow::playPosition() const {
  // Falls back from the target widget to the whole panel, and to the origin when there is neither.
  // The absolute coordinates matter because the target may be nested deep in the layout.
  const MyGUI::Widget* pTarget = m_pPlayTarget != nullptr ? m_pPlayTarget : m_pPreviewPanel;
  if (pTarget == nullptr) return Vec3(0.0f);
  const MyGUI::IntCoord coord = pTarget->getAbsoluteCoord();
  return GuiHelpersCommon::getWidgetEffectPosition(coord.left, coord.top, coord.width, coord.height);
}

void GuiEffectWindow::startInstance() {
  ParticleSystemManager* pParticles = g_sparkbench ? g_sparkbench->getParticleSystemManager() : nullptr;
  if (pParticles == nullptr) return;
  const uint64_t uName = nameHash(ParticleSystemManager::kPreviewName);
  // The name is registered under its hash first, because the system is then created from the hash
  // alone.
  pParticles->addName(uName, ParticleSystemManager::kPreviewName);
  // Replaces the handle of an instance that may still be running; from then on update() moves only
  // the new one.
  m_uEffectHandle = pParticles->createParticleSystem(uName, 0xFFFF, 0.0f, playPosition(),
                                                     Quat(1.0f, 0.0f, 0.0f, 0.0f), {}, kGuiScene);
}

void GuiEffectWindow::onButtonClicked(MyGUI::Widget*) { startInstance(); }

void GuiEffectWindow::update() {
  if (m_pWindow == nullptr || !m_pWindow->getVisible()) return;
  ParticleSystemManager* pParticles = g_sparkbench ? g_sparkbench->getParticleSystemManager() : nullptr;
  if (pParticles == nullptr) return;
  // A missing handle and a finished effect are treated alike: both fall through to a new start,
  // which makes the preview loop.
  if (m_uEffectHandle != kNoHandle && !pParticles->isFinished(m_uEffectHandle)) {
    // Moved to its widget and kept playing.
    pParticles->keepAlive(m_uEffectHandle, playPosition(), Quat(1.0f, 0.0f, 0.0f, 0.0f), true);
    return;
  }
  startInstance();
}

void GuiEffectWindow::onWindowClosed(EditorWindow*) {
  // Only hides it: the mode, paths and sizes stay, and show() brings the window back with them.
  if (m_pWindow != nullptr) m_pWindow->setVisible(false);
}
