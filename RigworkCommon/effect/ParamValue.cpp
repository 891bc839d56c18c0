/*
 * Stores one effect parameter as a type tag plus a fixed payload of bytes, and converts it to and
 * from JSON, a bit stream and typed results. Texts too long for the payload live in a heap block
 * whose pointer sits in the payload, so copying, moving and clearing have to treat that one type
 * apart. Values enter through the make functions, fromJson() or deserialize(). The free getters
 * look a name up in a ParamMap, check the tag, and log a mismatch before giving a substitute.
 * Colours and rotations pass through the helper functions between the two groups.
 */
#include "effect/ParamValue.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "effect/EffectManager.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

namespace {

// Indexed by the numeric value of ParamType, so the order here has to follow the enum.
const char* const kTypeNames[] = {"None", "Float", "Vec2",  "Vec3", "Vec4",       "Uuid",       "Bytes",
                                  "Bool", "UVec4", "Color", "Hash", "LongString", "ShortString"};

// The largest-diagonal conversion of a rotation matrix into a quaternion.
Quat quatFromMatrix(const glm::mat3& m) {
  // A positive trace means w is large enough to divide by. For the identity the trace is 3, s is 4
  // and w comes out as 1. Otherwise the largest diagonal element picks the component to solve
  // first, which keeps the divisor s away from zero.
  const float fTrace = m[0][0] + m[1][1] + m[2][2];
  Quat q;
  if (fTrace > 0.0f) {
    const float s = std::sqrt(fTrace + 1.0f) * 2.0f;
    q.w = 0.25f * s;
    // glm indexes as m[column][row], and the signs of these differences depend on it: swapping the
    // indices would give the inverse rotation.
    q.x = (m[1][2] - m[2][1]) / s;
    q.y = (m[2][0] - m[0][2]) / s;
    q.z = (m[0][1] - m[1][0]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    // A half turn about X has the diagonal 1, -1, -1 and so a trace of -1. Here s becomes 4, x
    // becomes 1 and the other components 0.
    const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    q.w = (m[1][2] - m[2][1]) / s;
    q.x = 0.25f * s;
    q.y = (m[1][0] + m[0][1]) / s;
    q.z = (m[2][0] + m[0][2]) / s;
  } else if (m[1][1] > m[2][2]) {
    const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    q.w = (m[2][0] - m[0][2]) / s;
    q.x = (m[1][0] + m[0][1]) / s;
    q.y = 0.25f * s;
    q.z = (m[2][1] + m[1][2]) / s;
  } else {
    const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    q.w = (m[0][1] - m[1][0]) / s;
    q.x = (m[2][0] + m[0][2]) / s;
    q.y = (m[2][1] + m[1][2]) / s;
    q.z = 0.25f * s;
  }
  return q;
}

// The names the getters' messages use: from the effect manager's tables.
std::string parameterNameOf(uint64_t uName) {
  // Without an effect manager the name is empty, so the getters can still report.
  return g_rigworkEffectManager ? g_rigworkEffectManager->getParameterName(uName) : std::string();
}
std::string effectNameOf(uint64_t uEffect) {
  if (uEffect == 0 || !g_rigworkEffectManager) return "unknown";
  const EffectDefinition* pDefinition = g_rigworkEffectManager->getDefinition(uEffect);
  return pDefinition ? pDefinition->sName : "unknown";
}

// Only logs; what to return after a mismatch is left to the getter that calls it.
void reportType(const char* szGetter, uint64_t uName, const ParamValue& value, uint64_t uEffect) {
  RW_LOG_ERROR(szGetter, " Param: '", parameterNameOf(uName), "' recieved type '",
               paramTypeName(value.getType()), "' Effect: '", effectNameOf(uEffect), "'");
}

} // namespace

const char* paramTypeName(ParamType eType) {
  const size_t i = size_t(eType);
  return i < std::size(kTypeNames) ? kTypeNames[i] : "";
}

// ---- the value ----

ParamValue::ParamValue(const ParamValue& other) { *this = other; }

// Both constructors run through assignment, which begins with reset(). This relies on m_eType not
// starting out as LongString, or reset() would free a pointer that was never stored.
ParamValue::ParamValue(ParamValue&& other) noexcept { *this = std::move(other); }

// The self check has to come before reset(), which would otherwise free the text about to be
// copied. A long text is duplicated because each value frees its own block.
ParamValue& ParamValue::operator=(const ParamValue& other) {
  if (this == &other) return *this;
  reset();
  if (other.m_eType == ParamType::LongString) {
    const char* sz = other.longText();
    setString(sz, sz ? std::strlen(sz) : 0);
    m_eType = ParamType::LongString;
    // A source without a text pointer stays a LongString with a null pointer, which toString()
    // reads as empty and serialize() refuses.
    if (!sz) {
      char* pNull = nullptr;
      std::memcpy(m_payload, &pNull, sizeof(pNull));
    }
  } else {
    // The other types keep everything inside the payload, so a plain byte copy is complete.
    m_eType = other.m_eType;
    std::memcpy(m_payload, other.m_payload, kPayload);
  }
  return *this;
}

// Takes over the payload, including a heap pointer if there is one. The source must then drop to
// None, or both destructors would free the same block.
ParamValue& ParamValue::operator=(ParamValue&& other) noexcept {
  if (this == &other) return *this;
  reset();
  m_eType = other.m_eType;
  std::memcpy(m_payload, other.m_payload, kPayload);
  other.m_eType = ParamType::None;
  std::memset(other.m_payload, 0, kPayload);
  return *this;
}

ParamValue::~ParamValue() { reset(); }

// The pointer is copied out of the byte array rather than read through a cast, so the payload
// needs no particular alignment for it. The result has meaning only while the type is LongString.
char* ParamValue::longText() const {
  char* p = nullptr;
  std::memcpy(&p, m_payload, sizeof(p));
  return p;
}

// The block is freed while the tag and pointer are still there; clearing either first would leak
// it.
void ParamValue::reset() {
  if (m_eType == ParamType::LongString) std::free(longText());
  m_eType = ParamType::None;
  std::memset(m_payload, 0, kPayload);
}

// The text must not point into this value's own storage, because reset() clears or frees that
// before the copy. A text of kPayload - 1 characters still fits inline with its terminator; one of
// kPayload characters goes to the heap.
void ParamValue::setString(const char* szText, size_t uLength) {
  reset();
  if (uLength < kPayload) {
    m_eType = ParamType::ShortString;
    if (uLength) std::memcpy(m_payload, szText, uLength);
    m_payload[uLength] = 0;
    return;
  }
  // Has to be malloc, as reset() releases the block with free. If it fails, the value stays at
  // None.
  char* p = static_cast<char*>(std::malloc(uLength + 1));
  if (!p) {
    RW_LOG_ERROR("Single memory allocation failed (", uLength + 1, ")");
    return;
  }
  std::memcpy(p, szText, uLength);
  p[uLength] = 0;
  m_eType = ParamType::LongString;
  std::memcpy(m_payload, &p, sizeof(p));
}

ParamValue ParamValue::makeFloat(float f) {
  ParamValue v;
  v.m_eType = ParamType::Float;
  v.floats()[0] = f;
  return v;
}
ParamValue ParamValue::makeVec2(const Vec2& x) {
  ParamValue v;
  v.m_eType = ParamType::Vec2;
  v.floats()[0] = x.x;
  v.floats()[1] = x.y;
  return v;
}
ParamValue ParamValue::makeVec3(const Vec3& x) {
  ParamValue v;
  v.m_eType = ParamType::Vec3;
  // Copies three floats starting at x, which needs x, y and z to lie next to each other in Vec3.
  std::memcpy(v.floats(), &x.x, sizeof(float) * 3);
  return v;
}
ParamValue ParamValue::makeVec4(const Vec4& x) {
  ParamValue v;
  v.m_eType = ParamType::Vec4;
  std::memcpy(v.floats(), &x.x, sizeof(float) * 4);
  return v;
}
// Same payload as a Vec4; only the tag differs, which is why equals() and asVec4() treat the two
// alike.
ParamValue ParamValue::makeColor(const Vec4& x) {
  ParamValue v = makeVec4(x);
  v.m_eType = ParamType::Color;
  return v;
}
ParamValue ParamValue::makeUuid(const Uuid& uuid) {
  ParamValue v;
  v.m_eType = ParamType::Uuid;
  std::memcpy(v.m_payload, uuid.m_arrBytes.data(), 16);
  return v;
}
ParamValue ParamValue::makeBool(bool b) {
  ParamValue v;
  v.m_eType = ParamType::Bool;
  v.m_payload[0] = b ? 1 : 0;
  return v;
}
ParamValue ParamValue::makeUVec4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  ParamValue v;
  v.m_eType = ParamType::UVec4;
  const uint32_t arr[4] = {x, y, z, w};
  std::memcpy(v.m_payload, arr, 16);
  return v;
}
ParamValue ParamValue::makeHash(uint32_t u) {
  ParamValue v;
  v.m_eType = ParamType::Hash;
  std::memcpy(v.m_payload, &u, 4);
  return v;
}
ParamValue ParamValue::makeString(std::string_view text) {
  ParamValue v;
  v.setString(text.data(), text.size());
  return v;
}
// The length is in byte 0 and the data starts at byte 2, a layout that equals(), serialize() and
// deserialize() share. Input longer than kMaxBytes is cut here without a message.
ParamValue ParamValue::makeBytes(const uint8_t* pBytes, uint8_t uLength) {
  ParamValue v;
  v.m_eType = ParamType::Bytes;
  v.m_payload[0] = std::min(uLength, kMaxBytes);
  if (v.m_payload[0]) std::memcpy(v.m_payload + 2, pBytes, v.m_payload[0]);
  return v;
}

