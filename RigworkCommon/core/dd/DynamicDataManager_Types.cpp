/*
 * Converts JSON values to dynamic data values and back, with one stateless handler class for each
 * kind of value. A handler reports the type names and value tags it answers to, so that a registry
 * can find it by a place's template type or by the value itself. Reading tests the JSON kind first
 * and assigns the result last, so a refusal leaves the target untouched. Text handlers also check
 * what they read against the template's meta and push messages into the validation context, which
 * never refuses the value. The handler classes are local to this unit and reach callers through
 * the create functions at the end.
 */
#include "core/dd/DynamicDataManager_Types.h"

#include "core/Log.h"
#include "core/dd/DynamicDataHelpers.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

using DynamicData::Value;
using DynamicData::ValueTag;
using DynamicTemplate::Meta;
using Context = DynamicDataValidationContext;
using DynamicDataHelpers::metaIsTrue;

namespace DynamicDataTypes {

namespace {

// True only for a member that holds a Bool of false. A missing meta or a member of another kind
// gives false, so this is not the negation of metaIsTrue: a place that says nothing about the name
// satisfies neither.
bool metaIsFalse(const Meta* pMeta, std::string_view name) {
  if (!pMeta) return false;
  const Value& value = pMeta->find(DynamicData::nameHash(name));
  return value.tag() == ValueTag::Bool && !value.getBool();
}

// Guards the dereferences in TextTypeHandler::parse: check takes meta and context by reference, so
// both must exist. A place with a true "ignoreErrors" is read without any checks.
bool checksRun(const Meta* pMeta, const Context* pContext) {
  return pMeta && pContext && !metaIsTrue(pMeta, "ignoreErrors");
}

// Booleans count as numbers because the JSON library converts them, true to 1 and false to 0.
// Strings and null do not, so a number handler refuses null instead of reading it as 0.
bool isNumberKind(const Json::Value& json) {
  switch (json.type()) {
  case Json::intValue:
  case Json::uintValue:
  case Json::realValue:
  case Json::booleanValue:
    return true;
  default:
    return false;
  }
}

// The characters of a JSON string up to its first zero character.
std::string jsonText(const Json::Value& json) {
  // The two pointers bound the text inside the JSON value's own storage, so strnlen cannot run
  // past its end even without a zero character. The result is a copy and does not depend on the
  // JSON value's lifetime.
  const char* szBegin = nullptr;
  const char* szEnd = nullptr;
  if (!json.getString(&szBegin, &szEnd) || !szBegin) return {};
  const size_t uLength = static_cast<size_t>(szEnd - szBegin);
  return std::string(szBegin, strnlen(szBegin, uLength));
}

uint32_t clampToUint(double d) {
  if (!(d > 0.0)) return 0;
  if (d >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(d);
}

// A list of the float conversions of JSON values; false when one of them is not a number (the
// JSON library would throw there, and outside data must never reach that).
template <size_t N> bool readFloats(const Json::Value* const (&elements)[N], float (&out)[N]) {
  // Null passes the test and converts to 0, so [1, null] reads as 1 and 0, while ["1", 2] is
  // refused. On false the first elements of out may already be written and the rest not, so
  // callers must drop the whole list.
  for (size_t i = 0; i < N; ++i) {
    const Json::Value& element = *elements[i];
    if (!element.isNull() && !isNumberKind(element)) return false;
    out[i] = element.asFloat();
  }
  return true;
}

// Widening a float to double is exact, so reading the numbers back as floats gives the same
// values, though a float 0.9 shows as 0.89999997615814209 when spelled in full.
Json::Value floatArray(const float* pValues, size_t uCount) {
  Json::Value json(Json::arrayValue);
  for (size_t i = 0; i < uCount; ++i)
    json.append(Json::Value(static_cast<double>(pValues[i])));
  return json;
}

class NullTypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("null")};
  }
  // Tags are given as plain numbers here and in the other handlers, so they have to stay in step
  // with DynamicData::ValueTag.
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {0}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    if (!json.isNull()) return false;
    out = Value();
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() != ValueTag::Null) return false;
    out = Json::Value(Json::nullValue);
    return true;
  }
};

