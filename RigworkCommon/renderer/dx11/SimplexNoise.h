#pragma once
// Simplex noise in one and two dimensions over the improved-noise permutation table, in 32-bit
// float arithmetic only, so scripts that generate content from it get the same values everywhere.
// Pure functions; any thread.
namespace SimplexNoise {
float simplexNoise1d(float x);
float simplexNoise2d(float x, float y);
} // namespace SimplexNoise
