/*
 * Keeps the ground tiles' data per slot and turns it, for each view, into index lists. A slot is
 * taken, filled by uploadTile and shown by markUsed; only then can collect pick it. Dividing a
 * slot by the tiles per draw call gives its draw call, the remainder its place in that call's
 * buffers and textures. Uploads bump a revision per draw call, which collect hashes together with
 * the visible slots to decide whether a view's lists must be rebuilt. GPU objects are created at
 * the first upload that finds a resource manager and a device; until then just the CPU side is
 * updated.
 */
#include "renderer/TerrainSurfaceRenderSystem.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "platform/concurrency/Parallel.h"
#include "renderer/Frustum.h"
#include "renderer/dx11/d3d11_device.h"

#include <glm/geometric.hpp>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

TerrainSurfaceRenderSystem* createTerrainSurfaceRenderSystem() {
  return new (std::nothrow) TerrainSurfaceRenderSystem();
}

TerrainSurfaceRenderSystem::~TerrainSurfaceRenderSystem() { releaseGpuResources(); }

int32_t TerrainSurfaceRenderSystem::takeRenderSlot() {
  if (!m_vecFreeSlots.empty()) {
    const int32_t iSlot = m_vecFreeSlots.back();
    m_vecFreeSlots.pop_back();
    return iSlot;
  }
  if (m_iSlotCount < kMaxRenderSlots) {
    m_vecSlots.resize(size_t(m_iSlotCount) + 1);
    return m_iSlotCount++;
  }
  RW_ASSERT_TEXT("false && \"Tile limit reached!\"");
  return -1;
}

void TerrainSurfaceRenderSystem::giveBackRenderSlot(int32_t iSlot) {
  if (iSlot < 0 || iSlot >= m_iSlotCount) return;
  hideTile(iSlot);
  m_vecSlots[size_t(iSlot)].vecIndices.clear();
  m_mapTiles.erase(iSlot);
  m_vecFreeSlots.push_back(iSlot);
}

void TerrainSurfaceRenderSystem::setGroundTextures(TextureResource* pDiffuse, TextureResource* pAsg,
                                                   TextureResource* pNormal) {
  m_block.arrShared[0] = pDiffuse;
  m_block.arrShared[1] = pAsg;
  m_block.arrShared[2] = pNormal;
}

bool TerrainSurfaceRenderSystem::ensureGpuResources() {
  // The outcome of the one real attempt sticks: success and failure both return here afterwards. A
  // missing manager or device does not count as an attempt, so later uploads ask again.
  if (m_bGpuTried) return m_bGpu;
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager || !rend::D3D11Device::getInstance()) return false;
  m_bGpuTried = true;
  // Every draw call's vertices stay resident; tiles write their own range.
  const std::vector<uint8_t> vecZero(size_t(kTilesPerDrawCall) * kTileVertexBytes, 0);
  for (uint32_t k = 0; k < kDrawCalls; ++k) {
    rend::TerrainTileGroup& group = m_block.arrGroups[k];
    const std::string sIndex = std::to_string(k);
    group.pVertexBuffer =
        pManager->createBuffer(vecZero.data(), vecZero.size(), kVertexStride, resource::BufferType_Vertex,
                               "TileVertexBuffer" + sIndex, resource::BufferUsage_Default);
    group.pConstantBuffer = pManager->createBuffer(group.arrLevelConstants, sizeof(group.arrLevelConstants),
                                                   16, resource::BufferType_Constant, "TileInfo:" + sIndex,
                                                   resource::BufferUsage_Dynamic);
    for (uint32_t t = 0; t < 2; ++t)
      group.arrTextures[t] = pManager->createSystemTextureArray(
          int32_t(kMaterialSide), int32_t(kMaterialSide), kTilesPerDrawCall, SystemTexture_Default,
          resource::TextureResourceLayout_RGBA8, 1, 0,
          std::string(t == 0 ? "TerrainMaterialTextureA:" : "TerrainMaterialTextureB:") + sIndex);
    if (!group.pVertexBuffer || !group.pConstantBuffer || !group.arrTextures[0] || !group.arrTextures[1]) {
      RW_LOG_ERROR("Terrain surface: could not create the buffers of tile draw call ", k);
      releaseGpuResources();
      m_bGpuTried = true;
      return false;
    }
  }
  if (MaterialManager* pMaterials = pManager->getMaterialManager()) {
    m_block.pColourPipeline = pMaterials->m_pTerrainSurfacePipeline;
    m_block.pDepthPipeline = pMaterials->m_pTerrainSurfaceDepthPipeline;
  }
  m_bGpu = true;
  return true;
}

