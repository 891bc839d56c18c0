/*
 * Imports a model file through Assimp, packs it into an MCO and builds the mesh resource from that
 * object. load first asks MCO::read for a cached entry and falls back to importMesh, which reads
 * the scene, numbers the bones, packs and welds each sub-mesh, adds skeleton and animations and
 * writes the cache. Both ways end in buildFromMco, which joins the sub-meshes into one vertex and
 * one index buffer and fills the lists kept for the CPU. The flag word steers the whole path: the
 * vertex format, the parts left out and whether the cache is used.
 */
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

// Drops the bit that only says how the mesh was loaded, so that a flag word can be compared with
// the CPU_ONLY words whether or not the cache was bypassed.
uint64_t withoutNoCache(uint64_t uFlags) { return uFlags & ~uint64_t(MeshFlags::MESH_NO_CACHE); }

// Writes 2 bytes and moves the caller's pointer on. The put functions of VertexPacker rely on this
// to lay elements one behind the other without offsets.
void putHalf(uint8_t*& p, float f) {
  const uint16_t u = glm::packHalf1x16(f);
  std::memcpy(p, &u, 2);
  p += 2;
}

void putFloat(uint8_t*& p, float f) {
  std::memcpy(p, &f, 4);
  p += 4;
}

// The first point replaces a box that is not yet finite. Growing the default box instead could
// pull its own corners into the result.
void growBounds(Aabb& box, const Vec3& point) {
  if (box.m_uState != Aabb::Finite) {
    box = Aabb::fromMinMax(point, point);
    return;
  }
  box.m_min = glm::min(box.m_min, point);
  box.m_max = glm::max(box.m_max, point);
}

// ---- the import of a model file, step by step ----

// Every bone of the scene by name, numbered in the order first met.
using BoneIndices = std::unordered_map<std::string, uint32_t>;

// The model file through Assimp; null (logged) when it cannot be read.
const aiScene* readScene(Assimp::Importer& importer, const std::string& sPath, bool bMesh) {
  // Triangulation splits larger polygons but leaves points and lines, so a face may still have
  // fewer than three corners. Smooth normals are generated only where the file has none.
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
    // Data in memory has no file name to show its format, hence the "obj" hint. The scene belongs
    // to the importer, so the importer must outlive each use of the returned pointer.
    pScene = importer.ReadFileFromMemory(sText.data(), sText.size(), uImport, "obj");
  } else {
    pScene = importer.ReadFile(DirectoryManager::resolvePath(sPath), uImport);
  }
  if (!pScene) RW_LOG_ERROR(importer.GetErrorString());
  return pScene;
}

// emplace ignores a name already present, so a bone shared by sub-meshes keeps its first number.
// Sub-meshes with hip, spine and spine, head give hip 0, spine 1, head 2. Vertex bindings and the
// skeleton both use these numbers and must get the same map.
BoneIndices collectBones(const aiScene& scene) {
  BoneIndices mapBones;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    for (unsigned b = 0; b < scene.mMeshes[m]->mNumBones; ++b)
      mapBones.emplace(scene.mMeshes[m]->mBones[b]->mName.C_Str(), uint32_t(mapBones.size()));
  return mapBones;
}

// Empty when the sub-mesh names no existing material or the material has no name.
std::string materialName(const aiScene& scene, const aiMesh& mesh) {
  aiString name;
  if (mesh.mMaterialIndex < scene.mNumMaterials &&
      aiGetMaterialString(scene.mMaterials[mesh.mMaterialIndex], "?mat.name", 0, 0, &name) ==
          aiReturn_SUCCESS)
    return std::string(name.C_Str());
  return std::string();
}

// Leaves the vertex and index counts at 0, which keeps hull records out of the GPU buffers in
// buildFromMco. vecHull gets three floats per counted point, as the payload expects.
McoMesh hullRecord(std::string sName, const std::vector<Vec3>& vecPoints) {
  McoMesh record;
  record.sName = std::move(sName);
  record.uHullPointCount = uint32_t(vecPoints.size());
  for (const Vec3& p : vecPoints) {
    record.vecHull.insert(record.vecHull.end(), {p.x, p.y, p.z});
    growBounds(record.bounds, p);
  }
  return record;
}

