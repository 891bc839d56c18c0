// The text a data file is saved as (DynamicDataManager::writeFileText): the layout jsoncpp's styled
// writer gives (three-space indent, short flat arrays on one line), with the file's own member order
// and number spelling where the form knows them.
#include "core/dd/DynamicDataManager.h"
#include "core/dd/JsonFileForm.h"

#include <json/json.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using DynamicData::JsonFileForm;
using DynamicData::Value;
using DynamicData::ValueTag;
using Meta = DynamicTemplate::Meta;

// The styled writer's right margin: a flat array at least this long goes on several lines.
constexpr size_t kRightMargin = 74;

bool isFloatTag(ValueTag tag) {
  return tag == ValueTag::Float || tag == ValueTag::Vec2 || tag == ValueTag::Vec3 || tag == ValueTag::Vec4;
}

// Whether the place's numbers are floats: its declared type, or without one the value's own kind.
bool isFloatPlace(const Meta* pMeta, const Value& value) {
  if (pMeta == nullptr || !pMeta->hasTypeName()) return isFloatTag(value.tag());
  const uint64_t uType = pMeta->typeNameHash();
  for (const char* szType : {"float", "vec2", "vec3", "vec4", "color"})
    if (uType == DynamicData::nameHash(szType)) return true;
  return false;
}

template <typename T> bool parsesTo(const std::string& sToken, T value) {
  T parsed{};
  const char* pEnd = sToken.data() + sToken.size();
  const auto result = std::from_chars(sToken.data(), pEnd, parsed);
  return result.ec == std::errc() && result.ptr == pEnd && parsed == value;
}

template <typename T> std::string shortest(T value) {
  if (std::isnan(value)) return "0";
  if (std::isinf(value)) value = value > 0 ? std::numeric_limits<T>::max() : -std::numeric_limits<T>::max();
  char arrText[64];
  const auto result = std::to_chars(arrText, arrText + sizeof(arrText), value);
  return std::string(arrText, result.ptr);
}

// A number's text: as the file spelled it while that still reads as the value, else its shortest
// exact form; bKeepReal gives a whole number a fraction, for places whose kind the text decides.
std::string numberText(const Json::Value& json, bool bFloat, bool bKeepReal, const JsonFileForm* pForm) {
  const std::string* pToken = pForm != nullptr && !pForm->sNumber.empty() ? &pForm->sNumber : nullptr;
  if (json.type() == Json::intValue) {
    const Json::LargestInt i = json.asLargestInt();
    if (pToken && std::fabs(double(i)) <= 9007199254740992.0 && parsesTo(*pToken, double(i))) return *pToken;
    return Json::valueToString(i);
  }
  if (json.type() == Json::uintValue) {
    const Json::LargestUInt u = json.asLargestUInt();
    if (pToken && double(u) <= 9007199254740992.0 && parsesTo(*pToken, double(u))) return *pToken;
    return Json::valueToString(u);
  }
  const double d = json.asDouble();
  if (bFloat && pToken && parsesTo(*pToken, float(d))) return *pToken;
  if (!bFloat && pToken && parsesTo(*pToken, d)) return *pToken;
  std::string sText = bFloat ? shortest(float(d)) : shortest(d);
  if (bKeepReal && sText.find_first_of(".eE") == std::string::npos) sText += ".0";
  return sText;
}

class FileWriter {
public:
  FileWriter(const DynamicDataManager& manager, const DynamicDataManager::TemplateRecord* pRecord)
      : m_manager(manager), m_pRecord(pRecord) {}

  // A member or element: a container of the document, or what a handler wrote for a scalar.
  struct Item {
    const Value* pData = nullptr;
    Json::Value json;
    bool bFloat = false;
    bool bKeepReal = false;
    const JsonFileForm* pForm = nullptr;

    bool isFilledContainer() const {
      if (pData != nullptr) return !pData->getContainer()->empty();
      return (json.isArray() || json.isObject()) && !json.empty();
    }
  };