// Frees what the draw calls own and clears the pointers, so a second run finds nothing to destroy.
// The textures in arrShared come from setGroundTextures and are left alone, and without a manager
// the pointers are just dropped.
void TerrainSurfaceRenderSystem::releaseGpuResources() {
  ResourceManager* pManager = g_rigworkResourceManager;
  for (rend::TerrainTileGroup& group : m_block.arrGroups) {
    if (pManager) {
      if (group.pVertexBuffer) pManager->destroyBuffer(group.pVertexBuffer);
      if (group.pConstantBuffer) pManager->destroyBuffer(group.pConstantBuffer);
      for (TextureResource* pTexture : group.arrTextures)
        if (pTexture) pManager->destroySystemTexture(pTexture);
    }
    group.pVertexBuffer = group.pConstantBuffer = nullptr;
    group.arrTextures[0] = group.arrTextures[1] = nullptr;
  }
  m_block.pColourPipeline = m_block.pDepthPipeline = nullptr;
  m_bGpu = false;
}

void TerrainSurfaceRenderSystem::uploadTile(int32_t iRenderId, TileDraw draw) {
  if (iRenderId < 0 || iRenderId >= m_iSlotCount) return;
  // Slot 115 is tile 2 of draw call 1. The split also keeps indices within 16 bits: 113 x 576 =
  // 65,088 vertices, so the last one is 65,087, below the 0xFFFF restart value.
  const uint32_t uCall = uint32_t(iRenderId) / kTilesPerDrawCall, t = uint32_t(iRenderId) % kTilesPerDrawCall;
  if (uCall >= kDrawCalls) {
    RW_ASSERT_TEXT("uCallIdx < terrain::TileDrawCallCount");
    return;
  }
  SlotData& slot = m_vecSlots[size_t(iRenderId)];
  slot.boundsMin = glm::min(draw.boundsMin, draw.boundsMax);
  slot.boundsMax = glm::max(draw.boundsMin, draw.boundsMax);
  const Vec3 half = (slot.boundsMax - slot.boundsMin) * 0.5f;
  // The sphere encloses the whole box: half extents of (3, 4, 0) give a radius of 5, stored as -5;
  // collect flips the sign back.
  slot.sphere = Vec4(slot.boundsMin + half, -glm::length(half));
  slot.vecIndices = draw.vecIndices;
  TileInfo info;
  info.fOriginX = float(draw.iOriginX);
  info.fOriginY = float(draw.iOriginY);
  // Level 3 gives 16. The clamp bounds the shift, so the result lies between 2 and 256.
  info.fLodScale = float(2 << std::clamp(draw.iLevel, 0, 7));
  for (uint32_t e = 0; e < 4; ++e)
    if (draw.arrStitch[e]) info.uFlags |= 1u << e;
  // Written before the GPU objects are ensured, so a first upload creates its constant buffer with
  // this record already in it.
  writeTileInfo(iRenderId, info);
  if (ensureGpuResources()) {
    rend::TerrainTileGroup& group = m_block.arrGroups[uCall];
    rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    for (uint32_t m = 0; m < 2; ++m) {
      // A grid that does not have exactly 47 x 47 = 2,209 words is skipped and the layer keeps its
      // former texels; rows are 188 bytes apart.
      const std::vector<uint32_t>& vecWords = m == 0 ? draw.vecMaterialWords0 : draw.vecMaterialWords1;
      TextureResource* pTexture = group.arrTextures[m];
      if (vecWords.size() == size_t(kMaterialSide) * kMaterialSide && pTexture)
        pTexture->updateData(vecWords.data(), kMaterialSide * 4, kMaterialLayerBytes, t);
    }
    if (draw.vecVertices.size() == kTileVertexBytes && group.pVertexBuffer &&
        group.pVertexBuffer->getBuffer()) {
      if (group.pVertexBuffer->getUsage() != resource::BufferUsage_Default)
        RW_ASSERT_TEXT("m_usage == resource::BufferUsage_Default");
      pDevice->updateBufferRange(draw.vecVertices.data(), kTileVertexBytes, t * kTileVertexBytes,
                                 (t + 1) * kTileVertexBytes, group.pVertexBuffer->getBuffer()->getBuffer());
    }
  }
  // Counted even without a device: the new revision changes collect's hash, so a view rebuilds its
  // lists although the visible slots may be the same.
  ++m_arrRevisions[uCall];
  // The CPU copy keeps what tests and the surface look at, not the vertex bytes.
  draw.vecVertices.clear();
  draw.vecVertices.shrink_to_fit();
  m_mapTiles[iRenderId] = std::move(draw);
}

