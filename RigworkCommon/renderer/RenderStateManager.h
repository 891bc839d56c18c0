#pragma once
// The render state manager: everything the frame needs that lives longer than one frame. It keeps
// the renderer front, the four render scenes (0 the world, 1 the first-person view, 2 previews,
// 3 the GUI), the render queue sets and culling jobs of the frame, the frame's render targets and
// constant buffers, the full-screen pass programs, the colour maps of the lighting and a copy of
// the user's graphics settings; it owns the reflection, water, impostor and decal managers (and
// the render systems' light manager, shadow cascades, debug drawer and sky once they exist).
// The frame itself is `render` (RenderFrame.cpp: the deferred pipeline from the culling to the
// back buffer) and `renderGuiScene` / `renderPreview` (RenderGuiScene.cpp). One instance
// (s_pInstance, also g_rigworkRenderStateManager). Main thread; the culling fans out to workers.
#include "Resources/CubeMapLibrary.h"
#include "Resources/RenderTargetResource.h"
#include "core/math/MathTypes.h"
#include "renderer/CullingJob.h"
#include "renderer/ImpostorManager.h"
#include "renderer/LineBatch.h"
#include "renderer/LiquidTextures.h"
#include "renderer/PartRendering.h"
#include "renderer/RenderQualitySettings.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderScene.h"
#include "renderer/RenderableList.h"
#include "renderer/ShapeRenderSystem.h"
#include "renderer/StaticCullingGroup.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_buffer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BufferResource;
class DecalManager;
class Image1D;
class ReflectionManager;
class RenderWaterManager;
class TextRenderableManager;
class TextureResource;
struct FrameSettings;
class TerrainSurfaceRenderSystem;
namespace terrain {
class TerrainAssetInstanceBuffer;
}

namespace rend {
class DebugDrawer;
class LightManager;
class Renderer;
class ShadowCascades;
class SkyResources;
} // namespace rend

// The user's graphics settings as the frame reads them.
using GraphicsSettings = RenderQualitySettings;

// What a preview canvas asks to be drawn into the target it has bound.
struct PreviewRequest {
  Mat4 view = Mat4::identity;
  Mat4 projection = Mat4::identity;
  float fTargetHeight = 0.0f;
  float fNearPlane = 0.1f;
  float fFarPlane = 100.0f;
  uint32_t uWidth = 0;
  uint32_t uHeight = 0;
  TextureResource* pBackground = nullptr;
  uint32_t uPass = 4;
  std::string sCubeMap = "preview";
  // The direction the preview's own light travels, in the preview's frame (its up is y, the viewer
  // on +z): from above and the viewer's side.
  Vec3 lightDirection{0.35f, -0.8f, -0.5f};
};

// A view an editor camera window draws at the end of the frame (while it is enabled).
class SecondaryView {
public:
  virtual ~SecondaryView() = default;
  struct Context {
    float fFrameTime = 0.0f;
    std::array<float, 4> arrClearColour{};
    float fCameraLightIntensity = 0.0f;
    int32_t iSceneMode = 0;
    const GraphicsSettings* pSettings = nullptr;
    const FrameSettings* pFrameSettings = nullptr;
  };
  virtual void render(const Context& context) = 0;
  bool m_bEnabled = true;
};

class RenderStateManager {
public:
  static RenderStateManager* s_pInstance;

  RenderStateManager();
  ~RenderStateManager();
  RenderStateManager(const RenderStateManager&) = delete;
  RenderStateManager& operator=(const RenderStateManager&) = delete;

  // The renderer the frame draws through; the program entry that created it keeps it alive until
  // after this manager's shutdown.
  void setRenderer(rend::Renderer* pRenderer);
  rend::Renderer* getRenderer() const { return m_pRenderer; }
  void setViewSize(uint32_t uWidth, uint32_t uHeight);
  uint32_t getViewWidth() const { return m_uWidth; }
  uint32_t getViewHeight() const { return m_uHeight; }
  // The camera projection of the view size: near plane 0.1 at depth 1, the far plane at depth 0. A
  // field of view of 0 or less (or not a number) takes the setting's (45 + 5 x step, 45 to 90);
  // a view narrower than 16:9 gets a taller vertical angle so that it sees as far to the sides as a
  // 16:9 view. False, with out untouched, for a far plane not beyond the near one.
  bool buildProjection(Mat4& out, float fFovDegrees, float fFar) const;
  static constexpr float kNearPlane = 0.1f;

