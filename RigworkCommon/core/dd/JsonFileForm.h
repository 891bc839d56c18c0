#pragma once
// How a JSON file spells itself where a parsed value no longer says: the order of each object's
// members and the text of each number as written. Read from a file's text, it lets a writer put a
// file back with its members where they stood and its untouched numbers as they were typed, so that
// editing three values changes three lines. Immutable once read; any thread.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DynamicData {

struct JsonFileForm {
  // Texts longer than this are not looked at (the writer then uses its own order and spelling).
  static constexpr size_t kMaxTextBytes = size_t(16) << 20;
  // Deeper nesting than this is not looked at either (the JSON reader refuses it).
  static constexpr int kMaxDepth = 1000;
  // Nor a text of more values than this: the form stays a small part of what the document costs.
  static constexpr size_t kMaxValues = size_t(1) << 19;

  // An object: its member names in the order they first appear, and each member's form.
  std::vector<std::string> vecOrder;
  std::map<std::string, JsonFileForm> mapMembers;
  // An array: its elements' forms, in order.
  std::vector<JsonFileForm> vecElements;
  // A number: its text as written ("1e-3", "8", "0.50").
  std::string sNumber;

  // The form of a JSON text (comments allowed, as the reader allows them); null when the text is
  // too long, too deep, holds too many values or is not JSON.
  static std::shared_ptr<const JsonFileForm> read(std::string_view text);

  // The form of a member or element, null when this form has none.
  const JsonFileForm* member(const std::string& sName) const;
  const JsonFileForm* element(size_t uIndex) const;
};

} // namespace DynamicData
