/*
 * Holds what a frame is drawn with (render targets, shadow maps, lighting textures, constant
 * buffers, post shader descriptions, the scenes) and runs a frame up to `renderFrame`. The
 * constructor publishes the single instance; `setRenderer` and `setViewSize` come before `init`,
 * which makes the device resources, and `shutdown` frees them while the resource manager still
 * exists. Callers add lines and liquid boxes to pending lists, which `render` swaps out and hands
 * to the line batch and the water manager. A frame that asks for another size gets its targets
 * remade for that frame. Without a device, `render` still collects and culls the first scene.
 */
#include "renderer/RenderStateManager.h"
#include "renderer/SharedRenderPrimitives.h"
#include "renderer/Terrain3ClutterManager.h"

#include "Resources/BufferResource.h"
#include "Resources/Image1D.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/DebugDrawer.h"
#include "renderer/DecalManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/Frustum.h"
#include "renderer/LightManager.h"
#include "renderer/ReflectionManager.h"
#include "renderer/RenderWaterManager.h"
#include "renderer/Renderer.h"
#include "renderer/ShadowCascades.h"
#include "renderer/SharedRenderPrimitives.h"
#include "renderer/SkyResources.h"
#include "renderer/TerrainAssetInstanceBuffer.h"
#include "renderer/TerrainSurfaceRenderSystem.h"
#include "renderer/TextRenderableManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Both pointers name the same object: the constructor sets them and the destructor clears them, so
// code using either must run between the two.
RenderStateManager* g_rigworkRenderStateManager = nullptr;
RenderStateManager* RenderStateManager::s_pInstance = nullptr;

namespace {

using resource::TextureResourceLayout_R11G11B10;
using resource::TextureResourceLayout_R16;
using resource::TextureResourceLayout_R24G8;
using resource::TextureResourceLayout_R8;
using resource::TextureResourceLayout_RG16;
using resource::TextureResourceLayout_RGBA8;

constexpr uint32_t kSystemDepth = 1, kSystemDefault = 2;
constexpr const char* kLighting = "$SURVIVAL_DATA/Lighting/Textures/";

// Returns a new string, e.g. "$SURVIVAL_DATA/Lighting/Textures/fog_colormap.tga" for
// "fog_colormap.tga".
std::string lightingTexture(const char* szName) { return std::string(kLighting) + szName; }

// Lets the table below state colours as bytes while the shaders read 0 to 1: b(36) is about 0.141,
// b(255) is 1.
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

// Made empty and dynamic, since the contents are rewritten while running. A null result is passed
// on, and the callers in `init` assert on it.
BufferResource* makeConstantBuffer(uint64_t uSize, const char* szName) {
  return g_rigworkResourceManager->createBuffer(nullptr, uSize, 0, resource::BufferType_Constant, szName,
                                                resource::BufferUsage_Dynamic);
}

// Takes the pointer by reference and nulls it even when the resource manager is gone, so a second
// call for the same member does nothing.
void destroySystem(TextureResource*& pTexture) {
  if (pTexture && g_rigworkResourceManager) g_rigworkResourceManager->destroySystemTexture(pTexture);
  pTexture = nullptr;
}

// The frame's line batch in the line material's plain style; null (logged) without it.
std::unique_ptr<LineBatch> createFrameLineBatch() {
  constexpr uint32_t kLineMaterials = 9;
  if (g_rigworkMaterialManager == nullptr) return nullptr;
  if (g_rigworkMaterialManager->getMaterial(kLineMaterials, "Default") == nullptr) {
    RW_LOG_ERROR("The line material \"Default\" is missing: the frame's lines are not drawn");
    return nullptr;
  }
  // The non-throwing new turns a failed allocation into a logged null. `submitFrameLists` tests
  // the batch for null, so the frame goes on without its lines.
  auto pBatch = std::unique_ptr<LineBatch>(new (std::nothrow) LineBatch());
  if (!pBatch) {
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(LineBatch), ", RenderStateManager, ", __LINE__,
                 ")");
    return nullptr;
  }
  pBatch->create("Default", RenderStateManager::kFrameLineQueues, nullptr,
                 RenderStateManager::kFrameLineWidth, 0.0f);
  return pBatch;
}

} // namespace

// Makes no device resources: those wait for `init`. The assert holds the rule of one manager at a
// time, as a second one would take over both global pointers.
RenderStateManager::RenderStateManager() {
  RW_ASSERT(s_pInstance == nullptr);
  s_pInstance = this;
  g_rigworkRenderStateManager = this;
  // The manager's own copy starts from these values until the first frame's copy.
  m_settings.iFov = 0;
  // Index into the size tables of `init`: 3 gives cascades of 2048 and spot shadows of 512.
  m_settings.iShadowResolution = 3;
  m_settings.iShadowQuality = 1;
  m_settings.iSsao = 1;
  m_settings.bVerticalSync = 0;
  m_pDecalManager = new DecalManager();
  m_pTerrainAssetInstances = std::make_unique<terrain::TerrainAssetInstanceBuffer>();
}

// Deletes the objects held by raw pointer. Device resources should already be gone through
// `shutdown`, which also nulls the terrain surface system and resets the line batch, so neither is
// destroyed twice.
RenderStateManager::~RenderStateManager() {
  if (m_pFrameLineBatch) m_pFrameLineBatch->destroy();
  delete m_pTerrainSurfaceRenderSystem;
  delete m_pDecalManager;
  delete m_pReflectionManager;
  delete m_pWaterManager;
  // The global pointers are cleared after the deletes, so they still name this manager while the
  // objects above are torn down.
  RW_ASSERT(s_pInstance == this);
  if (s_pInstance == this) s_pInstance = nullptr;
  if (g_rigworkRenderStateManager == this) g_rigworkRenderStateManager = nullptr;
}