  // 0 on success, else the shader registry's start-up code (nothing else is made then); a shader
  // or material error throws out of the registry.
  int init();
  // Destroys what init made and the device's states.
  void shutdown();

  void setQualitySettings(const GraphicsSettings& settings) { m_settings = settings; }
  const GraphicsSettings& getQualitySettings() const { return m_settings; }
  // The lighting set-up: 0 outdoor, 1..3 the indoor set-ups. A change restarts every probe.
  void setSceneMode(int32_t iMode);
  int32_t getSceneMode() const { return m_eSceneMode; }
  // (0.22942, 0.68825, -0.68825), or in scene mode 1 (-0.30151, 0.30151, -0.90453).
  Vec3 getSunDirection() const;
  // The loading-screen flag of the play state.
  void setLoadingScreenFlag(bool bSet) { m_bLoadingScreenFlag = bSet; }
  bool getLoadingScreenFlag() const { return m_bLoadingScreenFlag; }

  // One frame of the world into the frame settings' target (or the frame target, copied to the
  // back buffer). A frame size other than the view's rebuilds the targets for it and back.
  void render(float fDt, const Mat4& view, const Mat4& projection, const FrameSettings& frameSettings);
  // A frame that is not drawn: its lines and items are dropped as a drawn frame would take them,
  // so the next drawn frame shows its own frame's alone.
  void skipFrame() { takeFrameLists(); }
  // The GPU time of the latest render the device measured (milliseconds; 0 without a device or
  // before a measure came back). Frames behind the newest render, never waited for.
  float getGpuFrameMs() const;
  // The GUI-space scene over the back buffer; h is the height of GUI space in GUI units.
  void renderGuiScene(float fHeight);
  // A preview into the target the caller has bound.
  void renderPreview(const PreviewRequest& request);
  // Once a frame after the game state's update: the debug lines drawn during it go to the render
  // side, drawn by the next frame.
  void swapDebugDrawLists();
  uint64_t getRenderedFrames() const { return m_uRenderedFrames; }
  uint32_t getFrameIndex() const { return m_uFrameIndex; }

  // The blurred quarter-size copy of the last frame drawn to the back buffer, which panels of the
  // GUI show behind them; null before the first such frame. Frames drawn into other targets
  // (pictures, icons) leave it as it was. Only a panel reads it, so the copy is made at the first
  // ask after such a frame, from its final image, with the caller's targets and viewport put
  // back; a frame that no panel asks about spends nothing on it. Asked after another frame was
  // drawn (a picture), the image is gone and the copy stays as it was.
  TextureResource* getGuiBlurTexture();
  // How many blurred copies were made, for tests and benchmarks.
  uint64_t getGuiBlurCopyCount() const { return m_uGuiBlurCopies; }

  // Render targets of the frame size (16.102), remade by resizes.
  void createRenderTargets(uint32_t uWidth, uint32_t uHeight);
  void destroyRenderTargets();
  // Writes the target's size into "RenderTarget info" when it differs from the last written.
  void updateRenderTargetConstants(const RenderTargetResource& target);
  void updateRenderTargetConstants(uint32_t uWidth, uint32_t uHeight) {
    // Here, so that the frame's many calls with the size already written cost a compare.
    if (m_lastRenderTargetSize[0] == uHeight && m_lastRenderTargetSize[1] == uWidth) return;
    writeRenderTargetConstants(uWidth, uHeight);
  }
  uint32_t getRenderTargetUploads() const { return m_uRenderTargetUploads; }
  BufferResource* getRenderTargetBuffer() const { return m_pRenderTargetBuffer; } // for tests

