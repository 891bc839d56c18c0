#include "character/CharacterManager.h"

#include "character/Character.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "network/SharedCore.h"
#include "network/UniqueIdProvider.h"

namespace {
constexpr uint32_t kCharacterIdKind = 3;
}

CharacterManager* g_rigworkCharacterManager = nullptr;

CharacterManager::CharacterManager() {
  RW_ASSERT(g_rigworkCharacterManager == nullptr);
  g_rigworkCharacterManager = this;
}

CharacterManager::~CharacterManager() {
  RW_ASSERT(g_rigworkCharacterManager == this);
  g_rigworkCharacterManager = nullptr;
}

std::shared_ptr<Character> CharacterManager::createCharacter(const CharacterCreateInfo& info, bool bAddNow) {
  if (!SharedCore::isServer()) {
    RW_ASSERT_TEXT("0 && \"Create object on client :o\"");
    return nullptr;
  }
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider to create a character for user ", info.uOwnerUserId);
    return nullptr;
  }
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kCharacterIdKind);
  auto pCharacter = std::make_shared<Character>(iId);
  pCharacter->m_uWorldId = info.uWorldId;
  pCharacter->m_characterType = info.characterType;
  pCharacter->m_uOwnerUserId = info.uOwnerUserId;
  pCharacter->m_position = info.position;
  pCharacter->init(info.movement);
  pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = info.fYaw;
  pCharacter->m_fPitch = pCharacter->m_fSmoothPitch = info.fPitch;
  RW_LOG_COLOUR(11, UTILS::LogFlag::Default, "Created character: id=", iId, ", world=", info.uWorldId, ", pos=(",
                info.position.x, ", ", info.position.y, ", ", info.position.z, "), ownerId=", info.uOwnerUserId);
  if (bAddNow) addCharacter(pCharacter);
  return pCharacter;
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
