/*
 * Breaks a track segment into straight lines: the end points and tangent positions become Bezier
 * control points, a first pass estimates the curve's length, and that length decides how many
 * samples the second pass draws.
 */
#include "PlotsmithCommon/TrackCurve.h"

#include "core/Util.h"
#include "core/dd/DynamicData.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace plotsmith {

Vec3 evaluateBezier(const std::vector<Vec3>& vecPoints, float fT) {
  if (vecPoints.empty()) return Vec3(0.0f);
  return bezierPoint(vecPoints, fT);
}

void appendTrackSegment(const Vec3& p0, const DynamicData::Container* pTangents, const Vec3& p1,
                        int iMaxLines, const std::function<void(const Vec3&, const Vec3&, bool)>& addLine) {
  if (pTangents == nullptr || pTangents->empty()) {
    addLine(p0, p1, false);
    return;
  }
  std::vector<Vec3> vecPoints = {p0};
  for (size_t t = 0; t < pTangents->size(); ++t) {
    // An element that is not an object still adds a control point, at the origin, so the degree of
    // the curve follows the element count.
    const DynamicData::Object* pTangent = pTangents->at(t).getObject();
    vecPoints.push_back(pTangent != nullptr
                            ? pTangent->find(DynamicData::nameHash("position")).asVec3(Vec3(0.0f))
                            : Vec3(0.0f));
  }
  vecPoints.push_back(p1);
  float fLength = 0.0f;
  Vec3 previous = p0;
  for (int k = 1; k <= 31; ++k) {
    const Vec3 point = evaluateBezier(vecPoints, float(k) / 31.0f);
    fLength += glm::length(point - previous);
    previous = point;
  }
  // A curve 5 units long gets 10 samples and so 9 lines, p0 being the first sample. One sample
  // would draw nothing in the loop below, hence the single line under 2.
  const int iSamples = std::min(iMaxLines, int(std::max(0.0f, fLength * 2.0f)));
  if (iSamples < 2) {
    addLine(p0, p1, true);
    return;
  }
  previous = p0;
  for (int k = 1; k <= iSamples - 1; ++k) {
    const Vec3 point = evaluateBezier(vecPoints, float(k) / float(iSamples - 1));
    addLine(previous, point, true);
    previous = point;
  }
}

} // namespace plotsmith
