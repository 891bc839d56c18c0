#pragma once
// Pictures of the world rendered offscreen through the normal frame of the render state manager and
// saved as image files (PNG or JPEG by the path's extension). One render target is kept per picture
// size and supersampling, reused by every later picture of that size until the generator goes.
// Main thread only: the renderer's quality settings are replaced while a picture renders, so no
// other frame may render at the same time.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class RenderTargetResource;

class IconGenerator {
public:
  IconGenerator();
  ~IconGenerator();
  IconGenerator(const IconGenerator&) = delete;
  IconGenerator& operator=(const IconGenerator&) = delete;

  // Renders one frame with the view and projection at supersampling × the size and saves it at the
  // size to sPath. False when there is no renderer to draw with or the file could not be written.
  bool renderIcon(const std::string& sPath, const Mat4& view, const Mat4& projection, float fNear, float fFar,
                  float fWidth, float fHeight, uint32_t uSupersampling, uint64_t uRenderFlags,
                  const std::array<float, 4>& clearColour);

  size_t getTargetCount() const { return m_mapTargets.size(); }

private:
  std::unordered_map<uint64_t, std::unique_ptr<RenderTargetResource>> m_mapTargets;
};
