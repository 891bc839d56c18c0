#pragma once
// The drawn form of one animated mesh: each of its parts' renderables listed in a scene for as
// long as the model holds the mesh, placed at the model's transform and shown while the mesh,
// the part and the owner say so. The mesh skins them itself (its update writes each part's bone
// and colour blocks, which its renderables carry); the model only lists and places them.
//
// Main thread (the owner's frame), after the mesh's update of the frame.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <memory>

class AnimatedMesh;
class RenderHandle;
namespace rend {
class Renderable;
}

class SkinnedModel {
public:
  SkinnedModel();
  ~SkinnedModel();
  SkinnedModel(const SkinnedModel&) = delete;
  SkinnedModel& operator=(const SkinnedModel&) = delete;

  // The mesh whose parts are drawn (none: nothing is), listed in scene uScene (0 to 3) under the
  // owner's value.
  void setMesh(std::shared_ptr<AnimatedMesh> pMesh, uint16_t uScene, uint64_t uValue);
  const std::shared_ptr<AnimatedMesh>& getMesh() const { return m_pMesh; }
  // Once a frame: parts that came or went are listed or dropped, every listed renderable takes the
  // transform, and shows when bShown, the mesh is visible, the part is visible and enabled and it
  // has been skinned at least once.
  void place(const Vec3& position, const Quat& rotation, bool bShown, const Vec3& scale = Vec3(1.0f));
  void release();

  // The listed renderable of a part slot (null when none).
  const RenderHandle* getHandle(uint32_t uSlot) const;
  // The first listed part's handle (the base's when it is drawn).
  const RenderHandle* getFirstHandle() const;
  size_t getListedCount() const { return m_mapHandles.size(); }

private:
  void refresh();

  std::shared_ptr<AnimatedMesh> m_pMesh;
  uint16_t m_uScene = 0;
  uint64_t m_uValue = 0;
  std::map<uint32_t, std::unique_ptr<RenderHandle>> m_mapHandles;
};
