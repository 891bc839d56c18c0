/*
 * Pins down how Transform builds, caches, composes, inverts and streams its matrix, and how the
 * related Euler, projection, JSON and direction helpers behave. Most tests build a value, pass it
 * through one operation and compare with a hand-worked result or with the same result reached
 * another way. Matrices are read column by column, as glm stores them. Where bad input is expected
 * to be reported, a LogCapture is created before the call and searched for the assertion text
 * afterwards.
 */
#include "core/math/Transform.h"
#include "core/io/BitStream.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <LinearMath/btTransform.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

namespace transform_test {

namespace {

// The tolerance is absolute and applies to each component. A mismatch is recorded without ending
// the calling test, so the remaining checks still run.
void expectNear(const Vec3& a, const Vec3& b, float fTolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, fTolerance);
  EXPECT_NEAR(a.y, b.y, fTolerance);
  EXPECT_NEAR(a.z, b.z, fTolerance);
}

void expectIdentity(const glm::mat4& m, float fTolerance = 1e-4f) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(m[c][r], c == r ? 1.0f : 0.0f, fTolerance) << c << "," << r;
}

// The parse result is not checked, so callers pass well-formed text. The default Reader also takes
// a bare value such as null, 5 or true as the root, which the tables below rely on.
Json::Value parse(const char* szText) {
  Json::Value root;
  Json::Reader().parse(szText, root);
  return root;
}

TEST(Transform, NewTransformBuildsTheIdentityAndCachesIt) {
  Transform t;
  // The matrix is built on demand: a new transform has none until getMatrix is called, and that
  // call marks it valid.
  EXPECT_FALSE(t.isMatrixValid());
  expectIdentity(t.getMatrix(), 0.0f);
  EXPECT_TRUE(t.isMatrixValid());
  EXPECT_EQ(t, Transform::identity);
  expectIdentity(Mat4::identity, 0.0f);
  EXPECT_EQ(Mat3::identity, glm::mat3(1.0f));
}

TEST(Transform, EveryChangeInvalidatesTheCachedMatrix) {
  Transform t(Vec3(1, 2, 3), glm::angleAxis(0.5f, Vec3(0, 1, 0)), Vec3(1.0f));
  const Mat4 before = t.getMatrix();
  // Unit scale: the pure rotation-translation matrix.
  EXPECT_EQ(before, t.makeMatrix());

  t.setScale(Vec3(2.0f));
  EXPECT_FALSE(t.isMatrixValid());
  // Column 0 is the scaled X axis, so going from scale 1 to scale 2 doubles it. This getMatrix
  // call also makes the cache valid again, which the check after the next setter needs.
  expectNear(Vec3(t.getMatrix()[0]), 2.0f * Vec3(before[0]));
  t.setPosition(Vec3(4, 5, 6));
  EXPECT_FALSE(t.isMatrixValid());
  expectNear(Vec3(t.getMatrix()[3]), Vec3(4, 5, 6));
  t.setRotation(Quat(1, 0, 0, 0));
  EXPECT_FALSE(t.isMatrixValid());
  // Rebuilds the matrix first; otherwise the flag would still be false from setRotation and the
  // last check would prove nothing about setShearNormal.
  t.getMatrix();
  t.setShearNormal(glm::normalize(Vec3(1, 0, 1)));
  EXPECT_FALSE(t.isMatrixValid());
}

TEST(Transform, AssignmentTakesOverAValidMatrix) {
  Transform source(Vec3(1, 0, 0), Quat(1, 0, 0, 0), Vec3(3.0f));
  source.getMatrix();
  Transform target;
  // Gives the target a valid matrix of its own, so keeping the old one after the assignment would
  // show up in the comparison.
  target.getMatrix();
  target = source;
  EXPECT_TRUE(target.isMatrixValid());
  EXPECT_EQ(target.getMatrix(), source.getMatrix());

  Transform stale(Vec3(7, 0, 0), Quat(1, 0, 0, 0), Vec3(1.0f)); // matrix never built
  target = stale;
  // The target held a valid matrix a moment ago. Assigning from a source without one must drop it,
  // or the old position would still be returned.
  EXPECT_FALSE(target.isMatrixValid());
  expectNear(Vec3(target.getMatrix()[3]), Vec3(7, 0, 0));
}