// The sub-mesh's vertex positions, each kept unless one near it came first.
std::vector<Vec3> distinctPositions(const aiMesh& mesh) {
  std::vector<Vec3> vecPoints;
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
    const Vec3 p(mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z);
    bool bNear = false;
    for (const Vec3& q : vecPoints)
      if (glm::dot(p - q, p - q) < 1e-4f) {
        bNear = true;
        break;
      }
    if (!bNear) vecPoints.push_back(p);
  }
  return vecPoints;
}

// Bone bindings per vertex: the four heaviest, weights summing to 1.
struct BoneBinding {
  uint32_t uBone;
  float fWeight;
};
using VertexBindings = std::vector<std::vector<BoneBinding>>;

// Bindings arrive bone by bone and are regrouped by vertex. Weights that name a vertex outside the
// sub-mesh are passed over, since they would index past the list.
VertexBindings readBoneBindings(const aiMesh& mesh, const BoneIndices& mapBones, const std::string& sPath) {
  VertexBindings vecBindings(mesh.mNumVertices);
  for (unsigned b = 0; b < mesh.mNumBones; ++b) {
    const aiBone* pBone = mesh.mBones[b];
    const auto found = mapBones.find(pBone->mName.C_Str());
    if (found == mapBones.end()) {
      RW_LOG_WARNING("Bone '", pBone->mName.C_Str(), "' is missing in boneIdxMap.");
      continue;
    }
    for (unsigned w = 0; w < pBone->mNumWeights; ++w)
      if (pBone->mWeights[w].mVertexId < mesh.mNumVertices)
        vecBindings[pBone->mWeights[w].mVertexId].push_back({found->second, pBone->mWeights[w].mWeight});
  }
  for (std::vector<BoneBinding>& vec : vecBindings) {
    // Heaviest first, so that the cut to four drops the least influence. Weights 0.4, 0.3, 0.1,
    // 0.1, 0.1 lose the last; the rest sum to 0.9 and are divided by it, giving about 0.44, 0.33,
    // 0.11 and 0.11.
    std::sort(vec.begin(), vec.end(),
              [](const BoneBinding& a, const BoneBinding& b) { return a.fWeight > b.fWeight; });
    if (vec.size() > 4) {
      vec.resize(4);
      RW_LOG_WARNING("Vertex contains more than 4 bone bindings! ", sPath);
    }
    float fSum = 0.0f;
    for (const BoneBinding& binding : vec)
      fSum += binding.fWeight;
    // Guards the division: a vertex whose weights add up to 0 keeps them as they are instead of
    // turning them into NaN.
    if (!(fSum > 0.0f)) fSum = 1.0f;
    for (BoneBinding& binding : vec)
      binding.fWeight /= fSum;
  }
  return vecBindings;
}

// The face corners of a sub-mesh as vertex numbers, corners naming no vertex left out.
std::vector<unsigned> faceCorners(const aiMesh& mesh) {
  std::vector<unsigned> vecCorners;
  vecCorners.reserve(size_t(mesh.mNumFaces) * 3);
  for (unsigned f = 0; f < mesh.mNumFaces; ++f)
    for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
      if (mesh.mFaces[f].mIndices[i] < mesh.mNumVertices) vecCorners.push_back(mesh.mFaces[f].mIndices[i]);
  return vecCorners;
}

// Packs vertices in the flag word's format, element by element; each fault of the file's data is
// warned of once per file.
class VertexPacker {
public:
  VertexPacker(uint64_t uFlags, float fBitangentSign, const std::string& sPath)
      : m_uFlags(uFlags), m_fBitangentSign(fBitangentSign), m_sPath(sPath) {
    m_uVertexSize = MeshResource::getVertexFormat(uFlags, &m_vecElements);
  }
  uint32_t vertexSize() const { return m_uVertexSize; }

