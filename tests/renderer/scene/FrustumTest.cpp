// The culling frustum of a camera: boxes in front, behind, beside, beyond the far plane and across
// an edge, for a perspective and an orthographic camera; the camera values it carries; the default
// record, which has nothing outside it.
#include "renderer/Frustum.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace frustum_test {

namespace {

// Builds culling frustums from a view and a projection matrix and compares their planes, camera
// values and box or sphere answers with known numbers or with a second way of computing them. A
// world frustum can then be carried into an object's space, where the same planes are expected to
// give the same values at the object's own points. Near the end a frustum that is kept and rebuilt
// is held against freshly built ones. Each test makes its own frustums, so none depends on another
// having run.
TEST(FrustumTest, BoxesAreOutsideAcrossOrInside) {
  // At (0, 0, 10) looking down -y, z up.
  const Mat4 view(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, -1, 10), glm::vec3(0, 0, 1)));
  // Near comes before far here, while Frustum::build takes far before near. Other tests swap the
  // two in the projection to get reversed depth, yet still pass build the plain far and near
  // distances.
  const Mat4 perspective = Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 0.1f, 100.0f);
  const Mat4 ortho = Mat4::orthographic(-10.0f, 10.0f, -10.0f, 10.0f, 0.1f, 100.0f);
  struct Case {
    const char* szName;
    Vec3 min, max;
    // The expected answer of testAabb: 0 when the box is outside, 1 when it crosses the boundary,
    // 2 when it is wholly inside.
    int32_t iPerspective, iOrthographic;
  };
  for (const Case& c : {
           // The camera looks down -y from y = 0, so a box's depth is its negated y. This one lies
           // at depths 19 to 21, well between 0.1 and 100, and gives 2. The box with y from -105
           // to -95 has depths 95 to 105 and is cut by the far plane at 100, so it gives 1; at
           // depths 140 to 150 a box is past that plane and gives 0.
           Case{"in front", Vec3(-1, -21, 9), Vec3(1, -19, 11), 2, 2},
           Case{"behind", Vec3(-1, 5, 9), Vec3(1, 7, 11), 0, 0},
           Case{"far to the side", Vec3(200, -21, 9), Vec3(202, -19, 11), 0, 0},
           Case{"beyond the far plane", Vec3(-1, -150, 9), Vec3(1, -140, 11), 0, 0},
           Case{"across the far plane", Vec3(-1, -105, 9), Vec3(1, -95, 11), 1, 1},
           Case{"around the camera", Vec3(-1, -1, 9), Vec3(1, 1, 11), 1, 1},
       }) {
    Frustum frustum;
    Frustum::build(frustum, view, perspective, 100.0f, 0.1f, 720.0f);
    EXPECT_EQ(Frustum::testAabb(frustum, c.min, c.max), c.iPerspective) << c.szName;
    Frustum flat;
    Frustum::build(flat, view, ortho, 100.0f, 0.1f, 720.0f);
    EXPECT_EQ(Frustum::testAabb(flat, c.min, c.max), c.iOrthographic) << c.szName << " (orthographic)";
  }
}

TEST(FrustumTest, TheCameraValuesComeFromTheViewAndProjection) {
  // The eye is at (3, 4, 5) and looks at (3, 4, 0), so the view direction has to come out as (0,
  // 0, -1). Both are recovered from the matrix, hence the tolerances below.
  const Mat4 view(glm::lookAt(glm::vec3(3, 4, 5), glm::vec3(3, 4, 0), glm::vec3(0, 1, 0)));
  const Mat4 projection = Mat4::perspectiveFov(90.0f, 1280.0f, 720.0f, 0.1f, 2000.0f);
  Frustum frustum;
  Frustum::build(frustum, view, projection, 2000.0f, 0.1f, 720.0f);
  EXPECT_NEAR(glm::length(frustum.cameraPosition - Vec3(3, 4, 5)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(frustum.viewDirection - Vec3(0, 0, -1)), 0.0f, 1e-5f);
  EXPECT_NEAR(frustum.fViewDirectionLengthSquared, 1.0f, 1e-5f);
  EXPECT_FALSE(frustum.bOrthographic);
  EXPECT_NEAR(frustum.fInverseFocalScale, 1.0f, 1e-5f); // tan(45 degrees)
  // The first three floats of a plane are its normal. With unit length, the plane's value at a
  // point is a distance in world units, which sphere tests need in order to compare it with a
  // radius.
  for (const auto& plane : frustum.arrPlanes)
    EXPECT_NEAR(glm::length(glm::vec3(plane[0], plane[1], plane[2])), 1.0f, 1e-4f);
  // The far distance and viewport height are handed to build as they are, so they are compared
  // exactly.
  EXPECT_EQ(frustum.fFarDistance, 2000.0f);
  EXPECT_EQ(frustum.fViewportHeight, 720.0f);
}

TEST(FrustumTest, TheDefaultRecordHasNothingOutsideIt) {
  // With all-zero planes the plane value of any finite point is 0. The box below, two million
  // units wide, still has to give 2, so a value of exactly 0 must count as inside.
  const Frustum frustum;
  for (const auto& plane : frustum.arrPlanes)
    for (float f : plane)
      EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(frustum.cameraPosition, Vec3(0.0f));
  EXPECT_EQ(Frustum::testAabb(frustum, Vec3(-1e6f), Vec3(1e6f)), 2);
}

} // namespace