// Gives text for the two string types only; a number or a vector yields an empty string, not its
// printed form.
std::string ParamValue::toString() const {
  if (m_eType == ParamType::ShortString) return std::string(reinterpret_cast<const char*>(m_payload));
  if (m_eType == ParamType::LongString) {
    const char* sz = longText();
    return sz ? std::string(sz) : std::string();
  }
  return {};
}

Vec2 ParamValue::asVec2(const Vec2& fallback) const {
  return m_eType == ParamType::Vec2 ? Vec2(floats()[0], floats()[1]) : fallback;
}

// Accepts the four-component types too and drops the last component, whereas asVec2() takes
// nothing but a Vec2.
Vec3 ParamValue::asVec3(const Vec3& fallback) const {
  if (m_eType == ParamType::Vec3 || m_eType == ParamType::Vec4 || m_eType == ParamType::Color)
    return Vec3(floats()[0], floats()[1], floats()[2]);
  return fallback;
}

Vec4 ParamValue::asVec4(const Vec4& fallback) const {
  if (m_eType == ParamType::Vec4 || m_eType == ParamType::Color)
    return Vec4(floats()[0], floats()[1], floats()[2], floats()[3]);
  return fallback;
}

// The payload holds x, y, z, w while the Quat constructor takes w first, so a stored (0, 0, 0, 1)
// is the identity. A Vec3 is read as Euler angles in degrees.
Quat ParamValue::asQuat(const Quat& fallback) const {
  if (m_eType == ParamType::Vec4) return Quat(floats()[3], floats()[0], floats()[1], floats()[2]);
  if (m_eType == ParamType::Vec3) return eulerDegreesToQuat(Vec3(floats()[0], floats()[1], floats()[2]));
  return fallback;
}

