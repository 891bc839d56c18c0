#pragma once
// A skinned model's two skeleton tables: skin entries (nodes, with their inverse bind matrices,
// indexed as the vertices' bone indices) and the joint hierarchy (bones, local transforms). Built
// into the mesh cache object from an imported scene, and into the run-time skeleton from it.
#include "core/math/MathTypes.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class MCO;
struct aiScene;

struct SkeletonBone {
  SkeletonBone* pParent = nullptr;
  std::vector<SkeletonBone*> vecChildren;
  std::string name;
  uint32_t uNameHash = 0;
  float matrix[16] = {};
  // The local pose, relative to the parent bone.
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat inverseRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 translation{0.0f};
  float fTranslationLength = 0.0f;
  Vec3 scale{1.0f};
  bool bFromMeshFile = false;

  // Takes the rotation as given (not normalised); its inverse is the conjugate over its squared
  // length.
  void setLocalPose(const Vec3& position, const glm::quat& q, const Vec3& vScale);
};

struct SkeletonNode {
  std::string name;
  uint32_t uNameHash = 0;
  float matrix[16] = {};
};

class SkeletonResource {
public:
  // XXH32 (seed 0) of the name; 0 for the empty name.
  static uint32_t hashName(const std::string& sName);
  static bool buildMcoSkeleton(MCO& mco, const aiScene& scene,
                               const std::unordered_map<std::string, uint32_t>& mapBones);
  static std::unique_ptr<SkeletonResource> createFromMco(const MCO& mco);
  const SkeletonBone* findBone(uint32_t uNameHash) const;

  uint32_t m_uNodeCount = 0;
  uint32_t m_uBoneCount = 0;
  std::vector<SkeletonBone> m_pBones;
  std::vector<SkeletonNode> m_pNodes;
  SkeletonBone* m_pRootBone = nullptr;
};
