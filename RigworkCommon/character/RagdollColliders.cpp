/*
 * Turns the collider and joint settings of a ragdoll definition into Bullet shapes, rigid bodies
 * and spring joints. Settings are read from JSON over their defaults; a collider is then made from
 * two bone positions or from a direction and a centre, and a joint is made between two finished
 * bodies. The joint maker reads the world transforms and inertia of both bodies, so they must
 * already stand in their bind pose when it is called. What is made goes to the caller, who owns it
 * and has to check for null pointers, since an allocation can fail halfway. No state is kept
 * between calls.
 */
#include "character/RagdollColliders.h"

#include "body/PhysicsProxy.h"
#include "core/Log.h"
#include "core/math/Transform.h"
#include "core/memory/MemoryManager.h"
#include "physics/RagdollManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <json/json.h>

#include <limits>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kDegrees = 0.017453292f;
constexpr float kEpsilon = 1.1920929e-07f;

// Looking up an absent key in a const Json::Value gives a null value, which is not numeric, so
// absent and mistyped members take the same path to the default. The finite test comes after the
// narrowing to float because a number such as 1e300 is finite in the file but not as a float.
float finiteOr(const Json::Value& value, const char* szKey, float fDefault) {
  const Json::Value& member = value[szKey];
  if (!member.isNumeric()) return fDefault;
  const float f = member.asFloat();
  return std::isfinite(f) ? f : fDefault;
}

bool boolOr(const Json::Value& value, const char* szKey, bool bDefault) {
  const Json::Value& member = value[szKey];
  return member.isBool() || member.isNumeric() ? member.asBool() : bDefault;
}

// The fallback works for each component by itself: one bad component does not throw away the other
// two.
Vec3 finiteVec3(const Json::Value& value, const char* szKey, const Vec3& fallback) {
  const Vec3 v = jsonToVec3f(value[szKey], fallback);
  Vec3 out = v;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(out[i])) out[i] = fallback[i];
  return out;
}

// Flags the array does not cover keep what the caller put there, so a two-element array leaves the
// third flag at its default. Elements after the third are ignored, and an element of another type
// is skipped without shifting the later ones.
void readFlags(const Json::Value& value, const char* szKey, bool (&arrFlags)[3]) {
  const Json::Value& member = value[szKey];
  if (!member.isArray()) return;
  const Json::ArrayIndex uCount = std::min<Json::ArrayIndex>(member.size(), 3);
  for (Json::ArrayIndex i = 0; i < uCount; ++i)
    if (member[i].isBool() || member[i].isNumeric()) arrFlags[i] = member[i].asBool();
}

btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 glmOf(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }

// A unit axis across the direction: direction x reference, where the reference (the model's Y
// axis) is swapped for a world axis when the two are parallel, so that no frame is ever undefined.
Vec3 acrossAxis(const Vec3& direction, const Vec3& reference) {
  // For unit inputs the length of the cross product is the sine of the angle between them, so the
  // limit on its square means the axes count as parallel below a sine of about 0.0001.
  Vec3 across = glm::cross(direction, reference);
  if (glm::dot(across, across) > 1e-8f) return glm::normalize(across);
  // The world axis chosen can't be parallel to the direction as well: X is used only while the
  // direction's x is below 0.9, and from 0.9 up its z is at most about 0.44. For a direction of
  // (0, 1, 0) with the model's Y as reference, X is taken and the result is (0, 0, -1).
  const Vec3 other = std::abs(direction.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, 1);
  return glm::normalize(glm::cross(direction, other));
}
} // namespace

// A value that is not an object gives the plain defaults; the test also has to come before the
// lookups by key, which JsonCpp allows only on objects or null. The offset may lie outside 0 to 1,
// which moves the centre beyond the ends of the bone. A mass of 0 makes a static body in Bullet.
RagdollColliderSetting RagdollColliderSetting::fromJson(const Json::Value& value) {
  RagdollColliderSetting s;
  if (!value.isObject()) return s;
  s.fRadius = std::max(0.0f, finiteOr(value, "radius", s.fRadius));
  s.fMass = std::max(0.0f, finiteOr(value, "mass", s.fMass));
  s.fLength = std::max(0.0f, finiteOr(value, "length", s.fLength));
  s.fOffset = finiteOr(value, "offset", s.fOffset);
  s.fMaxStretch = finiteOr(value, "maxStretch", s.fMaxStretch);
  s.fMinStretch = finiteOr(value, "minStretch", s.fMinStretch);
  s.fFriction = finiteOr(value, "friction", s.fFriction);
  s.fRestitution = finiteOr(value, "restitution", s.fRestitution);
  s.fSpinningFriction = finiteOr(value, "spinningFriction", s.fSpinningFriction);
  s.fRollingFriction = finiteOr(value, "rollingFriction", s.fRollingFriction);
  s.bBox = boolOr(value, "box", s.bBox);
  s.bSelfCollision = boolOr(value, "selfCollision", s.bSelfCollision);
  return s;
}

