/*
 * Noise is summed from lattice corners: each corner's coordinate is hashed to a gradient, the
 * gradient is applied to the offset from that corner, and the result is weighted by a falloff that
 * reaches zero before the next cell. In one dimension two corners count, in two dimensions the
 * three of a triangle. The table is constant and no state is kept between calls, so equal inputs
 * give equal results.
 */
#include "renderer/dx11/SimplexNoise.h"

#include <cstdint>

namespace {

const uint8_t s_arrPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// The cast wraps the index modulo 256, so negative lattice coordinates are valid too: -1 reads
// entry 255, which is 180. The noise therefore repeats every 256 cells.
inline int32_t hashAt(int32_t i) { return s_arrPermutation[uint8_t(i)]; }

// The largest integer not above v.
inline int32_t floorToInt(float v) {
  // The conversion cuts toward zero, so a negative fraction needs one less: -1.5 gives -1, which
  // is above -1.5, so -2 is returned. v must fit in an int32_t.
  const int32_t t = int32_t(v);
  return float(t) > v ? t - 1 : t;
}

inline float grad1(int32_t h, float x) {
  // The low three bits give a slope of 1 to 8 and bit 3 its sign: 151 gives +8.
  float g = float((h & 7) + 1);
  if (h & 8) g = -g;
  return g * x;
}

inline float grad2(int32_t h, float a, float b) {
  // Picks one of eight gradients, (±1, ±2) or (±2, ±1): a hash of 6 swaps and negates the second
  // term, giving b - 2a.
  const bool bSwap = (h & 63) >= 4;
  const float u = bSwap ? b : a;
  const float w = bSwap ? a : b;
  const float fFirst = (h & 1) ? -u : u;
  float fSecond = 2.0f * w;
  if (h & 2) fSecond = -fSecond;
  return fFirst + fSecond;
}

} // namespace

namespace SimplexNoise {

float simplexNoise1d(float x) {
  const int32_t i0 = floorToInt(x);
  const int32_t i1 = i0 + 1;
  const float x0 = x - float(i0);
  const float x1 = x0 - 1.0f;
  float fTotal = 0.0f;
  const int32_t arrI[2] = {i0, i1};
  const float arrX[2] = {x0, x1};
  for (int k = 0; k < 2; ++k) {
    // x = 0.5 gives t = 0.75 at both corners and t4 = 0.3164; the gradients give 4 and -0.5, so
    // the result is about 0.437. At whole x it is 0.
    const float t = 1.0f - arrX[k] * arrX[k];
    const float t2 = t * t;
    const float t4 = t2 * t2;
    fTotal = fTotal + t4 * grad1(hashAt(arrI[k]), arrX[k]);
  }
  return 0.395f * fTotal;
}

float simplexNoise2d(float x, float y) {
  constexpr float F2 = 0.3660254f;
  constexpr float G2 = 0.21132487f;
  constexpr float K2 = 0.57735026f; // 1 - 2 G2
  // Skewing by F2 turns the triangle grid into unit squares, so flooring finds the cell; G2 undoes
  // the skew to give offsets in the input's space.
  const float s = (x + y) * F2;
  const int32_t i = floorToInt(x + s);
  const int32_t j = floorToInt(y + s);
  const float t = float(i + j) * G2;
  const float x0 = x - (float(i) - t);
  const float y0 = y - (float(j) - t);
  // The diagonal splits the cell into two triangles; the larger offset says which middle corner
  // belongs to this one.
  const int32_t i1 = x0 > y0 ? 1 : 0;
  const int32_t j1 = x0 > y0 ? 0 : 1;
  const float x1 = (x0 - float(i1)) + G2;
  const float y1 = (y0 - float(j1)) + G2;
  const float x2 = x0 - K2;
  const float y2 = y0 - K2;
  const int32_t arrG[3] = {hashAt(i + hashAt(j)), hashAt(i + i1 + hashAt(j + j1)),
                           hashAt(i + 1 + hashAt(j + 1))};
  const float arrX[3] = {x0, x1, x2};
  const float arrY[3] = {y0, y1, y2};
  float fTotal = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float tk = (0.5f - arrX[k] * arrX[k]) - arrY[k] * arrY[k];
    // The fourth power would turn a negative weight positive, so corners out of reach must be
    // skipped.
    if (tk < 0.0f) continue;
    const float t2 = tk * tk;
    const float t4 = t2 * t2;
    fTotal = fTotal + t4 * grad2(arrG[k], arrX[k], arrY[k]);
  }
  return 45.23065f * fTotal;
}

} // namespace SimplexNoise
