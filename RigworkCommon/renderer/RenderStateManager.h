#pragma once
// The render state manager: the frame's render settings, the scene passes and the GUI-space scene.
// So far it keeps what the main loop hands it each frame; the scene passes come with the render
// scene. Main thread.
#include "Resources/CubeMapLibrary.h"
#include "core/math/MathTypes.h"
#include "renderer/ImpostorManager.h"
#include "renderer/LineBatch.h"
#include "renderer/LiquidTextures.h"
#include "renderer/RenderQualitySettings.h"
#include "renderer/RenderScene.h"
#include "renderer/RenderableList.h"
#include "renderer/ShapeRenderSystem.h"
#include "renderer/StaticCullingGroup.h"
#include "renderer/StaticGroupCulling.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class BufferResource;
class DecalManager;
struct FrameSettings;
class TerrainSurfaceRenderSystem;
namespace terrain {
class TerrainAssetInstanceBuffer;
}

namespace rend {
class Renderer;
}

class RenderStateManager {
public:
  // The one instance (also g_rigworkRenderStateManager), null outside its life.
  static RenderStateManager* s_pInstance;

  RenderStateManager();
  ~RenderStateManager();
  RenderStateManager(const RenderStateManager&) = delete;
  RenderStateManager& operator=(const RenderStateManager&) = delete;

  // The renderer the scene passes draw through; the program entry that created it keeps it alive
  // until after this manager's shutdown.
  void setRenderer(rend::Renderer* pRenderer);
  rend::Renderer* getRenderer() const { return m_pRenderer; }
  void setViewSize(uint32_t uWidth, uint32_t uHeight);
  uint32_t getViewWidth() const { return m_uWidth; }
  uint32_t getViewHeight() const { return m_uHeight; }
  // The perspective of the view size (near plane 0.1, depth 0 at the near and 1 at the far plane,
  // as the frustum reads it). A view narrower than 16:9 gets a taller vertical angle, so that it
  // sees as far to the sides as a 16:9 view of that angle; an empty view counts as 16:9. False,
  // with `out` untouched, for a field of view outside (0, 180) degrees or a far plane not beyond
  // the near one.
  bool buildProjection(Mat4& out, float fFovDegrees, float fFar) const;
  static constexpr float kNearPlane = 0.1f;
  // 0 on success, else a start-up error code.
  int init();
  // Leaves full screen and drops the device's bound states and back-buffer view.
  void shutdown();

  void setQualitySettings(const RenderQualitySettings& settings) { m_qualitySettings = settings; }
  const RenderQualitySettings& getQualitySettings() const { return m_qualitySettings; }
  void setSceneMode(int32_t iMode) { m_iSceneMode = iMode; }
  int32_t getSceneMode() const { return m_iSceneMode; }
  // The play state's loading-screen flag: cleared as its load begins, raised once the world's
  // resources have gone idle behind the loading screen and when the screen is gone.
  void setLoadingScreenFlag(bool bSet) { m_bLoadingScreenFlag = bSet; }
  bool getLoadingScreenFlag() const { return m_bLoadingScreenFlag; }

  // The world of the current state; counts the frames it was asked to draw.
  void render(float fDt, const Mat4& view, const Mat4& projection, const FrameSettings& frameSettings);
  void renderGuiScene(float fScale);
  // The debug drawer's draw lists are swapped once a frame (none exists yet).
  void swapDebugDrawLists() {}
  uint64_t getRenderedFrames() const { return m_uRenderedFrames; }

  DecalManager* getDecalManager() const { return m_pDecalManager; }
  // The named cube maps of the lighting, loaded by init.
  const CubeMapLibrary& getCubeMapLibrary() const { return m_cubeMapLibrary; }
  ImpostorManager& getImpostorManager() { return m_impostorManager; }
  // The liquids' fog maps and caustics, loaded by init.
  const LiquidTextures& getLiquidTextures() const { return m_liquidTextures; }

  // The render scene keeps its renderables in four lists, one per scene.
  enum Scene : uint32_t { Scene_COUNT = 4 };
  // The renderable list of a scene; null (after the assertion) for a scene past the last.
  RenderableList* getRenderableList(uint32_t eScene);
  // The static culling groups of the terrain cells in view, handed out by id.
  StaticCullingGroupMap& getStaticCullingGroups() { return m_staticCullingGroups; }
  // What render culled of the groups for the main view: per render queue the runs of draw records
  // that share a sub-mesh.
  const StaticGroupCulling::Result& getStaticGroupResult() const { return m_staticGroupResult; }

  // The shape groups' render systems: each is prepared once per frame and collects once per view
  // of render. Not owned; a system is unregistered before it goes.
  void registerShapeRenderSystem(rend::ShapeRenderSystem* pSystem);
  void unregisterShapeRenderSystem(rend::ShapeRenderSystem* pSystem);
  const std::vector<rend::ShapeRenderSystem*>& getShapeRenderSystems() const {
    return m_vecShapeRenderSystems;
  }
  // The last rendered frame's preparation and, per registered system in order, its view's result.
  const rend::FrameContext& getFrameContext() const { return m_frameContext; }
  const std::vector<rend::ViewResult>& getViewResults() const { return m_vecViewResults; }