uint32_t ParamValue::asHash(uint32_t uDefault) const {
  if (m_eType != ParamType::Hash) return uDefault;
  uint32_t u = 0;
  std::memcpy(&u, m_payload, 4);
  return u;
}

Uuid ParamValue::asUuid(const Uuid& fallback) const {
  return m_eType == ParamType::Uuid ? Uuid::fromBytes(m_payload) : fallback;
}

// Leaves out untouched for any other type, so the caller has to fill it beforehand.
void ParamValue::asUVec4(uint32_t (&out)[4]) const {
  if (m_eType == ParamType::UVec4) std::memcpy(out, m_payload, 16);
}

bool ParamValue::equals(const ParamValue& other) const {
  const bool bVec4 = (m_eType == ParamType::Vec4 || m_eType == ParamType::Color) &&
                     (other.m_eType == ParamType::Vec4 || other.m_eType == ParamType::Color);
  // Strings compare by their text, before the tags are looked at, so the inline and heap forms of
  // one text are equal.
  if (isString() && other.isString()) return toString() == other.toString();
  if (m_eType != other.m_eType && !bVec4) return false;
  auto floatsEqual = [&](int n) {
    // Compares numerically, not by bits: 0 equals -0, and a NaN makes the values unequal, even to
    // themselves.
    for (int i = 0; i < n; ++i)
      if (!(floats()[i] == other.floats()[i])) return false;
    return true;
  };
  switch (m_eType) {
  // Two None values do not count as equal, and comparing them asserts.
  case ParamType::None:
    RW_ASSERT_TEXT("non implemented!");
    return false;
  case ParamType::Float:
    return floatsEqual(1);
  case ParamType::Vec2:
    return floatsEqual(2);
  case ParamType::Vec3:
    return floatsEqual(3);
  case ParamType::Vec4:
  case ParamType::Color:
    return floatsEqual(4);
  case ParamType::Uuid:
  case ParamType::UVec4:
    return std::memcmp(m_payload, other.m_payload, 16) == 0;
  case ParamType::Bytes:
    // The lengths are compared first, so that one length then bounds the read on both sides.
    return m_payload[0] == other.m_payload[0] &&
           std::memcmp(m_payload + 2, other.m_payload + 2, m_payload[0]) == 0;
  case ParamType::Bool:
    return m_payload[0] == other.m_payload[0];
  case ParamType::Hash:
    return std::memcmp(m_payload, other.m_payload, 4) == 0;
  default:
    return false;
  }
}

