#pragma once
// The sky: a dome mesh drawn with a colour map and a detail map by the material manager's sky
// pipeline. The render state manager makes the record at initialisation (right after the text
// renderable manager), loads it once and draws it from its frame and preview passes, after the
// geometry: the dome lies on the far plane and shows only where nothing was drawn. Main thread.
class MeshResource;
class TextureResource;

namespace rend {

class Renderer;

class SkyResources {
public:
  static constexpr const char* kColorMapPath = "$SURVIVAL_DATA/Lighting/Textures/skybox_colormap.tga";
  static constexpr const char* kDetailMapPath = "$SURVIVAL_DATA/Lighting/Textures/skybox_detail.tga";
  static constexpr const char* kDomeMeshPath = "$GAME_DATA/Mesh/skydome.mesh";

  // The dome mesh (vertex format 3: position and first texture coordinates), then the two maps.
  void load();
  // One draw of the dome; nothing without a pipeline or mesh.
  void draw(Renderer& renderer);
  // Gives the two textures back to the resource manager (shutdown); the mesh stays with it.
  void release();

  TextureResource* m_pColorMap = nullptr;  // slot 0
  TextureResource* m_pDetailMap = nullptr; // slot 1
  MeshResource* m_pDomeMesh = nullptr;
};

} // namespace rend
