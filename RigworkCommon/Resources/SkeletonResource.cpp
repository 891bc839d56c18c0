/*
 * Builds a mesh cache object's two skeleton tables from an imported scene, and a pointer-linked
 * run-time skeleton from such an object. buildMcoSkeleton fills the skin entries first, because
 * the bone names it takes there are what findRoot searches for to locate the joint hierarchy. The
 * hierarchy is then stored as a flat pre-order list in which a record knows its child count but
 * not its children. createFromMco reads that list back with one running cursor, so the writing
 * order and the reading order must stay the same.
 */
#include "Resources/SkeletonResource.h"

#include "Resources/MeshCache.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <assimp/scene.h>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <xxhash.h>

#include <cstring>
#include <functional>
#include <set>

namespace {

// Row-major importer matrix to column-after-column storage.
McoMatrix toStorage(const aiMatrix4x4& m) {
  McoMatrix out{};
  // Reads the sixteen members as one array, row by row. The x translation a4 is p[3] (r = 0, c =
  // 3) and lands in out[12], where createFromMco looks for it.
  const float* p = &m.a1;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out[size_t(4 * c + r)] = p[4 * r + c];
  return out;
}

McoMatrix identity() {
  McoMatrix m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

// Finds the node the joint hierarchy starts at. Below the scene root, a node qualifies when it or
// a direct child carries a bone name, so the parent of the topmost bone is taken along. Otherwise
// a single hit from below is passed up unchanged, while hits in two or more branches make this
// node their common ancestor. The scene root itself can be chosen only in that last way. Null when
// no bone name occurs.
const aiNode* findRoot(const aiNode* pNode, const aiNode* pSceneRoot, const std::set<std::string>& setNames) {
  if (pNode != pSceneRoot) {
    if (setNames.count(pNode->mName.C_Str())) return pNode;
    for (unsigned i = 0; i < pNode->mNumChildren; ++i)
      if (setNames.count(pNode->mChildren[i]->mName.C_Str())) return pNode;
  }
  const aiNode* pFound = nullptr;
  unsigned uFound = 0;
  for (unsigned i = 0; i < pNode->mNumChildren; ++i)
    if (const aiNode* p = findRoot(pNode->mChildren[i], pSceneRoot, setNames)) {
      pFound = p;
      ++uFound;
    }
  if (uFound >= 2) return pNode;
  return pFound;
}

// Depth first, the node before its children; when several nodes share a name, the first one met is
// returned.
const aiNode* findNode(const aiNode* pNode, const std::string& sName) {
  if (sName == pNode->mName.C_Str()) return pNode;
  for (unsigned i = 0; i < pNode->mNumChildren; ++i)
    if (const aiNode* p = findNode(pNode->mChildren[i], sName)) return p;
  return nullptr;
}

} // namespace

uint32_t SkeletonResource::hashName(const std::string& sName) {
  return sName.empty() ? 0 : XXH32(sName.data(), sName.size(), 0);
}

// The map's values are the vertices' bone indices and must be below mapBones.size(), as they index
// the node table directly. On false the object is left partly filled, since the node table is
// replaced before the first check that can fail.
bool SkeletonResource::buildMcoSkeleton(MCO& mco, const aiScene& scene,
                                        const std::unordered_map<std::string, uint32_t>& mapBones) {
  mco.m_vecNodes.assign(mapBones.size(), McoNode{std::string(), identity()});
  std::set<std::string> setTaken;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh* pMesh = scene.mMeshes[m];
    for (unsigned b = 0; b < pMesh->mNumBones; ++b) {
      const std::string sName = pMesh->mBones[b]->mName.C_Str();
      const auto found = mapBones.find(sName);
      // The first mesh that mentions a bone decides its offset matrix. Names outside the map get
      // no entry and do not count in the search for the root either.
      if (setTaken.count(sName) || found == mapBones.end()) continue;
      mco.m_vecNodes[found->second] = McoNode{sName, toStorage(pMesh->mBones[b]->mOffsetMatrix)};
      setTaken.insert(sName);
    }
  }
  const aiNode* pRoot = scene.mRootNode ? findRoot(scene.mRootNode, scene.mRootNode, setTaken) : nullptr;
  if (!pRoot) {
    RW_LOG_ERROR("Did not find root bone in skeleton !");
    return false;
  }
  // The root's subtree in pre-order, each node with its record's children.
  struct Record {
    std::string sName;
    const aiNode* pNode;
    std::vector<size_t> vecChildren;
  };
  std::vector<Record> vecRecords;
  std::function<void(const aiNode*)> collect = [&](const aiNode* pNode) {
    vecRecords.push_back({pNode->mName.C_Str(), findNode(scene.mRootNode, pNode->mName.C_Str()), {}});
    for (unsigned i = 0; i < pNode->mNumChildren; ++i)
      collect(pNode->mChildren[i]);
  };
  collect(pRoot);
  for (const Record& record : vecRecords)
    if (!record.pNode) {
      RW_LOG_ERROR("Could not find scene node for bone '", record.sName, "'!");
      return false;
    }
  // Starts at 1 because the root's parent lies outside the collected subtree. Indices are appended
  // in rising order, so siblings keep their scene order.
  for (size_t i = 1; i < vecRecords.size(); ++i) {
    const aiNode* pParent = vecRecords[i].pNode->mParent;
    for (size_t j = 0; pParent && j < vecRecords.size(); ++j)
      if (std::strcmp(vecRecords[j].pNode->mName.C_Str(), pParent->mName.C_Str()) == 0) {
        vecRecords[j].vecChildren.push_back(i);
        break;
      }
  }
  mco.m_vecBones.clear();
  std::function<void(size_t)> flatten = [&](size_t i) {
    const Record& record = vecRecords[i];
    mco.m_vecBones.push_back({record.pNode->mName.C_Str(), toStorage(record.pNode->mTransformation),
                              uint32_t(record.vecChildren.size())});
    for (size_t uChild : record.vecChildren)
      flatten(uChild);
  };
  flatten(0);
  // flatten reaches only what is linked below record 0, so a shorter list means that some joint
  // found no place in the hierarchy.
  if (mco.m_vecBones.size() != vecRecords.size()) {
    RW_LOG_ERROR("The amount of bones added to mco did not match the boneCount");
    return false;
  }
  return true;
}

