#pragma once
// The engine's vector, rotation and colour types. They are glm's, so that the math operations
// (products, casts, interpolation, rotation) come with them.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string_view>

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec3f = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat; // components x, y, z, w; constructor order w, x, y, z

// Column-major 3 x 3 and 4 x 4 float matrices. They are glm's matrices with a few named
// constructions; glm's operations take them and their results convert back.
struct Mat3 : glm::mat3 {
  using Base = glm::mat3;
  using Base::Base;
  Mat3() = default;
  Mat3(const glm::mat3& m) : glm::mat3(m) {} // NOLINT: glm results convert back

  static const Mat3 identity;
};

struct Mat4 : glm::mat4 {
  using Base = glm::mat4;
  using Base::Base;
  Mat4() = default;
  Mat4(const glm::mat4& m) : glm::mat4(m) {} // NOLINT: glm results convert back

  static const Mat4 identity;

  // Right-handed perspective looking along -Z, depth 0 at near and 1 at far; fov in degrees
  // is the vertical angle.
  static Mat4 perspectiveFov(float fFovDegrees, float fWidth, float fHeight, float fNear, float fFar);
  // Orthographic projection; view-space z = -near maps to depth 1 and z = -far to depth 0.
  static Mat4 orthographic(float fLeft, float fRight, float fBottom, float fTop, float fNear, float fFar);
};

inline const Mat3 Mat3::identity{1.0f};
inline const Mat4 Mat4::identity{1.0f};

// RGBA colour, each component 0..1.
struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

  constexpr Color() = default;
  // Components left out stay 1, as in the default colour.
  constexpr Color(float fRed, float fGreen = 1.0f, float fBlue = 1.0f, float fAlpha = 1.0f)
      : r(fRed), g(fGreen), b(fBlue), a(fAlpha) {}
  // The colour a hex text names ("#ffd046", "ffd046", "#ffd04680"); opaque white when it is shorter
  // than six digits.
  explicit Color(const char* szText) { fromHexString(*this, szText != nullptr ? szText : ""); }

  // Reads "RRGGBB" or "RRGGBBAA" (leading '#' skipped, alpha ff when left out) into a colour;
  // texts shorter than 6 characters give opaque white, the digits are read as far as they go.
  static void fromHexString(Color& colour, std::string_view text);
  friend bool operator==(const Color&, const Color&) = default;
};

// A colour of float components from an alpha given in double precision.
inline Color makeColor(float fRed, float fGreen, float fBlue, double dAlpha) {
  return Color{fRed, fGreen, fBlue, float(dAlpha)};
}
