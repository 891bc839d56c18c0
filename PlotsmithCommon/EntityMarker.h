#pragma once
// The model the editor draws at an entity that stands for something it does not show by itself:
// a selector's marker and the camera window's mark at the viewed camera. One instance of a
// renderable file in the render scene, coloured through its own "CB_VISUALIZATION_COLOR" buffer
// (the colour, then 0.5, 0.5, 0, 0, 0.01, 100, 4, 0), drawn in the visualisation queue or, for an
// overlay marker, over the scene. A file that does not load gives a marker without renderable,
// which draws nothing. Main thread.
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <array>
#include <memory>
#include <string>

class BufferResource;
namespace rend {
class Renderable;
class RenderScene;
} // namespace rend

namespace plotsmith {

class EntityMarker {
public:
  // The render queue bits of a marker over the scene and of one in the scene.
  static constexpr uint64_t kOverlayPassMask = 0x40000000ull;
  static constexpr uint64_t kScenePassMask = 0x10000000ull;

  // Null only when the allocation fails (logged).
  static std::unique_ptr<EntityMarker> create(const std::string& sRenderable, const Transform& transform,
                                              const Vec4& colour, bool bOverlay);
  // Takes the renderable out of the render scene and releases it and its buffer.
  ~EntityMarker();
  EntityMarker(const EntityMarker&) = delete;
  EntityMarker& operator=(const EntityMarker&) = delete;

  void setTransform(const Transform& transform);
  void setVisible(bool bVisible);
  bool isVisible() const;
  // The renderable's box in its own space; false without renderable.
  bool getBounds(Aabb& box) const;
  const rend::Renderable* getRenderable() const { return m_pRenderable.get(); }
  const std::array<float, 12>& getBufferData() const { return m_arrBufferData; }

  EntityMarker() = default;

private:
  rend::RenderScene* sceneList() const;

  std::shared_ptr<rend::Renderable> m_pRenderable;
  BufferResource* m_pBuffer = nullptr;
  std::array<float, 12> m_arrBufferData{};
};

} // namespace plotsmith