std::unique_ptr<SkeletonResource> SkeletonResource::createFromMco(const MCO& mco) {
  auto pSkeleton = std::make_unique<SkeletonResource>();
  pSkeleton->m_uNodeCount = uint32_t(mco.m_vecNodes.size());
  pSkeleton->m_uBoneCount = uint32_t(mco.m_vecBones.size());
  pSkeleton->m_pNodes.resize(mco.m_vecNodes.size());
  for (size_t i = 0; i < mco.m_vecNodes.size(); ++i) {
    SkeletonNode& node = pSkeleton->m_pNodes[i];
    node.name = mco.m_vecNodes[i].sName;
    node.uNameHash = hashName(node.name);
    std::memcpy(node.matrix, mco.m_vecNodes[i].matrix.data(), 64);
  }
  // Sized once, before any bone is linked: pParent, vecChildren and m_pRootBone are raw pointers
  // into this vector, and a later reallocation would leave them dangling.
  pSkeleton->m_pBones.resize(mco.m_vecBones.size());
  // Records are in pre-order, each followed by its children's subtrees.
  uint32_t uNext = 0;
  // Child counts 2, 1, 0, 0 give bone 0 the children 1 and 3, and bone 1 the child 2. The bounds
  // tests end the recursion when the counts promise more records than the table holds.
  std::function<void(SkeletonBone*, uint32_t)> build = [&](SkeletonBone* pParent, uint32_t uDepth) {
    if (uNext >= pSkeleton->m_pBones.size() || uDepth > pSkeleton->m_pBones.size()) return;
    const uint32_t i = uNext++;
    SkeletonBone& bone = pSkeleton->m_pBones[i];
    const McoBone& record = mco.m_vecBones[i];
    bone.name = record.sName;
    bone.uNameHash = hashName(bone.name);
    std::memcpy(bone.matrix, record.matrix.data(), 64);
    Mat4 matrix;
    std::memcpy(&matrix[0][0], bone.matrix, 64);
    // Translation sits in elements 12 to 14 of the column storage. Scale is not taken from the
    // matrix but set to 1.
    bone.setLocalPose(Vec3(bone.matrix[12], bone.matrix[13], bone.matrix[14]),
                      glm::quat_cast(glm::mat3(matrix)), Vec3(1.0f));
    bone.bFromMeshFile = mco.m_uMeshSource == 1;
    bone.pParent = pParent;
    for (uint32_t c = 0; c < record.uChildCount && uNext < pSkeleton->m_pBones.size(); ++c) {
      // The address is taken before the call, because build moves uNext past the child's whole
      // subtree.
      SkeletonBone* pChild = &pSkeleton->m_pBones[uNext];
      build(&bone, uDepth + 1);
      bone.vecChildren.push_back(pChild);
    }
  };
  if (!pSkeleton->m_pBones.empty()) {
    build(nullptr, 0);
    pSkeleton->m_pRootBone = &pSkeleton->m_pBones[0];
  }
  if (uNext != pSkeleton->m_uBoneCount) RW_ASSERT_TEXT("i == skeletonResource->m_uBoneCount");
  return pSkeleton;
}

// A linear scan over the table; the first bone with the hash wins, and null means there is none.
const SkeletonBone* SkeletonResource::findBone(uint32_t uNameHash) const {
  for (const SkeletonBone& bone : m_pBones)
    if (bone.uNameHash == uNameHash) return &bone;
  return nullptr;
}

void SkeletonBone::setLocalPose(const Vec3& position, const glm::quat& q, const Vec3& vScale) {
  translation = position;
  fTranslationLength = std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
  rotation = q;
  // Dividing by the squared length makes the inverse right for quaternions that are not of unit
  // length: for z = 2 and the rest 0 the factor is 0.25 and the inverse has z = -0.5. A zero
  // quaternion must not be passed, as it has no inverse.
  const float fInverse = 1.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  inverseRotation = glm::quat(q.w * fInverse, q.x * -fInverse, q.y * -fInverse, q.z * -fInverse);
  scale = vScale;
}
