#include "Resources/MeshResource.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <glm/gtc/packing.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <unordered_map>

namespace {

uint64_t withoutNoCache(uint64_t uFlags) { return uFlags & ~uint64_t(MeshFlags::MESH_NO_CACHE); }

void putHalf(uint8_t*& p, float f) {
  const uint16_t u = glm::packHalf1x16(f);
  std::memcpy(p, &u, 2);
  p += 2;
}

void putFloat(uint8_t*& p, float f) {
  std::memcpy(p, &f, 4);
  p += 4;
}

void growBounds(Aabb& box, const Vec3& point) {
  if (box.m_uState != Aabb::Finite) {
    box = Aabb::fromMinMax(point, point);
    return;
  }
  box.m_min = glm::min(box.m_min, point);
  box.m_max = glm::max(box.m_max, point);
}

} // namespace

MeshResource::~MeshResource() {
  if (!m_bManagerDestruction) RW_ASSERT_TEXT("m_bManagerDestruction");
  // The resource manager releases the buffers itself.
  m_pVertexBuffer = nullptr;
  m_pIndexBuffer = nullptr;
}

bool MeshResource::load(uint64_t uFlags, const std::string& sPath) {
  m_uFlags = uFlags;
  m_sFilePath = sPath;
  m_sName = sPath;
  try {
    if (!(uFlags & MeshFlags::MESH_NO_CACHE)) {
      if (std::unique_ptr<MCO> pMco = MCO::read(sPath, uFlags)) return buildFromMco(*pMco, sPath);
    }
    std::unique_ptr<MCO> pMco = importMesh(uFlags, sPath);
    return pMco && buildFromMco(*pMco, sPath);
  } catch (const std::exception&) {
    return false;
  }
}

