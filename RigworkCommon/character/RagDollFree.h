#pragma once
// The free (tumbling) ragdoll of a character on a client: collider bodies joined by spring joints,
// built from the ragdoll definition the character's definition names, in the skeleton's bind pose
// placed by the character's tumble body. The ragdoll manager steps the bodies; the root collider is
// pinned to the tumble body each frame in which ticks ran, the others take a speed-dependent share
// of its velocity; the simulated pose goes back into the skeleton's ragdoll pose override, smoothed
// and weighted by the tumble blend.
//
// Main thread only (the client frame of its owner); the bodies are stepped by the ragdoll
// manager's task, which does not run while this one changes them.
#include "character/RagdollColliders.h"
#include "core/math/MathTypes.h"

#include <LinearMath/btTransform.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatedCharacter;
class AnimatedMesh;
class RagdollPhysicsProxy;
class Skeleton;
class btRigidBody;
class btTypedConstraint;
struct PoseOverride;
namespace Json {
class Value;
}

class RagDollFree {
public:
  RagDollFree() = default;
  virtual ~RagDollFree();
  RagDollFree(const RagDollFree&) = delete;
  RagDollFree& operator=(const RagDollFree&) = delete;

  struct BoneLink {
    uint32_t uBoneHash = 0;
    uint32_t uColliderIndex = 0;
    float fMinLength = 0.0f;
    float fMaxLength = 0.0f;
    Mat4 boneOffset{1.0f}; // the bone in its collider's frame at build time
    Vec3 position{0.0f};   // smoothed, relative to the parent bone
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  struct BodyPose {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };

  // Once a client frame: runs a pending build or clear, then (while it runs) couples the bodies to
  // the character body in frames with ticks and computes the render poses.
  void update();
  // Writes the pose into the skeleton's ragdoll pose override with the weight; nothing unless the
  // ragdoll runs.
  void applyToSkeleton(float fDt, float fWeight);
  // Unregisters and destroys everything built; the active flag stays as it was.
  void clear();
  bool isRunning() const { return m_bActive && m_pRootBody != nullptr && m_pBody != nullptr; }

  // The request the owner fills before setting m_bActive and m_bBuildRequested.
  std::string m_sDefinitionPath;
  AnimatedCharacter* m_pOwner = nullptr;
  Mat4 m_requestedModelOffset{1.0f}; // the model relative to the character body
  btRigidBody* m_pRequestedBody = nullptr;
  uint16_t m_uRequestedWorldId = 0;
  bool m_bBuildRequested = false;
  bool m_bDestroyRequested = false;
  float m_fLinearInfluenceSpeed = 100.0f;
  float m_fAngularInfluenceSpeed = 25.0f;
  float m_fSmoothing = 0.5f;
  bool m_bActive = false;

  std::shared_ptr<AnimatedMesh> m_pMesh;
  PoseOverride* m_pPoseOverride = nullptr;
  btRigidBody* m_pBody = nullptr;
  RagdollRigidBody* m_pRootBody = nullptr;
  int32_t m_iRagdollId = -1;
  uint16_t m_uWorldId = 0xffff;
  Mat4 m_modelOffset{1.0f};

  const std::vector<RagdollColliderBody>& getColliders() const { return m_vecColliders; }
  const std::vector<btTypedConstraint*>& getJoints() const { return m_vecJoints; }
  const std::vector<BoneLink>& getBoneLinks() const { return m_vecBoneLinks; }
  const std::vector<BodyPose>& getRenderPoses() const { return m_vecRenderPoses; }
  // Definitions parsed so far (one per path for the life of the program).
  static size_t getCachedDefinitionCount();

private:
  struct Build;
  void buildFromJson(const std::string& sPath, AnimatedCharacter* pOwner, const Mat4& modelOffset,
                     btRigidBody* pBody, uint16_t uWorldId);
  // The steps of a build; each false one has failed it (logged, everything built so far cleared).
  bool readSettings(const Json::Value& settings, Build& build);
  bool buildLimbColliders(const Json::Value& limb, const std::string& sLimb, Build& build);
  bool buildLimbJoints(const Json::Value& limb, const std::string& sLimb, Build& build);
  void registerBodies(int32_t iCharacterId, uint16_t uWorldId);
  void startBoneLinks(Skeleton& skeleton, const Mat4& model);
  void fail(const std::string& sMessage);

  std::vector<RagdollColliderBody> m_vecColliders;
  std::vector<btTypedConstraint*> m_vecJoints;
  std::vector<BoneLink> m_vecBoneLinks;
  btTransform m_rootOffset = btTransform::getIdentity();
  Vec4 m_lastBodyOrigin{0.0f};
  std::vector<btRigidBody*> m_vecSimulatedBodies;
  std::vector<BodyPose> m_vecRenderPoses;
  std::shared_ptr<RagdollPhysicsProxy> m_pProxy;
};
