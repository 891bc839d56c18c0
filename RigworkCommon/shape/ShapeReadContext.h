#pragma once
// Checked reading of shape-set entries. Content files come from mods, so every value is checked
// for its JSON type (and numbers for being finite) before it is used; a wrong value is logged with
// the file and the key and refuses its entry, which ends the reading of that file.
#include "shape/ShapeDefinition.h"

#include <json/value.h>

#include <exception>
#include <string>

struct ShapeReadContext {
  std::string m_sPath;      // the file being read
  std::string m_sEntry;     // "blockList[3]" or "partList[0]"
  std::string m_sEntryUuid; // the entry's uuid text as written, for messages
  uint32_t m_uDataRootFlags = 1;
  Uuid m_contentUuid;
  int32_t m_iModIndex = 0;

  // Logs "Shape set '<file>': <entry>.<key> <problem>" and returns false.
  bool refuse(const std::string& sKey, const std::string& sProblem) const;
  // Logs the warning "Shape set '<file>': <entry>.<key> <problem>"; the entry goes on.
  void warn(const std::string& sKey, const std::string& sProblem) const;

  // Each reader leaves out unchanged and returns true when the key is missing or null, fills it
  // and returns true for a value of the right type, and refuses (false) any other value.
  bool readString(const Json::Value& obj, const char* szKey, std::string& out,
                  const std::string& sPrefix = {}) const;
  bool readNumber(const Json::Value& obj, const char* szKey, double& out,
                  const std::string& sPrefix = {}) const;
  bool readFloat(const Json::Value& obj, const char* szKey, float& out,
                 const std::string& sPrefix = {}) const;
  bool readInt(const Json::Value& obj, const char* szKey, int32_t& out,
               const std::string& sPrefix = {}) const;
  // Booleans, and numbers (true when not zero).
  bool readBool(const Json::Value& obj, const char* szKey, bool& out, const std::string& sPrefix = {}) const;
  // A value that must be an object when present; true and null out for missing or null.
  bool readObject(const Json::Value& obj, const char* szKey, const Json::Value*& out,
                  const std::string& sPrefix = {}) const;

  // The entry's "uuid" (required, a valid uuid) and "name" (the uuid text when left out) into
  // def; remembers the uuid text for later messages.
  bool readIdentity(const Json::Value& entry, ShapeDefinition& def);

  // Reads each element of the list with readEntry(element), naming it "<szList>[i]" in messages; an
  // exception while reading refuses that entry.
  template <typename Fn> bool readEntries(const Json::Value& list, const char* szList, Fn&& readEntry);
};

// The number clamped to the signed 32-bit range and truncated toward zero.
int32_t jsonAsIntClampedDouble(double d);

// Members of an array, or of an object walked member by member; nothing for other types.
template <typename Fn> bool forEachElement(const Json::Value& list, Fn&& fn) {
  if (!list.isArray() && !list.isObject()) return true;
  for (const Json::Value& element : list)
    if (!fn(element)) return false;
  return true;
}

template <typename Fn>
bool ShapeReadContext::readEntries(const Json::Value& list, const char* szList, Fn&& readEntry) {
  size_t uIndex = 0;
  return forEachElement(list, [&](const Json::Value& entry) {
    m_sEntry = szList + ("[" + std::to_string(uIndex++) + "]");
    m_sEntryUuid.clear();
    try {
      return readEntry(entry);
    } catch (const std::exception& e) {
      return refuse("", std::string("could not be read: ") + e.what());
    }
  });
}
