/*
 * Maps progress to eased values with stateless functions, found by name through one constant
 * table. Within a family the out form is the in form mirrored, 1 - f(1 - p), and the in-out form
 * runs the in form at half size up to 0.5 and its mirror image after that. The two halves
 * therefore have to meet at 0.5, which is the first thing to check when a coefficient changes.
 */
#include "core/math/Easing.h"

#include <cmath>
#include <iterator>

namespace Easing {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kElastic = 20.420353f; // 13 pi / 2

// The shared bounce shape: four parabolic arcs.
float bounce(float p) {
  // The arcs join at a height of about 1, and p = 1 ends there too. Between the joins the curve
  // dips to 0.7 (p near 0.545), 0.91 (p near 0.814) and 0.973 (p = 0.95), so moving a threshold
  // without refitting its neighbours makes a visible jump.
  if (p < 0.36363637f) return 7.5625f * p * p;
  if (p < 0.72727275f) return 9.075f * p * p - 9.9f * p + 3.4f;
  if (p < 0.9f) return 12.066482f * p * p - 19.635458f * p + 8.898061f;
  return 10.8f * p * p - 20.52f * p + 10.72f;
}

// Overshoot comes from the sine term; there is no separate overshoot constant.
float back(float p) { return p * p * p - p * std::sin(kPi * p); }

// A curve can be found by name only if it has an entry here. The order matters twice: callers of
// getTable see it, and the first match wins in getFunction.
const Entry s_arrTable[] = {
    {"linear", linear},
    {"easeInQuad", easeInQuad},
    {"easeOutQuad", easeOutQuad},
    {"easeInOutQuad", easeInOutQuad},
    {"easeInCubic", easeInCubic},
    {"easeOutCubic", easeOutCubic},
    {"easeInOutCubic", easeInOutCubic},
    {"easeInQuart", easeInQuart},
    {"easeOutQuart", easeOutQuart},
    {"easeInOutQuart", easeInOutQuart},
    {"easeInQuint", easeInQuint},
    {"easeOutQuint", easeOutQuint},
    {"easeInOutQuint", easeInOutQuint},
    {"easeInSine", easeInSine},
    {"easeOutSine", easeOutSine},
    {"easeInOutSine", easeInOutSine},
    {"easeInCirc", easeInCirc},
    {"easeOutCirc", easeOutCirc},
    {"easeInOutCirc", easeInOutCirc},
    {"easeInExpo", easeInExpo},
    {"easeOutExpo", easeOutExpo},
    {"easeInOutExpo", easeInOutExpo},
    {"easeInElastic", easeInElastic},
    {"easeOutElastic", easeOutElastic},
    {"easeInOutElastic", easeInOutElastic},
    {"easeInBack", easeInBack},
    {"easeOutBack", easeOutBack},
    {"easeInOutBack", easeInOutBack},
    {"easeInBounce", easeInBounce},
    {"easeOutBounce", easeOutBounce},
    {"easeInOutBounce", easeInOutBounce},
};

} // namespace

// The array has static storage, so the pointer stays valid and must not be freed.
const Entry* getTable(size_t& uCount) {
  uCount = std::size(s_arrTable);
  return s_arrTable;
}

Function getFunction(std::string_view name) {
  for (const Entry& entry : s_arrTable)
    if (name == entry.szName) return entry.function;
  // An unknown or empty name still gives a callable function, so the result needs no null test.
  return linear;
}

float linear(float p) { return p; }
float easeInQuad(float p) { return p * p; }
float easeOutQuad(float p) { return (2.0f - p) * p; }
float easeInOutQuad(float p) { return p < 0.5f ? 2.0f * p * p : (4.0f - 2.0f * p) * p - 1.0f; }

float easeInCubic(float p) { return p * p * p; }
float easeOutCubic(float p) {
  const float q = p - 1.0f;
  return q * q * q + 1.0f;
}
float easeInOutCubic(float p) {
  if (p < 0.5f) return 4.0f * p * p * p;
  // q runs from -1 to 0 over the second half: p = 0.5 gives -0.5 + 1 = 0.5, and p = 1 gives 1.
  const float q = 2.0f * p - 2.0f;
  return 0.5f * q * q * q + 1.0f;
}

