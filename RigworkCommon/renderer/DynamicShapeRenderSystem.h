#pragma once
// The render system of a dynamic shape group that is not a world's (the GUI previews' group): each
// view sees every part and slant instance of the group's drawn bodies (a preview shows all it
// holds, so nothing is culled). So far it lists what a view sees; the draws of its render queues
// are not made yet. Render thread.
#include "renderer/DynamicShapeGroup.h"
#include "renderer/ShapeRenderSystem.h"

#include <cstdint>

namespace rend {

class DynamicShapeRenderSystem : public ShapeRenderSystem {
public:
  DynamicShapeRenderSystem(DynamicShapeGroup& group, uint64_t uQueueMask)
      : ShapeRenderSystem(uQueueMask), m_group(group) {}

  void prepareFrame(FrameContext& /*frame*/) override {}
  // Visible items are body slot << 18 | index in that body's collection.
  void collect(const Frustum& view, uint64_t uViewQueueMask, ViewResult& result,
               uint32_t uPassFlags) override;
  DynamicShapeGroup& getGroup() const { return m_group; }

private:
  DynamicShapeGroup& m_group;
};

} // namespace rend
