#pragma once
// A player's look: body type, the garment worn in each of the nine slots (nil = nothing) and a
// colour index per slot. Plain value, copied freely.
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <string>

class BitStream;

class CharacterCustomization {
public:
  static constexpr uint32_t kVersion = 2;
  static constexpr uint8_t kSlotCount =
      9; // Face, Hair, FacialHair, Torso, Gloves, Shoes, Legs, Hats, Backpack

  uint8_t characterType = 0; // 0 male, 1 female
  std::array<Uuid, kSlotCount> garments{};
  std::array<uint32_t, kSlotCount> colourIndex{};

  static CharacterCustomization makeDefault();
  // The default garment of a slot (nil for facial hair and hats).
  static Uuid defaultGarment(uint32_t uSlot);

  // Version 2 form: u32 version, 8-bit type, 8-bit slot count, each garment's 16 bytes (stored
  // order) from the next byte boundary, then a u32 colour index per slot.
  bool serialize(BitStream& stream) const;
  // False (record unchanged) for another version. Data that ends early stops the read at the
  // first missing value; fields not read keep their values.
  bool deserialize(BitStream& stream);

  // The user's save: the file "character" in the user's directory, holding exactly the version-2
  // form. A missing file or one of another version gives the default record (logged).
  static constexpr const char* kUserSaveName = "character";
  static std::string userSavePath();
  static CharacterCustomization loadFromUserSave();
  static bool saveToUserSave(const CharacterCustomization& record);
  // Bit i set when slot i's garment or colour index differs (the body type is not compared).
  static uint32_t getChangedSlots(const CharacterCustomization& a, const CharacterCustomization& b);

  friend bool operator==(const CharacterCustomization&, const CharacterCustomization&) = default;
};