bool MeshResource::buildFromMco(const MCO& mco, const std::string& sPath) {
  m_uSourceHash = mco.m_uSourceHash;
  m_sFilePath = sPath;
  m_pSkeleton.reset();
  m_pAnimations.reset();
  m_pAnimationStorage.reset();
  const size_t uCount = mco.m_vecMeshes.size();
  m_b32BitIndices = false;
  for (const McoMesh& mesh : mco.m_vecMeshes) {
    m_vecSubMeshBounds.push_back(mesh.bounds);
    m_vecSubMeshNames.push_back(mesh.sName);
    m_b32BitIndices = m_b32BitIndices || mesh.u32BitIndices;
  }
  const uint32_t uVertexSize = getVertexFormat(mco.m_uFlags, nullptr);
  m_vecVertexRanges.assign(uCount, {0, 0});
  m_vecIndexRanges.assign(uCount, {0, 0});
  m_vecPositionIndexRanges.assign(uCount, {0, 0});
  const size_t uWidth = m_b32BitIndices ? 4 : 2;
  size_t uVertexBytes = 0, uIndexBytes = 0;
  for (const McoMesh& mesh : mco.m_vecMeshes) {
    uVertexBytes += size_t(uVertexSize) * mesh.uVertexCount;
    uIndexBytes += uWidth * (size_t(mesh.uIndexCount) + mesh.uPositionIndexCount);
    if (mesh.uHullPointCount) {
      MeshCollisionHull hull;
      hull.vecPoints = mesh.vecHull;
      for (float f : hull.vecPoints)
        if (std::isnan(f)) RW_ASSERT_TEXT("!isnan( ((float*)mcoMesh.pHullData)[v] )");
      hull.uValue = mesh.uHullValue;
      m_vecCollisionHulls.push_back(std::move(hull));
    }
  }
  m_vecCollisionHulls.shrink_to_fit();

  if (uVertexBytes != 0 && !(mco.m_uFlags & MeshFlags::MESH_CPU_ONLY) && g_rigworkResourceManager) {
    auto* pVertices = static_cast<uint8_t*>(std::malloc(uVertexBytes));
    auto* pIndices = uIndexBytes ? static_cast<uint8_t*>(std::malloc(uIndexBytes)) : nullptr;
    if (!pVertices || (uIndexBytes && !pIndices)) {
      RW_LOG_ERROR("Single memory allocation failed (", uVertexBytes + uIndexBytes, ")");
      std::free(pVertices);
      std::free(pIndices);
      return false;
    }
    uint32_t uVertices = 0, uIndicesSoFar = 0;
    size_t uVertexAt = 0, uIndexAt = 0;
    const auto appendIndices = [&](const McoMesh& mesh, const std::vector<uint8_t>& vecList,
                                   uint32_t uListCount) {
      if (mesh.u32BitIndices || !m_b32BitIndices) {
        std::memcpy(pIndices + uIndexAt, vecList.data(), vecList.size());
        uIndexAt += vecList.size();
        return;
      }
      for (uint32_t i = 0; i < uListCount; ++i) {
        uint16_t u16 = 0;
        std::memcpy(&u16, vecList.data() + size_t(i) * 2, 2);
        const uint32_t u32 = u16;
        std::memcpy(pIndices + uIndexAt, &u32, 4);
        uIndexAt += 4;
      }
    };
    for (size_t i = 0; i < uCount; ++i) {
      const McoMesh& mesh = mco.m_vecMeshes[i];
      m_vecVertexRanges[i] = {uVertices, mesh.uVertexCount};
      std::memcpy(pVertices + uVertexAt, mesh.vecVertices.data(), mesh.vecVertices.size());
      uVertexAt += mesh.vecVertices.size();
      uVertices += mesh.uVertexCount;
      if (mesh.uIndexCount) {
        m_vecIndexRanges[i] = {uIndicesSoFar, mesh.uIndexCount};
        appendIndices(mesh, mesh.vecIndices, mesh.uIndexCount);
        uIndicesSoFar += mesh.uIndexCount;
      }
      if (mesh.uPositionIndexCount) {
        m_vecPositionIndexRanges[i] = {uIndicesSoFar, mesh.uPositionIndexCount};
        appendIndices(mesh, mesh.vecPositionIndices, mesh.uPositionIndexCount);
        uIndicesSoFar += mesh.uPositionIndexCount;
      }
    }
    ResourceManager& manager = *g_rigworkResourceManager;
    if (manager.HasToCreateBufferResourceDeferred()) {
      m_pVertexBuffer =
          manager.createBufferDeferred(pVertices, uVertexBytes, uVertexSize, resource::BufferType_Vertex,
                                       false, sPath, resource::BufferUsage_Immutable);
      if (pIndices)
        m_pIndexBuffer = manager.createIndexBufferDeferred(pIndices, uIndexBytes, m_b32BitIndices, sPath,
                                                           resource::BufferUsage_Immutable);
    } else {
      m_pVertexBuffer =
          manager.createBuffer(pVertices, uVertexBytes, uVertexSize, resource::BufferType_Vertex, sPath,
                               resource::BufferUsage_Immutable);
      if (pIndices)
        m_pIndexBuffer = manager.createIndexBuffer(pIndices, uIndexBytes, m_b32BitIndices, sPath,
                                                   resource::BufferUsage_Immutable);
      std::free(pVertices);
      std::free(pIndices);
    }
  }

  if (withoutNoCache(mco.m_uFlags) == MeshFlags::CPU_ONLY_POSITION) {
    for (const McoMesh& mesh : mco.m_vecMeshes) {
      if (mesh.uVertexCount == 0) continue;
      std::vector<float> vec(size_t(mesh.uVertexCount) * 3);
      std::memcpy(vec.data(), mesh.vecVertices.data(), vec.size() * 4);
      m_vecCpuPositions.push_back(std::move(vec));
    }
    m_vecCpuPositions.shrink_to_fit();
  }
  if (!mco.m_vecBones.empty() || !mco.m_vecNodes.empty()) m_pSkeleton = SkeletonResource::createFromMco(mco);
  if (!mco.m_vecAnimations.empty()) {
    buildAnimationCollection(mco, m_pAnimations, m_pAnimationStorage);
    if (m_pAnimations)
      for (auto& [uKey, animation] : m_pAnimations->m_mapAnimations) {
        animation.m_bLooping = (mco.m_uFlags & MeshFlags::MESH_ANIM_LOOPING) != 0;
        animation.m_bReference = (mco.m_uFlags & MeshFlags::MESH_ANIM_REFERENCE) != 0;
      }
  }
  return true;
}