namespace {

TEST(FrustumTest, ALocalFrustumAgreesWithTheWorldTestOfTransformedCorners) {
  const Mat4 view(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, -1, 10), glm::vec3(0, 0, 1)));
  const Mat4 projection = Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 100.0f, 0.1f);
  Frustum world;
  Frustum::build(world, view, projection, 100.0f, 0.1f, 720.0f);
  Frustum same;
  // An identity matrix has to leave the planes as they were to within float rounding, and the
  // camera position exactly.
  Frustum::transform(same, world, Mat4::identity);
  for (size_t i = 0; i < 6; ++i)
    for (size_t k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(same.arrPlanes[i][k], world.arrPlanes[i][k]);
  EXPECT_EQ(same.cameraPosition, world.cameraPosition);

  // The body is turned by 0.7 radians first and moved second, because the rightmost matrix applies
  // first. It takes body points to world points, and toLocal receives it in that direction, not
  // inverted.
  const glm::mat4 body = glm::translate(glm::mat4(1.0f), glm::vec3(3, -20, 9)) *
                         glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.3f, 0.2f, 1.0f));
  Frustum local;
  Frustum::toLocal(local, world, Mat4(body));
  // These are arbitrary body points, and they need not lie inside the frustum. For each, the world
  // plane at the moved point and the local plane at the unmoved point must give the same value,
  // which is what lets culling run on untransformed bounds.
  for (const glm::vec3& corner : {glm::vec3(1, 2, 3), glm::vec3(-40, 0, 0), glm::vec3(0, 30, -2)}) {
    const glm::vec3 worldCorner = glm::vec3(body * glm::vec4(corner, 1.0f));
    for (size_t i = 0; i < 6; ++i) {
      const auto& w = world.arrPlanes[i];
      const auto& l = local.arrPlanes[i];
      EXPECT_NEAR(w[0] * worldCorner.x + w[1] * worldCorner.y + w[2] * worldCorner.z + w[3],
                  l[0] * corner.x + l[1] * corner.y + l[2] * corner.z + l[3], 1e-3f);
    }
  }
  // The camera in the body's space.
  EXPECT_NEAR(
      glm::length(glm::vec3(body * glm::vec4(glm::vec3(local.cameraPosition), 1.0f)) - glm::vec3(0, 0, 10)),
      0.0f, 1e-4f);
}

// The planes alone in an object's space are those of the whole transform, bit for bit, for any
// matrix.
TEST(FrustumTest, ThePlanesAloneInAnObjectsSpaceAreThoseOfTheWholeTransform) {
  const Mat4 view(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, -1, 10), glm::vec3(0, 0, 1)));
  Frustum world;
  Frustum::build(world, view, Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 100.0f, 0.1f), 100.0f, 0.1f,
                 720.0f);
  struct Case {
    const char* szName;
    glm::mat4 matrix;
  };
  const Case arrCases[] = {
      {"identity", glm::mat4(1.0f)},
      {"moved", glm::translate(glm::mat4(1.0f), glm::vec3(3, -20, 9))},
      {"moved and turned", glm::translate(glm::mat4(1.0f), glm::vec3(-7, 4, 1)) *
                               glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.3f, 0.2f, 1.0f))},
      {"scaled unevenly", glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 0.5f, 3.0f))},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    Frustum whole;
    Frustum::transform(whole, world, Mat4(c.matrix));
    std::array<std::array<float, 4>, 6> arrPlanes;
    // The fill pattern makes a float that transformPlanes leaves unwritten show up as a
    // difference, instead of matching by luck.
    std::memset(arrPlanes.data(), 0xA5, sizeof(arrPlanes));
    Frustum::transformPlanes(arrPlanes, world, Mat4(c.matrix));
    // A byte comparison is stricter than ==, which would accept -0 for +0.
    EXPECT_EQ(std::memcmp(arrPlanes.data(), whole.arrPlanes.data(), sizeof(arrPlanes)), 0);
  }
}

