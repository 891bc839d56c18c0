/*
 * Exercises the character look record from its byte layout up to its save file. The first tests
 * write streams by hand or through serialize and check what deserialize takes from them; the next
 * passes a look through the manager, which filters garments by what it has registered and
 * unlocked. The save tests point the global g_sUserPath at a temporary folder before calling the
 * static load and save functions, which take no path, and put the old value back at the end.
 */
#include "character/CharacterCustomization.h"
#include "character/CharacterCustomizationManager.h"
#include "core/io/BitStream.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace character_customization_test {

namespace {

std::vector<uint8_t> bytesOf(const BitStream& stream) {
  return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

// The size adds up as 4 bytes of version, 1 of character type, 1 of slot count, 9 x 16 of garment
// ids and 9 x 4 of colour indices: 6 + 144 + 36 = 186. A change to this layout changes what
// existing saves mean.
TEST(CharacterCustomization, DefaultRecordSerialisesTo186Bytes) {
  BitStream stream;
  CharacterCustomization::makeDefault().serialize(stream);
  const std::vector<uint8_t> bytes = bytesOf(stream);
  ASSERT_EQ(bytes.size(), 186u);
  // Version 2 with its high byte first, then character type 0, then 9 slots.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), (std::vector<uint8_t>{0, 0, 0, 2, 0, 9}));
  const Uuid face = Uuid::parse("acc63e3d-29cf-4f4b-a515-d126d03746fa");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 22),
            std::vector<uint8_t>(face.m_arrBytes.begin(), face.m_arrBytes.end()));

  // bytesOf only copied the buffer, so the stream's read position is still at the start.
  CharacterCustomization read;
  EXPECT_TRUE(read.deserialize(stream));
  EXPECT_EQ(read, CharacterCustomization::makeDefault());
}

TEST(CharacterCustomization, OtherVersionsAreRefusedAndShortDataKeepsTheRest) {
  CharacterCustomization record = CharacterCustomization::makeDefault();
  record.colourIndex[1] = 5;
  for (uint32_t uVersion : {1u, 3u}) {
    BitStream stream;
    stream.Write<uint32_t>(uVersion);
    // Type 1 differs from the record's 0, so a deserialize that stored anything before refusing
    // the version would fail the comparison below.
    stream.Write<uint8_t>(1);
    stream.Write<uint8_t>(0);
    CharacterCustomization copy = record;
    EXPECT_FALSE(copy.deserialize(stream));
    EXPECT_EQ(copy, record);
  }
  // A slot count of 0 is valid: the type is taken from the stream, while garments keep the values
  // the target had before the call.
  BitStream noSlots;
  noSlots.Write<uint32_t>(2);
  noSlots.Write<uint8_t>(1);
  noSlots.Write<uint8_t>(0);
  CharacterCustomization copy = record;
  EXPECT_TRUE(copy.deserialize(noSlots));
  EXPECT_EQ(copy.characterType, 1);
  EXPECT_EQ(copy.garments, record.garments);

  // A count larger than the record's nine slots is read past, never written beyond the record.
  BitStream many;
  many.Write<uint32_t>(2);
  many.Write<uint8_t>(0);
  many.Write<uint8_t>(12);
  for (int i = 0; i < 12; ++i) {
    const Uuid garment = Uuid::generateRandom();
    many.WriteBytes(garment.m_arrBytes.data(), 16);
  }
  // Colours follow the whole garment list. Slot 8 reads 8 only if all 12 ids were passed first,
  // and no bits stay unread only if the 3 surplus colours are consumed too.
  for (uint32_t i = 0; i < 12; ++i)
    many.Write<uint32_t>(i);
  copy = record;
  EXPECT_TRUE(copy.deserialize(many));
  EXPECT_EQ(copy.colourIndex[8], 8u);
  EXPECT_EQ(many.GetNumberOfUnreadBits(), 0u);
}

TEST(CharacterCustomizationManager, ReplacesUnknownOrLockedGarmentsWithTheSlotDefault) {
  LogCapture log;
  CharacterCustomizationManager manager;
  const Uuid known = Uuid::parse("11111111-2222-4333-8444-555555555555");
  const Uuid unknown = Uuid::parse("99999999-2222-4333-8444-555555555555");
  manager.addGarment(known);

  CharacterCustomization source;
  source.garments[3] = known;
  source.garments[7] = unknown;
  source.colourIndex[3] = 4;
  source.colourIndex[7] = 6;
  CharacterCustomization out;
  manager.copyCustomization(out, source, false);
  EXPECT_EQ(out.garments[3], known);
  EXPECT_EQ(out.colourIndex[3], 4u);
  EXPECT_TRUE(out.garments[7].isNil()) << "hats default to nothing";
  // The colour belonged to the rejected garment, so it is reset along with it instead of carrying
  // 6 over to the default.
  EXPECT_EQ(out.colourIndex[7], 0u);
  const std::vector<std::string> vecLines = log.texts();
  // Only the unknown garment is reported; the slots left untouched in source add no lines.
  ASSERT_EQ(vecLines.size(), 1u);
  EXPECT_NE(vecLines[0].find("Invalid item {99999999-2222-4333-8444-555555555555} replacing with default"),
            std::string::npos);

  // The last argument turns on the unlock check. The same garment passed above with false, since
  // being registered was enough there.
  manager.copyCustomization(out, source, true);
  EXPECT_EQ(out.garments[3], CharacterCustomization::defaultGarment(3))
      << "locked where unlocks are required";
  manager.setUnlocked(known, true);
  manager.copyCustomization(out, source, true);
  EXPECT_EQ(out.garments[3], known);
}