// Writes the type byte, then a body whose form depends on the type. deserialize() reads the same
// fields in the same order, so the two have to change together.
bool ParamValue::serialize(BitStream& stream) const {
  if (m_eType == ParamType::None) {
    RW_ASSERT_TEXT("non implemented!");
    return false;
  }
  stream.Write<uint8_t>(uint8_t(m_eType));
  switch (m_eType) {
  case ParamType::Float:
  case ParamType::Hash:
    // Floats travel as their raw 32 bits, so the exact value survives.
    stream.Write<uint32_t>(*reinterpret_cast<const uint32_t*>(m_payload));
    break;
  case ParamType::Vec2:
  case ParamType::Vec3:
  case ParamType::Vec4:
  case ParamType::Color:
  case ParamType::UVec4: {
    const int n = m_eType == ParamType::Vec2 ? 2 : m_eType == ParamType::Vec3 ? 3 : 4;
    for (int i = 0; i < n; ++i)
      stream.Write<uint32_t>(reinterpret_cast<const uint32_t*>(m_payload)[i]);
    break;
  }
  case ParamType::Uuid:
    stream.Write<Uuid>(Uuid::fromBytes(m_payload));
    break;
  case ParamType::Bytes:
    stream.Write<uint8_t>(m_payload[0]);
    if (m_payload[0]) stream.WriteBytes(m_payload + 2, m_payload[0]);
    break;
  case ParamType::Bool:
    stream.WriteBool(m_payload[0] != 0);
    break;
  case ParamType::LongString:
  case ParamType::ShortString: {
    if (m_eType == ParamType::LongString && !longText()) {
      RW_ASSERT_TEXT("failed to serialize string because string was null");
      return false;
    }
    const std::string s = toString();
    // The count has 16 bits, so a longer text is cut to 65535 bytes; the count and the bytes
    // written use the same limit. The alignment that follows is matched by the one in
    // deserialize().
    stream.Write<uint16_t>(uint16_t(std::min<size_t>(s.size(), 0xFFFF)));
    stream.AlignWriteToByteBoundary();
    if (!s.empty()) stream.WriteBytes(s.data(), uint32_t(std::min<size_t>(s.size(), 0xFFFF)));
    break;
  }
  default:
    break;
  }
  return true;
}