  // The per-frame lighting constants (784 bytes at slot 12) for the view and reflection level.
  void updatePerframeRenderingConstants(float fFrameTime, const Mat4& view, const FrameSettings& settings,
                                        uint8_t uReflectionKind, bool bHighReflection);
  // The bytes last written (for tests).
  const std::array<uint8_t, 784>& getPerframeConstants() const { return m_arrPerframe; }
  float getCameraLightIntensity() const { return m_fCameraLightIntensity; }
  const std::array<float, 4>& getClearColor() const { return m_clearColor; }

  // Shadow map sizes of the shadow resolution (0 switches shadows off).
  void setShadowMapSize(uint32_t uCascadeSize, float fSpotSize);
  void setShadowResources(uint32_t uCascadeSize, float fSpotSize);
  // A view the main scene is culled from in place of the camera's (an editor's check of what
  // another camera sees); the camera still draws.
  struct CullingView {
    Mat4 view;
    Mat4 projection;
    float fNearPlane = 0.1f;
    float fFarPlane = 2000.0f;
  };
  void setCullingOverride(std::optional<CullingView> override) { m_cullingOverride = std::move(override); }
  const std::optional<CullingView>& getCullingOverride() const { return m_cullingOverride; }
  // The frame's culling jobs: at most 31; job i fills queue set i.
  bool pushCullingJob(const Frustum& cull, const Frustum& lod, uint64_t uMask, uint32_t uFlags,
                      float fLodScale, uint32_t& uJobIndex);
  uint32_t getCullingJobCount() const { return m_uCullingJobCount; }
  const rend::CullingJob& getCullingJob(uint32_t i) const { return m_cullingJobs[i]; }
  const rend::RenderQueueSet& getQueueSet(uint32_t i) const { return m_queueSets[i]; }
  // The main view's queue set of the last frame.
  const rend::RenderQueueSet& getMainQueueSet() const { return m_queueSets[0]; }

  // The cube map of the scene mode ("challenge_indoor" in modes 1..3, else "legacy_flat") and the
  // light colour map of the scene mode.
  TextureResource* getSceneCubeMap() const;
  TextureResource* getLightColorMap() const;

  DecalManager* getDecalManager() const { return m_pDecalManager; }
  // Null before init and after shutdown.
  rend::DebugDrawer* getDebugDrawer() const { return m_pDebugDrawer.get(); }
  TextRenderableManager* getTextRenderableManager() const { return m_pTextRenderableManager.get(); }
  ReflectionManager* getReflectionManager() const { return m_pReflectionManager; }
  RenderWaterManager* getWaterManager() const { return m_pWaterManager; }
  const CubeMapLibrary& getCubeMapLibrary() const { return m_cubeMapLibrary; }
  ImpostorManager& getImpostorManager() { return m_impostorManager; }
  const LiquidTextures& getLiquidTextures() const { return m_liquidTextures; }

  enum Scene : uint32_t { Scene_COUNT = 4 };
  rend::RenderScene& getScene(uint32_t eScene) { return m_scenes[eScene < Scene_COUNT ? eScene : 0]; }
  // The scene's renderables; null (after the assertion "eScene < Scene_COUNT") past the last.
  RenderableList* getRenderableList(uint32_t eScene);
  // The world scene's static culling groups.
  StaticCullingGroupMap& getStaticCullingGroups() { return m_scenes[0].getStaticCullingGroups(); }
  // A sphere of the world scene that changed this frame (centre x, y, z and the radius negated):
  // the cached spot shadows whose cone it meets are drawn again. The frame empties the list.
  void addChangedRegion(const Vec4& sphere) { m_scenes[0].getChangedRegions().push_back(sphere); }
  const std::vector<Vec4>& getChangedRegions() { return m_scenes[0].getChangedRegions(); }
  // The world scene's shape render systems. Not owned; a system is unregistered before it goes.
  void registerShapeRenderSystem(rend::ShapeRenderSystem* pSystem);
  void unregisterShapeRenderSystem(rend::ShapeRenderSystem* pSystem);
  const std::vector<rend::ShapeRenderSystem*>& getShapeRenderSystems() const {
    return m_scenes[0].getRenderSystems();
  }
  const StaticGroupCulling::Result& getStaticGroupResult() { return m_scenes[0].getStaticGroupResult(); }
  // The frame's bone matrices of the world scene's animated parts.
  const rend::BoneBuffer& getBoneBuffer() const { return m_scenes[0].getBoneBuffer(); }
  // How many block cells the world scene's systems listed for meshing in the last frame.
  size_t getLastCellRebuildCount() const { return m_scenes[0].getLastCellRebuildCount(); }
  // The scene the GUI's previews are drawn from.
  rend::RenderScene& getPreviewScene() { return m_scenes[2]; }

