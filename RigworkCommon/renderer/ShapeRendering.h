#pragma once
// Block and part rendering state of the shape database: the table of block texture sets that
// block rendering draws from. Registration runs on the main thread while a game loads.
#include "Resources/BlockTextures.h"
#include "core/Uuid.h"

#include <cstdint>
#include <memory>
#include <vector>

class Renderable;

class ShapeRendering {
public:
  struct BlockEntry {
    Uuid m_uuid;
    BlockTextureSet m_textures;
  };

  ShapeRendering();
  ~ShapeRendering();
  ShapeRendering(const ShapeRendering&) = delete;
  ShapeRendering& operator=(const ShapeRendering&) = delete;

  // Registers a block's texture set and gives the block render index it is drawn with.
  int32_t registerBlock(const Uuid& uuid, const BlockTextureSet& textures);
  const std::vector<BlockEntry>& getBlocks() const { return m_vecBlocks; }

  // The renderable of a block drawn with the entry at a block render index (empty when there is
  // no such entry), and of a slant block.
  std::shared_ptr<Renderable> createBlockRenderable(int32_t iBlockIndex) const;
  std::shared_ptr<Renderable> createSlantRenderable(const Uuid& uuid) const;

private:
  std::vector<BlockEntry> m_vecBlocks;
};

extern ShapeRendering* g_rigworkShapeRendering;
