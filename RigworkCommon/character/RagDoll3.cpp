/*
 * Simulates a seated character as Bullet spheres linked by cone-twist joints and turns them into a
 * skeleton pose. readDefinition builds the bodies, addToWorld places them at the seat, updatePins
 * holds the bones the seat names during physics steps, updateRenderTransforms works out the drawn
 * frames and applyToSkeleton writes those into the pose override. m_vecBodies and
 * m_vecRenderTransforms run in parallel, one entry per body. Stepping and drawing each have their
 * own seat and their own map of placed bones, since the seat body's drawn frame differs from its
 * stepped one.
 */
#include "character/RagDoll3.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/CharacterNameTables.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/net/SharedCore.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr float kStep = 0.025f;
constexpr float kLeftoverLimit = 0.05f;
// Radians in one degree: a limit of 90 in the file becomes about 1.5708.
constexpr float kDegrees = 0.017453292f;
// Model space (y up) into the seat's frame (z up): the model faces the seat's -y, where our
// seats have their steering wheel.
const btMatrix3x3 kModelToWorld(1, 0, 0, 0, 0, -1, 0, 1, 0);
// A ragdoll body's collision group; it is tested against nothing.
constexpr int kRagdollGroup = 0x2000;

// Parsed documents stay for the life of the program under their path, so a file changed on disk is
// not read again.
std::unordered_map<std::string, Json::Value>& definitionCache() {
  static std::unordered_map<std::string, Json::Value> s_cache;
  return s_cache;
}

bool finite(const btVector3& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
// Checks all twelve numbers, as a single NaN would spread through every product made with the
// frame.
bool finite(const btTransform& t) {
  return finite(t.getOrigin()) && finite(t.getBasis()[0]) && finite(t.getBasis()[1]) &&
         finite(t.getBasis()[2]);
}

// A number of the object's key, or the default when it is missing or not a finite number.
float number(const Json::Value& object, const char* szKey, float fDefault) {
  // JsonCpp refuses a key lookup on a number, string or array, so anything but an object is
  // answered with the default.
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (!v.isNumeric()) return fDefault;
  const float f = v.asFloat();
  return std::isfinite(f) ? f : fDefault;
}

// All or nothing: a wrong length or one bad element gives the whole fallback, so [1, 2] does not
// become a half-filled vector.
btVector3 vector(const Json::Value& value, const btVector3& fallback) {
  if (!value.isArray() || value.size() != 3) return fallback;
  btVector3 v;
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    if (!value[i].isNumeric() || !std::isfinite(value[i].asFloat())) return fallback;
    v[int(i)] = value[i].asFloat();
  }
  return v;
}

// The frame of a joint: its origin, and the axis then the front direction turned into it (columns
// (b, n x b, n), n = b x front).
btTransform jointFrame(const btVector3& origin, const btVector3& axis, const btVector3& front) {
  // An axis too short to normalise is replaced by x.
  const btVector3 b = axis.length2() > 1e-12f ? axis.normalized() : btVector3(1, 0, 0);
  btVector3 n = b.cross(front);
  // A front direction parallel to b gives no cross product, so b is crossed with an axis it is not
  // close to. For b = (1, 0, 0) that is y, and n becomes (0, 0, 1).
  n = n.length2() > 1e-12f
          ? n.normalized()
          : b.cross(std::fabs(b.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0)).normalized();
  // n and b are perpendicular unit vectors, so c is one too and (b, c, n) is a right-handed
  // rotation. The matrix constructor takes rows, which is why the components are interleaved to
  // make the vectors columns.
  const btVector3 c = n.cross(b);
  btMatrix3x3 basis(b.x(), c.x(), n.x(), b.y(), c.y(), n.y(), b.z(), c.z(), n.z());
  return btTransform(basis, origin);
}

// Mat4 is indexed by column and then row, while btMatrix3x3 takes its values row by row, hence the
// swapped indices. Column 3 is the translation.
btTransform toBullet(const Mat4& m) {
  btMatrix3x3 basis(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
  return btTransform(basis, btVector3(m[3][0], m[3][1], m[3][2]));
}

Vec3 toVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
// Quat takes w first, whereas Bullet stores it last.
Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

} // namespace

