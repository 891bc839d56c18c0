/*
 * Publishes the latest constructed manager through the global pointer, which is cleared before the
 * base destructor releases the shared pointers.
 */
#include "Boltvale/shell/DebugManager.h"

#include "core/Assert.h"

DebugManagerInterface* g_rigworkDebugManagerInterface = nullptr;

DebugManagerInterface::~DebugManagerInterface() {
  m_pSecond.reset();
  m_pFirst.reset();
}

DebugManager::DebugManager() {
  if (g_rigworkDebugManagerInterface != nullptr) RW_ASSERT_TEXT("g_rigworkDebugManagerInterface == nullptr");
  g_rigworkDebugManagerInterface = this;
}

DebugManager::~DebugManager() {
  // A manager that has been replaced leaves its successor's pointer alone.
  if (g_rigworkDebugManagerInterface == this) g_rigworkDebugManagerInterface = nullptr;
}
