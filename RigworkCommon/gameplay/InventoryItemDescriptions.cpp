#include "gameplay/InventoryItemDescriptions.h"

#include "core/Assert.h"

InventoryItemDescriptions* g_rigworkInventoryItemDescriptions = nullptr;

InventoryItemDescriptions::InventoryItemDescriptions() {
  RW_ASSERT(g_rigworkInventoryItemDescriptions == nullptr);
  g_rigworkInventoryItemDescriptions = this;
}

InventoryItemDescriptions::~InventoryItemDescriptions() {
  if (g_rigworkInventoryItemDescriptions == this) g_rigworkInventoryItemDescriptions = nullptr;
}

void InventoryItemDescriptions::loadLanguage(const std::string& sLanguage) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sLanguage = sLanguage;
}

std::string InventoryItemDescriptions::getLanguage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sLanguage;
}
