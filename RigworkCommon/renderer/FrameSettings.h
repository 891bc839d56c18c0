#pragma once
// The per-frame render settings a game state owns and the renderer reads while that state is
// current. The named fields are the ones the renderer and the states use; the rest keep their
// defaults until the render passes that read them exist.
#include <array>
#include <cstdint>

class Environment;

struct EnvironmentSettings {
  bool m_bNoFog = false;     // draw without fog
  bool m_bCustomFog = false; // use this record's fog: colour in [7..9], vertical fog when [11] > epsilon
  std::array<float, 24> m_arrValues = {4.0f, 100.0f,     2000.0f,    0.5686275f, 0.9686275f, 1.0f,
                                       0.0f, 0.5686275f, 0.9686275f, 1.0f,       1.0f,       0.0f,
                                       1.0f, 4.0f,       0.0f,       100.0f,     0.5686275f, 0.9686275f,
                                       1.0f, 1.0f,       0.5686275f, 0.9686275f, 1.0f,       0.0f};
};

struct FrameSettings {
  Environment* m_pEnvironment = nullptr; // null: the renderer's default environment
  bool m_bColorOverride = false;
  std::array<float, 4> m_arrOverrideColor = {0.0f, 0.0f, 0.0f, 1.0f};
  EnvironmentSettings m_environment;
  bool m_bFlag0 = false;
  std::array<float, 5> m_arrValues0 = {0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
  bool m_bFlag1 = false;
  // [14] and [15] are the values the menu lowers to 40 and 2.1.
  std::array<float, 16> m_arrValues1 = {0.27f, 6.4f,  1.15f, 1.25f, 1.38f, 1.12f,  1.52f,  1.13f,
                                        1.12f, 1.52f, 1.13f, 1.02f, 1.17f, 1.191f, 200.0f, 4.2f};
  float m_fNearPlane = 0.1f;
  float m_fFarPlane = 2000.0f;
  std::array<uint32_t, 2> m_arrValues2 = {0, 0};
  uint64_t m_uRenderFeatureMask = ~uint64_t(0);
  std::array<bool, 3> m_arrFlags = {false, false, false};
  float m_fLastValue = 0.5f;
};