RagDoll3::RagDoll3() = default;

RagDoll3::~RagDoll3() { releaseBodies(); }

// The world holds plain pointers to bodies and joints, so they have to leave it before the vector
// destroys them.
void RagDoll3::releaseBodies() {
  removeFromWorld();
  m_vecBodies.clear();
  m_vecRenderTransforms.clear();
}

// Can be called again: the former bodies go first, and a false return leaves none. The mesh is
// kept as a plain pointer and must outlive its use in applyToSkeleton.
bool RagDoll3::readDefinition(AnimatedMesh* pMesh, const std::string& sPath, bool bMale,
                              int32_t iCharacterId) {
  releaseBodies();
  m_pMesh = pMesh;
  m_iCharacterId = iCharacterId;
  Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  if (pSkeleton) {
    pSkeleton->stopAllAnimations();
    pSkeleton->destroyPoseOverride();
    pSkeleton->getPoseOverride();
    pMesh->update();
  }
  auto& cache = definitionCache();
  auto itCached = cache.find(sPath);
  if (itCached == cache.end()) {
    Json::Value document;
    // Only a document that loaded enters the cache, so a path that failed is tried again on the
    // next call.
    if (sPath.empty() || !loadJsonFile(sPath, document)) return false;
    itCached = cache.emplace(sPath, std::move(document)).first;
  }
  const Json::Value& variant = itCached->second[bMale ? "male" : "female"];
  const Json::Value& list = variant.isObject() ? variant["ragdoll"] : Json::Value::nullSingleton();
  if (!list.isArray()) {
    RW_LOG_ERROR("Ragdoll '", sPath, "': key '", bMale ? "male" : "female", ".ragdoll' must be an array");
    return false;
  }
  // The bodies are the character's, as its tumble ragdoll's are.
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iCharacterId, true) : nullptr;
  RagdollPhysicsProxy* pProxy = pCharacter ? pCharacter->getRagdollProxy().get() : nullptr;
  // An empty parent name maps to -1, the mark of a root, as long as every body carries a name.
  std::map<std::string, int32_t> mapIndices{{std::string(), -1}};
  // At most 64 entries are taken. One that is not an object still makes a body from the defaults,
  // which keeps body index and list index equal.
  for (Json::ArrayIndex i = 0; i < list.size() && i < 64; ++i) {
    const Json::Value& entry = list[i].isObject() ? list[i] : Json::Value::nullSingleton();
    const auto text = [&entry](const char* szKey) {
      return entry[szKey].isString() ? entry[szKey].asString() : std::string();
    };
    Body& body = m_vecBodies.emplace_back();
    body.sName = text("name");
    mapIndices[body.sName] = int32_t(i);
    // A parent not yet defined counts as the first body.
    auto itParent = mapIndices.find(text("parent"));
    body.iParent = itParent != mapIndices.end() ? itParent->second : (mapIndices[text("parent")] = 0);
    // A parent has to stand earlier in the list, because the joint below needs its finished body.
    // Entry 4 naming itself is attached to body 0; entry 0 with an unknown parent first gets 0 and
    // then becomes a root here.
    if (body.iParent >= int32_t(i)) body.iParent = i > 0 ? 0 : -1;
    const uint32_t uHash = SkeletonResource::hashName(CharacterNames::translateBoneName(text("bone")));
    // Hash 0 marks a body without a bone in this skeleton: it is simulated, but applyToSkeleton
    // passes over it.
    body.uBoneHash = pSkeleton && pSkeleton->hasBone(uHash) ? uHash : 0;
    body.offset = vector(entry["offset"], btVector3(0, 0, 0)) * kScale;
    const Json::Value& sphere =
        entry["shape"].isObject() ? entry["shape"]["sphere"] : Json::Value::nullSingleton();
    body.pShape = std::make_unique<btSphereShape>(std::max(number(sphere, "radius", 0.5f), 0.01f) * kScale);
    // Kept above zero because Bullet treats a mass of 0 as a static body.
    const float fMass = std::max(number(entry, "mass", 1.0f), 0.001f);
    btVector3 inertia(0, 0, 0);
    body.pShape->calculateLocalInertia(fMass, inertia);
    // There is no motion state, so the transform is set by hand below and later read from the body
    // itself.
    body.pBody = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(fMass, nullptr, body.pShape.get(), inertia));
    if (pProxy) {
      body.pBody->setUserPointer(pProxy);
      body.pBody->setUserIndex(iCharacterId);
    }
    const btTransform start(btMatrix3x3::getIdentity(), body.offset);
    body.pBody->setWorldTransform(start);
    m_vecRenderTransforms.push_back(start);
    body.pBody->setDamping(0.8f, 0.5f);
    body.pBody->setFriction(1.0f);
    body.pBody->setRestitution(0.0f);
    // Bullet would otherwise put a slow body to sleep and stop simulating it, which a character
    // sitting still would soon bring about.
    body.pBody->setActivationState(DISABLE_DEACTIVATION);
    // Our character meshes are in metres: the bind pose is taken as it is.
    const Mat4 bind =
        pSkeleton && body.uBoneHash ? pSkeleton->getBoneBindTransform(body.uBoneHash) : Mat4(1.0f);
    // The bone's bind frame as seen from the body; applyToSkeleton multiplies the body's frame by
    // it to get the bone back. With the body at height 1.4 and the bone at 1.5, the offset is 0.1
    // up.
    body.boneOffset = start.inverse() * toBullet(bind);
    const btVector3 bone = toBullet(bind).getOrigin();
    // Bullet turns a zero inertia into a zero inverse inertia, so torques have no effect on a
    // root. It has no joint either.
    if (body.iParent < 0) {
      // The root does not turn.
      body.pBody->setMassProps(fMass, btVector3(0, 0, 0));
      body.pBody->setFlags(body.pBody->getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT);
      continue;
    }
    const Json::Value& cone =
        entry["joint"].isObject() ? entry["joint"]["coneTwist"] : Json::Value::nullSingleton();
    // Without cone data the body keeps its parent index but is not linked to it.
    if (!cone.isObject()) continue;
    Body& parent = m_vecBodies[size_t(body.iParent)];
    const btVector3 front = vector(cone["frontDir"], btVector3(0, 0, 1));
    // Both frames describe one pivot, the bone's bind origin, seen from the body and from its
    // parent. Neither is rotated yet, so subtracting the offset is enough: a bone at height 1.5
    // with the body at 1.4 and the parent at 1.1 gives 0.1 and 0.4.
    const btTransform frameA =
        jointFrame(bone - body.offset, vector(cone["boneDir"], btVector3(0, 1, 0)), front);
    const btTransform frameB =
        jointFrame(bone - parent.offset, vector(cone["centerDir"], btVector3(0, 1, 0)), front);
    // The joint refers to both rigid bodies. They are held by pointer, so their addresses stay
    // valid when m_vecBodies grows.
    body.pJoint = std::make_unique<btConeTwistConstraint>(*body.pBody, *parent.pBody, frameA, frameB);
    // Angles missing from the file are 0, which leaves the joint the least room to move.
    body.pJoint->setLimit(number(cone, "swing1", 0.0f) * kDegrees, number(cone, "swing2", 0.0f) * kDegrees,
                          number(cone, "twist", 0.0f) * kDegrees, number(cone, "softness", 1.0f),
                          number(cone, "biasFactor", 0.3f), number(cone, "relaxationFactor", 1.0f));
    // Axes 0 to 2 address the linear part of a cone-twist joint and the others its angular part,
    // so the loop sets both.
    for (int iAxis = -1; iAxis < 6; ++iAxis) {
      body.pJoint->setParam(BT_CONSTRAINT_STOP_CFM, number(cone, "cfm", 0.0f), iAxis);
      body.pJoint->setParam(BT_CONSTRAINT_STOP_ERP, number(cone, "erp", 0.1f), iAxis);
    }
  }
  return !m_vecBodies.empty();
}

