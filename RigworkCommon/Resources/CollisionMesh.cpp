#include "Resources/CollisionMesh.h"

#include "core/Log.h"
#include "core/io/FileCache.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace CollisionMeshes {
namespace {

// The meshes read while their file's text is held by the file cache: a character entering the
// world, or a hull part's definition, builds its shapes from the hulls read when the game loaded
// instead of reading the file again. An entry is good only for the very text it was read from
// (held weakly), so a text the file cache let go of or read anew is read again, and the cache
// holds nothing past the file cache's own life.
struct ReadMesh {
  std::weak_ptr<const std::string> text;
  std::shared_ptr<const CollisionMesh> mesh;
};
std::mutex s_readMutex;
std::unordered_map<std::string, ReadMesh> s_mapRead;

std::shared_ptr<const CollisionMesh> readMeshOf(const std::string& sPath, const FileCache::Text& text) {
  std::lock_guard<std::mutex> lock(s_readMutex);
  const auto it = s_mapRead.find(sPath);
  if (it == s_mapRead.end() || it->second.text.lock() != text) return nullptr;
  return it->second.mesh;
}

void keepReadMesh(const std::string& sPath, const FileCache::Text& text,
                  std::shared_ptr<const CollisionMesh> pMesh) {
  std::lock_guard<std::mutex> lock(s_readMutex);
  // The entries whose text has gone are dropped as new ones come, so the table stays as small as
  // the set of texts still held.
  for (auto it = s_mapRead.begin(); it != s_mapRead.end();)
    it = it->second.text.expired() ? s_mapRead.erase(it) : std::next(it);
  s_mapRead[sPath] = ReadMesh{text, std::move(pMesh)};
}

// Our mesh files (".mesh", ".col") are Wavefront OBJ text; other extensions are taken as they are.
std::string formatHint(const std::string& sPath) {
  const size_t uSlash = sPath.find_last_of('/');
  const size_t uDot = sPath.find_last_of('.');
  if (uDot == std::string::npos || (uSlash != std::string::npos && uDot < uSlash)) return "obj";
  const std::string sExtension = sPath.substr(uDot + 1);
  if (sExtension == "mesh" || sExtension == "col") return "obj";
  return sExtension;
}

bool isFinite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

std::shared_ptr<const CollisionMesh> load(const std::string& sPath) {
  // The file cache refuses (and logs) a data path that leaves its root.
  FileCache::Text text = FileCache::readFile(sPath, FileReadFlags::UseCache | FileReadFlags::StoreInCache);
  if (!text) {
    RW_LOG_ERROR("Collision mesh '", sPath, "' is refused: the path leaves its data root");
    return nullptr;
  }
  if (text->empty()) {
    RW_LOG_ERROR("Collision mesh '", sPath, "' is missing or empty");
    return nullptr;
  }
  if (std::shared_ptr<const CollisionMesh> pRead = readMeshOf(sPath, text)) return pRead;

  Assimp::Importer importer;
  // Only positions matter for collision: dropping the other vertex data lets corners that differ
  // only in normal or texture coordinate join into one point.
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS |
                                                          aiComponent_TANGENTS_AND_BITANGENTS |
                                                          aiComponent_COLORS | aiComponent_TEXCOORDS);
  const unsigned uFlags = aiProcess_RemoveComponent | aiProcess_Triangulate | aiProcess_JoinIdenticalVertices;
  const std::string sHint = formatHint(sPath);
  const aiScene* pScene = importer.ReadFileFromMemory(text->data(), text->size(), uFlags, sHint.c_str());
  if (!pScene || (pScene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
    RW_LOG_ERROR("Collision mesh '", sPath, "' could not be read: ", importer.GetErrorString());
    return nullptr;
  }

  auto pMesh = std::make_shared<CollisionMesh>();
  for (unsigned m = 0; m < pScene->mNumMeshes; ++m) {
    const aiMesh* pSource = pScene->mMeshes[m];
    if (!pSource || pSource->mNumVertices == 0) continue;
    CollisionHull hull;
    hull.m_vecVertices.reserve(pSource->mNumVertices);
    for (unsigned v = 0; v < pSource->mNumVertices; ++v) {
      const aiVector3D& p = pSource->mVertices[v];
      if (!isFinite(p)) {
        RW_LOG_ERROR("Collision mesh '", sPath, "' has a vertex that is not a finite number");
        return nullptr;
      }
      hull.m_vecVertices.emplace_back(p.x, p.y, p.z);
    }
    for (unsigned f = 0; f < pSource->mNumFaces; ++f) {
      const aiFace& face = pSource->mFaces[f];
      // Points and lines left by the triangulation add no surface.
      if (face.mNumIndices != 3) continue;
      for (unsigned i = 0; i < 3; ++i) {
        if (face.mIndices[i] >= pSource->mNumVertices) {
          RW_LOG_ERROR("Collision mesh '", sPath, "' has a face index outside its vertices");
          return nullptr;
        }
        hull.m_vecIndices.push_back(face.mIndices[i]);
      }
    }
    pMesh->m_vecHulls.push_back(std::move(hull));
  }
  // Only a text the file cache holds can be asked for again; one read past it is not kept.
  if (FileCache::exists()) keepReadMesh(sPath, text, pMesh);
  return pMesh;
}

std::vector<Vec3> loadFirstCollisionPoints(const std::string& sPath) {
  std::shared_ptr<const CollisionMesh> pMesh = load(sPath);
  if (!pMesh) return {};
  if (pMesh->m_vecHulls.empty()) {
    RW_LOG_ERROR("Collision mesh '", sPath, "' dos not contain any hulls");
    return {};
  }
  if (pMesh->m_vecHulls.size() > 1) {
    RW_LOG_ERROR("Collision mesh '", sPath, "' contains ", pMesh->m_vecHulls.size(),
                 " hulls but is loaded with LoadFirstCollisionPoints.");
  }
  return pMesh->m_vecHulls.front().m_vecVertices;
}

void installPointsLoader(const std::vector<std::function<void(PointsLoader)>>& vecSinks) {
  for (const auto& sink : vecSinks) {
    if (sink) sink(&loadFirstCollisionPoints);
  }
}

} // namespace CollisionMeshes
