// Writing finished edits back into a document, option lists and member visibility.
#include "DynamicDataEdit.h"
#include "DynamicDataEditMeta.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/dd/DynamicDataManager.h"
#include "effect/AudioManager.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using DynamicData::Document;
using DynamicData::Object;
using DynamicData::Value;
using DynamicData::ValueTag;

namespace DynamicDataEdit {

// Answers a null value instead of a null pointer, so callers can chain getObject, getArray or a
// tag check without testing pMeta first.
const Value& metaMember(const Meta* pMeta, std::string_view name) {
  return pMeta ? pMeta->find(DynamicData::nameHash(name)) : Value::sharedNull();
}

// The tag is compared as well, so a number 1 or a text "true" in a template does not switch a flag
// on.
bool metaBool(const Meta* pMeta, std::string_view name) {
  const Value& value = metaMember(pMeta, name);
  return value.tag() == ValueTag::Bool && value.getBool();
}

// fOut is written only on success; callers must check the result before they use it.
bool metaNumber(const Meta* pMeta, std::string_view name, double& fOut) {
  const Value& value = metaMember(pMeta, name);
  if (!value.isNumber()) return false;
  fOut = value.tag() == ValueTag::UInt64 ? static_cast<double>(value.getUInt64()) : value.asDouble(0.0);
  return true;
}

// Brings each number kind into the range 0 to INT64_MAX: 2.9 becomes 2, -3 becomes 0, and a larger
// UInt64 is capped.
bool metaCount(const Meta* pMeta, std::string_view name, int64_t& iOut) {
  const Value& value = metaMember(pMeta, name);
  if (!value.isNumber()) return false;
  if (value.tag() == ValueTag::UInt64) {
    iOut = static_cast<int64_t>(std::min<uint64_t>(value.getUInt64(), INT64_MAX));
    return true;
  }
  const double f = value.asDouble(0.0);
  // The cap of 9.0e18 lies below 2^63 (about 9.22e18), so the cast cannot overflow, which would be
  // undefined. NaN fails the comparison and gives 0.
  iOut = f > 0.0 ? static_cast<int64_t>(std::min(f, 9.0e18)) : 0;
  return true;
}

std::string metaString(const Meta* pMeta, std::string_view name) {
  return metaMember(pMeta, name).asString("");
}

namespace {

const char* kindName(BoxReading::Kind kind) {
  switch (kind) {
  case BoxReading::Kind::Text:
    return "text";
  case BoxReading::Kind::Uuid:
    return "uuid";
  case BoxReading::Kind::Double:
    return "number";
  case BoxReading::Kind::Int:
    return "integer";
  default:
    return "unsigned integer";
  }
}

// The readable path comes from the manager; without one the log lines still work, with a
// placeholder.
std::string memberText(const Document& document, uint64_t uKey) {
  return g_rigworkDynamicDataManager ? g_rigworkDynamicDataManager->getPathText(document.m_root, uKey)
                                     : std::string("<Unknown>");
}

// Logs and returns Refused, so that a caller can end with a single return statement.
CommitResult refuseKind(const Document& document, uint64_t uKey, const BoxReading& reading,
                        const char* szExpected) {
  RW_LOG_WARNING("Edit of '", memberText(document, uKey), "' refused: a ", kindName(reading.kind),
                 " where the value is ", szExpected);
  return CommitResult::Refused;
}

// Numbers must be finite and inside the meta's "min" and "max" where it has them.
bool numberInRange(const Document& document, uint64_t uKey, double f) {
  // Must come before the limits: NaN compares false with both of them and would pass as in range.
  if (!std::isfinite(f)) {
    RW_LOG_WARNING("Edit of '", memberText(document, uKey), "' refused: not a finite number");
    return false;
  }
  const Meta* pMeta = metaOf(document, uKey);
  double fMin = 0.0, fMax = 0.0;
  // A limit that is absent or not a number doesn't restrict. Both limits are inclusive, so with
  // "min" 0 and "max" 1 the values 0 and 1 pass and 1.01 is refused.
  const bool bLow = metaNumber(pMeta, "min", fMin) && f < fMin;
  const bool bHigh = metaNumber(pMeta, "max", fMax) && f > fMax;
  if (bLow || bHigh) {
    RW_LOG_WARNING("Edit of '", memberText(document, uKey), "' refused: ", f, " is outside ",
                   bLow ? "the minimum " : "the maximum ", bLow ? fMin : fMax);
    return false;
  }
  return true;
}

CommitResult store(Value& node, Value&& value) {
  node = std::move(value);
  return CommitResult::Written;
}

// A plain cast would wrap, turning 4294967296 into 0; this gives 4294967295 instead.
uint32_t toUint32(uint64_t u) { return u > 4294967295ull ? 4294967295u : static_cast<uint32_t>(u); }

} // namespace

// A number stored as a float must be one: past the float's largest it would become infinity.
bool fitsFloat(const Document& document, uint64_t uKey, double f) {
  // Checked before the narrowing cast. 1e39 is refused, while the largest float itself still
  // passes.
  if (std::fabs(f) <= static_cast<double>(std::numeric_limits<float>::max())) return true;
  RW_LOG_WARNING("Edit of '", memberText(document, uKey), "' refused: ", f, " is too large for the value");
  return false;
}

// The node's tag picks the kind of box expected, and the node keeps that tag after the write. Each
// numeric case checks in the same order: kind, range, equality, then the write. Since range comes
// before equality, a value that already lies outside its limits is answered with Refused even if
// the user left it alone.
CommitResult commitValue(Document& document, uint64_t uKey, const BoxReading& reading) {
  Value* pNode = tryFind(document, uKey);
  if (!pNode) return CommitResult::Unchanged;
  using Kind = BoxReading::Kind;
  switch (pNode->tag()) {
  case ValueTag::HeapString:
  case ValueTag::InlineString:
    if (reading.kind != Kind::Text) return refuseKind(document, uKey, reading, "a text");
    // Both string forms share this case, so a text is compared by content, whichever form holds
    // it.
    if (pNode->getString() == reading.text) return CommitResult::Unchanged;
    setString(*pNode, reading.text);
    return CommitResult::Written;
  case ValueTag::Uuid:
    if (reading.kind != Kind::Uuid) return refuseKind(document, uKey, reading, "a uuid");
    if (pNode->getUuid() == reading.uuid) return CommitResult::Unchanged;
    return store(*pNode, Value::fromUuid(reading.uuid));
  case ValueTag::Double:
  case ValueTag::Float: {
    if (reading.kind != Kind::Double) return refuseKind(document, uKey, reading, "a number");
    if (!numberInRange(document, uKey, reading.fDouble)) return CommitResult::Refused;
    if (pNode->tag() == ValueTag::Double) {
      if (pNode->getDouble() == reading.fDouble) return CommitResult::Unchanged;
      return store(*pNode, Value::fromDouble(reading.fDouble));
    }
    if (!fitsFloat(document, uKey, reading.fDouble)) return CommitResult::Refused;
    // Narrowed before the comparison. The double 0.1 differs from the float 0.1f, so comparing as
    // doubles would report a change each time such a box is closed untouched.
    const float f = static_cast<float>(reading.fDouble);
    if (pNode->getFloat() == f) return CommitResult::Unchanged;
    return store(*pNode, Value::fromFloat(f));
  }
  case ValueTag::Int:
    if (reading.kind != Kind::Int) return refuseKind(document, uKey, reading, "an integer");
    if (!numberInRange(document, uKey, reading.iInt)) return CommitResult::Refused;
    if (pNode->getInt() == reading.iInt) return CommitResult::Unchanged;
    return store(*pNode, Value::fromInt(reading.iInt));
  case ValueTag::Uint: {
    if (reading.kind != Kind::U64) return refuseKind(document, uKey, reading, "an unsigned integer");
    // A box value past 32 bits saturates, as the box's own 32-bit reading does.
    const uint32_t u = toUint32(reading.uU64);
    // Limits are applied to the saturated value, the one that would be stored. A typed 5000000000
    // is checked as 4294967295.
    if (!numberInRange(document, uKey, u)) return CommitResult::Refused;
    if (pNode->asUint(0) == u) return CommitResult::Unchanged;
    return store(*pNode, Value::fromUint(u));
  }
  case ValueTag::UInt64:
    if (reading.kind != Kind::U64) return refuseKind(document, uKey, reading, "an unsigned integer");
    // The range check works on doubles, which round integers above 2^53. The comparison below is
    // done on the integers, so a change of 1 in a large value is still noticed.
    if (!numberInRange(document, uKey, static_cast<double>(reading.uU64))) return CommitResult::Refused;
    if (pNode->asUInt64(0) == reading.uU64) return CommitResult::Unchanged;
    return store(*pNode, Value::fromUInt64(reading.uU64));
  // Bools, vectors, containers and null have no single-box form here; they are left alone without
  // a log line. Bools and vectors have their own commit functions.
  default:
    return CommitResult::Unchanged;
  }
}

// Checks every component before it stores anything, so one bad box leaves the whole vector as it
// was. The meta's "min" and "max" apply to each component separately.
CommitResult commitVector(Document& document, uint64_t uKey, const std::vector<BoxReading>& vecBoxes) {
  Value* pNode = tryFind(document, uKey);
  if (!pNode) return CommitResult::Unchanged;
  size_t uCount = 0;
  switch (pNode->tag()) {
  case ValueTag::Vec2:
    uCount = 2;
    break;
  case ValueTag::Vec3:
    uCount = 3;
    break;
  case ValueTag::Vec4:
    uCount = 4;
    break;
  default:
    return CommitResult::Unchanged;
  }
  // The number of boxes is the view's responsibility, so a mismatch is an assertion and not a
  // logged edit error. uCount is 2, 3 or 4 at this point, which makes uCount - 2 a valid index
  // into the texts.
  if (vecBoxes.size() != uCount) {
    static const char* const kTexts[] = {"group.vecEditBoxes.size() == 2u", "group.vecEditBoxes.size() == 3u",
                                         "group.vecEditBoxes.size() == 4u"};
    RW_ASSERT_TEXT(kTexts[uCount - 2]);
    return CommitResult::Refused;
  }
  float arrNew[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < uCount; ++i) {
    if (vecBoxes[i].kind != BoxReading::Kind::Double)
      return refuseKind(document, uKey, vecBoxes[i], "a number");
    if (!numberInRange(document, uKey, vecBoxes[i].fDouble) ||
        !fitsFloat(document, uKey, vecBoxes[i].fDouble))
      return CommitResult::Refused;
    arrNew[i] = static_cast<float>(vecBoxes[i].fDouble);
  }
  // Widened to four components so that one loop can compare all three vector kinds; the padding
  // zeros are not compared, as the loop stops at uCount.
  const Vec4 old = uCount == 4   ? pNode->getVec4()
                   : uCount == 3 ? Vec4(pNode->getVec3(), 0.0f)
                                 : Vec4(pNode->getVec2(), 0.0f, 0.0f);
  bool bDiffers = false;
  for (size_t i = 0; i < uCount; ++i)
    bDiffers = bDiffers || old[static_cast<int>(i)] != arrNew[i];
  // The comparison uses the narrowed floats, so boxes that read back the stored values count as
  // unchanged.
  if (!bDiffers) return CommitResult::Unchanged;
  if (uCount == 2) return store(*pNode, Value::fromVec2(Vec2(arrNew[0], arrNew[1])));
  if (uCount == 3) return store(*pNode, Value::fromVec3(Vec3(arrNew[0], arrNew[1], arrNew[2])));
  return store(*pNode, Value::fromVec4(Vec4(arrNew[0], arrNew[1], arrNew[2], arrNew[3])));
}

// Unlike the other commits this one has no Refused answer: an unknown node, another kind and an
// equal value all give Unchanged.
CommitResult commitBool(Document& document, uint64_t uKey, bool bTicked) {
  Value* pNode = tryFind(document, uKey);
  if (!pNode || pNode->tag() != ValueTag::Bool || pNode->getBool() == bTicked) return CommitResult::Unchanged;
  return store(*pNode, Value::fromBool(bTicked));
}

// ---------------------------------------------------------------------------------------------
// Option lists

namespace {

// A function-local static is built on first use, so a source can be registered during start-up
// without depending on the initialisation order of other globals.
std::map<std::string, std::function<std::vector<std::string>()>>& optionSources() {
  static std::map<std::string, std::function<std::vector<std::string>()>> s_mapSources;
  return s_mapSources;
}

// The one list behind valueOptions. A caller that needs the options of two nodes at once must copy
// the first before asking for the second.
std::vector<std::string>& sharedOptions() {
  static std::vector<std::string> s_vecOptions;
  return s_vecOptions;
}

} // namespace

// Built once: "linear", then ten groups of a marker entry and three names, 41 entries in all. The
// first group reads "#seperator#", "easeInQuad", "easeOutQuad", "easeInOutQuad". The marker is not
// an easing name, and its spelling is part of the data.
const std::vector<std::string>& easingNames() {
  static const std::vector<std::string> s_vecNames = [] {
    std::vector<std::string> vecNames{"linear"};
    for (const char* szKind :
         {"Quad", "Cubic", "Quart", "Quint", "Sine", "Circ", "Expo", "Elastic", "Back", "Bounce"}) {
      vecNames.emplace_back("#seperator#");
      for (const char* szWay : {"easeIn", "easeOut", "easeInOut"})
        vecNames.push_back(std::string(szWay) + szKind);
    }
    return vecNames;
  }();
  return s_vecNames;
}

// Knows registered sources only; the categories built into valueOptions answer false unless one
// was registered under the same name.
bool hasOptionSource(const std::string& sCategory) { return optionSources().count(sCategory) != 0; }

// Registering a name again replaces its earlier function.
void registerOptionSource(const std::string& sCategory, std::function<std::vector<std::string>()> fnSource) {
  if (fnSource)
    optionSources()[sCategory] = std::move(fnSource);
  else
    optionSources().erase(sCategory);
}

// Collects the category's names first and appends the meta's own "options" after them, so a node
// may use either or both. Without a meta the list is empty.
const std::vector<std::string>& valueOptions(const Document& document, uint64_t uKey) {
  std::vector<std::string>& vecOut = sharedOptions();
  vecOut.clear();
  const Meta* pMeta = metaOf(document, uKey);
  if (!pMeta) return vecOut;
  const Value& category = metaMember(pMeta, "optionsCategory");
  if (category.isString()) {
    const std::string sCategory(category.getString());
    const auto it = optionSources().find(sCategory);
    // The order of these branches sets the precedence: "easing" stays built in whatever is
    // registered, while a registered source takes the place of the manager lists below.
    if (sCategory == "easing") {
      vecOut = easingNames();
    } else if (it != optionSources().end()) {
      // The source is asked again on each call, so names that appear later are picked up without
      // registering anew.
      vecOut = it->second();
    } else if (sCategory == "audio" && g_rigworkAudioManager) {
      vecOut = g_rigworkAudioManager->getSoundNames();
      std::sort(vecOut.begin(), vecOut.end());
    } else if (sCategory == "particle" && g_rigworkParticleSystemManager) {
      vecOut = g_rigworkParticleSystemManager->getParticleSystemNames();
    } else if (sCategory == "effect" && g_rigworkEffectManager) {
      vecOut = g_rigworkEffectManager->getEffectNames();
    }
  }
  if (const DynamicData::Array* pOptions = metaMember(pMeta, "options").getArray()) {
    for (size_t i = 0; i < pOptions->size(); ++i)
      vecOut.push_back(pOptions->at(i).asString(""));
  }
  return vecOut;
}

// Works from the member's key and its template place, so it also answers for a member the object
// doesn't have yet, as the right-click menu needs. A bool "available" decides directly, an object
// lists conditions on sibling members, and anything else, including no meta, means visible.
bool isMemberVisible(const Document& document, const Object& object, uint64_t uMember) {
  if (!document.m_pTemplate) return true;
  const Meta* pMeta = document.m_pTemplate->findMeta(object.childTemplateHashForKey(uMember));
  const Value& available = metaMember(pMeta, "available");
  if (available.tag() == ValueTag::Bool) return available.getBool();
  const Object* pConditions = available.getObject();
  if (!pConditions) return true;
  // All conditions must hold, while an array lists alternatives of which one is enough. With
  // {"mode": ["a", "b"], "on": true} the member shows when mode is "a" or "b" and on is true.
  for (size_t i = 0; i < pConditions->size(); ++i) {
    const Value& sibling = object.find(pConditions->keyAt(i));
    const Value& condition = pConditions->at(i);
    if (const DynamicData::Array* pChoices = condition.getArray()) {
      bool bAny = false;
      for (size_t j = 0; j < pChoices->size() && !bAny; ++j)
        bAny = equals(sibling, pChoices->at(j));
      // An empty list of alternatives can't be met, so it hides the member.
      if (!bAny) return false;
    } else if (!equals(sibling, condition)) {
      return false;
    }
  }
  return true;
}

} // namespace DynamicDataEdit