// Strings and file paths are both JSON strings; they differ only in how the text is checked.
class TextTypeHandler : public DynamicDataTypeHandlerI {
public:
  // The text is stored even when check complains; a caller learns of the problem from the
  // context's messages, not from the return value, which only tells whether the JSON was a string.
  bool parse(const Json::Value& json, Value& out, const Meta* pMeta, Context* pContext) const override {
    if (!json.isString()) return false;
    const std::string sText = jsonText(json);
    if (checksRun(pMeta, pContext)) check(sText, *pMeta, *pContext);
    out = Value::fromString(sText);
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (!value.isString()) return false;
    out = Json::Value(std::string(value.getString()));
    return true;
  }

protected:
  // Called only when checksRun allowed it. Reports through context.pushMessage and has no way to
  // refuse or change the text.
  virtual void check(const std::string& sText, const Meta& meta, Context& context) const = 0;
};

class StringTypeHandler final : public TextTypeHandler {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("string")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {4, 3}; }

private:
  void check(const std::string& sText, const Meta& meta, Context& context) const override {
    // Without an "options" array any text passes, and with an empty one none does. With options
    // "low" and "high", the text "mid" gets a message, unless "optionsAllowsCustom" is true, which
    // skips the search.
    if (!metaIsTrue(&meta, "optionsAllowsCustom")) {
      const DynamicData::Array* pOptions = meta.find(DynamicData::nameHash("options")).getArray();
      if (pOptions) {
        bool bFound = false;
        for (size_t i = 0; i < pOptions->size() && !bFound; ++i) {
          bFound = pOptions->at(i).getString() == sText;
        }
        if (!bFound) context.pushMessage("Value '" + sText + "' is not an valid option.");
      }
    }
    // Empty text is accepted here unless the template forbids it outright; FilepathTypeHandler has
    // the opposite default. An empty text that is also missing from the options gets both
    // messages.
    if (metaIsFalse(&meta, "allowEmpty") && sText.empty())
      context.pushMessage("Value is not allowed to be empty");
  }
};

class FilepathTypeHandler final : public TextTypeHandler {
public:
  // Textures and renderables are read, checked and written just like any other file path.
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("filepath"), DynamicData::nameHash("texture"),
              DynamicData::nameHash("renderable")};
  }
  // Claims no tag, because a path is stored as an ordinary string and the string tags belong to
  // StringTypeHandler. Only the type name of a template place can lead to this handler.
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut.clear(); }

private:
  void check(const std::string& sText, const Meta& meta, Context& context) const override {
    const Uuid contentUuid = DirectoryManager::getContentUuidFromPath(sText, true);
    // The disk is consulted only for paths with no content uuid, or with that of the content being
    // validated. A path into other content gets no message, even if its file is absent.
    const bool bTestExistence = contentUuid.isNil() || contentUuid == context.m_contentUuid;
    if (sText.empty()) {
      if (!metaIsTrue(&meta, "allowEmpty")) context.pushMessage("Value is not allowed to be empty");
      return;
    }
    if (!bTestExistence) return;
    // The overload with an error code reports trouble without throwing, so an unreadable location
    // ends in a message instead of breaking off the read.
    std::error_code error;
    const auto status =
        std::filesystem::status(std::filesystem::u8path(DirectoryManager::resolvePath(sText)), error);
    // A failed query counts as a missing file. A directory passes, since only existence is tested
    // and not the kind of entry.
    if (error || !std::filesystem::exists(status)) {
      // The message leaves out the leading key: a key of 10 characters on a path of 14 shows the
      // last 4. substr throws when its start lies beyond the end, so the length is capped at that
      // of the text.
      const size_t uKeyLength = std::min(DirectoryManager::findKeyForPath(sText).size(), sText.size());
      context.pushMessage("File '" + sText.substr(uKeyLength) + "' dosent exists.");
    }
  }
};

class FloatTypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("float")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {5}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    if (!isNumberKind(json)) return false;
    out = Value::fromFloat(json.asFloat());
    return true;
  }
  // A place typed float may hold a Double. It is narrowed to float before being widened again, so
  // the file gets the precision a float place can keep: a double 0.1 is written as the float
  // nearest to it.
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() == ValueTag::Float)
      out = Json::Value(static_cast<double>(value.getFloat()));
    else if (value.tag() == ValueTag::Double)
      out = Json::Value(static_cast<double>(static_cast<float>(value.getDouble())));
    else
      return false;
    return true;
  }
};

class DoubleTypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("double")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {6}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    if (!isNumberKind(json)) return false;
    out = Value::fromDouble(json.asDouble());
    return true;
  }
  // A Float in a double place is widened without change, so both kinds can be written.
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() == ValueTag::Double)
      out = Json::Value(value.getDouble());
    else if (value.tag() == ValueTag::Float)
      out = Json::Value(static_cast<double>(value.getFloat()));
    else
      return false;
    return true;
  }
};

class IntTypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("int")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {8}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    if (!isNumberKind(json)) return false;
    // The JSON library's own asInt throws for numbers outside the int range, while asDouble does
    // not for the kinds let through above. A double holds every 32-bit integer exactly, so the
    // detour loses nothing, and Value::asInt settles the rest.
    out = Value::fromInt(Value::fromDouble(json.asDouble()).asInt(0));
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    switch (value.tag()) {
    case ValueTag::Int:
    case ValueTag::Uint:
    case ValueTag::Float:
    case ValueTag::Double:
      out = Json::Value(static_cast<Json::Int>(value.asInt(0)));
      return true;
    case ValueTag::UInt64:
      out = Json::Value(static_cast<Json::Int>(0));
      return true;
    default:
      return false;
    }
  }
};

class UintTypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("uint")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {7}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    if (!isNumberKind(json)) return false;
    // Goes through double because the JSON library throws when asked for a negative number as
    // unsigned. Here -1 becomes 0 and 2.9 becomes 2.
    out = Value::fromUint(clampToUint(json.asDouble()));
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    uint32_t u = 0;
    switch (value.tag()) {
    case ValueTag::Uint:
      u = value.getUint();
      break;
    case ValueTag::Int:
      // A plain cast would wrap a negative number around, turning -1 into 4294967295, so the sign
      // is tested first.
      u = value.getInt() < 0 ? 0u : static_cast<uint32_t>(value.getInt());
      break;
    case ValueTag::Float:
    case ValueTag::Double:
      u = clampToUint(value.asDouble(0.0));
      break;
    case ValueTag::UInt64:
      u = 0;
      break;
    default:
      return false;
    }
    out = Json::Value(static_cast<Json::UInt>(u));
    return true;
  }
};

class BoolTypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("bool")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {9}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    // Stricter than the number handlers: they take true as 1, but a 0 or 1 is not taken as a bool
    // here.
    if (!json.isBool()) return false;
    out = Value::fromBool(json.asBool());
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() != ValueTag::Bool) return false;
    out = Json::Value(value.getBool());
    return true;
  }
};

class UInt64TypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("uint64")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {10}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    if (json.type() != Json::uintValue) return false;
    out = Value::fromUInt64(json.asUInt64());
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() != ValueTag::UInt64) return false;
    out = Json::Value(static_cast<Json::UInt64>(value.getUInt64()));
    return true;
  }
};

class UuidTypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("uuid")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {11}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    // Arrays and objects have no text; the JSON library would throw converting them.
    if (json.isArray() || json.isObject()) return false;
    // Null, numbers and booleans do have a text form, so they get past the test above and it is
    // left to Uuid::tryParse to refuse them.
    const std::string sText = json.asString();
    // Parsed into a local so that a failed attempt cannot disturb out.
    Uuid uuid;
    if (!Uuid::tryParse(sText, uuid)) {
      UTILS::logError("DynamicDataManager_Types", 457, "Invalid UUID {" + sText + "}.");
      return false;
    }
    out = Value::fromUuid(uuid);
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() != ValueTag::Uuid) return false;
    out = Json::Value(value.getUuid().toString());
    return true;
  }
};

class Vec2TypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("vec2")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {12}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    // The size must be tested before indexing: reading past the end of a const JSON array yields
    // null, which readFloats takes as 0, so [1] would otherwise pass as (1, 0).
    if (!json.isArray() || json.size() != 2) return false;
    float f[2];
    if (!readFloats({&json[0], &json[1]}, f)) return false;
    out = Value::fromVec2(Vec2(f[0], f[1]));
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() != ValueTag::Vec2) return false;
    const Vec2 v = value.getVec2();
    const float f[2] = {v.x, v.y};
    out = floatArray(f, 2);
    return true;
  }
};

