#include "renderer/ShapeRendering.h"

#include "core/Assert.h"
#include "renderer/Renderable.h"

ShapeRendering* g_rigworkShapeRendering = nullptr;

ShapeRendering::ShapeRendering() {
  RW_ASSERT(g_rigworkShapeRendering == nullptr);
  g_rigworkShapeRendering = this;
}

ShapeRendering::~ShapeRendering() {
  RW_ASSERT(g_rigworkShapeRendering == this);
  g_rigworkShapeRendering = nullptr;
}

int32_t ShapeRendering::registerBlock(const Uuid& uuid, const BlockTextureSet& textures) {
  // A uuid registered again (the error block on every forced registration) keeps its index, so
  // that repeated registrations cannot push later blocks past the 256 indices a grid cell holds.
  for (size_t i = 0; i < m_vecBlocks.size(); ++i) {
    if (m_vecBlocks[i].m_uuid == uuid) {
      m_vecBlocks[i].m_textures = textures;
      return int32_t(i);
    }
  }
  const uint32_t uLayer =
      m_blockTextures.addTexture(uuid, textures.m_uTiling, textures.m_sDif, textures.m_sAsg, textures.m_sNor);
  m_vecBlocks.push_back({uuid, textures, uLayer});
  return int32_t(m_vecBlocks.size() - 1);
}

void ShapeRendering::init() {
  // Flag 4: the arrays stream in and out with their use.
  m_blockTextures.create(4);
}

namespace {

std::shared_ptr<Renderable> cubeRenderable(const BlockTextureSet& textures) {
  // The block's description: one cube sub-mesh named after its material, its three texture paths
  // kept as custom values until the block renderables are built with their GPU side.
  auto pRenderable = std::make_shared<Renderable>(MaterialCategory_SlantsFulltransform);
  pRenderable->m_fSmallestVisibleSize = 6.0f;
  Renderable::Lod lod;
  lod.m_sMeshPath = "$GAME_DATA/Mesh/cube.mesh";
  Renderable::SubMesh& subMesh = lod.m_vecSubMeshes.emplace_back();
  subMesh.m_sName = textures.m_uMaterialKind == BlockMaterialKind::Opaque ? "DifAsgNor" : "DifAsgNorAlpha";
  for (const std::string& sTexture : {textures.m_sDif, textures.m_sAsg, textures.m_sNor})
    subMesh.m_custom["textureList"].append(sTexture);
  subMesh.m_bounds = Aabb::fromMinMax(Vec3(-0.125f), Vec3(0.125f));
  pRenderable->m_vecLods.push_back(std::move(lod));
  return pRenderable;
}

} // namespace

std::shared_ptr<Renderable> ShapeRendering::createBlockRenderable(int32_t iBlockIndex) const {
  if (iBlockIndex < 0 || size_t(iBlockIndex) >= m_vecBlocks.size()) return nullptr;
  return cubeRenderable(m_vecBlocks[size_t(iBlockIndex)].m_textures);
}

std::shared_ptr<Renderable> ShapeRendering::createSlantRenderable(const Uuid&) const {
  return cubeRenderable(BlockTextureSet());
}
