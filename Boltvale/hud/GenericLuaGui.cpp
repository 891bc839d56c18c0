/*
 * Builds a window from a layout file, opens and closes it for its owner, and runs its item
 * preview, its widget effects and its watch on a container. initialize() creates the panel hidden;
 * open() and close() then switch visibility and m_bOpen, and shutdown() releases what was built.
 * Calls from the script change the stored state, such as the preview item or the watch, and
 * update() turns the model and redraws the grids when the watched container's revision moves.
 * Material cells get their numbers from heldQuantity(), which reads the same watch.
 */
#include "Boltvale/hud/GenericLuaGui.h"

#include "Boltvale/player/MyPlayer.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <utility>

namespace {

// Script window messages: the Lua category, without a severity prefix.
template <typename... Args> void luaMessage(Args&&... args) {
  UTILS::logText(UTILS::concat(std::forward<Args>(args)...), UTILS::LogColour::Warning, UTILS::LogFlag::Lua);
}

} // namespace

// Only stores the path and settings; no widget exists until initialize().
GenericLuaGui::GenericLuaGui(std::string sLayoutPath, const LuaGuiSettings& settings)
    : m_sLayoutPath(std::move(sLayoutPath)), m_settings(settings) {}

// Used for the main panel and again for the open list of a drop-down, so that both share a layer.
// The default settings (no HUD, overlapped) give "LuaPopupOverlapped".
const char* GenericLuaGui::layerFor(bool bIsHud, bool bIsOverlapped) {
  if (bIsHud) return bIsOverlapped ? "LuaHudOverlapped" : "LuaHudShared";
  return bIsOverlapped ? "LuaPopupOverlapped" : "LuaPopupShared";
}

void GenericLuaGui::initialize() {
  // A second call while the panel exists changes nothing, so widgets and callbacks are not
  // doubled.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  MyGUI::Gui& toolkit = MyGUI::Gui::getInstance();
  m_pMainPanel = toolkit.createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, layerFor(m_settings.bIsHud, m_settings.bIsOverlapped));
  // The background is a root widget of its own on the "Back" layer and covers the whole view, not
  // just the GUI area. As it is no child of the main panel, open(), close() and shutdown() each
  // handle it separately.
  if (m_settings.fBackgroundAlpha > 0.0f) {
    m_pBackground = toolkit.createWidget<MyGUI::Widget>(
        "WhiteSkin", MyGUI::IntCoord(0, 0, int(gui.getViewWidth()), int(gui.getViewHeight())),
        MyGUI::Align::Default, "Back");
    m_pBackground->setColour(MyGUI::Colour(0.0f, 0.0f, 0.0f, 1.0f));
    m_pBackground->setAlpha(m_settings.fBackgroundAlpha);
    m_pBackground->setVisible(false);
  }
  // An empty result means that no widget was loaded. The rest of the set-up still runs, but
  // m_bRefused makes each later open() fail.
  if (gui.loadLayout(m_sLayoutPath, m_pMainPanel).empty()) {
    // An empty window would take the cursor and the keys with nothing to show or close.
    m_bRefused = true;
    RW_LOG_ERROR("The script window of '", m_sLayoutPath, "' is not opened: its layout did not load");
  }
  if (MyGUI::Widget* pBack = m_pMainPanel->findWidget("BackPanel")) {
    int32_t iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0;
    getWindowArea(iLeft, iTop, iWidth, iHeight);
    // Shrinks the root to the BackPanel's size and centres it: in an area of 1920 x 900 a panel of
    // 800 x 500 lands at (560, 200).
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
  // Has to follow the loading of the layout, which creates the named widgets to be wired.
  bindScriptCallbacks(m_pMainPanel);
  m_pMainPanel->setVisible(false);
}

// The controls and the preview let go of their widgets first, before the base class shuts the
// window down. With m_bPreviewActive cleared, the next setMeshPreview() looks its canvas up
// afresh.
void GenericLuaGui::shutdown() {
  releaseControls();
  // The canvas goes with the panel: a rebuild's replayed preview binds the new one.
  m_preview.release();
  m_preview.setCanvas(nullptr);
  m_bPreviewActive = false;
  m_sPreviewWidget.clear();
  m_previewItem = Uuid();
  if (m_pBackground != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pBackground);
  m_pBackground = nullptr;
  GuiBase::shutdown();
}

