/*
 * Creates, hands out and frees the render resources that block, slant and part drawing share,
 * reached through one global pointer that the constructor sets. Construction makes what needs no
 * block definition: the fallback block type at index 0, the block vertex store and the tiling
 * buffers. addBlockType then fills three tables that share one index, and init makes the block
 * renderables and the line and slant resources. The two get functions work as caches: they search
 * a map first and otherwise build an entry, insert it and return a plain pointer to what the map
 * owns. Entries are erased here only in the destructor, which ends those pointers.
 */
#include "renderer/ShapeRendering.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeGroup.h"
#include "renderer/SlantRendering.h"

#include <algorithm>

ShapeRendering* g_rigworkShapeRendering = nullptr;

ShapeRendering::ShapeRendering() {
  // Index 0 is a default record in each of the three tables. The range-checked getters fall back
  // to it, and the tables must grow together so that one index names the same block in each.
  m_vecBlockTypes.push_back(BlockType{});
  m_vecBlockUuids.push_back(Uuid());
  m_vecBlockInfos.push_back(BlockRenderInfo());
  if (g_rigworkShapeRendering != nullptr) RW_ASSERT_TEXT("g_rigworkShapeRendering == nullptr");
  g_rigworkShapeRendering = this;
  m_pBlockVertexStore = std::make_unique<rend::BlockVertexStore>();
  // Without a resource manager the tiling buffers stay null, so getTilingBuffer can return null.
  if (!g_rigworkResourceManager) return;
  for (uint32_t p = 0; p < 5; ++p) {
    // The reciprocal of the tiling factor, repeated in four floats to fill the 16 bytes: p = 3
    // stands for tiling 8 and gives 0.125.
    const float f = 1.0f / float(1u << p);
    const float arrValues[4] = {f, f, f, f};
    m_arrTilingConstantBuffers[p] = g_rigworkResourceManager->createBuffer(
        arrValues, 16, 16, resource::BufferType_Constant, "CB_TILING", resource::BufferUsage_Default);
  }
}

ShapeRendering::~ShapeRendering() {
  m_pBlockVertexStore.reset();
  ResourceManager* pManager = g_rigworkResourceManager;
  if (pManager) {
    for (BufferResource*& pBuffer : m_arrTilingConstantBuffers) {
      if (pBuffer) pManager->destroyBuffer(pBuffer);
      pBuffer = nullptr;
    }
  }
  for (rend::BlockRenderable*& pRenderable : m_vecBlockRenderables) {
    delete pRenderable;
    pRenderable = nullptr;
  }
  if (pManager) {
    if (m_pLineConstantBuffer) pManager->destroyBuffer(m_pLineConstantBuffer);
    if (m_pSlantVertexBuffer) {
      pManager->destroyBuffer(m_pSlantVertexBuffer);
      if (m_pSlantIndexBuffer) pManager->destroyIndexBuffer(m_pSlantIndexBuffer);
    }
    if (m_pSlantConstantBuffer) pManager->destroyBuffer(m_pSlantConstantBuffer);
  }
  m_pLineConstantBuffer = m_pSlantVertexBuffer = m_pSlantConstantBuffer = nullptr;
  m_pSlantIndexBuffer = nullptr;
  if (!g_rigworkShapeRendering) RW_ASSERT_TEXT("g_rigworkShapeRendering");
  // Cleared only when it still points here, so destroying this object leaves another instance's
  // registration in place.
  if (g_rigworkShapeRendering == this) g_rigworkShapeRendering = nullptr;
  m_mapSlantRenderables.clear();
  m_blockTextures.release();
  m_vecBlockTypes.clear();
  m_mapPartRenderables.clear();
}

uint32_t ShapeRendering::addBlockType(const Uuid& uuid, const BlockRenderInfo& info) {
  const BlockType type{rend::blockShaderIdOf(info.m_uMaterialKind, info.m_uTiling), info.m_uMaterialKind,
                       info.m_uTiling, 0};
  // The search starts at 1 so that the default record is not matched, even by a default uuid.
  for (size_t i = 1; i < m_vecBlockUuids.size(); ++i) {
    if (m_vecBlockUuids[i] != uuid) continue;
    m_vecBlockInfos[i] = info;
    // Read before the record is overwritten, because the new record carries layer 0.
    const uint8_t uLayer = m_vecBlockTypes[i].uLayer;
    if (m_vecBlockTypes[i].uTiling == info.m_uTiling) {
      m_vecBlockTypes[i] = type;
      m_vecBlockTypes[i].uLayer = uLayer;
      return uint32_t(i);
    }
    // Another tiling puts the textures into that tiling's lists.
    m_vecBlockTypes[i] = type;
    m_vecBlockTypes[i].uLayer = uint8_t(
        m_blockTextures.addTexture(uuid, info.m_uTiling, info.m_sDif, info.m_sAsg, info.m_sNor) & 0xFF);
    return uint32_t(i);
  }
  BlockType added = type;
  added.uLayer =
      uint8_t(m_blockTextures.addTexture(uuid, info.m_uTiling, info.m_sDif, info.m_sAsg, info.m_sNor) & 0xFF);
  m_vecBlockTypes.push_back(added);
  m_vecBlockUuids.push_back(uuid);
  m_vecBlockInfos.push_back(info);
  // The first block registered makes the size 2 and so gets index 1.
  return uint32_t(m_vecBlockTypes.size() - 1);
}

