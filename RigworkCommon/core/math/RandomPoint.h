#pragma once
// Random points for scattering things about a spot.
#include "core/math/MathTypes.h"

// A point of the ball of the given radius about the centre, from three draws u1, u2, u3 in 0..1:
// azimuth u1 times a quarter turn (so the x and z offsets are never negative: placements that
// scatter with it fan out into one quadrant), polar angle acos(2 u2 - 1) from +Y, distance
// radius times the cube root of u3 (even by volume along the radius).
Vec3 pointInSphere(const Vec3& centre, float fRadius, float fU1, float fU2, float fU3);
// The same with three successive 15-bit draws of the C generator, each divided by 32767.
Vec3 randomPointInSphere(const Vec3& centre, float fRadius);