  void writeItem(const Item& item) {
    if (item.pData != nullptr) {
      if (const DynamicData::Object* pObject = item.pData->getObject())
        writeDataObject(*pObject, item.pForm);
      else
        writeDataArray(*item.pData->getArray(), item.pForm);
    } else if (item.json.isArray()) {
      std::vector<Item> vecItems(item.json.size());
      for (Json::ArrayIndex i = 0; i < item.json.size(); ++i)
        vecItems[i] = scalarItem(item.json[i], item.bFloat, item.bKeepReal, formElement(item.pForm, i));
      writeArray(vecItems);
    } else if (item.json.isObject()) {
      std::vector<std::pair<std::string, Item>> vecMembers;
      for (const std::string& sName : item.json.getMemberNames())
        vecMembers.emplace_back(sName, scalarItem(item.json[sName], item.bFloat, item.bKeepReal,
                                                  item.pForm ? item.pForm->member(sName) : nullptr));
      writeObject(vecMembers, item.pForm);
    } else if (item.json.isNumeric() && !item.json.isBool()) {
      m_sOut += numberText(item.json, item.bFloat, item.bKeepReal, item.pForm);
    } else {
      // Strings, truth values and null exactly as the styled writer spells them.
      std::string sText = Json::StyledWriter().write(item.json);
      while (!sText.empty() && sText.back() == '\n')
        sText.pop_back();
      m_sOut += sText;
    }
  }

  std::string m_sOut;

private:
  static const JsonFileForm* formElement(const JsonFileForm* pForm, size_t uIndex) {
    return pForm != nullptr ? pForm->element(uIndex) : nullptr;
  }
  static Item scalarItem(const Json::Value& json, bool bFloat, bool bKeepReal, const JsonFileForm* pForm) {
    Item item;
    item.json = json;
    item.bFloat = bFloat;
    item.bKeepReal = bKeepReal;
    item.pForm = pForm;
    return item;
  }
  // The item of a document value at a place; false when no handler writes the scalar.
  bool makeItem(const Value& value, const Meta* pMeta, const JsonFileForm* pForm, Item& out) const {
    out.pForm = pForm;
    if (value.tag() == ValueTag::Object || value.tag() == ValueTag::Array) {
      out.pData = &value;
      return true;
    }
    if (!m_manager.writeScalar(pMeta, value, out.json)) return false;
    out.bFloat = isFloatPlace(pMeta, value);
    // Without a declared type the next read takes the number's kind from its text.
    out.bKeepReal = (pMeta == nullptr || !pMeta->hasTypeName()) && !out.json.isArray();
    return true;
  }

  void writeIndent() {
    if (!m_sOut.empty()) {
      const char cLast = m_sOut.back();
      if (cLast == ' ') return;
      if (cLast != '\n') m_sOut += '\n';
    }
    m_sOut += m_sIndent;
  }
  void writeWithIndent(std::string_view text) {
    writeIndent();
    m_sOut += text;
  }

