// The voxel mesh kind's library: the meshes its lists name, read into the kind's mesh assets.
#include "PlotsmithCommon/VoxelMeshEntityType.h"

#include "Resources/MeshCache.h"
#include "Resources/MeshResource.h"
#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "renderer/AssetRendering.h"

#include <json/value.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace plotsmith {

namespace {

// The value must be an object or null, which the list loop ensures by skipping other entries
// first. A missing key, text or a fraction such as 2.5 gives 0, the same default MeshAsset has.
int32_t intOf(const Json::Value& entry, const char* szKey) {
  return entry[szKey].isInt() ? entry[szKey].asInt() : 0;
}

// The triangles (three vertices each) of the first level of detail of a renderable file, from its
// mesh file itself (the voxeliser needs every triangle, not the drawn buffers).
std::vector<float> renderableTriangles(const std::string& sRenderable) {
  Json::Value root;
  // The checks run left to right and each makes the next lookup legal, since indexing a JSON value
  // of the wrong type throws.
  if (!loadJsonFile(sRenderable, root) || !root.isObject() || !root["lodList"].isArray() ||
      root["lodList"].empty() || !root["lodList"][0].isObject() || !root["lodList"][0]["mesh"].isString())
    return {};
  std::unique_ptr<MCO> pMco;
  try {
    // A throwing import is caught here and leaves pMco null, so one broken mesh yields an empty
    // result and the rest of the list still loads.
    pMco =
        MeshResource::importMesh(uint64_t(MeshFlags::CPU_ONLY_POSITION) | uint64_t(MeshFlags::MESH_NO_CACHE),
                                 root["lodList"][0]["mesh"].asString());
  } catch (const std::exception& e) {
    RW_LOG_ERROR("The mesh of '", sRenderable, "' does not load: ", e.what());
  }
  std::vector<float> vecTriangles;
  if (!pMco) return vecTriangles;
  // Positions only, one vertex per triangle corner (the flag word asks for no index list).
  for (const McoMesh& mesh : pMco->m_vecMeshes) {
    // The vertex data is counted in bytes, four per float. The smaller of what the data holds and
    // what the vertex count claims is used, so the copy below can't run past the source.
    const size_t uFloats = std::min(mesh.vecVertices.size() / 4, size_t(mesh.uVertexCount) * 3);
    const size_t uStart = vecTriangles.size();
    // Only whole triangles of nine floats are kept: a mesh of 4 vertices has 12 floats, 12 % 9 = 3
    // are dropped and 9 remain. The next mesh therefore starts on a triangle boundary.
    vecTriangles.resize(uStart + uFloats - uFloats % 9);
    std::memcpy(vecTriangles.data() + uStart, mesh.vecVertices.data(), (vecTriangles.size() - uStart) * 4);
  }
  return vecTriangles;
}

} // namespace

bool VoxelMeshEntityType::loadVoxelMeshList(const std::string& sPath) {
  Json::Value root;
  if (!loadJsonFile(sPath, root) || !root.isObject() || !root["voxelMeshList"].isArray()) {
    RW_LOG_ERROR("The voxel mesh list '", sPath, "' does not read");
    return false;
  }
  const std::string sRoot = DirectoryManager::findKeyForPath(sPath);
  for (const Json::Value& entry : root["voxelMeshList"]) {
    // An entry that is not an object ends up with a nil uuid and is skipped below, so the later
    // lookups by key only see objects.
    const Uuid uuid =
        entry.isObject() && entry["uuid"].isString() ? Uuid::fromString(entry["uuid"].asString()) : Uuid();
    const std::string sRenderable =
        entry.isObject() && entry["renderable"].isString() ? entry["renderable"].asString() : std::string();
    if (uuid.isNil() || sRenderable.empty()) {
      RW_LOG_ERROR("A voxel mesh of '", sPath, "' has no uuid or no renderable: it is left out");
      continue;
    }
    MeshAsset asset;
    asset.sName = entry["name"].isString() ? entry["name"].asString() : uuid.toString();
    asset.sRenderable = sRenderable;
    asset.sIconDirectory = (sRoot.empty() ? std::string(".") : sRoot) + "/Gui/VoxelMeshIcons";
    auto pVertices = std::make_shared<std::vector<float>>(renderableTriangles(sRenderable));
    // Nine floats are one triangle. Passing this check also guarantees the first vertex that seeds
    // the bounds.
    if (pVertices->size() < 9) {
      RW_LOG_ERROR("The voxel mesh ", asset.sName, " {", uuid.toString(), "} of '", sPath,
                   "' has no mesh to voxelise: it is left out");
      continue;
    }
    // Both corners start at the first vertex, not at zero: a mesh spanning x 5 to 8 would
    // otherwise get a box from 0 to 8.
    Vec3 vMin(pVertices->at(0), pVertices->at(1), pVertices->at(2)), vMax = vMin;
    for (size_t i = 0; i + 2 < pVertices->size(); i += 3) {
      const Vec3 p(pVertices->at(i), pVertices->at(i + 1), pVertices->at(i + 2));
      vMin = glm::min(vMin, p);
      vMax = glm::max(vMax, p);
    }
    asset.localBounds = Aabb::fromMinMax(vMin, vMax);
    // The move leaves pVertices null, so it has to follow the bounds loop.
    asset.pVertices = std::move(pVertices);
    asset.iPriority = intOf(entry, "priority");
    asset.iMaterial = intOf(entry, "material");
    asset.iBlurMode = intOf(entry, "blurMode");
    asset.bSubtractive = entry["subtractive"].isBool() && entry["subtractive"].asBool();
    const Json::Value& scale = entry["scale"];
    // Anything but exactly three numbers leaves the default scale of 1.
    if (scale.isArray() && scale.size() == 3 && scale[0].isNumeric() && scale[1].isNumeric() &&
        scale[2].isNumeric())
      asset.vDefaultScale = Vec3(scale[0].asFloat(), scale[1].asFloat(), scale[2].asFloat());
    // Drawn with its renderable where there is a renderer to draw it.
    if (g_rigworkResourceManager != nullptr) {
      auto pDrawn = std::make_unique<terrain::AssetRendering::Asset>();
      pDrawn->m_pRenderable = m_pRendering->loadAssetRenderable(Json::Value(sRenderable), Uuid(), uuid,
                                                                Json::Value(), asset.sName);
      // When the renderable doesn't load, the mesh is still added to the library below and can be
      // voxelised; it just has no drawn asset.
      if (pDrawn->m_pRenderable) m_pRendering->addAsset(uuid, std::move(pDrawn));
    }
    // This test must come before addMeshAsset, or the uuid would already be found and never
    // listed. A uuid read again keeps its first place in the library.
    if (findMeshAsset(uuid) == nullptr) m_vecLibrary.push_back(uuid);
    addMeshAsset(uuid, std::move(asset));
  }
  return true;
}

std::string VoxelMeshEntityType::getIconDirectory(const Uuid& uuid) const {
  const MeshAsset* pAsset = findMeshAsset(uuid);
  // A known mesh without a directory, such as one given in code that leaves it empty, takes the
  // same fallback as an unknown uuid.
  if (pAsset == nullptr || pAsset->sIconDirectory.empty()) {
    RW_LOG_ERROR("Failed to find icon directory for Voxel Mesh {", uuid.toString(), "}");
    return "./";
  }
  return pAsset->sIconDirectory;
}

Uuid VoxelMeshEntityType::getMeshUuid(uint32_t uId) const {
  const auto it = m_mapInstances.find(uId);
  return it == m_mapInstances.end() ? Uuid() : it->second.uuid;
}

} // namespace plotsmith