TEST(Transform, EqualityComparesRotatedAxesSoOppositeQuaternionsMatch) {
  const Quat q = glm::angleAxis(1.1f, glm::normalize(Vec3(1, 2, 3)));
  const Transform a(Vec3(1, 2, 3), q, Vec3(1.0f));
  const Transform b(Vec3(1, 2, 3), -q, Vec3(1.0f));
  // A quaternion and its negative describe the same rotation, so comparing the four components
  // would wrongly tell these two apart.
  EXPECT_EQ(a, b);
  // The two position checks bracket the tolerance: a difference of 0.001 counts, a difference of
  // 0.00005 does not.
  EXPECT_NE(a, Transform(Vec3(1, 2, 3.001f), q, Vec3(1.0f)));
  EXPECT_EQ(a, Transform(Vec3(1, 2, 3.00005f), q, Vec3(1.0f)));
  EXPECT_NE(a, Transform(Vec3(1, 2, 3), glm::angleAxis(1.2f, glm::normalize(Vec3(1, 2, 3))), Vec3(1.0f)));
}

TEST(Transform, CompositionAppliesParentScaleRotationAndPosition) {
  const Transform parent(Vec3(10, 0, 0), glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)), Vec3(2.0f));
  const Transform local(Vec3(1, 0, 0), Quat(1, 0, 0, 0), Vec3(1.5f));
  Transform world(parent, local);
  // The local offset (1, 0, 0) is scaled by 2 to (2, 0, 0), turned 90 degrees about Z to (0, 2, 0)
  // and moved by (10, 0, 0), which gives (10, 2, 0). The scales multiply: 2 * 1.5 = 3.
  expectNear(world.getPosition(), Vec3(10, 2, 0));
  expectNear(world.getScale(), Vec3(3.0f));
  Transform p = parent, l = local;
  // Composing the parts must agree with multiplying the matrices, parent on the left. The scale
  // here is uniform, so the product can be expressed again as position, rotation and scale.
  const glm::mat4 product = p.getMatrix() * l.getMatrix();
  for (int c = 0; c < 4; ++c)
    expectNear(Vec3(world.getMatrix()[c]), Vec3(product[c]));
}

TEST(Transform, InverseRoundTrip) {
  const Quat rotations[] = {Quat(1, 0, 0, 0), glm::angleAxis(0.7f, glm::normalize(Vec3(1, -2, 0.5f))),
                            glm::angleAxis(3.0f, Vec3(0, 1, 0))};
  for (const Quat& q : rotations) {
    Transform t(Vec3(3, -4, 5), q, Vec3(2.0f));
    Transform inverse = t.getInverse();
    // The inverse is checked twice, as a matrix product and through the composing constructor,
    // because the two take different routes to the identity.
    expectIdentity(inverse.getMatrix() * t.getMatrix());
    EXPECT_EQ(Transform(t, inverse), Transform::identity);
  }
  // Non-uniform scale goes through the matrix decomposition.
  Transform stretched(Vec3(1, 2, 3), Quat(1, 0, 0, 0), Vec3(1, 2, 3));
  Transform inverse = stretched.getInverse();
  // Each axis gets its own reciprocal, so scale (1, 2, 3) turns into (1, 1/2, 1/3).
  expectNear(inverse.getScale(), Vec3(1.0f, 0.5f, 1.0f / 3.0f));
  expectIdentity(inverse.getMatrix() * stretched.getMatrix());
}

TEST(Transform, InverseOfADegenerateTransform) {
  LogCapture log;
  Transform zero(Vec3(1, 0, 0), Quat(1, 0, 0, 0), Vec3(0.0f));
  const Transform inverse = zero.getInverse();
  // A zero scale is reported, yet the division still takes place and yields infinity. Callers
  // cannot count on a finite result after the assertion.
  EXPECT_TRUE(std::isinf(inverse.getScale().x));
  EXPECT_TRUE(log.contains("m_vScale.x > 0.0f"));
  // Both cases look for the same text, so the first report has to go before the second case runs.
  log.clear();
  Transform negative(Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(-2.0f));
  // A negative scale trips the same assertion but is still inverted: 1 / -2 = -0.5.
  EXPECT_FLOAT_EQ(negative.getInverse().getScale().x, -0.5f);
  EXPECT_TRUE(log.contains("m_vScale.x > 0.0f"));

  // A flat non-uniform scale cannot be inverted: the empty transform.
  Transform flat(Vec3(1, 2, 3), Quat(1, 0, 0, 0), Vec3(1, 0, 2));
  const Transform none = flat.getInverse();
  // The result has scale zero as well as position zero, so it can be told from the identity.
  EXPECT_EQ(none.getScale(), Vec3(0.0f));
  EXPECT_EQ(none.getPosition(), Vec3(0.0f));
}

