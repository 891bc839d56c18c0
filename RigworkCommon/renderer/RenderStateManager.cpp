#include "renderer/RenderStateManager.h"

#include <cmath>

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/DecalManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/Frustum.h"
#include "renderer/Renderer.h"
#include "renderer/TerrainAssetInstanceBuffer.h"
#include "renderer/TerrainSurfaceRenderSystem.h"
#include "renderer/dx11/d3d11_device.h"

#include <algorithm>

RenderStateManager* g_rigworkRenderStateManager = nullptr;
RenderStateManager* RenderStateManager::s_pInstance = nullptr;

RenderStateManager::RenderStateManager() {
  RW_ASSERT(s_pInstance == nullptr);
  s_pInstance = this;
  g_rigworkRenderStateManager = this;
  m_pDecalManager = new DecalManager();
  m_pTerrainAssetInstances = std::make_unique<terrain::TerrainAssetInstanceBuffer>();
}

RenderStateManager::~RenderStateManager() {
  delete m_pTerrainSurfaceRenderSystem;
  delete m_pDecalManager;
  RW_ASSERT(s_pInstance == this);
  if (s_pInstance == this) s_pInstance = nullptr;
  if (g_rigworkRenderStateManager == this) g_rigworkRenderStateManager = nullptr;
}

bool RenderStateManager::buildProjection(Mat4& out, float fFovDegrees, float fFar) const {
  if (!(fFovDegrees > 0.0f && fFovDegrees < 180.0f) || !(fFar > kNearPlane) || std::isinf(fFar)) return false;
  const bool bEmpty = m_uWidth == 0 || m_uHeight == 0;
  const float fWidth = bEmpty ? 16.0f : float(m_uWidth), fHeight = bEmpty ? 9.0f : float(m_uHeight);
  constexpr float kWide = 16.0f / 9.0f;
  const float fAspect = fWidth / fHeight;
  float fFov = fFovDegrees;
  if (fAspect < kWide) {
    constexpr float kDegreesPerRadian = 57.29578f;
    const float fHalfTan = std::tan(fFovDegrees * 0.5f / kDegreesPerRadian) * (kWide / fAspect);
    fFov = 2.0f * std::atan(fHalfTan) * kDegreesPerRadian;
  }
  out = Mat4::perspectiveFov(fFov, fWidth, fHeight, kNearPlane, fFar);
  return true;
}

void RenderStateManager::setViewSize(uint32_t uWidth, uint32_t uHeight) {
  m_uWidth = uWidth;
  m_uHeight = uHeight;
}

int RenderStateManager::init() {
  if (m_pRenderer != nullptr && m_pRenderer->getDevice() != nullptr && g_rigworkResourceManager != nullptr) {
    m_pProjectionViewBuffer = g_rigworkResourceManager->createBuffer(
        nullptr, sizeof(rend::CameraConstants), 0, resource::BufferType_Constant, "Projection View Buffer",
        resource::BufferUsage_Dynamic);
    m_pRenderer->setProjectionViewBuffer(m_pProjectionViewBuffer);
    // The placeholders every FILE texture shows until it is loaded.
    g_rigworkResourceManager->loadDefaultTextures();
    // A start-up summary: tagged Render as well, so that the log file, whose mask leaves out the
    // per-resource lines, keeps it.
    RW_LOG_COLOUR(UTILS::LogColour::Done, UTILS::LogFlag::Resource | UTILS::LogFlag::Render,
                  "Default textures ready: ", g_rigworkResourceManager->getDefaultTextureMemory(), " bytes");
    // The sky and environment cube maps the lighting looks up by name.
    m_cubeMapLibrary.load("$SURVIVAL_DATA/Lighting/CubeMaps/cube_map_library.json");
    m_liquidTextures.load(*g_rigworkResourceManager);
    createVisualizationColors();
    // Every shader program and material is registered and compiled before the first frame; a
    // shader or material list error throws out of here and ends the start-up.
    if (MaterialManager* pMaterials = g_rigworkResourceManager->getMaterialManager()) {
      if (const int32_t iResult = pMaterials->registerShaders(m_uRegistrationMode); iResult != 0)
        return iResult;
    }
  }
  m_bInitialized = true;
  return 0;
}