bool GenericLuaGui::open() {
  // A refusal returns before anything changes, so the window stays as it was.
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned() || m_bRefused) return false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  if (m_pBackground != nullptr) m_pBackground->setVisible(true);
  m_bOpen = true;
  // Closing took the model out of the shared preview group; the reopened window shows it again.
  if (m_bPreviewActive && !m_previewItem.isNil()) {
    m_preview.setItem(m_previewItem);
    m_preview.updateCamera();
  }
  return true;
}

bool GenericLuaGui::close() {
  // One close fires the callback once: closing a closed window is no close.
  const bool bWasActive = m_bOpen;
  if (m_bPreviewActive) m_preview.hide();
  if (m_pBackground != nullptr) m_pBackground->setVisible(false);
  m_bOpen = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  // Fired last, with m_bOpen already false: a script that closes the window again from its
  // callback does not get a second callback.
  if (bWasActive && m_pGuiInterface != nullptr) m_pGuiInterface->fireCloseCallback();
  return true;
}

bool GenericLuaGui::isActive() const {
  if (m_settings.bIsHud) return m_bOpen;
  // setHidden(true) makes a pop-up inactive although m_bOpen stays true, because its panel no
  // longer shows.
  return m_pMainPanel != nullptr && m_pMainPanel->getVisible();
}

void GenericLuaGui::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  // Taking the hiding back shows the panel only if the window is open; a closed one stays out of
  // sight.
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(m_bOpen && !m_bHidden);
}

void GenericLuaGui::update(float fDt) {
  if (m_bPreviewActive) {
    // Scaled by the frame time, so the model turns at the same speed at any frame rate.
    m_preview.m_fAngle += fDt * ItemPreview::kTurnSpeed;
    m_preview.applyTransform(m_preview.m_fAngle);
    m_preview.updateCamera();
  }
  if (g_rigworkContainerManager2 == nullptr) return;
  for (ContainerWatch& watch : m_vecWatches) {
    const Container* pContainer = g_rigworkContainerManager2->getContainer(watch.iId);
    if (pContainer == nullptr || pContainer->getRevision() == watch.uRevision) continue;
    // Stored before the redraw, so one change redraws once: going from revision 7 to 9 between two
    // frames causes a single redraw.
    watch.uRevision = pContainer->getRevision();
    for (const LuaGrid& grid : m_vecGrids)
      if (grid.pBox != nullptr) grid.pBox->redrawAllItems();
    // One redraw a frame: the other watches wait for the next.
    break;
  }
}

// ---- the item preview ----------------------------------------------------------------------------

void GenericLuaGui::setMeshPreview(const std::string& sName, const Uuid& item) {
  // The first successful call fixes the canvas until shutdown(). A failed lookup stores nothing,
  // so a later call may name another widget. A different name after that is reported, but the item
  // is still shown, on the first canvas.
  if (!m_bPreviewActive) {
    MyGUI::Widget* pWidget = m_pMainPanel != nullptr ? m_pMainPanel->findWidget(sName) : nullptr;
    auto* pCanvas = pWidget != nullptr ? pWidget->castType<MyGUI::Canvas>(false) : nullptr;
    if (pCanvas == nullptr) {
      luaMessage("Cannot find widget '", sName, "' for mesh preview.");
      return;
    }
    m_preview.setCanvas(pCanvas);
    m_sPreviewWidget = sName;
    m_bPreviewActive = true;
  } else if (sName != m_sPreviewWidget) {
    luaMessage("ItemPreview set to more than one widget, this is not allowed! \n", "Expected name to be '",
               m_sPreviewWidget, "'.\nName was '", sName, "'.");
  }
  // Remembered apart from the preview itself, so that open() can set the item again after close()
  // or a call on a closed window hid it.
  m_previewItem = item;
  m_preview.setItem(item);
  m_preview.applyTransform(m_preview.m_fAngle);
  m_preview.updateCamera();
  // A closed window keeps its item out of the shared preview group until it opens.
  if (!m_bOpen) m_preview.hide();
}