RagdollJointSetting RagdollJointSetting::fromJson(const Json::Value& value) {
  RagdollJointSetting s;
  if (!value.isObject()) return s;
  s.angularLowerLimit = finiteVec3(value, "angularLowerLimit", s.angularLowerLimit);
  s.angularUpperLimit = finiteVec3(value, "angularUpperLimit", s.angularUpperLimit);
  s.angularStiffness = finiteVec3(value, "angularStiffness", s.angularStiffness);
  s.angularBounce = finiteVec3(value, "angularBounce", s.angularBounce);
  s.angularDamping = finiteVec3(value, "angularDamping", s.angularDamping);
  s.angularEquilibrium = finiteVec3(value, "angularEquilibrium", s.angularEquilibrium);
  readFlags(value, "angularStiffnessLimit", s.arrAngularStiffnessLimit);
  readFlags(value, "angularDampingLimit", s.arrAngularDampingLimit);
  readFlags(value, "angularSpring", s.arrAngularSpring);
  s.linearLowerLimit = finiteVec3(value, "linearLowerLimit", s.linearLowerLimit);
  s.linearUpperLimit = finiteVec3(value, "linearUpperLimit", s.linearUpperLimit);
  s.linearStiffness = finiteVec3(value, "linearStiffness", s.linearStiffness);
  s.linearBounce = finiteVec3(value, "linearBounce", s.linearBounce);
  s.linearDamping = finiteVec3(value, "linearDamping", s.linearDamping);
  s.linearEquilibrium = finiteVec3(value, "linearEquilibrium", s.linearEquilibrium);
  readFlags(value, "linearStiffnessLimit", s.arrLinearStiffnessLimit);
  readFlags(value, "linearDampingLimit", s.arrLinearDampingLimit);
  readFlags(value, "linearSpring", s.arrLinearSpring);
  s.fCfm = finiteOr(value, "cfm", s.fCfm);
  s.fErp = finiteOr(value, "erp", s.fErp);
  // The conversion runs over the defaults too, which is harmless only because they are zero; a
  // non-zero default limit would have to be written in degrees. The angular equilibrium is not
  // converted and reaches the joint as it was read.
  s.angularLowerLimit *= kDegrees;
  s.angularUpperLimit *= kDegrees;
  return s;
}

// Bullet asks the virtual checkCollideWithOverride only while m_checkCollideWith is non-zero. It
// also recomputes that flag from the size of the ignore list whenever an entry is added or
// removed.
RagdollRigidBody::RagdollRigidBody(const btRigidBodyConstructionInfo& info) : btRigidBody(info) {
  // The rule below holds also for a body that no joint puts into an ignore list.
  m_checkCollideWith = 1;
}

// Ragdoll bodies with the same object id belong to one character, so they pass on to Bullet's own
// check, which looks in the ignore list. An object without a proxy, or with one of another type,
// goes the same way.
bool RagdollRigidBody::checkCollideWithOverride(const btCollisionObject* pOther) const {
  const PhysicsProxy* pMine = PhysicsProxy::fromObject(this);
  const PhysicsProxy* pTheirs = PhysicsProxy::fromObject(pOther);
  if (pMine && pTheirs && pMine->getType() == PhysicsProxyType::Ragdoll &&
      pTheirs->getType() == PhysicsProxyType::Ragdoll && pMine->m_iObjectId != pTheirs->m_iObjectId)
    return false;
  return btCollisionObject::checkCollideWithOverride(pOther);
}

// Bullet indexes its basis by row first and glm by column first, hence the swapped indices:
// basis[0][1] lands in m[1][0].
Mat4 transformToMat4(const btTransform& transform) {
  Mat4 m(1.0f);
  const btMatrix3x3& basis = transform.getBasis();
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      m[c][r] = float(basis[r][c]);
  const btVector3& o = transform.getOrigin();
  m[3] = Vec4(float(o.x()), float(o.y()), float(o.z()), 1.0f);
  return m;
}

