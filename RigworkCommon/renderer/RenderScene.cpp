#include "renderer/RenderScene.h"

#include <algorithm>

namespace rend {

bool RenderScene::addRenderSystem(ShapeRenderSystem* pSystem) {
  if (pSystem == nullptr || pSystem->isRegistered()) return false;
  m_vecRenderSystems.push_back(pSystem);
  pSystem->m_arrFlags[1] = 1;
  return true;
}

bool RenderScene::removeRenderSystem(ShapeRenderSystem* pSystem) {
  if (pSystem == nullptr || !pSystem->isRegistered()) return false;
  m_vecRenderSystems.erase(std::remove(m_vecRenderSystems.begin(), m_vecRenderSystems.end(), pSystem),
                           m_vecRenderSystems.end());
  pSystem->m_arrFlags[1] = 0;
  return true;
}

} // namespace rend
