#pragma once
// Block rendering: blocks are drawn as meshes of face quads, built per 16 x 16 x 16 cell of a
// body's block grid into 16 vertex arrays, one per block shader id. This holds what a shader id
// selects (materials, tiling, render queues), the per-id record the shape rendering manager keeps
// for drawing (`BlockRenderable`) and the per-body container of cell meshes (`BlockCollection`).
//
// Shader id: group = id / 5 (0 opaque, 1 alpha, 2 glass), tiling index = id mod 5 (factors 1, 2,
// 4, 8, 16); id 15 is the visualisation id. The shader-id functions are pure and may be called from
// any thread; block renderables and collections change on the main thread only.
#include "core/BlockVertexArray.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <string>

class TextureResource;
struct Material;

namespace rend {

inline constexpr uint32_t kBlockShaderIdCount = 16;
inline constexpr uint32_t kVisualizationBlockShaderId = 15;

// The names of the block materials of a shader id: "DifAsgNor", "DifAsgNorAlpha", "Glass" (block
// category), "...CustomTilingTextureArrays" (full-transform part category) and "..._Block" (slant
// category). An id outside a table asserts and gives "".
std::string getBlockMaterialName(uint32_t uShaderId);
std::string getBlockTilingMaterialName(uint32_t uShaderId);
std::string getBlockSubMeshMaterialName(uint32_t uShaderId);
// The render queues of the blocks of each group (opaque, alpha, glass, visualisation: id / 5).
inline constexpr uint64_t kBlockGroupQueueMasks[4] = {0x1554000202ull, 0x2AA8004001ull, 0x1554080000ull,
                                                      0x1554000000ull};
// The render queues the blocks of a shader id go to; 0 (asserted) above 15.
uint64_t getBlockRenderQueueMask(uint32_t uShaderId);
// 1, 2, 4, 8 or 16 by tiling index; 1 (asserted) for 15 and above.
uint32_t getBlockTilingFactor(uint32_t uShaderId);
// The shader id of a block type: the group from the material kind (3 glass, 4 alpha, anything
// else opaque), the tiling index from the tiling (1, 2, 4, 8, 16; anything else the 4x4 one).
uint8_t blockShaderIdOf(uint8_t uMaterialKind, uint8_t uTiling);

// What blocks of one shader id are drawn with: the material (null when the block material list has
// no such name) and the diffuse, asg and normal texture arrays of the id's tiling, bound to pixel
// slots 0, 1 and 2.
struct BlockRenderable {
  explicit BlockRenderable(uint32_t uShaderId);
  // Allocates one; null after the logged allocation failure.
  static BlockRenderable* create(uint32_t uShaderId);

  uint32_t m_uShaderId = 0;
  const Material* m_pMaterial = nullptr;
  TextureResource* m_arrTextures[3] = {};
};

// The bits of the arrays of a cell block that hold vertices (bit s for shader id s).
uint16_t filledArraysOf(const CellBlock& block);

// The cell meshes of one body: cell i matches cell i of the body's block grid. Each cell has its
// centre in the body's space (metres), its cell block of 16 vertex arrays and the mask of those
// arrays that hold vertices, which culling reads in place of the arrays. Grows by powers of two;
// removal moves the last cell into the gap. Whoever writes a cell's arrays calls `refreshFilled`
// after (the mesh jobs through their record's mask pointer), so the mask of every cell up to the
// capacity matches its arrays.
class BlockCollection {
public:
  BlockCollection() = default;
  virtual ~BlockCollection();
  BlockCollection(const BlockCollection&) = delete;
  BlockCollection& operator=(const BlockCollection&) = delete;

  // A new cell at centre (0, 0, 0) with empty arrays; its index.
  virtual uint32_t add();
  // Makes room for n cells (the growth rule of BlockVertexArray).
  virtual void reserve(uint32_t n);
  virtual void remove(uint32_t uIndex);
  virtual void setCapacity(uint32_t n);

  // The centre of a cell of the grid at integer cell coordinates.
  static Vec3 cellCentre(const Vec3i& cell);

  // Moves the cells out of another collection into this one (used when the body arrays move).
  void swap(BlockCollection& other) noexcept;
  // Sets the cell's mask from its arrays.
  void refreshFilled(uint32_t uIndex) { m_pFilled[uIndex] = filledArraysOf(m_pCellBlocks[uIndex]); }

  uint32_t m_uCount = 0;
  uint32_t m_uCapacity = 0;
  Vec3* m_pCentres = nullptr;
  CellBlock* m_pCellBlocks = nullptr;
  uint16_t* m_pFilled = nullptr;
};

} // namespace rend
