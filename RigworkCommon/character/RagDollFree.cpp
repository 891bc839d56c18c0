/*
 * Builds a physics ragdoll from a JSON definition around a driving rigid body and turns its
 * simulated bodies back into skeleton bones. A requested build or teardown is carried out in
 * update, which also pulls the colliders along with the driving body and predicts the pose each
 * body is drawn at. applyToSkeleton then reads those poses, smooths them per bone link and writes
 * them into the skeleton's ragdoll pose override, so it belongs after update in a frame. A build
 * makes the colliders of every limb first, then the joints, then registers both with the ragdoll
 * manager. Any failure on the way goes through fail, which logs and clears, leaving no half-built
 * ragdoll.
 */
#include "character/RagDollFree.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/CharacterPhysicsProxy.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/CharacterNameTables.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/Util.h"
#include "physics/RagdollManager.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {
// Lengths at or below this count as zero, so that nothing is divided by them.
constexpr float kEpsilon = 1.1920929e-07f;
// A definition from outside may not make a ragdoll of any size: no skeleton has this many bones.
constexpr size_t kMaxColliders = 512;

// Parsed definitions by their requested path, for the life of the program (client frame only).
std::unordered_map<std::string, Json::Value>& definitionCache() {
  static std::unordered_map<std::string, Json::Value> s_cache;
  return s_cache;
}

Vec3 translationOf(const Mat4& m) { return Vec3(m[3]); }

// Each axis is brought to unit length first, because quat_cast expects a pure rotation and a
// scaled bone matrix would give a wrong quaternion. An axis of near-zero length is left as it is
// rather than divided by zero.
Quat rotationOf(const Mat4& m) {
  glm::mat3 basis(m);
  for (int c = 0; c < 3; ++c) {
    const float fLength = glm::length(basis[c]);
    if (fLength > kEpsilon) basis[c] /= fLength;
  }
  return glm::normalize(glm::quat_cast(basis));
}

Mat4 poseMatrix(const RagDollFree::BodyPose& pose) {
  Mat4 m = glm::mat4_cast(pose.rotation);
  m[3] = Vec4(pose.position, 1.0f);
  return m;
}

bool finiteMatrix(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

struct RootName {
  std::string sLimb;
  uint32_t uColliderIndex = 0;
};

// Names one collider by limb and index. Anything but an object gives an empty limb name and index
// 0, which callers take as no root given.
RootName readRoot(const Json::Value& value) {
  RootName root;
  if (!value.isObject()) return root;
  if (value["limb"].isString()) root.sLimb = value["limb"].asString();
  const Json::Value& index = value["colliderIndex"];
  if (index.isNumeric()) {
    const double d = index.asDouble();
    // The negated test also catches NaN, and the upper bound keeps the cast in range, since
    // converting a double that does not fit is undefined. So -3 gives 0, 2.7 gives 2 and 5e9 gives
    // 0xffffffff, which the later index checks turn down.
    root.uColliderIndex = !(d > 0.0) ? 0u : d >= 4294967295.0 ? 0xffffffffu : uint32_t(d);
  }
  return root;
}

// The floor of 0.01 matters because update divides by these speeds: a setting of 0 becomes 0.01,
// while a missing or non-finite one takes the default.
float clampedSpeed(const Json::Value& settings, const char* szKey, float fDefault) {
  const Json::Value& v = settings[szKey];
  const float f = v.isNumeric() ? v.asFloat() : fDefault;
  return std::isfinite(f) ? std::max(f, 0.01f) : fDefault;
}

// A bone's bind pose in world space, as the model stands at build time.
struct BoneSample {
  uint32_t uHash = 0;
  Mat4 world{1.0f};
};

// One limb while building. Entry j of the colliders, settings and samples belongs to the same
// bone, though there may be more samples than colliders. uFirstCollider plus j is the collider's
// index in m_vecColliders.
struct LimbRecord {
  std::vector<RagdollColliderBody> vecColliders;
  std::vector<RagdollColliderSetting> vecSettings;
  std::vector<BoneSample> vecSamples;
  uint32_t uFirstCollider = 0;
};
} // namespace

RagDollFree::~RagDollFree() { clear(); }