const std::vector<std::vector<float>>& MeshResource::getCpuPositions() const {
  if (withoutNoCache(m_uFlags) != MeshFlags::CPU_ONLY_POSITION)
    RW_LOG_ERROR(
        "Failed to LOAD cpu positions, mesh resources flags where not 'CPU_ONLY_POSITION', mesh file: '",
        m_sFilePath, "'");
  return m_vecCpuPositions;
}

const std::vector<MeshCollisionHull>& MeshResource::getCollisionHulls() const {
  if (withoutNoCache(m_uFlags) != MeshFlags::CPU_ONLY_COLLISION_HULL)
    RW_LOG_ERROR("Failed to LOAD collision hull, mesh resources flags where not 'CPU_ONLY_COLLISION_HULL', "
                 "mesh file: '",
                 m_sFilePath, "'");
  return m_vecCollisionHulls;
}

std::vector<float> MeshResource::getCpuData() const {
  if (withoutNoCache(m_uFlags) != MeshFlags::CPU_ONLY_POSITION_UV_NORMAL) {
    RW_LOG_ERROR(
        "Failed to LOAD cpu data, mesh resources flags where not 'CPU_ONLY_POSITION_UV_NORMAL', mesh file: '",
        m_sFilePath, "'");
    return {};
  }
  std::unique_ptr<MCO> pMco = MCO::read(m_sFilePath, MeshFlags::CPU_ONLY_POSITION_UV_NORMAL);
  if (!pMco) {
    RW_LOG_ERROR("Failed to LOAD cpu data from mco. mesh file: '", m_sFilePath, "'");
    return {};
  }
  if (getVertexFormat(m_uFlags, nullptr) != 24) {
    RW_LOG_ERROR("Failed to LOAD cpu data from mco. The assumed vertex size was not correct.");
    return {};
  }
  std::vector<float> vecOut;
  for (const McoMesh& mesh : pMco->m_vecMeshes)
    for (uint32_t v = 0; v < mesh.uVertexCount; ++v) {
      const uint8_t* p = mesh.vecVertices.data() + size_t(v) * 24;
      float xyz[3];
      std::memcpy(xyz, p, 12);
      vecOut.insert(vecOut.end(), xyz, xyz + 3);
      for (int h = 0; h < 5; ++h) {
        uint16_t u = 0;
        std::memcpy(&u, p + 12 + h * 2, 2);
        vecOut.push_back(glm::unpackHalf1x16(u));
      }
    }
  return vecOut;
}

std::vector<Vec3> MeshResource::readObjPoints(const std::string& sPath) {
  std::vector<Vec3> vecPoints;
  FILE* pFile = std::fopen(DirectoryManager::resolvePath(sPath).c_str(), "r");
  if (!pFile) {
    RW_LOG_ERROR("Could not open file: '", sPath, "'");
    return vecPoints;
  }
  char szLine[8192];
  while (std::fgets(szLine, sizeof(szLine), pFile)) {
    const char* p = szLine;
    while (*p == ' ' || *p == '\t')
      ++p;
    if (p[0] != 'v' || (p[1] != ' ' && p[1] != '\t')) continue;
    p += 2;
    float arr[3] = {0, 0, 0};
    for (float& f : arr) {
      while (*p == ' ' || *p == '\t')
        ++p;
      f = float(std::atof(p));
      while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    }
    vecPoints.emplace_back(arr[0], arr[1], arr[2]);
  }
  std::fclose(pFile);
  return vecPoints;
}

