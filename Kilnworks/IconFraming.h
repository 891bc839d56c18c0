#pragma once
// The camera frames of item icons. Points are flat lists of x, y, z triples in grid units (a
// quarter of a metre), as the shape database and the framing point queries give them.
#include "core/math/MathTypes.h"

#include <vector>

namespace ItemIconUtil {

inline constexpr float kIconNearPlane = 0.01f;
inline constexpr float kIconFarPlane = 150.0f;
// The share of the longer side added as a margin on each side of a fitted frame.
inline constexpr float kIconFrameMargin = 0.05f;

// The square orthographic frame, in view space, that holds the points seen through the view: the
// longer side of their projected bounds plus 5 % of it on each side, centred on those bounds.
struct IconFrame {
  float fLeft = -0.5f, fRight = 0.5f, fBottom = -0.5f, fTop = 0.5f;
};
IconFrame fitIconFrame(const std::vector<float>& vecPoints, const Mat4& model, const Mat4& view);
// The projection of that frame (near 0.01, far 150). Without points, or with points that have no
// extent on the picture, the frame is the unit one (around them).
Mat4 fitIconProjection(const std::vector<float>& vecPoints, const Mat4& model, const Mat4& view);

} // namespace ItemIconUtil
