/*
 * Fills in, at construction, what drawing a single block or slant needs: materials, buffers, index
 * ranges, textures, bounds and the mask of queues. Both constructors share helpers that look up a
 * material, copy its queue mask and attach the block type's texture arrays and tiling buffer.
 * Managers are reached through global pointers that are tested before use, so an absent one leaves
 * the matching members empty and construction goes on. For the block the material has to come
 * first, because loading the cube needs its semantic. The slant creates a mesh and constant buffer
 * of its own, which its destructor gives back.
 */
#include "renderer/FullTransformShapes.h"

#include "Resources/BlockTextures.h"
#include "Resources/BufferResource.h"
#include "Resources/Material.h"
#include "Resources/MaterialManager.h"
#include "Resources/MeshResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureUtil.h"
#include "core/Assert.h"
#include "renderer/BlockRendering.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"

#include <bit>
#include <cstring>

namespace rend {

namespace {

constexpr const char* kCubeMeshPath = "$GAME_DATA/Mesh/cube.mesh";
// The visualisation queues (bits 26 to 37): a shape drawn on its own is never a ghost of one.
constexpr uint64_t kVisualizationQueues = 0x3FFC000000ull;

// A miss tries szFallback in the same category, then asserts, yet still returns null, so callers
// must cope with a null result. Without a material manager it returns null and raises no
// assertion.
const Material* materialOf(uint32_t eCategory, const std::string& sName, const char* szFallback) {
  MaterialManager* pMaterials = g_rigworkMaterialManager;
  if (!pMaterials) return nullptr;
  const Material* pMaterial = pMaterials->getMaterial(eCategory, sName);
  if (!pMaterial && szFallback) pMaterial = pMaterials->getMaterial(eCategory, szFallback);
  if (!pMaterial) RW_ASSERT_TEXT("pMaterialInfo");
  return pMaterial;
}

// The three texture arrays of a tiling and the tiling buffer of a shader id's tiling index.
void takeBlockLook(RenderableSubMesh& subMesh, uint8_t uShaderId, uint8_t uTiling) {
  const ShapeRendering* pShapes = g_rigworkShapeRendering;
  if (!pShapes) return;
  const BlockTextures& textures = pShapes->getBlockTextures();
  // Slots 0, 1 and 2 take the arrays in this order, replacing whatever textures the sub-mesh held.
  subMesh.m_vecTextures = {textures.getDifTextureArray(uTiling), textures.getAsgTextureArray(uTiling),
                           textures.getNorTextureArray(uTiling)};
  // The tiling index repeats every 5 shader ids: id 13 gives 13 % 5 = 3. The buffer belongs to the
  // shape rendering, so it is set here and not added as owned.
  if (BufferResource* pTiling = pShapes->getTilingBuffer(uShaderId % 5u)) subMesh.setConstantBuffer(pTiling);
}

// The mask copied here keeps its visualisation bits; the constructors strip those from the
// renderable's own mask only. A null material changes nothing.
void takeMaterial(RenderableSubMesh& subMesh, const Material* pMaterial) {
  if (!pMaterial) return;
  subMesh.setMaterial(pMaterial);
  subMesh.m_uPassMask = pMaterial->uRenderQueueMask;
}

// The tiling of a shader id's tiling index (1, 2, 4, 8 or 16), as the block texture arrays key it.
uint8_t tilingOf(uint8_t uShaderId) { return uint8_t(getBlockTilingFactor(uShaderId)); }

} // namespace

BlockFullTransformRenderable::BlockFullTransformRenderable(uint8_t uShaderId, uint8_t uTextureLayer)
    : Renderable(MaterialCategory_PartsFulltransform, 1, 1), m_uShaderId(uShaderId),
      m_uTextureLayer(uTextureLayer) {
  m_fSmallestVisibleSize = 6.0f;
  m_uKindValue = kStandaloneBlockKind;
  RenderableLod& lod = m_vecLods.front();
  lod.m_sMeshPath = kCubeMeshPath;
  RenderableSubMesh& subMesh = lod.m_vecSubMeshes.front();
  subMesh.m_sName = getBlockTilingMaterialName(uShaderId);
  // These bounds last only when the mesh fails to load or lists none: a cube of side 0.25, whose
  // radius below comes to about 0.217.
  subMesh.m_bounds = Aabb::fromMinMax(Vec3(-0.125f), Vec3(0.125f));
  const Material* pMaterial = materialOf(MaterialCategory_PartsFulltransform, subMesh.m_sName, nullptr);
  if (!pMaterial && g_rigworkMaterialManager) RW_ASSERT_TEXT("pMaterial");
  takeMaterial(subMesh, pMaterial);
  ResourceManager* pManager = g_rigworkResourceManager;
  // Without a material there is neither a mesh nor a layer buffer, even when the resource manager
  // exists.
  if (pManager && pMaterial) {
    if (const MeshResource* pMesh = pManager->loadMesh(pMaterial->uSemantic, kCubeMeshPath)) {
      subMesh.m_pVertexBuffer = pMesh->m_pVertexBuffer;
      subMesh.m_pIndexBuffer = pMesh->m_pIndexBuffer;
      if (!pMesh->m_vecVertexRanges.empty())
        std::tie(subMesh.m_uVertexStart, subMesh.m_uVertexCount) = pMesh->m_vecVertexRanges.front();
      if (!pMesh->m_vecIndexRanges.empty())
        std::tie(subMesh.m_uIndexStart, subMesh.m_uIndexCount) = pMesh->m_vecIndexRanges.front();
      if (!pMesh->m_vecSubMeshBounds.empty()) subMesh.m_bounds = pMesh->m_vecSubMeshBounds.front();
    }
    const float fLayer = float(uTextureLayer);
    // The layer is repeated in all four floats, so layer 7 is stored as 7, 7, 7, 7, filling the 16
    // bytes of the buffer.
    const float arrLayers[4] = {fLayer, fLayer, fLayer, fLayer};
    BufferResource* pLayers =
        pManager->createBuffer(arrLayers, sizeof(arrLayers), 16, resource::BufferType_Constant,
                               "CB_TEXTURE_ARRAY_INDICES", resource::BufferUsage_Default);
    if (!pLayers) RW_ASSERT_TEXT("textureArrayIndexBuffer");
    if (pLayers) subMesh.addOwnedConstantBuffer(pLayers);
  }
  takeBlockLook(subMesh, uShaderId, tilingOf(uShaderId));
  // Must follow the mesh load, which may have replaced the bounds. Half the diagonal is the radius
  // of the sphere around the box.
  subMesh.m_fRadius = 0.5f * glm::length(subMesh.m_bounds.m_max - subMesh.m_bounds.m_min);
  // With no material the mask is 0, which names no queue at all.
  m_uPassMask = (pMaterial ? pMaterial->uRenderQueueMask : 0) & ~kVisualizationQueues;
}

SlantFullTransformRenderable::SlantFullTransformRenderable(const Uuid& uuid)
    : Renderable(MaterialCategory_SlantsFulltransform, 1, 2) {
  m_fSmallestVisibleSize = 6.0f;
  m_sName = "Slant_" + uuid.toString();
  const ShapeRendering* pShapes = g_rigworkShapeRendering;
  SlantRenderInfo info;
  // If the callback is not set, info keeps its defaults; likewise the block type index below falls
  // back to 0.
  if (pShapes && pShapes->getSource().fnSlantInfo) info = pShapes->getSource().fnSlantInfo(uuid);
  const uint32_t uBlockType = pShapes && pShapes->getSource().fnBlockTypeIndex
                                  ? pShapes->getSource().fnBlockTypeIndex(info.blockUuid)
                                  : 0;
  const BlockType type = pShapes ? pShapes->getBlockType(uBlockType) : BlockType{};
  m_uTextureLayer = type.uLayer;
  // An 8-bit layer reaches at most 0xFF, so it can never set the 0x100 bit that marks a lone
  // block.
  m_uKindValue = type.uLayer;
  ResourceManager* pManager = g_rigworkResourceManager;
  m_mesh = createSlantMesh();
  if (pManager) {
    // The slant value sits in the first float; the zeros pad the buffer to 16 bytes.
    const float arrSlant[4] = {info.fSlantValue, 0.0f, 0.0f, 0.0f};
    m_pSlantConstantBuffer =
        pManager->createBuffer(arrSlant, sizeof(arrSlant), 16, resource::BufferType_Constant, "CB_SLANT",
                               resource::BufferUsage_Dynamic);
    if (!m_pSlantConstantBuffer) RW_ASSERT_TEXT("m_pSlantConstantBuffer");
    if (m_pSlantConstantBuffer) m_pSlantConstantBuffer->m_uStageFlags = 1;
  }
  RenderableLod& lod = m_vecLods.front();
  // A unit cube around the origin, giving a radius of 0.5 * sqrt(3), about 0.866. Both sub-meshes
  // take this box and the full vertex range; the index ranges set further down are what separate
  // them.
  const Aabb bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
  for (RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
    subMesh.m_pVertexBuffer = m_mesh.pVertexBuffer;
    subMesh.m_pIndexBuffer = m_mesh.pIndexBuffer;
    subMesh.m_uVertexStart = 0;
    subMesh.m_uVertexCount = kSlantVertexCount;
    subMesh.m_bounds = bounds;
    subMesh.m_fRadius = 0.5f * glm::length(bounds.m_max - bounds.m_min);
  }
  // The slope: the slant's own material and textures.
  RenderableSubMesh& slope = lod.m_vecSubMeshes[0];
  slope.m_sName = info.sMaterial;
  // When "Dif" is used instead, the sub-mesh's name still holds the material the slant asked for.
  const Material* pSlope = materialOf(MaterialCategory_SlantsFulltransform, info.sMaterial, "Dif");
  if (!pSlope && g_rigworkMaterialManager) RW_ASSERT_TEXT("pMaterial");
  takeMaterial(slope, pSlope);
  slope.m_uIndexStart = 0;
  slope.m_uIndexCount = kSlantSlopeIndexCount;
  // Without a resource manager a null is pushed for each path, so later textures keep their slot
  // numbers.
  for (const std::string& sPath : info.vecTextures)
    slope.m_vecTextures.push_back(
        pManager ? pManager->loadFileTexture(sPath, -1, -1, getTextureLayoutFromName(sPath), 0, 4) : nullptr);
  if (slope.m_vecTextures.size() < 4) slope.m_vecTextures.resize(4, nullptr);
  // Only a material with flag 0x10 gets a tiling buffer made from the slant's own data, and this
  // sub-mesh owns it.
  if (pSlope && (pSlope->uFlags & 0x10) && pManager)
    if (BufferResource* pTiling =
            pManager->createBuffer(info.arrTilingData.data(), 16, 16, resource::BufferType_Constant,
                                   "CB_TILING", resource::BufferUsage_Default)) {
      pTiling->m_uStageFlags = 2;
      slope.addOwnedConstantBuffer(pTiling);
    }
  // The block faces: its block type's material, texture arrays and tiling.
  RenderableSubMesh& block = lod.m_vecSubMeshes[1];
  block.m_sName = getBlockSubMeshMaterialName(type.uShaderId);
  takeMaterial(block, materialOf(MaterialCategory_SlantsFulltransform, block.m_sName, "DifAsgNor_Block"));
  // The block faces begin where the slope's indices end: start 108, count 24, last index 131.
  block.m_uIndexStart = kSlantSlopeIndexCount;
  block.m_uIndexCount = kSlantBlockIndexCount;
  takeBlockLook(block, type.uShaderId, type.uTiling);
  uint64_t uMask = 0;
  for (RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
    // One slant buffer serves both sub-meshes, so neither is made its owner; the renderable's
    // destructor destroys it once.
    if (m_pSlantConstantBuffer) subMesh.setConstantBuffer(m_pSlantConstantBuffer);
    if (g_rigworkTransformManager)
      if (BufferResource* pPage = g_rigworkTransformManager->getPageBuffer(0))
        subMesh.setConstantBuffer(pPage);
    // The union keeps a queue that only one of the two materials names; otherwise the renderable's
    // mask would leave out that part's queue.
    uMask |= subMesh.m_pMaterial ? subMesh.m_pMaterial->uRenderQueueMask : 0;
  }
  m_uPassMask = uMask & ~kVisualizationQueues;
}

// Index buffers go back through a call of their own. When the resource manager is already gone,
// nothing is destroyed here, so the renderable should be deleted before it.
SlantFullTransformRenderable::~SlantFullTransformRenderable() {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return;
  if (m_pSlantConstantBuffer) pManager->destroyBuffer(m_pSlantConstantBuffer);
  if (m_mesh.pVertexBuffer) pManager->destroyBuffer(m_mesh.pVertexBuffer);
  if (m_mesh.pIndexBuffer) pManager->destroyIndexBuffer(m_mesh.pIndexBuffer);
}

InstanceDataEffect slantInstanceBytes(uint32_t uColor, const Vec3i& size, uint8_t uTextureLayer) {
  InstanceDataEffect data;
  const uint16_t uSize = slantSizeCode(size), uLayer = uTextureLayer;
  // Copied in the host's byte order: on a little-endian machine colour 0x11223344 becomes 44 33 22
  // 11, and layer 5 becomes 05 00 at offsets 6 and 7.
  std::memcpy(data.arrBytes.data(), &uColor, 4);
  std::memcpy(data.arrBytes.data() + 4, &uSize, 2);
  std::memcpy(data.arrBytes.data() + 6, &uLayer, 2);
  return data;
}

} // namespace rend
