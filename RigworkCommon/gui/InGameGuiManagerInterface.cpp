/*
 * Keeps the global pointer in step with the manager's life: the constructor sets it and the
 * destructor clears it, asserting on a mismatch.
 */
#include "gui/InGameGuiManagerInterface.h"

#include "core/Assert.h"

InGameGuiManagerInterface* g_rigworkInGameGuiManagerInterface = nullptr;

InGameGuiManagerInterface::InGameGuiManagerInterface() { g_rigworkInGameGuiManagerInterface = this; }

InGameGuiManagerInterface::~InGameGuiManagerInterface() {
  if (g_rigworkInGameGuiManagerInterface != this)
    RW_ASSERT_TEXT("g_rigworkInGameGuiManagerInterface == this");
  g_rigworkInGameGuiManagerInterface = nullptr;
}
