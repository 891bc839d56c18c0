// A bone's local pose: the rotation is kept as given, its inverse is the conjugate over the squared
// length, and the position's length is kept with it.
#include "Resources/SkeletonResource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace skeleton_bone_test {

namespace {

TEST(SkeletonBone, TheLocalPoseKeepsTheRotationAndItsInverseOverTheSquaredLength) {
  struct Case {
    const char* szName;
    Vec3 position;
    glm::quat rotation; // w, x, y, z
    glm::quat inverse;
    float fLength;
  };
  const Case arrCases[] = {
      {"a rotation of length 2 is not normalised", Vec3(3, 4, 0), glm::quat(2, 0, 0, 0),
       glm::quat(0.5f, 0, 0, 0), 5.0f},
      {"a unit rotation's inverse is its conjugate", Vec3(0, 0, -2), glm::quat(0.6f, 0.8f, 0, 0),
       glm::quat(0.6f, -0.8f, 0, 0), 2.0f},
      {"any length", Vec3(1, 2, 2), glm::quat(1, 1, 1, 1), glm::quat(0.25f, -0.25f, -0.25f, -0.25f), 3.0f},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    SkeletonBone bone;
    bone.setLocalPose(c.position, c.rotation, Vec3(2, 3, 4));
    EXPECT_EQ(bone.translation, c.position);
    EXPECT_FLOAT_EQ(bone.fTranslationLength, c.fLength);
    EXPECT_EQ(bone.rotation, c.rotation);
    EXPECT_NEAR(bone.inverseRotation.w, c.inverse.w, 1e-6f);
    EXPECT_NEAR(bone.inverseRotation.x, c.inverse.x, 1e-6f);
    EXPECT_NEAR(bone.inverseRotation.y, c.inverse.y, 1e-6f);
    EXPECT_NEAR(bone.inverseRotation.z, c.inverse.z, 1e-6f);
    EXPECT_EQ(bone.scale, Vec3(2, 3, 4));
  }
  // The zero parts of the inverse come out negative zero.
  SkeletonBone bone;
  bone.setLocalPose(Vec3(0), glm::quat(2, 0, 0, 0), Vec3(1));
  EXPECT_TRUE(std::signbit(bone.inverseRotation.x));
}

} // namespace

} // namespace skeleton_bone_test
