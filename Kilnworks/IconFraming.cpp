/*
 * Fits an orthographic camera to a cloud of points so that the subject fills its icon.
 * fitIconFrame sends each point through a fixed unit projection, gathers the bounds in picture
 * coordinates and shifts them back into view space; fitIconProjection turns that frame into a
 * matrix. The caller has to pass the model and view it draws with, or the frame fits another pose.
 * Depth plays no part in the fit, as the near and far planes are constants.
 */
#include "Kilnworks/IconFraming.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ItemIconUtil {

namespace {

// View-space x and y from -0.5 to 0.5 onto the whole picture.
const Mat4& unitProjection() {
  // Picture coordinates taken through this matrix equal view coordinates plus 0.5. Nothing is
  // clipped, so a point outside the unit square gives a value below 0 or above 1 and still widens
  // the bounds.
  static const Mat4 s_unit = Mat4::orthographic(-0.5f, 0.5f, -0.5f, 0.5f, kIconNearPlane, kIconFarPlane);
  return s_unit;
}

} // namespace

IconFrame fitIconFrame(const std::vector<float>& vecPoints, const Mat4& model, const Mat4& view) {
  const glm::mat4 combined = glm::mat4(unitProjection()) * glm::mat4(view) * glm::mat4(model);
  float fMinX = std::numeric_limits<float>::max(), fMinY = fMinX;
  float fMaxX = std::numeric_limits<float>::lowest(), fMaxY = fMaxX;
  const size_t uCount = vecPoints.size() / 3;
  if (uCount == 0) return IconFrame{};
  for (size_t i = 0; i < uCount; ++i) {
    // The quarter turns grid units into metres before the model matrix applies, so the model's
    // translation is in metres.
    const glm::vec4 p(vecPoints[i * 3] * 0.25f, vecPoints[i * 3 + 1] * 0.25f, vecPoints[i * 3 + 2] * 0.25f,
                      1.0f);
    const glm::vec4 clip = combined * p;
    // Picture coordinates over a viewport of (0, 0, 1, 1).
    const float fX = clip.x / clip.w * 0.5f + 0.5f;
    const float fY = clip.y / clip.w * 0.5f + 0.5f;
    fMinX = std::min(fMinX, fX);
    fMaxX = std::max(fMaxX, fX);
    fMinY = std::min(fMinY, fY);
    fMaxY = std::max(fMaxY, fY);
  }
  const float fExtentX = fMaxX - fMinX, fExtentY = fMaxY - fMinY;
  IconFrame frame;
  if (!(std::max(fExtentX, fExtentY) > 0.0f)) {
    // A single point (or none that is finite) has no extent to frame: the unit frame around it.
    if (!std::isfinite(fMinX) || !std::isfinite(fMinY)) return frame;
    // Half a unit to either side of the point: picture x 0.7 is view x 0.2, and the frame runs
    // from -0.3 to 0.7.
    frame.fLeft = fMinX - 1.0f;
    frame.fRight = fMinX;
    frame.fBottom = fMinY - 1.0f;
    frame.fTop = fMinY;
    return frame;
  }
  // Subtracting 0.5 turns picture coordinates back into view-space units.
  if (fExtentX > fExtentY) {
    // With x from 0.2 to 0.6 the extent is 0.4 and the margin 0.02, so the frame runs from -0.32
    // to 0.12. The height takes the same 0.44 around the y centre, which keeps the frame square.
    const float fMargin = kIconFrameMargin * fExtentX;
    const float fCentreY = (fMinY + fMaxY) / 2.0f;
    frame.fLeft = fMinX - 0.5f - fMargin;
    frame.fRight = fMaxX - 0.5f + fMargin;
    frame.fBottom = fCentreY - 0.5f - fExtentX / 2.0f - fMargin;
    frame.fTop = fCentreY - 0.5f + fExtentX / 2.0f + fMargin;
  } else {
    const float fMargin = kIconFrameMargin * fExtentY;
    const float fCentreX = (fMinX + fMaxX) / 2.0f;
    frame.fBottom = fMinY - 0.5f - fMargin;
    frame.fTop = fMaxY - 0.5f + fMargin;
    frame.fLeft = fCentreX - 0.5f - fExtentY / 2.0f - fMargin;
    frame.fRight = fCentreX - 0.5f + fExtentY / 2.0f + fMargin;
  }
  return frame;
}

Mat4 fitIconProjection(const std::vector<float>& vecPoints, const Mat4& model, const Mat4& view) {
  const IconFrame frame = fitIconFrame(vecPoints, model, view);
  return Mat4::orthographic(frame.fLeft, frame.fRight, frame.fBottom, frame.fTop, kIconNearPlane,
                            kIconFarPlane);
}

} // namespace ItemIconUtil
