#include "body/TerraformingManager.h"

#include "core/Assert.h"

TerraformingManager* g_rigworkTerraformingManager = nullptr;

TerraformingManager::TerraformingManager() {
  RW_ASSERT(g_rigworkTerraformingManager == nullptr);
  g_rigworkTerraformingManager = this;
}

TerraformingManager::~TerraformingManager() {
  RW_ASSERT(g_rigworkTerraformingManager);
  if (g_rigworkTerraformingManager == this) g_rigworkTerraformingManager = nullptr;
}