// ---- effects at widgets --------------------------------------------------------------------------

void GenericLuaGui::playEffect(const std::string& sName, const std::string& sEffect, bool bRestart) {
  for (LuaWidgetEffect& effect : m_vecWidgetEffects)
    if (effect.sWidget == sName && effect.sEffect == sEffect) {
      // With bRestart false a playing effect is left to run on and a finished one starts again;
      // with bRestart true it starts over in either case.
      if (effect.pEffect && !effect.pEffect->isDestroyed() && (bRestart || !effect.pEffect->isPlaying()))
        effect.pEffect->start(0.0f);
      return;
    }
  MyGUI::Widget* pWidget = m_pMainPanel != nullptr ? m_pMainPanel->findWidget(sName) : nullptr;
  if (pWidget == nullptr) {
    luaMessage("playEffect could not find widget '", sName, "'. No effect created.");
    return;
  }
  if (g_rigworkEffectManager == nullptr || !g_rigworkEffectManager->hasEffect(sEffect)) {
    luaMessage("playEffect cant find effect '", sEffect, "'. No effect created.");
    return;
  }
  std::shared_ptr<Effect> pEffect = g_rigworkEffectManager->createEffect(
      sEffect, EffectManager::kNoWorld, kGuiEffectLayer, EffectHost::None, -1);
  if (!pEffect) {
    RW_ASSERT_TEXT("EffectPtr was nullptr");
    return;
  }
  // The place is taken from the widget when the effect is created; a later play of the same record
  // does not move it.
  const MyGUI::IntCoord rect = pWidget->getAbsoluteCoord();
  pEffect->setPosition(
      GuiHelpersCommon::getWidgetEffectPosition(rect.left, rect.top, rect.width, rect.height));
  pEffect->start(0.0f);
  m_vecWidgetEffects.push_back({sEffect, sName, pEffect});
}

void GenericLuaGui::stopEffect(const std::string& sName, const std::string& sEffect, bool bImmediate) {
  for (LuaWidgetEffect& effect : m_vecWidgetEffects)
    if (effect.sWidget == sName && effect.sEffect == sEffect) {
      // The record stays in the list after a stop, so the next playEffect() finds it.
      if (!effect.pEffect || effect.pEffect->isDestroyed()) return;
      if (bImmediate)
        effect.pEffect->stopImmediate();
      else
        effect.pEffect->stop();
      return;
    }
  luaMessage("stopEffect could not find effect on '", sName, "' with name '", sEffect, "'.");
}

// ---- watched containers --------------------------------------------------------------------------

void GenericLuaGui::setContainer(const std::string&, uint32_t uContainerId) {
  // One watch: a later container replaces the earlier. An id the manager does not know (yet) is
  // watched too: the container it names may arrive, and until then it counts nothing.
  m_vecWatches.clear();
  const Container* pContainer = g_rigworkContainerManager2 != nullptr
                                    ? g_rigworkContainerManager2->getContainer(int32_t(uContainerId))
                                    : nullptr;
  // Starting from the present revision leaves only later changes for update() to notice. An
  // unknown container is noted with 0, so its arrival with any other revision triggers a redraw.
  m_vecWatches.push_back({int32_t(uContainerId), pContainer != nullptr ? pContainer->getRevision() : 0u});
  // The counts can differ with the new container although no revision has moved, so the cells are
  // redrawn right away.
  for (const LuaGrid& grid : m_vecGrids)
    if (grid.pBox != nullptr) grid.pBox->redrawAllItems();
}

uint64_t GenericLuaGui::heldQuantity(const Uuid& item) const {
  if (g_rigworkContainerManager2 == nullptr || item.isNil()) return 0;
  uint64_t uHeld = 0;
  // A negative count adds nothing: cast to unsigned as it is, -1 would become
  // 18446744073709551615.
  for (const ContainerWatch& watch : m_vecWatches)
    if (const Container* pContainer = g_rigworkContainerManager2->getContainer(watch.iId))
      uHeld += uint64_t(std::max<int64_t>(pContainer->count(item), 0));
  return uHeld;
}
