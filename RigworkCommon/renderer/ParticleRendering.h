#pragma once
// The renderer's side of particle drawing: the managers' particle texture atlases (each a
// TextureArrayAtlasPacker "ParticlesTextureAtlas" of 4096-pixel pages with 4-pixel borders), the
// scenes' technique buffers ("CB_TECHNIQUEDATA"), the
// borrowed instance buffers and the billboard draws of effect/ParticleScene, through the renderer,
// the resource manager and the pipeline cache. One process-wide instance; the program hands it to
// the effect hooks. The frame says what it has for the draws (ambient light, shadow map, depth copy)
// before it asks the scenes to draw; see prepareWorldParticles. Main thread only.
#include "effect/ParticleDrawDevice.h"

class TextureArrayAtlasPacker;
class TextureResource;

namespace rend {

class Renderer;

class ParticleRendering final : public ParticleDrawDevice {
public:
  ParticleRendering();
  ~ParticleRendering() override;
  ParticleRendering(const ParticleRendering&) = delete;
  ParticleRendering& operator=(const ParticleRendering&) = delete;

  static ParticleRendering& getInstance();

  // The renderer the draws go through (the render state manager's when not set).
  void setRenderer(Renderer* pRenderer) { m_pRenderer = pRenderer; }
  // What the frame has this frame: an ambient light among its lights, the cascade shadow map and
  // the copy of the scene depth (either may be null).
  void setFrameInputs(bool bAmbientLight, TextureResource* pShadowMap, TextureResource* pDepthCopy);

  void* createAtlas() override;
  uint64_t addAtlasImage(void* pAtlas, const std::string& sPath) override;
  bool findAtlasImage(const void* pAtlas, uint64_t uKey, float (&arrRect)[4], int32_t& iPage) const override;
  bool buildAtlas(void* pAtlas) override;
  void releaseAtlas(void* pAtlas) override;
  void* createTechniqueBuffer(uint32_t uBytes) override;
  void writeTechniqueBuffer(void* pBuffer, const void* pData, uint32_t uBytes) override;
  void releaseTechniqueBuffer(void* pBuffer) override;
  void* borrowInstanceBuffer(uint32_t uBytes, uint32_t uStride) override;
  uint8_t* mapInstanceBuffer(void* pBuffer) override;
  void unmapInstanceBuffer(void* pBuffer) override;
  void returnInstanceBuffer(void* pBuffer) override;
  bool hasAmbientLight() const override { return m_bAmbientLight; }
  const void* findPipeline(const std::vector<std::string>& vecDefines) override;
  void preparePipelines(const std::vector<std::vector<std::string>>& vecDefineLists) override;
  bool completePreparedPipelines() override;
  void waitForPreparedPipelines() override;
  bool isCompiling(const std::vector<std::string>& vecDefines) override;
  const void* getPreviewPipeline() override;
  void applyRenderState(uint32_t uIndex) override;
  void bindTextures(const void* pAtlas, bool bPreview, void* pFogTexture) override;
  void bindBuffers(void* pInstanceBuffer, void* pTechniqueBuffer) override;
  void setStripTopology(bool bStrip) override;
  void bindPipeline(const void* pPipeline) override;
  void setBlend(Blend eBlend) override;
  void drawInstances(uint32_t uVertices, uint32_t uCount, uint32_t uFirst) override;
  void clearTextures() override;

private:
  Renderer* renderer() const;

  Renderer* m_pRenderer = nullptr;
  bool m_bAmbientLight = false;
  TextureResource* m_pShadowMap = nullptr;
  TextureResource* m_pDepthCopy = nullptr;
};

// The frame's particles, after the composition: the world scene takes the particle level
// (ParticleQuality - 1, 0 to 2) and fills its instance buffer; the frame then draws it once or more
// (render state 22 over water, 19 with glass, 32 always; shadows and soft particles at level 2; the
// fog texture or null) and gives the buffer back after the last draw. Nothing happens without a
// particle manager or without a world scene on a device.
void prepareWorldParticles(Renderer& renderer, int32_t iParticleLevel);
void drawWorldParticles(Renderer& renderer, uint32_t uRenderState, bool bHighestQuality,
                        TextureResource* pFogTexture);
void releaseWorldParticles();
// The GUI scene: the 2D scene's billboards filled once a frame, drawn with the preview pipeline in
// the render state given (19 with glass, then 32), given back after the last draw.
void prepareGuiParticles(Renderer& renderer);
void drawGuiParticles(Renderer& renderer, uint32_t uRenderState);
void releaseGuiParticles();

} // namespace rend
