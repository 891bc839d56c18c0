/*
 * Turns a renderable file, a mesh description or a shape into something particles can be drawn
 * with, and keeps it behind the plain pDrawable pointer of a ParticleRenderable. The create
 * methods differ in how they get the renderable and its radius, then share adopt, which lists it
 * in its scene. setInstances afterwards copies the particles' transforms and instance bytes into
 * it, with uKind telling how many bytes each particle brings. release has to be called at the end,
 * since the pointer doesn't free itself.
 */
#include "renderer/ParticleMeshRendering.h"

#include "Resources/MaterialManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/math/Aabb.h"
#include "effect/ParticleTypes.h"
#include "renderer/FullTransformShapes.h"
#include "renderer/RenderHandle.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"

#include <json/value.h>

#include <cmath>
#include <cstring>

namespace rend {

namespace {

// What a particle renderable's drawable holds: the renderable and its listing in its scene.
struct ParticleDrawable {
  // Declared before its listing, so that the listing, destroyed in reverse order, goes first.
  std::shared_ptr<Renderable> pRenderable;
  std::unique_ptr<RenderHandle> pListed;
};

constexpr uint32_t kUvAnimFlag = 0x8; // the material steps through texture frames

// The radius of the sphere around the box: a cube of 1 m gives about 0.87. A box that isn't finite
// counts as 0.1.
float halfDiagonal(const Aabb& box) {
  return box.m_uState == Aabb::Finite ? 0.5f * glm::length(box.m_max - box.m_min) : 0.1f;
}

Aabb unionOfParts(const Renderable& renderable) {
  Aabb box;
  if (!renderable.m_vecLods.empty())
    for (const Aabb& part : lodBounds(renderable.m_vecLods.front()))
      box.merge(part);
  return box;
}

// One sub-mesh without a vertex buffer in the first lod is enough.
bool isDescription(const Renderable& renderable) {
  if (renderable.m_vecLods.empty()) return false;
  for (const RenderableSubMesh& subMesh : renderable.m_vecLods.front().m_vecSubMeshes)
    if (!subMesh.m_pVertexBuffer) return true;
  return false;
}

} // namespace

// Rebuilds a shape that merely describes its mesh as a part renderable, from the path, name and
// textures of its first sub-mesh. A shape of another kind, or one whose cube fails to parse, comes
// back unchanged, so the result is null only for a null shape.
std::shared_ptr<Renderable> drawableShapeRenderable(std::shared_ptr<Renderable> pShape) {
  if (!pShape || pShape->m_eMaterialCategory != MaterialCategory_SlantsFulltransform ||
      !isDescription(*pShape))
    return pShape;
  const RenderableLod& lod = pShape->m_vecLods.front();
  if (lod.m_sMeshPath.empty() || lod.m_vecSubMeshes.empty()) return pShape;
  const RenderableSubMesh& face = lod.m_vecSubMeshes.front();
  Json::Value root;
  Json::Value& entry = root["lodList"][0];
  entry["mesh"] = lod.m_sMeshPath;
  Json::Value& subMesh = entry["subMeshList"][0];
  subMesh["material"] = face.m_sName.find("Alpha") != std::string::npos ? "Alpha" : "DifAsg";
  // Colour and asg textures: the part materials read those two.
  const Json::Value& textures = face.m_custom["textureList"];
  // A textureList that isn't an array ends the loop before its first step.
  for (Json::ArrayIndex i = 0; textures.isArray() && i < textures.size() && i < 2; ++i)
    subMesh["textureList"].append(textures[i]);
  std::shared_ptr<Renderable> pCube = RenderableUtil::parseRenderable(
      root, RenderableLoadOptions{MaterialCategory_PartsFulltransform}, pShape->m_sName);
  if (!pCube) return pShape;
  // The description built above has no place for these values, so they are carried over by hand.
  pCube->m_fSmallestVisibleSize = pShape->m_fSmallestVisibleSize;
  pCube->m_uKindValue = pShape->m_uKindValue;
  pCube->m_sName = pShape->m_sName;
  return pCube;
}

// The outputs are written only when a material with the flag is found, and the last such sub-mesh
// wins. A fraction of 0.25 gives 4 frames, a missing one counts as 0.5 and gives 2, and zero or
// less gives 1.
bool readRenderableUvFrames(const Renderable& renderable, int32_t& iRows, int32_t& iColumns) {
  bool bFound = false;
  for (const RenderableLod& lod : renderable.m_vecLods)
    for (const RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
      if (!subMesh.m_pMaterial || !(subMesh.m_pMaterial->uFlags & kUvAnimFlag)) continue;
      float u = 0.5f, v = 0.5f;
      const Json::Value& uv =
          subMesh.m_custom.isObject() ? subMesh.m_custom["uv0"] : Json::Value::nullSingleton();
      if (uv.isObject()) {
        if (uv["u"].isNumeric()) u = uv["u"].asFloat();
        if (uv["v"].isNumeric()) v = uv["v"].asFloat();
      }
      iRows = u > 0.0f ? std::max(int32_t(1.0f / u), 1) : 1;
      iColumns = v > 0.0f ? std::max(int32_t(1.0f / v), 1) : 1;
      bFound = true;
    }
  return bFound;
}

// Takes the renderable over and leaves out untouched on failure. The pointer in out is
// overwritten, so an earlier drawable has to be released first. Scene numbers from 4 up get a
// drawable that isn't listed.
bool ParticleMeshRendering::adopt(std::shared_ptr<Renderable> pRenderable, uint8_t uScene,
                                  ParticleRenderable& out) {
  if (!pRenderable || pRenderable->m_vecLods.empty() || pRenderable->m_vecLods.front().m_vecSubMeshes.empty())
    return false;
  pRenderable->m_uPassMask &= ~kVisualizationPassMask;
  pRenderable->m_eScene = uScene;
  auto pDrawable = std::make_unique<ParticleDrawable>();
  pDrawable->pRenderable = std::move(pRenderable);
  if (uScene < 4) pDrawable->pListed = std::make_unique<RenderHandle>(pDrawable->pRenderable, 0);
  out.pDrawable = pDrawable.release();
  return true;
}

bool ParticleMeshRendering::createRenderableFile(const std::string& sPath, uint8_t uScene,
                                                 ParticleRenderable& out) {
  std::shared_ptr<Renderable> pRenderable =
      RenderableUtil::loadRenderable(sPath, RenderableLoadOptions{MaterialCategory_PartsFulltransform});
  if (!pRenderable) return false;
  out.uKind = MaterialCategory_PartsFulltransform;
  // Measured before the pointer is moved into adopt.
  out.fRadius = halfDiagonal(unionOfParts(*pRenderable));
  return adopt(std::move(pRenderable), uScene, out);
}

bool ParticleMeshRendering::createMesh(const ParticleMeshDesc& desc, uint8_t uScene,
                                       ParticleRenderable& out) {
  // The material is looked up first, as its flags decide whether the description needs tile
  // fractions.
  const Material* pMaterial =
      g_rigworkMaterialManager
          ? g_rigworkMaterialManager->getMaterial(MaterialCategory_PartsFulltransform, desc.sMaterialName)
          : nullptr;
  if (!pMaterial) {
    RW_ASSERT_TEXT("pMaterial");
    return false;
  }
  Json::Value root;
  Json::Value& lod = root["lodList"][0];
  lod["mesh"] = desc.sMesh;
  Json::Value& subMesh = lod["subMeshList"][0];
  // The four texture paths are appended even when empty, so that each keeps its slot.
  subMesh["material"] = desc.sMaterialName;
  // Texture slots: colour, asg, normal, ambient occlusion.
  for (const std::string* pPath : {&desc.sDiffuse, &desc.sAsgMap, &desc.sNormalMap, &desc.sAoMap})
    subMesh["textureList"].append(*pPath);
  // Four columns and two rows give 0.25 and 0.5; a count below 1 is taken as 1, which also avoids
  // dividing by zero.
  if (pMaterial->uFlags & kUvAnimFlag) {
    // One frame of the tile grid: the shader steps by these fractions.
    subMesh["custom"]["uv0"]["u"] = 1.0f / float(std::max(desc.iTileColumns, 1));
    subMesh["custom"]["uv0"]["v"] = 1.0f / float(std::max(desc.iTileRows, 1));
  }
  std::shared_ptr<Renderable> pRenderable = RenderableUtil::parseRenderable(
      root, RenderableLoadOptions{MaterialCategory_PartsFulltransform}, desc.sMesh);
  if (!pRenderable) return false;
  out.uKind = MaterialCategory_PartsFulltransform;
  out.fRadius = halfDiagonal(unionOfParts(*pRenderable));
  return adopt(std::move(pRenderable), uScene, out);
}

bool ParticleMeshRendering::createShape(const Uuid& shapeUuid, uint8_t uScene, ParticleRenderable& out) {
  if (!m_fnShapes) return false;
  Aabb bounds;
  std::shared_ptr<Renderable> pShape = m_fnShapes(shapeUuid, bounds);
  if (!pShape) return false;
  // A block or a slant takes the shape's instance bytes (colour, size code, texture layer); a
  // block is drawn as its cube from the first four.
  if (pShape->m_eMaterialCategory == MaterialCategory_SlantsFulltransform || isStandaloneBlock(*pShape)) {
    // Taken from the shape before drawableShapeRenderable may turn it into a part cube.
    // setInstances needs this kind to know that 8 bytes arrive per particle, and the renderable's
    // own category to choose the layout it writes.
    out.uKind = MaterialCategory_SlantsFulltransform;
    out.uVariant = uint8_t(pShape->m_uKindValue & 0xFF);
  } else {
    out.uKind = MaterialCategory_PartsFulltransform;
  }
  out.fRadius = halfDiagonal(bounds);
  return adopt(drawableShapeRenderable(std::move(pShape)), uScene, out);
}

bool ParticleMeshRendering::readUvFrames(const ParticleRenderable& renderable, int32_t& iRows,
                                         int32_t& iColumns) {
  const Renderable* pRenderable = renderableOf(renderable);
  return pRenderable && readRenderableUvFrames(*pRenderable, iRows, iColumns);
}

Renderable* ParticleMeshRendering::renderableOf(const ParticleRenderable& renderable) {
  const auto* pDrawable = static_cast<const ParticleDrawable*>(renderable.pDrawable);
  return pDrawable ? pDrawable->pRenderable.get() : nullptr;
}

void ParticleMeshRendering::setInstances(ParticleRenderable& renderable) {
  Renderable* pRenderable = renderableOf(renderable);
  if (!pRenderable) return;
  const size_t n = renderable.vecInstances.size();
  // The particle scene writes 16 bytes for a mesh of its own and 8 for a shape; a shape drawn as a
  // part cube takes its colour from the first four.
  const size_t uSourceBytes = renderable.uKind == MaterialCategory_SlantsFulltransform ? 8 : 16;
  // Ten shape particles need 80 bytes; with fewer, the instances of the last call stay. Zero
  // particles pass the check and empty the renderable.
  if (renderable.vecInstanceBytes.size() < n * uSourceBytes) return;
  const bool bPart = pRenderable->m_eMaterialCategory == MaterialCategory_PartsFulltransform;
  const uint32_t uSize = bPart ? InstanceDataPartsFulltransform::kSize : InstanceDataEffect::kSize;
  if (bPart)
    pRenderable->resizeInstances<InstanceDataPartsFulltransform>(n);
  else
    pRenderable->resizeInstances<InstanceDataEffect>(n);
  for (size_t i = 0; i < n; ++i) {
    const ParticleRenderable::Instance& instance = renderable.vecInstances[i];
    // Where the renderable's scale is 8 on an axis, fBlocks is 2 and an instance scale of 2
    // becomes 1; an axis of 0 is left alone.
    Vec3 scale = instance.scale;
    // The scene sizes a shape's particle as a metre cube of its size in blocks; the slant's program
    // shapes the wedge from the size code itself and keeps only the particle's own scale.
    if (!bPart && renderable.uKind == MaterialCategory_SlantsFulltransform)
      for (int k = 0; k < 3; ++k)
        if (const float fBlocks = 0.25f * renderable.scale[k]; fBlocks > 0.0f) scale[k] /= fBlocks;
    pRenderable->setInstanceData(i, Transform(instance.position, instance.rotation, scale));
    uint8_t* pBytes = pRenderable->getInstanceBytes(i, uSize);
    if (!pBytes) continue;
    // Cleared first so that bytes the source doesn't fill read as zero, such as those after the 4
    // a block's cube receives.
    std::memset(pBytes, 0, uSize);
    const size_t uCopied = bPart && uSourceBytes == 8 ? 4 : std::min<size_t>(uSourceBytes, uSize);
    std::memcpy(pBytes, renderable.vecInstanceBytes.data() + i * uSourceBytes, uCopied);
  }
}

// The pointer is cleared at once, so a second call does nothing. The listing ends before the
// drawable lets go of its renderable.
void ParticleMeshRendering::release(ParticleRenderable& renderable) {
  std::unique_ptr<ParticleDrawable> pDrawable(static_cast<ParticleDrawable*>(renderable.pDrawable));
  renderable.pDrawable = nullptr;
  if (pDrawable) pDrawable->pListed.reset();
}

} // namespace rend
