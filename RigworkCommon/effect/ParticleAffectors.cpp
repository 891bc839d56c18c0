/*
 * Drives a particle's look and motion from its age, with one apply per effect. Most effects turn
 * the age into a phase, look that up in a graph and write the result into the particle. Sizes,
 * position and step rotation are changed in place, so repeated calls build on one another, while
 * colour, cutoff, spin speed, pose weight and tile are set afresh. Divisors and float-to-integer
 * conversions that file data could push out of range are mostly tested first.
 */
#include "effect/ParticleAffectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kEpsilon = 0.00000011920929f;

// The phase of a particle for an affector with a period and a repeat flag.
float phase(const Particle& p, float fPeriod, bool bRepeat) {
  // Only the fraction of the elapsed periods counts: age 5 with period 2 gives 2.5 - 2 = 0.5. A
  // period near zero gives 1, the end of the curve.
  if (bRepeat) return fPeriod > kEpsilon ? p.fAge / fPeriod - std::floor(p.fAge / fPeriod) : 1.0f;
  return p.fLifetime > kEpsilon ? p.fAge / p.fLifetime : 1.0f;
}

int64_t remainder(int64_t a, int64_t b) { return b == 0 ? 0 : a % b; }
int64_t quotient(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }
// A frame number from a float a file can make as large as it likes (or not a number): clamped far
// beyond any frame count, so that the index arithmetic below stays inside 64 bits.
int64_t frameNumber(float f) { return f == f ? int64_t(std::clamp(f, -1e15f, 1e15f)) : 0; }
// A colour channel in 0..255, wrapping as the packed colour always has; a channel beyond any
// colour's range packs as 0 instead of overflowing the conversion.
uint32_t colourByte(float f) {
  // Going through a signed 64-bit integer keeps negative channels defined before the mask: 1.5
  // scales to 382 and packs as 126. Not-a-number fails the comparison and packs as 0.
  const float fScaled = f * 255.0f;
  return std::fabs(fScaled) < 1e15f ? uint32_t(int64_t(fScaled)) & 0xFFu : 0u;
}

} // namespace

std::optional<float> sampleParticleGraph(const ParticleGraph& graph, float x) {
  x = x <= 0.0f ? 0.0f : (x >= 1.0f ? 1.0f : x);
  // Finds the first point at or after x and blends back towards the one before it. With points (0,
  // 2) and (0.5, 4), x = 0.25 gives 4 + 0.5 * (2 - 4) = 3.
  for (size_t i = 1; i < graph.size(); ++i) {
    if (graph[i].fTime < x) continue;
    const float d = graph[i].fTime - graph[i - 1].fTime;
    if (d > kEpsilon)
      return graph[i].fValue + (graph[i].fTime - x) / d * (graph[i - 1].fValue - graph[i].fValue);
    return graph[i].fValue;
  }
  // Callers choose what a missing value means: scale and pose use the phase itself, velocity and
  // cutoff leave the particle as it was.
  return std::nullopt;
}

void ScaleEffect::apply(ParticleEmitterInstance&, Particle& p, float) {
  const float t = phase(p, fPeriod, bRepeat);
  const float v = sampleParticleGraph(graph, t).value_or(t);
  if (iAxis == 0 || iAxis == 3) p.fSizeX *= v;
  if (iAxis == 1 || iAxis == 3) p.fSizeY *= v;
  if (iAxis == 2 || iAxis == 3) p.fSizeZ *= v;
}

void PoseEffect::apply(ParticleEmitterInstance&, Particle& p, float) {
  const float t = phase(p, fPeriod, bRepeat);
  const float v = sampleParticleGraph(graph, t).value_or(t);
  const float fWeight = v * 65535.0f;
  // A pose index above 2 writes slot 2. A weight of 0.5 is stored as 32767, and one above 1 wraps
  // in 16 bits.
  p.arrPoseWeights[std::min<uint8_t>(uPoseIndex, 2)] =
      std::fabs(fWeight) < 1e15f ? uint16_t(int64_t(fWeight) & 0xFFFF) : uint16_t(0);
}

