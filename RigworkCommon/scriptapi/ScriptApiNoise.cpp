/*
 * Computes two-dimensional noise from integer hashes and binds it to scripts, next to simplex
 * noise, random numbers and the gun spread. Value and gradient noise number a cell's corners
 * through latticeIndex, hash each number with latticeValue and blend the four results;
 * octaveNoise2d stacks the value noise at growing scales. The Lua wrappers check their arguments,
 * narrow them to float or 32-bit integers and push one result. The functions of the Noise
 * namespace keep no state between calls, while randomRange and randomNormalDistribution draw from
 * generators shared by the whole process.
 */
#include "scriptapi/ScriptApiNoise.h"

#include "physics/ProjectileMath.h"
#include "renderer/dx11/SimplexNoise.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>

namespace ScriptApi {
namespace Noise {

namespace {

// Added to the seed of each octave; octaves past the last reuse it.
constexpr int32_t kOctaveSeeds[16] = {865425,    456211535, 8852452,  9479362,   550098765, 1123456,
                                      66666,     253242252, 82005346, 855835657, 830902686, 852067206,
                                      933947115, 752644609, 606882,   358730673};

constexpr double kPi = 3.14159265358979323846;

// Wrapping 32-bit arithmetic.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// Signed overflow is undefined in C++, so the product is taken unsigned: 65536 times 65536 gives
// 0.
int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// One step in x adds 1 and one step in y adds 57, which floatNoise2d relies on for its corners.
// Different points can share an index: (57, 0) and (0, 1) both give 57 with seed 0, and raising
// the seed by 1 equals moving by (1, 1).
int32_t latticeIndex(int32_t x, int32_t y, int32_t iSeed) { return add(add(x, mul(57, y)), mul(58, iSeed)); }

} // namespace

// The mask drops the sign bit, so h lies in 0 to 2^31 - 1 before it is scaled. For n = 0 the
// product vanishes, h is 1376312589 and the result is about -0.2818.
double latticeValue(int32_t n) {
  const int32_t m = int32_t(uint32_t(n) << 13) ^ n;
  const int32_t h = add(mul(m, add(mul(mul(m, m), 15731), 789221)), -771171059) & 0x7FFFFFFF;
  return 1.0 - double(h) / 1073741824.0;
}

// The last step leaves no negative result. 0 maps to 0: the first line gives -1, and the xor with
// its own shift brings it back to 0.
int32_t hashInt(int32_t k) {
  k = add(int32_t(uint32_t(k) << 15), ~k);
  k ^= k >> 12;
  k = mul(k, 5);
  k ^= k >> 4;
  k = mul(k, 2057);
  k ^= k >> 16; // clears bit 31 of a negative k
  return k;
}

// The hashes are nested, y first, then x, then the seed, so swapping x and y generally changes the
// value. With all three at 0 the result is 0.
int32_t intNoise2d(int32_t x, int32_t y, int32_t iSeed) {
  return hashInt(add(hashInt(add(hashInt(y), x)), iSeed));
}

// Rounding down, not toward zero, keeps the cells even across the origin: x = -0.25 lies in cell
// -1 with fx = 0.75. The weights 3f^2 - 2f^3 are flat at both ends, so neighbouring cells join
// without a crease.
float floatNoise2d(float x, float y, int32_t iSeed) {
  const int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
  const float fx = x - float(ix), fy = y - float(iy);
  const float fx2 = fx * fx, fy2 = fy * fy;
  const float sx = 3.0f * fx2 - 2.0f * fx2 * fx;
  const float sy = 3.0f * fy2 - 2.0f * fy2 * fy;
  const int32_t n = latticeIndex(ix, iy, iSeed);
  // fB is the cell's own corner and fA the one at x + 1; fD and fC are the same pair one row up,
  // since 57 is a step in y and 58 a step in both.
  const float fA = float(latticeValue(add(n, 1))), fB = float(latticeValue(n));
  const float fC = float(latticeValue(add(n, 58))), fD = float(latticeValue(add(n, 57)));
  return (fA * sx + fB * (1.0f - sx)) * (1.0f - sy) + (fC * sx + fD * (1.0f - sx)) * sy;
}

// Each corner's hash gives a gradient angle above 0 and up to 2 pi, and a second hash, 7888
// further on, gives its signed strength. The corner's share is that gradient dotted with the
// offset to the point. At whole coordinates the offset and both blend factors are 0, so the result
// is 0.
double perlinNoise2d(float x, float y, int32_t iSeed) {
  const int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
  const auto corner = [&](int32_t cx, int32_t cy) {
    const int32_t n = latticeIndex(cx, cy, iSeed);
    const double dAngle = kPi * (1.0 + latticeValue(n));
    const double dWeight = std::sin(kPi / 2.0 * latticeValue(add(n, 7888)));
    return (std::cos(dAngle) * (double(x) - cx) + std::sin(dAngle) * (double(y) - cy)) * dWeight;
  };
  const double c00 = corner(ix, iy), c10 = corner(add(ix, 1), iy);
  const double c01 = corner(ix, add(iy, 1)), c11 = corner(add(ix, 1), add(iy, 1));
  const double tx = double(x) - ix, ty = double(y) - iy;
  const double dBottom = (c10 - c00) * tx + c00, dTop = (c11 - c01) * tx + c01;
  return (dTop - dBottom) * ty + dBottom;
}

float octaveNoise2d(float x, float y, int32_t iOctaves, int32_t iSeed) {
  // From the 129th octave on the scale is infinite: the sum is infinite or not a number and so is
  // the result, whatever the count. Octaves past it change nothing and are not run (a count of
  // 2^31 would run for a minute inside one call).
  constexpr int32_t kOctavesThatCount = 129;
  iOctaves = std::min(iOctaves, kOctavesThatCount);
  // a is both the size and the weight of the octave. After three octaves it is 8, and a - 1 = 7 is
  // the sum of the weights 1 + 2 + 4, so the result is a weighted mean.
  float a = 1.0f, fSum = 0.0f;
  for (int32_t i = 0; i < iOctaves; ++i) {
    fSum += floatNoise2d(x / a, y / a, add(iSeed, kOctaveSeeds[i < 15 ? i : 15])) * a;
    a *= 2.0f;
  }
  return fSum / (a - 1.0f);
}

} // namespace Noise

namespace {

// Keeps the low 32 bits instead of refusing large numbers: 2^32 + 1 becomes 1.
int32_t checkInt32(lua_State* L, int iIndex) { return int32_t(uint32_t(uint64_t(checkInteger(L, iIndex)))); }

int luaSimplexNoise1d(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushnumber(L, SimplexNoise::simplexNoise1d(checkFiniteNumber(L, 1)));
  return 1;
}

int luaSimplexNoise2d(lua_State* L) {
  checkArgumentCount(L, 2);
  const float x = checkFiniteNumber(L, 1), y = checkFiniteNumber(L, 2);
  lua_pushnumber(L, SimplexNoise::simplexNoise2d(x, y));
  return 1;
}

int luaIntNoise2d(lua_State* L) {
  checkArgumentCount(L, 3);
  const int32_t x = checkInt32(L, 1), y = checkInt32(L, 2), iSeed = checkInt32(L, 3);
  lua_pushinteger(L, Noise::intNoise2d(x, y, iSeed));
  return 1;
}

int luaFloatNoise2d(lua_State* L) {
  checkArgumentCount(L, 3);
  const float x = checkFiniteNumber(L, 1), y = checkFiniteNumber(L, 2);
  lua_pushnumber(L, Noise::floatNoise2d(x, y, checkInt32(L, 3)));
  return 1;
}

int luaPerlinNoise2d(lua_State* L) {
  checkArgumentCount(L, 3);
  const float x = checkFiniteNumber(L, 1), y = checkFiniteNumber(L, 2);
  lua_pushnumber(L, Noise::perlinNoise2d(x, y, checkInt32(L, 3)));
  return 1;
}

int luaOctaveNoise2d(lua_State* L) {
  checkArgumentCount(L, 4);
  const float x = checkFiniteNumber(L, 1), y = checkFiniteNumber(L, 2);
  const int32_t iOctaves = checkInt32(L, 3), iSeed = checkInt32(L, 4);
  lua_pushnumber(L, Noise::octaveNoise2d(x, y, iOctaves, iSeed));
  return 1;
}

int luaRandomRange(lua_State* L) {
  checkArgumentCount(L, 2);
  const float a = checkFiniteNumber(L, 1), b = checkFiniteNumber(L, 2);
  // The 32768 steps of a 15-bit generator, whatever this runtime's rand range.
  const float r = float(std::rand() % 32768);
  // The factor is about 1/32767, so r = 0 gives a and r = 32767 gives b up to rounding. For 10 and
  // 20, r = 16384 gives about 15.0002. With a above b the difference is negative and the range
  // runs downward.
  lua_pushnumber(L, r * (b - a) * 3.0518509e-5f + a);
  return 1;
}

// One generator for the process, seeded once on first use.
std::mt19937& normalGenerator() {
  static std::mt19937 generator(uint32_t(std::time(nullptr) + 37883343));
  return generator;
}
// Guards the one generator above, whose state changes with each draw.
std::mutex s_normalMutex;

int luaRandomNormalDistribution(lua_State* L) {
  checkArgumentCount(L, 2);
  const double dMean = checkFiniteDouble(L, 1), dSigma = checkFiniteDouble(L, 2);
  double dValue = 0.0;
  {
    // The arguments are checked before the lock is taken, so a script error cannot leave this
    // function with the mutex held.
    std::lock_guard<std::mutex> lock(s_normalMutex);
    // A fresh distribution each call: the second value of each generated pair is dropped.
    std::normal_distribution<double> distribution(dMean, dSigma);
    dValue = distribution(normalGenerator());
  }
  lua_pushnumber(L, dValue);
  return 1;
}

int luaGunSpread(lua_State* L) {
  checkArgumentCount(L, 2);
  const float* pDirection = static_cast<const float*>(luaL_checkudata(L, 1, "Vec3"));
  const double dSpread = checkFiniteDouble(L, 2);
  pushVec3(L, gunSpreadDirection(Vec3(pDirection[0], pDirection[1], pDirection[2]), dSpread));
  return 1;
}

} // namespace

bool registerNoiseNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  static const luaL_Reg kFunctions[] = {
      {"simplexNoise1d", luaSimplexNoise1d}, {"simplexNoise2d", luaSimplexNoise2d},
      {"intNoise2d", luaIntNoise2d},         {"floatNoise2d", luaFloatNoise2d},
      {"perlinNoise2d", luaPerlinNoise2d},   {"octaveNoise2d", luaOctaveNoise2d},
      {"randomRange", luaRandomRange},       {"randomNormalDistribution", luaRandomNormalDistribution},
      {"gunSpread", luaGunSpread},           {nullptr, nullptr}};
  vm.registerFunctions("bv.noise", kFunctions);
  return true;
}

} // namespace ScriptApi
