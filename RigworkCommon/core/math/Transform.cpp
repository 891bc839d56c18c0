/*
 * Keeps position, rotation, scale and shear normal, and derives a matrix from them on demand.
 * Whatever changes a field also raises the revision, and getMatrix rebuilds when the matrix
 * revision differs from it; a new mutator that skips this leaves a stale matrix in use.
 * Composition and inversion build new transforms from the fields, while the stream methods carry
 * ten floats in a fixed order. The free functions convert rotations between quaternions, degrees,
 * directions and JSON, with a fallback for input of the wrong shape.
 */
#include "core/math/Transform.h"

#include "core/Assert.h"
#include "core/Util.h"
#include "core/io/BitStream.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <glm/gtx/quaternion.hpp>
#include <json/json.h>

#include <cmath>

namespace {

constexpr float kEqualTolerance = 1e-4f;

// The tolerance is absolute and inclusive. A NaN component fails the comparison, so a transform
// holding one is not even equal to itself.
bool near(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) <= kEqualTolerance && std::fabs(a.y - b.y) <= kEqualTolerance &&
         std::fabs(a.z - b.z) <= kEqualTolerance;
}

// A JSON number as a float; non-numbers keep the fallback instead of throwing.
float jsonFloatOr(const Json::Value& value, float fFallback) {
  return value.isNumeric() ? value.asFloat() : fFallback;
}

} // namespace

// The revisions start out different, so the first getMatrix call builds the matrix.
Transform::Transform(const Vec3& vPosition, const Quat& qRotation, const Vec3& vScale)
    : m_vPosition(vPosition), m_qRotation(qRotation), m_vScale(vScale) {}

Transform::Transform(const Transform& parent, const Transform& local) {
  setRotation(parent.m_qRotation * local.m_qRotation);
  // The local position is scaled, then turned, then shifted: a parent at (10, 0, 0) with scale 2
  // and no rotation puts local (1, 0, 0) at (12, 0, 0). Neither shear normal takes part; the
  // result has the default one.
  setPosition(parent.m_vPosition + parent.m_qRotation * (parent.m_vScale * local.m_vPosition));
  setScale(parent.m_vScale * local.m_vScale);
}

Transform& Transform::operator=(const Transform& other) {
  if (this == &other) return *this;
  m_vPosition = other.m_vPosition;
  m_qRotation = other.m_qRotation;
  m_vScale = other.m_vScale;
  m_vShearNormal = other.m_vShearNormal;
  // The own counter advances instead of taking the source's value, which could equal a revision
  // that a holder of this transform has already seen. If the source's matrix is stale, the matrix
  // revision stays behind and the next getMatrix rebuilds.
  ++m_uRevision;
  if (other.isMatrixValid()) {
    m_mMatrix = other.m_mMatrix;
    m_uMatrixRevision = m_uRevision;
  }
  return *this;
}

bool Transform::operator==(const Transform& other) const {
  // Two rotated axes settle a rotation, since the third is their cross product.
  const Vec3 vUp(0.0f, 1.0f, 0.0f);
  const Vec3 vRight(1.0f, 0.0f, 0.0f);
  return near(m_vPosition, other.m_vPosition) && near(m_vScale, other.m_vScale) &&
         near(m_qRotation * vUp, other.m_qRotation * vUp) &&
         near(m_qRotation * vRight, other.m_qRotation * vRight);
}

void Transform::setPosition(const Vec3& vPosition) {
  m_vPosition = vPosition;
  ++m_uRevision;
}

void Transform::setRotation(const Quat& qRotation) {
  m_qRotation = qRotation;
  ++m_uRevision;
}

void Transform::setScale(const Vec3& vScale) {
  m_vScale = vScale;
  ++m_uRevision;
}

void Transform::setShearNormal(const Vec3& vNormal) {
  m_vShearNormal = vNormal;
  ++m_uRevision;
}

