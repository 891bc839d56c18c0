#include "character/CharacterManager.h"

#include "character/Character.h"
#include "core/Assert.h"

CharacterManager* g_rigworkCharacterManager = nullptr;

CharacterManager::CharacterManager() {
  RW_ASSERT(g_rigworkCharacterManager == nullptr);
  g_rigworkCharacterManager = this;
}

CharacterManager::~CharacterManager() {
  RW_ASSERT(g_rigworkCharacterManager == this);
  g_rigworkCharacterManager = nullptr;
}

void CharacterManager::addCharacter(std::shared_ptr<Character> pCharacter) {
  if (pCharacter) m_mapCharacters[pCharacter->getId()] = std::move(pCharacter);
}

void CharacterManager::removeCharacter(int32_t iId) { m_mapCharacters.erase(iId); }

std::shared_ptr<Character> CharacterManager::getCharacter(int32_t iId, bool bIncludeDestroyed) const {
  auto itr = m_mapCharacters.find(iId);
  if (itr == m_mapCharacters.end() || (itr->second->m_bMarkedForDestruction && !bIncludeDestroyed)) return nullptr;
  return itr->second;
}
