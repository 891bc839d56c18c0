#include "Boltvale/hud/InGameGuiManager.h"

#include "Boltvale/game/GameHooks.h"
#include "Boltvale/hud/NameTagGui.h"
#include "Boltvale/hud/PaintToolGui.h"
#include "Boltvale/hud/QuestPinGui.h"
#include "Boltvale/net/ClientHooks.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/Lift.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"

#include <algorithm>

InGameGuiManager* g_rigworkInGameGuiManager = nullptr;

namespace {

// The lift window hears of the lifts the client managers register and remove.
const bool s_bLiftHooksFilled = [] {
  ClientHooks& hooks = getClientHooks();
  // The lift the host places after an import request carries that blueprint's creation.
  hooks.fnLiftAdded = [](const std::shared_ptr<Lift>& pLift) {
    if (g_rigworkInGameGuiManager == nullptr) return;
    LiftGui& liftGui = g_rigworkInGameGuiManager->getLiftGui();
    liftGui.setLiftBlueprint(pLift, liftGui.takePendingImport());
  };
  // The lift window shows and keeps nothing of a lift that went.
  hooks.fnLiftRemoved = [](const std::shared_ptr<Lift>& pLift) {
    if (g_rigworkInGameGuiManager == nullptr) return;
    LiftGui& liftGui = g_rigworkInGameGuiManager->getLiftGui();
    if (liftGui.getOpenLiftId() == int64_t(pLift->getId())) g_rigworkInGameGuiManager->closeGui(&liftGui);
    liftGui.removeLiftEntries(pLift);
  };
  return true;
}();

bool loadingScreenShown() {
  return getGameHooks().fnLoadingScreenShown && getGameHooks().fnLoadingScreenShown();
}

// Removal from the overlapped list: the last window takes the place of the removed one.
void removeSwapped(std::vector<GuiBase*>& vec, size_t uAt) {
  vec[uAt] = vec.back();
  vec.pop_back();
}

} // namespace

InGameGuiManager::InGameGuiManager() {
  if (g_rigworkInGameGuiManager != nullptr) RW_ASSERT_TEXT("g_rigworkInGameGuiManager == nullptr");
  g_rigworkInGameGuiManager = this;
  g_rigworkGameGuiServices = this;
}

InGameGuiManager::~InGameGuiManager() {
  releasePreviews();
  if (g_rigworkInGameGuiManager == this) g_rigworkInGameGuiManager = nullptr;
  if (g_rigworkGameGuiServices == this) g_rigworkGameGuiServices = nullptr;
}

void InGameGuiManager::createPreviews() {
  try {
    if (!m_pShapeGroup) m_pShapeGroup = std::make_unique<rend::DynamicShapeGroup>();
    if (!m_pShapeRenderSystem) {
      m_pShapeRenderSystem =
          std::make_unique<rend::DynamicShapeRenderSystem>(*m_pShapeGroup, kPreviewQueueMask);
      m_pShapeRenderSystem->setEnabled(true);
    }
  } catch (const std::bad_alloc&) {
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(rend::DynamicShapeRenderSystem),
                 " bytes) - InGameGuiManager:", __LINE__);
    return;
  }
  if (g_rigworkRenderStateManager != nullptr && !m_pShapeRenderSystem->isRegistered())
    g_rigworkRenderStateManager->getPreviewScene().addRenderSystem(m_pShapeRenderSystem.get());
}

