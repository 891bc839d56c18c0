// The ground brushes of EditorTerrainSurface and the brush's rim.
#include <algorithm>
#include <cmath>

#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "renderer/DebugDrawer.h"

namespace plotsmith {

namespace {

const LinearBrush s_linearBrush;
const SmoothBrush s_smoothBrush;
const RoundedBrush s_roundedBrush;
const SharpBrush s_sharpBrush;
const SolidBrush s_solidBrush;
const GaussBrush s_gaussBrush;

// Turns a distance in metres into the brush's weight. The falloff gets the share left to the rim
// and the share already covered: 2 m into an 8 m brush gives falloff(0.75, 0.25). A zero radius
// counts as the centre instead of dividing by zero, and a stroke without a brush uses the linear
// one.
float falloffWeight(const BrushStroke& stroke, float fDistance) {
  const Brush& brush = stroke.pBrush ? *stroke.pBrush : s_linearBrush;
  const float fU = stroke.fRadius > 0.0f ? fDistance / stroke.fRadius : 0.0f;
  return brush.falloff(std::max(1.0f - fU, 0.0f), fU);
}

} // namespace

const std::array<BrushKind, 6>& brushKinds() {
  static const std::array<BrushKind, 6> s_kinds{{{"Linear", &s_linearBrush},
                                                 {"Smooth", &s_smoothBrush},
                                                 {"Rounded", &s_roundedBrush},
                                                 {"Sharp", &s_sharpBrush},
                                                 {"Solid", &s_solidBrush},
                                                 {"Gauss", &s_gaussBrush}}};
  return s_kinds;
}

const Brush& defaultBrush() { return s_linearBrush; }

// Vertices stand 2 m apart, so metres are halved, and the end is exclusive. At x 20 with radius 4
// the columns are 4 to 15. The 8 m margin makes up for the truncation and the open end: without it
// the end would be 12, and the vertex at 24 m, exactly on the rim, would be missed.
EditorTerrainSurface::Range EditorTerrainSurface::vertexRange(const BrushStroke& s) const {
  return {std::max(int(s.fX - s.fRadius - 8.0f) / 2, 0),
          std::min(int(s.fX + s.fRadius + 8.0f) / 2, m_iVerticesX),
          std::max(int(s.fY - s.fRadius - 8.0f) / 2, 0),
          std::min(int(s.fY + s.fRadius + 8.0f) / 2, m_iVerticesY)};
}

// Texels stand 1 m apart, so metres serve as indices without halving.
EditorTerrainSurface::Range EditorTerrainSurface::texelRange(const BrushStroke& s) const {
  return {std::max(int(s.fX - s.fRadius - 8.0f), 0), std::min(int(s.fX + s.fRadius + 8.0f), m_iTexelsX),
          std::max(int(s.fY - s.fRadius - 8.0f), 0), std::min(int(s.fY + s.fRadius + 8.0f), m_iTexelsY)};
}

// Calls fn with column, row and brush weight for each vertex within the radius, rim included. The
// range is just a rectangle around the circle, so the squared distance sorts out its corners
// before a root is taken.
template <typename F>
void EditorTerrainSurface::forVertices(const BrushStroke& s, bool bSkipBorder, F&& fn) const {
  const Range range = vertexRange(s);
  for (int r = range.iFirstY; r < range.iEndY; ++r) {
    for (int c = range.iFirstX; c < range.iEndX; ++c) {
      // There is one more vertex than quads in each direction, so the column numbered m_iQuadsX is
      // the last one.
      if (bSkipBorder && (c == 0 || r == 0 || c == m_iQuadsX || r == m_iQuadsY)) continue;
      const float fDx = 2.0f * float(c) - s.fX, fDy = 2.0f * float(r) - s.fY;
      const float fSquared = fDx * fDx + fDy * fDy;
      if (fSquared > s.fRadius * s.fRadius) continue;
      fn(c, r, falloffWeight(s, std::sqrt(fSquared)));
    }
  }
}

// Adds weight times strength times amount, so a negative amount digs: weight 0.5, strength 1 and
// amount -2 lower a vertex by 1 m, but not below kLowestHeight. The height goes into both arrays
// because collision and getHeight read the one and the normals read the other.
void EditorTerrainSurface::adjustHeight(float fAmount, const BrushStroke& stroke) {
  forVertices(stroke, m_bLockEdges, [&](int c, int r, float fW) {
    const size_t uAt = size_t(c + r * m_iVerticesX);
    const float fHeight = std::max(m_vecHeights[uAt] + fW * stroke.fStrength * fAmount, kLowestHeight);
    m_vecHeights[uAt] = fHeight;
    m_vecVertices[uAt].fHeight = fHeight;
  });
  changed();
}

// Moves each vertex toward a target: one height shared by the whole stroke when flattening, the
// vertex's own surroundings when smoothing. Adding 1 before halving rounds the centre to the
// nearest vertex, so x 5.2 gives column 3, at 6 m.
float EditorTerrainSurface::blendHeights(const BrushStroke& stroke, bool bFlatten) {
  const float fTarget =
      bFlatten ? weightedAverageHeight(int((stroke.fX + 1.0f) * 0.5f), int((stroke.fY + 1.0f) * 0.5f), 0.5f)
               : 0.0f;
  // The averages read the heights array, which keeps the heights from before the stroke until the
  // second pass copies the blended ones over.
  forVertices(stroke, m_bLockEdges, [&](int c, int r, float fW) {
    const size_t uAt = size_t(c + r * m_iVerticesX);
    const float fA = bFlatten ? fTarget : weightedAverageHeight(c, r, stroke.fRadius / 4.0f);
    // The share of the way to go: at 0.25, a height of 8 with an average of 4 becomes 7.
    const float fP = fW * stroke.fStrength;
    m_vecVertices[uAt].fHeight = (1.0f - fP) * m_vecHeights[uAt] + fP * fA;
  });
  // Border vertices can be included here even with locked edges: the first pass left their vertex
  // height alone, so it still equals the stored one and the copy changes nothing.
  forVertices(stroke, false, [&](int c, int r, float) {
    const size_t uAt = size_t(c + r * m_iVerticesX);
    m_vecHeights[uAt] = m_vecVertices[uAt].fHeight;
  });
  return fTarget;
}

void EditorTerrainSurface::smooth(const BrushStroke& stroke) {
  blendHeights(stroke, false);
  changed();
}

void EditorTerrainSurface::flatten(const BrushStroke& stroke) {
  blendHeights(stroke, true);
  changed();
}

// Averages heights around a vertex with Gaussian weights; the radius counts vertices and must be
// above zero, since sigma, a third of it, is a divisor. A 16 m smoothing stroke passes 4, giving n
// 5. The window is cut at the surface's edges, and dividing by the weights actually met keeps
// border averages from sinking toward zero.
float EditorTerrainSurface::weightedAverageHeight(int iCx, int iCy, float fRadius) const {
  const int n = int(fRadius) + 1;
  const float fSigma = fRadius * 0.33333334f;
  // The normal density; 2.5066283 is the square root of two pi.
  const auto g = [fSigma](int p, int m) {
    const float fD = float(p - m);
    return std::exp(-0.5f / (fSigma * fSigma) * fD * fD) / (2.5066283f * fSigma);
  };
  double fSum = 0.0, fWeights = 0.0;
  for (int r = std::max(iCy - n, 0); r < std::min(iCy + n, m_iVerticesY); ++r) {
    for (int c = std::max(iCx - n, 0); c < std::min(iCx + n, m_iVerticesX); ++c) {
      // The column and row densities are averaged, not multiplied, so a vertex in the centre's own
      // row or column keeps at least about half the centre's weight.
      const float fW = (g(c, iCx) + g(r, iCy)) * 0.5f;
      fSum += double(fW) * double(heightAt(c, r));
      fWeights += double(fW);
    }
  }
  return fWeights > 0.0 ? float(fSum / fWeights) : 0.0f;
}

// Blends the unshaded colour and then packs the vertex word again from it. Locked edges don't
// matter here: they hold back heights, not colours.
void EditorTerrainSurface::paintColor(const ColorValue& color, const BrushStroke& stroke) {
  forVertices(stroke, false, [&](int c, int r, float fW) {
    const float fP = fW * stroke.fStrength;
    ColorValue& v = m_vecColors[size_t(c + r * m_iVerticesX)];
    v.r = fP * color.r + (1.0f - fP) * v.r;
    v.g = fP * color.g + (1.0f - fP) * v.g;
    v.b = fP * color.b + (1.0f - fP) * v.b;
    v.a = fP * color.a + (1.0f - fP) * v.a;
    packVertexColor(c, r);
  });
  changed();
}

// Adds to or takes from one material's weight; the other seven keep theirs, so the sum may change.
// Materials 0 to 3 live in the A texels and 4 to 7 in the B texels: material 5 is slot 1 of B.
void EditorTerrainSurface::paintMaterial(int iMaterial, bool bErase, const BrushStroke& stroke) {
  if (iMaterial >= 0 && iMaterial < 8) {
    std::vector<Texel>& bytes = iMaterial < 4 ? m_vecTexelsA : m_vecTexelsB;
    std::vector<TexelFloat>& floats = iMaterial < 4 ? m_vecTexelsFloatA : m_vecTexelsFloatB;
    const size_t uWeight = size_t(iMaterial % 4);
    const Range range = texelRange(stroke);
    for (int r = range.iFirstY; r < range.iEndY; ++r) {
      for (int c = range.iFirstX; c < range.iEndX; ++c) {
        const float fDx = float(c) - stroke.fX, fDy = float(r) - stroke.fY;
        const float fSquared = fDx * fDx + fDy * fDy;
        if (fSquared > stroke.fRadius * stroke.fRadius) continue;
        const float fN = falloffWeight(stroke, std::sqrt(fSquared)) * stroke.fStrength;
        const size_t uAt = size_t(c + r * m_iTexelsX);
        // The float copy gathers small steps that a byte would lose: adding 0.001 is about a
        // quarter of a byte step, and rounding it away each time would keep a weak brush from ever
        // showing. The byte is derived from the float, not the other way round.
        float& fWeight = floats[uAt].arrWeights[uWeight];
        fWeight = bErase ? std::max(fWeight - fN, 0.0f) : std::min(fWeight + fN, 1.0f);
        bytes[uAt].arrWeights[uWeight] = uint8_t(std::roundf(fWeight * 255.0f));
      }
    }
  }
  changed();
}

// Draws the rim as 128 segments that follow the ground, each spanning 0.049087387 radians, a 128th
// of a full turn. Nothing is drawn without a debug drawer or with the centre off the ground.
void EditorTerrainSurface::drawBrushCircle(const Vec3& vCentre, float fRadius, const Vec3& vColor) const {
  rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance();
  if (!pDrawer || !isInside(vCentre.x, vCentre.y)) return;
  Vec3 arrPoints[128];
  for (int i = 0; i < 128; ++i) {
    const float fAngle = float(i) * 0.049087387f;
    float fX = vCentre.x + std::cos(fAngle) * fRadius, fY = vCentre.y + std::sin(fAngle) * fRadius;
    if (isInside(fX, fY)) {
      arrPoints[i] = Vec3(fX, fY, getHeight(fX, fY));
    } else {
      // Rim points past the tile are pulled back to its edge, so the ring runs along the border
      // there, 5 cm above the ground.
      fX = std::clamp(fX, 0.0f, 2.0f * float(m_iQuadsX));
      fY = std::clamp(fY, 0.0f, 2.0f * float(m_iQuadsY));
      arrPoints[i] = Vec3(fX, fY, getHeight(fX, fY) + 0.05f);
    }
  }
  const Vec4 vLine(vColor.x, vColor.y, vColor.z, 1.0f);
  // The modulo joins point 127 to point 0 and closes the ring.
  for (int i = 0; i < 128; ++i)
    pDrawer->drawLine(arrPoints[i], arrPoints[(i + 1) % 128], vLine);
}

} // namespace plotsmith
