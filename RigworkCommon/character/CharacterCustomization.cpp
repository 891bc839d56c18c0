/*
 * Turns a player's look into bytes and back, keeps it in the user's save file and compares two
 * looks. The save and any other stream share the one layout that serialize writes and deserialize
 * reads, so the two must change together, along with the version number. Loading falls back to the
 * default look when the file can't be opened or its version is refused.
 */
#include "character/CharacterCustomization.h"

#include "character/CustomizationTables.h"

#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"

#include <fstream>
#include <iterator>
#include <vector>

// Slot numbers index defaultOptions() directly, so the table needs an entry for each slot.
static_assert(CharacterCustomization::kSlotCount == customization_tables::kCategoryCount);

Uuid CharacterCustomization::defaultGarment(uint32_t uSlot) {
  return uSlot < kSlotCount ? customization_tables::defaultOptions()[uSlot] : Uuid();
}

CharacterCustomization CharacterCustomization::makeDefault() {
  CharacterCustomization record;
  // Only garments are filled in; body type and colour indices keep the zeros of their
  // initializers.
  for (uint32_t i = 0; i < kSlotCount; ++i)
    record.garments[i] = customization_tables::defaultOptions()[i];
  return record;
}

bool CharacterCustomization::serialize(BitStream& stream) const {
  stream.Write<uint32_t>(kVersion);
  stream.Write<uint8_t>(characterType);
  stream.Write<uint8_t>(kSlotCount);
  for (const Uuid& garment : garments) {
    // From an aligned start the header takes 4 + 1 + 1 = 6 bytes and the alignment adds nothing;
    // it matters when the look follows loose bits in a larger stream. The whole look is then 6 + 9
    // × 16 + 9 × 4 = 186 bytes.
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(garment.m_arrBytes.data(), 16);
  }
  for (uint32_t uIndex : colourIndex)
    stream.Write<uint32_t>(uIndex);
  return true;
}

bool CharacterCustomization::deserialize(BitStream& stream) {
  uint32_t uVersion = 0;
  if (!stream.Read(uVersion) || uVersion != kVersion) return false;
  if (!stream.Read(characterType)) return true;
  uint8_t uCount = 0;
  if (!stream.Read(uCount)) return true;
  // Slots beyond the nine this record has are read past, so that the stream stays in step.
  for (uint32_t i = 0; i < uCount; ++i) {
    uint8_t bytes[16];
    if (!stream.ReadAlignedBytes(bytes, 16)) return true;
    if (i < kSlotCount) garments[i] = Uuid::fromBytes(bytes);
  }
  // Runs to the stored count, as the garments did: with a count of 11, two garments and two
  // colours are read and dropped; with 7, slots 7 and 8 keep their values.
  for (uint32_t i = 0; i < uCount; ++i) {
    uint32_t uIndex = 0;
    if (!stream.Read(uIndex)) return true;
    if (i < kSlotCount) colourIndex[i] = uIndex;
  }
  return true;
}

std::string CharacterCustomization::userSavePath() { return g_sUserPath + "/" + kUserSaveName; }

CharacterCustomization CharacterCustomization::loadFromUserSave() {
  CharacterCustomization record;
  std::ifstream file(userSavePath(), std::ios::binary);
  if (!file) {
    RW_LOG(UTILS::LogFlag::Default, "Failed to find character customization save file defaulting to male");
    return makeDefault();
  }
  const std::vector<char> vecBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  BitStream stream(vecBytes.data(), uint32_t(vecBytes.size()), true);
  if (!record.deserialize(stream)) {
    RW_LOG(UTILS::LogFlag::Default, "Failed to deserialize user customization defaulting to male");
    return makeDefault();
  }
  return record;
}

bool CharacterCustomization::saveToUserSave(const CharacterCustomization& record) {
  BitStream stream;
  record.serialize(stream);
  // Written beside the old look and renamed over it: a write cut short keeps the look saved before.
  const std::string sPath = userSavePath();
  const FileUtil::ReplaceResult written =
      FileUtil::replaceFile(sPath, std::string_view(reinterpret_cast<const char*>(stream.GetData()),
                                                    stream.GetNumberOfBytesUsed()));
  // Only a failed open is logged here; a failure at a later step reaches the caller through the
  // return value alone.
  if (written.eStep == FileUtil::ReplaceStep::Open) RW_LOG_ERROR("Failed to open stream ", sPath);
  return bool(written);
}

uint32_t CharacterCustomization::getChangedSlots(const CharacterCustomization& a,
                                                 const CharacterCustomization& b) {
  uint32_t uMask = 0;
  // A new garment in slot 1 and a new colour in slot 3 give binary 1010, that is 10.
  for (uint32_t i = 0; i < kSlotCount; ++i)
    if (a.garments[i] != b.garments[i] || a.colourIndex[i] != b.colourIndex[i]) uMask |= 1u << i;
  return uMask;
}