// Builds the projection from a field of view in degrees. An angle that is zero, negative or NaN
// falls back to the player's setting: 45 degrees plus 5 per step, so step 4 gives 65, clamped to
// 45 to 90. Returns false and leaves `out` alone when the far plane is infinite, NaN or not beyond
// the near plane.
bool RenderStateManager::buildProjection(Mat4& out, float fFovDegrees, float fFar) const {
  if (!(fFar > kNearPlane) || std::isinf(fFar)) return false;
  float fAngle = fFovDegrees;
  if (!(fFovDegrees > 0.0f)) fAngle = std::clamp(45.0f + 5.0f * float(m_settings.iFov), 45.0f, 90.0f);
  // Keeps half the angle below 90 degrees, where the tangent used further down would blow up.
  fAngle = std::min(fAngle, 179.0f);
  // Without a view size (a minimised window, or before the size is set) 16:9 stands in, which
  // avoids a division by zero in the aspect.
  const bool bEmpty = m_uWidth == 0 || m_uHeight == 0;
  const float fWidth = bEmpty ? 16.0f : float(m_uWidth), fHeight = bEmpty ? 9.0f : float(m_uHeight);
  const float fAspect = fWidth / fHeight;
  // Views narrower than 16:9 widen the angle so that they keep the horizontal extent of a 16:9
  // view. At 4:3 and 45 degrees: tan(22.5) = 0.414, times 1.7778 / 1.3333 = 0.552, whose
  // arctangent doubled is about 57.8 degrees. The constants are pi / 360 (degrees to a half angle
  // in radians) and 180 / pi.
  if (fAspect < 1.7777778f)
    fAngle = 2.0f * std::atan(std::tan(fAngle * 0.008726646f) * 1.7777778f / fAspect) * 57.29578f;
  out = Mat4::perspectiveFov(fAngle, fWidth, fHeight, fFar, kNearPlane);
  return true;
}

// Records the size and nothing more: targets that already exist keep theirs. `render` compares a
// frame's size with these values, so a caller that changes them must also remake the targets.
void RenderStateManager::setViewSize(uint32_t uWidth, uint32_t uHeight) {
  m_uWidth = uWidth;
  m_uHeight = uHeight;
}

// Must run before `init`, which makes no resources without a renderer. The renderer is given the
// address of a member of this manager, so it must not use the impostor manager after this object
// is gone.
void RenderStateManager::setRenderer(rend::Renderer* pRenderer) {
  m_pRenderer = pRenderer;
  if (pRenderer) pRenderer->setImpostorManager(&m_impostorManager);
}

