/*
 * Turns JSON definitions and stored bytes into typed parameters, and parameters back into bytes.
 * Both ways in end at createParam, which checks kind and name, builds the object through makePlain
 * and applies the default. A block is written as a header, a table header and then name and value
 * pairs; readParamBlock takes the same steps in the same order, reads each value's tag itself and
 * leaves the rest of the value to deserialize. The plain kinds share one template, whose
 * specialised members are defined here.
 */
#include "PlotsmithCommon/EntityParams.h"

#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/DynamicDataDisplay.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/TrackParam.h"

#include "MyGuiCommon/WidgetLayout.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"

#include <json/writer.h>

#include <array>
#include <cfloat>
#include <cstring>

namespace plotsmith {

namespace {

// The order follows the ParamType numbers, which start at 1, so the name of a kind is at its
// number less one: Float is 3 and "float" is at index 2. A new kind needs its name at the matching
// place and the range checks against 6 raised.
constexpr std::array<const char*, 6> kTypeNames = {"bool",        "string", "float",
                                                   "connections", "effect", "track"};

// The element as one line of JSON, as the definition warnings quote it.
std::string oneLine(const Json::Value& element) { return Json::FastWriter().write(element); }

// A member as text: strings as they are, numbers and booleans as the JSON library renders them;
// a missing member, an array or an object gives the empty text.
std::string memberText(const Json::Value& element, const char* szMember) {
  // On a const value a missing member reads as null, which passes neither test below and ends as
  // the empty text.
  const Json::Value& value = element[szMember];
  if (value.isString()) return value.asString();
  if (value.isNumeric() || value.isBool()) return value.asString();
  return std::string();
}

bool defaultSuits(ParamType eType, const Json::Value& value) {
  switch (eType) {
  case ParamType::Bool:
    return value.isBool();
  case ParamType::String:
    return value.isString();
  case ParamType::Float:
    // A float takes whole numbers and booleans too, as asFloat converts them: true becomes 1.
    return value.isInt() || value.isUInt() || value.isDouble() || value.isBool() || value.isInt64() ||
           value.isUInt64();
  default:
    return value.isObject();
  }
}

std::shared_ptr<IParam> makePlain(ParamType eType) {
  switch (eType) {
  case ParamType::Bool:
    return std::make_shared<SimpleParam<bool>>();
  case ParamType::String:
    return std::make_shared<SimpleParam<std::string>>();
  case ParamType::Float:
    return std::make_shared<SimpleParam<float>>();
  case ParamType::Connections:
    return std::make_shared<ConnectionsParam>();
  case ParamType::Effect:
    return std::make_shared<EffectParam>();
  // A track needs more than construction: its data is loaded and it gets a display of its own
  // before it is handed out.
  case ParamType::Track: {
    auto pTrack = std::make_shared<TrackParam>();
    pTrack->reloadFromJson();
    pTrack->m_pDisplay = std::make_unique<DynamicDataDisplay>();
    return pTrack;
  }
  default:
    return nullptr;
  }
}

} // namespace

IParam::~IParam() = default;

const char* paramTypeName(ParamType eType) {
  const int32_t iType = int32_t(eType);
  // For example, 4 gives index 3, "connections", while 0 and 7 give null.
  return iType >= 1 && iType <= 6 ? kTypeNames[size_t(iType - 1)] : nullptr;
}

// ---- the plain kinds ----

template <> void SimpleParam<bool>::drawProperties(WidgetLayout& layout, const Entity&) {
  layout.checkBox(name, &value);
}
template <> void SimpleParam<float>::drawProperties(WidgetLayout& layout, const Entity&) {
  layout.floatField(name, &value, -FLT_MAX, FLT_MAX);
}
template <> void SimpleParam<std::string>::drawProperties(WidgetLayout& layout, const Entity&) {
  layout.textField(name, &value);
}

// The plain kinds refer to no other entity, so they ignore the flag about existing targets.
template <> void SimpleParam<bool>::serialize(BitStream& stream, bool) const {
  LuaObjectSerializer::writeBool(stream, value);
}
template <> void SimpleParam<float>::serialize(BitStream& stream, bool) const {
  LuaObjectSerializer::writeFloat(stream, value);
}
template <> void SimpleParam<std::string>::serialize(BitStream& stream, bool) const {
  LuaObjectSerializer::writeString(stream, value.data(), uint32_t(value.size()));
}

template <> bool SimpleParam<bool>::deserialize(BitStream& stream) { return stream.ReadBit(value); }
template <> bool SimpleParam<float>::deserialize(BitStream& stream) {
  // The 32 bits are copied as they are into the float, without a numeric conversion. The value
  // stays as it was when the read fails.
  uint32_t uBits = 0;
  if (!stream.Read(uBits)) return false;
  std::memcpy(&value, &uBits, sizeof(value));
  return true;
}
template <> bool SimpleParam<std::string>::deserialize(BitStream& stream) {
  uint32_t uLength = 0;
  if (!stream.Read(uLength)) return false;
  // The old text is dropped once the length is read, so a failure further down leaves an empty
  // value.
  value.clear();
  // An empty text ends right after its length, with no alignment and no bytes.
  if (uLength == 0) return true;
  // A length past the data is refused before anything is made for it.
  stream.AlignReadToByteBoundary();
  // The product is taken in 64 bits: a length of 0x20000000 times 8 would wrap to 0 in 32 bits and
  // pass the test.
  if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits()) return false;
  std::string sText(uLength, '\0');
  if (!stream.ReadAlignedBytes(sText.data(), uLength)) return false;
  value = std::move(sText);
  return true;
}

