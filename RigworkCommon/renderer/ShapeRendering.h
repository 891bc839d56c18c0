#pragma once
// Block and part rendering state of the shape database: the table of block texture sets that
// block rendering draws from, and the block texture arrays their layers live in. Registration runs
// on the main thread while a game loads; init makes the arrays once all blocks are known.
#include "Resources/BlockTextures.h"
#include "core/Uuid.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;

class ShapeRendering {
public:
  struct BlockEntry {
    Uuid m_uuid;
    BlockTextureSet m_textures;
    uint32_t m_uTextureLayer = 0; // in the arrays of the block's tiling
  };

  ShapeRendering();
  ~ShapeRendering();
  ShapeRendering(const ShapeRendering&) = delete;
  ShapeRendering& operator=(const ShapeRendering&) = delete;

  // Registers a block's texture set and gives the block render index it is drawn with.
  int32_t registerBlock(const Uuid& uuid, const BlockTextureSet& textures);
  const std::vector<BlockEntry>& getBlocks() const { return m_vecBlocks; }
  // The GPU side, once, after the first registration: so far the block texture arrays of every
  // tiling that has blocks, streamable.
  void init();
  const BlockTextures& getBlockTextures() const { return m_blockTextures; }

  // The renderable of a block drawn with the entry at a block render index (empty when there is
  // no such entry), and of a slant block.
  std::shared_ptr<Renderable> createBlockRenderable(int32_t iBlockIndex) const;
  std::shared_ptr<Renderable> createSlantRenderable(const Uuid& uuid) const;

private:
  std::vector<BlockEntry> m_vecBlocks;
  BlockTextures m_blockTextures; // released with this object, through the resource manager
};

extern ShapeRendering* g_rigworkShapeRendering;
