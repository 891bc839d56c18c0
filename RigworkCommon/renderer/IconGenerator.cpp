/*
 * Draws pictures of terrain tiles and worlds in one offscreen frame each and saves them as image
 * files. The public entry points check the path and the cell counts, a framing function works out
 * the camera and the occluder positions, createAreaIcon puts the occluders into the scene list,
 * and renderIcon draws and saves. The pictures share one occluder renderable and the map of render
 * targets, so two must not be made at the same time. The occluders are in the scene list only
 * while their picture renders.
 */
#include "renderer/IconGenerator.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/RenderTargetResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "Resources/TextureUtil.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/math/Transform.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableList.h"
#include "renderer/SharedRenderPrimitives.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The fixed quality a picture renders at, whatever the player's options say.
RenderQualitySettings iconQuality() {
  RenderQualitySettings settings;
  settings.iFov = 45;
  settings.iShadowResolution = 3;
  settings.iShadowQuality = 3;
  settings.iShaderQuality = 3;
  settings.iReflectionQuality = 3;
  settings.iDrawDistance = 4;
  settings.iSsao = 3;
  settings.iTextureFiltering = 1;
  settings.iParticleQuality = 3;
  settings.bVerticalSync = 0;
  settings.bFxaa = 1;
  settings.bDof = 0;
  settings.bBloom = 1;
  settings.bGodrays = 1;
  settings.bDynamicLights = 1;
  settings.fBrightness = 0.0f;
  return settings;
}

// The occluders draw in the depth pre-pass queue only.
constexpr uint64_t kOccluderQueueMask = 32;
// Tiles keep the ground and its assets; worlds draw what stands on the ground with it.
constexpr uint64_t kTileRenderFlags = 0xffffffbffdffff63ull;
// Equals the tile mask with bits 26 to 37 cleared as well; the other bits are the same in both.
constexpr uint64_t kWorldRenderFlags = 0xffffff8001ffff63ull;

// Up is always +z, so the eye must not stand straight above or below the target: the view
// direction would be parallel to up and the matrix would be unusable. Both framings look down a
// diagonal, which avoids that.
Mat4 lookAt(const Vec3& eye, const Vec3& target) {
  return Mat4(glm::lookAtRH(eye, target, Vec3(0.0f, 0.0f, 1.0f)));
}

} // namespace

// The tile has its corner at the origin and the unit quad grows from its own corner, so an
// occluder at (-a, 0) with scale (a, b) covers x from -a to 0 and y from 0 to b. For 2 x 1 cells a
// is 128 and b is 64.
IconGenerator::Framing IconGenerator::tileFraming(uint32_t uWidthCells, uint32_t uHeightCells, bool bSmall) {
  Framing framing;
  const float a = float(uWidthCells) * kCellSize, b = float(uHeightCells) * kCellSize;
  // The tile's eight neighbours, anticlockwise from the one west of it.
  const float arrCorners[8][2] = {{-a, 0.0f}, {-a, -b}, {0.0f, -b}, {a, -b},
                                  {a, 0.0f},  {a, b},   {0.0f, b},  {-a, b}};
  for (size_t i = 0; i < 8; ++i)
    framing.arrOccluders[i] = Vec3(arrCorners[i][0], arrCorners[i][1], 0.0f);
  framing.vOccluderScale = Vec3(a, b, 1.0f);
  framing.fWidth = bSmall ? 220.0f : 1920.0f;
  framing.fHeight = bSmall ? 150.0f : 1080.0f;
  const float v = framing.fWidth / framing.fHeight;
  const float f = bSmall ? 1.0f : 0.85f, e = bSmall ? -0.12f : -0.08f;

  // Looking down the diagonal from the south-west, high enough that the whole tile fits.
  const Vec3 target(a / 2.0f, b / 2.0f, 0.0f);
  // fBase settles only the view direction and the far distance, because the eye is then set along
  // that direction at half of fFar. For a small 1 x 1 picture it is about 24.8, which puts point
  // 67.5 from the target, so fFar is about 235 and the eye about 117 away.
  const float fBase = std::max(a / 2.0f, b / 2.0f) * 0.70710677f / std::sin(v * 0.7853982f);
  const Vec3 point(-0.35355338f * fBase, -0.35355338f * fBase, 1.4142135f * fBase);
  const float fLength = glm::length(target - point);
  framing.fFar = 2.0f * fLength + 100.0f;
  const Vec3 eye = target - (target - point) / fLength * framing.fFar / 2.0f;
  framing.view = lookAt(eye, target);

  // The window is f * v * u wide and f * u high, the picture's own proportions, so nothing is
  // stretched; e shifts it without changing its size. A small 1 x 1 tile has u = 64, which gives
  // about -46.9 to 46.9 across and -24.3 to 39.7 upwards.
  const float u = kCellSize * float(std::max(uWidthCells, uHeightCells));
  framing.projection = Mat4::orthographic(-f * v * u / 2.0f, f * v * u / 2.0f, -(e + 0.5f) * u * f,
                                          (0.5f - e) * u * f, kNear, framing.fFar);
  framing.uRenderFlags = kTileRenderFlags;
  framing.clearColour = {0.23137255f, 0.23921569f, 0.27058825f, 1.0f};
  return framing;
}