  // One packed vertex per corner; grows the bounds by the positions. A binding to a bone the
  // element cannot hold loses its weight in the bindings.
  std::vector<uint8_t> pack(const aiMesh& mesh, const std::vector<unsigned>& vecCorners,
                            VertexBindings& vecBindings, Aabb& bounds) {
    // Zero-filled, so that bytes no element writes are equal in each vertex and cannot keep the
    // byte-for-byte weld from finding duplicates.
    std::vector<uint8_t> vecPacked(vecCorners.size() * m_uVertexSize, 0);
    for (size_t c = 0; c < vecCorners.size(); ++c) {
      const unsigned v = vecCorners[c];
      uint8_t* p = vecPacked.data() + c * m_uVertexSize;
      for (const MeshVertexElement& element : m_vecElements) {
        // Held as a string_view so that == compares the text and not the pointers. The writers
        // advance p by what they wrote, so their widths must agree with the vertex format.
        const std::string_view sSemantic = element.pSemantic;
        if (sSemantic == "POSITION")
          putPosition(p, mesh, v, bounds);
        else if (sSemantic == "TEXCOORD")
          putTexCoord(p, mesh, v, element.uIndex);
        else if (sSemantic == "NORMAL")
          putNormal(p, mesh, v);
        else if (sSemantic == "TANGENT")
          putTangent(p, mesh, v);
        else if (sSemantic == "COLOR")
          putColour(p, mesh, v);
        else if (sSemantic == "INDICES")
          putBoneIndices(p, vecBindings, v);
        else if (sSemantic == "WEIGHTS")
          putBoneWeights(p, vecBindings, v);
      }
    }
    return vecPacked;
  }

private:
  static Vec3 vec(const aiVector3D& v) { return Vec3(v.x, v.y, v.z); }