template <> void SimpleParam<bool>::applyDefault(const Json::Value& json) { value = json.asBool(); }
template <> void SimpleParam<float>::applyDefault(const Json::Value& json) { value = json.asFloat(); }
template <> void SimpleParam<std::string>::applyDefault(const Json::Value& json) { value = json.asString(); }

template <typename T> std::shared_ptr<IParam> SimpleParam<T>::clone() const {
  // Going through the factory gives the copy its name and kind. The cast makes sure that the
  // object made for the kind really holds a T before the value is copied.
  std::shared_ptr<IParam> pCopy = createParam(name, type, Json::Value());
  if (auto* pSame = dynamic_cast<SimpleParam<T>*>(pCopy.get())) pSame->value = value;
  return pCopy;
}

// The member definitions are in this file, so other files can link only against the three types
// instantiated here. The specialisations above have to come first.
template struct SimpleParam<bool>;
template struct SimpleParam<float>;
template struct SimpleParam<std::string>;

// ---- definitions and the factory ----

std::vector<ParamDefinition> parseParamDefinitions(const Json::Value& list) {
  std::vector<ParamDefinition> vecDefinitions;
  if (list.isNull()) return vecDefinitions;
  if (!list.isArray()) {
    RW_LOG_ERROR("Must be array type");
    return vecDefinitions;
  }
  for (const Json::Value& element : list) {
    // A refused element is skipped by itself, and the elements after it are still read.
    if (!element.isObject()) {
      RW_LOG_ERROR("Values must be object type");
      continue;
    }
    ParamDefinition definition;
    definition.name = memberText(element, "name");
    if (definition.name.empty()) {
      RW_LOG_WARNING("'name' can not be empty: ", oneLine(element));
      continue;
    }
    // The first definition of a name wins. Only accepted ones are compared, so a refused entry
    // does not block a later one of the same name.
    bool bDuplicate = false;
    for (const ParamDefinition& accepted : vecDefinitions)
      bDuplicate = bDuplicate || accepted.name == definition.name;
    if (bDuplicate) {
      RW_LOG_WARNING("Duplicate 'name' found: ", oneLine(element));
      continue;
    }
    const std::string sType = memberText(element, "type");
    // Zero means no match, which is why the kinds start at 1. A missing "type" gives the empty
    // text and ends here as well.
    int32_t iType = 0;
    for (size_t u = 0; u < kTypeNames.size(); ++u)
      if (sType == kTypeNames[u]) iType = int32_t(u + 1);
    if (iType == 0) {
      RW_LOG_ERROR("Invalid 'type': ", oneLine(element));
      continue;
    }
    definition.type = ParamType(iType);
    const Json::Value& defaultValue = element["default"];
    if (!defaultValue.isNull()) {
      // A default of the wrong type costs only the default: a float with "default": "5" is logged
      // and kept with a null default.
      if (defaultSuits(definition.type, defaultValue))
        definition.defaultValue = defaultValue;
      else
        RW_LOG_ERROR("Default value type does not match: ", oneLine(element));
    }
    vecDefinitions.push_back(std::move(definition));
  }
  return vecDefinitions;
}

std::shared_ptr<IParam> createParam(const std::string& sName, ParamType eType,
                                    const Json::Value& defaultValue) {
  const int32_t iType = int32_t(eType);
  // The range has to be checked before the number is used as an index into kTypeNames.
  if (iType < 1 || iType > 6) {
    RW_LOG_ERROR("Invalid param type: ", iType);
    return nullptr;
  }
  // Kinds 4 to 6 must carry their own kind's name because createParamForStoredValue recognises
  // them by name alone. Under another name the stored value would not be read back as the same
  // kind.
  if (iType >= 4 && sName != kTypeNames[size_t(iType - 1)]) {
    const std::string sKind = kTypeNames[size_t(iType - 1)];
    RW_LOG_ERROR("'", sKind, "' type parameter must be named '", sKind, "'");
    return nullptr;
  }
  std::shared_ptr<IParam> pParam = makePlain(eType);
  if (!pParam) {
    RW_LOG_ERROR("No parameter kind '", kTypeNames[size_t(iType - 1)], "' in this editor");
    return nullptr;
  }
  pParam->name = sName;
  pParam->type = eType;
  // Without a default the parameter keeps the value it was constructed with, such as 0, false or
  // the empty text for the plain kinds.
  if (!defaultValue.isNull()) pParam->applyDefault(defaultValue);
  return pParam;
}