const Mat4& Transform::getMatrix() {
  // The returned reference is to the member, so its contents change when a later call rebuilds it.
  if (m_uMatrixRevision == m_uRevision) return m_mMatrix;
  if (m_vShearNormal == Vec3(0.0f, 0.0f, 1.0f)) {
    Mat3 basis = glm::mat3_cast(m_qRotation);
    if (m_vScale != Vec3(1.0f)) {
      // Scaling the columns is rotation times scale: the scale acts along the local axes, before
      // the turn.
      basis[0] *= m_vScale.x;
      basis[1] *= m_vScale.y;
      basis[2] *= m_vScale.z;
    }
    m_mMatrix = Mat4(basis);
    m_mMatrix[3] = Vec4(m_vPosition, 1.0f);
  } else {
    const Vec3& n = m_vShearNormal;
    // The normal must have unit length, as its z is taken for the cosine of the tilt from +Z; fPhi
    // is the direction of that tilt about Z.
    const float fTheta = std::acos(n.z);
    const float fPhi = std::atan2(n.y, n.x);
    glm::mat4 shear(1.0f);
    // Column 0, row 2: z changes by -tan(theta) times x. For the normal (0.6, 0, 0.8) the tangent
    // is 0.75, so (1, 0, 0) goes to (1, 0, -0.75), which is perpendicular to it. The turns by fPhi
    // around this aim the shear along the tilt.
    shear[0][2] = std::tan(-fTheta);
    const Vec3 vZ(0.0f, 0.0f, 1.0f);
    const glm::mat4 k =
        glm::rotate(glm::mat4(1.0f), fPhi, vZ) * shear * glm::rotate(glm::mat4(1.0f), -fPhi, vZ);
    // Read from the right: scale, rotation, shear, then translation.
    m_mMatrix = glm::translate(glm::mat4(1.0f), m_vPosition) * k * glm::mat4_cast(m_qRotation) *
                glm::scale(glm::mat4(1.0f), m_vScale);
  }
  m_uMatrixRevision = m_uRevision;
  return m_mMatrix;
}

Mat4 Transform::makeMatrix() const {
  Mat4 m = glm::mat4_cast(m_qRotation);
  m[3] = Vec4(m_vPosition, 1.0f);
  return m;
}

Transform Transform::getInverse() {
  // With an even scale, scaling and rotating can swap places, so the inverse is again a scale,
  // rotation and translation and needs no matrix.
  if (m_vScale.x == m_vScale.y && m_vScale.x == m_vScale.z) {
    // The reciprocals below divide by this scale.
    RW_ASSERT(m_vScale.x > 0.0f);
    const Quat& q = m_qRotation;
    const float fLengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const Quat qInverse(q.w / fLengthSq, -q.x / fLengthSq, -q.y / fLengthSq, -q.z / fLengthSq);
    const Vec3 vScale(1.0f / m_vScale.x, 1.0f / m_vScale.y, 1.0f / m_vScale.z);
    // For position (4, 0, 0), scale 2 and no rotation this gives (-2, 0, 0) with scale 0.5, which
    // takes (4, 0, 0) back to the origin.
    const Vec3 vPosition = -(qInverse * (m_vPosition / m_vScale));
    return Transform(vPosition, qInverse, vScale);
  }
  // Inverting an uneven scale under a rotation can produce skew. The decomposition returns it
  // apart, and the result does not carry it.
  const glm::mat4 inverse = glm::inverse(static_cast<const glm::mat4&>(getMatrix()));
  glm::vec3 vScale, vTranslation, vSkew;
  glm::vec4 vPerspective;
  glm::quat qRotation;
  // A singular matrix inverts to infinities and NaN, which the decomposition would pass through.
  bool bFinite = true;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      bFinite = bFinite && std::isfinite(inverse[c][r]);
  // On failure the result has zero scale at the origin, so it maps every point there.
  if (!bFinite || !glm::decompose(inverse, vScale, qRotation, vTranslation, vSkew, vPerspective))
    return Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.0f));
  return Transform(vTranslation, qRotation, vScale);
}

void Transform::write(BitStream& stream) const {
  // The order is shared with read and readPositionRotation and must change in all three together.
  // The shear normal is not sent, so a reader keeps its own.
  const float values[10] = {m_vPosition.x, m_vPosition.y, m_vPosition.z, m_qRotation.x, m_qRotation.y,
                            m_qRotation.z, m_qRotation.w, m_vScale.x,    m_vScale.y,    m_vScale.z};
  for (float fValue : values)
    stream.Write(fValue);
}

void Transform::read(BitStream& stream) {
  readPositionRotation(stream);
  stream.ReadChecked(m_vScale.x).ReadChecked(m_vScale.y).ReadChecked(m_vScale.z);
  ++m_uRevision;
}

// After a full write this leaves the three scale floats unread in the stream. The rotation is
// stored as it arrives, not normalised.
void Transform::readPositionRotation(BitStream& stream) {
  stream.ReadChecked(m_vPosition.x).ReadChecked(m_vPosition.y).ReadChecked(m_vPosition.z);
  stream.ReadChecked(m_qRotation.x)
      .ReadChecked(m_qRotation.y)
      .ReadChecked(m_qRotation.z)
      .ReadChecked(m_qRotation.w);
  ++m_uRevision;
}