  // 8 bytes as halves, with 1 as the fourth component, or 12 bytes as floats. weldVertices takes
  // these two sizes for its position key, so a change here must be made there too.
  void putPosition(uint8_t*& p, const aiMesh& mesh, unsigned v, Aabb& bounds) const {
    const Vec3 pos = mesh.HasPositions() ? vec(mesh.mVertices[v]) : Vec3(0.0f);
    growBounds(bounds, pos);
    if (m_uFlags & MeshFlags::MESH_HALF_POSITION) {
      putHalf(p, pos.x), putHalf(p, pos.y), putHalf(p, pos.z), putHalf(p, 1.0f);
    } else {
      putFloat(p, pos.x), putFloat(p, pos.y), putFloat(p, pos.z);
    }
  }
  // 4 bytes. A texture coordinate set the sub-mesh lacks is written as 0, 0, so the vertex keeps
  // its layout.
  static void putTexCoord(uint8_t*& p, const aiMesh& mesh, unsigned v, unsigned k) {
    const bool bHas = mesh.HasTextureCoords(k) && mesh.mNumUVComponents[k] > 0;
    putHalf(p, bHas ? mesh.mTextureCoords[k][v].x : 0.0f);
    putHalf(p, bHas ? mesh.mTextureCoords[k][v].y : 0.0f);
  }
  // A missing or zero-length normal becomes 0, 0, 1. Other normals are written at the length the
  // file gives them.
  void putNormal(uint8_t*& p, const aiMesh& mesh, unsigned v) {
    Vec3 n(0.0f, 0.0f, 1.0f);
    if (mesh.HasNormals()) {
      const Vec3 src = vec(mesh.mNormals[v]);
      if (glm::dot(src, src) > FLT_EPSILON) {
        n = src;
      } else if (!m_bWarnedNormal) {
        m_bWarnedNormal = true;
        RW_LOG_WARNING("Mesh '", m_sPath, "' contains empty normal");
      }
    }
    putHalf(p, n.x), putHalf(p, n.y), putHalf(p, n.z), putHalf(p, 0.0f);
  }
  // The fourth component is the handedness, from which the bitangent can be rebuilt as
  // cross(normal, tangent) times that sign. Normal 0, 0, 1 and tangent 1, 0, 0 cross to 0, 1, 0; a
  // bitangent of 0, 1, 0 then gives 1, and 0, -1, 0 gives -1. The sign in m_fBitangentSign is
  // applied first and so flips the result. Without usable input the tangent is 0, 0, 1 with 0.
  void putTangent(uint8_t*& p, const aiMesh& mesh, unsigned v) {
    glm::vec4 t(0.0f, 0.0f, 1.0f, 0.0f);
    if (mesh.HasTangentsAndBitangents() && mesh.HasNormals()) {
      const Vec3 tan = vec(mesh.mTangents[v]);
      const Vec3 bit = m_fBitangentSign * vec(mesh.mBitangents[v]);
      const Vec3 nor = vec(mesh.mNormals[v]);
      if (glm::dot(tan, tan) > FLT_EPSILON && glm::dot(bit, bit) > FLT_EPSILON &&
          glm::dot(nor, nor) > FLT_EPSILON) {
        const Vec3 tn = glm::normalize(tan), nn = glm::normalize(nor), bn = glm::normalize(bit);
        const Vec3 c = glm::normalize(glm::cross(nn, tn));
        t = glm::vec4(tn, glm::dot(bn, c) >= 0.0f ? 1.0f : -1.0f);
      } else if (!m_bWarnedTangent) {
        m_bWarnedTangent = true;
        RW_LOG_WARNING("Mesh '", m_sPath, "' contains invalid tangent or bitangent!");
      }
    }
    putHalf(p, t.x), putHalf(p, t.y), putHalf(p, t.z), putHalf(p, t.w);
  }
  // Components outside 0 to 1 (a hostile file's NaN or huge values among them, whose conversion to
  // an integer would be undefined) are clamped, NaN to 0, and the mesh named once.
  void putColour(uint8_t*& p, const aiMesh& mesh, unsigned v) {
    const bool bHas = mesh.HasVertexColors(0);
    const aiColor4D col = bHas ? mesh.mColors[0][v] : aiColor4D(0, 0, 0, 0);
    for (float f : {col.r, col.g, col.b, col.a}) {
      const bool bInRange = f >= 0.0f && f <= 1.0f; // false for NaN
      if (!bInRange && !m_bWarnedColour) {
        m_bWarnedColour = true;
        RW_LOG_WARNING("Mesh '", m_sPath, "' has vertex colours outside 0 to 1; they are clamped");
      }
      // The conversion cuts off the fraction: 0.5 becomes 127 and only 1 gives 255. A mesh without
      // colours gets 0 in all four bytes, alpha included.
      const float fClamped = bInRange ? f : (f > 1.0f ? 1.0f : 0.0f);
      *p++ = uint8_t(fClamped * 255.0f);
    }
  }
  void putBoneIndices(uint8_t*& p, VertexBindings& vecBindings, unsigned v) {
    for (size_t b = 0; b < 4; ++b) {
      const bool bHas = !vecBindings.empty() && b < vecBindings[v].size();
      uint32_t uBone = bHas ? vecBindings[v][b].uBone : 0;
      if (uBone > 255) {
        // The element holds 8 bits: a larger index would bind another bone.
        if (!m_bWarnedBoneIndex) {
          m_bWarnedBoneIndex = true;
          RW_LOG_ERROR("Mesh '", m_sPath, "' has more than 256 bones; later bones are not bound");
        }
        // Index 0 is a real bone, so the weight has to go to 0 as well. The change reaches the
        // packed vertex because putBoneWeights reads the same bindings, provided the format lists
        // INDICES ahead of WEIGHTS.
        uBone = 0;
        vecBindings[v][b].fWeight = 0.0f;
      }
      *p++ = uint8_t(uBone);
    }
  }
  // The four slots are always written. Unused ones get weight 0, and so does each vertex of a
  // sub-mesh without bindings, where the list is empty.
  static void putBoneWeights(uint8_t*& p, const VertexBindings& vecBindings, unsigned v) {
    for (size_t b = 0; b < 4; ++b)
      putHalf(p, !vecBindings.empty() && b < vecBindings[v].size() ? vecBindings[v][b].fWeight : 0.0f);
  }