size_t RagDollFree::getCachedDefinitionCount() { return definitionCache().size(); }

// Since this clears the whole ragdoll, mesh and driving body included, callers must return at once
// and touch none of its members afterwards.
void RagDollFree::fail(const std::string& sMessage) {
  RW_LOG_ERROR(sMessage);
  clear();
}

// What one build reads and makes on its way: the definition's tables, the model placed by the
// tumble body, and each limb's colliders with the bone samples they stand on.
struct RagDollFree::Build {
  std::string sPath;
  std::string sQuoted; // "' while building ragdoll '<path>'", closing a quoted name
  Skeleton* pSkeleton = nullptr;
  btTransform bodyWorld;
  Mat4 model{1.0f};
  // Unit length, as the collider makers take it; the value here is also the fallback when the
  // model's y axis has no length.
  Vec3 modelY{0.0f, 0.0f, 1.0f};
  RootName root;
  std::unordered_map<std::string, RagdollColliderSetting> mapColliders;
  std::unordered_map<std::string, RagdollJointSetting> mapJoints;
  std::vector<std::string> vecLimbNames; // ascending
  std::unordered_map<std::string, LimbRecord> mapLimbs;
};

namespace {

// The parsed definition of the path, read once for the life of the program; null when it cannot
// be read (tried again next time).
const Json::Value* cachedDefinition(const std::string& sPath) {
  // The returned pointer stays good while other definitions are added, because an unordered_map
  // does not move its elements when it grows.
  auto& cache = definitionCache();
  auto itCached = cache.find(sPath);
  if (itCached == cache.end()) {
    Json::Value document;
    if (sPath.empty() || !loadJsonFile(sPath, document)) {
      if (sPath.empty()) RW_LOG_ERROR("Failed to parse ragdoll '' (no definition path)");
      return nullptr;
    }
    itCached = cache.emplace(sPath, std::move(document)).first;
  }
  return &itCached->second;
}

// The collider on bone j of a limb's samples.
RagdollColliderBody makeCollider(const std::vector<BoneSample>& vecSamples, size_t j, const Vec3& modelY,
                                 const RagdollColliderSetting& setting) {
  // From this bone to the next one; the last bone of the limb points on along its own x axis, away
  // from the bone before it.
  const Mat4& sample = vecSamples[j].world;
  Vec3 boneX = Vec3(sample[0]);
  const float fXLength = glm::length(boneX);
  boneX = fXLength > kEpsilon ? boneX / fXLength : Vec3(1, 0, 0);
  const Vec3 position = translationOf(sample);
  if (j + 1 < vecSamples.size())
    return createRagdollColliderBetween(modelY, position, translationOf(vecSamples[j + 1].world), boneX,
                                        setting);
  Vec3 direction = boneX;
  if (j >= 1) {
    // A bone's x axis may point back towards the bone before it. With that bone at x = 0, this one
    // at x = 0.3 and an x axis of (-1, 0, 0), the dot product is -1 and the direction flips to (1,
    // 0, 0). The length test, on the squared length, keeps normalize from dividing by zero when
    // both bones share a place.
    const Vec3 segment = position - translationOf(vecSamples[j - 1].world);
    if (glm::dot(segment, segment) > 1.4210855e-14f && glm::dot(glm::normalize(segment), boneX) < 0.0f)
      direction = -boneX;
  }
  // No next bone gives a length here, so the setting must, with 0 meaning 0.25. The offset is a
  // fraction of that length: 0.5 moves the position 0.125 along the direction.
  const float fLength = setting.fLength != 0.0f ? setting.fLength : 0.25f;
  return createRagdollColliderBody(modelY, direction, position + direction * fLength * setting.fOffset,
                                   fLength, setting);
}

} // namespace

