#pragma once
// Scale-rotation-translation transform with a cached matrix, Euler angle conversions and the
// readers of vectors and rotations from JSON definitions.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>

class BitStream;
namespace Json {
class Value;
}

class Transform {
public:
  static const Transform identity;

  Transform() = default;
  Transform(const Vec3& vPosition, const Quat& qRotation, const Vec3& vScale);
  // The composition parent x local.
  Transform(const Transform& parent, const Transform& local);
  Transform(const Transform& other) = default;
  // Copies the fields and counts as a change of this transform; a valid cached matrix of the
  // source is taken over, so no rebuild follows.
  Transform& operator=(const Transform& other);

  // Positions, scales and the rotated X and Y axes agree within 1e-4 per component, so q and -q
  // compare equal. The shear normal is not compared.
  bool operator==(const Transform& other) const;
  bool operator!=(const Transform& other) const { return !(*this == other); }

  const Vec3& getPosition() const { return m_vPosition; }
  const Quat& getRotation() const { return m_qRotation; }
  const Vec3& getScale() const { return m_vScale; }
  const Vec3& getShearNormal() const { return m_vShearNormal; }
  void setPosition(const Vec3& vPosition);
  void setRotation(const Quat& qRotation);
  void setScale(const Vec3& vScale);
  // Other than (0, 0, 1), the matrix shears the local X-Y plane to be perpendicular to this
  // vector while the local Z axis stays fixed.
  void setShearNormal(const Vec3& vNormal);

  // The full matrix, rebuilt only after a change.
  const Mat4& getMatrix();
  // Rotation and translation only; not cached.
  Mat4 makeMatrix() const;
  Transform getInverse();

  // Ten 32-bit floats: position x, y, z; rotation x, y, z, w; scale x, y, z.
  void write(BitStream& stream) const;
  // Each value missing from the stream reports the assertion "success" and keeps its old value.
  void read(BitStream& stream);
  // Only the first seven values: position and rotation.
  void readPositionRotation(BitStream& stream);

  bool isMatrixValid() const { return m_uMatrixRevision == m_uRevision; }
  uint32_t getRevision() const { return m_uRevision; }

private:
  Vec3 m_vPosition{0.0f};
  Quat m_qRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_vScale{1.0f};
  Vec3 m_vShearNormal{0.0f, 0.0f, 1.0f};
  Mat4 m_mMatrix{1.0f};
  uint32_t m_uMatrixRevision = 0;
  uint32_t m_uRevision = 1;
};

inline const Transform Transform::identity{};

// Angles in degrees, the rotation X(x) . Y(y) . Z(z).
Quat eulerToQuat(const Vec3& vDegrees);
// The inverse of eulerToQuat up to the usual Euler ambiguities.
Vec3 quatToEuler(const Quat& q);
// The shortest-arc rotation that turns the forward axis (+Y, how effects face) onto the direction,
// which need not be normalised. A direction of no length, or one that is not finite, gives the
// identity; the opposite of the forward axis gives a half turn.
Quat fromToDirection(const Vec3& vDirection);
// A frame whose local Z points along the direction (need not be normalised; no length gives +X),
// its X and Y turned about it as the particles' frames are: X = normalise(d x u), Y = d x X, u a
// vector just off +Z (just off the other side when d is that vector).
Quat rotationFromDirection(const Vec3& vDirection);

// An array of three numbers, or an object with "x", "y", "z" (missing members keep the default's
// component); anything else gives the default.
Vec3 jsonToVec3f(const Json::Value& value, const Vec3& vDefault);
// The same shapes read as clamped integers; missing members and other shapes give 0.
Vec3i jsonToVec3i(const Json::Value& value);
// An array of four numbers (x, y, z, w) or an object with "x", "y", "z", "w" (identity members
// for missing ones); anything else gives the identity. Not normalised.
Quat jsonToQuat(const Json::Value& value);
Json::Value quatToJson(const Quat& q);
