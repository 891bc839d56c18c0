#pragma once
// The lines a track's segment is drawn with: shared by the data window's camera tracks and the
// track parameter's display, which draw their keyframes the same way.
#include "core/math/MathTypes.h"

#include <functional>
#include <vector>

namespace DynamicData {
class Container;
}

namespace plotsmith {

// A point of the Bezier curve of the control points (de Casteljau); the origin without points.
Vec3 evaluateBezier(const std::vector<Vec3>& vecPoints, float fT);

// The segment from p0 to p1 handed to addLine(from, to, bCurve) as lines: with tangents (the
// "position" of each element of pTangents) the curve through them, sampled two pieces a unit of
// its length (estimated over 31 steps) and at most iMaxLines; without tangents, or too short for
// two samples, one line (bCurve false only without tangents).
void appendTrackSegment(const Vec3& p0, const DynamicData::Container* pTangents, const Vec3& p1,
                        int iMaxLines, const std::function<void(const Vec3&, const Vec3&, bool)>& addLine);

} // namespace plotsmith