void VelocityEffect::apply(ParticleEmitterInstance& instance, Particle& p, float fStep) {
  const std::optional<float> v = sampleParticleGraph(graph, phase(p, fPeriod, bRepeat));
  if (!v) return;
  Vec3 offset(0.0f);
  if (iAxis == 0) offset = Vec3(*v, 0.0f, 0.0f);
  // Axis 1 is z and axis 2 is y here, whereas ScaleEffect takes them as y and z. Axis 3, the
  // default, moves nothing.
  if (iAxis == 1) offset = Vec3(0.0f, 0.0f, *v);
  if (iAxis == 2) offset = Vec3(0.0f, *v, 0.0f);
  if (bLocal && instance.pSystem) offset = instance.pSystem->rotation * offset;
  p.position += offset * fStep;
}

void CutoffEffect::apply(ParticleEmitterInstance&, Particle& p, float) {
  const std::optional<float> v = sampleParticleGraph(graph, phase(p, fPeriod, bRepeat));
  if (!v) return;
  // With length 1 and fade 0, the cutoff runs from -0.5 at graph value 0 to 1.51 at graph value 1.
  p.fCutoff = (fLength + 1.01f + 2.0f * fFade) * *v - (0.5f * fLength + fFade);
}

void ColorEffect::apply(ParticleEmitterInstance&, Particle& p, float) {
  const float t = p.fLifetime > kEpsilon ? std::clamp(p.fAge / p.fLifetime, 0.0f, 1.0f) : 1.0f;
  for (size_t i = 1; i < gradient.size(); ++i) {
    if (gradient[i].fTime < t) continue;
    const float d = gradient[i].fTime - gradient[i - 1].fTime;
    const Vec4 c = d > kEpsilon ? gradient[i].rgba +
                                      (gradient[i].fTime - t) / d * (gradient[i - 1].rgba - gradient[i].rgba)
                                : gradient[i].rgba;
    // Starting from baseColor keeps the tint from compounding over calls.
    p.color = c * p.baseColor;
    p.uPackedColor = colourByte(p.color.r) << 24 | colourByte(p.color.g) << 16 | colourByte(p.color.b) << 8 |
                     colourByte(p.color.a);
    return;
  }
}

void RotationBySpeedEffect::apply(ParticleEmitterInstance&, Particle& p, float) {
  const float s = std::clamp(glm::length(p.velocity), fMinSpeed, fMaxSpeed);
  // With limits 2 and 6, a particle moving at 4 gets (2 - 4) / (2 - 6) = half of fSpeed.
  p.fSpinSpeed = (fMinSpeed - s) / (fMinSpeed - fMaxSpeed) * fSpeed;
}

void RotationOverTimeEffect::apply(ParticleEmitterInstance& instance, Particle& p, float) {
  // A zero period or lifetime makes no phase; such a particle is left alone.
  const float fDivisor = bRepeat ? fPeriod : p.fLifetime;
  if (!(fDivisor > 0.0f)) return;
  const float t = bRepeat ? p.fAge / fPeriod - std::floor(p.fAge / fPeriod) : p.fAge / p.fLifetime;
  size_t i = 0;
  while (i < graph.size() && graph[i].fTime < t)
    ++i;
  if (i == graph.size()) return;
  // Before the first point both indices are 0, so the gap is zero and the first value holds; a
  // single-point graph therefore works here.
  const size_t j = i == 0 ? 0 : i - 1;
  const float d = graph[i].fTime - graph[j].fTime;
  const float f = d > 0.0f ? std::clamp((t - graph[j].fTime) / d, 0.0f, 1.0f) : 0.0f;
  const float e = (1.0f - f) * graph[j].fValue + f * graph[i].fValue;
  if (instance.pTechnique->iParticleType == 0) {
    // This particle type uses x as a plain angle, adding the graph's degrees as radians.
    p.stepRotation.x += e * 0.017453292f;
    return;
  }
  Vec3 axis(0.0f);
  const ParticleEmitterDesc& emitter = *instance.pEmitter;
  if (iAxis == 0) axis = bLocal ? emitter.rotationBasisX : Vec3(1.0f, 0.0f, 0.0f);
  if (iAxis == 1) axis = bLocal ? emitter.rotationAxis : Vec3(0.0f, 0.0f, 1.0f);
  if (iAxis == 2) axis = bLocal ? emitter.rotationBasisZ : Vec3(0.0f, 1.0f, 0.0f);
  if (iAxis > 2) return;
  // A quaternion takes half the angle, so this factor is half of the degree-to-radian one.
  const float h = e * 0.008726646f;
  const Quat q(std::cos(h), axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h));
  p.stepRotation = q * p.stepRotation;
}

