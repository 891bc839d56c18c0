#pragma once
// The `bv.noise` namespace that every VM has: the engine's simplex noise, deterministic value and
// gradient noise in wrapping 32-bit integer arithmetic (the same values on every machine, since
// game logic and terrain scripts build content from them), random numbers and the gun spread.
// The namespaces every VM gets go through the VM's global registration list, which the program
// installs at start-up (installCommonNamespaces).
#include "scriptapi/ScriptApiValues.h"

#include <cstdint>

namespace ScriptApi {

// The deterministic noise functions behind the bindings.
namespace Noise {
// 1 - h(n) / 2^30 for the lattice hash h of n: -1 (exclusive) to 1 (inclusive).
double latticeValue(int32_t n);
// The integer hash of one value (wrapping arithmetic, arithmetic right shifts).
int32_t hashInt(int32_t k);
int32_t intNoise2d(int32_t x, int32_t y, int32_t iSeed);
float floatNoise2d(float x, float y, int32_t iSeed);
double perlinNoise2d(float x, float y, int32_t iSeed);
// Summed value noise, each octave twice the size of the previous; NaN for no octave.
float octaveNoise2d(float x, float y, int32_t iOctaves, int32_t iSeed);
} // namespace Noise

} // namespace ScriptApi
