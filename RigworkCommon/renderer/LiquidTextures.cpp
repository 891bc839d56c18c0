/*
 * Keeps one texture per entry of a fixed source table, three fog maps and three caustics. load()
 * fills the empty places through the resource manager and release() gives them back, after which
 * load() can be called again.
 */
#include "renderer/LiquidTextures.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"

// The rows must stay in the order of the texture enum, because load() uses the same index for the
// table and for m_arrTextures.
const std::array<LiquidTextures::Source, LiquidTextures::Texture_COUNT>& LiquidTextures::getSources() {
  // Fog maps are small colour tables read as they are; caustics are one grey channel, compressed.
  static const std::array<Source, Texture_COUNT> s_arrSources = {{
      {"$SURVIVAL_DATA/Lighting/Textures/underwater_colormap.tga", "Water fog map", 7, 1, 0},
      {"$SURVIVAL_DATA/Lighting/Textures/underchemical_colormap.tga", "Chemical fog map", 7, 1, 0},
      {"$SURVIVAL_DATA/Lighting/Textures/underoil_colormap.tga", "Oil fog map", 7, 1, 0},
      {"$SURVIVAL_DATA/Lighting/Textures/underwater_caustics_gra.tga", "Water caustics", 3, 1, 32},
      {"$SURVIVAL_DATA/Lighting/Textures/underchemical_caustics_gra.tga", "Chemical caustics", 3, 1, 32},
      {"$SURVIVAL_DATA/Lighting/Textures/underoil_caustics_gra.tga", "Oil caustics", 3, 1, 32},
  }};
  return s_arrSources;
}

void LiquidTextures::load(ResourceManager& resources) {
  for (uint32_t i = 0; i < Texture_COUNT; ++i) {
    // Skipping filled places makes repeated calls cheap and avoids losing a loaded texture. One
    // that failed stays null and is tried again on the next call.
    if (m_arrTextures[i]) continue;
    const Source& source = getSources()[i];
    m_arrTextures[i] =
        resources.loadFileTexture(source.szPath, -1, -1, source.uLayout, source.uMips, source.uFlags);
    if (m_arrTextures[i]) m_arrTextures[i]->m_sDebugName = source.szDisplayName;
  }
}

void LiquidTextures::release(ResourceManager& resources) {
  for (TextureResource*& pTexture : m_arrTextures) {
    if (pTexture) resources.destroyFileTexture(pTexture);
    // Cleared so that a later load() does not take the destroyed texture for a loaded one.
    pTexture = nullptr;
  }
}