// Leaves any former world first, so it also serves to move the ragdoll. Without a world or bodies
// it ends up in none.
void RagDoll3::addToWorld(btDynamicsWorld* pWorld, const btTransform& seat) {
  removeFromWorld();
  if (!pWorld || m_vecBodies.empty()) return;
  m_pWorld = pWorld;
  for (Body& body : m_vecBodies)
    pWorld->addRigidBody(body.pBody.get(), kRagdollGroup, 0);
  // The flag switches off collisions between the two linked bodies.
  for (Body& body : m_vecBodies)
    if (body.pJoint) pWorld->addConstraint(body.pJoint.get(), true);
  // The placed frames are copied to the render transforms straight away; until the next update
  // they would otherwise show the definition's layout around the world origin.
  placeBodies(seat);
  for (size_t i = 0; i < m_vecBodies.size(); ++i)
    m_vecRenderTransforms[i] = m_vecBodies[i].pBody->getWorldTransform();
}

// Joints go before the bodies they link. The world must still exist at this point, since only a
// null pointer is checked for.
void RagDoll3::removeFromWorld() {
  if (!m_pWorld) return;
  for (Body& body : m_vecBodies)
    if (body.pJoint) m_pWorld->removeConstraint(body.pJoint.get());
  for (Body& body : m_vecBodies)
    m_pWorld->removeRigidBody(body.pBody.get());
  m_pWorld = nullptr;
}

