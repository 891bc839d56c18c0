#pragma once
// One view the render scene culls in a frame (the main camera, a shadow cascade, a spot light's
// shadow, a reflection probe face, the GUI scene or a preview): what decides visibility, what
// decides the level of detail, which render queues it fills and how. Job i of a frame fills
// render queue set i. Read by the culling workers in parallel; only minScreenSize is written, by
// the worker of its own job.
#include "renderer/Frustum.h"

#include <cstdint>

namespace rend {

// Culling flags: what the scene's workers do differently for a job.
enum CullFlag : uint32_t {
  CullFlag_SkipPickable = 0x1, // leave pickable renderables (and moving bodies) out
  CullFlag_CoarsestLod = 0x2,  // every renderable at its last level of detail
  CullFlag_FinestLod = 0x4,    // every renderable at level 0
  CullFlag_NoImpostors = 0x8,  // static groups are near: no impostors, no fades
  CullFlag_AllFar = 0x10,      // static groups are far: impostors or their last level
  CullFlag_NoSizeFade = 0x20,  // static instances do not fade in by size
  CullFlag_NoRenderables = 0x40,
  CullFlag_SeenByCamera = 0x80, // a camera pass: marks the renderables it finds visible
  CullFlag_Clutter = 0x100,     // ground clutter is culled too
};

struct CullingJob {
  Frustum cullFrustum; // decides what is visible
  Frustum lodFrustum;  // eye, height and field of view for level-of-detail and screen-size choices
  uint64_t renderQueueMask = 0;
  uint32_t cullFlags = 0;
  float lodScale = 1.0f;
  // Rate of the impostor-to-mesh cross-fade; 0 lets the worker compute it from the cull
  // frustum's target height (1 / max(0.023 x height, 11)); other values are raised to 1/11.
  float minScreenSize = 0.0f;
};

} // namespace rend
