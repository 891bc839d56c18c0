#pragma once
// The characters of the game by id. Removing a character marks it destroyed; it stays findable on
// request until it is dropped, because physics passes of the same frame may still ask for it.
//
// Threads: added, removed and dropped on the logic side while no physics pass runs; looked up from
// any thread in between.
#include <cstdint>
#include <map>
#include <memory>

class Character;

class CharacterManager {
public:
  CharacterManager();
  ~CharacterManager();
  CharacterManager(const CharacterManager&) = delete;
  CharacterManager& operator=(const CharacterManager&) = delete;

  void addCharacter(const std::shared_ptr<Character>& pCharacter);
  void removeCharacter(int32_t iId);  // marks it destroyed
  void dropCharacter(int32_t iId);    // forgets it
  std::shared_ptr<Character> getCharacter(int32_t iId, bool bIncludeDestroyed = false) const;

private:
  struct CharacterState {
    std::shared_ptr<Character> pCharacter;
    bool bDestroyed = false;
  };
  std::map<int32_t, CharacterState> m_mapCharacterState;
};

extern CharacterManager* g_rigworkCharacterManager;
