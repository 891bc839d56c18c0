#pragma once
// The shape rendering manager (`g_rigworkShapeRendering`): everything the shape groups of every
// world share to draw blocks, slants and parts: the part renderables (one per part uuid, loaded on
// first use and checked against the lod and sub-mesh limits), the slant renderables (one per slant
// uuid), the 16 block renderables (one per block shader id, made by init), the block-type table
// that block grid cells index, the block texture arrays, and the shared GPU resources (five tiling
// buffers, the line buffer and texture, the slant mesh and its constant buffer).
//
// The shape database owns the object: its constructor creates it and installs the source through
// which renderables and slant definitions are read (the shape database sits above this layer), and
// it registers block definitions after each load of shape sets. Main thread; the parallel collect
// tasks of the render systems only read.
#include "Resources/BlockTextures.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "renderer/BlockRendering.h"
#include "renderer/BlockVertexStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AnimationCollection;
class BufferResource;
class IndexBufferResource;
class SkeletonResource;
class TextureResource;

namespace rend {
class Renderable;
class SlantRenderable;
} // namespace rend
using Renderable = rend::Renderable;

// A registered block definition as block grids and slants read it: shader id (0-14), material kind
// (1 opaque, 3 glass, 4 alpha), tiling (1, 2, 4, 8, 16 as registered) and texture layer.
struct BlockType {
  uint8_t uShaderId = 0;
  uint8_t uMaterialKind = 0;
  uint8_t uTiling = 0;
  uint8_t uLayer = 0;
};
static_assert(sizeof(BlockType) == 4);

// The render part of a block definition.
using BlockRenderInfo = BlockTextureSet;

// The render definition of a slant shape, as the shape database keeps it per uuid.
struct SlantRenderInfo {
  std::string sMaterial = "Dif";
  std::vector<std::string> vecTextures;
  std::array<uint8_t, 16> arrTilingData{};
  float fSlantValue = 0.15f;
  Uuid blockUuid; // the block whose block type gives the block faces their look
};

// The part renderable of one part or joint uuid.
struct PartRenderable {
  static constexpr uint32_t kMaxLods = 4;
  static constexpr uint32_t kMaxSubMeshes = 32;

  Uuid uuid;
  std::shared_ptr<Renderable> m_pRenderable;
  Aabb bounds; // lod 0
  // Present only when lod 0 has a skeleton.
  const SkeletonResource* m_pSkeleton = nullptr;
  const AnimationCollection* m_pAnimations = nullptr;
  // Per lod 0..3, the name hash (subMeshNameHash) of each of its first 32 sub-meshes.
  std::array<std::vector<uint32_t>, kMaxLods> arrSubMeshIds;
};

// What the shape rendering reads of the shape database.
struct ShapeRenderingSource {
  // A new renderable of a part uuid in the instanced form (mode 0) or with full transforms (1);
  // null when the uuid has none.
  std::function<std::shared_ptr<Renderable>(const Uuid&, int32_t iMode)> fnLoadPartRenderable;
  // The skeleton and animations of a part's renderable (null without).
  std::function<const SkeletonResource*(const Uuid&)> fnPartSkeleton;
  std::function<const AnimationCollection*(const Uuid&)> fnPartAnimations;
  // The slant render definition of a uuid (the default record for a uuid without one).
  std::function<SlantRenderInfo(const Uuid&)> fnSlantInfo;
  // The block-type index of a block uuid, 0 when it is not a registered block.
  std::function<uint32_t(const Uuid&)> fnBlockTypeIndex;
};

// The maps' uuid hash: the 16 bytes folded in order with the boost-style combine step from 0.
struct ShapeRenderingUuidHash {
  size_t operator()(const Uuid& uuid) const noexcept {
    uint64_t h = 0;
    for (uint8_t b : uuid.m_arrBytes)
      h ^= uint64_t(b) + 0x9E3779B9ull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};

class ShapeRendering {
public:
  ShapeRendering();
  ~ShapeRendering();
  ShapeRendering(const ShapeRendering&) = delete;
  ShapeRendering& operator=(const ShapeRendering&) = delete;

  void setSource(ShapeRenderingSource source) { m_source = std::move(source); }
  const ShapeRenderingSource& getSource() const { return m_source; }

  // Registers one block definition; its index in the block-type table. A uuid registered again
  // keeps its index (so repeated registrations cannot push later blocks past the 256 indices a
  // grid cell holds), with the record of the new definition.
  uint32_t addBlockType(const Uuid& uuid, const BlockRenderInfo& info);
  // The GPU side, once, after the first registration: the block texture arrays, the 16 block
  // renderables, the line buffer and texture, the slant mesh and its buffer.
  void init();
  bool isInitialized() const { return m_bInitialized; }

  // The part renderable of a uuid, made on first call; null (logged every time) when the uuid has
  // no usable renderable.
  PartRenderable* getPartRenderable(const Uuid& uuid);
  // The slant renderable of a uuid, made on first call; never null.
  rend::SlantRenderable* getSlantRenderable(const Uuid& uuid);

  // The tiling buffer of log2 of a tiling factor (0..4; anything else the first).
  BufferResource* getTilingBuffer(uint32_t uLog2) const {
    return m_arrTilingConstantBuffers[uLog2 < 5 ? uLog2 : 0];
  }
  const BlockType& getBlockType(uint32_t uIndex) const {
    return m_vecBlockTypes[uIndex < m_vecBlockTypes.size() ? uIndex : 0];
  }
  const std::vector<Uuid>& getBlockUuids() const { return m_vecBlockUuids; }
  // The definition a block-type index was last registered with (the zero record's: defaults).
  const BlockRenderInfo& getBlockInfo(uint32_t uIndex) const {
    return m_vecBlockInfos[uIndex < m_vecBlockInfos.size() ? uIndex : 0];
  }
  const BlockTextures& getBlockTextures() const { return m_blockTextures; }

  std::unordered_map<Uuid, PartRenderable, ShapeRenderingUuidHash> m_mapPartRenderables;
  std::array<rend::BlockRenderable*, rend::kBlockShaderIdCount> m_vecBlockRenderables{};
  std::vector<BlockType> m_vecBlockTypes;
  BlockTextures m_blockTextures;
  std::array<BufferResource*, 5> m_arrTilingConstantBuffers{};
  TextureResource* m_pConnectionTexture = nullptr;
  BufferResource* m_pLineConstantBuffer = nullptr;
  std::unordered_map<Uuid, std::unique_ptr<rend::SlantRenderable>, ShapeRenderingUuidHash>
      m_mapSlantRenderables;
  BufferResource* m_pSlantVertexBuffer = nullptr;
  IndexBufferResource* m_pSlantIndexBuffer = nullptr;
  BufferResource* m_pSlantConstantBuffer = nullptr;
  // The GPU copies of the cell meshes' block vertices the block draws read.
  std::unique_ptr<rend::BlockVertexStore> m_pBlockVertexStore;

private:
  ShapeRenderingSource m_source;
  std::vector<Uuid> m_vecBlockUuids; // per block-type index
  std::vector<BlockRenderInfo> m_vecBlockInfos;
  bool m_bInitialized = false;
};

extern ShapeRendering* g_rigworkShapeRendering;