bool MeshResource::removeDuplicateHullPoints(std::vector<Vec3>& vecPoints, const std::string& sPath) {
  for (size_t i = 1; i < vecPoints.size();) {
    bool bNear = false;
    for (size_t j = 0; j < i && !bNear; ++j) {
      const Vec3 d = vecPoints[i] - vecPoints[j];
      bNear = glm::dot(d, d) < 1e-4f;
    }
    if (bNear) {
      vecPoints[i] = vecPoints.back();
      vecPoints.pop_back();
    } else {
      ++i;
    }
  }
  if (vecPoints.size() < 2) {
    RW_LOG_ERROR("Not enough vertices in hull shape '", sPath, "'");
    return false;
  }
  return true;
}

std::unique_ptr<MCO> MeshResource::importMesh(uint64_t uFlags, const std::string& sPath) {
  using namespace MeshFlags;
  const size_t uDot = sPath.rfind('.');
  std::string sExtension;
  if (uDot == std::string::npos) {
    RW_LOG_ERROR("MISSING EXTENSION FOR PATH: ", sPath);
  } else {
    sExtension = sPath.substr(uDot);
    for (char& c : sExtension)
      c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  const bool bMesh = sExtension == ".MESH", bDae = sExtension == ".DAE", bObj = sExtension == ".OBJ";
  const float fBitangentSign = (bMesh || bDae) ? -1.0f : 1.0f;
  if (!DirectoryManager::validatePath(sPath, "")) {
    RW_LOG_ERROR("File path is not valid! '", sPath, "'");
    return nullptr;
  }

  Assimp::Importer importer;
  const unsigned uImport = aiProcess_CalcTangentSpace | aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                           aiProcess_ImproveCacheLocality | aiProcess_RemoveRedundantMaterials;
  const aiScene* pScene = nullptr;
  if (bMesh) {
    // Our ".mesh" files are Wavefront OBJ text (as the collision meshes read them).
    const std::string sText = readFileToString(sPath);
    if (sText.empty()) {
      RW_LOG_ERROR("Failed to read mesh file '", sPath, "'");
      return nullptr;
    }
    pScene = importer.ReadFileFromMemory(sText.data(), sText.size(), uImport, "obj");
  } else {
    pScene = importer.ReadFile(DirectoryManager::resolvePath(sPath), uImport);
  }
  if (!pScene) {
    RW_LOG_ERROR(importer.GetErrorString());
    return nullptr;
  }
  auto pMco = std::make_unique<MCO>(uFlags);
  pMco->m_uMeshSource = bMesh ? 1 : 0;
  std::unordered_map<std::string, uint32_t> mapBones;
  bool bHasBones = false;
  for (unsigned m = 0; m < pScene->mNumMeshes; ++m)
    for (unsigned b = 0; b < pScene->mMeshes[m]->mNumBones; ++b) {
      bHasBones = true;
      mapBones.emplace(pScene->mMeshes[m]->mBones[b]->mName.C_Str(), uint32_t(mapBones.size()));
    }

  const bool bHullOnly = uFlags == CPU_ONLY_COLLISION_HULL;
  const auto materialName = [&](const aiMesh* pMesh) {
    aiString name;
    if (pMesh->mMaterialIndex < pScene->mNumMaterials &&
        aiGetMaterialString(pScene->mMaterials[pMesh->mMaterialIndex], "?mat.name", 0, 0, &name) ==
            aiReturn_SUCCESS)
      return std::string(name.C_Str());
    return std::string();
  };
  const auto addHull = [&](std::string sName, const std::vector<Vec3>& vecPoints) {
    McoMesh record;
    record.sName = std::move(sName);
    record.uHullPointCount = uint32_t(vecPoints.size());
    for (const Vec3& p : vecPoints) {
      record.vecHull.insert(record.vecHull.end(), {p.x, p.y, p.z});
      growBounds(record.bounds, p);
    }
    pMco->m_vecMeshes.push_back(std::move(record));
  };

  if (pScene->mNumMeshes == 0) {
    if (bObj && bHullOnly) {
      std::vector<Vec3> vecPoints = readObjPoints(sPath);
      if (removeDuplicateHullPoints(vecPoints, sPath)) addHull("Hull", vecPoints);
    }
  } else if (!(uFlags & MESH_NO_GEOMETRY)) {
    std::vector<MeshVertexElement> vecElements;
    const uint32_t uVertexSize = getVertexFormat(uFlags, &vecElements);
    bool bWarnedNormal = false, bWarnedTangent = false, bWarnedBoneIndex = false;
    for (unsigned m = 0; m < pScene->mNumMeshes; ++m) {
      const aiMesh* pMesh = pScene->mMeshes[m];
      if (bHullOnly) {
        if (pMesh->mNumVertices == 0) continue;
        std::vector<Vec3> vecPoints;
        for (unsigned v = 0; v < pMesh->mNumVertices; ++v) {
          const Vec3 p(pMesh->mVertices[v].x, pMesh->mVertices[v].y, pMesh->mVertices[v].z);
          bool bNear = false;
          for (const Vec3& q : vecPoints)
            if (glm::dot(p - q, p - q) < 1e-4f) {
              bNear = true;
              break;
            }
          if (!bNear) vecPoints.push_back(p);
        }
        if (removeDuplicateHullPoints(vecPoints, sPath)) addHull(materialName(pMesh), vecPoints);
        continue;
      }
      // Bone bindings per vertex: the four heaviest, weights summing to 1.
      struct Binding {
        uint32_t uBone;
        float fWeight;
      };
      std::vector<std::vector<Binding>> vecBindings;
      if ((uFlags & MESH_SKIN) && pMesh->mNumBones) {
        vecBindings.resize(pMesh->mNumVertices);
        for (unsigned b = 0; b < pMesh->mNumBones; ++b) {
          const aiBone* pBone = pMesh->mBones[b];
          const auto found = mapBones.find(pBone->mName.C_Str());
          if (found == mapBones.end()) {
            RW_LOG_WARNING("Bone '", pBone->mName.C_Str(), "' is missing in boneIdxMap.");
            continue;
          }
          for (unsigned w = 0; w < pBone->mNumWeights; ++w)
            if (pBone->mWeights[w].mVertexId < pMesh->mNumVertices)
              vecBindings[pBone->mWeights[w].mVertexId].push_back(
                  {found->second, pBone->mWeights[w].mWeight});
        }
        for (std::vector<Binding>& vec : vecBindings) {
          std::sort(vec.begin(), vec.end(),
                    [](const Binding& a, const Binding& b) { return a.fWeight > b.fWeight; });
          if (vec.size() > 4) {
            vec.resize(4);
            RW_LOG_WARNING("Vertex contains more than 4 bone bindings! ", sPath);
          }
          float fSum = 0.0f;
          for (const Binding& binding : vec)
            fSum += binding.fWeight;
          if (!(fSum > 0.0f)) fSum = 1.0f;
          for (Binding& binding : vec)
            binding.fWeight /= fSum;
        }
      }
      // De-index and pack every face corner.
      std::vector<unsigned> vecCorners;
      vecCorners.reserve(size_t(pMesh->mNumFaces) * 3);
      for (unsigned f = 0; f < pMesh->mNumFaces; ++f)
        for (unsigned i = 0; i < pMesh->mFaces[f].mNumIndices; ++i)
          if (pMesh->mFaces[f].mIndices[i] < pMesh->mNumVertices)
            vecCorners.push_back(pMesh->mFaces[f].mIndices[i]);
      McoMesh record;
      record.sName = materialName(pMesh);
      std::vector<uint8_t> vecPacked(vecCorners.size() * uVertexSize, 0);
      for (size_t c = 0; c < vecCorners.size(); ++c) {
        const unsigned v = vecCorners[c];
        uint8_t* p = vecPacked.data() + c * uVertexSize;
        for (const MeshVertexElement& element : vecElements) {
          const std::string_view sSemantic = element.pSemantic;
          if (sSemantic == "POSITION") {
            const Vec3 pos = pMesh->HasPositions()
                                 ? Vec3(pMesh->mVertices[v].x, pMesh->mVertices[v].y, pMesh->mVertices[v].z)
                                 : Vec3(0.0f);
            growBounds(record.bounds, pos);
            if (uFlags & MESH_HALF_POSITION) {
              putHalf(p, pos.x), putHalf(p, pos.y), putHalf(p, pos.z), putHalf(p, 1.0f);
            } else {
              putFloat(p, pos.x), putFloat(p, pos.y), putFloat(p, pos.z);
            }
          } else if (sSemantic == "TEXCOORD") {
            const unsigned k = element.uIndex;
            const bool bHas = pMesh->HasTextureCoords(k) && pMesh->mNumUVComponents[k] > 0;
            putHalf(p, bHas ? pMesh->mTextureCoords[k][v].x : 0.0f);
            putHalf(p, bHas ? pMesh->mTextureCoords[k][v].y : 0.0f);
          } else if (sSemantic == "NORMAL") {
            Vec3 n(0.0f, 0.0f, 1.0f);
            if (pMesh->HasNormals()) {
              const Vec3 src(pMesh->mNormals[v].x, pMesh->mNormals[v].y, pMesh->mNormals[v].z);
              if (glm::dot(src, src) > FLT_EPSILON) {
                n = src;
              } else if (!bWarnedNormal) {
                bWarnedNormal = true;
                RW_LOG_WARNING("Mesh '", sPath, "' contains empty normal");
              }
            }
            putHalf(p, n.x), putHalf(p, n.y), putHalf(p, n.z), putHalf(p, 0.0f);
          } else if (sSemantic == "TANGENT") {
            glm::vec4 t(0.0f, 0.0f, 1.0f, 0.0f);
            if (pMesh->HasTangentsAndBitangents() && pMesh->HasNormals()) {
              const Vec3 tan(pMesh->mTangents[v].x, pMesh->mTangents[v].y, pMesh->mTangents[v].z);
              const Vec3 bit = fBitangentSign * Vec3(pMesh->mBitangents[v].x, pMesh->mBitangents[v].y,
                                                     pMesh->mBitangents[v].z);
              const Vec3 nor(pMesh->mNormals[v].x, pMesh->mNormals[v].y, pMesh->mNormals[v].z);
              if (glm::dot(tan, tan) > FLT_EPSILON && glm::dot(bit, bit) > FLT_EPSILON &&
                  glm::dot(nor, nor) > FLT_EPSILON) {
                const Vec3 tn = glm::normalize(tan), nn = glm::normalize(nor), bn = glm::normalize(bit);
                const Vec3 c = glm::normalize(glm::cross(nn, tn));
                t = glm::vec4(tn, glm::dot(bn, c) >= 0.0f ? 1.0f : -1.0f);
              } else if (!bWarnedTangent) {
                bWarnedTangent = true;
                RW_LOG_WARNING("Mesh '", sPath, "' contains invalid tangent or bitangent!");
              }
            }
            putHalf(p, t.x), putHalf(p, t.y), putHalf(p, t.z), putHalf(p, t.w);
          } else if (sSemantic == "COLOR") {
            const bool bHas = pMesh->HasVertexColors(0);
            const aiColor4D col = bHas ? pMesh->mColors[0][v] : aiColor4D(0, 0, 0, 0);
            for (float f : {col.r, col.g, col.b, col.a})
              *p++ = uint8_t(int(f * 255.0f) & 0xFF);
          } else if (sSemantic == "INDICES") {
            for (size_t b = 0; b < 4; ++b) {
              const bool bHas = !vecBindings.empty() && b < vecBindings[v].size();
              uint32_t uBone = bHas ? vecBindings[v][b].uBone : 0;
              if (uBone > 255) {
                // The element holds 8 bits: a larger index would bind another bone.
                if (!bWarnedBoneIndex) {
                  bWarnedBoneIndex = true;
                  RW_LOG_ERROR("Mesh '", sPath, "' has more than 256 bones; later bones are not bound");
                }
                uBone = 0;
                vecBindings[v][b].fWeight = 0.0f;
              }
              *p++ = uint8_t(uBone);
            }
          } else if (sSemantic == "WEIGHTS") {
            for (size_t b = 0; b < 4; ++b)
              putHalf(p,
                      !vecBindings.empty() && b < vecBindings[v].size() ? vecBindings[v][b].fWeight : 0.0f);
          }
        }
      }
      // Weld identical packed vertices (compared byte for byte).
      const uint32_t uCorners = uint32_t(vecCorners.size());
      if (!(uFlags & MESH_NO_INDICES)) {
        std::unordered_map<std::string_view, uint32_t> mapSeen;
        mapSeen.reserve(uCorners);
        std::vector<uint32_t> vecIndices(uCorners);
        std::vector<uint8_t> vecKept;
        vecKept.reserve(vecPacked.size());
        for (uint32_t c = 0; c < uCorners; ++c) {
          const std::string_view key(
              reinterpret_cast<const char*>(vecPacked.data() + size_t(c) * uVertexSize), uVertexSize);
          const auto [it, bNew] = mapSeen.emplace(key, uint32_t(mapSeen.size()));
          if (bNew) vecKept.insert(vecKept.end(), key.begin(), key.end());
          vecIndices[c] = it->second;
        }
        const uint32_t uKept = uint32_t(mapSeen.size());
        record.u32BitIndices = uKept > 65535 ? 1 : 0;
        const auto pack = [&](const std::vector<uint32_t>& vec, std::vector<uint8_t>& out) {
          out.resize(vec.size() * (record.u32BitIndices ? 4 : 2));
          for (size_t i = 0; i < vec.size(); ++i) {
            if (record.u32BitIndices) {
              std::memcpy(out.data() + i * 4, &vec[i], 4);
            } else {
              const uint16_t u16 = uint16_t(vec[i]);
              std::memcpy(out.data() + i * 2, &u16, 2);
            }
          }
        };
        if (uFlags & MESH_POSITION_INDICES) {
          size_t uKey = (uFlags & MESH_HALF_POSITION) ? 8 : 12;
          if ((uFlags & MESH_POSITION_INDICES_UV) && (uFlags & MESH_UV0)) uKey += 4;
          uKey = std::min<size_t>(uKey, uVertexSize);
          std::unordered_map<std::string_view, uint32_t> mapPositions;
          std::vector<uint32_t> vecPositionIndices(uCorners);
          for (uint32_t c = 0; c < uCorners; ++c) {
            const std::string_view key(
                reinterpret_cast<const char*>(vecKept.data() + size_t(vecIndices[c]) * uVertexSize), uKey);
            vecPositionIndices[c] = mapPositions.emplace(key, vecIndices[c]).first->second;
          }
          pack(vecPositionIndices, record.vecPositionIndices);
          record.uPositionIndexCount = uCorners;
        }
        pack(vecIndices, record.vecIndices);
        record.uIndexCount = uCorners;
        record.uVertexCount = uKept;
        record.vecVertices = std::move(vecKept);
      } else {
        record.uVertexCount = uCorners;
        record.vecVertices = std::move(vecPacked);
      }
      pMco->m_vecMeshes.push_back(std::move(record));
    }
  }
  if (bHasBones && !mapBones.empty() && !(uFlags & MESH_NO_BONES))
    SkeletonResource::buildMcoSkeleton(*pMco, *pScene, mapBones);
  if (pScene->mNumAnimations && !(uFlags & MESH_NO_ANIMATIONS)) {
    std::string sExtension = std::filesystem::path(sPath).extension().string();
    std::transform(sExtension.begin(), sExtension.end(), sExtension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    importAnimations(*pMco, *pScene, sExtension == ".DAE", sPath);
  }
  if (uFlags & MESH_NO_CACHE) return pMco;
  if (!MCO::write(*pMco, sPath)) {
    RW_LOG_ERROR("Failed to write mesh cache to disk: '", sPath, "'");
    return nullptr;
  }
  return pMco;
}
