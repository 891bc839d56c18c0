// Data templates: loading template files into records, and reading JSON data against them.
#include "core/dd/DynamicDataManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/dd/DynamicDataHelpers.h"

#include <json/json.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

using DynamicData::Value;
using DynamicData::ValueTag;
using DynamicDataHelpers::loadJson;
using DynamicDataHelpers::metaIsTrue;
using DynamicDataHelpers::parseText;
using DynamicTemplate::Meta;

namespace {

constexpr std::string_view kMetaSuffix = "_meta";

uint64_t H(std::string_view name) { return DynamicData::nameHash(name); }

bool isMetaName(const std::string& sName) {
  // Accepts "speed_meta" and also a bare "_meta", whose base name is empty.
  return sName.size() >= kMetaSuffix.size() &&
         std::string_view(sName).substr(sName.size() - kMetaSuffix.size()) == kMetaSuffix;
}

// The "subTemplate" text of a meta object; empty when absent.
std::string subTemplateOf(const Meta* pMeta) {
  if (!pMeta) return {};
  const Value& value = pMeta->find(H("subTemplate"));
  return value.isNull() ? std::string() : value.asString("");
}

bool contains(const std::vector<uint64_t>& vecSet, uint64_t uHash) {
  return std::find(vecSet.begin(), vecSet.end(), uHash) != vecSet.end();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Template record

bool DynamicDataTemplateRecord::registerMeta(std::unique_ptr<Meta>& pMeta, uint64_t uTemplatePathHash) {
  // The first meta at a place wins. pMeta is a reference, so a refused meta stays with the caller
  // while an accepted one leaves the caller's pointer empty; read what is needed from it before
  // registering.
  if (!pMeta || m_mapMeta.count(uTemplatePathHash)) return false;
  m_mapMeta.emplace(uTemplatePathHash, std::move(pMeta));
  return true;
}

const Meta* DynamicDataTemplateRecord::findMeta(uint64_t uTemplatePathHash) const {
  // The record keeps ownership, so the pointer is good until clear() or the end of the record.
  const auto it = m_mapMeta.find(uTemplatePathHash);
  return it == m_mapMeta.end() ? nullptr : it->second.get();
}

const Value& DynamicDataTemplateRecord::getDefault(uint64_t uTemplatePathHash) const {
  // The root lies in no container and is answered directly. Other places lead to a container and a
  // key that are looked up on demand, not to a stored copy of the value.
  if (uTemplatePathHash == DynamicData::rootHash()) return m_rootValue;
  const auto it = m_mapDefaults.find(uTemplatePathHash);
  if (it == m_mapDefaults.end() || !it->second.pContainer) return Value::sharedNull();
  const DynamicData::Container* pContainer = it->second.pContainer;
  if (pContainer->isObject())
    return static_cast<const DynamicData::Object*>(pContainer)->find(it->second.uKey);
  // All elements of an array share one template place, and the first of them serves as its
  // default.
  if (pContainer->isArray()) return pContainer->at(0);
  return Value::sharedNull();
}

std::unique_ptr<DynamicData::Document> DynamicDataTemplateRecord::instantiate() const {
  auto pDocument = std::make_unique<DynamicData::Document>(this);
  // A deep copy, so edits to the document leave the record's defaults untouched.
  pDocument->m_root = m_rootValue.deepCopy(this, false);
  return pDocument;
}

void DynamicDataTemplateRecord::clear() {
  // The entries point at containers held under m_rootValue, so they go before it does.
  m_mapDefaults.clear();
  m_rootValue.clear();
  m_mapMeta.clear();
}

// ---------------------------------------------------------------------------------------------
// Loading

void DynamicDataManager::loadTemplateList(std::string_view sListPath) {
  Json::Value list;
  if (!loadJson(std::string(sListPath), list)) return;
  if (!list.isObject()) {
    RW_LOG_ERROR("Template list '", sListPath, "' must be a JSON object with \"template_list\", not ",
                 jsonTypeName(list.type()), "; no templates are loaded");
    return;
  }
  const bool bHasList = list.isMember("template_list");
  // The const operator[] yields null for a missing member, where the non-const one would insert
  // it. bHasList then lets the message tell a missing list from one of the wrong type.
  const Json::Value& paths = std::as_const(list)["template_list"];
  if (!paths.isArray()) {
    RW_LOG_ERROR("Template list '", sListPath,
                 "': \"template_list\" must be an array of template paths, not ",
                 bHasList ? jsonTypeName(paths.type()) : "missing", "; no templates are loaded");
    return;
  }
  for (Json::ArrayIndex i = 0; i < paths.size(); ++i) {
    const Json::Value& path = paths[i];
    if (!path.isString()) {
      RW_LOG_WARNING("Template list '", sListPath, "': template_list[", i, "] must be a template path, not ",
                     jsonTypeName(path.type()), "; skipped");
      continue;
    }
    auto pRecord = std::make_unique<TemplateRecord>(path.asString(), std::string());
    loadTemplate(*pRecord);
    // A repeated name takes over the earlier record's position, so the order in which
    // findTemplateForPath tries the templates does not change.
    const auto it = std::find_if(m_vecTemplates.begin(), m_vecTemplates.end(),
                                 [&](const auto& pOther) { return pOther->m_sName == pRecord->m_sName; });
    if (it != m_vecTemplates.end()) {
      (*it)->clear();
      *it = std::move(pRecord);
    } else {
      m_vecTemplates.push_back(std::move(pRecord));
    }
  }
}

// Fills the record in dependent steps: the kind of root, the root's hashes, the members with their
// metas, then name and hash. The file is parsed before clear(), so one that cannot be read or is
// not an object leaves the record's content as it was.
void DynamicDataManager::loadTemplate(TemplateRecord& record) {
  Json::Value json;
  if (!loadJson(record.m_sPath, json)) return;
  if (!json.isObject()) {
    RW_LOG_ERROR("Template '", record.m_sPath, "' is not a JSON object");
    return;
  }
  record.clear();

  bool bRootMap = false;
  // root_meta is read ahead of everything else because the root object must be created as a map or
  // as a plain object from the start.
  const Json::Value& templateMeta = static_cast<const Json::Value&>(json)["template_meta"];
  if (templateMeta.isObject() && templateMeta["root_meta"].isObject()) {
    auto pRootMeta = std::make_unique<Meta>();
    readPlainObject(*pRootMeta, templateMeta["root_meta"]);
    bRootMap = pRootMeta->typeNameHash() == H("map");
    record.registerMeta(pRootMeta, DynamicData::rootHash());
  }
  record.m_rootValue = Value::makeObject(bRootMap);
  // The places of members are derived from their parent's hashes, so the root needs its own before
  // any member is read.
  record.m_rootValue.assignHashes(DynamicData::rootHash(), DynamicData::rootHash());

  readTemplateObject(record, *record.m_rootValue.getObject(), json, {});

  // readTemplateObject files the root's template_meta under this fixed place. The file stem is the
  // fallback for the name; without that meta the name stays as it was.
  if (const Meta* pMeta = record.findMeta(H("template"))) {
    record.m_sName = pMeta->find(H("name")).asString(getFileStem(record.m_sPath));
  }

  // Each hash seeds the next, so the result covers the default values as well as the metas.
  uint64_t uHash = record.m_rootValue.hash(0);
  for (const auto& [uPlace, pMeta] : record.m_mapMeta)
    uHash = pMeta->hash(uHash);
  record.m_uTemplateHash = uHash;
}

// Makes two passes over the same JSON. The first registers the "_meta" members and grafts
// sub-templates into json, which is why json is not const. The second parses the plain members and
// needs both in place. vecVisited holds the hashes of the sub-templates on the way down to this
// object.
void DynamicDataManager::readTemplateObject(TemplateRecord& record, DynamicData::Object& target,
                                            Json::Value& json, const std::vector<uint64_t>& vecVisited) {
  if (!json.isObject()) {
    RW_ASSERT_TEXT("!jObject.isNull() && jObject.isObject()");
    return;
  }
  const std::vector<std::string> vecNames = json.getMemberNames();

  for (const std::string& sName : vecNames) {
    if (!isMetaName(sName)) continue;
    // A const copy: looking up an absent "value_meta" in it yields null instead of adding a
    // member, and the writes to json further down do not touch it.
    const Json::Value metaJson = json[sName];
    if (!metaJson.isObject()) continue;
    const std::string sBase = sName.substr(0, sName.size() - kMetaSuffix.size());

    auto pMeta = std::make_unique<Meta>();
    readPlainObject(*pMeta, metaJson);
    const uint64_t uKey = registerName(sBase);
    // Inside the root, "template" gets a fixed place, so that loadTemplate and findTemplateForPath
    // can look it up without a container. The same name deeper down is an ordinary member.
    const uint64_t uPlace = (target.m_uTemplatePathHash == DynamicData::rootHash() && uKey == H("template"))
                                ? H("template")
                                : target.childTemplateHashForKey(uKey);

    // Taken before registerMeta, which empties pMeta when it accepts it.
    const std::string sSub = subTemplateOf(pMeta.get());
    // The loaded file replaces the member's own value, and the second pass reads it like inline
    // content. A file already on the way down is refused, as it would go on including itself
    // without end.
    if (!sSub.empty()) {
      Json::Value sub;
      if (contains(vecVisited, H(sSub)))
        RW_LOG_ERROR("recursive sub template '", sSub, "'");
      else if (loadJson(sSub, sub))
        json[sBase] = std::move(sub);
    }
    if (!record.registerMeta(pMeta, uPlace)) RW_LOG_ERROR("duplicate meta value");

    const Json::Value& valueMetaJson = metaJson["value_meta"];
    if (!valueMetaJson.isObject()) continue;
    auto pValueMeta = std::make_unique<Meta>();
    readPlainObject(*pValueMeta, valueMetaJson);
    const std::string sValueSub = subTemplateOf(pValueMeta.get());
    // The place shared by all elements of an array. readArray and readTemplateArray work out the
    // same hash from the array's own place, so the two sides must stay in step.
    uint64_t uValuePlace = DynamicData::chainHash(DynamicData::valueHash(), uPlace);
    if (!record.registerMeta(pValueMeta, uValuePlace)) {
      RW_LOG_ERROR("duplicate meta value");
    }
    // A list of lists (or a map of them) describes its inner values the same way, a level down.
    for (const Json::Value* pInner = &valueMetaJson["value_meta"]; pInner->isObject();
         pInner = &(*pInner)["value_meta"]) {
      auto pInnerMeta = std::make_unique<Meta>();
      readPlainObject(*pInnerMeta, *pInner);
      // Each level chains once more. Writing V(x) for this call and P for the member's place, the
      // outer values sit at V(P) and the values inside them at V(V(P)), which is where readArray
      // looks for an inner list.
      uValuePlace = DynamicData::chainHash(DynamicData::valueHash(), uValuePlace);
      if (!record.registerMeta(pInnerMeta, uValuePlace)) RW_LOG_ERROR("duplicate meta value");
    }
    if (!sValueSub.empty()) {
      Json::Value sub;
      if (contains(vecVisited, H(sValueSub))) {
        RW_LOG_ERROR("recursive sub template '", sValueSub, "'");
      } else if (loadJson(sValueSub, sub)) {
        // This non-const access creates a missing member as null, and indexing a null turns it
        // into an array. So a list with no value of its own still gets the sub-template as element
        // 0, the element that supplies the default.
        Json::Value& member = json[sBase];
        if (member.isNull() || member.isArray())
          member[0u] = std::move(sub);
        else
          RW_LOG_ERROR("sub template '", sValueSub, "' needs an array member '", sBase, "'");
      }
    }
  }

  // Sub-templates may have added members.
  for (const std::string& sName : json.getMemberNames()) {
    if (isMetaName(sName)) continue;
    const uint64_t uKey = registerName(sName);
    const uint64_t uPlace = target.childTemplateHashForKey(uKey);
    // The entry stores target and key rather than the value, so target has to stay at its address
    // for as long as the record is used. emplace keeps the first entry at a place; a second one is
    // logged, yet its value is still read into target.
    if (!record.m_mapDefaults.emplace(uPlace, TemplateRecord::DefaultEntry{&target, uKey}).second) {
      RW_LOG_ERROR("duplicate default value");
    }
    const Meta* pMeta = record.findMeta(uPlace);
    Json::Value& member = json[sName];
    Value temp;
    if (!parseValue(member, temp, pMeta, nullptr)) continue;
    Value& child = target.set(uKey, std::move(temp));
    // A copy per member bars the sub-template below this member alone, so siblings may use the
    // same file.
    std::vector<uint64_t> vecChildVisited = vecVisited;
    const std::string sSub = subTemplateOf(pMeta);
    if (!sSub.empty()) vecChildVisited.push_back(H(sSub));
    if (DynamicData::Object* pObject = child.getObject())
      readTemplateObject(record, *pObject, member, vecChildVisited);
    else if (DynamicData::Array* pArray = child.getArray())
      readTemplateArray(record, *pArray, member, vecChildVisited);
  }
}

void DynamicDataManager::readTemplateArray(TemplateRecord& record, DynamicData::Array& target,
                                           Json::Value& json, const std::vector<uint64_t>& vecVisited) {
  if (!json.isArray()) {
    RW_ASSERT_TEXT("!jArray.isNull() && jArray.isArray()");
    return;
  }
  // One place stands for all elements, so a meta or sub-template found there applies to the whole
  // array.
  const uint64_t uPlace = DynamicData::chainHash(DynamicData::valueHash(), target.m_uTemplatePathHash);
  const Meta* pMeta = record.findMeta(uPlace);
  std::vector<uint64_t> vecChildVisited = vecVisited;
  const std::string sSub = subTemplateOf(pMeta);
  if (!sSub.empty()) vecChildVisited.push_back(H(sSub));

  for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
    Json::Value& element = json[i];
    Value temp;
    if (!parseValue(element, temp, pMeta, nullptr)) continue;
    Value& child = target.set(i, std::move(temp));
    // Later elements have the same place and would collide, so element 0 alone is registered as
    // the default.
    if (i == 0 && !record.m_mapDefaults.emplace(uPlace, TemplateRecord::DefaultEntry{&target, 0}).second) {
      RW_LOG_ERROR("duplicate default value");
    }
    if (DynamicData::Object* pObject = child.getObject())
      readTemplateObject(record, *pObject, element, vecChildVisited);
    else if (DynamicData::Array* pArray = child.getArray())
      readTemplateArray(record, *pArray, element, vecChildVisited);
  }
}

// ---------------------------------------------------------------------------------------------
// Lookup

DynamicDataManager::TemplateRecord* DynamicDataManager::findTemplate(std::string_view name) const {
  for (const auto& pRecord : m_vecTemplates) {
    if (pRecord->m_sName == name) return pRecord.get();
  }
  return nullptr;
}

DynamicDataManager::TemplateRecord* DynamicDataManager::findTemplateForPath(std::string_view path) const {
  // Templates are tried in list order and the first match wins, so a broad pattern early in the
  // list hides narrower ones after it. A template without template_meta is passed over.
  for (const auto& pRecord : m_vecTemplates) {
    const Meta* pMeta = pRecord->findMeta(H("template"));
    if (!pMeta) continue;
    const Value& pattern = pMeta->find(H("pattern"));
    if (pattern.isString()) {
      if (matchesWildcard(path, pattern.getString())) return pRecord.get();
    } else if (const DynamicData::Array* pPatterns = pattern.getArray()) {
      // In a list of patterns one match is enough; elements that are not strings are ignored.
      for (size_t i = 0; i < pPatterns->size(); ++i) {
        const Value& element = pPatterns->at(i);
        if (element.isString() && matchesWildcard(path, element.getString())) return pRecord.get();
      }
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading data

void DynamicDataManager::readDocument(DynamicData::Document& document, const Json::Value& json,
                                      ValidationContext* pContext) {
  const TemplateRecord* pRecord = document.m_pTemplate;
  const Meta* pMeta = pRecord ? pRecord->findMeta(DynamicData::rootHash()) : nullptr;
  parseValue(json, document.m_root, pMeta, pContext);
  // Template lookups for the members start from these hashes, so they are set between parsing the
  // root and reading what it contains.
  document.m_root.assignHashes(DynamicData::rootHash(), DynamicData::rootHash());
  // Null JSON is let through as well: readObject then has no members to read and goes straight on
  // to the template's defaults.
  if ((json.isNull() || json.isObject()) && document.m_root.getObject()) {
    readObject(pRecord, *document.m_root.getObject(), json, pContext);
  } else if (json.isArray() && document.m_root.getArray()) {
    readArray(pRecord, *document.m_root.getArray(), json, pContext);
  }
}

namespace {

// A committed error on one line: "'seed' in 'Root': Expected uint received object".
std::string replacedText(std::string sMessage) {
  // The search resumes at the replaced position, which cannot loop because the inserted text holds
  // no newline.
  for (size_t at = sMessage.find('\n'); at != std::string::npos; at = sMessage.find('\n', at))
    sMessage.replace(at, 1, ": ");
  return sMessage;
}

// Falls back to the shared null value, so that callers can bind a reference with or without a
// context.
const Value& contextRoot(const DynamicDataValidationContext* pContext) {
  return pContext && pContext->m_pDocument ? pContext->m_pDocument->m_root : Value::sharedNull();
}

} // namespace

// Stores and descends into the members found in the JSON, then copies in the template's defaults
// for keys that were not stored. Without a record no defaults are added; without a context no
// messages are made and wrong types are not singled out.
void DynamicDataManager::readObject(const TemplateRecord* pRecord, DynamicData::Object& target,
                                    const Json::Value& json, ValidationContext* pContext) {
  std::unordered_set<uint64_t> setSeen;
  std::unordered_set<uint64_t> setReplaced; // wrong types that take the default without a second message
  if (!json.isObject()) {
    RW_ASSERT_TEXT("!jObject.isNull() && jObject.isObject()");
  } else {
    for (const std::string& sName : json.getMemberNames()) {
      const uint64_t uKey = registerName(sName);
      const Meta* pMeta = pRecord ? pRecord->findMeta(target.childTemplateHashForKey(uKey)) : nullptr;
      const Json::Value& member = json[sName];
      Value temp;
      // The context is shared by the whole reading, so a flag left over from an earlier member
      // would be taken for this one's.
      if (pContext) pContext->m_bWrongType = false;
      const bool bOk = parseValue(member, temp, pMeta, pContext);
      if (pContext && pContext->hasMessages()) {
        // Names the object that holds the member, because the member is not in the tree yet and
        // getPathText answers "Null" for a place it cannot find.
        pContext->pushMessage("'" + getName(uKey) + "' in '" +
                              getPathText(contextRoot(pContext), target.m_uPathHash) + "'");
        pContext->commitError(DynamicData::chainHash(uKey, target.m_uPathHash));
        // Say the template has seed = 7 and the file has an object there. The member is noted as
        // replaced and not as seen, so the loop over the defaults stores 7 without adding an "is
        // missing" message. A key for which the template has no default is dropped.
        if (pContext->m_bDefaultsForWrongTypes && pContext->m_bWrongType && pRecord) {
          pContext->m_vecReplaced.push_back(replacedText(pContext->m_deqErrors.back().sMessage));
          setReplaced.insert(uKey);
          continue; // the template default is filled in below
        }
      }
      // The key stays out of setSeen, so a default for it can still be filled in.
      if (!bOk) continue;
      setSeen.insert(uKey);
      Value& child = target.set(uKey, std::move(temp));
      if (DynamicData::Object* pObject = child.getObject())
        readObject(pRecord, *pObject, member, pContext);
      else if (DynamicData::Array* pArray = child.getArray())
        readArray(pRecord, *pArray, member, pContext);
    }
  }

  // The keys of a map are data, so defaults go into an empty map alone. With template entries a
  // and b, a file holding just c keeps just c, while an empty one receives a and b.
  if (!pRecord || (target.isMap() && !target.empty())) return;
  const DynamicData::Object* pDefaults = pRecord->getDefault(target.m_uTemplatePathHash).getObject();
  if (!pDefaults) return;
  for (size_t i = 0; i < pDefaults->size(); ++i) {
    const uint64_t uKey = pDefaults->keyAt(i);
    if (setSeen.count(uKey)) continue;
    const Meta* pMeta = pRecord->findMeta(target.childTemplateHashForKey(uKey));
    // An optional member stays absent instead of appearing with its default.
    if (pMeta && pMeta->isOptional()) continue;
    // These conditions govern the message alone; the default is stored whether or not its absence
    // is reported.
    if (pContext && !setReplaced.count(uKey) && !metaIsTrue(pMeta, "deprecated") && !target.isMap() &&
        !metaIsTrue(pMeta, "ignoreErrors")) {
      pContext->pushMessage("'" + getPathText(contextRoot(pContext), target.m_uPathHash) + "' is missing '" +
                            getName(uKey) + "'");
      // Filed under the object's own path, since the missing member has no value there yet.
      pContext->commitError(target.m_uPathHash);
    }
    // The copy brings the whole default subtree along, so no further descent is needed.
    target.set(uKey, pDefaults->at(i).deepCopy(pRecord, false));
  }
}

void DynamicDataManager::readArray(const TemplateRecord* pRecord, DynamicData::Array& target,
                                   const Json::Value& json, ValidationContext* pContext) {
  if (!json.isArray()) {
    RW_ASSERT_TEXT("!jArray.isNull() && jArray.isArray()");
    return;
  }
  const Meta* pMeta =
      pRecord
          ? pRecord->findMeta(DynamicData::chainHash(DynamicData::valueHash(), target.m_uTemplatePathHash))
          : nullptr;
  // Nothing is added past the end of the JSON array: a list shorter than the template's stays
  // short, and an empty one stays empty.
  for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
    const Json::Value& element = json[i];
    Value temp;
    if (pContext) pContext->m_bWrongType = false;
    bool bOk = parseValue(element, temp, pMeta, pContext);
    bool bReplaced = false;
    // Putting a default in the element's own slot keeps the later elements at the indices they
    // have in the file.
    if (pContext && pContext->m_bDefaultsForWrongTypes && pContext->m_bWrongType && pRecord) {
      // An element of the wrong type takes the default of the element place.
      temp = pRecord->getDefault(DynamicData::chainHash(DynamicData::valueHash(), target.m_uTemplatePathHash))
                 .deepCopy(pRecord, false);
      bOk = bReplaced = true;
    }
    // Stored before the message is built, because getPathText searches the document for the
    // element to name it.
    Value* pChild = bOk ? &target.set(i, std::move(temp)) : nullptr;
    if (pContext && pContext->hasMessages()) {
      pContext->pushMessage(getPathText(contextRoot(pContext), target.childPathHash(i)));
      pContext->commitError(target.childPathHash(i));
      if (bReplaced) pContext->m_vecReplaced.push_back(replacedText(pContext->m_deqErrors.back().sMessage));
    }
    // The default is already complete, and the JSON element has the wrong type to be read into it.
    if (bReplaced) continue;
    if (!pChild) continue;
    if (DynamicData::Object* pObject = pChild->getObject())
      readObject(pRecord, *pObject, element, pContext);
    else if (DynamicData::Array* pArray = pChild->getArray())
      readArray(pRecord, *pArray, element, pContext);
  }
}

Value DynamicDataManager::fromJsonText(std::string_view text, const TemplateRecord* pRecord,
                                       uint64_t uPathHash, uint64_t uTemplatePathHash) {
  Json::Value json;
  // Text that does not parse gives a null value, as does a bare number, string, boolean or null:
  // only objects and arrays are built here.
  if (!parseText(text, json)) return Value();
  if (json.isObject()) {
    const Meta* pMeta = pRecord ? pRecord->findMeta(uTemplatePathHash) : nullptr;
    Value value = Value::makeObject(pMeta && pMeta->typeNameHash() == H("map"));
    // The caller passes the hashes of the place the value is meant for. They must be set before
    // reading, or the members would be looked up at the wrong template places.
    value.assignHashes(uPathHash, uTemplatePathHash);
    readObject(pRecord, *value.getObject(), json, nullptr);
    return value;
  }
  if (json.isArray()) {
    Value value = Value::makeArray();
    value.assignHashes(uPathHash, uTemplatePathHash);
    readArray(pRecord, *value.getArray(), json, nullptr);
    return value;
  }
  return Value();
}

// ---------------------------------------------------------------------------------------------
// Readable places

std::string DynamicDataManager::getPathText(const Value& root, uint64_t uPathHash) const {
  // The result is a short label and not a full path. A member of an object is named by its key
  // alone, however deep it lies, while an array element adds its index to the array's label, as in
  // "points[2]".
  if (uPathHash == DynamicData::rootHash()) return "Root";
  // Covers a path that is not in the tree as well as one whose value is null.
  if (root.findByPath(uPathHash).isNull()) return "Null";
  const DynamicData::Container* pContainer = root.findContainerOf(uPathHash);
  if (!pContainer) return "<Unknown>";
  if (pContainer->isObject()) return getName(pContainer->keyForChildPath(uPathHash));
  return getContainerPathText(root, *pContainer) + "[" +
         std::to_string(pContainer->indexOfChildPath(uPathHash)) + "]";
}

std::string DynamicDataManager::getContainerPathText(const Value& root,
                                                     const DynamicData::Container& container) const {
  // Climbs through nested arrays until it meets a member of an object or the root. For element 2
  // of list 1 in "grid", getPathText passes the inner list; its parent is an array, so the call
  // repeats for the outer list, which yields "grid". Coming back, "[1]" and then "[2]" are added,
  // giving "grid[1][2]".
  const DynamicData::Container* pParent = root.findContainerOf(container.m_uPathHash);
  if (!pParent) return "Root";
  if (pParent->isObject()) return getName(pParent->keyForChildPath(container.m_uPathHash));
  return getContainerPathText(root, *pParent) + "[" +
         std::to_string(pParent->indexOfChildPath(container.m_uPathHash)) + "]";
}
