/*
 * Derives smooth samples from a generator's point samples: the virtual getHeightAt and getColorAt
 * give values at whole coordinates, and the code here blends them for places in between. Each
 * sampling operation turns the level of detail into a grid spacing, locates the point on that grid
 * and combines neighbouring samples. Normals come from height differences, so they follow whatever
 * heights the generator supplies. The code keeps no state of its own.
 */
#include "terrain/ITerrainGenerator.h"

#include <cmath>

#include "terrain/TerrainGrid.h"

namespace terrain {

ITerrainGenerator::~ITerrainGenerator() = default;

// A negative whole-numbered coordinate takes the corner one below with fraction 1, which gives
// the same value as the exact sample.
ITerrainGenerator::GridPoint ITerrainGenerator::gridPoint(float fX, float fY, int32_t iSpacing) {
  const float fInv = 1.0f / float(iSpacing);
  const float fU = fX * fInv;
  const float fV = fY * fInv;
  // The cast cuts toward zero, so a negative value is lowered by one first to reach the corner
  // below: with spacing 2, x = -0.5 gives fU = -0.25, corner -2 and fraction 0.75.
  const int32_t iI = fU >= 0.0f ? int32_t(fU) : int32_t(fU - 1.0f);
  const int32_t iJ = fV >= 0.0f ? int32_t(fV) : int32_t(fV - 1.0f);
  return GridPoint{iI * iSpacing, iJ * iSpacing, fU - float(iI), fV - float(iJ)};
}

float ITerrainGenerator::getHeight(float fX, float fY, uint32_t uLod) {
  const int32_t iS = 2 * levelStep(uLod);
  const GridPoint p = gridPoint(fX, fY, iS);
  const float fH00 = getHeightAt(p.iX, p.iY, uLod);
  const float fH10 = getHeightAt(p.iX + iS, p.iY, uLod);
  const float fH01 = getHeightAt(p.iX, p.iY + iS, uLod);
  const float fH11 = getHeightAt(p.iX + iS, p.iY + iS, uLod);
  // Blends along x on the two rows, then along y between them. With spacing 2, x = 5 lies halfway
  // between the samples at 4 and 6.
  return ((1.0f - p.fFx) * fH00 + p.fFx * fH10) * (1.0f - p.fFy) +
         ((1.0f - p.fFx) * fH01 + p.fFx * fH11) * p.fFy;
}

uint32_t ITerrainGenerator::getColor(float fX, float fY, uint32_t uLod) {
  const int32_t iS = 2 * levelStep(uLod);
  const GridPoint p = gridPoint(fX, fY, iS);
  const uint32_t uC00 = getColorAt(p.iX, p.iY, uLod);
  const uint32_t uC10 = getColorAt(p.iX + iS, p.iY, uLod);
  const uint32_t uC01 = getColorAt(p.iX, p.iY + iS, uLod);
  const uint32_t uC11 = getColorAt(p.iX + iS, p.iY + iS, uLod);
  uint32_t uResult = 0;
  // Blends each byte by itself so that no channel carries into its neighbour: 10 and 20 at an x
  // fraction of 0.25, the same on both rows, give 12.5, which is stored as 12.
  for (uint32_t uShift = 0; uShift < 32; uShift += 8) {
    const float f00 = float((uC00 >> uShift) & 0xFF) / 255.0f;
    const float f10 = float((uC10 >> uShift) & 0xFF) / 255.0f;
    const float f01 = float((uC01 >> uShift) & 0xFF) / 255.0f;
    const float f11 = float((uC11 >> uShift) & 0xFF) / 255.0f;
    const float fValue =
        ((1.0f - p.fFx) * f00 + p.fFx * f10) * (1.0f - p.fFy) + ((1.0f - p.fFx) * f01 + p.fFx * f11) * p.fFy;
    uResult |= (uint32_t(int32_t(fValue * 255.0f)) & 0xFFu) << uShift;
  }
  return uResult;
}

// Takes central differences over a span of fD and forms the cross product of the two slope
// vectors. With iS = 2 and a rise of 4 along x only, (-16, 0, 16) becomes about (-0.71, 0, 0.71).
// The z part is positive before the division, so the length cannot be zero on flat ground.
Vec3 ITerrainGenerator::getGridNormal(int32_t iX, int32_t iY, uint32_t uLod) {
  const int32_t iS = 2 * levelStep(uLod);
  const float fD = float(2 * iS);
  const float fDx = getHeightAt(iX + iS, iY, uLod) - getHeightAt(iX - iS, iY, uLod);
  const float fDy = getHeightAt(iX, iY + iS, uLod) - getHeightAt(iX, iY - iS, uLod);
  const Vec3 normal(-fD * fDx, -fD * fDy, fD * fD);
  return normal / std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
}

Vec3 ITerrainGenerator::getNormal(float fX, float fY, uint32_t uLod) {
  const int32_t iS = 2 * levelStep(uLod);
  const GridPoint p = gridPoint(fX, fY, iS);
  const Vec3 n00 = getGridNormal(p.iX, p.iY, uLod);
  const Vec3 n10 = getGridNormal(p.iX + iS, p.iY, uLod);
  const Vec3 n01 = getGridNormal(p.iX, p.iY + iS, uLod);
  const Vec3 n11 = getGridNormal(p.iX + iS, p.iY + iS, uLod);
  // The blend of four unit normals is not scaled back to length one, so it comes out shorter where
  // the corners differ.
  return ((1.0f - p.fFx) * n00 + p.fFx * n10) * (1.0f - p.fFy) + ((1.0f - p.fFx) * n01 + p.fFx * n11) * p.fFy;
}

// Points between the coarser level's grid points take the mean of their coarse neighbours, lifted
// by a millimetre so that the finer surface never shows through the coarser one.
float ITerrainGenerator::getCoarseHeightAt(int32_t iX, int32_t iY, uint32_t uLod) {
  const int32_t iS = 2 * levelStep(uLod);
  const int32_t iM = 2 * iS;
  const int32_t iRx = insideCell(iX, iM);
  const int32_t iRy = insideCell(iY, iM);
  // With iS = 2 the coarse grid has spacing 4: (4, 4) is a coarse point and keeps its height, (6,
  // 4) averages x = 8 and x = 4, and (6, 6) averages four diagonal neighbours.
  if (iRx == 0 && iRy == 0) return getHeightAt(iX, iY, uLod);
  if (iRy == 0) return (getHeightAt(iX + iS, iY, uLod) + getHeightAt(iX - iS, iY, uLod)) * 0.5f + 0.001f;
  if (iRx == 0) return (getHeightAt(iX, iY + iS, uLod) + getHeightAt(iX, iY - iS, uLod)) * 0.5f + 0.001f;
  return getHeightAt(iX + iS, iY + iS, uLod) * 0.25f + getHeightAt(iX - iS, iY + iS, uLod) * 0.25f +
         getHeightAt(iX + iS, iY - iS, uLod) * 0.25f + getHeightAt(iX - iS, iY - iS, uLod) * 0.25f + 0.001f;
}

// Chooses neighbours exactly as getCoarseHeightAt does, so both must change together; the mean is
// neither lifted nor normalised.
Vec3 ITerrainGenerator::getCoarseNormalAt(int32_t iX, int32_t iY, uint32_t uLod) {
  const int32_t iS = 2 * levelStep(uLod);
  const int32_t iM = 2 * iS;
  const int32_t iRx = insideCell(iX, iM);
  const int32_t iRy = insideCell(iY, iM);
  if (iRx == 0 && iRy == 0) return getGridNormal(iX, iY, uLod);
  if (iRy == 0) return (getGridNormal(iX + iS, iY, uLod) + getGridNormal(iX - iS, iY, uLod)) * 0.5f;
  if (iRx == 0) return (getGridNormal(iX, iY + iS, uLod) + getGridNormal(iX, iY - iS, uLod)) * 0.5f;
  return getGridNormal(iX + iS, iY + iS, uLod) * 0.25f + getGridNormal(iX - iS, iY + iS, uLod) * 0.25f +
         getGridNormal(iX + iS, iY - iS, uLod) * 0.25f + getGridNormal(iX - iS, iY - iS, uLod) * 0.25f;
}

} // namespace terrain