// Replaces whatever ragdoll stood before, even when the new build fails. pBody is borrowed: clear
// forgets it without deleting it, so it must outlive the ragdoll.
void RagDollFree::buildFromJson(const std::string& sPath, AnimatedCharacter* pOwner, const Mat4& modelOffset,
                                btRigidBody* pBody, uint16_t uWorldId) {
  clear();
  const Json::Value* pDocument = cachedDefinition(sPath);
  if (!pDocument) {
    m_pMesh.reset();
    m_pBody = nullptr;
    return;
  }
  const Json::Value document = *pDocument;
  Build build;
  build.sPath = sPath;
  build.sQuoted = "' while building ragdoll '" + sPath + "'";

  m_pMesh = pOwner ? pOwner->getMesh() : nullptr;
  build.pSkeleton = m_pMesh ? m_pMesh->getSkeleton() : nullptr;
  // A skeleton can only have come through pOwner's mesh, so past this check pOwner is not null
  // either, which the registerBodies call below relies on.
  if (!build.pSkeleton || !pBody || !finiteMatrix(modelOffset)) {
    fail("Building ragdoll '" + sPath + "' did not produce a valid ragdoll.");
    return;
  }
  m_pPoseOverride = build.pSkeleton->getRagdollPoseOverride();
  if (m_iRagdollId != -1) RW_ASSERT_TEXT("m_iRagdollId == -1");
  m_uWorldId = uWorldId;
  m_modelOffset = modelOffset;
  m_pBody = pBody;
  if (!readSettings(document["settings"], build)) return;

  build.bodyWorld = pBody->getWorldTransform();
  // The model is placed by the driving body, so modelOffset is the model's frame in that body's
  // frame. applyToSkeleton repeats this product with the drawn pose to get back into model space.
  build.model = transformToMat4(build.bodyWorld) * modelOffset;
  const Vec3 modelY = Vec3(build.model[1]);
  const float fYLength = glm::length(modelY);
  build.modelY = fYLength > kEpsilon ? modelY / fYLength : Vec3(0, 0, 1);
  if (!finiteMatrix(build.model)) {
    fail("Building ragdoll '" + sPath + "' did not produce a valid ragdoll.");
    return;
  }

  const Json::Value& limbs = document["limbs"];
  if (!limbs.isObject()) {
    fail("Could not find 'limbs' while building ragdoll '" + sPath + "'");
    return;
  }
  build.vecLimbNames = limbs.getMemberNames();
  // All colliders are made before any joint, because a limb may hang on one whose name sorts
  // later: "arm" could name "spine" as its root. The helpers have already logged and cleared when
  // they return false.
  for (const std::string& sLimb : build.vecLimbNames)
    if (!buildLimbColliders(limbs[sLimb], sLimb, build)) return;
  // Still null when the root limb is not in the table or its index lies past the colliders that
  // limb got.
  if (!m_pRootBody) {
    fail("Could not find root ( limb '" + build.root.sLimb + "' colliderIndex '" +
         std::to_string(build.root.uColliderIndex) + "' ) while building ragdoll '" + sPath + "'");
    return;
  }
  for (const std::string& sLimb : build.vecLimbNames)
    if (!buildLimbJoints(limbs[sLimb], sLimb, build)) return;
  // At least one joint is required, so a definition with a single collider is refused.
  if (m_vecBoneLinks.empty() || m_vecColliders.empty() || m_vecJoints.empty()) {
    fail("Building ragdoll '" + sPath + "' did not produce a valid ragdoll.");
    return;
  }
  Skeleton* pSkeleton = build.pSkeleton;
  // startBoneLinks and applyToSkeleton walk the links in this order and read parent bones on the
  // way, so it decides which parents have been written before their children. Colliders are not
  // sorted with them, which is why a link holds a collider index.
  std::stable_sort(m_vecBoneLinks.begin(), m_vecBoneLinks.end(), [&](const BoneLink& a, const BoneLink& b) {
    return pSkeleton->getBoneIndex(a.uBoneHash) < pSkeleton->getBoneIndex(b.uBoneHash);
  });
  registerBodies(pOwner->m_characterId, uWorldId);
  startBoneLinks(*pSkeleton, build.model);
  m_bActive = true;
}

