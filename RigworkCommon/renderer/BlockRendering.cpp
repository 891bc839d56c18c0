/*
 * Maps a block shader id to its materials, render queues and tiling, and stores the cell meshes of
 * a body. Ids come from blockShaderIdOf as group times 5 plus tiling index, and the lookups undo
 * that by dividing and taking the remainder. BlockRenderable uses them to gather what an id is
 * drawn with. BlockCollection keeps centres, cell blocks and masks in three parallel arrays that
 * are resized, filled and moved together.
 */
#include "renderer/BlockRendering.h"

#include "Resources/Material.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/memory/MemoryManager.h"
#include "renderer/ShapeRendering.h"

#include <algorithm>
#include <new>
#include <utility>

namespace rend {

namespace {

constexpr const char* kGroupNames[3] = {"DifAsgNor", "DifAsgNorAlpha", "Glass"};

} // namespace

std::string getBlockMaterialName(uint32_t uShaderId) {
  if (uShaderId < 15) return kGroupNames[uShaderId / 5];
  // Id 15 has a block material but no tiling or slant one, so the two functions below assert for
  // it.
  if (uShaderId == kVisualizationBlockShaderId) return "Visualization";
  RW_ASSERT_TEXT("false && \"Invalid\"");
  return "";
}

std::string getBlockTilingMaterialName(uint32_t uShaderId) {
  if (uShaderId < 15) return std::string(kGroupNames[uShaderId / 5]) + "CustomTilingTextureArrays";
  RW_ASSERT_TEXT("false && \"Invalid\"");
  return "";
}

std::string getBlockSubMeshMaterialName(uint32_t uShaderId) {
  if (uShaderId < 15) return std::string(kGroupNames[uShaderId / 5]) + "_Block";
  RW_ASSERT_TEXT("false && \"Invalid\"");
  return "";
}

uint64_t getBlockRenderQueueMask(uint32_t uShaderId) {
  // Id 15 divides to 3 and takes the fourth mask, so the visualisation id needs no case of its
  // own.
  if (uShaderId < kBlockShaderIdCount) return kBlockGroupQueueMasks[uShaderId / 5];
  RW_ASSERT_TEXT("false && \"Failed to get render queue for this shader id\"");
  return 0;
}

uint32_t getBlockTilingFactor(uint32_t uShaderId) {
  // Id 13 has tiling index 3, which gives a factor of 8.
  if (uShaderId < 15) return 1u << (uShaderId % 5);
  RW_ASSERT_TEXT("false && \"Failed to get tiling factor for this shader id\"");
  return 1;
}

// Alpha (4) with tiling 8 gives 5 + 3 = 8, and getBlockTilingFactor(8) returns 8 again. A tiling
// of 4 has no case because the starting index 2 already stands for it.
uint8_t blockShaderIdOf(uint8_t uMaterialKind, uint8_t uTiling) {
  const uint8_t uBase = uMaterialKind == 3 ? 10 : uMaterialKind == 4 ? 5 : 0;
  uint8_t uIndex = 2;
  switch (uTiling) {
  case 1:
    uIndex = 0;
    break;
  case 2:
    uIndex = 1;
    break;
  case 8:
    uIndex = 3;
    break;
  case 16:
    uIndex = 4;
    break;
  default:
    break;
  }
  return uint8_t(uBase + uIndex);
}

BlockRenderable::BlockRenderable(uint32_t uShaderId) : m_uShaderId(uShaderId) {
  if (g_rigworkMaterialManager)
    m_pMaterial =
        g_rigworkMaterialManager->getMaterial(MaterialCategory_Blocks, getBlockMaterialName(uShaderId));
  // Has to return before the tiling lookup, which asserts for this id. Just the normal slot gets a
  // texture; slots 0 and 1 stay null.
  if (uShaderId == kVisualizationBlockShaderId) {
    if (g_rigworkResourceManager)
      m_arrTextures[2] = g_rigworkResourceManager->loadFileTexture(
          "$GAME_DATA/Textures/builderguide_blocks_nor.tga", -1, -1, 7, 0, 0);
    return;
  }
  if (!g_rigworkShapeRendering) return;
  const uint8_t uTiling = uint8_t(getBlockTilingFactor(uShaderId));
  const BlockTextures& textures = g_rigworkShapeRendering->m_blockTextures;
  m_arrTextures[0] = textures.getDifTextureArray(uTiling);
  m_arrTextures[1] = textures.getAsgTextureArray(uTiling);
  m_arrTextures[2] = textures.getNorTextureArray(uTiling);
}

BlockRenderable* BlockRenderable::create(uint32_t uShaderId) { return RW_NEW(BlockRenderable, uShaderId); }

// Vertices in arrays 0 and 7 alone give 0x81.
uint16_t filledArraysOf(const CellBlock& block) {
  uint16_t uMask = 0;
  for (uint32_t s = 0; s < kBlockShaderIdCount; ++s)
    uMask |= block[s].m_uCount != 0 ? uint16_t(1u << s) : uint16_t(0);
  return uMask;
}

BlockCollection::~BlockCollection() {
  std::free(m_pCentres);
  std::free(m_pFilled);
  if (m_pCellBlocks) {
    // Runs to the capacity and not the count, because setCapacity constructs a cell block in every
    // slot.
    for (uint32_t i = 0; i < m_uCapacity; ++i)
      m_pCellBlocks[i].~CellBlock();
    std::free(m_pCellBlocks);
  }
}

Vec3 BlockCollection::cellCentre(const Vec3i& cell) {
  // A cell is 16 blocks of 0.25 m, and its centre is 8 blocks in: cell (1, 0, -1) gives (6, 2,
  // -2).
  return Vec3((float(cell.x * 16) + 8.0f) * 0.25f, (float(cell.y * 16) + 8.0f) * 0.25f,
              (float(cell.z * 16) + 8.0f) * 0.25f);
}

uint32_t BlockCollection::add() {
  reserve(m_uCount + 1);
  // When growing failed, the unchanged count is returned, an index that names no cell.
  if (m_uCapacity <= m_uCount || !m_pCentres || !m_pCellBlocks) return m_uCount;
  const uint32_t uIndex = m_uCount;
  m_pCentres[uIndex] = Vec3(0.0f);
  // The slot may still hold the arrays of a cell removed earlier, since remove leaves them behind
  // the count.
  m_pCellBlocks[uIndex] = CellBlock();
  refreshFilled(uIndex);
  ++m_uCount;
  return uIndex;
}

void BlockCollection::reserve(uint32_t n) {
  if (m_uCapacity < n) setCapacity(blockGrowthCapacity(n));
}

void BlockCollection::remove(uint32_t uIndex) {
  if (m_uCount == 0) {
    RW_ASSERT_TEXT("m_uCount > 0");
    return;
  }
  if (uIndex >= m_uCount) return;
  // The last cell takes over the removed index, so the body's grid must reorder its cells the same
  // way to keep the two matched.
  const uint32_t uLast = m_uCount - 1;
  m_pCentres[uIndex] = m_pCentres[uLast];
  if (uIndex != uLast)
    for (size_t s = 0; s < kBlockShaderIdCount; ++s)
      m_pCellBlocks[uIndex][s] = m_pCellBlocks[uLast][s]; // an exact-size copy; the old array is freed
  refreshFilled(uIndex);
  --m_uCount;
}

void BlockCollection::setCapacity(uint32_t n) {
  auto* pCentres =
      static_cast<Vec3*>(linearAllocate(__FILE__, __LINE__, size_t(std::max(n, 1u)) * sizeof(Vec3)));
  auto* pBlocks = static_cast<CellBlock*>(
      linearAllocate(__FILE__, __LINE__, size_t(std::max(n, 1u)) * sizeof(CellBlock)));
  auto* pFilled =
      static_cast<uint16_t*>(linearAllocate(__FILE__, __LINE__, size_t(std::max(n, 1u)) * sizeof(uint16_t)));
  // The members are untouched until all three allocations have succeeded, so a failure keeps the
  // old cells and capacity.
  if (!pCentres || !pBlocks || !pFilled) {
    MemoryManager::logReallocationFailure(size_t(n) * sizeof(CellBlock), __FILE__, __LINE__);
    std::free(pCentres);
    std::free(pBlocks);
    std::free(pFilled);
    return;
  }
  // Taken from the capacity and not the count, so slots behind the count keep their arrays and
  // masks in step too.
  const uint32_t uKeep = std::min(n, m_uCapacity);
  for (uint32_t i = 0; i < n; ++i) {
    pCentres[i] = i < uKeep ? m_pCentres[i] : Vec3(0.0f);
    new (&pBlocks[i]) CellBlock();
    if (i < uKeep)
      for (size_t s = 0; s < kBlockShaderIdCount; ++s)
        pBlocks[i][s].swap(m_pCellBlocks[i][s]);
    pFilled[i] = filledArraysOf(pBlocks[i]);
  }
  // After a shrink, the blocks from n on still own their arrays, which go with them here.
  for (uint32_t i = 0; i < m_uCapacity; ++i)
    m_pCellBlocks[i].~CellBlock();
  std::free(m_pCellBlocks);
  std::free(m_pCentres);
  std::free(m_pFilled);
  m_pCentres = pCentres;
  m_pCellBlocks = pBlocks;
  m_pFilled = pFilled;
  m_uCapacity = n;
  m_uCount = std::min(m_uCount, n);
}

void BlockCollection::swap(BlockCollection& other) noexcept {
  std::swap(m_uCount, other.m_uCount);
  std::swap(m_uCapacity, other.m_uCapacity);
  std::swap(m_pCentres, other.m_pCentres);
  std::swap(m_pCellBlocks, other.m_pCellBlocks);
  std::swap(m_pFilled, other.m_pFilled);
}

} // namespace rend