void TextureAnimatorEffect::apply(ParticleEmitterInstance& instance, Particle& p, float) {
  const ParticleTechnique& technique = *instance.pTechnique;
  const bool bBillboard = technique.iParticleType == 0;
  // In 64 bits: a file's tile counts and frame range may be as large as 32 bits hold.
  int64_t iRows = 1, iColumns = 1;
  if (bBillboard) {
    iRows = std::max<int64_t>(technique.iTileRows, 1);
    iColumns = std::max<int64_t>(technique.iTileColumns, 1);
  } else if (technique.material.bHasUvFrames) {
    iRows = std::max<int64_t>(technique.material.iUvFrameRows, 1);
    iColumns = std::max<int64_t>(technique.material.iUvFrameColumns, 1);
  }
  int64_t n = iMode == 2 || iAnimation == 0 ? iRows * iColumns : iAnimation == 1 ? iColumns : iRows;
  int64_t s = iStartIndex;
  // The end index is exclusive: start 2 and end 6 on a 32-cell sheet leave 4 frames, 2 to 5.
  n = std::min(n - s, int64_t(iEndIndex) - s);
  // An empty range falls back to one frame at index 0, which also keeps n positive for the
  // divisions below.
  if (n <= 0) {
    s = 0;
    n = 1;
  }
  const int64_t iRandom = int32_t(p.uRandomValue);
  int64_t iRow = 0, iColumn = 0;
  bool bPlaced = false;
  int64_t f = 0;
  if (iMode == 0) {
    float x = p.fLifetime > 0.0f ? p.fAge / p.fLifetime : 1.0f;
    if (bUseGraph)
      if (std::optional<float> v = sampleParticleGraph(graph, x)) x = *v;
    // At the end of life x is 1 and the floor equals n, which the remainder brings back to 0.
    f = remainder(frameNumber(std::floor(float(n) * x)), n);
  } else if (iMode == 1) {
    const float x = fFrameTime != 0.0f ? p.fAge / fFrameTime : 0.0f;
    if (!bUseGraph) {
      f = frameNumber(x);
      // With 4 frames, frame number 6 becomes 2 when repeating and stays at 3 otherwise.
      if (f >= n) f = bRepeat ? remainder(f, n) : n - 1;
    } else if (x >= float(n) && !bRepeat) {
      f = n - 1;
    } else {
      float y = n > 0 ? x / float(n) - std::floor(x / float(n)) : 1.0f;
      if (std::optional<float> v = sampleParticleGraph(graph, y)) y = *v;
      f = frameNumber(y * float(n));
    }
  } else if (iMode == 2) {
    // Age plays no part, so the cell stays the same while uRandomValue does.
    const int64_t iIndex = s + remainder(iRandom, n);
    iRow = quotient(iIndex, iColumns);
    iColumn = remainder(iIndex, iColumns);
    bPlaced = true;
  }
  if (!bPlaced) {
    if (iAnimation == 0) {
      const int64_t iIndex = f + s;
      // Cells are numbered along rows: index 10 with 8 columns is row 1, column 2.
      iRow = quotient(iIndex, iColumns);
      iColumn = remainder(iIndex, iColumns);
    } else if (iAnimation == 1) {
      // The random value picks the row and the frames run along it; animation 2 swaps the two
      // roles.
      iRow = remainder(iRandom, iRows);
      iColumn = s + remainder(f, n);
    } else if (iAnimation == 2) {
      iRow = s + remainder(f, n);
      iColumn = remainder(iRandom, iColumns);
    }
  }
  if (bBillboard) {
    p.uTileU = floatToHalf(float(iColumn) * technique.fTileWidth + technique.arrAtlasRect[0]);
    // Rows are flipped: of 4 rows, row 0 lies three tile heights above the atlas origin in V.
    p.uTileV = floatToHalf(float(iRows - iRow - 1) * technique.fTileHeight + technique.arrAtlasRect[1]);
  } else {
    // The low 16 bits of the frame index, in unsigned arithmetic that wraps where a huge sheet's would not.
    p.uTileU = uint16_t((uint64_t(iColumns) * uint64_t(iRow) + uint64_t(iColumn)) & 0xFFFFu);
  }
}