TEST(Transform, ShearKeepsLocalZAndTiltsTheXYPlane) {
  Transform t;
  const Vec3 vNormal = glm::normalize(Vec3(1, 1, 2));
  t.setShearNormal(vNormal);
  const Mat4& m = t.getMatrix();
  expectNear(Vec3(m[2]), Vec3(0, 0, 1));
  // The sheared X and Y axes must lie in the plane across the normal. A direction such as (1, 0,
  // -0.5) lies in it, as 1 * 1 + 2 * -0.5 = 0 against the unnormalised normal (1, 1, 2).
  EXPECT_NEAR(glm::dot(Vec3(m[0]), vNormal), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::dot(Vec3(m[1]), vNormal), 0.0f, 1e-5f);
}

TEST(Transform, EulerAngles) {
  const Quat none = eulerToQuat(Vec3(0.0f));
  EXPECT_FLOAT_EQ(none.w, 1.0f);
  EXPECT_FLOAT_EQ(none.x, 0.0f);
  // +90 degrees about X turns +Y into +Z.
  expectNear(eulerToQuat(Vec3(90, 0, 0)) * Vec3(0, 1, 0), Vec3(0, 0, 1));
  // Likewise +90 degrees about Y turns +Z into +X.
  expectNear(eulerToQuat(Vec3(0, 90, 0)) * Vec3(0, 0, 1), Vec3(1, 0, 0));
  // The middle angle stays between -90 and 90 degrees. Beyond that range another triple describes
  // the same rotation, and the round trip could not be expected to return the input.
  const Vec3 angles[] = {Vec3(10, 20, 30), Vec3(-45, 60, 170), Vec3(0, -80, 5)};
  for (const Vec3& v : angles) {
    expectNear(quatToEuler(eulerToQuat(v)), v, 1e-3f);
    // X(x) . Y(y) . Z(z)
    const Quat expected = glm::angleAxis(glm::radians(v.x), Vec3(1, 0, 0)) *
                          glm::angleAxis(glm::radians(v.y), Vec3(0, 1, 0)) *
                          glm::angleAxis(glm::radians(v.z), Vec3(0, 0, 1));
    // The absolute value accepts either sign of the quaternion, since both signs mean the same
    // rotation.
    EXPECT_NEAR(std::fabs(glm::dot(eulerToQuat(v), expected)), 1.0f, 1e-5f);
  }
}

TEST(Transform, Projections) {
  // The angle is vertical and in degrees. Element [1][1] is 1 / tan(30) = 1.732, and [0][0] is
  // that times 1080 / 1920 = 0.974, so the image is not stretched.
  const Mat4 perspective = Mat4::perspectiveFov(60.0f, 1920.0f, 1080.0f, 0.1f, 100.0f);
  auto depth = [&](float fZ) {
    const Vec4 clip = perspective * Vec4(0, 0, fZ, 1);
    return clip.z / clip.w;
  };
  // The view looks along -Z, and depth runs from 0 at the near plane to 1 at the far plane after
  // the division by w.
  EXPECT_NEAR(depth(-0.1f), 0.0f, 1e-5f);
  EXPECT_NEAR(depth(-100.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(perspective[1][1], 1.0f / std::tan(glm::radians(30.0f)), 1e-5f);
  EXPECT_NEAR(perspective[0][0], perspective[1][1] * 1080.0f / 1920.0f, 1e-5f);

  const Mat4 ortho = Mat4::orthographic(0.0f, 800.0f, 600.0f, 0.0f, 0.01f, 1000.0f);
  // Depth is reversed compared with the perspective matrix: near gives 1 and far gives 0. A depth
  // test has to match the projection in use.
  EXPECT_NEAR((ortho * Vec4(0, 0, -0.01f, 1)).z, 1.0f, 1e-5f);
  EXPECT_NEAR((ortho * Vec4(0, 0, -1000.0f, 1)).z, 0.0f, 1e-4f);
  // The arguments are left, right, bottom, top. With bottom 600 and top 0, y grows downwards, so
  // the point (800, 600) is the lower right corner at (1, -1).
  const Vec4 corner = ortho * Vec4(800, 600, -1, 1);
  EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
  EXPECT_NEAR(corner.y, -1.0f, 1e-6f);
}

TEST(Transform, StreamRoundTripAndShortStreams) {
  const Transform source(Vec3(1.5f, -2, 3), glm::angleAxis(0.4f, glm::normalize(Vec3(0, 1, 1))),
                         Vec3(1, 2, 3));
  BitStream stream;
  source.write(stream);
  // Ten floats go out: three for position, four for rotation and three for scale, 320 bits in all.
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), 10u * 32u);

  Transform copy;
  // Builds the matrix beforehand so that read has a valid cache to invalidate.
  copy.getMatrix();
  copy.read(stream);
  EXPECT_FALSE(copy.isMatrixValid());
  EXPECT_EQ(copy.getPosition(), source.getPosition());
  EXPECT_EQ(copy.getRotation(), source.getRotation());
  EXPECT_EQ(copy.getScale(), source.getScale());

  stream.SetReadOffset(0);
  Transform partial;
  partial.readPositionRotation(stream);
  EXPECT_EQ(partial.getPosition(), source.getPosition());
  // The short form stops after position and rotation, seven floats or 224 bits, and leaves the
  // scale of a new transform at 1.
  EXPECT_EQ(partial.getScale(), Vec3(1.0f));
  EXPECT_EQ(stream.GetReadOffset(), 7u * 32u);

  // Three values left where ten are wanted: seven failed reads, each reported.
  LogCapture log;
  Transform cut;
  cut.read(stream);
  EXPECT_EQ(log.count("'success'"), 7u);
  // The three floats left in the stream are the source's scale. Position is read first, so they
  // end up there.
  EXPECT_EQ(cut.getPosition(), source.getScale());
}