  uint64_t m_uFlags;
  float m_fBitangentSign;
  const std::string& m_sPath;
  std::vector<MeshVertexElement> m_vecElements;
  uint32_t m_uVertexSize = 0;
  bool m_bWarnedNormal = false, m_bWarnedTangent = false, m_bWarnedBoneIndex = false, m_bWarnedColour = false;
};

// An index list in 16 or 32 bits a number.
void packIndices(const std::vector<uint32_t>& vec, bool b32Bit, std::vector<uint8_t>& out) {
  out.resize(vec.size() * (b32Bit ? 4 : 2));
  for (size_t i = 0; i < vec.size(); ++i) {
    if (b32Bit) {
      std::memcpy(out.data() + i * 4, &vec[i], 4);
    } else {
      const uint16_t u16 = uint16_t(vec[i]);
      std::memcpy(out.data() + i * 2, &u16, 2);
    }
  }
}

// The record's vertices from one packed vertex per corner: identical ones welded (compared byte for
// byte) behind an index list, with the position-welded list when the flag word asks for it; all of
// them as they are when it asks for no indices.
void weldVertices(McoMesh& record, std::vector<uint8_t> vecPacked, uint32_t uCorners, uint32_t uVertexSize,
                  uint64_t uFlags) {
  using namespace MeshFlags;
  // Corners are stored in drawing order and the index counts stay 0, so buildFromMco sets no index
  // range for the sub-mesh.
  if (uFlags & MESH_NO_INDICES) {
    record.uVertexCount = uCorners;
    record.vecVertices = std::move(vecPacked);
    return;
  }
  // The keys are views into vecPacked, not copies, so that vector must not change or move while
  // the map is in use.
  std::unordered_map<std::string_view, uint32_t> mapSeen;
  mapSeen.reserve(uCorners);
  std::vector<uint32_t> vecIndices(uCorners);
  std::vector<uint8_t> vecKept;
  vecKept.reserve(vecPacked.size());
  for (uint32_t c = 0; c < uCorners; ++c) {
    const std::string_view key(reinterpret_cast<const char*>(vecPacked.data() + size_t(c) * uVertexSize),
                               uVertexSize);
    // The map's size before the insertion is the next free vertex number, and a known key returns
    // its old one. Corners A B C A C D give indices 0 1 2 0 2 3 and four kept vertices. Equality
    // is by bytes, so 0 and -0 count as different.
    const auto [it, bNew] = mapSeen.emplace(key, uint32_t(mapSeen.size()));
    if (bNew) vecKept.insert(vecKept.end(), key.begin(), key.end());
    vecIndices[c] = it->second;
  }
  const uint32_t uKept = uint32_t(mapSeen.size());
  // Settled before either list is packed, because both share the width. The highest index is one
  // less than the count, so a 16-bit list never contains 65535, which Direct3D reads as a strip
  // cut.
  record.u32BitIndices = uKept > 65535 ? 1 : 0;
  if (uFlags & MESH_POSITION_INDICES) {
    // The key is the front of the vertex: the position alone, or with the first texture
    // coordinates' 4 bytes when asked for. This needs the format to put them first in that order.
    // The minimum keeps the key inside one vertex.
    size_t uKey = (uFlags & MESH_HALF_POSITION) ? 8 : 12;
    if ((uFlags & MESH_POSITION_INDICES_UV) && (uFlags & MESH_UV0)) uKey += 4;
    uKey = std::min<size_t>(uKey, uVertexSize);
    std::unordered_map<std::string_view, uint32_t> mapPositions;
    std::vector<uint32_t> vecPositionIndices(uCorners);
    for (uint32_t c = 0; c < uCorners; ++c) {
      const std::string_view key(
          reinterpret_cast<const char*>(vecKept.data() + size_t(vecIndices[c]) * uVertexSize), uKey);
      // Each position maps to the kept vertex that first had it, so the list points into the same
      // vertex buffer. If vertices 0 and 3 share a position but differ in normal, corners using
      // either get 0 here, while the ordinary list keeps 0 and 3.
      vecPositionIndices[c] = mapPositions.emplace(key, vecIndices[c]).first->second;
    }
    packIndices(vecPositionIndices, record.u32BitIndices != 0, record.vecPositionIndices);
    record.uPositionIndexCount = uCorners;
  }
  packIndices(vecIndices, record.u32BitIndices != 0, record.vecIndices);
  record.uIndexCount = uCorners;
  record.uVertexCount = uKept;
  record.vecVertices = std::move(vecKept);
}