// Inverse of transformToMat4 for rigid matrices. Scale is not taken out, so a scaled matrix would
// give a basis that is no pure rotation.
btTransform mat4ToTransform(const Mat4& matrix) {
  btMatrix3x3 basis;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      basis[r][c] = matrix[c][r];
  return btTransform(basis, btVector3(matrix[3].x, matrix[3].y, matrix[3].z));
}

// The height leaves out the caps: radius 0.1 and height 0.25 make a capsule 0.45 long from tip to
// tip.
btCollisionShape* newRagdollCapsuleShape(float fRadius, float fHeight) {
  return RW_NEW(btCapsuleShapeX, fRadius, fHeight);
}

RagdollRigidBody* newRagdollRigidBody(const btRigidBody::btRigidBodyConstructionInfo& info) {
  return RW_NEW(RagdollRigidBody, info);
}

// With a at the origin, b at (0, 0.4, 0) and an offset of 0.5, the collider points along Y and is
// centred at (0, 0.2, 0).
RagdollColliderBody createRagdollColliderBetween(const Vec3& modelY, const Vec3& a, const Vec3& b,
                                                 const Vec3& boneX, const RagdollColliderSetting& setting) {
  const Vec3 d = b - a;
  const float fDistance = glm::length(d);
  Vec3 direction = boneX;
  float fLength = 0.25f;
  // Dividing by a distance near zero would give an undefined direction, so bones that coincide
  // keep the bone's X axis and the length of 0.25.
  if (fDistance > kEpsilon) {
    direction = d / fDistance;
    fLength = fDistance;
  }
  // A length from the settings replaces the measured one before the centre is placed, so the
  // offset is a share of the final length: length 0.2 and offset 0.5 put the centre 0.1 from a,
  // however far away b is.
  if (setting.fLength != 0.0f) fLength = setting.fLength;
  const Vec3 centre = a + direction * fLength * setting.fOffset;
  return createRagdollColliderBody(modelY, direction, centre, fLength, setting);
}