void RagDoll3::placeBodies(const btTransform& base) {
  if (m_vecBodies.empty()) return;
  const btVector3 root = m_vecBodies.front().offset;
  for (Body& body : m_vecBodies) {
    // Offsets count from the first body, which lands on the base's origin. One 0.4 above it along
    // the model's y ends up 0.4 along the seat's z.
    const btTransform placed(base.getBasis() * kModelToWorld, base * (kModelToWorld * (body.offset - root)));
    // Velocities are cleared before the transform is set, because setCenterOfMassTransform copies
    // them into the interpolation velocities that updateRenderTransforms reads.
    body.pBody->setLinearVelocity(btVector3(0, 0, 0));
    body.pBody->setAngularVelocity(btVector3(0, 0, 0));
    body.pBody->setCenterOfMassTransform(placed);
    body.pBody->setInterpolationWorldTransform(placed);
  }
}

// A missing hook, body or finite frame leaves no drawn seat, and the bones are then drawn where
// the simulation has them. The seat body is only watched and may disappear later.
void RagDoll3::setDrawnSeat(ControllerBase* pSeat) {
  m_pDrawnSeat.reset();
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  if (!pSeat || !hooks.fnSeatBodyProxy || !hooks.fnSeatTransform) return;
  std::shared_ptr<BodyPhysicsProxy> pProxy = hooks.fnSeatBodyProxy(*pSeat);
  btTransform seat;
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody || !hooks.fnSeatTransform(*pSeat, seat)) return;
  const btTransform& body = pProxy->m_pDynamicsWorldRigidBody->getWorldTransform();
  if (!finite(body) || !finite(seat)) return;
  // Stored relative to the seat body, so multiplying the body's drawn frame by it gives the seat's
  // drawn frame.
  m_drawnSeatLocal = body.inverse() * seat;
  m_pDrawnSeat = pProxy;
}