// Returns 0 on success or the error code of the shader registration. The order matters: shaders
// and materials first, then the targets and shared primitives, then the objects that use them. A
// failed registration returns before `m_bInitialized` is set.
int RenderStateManager::init() {
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  ResourceManager* pResources = g_rigworkResourceManager;
  // Running without a renderer, device or resource manager counts as initialised; `render` then
  // takes its path without a device.
  if (!m_pRenderer || !pDevice || !pResources) {
    m_bInitialized = true;
    return 0;
  }
  pDevice->setViewport(0.0f, 0.0f, float(m_uWidth), float(m_uHeight));
  m_pProjectionViewBuffer = makeConstantBuffer(sizeof(rend::CameraConstants), "Projection View Buffer");
  if (!m_pProjectionViewBuffer) RW_ASSERT_TEXT("m_pProjectionViewBuffer");
  m_pRenderer->setProjectionViewBuffer(m_pProjectionViewBuffer);
  // The highest flag bit wins: flags 6 (bits 4 and 2) give level 3, flags 3 give 2, flags 1 give
  // 1, and with none of the three bits the level is 0.
  const uint32_t uLevel = (m_uShaderFlags & 4) ? 3 : (m_uShaderFlags & 2) ? 2 : (m_uShaderFlags & 1);
  // Every shader program and material is registered and compiled before anything else; a shader
  // or material error throws out of here and ends the start-up.
  if (MaterialManager* pMaterials = pResources->getMaterialManager())
    if (const int32_t iResult = pMaterials->registerShaders(uLevel); iResult != 0) return iResult;
  m_bNoDedicatedVideoMemory = pDevice->getDedicatedVideoMemory() == 0;
  m_pReflectionManager = new ReflectionManager();
  m_pWaterManager = new RenderWaterManager();
  m_pReflectionManager->setLimits(12, 64);
  pResources->loadDefaultTextures();
  RW_LOG_COLOUR(UTILS::LogColour::Done, UTILS::LogFlag::Resource | UTILS::LogFlag::Render,
                "Default textures ready: ", pResources->getDefaultTextureMemory(), " bytes");
  createRenderTargets(m_uWidth, m_uHeight);
  rend::createBillboardBuffer();
  rend::createPointBuffer();
  rend::createPartBillboardBuffer();
  rend::createCubeVertexBufferNormal();
  m_pTextRenderableManager = std::make_unique<TextRenderableManager>();
  m_pDebugDrawer = std::make_unique<rend::DebugDrawer>();
  m_pDebugDrawer->create();
  // Comes after `registerShaders`, because it looks up the "Default" line material and gives up
  // when that is missing.
  m_pFrameLineBatch = createFrameLineBatch();
  m_pSky = std::make_unique<rend::SkyResources>();
  m_pSky->load();
  m_pShadowCascades = std::make_unique<rend::ShadowCascades>();
  // Made before `setShadowResources` below, which tells the light manager the spot shadow size.
  // Made later, it would miss that call.
  m_pLightManager = std::make_unique<rend::LightManager>();
  m_pLightManager->setSceneMode(uint32_t(std::max(m_eSceneMode, 0)));
  m_impostorManager.createResources();
  m_fakeCubeMap.create(1, "Fake CubeMap");
  m_reflectionCubeMaps.create(64, "Reflection");
  m_reflectionDiffuseGlow.create(128, 128, TextureResourceLayout_RGBA8, "Reflection - Diffuse/Glow");
  m_reflectionNormals.create(128, 128, TextureResourceLayout_RG16, "Reflection - Normals");
  m_reflectionReflectGlossMaterial.create(128, 128, TextureResourceLayout_RGBA8,
                                          "Reflection - Reflect/Gloss/Material");
  m_reflectionLightAccumulation.create(128, 128, TextureResourceLayout_R11G11B10,
                                       "Reflection - Light Accumulation");
  m_pReflectionDepth = pResources->createSystemTexture(128, 128, kSystemDepth, TextureResourceLayout_R24G8, 0,
                                                       0, "Reflection - Depth");
  m_pReflectionDepthCopy = pResources->createSystemTexture(
      128, 128, kSystemDepth, TextureResourceLayout_R24G8, 0, 0, "Reflection - Depth Copy");
  // Both tables are indexed by the shadow resolution setting, clamped to 0 to 4. Entry 0 means no
  // shadow maps, and from entry 1 on each step doubles the edge length.
  static const uint32_t arrCascade[5] = {0, 512, 1024, 2048, 4096};
  static const float arrSpot[5] = {0.0f, 128.0f, 256.0f, 512.0f, 1024.0f};
  const int32_t iShadow = std::clamp(m_settings.iShadowResolution, 0, 4);
  setShadowResources(arrCascade[iShadow], arrSpot[iShadow]);
  m_pShadowCascadeBuffer = makeConstantBuffer(272, "ShadowCascadeBuffer");
  if (!m_pShadowCascadeBuffer) RW_ASSERT_TEXT("m_pShadowCascadeBuffer");

  auto loadMap = [&](const char* szFile, int32_t iWidth, int32_t iHeight, uint32_t eLayout) {
    return pResources->loadFileTexture(lightingTexture(szFile), iWidth, iHeight, eLayout, 1, 0);
  };
  // Loads a colour map as an `Image1D`, which code can sample on the CPU, where `loadMap` makes a
  // texture for the shaders. The directional light map is loaded both ways.
  auto loadRow = [&](const char* szFile, float fRow, int32_t iWidth) {
    auto pImage = std::make_unique<Image1D>();
    pImage->load(lightingTexture(szFile), fRow, iWidth);
    return pImage;
  };
  m_pIndoorLightColorMap = loadMap("indoor_light_colormap.tga", -1, -1, TextureResourceLayout_RGBA8);
  m_pDirectionalLightColorMap =
      loadMap("directional_light_colormap.tga", -1, -1, TextureResourceLayout_RGBA8);
  m_pDirectionalLightColors = loadRow("directional_light_colormap.tga", 1.0f, -1);
  m_pSkyboxColors = loadRow("skybox_colormap.tga", 0.0f, 512);
  m_pFogColorMap = loadMap("fog_colormap.tga", -1, -1, TextureResourceLayout_RGBA8);
  m_pReflectionColorMap = loadMap("reflection_colormap.tga", -1, -1, TextureResourceLayout_RGBA8);
  m_pGodraysColors = loadRow("godrays_colormap.tga", 0.5f, -1);
  m_pPreviewLightColorMap = loadMap("preview_light_colormap.tga", -1, -1, TextureResourceLayout_RGBA8);
  loadLightColors();
  m_pUpscaleNoise = loadMap("upscale_noise.tga", 64, 64, TextureResourceLayout_RGBA8);
  m_pDitherNoise = loadMap("dither_noise.tga", 32, 32, TextureResourceLayout_R8);
  m_cubeMapLibrary.load("$SURVIVAL_DATA/Lighting/CubeMaps/cube_map_library.json");
  m_liquidTextures.load(*pResources);
  m_pPerframeRenderingBuffer = makeConstantBuffer(784, "DynamicRendering");
  if (!m_pPerframeRenderingBuffer) RW_ASSERT_TEXT("m_pPerframeRenderingBuffer");
  m_pRenderTargetBuffer = makeConstantBuffer(32, "RenderTarget info");
  if (!m_pRenderTargetBuffer) RW_ASSERT_TEXT("m_pRenderTargetBuffer");
  createVisualizationColors();
  initPostShaders();
  // Goes through the setter so that a mode chosen before `init` is reset with the light manager
  // and the reflection probes told of it. If the mode is already 0 nothing is notified.
  setSceneMode(0);
  m_bInitialized = true;
  return 0;
}