// Must run before the limbs are read: they look up their collider and joint settings by name in
// the tables filled here, and the root name decides which limb is the root limb.
bool RagDollFree::readSettings(const Json::Value& settings, Build& build) {
  if (!settings.isObject()) {
    fail("Could not find 'settings' while building ragdoll '" + build.sPath + "'");
    return false;
  }
  m_fLinearInfluenceSpeed = clampedSpeed(settings, "linearInfluenceSpeed", 100.0f);
  m_fAngularInfluenceSpeed = clampedSpeed(settings, "angularInfluenceSpeed", 25.0f);
  {
    // The share of the way a bone goes to its target in a thirtieth of a second. The lower bound
    // keeps bones from freezing at 0; the upper keeps the base of the power in applyToSkeleton
    // from going negative.
    const Json::Value& v = settings["smoothing"];
    const float f = v.isNumeric() ? v.asFloat() : 0.5f;
    m_fSmoothing = std::isfinite(f) ? std::clamp(f, 0.001f, 1.0f) : 0.5f;
  }
  // A missing table is no error by itself; the build fails later, at the first limb that names a
  // setting from it.
  if (settings["colliders"].isObject())
    for (const std::string& sName : settings["colliders"].getMemberNames())
      build.mapColliders[sName] = RagdollColliderSetting::fromJson(settings["colliders"][sName]);
  if (settings["joints"].isObject())
    for (const std::string& sName : settings["joints"].getMemberNames())
      build.mapJoints[sName] = RagdollJointSetting::fromJson(settings["joints"][sName]);
  build.root = readRoot(settings["root"]);
  if (build.root.sLimb.empty()) {
    fail(" ragdoll '" + build.sPath + "' has no root collider defined!");
    return false;
  }
  return true;
}

// Makes one limb's colliders in its bind pose and records them for buildLimbJoints. False means
// the ragdoll has already been cleared.
bool RagDollFree::buildLimbColliders(const Json::Value& limb, const std::string& sLimb, Build& build) {
  if (!limb["bones"].isArray()) {
    fail("Could not find 'bones' node for limb: " + sLimb + build.sQuoted);
    return false;
  }
  if (!limb["colliders"].isArray()) {
    fail("Could not find 'colliders' node for limb: " + sLimb + build.sQuoted);
    return false;
  }
  LimbRecord record;
  for (const Json::Value& bone : limb["bones"]) {
    // Ragdoll files may name the humanoid bones; the skeleton knows its joints.
    const std::string sBone =
        CharacterNames::translateBoneName(bone.isString() ? bone.asString() : std::string());
    const uint32_t uHash = SkeletonResource::hashName(sBone);
    if (!build.pSkeleton->findBone(uHash)) {
      fail("Could not find bone by name '" + sBone + build.sQuoted);
      return false;
    }
    record.vecSamples.push_back(
        BoneSample{uHash, build.model * build.pSkeleton->getBoneBindTransform(uHash)});
  }
  // Taken before this limb adds its own, so that it is the index of its first collider in the
  // whole ragdoll.
  record.uFirstCollider = uint32_t(m_vecColliders.size());
  const bool bRootLimb = sLimb == build.root.sLimb;
  const Json::Value& colliders = limb["colliders"];
  // The shorter list ends the loop. With three bones and two colliders, the colliders span bones 0
  // to 1 and 1 to 2, and bone 2 only serves as an end point.
  for (Json::ArrayIndex j = 0; j < colliders.size() && j < record.vecSamples.size(); ++j) {
    const std::string sName = colliders[j].isString() ? colliders[j].asString() : std::string();
    auto itSetting = build.mapColliders.find(sName);
    if (itSetting == build.mapColliders.end()) {
      fail("Could not find collider setting by name '" + sName + build.sQuoted);
      return false;
    }
    // The limit counts the colliders of the whole ragdoll, not of one limb.
    if (m_vecColliders.size() >= kMaxColliders) {
      fail("Building ragdoll '" + build.sPath + "' needs more than " + std::to_string(kMaxColliders) +
           " colliders; refused.");
      return false;
    }
    const RagdollColliderSetting& setting = itSetting->second;
    const RagdollColliderBody collider = makeCollider(record.vecSamples, j, build.modelY, setting);
    // The shape is deleted here because it has not reached m_vecColliders yet, so the clear inside
    // fail would not find it.
    if (!collider.pBody) {
      delete collider.pShape;
      fail("Building ragdoll '" + build.sPath + "' did not produce a valid ragdoll.");
      return false;
    }
    record.vecColliders.push_back(collider);
    record.vecSettings.push_back(setting);
    // This list owns the body and shape, which clear deletes; the copy in the limb's record only
    // points to them and goes with the build.
    m_vecColliders.push_back(collider);
    if (bRootLimb && j == build.root.uColliderIndex) {
      m_pRootBody = collider.pBody;
      // Zero mass makes the body static in Bullet, so joints and gravity cannot move it. The other
      // colliders hang from it while update puts it on the driving body after ticks.
      m_pRootBody->setMassProps(0.0f, btVector3(0, 0, 0));
      m_pRootBody->setFlags(BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT);
      // The root collider's frame in the driving body's frame; update multiplies it back on to
      // place the collider.
      m_rootOffset = build.bodyWorld.inverse() * m_pRootBody->getWorldTransform();
    }
  }
  build.mapLimbs[sLimb] = std::move(record);
  return true;
}