void RagDoll3::updateRenderTransforms() {
  // The seat body's drawn frame is its last step carried on to this moment and, while a host
  // state's correction blends out, moved by the blend: its bodies are drawn the same way.
  const std::shared_ptr<BodyPhysicsProxy> pSeat = m_pDrawnSeat.lock();
  const btTransform base =
      pSeat && finite(pSeat->m_visualOffset) ? pSeat->m_visualOffset : btTransform::getIdentity();
  const btCollisionObject* pDrawnSeat = pSeat ? pSeat->m_pInterpolatedRaycastCollisionObject : nullptr;
  const btTransform seat =
      pDrawnSeat ? base * pDrawnSeat->getWorldTransform() * m_drawnSeatLocal : btTransform::getIdentity();
  const bool bSeatDrawn = pDrawnSeat != nullptr && finite(seat);
  const btMatrix3x3 upright = seat.getBasis() * kModelToWorld;
  float fLeftover = std::isfinite(g_fInterpolatedTickRemainder) ? g_fInterpolatedTickRemainder : 0.0f;
  // The limit keeps a long stall from carrying the bodies far along their last velocity.
  fLeftover = std::clamp(fLeftover, 0.0f, kLeftoverLimit);
  // Usually negative, which draws a body slightly before its stepped frame: a leftover of 0.01
  // gives -0.015, one of 0.03 gives 0.005.
  const float fAhead = fLeftover - kStep;
  for (size_t i = 0; i < m_vecBodies.size() && i < m_vecRenderTransforms.size(); ++i) {
    const btRigidBody& rigid = *m_vecBodies[i].pBody;
    btTransform drawn;
    btTransformUtil::integrateTransform(rigid.getInterpolationWorldTransform(),
                                        rigid.getInterpolationLinearVelocity(),
                                        rigid.getInterpolationAngularVelocity(), fAhead, drawn);
    drawn = base * drawn;
    // Placed bones override the simulation only while the seat has a finite drawn frame. They are
    // then fixed to that frame, so they do not lag behind the seat on screen.
    auto itPlaced = bSeatDrawn ? m_mapPlacedBones.find(m_vecBodies[i].sName) : m_mapPlacedBones.end();
    if (itPlaced != m_mapPlacedBones.end()) {
      const Vec3& p = itPlaced->second.position;
      drawn = btTransform(itPlaced->second.bKeepRotation ? drawn.getBasis() : upright,
                          seat * btVector3(p.x, p.y, p.z));
    }
    // A frame that is not finite is dropped and the previous one stays.
    if (finite(drawn)) m_vecRenderTransforms[i] = drawn;
  }
}

// Only stored here; applyToSkeleton uses it to bring world frames into model space, so it has to
// be set before that call.
void RagDoll3::setModelPlacement(const Vec3& position, const Quat& rotation) {
  m_modelPosition = position;
  m_modelRotation = rotation;
}

void RagDoll3::applyToSkeleton() {
  Skeleton* pSkeleton = m_pMesh ? m_pMesh->getSkeleton() : nullptr;
  if (!pSkeleton || m_vecBodies.empty()) return;
  PoseOverride& pose = *pSkeleton->getPoseOverride();
  // Cleared so that a bone no longer driven does not keep its last values.
  pose.mapRotations.clear();
  pose.mapPositions.clear();
  pose.bEnabled = true;
  pose.fWeight = 1.0f;
  const Quat inverse = glm::inverse(m_modelRotation);
  // Model-space frames already worked out in this pass, by bone hash. A child has to be measured
  // against its parent's new frame, which the skeleton does not have yet; this works for parents
  // listed before their children.
  std::unordered_map<uint32_t, Mat4> mapDriven;
  for (size_t i = 0; i < m_vecBodies.size() && i < m_vecRenderTransforms.size(); ++i) {
    const Body& body = m_vecBodies[i];
    if (body.uBoneHash == 0) continue;
    const btTransform world = m_vecRenderTransforms[i] * body.boneOffset;
    Vec3 position = inverse * (toVec(world.getOrigin()) - m_modelPosition);
    Quat rotation = glm::normalize(inverse * toQuat(world.getRotation()));
    Mat4 model = Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(position)) * glm::mat4_cast(rotation));
    if (const Skeleton::Bone* pParent = pSkeleton->findParentBone(body.uBoneHash)) {
      auto it = mapDriven.find(pParent->uNameHash);
      const Mat4 parent =
          it != mapDriven.end() ? it->second : pSkeleton->getBoneAnimatedTransform(pParent->uNameHash);
      // The override takes values relative to the parent bone, so the parent's frame is divided
      // out.
      const Mat4 local = Mat4(glm::inverse(glm::mat4(parent)) * glm::mat4(model));
      position = Vec3(local[3]);
      rotation = glm::normalize(glm::quat_cast(glm::mat3(local)));
      const Skeleton::Bone* pBone = pSkeleton->findBone(body.uBoneHash);
      // A bone pulled further than 1.5 times its bind length is brought back along its own
      // direction: with a bind length of 0.3 the limit is 0.45, and a distance of 0.9 is halved.
      // The first body is exempt, as is a bone without a known length.
      const float fLimit = pBone ? 1.5f * pBone->fBindLength : 0.0f;
      const float fLength = glm::length(position);
      if (i > 0 && fLimit > 0.0f && fLength > fLimit) position *= fLimit / fLength;
      // Rebuilt from the limited position, so that children attach to the bone as it will be
      // shown.
      model = Mat4(glm::mat4(parent) * glm::translate(glm::mat4(1.0f), glm::vec3(position)) *
                   glm::mat4_cast(rotation));
    }
    mapDriven[body.uBoneHash] = model;
    pose.setBonePosition(body.uBoneHash, position);
    pose.setBoneRotation(body.uBoneHash, rotation);
  }
}