// Takes one colour from the middle of a preview and an indoor light map and multiplies it by its
// alpha, which is kept as the fourth value: (1, 0.5, 0.25, 0.5) becomes (0.5, 0.25, 0.125, 0.5).
// The images are temporary; just the two colours stay.
void RenderStateManager::loadLightColors() {
  auto sampleMiddle = [](const char* szFile, std::array<float, 4>& out) {
    Image1D image;
    image.load(lightingTexture(szFile), 1.0f, -1);
    const std::array<float, 4> c = image.sample(0.5f);
    out = {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
  };
  sampleMiddle("preview_light_colormap.tga", m_previewLightColor);
  sampleMiddle("indoor_light_colormap.tga", m_indoorLightColor);
}

// Fills in the descriptions of the full-screen passes; nothing is compiled here. Several passes
// share one source file and differ in the pixel entry point, as the horizontal and vertical halves
// of the blurs do.
void RenderStateManager::initPostShaders() {
  ShaderDesc base;
  base.sVertexShader = "triangleVS";
  base.sPixelShader = "mainPS";
  const std::string sFolder = "$GAME_DATA/Shaders/hlsl/";
  struct Entry {
    ShaderDesc* pDesc;
    const char* szFile;
    const char* szVertex;
    const char* szPixel;
  };
  const Entry arrEntries[] = {
      {&m_ssaoShader, "post_ssao", "triangleVS", "mainPS"},
      {&m_compositionShader, "post_composition", "triangleVS", "mainPS"},
      {&m_cubeMapFaceCompositionShader, "cube_map_face_composition", "triangleVS", "mainPS"},
      {&m_lightShader, "light_main", "triangleVS", "mainPS"},
      {&m_bloomShader, "post_bloom", "triangleVS", "mainPS"},
      {&m_godraysShader, "post_godrays", "triangleVS", "mainPS"},
      {&m_addBloomShader, "post_add_bloom", "triangleVS", "mainPS"},
      {&m_addBloomNoiseShader, "post_add_bloom_noise", "triangleVS", "mainPS"},
      {&m_fxaaShader, "post_fxaa", "mainVS", "mainPS"},
      {&m_dofHorizontalShader, "post_dof", "triangleVS", "mainHorizontalPS"},
      {&m_dofVerticalShader, "post_dof", "triangleVS", "mainVerticalPS"},
      {&m_blurHorizontalShader, "post_blur", "triangleVS", "mainHorizontalPS"},
      {&m_blurVerticalShader, "post_blur", "triangleVS", "mainVerticalPS"},
      {&m_smartBlurHorizontalShader, "post_smart_blur", "triangleVS", "mainHorizontalPS"},
      {&m_smartBlurVerticalShader, "post_smart_blur", "triangleVS", "mainVerticalPS"},
      {&m_copyShader, "post_copy", "triangleVS", "mainPS"},
      {&m_copyBrightnessShader, "post_copy_brightness", "triangleVS", "mainPS"},
      {&m_downsampleShader, "post_downsample", "triangleVS", "mainDownsamplePS"},
      {&m_downsampleHorizontalShader, "post_downsample", "triangleVS", "mainHorizontalPS"},
      {&m_downsampleVerticalShader, "post_downsample", "triangleVS", "mainVerticalPS"},
      {&m_copyDepthShader, "post_copy_depth", "triangleVS", "mainPS"},
  };
  // Each description is first reset to the base, so a repeated call leaves nothing of an earlier
  // one, and then gets its own path and entry points. `m_dofVerticalShader` ends up with
  // "$GAME_DATA/Shaders/hlsl/post_dof.glsl" and "mainVerticalPS".
  for (const Entry& entry : arrEntries) {
    *entry.pDesc = base;
    entry.pDesc->sPath = sFolder + entry.szFile + ".glsl";
    entry.pDesc->sVertexShader = entry.szVertex;
    entry.pDesc->sPixelShader = entry.szPixel;
  }
}

// Makes the screen-sized targets, or makes them again at a new size, so it serves start-up and
// resizing alike. Does nothing without a device or resource manager.
void RenderStateManager::createRenderTargets(uint32_t uWidth, uint32_t uHeight) {
  ResourceManager* pResources = g_rigworkResourceManager;
  if (!pResources || !rend::D3D11Device::getInstance()) return;
  // Zero sizes become 1, as a texture needs at least one texel. The smaller targets are clamped
  // again after dividing: 1920 x 1080 gives an SSAO target of 960 x 540 and a bloom of 480 x 270,
  // while a width of 3 would give the bloom 0 and is raised to 1.
  const uint32_t w = std::max(uWidth, 1u), h = std::max(uHeight, 1u);
  struct Target {
    RenderTargetResource* pTarget;
    const char* szName;
    uint32_t uWidth, uHeight, eLayout;
  };
  const Target arrTargets[] = {
      {&m_gBufferDiffuseGlow, "G-Buffer - Diffuse/Glow", w, h, TextureResourceLayout_RGBA8},
      {&m_gBufferNormals, "G-Buffer - Normals", w, h, TextureResourceLayout_RG16},
      {&m_gBufferReflectGlossMaterial, "G-Buffer - Reflect/Gloss/Material", w, h,
       TextureResourceLayout_RGBA8},
      {&m_lightAccumulation, "Light Accumulation", w, h, TextureResourceLayout_R11G11B10},
      {&m_shadowAccumulation, "Shadow Accumulation", w, h, TextureResourceLayout_R8},
      {&m_ssao, "SSAO", std::max(w / 2, 1u), std::max(h / 2, 1u), TextureResourceLayout_R8},
      {&m_fullscreenSsao, "Fullscreen SSAO", w, h, TextureResourceLayout_R8},
      {&m_frame, "Frame", w, h, TextureResourceLayout_RGBA8},
      {&m_temp, "Temp", w, h, TextureResourceLayout_RGBA8},
      {&m_bloom, "Bloom", std::max(w / 4, 1u), std::max(h / 4, 1u), TextureResourceLayout_RGBA8},
      {&m_fullScreenR8Temp, "FullScreen R8 Temp", w, h, TextureResourceLayout_R8},
      {&m_bloomTemp, "Bloom Temp", std::max(w / 4, 1u), std::max(h / 4, 1u), TextureResourceLayout_RGBA8},
  };
  for (const Target& target : arrTargets)
    target.pTarget->create(target.uWidth, target.uHeight, target.eLayout, target.szName);
  struct System {
    TextureResource** ppTexture;
    const char* szName;
    uint32_t uKind, eLayout;
  };
  const System arrSystems[] = {
      {&m_pDepthStencil, "Depth/Stencil", kSystemDepth, TextureResourceLayout_R24G8},
      {&m_pDepthStencilCopy, "Depth/Stencil Copy", kSystemDepth, TextureResourceLayout_R24G8},
      {&m_pDepthStencilBaseCopy, "Depth/Stencil Base Copy", kSystemDepth, TextureResourceLayout_R24G8},
      {&m_pNormalTextureCopy, "Normal Texture Copy", kSystemDefault, TextureResourceLayout_RG16},
  };
  // These textures are created once and resized afterwards. The resource object stays the same, so
  // pointers to it outlast a change of size.
  for (const System& system : arrSystems) {
    if (*system.ppTexture == nullptr)
      *system.ppTexture = pResources->createSystemTexture(int32_t(w), int32_t(h), system.uKind,
                                                          system.eLayout, 0, 0, system.szName);
    else
      (*system.ppTexture)->resizeSystemTexture(w, h, 1);
  }
}

// Lets go of the targets' contents but keeps the texture objects and their pointers, so that
// `createRenderTargets` can resize them. `shutdown` destroys the objects themselves afterwards.
void RenderStateManager::destroyRenderTargets() {
  for (TextureResource* pTexture : {m_pDepthStencilCopy, m_pDepthStencil, m_pNormalTextureCopy})
    if (pTexture) pTexture->unload();
  for (RenderTargetResource* pTarget :
       {&m_bloomTemp, &m_fullScreenR8Temp, &m_bloom, &m_frame, &m_fullscreenSsao, &m_ssao,
        &m_lightAccumulation, &m_shadowAccumulation, &m_temp, &m_gBufferDiffuseGlow, &m_gBufferNormals,
        &m_gBufferReflectGlossMaterial})
    pTarget->release();
}

// A target without a texture leaves the constants of the previous target in place.
void RenderStateManager::updateRenderTargetConstants(const RenderTargetResource& target) {
  const TextureResource* pTexture = target.getTextureResource();
  if (pTexture) updateRenderTargetConstants(pTexture->getWidth(), pTexture->getHeight());
}

// Writes the size block the shaders read for the current target. The size is remembered even when
// nothing can be written; a zero size stops here because the block holds reciprocals.
void RenderStateManager::writeRenderTargetConstants(uint32_t uWidth, uint32_t uHeight) {
  m_lastRenderTargetSize = {uHeight, uWidth};
  if (!m_pRenderTargetBuffer || uWidth == 0 || uHeight == 0) return;
  ++m_uRenderTargetUploads;
  // A frame goes back and forth between a few target sizes: the block of a size written before is
  // made current again by its mark while the buffer still holds it, with no bytes to compare.
  rend::D3D11Buffer* pBuffer = m_pRenderTargetBuffer->getBuffer();
  RenderTargetMark* pMark = nullptr;
  for (RenderTargetMark& known : m_arrRenderTargetMarks)
    if (known.uWidth == uWidth && known.uHeight == uHeight) pMark = &known;
  // If the buffer no longer holds the marked block, the code goes on, writes the values again and
  // renews the mark in the same record.
  if (pMark && pBuffer && pBuffer->writeAgain(pMark->mark)) return;
  const float fW = float(uWidth), fH = float(uHeight);
  // Width, height, their reciprocals, the aspect ratio and three zeros of padding: 1920 x 1080
  // gives 1920, 1080, 1/1920, 1/1080, 1.7778. Eight floats make up the 32 bytes `init` gives the
  // buffer.
  const float arr[8] = {fW, fH, 1.0f / fW, 1.0f / fH, (1.0f / fH) * fW, 0.0f, 0.0f, 0.0f};
  // Marks are used with dynamic buffers alone; others take the plain write and record no mark.
  if (!pBuffer || pBuffer->getUsage() != resource::BufferUsage_Dynamic) {
    m_pRenderTargetBuffer->writeData(arr, sizeof(arr));
    return;
  }
  // A new size takes over the records in turn, so with more sizes than `kRenderTargetMarks` the
  // one entered longest ago is forgotten and must be written in full when it returns.
  if (!pMark) {
    pMark = &m_arrRenderTargetMarks[m_uNextRenderTargetMark];
    m_uNextRenderTargetMark = (m_uNextRenderTargetMark + 1) % kRenderTargetMarks;
    pMark->uWidth = uWidth;
    pMark->uHeight = uHeight;
  }
  pMark->mark = pBuffer->writeFrontMarked(arr, std::min<uint64_t>(sizeof(arr), pBuffer->getSize()));
}

// Changes the shadow sizes while running. The old contents are unloaded first, so that a size of 0
// does not hold on to memory: `setShadowResources` leaves a texture of size 0 alone. The pointers
// stay, and a later size above 0 resizes the same objects.
void RenderStateManager::setShadowMapSize(uint32_t uCascadeSize, float fSpotSize) {
  for (TextureResource* pTexture : {m_pCascadeShadowTexture, m_pSpotLightShadowTexture})
    if (pTexture && pTexture->getLoadState() == 3) pTexture->unload();
  setShadowResources(uCascadeSize, fSpotSize);
}

// Stores the sizes before looking for the resource manager, so they are known even when no texture
// can be made. A texture array is created at its first size above 0 and resized from then on: 4
// layers for the cascades, 24 for the spot lights.
void RenderStateManager::setShadowResources(uint32_t uCascadeSize, float fSpotSize) {
  m_uCascadeSize = uCascadeSize;
  m_fSpotSize = fSpotSize;
  // The light manager hands out its shadow slots only while spot shadows are on.
  if (m_pLightManager) m_pLightManager->setSpotShadowSize(fSpotSize > 0.0f ? fSpotSize : 0.0f);
  ResourceManager* pResources = g_rigworkResourceManager;
  if (!pResources) return;
  if (uCascadeSize != 0) {
    if (m_pCascadeShadowTexture)
      m_pCascadeShadowTexture->resizeSystemTexture(uCascadeSize, uCascadeSize, 4);
    else
      m_pCascadeShadowTexture =
          pResources->createSystemTextureArray(int32_t(uCascadeSize), int32_t(uCascadeSize), 4, kSystemDepth,
                                               TextureResourceLayout_R16, 1, 0, "Cascade Shadow");
  }
  if (fSpotSize > 0.0f) {
    const uint32_t uSpot = uint32_t(fSpotSize);
    if (m_pSpotLightShadowTexture)
      m_pSpotLightShadowTexture->resizeSystemTexture(uSpot, uSpot, 24);
    else
      m_pSpotLightShadowTexture =
          pResources->createSystemTextureArray(int32_t(uSpot), int32_t(uSpot), 24, kSystemDepth,
                                               TextureResourceLayout_R16, 1, 0, "Spot Light Shadow");
  }
}

// Fills the next job slot of the frame. On refusal the index is set to 0, which is also the first
// real job, so callers must go by the return value.
bool RenderStateManager::pushCullingJob(const Frustum& cull, const Frustum& lod, uint64_t uMask,
                                        uint32_t uFlags, float fLodScale, uint32_t& uJobIndex) {
  // Leaves the last slot of the array unused: with 8 slots, the seventh push succeeds and the
  // eighth is refused.
  if (m_uCullingJobCount + 1 >= m_cullingJobs.size()) {
    RW_LOG_WARNING("Could not push CullingJob!");
    uJobIndex = 0;
    return false;
  }
  const uint32_t uSlot = m_uCullingJobCount++;
  rend::CullingJob& job = m_cullingJobs[uSlot];
  job.cullFrustum = cull;
  job.lodFrustum = lod;
  job.renderQueueMask = uMask;
  job.cullFlags = uFlags;
  job.lodScale = fLodScale;
  // Slots are reused from frame to frame and this value has no parameter, so it is reset here;
  // otherwise the slot would keep what an earlier user set.
  job.minScreenSize = 0.0f;
  uJobIndex = uSlot;
  return true;
}

void RenderStateManager::swapDebugDrawLists() {
  if (m_pDebugDrawer) m_pDebugDrawer->swapBuffers();
}

// Setting the current mode again costs nothing. A real change restarts the probes, whose captures
// belong to the old mode, and tells the light manager. The comparisons must come before the
// assignment. A negative mode is stored as it is, but the light manager gets 0.
void RenderStateManager::setSceneMode(int32_t iMode) {
  if (iMode != m_eSceneMode && m_pReflectionManager) m_pReflectionManager->restartProbes();
  if (iMode != m_eSceneMode && m_pLightManager) m_pLightManager->setSceneMode(uint32_t(std::max(iMode, 0)));
  m_eSceneMode = iMode;
}

// Both directions are unit length, (-1, 1, -3) / sqrt(11) for mode 1 and (1, 3, -3) / sqrt(19)
// otherwise. Nothing is normalised here, so a changed vector must be given at length 1.
Vec3 RenderStateManager::getSunDirection() const {
  return m_eSceneMode == 1 ? Vec3(-0.30151134f, 0.30151134f, -0.90453404f)
                           : Vec3(0.22941573f, 0.68824720f, -0.68824720f);
}

TextureResource* RenderStateManager::getSceneCubeMap() const {
  // Asked for several times a frame: the names are made once, not once per call.
  static const std::string sIndoor = "challenge_indoor", sFlat = "legacy_flat";
  return m_cubeMapLibrary.getCubeMap(m_eSceneMode >= 1 && m_eSceneMode <= 3 ? sIndoor : sFlat);
}

// Splits the modes as `getSceneCubeMap` does: 1 to 3 are indoor, everything else (negative modes
// too) is not. The two tests must change together, or the reflections and the light colours would
// come from different settings.
TextureResource* RenderStateManager::getLightColorMap() const {
  return m_eSceneMode >= 1 && m_eSceneMode <= 3 ? m_pIndoorLightColorMap : m_pDirectionalLightColorMap;
}

const std::array<std::array<float, 12>, RenderStateManager::kVisualizationColorCount>&
RenderStateManager::getVisualizationColorData() {
  return s_arrVisualizationColors;
}

BufferResource* RenderStateManager::getVisualizationColorBuffer(size_t uSlot) const {
  return uSlot < m_arrVisualizationColors.size() ? m_arrVisualizationColors[uSlot] : nullptr;
}

// Replaces the pointer without destroying the buffer that was there. A slot outside the table is
// ignored, and the getter answers null for it.
void RenderStateManager::setVisualizationColorBuffer(size_t uSlot, BufferResource* pBuffer) {
  if (uSlot < m_arrVisualizationColors.size()) m_arrVisualizationColors[uSlot] = pBuffer;
}

// Uploads the colour table, one immutable buffer per slot. The flag set at the end makes
// `shutdown` destroy whatever buffers the slots hold by then, including any put in later by
// `setVisualizationColorBuffer`.
void RenderStateManager::createVisualizationColors() {
  for (size_t uSlot = 0; uSlot < s_arrVisualizationColors.size(); ++uSlot)
    m_arrVisualizationColors[uSlot] = g_rigworkResourceManager->createBuffer(
        s_arrVisualizationColors[uSlot].data(), sizeof(s_arrVisualizationColors[uSlot]), 0,
        resource::BufferType_Constant, "CB_VISUALIZATION_COLOR", resource::BufferUsage_Immutable);
  m_bOwnVisualizationColors = true;
}

// Frees the device resources in dependency order while the manager object itself lives on; the
// destructor deletes the reflection, water and decal managers later. Pointers are nulled as their
// resources go, and the steps that need the resource manager are skipped when it is already gone.
void RenderStateManager::shutdown() {
  m_impostorManager.shutdown();
  // The clutter kinds' buffers, meshes and textures go while the resource manager still exists.
  Terrain3ClutterManager::releaseClutterState();
  // The ground tiles' buffers and textures go while the resource manager still exists.
  m_scenes[0].setTerrainSurface(nullptr);
  delete m_pTerrainSurfaceRenderSystem;
  // Nulled because the destructor deletes this pointer too.
  m_pTerrainSurfaceRenderSystem = nullptr;
  for (rend::RenderQueueSet& set : m_queueSets)
    set.releaseTerrainBuffers();
  if (m_pFrameLineBatch) m_pFrameLineBatch->destroy();
  m_pFrameLineBatch.reset();
  ResourceManager* pResources = g_rigworkResourceManager;
  if (pResources) {
    // Buffers supplied from outside, with the table never created here, belong to their supplier
    // and are left alone.
    if (m_bOwnVisualizationColors)
      for (BufferResource* pBuffer : m_arrVisualizationColors)
        if (pBuffer) pResources->destroyBuffer(pBuffer);
    for (BufferResource** ppBuffer :
         {&m_pPerframeRenderingBuffer, &m_pRenderTargetBuffer, &m_pShadowCascadeBuffer})
      if (*ppBuffer) {
        pResources->destroyBuffer(*ppBuffer);
        *ppBuffer = nullptr;
      }
    // The two managers give up their resources here but stay alive until the destructor.
    if (m_pReflectionManager) m_pReflectionManager->destroyBuffer();
    if (m_pWaterManager) m_pWaterManager->releaseTextures();
    for (TextureResource** ppTexture :
         {&m_pIndoorLightColorMap, &m_pDirectionalLightColorMap, &m_pFogColorMap, &m_pReflectionColorMap,
          &m_pPreviewLightColorMap, &m_pUpscaleNoise, &m_pDitherNoise}) {
      if (*ppTexture) pResources->destroyFileTexture(*ppTexture);
      *ppTexture = nullptr;
    }
    m_pGodraysColors.reset();
    m_pDirectionalLightColors.reset();
    m_pSkyboxColors.reset();
    m_pTextRenderableManager.reset();
    if (m_pSky) m_pSky->release();
    m_pSky.reset();
    m_pShadowCascades.reset();
    m_pLightManager.reset();
    m_pDebugDrawer.reset();
    rend::destroySharedRenderPrimitives();
    destroySystem(m_pCascadeShadowTexture);
    destroySystem(m_pSpotLightShadowTexture);
    destroyRenderTargets();
    // The targets' texture records go now, not with the targets: the resource manager deletes
    // every record left when it destroys all its resources, and a target left pointing at one
    // would hand the freed record back again when it is destroyed or made again.
    for (RenderTargetResource* pTarget :
         {&m_bloomTemp, &m_fullScreenR8Temp, &m_bloom, &m_frame, &m_fullscreenSsao, &m_ssao,
          &m_lightAccumulation, &m_shadowAccumulation, &m_temp, &m_gBufferDiffuseGlow, &m_gBufferNormals,
          &m_gBufferReflectGlossMaterial, &m_guiBlur, &m_reflectionDiffuseGlow, &m_reflectionNormals,
          &m_reflectionReflectGlossMaterial, &m_reflectionLightAccumulation})
      pTarget->destroy();
    m_reflectionCubeMaps.destroy();
    m_fakeCubeMap.destroy();
    for (TextureResource** ppTexture :
         {&m_pDepthStencil, &m_pDepthStencilCopy, &m_pDepthStencilBaseCopy, &m_pReflectionDepth,
          &m_pReflectionDepthCopy, &m_pNormalTextureCopy, &m_pPreviewDepth, &m_pPreviewDepthCopy})
      destroySystem(*ppTexture);
    m_liquidTextures.release(*pResources);
    if (MaterialManager* pMaterials = pResources->getMaterialManager()) pMaterials->clearMaterials();
    if (m_pProjectionViewBuffer) pResources->destroyBuffer(m_pProjectionViewBuffer);
  }
  if (m_bOwnVisualizationColors) m_arrVisualizationColors.fill(nullptr);
  m_bOwnVisualizationColors = false;
  m_pProjectionViewBuffer = nullptr;
  // The renderer was given this buffer in `init`; clearing its pointer keeps it from using the
  // destroyed one.
  if (m_pRenderer != nullptr) m_pRenderer->setProjectionViewBuffer(nullptr);
  if (m_pRenderer != nullptr && m_pRenderer->getDevice() != nullptr)
    m_pRenderer->getDevice()->releaseStates();
  m_bInitialized = false;
}

// Systems go to the first scene, the one `render` collects without a device. Null is ignored, and
// a second registration asserts. The scene does not own the system, so it must be unregistered
// before it is destroyed.
void RenderStateManager::registerShapeRenderSystem(rend::ShapeRenderSystem* pSystem) {
  if (!pSystem) return;
  if (!m_scenes[0].addRenderSystem(pSystem)) RW_ASSERT_TEXT("shape render system registered twice");
}

void RenderStateManager::unregisterShapeRenderSystem(rend::ShapeRenderSystem* pSystem) {
  m_scenes[0].removeRenderSystem(pSystem);
}

// Views are kept by pointer and not owned: an owner must remove its view before destroying it.
// Null and repeated views are ignored, and removing an unknown view changes nothing.
void RenderStateManager::addSecondaryView(SecondaryView* pView) {
  if (pView != nullptr && !hasSecondaryView(pView)) m_secondaryViews.push_back(pView);
}

void RenderStateManager::removeSecondaryView(SecondaryView* pView) {
  m_secondaryViews.erase(std::remove(m_secondaryViews.begin(), m_secondaryViews.end(), pView),
                         m_secondaryViews.end());
}

bool RenderStateManager::hasSecondaryView(const SecondaryView* pView) const {
  return std::find(m_secondaryViews.begin(), m_secondaryViews.end(), pView) != m_secondaryViews.end();
}

// An index past the last scene is reported and answered with null, so callers that compute the
// index must test the result.
RenderableList* RenderStateManager::getRenderableList(uint32_t eScene) {
  if (eScene >= Scene_COUNT) {
    RW_ASSERT_TEXT("eScene < Scene_COUNT");
    return nullptr;
  }
  return &m_scenes[eScene];
}

// Queues a line for the next frame drawn. Once `kFrameLineCapacity` lines wait, more are refused
// with false until `render` takes the list, which bounds the memory when no frame is drawn.
bool RenderStateManager::addLine(const Vec3& from, const Vec3& to, uint32_t uColour) {
  if (m_vecFrameLines.size() >= kFrameLineCapacity) return false;
  m_vecFrameLines.push_back(LineBatch::Line{{from.x, from.y, from.z}, {to.x, to.y, to.z}, uColour});
  return true;
}

// Queues a liquid box for the next frame, checking kind, box and room in that order. Bad input is
// logged, a full list just returns false.
bool RenderStateManager::addFrameItem(const FrameItem& item) {
  if (item.uKind >= RenderWaterType_COUNT) {
    RW_LOG_ERROR("Frame item of unknown kind ", item.uKind, " refused (liquid kinds are 0 to 2)");
    return false;
  }
  // A flat box, with min equal to max on an axis, is accepted. Finiteness is tested by itself
  // because comparisons with NaN are false, so NaN would slip through the ordering test.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(item.min[i]) || !std::isfinite(item.max[i]) || item.min[i] > item.max[i]) {
      RW_LOG_ERROR("Frame item of kind ", item.uKind, " refused: its box (", item.min.x, ", ", item.min.y,
                   ", ", item.min.z, ") to (", item.max.x, ", ", item.max.y, ", ", item.max.z,
                   ") is not finite or turned inside out");
      return false;
    }
  if (m_vecFrameItems.size() >= kFrameItemCapacity) return false;
  m_vecFrameItems.push_back(item);
  return true;
}

