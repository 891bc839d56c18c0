#pragma once
// The per-frame render settings a game state owns and the renderer reads while that state is
// current: where the frame goes, its clear colour, its environment (fog, vertical fog), the camera
// light, the global illumination and reflection levels, the shadow cascades' offsets, the near and
// far planes, an optional frame size, the render queues the view draws, a few switches and the
// time of day. The values sit in the arrays the states and scripts fill; the named accessors say
// which element is which.
#include <array>
#include <cstdint>

class Environment;
class RenderTargetResource;

struct EnvironmentSettings {
  bool m_bNoFog = false;     // draw without fog
  bool m_bCustomFog = false; // use this record's fog: colour in [7..9], vertical fog when [11] > epsilon
  // Fog falloff, start, end, start colour (4), end colour (4), vertical fog opacity, fade distance,
  // falloff, start, end, start colour (4), end colour (4).
  std::array<float, 24> m_arrValues = {4.0f, 100.0f,     2000.0f,    0.5686275f, 0.9686275f, 1.0f,
                                       0.0f, 0.5686275f, 0.9686275f, 1.0f,       1.0f,       0.0f,
                                       1.0f, 4.0f,       0.0f,       100.0f,     0.5686275f, 0.9686275f,
                                       1.0f, 1.0f,       0.5686275f, 0.9686275f, 1.0f,       0.0f};

  float fogFalloff() const { return m_arrValues[0]; }
  float fogStart() const { return m_arrValues[1]; }
  float fogEnd() const { return m_arrValues[2]; }
  const float* fogStartColour() const { return &m_arrValues[3]; }
  const float* fogEndColour() const { return &m_arrValues[7]; }
  float verticalFogOpacity() const { return m_arrValues[11]; }
  float verticalFogFadeDistance() const { return m_arrValues[12]; }
  float verticalFogFalloff() const { return m_arrValues[13]; }
  float verticalFogStart() const { return m_arrValues[14]; }
  float verticalFogEnd() const { return m_arrValues[15]; }
  const float* verticalFogStartColour() const { return &m_arrValues[16]; }
  const float* verticalFogEndColour() const { return &m_arrValues[20]; }
};

struct FrameSettings {
  Environment* m_pEnvironment = nullptr; // null: the renderer's default environment
  // The target of the final image; null: the frame target, copied to the back buffer at the end.
  RenderTargetResource* m_pOutputTarget = nullptr;
  bool m_bColorOverride = false; // the clear colour of the output is m_arrOverrideColor
  std::array<float, 4> m_arrOverrideColor = {0.0f, 0.0f, 0.0f, 1.0f};
  EnvironmentSettings m_environment;
  bool m_bFlag0 = false; // the camera light override
  // Camera light intensity, range, colour (3).
  std::array<float, 5> m_arrValues0 = {0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
  bool m_bFlag1 = false; // the global illumination override
  // GI weight, GI blur, then {min, max, mul} of the reflection levels off, low, medium and high,
  // then the cascade offset and the first cascade split ([14] and [15], which the menu lowers to
  // 40 and 2.1).
  std::array<float, 16> m_arrValues1 = {0.27f, 6.4f,  1.15f, 1.25f, 1.38f, 1.12f,  1.52f,  1.13f,
                                        1.12f, 1.52f, 1.13f, 1.02f, 1.17f, 1.191f, 200.0f, 4.2f};
  float m_fNearPlane = 0.1f;
  float m_fFarPlane = 2000.0f;
  // The frame size; 0 means the render state manager's.
  std::array<uint32_t, 2> m_arrValues2 = {0, 0};
  // The render queues this view may draw.
  uint64_t m_uRenderFeatureMask = ~uint64_t(0);
  // The alternative cascade culling flags, the first-person scene drawn, the sky dome left out.
  std::array<bool, 3> m_arrFlags = {false, false, false};
  float m_fLastValue = 0.5f; // the time of day, 0..1

  bool cameraLightOverride() const { return m_bFlag0; }
  float cameraLightIntensity() const { return m_arrValues0[0]; }
  float cameraLightRange() const { return m_arrValues0[1]; }
  const float* cameraLightColour() const { return &m_arrValues0[2]; }
  bool giOverride() const { return m_bFlag1; }
  float giWeight() const { return m_arrValues1[0]; }
  float giBlur() const { return m_arrValues1[1]; }
  // The {min, max, mul} triple of a reflection level: 0 off, 1 low, 2 medium, 3 high.
  const float* reflectionLevel(uint32_t uLevel) const {
    return &m_arrValues1[2 + 3 * (uLevel < 4 ? uLevel : 0)];
  }
  float cascadeOffset() const { return m_arrValues1[14]; }
  float firstCascadeSplit() const { return m_arrValues1[15]; }
  uint32_t width() const { return m_arrValues2[0]; }
  uint32_t height() const { return m_arrValues2[1]; }
  uint64_t renderQueueMask() const { return m_uRenderFeatureMask; }
  bool altCascadeFlags() const { return m_arrFlags[0]; }
  bool drawFirstPerson() const { return m_arrFlags[1]; }
  bool skipSky() const { return m_arrFlags[2]; }
  float timeOfDay() const { return m_fLastValue; }
};
