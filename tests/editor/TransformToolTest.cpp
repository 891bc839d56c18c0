// The transform tool's picking against the gizmo's own collision meshes (read from the shipped
// data, as a program without a renderer reads them) and its drag deltas.
#include "editor/TransformTool.h"

#include "support/LogCapture.h"
#include "support/ShippedData.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace transform_tool_test {

namespace {

// Checks picking and dragging of a gizmo whose handles are numbered in threes, x before y before
// z: arrows from 0, planes from 3, rings from 6, scale handles from 9. The picking tests place and
// show a tool through makeTool(), then send a ray from a camera through an aim point. The drag
// tests set the tool's drag state directly and compare the delta that update() returns. Modes 0, 1
// and 2 stand for moving, turning and scaling.
constexpr float kEps = 1e-4f;

class TransformToolTest : public testing::Test {
protected:
  // A skip raised in SetUp() keeps the test body from running, so a machine without the data
  // reports a skip and not a row of failed picks.
  void SetUp() override {
    if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  DirectoryManager m_directories;
  LogCapture m_log;
};

// The gizmo has scale 1 at any camera distance because constantScreenSize is cleared before
// setTransform() runs; aim points such as 0.7 along an arrow rely on that size. The last argument
// keeps the target's rotation, which the turned gizmo needs.
std::unique_ptr<TransformTool> makeTool(const Transform& target, int iMode) {
  auto pTool = std::make_unique<TransformTool>();
  pTool->constantScreenSize = false;
  pTool->setTransform(Vec3(0.0f), target, true);
  pTool->show(iMode);
  return pTool;
}

// World z is up, so the camera must not look straight along z: lookAt() would then cross two
// parallel vectors and give no usable matrix.
Mat4 viewFrom(const Vec3& vCamera, const Vec3& vTarget) {
  return Mat4(glm::lookAt(vCamera, vTarget, Vec3(0.0f, 0.0f, 1.0f)));
}

void expectNear(const Vec3& vActual, const Vec3& vExpected) {
  EXPECT_NEAR(vActual.x, vExpected.x, kEps);
  EXPECT_NEAR(vActual.y, vExpected.y, kEps);
  EXPECT_NEAR(vActual.z, vExpected.z, kEps);
}

struct PickCase {
  const char* szName;
  int iMode;
  Transform gizmo;
  Vec3 vCamera;
  Vec3 vAim; // the ray runs from the camera through this point
  bool bHit;
  uint8_t uHandle;
};

TEST_F(TransformToolTest, EveryHandleHasTheTrianglesOfItsSubMeshOfTheCollisionMeshes) {
  TransformTool tool;
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  for (uint8_t u = 0; u < TransformTool::kHandleCount; ++u) {
    SCOPED_TRACE(int(u));
    const std::vector<float>& vecTriangles = tool.handleTriangles[u];
    // Nine floats make a triangle, so the twelve triangles of a box need 108. ASSERT also stops an
    // empty list from reaching the division by the corner count below.
    ASSERT_GE(vecTriangles.size(), 12u * 9u) << "at least a box";
    EXPECT_EQ(vecTriangles.size() % 9, 0u);
    // Each handle lies on the side of its own axis: its triangles' mean is off the centre along
    // that axis for the arrows and scale handles, and off it on the two other axes for the planes.
    Vec3 vMean(0.0f);
    for (size_t i = 0; i < vecTriangles.size(); i += 3)
      vMean += Vec3(vecTriangles[i], vecTriangles[i + 1], vecTriangles[i + 2]);
    vMean /= float(vecTriangles.size() / 3);
    // The remainder is the axis within a group of three: handle 4 gives 1, the y plane, and handle
    // 11 gives 2, the z scale handle.
    const int k = u % 3;
    if (u < 3 || u >= 9) {
      EXPECT_GT(vMean[k], 0.5f);
      EXPECT_NEAR(vMean[(k + 1) % 3], 0.0f, 1e-3f);
    } else if (u < 6) {
      EXPECT_NEAR(vMean[k], 0.0f, 1e-3f);
      EXPECT_NEAR(vMean[(k + 1) % 3], 0.325f, 1e-3f);
    } else {
      EXPECT_NEAR(glm::length(vMean), 0.0f, 1e-3f) << "a ring about its axis";
    }
  }
}

TEST_F(TransformToolTest, PicksTheHandleUnderTheRay) {
  const Transform origin;
  const Transform moved(Vec3(10.0f, -4.0f, 2.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  // A quarter turn about z carries the gizmo's x axis onto world y, so a ray at (0, 0.7, 0) must
  // report handle 0 and not 1.
  const Transform turned(Vec3(0.0f), glm::angleAxis(glm::radians(90.0f), Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
  const Vec3 vCamera(4.0f, -6.0f, 5.0f);
  // A ring is picked only on the half facing the camera: seen from y = -8, (0.7, -0.7, 0) gives
  // handle 8 and (-0.7, 0.7, 0) gives nothing. In the last row the ray starts at z = 5 and climbs,
  // so it leads away from the gizmo.
  const std::vector<PickCase> cases = {
      {"arrow x", 0, origin, vCamera, Vec3(0.7f, 0.0f, 0.0f), true, 0},
      {"arrow y", 0, origin, vCamera, Vec3(0.0f, 0.7f, 0.0f), true, 1},
      {"arrow z", 0, origin, vCamera, Vec3(0.0f, 0.0f, 0.7f), true, 2},
      {"the tip of arrow x", 0, origin, vCamera, Vec3(0.97f, 0.0f, 0.0f), true, 0},
      {"plane x", 0, origin, vCamera, Vec3(0.0f, 0.3f, 0.3f), true, 3},
      {"plane y", 0, origin, vCamera, Vec3(0.3f, 0.0f, 0.3f), true, 4},
      {"plane z", 0, origin, vCamera, Vec3(0.3f, 0.3f, 0.0f), true, 5},
      {"the centre is no handle", 0, origin, vCamera, Vec3(0.0f), false, 0},
      {"arrow x of a moved gizmo", 0, moved, vCamera + moved.getPosition(),
       moved.getPosition() + Vec3(0.7f, 0, 0), true, 0},
      {"arrow x of a turned gizmo lies along world y", 0, turned, vCamera, Vec3(0.0f, 0.7f, 0.0f), true, 0},
      {"a miss between the handles", 0, origin, vCamera, Vec3(-0.5f, -0.5f, 0.0f), false, 0},
      {"scale x", 2, origin, vCamera, Vec3(1.1f, 0.0f, 0.0f), true, 9},
      {"scale y", 2, origin, vCamera, Vec3(0.0f, 1.1f, 0.0f), true, 10},
      {"scale z", 2, origin, vCamera, Vec3(0.0f, 0.0f, 1.1f), true, 11},
      {"arrows are not picked in scale mode", 2, origin, vCamera, Vec3(0.6f, 0.0f, 0.0f), false, 0},
      {"near half of the z ring", 1, origin, Vec3(0.0f, -8.0f, 3.0f), Vec3(0.7f, -0.7f, 0.0f), true, 8},
      {"far half of the z ring", 1, origin, Vec3(0.0f, -8.0f, 3.0f), Vec3(-0.7f, 0.7f, 0.0f), false, 0},
      {"the x ring", 1, origin, Vec3(8.0f, -2.0f, 3.0f), Vec3(0.0f, -0.6f, 0.8f), true, 6},
      {"the y ring", 1, origin, Vec3(-2.0f, -8.0f, 3.0f), Vec3(0.6f, 0.0f, 0.8f), true, 7},
      {"inside the rings", 1, origin, Vec3(3.0f, -8.0f, 4.0f), Vec3(0.0f), false, 0},
      {"a gizmo behind the camera", 0, origin, Vec3(0.7f, 0.0f, 5.0f), Vec3(0.7f, 0.0f, 9.0f), false, 0},
  };
  for (const PickCase& row : cases) {
    SCOPED_TRACE(row.szName);
    std::unique_ptr<TransformTool> pTool = makeTool(row.gizmo, row.iMode);
    TransformTool& tool = *pTool;
    // Runs the ray a hundred times as far as the aim point, so that the handle lies well inside
    // the segment and not at its end.
    const Vec3 vTo = row.vCamera + (row.vAim - row.vCamera) * 100.0f;
    uint8_t uHandle = TransformTool::kNoHandle;
    Vec3 vHit(0.0f);
    const bool bHit = tool.pickHandle(viewFrom(row.vCamera, row.gizmo.getPosition()), row.vCamera, vTo,
                                      row.iMode, uHandle, vHit);
    ASSERT_EQ(bHit, row.bHit);
    EXPECT_EQ(tool.updateHover(viewFrom(row.vCamera, row.gizmo.getPosition()), row.vCamera, vTo, row.iMode),
              row.bHit ? row.uHandle : TransformTool::kNoHandle);
    if (!row.bHit) continue;
    EXPECT_EQ(int(uHandle), int(row.uHandle));
    // The hit lies on the ray.
    const Vec3 vAlong = glm::normalize(vTo - row.vCamera);
    // Taking away the part of the offset that runs along the ray leaves the part across it, whose
    // length is the hit's distance from the ray.
    const Vec3 vOff = (vHit - row.vCamera) - vAlong * glm::dot(vHit - row.vCamera, vAlong);
    EXPECT_LT(glm::length(vOff), 1e-3f);
  }
}

TEST_F(TransformToolTest, AHiddenModeIsNeverPicked) {
  std::unique_ptr<TransformTool> pTool = makeTool(Transform(), 0);
  TransformTool& tool = *pTool;
  // The calls below still ask for mode 0, which makeTool() showed, so the refusal has to come from
  // hideAll().
  tool.hideAll();
  uint8_t uHandle = TransformTool::kNoHandle;
  Vec3 vHit(0.0f);
  EXPECT_FALSE(
      tool.pickHandle(viewFrom(Vec3(4, -6, 5), Vec3(0)), Vec3(4, -6, 5), Vec3(0.7f, 0, 0), 0, uHandle, vHit));
  EXPECT_EQ(tool.updateHover(viewFrom(Vec3(4, -6, 5), Vec3(0)), Vec3(4, -6, 5), Vec3(0.7f, 0, 0), 0),
            TransformTool::kNoHandle);
}

// One drag: vPick is where the handle was grabbed, and expected is the change from the start, not
// the final transform.
struct DragCase {
  const char* szName;
  uint8_t uHandle;
  Transform reference;
  Vec3 vCamera;
  Vec3 vPick;
  Vec3 vAim; // the second frame's ray runs from the camera through this point
  bool bLocal, bSnap, bSnap90;
  Transform expected;
};

Transform moveBy(float x, float y, float z) { return Transform(Vec3(x, y, z), Quat(1, 0, 0, 0), Vec3(1.0f)); }
Transform turnZ(float fDegrees) {
  return Transform(Vec3(0.0f), glm::angleAxis(glm::radians(fDegrees), Vec3(0, 0, 1)), Vec3(1.0f));
}
Transform scaleBy(float x, float y, float z) {
  return Transform(Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(x, y, z));
}

TEST_F(TransformToolTest, DragsTurnTheRayIntoADelta) {
  const Transform none;
  const Transform off(Vec3(0.1f, 0.1f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f));
  const Transform turnedScaled(Vec3(0.0f), glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)), Vec3(2.0f));
  const Transform big(Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(2.0f));
  const float c60 = std::cos(glm::radians(60.0f)), s60 = std::sin(glm::radians(60.0f));
  const float c70 = std::cos(glm::radians(70.0f)), s70 = std::sin(glm::radians(70.0f));
  // The plain arrow goes from x = 0.75 to 2.1, giving 1.35; the 0.5 along z is dropped. In the
  // local row the drag covers 2 units of world y, the turned reference's x axis, and the
  // reference's scale of 2 halves that to 1. A scale of 1.52 is 60.8 fortieths and snaps to 61,
  // which is 1.525.
  const std::vector<DragCase> cases = {
      {"arrow x", 0, none, Vec3(0, -10, 0), Vec3(0.75f, 0, 0), Vec3(2.1f, 0, 0.5f), false, false, false,
       moveBy(1.35f, 0, 0)},
      {"arrow x snapped to the quarter grid", 0, off, Vec3(0, -10, 0), Vec3(0.85f, 0.1f, 0),
       Vec3(2.1f, 0.1f, 0.5f), false, true, false, moveBy(1.15f, -0.1f, 0)},
      {"plane z", 5, none, Vec3(0, -10, 10), Vec3(0.3f, 0.3f, 0), Vec3(1.3f, 0.8f, 0), false, false, false,
       moveBy(1.0f, 0.5f, 0)},
      {"plane z snapped", 5, off, Vec3(0, -10, 10), Vec3(0.4f, 0.4f, 0), Vec3(1.4f, 0.9f, 0), false, true,
       false, moveBy(0.9f, 0.4f, 0)},
      {"local arrow x of a turned, scaled reference", 0, turnedScaled, Vec3(-10, 0, 0), Vec3(0, 0.75f, 0),
       Vec3(0, 2.75f, 0.3f), true, false, false, moveBy(1.0f, 0, 0)},
      {"ring z", 8, none, Vec3(0, 0, 10), Vec3(1, 0, 0), Vec3(0, 1, 0), false, false, false, turnZ(90.0f)},
      {"ring z by 70 degrees, snapped to 90", 8, none, Vec3(0, 0, 10), Vec3(1, 0, 0), Vec3(c70, s70, 0),
       false, false, true, turnZ(90.0f)},
      {"ring z by 60 degrees, snapped to 45", 8, none, Vec3(0, 0, 10), Vec3(1, 0, 0), Vec3(c60, s60, 0),
       false, true, false, turnZ(45.0f)},
      {"ring z backwards", 8, none, Vec3(0, 0, 10), Vec3(0, 1, 0), Vec3(1, 0, 0), false, false, false,
       turnZ(-90.0f)},
      {"scale x is uniform", 9, none, Vec3(0, -10, 0), Vec3(1, 0, 0), Vec3(1.5f, 0, 0), false, false, false,
       scaleBy(1.5f, 1.5f, 1.5f)},
      {"scale x on local axes", 9, none, Vec3(0, -10, 0), Vec3(1, 0, 0), Vec3(1.5f, 0, 0), true, false, false,
       scaleBy(1.5f, 1.0f, 1.0f)},
      {"scale snapped to 1/40", 9, big, Vec3(0, -10, 0), Vec3(1, 0, 0), Vec3(1.52f, 0, 0), false, true, false,
       scaleBy(1.525f, 1.525f, 1.525f)},
  };
  for (const DragCase& row : cases) {
    SCOPED_TRACE(row.szName);
    TransformTool tool;
    // The second entry is the reference: the snapped and local rows need its position, rotation
    // and scale, not those of the identity before it.
    tool.startTransforms = {Transform(), row.reference};
    tool.activeHandle = row.uHandle;
    tool.pickPoint = row.vPick;
    // Stays true until an update() meets the drag plane, so the first call below clears it and the
    // second gives the delta to compare.
    tool.dragStarted = true;
    const auto rayTo = [&](const Vec3& vAim) { return row.vCamera + (vAim - row.vCamera) * 50.0f; };
    // The first frame meets the plane where the drag began: no change yet.
    const Transform first =
        tool.update(row.vCamera, row.vCamera, rayTo(row.vPick), row.bLocal, row.bSnap, false);
    EXPECT_FALSE(tool.dragStarted);
    // Snapping can move the first frame already: a reference at 0.1 goes to the grid line at 0, a
    // delta of -0.1 with the ray still on the pick point.
    if (!row.bSnap) {
      EXPECT_EQ(first, Transform());
    }
    const Transform delta =
        tool.update(row.vCamera, row.vCamera, rayTo(row.vAim), row.bLocal, row.bSnap, row.bSnap90);
    expectNear(delta.getPosition(), row.expected.getPosition());
    expectNear(delta.getScale(), row.expected.getScale());
    EXPECT_EQ(delta, row.expected) << "rotation";
    // For the moving handles the landing place sits on the quarter grid, not the delta: from 0.1,
    // a raw drag of 1.25 reaches 1.35, snaps to 1.25 and so gives 1.15.
    if (row.bSnap && row.uHandle < 6) {
      const Vec3 vLanded = row.reference.getPosition() + delta.getPosition();
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(vLanded[k] * 4.0f, std::round(vLanded[k] * 4.0f), kEps);
    }
  }
}

TEST_F(TransformToolTest, NoActiveHandleOrARayAlongThePlaneGivesTheIdentity) {
  TransformTool tool;
  tool.startTransforms = {Transform()};
  EXPECT_EQ(tool.update(Vec3(0, -10, 0), Vec3(0, -10, 0), Vec3(1, 0, 0), false, false, false), Transform());

  // A plane handle of Z seen from exactly its own level: the ray runs along the plane.
  tool.activeHandle = 5;
  tool.pickPoint = Vec3(0.3f, 0.3f, 0.0f);
  tool.dragStarted = true;
  // Both ends of the ray have z = 0, as the plane does, so there is no single meeting point, and
  // dividing by the ray's zero slope would give an infinity or NaN.
  const Transform delta = tool.update(Vec3(0, -10, 0), Vec3(0, -10, 0), Vec3(5, 10, 0), false, false, false);
  EXPECT_EQ(delta, Transform());
  EXPECT_TRUE(std::isfinite(delta.getPosition().x));
  EXPECT_TRUE(tool.dragStarted) << "the drag starts where the ray first meets the plane";
}

TEST_F(TransformToolTest, TheGizmoKeepsItsSizeOnScreen) {
  TransformTool tool;
  const Transform target(Vec3(0, 10, 0), glm::angleAxis(1.0f, Vec3(0, 0, 1)), Vec3(3.0f));
  // A distance of 10 gives a scale of 2. Passing false leaves the gizmo on the world axes, and the
  // target's own scale of 3 does not reach it.
  tool.setTransform(Vec3(0, 0, 0), target, false);
  EXPECT_FLOAT_EQ(tool.gizmoScale, 2.0f);
  EXPECT_EQ(tool.transform, Transform(Vec3(0, 10, 0), Quat(1, 0, 0, 0), Vec3(2.0f)));
  tool.constantScreenSize = false;
  tool.setTransform(Vec3(0, 0, 0), target, true);
  EXPECT_EQ(tool.transform, Transform(Vec3(0, 10, 0), target.getRotation(), Vec3(1.0f)));
}

} // namespace

} // namespace transform_tool_test