// Swaps the pending lists with those of the last frame and empties them. What is added while this
// frame renders therefore goes to the next one, and both vectors keep their capacity, so a steady
// load needs no new allocations.
void RenderStateManager::takeFrameLists() {
  m_vecDrawnLines.swap(m_vecFrameLines);
  m_vecFrameLines.clear();
  m_vecDrawnItems.swap(m_vecFrameItems);
  m_vecFrameItems.clear();
}

void RenderStateManager::submitFrameLists() {
  if (m_pFrameLineBatch) {
    // The batch keeps its lines between frames, so last frame's must go before the new ones are
    // added.
    m_pFrameLineBatch->clear();
    for (const LineBatch::Line& line : m_vecDrawnLines)
      m_pFrameLineBatch->addLine(line);
    // Shown while it holds lines, hidden in a frame without any.
    m_pFrameLineBatch->submit();
  }
  // The water manager's volumes and surfaces last until the frame's end.
  if (m_pWaterManager) {
    // One box feeds both the volume and the surface of the liquid. The surfaces are submitted
    // once, after the last box has been added.
    for (const FrameItem& item : m_vecDrawnItems) {
      m_pWaterManager->addVolume({item.min, item.max, item.uKind});
      m_pWaterManager->addSurface({item.min, item.max, item.uKind});
    }
    m_pWaterManager->submitSurfaces();
  }
}

