#include "gameplay/ToolManager.h"

bool ToolManager::loadToolSets() {
  if (m_bToolSetsLoaded) return false;
  m_bToolSetsLoaded = true;
  return true;
}
