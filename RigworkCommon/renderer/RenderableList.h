#pragma once
// The renderables one scene of the render state manager draws, in the order they were added. The
// render systems that draw them come with the render scene. Main thread.
#include <algorithm>
#include <vector>

namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;

class RenderableList {
public:
  void addRenderable(Renderable* pRenderable) {
    if (pRenderable != nullptr && !contains(pRenderable)) m_vecRenderables.push_back(pRenderable);
  }
  void removeRenderable(Renderable* pRenderable) { std::erase(m_vecRenderables, pRenderable); }
  bool contains(const Renderable* pRenderable) const {
    return std::find(m_vecRenderables.begin(), m_vecRenderables.end(), pRenderable) != m_vecRenderables.end();
  }
  const std::vector<Renderable*>& getRenderables() const { return m_vecRenderables; }

private:
  std::vector<Renderable*> m_vecRenderables;
};