  // The terrain asset instances of the current view (at most 1024), which the drawn terrains fill
  // during the view's collection.
  terrain::TerrainAssetInstanceBuffer* getTerrainAssetInstanceBuffer() const {
    return m_pTerrainAssetInstances.get();
  }

  // The ground surface's render system once made; owned.
  TerrainSurfaceRenderSystem* m_pTerrainSurfaceRenderSystem = nullptr;

  // The shader registration mode (0..3) init hands to the material manager.
  void setRegistrationMode(uint32_t uMode) { m_uRegistrationMode = uMode; }
  BufferResource* getProjectionViewBuffer() const { return m_pProjectionViewBuffer; }

  // The visualisation shaders' colours: per slot an immutable 48-byte "CB_VISUALIZATION_COLOR"
  // buffer of a colour (r, g, b, a) and eight parameters, made by init and destroyed by shutdown.
  // Slots 0 and 1 tell valid from refused: they are what the two visualisation variants of effect
  // part renderables draw with. Null outside init and shutdown, and for a slot past the last.
  static constexpr size_t kVisualizationColorCount = 13;
  static const std::array<std::array<float, 12>, kVisualizationColorCount>& getVisualizationColorData();
  BufferResource* getVisualizationColorBuffer(size_t uSlot) const;
  // For a program without a device: buffers of its own in place of init's (not owned).
  void setVisualizationColorBuffer(size_t uSlot, BufferResource* pBuffer);

  // The scene the GUI's previews are drawn from (its render systems, listed once each).
  rend::RenderScene& getPreviewScene() { return m_previewScene; }

  // The frame's lines (from, to and an RGBA colour, red in the low byte): at most
  // kFrameLineCapacity a frame, further ones dropped (false). render takes them as the drawn
  // frame's, and the next frame starts empty.
  static constexpr size_t kFrameLineCapacity = 4096;
  bool addLine(const Vec3& from, const Vec3& to, uint32_t uColour);
  const std::vector<LineBatch::Line>& getFrameLines() const { return m_vecFrameLines; }
  const std::vector<LineBatch::Line>& getDrawnLines() const { return m_vecDrawnLines; }
  // The frame's items of the shown world's cells, each with its kind (its list in the cell) and
  // box; taken by render like the lines, and as many at most (a frame that is never rendered
  // does not grow them without end).
  static constexpr size_t kFrameItemCapacity = 4096;
  struct FrameItem {
    uint32_t uKind = 0;
    Vec3 min{0.0f};
    Vec3 max{0.0f};
  };
  bool addFrameItem(const FrameItem& item);
  const std::vector<FrameItem>& getFrameItems() const { return m_vecFrameItems; }
  const std::vector<FrameItem>& getDrawnItems() const { return m_vecDrawnItems; }

private:
  void createVisualizationColors();
  // The frame's lines and items become the drawn frame's.
  void takeFrameLists();

  DecalManager* m_pDecalManager = nullptr; // owned
  std::unique_ptr<terrain::TerrainAssetInstanceBuffer> m_pTerrainAssetInstances;
  BufferResource* m_pProjectionViewBuffer = nullptr;
  std::array<BufferResource*, kVisualizationColorCount> m_arrVisualizationColors{};
  bool m_bOwnVisualizationColors = false;
  bool m_bLoadingScreenFlag = false;
  uint32_t m_uRegistrationMode = 0;
  ImpostorManager m_impostorManager;
  CubeMapLibrary m_cubeMapLibrary;
  LiquidTextures m_liquidTextures;
  std::vector<rend::ShapeRenderSystem*> m_vecShapeRenderSystems;
  rend::FrameContext m_frameContext;
  std::vector<rend::ViewResult> m_vecViewResults;
  std::array<RenderableList, Scene_COUNT> m_arrRenderableLists;
  StaticCullingGroupMap m_staticCullingGroups;
  StaticGroupCulling m_staticGroupCulling;
  StaticGroupCulling::Result m_staticGroupResult;
  rend::Renderer* m_pRenderer = nullptr;
  RenderQualitySettings m_qualitySettings;
  uint32_t m_uWidth = 0;
  uint32_t m_uHeight = 0;
  int32_t m_iSceneMode = 0;
  uint64_t m_uRenderedFrames = 0;
  bool m_bInitialized = false;
  std::vector<LineBatch::Line> m_vecFrameLines, m_vecDrawnLines;
  std::vector<FrameItem> m_vecFrameItems, m_vecDrawnItems;
  rend::RenderScene m_previewScene;
};

extern RenderStateManager* g_rigworkRenderStateManager;