// Reads two forms, an array of three numbers or an object with "x", "y" and "z", but writes only
// the array, so an object read from a file changes form when written back.
class Vec3TypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("vec3")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {13}; }
  bool parse(const Json::Value& json, Value& out, const Meta*, Context*) const override {
    float f[3];
    if (json.isArray() && json.size() == 3) {
      if (!readFloats({&json[0], &json[1], &json[2]}, f)) return false;
    } else if (json.isObject()) {
      // Absent members read as null, which converts to 0.
      if (!readFloats({&json["x"], &json["y"], &json["z"]}, f)) return false;
    } else {
      return false;
    }
    out = Value::fromVec3(Vec3(f[0], f[1], f[2]));
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() != ValueTag::Vec3) return false;
    const Vec3 v = value.getVec3();
    const float f[3] = {v.x, v.y, v.z};
    out = floatArray(f, 3);
    return true;
  }
};

// Colors share the four floats and the tag of vec4, so only the meta's type name tells them apart.
class Vec4TypeHandler final : public DynamicDataTypeHandlerI {
public:
  void typeNameHashes(std::vector<uint64_t>& vecOut) const override {
    vecOut = {DynamicData::nameHash("vec4"), DynamicData::nameHash("color")};
  }
  void valueTags(std::vector<uint8_t>& vecOut) const override { vecOut = {14}; }
  bool parse(const Json::Value& json, Value& out, const Meta* pMeta, Context*) const override {
    if (!json.isArray() || json.size() != 4) return false;
    float f[4];
    if (!readFloats({&json[0], &json[1], &json[2], &json[3]}, f)) return false;
    // Color components are limited to 0..1, and the comparison also sends NaN to 0: [2, -1, 0.5,
    // 1] reads as (1, 0, 0.5, 1). A vec4 place, or a value read without a meta, keeps its numbers
    // as given. The limit applies on reading only; write puts out what the value holds.
    if (pMeta && pMeta->typeNameHash() == DynamicData::nameHash("color")) {
      for (float& c : f)
        c = c > 0.0f ? std::min(c, 1.0f) : 0.0f;
    }
    out = Value::fromVec4(Vec4(f[0], f[1], f[2], f[3]));
    return true;
  }
  bool write(const Value& value, Json::Value& out, const Meta*) const override {
    if (value.tag() != ValueTag::Vec4) return false;
    const Vec4 v = value.getVec4();
    const float f[4] = {v.x, v.y, v.z, v.w};
    out = floatArray(f, 4);
    return true;
  }
};

} // namespace

// Each create function makes a new handler that the caller owns. DynamicDataManager keeps its
// handlers in a list and looks them up through raw pointers, so a handler has to live as long as
// those lookups.
std::unique_ptr<DynamicDataTypeHandlerI> createNullTypeHandler() {
  return std::make_unique<NullTypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createStringTypeHandler() {
  return std::make_unique<StringTypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createFloatTypeHandler() {
  return std::make_unique<FloatTypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createDoubleTypeHandler() {
  return std::make_unique<DoubleTypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createIntTypeHandler() { return std::make_unique<IntTypeHandler>(); }
std::unique_ptr<DynamicDataTypeHandlerI> createUintTypeHandler() {
  return std::make_unique<UintTypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createBoolTypeHandler() {
  return std::make_unique<BoolTypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createUInt64TypeHandler() {
  return std::make_unique<UInt64TypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createUuidTypeHandler() {
  return std::make_unique<UuidTypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createVec2TypeHandler() {
  return std::make_unique<Vec2TypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createVec3TypeHandler() {
  return std::make_unique<Vec3TypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createVec4TypeHandler() {
  return std::make_unique<Vec4TypeHandler>();
}
std::unique_ptr<DynamicDataTypeHandlerI> createFilepathTypeHandler() {
  return std::make_unique<FilepathTypeHandler>();
}

} // namespace DynamicDataTypes