// Links the limb's colliders and makes a bone link for the child side of each joint. It needs the
// records of all limbs, as the parent may be in any of them.
bool RagDollFree::buildLimbJoints(const Json::Value& limb, const std::string& sLimb, Build& build) {
  const bool bRootLimb = sLimb == build.root.sLimb;
  const LimbRecord& record = build.mapLimbs[sLimb];
  if (!limb["joints"].isArray()) {
    fail("Could not find 'joints' node for limb: " + sLimb + build.sQuoted);
    return false;
  }
  // The root limb joins its own colliders in a chain; every other limb hangs its first collider on
  // the collider its "root" names.
  btRigidBody* pParent = nullptr;
  if (!bRootLimb) {
    const RootName parent = readRoot(limb["root"]);
    auto itParent = build.mapLimbs.find(parent.sLimb);
    // The bounds check also covers an index that readRoot capped at its maximum.
    if (itParent != build.mapLimbs.end() && parent.uColliderIndex < itParent->second.vecColliders.size())
      pParent = itParent->second.vecColliders[parent.uColliderIndex].pBody;
    if (!pParent) {
      fail("Could not find root collider for limb: " + sLimb + build.sQuoted);
      return false;
    }
  }
  const Json::Value& joints = limb["joints"];
  for (Json::ArrayIndex j = 0; j < joints.size(); ++j) {
    const std::string sName = joints[j].isString() ? joints[j].asString() : std::string();
    auto itSetting = build.mapJoints.find(sName);
    if (itSetting == build.mapJoints.end()) {
      fail("Could not find joint setting by name '" + sName + build.sQuoted);
      return false;
    }
    // k is the child collider of joint j. In a root limb of three colliders, joints 0 and 1
    // connect 0 to 1 and 1 to 2. In another limb of three, joints 0, 1 and 2 connect the parent to
    // 0, 0 to 1 and 1 to 2. The root limb's first bone is therefore no joint's child and gets no
    // link.
    const size_t k = bRootLimb ? j + 1 : j;
    // Surplus joints are ignored, but the first of them has had its name looked up by now, so it
    // must still name a known setting.
    if (!(k < record.vecColliders.size())) break;
    btRigidBody* pA =
        bRootLimb ? record.vecColliders[j].pBody : (j == 0 ? pParent : record.vecColliders[j - 1].pBody);
    btRigidBody* pB = record.vecColliders[k].pBody;
    const BoneSample& sample = record.vecSamples[k];
    btTypedConstraint* pJoint = createRagdollJoint(*pA, *pB, sample.world, itSetting->second);
    if (!pJoint) {
      fail("Building ragdoll '" + build.sPath + "' did not produce a valid ragdoll.");
      return false;
    }
    m_vecJoints.push_back(pJoint);
    const Skeleton::Bone* pBone = build.pSkeleton->findBone(sample.uHash);
    const float fBindLength = pBone ? pBone->fBindLength : 0.0f;
    BoneLink link;
    link.uBoneHash = sample.uHash;
    link.uColliderIndex = record.uFirstCollider + uint32_t(k);
    // The stretch settings are multiples of the bind length: 0.9 and 1.1 on a bone of 0.3 allow
    // 0.27 to 0.33.
    link.fMinLength = record.vecSettings[k].fMinStretch * fBindLength;
    link.fMaxLength = record.vecSettings[k].fMaxStretch * fBindLength;
    // The bone's frame in its body's frame, fixed for the ragdoll's life: the body's transform
    // times this gives the bone's place wherever the body goes.
    link.boneOffset =
        glm::inverse(glm::mat4(transformToMat4(record.vecColliders[k].pBody->getWorldTransform()))) *
        glm::mat4(sample.world);
    m_vecBoneLinks.push_back(link);
  }
  return true;
}

