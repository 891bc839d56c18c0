/*
 * Keeps the fog colour maps of the three liquids and turns the frame's water surfaces into
 * instances of one quad batch. Volumes and surfaces gather in separate lists: findWaterAt reads
 * the first, submitSurfaces the second. Surfaces must be added before submitSurfaces and submitted
 * before endFrame, which empties both lists.
 */
#include "renderer/RenderWaterManager.h"

#include "Resources/Image1D.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"

#include <cmath>

namespace {
const char* const kColourMaps[RenderWaterType_COUNT] = {
    "$SURVIVAL_DATA/Lighting/Textures/underwater_colormap.tga",
    "$SURVIVAL_DATA/Lighting/Textures/underchemical_colormap.tga",
    "$SURVIVAL_DATA/Lighting/Textures/underoil_colormap.tga",
};
constexpr const char* kSurfaceRenderable = "$GAME_DATA/Mesh/Water/water_surface.rend";
// The water queues (23 and 24) the surfaces are drawn in.
constexpr uint64_t kWaterQueues = 0x1800000ull;
} // namespace

RenderWaterManager::RenderWaterManager() {
  for (uint32_t i = 0; i < RenderWaterType_COUNT; ++i) {
    // Without a resource manager the texture stays null, while the image below is loaded all the
    // same.
    if (g_rigworkResourceManager)
      m_arrFogTextures[i] = g_rigworkResourceManager->loadFileTexture(
          kColourMaps[i], -1, -1, resource::TextureResourceLayout_RGBA8, 1, 0);
    m_arrFogImages[i] = std::make_unique<Image1D>();
    m_arrFogImages[i]->load(kColourMaps[i], 0.5f, -1);
  }
}

// Defaulted here because Image1D is only declared in the header, and unique_ptr needs the complete
// type to delete it.
RenderWaterManager::~RenderWaterManager() = default;

uint32_t RenderWaterManager::surfaceColour(uint32_t eType) {
  // Water a clear blue green, chemicals a poisonous green, oil nearly black: the tint the depth
  // under the surface deepens (the water program absorbs the light behind it by this colour).
  static constexpr uint32_t arrColours[RenderWaterType_COUNT] = {0x3C8CA000u, 0x78B42800u, 0x1E160C00u};
  // An unknown type gets the water tint without a report, unlike the fog getters, which assert and
  // return null.
  return eType < RenderWaterType_COUNT ? arrColours[eType] : arrColours[0];
}

void RenderWaterManager::addSurface(const Volume& surface) {
  const float fWidth = surface.max.x - surface.min.x, fDepth = surface.max.y - surface.min.y;
  // Written as !(x > 0) so that a NaN extent is turned away along with zero and negative ones.
  if (!(fWidth > 0.0f) || !(fDepth > 0.0f) || !std::isfinite(fWidth) || !std::isfinite(fDepth) ||
      !std::isfinite(surface.max.z))
    return;
  m_vecSurfaces.push_back(surface);
}

void RenderWaterManager::submitSurfaces() {
  // Hidden before the early return, so that a frame without surfaces does not go on showing the
  // last submitted ones.
  m_surfaceBatch.hide();
  if (m_vecSurfaces.empty()) return;
  if (m_surfaceBatch.m_strRenderable.empty()) {
    m_surfaceBatch.m_strRenderable = kSurfaceRenderable;
    m_surfaceBatch.m_uRenderQueueMask = kWaterQueues;
  }
  // A rectangle from (10, 20) to (14, 26) at height 3 gets scales 4 and 6 and translation (10, 20,
  // 3), which takes the quad's corner (1, 1, 0) to (14, 26, 3).
  for (const Volume& surface : m_vecSurfaces) {
    VisualizationInstance instance{};
    // The unit quad (0..1 across x and y) stretched over the rectangle at the surface's height.
    instance.arrRows[0][0] = surface.max.x - surface.min.x;
    instance.arrRows[0][3] = surface.min.x;
    instance.arrRows[1][1] = surface.max.y - surface.min.y;
    instance.arrRows[1][3] = surface.min.y;
    instance.arrRows[2][2] = 1.0f;
    instance.arrRows[2][3] = surface.max.z;
    instance.uColor = surfaceColour(surface.eType);
    // Once the batch refuses an instance the remaining surfaces are dropped, but those already
    // added are still submitted.
    if (!m_surfaceBatch.addInstance(instance)) break;
  }
  m_surfaceBatch.submit();
}

void RenderWaterManager::releaseTextures() {
  m_surfaceBatch.destroy();
  for (TextureResource*& pTexture : m_arrFogTextures) {
    if (pTexture && g_rigworkResourceManager) g_rigworkResourceManager->destroyFileTexture(pTexture);
    // Cleared even without a manager, so getFogTexture returns null from here on and a second call
    // has no texture to hand back.
    pTexture = nullptr;
  }
}

TextureResource* RenderWaterManager::getFogTexture(uint32_t eType) const {
  if (eType >= RenderWaterType_COUNT) {
    RW_ASSERT_TEXT("eType < RenderWaterType_COUNT");
    return nullptr;
  }
  return m_arrFogTextures[eType];
}

const Image1D* RenderWaterManager::getFogImage(uint32_t eType) const {
  if (eType >= RenderWaterType_COUNT) {
    RW_ASSERT_TEXT("eType < RenderWaterType_COUNT");
    return nullptr;
  }
  return m_arrFogImages[eType].get();
}

// The half-open test gives a point on a shared face to one box: with z ranges 0..5 and 5..8, z = 5
// lies in the second. Where boxes overlap, the one added first wins.
int32_t RenderWaterManager::findWaterAt(const Vec3& p) const {
  for (const Volume& v : m_vecVolumes)
    if (p.x >= v.min.x && p.x < v.max.x && p.y >= v.min.y && p.y < v.max.y && p.z >= v.min.z && p.z < v.max.z)
      return int32_t(v.eType);
  return -1;
}