// Each plane in an object's space is, bit for bit, its normal's dot products with the matrix's
// columns (and the translation's plus the plane's distance), summed in glm::dot's order: a zero's
// sign too, which a plane with negative and zero components through a matrix with zeros makes.
TEST(FrustumTest, ThePlanesInAnObjectsSpaceAreTheNormalsDotProductsWithTheColumns) {
  Frustum world;
  // Signed zeros, a tiny 1e-30 and a huge 1e20 are here to expose a changed order of summing.
  // Through the identity, plane 0's second component is -1*0 + -0*1 + -2*0, which is -0; a sum
  // that started from +0 would give +0 and fail the byte comparison.
  world.arrPlanes = {{{-1.0f, -0.0f, -2.0f, 5.0f},
                      {0.25f, -0.75f, 0.5f, -0.0f},
                      {-0.0f, -0.0f, -0.0f, -0.0f},
                      {3.0f, 1e-30f, -7.5f, 1e20f},
                      {0.1f, 0.2f, 0.3f, -100.0f},
                      {-0.3f, 0.7f, -0.1f, 0.45f}}};
  // The zero matrix leaves just the signs to tell results apart: plane 0's normal becomes three -0
  // values, while plane 1's becomes three +0 values, since +0 plus -0 is +0. Their distances are
  // still added at the end.
  const glm::mat4 arrMatrices[] = {
      glm::mat4(1.0f),
      glm::translate(glm::mat4(1.0f), glm::vec3(-7, 4, 1)) *
          glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.3f, 0.2f, 1.0f)),
      glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, -0.5f, 3.0f)),
      glm::mat4(0.0f),
  };
  for (size_t c = 0; c < std::size(arrMatrices); ++c) {
    SCOPED_TRACE(c);
    const glm::mat4& m = arrMatrices[c];
    std::array<std::array<float, 4>, 6> arrExpected;
    for (size_t i = 0; i < 6; ++i) {
      const glm::vec3 n(world.arrPlanes[i][0], world.arrPlanes[i][1], world.arrPlanes[i][2]);
      // The normal is not scaled back to unit length, so through a scaling matrix the values keep
      // measuring world distance. Column 3 is the translation, and the plane's own distance is
      // added last; adding it earlier could round differently.
      arrExpected[i] = {glm::dot(n, glm::vec3(m[0])), glm::dot(n, glm::vec3(m[1])),
                        glm::dot(n, glm::vec3(m[2])), glm::dot(n, glm::vec3(m[3])) + world.arrPlanes[i][3]};
    }
    std::array<std::array<float, 4>, 6> arrPlanes;
    std::memset(arrPlanes.data(), 0xA5, sizeof(arrPlanes));
    Frustum::transformPlanes(arrPlanes, world, Mat4(m));
    EXPECT_EQ(std::memcmp(arrPlanes.data(), arrExpected.data(), sizeof(arrPlanes)), 0);
  }
}

