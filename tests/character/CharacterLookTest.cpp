// The look a character wears, by its type and owner: the builder the robot even when a player has
// it, the nil and the player type their player's customisation (the player type also the one its
// owning unit's character names by user id), else the default record; any other type its entry's
// renderables, or the default record.
#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "character/CustomizationRenderables.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace character_look_test {

namespace {

// Checks which look Character::getCustomization picks and which files getCustomizationRenderables
// makes of it. The fixture supplies the two sources a character consults: a CharacterPlayerLooks
// with lookups by character id and by user id, and a CharacterManager holding definitions. The
// result is either a definition, whose renderables are worn as listed, or a customisation record
// with a null definition. The tests vary type, owner and user id, then look at the drawn files,
// then take the player lookups away.
constexpr int32_t kPlayersCharacter = 7;
constexpr uint64_t kPlayersUser = 0x1100000000000042ull;
// Neither lookup knows this user, which stands for a player who is no longer there.
constexpr uint64_t kUnknownUser = 0x1100000000000099ull;

// The three types cover an entry with renderables, an entry without them and no entry at all.
const Uuid kListedType = Uuid::fromString("11111111-2222-4333-8444-555555555555");
const Uuid kBareType = Uuid::fromString("21111111-2222-4333-8444-555555555555");
const Uuid kUnlistedType = Uuid::fromString("31111111-2222-4333-8444-555555555555");

// Body type 1 with a changed hair colour differs from the default records of body 0 and 2 used
// below, so a player's look cannot pass for a default.
CharacterCustomization playersRecord() {
  CharacterCustomization record = CharacterCustomization::makeDefault();
  record.characterType = 1;
  record.colourIndex[CustomizationCategory_Hair] = 3;
  return record;
}

CharacterCustomization defaultOf(uint8_t uBody) {
  CharacterCustomization record = CharacterCustomization::makeDefault();
  record.characterType = uBody;
  return record;
}

// Each test gets its own lookups and manager. The characters are not given either one: they reach
// them through shared state, so SetUp must have run before a look is asked for.
class WornLook : public ::testing::Test {
protected:
  void SetUp() override {
    // Answers by character id and knows only character 7; any other id gives nullopt, which sends
    // the caller on to the default record.
    m_looks.fnOfCharacter = [](int32_t iCharacterId) -> std::optional<CharacterCustomization> {
      if (iCharacterId == kPlayersCharacter) return playersRecord();
      return std::nullopt;
    };
    // Answers by user id, the way in for a unit's character that names a player.
    m_looks.fnOfUser = [](uint64_t uUserId) -> std::optional<CharacterCustomization> {
      if (uUserId == kPlayersUser) return playersRecord();
      return std::nullopt;
    };
    setCharacterPlayerLooks(&m_looks);
    CharacterDefinition listed;
    listed.uuid = kListedType;
    listed.vecRenderables = {"$CONTENT_DATA/Pet/pet_body.rend", "$CONTENT_DATA/Pet/pet_tail.rend"};
    m_characters.addCharacterDefinition(listed);
    CharacterDefinition bare;
    bare.uuid = kBareType;
    m_characters.addCharacterDefinition(bare);
  }
  // SetUp registered the address of a member, so it is withdrawn before the fixture is destroyed;
  // otherwise later tests would reach a dangling pointer.
  void TearDown() override { setCharacterPlayerLooks(nullptr); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  CharacterManager m_characters;
  CharacterPlayerLooks m_looks;
};

TEST_F(WornLook, TheTypeAndTheOwnerChooseTheLook) {
  enum class Owner { Player, Unit };
  struct Row {
    const char* szName;
    Uuid uidType;
    int32_t iCharacterId;
    Owner eOwner;
    uint64_t uOwnerUser;
    std::optional<CharacterCustomization> expected; // none: the entry's renderables
  };
  // Rows for one type differ in owner or user to show what decides. Character 3 of the player type
  // with a known user wears that player's record when a unit owns it, but the default when a
  // player does: a player's character is looked up by its own id alone, with no fallback to the
  // user id.
  const Row rows[] = {
      {"builder, a player's", Character::kBuilderType, kPlayersCharacter, Owner::Player, kPlayersUser,
       defaultOf(2)},
      {"builder, a unit's", Character::kBuilderType, 3, Owner::Unit, 0, defaultOf(2)},
      {"nil, a player's", Uuid(), kPlayersCharacter, Owner::Player, kPlayersUser, playersRecord()},
      {"nil, nobody's", Uuid(), 3, Owner::Player, 0, defaultOf(0)},
      // The unit's player counts for the player type only.
      {"nil, a unit's naming a player", Uuid(), 3, Owner::Unit, kPlayersUser, defaultOf(0)},
      {"player type, a player's", Character::kPlayerType, kPlayersCharacter, Owner::Player, kPlayersUser,
       playersRecord()},
      {"player type, a unit's naming a player", Character::kPlayerType, 3, Owner::Unit, kPlayersUser,
       playersRecord()},
      {"player type, a unit's naming nobody", Character::kPlayerType, 3, Owner::Unit, 0, defaultOf(0)},
      {"player type, a unit's naming a player who left", Character::kPlayerType, 3, Owner::Unit, kUnknownUser,
       defaultOf(0)},
      {"player type, a player's user on a player's character", Character::kPlayerType, 3, Owner::Player,
       kPlayersUser, defaultOf(0)},
      {"listed renderables, even a player's", kListedType, kPlayersCharacter, Owner::Player, kPlayersUser,
       std::nullopt},
      {"an entry without renderables", kBareType, 3, Owner::Unit, 0, defaultOf(0)},
      {"a type without an entry", kUnlistedType, kPlayersCharacter, Owner::Player, kPlayersUser,
       defaultOf(0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    Character character(row.iCharacterId);
    character.m_uidCharacterType = row.uidType;
    character.m_bIsPlayer = row.eOwner == Owner::Player;
    // The same owner id in every row, so it cannot be what sets the results apart.
    character.m_iOwnerId = 5;
    character.m_uOwnerUserId = row.uOwnerUser;
    const CharacterLook look = character.getCustomization();
    // No expected record means the definition must supply the look. The assertion guards the
    // dereferences after it, and the record is not compared in this case.
    if (!row.expected) {
      ASSERT_NE(look.pDefinition, nullptr);
      EXPECT_EQ(look.pDefinition->uuid, row.uidType);
      EXPECT_EQ(character.getCustomizationRenderables().vecThirdPerson, look.pDefinition->vecRenderables);
      continue;
    }
    // A null definition tells the caller to use the record.
    EXPECT_EQ(look.pDefinition, nullptr);
    EXPECT_TRUE(look.record == *row.expected) << "body type " << int(look.record.characterType);
  }
}

TEST_F(WornLook, TheRobotAndTheBodiesAreDrawnFromTheirFixedFiles) {
  Character builder(1);
  builder.m_uidCharacterType = Character::kBuilderType;
  const CharacterCustomizationData robot = builder.getCustomizationRenderables();
  EXPECT_EQ(robot.characterType, 2);
  // The expected lists come from getDefaultRenderables for body 2 rather than being spelled out,
  // so the test holds if the robot's files change.
  EXPECT_EQ(robot.vecThirdPerson, CustomizationRenderables::getDefaultRenderables(2).vecThirdPerson);
  EXPECT_EQ(robot.vecFirstPerson, CustomizationRenderables::getDefaultRenderables(2).vecFirstPerson);
  // Without a garment catalogue the default record is the plain body; nothing is missing from it.
  Character nobody(2);
  // The nil type without a player ends at the default record, whose body type 0 selects these
  // files.
  EXPECT_EQ(nobody.getCustomizationRenderables().vecThirdPerson,
            CustomizationRenderables::getDefaultRenderables(0).vecThirdPerson);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(WornLook, WithoutThePlayersSideEveryPlayerTypedCharacterWearsTheDefault) {
  // Takes back what SetUp registered. A null pointer is a valid state here and must lead to the
  // default record, not a crash.
  setCharacterPlayerLooks(nullptr);
  // Uses the id the fixture's lookup knows, so the default look can only come from the missing
  // lookups.
  Character character(kPlayersCharacter);
  character.m_uidCharacterType = Character::kPlayerType;
  character.m_bIsPlayer = true;
  EXPECT_TRUE(character.getCustomization().record == defaultOf(0));
}

} // namespace

} // namespace character_look_test