// Fills the map used for drawing; the physics steps keep their own in updatePins.
void RagDoll3::placeBones(const std::vector<std::string>& vecBoneNames, const SeatPose& pose) {
  m_sRagdollFile = pose.sRagdollFile;
  placeInto(m_mapPlacedBones, vecBoneNames, pose, m_bSteeringWarned);
}

void RagDoll3::placeInto(std::map<std::string, PlacedBone>& mapOut,
                         const std::vector<std::string>& vecBoneNames, const SeatPose& pose,
                         bool& bSteeringWarned) {
  mapOut.clear();
  const float fAxisLength = glm::length(pose.wheelAxis);
  // Steered bones turn only with a steering seat, a usable axis and a finite angle; otherwise they
  // stay at their plain offset.
  const bool bWheel = pose.bSteering && fAxisLength > 1e-6f && std::isfinite(pose.fWheelAngle);
  const Quat wheel =
      bWheel ? glm::angleAxis(pose.fWheelAngle, pose.wheelAxis / fAxisLength) : Quat(1, 0, 0, 0);
  for (const std::string& sName : vecBoneNames) {
    auto it = pose.mapBones.find(sName);
    if (it == pose.mapBones.end()) continue;
    const SeatBonePose& bone = it->second;
    PlacedBone placed;
    placed.position = bone.offset;
    placed.bKeepRotation = bone.bFreeRotation;
    if (bone.bSteers) {
      // Turns the bone about the wheel's pivot: with the pivot at the origin, the axis along z and
      // a quarter turn, (1, 0, 0) goes to (0, 1, 0).
      if (bWheel)
        placed.position = pose.wheelPivot + wheel * (bone.offset - pose.wheelPivot);
      else if (!pose.bSteering && !bSteeringWarned) {
        // The caller owns the flag, so drawing and stepping each warn once instead of on every
        // call.
        bSteeringWarned = true;
        RW_LOG_WARNING("Shape { ", pose.shapeUuid.toString(),
                       " } skeleton is affected by steering but has no steering component");
      }
    }
    mapOut[sName] = placed;
  }
}

// Readiness comes in three stages: m_bPinPosed when the seat gave a pose, m_bPinFramed when there
// are also bodies and a finite seat frame, and m_pPinProxy when a seat body can be followed.
// updatePins does as much as the stage reached allows. The bodies must exist beforehand, so
// readDefinition comes first; a null seat switches pinning off.
void RagDoll3::setPinSeat(std::shared_ptr<ControllerBase> pSeat, std::vector<std::string> vecBoneNames) {
  m_pPinSeat = std::move(pSeat);
  m_vecPinBones = std::move(vecBoneNames);
  m_pinPose = SeatPose();
  m_pPinProxy.reset();
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  m_bPinPosed =
      m_pPinSeat && hooks.fnSeatPose && hooks.fnSeatPose(*m_pPinSeat, SeatPoseReader::PhysicsStep, m_pinPose);
  // Without a skeleton's bone list every bone the seat names is pinned.
  if (m_bPinPosed && m_vecPinBones.empty())
    for (const auto& [sName, bone] : m_pinPose.mapBones)
      m_vecPinBones.push_back(sName);
  m_bPinFramed = m_bPinPosed && !m_vecBodies.empty() && hooks.fnSeatTransform &&
                 hooks.fnSeatTransform(*m_pPinSeat, m_pinSeat) && finite(m_pinSeat);
  if (!m_bPinFramed) return;
  // Each step finds the seat where the seat body stands then: the seat's frame is kept in that
  // body's frame.
  std::shared_ptr<BodyPhysicsProxy> pProxy =
      hooks.fnSeatBodyProxy ? hooks.fnSeatBodyProxy(*m_pPinSeat) : nullptr;
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return;
  const btTransform& body = pProxy->m_pDynamicsWorldRigidBody->getWorldTransform();
  if (!finite(body)) return;
  m_pinLocal = body.inverse() * m_pinSeat;
  m_pPinProxy = std::move(pProxy);
}

