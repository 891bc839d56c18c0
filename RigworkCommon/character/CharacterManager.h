#pragma once
// The characters of a game by id. The least registry so far: owners add and remove characters;
// the script bindings and the players look them up. Game-logic side only.
#include <cstdint>
#include <memory>
#include <unordered_map>

class Character;

class CharacterManager {
public:
  CharacterManager();
  ~CharacterManager();
  CharacterManager(const CharacterManager&) = delete;
  CharacterManager& operator=(const CharacterManager&) = delete;

  void addCharacter(std::shared_ptr<Character> pCharacter);
  void removeCharacter(int32_t iId);
  // Empty when no character has that id, or when it is marked for destruction and
  // bIncludeDestroyed is false.
  std::shared_ptr<Character> getCharacter(int32_t iId, bool bIncludeDestroyed = false) const;

private:
  std::unordered_map<int32_t, std::shared_ptr<Character>> m_mapCharacters;
};

extern CharacterManager* g_rigworkCharacterManager;
