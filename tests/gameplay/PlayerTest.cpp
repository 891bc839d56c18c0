/*
 * Hand-writes a player record field by field into a bit stream and lets Player::deserialize read
 * it back, with true as its second argument for the saved form and false for the network form. The
 * two helpers fix the field order of each form, so they must follow any change to what deserialize
 * reads. The saved form runs from world id to carry colour and has no name, while the network form
 * continues with mask bit, name and customisation, which the tests append or leave out.
 */
#include "gameplay/Player.h"

#include "character/CharacterCustomizationManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace player_test {

namespace {

// The sizes add up to the 54 bytes checked below: 2 for the world id, 12 for each vector, 4 each
// for yaw and pitch, 8 for the user id, and 4 each for the two container ids and the colour.
void writeSavedState(BitStream& stream, const Player& p) {
  stream.Write(p.m_u16WorldId);
  stream.Write(p.m_position);
  stream.Write(p.m_velocity);
  stream.Write(p.m_fYaw);
  stream.Write(p.m_fPitch);
  stream.Write(p.m_uUserId);
  stream.Write(p.m_iInventoryContainerId);
  stream.Write(p.m_iCarryContainerId);
  stream.Write(p.m_uCarryColor);
}

void writeNetworkHead(BitStream& stream, int32_t iCharacter, uint64_t uUser) {
  stream.Write(iCharacter);
  stream.Write(uUser);
  stream.Write<int32_t>(30);
  stream.Write<int32_t>(31);
  stream.Write<uint32_t>(0xFF00FF00);
}

TEST(PlayerRecord, NewPlayerSavedStateIs54BytesAndReadsBack) {
  const Player fresh;
  BitStream stream;
  writeSavedState(stream, fresh);
  EXPECT_EQ(stream.GetNumberOfBytesUsed(), 54u);
  Player read;
  // These differ from what the stream holds, so the checks below fail for a field deserialize
  // leaves untouched.
  read.m_u16WorldId = 3;
  read.m_fPitch = 0.0f;
  read.m_iInventoryContainerId = 9;
  read.deserialize(stream, true);
  EXPECT_EQ(read.m_u16WorldId, 0xFFFF);
  EXPECT_EQ(read.m_position, Vec3(0.0f));
  EXPECT_FLOAT_EQ(read.m_fPitch, 1.5707964f);
  EXPECT_EQ(read.m_uUserId, 0u);
  EXPECT_EQ(read.m_iInventoryContainerId, -1);
  EXPECT_EQ(read.m_iCarryContainerId, -1);
  EXPECT_EQ(read.m_uCarryColor, 0xFFFFFFFFu);
  EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(PlayerRecord, SavedStateKeepsItsValuesAcrossTheStream) {
  Player saved;
  saved.m_u16WorldId = 2;
  saved.m_position = Vec3(1.5f, -2.0f, 30.0f);
  saved.m_velocity = Vec3(0.0f, 0.0f, -9.8f);
  saved.m_fYaw = 0.75f;
  saved.m_uUserId = 76561198000000000ull;
  saved.m_iInventoryContainerId = 12;
  BitStream stream;
  writeSavedState(stream, saved);
  Player read;
  read.deserialize(stream, true);
  EXPECT_EQ(read.m_position, saved.m_position);
  EXPECT_EQ(read.m_velocity, saved.m_velocity);
  EXPECT_EQ(read.m_fYaw, saved.m_fYaw);
  EXPECT_EQ(read.m_uUserId, saved.m_uUserId);
  EXPECT_EQ(read.m_iInventoryContainerId, 12);
  EXPECT_EQ(read.m_sName, "WRENCHER") << "the saved state carries no name";
}

TEST(PlayerRecord, ClientRecordCutAfterCarryColourKeepsMaskAndEmptiesName) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  BitStream stream;
  writeNetworkHead(stream, 5, 77);
  Player player;
  // A value other than the default shows that the missing mask bit leaves the old one in place,
  // while the name, also missing, ends up empty.
  player.m_u8MaskBit = 3;
  const CharacterCustomization before = player.m_customization;
  player.deserialize(stream, false);
  EXPECT_EQ(player.m_iCharacterId, 5);
  EXPECT_EQ(player.m_uUserId, 77u);
  EXPECT_EQ(player.m_uCarryColor, 0xFF00FF00u);
  EXPECT_EQ(player.m_u8MaskBit, 3);
  EXPECT_EQ(recorder.exactAssertCount("success"), 1u);
  EXPECT_EQ(recorder.asserts().size(), 1u);
  EXPECT_EQ(player.m_sName, "");
  EXPECT_EQ(player.m_customization, before);
}

TEST(PlayerRecord, ClientRecordNameAndCustomisationAreVetted) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  CharacterCustomizationManager manager;
  const Uuid hat = Uuid::parse("12345678-1234-4234-8234-123456789abc");
  manager.addGarment(hat);
  CharacterCustomization look = CharacterCustomization::makeDefault();
  look.garments[7] = hat;
  look.characterType = 1;

  for (bool bLocalUser : {false, true}) {
    // The record's user is 77, so 77 makes it the local player and 1 makes it somebody else's.
    g_localUserId = bLocalUser ? 77 : 1;
    BitStream stream;
    writeNetworkHead(stream, 5, 77);
    stream.Write<uint8_t>(4); // mask bit
    // The name travels as a length byte followed by that many bytes, with no terminator.
    stream.Write<uint8_t>(3);
    stream.WriteBytes("Ann", 3);
    look.serialize(stream);
    Player player;
    player.deserialize(stream, false);
    EXPECT_EQ(player.m_u8MaskBit, 4);
    EXPECT_EQ(player.m_sName, "Ann");
    EXPECT_EQ(player.m_uCustomizationRevision, 1u);
    EXPECT_EQ(player.m_customization.characterType, 1);
    // Only the host's own player must own what it wears; the default garments are not in this
    // catalogue, so they are replaced by themselves.
    EXPECT_EQ(player.m_customization.garments[7], bLocalUser ? Uuid() : hat) << bLocalUser;
  }
  // The local user id is global and would otherwise stay 77 for later tests.
  g_localUserId = 0;
}

} // namespace

} // namespace player_test
