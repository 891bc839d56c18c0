#pragma once
// The characters of a game by id. Owners add and remove characters; the script bindings, the
// players and the physics passes look them up. A removed character is only marked destroyed and
// stays findable on request until it is dropped, since passes of the same frame may still ask.
//
// Threads: added, removed and dropped on the game-logic side while no physics pass runs; looked up
// from any thread in between.
#include "character/CharacterDefinition.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

class Character;

class CharacterManager {
public:
  CharacterManager();
  ~CharacterManager();
  CharacterManager(const CharacterManager&) = delete;
  CharacterManager& operator=(const CharacterManager&) = delete;

  // A character whose id is already live is reported and replaces it; a destroyed one is replaced.
  void addCharacter(std::shared_ptr<Character> pCharacter);
  void removeCharacter(int32_t iId);  // marks it destroyed
  void dropCharacter(int32_t iId);    // forgets it
  // Empty when no character has that id (or it was removed, unless bIncludeDestroyed).
  std::shared_ptr<Character> getCharacter(int32_t iId, bool bIncludeDestroyed = false) const;

  // Character set entries by uuid; a later entry with the same uuid replaces the earlier one.
  void addCharacterDefinition(const CharacterDefinition& definition);
  // Null when no entry has the uuid.
  const CharacterDefinition* getCharacterDefinition(const Uuid& uuid) const;

private:
  std::map<Uuid, CharacterDefinition> m_mapDefinitions;
  struct CharacterState {
    std::shared_ptr<Character> pCharacter;
    bool bDestroyed = false;
  };
  std::unordered_map<int32_t, CharacterState> m_mapCharacterState;
};

extern CharacterManager* g_rigworkCharacterManager;