bool ParamValue::deserialize(BitStream& stream) {
  uint8_t uType = 0;
  if (!stream.Read(uType)) return false;
  // Everything is read into a local value and moved into this one at the end, so a failed read
  // leaves the old value as it was.
  ParamValue value;
  value.m_eType = ParamType(uType);
  switch (value.m_eType) {
  case ParamType::Float:
  case ParamType::Hash: {
    uint32_t u = 0;
    if (!stream.Read(u)) return false;
    std::memcpy(value.m_payload, &u, 4);
    break;
  }
  case ParamType::Vec2:
  case ParamType::Vec3:
  case ParamType::Vec4:
  case ParamType::Color:
  case ParamType::UVec4: {
    const int n = value.m_eType == ParamType::Vec2 ? 2 : value.m_eType == ParamType::Vec3 ? 3 : 4;
    for (int i = 0; i < n; ++i) {
      uint32_t u = 0;
      if (!stream.Read(u)) return false;
      std::memcpy(value.m_payload + 4 * i, &u, 4);
    }
    break;
  }
  case ParamType::Uuid: {
    Uuid uuid;
    if (!stream.Read(uuid)) return false;
    std::memcpy(value.m_payload, uuid.m_arrBytes.data(), 16);
    break;
  }
  case ParamType::Bytes: {
    uint8_t uLength = 0;
    // Longer than the payload holds: what others send is refused, not cut.
    if (!stream.Read(uLength) || uLength > kMaxBytes) return false;
    value.m_payload[0] = uLength;
    if (uLength && !stream.ReadBytes(value.m_payload + 2, uLength)) return false;
    break;
  }
  case ParamType::Bool: {
    bool b = false;
    if (!stream.ReadBit(b)) return false;
    value.m_payload[0] = b ? 1 : 0;
    break;
  }
  case ParamType::LongString:
  case ParamType::ShortString: {
    uint16_t uLength = 0;
    if (!stream.Read(uLength)) return false;
    stream.AlignReadToByteBoundary();
    std::string s(uLength, '\0');
    if (uLength && !stream.ReadBytes(s.data(), uLength)) return false;
    // The length decides the form again, whatever the type byte said, so a short text that arrives
    // as LongString is stored inline. With the tag at None, the reset() inside setString() has no
    // pointer to free.
    value.m_eType = ParamType::None;
    value.setString(s.data(), s.size());
    break;
  }
  default:
    // An unknown type byte comes from a damaged or foreign record: refused, not asserted.
    return false;
  }
  *this = std::move(value);
  return true;
}

// The JSON kind picks the type: booleans, numbers, strings and arrays of one to four numbers. On
// failure out is left unchanged.
bool ParamValue::fromJson(const Json::Value& value, ParamValue& out) {
  if (value.isBool()) {
    out = makeBool(value.asBool());
    return true;
  }
  if (value.isNumeric()) {
    out = makeFloat(float(value.asDouble()));
    return true;
  }
  if (value.isString()) {
    const std::string s = value.asString();
    // The whole string has to match, with or without the #. A word made only of hex letters
    // therefore becomes a colour as well: "facade" is stored as Color, not as text.
    static const std::regex s_colour("#{0,1}[a-fA-F0-9]{6,8}");
    if (std::regex_match(s, s_colour)) {
      out = makeColor(unpackColor(parseHexColor(s)));
      return true;
    }
    out = makeString(s);
    return true;
  }
  if (value.isArray() || value.isNull()) {
    float arr[4] = {};
    // Null counts as an empty array, so it fails the length check below and ends in the same
    // error.
    const Json::ArrayIndex n = value.isNull() ? 0 : value.size();
    // The upper limit also protects arr, since the loop does not start when there are more than
    // four elements.
    bool bNumbers = n >= 1 && n <= 4;
    for (Json::ArrayIndex i = 0; bNumbers && i < n; ++i) {
      // Booleans inside an array count as 1 or 0, so [true, 0.5] becomes the Vec2 (1, 0.5).
      if (value[i].isBool())
        arr[i] = value[i].asBool() ? 1.0f : 0.0f;
      else if (value[i].isNumeric())
        arr[i] = float(value[i].asDouble());
      else
        bNumbers = false;
    }
    if (!bNumbers) {
      RW_LOG_ERROR("Failed to parse parameter as array (array of 1-4 floats expected) ");
      return false;
    }
    // An array with a single number is stored as a plain Float, the same as the bare number.
    if (n == 1) out = makeFloat(arr[0]);
    if (n == 2) out = makeVec2(Vec2(arr[0], arr[1]));
    if (n == 3) out = makeVec3(Vec3(arr[0], arr[1], arr[2]));
    if (n == 4) out = makeVec4(Vec4(arr[0], arr[1], arr[2], arr[3]));
    return true;
  }
  RW_LOG_ERROR("Failed to parse parameter. Invalid type ", int(value.type()));
  return false;
}