void RagDoll3::updatePins(int32_t iStepIndex, uint32_t uStateTick) {
  if (!m_bPinPosed) return;
  // The wheel may turn between steps, so its angle is fetched again through the pointer, which
  // must stay valid while the pose is in use.
  if (m_pinPose.pSteppedWheelAngle != nullptr) m_pinPose.fWheelAngle = *m_pinPose.pSteppedWheelAngle;
  placeInto(m_mapPinnedBones, m_vecPinBones, m_pinPose, m_bPinSteeringWarned);
  m_iPinnedStep = iStepIndex;
  // Without a frame only the map of pinned bones is renewed and no body is moved.
  if (!m_bPinFramed) return;
  // The fallback when no seat body can be followed, or its state is not finite: the seat stands
  // where it was at pinning and does not move.
  btTransform seat = m_pinSeat;
  btVector3 linear(0, 0, 0), angular(0, 0, 0), centre = seat.getOrigin();
  bool bCorrected = false;
  btTransform correction = btTransform::getIdentity();
  if (m_pPinProxy) {
    const btRigidBody& seatBody = *m_pPinProxy->m_pDynamicsWorldRigidBody;
    const btTransform& body = seatBody.getWorldTransform();
    if (finite(body) && finite(seatBody.getLinearVelocity()) && finite(seatBody.getAngularVelocity())) {
      seat = body * m_pinLocal;
      linear = seatBody.getLinearVelocity();
      angular = seatBody.getAngularVelocity();
      centre = body.getOrigin();
    }
    // The host's state this step took moved the seat body: what is not pinned moves with it.
    correction = m_pPinProxy->m_correctionTransform;
    // The correction applies only off the server and only when the seat body last took a state of
    // exactly this tick, so later steps do not apply it again. Tick 0 is excluded.
    bCorrected = !SharedCore::isServer() && uStateTick != 0 &&
                 m_pPinProxy->m_uLastAppliedTick == uStateTick && finite(correction);
  }
  const btMatrix3x3 upright = seat.getBasis() * kModelToWorld;
  for (Body& body : m_vecBodies) {
    btRigidBody& rigid = *body.pBody;
    auto it = m_mapPinnedBones.find(body.sName);
    if (it != m_mapPinnedBones.end()) {
      const Vec3& p = it->second.position;
      const btVector3 at = seat * btVector3(p.x, p.y, p.z);
      const btMatrix3x3 basis = it->second.bKeepRotation ? rigid.getWorldTransform().getBasis() : upright;
      // Drops the forces gathered so far, so they do not pull a pinned body off the seat. It has
      // to come before the head's upward force below, which it would erase.
      rigid.clearForces();
      // The pinned point moves as that point of the seat body moves, turning included.
      rigid.setLinearVelocity(linear + angular.cross(at - centre));
      // The seat's turning is passed on as well. At 2 radians a second about z, a point 0.5 along
      // x from the centre gains (0, 1, 0) in linear velocity. Both velocities precede the
      // transform, which copies them for drawing.
      rigid.setAngularVelocity(angular);
      rigid.setCenterOfMassTransform(btTransform(basis, at));
    } else if (bCorrected) {
      // Multiplied from the left, as the correction is a move in world space. Without it the
      // joints would be stretched between pinned bodies that jumped and free ones that did not.
      // Velocities stay as they are.
      rigid.setCenterOfMassTransform(correction * rigid.getCenterOfMassTransform());
    }
    // The head is held up, pinned or not.
    if (body.sName == "Head") rigid.applyCentralForce(btVector3(0, 0, 100));
  }
}
