#pragma once
// Pictures of the world rendered offscreen through the normal frame of the render state manager and
// saved as image files (PNG or JPEG by the path's extension). One render target is kept per picture
// size and supersampling, reused by every later picture of that size until the generator goes.
// Tile and world pictures look at a square area from above; eight flat occluders around it fill
// the depth buffer first, so that only the area itself shows and the clear colour lies around it.
// Main thread only: the renderer's quality settings are replaced while a picture renders, so no
// other frame may render at the same time.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class RenderTargetResource;
namespace rend {
class Renderable;
}

class IconGenerator {
public:
  // Units of one terrain cell.
  static constexpr float kCellSize = 64.0f;

  // Everything a tile or world picture is drawn with: the camera, the picture's size and the
  // eight occluders (their corner positions; all share one scale).
  struct Framing {
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    float fFar = 0.0f;
    float fWidth = 0.0f, fHeight = 0.0f;
    std::array<Vec3, 8> arrOccluders{};
    Vec3 vOccluderScale{1.0f};
    uint64_t uRenderFlags = 0;
    std::array<float, 4> clearColour{};
  };
  static constexpr uint32_t kSupersampling = 4;
  static constexpr float kNear = 0.1f;
  // A tile of a x b cells covers x 0..64a, y 0..64b; a world of a x b cells is the square of the
  // larger side centred on the origin.
  static Framing tileFraming(uint32_t uWidthCells, uint32_t uHeightCells, bool bSmall);
  static Framing worldFraming(uint32_t uWidthCells, uint32_t uHeightCells, bool bSmall);

  IconGenerator();
  ~IconGenerator();
  IconGenerator(const IconGenerator&) = delete;
  IconGenerator& operator=(const IconGenerator&) = delete;

  // The picture of a tile (or a world) saved to a data path ("$KEY/..."); false, with a logged
  // error, when the path names no registered key or nothing could be drawn or written.
  bool createTileIcon(const std::string& sPath, uint32_t uWidthCells, uint32_t uHeightCells, bool bSmall);
  bool createWorldIcon(const std::string& sPath, uint32_t uWidthCells, uint32_t uHeightCells, bool bSmall);

  // Renders one frame with the view and projection at supersampling × the size and saves it at the
  // size to sPath. False when there is no renderer to draw with or the file could not be written.
  bool renderIcon(const std::string& sPath, const Mat4& view, const Mat4& projection, float fNear, float fFar,
                  float fWidth, float fHeight, uint32_t uSupersampling, uint64_t uRenderFlags,
                  const std::array<float, 4>& clearColour);

  size_t getTargetCount() const { return m_mapTargets.size(); }
  // The size of the target kept for a picture size, or (0, 0) when there is none.
  std::array<uint32_t, 2> getTargetSize(uint32_t uWidth, uint32_t uHeight, uint32_t uSupersampling) const;
  const rend::Renderable* getOccluders() const { return m_pOccluders.get(); }

private:
  bool createAreaIcon(const std::string& sPath, const Framing& framing);
  void takeQuad();

  std::shared_ptr<rend::Renderable> m_pOccluders;
  std::unordered_map<uint64_t, std::unique_ptr<RenderTargetResource>> m_mapTargets;
};