// ---- colours and rotations ----

uint32_t parseHexColor(const std::string& sText) {
  // Fewer than six characters, the # included, give opaque white.
  if (sText.size() < 6) return 0xFFFFFFFFu;
  const size_t uFirst = sText.find_first_not_of('#');
  // Takes up to six characters after the leading #. Text of nothing but # is kept whole, fails the
  // hex read below and ends as opaque black.
  std::string s = uFirst == std::string::npos ? sText : sText.substr(uFirst, 6);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  std::istringstream stream(s);
  uint32_t u = 0;
  if (!(stream >> std::hex >> u)) u = 0;
  // Red ends up in the top byte and alpha is set to full: "#FF8000" gives 0xFF8000FF.
  return (u << 8) | 0xFFu;
}

// Red is the top byte and alpha the lowest, the order packColor() writes. 0xFF8000FF becomes about
// (1, 0.502, 0, 1).
Vec4 unpackColor(uint32_t u) {
  return Vec4(float((u >> 24) & 0xFF), float((u >> 16) & 0xFF), float((u >> 8) & 0xFF), float(u & 0xFF)) *
         (1.0f / 255.0f);
}

uint32_t packColor(const Vec4& c) {
  // A channel outside 0..1 (a script or file may give any number) is the nearest end of the range,
  // never a wrapped byte; a channel that is not a number is 0.
  auto byte = [](float f) {
    // Written as a negated test because every comparison with NaN is false; f <= 0 would let a NaN
    // through to the integer cast.
    if (!(f > 0.0f)) return 0u;
    // Truncates rather than rounds: 0.5 gives 127.5 and is stored as 127.
    return f >= 1.0f ? 255u : uint32_t(f * 255.0f);
  };
  return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

// In this product the Z rotation acts on a vector first, then Y, then X; another order gives
// another orientation. (90, 0, 0) yields w and x of about 0.707.
Quat eulerDegreesToQuat(const Vec3& d) {
  const glm::mat4 m = glm::eulerAngleX(glm::radians(d.x)) * glm::eulerAngleY(glm::radians(d.y)) *
                      glm::eulerAngleZ(glm::radians(d.z));
  return quatFromMatrix(glm::mat3(m));
}

// ---- getters ----

namespace {
// Points into the map itself, so the result holds only as long as that entry does.
const ParamValue* find(const ParamMap& map, uint64_t uName) {
  auto it = map.find(uName);
  return it == map.end() ? nullptr : &it->second;
}
} // namespace

// The pattern of the getters: a missing name gives the default silently, a wrong type is logged
// first. A Bool is not converted to a number here.
float GetFloatParameter(const ParamMap& map, uint64_t uName, float fDefault, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return fDefault;
  if (p->getType() == ParamType::Float) return p->asFloat();
  reportType("GetFloatParameter", uName, *p, uEffect);
  return fDefault;
}

// Whole numbers are kept as Float, which is exact only up to 16777216; 16777217 comes back as
// 16777216.
uint32_t GetU32Parameter(const ParamMap& map, uint64_t uName, uint32_t uDefault, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return uDefault;
  if (p->getType() == ParamType::Float) {
    const float f = p->asFloat();
    // Converting a float outside the int64 range is undefined, so NaN, infinity and huge numbers
    // give 0, not uDefault.
    if (!std::isfinite(f) || std::fabs(f) >= 9.2e18f) return 0;
    // Drops the fraction and keeps the low 32 bits: 3.9 gives 3, and -1 gives 4294967295. A direct
    // cast of a negative float to unsigned would be undefined.
    return uint32_t(uint64_t(int64_t(f)));
  }
  reportType("GetU32Parameter", uName, *p, uEffect);
  return uDefault;
}

bool GetBoolParameter(const ParamMap& map, uint64_t uName, bool bDefault, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return bDefault;
  if (p->getType() == ParamType::Bool) return p->asBool();
  // Any number but zero counts as true, so 0.5 and -1 do too.
  if (p->getType() == ParamType::Float) return p->asFloat() != 0.0f;
  reportType("GetBoolParameter", uName, *p, uEffect);
  return bDefault;
}

Vec4 GetRgbaParameter(const ParamMap& map, uint64_t uName, const Vec4& fallback, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return fallback;
  if (p->getType() == ParamType::Vec4 || p->getType() == ParamType::Color) return p->asVec4(fallback);
  reportType("GetRgbaParameter", uName, *p, uEffect);
  return fallback;
}

// The default is returned as it is, so it has to be packed already, with red in the top byte.
uint32_t GetRgbaParameterPacked(const ParamMap& map, uint64_t uName, uint32_t uDefault, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return uDefault;
  if (p->getType() == ParamType::Vec4 || p->getType() == ParamType::Color)
    return packColor(p->asVec4(Vec4(0.0f)));
  reportType("GetRgbaParameter", uName, *p, uEffect);
  return uDefault;
}

Vec3 GetRgbParameter(const ParamMap& map, uint64_t uName, const Vec3& fallback, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return fallback;
  // Narrower than asVec3(): a Vec4 is reported as a mismatch, while a Color is taken without its
  // alpha.
  if (p->getType() == ParamType::Vec3 || p->getType() == ParamType::Color) return p->asVec3(fallback);
  reportType("GetRgbParameter", uName, *p, uEffect);
  return fallback;
}

void GetUvec4Parameter(const ParamMap& map, uint64_t uName, const uint32_t (&fallback)[4], uint32_t (&out)[4],
                       uint64_t uEffect) {
  // Filled first, because asUVec4() writes only on a match and the early returns leave out as it
  // is. out is a reference to an array, so sizeof covers all 16 bytes. The two arrays must not
  // overlap.
  std::memcpy(out, fallback, sizeof(out));
  const ParamValue* p = find(map, uName);
  if (!p) return;
  if (p->getType() == ParamType::UVec4) {
    p->asUVec4(out);
    return;
  }
  reportType("GetUvec4Parameter", uName, *p, uEffect);
}

Vec3 GetVec3Parameter(const ParamMap& map, uint64_t uName, const Vec3& fallback, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return fallback;
  // Unlike GetRgbParameter(), this does not accept a Color.
  if (p->getType() == ParamType::Vec3) return p->asVec3(fallback);
  reportType("GetVec3Parameter", uName, *p, uEffect);
  return fallback;
}

Vec2 GetVec2Parameter(const ParamMap& map, uint64_t uName, const Vec2& fallback, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return fallback;
  if (p->getType() == ParamType::Vec2) return p->asVec2(fallback);
  reportType("GetVec2Parameter", uName, *p, uEffect);
  return fallback;
}

// A missing name gives the fallback, but a value of the wrong type gives the identity rotation.
Quat GetQuatParameter(const ParamMap& map, uint64_t uName, const Quat& fallback, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return fallback;
  if (p->getType() == ParamType::Vec4 || p->getType() == ParamType::Vec3) return p->asQuat(fallback);
  reportType("GetQuatParameter", uName, *p, uEffect);
  return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

Uuid GetUuidParameter(const ParamMap& map, uint64_t uName, const Uuid& fallback, uint64_t uEffect) {
  const ParamValue* p = find(map, uName);
  if (!p) return fallback;
  // fromJson() produces no Uuid, so an id given as JSON text arrives as a string and is reported
  // as a mismatch.
  if (p->getType() == ParamType::Uuid) return p->asUuid(fallback);
  reportType("GetUuidParameter", uName, *p, uEffect);
  return fallback;
}
