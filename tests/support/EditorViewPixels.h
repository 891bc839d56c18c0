// The window pixel an editor camera draws a world point at, for tests that read an editor's view back.
#pragma once

#include "PlotsmithCommon/EditorCamera.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <cmath>

inline std::array<int, 2> pixelOf(const EditorCamera& camera, const Vec3& vWorld) {
  const glm::vec4 clip = static_cast<const glm::mat4&>(camera.getProjectionMatrix()) *
                         static_cast<const glm::mat4&>(camera.getViewMatrix()) * glm::vec4(vWorld, 1.0f);
  return {int(std::lround((clip.x / clip.w + 1.0f) * 0.5f * camera.m_fViewportWidth)),
          int(std::lround((1.0f - clip.y / clip.w) * 0.5f * camera.m_fViewportHeight))};
}

// The channel (0 red, 1 green, 2 blue) that leads the others by more than iMargin; -1 for none.
inline int leadingChannel(const std::array<int, 3>& rgb, int iMargin) {
  for (int c = 0; c < 3; ++c)
    if (rgb[size_t(c)] > rgb[size_t((c + 1) % 3)] + iMargin &&
        rgb[size_t(c)] > rgb[size_t((c + 2) % 3)] + iMargin)
      return c;
  return -1;
}
