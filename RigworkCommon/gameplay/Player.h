#pragma once
// A player of the game as the player manager keeps it: the character it controls, where it is,
// who it is on the network and how it looks. The host saves and restores its state; clients
// receive its network data.
#include "character/CharacterCustomization.h"
#include "core/MathTypes.h"
#include "script/LuaScriptClasses.h"

#include <cstdint>
#include <string>

class BitStream;

class Player {
public:
  static constexpr uint8_t kNoMaskBit = 255;

  // Host: the saved state (world, position, velocity, view, user, containers, carry colour).
  // Client: the network data (character, user, containers, carry colour, mask bit, name,
  // customisation). A missing value keeps the field as it was.
  void deserialize(BitStream& stream, bool bHost);

  int32_t m_iCharacterId = -1;
  uint16_t m_u16WorldId = 0xFFFF;
  Vec3 m_position{0.0f};
  Vec3 m_velocity{0.0f};
  float m_fYaw = 0.0f;
  float m_fPitch = 1.5707964f;
  uint64_t m_uUserId = 0;
  std::string m_sName = "WRENCHER";
  CharacterCustomization m_customization;
  uint32_t m_uCustomizationRevision = 0;
  uint8_t m_u8MaskBit = kNoMaskBit;
  int32_t m_iInventoryContainerId = -1;
  int32_t m_iCarryContainerId = -1;
  uint32_t m_uCarryColor = 0xFFFFFFFF;
  // The player's script instance: -2 while none exists; its class record.
  int32_t m_iScriptRef = -2;
  PlayerScriptClass m_scriptClass;
};
