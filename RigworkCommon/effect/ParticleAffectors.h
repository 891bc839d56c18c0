#pragma once
// The affectors of a technique: each changes every live particle once per step as a function of
// its age (texture tile, size, movement, cutoff, colour, spin, rotation, pose weight).
#include "effect/ParticleDefinition.h"
#include "effect/ParticleTypes.h"

#include <cstdint>
#include <cstring>
#include <optional>

// The graph's value at x (clamped to 0..1); nothing for fewer than two points or past the last.
std::optional<float> sampleParticleGraph(const ParticleGraph& graph, float x);
// The float-to-half conversion of the GPU records (rounding to nearest, ties away from zero).
inline uint16_t floatToHalf(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  const uint32_t uSign = (u >> 16) & 0x8000u;
  const uint32_t uExponent = (u >> 23) & 0xFFu;
  uint32_t uMantissa = u & 0x7FFFFFu;
  if (uExponent == 0xFF) return uint16_t(uSign | 0x7C00u | (uMantissa ? 0x200u : 0u));
  const int32_t iExponent = int32_t(uExponent) - 127 + 15;
  if (iExponent >= 31) return uint16_t(uSign | 0x7C00u);
  if (iExponent <= 0) {
    if (iExponent < -10) return uint16_t(uSign);
    uMantissa |= 0x800000u;
    const uint32_t uShift = uint32_t(14 - iExponent);
    uint32_t uHalf = uMantissa >> uShift;
    if ((uMantissa >> (uShift - 1)) & 1u) ++uHalf; // half up: ties away from zero
    return uint16_t(uSign | uHalf);
  }
  uint32_t uHalf = (uint32_t(iExponent) << 10) | (uMantissa >> 13);
  if (uMantissa & 0x1000u) ++uHalf; // the 13 dropped bits rounded half up
  return uint16_t(uSign | uHalf);
}

class ParticleEngineEffect {
public:
  virtual ~ParticleEngineEffect() = default;
  virtual void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) = 0;
};

class TextureAnimatorEffect : public ParticleEngineEffect {
public:
  int32_t iEndIndex = 0, iStartIndex = 0;
  uint8_t bRepeat = 0;
  float fFrameTime = 0.16f;
  int32_t iMode = 0, iAnimation = 0;
  uint8_t bUseGraph = 0;
  ParticleGraph graph;
  void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) override;
};

class ScaleEffect : public ParticleEngineEffect {
public:
  ParticleGraph graph;
  int32_t iAxis = 3;
  float fPeriod = 0.0f;
  uint8_t bRepeat = 0;
  void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) override;
};

class VelocityEffect : public ParticleEngineEffect {
public:
  ParticleGraph graph;
  int32_t iAxis = 3;
  float fPeriod = 0.0f;
  uint8_t bRepeat = 0, bLocal = 0;
  void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) override;
};

class CutoffEffect : public ParticleEngineEffect {
public:
  ParticleGraph graph;
  float fPeriod = 0.0f;
  uint8_t bRepeat = 0;
  float fLength = 1.0f, fFade = 0.0f;
  void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) override;
};

class ColorEffect : public ParticleEngineEffect {
public:
  ParticleGradient gradient;
  void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) override;
};

class RotationBySpeedEffect : public ParticleEngineEffect {
public:
  float fSpeed = 0.0f, fMinSpeed = 0.0f, fMaxSpeed = 0.0f;
  void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) override;
};

class RotationOverTimeEffect : public ParticleEngineEffect {
public:
  ParticleGraph graph;
  int32_t iAxis = 3;
  float fPeriod = 0.0f;
  uint8_t bLocal = 0, bRepeat = 0;
  void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) override;
};

class PoseEffect : public ParticleEngineEffect {
public:
  ParticleGraph graph;
  float fPeriod = 0.0f;
  uint8_t bRepeat = 0;
  uint8_t uPoseIndex = 0;
  void apply(ParticleEmitterInstance& instance, Particle& particle, float fStep) override;
};
