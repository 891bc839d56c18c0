#pragma once
// A second camera's view of the world drawn inside the main frame into targets of its own, at the
// size its owner (an editor's camera window) asks for: a reduced deferred frame of its own culling
// (depth pre-pass, G-buffer, mesh decals and decals, full-screen lighting at low shader quality
// without shadows, its own point and spot light volumes, composition with fog, forward and the last
// overlays). Its "Cutscene Preview - Result" texture is what the window shows. The render state
// manager draws every registered, enabled preview after the passes of its own view.
// Main thread only, inside the render state manager's frame.
#include "Resources/RenderTargetResource.h"
#include "core/math/MathTypes.h"
#include "renderer/RenderStateManager.h"
#include "renderer/dx11/Pipeline.h"

#include <cstdint>
#include <memory>

class TextureResource;
namespace rend {
struct RenderQueueSet;
}

class CutscenePreviewRenderer final : public SecondaryView {
public:
  struct Camera {
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    float fFov = 60.0f;
    float fNear = 0.1f;
    float fFar = 1000.0f;
  };

  CutscenePreviewRenderer();
  ~CutscenePreviewRenderer() override;
  CutscenePreviewRenderer(const CutscenePreviewRenderer&) = delete;
  CutscenePreviewRenderer& operator=(const CutscenePreviewRenderer&) = delete;

  // The shader descriptions, then the targets of the size.
  void init(uint32_t uWidth, uint32_t uHeight);
  // Nothing when the size is the stored one and the targets exist; else the targets are made or
  // resized and the projection is made again for the new aspect with the stored angle and planes.
  void createTargets(uint32_t uWidth, uint32_t uHeight);
  // The world-to-camera view of a camera at the position with the orientation.
  void setView(const Vec3& position, const Quat& orientation);
  // Vertical angle in degrees; depth 1 at the near plane and 0 at the far one.
  void setProjection(float fFovDegrees, float fNear, float fFar);
  void render(const Context& context) override;

  const Camera& getCamera() const { return m_camera; }
  uint32_t getWidth() const { return m_uWidth; }
  uint32_t getHeight() const { return m_uHeight; }
  // The picture the owner shows.
  TextureResource* getResultTexture() const { return m_result.getTextureResource(); }
  uint32_t getRenderCount() const { return m_uRenders; }
  uint32_t getTargetBuilds() const { return m_uTargetBuilds; }
  const rend::RenderQueueSet& getRenderQueue() const { return *m_pRenderQueue; }

  // Render queue buckets this preview draws, ANDed with the frame's own mask for every draw.
  uint64_t m_uPassMask = ~uint64_t(0);

private:
  // What the stages of one render share (CutscenePreviewRenderer.cpp).
  struct Frame;
  // The stages of a render, in order.
  void cullView(Frame& f);
  void clearTargets(Frame& f);
  void drawGeometry(Frame& f);
  void drawDecals(Frame& f);
  void drawLighting(Frame& f);
  void compose(Frame& f);
  void drawForward(Frame& f);
  void drawTranslucent(Frame& f);
  void drawWater(Frame& f);
  void drawOverlays(Frame& f);
  // The G-buffer's three targets, or the result and the glow target, over the depth.
  void bindGBuffer(Frame& f);
  void bindColourPair(Frame& f);

  Camera m_camera;
  ShaderDesc m_lightMainDesc, m_compositionDesc, m_copyDepthDesc;
  std::unique_ptr<rend::RenderQueueSet> m_pRenderQueue;
  uint32_t m_uWidth = 0, m_uHeight = 0;
  RenderTargetResource m_diffuseGlow, m_normals, m_reflectGlossMaterial, m_lightAccumulation, m_temp,
      m_result;
  TextureResource* m_pDepth = nullptr;
  TextureResource* m_pDepthCopy = nullptr;
  TextureResource* m_pNormalCopy = nullptr;
  uint32_t m_uRenders = 0;
  uint32_t m_uTargetBuilds = 0;
};
