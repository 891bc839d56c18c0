/*
 * Turns and shifts a blueprint's JSON in place on the cell grid, and converts colours, axis codes
 * and vectors between their JSON and in-memory forms. The walk over the document takes joints
 * first and bodies second, and passes each axis code and position to its own helper. Every turned
 * value is rounded back to the grid, so the rotation should map grid axes onto grid axes.
 */
#include "creation/BlueprintUtil.h"

#include "core/Util.h"
#include "core/math/Transform.h"

#include <json/value.h>

#include <cmath>
#include <cstdint>

namespace BlueprintUtil {

std::string colorToHex(uint32_t uColor) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(6, '0');
  for (int i = 0; i < 3; ++i) {
    // Bytes are taken from the lowest up: 0xFF3A10C8 gives C8, 10 and 3A, so "C8103A".
    const uint8_t uByte = uint8_t(uColor >> (8 * i));
    s[size_t(2 * i)] = kDigits[uByte >> 4];
    s[size_t(2 * i + 1)] = kDigits[uByte & 0xF];
  }
  return s;
}

Vec3i axisFromJson(const Json::Value& value, int32_t iDefaultCode) {
  int32_t iCode = iDefaultCode;
  if (value.isNumeric() || value.isBool()) iCode = jsonAsIntClamped(value, iDefaultCode);
  return Vec3i::fromAxis(int8_t(uint8_t(uint32_t(iCode) & 0xFF)), Vec3i());
}

void rotateAxis(const Quat& rotation, Json::Value& value) {
  if (!(value.isNumeric() || value.isBool())) return;
  const Vec3i v = axisFromJson(value, 0);
  const Vec3 w = rotation * Vec3(v);
  // The turn leaves float error such as 0.9999999, which a plain cast would cut to 0, so the
  // components are rounded before they become a code.
  const Vec3i r(int32_t(std::round(w.x)), int32_t(std::round(w.y)), int32_t(std::round(w.z)));
  value = Json::Value(int32_t(Vec3i::toAxis(r)));
}

namespace {

// A blueprint may hold any number: coordinates are taken into the 32-bit range before the turn, so
// that an infinite one cannot spoil the others (infinity times 0 is no number), and the turned
// value is clamped again when rounded. The importer refuses positions that far out.
Vec3 clampedCoordinates(const Json::Value& value) {
  const Vec3 v = jsonToVec3f(value, Vec3(0.0f));
  constexpr float kLimit = 2147483648.0f;
  return glm::clamp(v, Vec3(-kLimit), Vec3(kLimit));
}

int32_t roundedCell(float f) {
  // NaN would fail both range tests below and reach the cast, which is undefined for it.
  if (std::isnan(f)) return 0;
  const double d = std::round(double(f));
  return d <= -2147483648.0 ? INT32_MIN : d >= 2147483647.0 ? INT32_MAX : int32_t(d);
}

} // namespace

void transformChildPos(const Quat& rotation, const Vec3& offset, Json::Value& value) {
  if (!value.isObject()) return;
  const Vec3 w = rotation * (clampedCoordinates(value) + offset);
  value["x"] = roundedCell(w.x);
  value["y"] = roundedCell(w.y);
  value["z"] = roundedCell(w.z);
}

void transformJointPos(const Quat& rotation, const Vec3& offset, Json::Value& value) {
  if (!value.isObject()) return;
  // In a quarter turn about z, cell (2, 0, 0) has its centre (2.5, 0.5, 0.5) moved to (-0.5, 2.5,
  // 0.5), which is cell (-1, 2, 0); turning the corner alone would give (0, 2, 0).
  const Vec3 w = rotation * (clampedCoordinates(value) + Vec3(0.5f) + offset);
  value["x"] = double(roundedCell(w.x - 0.5f));
  value["y"] = double(roundedCell(w.y - 0.5f));
  value["z"] = double(roundedCell(w.z - 0.5f));
}

bool transformBlueprint(Json::Value& document, const Vec3& offset, const Quat& rotation) {
  if (!document.isObject() && !document.isNull()) return false;
  // Joints are turned before any body is checked, so they stay turned when a bad body ends the
  // walk with false.
  Json::Value& joints = document["joints"];
  if (joints.isArray()) {
    for (Json::Value& joint : joints) {
      if (!joint.isObject()) continue;
      for (const char* szKey : {"xaxisA", "zaxisA", "xaxisB", "zaxisB"})
        if (joint.isMember(szKey)) rotateAxis(rotation, joint[szKey]);
      for (const char* szKey : {"posA", "posB"})
        if (joint.isMember(szKey)) transformJointPos(rotation, offset, joint[szKey]);
    }
  }
  Json::Value& bodies = document["bodies"];
  if (!bodies.isArray()) return true;
  for (Json::Value& body : bodies) {
    if (!body.isObject() && !body.isNull()) return false;
    Json::Value& childs = body["childs"];
    if (!childs.isArray()) continue;
    for (Json::Value& child : childs) {
      if (!child.isObject()) continue;
      for (const char* szKey : {"xaxis", "zaxis"})
        if (child.isMember(szKey)) rotateAxis(rotation, child[szKey]);
      if (child.isMember("pos")) transformChildPos(rotation, offset, child["pos"]);
    }
  }
  return true;
}

// The y column is z cross x: x = (1, 0, 0) and z = (0, 0, 1) give y = (0, 1, 0), the identity. The
// axes must be perpendicular unit vectors, since parallel ones leave a zero column.
Quat rotationFromAxes(const Vec3i& xAxis, const Vec3i& zAxis) {
  const glm::ivec3 yAxis =
      glm::ivec3(zAxis.y * xAxis.z - zAxis.z * xAxis.y, zAxis.z * xAxis.x - zAxis.x * xAxis.z,
                 zAxis.x * xAxis.y - zAxis.y * xAxis.x);
  glm::mat3 m(1.0f);
  m[0] = Vec3(xAxis);
  m[1] = Vec3(yAxis);
  m[2] = Vec3(zAxis);
  return glm::quat_cast(m);
}

} // namespace BlueprintUtil

Json::Value vec3iToJson(const Vec3i& v) {
  Json::Value value(Json::objectValue);
  value["x"] = v.x;
  value["y"] = v.y;
  value["z"] = v.z;
  return value;
}

Json::Value vec3fToJson(const Vec3& v) {
  Json::Value value(Json::objectValue);
  value["x"] = double(v.x);
  value["y"] = double(v.y);
  value["z"] = double(v.z);
  return value;
}
