/*
 * Draws the shown mode's handles from the state TransformTool holds, so setTransform, updateHover
 * and update should have run before it in the frame. Shapes are laid out in the gizmo's unit space
 * and then multiplied by gizmoScale, with handles numbered as in pickHandle. The two ring-drag
 * arrows are named and are set or removed to follow getRingLines.
 */
#include "editor/TransformToolDrawing.h"

#include "editor/TransformTool.h"
#include "renderer/DebugDrawer.h"

#include <glm/gtc/quaternion.hpp>

namespace {

const Vec4 kAxisColours[3] = {Vec4(0.9f, 0.15f, 0.15f, 1.0f), Vec4(0.2f, 0.85f, 0.2f, 1.0f),
                              Vec4(0.2f, 0.4f, 1.0f, 1.0f)};
const Vec4 kHovered(1.0f, 1.0f, 0.0f, 1.0f);

} // namespace

void drawTransformGizmo(const TransformTool& tool, int iMode) {
  rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance();
  if (pDrawer == nullptr || !tool.isShown(iMode)) return;
  const Vec3 vCentre = tool.transform.getPosition();
  const Quat qRotation = tool.transform.getRotation();
  const float fScale = tool.gizmoScale;
  const glm::mat3 basis = glm::mat3_cast(qRotation);
  // A dragged handle takes precedence, so it stays lit when the mouse slides off it. With neither,
  // the value is kNoHandle, which equals no handle drawn here.
  const uint8_t uLit =
      tool.activeHandle < TransformTool::kHandleCount ? tool.activeHandle : tool.getHoveredHandle();
  const auto colour = [&](uint8_t uHandle) { return uHandle == uLit ? kHovered : kAxisColours[uHandle % 3]; };
  for (int k = 0; k < 3; ++k) {
    const Vec3 vAxis = basis[k];
    // The two other axes in cyclic order: for k = 1 they are Z and X.
    const Vec3 vI = basis[(k + 1) % 3];
    const Vec3 vJ = basis[(k + 2) % 3];
    if (iMode == 0) {
      const Vec4 arrow = colour(uint8_t(k));
      Vec3 vMin(-0.02f), vMax(0.02f);
      // Only the component along the axis is replaced, leaving a thin bar 0.04 wide that starts
      // clear of the centre.
      vMin[k] = 0.15f, vMax[k] = 0.85f;
      pDrawer->drawOrientedBox(vMin * fScale, vMax * fScale, vCentre, qRotation, arrow);
      pDrawer->drawCone(vCentre + vAxis * (fScale * 1.0f), -vAxis, fScale * 0.18f, fScale * 0.06f, arrow);
      const Vec4 plane = colour(uint8_t(3 + k));
      const Vec3 arrCorners[4] = {vI * 0.2f + vJ * 0.2f, vI * 0.45f + vJ * 0.2f, vI * 0.45f + vJ * 0.45f,
                                  vI * 0.2f + vJ * 0.45f};
      for (int c = 0; c < 4; ++c)
        pDrawer->drawLine(vCentre + arrCorners[c] * fScale, vCentre + arrCorners[(c + 1) % 4] * fScale,
                          plane);
      // The diagonal from the inner corner to the outer one.
      pDrawer->drawLine(vCentre + arrCorners[0] * fScale, vCentre + arrCorners[2] * fScale, plane);
    } else if (iMode == 1) {
      const Vec4 ring = colour(uint8_t(6 + k));
      // Three circles close together: at gizmoScale 2 their radii are 1.94, 2 and 2.06.
      for (float fRadius : {0.97f, 1.0f, 1.03f})
        pDrawer->drawCircle(vCentre, fRadius * fScale, vAxis, ring);
    } else if (iMode == 2) {
      const Vec4 handle = colour(uint8_t(9 + k));
      pDrawer->drawLine(vCentre, vCentre + vAxis * (fScale * 1.02f), handle);
      Vec3 vMin(-0.08f), vMax(0.08f);
      // A cube of side 0.16 centred at 1.1; the line above ends at 1.02, where the cube begins.
      vMin[k] = 1.02f, vMax[k] = 1.18f;
      pDrawer->drawOrientedBox(vMin * fScale, vMax * fScale, vCentre, qRotation, handle);
    }
  }
  const TransformTool::RingLines& lines = tool.getRingLines();
  if (lines.bShown) {
    pDrawer->setNamedArrow("Entities::Arrow0", lines.vCentre, lines.vHit, Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    pDrawer->setNamedArrow("Entities::Arrow1", lines.vCentre, lines.vStart, Vec4(1.0f, 1.0f, 0.0f, 1.0f));
  } else {
    pDrawer->removeNamedArrow("Entities::Arrow0");
    pDrawer->removeNamedArrow("Entities::Arrow1");
  }
}