RagdollColliderBody createRagdollColliderBody(const Vec3& modelY, const Vec3& direction, const Vec3& centre,
                                              float fLength, const RagdollColliderSetting& setting) {
  RagdollColliderBody collider;
  collider.bSelfCollision = setting.bSelfCollision;
  const Vec3 first = glm::normalize(direction);
  const Vec3 second = acrossAxis(first, modelY);
  const Vec3 third = glm::normalize(glm::cross(first, second));
  // The constructor takes its values row by row, so each axis is spread over the three rows to
  // become a column. First cross second gives third, which keeps the frame right-handed as a
  // rotation must be.
  btMatrix3x3 basis(first.x, second.x, third.x, first.y, second.y, third.y, first.z, second.z, third.z);
  const btTransform frame(basis, bt(centre));

  if (setting.bBox)
    collider.pShape = RW_NEW(btBoxShape, btVector3(fLength, setting.fRadius, setting.fRadius));
  else
    collider.pShape = newRagdollCapsuleShape(setting.fRadius, fLength);
  // A failed shape returns both pointers null. If the body fails later, the shape stays in the
  // result, and the caller still has to free it.
  if (!collider.pShape) return collider;
  btVector3 inertia(0, 0, 0);
  collider.pShape->calculateLocalInertia(setting.fMass, inertia);

  // Without a motion state Bullet starts the body from m_startWorldTransform, and the simulated
  // pose has to be read from the body itself.
  btRigidBody::btRigidBodyConstructionInfo info(setting.fMass, nullptr, collider.pShape, inertia);
  info.m_startWorldTransform = frame;
  info.m_linearDamping = 0.2f;
  info.m_angularDamping = 0.3f;
  info.m_friction = setting.fFriction;
  info.m_rollingFriction = setting.fRollingFriction;
  info.m_spinningFriction = setting.fSpinningFriction;
  info.m_restitution = setting.fRestitution;
  info.m_linearSleepingThreshold = 0.8f;
  info.m_angularSleepingThreshold = 0.5f;
  // The additional damping factors and thresholds that follow have no effect unless this switch is
  // on.
  info.m_additionalDamping = true;
  info.m_additionalDampingFactor = 0.005f;
  info.m_additionalLinearDampingThresholdSqr = 0.1f;
  info.m_additionalAngularDampingThresholdSqr = 0.1f;
  info.m_additionalAngularDampingFactor = 0.01f;
  collider.pBody = newRagdollRigidBody(info);
  if (!collider.pBody) return collider;
  // Contacts with a gap larger than this distance are not handed to the solver.
  collider.pBody->setContactProcessingThreshold(0.02f);
  // The flag is added to the existing ones because Bullet has already marked a body of zero mass
  // as static there. It makes Bullet call the global contact-added callback for this body's
  // contacts.
  collider.pBody->setCollisionFlags(collider.pBody->getCollisionFlags() |
                                    btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  return collider;
}

namespace {

// How hard a body is to turn about an axis through the pivot: its own inertia about the axis and
// its mass at its centre's distance from the axis; a body that does not move never gives.
float inertiaAbout(const btRigidBody& body, const btVector3& pivot, const btVector3& axis) {
  if (body.getInvMass() == 0.0f) return std::numeric_limits<float>::infinity();
  // This is the inverse inertia about the axis and holds only for an axis of unit length.
  const float fTurn = float(axis.dot(body.getInvInertiaTensorWorld() * axis));
  const btVector3 offset = body.getCenterOfMassPosition() - pivot;
  // Only the part of the offset at right angles to the axis counts as a lever. A body of mass 10
  // whose centre is 0.2 from the axis adds 10 * 0.04 = 0.4.
  const btVector3 across = offset - axis * offset.dot(axis);
  const float fOwn = fTurn > kEpsilon ? 1.0f / fTurn : std::numeric_limits<float>::infinity();
  return fOwn + float(across.length2()) / float(body.getInvMass());
}

} // namespace

btGeneric6DofSpring2Constraint* createRagdollJoint(btRigidBody& bodyA, btRigidBody& bodyB,
                                                   const Mat4& boneWorld, const RagdollJointSetting& s) {
  Vec3 axes[3];
  // Scale in the bone matrix is divided out, and a collapsed column is replaced by the matching
  // world axis, so the joint frame stays finite.
  for (int c = 0; c < 3; ++c) {
    const Vec3 column(boneWorld[c]);
    const float fLength = glm::length(column);
    axes[c] = fLength > kEpsilon ? column / fLength : Vec3(c == 0, c == 1, c == 2);
  }
  const Vec3 aX = glmOf(bodyA.getWorldTransform().getBasis().getColumn(0));
  // When body A's long axis runs against the bone's X axis, the frame is turned half a turn about
  // its Y axis. Negating two axes keeps it right-handed; negating X alone would mirror it.
  const bool bFlipped = glm::dot(aX, axes[0]) < 0.0f;
  if (bFlipped) {
    axes[0] = -axes[0];
    axes[2] = -axes[2];
  }
  const btMatrix3x3 basis(axes[0].x, axes[1].x, axes[2].x, axes[0].y, axes[1].y, axes[2].y, axes[0].z,
                          axes[1].z, axes[2].z);
  const btTransform frame(basis, btVector3(boneWorld[3].x, boneWorld[3].y, boneWorld[3].z));
  // Both local frames come from the same world frame, so the joint has zero offset and zero angles
  // in the pose it is built in, and limits and equilibria are measured from there.
  const btTransform inA = bodyA.getWorldTransform().inverse() * frame;
  const btTransform inB = bodyB.getWorldTransform().inverse() * frame;
  auto* pJoint = RW_NEW(btGeneric6DofSpring2Constraint, bodyA, bodyB, inA, inB, RO_XYZ);
  // Null when the allocation fails. Otherwise the joint holds references to both bodies, so they
  // must outlive it.
  if (!pJoint) return nullptr;

  pJoint->setLinearLowerLimit(bt(s.linearLowerLimit));
  pJoint->setLinearUpperLimit(bt(s.linearUpperLimit));
  const Vec3& lo = s.angularLowerLimit;
  const Vec3& hi = s.angularUpperLimit;
  // With the frame flipped, a turn about Z changes its sign, so the Z limits are negated and trade
  // places: -0.2 to 1.0 becomes -1.0 to 0.2. Without the trade the lower limit would lie above the
  // upper one.
  pJoint->setAngularLowerLimit(btVector3(lo.x, lo.y, bFlipped ? -hi.z : lo.z));
  pJoint->setAngularUpperLimit(btVector3(hi.x, hi.y, bFlipped ? -lo.z : hi.z));
  // A limb turning about its own length (a hand, a forearm) has very little inertia about it,
  // while the joint's own bound on its springs counts each body's whole mass at the pivot: a
  // spring or damper bounded only by that overshoots every step, and the limb flips back and
  // forth about its length for ever. Where the settings ask for bounded springs, each angular
  // axis is bounded by what the two bodies give about it: a spring sampled at least four times
  // a period, a damper that never more than stops the turn in one step.
  Vec3 angularStiffness = s.angularStiffness;
  Vec3 angularDamping = s.angularDamping;
  for (int i = 0; i < 3; ++i) {
    const btVector3 axis = basis.getColumn(i);
    const float fA = inertiaAbout(bodyA, frame.getOrigin(), axis);
    const float fB = inertiaAbout(bodyB, frame.getOrigin(), axis);
    // Two free bodies share the turn, so their inertias combine as 2 and 2 to 1; beside an
    // immovable body the other one's inertia counts alone. If neither can turn there is no finite
    // bound, and the values from the settings stay.
    const float fInertia = std::isinf(fA) ? fB : std::isinf(fB) ? fA : fA * fB / (fA + fB);
    if (!std::isfinite(fInertia)) continue;
    const float fStep = RagdollManager::kStepSeconds;
    // With a combined inertia of 0.01 and a step of, say, 0.01 s, a stiffness of 100 is cut to
    // 3.125, while the damping bound of 0.5 leaves a damping of 0.3 as it is.
    if (s.arrAngularStiffnessLimit[i])
      angularStiffness[i] = std::min(angularStiffness[i], fInertia / (32.0f * fStep * fStep));
    if (s.arrAngularDampingLimit[i]) angularDamping[i] = std::min(angularDamping[i], 0.5f * fInertia / fStep);
  }
  // Bullet numbers the linear axes of this joint 0 to 2 and the angular ones 3 to 5. The flag
  // passed with each value lets Bullet apply its own bound on top of the one above.
  for (int i = 0; i < 3; ++i) {
    pJoint->setStiffness(3 + i, angularStiffness[i], s.arrAngularStiffnessLimit[i]);
    pJoint->setStiffness(i, s.linearStiffness[i], s.arrLinearStiffnessLimit[i]);
  }
  for (int i = 0; i < 3; ++i) {
    pJoint->setDamping(i, s.linearDamping[i], s.arrLinearDampingLimit[i]);
    pJoint->setDamping(3 + i, angularDamping[i], s.arrAngularDampingLimit[i]);
  }
  for (int i = 0; i < 3; ++i) {
    pJoint->setBounce(i, s.linearBounce[i]);
    pJoint->setBounce(3 + i, s.angularBounce[i]);
  }
  for (int i = 0; i < 3; ++i) {
    pJoint->enableSpring(i, s.arrLinearSpring[i]);
    pJoint->enableSpring(3 + i, s.arrAngularSpring[i]);
  }
  // The Z equilibrium follows the flipped frame just as the Z limits do; otherwise the spring
  // would pull to the wrong side.
  for (int i = 0; i < 3; ++i) {
    if (s.arrLinearSpring[i]) pJoint->setEquilibriumPoint(i, s.linearEquilibrium[i]);
    if (s.arrAngularSpring[i])
      pJoint->setEquilibriumPoint(3 + i,
                                  i == 2 && bFlipped ? -s.angularEquilibrium[i] : s.angularEquilibrium[i]);
  }
  for (int iAxis = 0; iAxis < 6; ++iAxis)
    pJoint->setParam(BT_CONSTRAINT_CFM, s.fCfm, iAxis);
  for (int iAxis = 0; iAxis < 6; ++iAxis)
    pJoint->setParam(BT_CONSTRAINT_ERP, s.fErp, iAxis);
  // The STOP parameters act where an axis is held at its limit and are stored apart from the plain
  // pair, so both pairs have to be set.
  for (int iAxis = 0; iAxis < 6; ++iAxis)
    pJoint->setParam(BT_CONSTRAINT_STOP_CFM, s.fCfm, iAxis);
  for (int iAxis = 0; iAxis < 6; ++iAxis)
    pJoint->setParam(BT_CONSTRAINT_STOP_ERP, s.fErp, iAxis);
  return pJoint;
}