void InGameGuiManager::releasePreviews() {
  if (m_pShapeRenderSystem && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getPreviewScene().removeRenderSystem(m_pShapeRenderSystem.get());
  if (m_pShapeRenderSystem && m_pShapeRenderSystem->isRegistered())
    RW_ASSERT_TEXT("!m_pShapeRenderSystem->isRegistered()");
  m_pShapeRenderSystem.reset();
  m_pShapeGroup.reset();
}

std::array<GuiBase*, 6> InGameGuiManager::builtInGuis() {
  return {&m_hud, &m_inventory, &m_pauseMenu, &m_chatGui, &m_liftGui, &m_handbook};
}

bool InGameGuiManager::isMouseTakenByExclusiveGui() const {
  if (m_pActiveGuiObject == nullptr || !m_pActiveGuiObject->isActive()) return false;
  const InputEvent query;
  return m_pActiveGuiObject->onMouseMove(query);
}

bool InGameGuiManager::openExclusive(GuiBase* pGui) {
  if (!pGui->open()) return false;
  m_pActiveGuiObject = pGui;
  m_bExclusiveOpened = true;
  return true;
}

std::vector<GuiBase*> InGameGuiManager::partGuis() const {
  return {m_pEngineGui.get(), m_pLightGui.get(),    m_pLogicGui.get(),     m_pTimerGui.get(),
          m_pPistonGui.get(), m_pSequenceGui.get(), m_pContainerGui.get(), m_pSensorGui.get(),
          m_pToneGui.get(),   m_pSeatGui.get(),     m_pCameraGui.get()};
}

InGameGuiManagerInterface::InterfacePtr InGameGuiManager::openPartGui(const std::shared_ptr<GuiBase>& pWindow,
                                                                      OnClose onClose) {
  if (!pWindow || !openGui(pWindow.get())) return {};
  // The window's earlier owner let go when it closed; its interface no longer drives it.
  pWindow->setGuiInterface(nullptr);
  auto pInterface = std::make_shared<GuiInterface>(pWindow, std::move(onClose), false);
  m_vecEngineGuis.push_back(pInterface);
  return pInterface;
}

namespace {

// The interface of a window the manager keeps among its overlapped ones: opening and closing go
// through the manager.
class ManagedGuiInterface : public GuiInterface {
public:
  using GuiInterface::GuiInterface;
  void open() override {
    queueCommand([this] {
      if (getWindow() && g_rigworkInGameGuiManager != nullptr)
        g_rigworkInGameGuiManager->openGui(getWindow().get());
    });
  }
  void close() override {
    queueCommand([this] {
      if (getWindow() && g_rigworkInGameGuiManager != nullptr)
        g_rigworkInGameGuiManager->closeGui(getWindow().get());
    });
  }
};

} // namespace

namespace {

// A script window's handle: opening and closing go through the manager, as for a built-in window.
class ManagedLuaGuiInterface : public LuaGuiInterface {
public:
  using LuaGuiInterface::LuaGuiInterface;
  void open() override {
    if (pending().bDestroyed) return;
    queueCommand([this] {
      if (getWindow() && g_rigworkInGameGuiManager != nullptr)
        g_rigworkInGameGuiManager->openGui(getWindow().get());
    });
  }
  void close() override {
    queueCommand([this] {
      if (getWindow() && g_rigworkInGameGuiManager != nullptr)
        g_rigworkInGameGuiManager->closeGui(getWindow().get());
    });
  }
};

} // namespace

std::shared_ptr<LuaGuiInterface> InGameGuiManager::createScriptGui(const std::shared_ptr<GuiBase>& pGui,
                                                                   bool bDestroyOnClose) {
  if (!pGui || m_bShutDown) return nullptr;
  auto pInterface = std::make_shared<ManagedLuaGuiInterface>(pGui, m_iNextScriptId++, bDestroyOnClose);
  m_vecNewScriptGuis.push_back(pInterface);
  return pInterface;
}

std::shared_ptr<LuaGuiInterface> InGameGuiManager::getGuiByScriptId(int32_t iId) const {
  for (const auto* pList : {&m_vecScriptGuis, &m_vecNewScriptGuis})
    for (const auto& pInterface : *pList)
      if (pInterface->getScriptGuiId() == iId) return pInterface;
  return nullptr;
}

InGameGuiManagerInterface::InterfacePtr InGameGuiManager::createNameTagGui(OnClose onClose) {
  auto pInterface =
      std::make_shared<ManagedGuiInterface>(std::make_shared<NameTagGui>(), std::move(onClose), true);
  m_vecNewEngineGuis.push_back(pInterface);
  return pInterface;
}

InGameGuiManagerInterface::InterfacePtr InGameGuiManager::createPaintToolGui(OnClose onClose) {
  if (m_bShutDown) return {};
  auto pInterface =
      std::make_shared<ManagedGuiInterface>(std::make_shared<PaintToolGui>(), std::move(onClose), true);
  m_vecNewEngineGuis.push_back(pInterface);
  return pInterface;
}

std::shared_ptr<GuiInterface> InGameGuiManager::createPinInterface(const std::string& sLayout, int32_t iWidth,
                                                                   int32_t iHeight) {
  if (m_bShutDown) return nullptr;
  auto pPin = std::make_shared<QuestPinGui>();
  pPin->setPin(sLayout, iWidth, iHeight);
  pPin->initialize();
  auto pInterface = std::make_shared<ManagedGuiInterface>(pPin, nullptr, true);
  m_vecPins.push_back(pInterface);
  return pInterface;
}

void InGameGuiManager::updateEngineGuis() {
  for (const InterfacePtr& pInterface : m_vecNewEngineGuis)
    if (pInterface->ownsWindow() && pInterface->getWindow()) pInterface->getWindow()->initialize();
  m_vecEngineGuis.insert(m_vecEngineGuis.end(), m_vecNewEngineGuis.begin(), m_vecNewEngineGuis.end());
  m_vecNewEngineGuis.clear();
  // An interface nobody but this list holds goes: its window closed (unless it is lent to another
  // holder now), an owned one also taken down.
  std::erase_if(m_vecEngineGuis, [this](const InterfacePtr& p) {
    if (p.use_count() > 1) return false;
    if (p->getWindow() && (p->ownsWindow() || drives(*p)) && p->getWindow()->isActive())
      forgetScriptWindow(p->getWindow().get());
    p->release();
    return true;
  });
}

bool InGameGuiManager::drives(const GuiInterface& interface) {
  return interface.getWindow() && interface.getWindow()->getGuiInterface() == &interface;
}

void InGameGuiManager::updatePins() {
  std::erase_if(m_vecPins, [this](const std::shared_ptr<GuiInterface>& p) {
    if (p.use_count() > 1) return false;
    // Its owner let go: closed and out of the open lists before the pin goes.
    forgetScriptWindow(p->getWindow().get());
    if (p->getWindow()) p->getWindow()->shutdown();
    return true;
  });
}

bool InGameGuiManager::openGui(GuiBase* pGui) {
  if (pGui == nullptr || m_bShutDown) return false;
  if (pGui->isOverlapped()) {
    // The hide flags act on open overlapped windows through setHidden in update.
    if (std::find(m_vecOverlappedGuis.begin(), m_vecOverlappedGuis.end(), pGui) != m_vecOverlappedGuis.end())
      return false;
    if (!pGui->open()) return false;
    m_vecOverlappedGuis.push_back(pGui);
    return true;
  }
  if (m_pActiveGuiObject == nullptr) {
    if (!m_bHiddenByPlayer && !m_bHiddenByScript) return openExclusive(pGui);
    if (!m_bHiddenByPlayer || !pGui->opensWhileHidden()) return false;
    // The player's hide ends even when a script keeps the interface hidden.
    m_bHiddenByPlayer = false;
    if (m_bHiddenByScript) return false;
    return openExclusive(pGui);
  }
  if (m_pActiveGuiObject == &m_pauseMenu && pGui->canReplaceActiveGui()) {
    m_pauseMenu.close();
    m_pActiveGuiObject = nullptr;
    return openExclusive(pGui);
  }
  // A second exclusive window never replaces the first.
  return false;
}

bool InGameGuiManager::closeGui(GuiBase* pGui) {
  if (pGui == nullptr) return false;
  if (pGui->isOverlapped()) {
    const auto it = std::find(m_vecOverlappedGuis.begin(), m_vecOverlappedGuis.end(), pGui);
    if (it == m_vecOverlappedGuis.end()) return false;
    pGui->close();
    if (pGui->isActive()) return false;
    removeSwapped(m_vecOverlappedGuis, size_t(it - m_vecOverlappedGuis.begin()));
    return true;
  }
  if (pGui != m_pActiveGuiObject) return false;
  pGui->close();
  if (pGui->isActive()) return false;
  m_pActiveGuiObject = nullptr;
  return true;
}

bool InGameGuiManager::closeActiveGui() {
  if (m_pActiveGuiObject == nullptr) return false;
  m_pActiveGuiObject->closeRequested();
  if (m_pActiveGuiObject != nullptr && m_pActiveGuiObject->isActive())
    RW_ASSERT_TEXT("m_pActiveGuiObject->isActive() == false");
  m_pActiveGuiObject = nullptr;
  return true;
}

bool InGameGuiManager::closeActiveGuiWhenDowned() {
  if (m_pActiveGuiObject == nullptr || !m_pActiveGuiObject->closesWhenDowned()) return false;
  return closeActiveGui();
}

bool InGameGuiManager::handleAction(int iAction) {
  switch (iAction) {
  case KeyBindings::kActionHideGui:
    m_bHiddenByPlayer = !m_bHiddenByPlayer;
    return true;
  case KeyBindings::kActionCancel:
    return !m_bHiddenByPlayer && !m_bHiddenByScript && openGui(&m_pauseMenu);
  case KeyBindings::kActionChat:
    return openGui(&m_chatGui);
  case KeyBindings::kActionInventory:
    return g_rigworkMyPlayer != nullptr && !m_bHiddenByScript &&
           g_rigworkMyPlayer->getInventory().setGuiOpen(true);
  case KeyBindings::kActionHandbook:
    return openHandbook();
  default:
    return false;
  }
}

void InGameGuiManager::initialize(uint32_t uGameMode) {
  if (m_bShutDown) return;
  createPreviews();
  m_hud.initialize();
  m_inventory.initialize();
  m_pauseMenu.setGameMode(uGameMode);
  m_pauseMenu.initialize();
  if (!m_chatGui.hasWidgets()) m_chatGui.initialize();
  m_liftGui.initialize();
  m_handbook.initialize();
  for (GuiBase* pGui : partGuis())
    pGui->initialize();
  QuestPinGui::preloadTextures();
  m_bCreated = true;
}

void InGameGuiManager::shutdownGuis() {
  if (!m_bCreated || m_bShutDown) return;
  for (GuiBase* pGui : builtInGuis())
    pGui->shutdown();
  for (GuiBase* pGui : partGuis())
    pGui->shutdown();
  for (const auto& pPin : m_vecPins)
    if (pPin->getWindow()) pPin->getWindow()->shutdown();
  for (const auto& pInterface : m_vecScriptGuis)
    pInterface->release();
  for (const auto& pInterface : m_vecEngineGuis)
    pInterface->release();
}

void InGameGuiManager::reinitializeGuis() {
  if (!m_bCreated || m_bShutDown) return;
  for (GuiBase* pGui : builtInGuis())
    pGui->initialize();
  for (GuiBase* pGui : partGuis())
    pGui->initialize();
  for (const auto& pPin : m_vecPins)
    if (pPin->getWindow()) pPin->getWindow()->initialize();
  // A script window is built again and brought back to its last state by its handle's record.
  for (const auto& pInterface : m_vecScriptGuis)
    pInterface->rebuild();
  // So are the engine's own windows; a part window lent to a newer holder since takes only that
  // holder's record.
  for (const auto& pInterface : m_vecEngineGuis)
    if (pInterface->ownsWindow() || drives(*pInterface)) pInterface->rebuild();
}

void InGameGuiManager::update(float fDt) {
  if (m_bShutDown) return;
  if (m_bExclusiveOpened) {
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->releaseHeldActions();
    m_bExclusiveOpened = false;
  }
  updateEngineGuis();
  updateScriptGuis();
  updatePins();
  bool bCursor = false, bHideHotbar = false, bHideOverlapped = false;
  if (m_pActiveGuiObject != nullptr) {
    m_pActiveGuiObject->update(fDt);
    const InputEvent query;
    bCursor = m_pActiveGuiObject->onMouseMove(query);
    bHideHotbar = m_pActiveGuiObject->hidesHudHotbar();
    bHideOverlapped = m_pActiveGuiObject->hidesOverlappedGuis();
    if (!m_pActiveGuiObject->isActive()) m_pActiveGuiObject = nullptr;
  }
  if (loadingScreenShown()) {
    bCursor = false;
    bHideHotbar = bHideOverlapped = true;
  }
  m_hud.update(fDt);
  // Open, the inventory had its update as the exclusive window.
  if (!m_inventory.isActive()) m_inventory.update(fDt);
  const bool bSuppressed = m_bHiddenByPlayer || m_bHiddenByScript || m_pActiveGuiObject != nullptr;
  m_hud.setInteractionSuppressed(bSuppressed);
  m_hud.setCrosshairShown(!bSuppressed);
  // From the last to the first: a removed window's place goes to the last one, handled already.
  for (size_t u = m_vecOverlappedGuis.size(); u-- > 0;) {
    GuiBase* pGui = m_vecOverlappedGuis[u];
    pGui->update(fDt);
    if (pGui->isActive()) {
      bHideHotbar |= pGui->hidesHudHotbar();
      pGui->setHidden(m_bHiddenByPlayer || m_bHiddenByScript || bHideOverlapped);
    } else {
      removeSwapped(m_vecOverlappedGuis, u);
    }
  }
  if (!m_inventory.isOpen())
    m_inventory.setHotbarShown(!bHideHotbar && !m_bHiddenByPlayer && !m_bHiddenByScript);
  m_bCursorWanted = bCursor || (g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->isActive());
  if (g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->isCursorVisible() != m_bCursorWanted)
    g_rigworkGuiSystemManager->setCursorVisible(m_bCursorWanted);
  // A window that opened or moved under a still mouse changes the pointer without a mouse move.
  if (m_bCursorWanted) GuiHelpersCommon::updateMouseCursor();
}

void InGameGuiManager::forgetScriptWindow(GuiBase* pGui) {
  if (pGui == nullptr) return;
  const bool bListed =
      pGui == m_pActiveGuiObject ||
      std::find(m_vecOverlappedGuis.begin(), m_vecOverlappedGuis.end(), pGui) != m_vecOverlappedGuis.end();
  if (bListed)
    closeGui(pGui);
  else
    pGui->close();
  std::erase(m_vecOverlappedGuis, pGui);
  if (m_pActiveGuiObject == pGui) m_pActiveGuiObject = nullptr;
}

void InGameGuiManager::updateScriptGuis() {
  // New windows are built, then join the live ones.
  for (const auto& pInterface : m_vecNewScriptGuis)
    if (pInterface->getWindow()) pInterface->getWindow()->initialize();
  m_vecScriptGuis.insert(m_vecScriptGuis.end(), m_vecNewScriptGuis.begin(), m_vecNewScriptGuis.end());
  m_vecNewScriptGuis.clear();
  // A window its script let go of goes once it is not active (as of its last synchronisation).
  std::erase_if(m_vecScriptGuis, [this](const std::shared_ptr<LuaGuiInterface>& p) {
    if (!p->active().bDestroyed || p->active().bActiveMirror) return false;
    forgetScriptWindow(p->getWindow().get());
    p->release();
    return true;
  });
}

void InGameGuiManager::synchronizeGuis() {
  if (m_bShutDown) return;
  // Indexed: a command may make another window, whose handle waits in the pending lists for the
  // next update to build it.
  for (size_t u = 0; u < m_vecScriptGuis.size(); ++u)
    m_vecScriptGuis[u]->update();
  // A part window lent to a newer holder since no longer hears the older one.
  for (size_t u = 0; u < m_vecEngineGuis.size(); ++u) {
    GuiInterface& interface = *m_vecEngineGuis[u];
    if (interface.ownsWindow() || drives(interface))
      interface.update();
    else
      interface.dropQueuedCommands();
  }
  for (size_t u = 0; u < m_vecPins.size(); ++u)
    m_vecPins[u]->update();
}

void InGameGuiManager::tick(float fDt) {
  if (m_bShutDown) return;
  if (m_pActiveGuiObject != &m_chatGui) m_chatGui.tick(fDt);
  if (m_pActiveGuiObject != nullptr) m_pActiveGuiObject->tick(fDt);
  for (GuiBase* pGui : m_vecOverlappedGuis)
    pGui->tick(fDt);
  m_bHiddenByScript = m_bScriptHideRequest;
  m_hud.tick(fDt);
  ++m_uTicks;
}

void InGameGuiManager::postTick() {
  if (!m_bShutDown) m_hud.postTick();
}

void InGameGuiManager::shutdown() {
  if (m_pActiveGuiObject != nullptr) m_pActiveGuiObject->closeRequested();
  m_chatGui.close();
  m_chatGui.shutdown();
  m_pauseMenu.close();
  m_pauseMenu.shutdown();
  m_liftGui.close();
  m_liftGui.shutdown();
  m_handbook.close();
  m_handbook.shutdown();
  m_inventory.shutdown();
  m_hud.shutdown();
  for (GuiBase* pGui : partGuis()) {
    pGui->close();
    pGui->shutdown();
  }
  for (const auto* pList : {&m_vecEngineGuis, &m_vecNewEngineGuis})
    for (const auto& pInterface : *pList)
      if (pInterface->ownsWindow()) {
        forgetScriptWindow(pInterface->getWindow().get());
        pInterface->release();
      }
  m_vecEngineGuis.clear();
  m_vecNewEngineGuis.clear();
  // A script window is closed and dropped from the open lists before its handle lets it go: the
  // lists would otherwise keep a window that no longer exists.
  for (const auto* pList : {&m_vecScriptGuis, &m_vecNewScriptGuis})
    for (const auto& pInterface : *pList) {
      forgetScriptWindow(pInterface->getWindow().get());
      pInterface->release();
    }
  m_vecScriptGuis.clear();
  m_vecNewScriptGuis.clear();
  for (const auto& pPin : m_vecPins) {
    forgetScriptWindow(pPin->getWindow().get());
    if (pPin->getWindow()) pPin->getWindow()->shutdown();
  }
  m_vecPins.clear();
  for (GuiBase* pGui : m_vecOverlappedGuis)
    pGui->close();
  m_vecOverlappedGuis.clear();
  m_pActiveGuiObject = nullptr;
  m_bHiddenByPlayer = false;
  m_bScriptHideRequest = m_bHiddenByScript = false;
  releasePreviews();
  m_bShutDown = true;
}
