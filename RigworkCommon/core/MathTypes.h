#pragma once
// The engine's vector, rotation and colour types. They are glm's, so that the math operations
// (products, casts, interpolation, rotation) come with them.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include <string_view>

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec3f = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // components x, y, z, w; constructor order w, x, y, z
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

// RGBA colour, each component 0..1.
struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

  // Reads "RRGGBB" or "RRGGBBAA" (leading '#' skipped, alpha ff when left out) into a colour;
  // texts shorter than 6 characters give opaque white, the digits are read as far as they go.
  static void fromHexString(Color& colour, std::string_view text);
  friend bool operator==(const Color&, const Color&) = default;
};