void RagDollFree::registerBodies(int32_t iCharacterId, uint16_t uWorldId) {
  // The bodies carry the character's ragdoll proxy (a proxy of its own when the character is gone)
  // so that two characters' ragdolls never meet.
  std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iCharacterId, true) : nullptr;
  m_pProxy = pCharacter ? pCharacter->getRagdollProxy() : nullptr;
  if (!m_pProxy) {
    m_pProxy = std::make_shared<RagdollPhysicsProxy>();
    m_pProxy->m_iObjectId = iCharacterId;
    m_pProxy->m_uWorldId = uWorldId;
  }
  RagdollDefinition registration;
  for (const RagdollColliderBody& collider : m_vecColliders) {
    // The bodies hold a bare pointer, so m_pProxy must keep the proxy alive as long as they exist;
    // clear deletes the bodies before it lets the proxy go.
    collider.pBody->setUserPointer(m_pProxy.get());
    collider.pBody->setUserIndex(iCharacterId);
    registration.vecBodies.push_back(RagdollBody{collider.pBody, uint8_t(collider.bSelfCollision ? 1 : 0)});
  }
  registration.vecConstraints = m_vecJoints;
  // Without a manager the id stays -1, and clear then skips the removal.
  if (g_rigworkRagdollManager) {
    if (m_iRagdollId != -1) RW_ASSERT_TEXT("m_iRagdollId == -1");
    m_iRagdollId = g_rigworkRagdollManager->addRagdoll(std::move(registration));
  }
}

void RagDollFree::startBoneLinks(Skeleton& skeleton, const Mat4& model) {
  for (const RagdollColliderBody& collider : m_vecColliders)
    m_vecSimulatedBodies.push_back(collider.pBody);
  // The driving body goes last, after the colliders. Indices into the render poses thus match
  // collider indices, and applyToSkeleton finds the driving body's pose with back().
  m_vecSimulatedBodies.push_back(m_pBody);
  m_vecRenderPoses.assign(m_vecSimulatedBodies.size(), BodyPose{});
  // All zero stands for no origin yet, so that the first update does not take the distance from
  // the world's origin for a jump.
  m_lastBodyOrigin = Vec4(0.0f);
  m_pPoseOverride->bEnabled = true;

  // Each link's pose starts as its bone's bind pose, relative to its parent bone.
  const glm::mat4 inverseModel = glm::inverse(glm::mat4(model));
  for (BoneLink& link : m_vecBoneLinks) {
    const glm::mat4 bone =
        inverseModel *
        (glm::mat4(transformToMat4(m_vecColliders[link.uColliderIndex].pBody->getWorldTransform())) *
         glm::mat4(link.boneOffset));
    if (skeleton.findParentBone(link.uBoneHash) == nullptr) {
      link.position = translationOf(bone);
      link.rotation = rotationOf(bone);
    } else {
      const uint32_t uParent = skeleton.findParentBone(link.uBoneHash)->uNameHash;
      skeleton.refreshBone(uParent);
      const glm::mat4 local = glm::inverse(glm::mat4(skeleton.getBoneBindTransform(uParent))) * bone;
      link.position = translationOf(local);
      link.rotation = rotationOf(local);
    }
  }
}

