#pragma once
// The ghost of the block the local player is about to build, drawn in the main scene's placement
// queues (34 and 35) by a shape render system of its own, over everything else in the frame's
// visualisation overlay, in the visualisation colour of its style: 4 for a placement that can be
// built, 6 for a blocked one. The construction's candidate (Visualization::ShapePreview) is handed
// in every frame; the ghost's body is rebuilt only when the item or its size changes, and moved
// otherwise. So far blocks only: a part's candidate shows no ghost. Main thread.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <memory>

#include <cstdint>

namespace rend {
class DynamicShapeGroup;
class DynamicShapeRenderSystem;
} // namespace rend

class ShapeVisualization {
public:
  // The placement queues 34 and 35.
  static constexpr uint64_t kQueueMask = 0xC00000000ull;
  static constexpr uint8_t kStyleNormal = 4, kStyleLocked = 5, kStyleIllegal = 6;

  struct Candidate {
    bool bActive = false; // something to place
    Uuid shapeUuid;
    Vec3i box{1, 1, 1}; // cells, in the shape's own axes
    bool bIllegal = false;
    Vec3 position{0.0f}; // world; a block's centre
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };

  // Registers its render system in the main scene (when the render state manager exists).
  ShapeVisualization();
  ~ShapeVisualization();
  ShapeVisualization(const ShapeVisualization&) = delete;
  ShapeVisualization& operator=(const ShapeVisualization&) = delete;

  // The frame's candidate; returns whether the placement is illegal.
  bool update(const Candidate& candidate);

  bool isShown() const { return m_uBody != kNone; }
  uint8_t getStyle() const;
  // The number of times the ghost's body was built (moving it builds nothing).
  uint32_t getRebuildCount() const { return m_uRebuilds; }
  // The world corners of the shown ghost's box (its body's origin and the far corner, turned).
  const Mat4& getWorldMatrix() const { return m_world; }
  const Vec3i& getShownBox() const { return m_shownBox; }
  rend::DynamicShapeRenderSystem* getRenderSystem() const { return m_pSystem.get(); }

private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  void hide();

  std::unique_ptr<rend::DynamicShapeGroup> m_pGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pSystem;
  bool m_bRegistered = false;
  uint32_t m_uTransformId = 0;
  uint32_t m_uTransformIndex = kNone;
  uint32_t m_uBody = kNone;
  Uuid m_shownUuid;
  Vec3i m_shownBox{0, 0, 0};
  Mat4 m_world{1.0f};
  uint32_t m_uRebuilds = 0;
};