Quat eulerToQuat(const Vec3& vDegrees) {
  // Vectors turn about Z first, then Y, then X: (90, 90, 0) takes +Z to +X, which the X turn
  // leaves alone.
  const glm::mat4 m =
      glm::eulerAngleXYZ(glm::radians(vDegrees.x), glm::radians(vDegrees.y), glm::radians(vDegrees.z));
  return glm::quat_cast(glm::mat3(m));
}

Quat rotationFromDirection(const Vec3& vDirection) {
  Vec3 d = vDirection;
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = Vec3(1.0f, 0.0f, 0.0f);
  d = glm::normalize(d);
  // Tilted off +Z so that a vertical direction still has a side.
  Vec3 up = glm::normalize(Vec3(0.0f, 0.0001f, 0.9999f));
  // Parallel vectors have a zero cross product, and normalising that would give NaN.
  if (d == up) up = glm::normalize(Vec3(0.0f, -0.0001f, 0.9999f));
  const Vec3 r = glm::normalize(glm::cross(d, up));
  const Vec3 s = glm::normalize(glm::cross(d, r));
  // The columns are right-handed, as a quaternion needs: r x s = d. For d = +X, local X lands
  // close to -Y and local Y close to -Z.
  return glm::quat_cast(glm::mat3(r, s, d));
}

Quat fromToDirection(const Vec3& vDirection) {
  const float fLength = glm::length(vDirection);
  // Written as a negated comparison so that a NaN length is caught as well.
  if (!(fLength > 0.0f) || !std::isfinite(fLength)) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  return glm::rotation(Vec3(0.0f, 1.0f, 0.0f), vDirection / fLength);
}

Vec3 quatToEuler(const Quat& q) {
  float fX = 0.0f, fY = 0.0f, fZ = 0.0f;
  // The Y angle comes back within -90..90, so (0, 120, 0) returns as 60 about Y with half turns
  // about X and Z: the same rotation in other numbers.
  glm::extractEulerAngleXYZ(glm::mat4_cast(q), fX, fY, fZ);
  return Vec3(glm::degrees(fX), glm::degrees(fY), glm::degrees(fZ));
}

Vec3 jsonToVec3f(const Json::Value& value, const Vec3& vDefault) {
  // An array of another length gives the whole default, while a non-number inside a fitting one
  // replaces just its own component.
  if (value.isArray() && value.size() == 3)
    return Vec3(jsonFloatOr(value[0], vDefault.x), jsonFloatOr(value[1], vDefault.y),
                jsonFloatOr(value[2], vDefault.z));
  if (value.isObject())
    return Vec3(jsonFloatOr(value.get("x", vDefault.x), vDefault.x),
                jsonFloatOr(value.get("y", vDefault.y), vDefault.y),
                jsonFloatOr(value.get("z", vDefault.z), vDefault.z));
  return vDefault;
}

Vec3i jsonToVec3i(const Json::Value& value) {
  if (value.isArray() && value.size() == 3)
    return Vec3i(jsonAsIntClamped(value[0]), jsonAsIntClamped(value[1]), jsonAsIntClamped(value[2]));
  if (value.isObject())
    return Vec3i(jsonAsIntClamped(value["x"]), jsonAsIntClamped(value["y"]), jsonAsIntClamped(value["z"]));
  return Vec3i();
}

Quat jsonToQuat(const Json::Value& value) {
  // JSON puts w last but the constructor takes it first, hence index 3 in front: [0, 0, 0, 1] is
  // the identity.
  if (value.isArray() && value.size() == 4)
    return Quat(jsonFloatOr(value[3], 1.0f), jsonFloatOr(value[0], 0.0f), jsonFloatOr(value[1], 0.0f),
                jsonFloatOr(value[2], 0.0f));
  if (value.isObject())
    return Quat(jsonFloatOr(value.get("w", 1.0f), 1.0f), jsonFloatOr(value.get("x", 0.0f), 0.0f),
                jsonFloatOr(value.get("y", 0.0f), 0.0f), jsonFloatOr(value.get("z", 0.0f), 0.0f));
  return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// Writes the object form that jsonToQuat reads; widening a float to double is exact, so finite
// components survive the round trip.
Json::Value quatToJson(const Quat& q) {
  Json::Value value(Json::objectValue);
  value["x"] = static_cast<double>(q.x);
  value["y"] = static_cast<double>(q.y);
  value["z"] = static_cast<double>(q.z);
  value["w"] = static_cast<double>(q.w);
  return value;
}
