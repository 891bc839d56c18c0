/*
 * Owns the HUD and the chat window and admits one exclusive window at a time, passing ticks and
 * actions on to them. openGui refuses a window while m_pExclusiveGui is set. shutdown is final: it
 * sets m_bShutDown, after which initialize, openGui, tick and postTick do nothing.
 */
#include "Boltvale/InGameGuiManager.h"

#include "Boltvale/KeyBindings.h"
#include "core/Assert.h"

InGameGuiManager* g_rigworkInGameGuiManager = nullptr;

InGameGuiManager::InGameGuiManager() {
  if (g_rigworkInGameGuiManager != nullptr) RW_ASSERT_TEXT("g_rigworkInGameGuiManager == nullptr");
  g_rigworkInGameGuiManager = this;
}

InGameGuiManager::~InGameGuiManager() {
  // Cleared only by the manager that is registered, so destroying an older one does not unregister
  // a newer one.
  if (g_rigworkInGameGuiManager == this) g_rigworkInGameGuiManager = nullptr;
}

bool InGameGuiManager::isMouseTakenByExclusiveGui() const {
  if (m_pExclusiveGui == nullptr || !m_pExclusiveGui->isActive()) return false;
  // A default event serves as a probe: only the window's answer matters, which for a GenericLuaGui
  // is its bNeedsCursor setting.
  const InputEvent query;
  return m_pExclusiveGui->onMouseMove(query);
}

bool InGameGuiManager::openGui(GuiBase* pGui) {
  if (pGui == nullptr || m_bShutDown || m_pExclusiveGui != nullptr) return false;
  if (m_bHiddenByPlayer) {
    if (!pGui->opensWhileHidden()) return false;
    m_bHiddenByPlayer = false;
  }
  if (!pGui->open()) return false;
  // Recorded only after open succeeded, so a window that refuses does not block the next one.
  m_pExclusiveGui = pGui;
  return true;
}

bool InGameGuiManager::handleAction(int iAction) {
  switch (iAction) {
  case KeyBindings::kActionHideGui:
    m_bHiddenByPlayer = !m_bHiddenByPlayer;
    return true;
  case KeyBindings::kActionChat:
    return openGui(&m_chatGui);
  default:
    // Cancel (the pause menu) and Handbook name windows not built yet.
    return false;
  }
}

void InGameGuiManager::initialize() {
  if (!m_bShutDown && !m_chatGui.hasWidgets()) m_chatGui.initialize();
}

void InGameGuiManager::update(float /*fDt*/) {}

void InGameGuiManager::tick(float fDt) {
  if (m_bShutDown) return;
  m_hud.tick(fDt);
  m_chatGui.tick(fDt);
  ++m_uTicks;
}

void InGameGuiManager::postTick() {
  if (!m_bShutDown) m_hud.postTick();
}

void InGameGuiManager::shutdown() {
  m_chatGui.close();
  m_chatGui.shutdown();
  m_pExclusiveGui = nullptr;
  m_bHiddenByPlayer = false;
  m_iLiftGuiId = -1;
  m_bShutDown = true;
}
