#pragma once
// The falloff of a ground brush: the weight of a sample from t = max(1 - d / r, 0) and u = d / r,
// d being the sample's distance from the brush centre and r the brush radius.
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

// Full weight everywhere inside the circle.
class SolidBrush final : public Brush {
public:
  float falloff(float, float) const override { return 1.0f; }
};

// One application of a brush: centre in metres from the tile's corner, radius, strength.
struct BrushStroke {
  float fX = 0.0f;
  float fY = 0.0f;
  float fRadius = 1.0f;
  float fStrength = 1.0f;
  const Brush* pBrush = nullptr; // linear when null
};

} // namespace plotsmith
