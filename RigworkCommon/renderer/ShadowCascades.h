#pragma once
// The four cascades of the sun's shadow: per cascade a light view matrix, an orthographic
// projection snapped to shadow-map texels and its near and far distances. The render state
// manager makes one at initialisation, writes the shadow-map size when the shadow settings change
// (the side of its four-slice "Cascade Shadow" array), updates the cascades every frame from the
// camera before it renders the four cascade maps, and builds a culling frustum per cascade from the
// stored matrices and distances. Main thread.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>

namespace rend {

class ShadowCascades {
public:
  static constexpr uint32_t kCascadeCount = 4;
  static constexpr float kNear = 0.01f;

  ShadowCascades();

  // The split distances (metres from the camera along the frustum edges) of a cascade quality
  // (1 to 4; any other value as 2): the first distance, 17, then 35 and 160 / 40 and 300 /
  // 45.2 and 350 / 50 and 400.
  static std::array<float, kCascadeCount> splitDistances(float fFirstDistance, int32_t iQuality);

  // Recomputes every cascade. The light direction is a unit vector from the sun into the scene;
  // the height offset and first distance come from the frame settings. A shadow-map size of 0 (not
  // set yet) leaves the projections unsnapped. Inputs the same bit for bit as the last update's
  // (with the same shadow-map size) keep the cascades as they are: a still camera under a still
  // sun asks for the same cascades every frame.
  void update(const Vec3& lightDirection, const Mat4& view, const Mat4& projection, float fHeightOffset,
              float fFirstDistance, int32_t iQuality);

  const Mat4& getViewMatrix(uint32_t i) const { return m_arrViews[i < kCascadeCount ? i : 0]; }
  const Mat4& getProjectionMatrix(uint32_t i) const { return m_arrProjections[i < kCascadeCount ? i : 0]; }
  float getNear(uint32_t i) const { return m_arrNear[i < kCascadeCount ? i : 0]; }
  float getFar(uint32_t i) const { return m_arrFar[i < kCascadeCount ? i : 0]; }

  // Per cascade: far distance / sphere radius.
  std::array<float, kCascadeCount> m_arrDepthRatio{};
  uint32_t m_uShadowMapSize = 0;
  std::array<Mat4, kCascadeCount> m_arrViews;
  std::array<Mat4, kCascadeCount> m_arrProjections;
  std::array<float, kCascadeCount> m_arrNear{};
  std::array<float, kCascadeCount> m_arrFar{};

private:
  struct Inputs {
    Vec3 lightDirection{0.0f};
    Mat4 view{1.0f}, projection{1.0f};
    float fHeightOffset = 0.0f, fFirstDistance = 0.0f;
    int32_t iQuality = 0;
    uint32_t uShadowMapSize = 0;
    bool bSet = false; // no update yet
  };
  Inputs m_lastInputs;
};

} // namespace rend