IconGenerator::Framing IconGenerator::worldFraming(uint32_t uWidthCells, uint32_t uHeightCells, bool bSmall) {
  Framing framing;
  // The longer side makes the square: 2 x 1 cells give s = 128 and h = 64, and the first occluder,
  // at (-192, -64), covers x -192 to -64 and y -64 to 64, right beside it.
  const float s = kCellSize * float(std::max(uWidthCells, uHeightCells)), h = s / 2.0f;
  const float arrCorners[8][2] = {
      {-3.0f * h, -h}, {-3.0f * h, -3.0f * h}, {-h, -3.0f * h}, {h, -3.0f * h}, {h, -h}, {h, h},
      {-h, h},         {-3.0f * h, h}};
  // A unit above the ground, so that the ground at the world's edge does not fight them.
  for (size_t i = 0; i < 8; ++i)
    framing.arrOccluders[i] = Vec3(arrCorners[i][0], arrCorners[i][1], 1.0f);
  framing.vOccluderScale = Vec3(s, s, 1.0f);
  framing.fWidth = bSmall ? 310.0f : 1920.0f;
  framing.fHeight = bSmall ? 310.0f : 1080.0f;
  const float v = framing.fWidth / framing.fHeight;
  const float k = bSmall ? 1.5f : 1.0f;

  const Vec3 target(0.0f, 0.0f, -0.1f * s);
  // The eye is w away from the target along each axis, so the view direction is the same for both
  // picture sizes and only the distance follows v. With s = 64 a small picture has w = 64 and the
  // eye at (-64, -64, 57.6).
  const float w = std::sin(v * 0.7853982f) * s * 1.4142135f;
  const Vec3 eye(-w, -w, w - 0.1f * s);
  framing.view = lookAt(eye, target);
  framing.fFar = 2.0f * std::sqrt(2.0f * w * w + (w - 0.1f * s) * (w - 0.1f * s)) + 100.0f;
  // The window is s * k high, 0.42 of it below the target and 0.58 above. For s = 64 a small
  // picture shows 96 units and a large one 64, so the small one has more room around the world.
  framing.projection = Mat4::orthographic(-0.5f * s * v * k, h * v * k, -0.42000002f * s * k, 0.58f * s * k,
                                          kNear, framing.fFar);
  framing.uRenderFlags = kWorldRenderFlags;
  framing.clearColour = {0.21568629f, 0.2392157f, 0.25490198f, 0.0f};
  return framing;
}

IconGenerator::IconGenerator() {
  // One instanced renderable of the shared billboard quad: each picture gives it eight instances.
  m_pOccluders = std::make_shared<rend::Renderable>(MaterialCategory_PartsFulltransform, 1, 1);
  rend::Renderable::SubMesh& subMesh = m_pOccluders->m_vecLods[0].m_vecSubMeshes[0];
  takeQuad();
  // The quad spans 0..1 in x and y, a little either side of z = 0.
  subMesh.m_bounds = Aabb::fromMinMax(Vec3(0.0f, 0.0f, -0.015f), Vec3(1.0f, 1.0f, 0.015f));
  subMesh.m_fRadius = 0.5f * glm::length(subMesh.m_bounds.m_max - subMesh.m_bounds.m_min);
  // Without a renderer there is nothing to draw with, and so nothing to report.
  if (g_rigworkMaterialManager != nullptr) {
    const Material* pMaterial =
        g_rigworkMaterialManager->getMaterial(MaterialCategory_PartsFulltransform, "Occluder");
    if (pMaterial == nullptr)
      RW_ASSERT_TEXT("pMaterial");
    else
      subMesh.setMaterial(pMaterial);
  }
  m_pOccluders->m_uPassMask = kOccluderQueueMask;
  m_pOccluders->m_sName = "Occluder";
}