namespace {

constexpr float b(float fByte) { return fByte / 255.0f; }

// Colour, then the eight parameters the visualisation shaders read; slots 7 and 8 are alike.
const std::array<std::array<float, 12>, RenderStateManager::kVisualizationColorCount>
    s_arrVisualizationColors = {{
        {b(36), b(112), b(165), 0.75f, 0.5f, 0.65f, 0.45f, -1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {1.0f, 0.3f, 0.15f, 0.45f, -0.5f, 0.5f, 0.45f, -1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {b(36), b(112), b(165), 0.75f, 0.5f, 0.65f, 0.45f, 1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {1.0f, 0.3f, 0.15f, 0.75f, -0.25f, 0.1f, 0.45f, 1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {b(184), b(199), b(207), 0.55f, 0.5f, 1.0f, 0.0f, 0.2f, 2.0f, 0.75f, 4.0f, 0.0f},
        {b(210), b(210), b(113), 0.75f, 0.1f, 0.3f, 0.0f, 0.2f, 2.0f, 0.75f, 4.0f, 0.0f},
        {1.0f, 0.3f, 0.15f, 0.75f, 0.5f, 0.1f, 0.2f, 0.2f, 2.0f, 0.75f, 4.0f, 0.0f},
        {0.3f, 0.76f, 0.13f, 1.0f, -0.5f, 0.65f, 0.5f, 1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {0.3f, 0.76f, 0.13f, 1.0f, -0.5f, 0.65f, 0.5f, 1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {b(114), b(187), b(254), 1.0f, -0.5f, 0.65f, 0.5f, 1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {b(36), b(112), b(165), 0.75f, 1.5f, 0.65f, 0.0f, 0.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {b(251), b(176), 0.0f, 0.65f, 0.5f, 0.65f, 0.5f, 1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
        {1.0f, 0.3f, 0.15f, 0.75f, -0.25f, 0.65f, 0.5f, 1.0f, 2.0f, 0.75f, 4.0f, 0.0f},
    }};

} // namespace

const std::array<std::array<float, 12>, RenderStateManager::kVisualizationColorCount>&
RenderStateManager::getVisualizationColorData() {
  return s_arrVisualizationColors;
}

BufferResource* RenderStateManager::getVisualizationColorBuffer(size_t uSlot) const {
  return uSlot < m_arrVisualizationColors.size() ? m_arrVisualizationColors[uSlot] : nullptr;
}

void RenderStateManager::setVisualizationColorBuffer(size_t uSlot, BufferResource* pBuffer) {
  if (uSlot < m_arrVisualizationColors.size()) m_arrVisualizationColors[uSlot] = pBuffer;
}

void RenderStateManager::createVisualizationColors() {
  for (size_t uSlot = 0; uSlot < s_arrVisualizationColors.size(); ++uSlot)
    m_arrVisualizationColors[uSlot] = g_rigworkResourceManager->createBuffer(
        s_arrVisualizationColors[uSlot].data(), sizeof(s_arrVisualizationColors[uSlot]), 0,
        resource::BufferType_Constant, "CB_VISUALIZATION_COLOR", resource::BufferUsage_Immutable);
  m_bOwnVisualizationColors = true;
}

void RenderStateManager::shutdown() {
  if (g_rigworkResourceManager != nullptr) {
    if (MaterialManager* pMaterials = g_rigworkResourceManager->getMaterialManager())
      pMaterials->clearMaterials();
    if (m_pProjectionViewBuffer != nullptr) g_rigworkResourceManager->destroyBuffer(m_pProjectionViewBuffer);
    m_liquidTextures.release(*g_rigworkResourceManager);
    if (m_bOwnVisualizationColors)
      for (BufferResource* pBuffer : m_arrVisualizationColors)
        if (pBuffer != nullptr) g_rigworkResourceManager->destroyBuffer(pBuffer);
  }
  if (m_bOwnVisualizationColors) m_arrVisualizationColors.fill(nullptr);
  m_bOwnVisualizationColors = false;
  m_pProjectionViewBuffer = nullptr;
  if (m_pRenderer != nullptr) m_pRenderer->setProjectionViewBuffer(nullptr);
  if (m_pRenderer != nullptr && m_pRenderer->getDevice() != nullptr)
    m_pRenderer->getDevice()->releaseStates();
  m_bInitialized = false;
}

void RenderStateManager::registerShapeRenderSystem(rend::ShapeRenderSystem* pSystem) {
  if (!pSystem) return;
  if (std::find(m_vecShapeRenderSystems.begin(), m_vecShapeRenderSystems.end(), pSystem) !=
      m_vecShapeRenderSystems.end())
    RW_ASSERT_TEXT("shape render system registered twice");
  else
    m_vecShapeRenderSystems.push_back(pSystem);
}

void RenderStateManager::unregisterShapeRenderSystem(rend::ShapeRenderSystem* pSystem) {
  m_vecShapeRenderSystems.erase(
      std::remove(m_vecShapeRenderSystems.begin(), m_vecShapeRenderSystems.end(), pSystem),
      m_vecShapeRenderSystems.end());
  // The last results may point into the system's group.
  m_vecViewResults.clear();
}

bool RenderStateManager::addLine(const Vec3& from, const Vec3& to, uint32_t uColour) {
  if (m_vecFrameLines.size() >= kFrameLineCapacity) return false;
  m_vecFrameLines.push_back(LineBatch::Line{{from.x, from.y, from.z}, {to.x, to.y, to.z}, uColour});
  return true;
}

bool RenderStateManager::addFrameItem(const FrameItem& item) {
  if (m_vecFrameItems.size() >= kFrameItemCapacity) return false;
  m_vecFrameItems.push_back(item);
  return true;
}

void RenderStateManager::takeFrameLists() {
  m_vecDrawnLines.swap(m_vecFrameLines);
  m_vecFrameLines.clear();
  m_vecDrawnItems.swap(m_vecFrameItems);
  m_vecFrameItems.clear();
}

void RenderStateManager::render(float /*fDt*/, const Mat4& view, const Mat4& projection,
                                const FrameSettings& frameSettings) {
  ++m_uRenderedFrames;
  takeFrameLists();
  m_frameContext.reset();
  // The main view takes every render queue; its pass flags are the colour pass's (none).
  Frustum frustum;
  Frustum::build(frustum, view, projection, frameSettings.m_fFarPlane, frameSettings.m_fNearPlane,
                 float(m_uHeight));
  m_staticGroupCulling.update(m_staticCullingGroups);
  m_staticGroupCulling.cull(m_staticCullingGroups, frustum, ~0ull, m_staticGroupResult);
  // The results are kept from frame to frame so that their lists keep their storage.
  m_vecViewResults.resize(m_vecShapeRenderSystems.size());
  for (rend::ViewResult& result : m_vecViewResults)
    result.reset();
  if (m_vecShapeRenderSystems.empty()) return;
  // Every system prepares and ends its frame, shown or not, so that a hidden world's pending
  // work does not pile up for the frame that shows it; only the enabled ones are collected.
  for (rend::ShapeRenderSystem* pSystem : m_vecShapeRenderSystems)
    pSystem->prepareFrame(m_frameContext);
  // The block meshes the preparation asked for are built before any view reads them.
  if (!m_frameContext.vecBlockJobs.empty())
    if (rend::BlockBuildJobRunner runner = rend::getBlockBuildJobRunner())
      runner(m_frameContext.vecBlockJobs);
  for (size_t i = 0; i < m_vecShapeRenderSystems.size(); ++i)
    if (m_vecShapeRenderSystems[i]->isEnabled())
      m_vecShapeRenderSystems[i]->collect(frustum, ~0ull, m_vecViewResults[i], 0);
  for (rend::ShapeRenderSystem* pSystem : m_vecShapeRenderSystems)
    pSystem->endFrame();
}

void RenderStateManager::renderGuiScene(float /*fScale*/) {}

RenderableList* RenderStateManager::getRenderableList(uint32_t eScene) {
  if (eScene >= Scene_COUNT) {
    RW_ASSERT_TEXT("eScene < Scene_COUNT");
    return nullptr;
  }
  return &m_arrRenderableLists[eScene];
}

void RenderStateManager::setRenderer(rend::Renderer* pRenderer) {
  m_pRenderer = pRenderer;
  if (pRenderer) pRenderer->setImpostorManager(&m_impostorManager);
}