  terrain::TerrainAssetInstanceBuffer* getTerrainAssetInstanceBuffer() const {
    return m_pTerrainAssetInstances.get();
  }
  // The ground surface's render system once made; owned.
  TerrainSurfaceRenderSystem* m_pTerrainSurfaceRenderSystem = nullptr;

  // The shader set level init hands to the material manager (3 for bit 2, 2 for bit 1, else bit 0).
  void setRegistrationMode(uint32_t uMode) { m_uShaderFlags = uMode; }
  BufferResource* getProjectionViewBuffer() const { return m_pProjectionViewBuffer; }

  // The visualisation shaders' colours (13 immutable "CB_VISUALIZATION_COLOR" buffers).
  static constexpr size_t kVisualizationColorCount = 13;
  static const std::array<std::array<float, 12>, kVisualizationColorCount>& getVisualizationColorData();
  BufferResource* getVisualizationColorBuffer(size_t uSlot) const;
  void setVisualizationColorBuffer(size_t uSlot, BufferResource* pBuffer);

  // The frame's lines and items (at most 4096 each, further ones dropped); render takes them as
  // the drawn frame's. The lines are drawn by the frame's own line batch in the forward-first
  // queue; the items are the cells' liquid volumes (kinds 0 water, 1 chemicals, 2 oil), handed to
  // the water manager as the frame's water volumes, so that a camera inside one sees its fog, and
  // their top faces as its water surfaces, drawn in the water queues. An item of another kind, or
  // whose box is not finite or has a minimum above its maximum, is logged and refused.
  static constexpr size_t kFrameLineCapacity = 4096;
  static constexpr uint64_t kFrameLineQueues = 0x10;
  static constexpr float kFrameLineWidth = 0.1f;
  bool addLine(const Vec3& from, const Vec3& to, uint32_t uColour);
  const std::vector<LineBatch::Line>& getFrameLines() const { return m_vecFrameLines; }
  const std::vector<LineBatch::Line>& getDrawnLines() const { return m_vecDrawnLines; }
  static constexpr size_t kFrameItemCapacity = 4096;
  struct FrameItem {
    uint32_t uKind = 0;
    Vec3 min{0.0f};
    Vec3 max{0.0f};
  };
  bool addFrameItem(const FrameItem& item);
  const std::vector<FrameItem>& getFrameItems() const { return m_vecFrameItems; }
  const std::vector<FrameItem>& getDrawnItems() const { return m_vecDrawnItems; }
  // Null before init and without a material manager.
  const LineBatch* getFrameLineBatch() const { return m_pFrameLineBatch.get(); }

  // The editors' camera views, drawn at the end of the frame while enabled.
  std::vector<SecondaryView*> m_secondaryViews;
  // Listed once: a view already there is not added again. Removing one not listed changes nothing.
  void addSecondaryView(SecondaryView* pView);
  void removeSecondaryView(SecondaryView* pView);
  bool hasSecondaryView(const SecondaryView* pView) const;
  // The character colour palette the per-frame constants carry.
  std::array<std::array<float, 4>, 32> m_characterPalette{};

