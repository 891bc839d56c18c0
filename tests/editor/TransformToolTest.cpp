#include "editor/TransformTool.h"

#include "editor/GizmoHandles.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kEps = 1e-4f;

TransformTool makeTool(const Transform& target, int iMode) {
  TransformTool tool;
  tool.handleTriangles = gizmo::makeHandleTriangles();
  tool.constantScreenSize = false;
  tool.setTransform(Vec3(0.0f), target, true);
  tool.show(iMode);
  return tool;
}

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

TEST(TransformToolTest, PicksTheHandleUnderTheRay) {
  const Transform origin;
  const Transform moved(Vec3(10.0f, -4.0f, 2.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  const Transform turned(Vec3(0.0f), glm::angleAxis(glm::radians(90.0f), Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
  const Vec3 vCamera(4.0f, -6.0f, 5.0f);
  const std::vector<PickCase> cases = {
      {"arrow x", 0, origin, vCamera, Vec3(0.7f, 0.0f, 0.0f), true, 0},
      {"arrow y", 0, origin, vCamera, Vec3(0.0f, 0.7f, 0.0f), true, 1},
      {"arrow z", 0, origin, vCamera, Vec3(0.0f, 0.0f, 0.7f), true, 2},
      {"plane z", 0, origin, vCamera, Vec3(0.3f, 0.3f, 0.0f), true, 5},
      {"plane x", 0, origin, vCamera, Vec3(0.0f, 0.3f, 0.3f), true, 3},
      {"arrow x of a moved gizmo", 0, moved, vCamera + moved.getPosition(),
       moved.getPosition() + Vec3(0.7f, 0, 0), true, 0},
      {"arrow x of a turned gizmo lies along world y", 0, turned, vCamera, Vec3(0.0f, 0.7f, 0.0f), true, 0},
      {"nothing between the handles", 0, origin, vCamera, Vec3(-0.5f, -0.5f, 0.0f), false, 0},
      {"scale x", 2, origin, vCamera, Vec3(1.1f, 0.0f, 0.0f), true, 9},
      {"scale z", 2, origin, vCamera, Vec3(0.0f, 0.0f, 1.1f), true, 11},
      {"arrows are not picked in scale mode", 2, origin, vCamera, Vec3(0.6f, 0.0f, 0.0f), false, 0},
      {"near half of the z ring", 1, origin, Vec3(0.0f, -8.0f, 3.0f), Vec3(0.7f, -0.7f, 0.0f), true, 8},
      {"far half of the z ring", 1, origin, Vec3(0.0f, -8.0f, 3.0f), Vec3(-0.7f, 0.7f, 0.0f), false, 0},
      {"a gizmo behind the camera", 0, origin, Vec3(0.7f, 0.0f, 5.0f), Vec3(0.7f, 0.0f, 9.0f), false, 0},
  };
  for (const PickCase& row : cases) {
    SCOPED_TRACE(row.szName);
    TransformTool tool = makeTool(row.gizmo, row.iMode);
    const Vec3 vTo = row.vCamera + (row.vAim - row.vCamera) * 100.0f;
    uint8_t uHandle = TransformTool::kNoHandle;
    Vec3 vHit(0.0f);
    const bool bHit = tool.pickHandle(viewFrom(row.vCamera, row.gizmo.getPosition()), row.vCamera, vTo,
                                      row.iMode, uHandle, vHit);
    ASSERT_EQ(bHit, row.bHit);
    if (!row.bHit) continue;
    EXPECT_EQ(int(uHandle), int(row.uHandle));
    // The hit lies on the ray.
    const Vec3 vAlong = glm::normalize(vTo - row.vCamera);
    const Vec3 vOff = (vHit - row.vCamera) - vAlong * glm::dot(vHit - row.vCamera, vAlong);
    EXPECT_LT(glm::length(vOff), 1e-3f);
  }
}

TEST(TransformToolTest, AHiddenModeIsNeverPicked) {
  TransformTool tool = makeTool(Transform(), 0);
  tool.hideAll();
  uint8_t uHandle = TransformTool::kNoHandle;
  Vec3 vHit(0.0f);
  EXPECT_FALSE(
      tool.pickHandle(viewFrom(Vec3(4, -6, 5), Vec3(0)), Vec3(4, -6, 5), Vec3(0.7f, 0, 0), 0, uHandle, vHit));
  EXPECT_EQ(tool.updateHover(viewFrom(Vec3(4, -6, 5), Vec3(0)), Vec3(4, -6, 5), Vec3(0.7f, 0, 0), 0),
            TransformTool::kNoHandle);
}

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

TEST(TransformToolTest, DragsTurnTheRayIntoADelta) {
  const Transform none;
  const Transform off(Vec3(0.1f, 0.1f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f));
  const Transform turnedScaled(Vec3(0.0f), glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)), Vec3(2.0f));
  const Transform big(Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(2.0f));
  const float c60 = std::cos(glm::radians(60.0f)), s60 = std::sin(glm::radians(60.0f));
  const float c70 = std::cos(glm::radians(70.0f)), s70 = std::sin(glm::radians(70.0f));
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
    tool.startTransforms = {Transform(), row.reference};
    tool.activeHandle = row.uHandle;
    tool.pickPoint = row.vPick;
    tool.dragStarted = true;
    const auto rayTo = [&](const Vec3& vAim) { return row.vCamera + (vAim - row.vCamera) * 50.0f; };
    // The first frame meets the plane where the drag began: no change yet.
    const Transform first =
        tool.update(row.vCamera, row.vCamera, rayTo(row.vPick), row.bLocal, row.bSnap, false);
    EXPECT_FALSE(tool.dragStarted);
    if (!row.bSnap) {
      EXPECT_EQ(first, Transform());
    }
    const Transform delta =
        tool.update(row.vCamera, row.vCamera, rayTo(row.vAim), row.bLocal, row.bSnap, row.bSnap90);
    expectNear(delta.getPosition(), row.expected.getPosition());
    expectNear(delta.getScale(), row.expected.getScale());
    EXPECT_EQ(delta, row.expected) << "rotation";
    if (row.bSnap && row.uHandle < 6) {
      const Vec3 vLanded = row.reference.getPosition() + delta.getPosition();
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(vLanded[k] * 4.0f, std::round(vLanded[k] * 4.0f), kEps);
    }
  }
}

TEST(TransformToolTest, NoActiveHandleOrARayAlongThePlaneGivesTheIdentity) {
  TransformTool tool;
  tool.startTransforms = {Transform()};
  EXPECT_EQ(tool.update(Vec3(0, -10, 0), Vec3(0, -10, 0), Vec3(1, 0, 0), false, false, false), Transform());

  // A plane handle of Z seen from exactly its own level: the ray runs along the plane.
  tool.activeHandle = 5;
  tool.pickPoint = Vec3(0.3f, 0.3f, 0.0f);
  tool.dragStarted = true;
  const Transform delta = tool.update(Vec3(0, -10, 0), Vec3(0, -10, 0), Vec3(5, 10, 0), false, false, false);
  EXPECT_EQ(delta, Transform());
  EXPECT_TRUE(std::isfinite(delta.getPosition().x));
  EXPECT_TRUE(tool.dragStarted) << "the drag starts where the ray first meets the plane";
}

TEST(TransformToolTest, TheGizmoKeepsItsSizeOnScreen) {
  TransformTool tool;
  const Transform target(Vec3(0, 10, 0), glm::angleAxis(1.0f, Vec3(0, 0, 1)), Vec3(3.0f));
  tool.setTransform(Vec3(0, 0, 0), target, false);
  EXPECT_FLOAT_EQ(tool.gizmoScale, 2.0f);
  EXPECT_EQ(tool.transform, Transform(Vec3(0, 10, 0), Quat(1, 0, 0, 0), Vec3(2.0f)));
  tool.constantScreenSize = false;
  tool.setTransform(Vec3(0, 0, 0), target, true);
  EXPECT_EQ(tool.transform, Transform(Vec3(0, 10, 0), target.getRotation(), Vec3(1.0f)));
}

} // namespace
