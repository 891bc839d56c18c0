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
  if (!pCharacter) return;
  const int32_t iId = pCharacter->getId();
  auto it = m_mapCharacterState.find(iId);
  RW_ASSERT(it == m_mapCharacterState.end() || it->second.bDestroyed);
  m_mapCharacterState[iId] = CharacterState{std::move(pCharacter), false};
}

void CharacterManager::removeCharacter(int32_t iId) {
  auto it = m_mapCharacterState.find(iId);
  if (it != m_mapCharacterState.end()) it->second.bDestroyed = true;
}

void CharacterManager::dropCharacter(int32_t iId) { m_mapCharacterState.erase(iId); }

std::shared_ptr<Character> CharacterManager::getCharacter(int32_t iId, bool bIncludeDestroyed) const {
  auto it = m_mapCharacterState.find(iId);
  if (it == m_mapCharacterState.end() || (it->second.bDestroyed && !bIncludeDestroyed)) return nullptr;
  return it->second.pCharacter;
}

void CharacterManager::addCharacterDefinition(const CharacterDefinition& definition) {
  m_mapDefinitions[definition.uuid] = definition;
}

const CharacterDefinition* CharacterManager::getCharacterDefinition(const Uuid& uuid) const {
  auto it = m_mapDefinitions.find(uuid);
  return it == m_mapDefinitions.end() ? nullptr : &it->second;
}