TEST(Transform, PhysicsStateStreamForm) {
  const btTransform source(btQuaternion(btVector3(1, 2, 3).normalized(), 0.8f), btVector3(4, 5, 6));
  BitStream stream;
  stream.WriteTransformAndVelocities(source, btVector3(7, 8, 9), btVector3(-1, -2, -3));
  // Four floats of rotation and three each for origin, linear and angular velocity make 13 floats,
  // or 416 bits.
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), 13u * 32u);
  // Rotation first, as x, y, z, w.
  float fFirst = 0.0f;
  stream.Read(fFirst);
  EXPECT_FLOAT_EQ(fFirst, source.getRotation().x());
  stream.SetReadOffset(0);

  btTransform read;
  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  // The unused fourth component starts at 5, so the zero expected below shows that reading
  // overwrites it.
  linear.setW(5.0f);
  stream.ReadTransformAndVelocities(read, linear, angular);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(read.getOrigin()[i], source.getOrigin()[i], 1e-6f);
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(read.getBasis()[i][j], source.getBasis()[i][j], 1e-6f);
  }
  EXPECT_FLOAT_EQ(linear.y(), 8.0f);
  EXPECT_FLOAT_EQ(angular.z(), -3.0f);
  EXPECT_EQ(linear.w(), 0.0f);
  EXPECT_EQ(read.getOrigin().w(), 0.0f);
}

struct VectorCase {
  const char* szJson;
  Vec3 vFloat; // jsonToVec3f with default (7, 8, 9)
  Vec3i vInt;  // jsonToVec3i
};

// An array needs exactly three elements or the whole default is used, while an object falls back
// member by member. A wrong element type replaces just that component: ["a", 2, 3] gives (7, 2,
// 3). Integers fall back to zero, are cut towards zero (-2.9 becomes -2) and are limited to the
// int range, so 1e12 becomes 2147483647.
TEST(TransformJson, VectorConversionTable) {
  const Vec3 vDefault(7, 8, 9);
  const VectorCase cases[] = {
      {"[1, 2, 3]", Vec3(1, 2, 3), Vec3i(1, 2, 3)},
      {"[1.9, -2.9, 3]", Vec3(1.9f, -2.9f, 3), Vec3i(1, -2, 3)},
      {"[1, 2]", vDefault, Vec3i()},
      {"[1, 2, 3, 4]", vDefault, Vec3i()},
      {"{\"x\": 1}", Vec3(1, 8, 9), Vec3i(1, 0, 0)},
      {"{\"x\": 1, \"y\": 2, \"z\": 3}", Vec3(1, 2, 3), Vec3i(1, 2, 3)},
      {"{\"z\": 1e12}", Vec3(7, 8, 1e12f), Vec3i(0, 0, 2147483647)},
      {"{\"y\": \"high\"}", vDefault, Vec3i()},
      {"[\"a\", 2, 3]", Vec3(7, 2, 3), Vec3i(0, 2, 3)},
      {"null", vDefault, Vec3i()},
      {"5", vDefault, Vec3i()},
      {"\"1, 2, 3\"", vDefault, Vec3i()},
  };
  for (const VectorCase& c : cases) {
    const Json::Value value = parse(c.szJson);
    EXPECT_EQ(jsonToVec3f(value, vDefault), c.vFloat) << c.szJson;
    EXPECT_EQ(jsonToVec3i(value), c.vInt) << c.szJson;
  }
}