// One record per sub-mesh: its hull points for the hull flag word (sub-meshes without vertices
// left out), else its packed, welded vertices.
void importGeometry(MCO& mco, const aiScene& scene, const BoneIndices& mapBones, uint64_t uFlags,
                    float fBitangentSign, const std::string& sPath) {
  using namespace MeshFlags;
  VertexPacker packer(uFlags, fBitangentSign, sPath);
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[m];
    if (uFlags == CPU_ONLY_COLLISION_HULL) {
      if (mesh.mNumVertices == 0) continue;
      std::vector<Vec3> vecPoints = distinctPositions(mesh);
      // The points are already distinct, so here the call mainly turns away a sub-mesh with fewer
      // than two points, which then gets no record.
      if (MeshResource::removeDuplicateHullPoints(vecPoints, sPath))
        mco.m_vecMeshes.push_back(hullRecord(materialName(scene, mesh), vecPoints));
      continue;
    }
    // Left empty for a mesh without skin, which the packer takes as no bindings.
    VertexBindings vecBindings;
    if ((uFlags & MESH_SKIN) && mesh.mNumBones) vecBindings = readBoneBindings(mesh, mapBones, sPath);
    const std::vector<unsigned> vecCorners = faceCorners(mesh);
    McoMesh record;
    record.sName = materialName(scene, mesh);
    // Must run before weldVertices: it fills the bounds, and the weld compares the bytes it
    // produces.
    std::vector<uint8_t> vecPacked = packer.pack(mesh, vecCorners, vecBindings, record.bounds);
    weldVertices(record, std::move(vecPacked), uint32_t(vecCorners.size()), packer.vertexSize(), uFlags);
    mco.m_vecMeshes.push_back(std::move(record));
  }
}

} // namespace

// Expects m_bManagerDestruction to be set, that is, destruction by way of the resource manager.
MeshResource::~MeshResource() {
  if (!m_bManagerDestruction) RW_ASSERT_TEXT("m_bManagerDestruction");
  // The resource manager releases the buffers itself.
  m_pVertexBuffer = nullptr;
  m_pIndexBuffer = nullptr;
}

// A cache hit is final: if building from it fails, the result is false and no import is tried. An
// exception from reading, importing or building also ends as false.
bool MeshResource::load(uint64_t uFlags, const std::string& sPath) {
  m_uFlags = uFlags;
  m_sFilePath = sPath;
  m_sName = sPath;
  try {
    if (!(uFlags & MeshFlags::MESH_NO_CACHE)) {
      if (std::unique_ptr<MCO> pMco = MCO::read(sPath, uFlags)) return buildFromMco(*pMco, sPath);
    }
    // The value is not read afterwards, but passing the pointer matters: with it importMesh still
    // returns the mesh when the cache cannot be written, without it the result would be null.
    bool bCached = false;
    std::unique_ptr<MCO> pMco = importMesh(uFlags, sPath, &bCached);
    return pMco && buildFromMco(*pMco, sPath);
  } catch (const std::exception&) {
    return false;
  }
}

