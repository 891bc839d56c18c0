#pragma once
// Small operations on blueprint documents that the writer, the importer and kit placement share:
// the colour text, vectors as JSON, axis codes and the in-place turn and shift of a whole blueprint
// on the cell grid. Pure functions over jsoncpp values; any thread.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace BlueprintUtil {

// Six upper-case hex digits, red (the lowest byte) first; alpha is not written.
std::string colorToHex(uint32_t uColor);

// Turns every child's "pos", "xaxis", "zaxis" and every joint's "posA", "posB" and four axes by
// the rotation after shifting by the offset (cells). Missing "joints" / "bodies" members are added
// as null and null bodies become {"childs": null}. False (and the document left transformed as
// far as it got) when the document or a body is neither an object nor null.
bool transformBlueprint(Json::Value& document, const Vec3& offset, const Quat& rotation);

// An axis-code value turned by the rotation; values that are not numbers or booleans stay.
void rotateAxis(const Quat& rotation, Json::Value& value);
// A child position, a corner of its cell: (p + offset) turned, rounded to integers.
void transformChildPos(const Quat& rotation, const Vec3& offset, Json::Value& value);
// A joint position names a cell, so it turns about the cell's centre; stored as whole reals.
void transformJointPos(const Quat& rotation, const Vec3& offset, Json::Value& value);

// The integer rotation with the columns x, z x x, z as a quaternion.
Quat rotationFromAxes(const Vec3i& xAxis, const Vec3i& zAxis);

// Axis code of a JSON value: the number clamped to int32, then its low byte (so 255 is -X);
// an invalid code asserts and gives the zero vector.
Vec3i axisFromJson(const Json::Value& value, int32_t iDefaultCode);

} // namespace BlueprintUtil

Json::Value vec3iToJson(const Vec3i& v);
Json::Value vec3fToJson(const Vec3& v);
