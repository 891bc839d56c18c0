/*
 * Walks a JSON text once, by recursive descent, and keeps only its spelling: member order, nesting
 * and number text. JsonFileForm::read checks the size, then hands the text to a Scanner, whose
 * value() chooses by the next character and calls itself again through object() and array(). All
 * of them advance one shared cursor, and a false from any level ends the whole read, so callers
 * get a complete form or null. member() and element() then walk the finished tree.
 */
#include "core/dd/JsonFileForm.h"

#include <json/json.h>

#include <cstring>

namespace DynamicData {

namespace {

class Scanner {
public:
  explicit Scanner(std::string_view text) : m_text(text) {}

  bool document(JsonFileForm& form) {
    if (!value(form, 0)) return false;
    skipSpace();
    return m_uAt == m_text.size();
  }

private:
  // A text that ends in a backslash leaves the cursor one past the size, which is why this tests
  // with >= and not ==.
  bool atEnd() const { return m_uAt >= m_text.size(); }
  char peek() const { return atEnd() ? '\0' : m_text[m_uAt]; }

  // Blanks and both kinds of comment.
  void skipSpace() {
    while (!atEnd()) {
      const char c = m_text[m_uAt];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++m_uAt;
      } else if (c == '/' && m_uAt + 1 < m_text.size() && m_text[m_uAt + 1] == '/') {
        while (!atEnd() && m_text[m_uAt] != '\n')
          ++m_uAt;
      } else if (c == '/' && m_uAt + 1 < m_text.size() && m_text[m_uAt + 1] == '*') {
        const size_t uEnd = m_text.find("*/", m_uAt + 2);
        m_uAt = uEnd == std::string_view::npos ? m_text.size() : uEnd + 2;
      } else {
        return;
      }
    }
  }

  // A string token; its text decoded when asked for (escapes through the JSON reader itself, so a
  // name reads exactly as the parsed value has it).
  bool string(std::string* pOut) {
    if (peek() != '"') return false;
    const size_t uStart = m_uAt++;
    bool bEscaped = false;
    while (!atEnd() && m_text[m_uAt] != '"') {
      if (m_text[m_uAt] == '\\') {
        bEscaped = true;
        // Steps over the escaped character too, so an escaped quote does not end the token.
        ++m_uAt;
      }
      ++m_uAt;
    }
    if (atEnd()) return false;
    ++m_uAt;
    if (pOut == nullptr) return true;
    const std::string_view token = m_text.substr(uStart, m_uAt - uStart);
    if (!bEscaped) {
      pOut->assign(token.substr(1, token.size() - 2));
      return true;
    }
    // Only member names with escapes pay for this parse: string values pass null and plain names
    // are copied above. The token keeps its quotes and is read back as element 0 of a one-element
    // array.
    Json::Value decoded;
    Json::Reader reader;
    const std::string sArray = "[" + std::string(token) + "]";
    if (!reader.parse(sArray, decoded, false) || !decoded.isArray() || !decoded[0].isString()) return false;
    *pOut = decoded[0].asString();
    return true;
  }

  // Expects the cursor on the opening brace. A comma must be followed by another name, so a
  // trailing comma fails the read.
  bool object(JsonFileForm& form, int iDepth) {
    ++m_uAt;
    skipSpace();
    if (peek() == '}') {
      ++m_uAt;
      return true;
    }
    for (;;) {
      skipSpace();
      std::string sName;
      if (!string(&sName)) return false;
      skipSpace();
      if (peek() != ':') return false;
      ++m_uAt;
      // In {"a":{"x":1},"b":2,"a":3} the order stays a, b, while the form of a is emptied and then
      // filled anew, leaving no x and the number text "3".
      auto [it, bNew] = form.mapMembers.try_emplace(sName);
      if (bNew)
        form.vecOrder.push_back(sName);
      else
        it->second = JsonFileForm(); // a repeated name: the reader keeps the last value
      if (!value(it->second, iDepth + 1)) return false;
      skipSpace();
      if (peek() == ',') {
        ++m_uAt;
        continue;
      }
      if (peek() != '}') return false;
      ++m_uAt;
      return true;
    }
  }

  bool array(JsonFileForm& form, int iDepth) {
    ++m_uAt;
    skipSpace();
    if (peek() == ']') {
      ++m_uAt;
      return true;
    }
    for (;;) {
      // The reference to the new element holds during the recursion, as nested values grow only
      // their own vectors.
      form.vecElements.emplace_back();
      if (!value(form.vecElements.back(), iDepth + 1)) return false;
      skipSpace();
      if (peek() == ',') {
        ++m_uAt;
        continue;
      }
      if (peek() != ']') return false;
      ++m_uAt;
      return true;
    }
  }

  bool value(JsonFileForm& form, int iDepth) {
    // The root has depth 0, so depth 1000 still passes. The value count runs over the whole text,
    // not per level.
    if (iDepth > JsonFileForm::kMaxDepth || ++m_uValues > JsonFileForm::kMaxValues) return false;
    skipSpace();
    const char c = peek();
    if (c == '{') return object(form, iDepth);
    if (c == '[') return array(form, iDepth);
    if (c == '"') return string(nullptr);
    const size_t uStart = m_uAt;
    // Letters of the three literals and number characters are taken as one token, so "1true" is
    // read whole and then refused below.
    while (!atEnd() && std::strchr("+-0123456789.eEtruefalsn", m_text[m_uAt]) != nullptr)
      ++m_uAt;
    if (m_uAt == uStart) return false;
    const std::string_view token = m_text.substr(uStart, m_uAt - uStart);
    if (token == "true" || token == "false" || token == "null") return true;
    if (token.find_first_not_of("+-0123456789.eE") != std::string_view::npos) return false;
    form.sNumber.assign(token);
    return true;
  }

  std::string_view m_text;
  size_t m_uAt = 0;
  size_t m_uValues = 0;
};

} // namespace

std::shared_ptr<const JsonFileForm> JsonFileForm::read(std::string_view text) {
  if (text.size() > kMaxTextBytes) return nullptr;
  auto pForm = std::make_shared<JsonFileForm>();
  Scanner scanner(text);
  if (!scanner.document(*pForm)) return nullptr;
  return pForm;
}

// The pointer leads into this form's own map, so it is good only while the form is kept alive.
const JsonFileForm* JsonFileForm::member(const std::string& sName) const {
  const auto it = mapMembers.find(sName);
  return it == mapMembers.end() ? nullptr : &it->second;
}

const JsonFileForm* JsonFileForm::element(size_t uIndex) const {
  return uIndex < vecElements.size() ? &vecElements[uIndex] : nullptr;
}

} // namespace DynamicData