float easeInQuart(float p) { return p * p * p * p; }
float easeOutQuart(float p) {
  const float q = p - 1.0f;
  return 1.0f - q * q * q * q;
}
float easeInOutQuart(float p) {
  if (p < 0.5f) return 8.0f * p * p * p * p;
  const float q = p - 1.0f;
  // An even power loses the sign of q, hence the subtraction where the cubic and quintic add. At p
  // = 0.5 it is 1 - 8/16 = 0.5.
  return 1.0f - 8.0f * q * q * q * q;
}

float easeInQuint(float p) { return p * p * p * p * p; }
float easeOutQuint(float p) {
  const float q = p - 1.0f;
  return q * q * q * q * q + 1.0f;
}
float easeInOutQuint(float p) {
  if (p < 0.5f) return 16.0f * p * p * p * p * p;
  const float q = 2.0f * p - 2.0f;
  return 0.5f * q * q * q * q * q + 1.0f;
}

float easeInSine(float p) { return std::sin((p - 1.0f) * kHalfPi) + 1.0f; }
float easeOutSine(float p) { return std::sin(p * kHalfPi); }
float easeInOutSine(float p) { return 0.5f * (1.0f - std::cos(kPi * p)); }

// The root is real only for p in -1..1; beyond that the result is NaN, as the input is not
// clamped.
float easeInCirc(float p) { return 1.0f - std::sqrt(1.0f - p * p); }
float easeOutCirc(float p) { return std::sqrt((2.0f - p) * p); }
float easeInOutCirc(float p) {
  if (p < 0.5f) return 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * p * p));
  // The product equals 1 - (2p - 2)^2, factored: p = 0.75 gives -1.5 * -0.5 = 0.75, and so about
  // 0.933.
  return 0.5f * (std::sqrt((2.0f * p - 3.0f) * (1.0f - 2.0f * p)) + 1.0f);
}

// The power alone would start at 2^-10, about 0.001, so the exact test pins the start to 0.
// easeOutExpo does the same for its end at 1.
float easeInExpo(float p) { return p == 0.0f ? p : std::pow(2.0f, 10.0f * (p - 1.0f)); }
float easeOutExpo(float p) { return p == 1.0f ? p : 1.0f - std::pow(2.0f, -10.0f * p); }
float easeInOutExpo(float p) {
  if (p < 0.5f) return p == 0.0f ? p : 0.5f * std::pow(2.0f, 20.0f * p - 10.0f);
  return p == 1.0f ? p : 1.0f - 0.5f * std::pow(2.0f, 10.0f - 20.0f * p);
}

// No endpoint test is needed: the sine is 0 at p = 0, and at p = 1 it is sin(13 pi / 2) = 1 while
// the power is 1.
float easeInElastic(float p) { return std::sin(kElastic * p) * std::pow(2.0f, 10.0f * (p - 1.0f)); }
float easeOutElastic(float p) { return std::sin(-kElastic * (p + 1.0f)) * std::pow(2.0f, -10.0f * p) + 1.0f; }
float easeInOutElastic(float p) {
  if (p < 0.5f) return 0.5f * std::sin(2.0f * kElastic * p) * std::pow(2.0f, 10.0f * (2.0f * p - 1.0f));
  return 0.5f * std::sin(-kElastic * 2.0f * p) * std::pow(2.0f, -10.0f * (2.0f * p - 1.0f)) + 1.0f;
}

// Dips below 0 before rising: p = 0.5 gives 0.125 - 0.5 = -0.375. The mirrored easeOutBack reaches
// 1.375 there, so users of these curves must accept values outside 0..1.
float easeInBack(float p) { return back(p); }
float easeOutBack(float p) { return 1.0f - back(1.0f - p); }
float easeInOutBack(float p) {
  if (p < 0.5f) return 0.5f * back(2.0f * p);
  return 0.5f * (1.0f - back(2.0f - 2.0f * p)) + 0.5f;
}

// The shared shape is the out form, so here the in form is the mirrored one.
float easeInBounce(float p) { return 1.0f - bounce(1.0f - p); }
float easeOutBounce(float p) { return bounce(p); }
float easeInOutBounce(float p) {
  if (p < 0.5f) return 0.5f * (1.0f - bounce(1.0f - 2.0f * p));
  return 0.5f * bounce(2.0f * p - 1.0f) + 0.5f;
}

} // namespace Easing
