#pragma once
// The standalone renderables of one block and one slant, for what draws a single shape on its own
// through full-transform instances rather than through a shape group (effect parts that show a
// shape, mesh particles, the debris of a block): the block as one cube of its block type's texture
// arrays (its own texture at its layer, repeating every tiling factor of blocks), the slant as the
// slant mesh with the slope in the slant's own material and the block-like faces in those of its
// block type. Neither takes part in the visualisation queues. Without a resource manager they
// hold no GPU resources (their materials, meshes and textures are then empty).
//
// Main thread (they make GPU resources).
#include "core/Uuid.h"
#include "renderer/Renderable.h"
#include "renderer/SlantRendering.h"

#include <cstdint>

namespace rend {

// The kind value (`Renderable::m_uKindValue`) a lone block carries; a lone slant carries its
// texture layer (below 256), which its instances repeat.
inline constexpr uint32_t kStandaloneBlockKind = 0x100;
inline bool isStandaloneBlock(const Renderable& renderable) {
  return renderable.m_eMaterialCategory == MaterialCategory_PartsFulltransform &&
         (renderable.m_uKindValue & kStandaloneBlockKind) != 0;
}
inline bool isStandaloneSlant(const Renderable& renderable) {
  return renderable.m_eMaterialCategory == MaterialCategory_SlantsFulltransform;
}

// Renderable kind 4 (full-transform parts), one level, one sub-mesh: "$GAME_DATA/Mesh/cube.mesh"
// in the block material of the shader id's custom tiling, the texture arrays of its tiling, the
// tiling buffer of the shape rendering and an owned "CB_TEXTURE_ARRAY_INDICES" holding the layer.
// Instances: `InstanceDataPartsFulltransform`, the colour word first.
class BlockFullTransformRenderable final : public Renderable {
public:
  BlockFullTransformRenderable(uint8_t uShaderId, uint8_t uTextureLayer);

  uint8_t m_uShaderId = 0;
  uint8_t m_uTextureLayer = 0;
};

// Renderable kind 7 (full-transform slants), one level, two sub-meshes over a slant mesh of its
// own: the slope (indices 0-107) in the slant's material, the block faces (108-131) in the block
// material of its block type with that type's texture arrays and tiling buffer; both read this
// renderable's "CB_SLANT" (the slant value) and the first transform page. Instances:
// `InstanceDataEffect`, see `slantInstanceBytes`.
class SlantFullTransformRenderable final : public Renderable {
public:
  explicit SlantFullTransformRenderable(const Uuid& uuid);
  ~SlantFullTransformRenderable();

  SlantMesh m_mesh;
  BufferResource* m_pSlantConstantBuffer = nullptr;
  uint8_t m_uTextureLayer = 0;
};

// The 8 instance bytes of a full-transform slant: the colour word (red in the top byte), the size
// code (`slantSizeCode`) and the texture layer, each 16 bits.
InstanceDataEffect slantInstanceBytes(uint32_t uColor, const Vec3i& size, uint8_t uTextureLayer);

} // namespace rend