void ShapeRendering::init() {
  m_blockTextures.create(4);
  for (uint32_t uIndex = 0; uIndex < rend::kBlockShaderIdCount; ++uIndex) {
    if (m_vecBlockRenderables[uIndex] != nullptr) {
      RW_ASSERT_TEXT("m_vecBlockRenderables[uIndex] == nullptr");
      delete m_vecBlockRenderables[uIndex];
    }
    m_vecBlockRenderables[uIndex] = rend::BlockRenderable::create(uIndex);
  }
  ResourceManager* pManager = g_rigworkResourceManager;
  if (pManager) {
    const float arrLine[4] = {0.0125f, 0.25f, 0.0f, 0.0f};
    m_pLineConstantBuffer = pManager->createBuffer(arrLine, 16, 16, resource::BufferType_Constant, "CB_LINE",
                                                   resource::BufferUsage_Default);
    m_pConnectionTexture =
        pManager->loadFileTexture("$GAME_DATA/Textures/ConnectTool/connection.tga", -1, -1, 7, 0, 0);
    const rend::SlantMesh mesh = rend::createSlantMesh();
    m_pSlantVertexBuffer = mesh.pVertexBuffer;
    m_pSlantIndexBuffer = mesh.pIndexBuffer;
    m_pSlantConstantBuffer = pManager->createBuffer(nullptr, 16, 16, resource::BufferType_Constant,
                                                    "CB_SLANT", resource::BufferUsage_Dynamic);
    if (m_pSlantConstantBuffer) m_pSlantConstantBuffer->m_uStageFlags = 1;
  }
  // These checks also run without a resource manager, where both pointers are still null and the
  // checks fail.
  if (!m_pLineConstantBuffer) RW_ASSERT_TEXT("m_pLineConstantBuffer");
  if (!m_pSlantConstantBuffer) RW_ASSERT_TEXT("m_pSlantConstantBuffer");
  m_bInitialized = true;
}

PartRenderable* ShapeRendering::getPartRenderable(const Uuid& uuid) {
  auto it = m_mapPartRenderables.find(uuid);
  if (it != m_mapPartRenderables.end()) return &it->second;
  // A source without a load function counts as a failed load.
  std::shared_ptr<Renderable> pRenderable =
      m_source.fnLoadPartRenderable ? m_source.fnLoadPartRenderable(uuid, 0) : nullptr;
  const std::string sUuid = uuid.toString();
  if (!pRenderable) {
    RW_LOG_ERROR("Failed to create renderable for shape {", sUuid, "}");
    return nullptr;
  }
  pRenderable->m_fSmallestVisibleSize = 6.0f;
  pRenderable->m_sName = "Part_" + sUuid;
  const std::vector<Renderable::Lod>& vecLods = pRenderable->m_vecLods;
  if (vecLods.empty()) {
    RW_LOG_ERROR("Renderable {", sUuid, "} has no lods");
    return nullptr;
  }
  // Exactly 4 lods pass and 5 are refused; likewise 32 sub-meshes per lod pass and 33 are refused
  // below.
  if (vecLods.size() > PartRenderable::kMaxLods) {
    RW_LOG_ERROR("Renderable {", sUuid, "} exceeded max lods ", PartRenderable::kMaxLods);
    return nullptr;
  }
  for (size_t i = 0; i < vecLods.size(); ++i) {
    if (vecLods[i].m_vecSubMeshes.size() > PartRenderable::kMaxSubMeshes) {
      RW_LOG_ERROR("Renderable {", sUuid, "} Lod ", i, " exceeded max sub meshes ",
                   PartRenderable::kMaxSubMeshes);
      return nullptr;
    }
  }
  // The entry is made only after the checks, so a refused uuid leaves nothing in the map and the
  // next call loads it again. References to unordered_map elements survive later insertions, which
  // lets callers keep the returned pointer.
  PartRenderable& part = m_mapPartRenderables[uuid];
  part.uuid = uuid;
  part.m_pRenderable = pRenderable;
  part.bounds = Aabb();
  for (const Aabb& box : rend::lodBounds(vecLods.front()))
    part.bounds.merge(box);
  if (m_source.fnPartSkeleton) part.m_pSkeleton = m_source.fnPartSkeleton(uuid);
  // Animations are asked for only once a skeleton was found.
  if (part.m_pSkeleton && m_source.fnPartAnimations) part.m_pAnimations = m_source.fnPartAnimations(uuid);
  for (size_t i = 0; i < std::min<size_t>(vecLods.size(), PartRenderable::kMaxLods); ++i) {
    const std::vector<Renderable::SubMesh>& vecSubMeshes = vecLods[i].m_vecSubMeshes;
    // Ids keep the order of the lod's sub-meshes, so entry [i][j] belongs to sub-mesh j of lod i.
    std::vector<uint32_t>& vecIds = part.arrSubMeshIds[i];
    vecIds.resize(std::min<size_t>(vecSubMeshes.size(), PartRenderable::kMaxSubMeshes));
    for (size_t j = 0; j < vecIds.size(); ++j)
      vecIds[j] = rend::subMeshNameHash(vecSubMeshes[j].m_sName);
  }
  return &part;
}

rend::SlantRenderable* ShapeRendering::getSlantRenderable(const Uuid& uuid) {
  auto it = m_mapSlantRenderables.find(uuid);
  if (it != m_mapSlantRenderables.end()) return it->second.get();
  auto pNew = std::make_unique<rend::SlantRenderable>(uuid);
  // Taken before the move, which leaves pNew null. The object stays at its heap address when the
  // map rehashes.
  rend::SlantRenderable* p = pNew.get();
  m_mapSlantRenderables.emplace(uuid, std::move(pNew));
  return p;
}
