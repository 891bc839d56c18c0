#pragma once
// A renderable kept in its scene's renderable list for as long as the handle lives, and the pool
// of renderable ids that released renderables give back for reuse.
#include <cstdint>
#include <memory>

#include <glm/vec3.hpp>

namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;

namespace RenderableIds {
// The most recently released id, if any; the caller otherwise takes a fresh id from its own
// counter. Any thread.
bool takeRecycledRenderableId(uint32_t& uId);
// Gives an id back once nothing refers to it any more. Any thread.
void releaseRenderableId(uint32_t uId);
} // namespace RenderableIds

// Used on the render owner's thread (the lists are not locked).
class RenderHandle {
public:
  // Lists the renderable in the renderable list of its scene (scenes 0 to 3; other scenes are
  // listed nowhere).
  RenderHandle(std::shared_ptr<Renderable> pRenderable, uint64_t uValue);
  // Takes the renderable out of its list and lets it go.
  ~RenderHandle();
  RenderHandle(const RenderHandle&) = delete;
  RenderHandle& operator=(const RenderHandle&) = delete;

  const std::shared_ptr<Renderable>& getRenderable() const { return m_pRenderable; }
  uint64_t getValue() const { return m_uValue; }
  uint32_t getKindValue() const { return m_uKindValue; }

  std::shared_ptr<Renderable> m_pRenderable;
  // Given by the owner.
  uint64_t m_uValue = 0;
  glm::ivec3 m_vCounts{1, 1, 1};
  // The renderable's kind value for shape renderables, else 0.
  uint32_t m_uKindValue = 0;
};
