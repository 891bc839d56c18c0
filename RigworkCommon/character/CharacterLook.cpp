// The look a character wears: its type decides between the robot, a player's customisation, the
// renderables its character set entry lists and the default body.
#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "character/CustomizationRenderables.h"

namespace {

const CharacterPlayerLooks* s_pPlayerLooks = nullptr;

constexpr uint8_t kRobotBody = 2;

CharacterCustomization defaultRecordOf(uint8_t uBody) {
  CharacterCustomization record = CharacterCustomization::makeDefault();
  record.characterType = uBody;
  return record;
}

std::optional<CharacterCustomization> lookOfCharacter(int32_t iCharacterId) {
  if (!s_pPlayerLooks || !s_pPlayerLooks->fnOfCharacter) return std::nullopt;
  return s_pPlayerLooks->fnOfCharacter(iCharacterId);
}

std::optional<CharacterCustomization> lookOfUser(uint64_t uUserId) {
  if (uUserId == 0 || !s_pPlayerLooks || !s_pPlayerLooks->fnOfUser) return std::nullopt;
  return s_pPlayerLooks->fnOfUser(uUserId);
}

} // namespace

void setCharacterPlayerLooks(const CharacterPlayerLooks* pLooks) { s_pPlayerLooks = pLooks; }

const CharacterPlayerLooks* getCharacterPlayerLooks() { return s_pPlayerLooks; }

const Uuid Character::kPlayerType = Uuid::fromString("a1be3ed5-4af6-4e4a-ac09-1bdd09275656");

CharacterLook Character::getCustomization() const {
  CharacterLook look;
  if (m_uidCharacterType == kBuilderType) {
    look.record = defaultRecordOf(kRobotBody);
    return look;
  }
  if (m_uidCharacterType.isNil() || m_uidCharacterType == kPlayerType) {
    std::optional<CharacterCustomization> worn = lookOfCharacter(getId());
    // A unit names its player by the network user id of the character it drives: that is what
    // travels with the character to every machine (the unit itself lives on the host alone).
    if (!worn && m_uidCharacterType == kPlayerType && !m_bIsPlayer && m_iOwnerId >= 0)
      worn = lookOfUser(m_uOwnerUserId);
    look.record = worn ? *worn : defaultRecordOf(0);
    return look;
  }
  const CharacterDefinition* pDefinition =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacterDefinition(m_uidCharacterType)
                                : nullptr;
  // An entry that lists no renderables would leave its character undrawn: it wears the default body.
  if (pDefinition && !pDefinition->vecRenderables.empty()) look.pDefinition = pDefinition;
  return look;
}

CharacterCustomizationData Character::getCustomizationRenderables() const {
  const CharacterLook look = getCustomization();
  if (look.pDefinition)
    return CustomizationRenderables::getTypeRenderables(m_uidCharacterType, look.pDefinition);
  // The robot and the plain bodies are fixed files; without a garment catalogue the default
  // record's garments are the plain body's too.
  if (look.record.characterType == kRobotBody ||
      (!g_rigworkCharacterCustomizationManager && look.record == defaultRecordOf(look.record.characterType)))
    return CustomizationRenderables::getDefaultRenderables(look.record.characterType);
  return CustomizationRenderables::getRenderables(look.record);
}
