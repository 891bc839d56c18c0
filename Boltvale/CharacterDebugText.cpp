/*
 * Keeps debug lines per character id in one map that lives as long as the program.
 */
#include "Boltvale/CharacterDebugText.h"

#include <map>

namespace {

// Being local to the function, the map is built on first use, whatever the start-up order.
std::map<int32_t, std::vector<std::string>>& lines() {
  static std::map<int32_t, std::vector<std::string>> s_mapLines;
  return s_mapLines;
}

} // namespace

namespace CharacterDebugText {

void addLine(int32_t iCharacterId, const std::string& sLine, bool bClear) {
  std::vector<std::string>& vecLines = lines()[iCharacterId];
  if (bClear) vecLines.clear();
  vecLines.push_back(sLine);
}

std::vector<std::string> getLines(int32_t iCharacterId) {
  // Looking up with find keeps a mere question from adding an empty entry.
  auto it = lines().find(iCharacterId);
  return it == lines().end() ? std::vector<std::string>() : it->second;
}

void forget(int32_t iCharacterId) { lines().erase(iCharacterId); }

void clearAll() { lines().clear(); }

} // namespace CharacterDebugText