// Keeps two copies in step: m_arrInfos, which getTileInfo and setStitch read, and the draw call's
// constant block, whose bDirty flag marks it as changed.
void TerrainSurfaceRenderSystem::writeTileInfo(int32_t iSlot, const TileInfo& info) {
  const uint32_t uCall = uint32_t(iSlot) / kTilesPerDrawCall, t = uint32_t(iSlot) % kTilesPerDrawCall;
  if (uCall >= kDrawCalls) {
    RW_ASSERT_TEXT("uCallIdx < terrain::TileDrawCallCount");
    return;
  }
  m_arrInfos[size_t(iSlot)] = info;
  rend::TerrainTileGroup& group = m_block.arrGroups[uCall];
  std::memcpy(group.arrLevelConstants + t * sizeof(TileInfo), &info, sizeof(TileInfo));
  group.bDirty = true;
}

const TerrainSurfaceRenderSystem::TileInfo& TerrainSurfaceRenderSystem::getTileInfo(int32_t iSlot) const {
  static const TileInfo s_none;
  return iSlot >= 0 && iSlot < kMaxRenderSlots ? m_arrInfos[size_t(iSlot)] : s_none;
}

// Changes only the tile record, not the revision, so views keep their index lists. Slots without
// an uploaded tile are ignored. Flags for {1, 0, 0, 1} become 1 + 8 = 9, and bits above the low
// four survive.
void TerrainSurfaceRenderSystem::setStitch(int32_t iRenderId, const std::array<uint8_t, 4>& arrStitch) {
  auto it = m_mapTiles.find(iRenderId);
  if (it == m_mapTiles.end()) return;
  it->second.arrStitch = arrStitch;
  TileInfo info = m_arrInfos[size_t(iRenderId)];
  info.uFlags &= ~0xFu;
  for (uint32_t e = 0; e < 4; ++e)
    if (arrStitch[e]) info.uFlags |= 1u << e;
  writeTileInfo(iRenderId, info);
}

void TerrainSurfaceRenderSystem::removeTile(int32_t iRenderId) {
  m_mapTiles.erase(iRenderId);
  hideTile(iRenderId);
}

void TerrainSurfaceRenderSystem::markUsed(int32_t iRenderId) {
  if (iRenderId < 0 || iRenderId >= kMaxRenderSlots) return;
  m_usedMask.set(size_t(iRenderId));
  m_iLowestUsed = std::min(m_iLowestUsed, iRenderId);
  m_iHighestUsed = std::max(m_iHighestUsed, iRenderId);
}

// The range is a bound, not exact: it covers all shown slots but can be wider, since an emptied
// mask leaves the old ends standing. collect therefore tests each bit as well.
void TerrainSurfaceRenderSystem::hideTile(int32_t iRenderId) {
  if (iRenderId < 0 || iRenderId >= kMaxRenderSlots) return;
  m_usedMask.reset(size_t(iRenderId));
  if (m_usedMask.none()) return; // the old range stays; collect finds no bit in it
  if (iRenderId == m_iLowestUsed) {
    int32_t i = 0;
    while (!m_usedMask.test(size_t(i)))
      ++i;
    m_iLowestUsed = i;
  }
  if (iRenderId == m_iHighestUsed) {
    int32_t i = kMaxRenderSlots - 1;
    while (!m_usedMask.test(size_t(i)))
      --i;
    m_iHighestUsed = i;
  }
}

const TerrainSurfaceRenderSystem::TileDraw* TerrainSurfaceRenderSystem::findTile(int32_t iRenderId) const {
  auto it = m_mapTiles.find(iRenderId);
  return it == m_mapTiles.end() ? nullptr : &it->second;
}