  void writeDataObject(const DynamicData::Object& object, const JsonFileForm* pForm) {
    std::vector<std::pair<std::string, Item>> vecMembers;
    std::unordered_map<std::string, size_t> mapAt;
    for (size_t i = 0; i < object.size(); ++i) {
      const std::string& sName = m_manager.getName(object.keyAt(i));
      const Meta* pMeta = m_pRecord ? m_pRecord->findMeta(object.childTemplateHash(i)) : nullptr;
      Item item;
      if (!makeItem(object.at(i), pMeta, pForm ? pForm->member(sName) : nullptr, item)) continue;
      // Two keys of one name are one JSON member: the later one is written.
      const auto [it, bNew] = mapAt.try_emplace(sName, vecMembers.size());
      if (bNew)
        vecMembers.emplace_back(sName, std::move(item));
      else
        vecMembers[it->second].second = std::move(item);
    }
    std::sort(vecMembers.begin(), vecMembers.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    writeObject(vecMembers, pForm);
  }

  void writeDataArray(const DynamicData::Array& array, const JsonFileForm* pForm) {
    const Meta* pMeta =
        m_pRecord
            ? m_pRecord->findMeta(DynamicData::chainHash(DynamicData::valueHash(), array.m_uTemplatePathHash))
            : nullptr;
    std::vector<Item> vecItems(array.size());
    for (size_t i = 0; i < array.size(); ++i)
      if (!makeItem(array.at(i), pMeta, formElement(pForm, i), vecItems[i])) vecItems[i] = Item();
    writeArray(vecItems);
  }

  // Members sorted by name; the form's order goes first.
  void writeObject(std::vector<std::pair<std::string, Item>>& vecMembers, const JsonFileForm* pForm) {
    if (vecMembers.empty()) {
      m_sOut += "{}";
      return;
    }
    if (pForm != nullptr && !pForm->vecOrder.empty()) {
      std::unordered_map<std::string, size_t> mapRank;
      for (size_t i = 0; i < pForm->vecOrder.size(); ++i)
        mapRank.emplace(pForm->vecOrder[i], i);
      const auto rank = [&](const std::string& sName) {
        const auto it = mapRank.find(sName);
        return it == mapRank.end() ? mapRank.size() : it->second;
      };
      std::stable_sort(vecMembers.begin(), vecMembers.end(),
                       [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    }
    writeWithIndent("{");
    m_sIndent += "   ";
    for (size_t i = 0; i < vecMembers.size(); ++i) {
      writeWithIndent(Json::valueToQuotedString(vecMembers[i].first.c_str()));
      m_sOut += " : ";
      writeItem(vecMembers[i].second);
      if (i + 1 < vecMembers.size()) m_sOut += ',';
    }
    m_sIndent.resize(m_sIndent.size() - 3);
    writeWithIndent("}");
  }

  // On one line when short and flat, else one element a line.
  void writeArray(const std::vector<Item>& vecItems) {
    if (vecItems.empty()) {
      m_sOut += "[]";
      return;
    }
    bool bMultiLine = vecItems.size() * 3 >= kRightMargin;
    for (size_t i = 0; i < vecItems.size() && !bMultiLine; ++i)
      bMultiLine = vecItems[i].isFilledContainer();
    std::vector<std::string> vecTexts;
    if (!bMultiLine) {
      size_t uLength = 4 + (vecItems.size() - 1) * 2;
      for (const Item& item : vecItems) {
        FileWriter flat(m_manager, m_pRecord);
        flat.writeItem(item);
        uLength += flat.m_sOut.size();
        vecTexts.push_back(std::move(flat.m_sOut));
      }
      bMultiLine = uLength >= kRightMargin;
    }
    if (!bMultiLine) {
      m_sOut += "[ ";
      for (size_t i = 0; i < vecTexts.size(); ++i)
        m_sOut += (i > 0 ? ", " : "") + vecTexts[i];
      m_sOut += " ]";
      return;
    }
    writeWithIndent("[");
    m_sIndent += "   ";
    for (size_t i = 0; i < vecItems.size(); ++i) {
      if (!vecTexts.empty()) {
        writeWithIndent(vecTexts[i]);
      } else {
        writeIndent();
        writeItem(vecItems[i]);
      }
      if (i + 1 < vecItems.size()) m_sOut += ',';
    }
    m_sIndent.resize(m_sIndent.size() - 3);
    writeWithIndent("]");
  }

  const DynamicDataManager& m_manager;
  const DynamicDataManager::TemplateRecord* m_pRecord;
  std::string m_sIndent;
};

} // namespace

std::string DynamicDataManager::writeFileText(const DynamicData::Document& document,
                                              const DynamicData::JsonFileForm* pForm) const {
  FileWriter writer(*this, document.m_pTemplate);
  if (document.m_root.getContainer() == nullptr) return "null\n";
  FileWriter::Item root;
  root.pData = &document.m_root;
  root.pForm = pForm;
  writer.writeItem(root);
  writer.m_sOut += '\n';
  return writer.m_sOut;
}
