#pragma once
// The typed value that effects, particle systems, audio parts and scripts pass by parameter name
// hash: a type byte and a 16-byte payload (a long text lives in memory the value owns). With it the
// parameter map (ordered by name hash) and list, their JSON and bit-stream forms, the typed getters
// that answer a wrong type with a logged line and the default, and the hexadecimal colour parser.
#include "core/Util.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class BitStream;

enum class ParamType : uint8_t {
  None = 0,
  Float = 1,
  Vec2 = 2,
  Vec3 = 3,
  Vec4 = 4,
  Uuid = 5,
  Bytes = 6,
  Bool = 7,
  UVec4 = 8,
  Color = 9,
  Hash = 10,
  LongString = 11,
  ShortString = 12,
};

// "None", "Float", ... "ShortString" by type value; "" past the last.
const char* paramTypeName(ParamType eType);

class ParamValue {
public:
  static constexpr size_t kPayload = 16;
  static constexpr uint8_t kMaxBytes = 14;

  ParamValue() = default;
  ParamValue(const ParamValue& other);
  ParamValue(ParamValue&& other) noexcept;
  ParamValue& operator=(const ParamValue& other);
  ParamValue& operator=(ParamValue&& other) noexcept;
  ~ParamValue();

  static ParamValue makeFloat(float f);
  static ParamValue makeVec2(const Vec2& v);
  static ParamValue makeVec3(const Vec3& v);
  static ParamValue makeVec4(const Vec4& v);
  static ParamValue makeColor(const Vec4& rgba);
  static ParamValue makeUuid(const Uuid& uuid);
  static ParamValue makeBool(bool b);
  static ParamValue makeUVec4(uint32_t x, uint32_t y, uint32_t z, uint32_t w);
  static ParamValue makeHash(uint32_t u);
  static ParamValue makeString(std::string_view text);
  // At most 14 bytes; longer input is cut.
  static ParamValue makeBytes(const uint8_t* pBytes, uint8_t uLength);

  ParamType getType() const { return m_eType; }
  bool isString() const { return m_eType == ParamType::LongString || m_eType == ParamType::ShortString; }
  // Below 16 bytes a short string inside the payload, else a long one in owned memory.
  void setString(const char* szText, size_t uLength);
  // The text of a string value; empty for every other type.
  std::string toString() const;
  bool equals(const ParamValue& other) const;

  float asFloat(float fDefault = 0.0f) const { return m_eType == ParamType::Float ? floats()[0] : fDefault; }
  Vec2 asVec2(const Vec2& fallback) const;
  // x, y, z of a Vec3, Vec4 or Color value.
  Vec3 asVec3(const Vec3& fallback) const;
  // The four floats of a Vec4 or Color value.
  Vec4 asVec4(const Vec4& fallback) const;
  // A Vec4 as (x, y, z, w); a Vec3 as Euler angles in degrees.
  Quat asQuat(const Quat& fallback) const;
  bool asBool(bool bDefault = false) const {
    return m_eType == ParamType::Bool ? m_payload[0] != 0 : bDefault;
  }
  uint32_t asHash(uint32_t uDefault = 0) const;
  Uuid asUuid(const Uuid& fallback) const;
  void asUVec4(uint32_t (&out)[4]) const;
  // Bytes: the length and the bytes.
  uint8_t getByteCount() const { return m_eType == ParamType::Bytes ? m_payload[0] : 0; }
  const uint8_t* getBytes() const { return m_payload + 2; }

  // The bit-stream layout of a value; false for a None value or (reading) a record cut short.
  bool serialize(BitStream& stream) const;
  bool deserialize(BitStream& stream);
  // A JSON value of an effect definition; false (logged) and the output unchanged on failure.
  static bool fromJson(const Json::Value& value, ParamValue& out);

private:
  void reset();
  float* floats() { return reinterpret_cast<float*>(m_payload); }
  const float* floats() const { return reinterpret_cast<const float*>(m_payload); }
  char* longText() const;

  ParamType m_eType = ParamType::None;
  alignas(8) uint8_t m_payload[kPayload] = {};
};

using ParamMap = std::map<uint64_t, ParamValue>;
using ParamList = std::vector<std::pair<uint64_t, ParamValue>>;

// The program-wide name hash: h = h * 101 + c over the signed bytes, from 0.
constexpr uint64_t nameHash(std::string_view sName) { return hashName(sName); }

// (r << 24) | (g << 16) | (b << 8) | 0xFF from hexadecimal colour text; 0xFFFFFFFF when shorter than 6.
uint32_t parseHexColor(const std::string& sText);
// Each channel of a packed colour times 1/255.
Vec4 unpackColor(uint32_t uColor);
// Each channel times 255, truncated, its low 8 bits: (R << 24) | (G << 16) | (B << 8) | A.
uint32_t packColor(const Vec4& rgba);
// Rx(x) Ry(y) Rz(z) of angles in degrees, as a quaternion.
Quat eulerDegreesToQuat(const Vec3& degrees);

// The typed getters: a missing name gives the default silently; a present one of another type logs
// "<getter> Param: '<name>' recieved type '<type>' Effect: '<effect>'" and gives the default.
float GetFloatParameter(const ParamMap& map, uint64_t uName, float fDefault, uint64_t uEffect);
uint32_t GetU32Parameter(const ParamMap& map, uint64_t uName, uint32_t uDefault, uint64_t uEffect);
bool GetBoolParameter(const ParamMap& map, uint64_t uName, bool bDefault, uint64_t uEffect);
Vec4 GetRgbaParameter(const ParamMap& map, uint64_t uName, const Vec4& fallback, uint64_t uEffect);
uint32_t GetRgbaParameterPacked(const ParamMap& map, uint64_t uName, uint32_t uDefault, uint64_t uEffect);
Vec3 GetRgbParameter(const ParamMap& map, uint64_t uName, const Vec3& fallback, uint64_t uEffect);
void GetUvec4Parameter(const ParamMap& map, uint64_t uName, const uint32_t (&fallback)[4], uint32_t (&out)[4],
                       uint64_t uEffect);
Vec3 GetVec3Parameter(const ParamMap& map, uint64_t uName, const Vec3& fallback, uint64_t uEffect);
Vec2 GetVec2Parameter(const ParamMap& map, uint64_t uName, const Vec2& fallback, uint64_t uEffect);
Quat GetQuatParameter(const ParamMap& map, uint64_t uName, const Quat& fallback, uint64_t uEffect);
Uuid GetUuidParameter(const ParamMap& map, uint64_t uName, const Uuid& fallback, uint64_t uEffect);
