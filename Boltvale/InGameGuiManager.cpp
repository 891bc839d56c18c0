#include "Boltvale/InGameGuiManager.h"

#include "core/Assert.h"

InGameGuiManager* g_rigworkInGameGuiManager = nullptr;

InGameGuiManager::InGameGuiManager() {
  if (g_rigworkInGameGuiManager != nullptr) RW_ASSERT_TEXT("g_rigworkInGameGuiManager == nullptr");
  g_rigworkInGameGuiManager = this;
}

InGameGuiManager::~InGameGuiManager() {
  if (g_rigworkInGameGuiManager == this) g_rigworkInGameGuiManager = nullptr;
}

bool InGameGuiManager::isMouseTakenByExclusiveGui() const {
  if (m_pExclusiveGui == nullptr || !m_pExclusiveGui->isActive()) return false;
  const InputEvent query;
  return m_pExclusiveGui->onMouseMove(query);
}