void RagDollFree::update() {
  // A build goes before a teardown; if both flags stand, the teardown waits for the next update.
  // The build flag drops even when the build fails, so a bad definition is not tried again every
  // frame.
  if (m_bBuildRequested) {
    buildFromJson(m_sDefinitionPath, m_pOwner, m_requestedModelOffset, m_pRequestedBody, m_uRequestedWorldId);
    m_bBuildRequested = false;
  } else if (m_bDestroyRequested) {
    m_bDestroyRequested = false;
    clear();
  }
  if (!isRunning()) return;

  if (g_uTickCount > 0) {
    const btVector3& o = m_pBody->getWorldTransform().getOrigin();
    const Vec4 origin(float(o.x()), float(o.y()), float(o.z()), float(o.w()));
    const bool bHadOrigin = m_lastBodyOrigin != Vec4(0.0f);
    const Vec3 jump = Vec3(origin) - Vec3(m_lastBodyOrigin);
    // The limit is on the squared distance, so it is 10 units: a move of 12 gives 144 and shifts
    // the colliders, one of 9 gives 81 and does not. All move by the same vector, which keeps the
    // pose; otherwise the root alone would go with the body and stretch the joints.
    if (bHadOrigin && glm::dot(jump, jump) > 100.0f) {
      const btVector3 shift(jump.x, jump.y, jump.z);
      for (const RagdollColliderBody& collider : m_vecColliders) {
        btTransform moved = collider.pBody->getCenterOfMassTransform();
        moved.setOrigin(moved.getOrigin() + shift);
        collider.pBody->setCenterOfMassTransform(moved);
      }
    }
    m_lastBodyOrigin = origin;
    const btVector3 v = m_pBody->getLinearVelocity();
    const btVector3 w = m_pBody->getAngularVelocity();
    // The faster the driving body moves, the more the colliders take over its velocity. With an
    // influence speed of 100 and the body at 50, f is 0.5 and a collider moving at 10 the same way
    // goes to 30. At 100 or more it takes the velocity whole, and at rest it keeps its own.
    const float f = std::clamp(float(v.length()) / m_fLinearInfluenceSpeed, 0.0f, 1.0f);
    const float g = std::clamp(float(w.length()) / m_fAngularInfluenceSpeed, 0.0f, 1.0f);
    for (const RagdollColliderBody& collider : m_vecColliders) {
      btRigidBody& body = *collider.pBody;
      body.setLinearVelocity(body.getLinearVelocity() + (v - body.getLinearVelocity()) * f);
      body.setAngularVelocity(body.getAngularVelocity() + (w - body.getAngularVelocity()) * g);
    }
    // The velocities go before the transform because Bullet's setCenterOfMassTransform copies them
    // into the interpolation velocities, which the prediction below reads. They also replace the
    // blended ones the loop gave the root.
    m_pRootBody->setLinearVelocity(v);
    m_pRootBody->setAngularVelocity(w);
    m_pRootBody->setCenterOfMassTransform(m_pBody->getWorldTransform() * m_rootOffset);
  }

  // Centred on the last stepped state, from 0.025 s before it to 0.025 s after. A remainder of
  // 0.01 gives -0.015, so a body moving at 4 is drawn 0.06 behind its stepped place.
  const float s = std::min(std::max(g_fTickRemainder, 0.0f), 0.05f) - 0.025f;
  for (size_t i = 0; i < m_vecSimulatedBodies.size(); ++i) {
    const btRigidBody& body = *m_vecSimulatedBodies[i];
    btTransform predicted;
    btTransformUtil::integrateTransform(body.getInterpolationWorldTransform(),
                                        body.getInterpolationLinearVelocity(),
                                        body.getInterpolationAngularVelocity(), s, predicted);
    const btVector3& p = predicted.getOrigin();
    const btQuaternion q = predicted.getRotation();
    BodyPose pose{Vec3(float(p.x()), float(p.y()), float(p.z())),
                  Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()))};
    // A body whose motion is not finite keeps its last pose.
    if (std::isfinite(pose.position.x) && std::isfinite(pose.position.y) && std::isfinite(pose.position.z) &&
        std::isfinite(pose.rotation.w))
      m_vecRenderPoses[i] = pose;
  }
}

