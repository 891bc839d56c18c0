#pragma once
// Random points for scattering things about a spot.
#include "core/math/MathTypes.h"

// A point of the ball of the given radius about the centre, from three draws u1, u2, u3 in 0..1:
// azimuth u1 times a full turn about +Y, polar angle acos(2 u2 - 1) from +Y, distance radius times
// the cube root of u3: spread evenly over the whole ball.
Vec3 pointInSphere(const Vec3& centre, float fRadius, float fU1, float fU2, float fU3);
// The same with three successive 15-bit draws of the C generator, each divided by 32767.
Vec3 randomPointInSphere(const Vec3& centre, float fRadius);
