#include "gameplay/Player.h"

#include "character/CharacterCustomizationManager.h"
#include "core/BitStream.h"
#include "network/SharedCore.h"

void Player::deserialize(BitStream& stream, bool bHost) {
  if (bHost) {
    stream.ReadChecked(m_u16WorldId)
        .ReadChecked(m_position)
        .ReadChecked(m_velocity)
        .ReadChecked(m_fYaw)
        .ReadChecked(m_fPitch)
        .ReadChecked(m_uUserId)
        .ReadChecked(m_iInventoryContainerId)
        .ReadChecked(m_iCarryContainerId)
        .ReadChecked(m_uCarryColor);
    return;
  }

  stream.Read(m_iCharacterId);
  stream.ReadChecked(m_uUserId)
      .ReadChecked(m_iInventoryContainerId)
      .ReadChecked(m_iCarryContainerId)
      .ReadChecked(m_uCarryColor)
      .ReadChecked(m_u8MaskBit);
  uint8_t uNameLength = 0;
  stream.Read(uNameLength);
  m_sName.resize(uNameLength);
  stream.ReadBytes(m_sName.data(), uNameLength);

  CharacterCustomization received = m_customization;
  received.deserialize(stream);
  ++m_uCustomizationRevision;
  if (g_rigworkCharacterCustomizationManager != nullptr) {
    g_rigworkCharacterCustomizationManager->copyCustomization(m_customization, received, m_uUserId == g_localUserId);
  } else {
    m_customization = received;
  }
}