TEST(FrustumTest, WithReversedDepthPlaneFourIsTheNearPlane) {
  const Mat4 view(glm::lookAt(glm::vec3(0, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)));
  Frustum frustum;
  // Passing 100 as the projection's near and 0.5 as its far reverses the depth range. The camera
  // sits at the origin looking along +y, so a point's depth is its y.
  Frustum::build(frustum, view, Mat4::perspectiveFov(60.0f, 16.0f, 9.0f, 100.0f, 0.5f), 100.0f, 0.5f, 9.0f);
  auto distance = [&](size_t i, const glm::vec3& p) {
    const auto& q = frustum.arrPlanes[i];
    return q[0] * p.x + q[1] * p.y + q[2] * p.z + q[3];
  };
  // A point on a plane has value 0, so these two lines pin the order: index 4 is the plane at 0.5
  // and index 5 the one at 100.
  EXPECT_NEAR(distance(4, glm::vec3(0, 0.5f, 0)), 0.0f, 1e-4f);
  EXPECT_NEAR(distance(5, glm::vec3(0, 100.0f, 0)), 0.0f, 1e-3f);
  EXPECT_FALSE(Frustum::testAabb(frustum, Vec3(-0.1f, 0.0f, -0.1f), Vec3(0.1f, 0.4f, 0.1f)));
  // The last argument is the lowest plane value the centre may have, a radius of 0.5 negated. A
  // centre at 101 is 1 past the far plane, and -1 is below -0.5, so it is rejected; at 100.3 the
  // value is about -0.3 and the sphere still reaches in.
  EXPECT_FALSE(Frustum::testSphereW(frustum, Vec3(0, 101, 0), -0.5f));
  EXPECT_TRUE(Frustum::testSphereW(frustum, Vec3(0, 100.3f, 0), -0.5f));
}

} // namespace

// A kept frustum built again with any one of its inputs changed (or none) holds what a fresh build
// of those inputs holds, bit for bit; and after going back to the first inputs, their frustum.
TEST(FrustumTest, AKeptFrustumFollowsAChangeOfAnyOneInput) {
  struct Inputs {
    Mat4 view, projection;
    float fFar, fNear, fHeight;
  };
  // Near and far are swapped in the projection for reversed depth. The distances beside it are
  // separate inputs, so the FarDistance case changes 500 to 300 while the matrix stays the same.
  const Inputs first = {Mat4(glm::lookAtRH(glm::vec3(1, 2, 3), glm::vec3(0, 10, 0), glm::vec3(0, 0, 1))),
                        Mat4(glm::perspectiveRH_ZO(glm::radians(60.0f), 1.5f, 500.0f, 0.1f)), 500.0f, 0.1f,
                        720.0f};
  struct Case {
    const char* szName;
    // A plain function pointer is enough because the lambdas below capture nothing. Each edits one
    // input of a copy, so a kept frustum that overlooks that input is caught under the case's
    // name.
    void (*change)(Inputs&);
  };
  const Case arrCases[] = {
      {"Nothing", [](Inputs&) {}},
      {"View", [](Inputs& i) { i.view[3][0] += 0.5f; }},
      {"Projection", [](Inputs& i) { i.projection[0][0] *= 0.5f; }},
      {"FarDistance", [](Inputs& i) { i.fFar = 300.0f; }},
      {"NearDistance", [](Inputs& i) { i.fNear = 0.2f; }},
      {"ViewportHeight", [](Inputs& i) { i.fHeight = 1080.0f; }},
  };
  auto expectSame = [](const Frustum& a, const Frustum& b) {
    EXPECT_EQ(std::memcmp(a.arrPlanes.data(), b.arrPlanes.data(), sizeof(a.arrPlanes)), 0);
    EXPECT_EQ(std::memcmp(&a.cameraPosition, &b.cameraPosition, sizeof(Vec3)), 0);
    EXPECT_EQ(a.fFarDistance, b.fFarDistance);
    EXPECT_EQ(a.fNearDistance, b.fNearDistance);
    EXPECT_EQ(a.fViewportHeight, b.fViewportHeight);
    EXPECT_EQ(a.bOrthographic, b.bOrthographic);
    EXPECT_EQ(a.fInverseFocalScale, b.fInverseFocalScale);
  };
  auto fresh = [](const Inputs& i) {
    Frustum f;
    Frustum::build(f, i.view, i.projection, i.fFar, i.fNear, i.fHeight);
    return f;
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // A new kept frustum per case ensures that its first build has seen just the first inputs.
    KeptFrustum kept;
    kept.build(first.view, first.projection, first.fFar, first.fNear, first.fHeight);
    Inputs changed = first;
    c.change(changed);
    expectSame(kept.build(changed.view, changed.projection, changed.fFar, changed.fNear, changed.fHeight),
               fresh(changed));
    // Going back catches a rebuild that did not remember the changed inputs: after 720, 1080 and
    // 720 again, comparing with the very first height would wrongly find nothing to do.
    expectSame(kept.build(first.view, first.projection, first.fFar, first.fNear, first.fHeight),
               fresh(first));
  }
}

} // namespace frustum_test