  // Render targets and textures by their member names (16.102), for the frame and its tests.
  RenderTargetResource m_gBufferDiffuseGlow, m_gBufferNormals, m_gBufferReflectGlossMaterial,
      m_lightAccumulation, m_shadowAccumulation, m_ssao, m_fullscreenSsao, m_frame, m_temp, m_bloom,
      m_fullScreenR8Temp, m_bloomTemp;
  // Of the view's quarter size, kept over the frame-size rebuilds of pictures and icons.
  RenderTargetResource m_guiBlur;
  TextureResource* m_pDepthStencil = nullptr;
  TextureResource* m_pDepthStencilCopy = nullptr;
  TextureResource* m_pDepthStencilBaseCopy = nullptr;
  TextureResource* m_pNormalTextureCopy = nullptr;
  TextureResource* m_pCascadeShadowTexture = nullptr;
  TextureResource* m_pSpotLightShadowTexture = nullptr;
  TextureResource* m_pPreviewDepth = nullptr;
  TextureResource* m_pPreviewDepthCopy = nullptr;
  CubeMapRenderTargetResource m_fakeCubeMap, m_reflectionCubeMaps;
  RenderTargetResource m_reflectionDiffuseGlow, m_reflectionNormals, m_reflectionReflectGlossMaterial,
      m_reflectionLightAccumulation;
  TextureResource* m_pReflectionDepth = nullptr;
  TextureResource* m_pReflectionDepthCopy = nullptr;
  BufferResource* m_pPerframeRenderingBuffer = nullptr;
  BufferResource* m_pRenderTargetBuffer = nullptr;
  BufferResource* m_pShadowCascadeBuffer = nullptr;
  // The full-screen passes (16.103).
  ShaderDesc m_ssaoShader, m_compositionShader, m_cubeMapFaceCompositionShader, m_lightShader, m_bloomShader,
      m_godraysShader, m_addBloomShader, m_addBloomNoiseShader, m_fxaaShader, m_dofHorizontalShader,
      m_dofVerticalShader, m_blurHorizontalShader, m_blurVerticalShader, m_smartBlurHorizontalShader,
      m_smartBlurVerticalShader, m_copyShader, m_copyBrightnessShader, m_downsampleShader,
      m_downsampleHorizontalShader, m_downsampleVerticalShader, m_copyDepthShader;
  // The probe-face composition once per set of its optional lights (bit 0 local, 1 directional, 2
  // ambient), each define list written once, so that faces seeing different lights allocate nothing.
  std::array<ShaderDesc, 8> m_arrProbeFaceCompositionShaders;
  // Colour maps and noise of the lighting.
  TextureResource* m_pUpscaleNoise = nullptr;
  TextureResource* m_pDitherNoise = nullptr;
  TextureResource* m_pIndoorLightColorMap = nullptr;
  TextureResource* m_pDirectionalLightColorMap = nullptr;
  TextureResource* m_pPreviewLightColorMap = nullptr;
  TextureResource* m_pFogColorMap = nullptr;
  TextureResource* m_pReflectionColorMap = nullptr;
  std::unique_ptr<Image1D> m_pGodraysColors, m_pDirectionalLightColors, m_pSkyboxColors;
  // The sky dome drawn where no geometry is, and the sun's shadow cascades (both with a device).
  std::unique_ptr<rend::SkyResources> m_pSky;
  std::unique_ptr<TextRenderableManager> m_pTextRenderableManager;
  std::unique_ptr<rend::ShadowCascades> m_pShadowCascades;
  // The culling frustums of the main view, the sun's cascades and the first-person view, kept from
  // frame to frame while their matrices and distances stay the same.
  KeptFrustum m_mainFrustum;
  std::array<KeptFrustum, 4> m_arrCascadeFrustums;
  KeptFrustum m_firstPersonFrustum;
  // The point, spot and ambient lights of the world, and the debug lines (both with a device).
  std::unique_ptr<rend::LightManager> m_pLightManager;
  std::unique_ptr<rend::DebugDrawer> m_pDebugDrawer;
  std::array<float, 4> m_indoorLightColor{};
  std::array<float, 4> m_previewLightColor{};
  Vec3 m_skyColor{0.0f};
  float m_fDaylightFactor = 0.0f;
  bool m_bNoDedicatedVideoMemory = false;
  bool m_bFullScreenSsao = false;
  bool m_bSkipBloomBlur = false;

private:
  friend class RenderFrame;
  void makeGuiBlur(RenderTargetResource& source);
  friend class CutscenePreviewRenderer;
  void createVisualizationColors();
  void loadLightColors();
  void initPostShaders();
  void takeFrameLists();
  void submitFrameLists();
  void renderFrame(float fFrameTime, const Mat4& view, const Mat4& projection, const FrameSettings& settings);

