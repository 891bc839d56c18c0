#include "gameplay/MeleeManager.h"

#include "core/Assert.h"

MeleeManager* g_rigworkMeleeManager = nullptr;

MeleeManager::MeleeManager() {
  RW_ASSERT(g_rigworkMeleeManager == nullptr);
  g_rigworkMeleeManager = this;
}

MeleeManager::~MeleeManager() {
  RW_ASSERT(g_rigworkMeleeManager);
  if (g_rigworkMeleeManager == this) g_rigworkMeleeManager = nullptr;
}