// The scene list is given a bare pointer to the occluders, so they are taken out of it before they
// are destroyed. After a finished createAreaIcon they are out already.
IconGenerator::~IconGenerator() {
  if (m_pOccluders) {
    if (m_pOccluders->m_bInList && g_rigworkRenderStateManager != nullptr)
      if (RenderableList* pList = g_rigworkRenderStateManager->getRenderableList(m_pOccluders->m_eScene))
        pList->removeRenderable(m_pOccluders.get());
    m_pOccluders->destroy();
  }
}

std::array<uint32_t, 2> IconGenerator::getTargetSize(uint32_t uWidth, uint32_t uHeight,
                                                     uint32_t uSupersampling) const {
  // The key must be built as in renderIcon; find is used so that asking adds no empty entry. The
  // answer is the target's size, not the picture's: 220 x 150 at 4 gives 880 x 600.
  const auto it = m_mapTargets.find(uint64_t(uSupersampling) * (uint64_t(uWidth) * 8192u + uHeight));
  if (it == m_mapTargets.end() || !it->second) return {0, 0};
  TextureResource* pTexture = it->second->getTextureResource();
  if (pTexture == nullptr) return {0, 0};
  return {pTexture->getWidth(), pTexture->getHeight()};
}

bool IconGenerator::createTileIcon(const std::string& sPath, uint32_t uWidthCells, uint32_t uHeightCells,
                                   bool bSmall) {
  if (!DirectoryManager::isMacroPath(sPath)) {
    RW_LOG_ERROR("Failed to create tile icon at non valid path: ", sPath);
    return false;
  }
  if (uWidthCells == 0 || uHeightCells == 0) {
    RW_LOG_ERROR("A tile of ", uWidthCells, " x ", uHeightCells, " cells has no picture: ", sPath);
    return false;
  }
  return createAreaIcon(sPath, tileFraming(uWidthCells, uHeightCells, bSmall));
}

bool IconGenerator::createWorldIcon(const std::string& sPath, uint32_t uWidthCells, uint32_t uHeightCells,
                                    bool bSmall) {
  if (!DirectoryManager::isMacroPath(sPath)) {
    RW_LOG_ERROR("Failed to create tile icon at non valid path: ", sPath);
    return false;
  }
  if (uWidthCells == 0 || uHeightCells == 0) {
    RW_LOG_ERROR("A world of ", uWidthCells, " x ", uHeightCells, " cells has no picture: ", sPath);
    return false;
  }
  return createAreaIcon(sPath, worldFraming(uWidthCells, uHeightCells, bSmall));
}

void IconGenerator::takeQuad() {
  rend::Renderable::SubMesh& subMesh = m_pOccluders->m_vecLods[0].m_vecSubMeshes[0];
  BufferResource* pQuad = rend::g_pPartBillboardBuffer;
  subMesh.m_pVertexBuffer = pQuad;
  // Without a quad, or with a stride of zero, the count is 0 and nothing is divided by zero.
  subMesh.m_uVertexCount =
      pQuad != nullptr && pQuad->getStride() ? uint32_t(pQuad->getBufferSize() / pQuad->getStride()) : 0;
  subMesh.m_uVertexStart = 0;
}