  rend::Renderer* m_pRenderer = nullptr;
  DecalManager* m_pDecalManager = nullptr;           // owned
  ReflectionManager* m_pReflectionManager = nullptr; // owned
  RenderWaterManager* m_pWaterManager = nullptr;     // owned
  std::unique_ptr<terrain::TerrainAssetInstanceBuffer> m_pTerrainAssetInstances;
  BufferResource* m_pProjectionViewBuffer = nullptr;
  std::array<BufferResource*, kVisualizationColorCount> m_arrVisualizationColors{};
  bool m_bOwnVisualizationColors = false;
  bool m_bLoadingScreenFlag = false;
  bool m_bInitialized = false;
  uint32_t m_uShaderFlags = 0;
  ImpostorManager m_impostorManager;
  CubeMapLibrary m_cubeMapLibrary;
  LiquidTextures m_liquidTextures;
  std::array<rend::RenderScene, Scene_COUNT> m_scenes;
  std::array<rend::RenderQueueSet, 33> m_queueSets;
  std::array<rend::CullingJob, 32> m_cullingJobs;
  uint32_t m_uCullingJobCount = 0;
  std::optional<CullingView> m_cullingOverride;
  GraphicsSettings m_settings;
  uint32_t m_uWidth = 0;
  uint32_t m_uHeight = 0;
  int32_t m_eSceneMode = 0;
  uint64_t m_uRenderedFrames = 0;
  float m_fTime = 0.0f;
  float m_fTimeOfDay = 0.5f;
  uint32_t m_uFrameIndex = 0;
  uint32_t m_uFramesSinceProbeFace = 0;
  float m_fLastProbeTime = -1.0f;
  bool m_bAppliedVerticalSync = false;
  uint32_t m_uCascadeSize = 0;
  float m_fSpotSize = 0.0f;
  std::array<float, 4> m_clearColor{0.0f, 0.0f, 0.0f, 1.0f};
  float m_fCameraLightIntensity = 0.0f;
  void writeRenderTargetConstants(uint32_t uWidth, uint32_t uHeight);
  std::array<uint32_t, 2> m_lastRenderTargetSize{0, 0};
  uint32_t m_uRenderTargetUploads = 0;
  // The sizes last written into "RenderTarget info", each with the mark of its block.
  struct RenderTargetMark {
    uint32_t uWidth = 0, uHeight = 0;
    rend::D3D11Buffer::WrittenMark mark;
  };
  static constexpr uint32_t kRenderTargetMarks = 6;
  std::array<RenderTargetMark, kRenderTargetMarks> m_arrRenderTargetMarks{};
  uint32_t m_uNextRenderTargetMark = 0;
  // The final image of the last frame drawn to the back buffer while no blurred copy of it is
  // made yet, and that frame's index.
  RenderTargetResource* m_pGuiBlurSource = nullptr;
  uint32_t m_uGuiBlurSourceFrame = 0;
  uint64_t m_uGuiBlurCopies = 0;
  std::array<uint8_t, 784> m_arrPerframe{};
  std::vector<LineBatch::Line> m_vecFrameLines, m_vecDrawnLines;
  std::vector<FrameItem> m_vecFrameItems, m_vecDrawnItems;
  std::unique_ptr<LineBatch> m_pFrameLineBatch;
};

extern RenderStateManager* g_rigworkRenderStateManager;