// Draws one frame. The pending lists are taken before the device is checked, so they are emptied
// even when nothing can be drawn and do not fill up.
void RenderStateManager::render(float fDt, const Mat4& view, const Mat4& projection,
                                const FrameSettings& frameSettings) {
  ++m_uRenderedFrames;
  takeFrameLists();
  // The ground surface is made by the first tile operation of a world's terrain.
  m_scenes[0].setTerrainSurface(m_pTerrainSurfaceRenderSystem);
  // The per-frame buffer exists between `init` and `shutdown`, so testing it also covers calls
  // outside that span.
  if (!m_pRenderer || !m_pRenderer->getDevice() || !m_pPerframeRenderingBuffer) {
    // Without a device (or before init) the scenes are still collected and culled for the main view.
    m_scenes[0].collect();
    Frustum frustum;
    Frustum::build(frustum, view, projection, frameSettings.m_fFarPlane, frameSettings.m_fNearPlane,
                   float(m_uHeight));
    // Starts the job list afresh, leaving the main view as job 0 and the sole job.
    m_uCullingJobCount = 0;
    uint32_t uJob = 0;
    // The same frustum serves for culling and for choosing the level of detail. The mask drops
    // queues 0 to 2 from what the frame settings ask for.
    pushCullingJob(frustum, frustum, frameSettings.renderQueueMask() & 0x3FFFFFFFFF8ull, 384, 1.0f, uJob);
    m_scenes[0].cullJobs(m_cullingJobs.data(), m_queueSets.data(), m_uCullingJobCount);
    // The systems gathered frame data in `collect`, so their frame is closed here as well,
    // although nothing was drawn.
    for (rend::ShapeRenderSystem* pSystem : m_scenes[0].getRenderSystems())
      pSystem->endFrame();
    return;
  }
  // A width or height of 0 in the settings means the manager's own, each taken separately.
  const uint32_t uWidth = frameSettings.width() ? frameSettings.width() : m_uWidth;
  const uint32_t uHeight = frameSettings.height() ? frameSettings.height() : m_uHeight;
  const uint32_t uOldWidth = m_uWidth, uOldHeight = m_uHeight;
  // Another size holds for this frame alone. With a view of 1920 x 1080 and settings of 512 x 512,
  // the targets are remade at 512 x 512, the frame is drawn, and they are remade at 1920 x 1080,
  // so such a frame pays for two rebuilds.
  const bool bResized = uWidth != m_uWidth || uHeight != m_uHeight;
  if (bResized) {
    destroyRenderTargets();
    createRenderTargets(uWidth, uHeight);
    m_uWidth = uWidth;
    m_uHeight = uHeight;
  }
  submitFrameLists();
  rend::D3D11Device& device = *m_pRenderer->getDevice();
  // The end call is made just when the begin call said that timing started, which keeps the two
  // paired.
  const bool bTimed = device.beginGpuFrame();
  renderFrame(fDt, view, projection, frameSettings);
  if (bTimed) device.endGpuFrame();
  // Restores the size members along with the targets; otherwise the next ordinary frame would see
  // a wrong view size, and `buildProjection` a wrong aspect.
  if (bResized) {
    destroyRenderTargets();
    createRenderTargets(uOldWidth, uOldHeight);
    m_uWidth = uOldWidth;
    m_uHeight = uOldHeight;
  }
}

// Gives 0 without a renderer or device, so 0 does not mean that a frame was measured as free.
float RenderStateManager::getGpuFrameMs() const {
  const rend::D3D11Device* pDevice = m_pRenderer != nullptr ? m_pRenderer->getDevice() : nullptr;
  return pDevice != nullptr ? pDevice->getGpuFrameMs() : 0.0f;
}
