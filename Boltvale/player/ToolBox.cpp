/*
 * Keeps the local player's tool in step with the held item: setTool retires the live
 * implementation, then finds and activates the next, so an item that is no tool leaves no live one
 * behind.
 */
#include "Boltvale/player/ToolBox.h"

#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Assert.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"

bool ToolBox::isCurrentLive() const {
  const std::shared_ptr<Tool> pTool = m_pCurrent ? m_pCurrent->getTool() : nullptr;
  // A negative revision marks a destroyed tool that something still holds.
  return pTool && pTool->getRevision() >= 0;
}

void ToolBox::setTool(const Uuid& uidItem, uint32_t uInstance) {
  // A current tool whose tool went stays until replaced, without a deactivate.
  if (isCurrentLive()) {
    m_pCurrent->deactivate();
    m_pCurrent.reset();
  }
  const std::shared_ptr<Tool> pTool =
      g_rigworkToolManager != nullptr ? g_rigworkToolManager->getTool(uidItem, int32_t(uInstance)) : nullptr;
  // No tool for this item: m_pCurrent is empty by now, unless it was no longer live and stayed.
  if (!pTool) return;
  if (g_rigworkMyPlayer == nullptr || pTool->getPlayerId() != g_rigworkMyPlayer->getPlayerId())
    RW_ASSERT_TEXT("pTool->getPlayerId() == PlayCore::getMyPlayer()->getPlayer()->getId()");
  std::shared_ptr<ClientTool> pImplementation =
      std::dynamic_pointer_cast<ClientTool>(g_rigworkToolManager->getToolImplementation(pTool));
  if (!pImplementation) return;
  m_pCurrent = std::move(pImplementation);
  m_pCurrent->activate();
}
