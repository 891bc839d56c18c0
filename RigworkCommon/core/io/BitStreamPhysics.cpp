// The physics library's types in bit streams, kept apart so that only this file needs its headers.
#include "core/io/BitStream.h"

#include <LinearMath/btTransform.h>

// Sends 13 floats: the rotation as a quaternion, then position, linear and angular velocity.
// ReadTransformAndVelocities depends on this exact order.
void BitStream::WriteTransformAndVelocities(const btTransform& transform, const btVector3& linearVelocity,
                                            const btVector3& angularVelocity) {
  btQuaternion rotation;
  // The basis is a 3x3 matrix, so taking its quaternion sends four numbers instead of nine.
  transform.getBasis().getRotation(rotation);
  const btVector3& origin = transform.getOrigin();
  const float values[13] = {
      float(rotation.x()),        float(rotation.y()),        float(rotation.z()),
      float(rotation.w()),        float(origin.x()),          float(origin.y()),
      float(origin.z()),          float(linearVelocity.x()),  float(linearVelocity.y()),
      float(linearVelocity.z()),  float(angularVelocity.x()), float(angularVelocity.y()),
      float(angularVelocity.z()),
  };
  ValueWriter writer(*this);
  for (float fValue : values)
    writer.write(fValue);
}

void BitStream::ReadTransformAndVelocities(btTransform& transform, btVector3& linearVelocity,
                                           btVector3& angularVelocity) {
  // Starts from an identity rotation, with w = 1 at index 3. An all-zero quaternion has no length,
  // and building a matrix from it would divide by zero.
  float v[13] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  {
    ValueReader reader(*this);
    // The loop has no early exit of its own: each failed value is reported and the next one is
    // still tried.
    for (float& fValue : v)
      if (!reader.read(fValue)) reportFailedCheckedRead(__FILE__, __LINE__);
  }
  transform.setBasis(btMatrix3x3(btQuaternion(v[0], v[1], v[2], v[3])));
  transform.setOrigin(btVector3(v[4], v[5], v[6])); // setValue-style: the fourth component is 0
  linearVelocity.setValue(v[7], v[8], v[9]);
  linearVelocity.setW(0.0f);
  angularVelocity.setValue(v[10], v[11], v[12]);
  angularVelocity.setW(0.0f);
  transform.getOrigin().setW(0.0f);
}
