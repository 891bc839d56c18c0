/*
 * Turns jsoncpp trees into dynamic data values and back, through type handlers found by declared
 * type name or by value tag. Reading goes through parseValue, which hands back containers empty;
 * the plain readers store each one and then descend into it. Writing mirrors this: writeJson walks
 * the containers and writeScalar picks a handler for each leaf. Both directions rely on the
 * handler tables and the name table of the one manager, since the tree itself holds member names
 * only as hashes.
 */
#include "core/dd/DynamicDataManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/dd/DynamicDataHelpers.h"
#include "core/dd/DynamicDataManager_Types.h"
#include "core/dd/DynamicDataResource.h"

#include <json/json.h>

#include <exception>

using DynamicData::Value;
using DynamicData::ValueTag;
using DynamicDataHelpers::metaIsTrue;

DynamicDataManager* g_rigworkDynamicDataManager = nullptr;

namespace {

// A static, because getName returns a reference and needs something lasting to refer to when a
// hash is unknown.
const std::string& emptyText() {
  static const std::string s_empty;
  return s_empty;
}

} // namespace

namespace DynamicDataHelpers {

// Only the Bool tag counts: a number 1 or the text "true" gives false, as does an absent member,
// whose lookup yields the shared null.
bool metaIsTrue(const DynamicTemplate::Meta* pMeta, std::string_view name) {
  if (!pMeta) return false;
  const Value& value = pMeta->find(DynamicData::nameHash(name));
  return value.tag() == ValueTag::Bool && value.getBool();
}

bool loadJson(const std::string& sPath, Json::Value& root) {
  try {
    return loadJsonFile(sPath, root);
  } catch (const std::exception& e) {
    RW_LOG_ERROR("Failed to parse '", sPath, "': ", e.what());
    return false;
  }
}

// The parser's error text is dropped; the caller learns only that parsing failed.
bool parseText(std::string_view text, Json::Value& root) {
  try {
    std::string sErrors;
    return parseJsonText(text, root, sErrors);
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace DynamicDataHelpers

namespace DynamicData {

std::string getName(uint64_t uHash) {
  return g_rigworkDynamicDataManager ? g_rigworkDynamicDataManager->getName(uHash) : std::string();
}

} // namespace DynamicData

// Joins the pending messages from last to first: a queue of "a", "b" becomes "b", newline, "a".
// The queue is emptied so that the next error starts afresh. With nothing pending, an error with
// empty text is still recorded for the place.
void DynamicDataValidationContext::commitError(uint64_t uPathHash) {
  std::string sJoined;
  for (auto it = m_deqMessages.rbegin(); it != m_deqMessages.rend(); ++it) {
    if (it != m_deqMessages.rbegin()) sJoined += "\n";
    sJoined += *it;
  }
  m_deqMessages.clear();
  m_deqErrors.push_back({std::move(sJoined), uPathHash});
}

DynamicDataManager::DynamicDataManager(std::string_view sTemplateListPath) {
  RW_ASSERT(g_rigworkDynamicDataManager == nullptr);
  // Set before the templates load, so that DynamicData::getName already works meanwhile.
  g_rigworkDynamicDataManager = this;

  using namespace DynamicDataTypes;
  // Order matters where two handlers claim the same type name or tag: the one registered later
  // takes it over.
  registerTypeHandler(createNullTypeHandler());
  registerTypeHandler(createStringTypeHandler());
  registerTypeHandler(createFloatTypeHandler());
  registerTypeHandler(createDoubleTypeHandler());
  registerTypeHandler(createIntTypeHandler());
  registerTypeHandler(createUintTypeHandler());
  registerTypeHandler(createBoolTypeHandler());
  registerTypeHandler(createUInt64TypeHandler());
  registerTypeHandler(createUuidTypeHandler());
  registerTypeHandler(createVec2TypeHandler());
  registerTypeHandler(createVec3TypeHandler());
  registerTypeHandler(createVec4TypeHandler());
  registerTypeHandler(createFilepathTypeHandler());

  // parseValue turns a type hash back into a word for its messages; an unregistered type would
  // show up there as empty text.
  for (const char* szName : {"null", "object", "array", "string", "float", "double", "uint", "int", "bool",
                             "hash", "uuid", "vec2", "vec3", "vec4", "color"}) {
    registerName(szName);
  }

  loadTemplateList(sTemplateListPath);
}

DynamicDataManager::~DynamicDataManager() {
  for (const auto& pResource : m_vecResources) {
    // The manager's own reference counts as one, so more means an outside holder. The loop goes by
    // reference because a copy would itself raise the count to 2. A held resource is only logged
    // and outlives the manager.
    if (pResource && pResource.use_count() > 1) {
      RW_LOG_ERROR("DynamicDataResource still in use, path =", pResource->getPath());
    }
  }
  m_vecResources.clear();
  m_mapResourceIndex.clear();
  for (auto& pRecord : m_vecTemplates)
    pRecord->clear();
  m_vecTemplates.clear();
  // Both lookup tables hold raw pointers into m_vecHandlers, so they are emptied before the
  // handlers are destroyed.
  m_arrHandlersByTag.fill(nullptr);
  m_mapHandlersByName.clear();
  m_vecHandlers.clear();
  m_clipboardValue.clear();
  m_mapNames.clear();

  RW_ASSERT(g_rigworkDynamicDataManager == this);
  g_rigworkDynamicDataManager = nullptr;
}

// Takes ownership and enters the handler under each name and tag it reports. The raw pointers stay
// valid as m_vecHandlers grows, since only the owning pointers move. Tags beyond the table are
// ignored.
void DynamicDataManager::registerTypeHandler(std::unique_ptr<TypeHandlerI> pHandler) {
  if (!pHandler) return;
  const TypeHandlerI* pRaw = pHandler.get();
  m_vecHandlers.push_back(std::move(pHandler));
  std::vector<uint64_t> vecNames;
  pRaw->typeNameHashes(vecNames);
  for (uint64_t uHash : vecNames)
    m_mapHandlersByName[uHash] = pRaw;
  std::vector<uint8_t> vecTags;
  pRaw->valueTags(vecTags);
  for (uint8_t uTag : vecTags) {
    if (uTag < m_arrHandlersByTag.size()) m_arrHandlersByTag[uTag] = pRaw;
  }
}

// The first text registered for a hash stays. The empty name gives 0 and is not stored.
uint64_t DynamicDataManager::registerName(std::string_view name) {
  if (name.empty()) return 0;
  const uint64_t uHash = DynamicData::nameHash(name);
  m_mapNames.try_emplace(uHash, name);
  return uHash;
}

const std::string& DynamicDataManager::getName(uint64_t uHash) const {
  const auto it = m_mapNames.find(uHash);
  return it == m_mapNames.end() ? emptyText() : it->second;
}

// The declared type wins; a type name with no handler falls back to the value's tag. Null when
// neither finds one.
const DynamicDataManager::TypeHandlerI* DynamicDataManager::getTypeHandler(const Meta* pMeta,
                                                                           const Value& value) const {
  if (pMeta && pMeta->hasTypeName()) {
    const auto it = m_mapHandlersByName.find(pMeta->typeNameHash());
    if (it != m_mapHandlersByName.end() && it->second) return it->second;
  }
  const size_t uTag = static_cast<size_t>(value.tag());
  return uTag < m_arrHandlersByTag.size() ? m_arrHandlersByTag[uTag] : nullptr;
}

// A refusal by the declared type's handler does not end the parse: the JSON kind then decides, so
// mismatching data is kept in its own kind. If the handler of a declared float refuses a text,
// "Expected float received ..." is pushed and the string handler gets its turn.
bool DynamicDataManager::parseValue(const Json::Value& json, Value& out, const Meta* pMeta,
                                    ValidationContext* pContext) {
  // True only with both a context and a meta object, which is why the code under it uses pMeta
  // unchecked. The two ignore flags silence these messages, not the fallback.
  const bool bReport =
      pContext && pMeta && !metaIsTrue(pMeta, "ignoreErrors") && !metaIsTrue(pMeta, "ignoreWrongTypeError");

  if (pMeta && pMeta->hasTypeName()) {
    const uint64_t uType = pMeta->typeNameHash();
    const auto it = m_mapHandlersByName.find(uType);
    if (it != m_mapHandlersByName.end() && it->second) {
      if (it->second->parse(json, out, pMeta, pContext)) return true;
      if (bReport) {
        pContext->pushMessage("Expected " + getName(uType) + " received " + jsonTypeName(json.type()));
        pContext->m_bWrongType = true;
      }
    }
  }

  const auto byTag = [&](ValueTag tag) {
    const TypeHandlerI* pHandler = m_arrHandlersByTag[static_cast<size_t>(tag)];
    return pHandler && pHandler->parse(json, out, pMeta, pContext);
  };
  const auto typeText = [&]() { return pMeta->find(DynamicData::nameHash("type")).asString(""); };

  switch (json.type()) {
  case Json::nullValue:
    return byTag(ValueTag::Null);
  case Json::intValue:
    return byTag(ValueTag::Int);
  case Json::uintValue:
    return byTag(ValueTag::Uint);
  case Json::realValue:
    return byTag(ValueTag::Double);
  case Json::stringValue:
    return byTag(ValueTag::HeapString);
  case Json::booleanValue:
    return byTag(ValueTag::Bool);
  case Json::arrayValue:
    // Skipped while messages are pending, so a mismatch already reported above is not reported
    // twice.
    if (bReport && !pContext->hasMessages() && pMeta->hasTypeName() &&
        pMeta->typeNameHash() != DynamicData::nameHash("array")) {
      pContext->pushMessage("Expected " + typeText() + " received array");
    }
    out = Value::makeArray();
    return true;
  case Json::objectValue:
    // Tested before the mismatch report, because an object is the right JSON for a map.
    if (pMeta && pMeta->typeNameHash() == DynamicData::nameHash("map")) {
      out = Value::makeObject(true);
      return true;
    }
    if (bReport && !pContext->hasMessages() && pMeta->hasTypeName() &&
        pMeta->typeNameHash() != DynamicData::nameHash("object")) {
      pContext->pushMessage("Expected " + typeText() + " received object");
    }
    out = Value::makeObject(false);
    return true;
  }
  return false;
}

// Reads without a template, so the JSON kind alone picks each value's type. Members are added to
// what the target already holds; null adds nothing.
void DynamicDataManager::readPlainObject(DynamicData::Object& target, const Json::Value& json) {
  if (!json.isNull() && !json.isObject()) {
    RW_ASSERT_TEXT("jObject.isObject()");
    return;
  }
  if (json.isNull()) return;
  for (const std::string& sName : json.getMemberNames()) {
    const uint64_t uKey = registerName(sName);
    const Json::Value& member = json[sName];
    Value temp;
    if (!parseValue(member, temp, nullptr, nullptr)) continue;
    // The child is filled in place through this reference. It must not be used after another set
    // on the same target, which may move the stored values.
    Value& child = target.set(uKey, std::move(temp));
    if (DynamicData::Object* pObject = child.getObject())
      readPlainObject(*pObject, member);
    else if (DynamicData::Array* pArray = child.getArray())
      readPlainArray(*pArray, member);
  }
}

void DynamicDataManager::readPlainArray(DynamicData::Array& target, const Json::Value& json) {
  if (!json.isNull() && !json.isArray()) {
    RW_ASSERT_TEXT("jArray.isArray()");
    return;
  }
  for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
    const Json::Value& element = json[i];
    Value temp;
    if (!parseValue(element, temp, nullptr, nullptr)) continue;
    // Stored at its JSON index, so a skipped element leaves a gap that the next set fills with
    // Null: if the second of three fails, the result is first, Null, third. A failed last element
    // leaves the array shorter.
    Value& child = target.set(i, std::move(temp));
    if (DynamicData::Object* pObject = child.getObject())
      readPlainObject(*pObject, element);
    else if (DynamicData::Array* pArray = child.getArray())
      readPlainArray(*pArray, element);
  }
}

// A scalar through the template's handler; when that handler cannot write the value's kind (data
// read with a mismatching type keeps its own kind) the handler of the value's tag writes it, so
// that what was read is never written back as null.
bool DynamicDataManager::writeScalar(const Meta* pMeta, const Value& value, Json::Value& out) const {
  if (const DynamicDataTypeHandlerI* pHandler = getTypeHandler(pMeta, value)) {
    if (pHandler->write(value, out, pMeta)) return true;
  }
  if (pMeta) {
    // Without the meta object the lookup goes by tag alone; had there been none, the first attempt
    // was already that one.
    if (const DynamicDataTypeHandlerI* pHandler = getTypeHandler(nullptr, value)) {
      return pHandler->write(value, out, nullptr);
    }
  }
  return false;
}

// Fills out only for an object or array; any other value leaves it as it was.
void DynamicDataManager::writeJson(const TemplateRecord* pRecord, const Value& value,
                                   Json::Value& out) const {
  if (const DynamicData::Object* pObject = value.getObject()) {
    // Set up front so that an empty object is written as {} and not null.
    out = Json::Value(Json::objectValue);
    for (size_t i = 0; i < pObject->size(); ++i) {
      const std::string& sName = getName(pObject->keyAt(i));
      const Value& child = pObject->at(i);
      const Meta* pMeta = pRecord ? pRecord->findMeta(pObject->childTemplateHash(i)) : nullptr;
      if (child.tag() == ValueTag::Object || child.tag() == ValueTag::Array) {
        writeJson(pRecord, child, out[sName]);
        continue;
      }
      // Written aside first, because out[sName] creates the member at once: a scalar that no
      // handler writes is left out entirely.
      Json::Value written;
      if (writeScalar(pMeta, child, written)) out[sName] = std::move(written);
    }
  } else if (const DynamicData::Array* pArray = value.getArray()) {
    out = Json::Value(Json::arrayValue);
    // All elements share one template place, so a single lookup serves the whole array.
    const Meta* pMeta =
        pRecord
            ? pRecord->findMeta(DynamicData::chainHash(DynamicData::valueHash(), pArray->m_uTemplatePathHash))
            : nullptr;
    for (size_t i = 0; i < pArray->size(); ++i) {
      const Value& element = pArray->at(i);
      // Created before writing, unlike an object member: an element that cannot be written stays
      // as null and the later ones keep their index.
      Json::Value& slot = out[static_cast<Json::ArrayIndex>(i)];
      if (element.tag() == ValueTag::Object || element.tag() == ValueTag::Array) {
        writeJson(pRecord, element, slot);
        continue;
      }
      writeScalar(pMeta, element, slot);
    }
  }
}

// Members come out sorted by name, since jsoncpp does not keep insertion order. Without a record,
// scalars are written by their tags.
std::string DynamicDataManager::toJsonText(const Value& value, const TemplateRecord* pRecord) const {
  Json::Value json;
  writeJson(pRecord, value, json);
  Json::StyledWriter writer;
  return writer.write(json);
}

std::string DynamicDataManager::writeDocumentText(const DynamicData::Document& document) const {
  return toJsonText(document.m_root, document.m_pTemplate);
}
