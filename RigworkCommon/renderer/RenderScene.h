#pragma once
// A render scene's list of shape render systems. A system is listed once: adding sets its
// registered flag, and one already registered is not added again; removing clears the flag, and
// a system not registered is left alone. The list does not own its systems: an owner removes its
// system before it goes. Main thread.
#include "renderer/ShapeRenderSystem.h"

#include <vector>

namespace rend {

class RenderScene {
public:
  // False (nothing changes) for a null or already registered system.
  bool addRenderSystem(ShapeRenderSystem* pSystem);
  // False (nothing changes) for a null or unregistered system.
  bool removeRenderSystem(ShapeRenderSystem* pSystem);
  const std::vector<ShapeRenderSystem*>& getRenderSystems() const { return m_vecRenderSystems; }

private:
  std::vector<ShapeRenderSystem*> m_vecRenderSystems;
};

} // namespace rend