// Expects a fresh object: the sub-mesh, hull and position lists are appended to, not cleared.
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
    // All sub-meshes share one index buffer, so a single one with 32-bit indices makes the whole
    // buffer 32 bits wide.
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
    // Both lists of a sub-mesh go into the index buffer. 6 indices with 6 position indices take 24
    // bytes at 16 bits and 48 at 32 bits.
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

  // CPU-only meshes, meshes without vertices and runs without a resource manager get no buffers;
  // their ranges stay at 0, 0.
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
      // The list is copied whole when its width is already the buffer's. The loop below handles
      // the remaining case, a 16-bit list widened for a 32-bit buffer.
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
      // Ranges are start and count in vertices or indices, not bytes. Index values stay relative
      // to their own sub-mesh, so drawing has to add the vertex start. Sub-meshes of 4 and 3
      // vertices give 0, 4 and 4, 3.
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
        // The position list follows its own sub-mesh's index list. With 6 entries in each, the
        // first sub-mesh has ranges 0, 6 and 6, 6, and the next starts at 12.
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
      // Only this branch frees the arrays here; the deferred one hands them on and does not touch
      // them again.
      std::free(pVertices);
      std::free(pIndices);
    }
  }

  if (withoutNoCache(mco.m_uFlags) == MeshFlags::CPU_ONLY_POSITION) {
    for (const McoMesh& mesh : mco.m_vecMeshes) {
      // Sub-meshes without vertices are left out, so positions in this list need not match
      // sub-mesh numbers. The copy below takes the vertices as bare positions of three floats.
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
        // Looping and reference are properties of the load and not stored with an animation, so
        // they are set from the flag word each time.
        animation.m_bLooping = (mco.m_uFlags & MeshFlags::MESH_ANIM_LOOPING) != 0;
        animation.m_bReference = (mco.m_uFlags & MeshFlags::MESH_ANIM_REFERENCE) != 0;
      }
  }
  return true;
}

const std::vector<std::vector<float>>& MeshResource::getCpuPositions() const {
  // The wrong flag word is only logged. The list is still returned, and it is empty then, because
  // buildFromMco fills it for CPU_ONLY_POSITION alone.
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
  // The vertices are not kept in memory after loading, so each call reads the cache entry again.
  // Without an entry the result is empty.
  std::unique_ptr<MCO> pMco = MCO::read(m_sFilePath, MeshFlags::CPU_ONLY_POSITION_UV_NORMAL);
  if (!pMco) {
    RW_LOG_ERROR("Failed to LOAD cpu data from mco. mesh file: '", m_sFilePath, "'");
    return {};
  }
  // The offsets below are fixed, so a change of this vertex format must stop here instead of
  // yielding shifted values.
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
      // Three float positions take bytes 0 to 11, then come five halves: two texture coordinates
      // and three normal components. The last half is the normal's padding and is skipped, so each
      // vertex adds 8 floats.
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
    // Demanding a blank after the v keeps out vt and vn lines.
    if (p[0] != 'v' || (p[1] != ' ' && p[1] != '\t')) continue;
    p += 2;
    float arr[3] = {0, 0, 0};
    for (float& f : arr) {
      while (*p == ' ' || *p == '\t')
        ++p;
      // atof gives 0 for missing text, and the skip below stops at the line's end, so "v 1 2"
      // becomes 1, 2, 0.
      f = float(std::atof(p));
      while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    }
    vecPoints.emplace_back(arr[0], arr[1], arr[2]);
  }
  std::fclose(pFile);
  return vecPoints;
}