TEST(CharacterCustomizationUserSave, TheSaveRoundTripsAndAFaultyOneGivesTheDefault) {
  TempDir user;
  const std::string sBefore = g_sUserPath;
  g_sUserPath = user.path().string();
  LogCapture log;
  EXPECT_EQ(CharacterCustomization::loadFromUserSave(), CharacterCustomization::makeDefault())
      << "no file yet";
  EXPECT_TRUE(log.contains("Failed to find character customization save file defaulting to male"));
  CharacterCustomization look = CharacterCustomization::makeDefault();
  look.characterType = 1;
  look.colourIndex[1] = 3;
  look.garments[7] = Uuid::fromString("66666666-6666-4666-8666-666666666666");
  ASSERT_TRUE(CharacterCustomization::saveToUserSave(look));
  EXPECT_EQ(CharacterCustomization::loadFromUserSave(), look);
  // One bit per differing slot, whether colour or garment changed: slot 1 gives 2 and slot 7 gives
  // 128, so 130. The changed character type sets no bit.
  EXPECT_EQ(CharacterCustomization::getChangedSlots(look, CharacterCustomization::makeDefault()),
            (1u << 1) | (1u << 7));
  // A file of another version: the default record, logged.
  {
    std::ofstream file(CharacterCustomization::userSavePath(), std::ios::binary | std::ios::trunc);
    file << "\x00\x00\x00\x07garbage";
  }
  EXPECT_EQ(CharacterCustomization::loadFromUserSave(), CharacterCustomization::makeDefault());
  EXPECT_TRUE(log.contains("Failed to deserialize user customization defaulting to male"));
  g_sUserPath = sBefore;
}

// A save that cannot land whole is reported and leaves the look saved before.
TEST(CharacterCustomizationUserSave, ASaveThatFailsKeepsTheOldLookWhole) {
  TempDir user;
  const std::string sBefore = g_sUserPath;
  g_sUserPath = user.path().string();
  CharacterCustomization old = CharacterCustomization::makeDefault();
  old.characterType = 1;
  CharacterCustomization look = CharacterCustomization::makeDefault();
  // The new look differs from the old in both type and garment, so a partly applied save would
  // show up.
  look.garments[2] = Uuid::fromString("77777777-7777-4777-8777-777777777777");
  struct Row {
    const char* szName;
    bool bBlocked;  // a folder where the writer puts its own file
    bool bFullDisk; // or no room for the record
  };
  for (const Row& row : {Row{"its own place taken", true, false}, Row{"a full disk", false, true}}) {
    SCOPED_TRACE(row.szName);
    ASSERT_TRUE(CharacterCustomization::saveToUserSave(old));
    const std::string sOld = readAll(CharacterCustomization::userSavePath());
    const std::filesystem::path blocked(FileUtil::replacingPath(CharacterCustomization::userSavePath()));
    if (row.bBlocked) std::filesystem::create_directories(blocked);
    // Created anew for each row, so a message from the blocked row cannot satisfy the check for
    // the full disk row.
    LogCapture log;
    {
      // The limit ends with this scope, before the file is read back and the next row saves again.
      // Its 16 bytes are far below the 186 a record needs, so the write fails partway.
      std::optional<FileSizeLimit> limit;
      if (row.bFullDisk) limit.emplace(16);
      EXPECT_FALSE(CharacterCustomization::saveToUserSave(look));
    }
    // Clears the folder so the next row's first save can succeed; where none was created, this
    // does nothing.
    std::filesystem::remove(blocked);
    EXPECT_EQ(readAll(CharacterCustomization::userSavePath()), sOld);
    EXPECT_EQ(CharacterCustomization::loadFromUserSave(), old);
    // The open error is expected only when the folder is in the way. With the size limit the save
    // must still return false, but without this message.
    EXPECT_EQ(log.contains("Failed to open stream " + CharacterCustomization::userSavePath()), row.bBlocked)
        << log.all();
  }
  g_sUserPath = sBefore;
}

} // namespace

} // namespace character_customization_test