void TerrainSurfaceRenderSystem::collect(const Frustum& view, uint64_t uViewQueueMask,
                                         rend::RenderQueueSet& set) const {
  auto empty = [&set] {
    set.pTerrainTiles = nullptr;
    set.uTerrainHash = 0;
    for (uint32_t k = 0; k < kDrawCalls; ++k) {
      set.arrTerrainIndexLists[k].clear();
      set.arrTerrainLevels[k].uIndexCount = 0;
      set.arrTerrainLevels[k].pIndices = nullptr;
    }
  };
  // markUsed accepts ids up to 511 even if they were never handed out; the clamp keeps the walk
  // inside m_vecSlots.
  const int32_t iLast = std::min(m_iHighestUsed, m_iSlotCount - 1);
  if ((uViewQueueMask & kPassMask) == 0 || m_iLowestUsed > iLast) return empty();
  struct Visible {
    uint32_t uSlot;
    float fDistanceSquared;
  };
  // At most 512 entries: a fixed array on the stack, no allocation per frame.
  std::array<Visible, size_t(kMaxRenderSlots)> arrVisible;
  std::atomic<uint32_t> uCount{0};
  std::array<std::atomic<uint32_t>, kDrawCalls> arrTotals{};
  concurrency::parallelFor(m_iLowestUsed, int64_t(iLast) + 1, [&](int64_t i) {
    if (!m_usedMask.test(size_t(i))) return;
    const SlotData& slot = m_vecSlots[size_t(i)];
    if (slot.vecIndices.empty()) return;
    if (!Frustum::testSphere(view, Vec3(slot.sphere), -slot.sphere.w)) return;
    if (!Frustum::testAabb(view, slot.boundsMin, slot.boundsMax)) return;
    const Vec3 d = Vec3(slot.sphere) - view.cameraPosition;
    // fetch_add gives each tile its own entry, so no lock is needed, but the entries arrive in any
    // order and need the sort below.
    arrVisible[uCount.fetch_add(1)] = Visible{uint32_t(i), glm::dot(d, d)};
    arrTotals[size_t(i) / kTilesPerDrawCall].fetch_add(uint32_t(slot.vecIndices.size()));
  });
  const uint32_t n = uCount.load();
  if (n == 0) return empty();
  // Ties fall back to the slot number, so the order does not depend on which worker finished
  // first, and an unchanged view hashes alike.
  std::sort(arrVisible.begin(), arrVisible.begin() + n, [](const Visible& a, const Visible& b) {
    return a.fDistanceSquared != b.fDistanceSquared ? a.fDistanceSquared < b.fDistanceSquared
                                                    : a.uSlot < b.uSlot;
  });
  uint64_t uHash = 0;
  // Each hash seeds the next, so order counts. The revisions of all draw calls go in, so an upload
  // to a tile out of view also forces a rebuild.
  for (uint64_t uRevision : m_arrRevisions)
    uHash = XXH3_64bits_withSeed(&uRevision, sizeof(uRevision), uHash);
  for (uint32_t i = 0; i < n; ++i)
    uHash = XXH3_64bits_withSeed(&arrVisible[i].uSlot, sizeof(uint32_t), uHash);
  set.pTerrainTiles = const_cast<rend::TerrainTileBlock*>(&m_block);
  if (uHash != set.uTerrainHash) {
    for (uint32_t k = 0; k < kDrawCalls; ++k) {
      std::vector<uint16_t>& vec = set.arrTerrainIndexLists[k];
      // 1,000 indices against a capacity of 1,024 reserve bit_ceil(2,001) = 2,048. For 1,024
      // indices the | 1 turns 2,048 into 2,049 and so 4,096, and the next rebuild with the same
      // total reserves nothing.
      const size_t uTotal = arrTotals[k].load();
      // Index lists grow by powers of two and never shrink.
      if (uTotal != 0 && 2 * uTotal >= vec.capacity()) vec.reserve(std::bit_ceil(2 * uTotal | 1));
      vec.clear();
    }
    // Tiles are nearest first within a draw call's list, not across draw calls. Nothing is put
    // between two tiles, so each tile's indices must bring their own strip restart.
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t uSlot = arrVisible[i].uSlot;
      const std::vector<uint16_t>& vecIndices = m_vecSlots[uSlot].vecIndices;
      std::vector<uint16_t>& vec = set.arrTerrainIndexLists[uSlot / kTilesPerDrawCall];
      vec.insert(vec.end(), vecIndices.begin(), vecIndices.end());
    }
    set.uTerrainHash = uHash;
    set.uNewTerrainData = kDrawCalls;
  }
  for (uint32_t k = 0; k < kDrawCalls; ++k) {
    set.arrTerrainLevels[k].pIndices = set.arrTerrainIndexLists[k].data();
    set.arrTerrainLevels[k].uIndexCount = uint32_t(set.arrTerrainIndexLists[k].size());
  }
}
