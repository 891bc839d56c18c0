#pragma once
// The textures the liquid renderer draws water, chemicals and oil with: for each liquid the fog
// colour map seen from inside it and its caustics. The render state manager loads them once, when
// the renderer starts, and hands them back when it shuts down.
//
// Main thread.
#include <array>
#include <cstdint>

class ResourceManager;
class TextureResource;

class LiquidTextures {
public:
  enum Texture : uint32_t {
    WaterFog = 0,
    ChemicalFog,
    OilFog,
    WaterCaustics,
    ChemicalCaustics,
    OilCaustics,
    Texture_COUNT
  };

  struct Source {
    const char* szPath;
    const char* szDisplayName;
    uint32_t uLayout, uMips, uFlags;
  };
  static const std::array<Source, Texture_COUNT>& getSources();

  LiquidTextures() = default;
  LiquidTextures(const LiquidTextures&) = delete;
  LiquidTextures& operator=(const LiquidTextures&) = delete;

  // Loads every texture that is not loaded yet; a file that cannot be read keeps its placeholder
  // (the resource manager reports it).
  void load(ResourceManager& resources);
  // Hands every texture back to the resource manager.
  void release(ResourceManager& resources);

  TextureResource* get(Texture eTexture) const { return m_arrTextures[eTexture]; }

private:
  std::array<TextureResource*, Texture_COUNT> m_arrTextures{};
};
