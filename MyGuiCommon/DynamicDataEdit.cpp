/*
 * Carries out the editing operations on a tree of typed values, where a node is addressed by the
 * hash of its path. An operation looks its node up, checks what the template and the container
 * allow, then changes the tree through the holding container and answers whether it did. Since a
 * key stands for a place, duplicating, moving or renaming hands back a new key. The clipboard and
 * the name registry belong to the global manager, so operations that need either refuse when it is
 * null. applyMenuRequest is the single entry that turns a menu command into one of these calls.
 */
#include "DynamicDataEdit.h"

#include "DynamicDataEditMeta.h"

#include "core/dd/DynamicDataManager.h"

#include <json/json.h>

#include <utility>

using DynamicData::Array;
using DynamicData::Container;
using DynamicData::Document;
using DynamicData::Object;
using DynamicData::Value;
using DynamicData::ValueTag;

namespace DynamicDataEdit {

namespace {

// One name per value kind for members added to a map; both string forms share "string".
constexpr const char* kDefaultNames[DynamicData::kValueTagCount] = {
    "null", "object", "array",  "string", "string", "float", "double", "uint",
    "int",  "bool",   "uint64", "uuid",   "vec2",   "vec3",  "vec4"};

// Looks the container up by its template path, not its document path; null when the document has
// no template.
const Meta* containerMeta(const Document& document, const Container& container) {
  return document.m_pTemplate ? document.m_pTemplate->findMeta(container.m_uTemplatePathHash) : nullptr;
}

// The two string forms count as one kind, so a short text can be replaced by or compared with a
// long one.
bool sameKind(const Value& a, const Value& b) { return a.tag() == b.tag() || (a.isString() && b.isString()); }

// Whether the container may take one more member or element.
bool canGrow(const Document& document, const Container& container) {
  int64_t iMax = 0;
  // Without a "maxSize" there is no limit. With a maxSize of 4, three elements may grow (3 + 1 <=
  // 4) and four may not.
  return !metaCount(containerMeta(document, container), "maxSize", iMax) ||
         static_cast<int64_t>(container.size()) + 1 <= iMax;
}

// The value at the node's place replaced in place: same member name, same index; the root too.
bool replaceInPlace(Document& document, uint64_t uKey, Value&& value) {
  // The root has no holding container, so it is assigned directly and its path and template hashes
  // are set again from the root hash.
  if (uKey == DynamicData::rootHash()) {
    document.m_root = std::move(value);
    document.m_root.assignHashes(DynamicData::rootHash(), DynamicData::rootHash());
    return true;
  }
  Container* pHolder = document.m_root.findContainerOf(uKey);
  if (!pHolder) return false;
  const size_t uIndex = pHolder->indexOfChildPath(uKey);
  if (uIndex == DynamicData::kInvalidIndex) return false;
  // An object is written back under the key read at the same index, which is what keeps the
  // member's name.
  if (Object* pObject = dynamic_cast<Object*>(pHolder))
    pObject->set(pObject->keyAt(uIndex), std::move(value));
  else
    static_cast<Array*>(pHolder)->set(uIndex, std::move(value));
  return true;
}

void generateIfAsked(const Document& document, Value& value, uint64_t uTemplatePath) {
  // Without a template nothing can be marked "autoGenerate", so the value keeps the UUID it was
  // copied with.
  if (value.tag() != ValueTag::Uuid || !document.m_pTemplate) return;
  if (metaBool(document.m_pTemplate->findMeta(uTemplatePath), "autoGenerate"))
    value = Value::fromUuid(Uuid::generateRandom());
}

// Gives every uuid inside a new value that its template marks "autoGenerate" a fresh value.
void fixUpNewValue(const Document& document, Value& value, uint64_t uTemplatePath) {
  // The value itself comes first, then its children at any depth. Each child's template path is
  // asked of the container holding it, so the callers run this on the value already set in the
  // document rather than on a loose copy.
  generateIfAsked(document, value, uTemplatePath);
  Container* pContainer = value.getContainer();
  if (!pContainer) return;
  for (size_t i = 0; i < pContainer->size(); ++i)
    fixUpNewValue(document, pContainer->at(i), pContainer->childTemplateHash(i));
}

// A value of a kind as the "Add" entries make it; false for the long string form and unknown kinds.
bool newValueOfKind(ValueTag tag, Value& out) {
  switch (tag) {
  case ValueTag::Null:
    out = Value();
    return true;
  case ValueTag::Object:
    out = Value::makeObject(false);
    return true;
  case ValueTag::Array:
    out = Value::makeArray();
    return true;
  case ValueTag::InlineString:
    out = Value::fromString("");
    return true;
  case ValueTag::Float:
    out = Value::fromFloat(0.0f);
    return true;
  case ValueTag::Double:
    out = Value::fromDouble(0.0);
    return true;
  case ValueTag::Uint:
    out = Value::fromUint(0);
    return true;
  case ValueTag::Int:
    out = Value::fromInt(0);
    return true;
  case ValueTag::Bool:
    out = Value::fromBool(false);
    return true;
  case ValueTag::UInt64:
    out = Value::fromUInt64(0);
    return true;
  case ValueTag::Uuid:
    // The new UUID is nil, not random; runAction can fill it in afterwards.
    out = Value::fromUuid(UidNil);
    return true;
  case ValueTag::Vec2:
    out = Value::fromVec2(Vec2(0.0f));
    return true;
  case ValueTag::Vec3:
    out = Value::fromVec3(Vec3(0.0f));
    return true;
  case ValueTag::Vec4:
    out = Value::fromVec4(Vec4(0.0f));
    return true;
  default:
    return false;
  }
}

// A preset written to JSON and read back at its new place, so that the template's types and
// defaults apply to it.
Value readPreset(DynamicDataManager& manager, const DynamicDataTemplateRecord* pRecord, const Value& preset,
                 uint64_t uPath, uint64_t uPlace) {
  // Wrapped in an array, since the writer writes containers.
  Value wrapper = Value::makeArray();
  // A deep copy goes into the wrapper, so the template's own preset stays as it is.
  wrapper.getArray()->set(0, preset.deepCopy(nullptr, true));
  Json::Value json;
  manager.writeJson(nullptr, wrapper, json);
  // Takes the preset back out of the one-element wrapper.
  const Json::Value& element = json[0u];
  // Objects and arrays are read as text with their path and template place, so their members can
  // be matched to the template; a plain value needs only the meta of its own place and is parsed
  // directly below.
  if (element.isObject() || element.isArray())
    return manager.fromJsonText(Json::StyledWriter().write(element), pRecord, uPath, uPlace);
  Value value;
  // A plain value that does not parse comes back as a null Value.
  if (!manager.parseValue(element, value, pRecord ? pRecord->findMeta(uPlace) : nullptr, nullptr))
    return Value();
  return value;
}

} // namespace

// Gives a pointer into the document itself, so writing through it edits the tree. The lookup
// answers a missing path with a shared null value, which is turned into a null pointer here so
// that no caller writes to it.
Value* tryFind(Document& document, uint64_t uKey) {
  if (uKey == kNoKey) return nullptr;
  if (uKey == DynamicData::rootHash()) return &document.m_root;
  Value& value = document.m_root.findByPath(uKey);
  return value.isSharedNull() ? nullptr : &value;
}

const Value* tryFind(const Document& document, uint64_t uKey) {
  // Shares the lookup above; the result is const again for the caller.
  return tryFind(const_cast<Document&>(document), uKey);
}

// The root's template path is its own key. For other nodes the holder works it out from the
// child's index, and 0 means that the node was not found.
uint64_t templatePathOf(const Document& document, uint64_t uKey) {
  if (uKey == DynamicData::rootHash()) return uKey;
  const Container* pHolder = document.m_root.findContainerOf(uKey);
  if (!pHolder) return 0;
  const size_t uIndex = pHolder->indexOfChildPath(uKey);
  return uIndex == DynamicData::kInvalidIndex ? 0 : pHolder->childTemplateHash(uIndex);
}

const Meta* metaOf(const Document& document, uint64_t uKey) {
  // The node must exist: a key that leads nowhere gives null rather than the meta of some template
  // path.
  if (!document.m_pTemplate || !tryFind(document, uKey)) return nullptr;
  return document.m_pTemplate->findMeta(templatePathOf(document, uKey));
}

std::string displayName(const Document& document, uint64_t uKey) {
  if (!tryFind(document, uKey)) return "Null";
  if (!g_rigworkDynamicDataManager) return "<Unknown>";
  return g_rigworkDynamicDataManager->getPathText(document.m_root, uKey);
}

// Gives the wanted name itself while it is free, otherwise the first free numbered one: with
// "speed" and "speed_1" taken the answer is "speed_2". The number is added to the full name, so a
// taken "speed_1" leads to "speed_1_1". 0 means failure, and callers must check it before setting
// a member.
uint64_t uniqueMemberKey(uint64_t uName, const Object& object) {
  if (!object.contains(uName)) return uName;
  if (!g_rigworkDynamicDataManager) return 0;
  const std::string sBase = g_rigworkDynamicDataManager->getName(uName);
  for (int i = 1; i <= 9999; ++i) {
    // Registering gives the candidate's hash and also lets the manager turn the key back into text
    // later; names that prove to be taken are registered too.
    const uint64_t uCandidate = g_rigworkDynamicDataManager->registerName(sBase + "_" + std::to_string(i));
    if (!object.contains(uCandidate)) return uCandidate;
  }
  return 0;
}

bool equals(const Value& a, const Value& b) {
  // Apart from the two string forms the kinds must match exactly: an Int 1 and a Uint 1 are not
  // equal.
  if (!sameKind(a, b)) return false;
  switch (a.tag()) {
  case ValueTag::Null:
    return true;
  case ValueTag::HeapString:
  case ValueTag::InlineString:
    return a.getString() == b.getString();
  case ValueTag::Float:
    // Equal means neither smaller nor greater, so 0.0 and -0.0 match, and a NaN matches any
    // number.
    return !(a.getFloat() < b.getFloat() || a.getFloat() > b.getFloat());
  case ValueTag::Double:
    return !(a.getDouble() < b.getDouble() || a.getDouble() > b.getDouble());
  case ValueTag::Uint:
    return a.getUint() == b.getUint();
  case ValueTag::Int:
    return a.getInt() == b.getInt();
  case ValueTag::Bool:
    return a.getBool() == b.getBool();
  case ValueTag::UInt64:
    return a.getUInt64() == b.getUInt64();
  case ValueTag::Uuid:
    return a.getUuid() == b.getUuid();
  case ValueTag::Vec2:
    return a.getVec2() == b.getVec2();
  case ValueTag::Vec3:
    return a.getVec3() == b.getVec3();
  case ValueTag::Vec4:
    return a.getVec4() == b.getVec4();
  default:
    // Containers are compared by identity, not content: two separate arrays holding the same
    // elements are unequal.
    return a.getContainer() == b.getContainer();
  }
}

bool deleteNode(Document& document, uint64_t uKey) { return document.removeByPath(uKey, false); }

bool duplicate(Document& document, uint64_t uKey, uint64_t& uNewKey) {
  const Value* pNode = tryFind(document, uKey);
  Container* pHolder = document.m_root.findContainerOf(uKey);
  if (!pNode || !pHolder) return false;
  // An object that is not a map has a fixed set of members, so only map members and array elements
  // can be duplicated.
  if (pHolder->isObject() && !pHolder->isMap()) return false;
  if (metaBool(containerMeta(document, *pHolder), "readOnly") || !canGrow(document, *pHolder)) return false;
  const size_t uIndex = pHolder->indexOfChildPath(uKey);
  // The copy is made before the holder changes, since pNode points into that holder.
  Value copy = pNode->deepCopy(nullptr, true);
  if (Object* pObject = dynamic_cast<Object*>(pHolder)) {
    const uint64_t uName = uniqueMemberKey(pObject->keyAt(uIndex), *pObject);
    if (uName == 0) return false;
    pObject->set(uName, std::move(copy));
    // A member's key is its name hash chained with the path hash of its object.
    uNewKey = DynamicData::chainHash(uName, pObject->m_uPathHash);
    return true;
  }
  Array* pArray = static_cast<Array*>(pHolder);
  // The copy goes right behind the original: duplicating element 2 puts it at 3, and the former
  // element 3 moves to 4. Keys held for later elements then stand for other values.
  pArray->insert(uIndex + 1, std::move(copy));
  uNewKey = pArray->childPathHash(uIndex + 1);
  return true;
}

bool moveElement(Document& document, uint64_t uKey, bool bUp, uint64_t& uNewKey) {
  // Members of an object have no order to change here; the cast gives null for them and the move
  // is refused.
  Array* pArray = dynamic_cast<Array*>(document.m_root.findContainerOf(uKey));
  if (!pArray || metaBool(containerMeta(document, *pArray), "readOnly")) return false;
  const size_t uIndex = pArray->indexOfChildPath(uKey);
  if (uIndex == DynamicData::kInvalidIndex) return false;
  // The first element cannot go up nor the last one down: in an array of 3, index 2 going down
  // gives 3 >= 3 and is refused.
  if (bUp ? uIndex == 0 : uIndex + 1 >= pArray->size()) return false;
  const size_t uOther = bUp ? uIndex - 1 : uIndex + 1;
  pArray->swap(uIndex, uOther);
  // The moved value now answers to the key of its neighbour's former place, while uKey finds that
  // neighbour.
  uNewKey = pArray->childPathHash(uOther);
  return true;
}

bool copyToClipboard(const Document& document, uint64_t uKey) {
  const Value* pNode = tryFind(document, uKey);
  // A null is not copied, because paste takes a null clipboard value to mean an empty clipboard.
  if (!pNode || pNode->isNull() || !g_rigworkDynamicDataManager) return false;
  g_rigworkDynamicDataManager->m_sClipboardName = displayName(document, uKey);
  // The clipboard holds its own deep copy, so later edits or deletions in the document leave it
  // alone. It sits in the manager, so it can be pasted into another document.
  g_rigworkDynamicDataManager->m_clipboardValue = pNode->deepCopy(nullptr, true);
  return true;
}

bool paste(Document& document, uint64_t uKey, bool bReplace) {
  DynamicDataManager* pManager = g_rigworkDynamicDataManager;
  Value* pNode = tryFind(document, uKey);
  if (!pManager || !pNode || pManager->m_clipboardValue.isNull()) return false;
  // This tests the node itself, for both ways of pasting; replacing also tests its holder below.
  if (metaBool(metaOf(document, uKey), "readOnly")) return false;
  if (bReplace) {
    // Replacing keeps the node's own name and place: the clipboard's name ("Root", "items[3]")
    // is a label, and taking it would rename the member or drop a template member.
    const Container* pHolder = document.m_root.findContainerOf(uKey);
    // Replacing demands the same kind, so a float cannot take the place of an object. A node
    // without a holding container is refused as well.
    if (!pHolder || !sameKind(*pNode, pManager->m_clipboardValue)) return false;
    if (metaBool(containerMeta(document, *pHolder), "readOnly")) return false;
    return replaceInPlace(document, uKey, pManager->m_clipboardValue.deepCopy(nullptr, true));
  }
  Container* pTarget = pNode->getContainer();
  // Adding treats the node as the receiver, so it must be a container with room for one more.
  if (!pTarget || !canGrow(document, *pTarget)) return false;
  Value copy = pManager->m_clipboardValue.deepCopy(nullptr, true);
  if (Object* pObject = pNode->getObject()) {
    // The clipboard's label becomes the member's name as it stands; uniqueMemberKey is not asked
    // here, unlike in duplicate and addNewValue.
    pObject->set(pManager->registerName(pManager->m_sClipboardName), std::move(copy));
  } else {
    Array* pArray = pNode->getArray();
    // Setting at the index equal to the size appends, here and in the other adding functions.
    pArray->set(pArray->size(), std::move(copy));
  }
  return true;
}

bool addNewValue(Document& document, uint64_t uKey, ValueTag tag) {
  Value* pNode = tryFind(document, uKey);
  // uKey names the container that receives the value, not a sibling of it.
  Container* pContainer = pNode ? pNode->getContainer() : nullptr;
  if (!pContainer || metaBool(metaOf(document, uKey), "readOnly") || !canGrow(document, *pContainer))
    return false;
  Value value;
  if (!newValueOfKind(tag, value) || !g_rigworkDynamicDataManager) return false;
  if (Object* pObject = pNode->getObject()) {
    // The kind gives the name: a first float added to a map is "float", the next one "float_1".
    // The tag indexes kDefaultNames directly, so it must be below kValueTagCount.
    const uint64_t uName = uniqueMemberKey(
        g_rigworkDynamicDataManager->registerName(kDefaultNames[static_cast<size_t>(tag)]), *pObject);
    if (uName == 0) return false;
    pObject->set(uName, std::move(value));
  } else {
    Array* pArray = pNode->getArray();
    pArray->set(pArray->size(), std::move(value));
  }
  return true;
}

bool addTemplateMember(Document& document, uint64_t uKey, uint64_t uMember) {
  Value* pNode = tryFind(document, uKey);
  Object* pObject = pNode ? pNode->getObject() : nullptr;
  if (!pObject || !document.m_pTemplate || pObject->contains(uMember)) return false;
  // The member is not there yet, so its template path is worked out from its name instead of from
  // an index.
  const Value& def = document.m_pTemplate->getDefault(pObject->childTemplateHashForKey(uMember));
  // A null default means the template has nothing to offer under that name.
  if (def.isNull()) return false;
  pObject->set(uMember, def.deepCopy(document.m_pTemplate, false));
  return true;
}

bool addFromTemplate(Document& document, uint64_t uKey, bool bUseDefault, size_t uPreset) {
  Value* pNode = tryFind(document, uKey);
  const DynamicDataTemplateRecord* pRecord = document.m_pTemplate;
  DynamicDataManager* pManager = g_rigworkDynamicDataManager;
  if (!pNode || !pRecord || !pManager || !pNode->getContainer()) return false;
  if (!canGrow(document, *pNode->getContainer())) return false;
  // The default of the container itself serves as the pattern: its first child is the model for
  // new entries, and its being an object or an array decides which branch below runs. It must
  // therefore be non-empty for presets too.
  const Value& def = pRecord->getDefault(templatePathOf(document, uKey));
  const Container* pDefault = def.getContainer();
  if (!pDefault || pDefault->empty()) return false;
  const Object* pPresets = nullptr;
  if (!bUseDefault) {
    // The presets are members of the node's own "presets" meta, and uPreset is an index into them.
    pPresets = metaMember(metaOf(document, uKey), "presets").getObject();
    if (!pPresets || uPreset >= pPresets->size()) return false;
  }
  if (const Object* pDefaultObject = def.getObject()) {
    Object* pObject = pNode->getObject();
    // The pattern is an object, so the node must be a map that accepts names of its own.
    if (!pObject || !pObject->isMap()) return false;
    // The pattern's first key or the preset's name is the wanted name: preset 1 of "small" and
    // "large" is added as "large", or as "large_1" when that is taken.
    const uint64_t uBase = bUseDefault ? pDefaultObject->keyAt(0) : pPresets->keyAt(uPreset);
    const uint64_t uName = uniqueMemberKey(uBase, *pObject);
    if (uName == 0) return false;
    const uint64_t uPlace = pObject->childTemplateHashForKey(uName);
    if (bUseDefault) {
      // The value is set first and corrected in place, since fixUpNewValue needs the template
      // paths of the containers inside it. Without that step, entries added one after another
      // would share the UUIDs of the default.
      Value& added = pObject->set(uName, pDefaultObject->at(0).deepCopy(pRecord, false));
      fixUpNewValue(document, added, uPlace);
    } else {
      pObject->set(uName, readPreset(*pManager, pRecord, pPresets->at(uPreset),
                                     DynamicData::chainHash(uName, pObject->m_uPathHash), uPlace));
    }
    return true;
  }
  Array* pArray = pNode->getArray();
  if (!pArray) return false;
  const size_t uIndex = pArray->size();
  // Asked for the index the new element will have, before it exists.
  const uint64_t uPlace = pArray->childTemplateHash(uIndex);
  if (bUseDefault) {
    Value& added = pArray->set(uIndex, pDefault->at(0).deepCopy(pRecord, false));
    fixUpNewValue(document, added, uPlace);
  } else {
    pArray->set(uIndex,
                readPreset(*pManager, pRecord, pPresets->at(uPreset), pArray->childPathHash(uIndex), uPlace));
  }
  return true;
}

bool restoreDefault(Document& document, uint64_t uKey) {
  if (!document.m_pTemplate || !tryFind(document, uKey)) return false;
  const Value& def = document.m_pTemplate->getDefault(templatePathOf(document, uKey));
  // A null default counts as nothing to restore, so the node keeps its value.
  if (def.isNull()) return false;
  // The default is copied, never moved, since the template's value serves later restores too.
  return replaceInPlace(document, uKey, def.deepCopy(document.m_pTemplate, false));
}

bool restoreSaved(Document& document, const Document* pSaved, uint64_t uKey) {
  if (!document.m_pTemplate || !pSaved || !tryFind(document, uKey)) return false;
  // The saved value is found by the same key, thus by place and not by identity: after elements 0
  // and 1 were swapped, restoring element 1 brings back what was saved at index 1.
  const Value* pValue = tryFind(*pSaved, uKey);
  if (!pValue || pValue->isNull()) return false;
  return replaceInPlace(document, uKey, pValue->deepCopy(document.m_pTemplate, false));
}

bool runAction(Document& document, uint64_t uKey, uint64_t uAction) {
  Value* pNode = tryFind(document, uKey);
  // "Generate New UUID" is the one action known here, recognised by the hash of its name, and it
  // applies to UUID nodes only.
  if (!pNode || pNode->tag() != ValueTag::Uuid || uAction != DynamicData::nameHash("Generate New UUID"))
    return false;
  *pNode = Value::fromUuid(Uuid::generateRandom());
  return true;
}

bool setString(Value& value, std::string_view text) {
  // Values of other kinds are refused rather than turned into strings.
  if (!value.isString() || value.isSharedNull()) return false;
  value = Value::fromString(text);
  return true;
}

bool renameMember(Document& document, uint64_t uKey, std::string_view name, uint64_t& uNewKey) {
  Object* pObject = dynamic_cast<Object*>(document.m_root.findContainerOf(uKey));
  if (!pObject || name.empty() || !g_rigworkDynamicDataManager) return false;
  const uint64_t uOld = pObject->keyForChildPath(uKey);
  const uint64_t uNew = DynamicData::nameHash(name);
  // A name already in use is refused, the member's own included, so a rename cannot overwrite a
  // sibling.
  if (uNew == uOld || pObject->contains(uNew)) return false;
  // Only an accepted name is registered; the hash alone was enough for the checks above.
  g_rigworkDynamicDataManager->registerName(name);
  pObject->replaceKey(uOld, uNew);
  // The key contains the name, so the old key no longer finds the member and the caller must go on
  // with this one.
  uNewKey = DynamicData::chainHash(uNew, pObject->m_uPathHash);
  return true;
}

bool applyMenuRequest(Document& document, const Document* pSaved, const MenuRequest& request,
                      uint64_t& uNewKey) {
  // The result tells whether the document changed. uNewKey is written only by a successful
  // Duplicate, MoveUp or MoveDown; after other commands it holds what the caller put there.
  const uint64_t uKey = request.uKey;
  switch (request.command) {
  case MenuCommand::Duplicate:
    return duplicate(document, uKey, uNewKey);
  case MenuCommand::Delete:
    return deleteNode(document, uKey);
  case MenuCommand::MoveUp:
  case MenuCommand::MoveDown:
    return moveElement(document, uKey, request.command == MenuCommand::MoveUp, uNewKey);
  case MenuCommand::Copy:
    // Copying fills the clipboard but leaves the document alone, so the answer is false even on
    // success.
    copyToClipboard(document, uKey);
    return false;
  case MenuCommand::PasteReplace:
  case MenuCommand::PasteAdd:
    return paste(document, uKey, request.command == MenuCommand::PasteReplace);
  case MenuCommand::AddFromDefault:
  case MenuCommand::AddPreset:
    // The argument is the preset's index; addFromTemplate ignores it when the default is used.
    return addFromTemplate(document, uKey, request.command == MenuCommand::AddFromDefault,
                           static_cast<size_t>(request.uArgument));
  case MenuCommand::RestoreDefault:
    return restoreDefault(document, uKey);
  case MenuCommand::RestoreSaved:
    return restoreSaved(document, pSaved, uKey);
  case MenuCommand::AddTemplateMember:
    return addTemplateMember(document, uKey, request.uArgument);
  case MenuCommand::RunAction:
    return runAction(document, uKey, request.uArgument);
  case MenuCommand::AddNewValue:
    // The range is checked before the cast, because the tag later indexes the table of default
    // names.
    return request.uArgument < DynamicData::kValueTagCount &&
           addNewValue(document, uKey, static_cast<ValueTag>(request.uArgument));
  case MenuCommand::RepairPath: {
    // The path is an ordinary string value, so the repaired text simply replaces it; a node that
    // is missing or no string gives false.
    Value* pNode = tryFind(document, uKey);
    return pNode && setString(*pNode, request.sText);
  }
  default:
    return false;
  }
}

} // namespace DynamicDataEdit
