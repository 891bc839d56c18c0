#pragma once
// Block drawing from the render queue: the block meshes that the shape render systems list for a
// queue, drawn with the block material of each mesh's shader id, the vertices streamed through a
// borrowed vertex buffer per draw. Main thread.
#include "renderer/RenderQueue.h"
#include "renderer/ShapeGroup.h"

#include <cstdint>
#include <vector>

namespace rend {

class Renderer;

struct BlockListDraw {
  const BlockSubMesh* pSubMesh = nullptr;
  uint32_t uShaderId = 0; // the sub-mesh slot: selects the block material
  uint64_t uSortKey = 0;
};

// A bucket's block list: its arrListData[QueueList_Blocks] points to one, and its list count is the
// number of draws.
struct BlockDrawList {
  std::vector<BlockListDraw> vecDraws; // sorted by key
};

// The block material of a shader id ("DifAsgNor" 0-4, "DifAsgNorAlpha" 5-9, "Glass" 10-14,
// "Visualization" 15); empty above 15.
const char* getBlockMaterialName(uint32_t uShaderId);

// Draws the list's meshes in order with the pipeline of the params' permutation, variant and
// quality. A mesh whose material or pipeline is missing is left out.
void drawBlockList(Renderer& renderer, const BlockDrawList& list, const QueueDrawParams& params);

// Makes drawBlockList the render queue's drawer of block lists. Called once at start-up.
void registerBlockRendering();

} // namespace rend
