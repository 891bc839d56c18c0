#pragma once
// The liquids the frame knows of: the fog colour map and one-row fog colours of each of the three
// water types, the frame's water volumes (boxes with their type), which the frame uses to tell
// whether the camera is under water, and the frame's water surfaces (the top faces of those
// volumes), drawn in the water queues as copies of one unit quad with the parts' "Water" material,
// tinted by their liquid; the lists are emptied at the end of every frame. Main thread.
#include "core/math/MathTypes.h"
#include "renderer/VisualizationInstanceBatch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Image1D;
class TextureResource;

enum RenderWaterType : uint32_t {
  RenderWaterType_Water = 0,
  RenderWaterType_Chemical = 1,
  RenderWaterType_Oil = 2,
  RenderWaterType_COUNT = 3
};

class RenderWaterManager {
public:
  struct Volume {
    Vec3 min{0.0f}, max{0.0f};
    uint32_t eType = RenderWaterType_Water;
  };

  RenderWaterManager();
  ~RenderWaterManager();
  RenderWaterManager(const RenderWaterManager&) = delete;
  RenderWaterManager& operator=(const RenderWaterManager&) = delete;

  // Null (after "eType < RenderWaterType_COUNT") for a type past the last.
  TextureResource* getFogTexture(uint32_t eType) const;
  const Image1D* getFogImage(uint32_t eType) const;
  void addVolume(const Volume& volume) { m_vecVolumes.push_back(volume); }
  const std::vector<Volume>& getVolumes() const { return m_vecVolumes; }
  // A surface is the rectangle from min to max at the height of max.z (min.z is ignored); one
  // without area is not kept.
  void addSurface(const Volume& surface);
  const std::vector<Volume>& getSurfaces() const { return m_vecSurfaces; }
  // The frame's surfaces into the quad batch's instances, listed in the world scene for this frame
  // (the batch is hidden in a frame without any). The quad's renderable is loaded on first use.
  void submitSurfaces();
  const VisualizationInstanceBatch& getSurfaceBatch() const { return m_surfaceBatch; }
  // The colour word (red in the top byte, no glow) a surface of the type is tinted with.
  static uint32_t surfaceColour(uint32_t eType);
  // The type of the first volume holding the point (minimum inclusive, maximum exclusive), or -1.
  int32_t findWaterAt(const Vec3& point) const;
  // Hands the fog colour maps and the surfaces' renderable and buffers back to the resource manager.
  void releaseTextures();
  void endFrame() {
    m_vecVolumes.clear();
    m_vecSurfaces.clear();
  }

private:
  std::array<TextureResource*, RenderWaterType_COUNT> m_arrFogTextures{};
  std::array<std::unique_ptr<Image1D>, RenderWaterType_COUNT> m_arrFogImages;
  std::vector<Volume> m_vecVolumes;
  std::vector<Volume> m_vecSurfaces;
  VisualizationInstanceBatch m_surfaceBatch;
};
