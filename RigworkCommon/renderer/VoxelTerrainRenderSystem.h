#pragma once
// The voxel terrain render system: draws the meshed chunks of voxel terrain that the voxel terrain
// code puts into a render queue bucket, with the regular pipeline for leaves and the
// level-of-detail pipeline for the reduced levels, the manager's two constant buffers and the
// ground material textures of each chunk's set; one indexed draw per chunk, state bound again only
// when it changes. Main thread.
#include "renderer/RenderQueue.h"

#include <cstdint>
#include <vector>

class BufferResource;
class IndexBufferResource;
class TextureResource;
struct ShaderDesc;

namespace rend {

class Renderer;

// One chunk draw of a bucket. Key bits 0-7: the level-of-detail value (the transition faces of a
// reduced level); bits 8-15: the pipeline kind (0 regular, any other the level-of-detail one);
// bits 16-47: the material set id.
struct VoxelChunkDraw {
  uint64_t uKey = 0;
  uint32_t uRecord = 0;
};

struct VoxelChunkRecord {
  float arrPosition[3] = {0.0f, 0.0f, 0.0f}; // the chunk's world position
  BufferResource* pVertexBuffer = nullptr;
  IndexBufferResource* pIndexBuffer = nullptr;
  uint32_t uIndexCount = 0;
  uint32_t uFirstIndex = 0;
};

struct VoxelMaterialTextures {
  uint32_t uId = 0;
  TextureResource* arrTextures[3] = {}; // colour, asg and normal arrays
};

// What the draws of a frame share: the chunk records, the voxel terrain manager's "CB_VOXEL_TERRAIN"
// and "CB_VOXEL_WORLD_POS" buffers and its ground material sets with the default set.
struct VoxelTerrainDrawSource {
  std::vector<VoxelChunkRecord> vecRecords;
  BufferResource* pLodDataBuffer = nullptr;
  BufferResource* pWorldBuffer = nullptr;
  std::vector<VoxelMaterialTextures> vecMaterialSets;
  VoxelMaterialTextures defaultSet;

  // The set of the id, else the default set.
  const VoxelMaterialTextures& findMaterialSet(uint32_t uId) const;
};

// A bucket's voxel terrain list: its arrListData[QueueList_VoxelTerrain] points to one, and its
// list count is the number of draws.
struct VoxelTerrainList {
  const VoxelTerrainDrawSource* pSource = nullptr;
  std::vector<VoxelChunkDraw> vecDraws; // sorted by key
};

// The program description of one of the four pipelines.
ShaderDesc voxelTerrainShaderDesc(bool bLevelOfDetail, bool bDepthOnly);

// Draws the list's chunks in order; a missing pipeline or constant buffer is reported and drawing
// goes on with what is bound. A chunk without buffers is skipped.
void drawVoxelTerrain(Renderer& renderer, const VoxelTerrainList& list, bool bDepthOnly);

// Makes drawVoxelTerrain the render queue's drawer of voxel terrain lists (depth only in the depth
// permutation). Called once at start-up.
void registerVoxelTerrainRenderSystem();

} // namespace rend