// Works in place and does not keep the order. Returns false when fewer than two points are left,
// an empty list included.
bool MeshResource::removeDuplicateHullPoints(std::vector<Vec3>& vecPoints, const std::string& sPath) {
  for (size_t i = 1; i < vecPoints.size();) {
    bool bNear = false;
    for (size_t j = 0; j < i && !bNear; ++j) {
      const Vec3 d = vecPoints[i] - vecPoints[j];
      bNear = glm::dot(d, d) < 1e-4f;
    }
    if (bNear) {
      // The last point fills the gap and i stays put, so that the moved point is tested too. With
      // A, a copy of A, B and C the list becomes A, C, B.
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

std::unique_ptr<MCO> MeshResource::importMesh(uint64_t uFlags, const std::string& sPath,
                                              bool* pbCacheWritten) {
  // Cleared first, so that each early return below leaves it false.
  if (pbCacheWritten != nullptr) *pbCacheWritten = false;
  using namespace MeshFlags;
  const size_t uDot = sPath.rfind('.');
  std::string sExtension;
  if (uDot == std::string::npos) {
    // Only logged: the import goes on with an empty extension and leaves the decision to Assimp.
    RW_LOG_ERROR("MISSING EXTENSION FOR PATH: ", sPath);
  } else {
    sExtension = sPath.substr(uDot);
    for (char& c : sExtension)
      c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  const bool bMesh = sExtension == ".MESH", bDae = sExtension == ".DAE", bObj = sExtension == ".OBJ";
  // Flips the bitangents of .mesh and .dae files, and with them the handedness that putTangent
  // stores.
  const float fBitangentSign = (bMesh || bDae) ? -1.0f : 1.0f;
  if (!DirectoryManager::validatePath(sPath, "")) {
    RW_LOG_ERROR("File path is not valid! '", sPath, "'");
    return nullptr;
  }

  // Owns the scene used by all the steps below, so it has to live until the last of them is done.
  Assimp::Importer importer;
  const aiScene* pScene = readScene(importer, sPath, bMesh);
  if (!pScene) return nullptr;
  auto pMco = std::make_unique<MCO>(uFlags);
  pMco->m_uMeshSource = bMesh ? 1 : 0;
  const BoneIndices mapBones = collectBones(*pScene);

  if (pScene->mNumMeshes == 0) {
    // An OBJ file with only v lines and no faces can reach this point without a sub-mesh, so its
    // points are read straight from the text. Other files without sub-meshes go on, since they may
    // still hold animations.
    if (bObj && uFlags == CPU_ONLY_COLLISION_HULL) {
      std::vector<Vec3> vecPoints = readObjPoints(sPath);
      if (removeDuplicateHullPoints(vecPoints, sPath))
        pMco->m_vecMeshes.push_back(hullRecord("Hull", vecPoints));
    }
  } else if (!(uFlags & MESH_NO_GEOMETRY)) {
    importGeometry(*pMco, *pScene, mapBones, uFlags, fBitangentSign, sPath);
  }
  if (!mapBones.empty() && !(uFlags & MESH_NO_BONES))
    SkeletonResource::buildMcoSkeleton(*pMco, *pScene, mapBones);
  if (pScene->mNumAnimations && !(uFlags & MESH_NO_ANIMATIONS)) {
    std::string sFileExtension = std::filesystem::path(sPath).extension().string();
    std::transform(sFileExtension.begin(), sFileExtension.end(), sFileExtension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    importAnimations(*pMco, *pScene, sFileExtension == ".DAE", sPath);
  }
  // Returns ahead of the write, so no cache file is made and m_uSourceHash stays 0; MCO::write is
  // what sets it.
  if (uFlags & MESH_NO_CACHE) return pMco;
  if (!MCO::write(*pMco, sPath)) {
    RW_LOG_ERROR("Failed to write mesh cache to disk: '", sPath, "'");
    // A mesh read whole from its file is still drawn when its cache cannot be written (a full or
    // read-only cache folder); it is imported again next time.
    if (pbCacheWritten != nullptr) return pMco;
    return nullptr;
  }
  if (pbCacheWritten != nullptr) *pbCacheWritten = true;
  return pMco;
}