TEST(TransformJson, QuaternionReadersAndWriter) {
  struct Case {
    const char* szJson;
    Quat q; // w, x, y, z
  };
  // JSON arrays list x, y, z, w, whereas the Quat constructor takes w first. Missing object
  // members come from the identity, so {"y": 2} gives w = 1 and y = 2. An array of the wrong
  // length gives the identity.
  const Case cases[] = {
      {"[0.1, 0.2, 0.3, 0.4]", Quat(0.4f, 0.1f, 0.2f, 0.3f)},
      {"{\"y\": 2}", Quat(1, 0, 2, 0)}, // not normalised
      {"[1, 2, 3]", Quat(1, 0, 0, 0)},
      {"true", Quat(1, 0, 0, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jsonToQuat(parse(c.szJson)), c.q) << c.szJson;

  const Quat q = glm::angleAxis(0.3f, glm::normalize(Vec3(1, 2, 3)));
  const Json::Value written = quatToJson(q);
  EXPECT_TRUE(written["w"].isDouble());
  // Exact equality is fair here, because a float survives being stored as a double and read back.
  EXPECT_EQ(jsonToQuat(written), q);
}

TEST(Vec3Compare, NanComponentsCountAsEqual) {
  const float fNan = std::nanf("");
  // NaN faces 5 in the Y component, and the vectors still count as equal since the other two
  // components match.
  EXPECT_FALSE(vecDiffers(Vec3(1, fNan, 2), Vec3(1, 5, 2)));
  EXPECT_TRUE(vecDiffers(Vec3(1, 2, 3), Vec3(1, 2, 3.5f)));
  EXPECT_FALSE(vecDiffers(Vec3(1, 2, 3), Vec3(1, 2, 3)));
}

} // namespace

// Effects face along +Y: the rotation must carry +Y onto the direction, whatever its length.
TEST(Transform, FromToDirectionTurnsTheForwardAxisOntoTheDirection) {
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* szName;
    Vec3 direction;
    Vec3 expectedForward; // where +Y ends up
  } cases[] = {
      {"forward itself", {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {"not normalised", {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}},
      {"sideways", {-2.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
      {"oblique", {1.0f, 1.0f, 1.0f}, glm::normalize(Vec3(1.0f))},
      {"backwards: a half turn", {0.0f, -3.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
      {"no length: identity", {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {"not a number: identity", {kNaN, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
      {"infinite: identity", {kInf, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const Quat q = fromToDirection(c.direction);
    // Unusable directions must give a unit quaternion too, so callers can apply the result without
    // checking for them.
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    // Testing where +Y lands leaves the turn about the direction open. That matters for the half
    // turn, where more than one axis is a correct answer.
    expectNear(q * Vec3(0.0f, 1.0f, 0.0f), c.expectedForward);
  }
}

// The frame of a direction: its local Z is the direction, X and Y are a right-handed frame across
// it, the X side lying across the direction and the vertical just off +Z (so upright directions,
// either way, still get a frame).
TEST(RotationFromDirection, LocalZFollowsTheDirectionInARightHandedFrame) {
  const Vec3 up = glm::normalize(Vec3(0.0f, 0.0001f, 0.9999f));
  struct Case {
    const char* szName;
    Vec3 direction;
    Vec3 expectedZ;
  } cases[] = {
      {"no length: +X", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
      {"straight up", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
      {"straight down", {0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, -1.0f}},
      {"along the tilted up vector itself", up, up},
      {"sideways, not normalised", {0.0f, -3.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
      {"oblique", {1.0f, 2.0f, -1.0f}, glm::normalize(Vec3(1.0f, 2.0f, -1.0f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const Quat q = rotationFromDirection(c.direction);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    const Vec3 x = q * Vec3(1, 0, 0), y = q * Vec3(0, 1, 0), z = q * Vec3(0, 0, 1);
    expectNear(z, c.expectedZ);
    // X cross Y giving Z, and not -Z, is what makes the frame right-handed.
    expectNear(glm::cross(x, y), z);
    EXPECT_NEAR(glm::dot(x, z), 0.0f, 1e-4f);
    // X is the direction crossed with the vector just off vertical.
    const Vec3 tilted = c.direction == up ? glm::normalize(Vec3(0.0f, -0.0001f, 0.9999f)) : up;
    // For the direction equal to the up vector the cross product would be zero, so the up vector
    // tilted the other way takes its place; the exact comparison works because that row uses up
    // itself. For the sideways row, (0, -1, 0) crossed with up points along -X. Near the vertical
    // the cross product is tiny and normalising enlarges its rounding error, hence the wider
    // tolerance.
    expectNear(x, glm::normalize(glm::cross(z, tilted)), 1e-3f);
  }
}

} // namespace transform_test
