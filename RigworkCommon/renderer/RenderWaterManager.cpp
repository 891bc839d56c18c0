#include "renderer/RenderWaterManager.h"

#include "Resources/Image1D.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"

namespace {
const char* const kColourMaps[RenderWaterType_COUNT] = {
    "$SURVIVAL_DATA/Lighting/Textures/underwater_colormap.tga",
    "$SURVIVAL_DATA/Lighting/Textures/underchemical_colormap.tga",
    "$SURVIVAL_DATA/Lighting/Textures/underoil_colormap.tga",
};
} // namespace

RenderWaterManager::RenderWaterManager() {
  for (uint32_t i = 0; i < RenderWaterType_COUNT; ++i) {
    if (g_rigworkResourceManager)
      m_arrFogTextures[i] = g_rigworkResourceManager->loadFileTexture(
          kColourMaps[i], -1, -1, resource::TextureResourceLayout_RGBA8, 1, 0);
    m_arrFogImages[i] = std::make_unique<Image1D>();
    m_arrFogImages[i]->load(kColourMaps[i], 0.5f, -1);
  }
}

RenderWaterManager::~RenderWaterManager() = default;

void RenderWaterManager::releaseTextures() {
  for (TextureResource*& pTexture : m_arrFogTextures) {
    if (pTexture && g_rigworkResourceManager) g_rigworkResourceManager->destroyFileTexture(pTexture);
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

int32_t RenderWaterManager::findWaterAt(const Vec3& p) const {
  for (const Volume& v : m_vecVolumes)
    if (p.x >= v.min.x && p.x < v.max.x && p.y >= v.min.y && p.y < v.max.y && p.z >= v.min.z && p.z < v.max.z)
      return int32_t(v.eType);
  return -1;
}
