#pragma once
// The falloff of a ground brush: the weight of a sample from t = max(1 - d / r, 0) and u = d / r,
// d being the sample's distance from the brush centre and r the brush radius. A brush has no state;
// the editor keeps one shared instance of each kind (brushKinds) and the tool record points at one.
#include <array>
#include <cmath>

namespace plotsmith {

class Brush {
public:
  virtual ~Brush() = default;
  virtual float falloff(float fT, float fU) const = 0;
};

// Weight 1 - d / r: full at the centre, none at the rim.
class LinearBrush final : public Brush {
public:
  float falloff(float fT, float) const override { return fT; }
};

// Smoothstep of t: flat at the centre and at the rim.
class SmoothBrush final : public Brush {
public:
  float falloff(float fT, float) const override { return 3.0f * fT * fT - 2.0f * fT * fT * fT; }
};

// Full over most of the circle, falling off quickly near the rim.
class RoundedBrush final : public Brush {
public:
  float falloff(float fT, float) const override { return 1.0f - (1.0f - fT) * (1.0f - fT); }
};

// A peak at the centre.
class SharpBrush final : public Brush {
public:
  float falloff(float fT, float) const override { return fT * fT; }
};

// Full weight everywhere inside the circle (a sample whose t is not a number included).
class SolidBrush final : public Brush {
public:
  float falloff(float fT, float) const override { return std::isnan(fT) || fT <= 1.0f ? 1.0f : 0.0f; }
};

// A bell: 1.1968268 at the centre (above 1), about 0.0133 at the rim.
class GaussBrush final : public Brush {
public:
  float falloff(float fT, float) const override {
    return std::exp(-4.5f * (1.0f - fT) * (1.0f - fT)) * 1.1968268f;
  }
};

// The shared brushes in the brush window's order (Linear first: the tool record's default).
struct BrushKind {
  const char* szName;
  const Brush* pBrush;
};
const std::array<BrushKind, 6>& brushKinds();
const Brush& defaultBrush();

// One application of a brush: centre in metres from the tile's corner, radius, strength.
struct BrushStroke {
  float fX = 0.0f;
  float fY = 0.0f;
  float fRadius = 1.0f;
  float fStrength = 1.0f;
  const Brush* pBrush = nullptr; // linear when null
};

// The time a brush is held, turned into strokes: one 0.05 s step is due first at once (the timer
// starts full), and the steps a slow frame missed make one stronger stroke instead of several.
class StrokeTimer {
public:
  static constexpr float kStep = 0.05f;
  void add(float fDt) { m_fTimer += fDt; }
  // The due whole steps in seconds, taken off the timer; 0 while less than a step is due.
  float take() {
    if (m_fTimer < kStep) return 0.0f;
    const float fSteps = kStep * float(int(m_fTimer * 20.0f));
    m_fTimer -= fSteps;
    return fSteps;
  }
  void reset() { m_fTimer = kStep; }
  float get() const { return m_fTimer; }

private:
  float m_fTimer = kStep;
};

// A stroke's strength (0-1) from the seconds it stands for and the tool's strength (0-100): a
// second of strength 100 is ten full strokes.
inline float strokeStrength(float fSeconds, int iStrength) {
  const float fStrength = fSeconds * float(iStrength) * 0.099999994f;
  return fStrength < 1.0f ? fStrength : 1.0f;
}

} // namespace plotsmith
