#pragma once
// Easing curves f(p): progress p (0 at the start, 1 at the end) to an eased value, looked up by
// the names that data files and scripts use. No clamping: p outside 0..1 follows the formulas.
#include <cstddef>
#include <string_view>

namespace Easing {

using Function = float (*)(float);

struct Entry {
  const char* szName;
  Function function;
};

// The 31 curves in lookup order, "linear" first.
const Entry* getTable(size_t& uCount);

// The curve of the first entry whose name matches exactly (case-sensitive); "linear" otherwise.
Function getFunction(std::string_view name);

float linear(float p);
float easeInQuad(float p);
float easeOutQuad(float p);
float easeInOutQuad(float p);
float easeInCubic(float p);
float easeOutCubic(float p);
float easeInOutCubic(float p);
float easeInQuart(float p);
float easeOutQuart(float p);
float easeInOutQuart(float p);
float easeInQuint(float p);
float easeOutQuint(float p);
float easeInOutQuint(float p);
float easeInSine(float p);
float easeOutSine(float p);
float easeInOutSine(float p);
float easeInCirc(float p);
float easeOutCirc(float p);
float easeInOutCirc(float p);
float easeInExpo(float p);
float easeOutExpo(float p);
float easeInOutExpo(float p);
float easeInElastic(float p);
float easeOutElastic(float p);
float easeInOutElastic(float p);
float easeInBack(float p);
float easeOutBack(float p);
float easeInOutBack(float p);
float easeInBounce(float p);
float easeOutBounce(float p);
float easeInOutBounce(float p);

} // namespace Easing