// Moves each link towards its simulated bone and writes the result relative to the parent bone. A
// non-finite time step or weight leaves the override and the links as they were, since one NaN
// would stay in the smoothed state.
void RagDollFree::applyToSkeleton(float fDt, float fWeight) {
  if (!isRunning() || !m_pMesh || !m_pPoseOverride || !std::isfinite(fDt) || !std::isfinite(fWeight)) return;
  Skeleton* pSkeleton = m_pMesh->getSkeleton();
  if (!pSkeleton) return;
  // The share of the old pose that is kept, independent of the frame rate. With smoothing 0.5, a
  // step of 1/30 s keeps 0.5, and two steps of 1/60 s keep 0.707 each, again 0.5 together. A step
  // of zero or less keeps everything.
  const float t = std::pow(1.0f - m_fSmoothing, std::max(fDt, 0.0f) * 30.0f);
  PoseOverride& pose = *m_pPoseOverride;
  pose.mapPositions.clear();
  pose.mapRotations.clear();
  pose.fWeight = fWeight;

  // From world into model space, using the driving body's predicted pose rather than its stepped
  // one. Bones and model are then taken at the same moment, and their common motion cancels out.
  const glm::mat4 inverseModel =
      glm::inverse(glm::mat4(poseMatrix(m_vecRenderPoses.back())) * glm::mat4(m_modelOffset));
  for (BoneLink& link : m_vecBoneLinks) {
    const glm::mat4 bone = inverseModel * (glm::mat4(poseMatrix(m_vecRenderPoses[link.uColliderIndex])) *
                                           glm::mat4(link.boneOffset));
    const Skeleton::Bone* pParent = pSkeleton->findParentBone(link.uBoneHash);
    Vec3 written;
    if (pParent == nullptr) {
      link.position = t * link.position + (1.0f - t) * translationOf(bone);
      link.rotation = glm::normalize(glm::slerp(link.rotation, rotationOf(bone), 1.0f - t));
      written = link.position;
    } else {
      // Refreshed for each link, because an earlier turn of this loop may have just written the
      // parent's pose.
      pSkeleton->refreshBone(pParent->uNameHash);
      const glm::mat4 inverseParent =
          glm::inverse(glm::mat4(pSkeleton->getBoneAnimatedTransform(pParent->uNameHash)));
      const Vec3 target = Vec3(inverseParent * Vec4(translationOf(bone), 1.0f));
      link.position = t * link.position + (1.0f - t) * target;
      const Quat targetRotation = glm::normalize(rotationOf(inverseParent) * rotationOf(bone));
      link.rotation = glm::normalize(glm::slerp(link.rotation, targetRotation, 1.0f - t));
      // Only the written copy is held to the stretch limits; the smoothed position stays unclamped
      // and carries on from its own value next frame. At a maximum of 0.33, a length of 0.4 is
      // scaled by 0.825. A near-zero length has no direction to scale along and stays as it is.
      written = link.position;
      const float fLength = glm::length(written);
      if (fLength > kEpsilon && fLength > link.fMaxLength)
        written *= link.fMaxLength / fLength;
      else if (fLength > kEpsilon && fLength < link.fMinLength)
        written *= link.fMinLength / fLength;
    }
    pose.setBonePosition(link.uBoneHash, written);
    pose.setBoneRotation(link.uBoneHash, link.rotation);
  }
}

// Takes everything down in order of use: the manager lets go first, then the joints go, as they
// refer to the bodies, then each body before its shape. It may be called again on an empty
// ragdoll. The request flags are left alone, so the clear at the start of a build does not disturb
// them.
void RagDollFree::clear() {
  // A manager that changed worlds has let go of its ragdolls already.
  if (g_rigworkRagdollManager && m_iRagdollId != -1 && g_rigworkRagdollManager->getPairCache(m_iRagdollId))
    g_rigworkRagdollManager->removeRagdoll(m_iRagdollId);
  for (btTypedConstraint* pJoint : m_vecJoints)
    delete pJoint;
  for (const RagdollColliderBody& collider : m_vecColliders) {
    delete collider.pBody;
    delete collider.pShape;
  }
  if (m_pPoseOverride) {
    // Disabled rather than deleted, since the override was taken from the skeleton.
    m_pPoseOverride->bEnabled = false;
    m_pPoseOverride = nullptr;
  }
  m_vecColliders.clear();
  m_vecJoints.clear();
  m_vecBoneLinks.clear();
  m_vecSimulatedBodies.clear();
  m_vecRenderPoses.clear();
  m_pMesh.reset();
  m_pProxy.reset();
  m_pBody = nullptr;
  m_pRootBody = nullptr;
  m_iRagdollId = -1;
  m_uWorldId = 0xffff;
}
