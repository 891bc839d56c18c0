#pragma once
// The renderable files each built-in tool shows itself with: in first person (the hands' takes and
// the tool model) and in third person (the character's moves with the tool, the tool's own moves
// and its model), each also for the builder bot, whose character type has hands and moves of its
// own. Made before main runs, never changed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class Uuid;

struct ToolRenderableLists {
  const std::vector<std::string>& vecFirstPerson;
  const std::vector<std::string>& vecThirdPerson;
  const std::vector<std::string>& vecBuilderBotFirstPerson;
  const std::vector<std::string>& vecBuilderBotThirdPerson;

  // The list a character of the type shows: the builder bot's for the special character type.
  const std::vector<std::string>& firstPerson(bool bBuilderBot) const {
    return bBuilderBot ? vecBuilderBotFirstPerson : vecFirstPerson;
  }
  const std::vector<std::string>& thirdPerson(bool bBuilderBot) const {
    return bBuilderBot ? vecBuilderBotThirdPerson : vecThirdPerson;
  }
  // Loads every file of the four lists once through the renderable loader (category 1) so that the
  // cache holds them for the tool's pick-ups; a file not shipped (the builder bot's, outside the
  // challenge content) is logged with the tool's name and skipped, leaving the placeholder. Answers
  // how many loaded.
  size_t preload(std::string_view sTool) const;
  // preload the first time only for these lists: the tool sets are read again as each game loads,
  // and the cache keeps what the first call loaded. 0 on later calls.
  size_t preloadOnce(std::string_view sTool) const;
  bool isPreloaded() const;
};

extern const ToolRenderableLists g_connectToolRenderables;
extern const ToolRenderableLists g_paintToolRenderables;
extern const ToolRenderableLists g_handbookRenderables;
extern const ToolRenderableLists g_sledgehammerRenderables;
extern const ToolRenderableLists g_weldToolRenderables;

// The lists of a tool kind by the member its definition names it with ("connect", "paint",
// "handbook", "sledgehammer", "weld"); null for any other.
const ToolRenderableLists* findToolRenderableLists(std::string_view sKind);
// Whether a character of the type shows the builder bot's lists.
bool isBuilderBotCharacterType(const Uuid& characterType);