bool IconGenerator::createAreaIcon(const std::string& sPath, const Framing& framing) {
  rend::Renderable& occluders = *m_pOccluders;
  // The shared quad is the render state manager's: taken again in case it was made after us.
  takeQuad();
  // addInstance appends, so without the clears a second picture would carry sixteen instances,
  // eight of them from the area before.
  occluders.m_vecInstances.clear();
  occluders.m_instanceData.clear();
  for (const Vec3& vCorner : framing.arrOccluders)
    occluders.addInstance(Transform(vCorner, Quat(1.0f, 0.0f, 0.0f, 0.0f), framing.vOccluderScale),
                          rend::InstanceDataPartsFulltransform{});
  occluders.m_uPassMask = kOccluderQueueMask;
  RenderableList* pList = g_rigworkRenderStateManager != nullptr
                              ? g_rigworkRenderStateManager->getRenderableList(occluders.m_eScene)
                              : nullptr;
  if (pList != nullptr) pList->addRenderable(&occluders);
  // Nothing returns between adding and removing, so a failed picture does not leave the occluders
  // standing in later frames.
  const bool bSaved = renderIcon(sPath, framing.view, framing.projection, kNear, framing.fFar, framing.fWidth,
                                 framing.fHeight, kSupersampling, framing.uRenderFlags, framing.clearColour);
  if (pList != nullptr) pList->removeRenderable(&occluders);
  return bSaved;
}

bool IconGenerator::renderIcon(const std::string& sPath, const Mat4& view, const Mat4& projection,
                               float fNear, float fFar, float fWidth, float fHeight, uint32_t uSupersampling,
                               uint64_t uRenderFlags, const std::array<float, 4>& clearColour) {
  RenderStateManager* pRenderer = g_rigworkRenderStateManager;
  const uint32_t uWidth = uint32_t(fWidth), uHeight = uint32_t(fHeight);
  if (pRenderer == nullptr || uWidth == 0 || uHeight == 0 || uSupersampling == 0) return false;
  const uint32_t uTargetWidth = uSupersampling * uWidth, uTargetHeight = uSupersampling * uHeight;

  // The key works out as target width * 8192 + target height, so equal target sizes share one
  // target: 220 x 150 at 4 and 440 x 300 at 2 both mean 880 x 600. Sizes stay distinct only while
  // the target height is below 8192; the large pictures reach 4320.
  const uint64_t uKey = uint64_t(uSupersampling) * (uint64_t(uWidth) * 8192u + uHeight);
  std::unique_ptr<RenderTargetResource>& pTarget = m_mapTargets[uKey];
  if (!pTarget) {
    pTarget.reset(new (std::nothrow) RenderTargetResource());
    if (!pTarget) {
      RW_LOG_ERROR("Single memory allocation failed (", sizeof(RenderTargetResource), ", IconGenerator, ",
                   __LINE__, ")");
      // Drops the empty entry that the lookup above inserted, so getTargetCount does not count it.
      // pTarget refers into that entry and must not be used after this.
      m_mapTargets.erase(uKey);
      return false;
    }
    pTarget->create(uTargetWidth, uTargetHeight, 7, "Icon");
  }

  FrameSettings settings;
  settings.m_pOutputTarget = pTarget.get();
  settings.m_bColorOverride = true;
  settings.m_arrOverrideColor = clearColour;
  settings.m_environment.m_bNoFog = true;
  settings.m_fNearPlane = fNear;
  settings.m_fFarPlane = fFar;
  settings.m_arrValues2 = {uTargetWidth, uTargetHeight};
  settings.m_uRenderFeatureMask = uRenderFlags;
  // The alternative cascade culling of a distant camera; the first-person scene stays out, as the
  // player's own hands are no part of a picture of the world.
  settings.m_arrFlags[0] = true;
  // The picture's background is its clear colour, so the sky dome stays out.
  settings.m_arrFlags[2] = true;

  // The settings belong to the renderer and not to the frame, so they are copied out, replaced for
  // the one render call and put back before the early return below.
  const RenderQualitySettings saved = pRenderer->getQualitySettings();
  pRenderer->setQualitySettings(iconQuality());
  // A picture gets a single frame, so what is still loading has to be finished before it.
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
  pRenderer->render(0.0f, view, projection, settings);
  pRenderer->setQualitySettings(saved);

  RW_LOG(UTILS::LogFlag::Default, "Saving texture icon to: ", sPath);
  TextureResource* pTexture = pTarget->getTextureResource();
  if (pTexture == nullptr || pTexture->getTexture() == nullptr) {
    RW_LOG_ERROR("No picture was drawn for ", sPath);
    return false;
  }
  return TextureUtil::saveTextureToImageFile(*pTexture->getTexture(), sPath, uWidth, uHeight, false);
}
