#pragma once
// What the particle scenes need of the GPU to draw their billboards: the particle texture atlas,
// the technique record buffer, borrowed instance buffers, the particle pipelines and the draw
// calls. The renderer layer fills it (renderer/ParticleRendering.h) and hands it to the particle
// system manager; without one the scenes simulate and draw nothing. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class ParticleDrawDevice {
public:
  virtual ~ParticleDrawDevice() = default;

  // ---- the particle texture atlas of a manager ----
  // A new empty atlas ("ParticlesTextureAtlas", 4096-pixel pages, 4-pixel borders); null when none.
  virtual void* createAtlas() = 0;
  // The atlas's key of the image file, 0 when the atlas refuses it.
  virtual uint64_t addAtlasImage(void* pAtlas, const std::string& sPath) = 0;
  // The entry's rectangle (u, v, width, height in texture coordinates) and page; false when none.
  virtual bool findAtlasImage(const void* pAtlas, uint64_t uKey, float (&arrRect)[4],
                              int32_t& iPage) const = 0;
  virtual bool buildAtlas(void* pAtlas) = 0;
  // Releases the atlas and its texture.
  virtual void releaseAtlas(void* pAtlas) = 0;

  // ---- a scene's technique records: the constant buffer "CB_TECHNIQUEDATA" ----
  // Null when the buffer cannot be made.
  virtual void* createTechniqueBuffer(uint32_t uBytes) = 0;
  // A whole-buffer write.
  virtual void writeTechniqueBuffer(void* pBuffer, const void* pData, uint32_t uBytes) = 0;
  virtual void releaseTechniqueBuffer(void* pBuffer) = 0;

  // ---- instance buffers ----
  // A dynamic vertex buffer of the size and stride, lent for the frame; null when none.
  virtual void* borrowInstanceBuffer(uint32_t uBytes, uint32_t uStride) = 0;
  // Mapped with discard; null when the map fails.
  virtual uint8_t* mapInstanceBuffer(void* pBuffer) = 0;
  virtual void unmapInstanceBuffer(void* pBuffer) = 0;
  virtual void returnInstanceBuffer(void* pBuffer) = 0;

  // ---- drawing ----
  // Whether the light manager holds an ambient light this frame.
  virtual bool hasAmbientLight() const = 0;
  // The pipeline of the particle shader with these defines from the pipeline cache; null when it
  // was never registered, and while it is still compiling (a frame never waits for a particle
  // shader: the particles of that pipeline go undrawn for the frames its compile takes).
  virtual const void* findPipeline(const std::vector<std::string>& vecDefines) = 0;
  // Whether a pipeline findPipeline gave none of is compiling rather than missing.
  virtual bool isCompiling(const std::vector<std::string>& vecDefines) { return false; }
  // Starts making the particle shader's pipelines of these define lists while the game loads, so
  // that a draw's look-up finds them made rather than compiling them behind the frames.
  virtual void preparePipelines(const std::vector<std::vector<std::string>>& vecDefineLists) = 0;
  // Completes a few of the prepared pipelines' finished compiles (a load frame's share); true while
  // some are still compiling.
  virtual bool completePreparedPipelines() { return false; }
  // Waits for the prepared pipelines' compiles and completes them all (a load that may stop its
  // frames for them, as the menu's does; the compiles themselves run side by side on the workers).
  virtual void waitForPreparedPipelines() {}
  // The renderer's particle preview pipeline, or null.
  virtual const void* getPreviewPipeline() = 0;
  virtual void applyRenderState(uint32_t uIndex) = 0;
  // Pixel textures from slot 0: the atlas, the cascade shadow map, the scene depth copy and the fog
  // texture when one is given; for the preview: the atlas, none, the depth copy, none.
  virtual void bindTextures(const void* pAtlas, bool bPreview, void* pFogTexture) = 0;
  // The instance buffer at input slot 0 and the technique records at constant slot 0.
  virtual void bindBuffers(void* pInstanceBuffer, void* pTechniqueBuffer) = 0;
  // Triangle strip (skipped when it already is) or back to triangle list.
  virtual void setStripTopology(bool bStrip) = 0;
  virtual void bindPipeline(const void* pPipeline) = 0;
  enum class Blend : uint8_t { Subtract, Multiply };
  virtual void setBlend(Blend eBlend) = 0;
  virtual void drawInstances(uint32_t uVertices, uint32_t uCount, uint32_t uFirst) = 0;
  // Clears pixel texture slots 0 to 3.
  virtual void clearTextures() = 0;
};