std::shared_ptr<IParam> createParamForStoredValue(const std::string& sName, uint8_t uTag) {
  // The three reserved names decide before the tag is looked at; the tag only tells the plain
  // kinds apart.
  if (sName == "connections" || sName == "effect" || sName == "track")
    return createParam(sName,
                       sName == "connections" ? ParamType::Connections
                       : sName == "effect"    ? ParamType::Effect
                                              : ParamType::Track,
                       Json::Value());
  switch (LuaSaveDataType(uTag)) {
  case LuaSaveDataType::Boolean:
    return createParam(sName, ParamType::Bool, Json::Value());
  case LuaSaveDataType::Number:
    return createParam(sName, ParamType::Float, Json::Value());
  case LuaSaveDataType::String:
    return createParam(sName, ParamType::String, Json::Value());
  default:
    return nullptr;
  }
}

// ---- the block ----

void writeParamBlock(BitStream& stream, const ParamList& params, bool bOnlyExistingTargets) {
  if (params.empty()) return;
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeTableHeader(stream, uint32_t(params.size()), false);
  for (const std::shared_ptr<IParam>& pParam : params) {
    // A null entry still writes a pair, an empty name and nil, because the table header has
    // already announced params.size() pairs.
    const std::string& sName = pParam ? pParam->name : std::string();
    LuaObjectSerializer::writeString(stream, sName.data(), uint32_t(sName.size()));
    if (pParam)
      pParam->serialize(stream, bOnlyExistingTargets);
    else
      LuaObjectSerializer::writeNil(stream);
  }
}

std::vector<uint8_t> paramBlockBytes(const ParamList& params, bool bOnlyExistingTargets) {
  BitStream stream;
  // Room for 2048 bits, 256 bytes, is made up front to spare small blocks repeated growth.
  stream.AddBitsAndReallocate(2048);
  writeParamBlock(stream, params, bOnlyExistingTargets);
  const uint8_t* pData = stream.GetData();
  return pData == nullptr ? std::vector<uint8_t>()
                          : std::vector<uint8_t>(pData, pData + stream.GetNumberOfBytesUsed());
}

ParamList readParamBlock(BitStream& stream, bool* pDamaged) {
  // Whatever cannot be read as the layout says marks the block damaged; an entry of no kind does
  // not (the owner keeps the entity, without parameters).
  const auto damaged = [pDamaged]() -> ParamList {
    if (pDamaged) *pDamaged = true;
    return {};
  };
  if (pDamaged) *pDamaged = false;
  uint32_t uVersion = 0;
  if (!LuaObjectSerializer::readHeader(stream, uVersion)) return damaged();
  uint32_t uCount = 0;
  bool bArray = false;
  int32_t iFirst = 0;
  if (!LuaObjectSerializer::readTableHeader(stream, uCount, bArray, iFirst)) return damaged();
  // Every entry takes at least a key tag, its length and a value tag.
  if (uint64_t(uCount) * 48 > stream.GetNumberOfUnreadBits()) return damaged();
  ParamList params;
  // The count has passed the size check, so the reservation is bounded by the data: 1000 entries
  // need at least 6000 unread bytes.
  params.reserve(uCount);
  for (uint32_t u = 0; u < uCount; ++u) {
    std::string sKey;
    uint8_t uTag = 0;
    // The value's tag is consumed here, so deserialize starts right behind it.
    if (!LuaObjectSerializer::readString(stream, sKey) || !stream.Read(uTag)) return damaged();
    std::shared_ptr<IParam> pParam = createParamForStoredValue(sKey, uTag);
    // The length of a value of no known kind cannot be told, so the entries after it are out of
    // reach and the whole list is given up, with pDamaged left false.
    if (!pParam) {
      ::UTILS::logTextOnce(::UTILS::sourcePrefix(__FILE__, __LINE__) + "Failed to deserialize param " + sKey,
                           ::UTILS::LogColour::Warning, ::UTILS::LogFlag::Warning);
      return {};
    }
    if (!pParam->deserialize(stream)) {
      RW_LOG_ERROR("Failed to read param ", sKey, " (entry ", u + 1, " of ", uCount,
                   "): its stored value is damaged");
      return damaged();
    }
    params.push_back(std::move(pParam));
  }
  return params;
}

} // namespace plotsmith
