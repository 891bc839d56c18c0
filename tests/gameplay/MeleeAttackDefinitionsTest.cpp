// Melee attack definitions and the record every peer receives: what an attack file gives, what is
// refused, the record's bytes on the wire and the tick a swing lands on.
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"

#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "network/TickLag.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <vector>

namespace melee_attack_definitions_test {

namespace {

// The reader's success flag is dropped, so a slip in a literal does not stop a test here; it shows
// later as an attack that was not defined.
Json::Value parse(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

// A new fixture is built for each test, so attacks and log counts start from nothing. The capture
// is declared before the manager: it is listening when the manager is built and still there when
// the manager is destroyed.
class MeleeAttackDefinitionsTest : public ::testing::Test {
protected:
  LogCapture m_log{LogCapture::Asserts::Apart};
  MeleeManager m_melee;
};

TEST_F(MeleeAttackDefinitionsTest, EachAttackTakesItsShapeAndDestructionOrIsRefused) {
  struct Case {
    const char* szName;
    const char* szAttack;
    bool bDefined;
    uint8_t uType;
    float fRadius, fHalfHeight;
  };
  // A sphere that is an object wins over a box, and a size left out becomes 0.1. A shape leaves
  // the other's sizes alone: a sphere keeps half height 0, while the box of the second row has its
  // given 0.5 and still reports the default radius 0.1.
  const Case arrCases[] = {
      {"sphere and box: a sphere", R"("hitSphere": {"radius": 0.3}, "hitBox": {})", true, 1, 0.3f, 0.0f},
      {"a sphere that is no object falls to the box", R"("hitSphere": 2, "hitBox": {"halfHeight": 0.5})",
       true, 2, 0.1f, 0.5f},
      {"empty sphere", R"("hitSphere": {})", true, 1, 0.1f, 0.0f},
      {"empty box", R"("hitBox": {})", true, 2, 0.1f, 0.1f},
      {"no shape", R"("name": "x")", false, 0, 0, 0},
      {"a sphere of no size", R"("hitSphere": {"radius": 0})", false, 0, 0, 0},
      {"a box beyond bounds", R"("hitBox": {"halfWidth": 1e9})", false, 0, 0, 0},
  };
  int i = 0;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // The fixed part has 34 characters and the number adds two, which makes the 36 of a full uuid.
    // Starting at 10 keeps the number at two digits, 10 to 16 for these seven rows. Each row needs
    // its own uuid, or a refused attack could be found under an earlier row's definition.
    const std::string sUuid = "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e" + std::to_string(10 + i++);
    m_melee.readAttack(parse("{\"uuid\": \"" + sUuid + "\", " + c.szAttack + "}"));
    const MeleeAttackDefinition* pAttack = m_melee.findAttack(Uuid::fromString(sUuid));
    // A wrong answer here ends the whole test, because the checks below read through the pointer.
    ASSERT_EQ(pAttack != nullptr, c.bDefined);
    if (!pAttack) continue;
    EXPECT_EQ(pAttack->uType, c.uType);
    EXPECT_FLOAT_EQ(pAttack->fRadius, c.fRadius);
    EXPECT_FLOAT_EQ(pAttack->fHalfHeight, c.fHalfHeight);
  }
  // The reason for a refusal is checked too: the row without a shape gives the first line, the
  // zero radius and the 1e9 half width give the second one each.
  EXPECT_EQ(m_log.count("Invalid or missing attack type."), 1u);
  EXPECT_EQ(m_log.count("Its hit shape is not a size"), 2u);

  // Uuids of versions outside 1..5 (the nil uuid among them) are refused.
  for (const char* szUuid : {"6c1f0a52-7d3e-0b8a-9e21-4a5b6c7d8e01", "6c1f0a52-7d3e-6b8a-9e21-4a5b6c7d8e01",
                             "00000000-0000-0000-0000-000000000000", "not a uuid"}) {
    // The hit shape is a good one, so the uuid is the sole ground for refusal. The version is the
    // first digit of the third group: 0 in the first uuid, 6 in the second.
    m_melee.readAttack(parse(std::string("{\"uuid\": \"") + szUuid + "\", \"hitSphere\": {}}"));
    EXPECT_TRUE(m_log.contains(std::string("Invalid UUID '") + szUuid + "'.")) << szUuid;
  }
}

TEST_F(MeleeAttackDefinitionsTest, DestructionLevelsNamesAndFilesReadAsTheyShould) {
  TempDir dir;
  DirectoryManager directories;
  // The load below names its file through this key, so the key has to point at the temporary
  // directory first.
  DirectoryManager::addKey("$GAME_DATA", dir.str());
  // Named entries of an object read like a list.
  std::ofstream(dir / "attacks.json") << R"({"meleeAttacks": {
      "a": {"uuid": "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01", "hitSphere": {},
            "destruction": {"destructionLevels": [{"qualityLevel": 3, "chance": 0.2}, {"chance": 1},
                            {"qualityLevel": 3, "chance": 0.7}, {"qualityLevel": 1e12, "chance": 1}],
                            "radius": 0.5}},
      "b": {"uuid": "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e02", "hitSphere": {}, "name": "Poke"},
      "c": {"uuid": "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e03", "hitSphere": {}}}})";
  // The stream that wrote the file was a temporary and closed at the end of its own statement, so
  // the whole text is on disk before this call opens it.
  m_melee.loadAttackFile("$GAME_DATA/attacks.json");
  const MeleeAttackDefinition* pAttack =
      m_melee.findAttack(Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01"));
  ASSERT_NE(pAttack, nullptr);
  // Four levels fold into two keys. Quality 3 is given twice and 0.7 stays, not 0.2. The level of
  // 1e12, too large for an int32_t, and the entry with no level leave just the largest int32_t,
  // 2147483647, between them.
  const std::map<int32_t, float> expected{{3, 0.7f}, {2147483647, 1.0f}};
  EXPECT_EQ(pAttack->destruction.mapChanceByQuality, expected);
  EXPECT_FLOAT_EQ(pAttack->destruction.fRadius, 0.5f);
  // An attack without a destruction object reads as radius -1, which no real size can be mistaken
  // for.
  EXPECT_FLOAT_EQ(
      m_melee.findAttack(Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e02"))->destruction.fRadius,
      -1.0f);
  EXPECT_EQ(m_melee.getAttackUuid("Poke"), Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e02"));
  // Two unnamed attacks share the empty name: the later owns it.
  EXPECT_EQ(m_log.count("Duplicate melee name '' was overwritten by '6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e03'"),
            1u);
  // Both lookups answer with the nil uuid, but the miss is logged once, so a name asked for again
  // and again does not fill the log.
  EXPECT_EQ(m_melee.getAttackUuid("Nothing"), UidNil);
  EXPECT_EQ(m_melee.getAttackUuid("Nothing"), UidNil);
  EXPECT_EQ(m_log.count("Melee attack 'Nothing' not found!"), 1u);
}

TEST(MeleeAttackRecord, TravelsAsItsBytesReversedAndAShortStreamKeepsTheDefaults) {
  MeleeAttackRecord record;
  record.uAttackKey = 0x11223344u;
  record.iDamage = 20;
  record.uWorldId = 3;
  record.origin = Vec3(1, 2, 3);
  record.range = Vec3(0, 2, 0);
  record.uTick = 105;
  record.fPower = 5000.0f;
  record.uAttackerKind = 1;
  // Four different bytes make the order visible: the number's high byte 0x0A has to come out first
  // and 0x0D fourth. The attack key above serves the same end at the other side of the record.
  record.iAttackerId = 0x0A0B0C0D;
  BitStream stream;
  record.write(stream);
  // The fields are packed without padding: key 4, damage 4, world 2, origin 12, range 12, tick 4,
  // power 4, attacker kind 1 and attacker id 4 make 47 bytes, or 376 bits. A new field changes
  // this number and the indices below.
  ASSERT_EQ(stream.GetNumberOfBitsUsed(), 376u);
  uint8_t arrWire[MeleeAttackRecord::kBytes];
  ASSERT_TRUE(stream.ReadBits(arrWire, 376));
  EXPECT_EQ(arrWire[0], 0x0A) << "the attacker id's high byte first";
  EXPECT_EQ(arrWire[3], 0x0D);
  EXPECT_EQ(arrWire[4], 1) << "then the attacker kind";
  EXPECT_EQ(arrWire[46], 0x44) << "the attack key's low byte last";
  // Reading the raw bytes moved the read position to the end; without the rewind the record would
  // find nothing left to read.
  stream.SetReadOffset(0);
  MeleeAttackRecord back;
  ASSERT_TRUE(back.read(stream));
  EXPECT_EQ(back.uAttackKey, record.uAttackKey);
  EXPECT_EQ(back.range, record.range);
  EXPECT_EQ(back.uTick, 105u);
  EXPECT_EQ(back.iAttackerId, record.iAttackerId);

  BitStream shortStream;
  // Four bytes are far short of the 47 a record needs, so the read has to fail as a whole and
  // leave no field half taken from the stream.
  shortStream.Write(uint32_t(7));
  MeleeAttackRecord defaults;
  EXPECT_FALSE(defaults.read(shortStream));
  EXPECT_EQ(defaults.uWorldId, 0xFFFE);
  EXPECT_EQ(defaults.range, Vec3(0, 1, 0));
  EXPECT_EQ(defaults.fPower, 5000.0f);
}

TEST_F(MeleeAttackDefinitionsTest, OnlyDefinedFiniteSwingsAreQueued) {
  const Uuid attack = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01");
  m_melee.readAttack(parse(R"({"uuid": "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01", "hitSphere": {}})"));
  const Uuid unknown = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e09");
  for (int i = 0; i < 2; ++i)
    m_melee.meleeAttack(unknown, 20, 1, Vec3(0), Vec3(0, 1, 0), 0, 1, 0, 5000.0f);
  // The attack was swung twice and is reported once.
  EXPECT_EQ(m_log.count("Attack not defined: '" + unknown.toString() + "'"), 1u);
  // The attack is defined and the other arguments match the call that is queued further down, so
  // the vector alone decides: a NaN in the origin here, then an infinite range, then a range of
  // zero.
  m_melee.meleeAttack(attack, 20, 1, Vec3(NAN, 0, 0), Vec3(0, 1, 0), 0, 1, 0, 5000.0f);
  m_melee.meleeAttack(attack, 20, 1, Vec3(0), Vec3(0, INFINITY, 0), 0, 1, 0, 5000.0f);
  m_melee.meleeAttack(attack, 20, 1, Vec3(0), Vec3(0), 0, 1, 0, 5000.0f); // a swing of no length
  EXPECT_EQ(m_melee.getQueuedCount(), 0u);
  m_melee.meleeAttack(attack, 20, 1, Vec3(0), Vec3(0, 1, 0), 0, 1, 0, 5000.0f);
  EXPECT_EQ(m_melee.getQueuedCount(), 1u);
  // A peer's record of an unknown attack is dropped.
  MeleeAttackRecord record;
  // A record names its attack by this 32-bit key and not by the uuid, so the receiver has to look
  // the key up among the attacks it has defined.
  record.uAttackKey = MeleeManager::attackKey(unknown);
  BitStream stream;
  record.write(stream);
  m_melee.onMeleeMessage(stream);
  EXPECT_EQ(m_melee.getQueuedCount(), 1u);
}

// Records carry no sender: the host passes on a client's blow only when it names that client's own
// player as the attacker, never another player's or a unit's (each would strike as someone else).
TEST(MeleeSender, TheHostPassesOnAClientsBlowOnlyAsItsOwnPlayers) {
  LogCapture log{LogCapture::Asserts::Apart};
  MessageManager messages;
  PlayerManager players;
  CharacterManager characters;
  // User ids 0x101 and 0x102, player ids 1 and 2 and character ids 11 and 12 all differ, so a
  // filter that compared the wrong kind of id would fail. The filter is a static call that gets
  // only the streams and a user id, so these managers have to be alive before it runs.
  for (int32_t i : {1, 2}) {
    const std::shared_ptr<Player> pPlayer = players.addPlayer(i);
    pPlayer->m_uUserId = uint64_t(0x100 + i);
    pPlayer->m_iCharacterId = 10 + i;
    auto pCharacter = std::make_shared<Character>(10 + i);
    pCharacter->m_uWorldId = 1;
    characters.addCharacter(pCharacter);
  }
  MeleeManager melee;
  // All four blows are sent by user 0x101, who is player 1. Player 2 exists but is someone else,
  // player 9 does not exist, and the unit has the right number under the wrong kind.
  struct Blow {
    uint8_t uKind;
    int32_t iAttacker;
    bool bPassed;
  } const blows[] = {{MeleeManager::kPlayerAttacker, 1, true},
                     {MeleeManager::kPlayerAttacker, 2, false},
                     {MeleeManager::kPlayerAttacker, 9, false},
                     {MeleeManager::kUnitAttacker, 1, false}};
  BitStream sent;
  for (const Blow& blow : blows) {
    MeleeAttackRecord record;
    record.uAttackerKind = blow.uKind;
    record.iAttackerId = blow.iAttacker;
    record.uWorldId = 1;
    BitStream payload;
    record.write(payload);
    // Each record is framed by a type byte and a 32-bit length counted in bits, not bytes. One
    // blow thus takes 8 + 32 + 376 = 416 bits, and the four lie end to end in one stream.
    sent.Write<uint8_t>(MessageManager::Melee);
    sent.Write<uint32_t>(payload.GetNumberOfBitsUsed());
    sent.WriteBitsFrom(payload, payload.GetNumberOfBitsUsed());
  }
  BitStream passed;
  // The result is false here, where three of the four records are held back.
  EXPECT_FALSE(MessageManager::filterClientRecords(sent, passed, 0x101));
  std::vector<int32_t> vecAttackers;
  // Fewer than 8 bits cannot hold another type byte, so the stream is done.
  while (passed.GetNumberOfUnreadBits() >= 8) {
    uint8_t uType = 0;
    uint32_t uBits = 0;
    ASSERT_TRUE(passed.Read(uType) && passed.Read(uBits));
    EXPECT_EQ(uType, MessageManager::Melee);
    BitStream payload;
    // Copying exactly the announced bits gives the record a stream of its own and leaves the outer
    // one at the next frame's type byte.
    payload.WriteBitsFrom(passed, uBits);
    MeleeAttackRecord record;
    ASSERT_TRUE(record.read(payload));
    vecAttackers.push_back(record.iAttackerId);
  }
  EXPECT_EQ(vecAttackers, std::vector<int32_t>{1});
  // The other player's own blow passes for it.
  sent.SetReadOffset(0);
  // The same four blows are judged again for user 0x102; now the second row is the sender's own.
  BitStream passedForTwo;
  MessageManager::filterClientRecords(sent, passedForTwo, 0x102);
  EXPECT_GT(passedForTwo.GetNumberOfBitsUsed(), 0u);
}

// The host passes on a client's blow only from near its character, in its world, no longer, harder
// or later than the hammer swings, and no faster than the hammer chains; each refusal is a line
// naming the client, a flood past the rate one line.
TEST(MeleeSender, TheHostPassesOnAClientsBlowOnlyAsTheHammerSwingsIt) {
  LogCapture log{LogCapture::Asserts::Apart};
  MessageManager messages;
  PlayerManager players;
  CharacterManager characters;
  const std::shared_ptr<Player> pPlayer = players.addPlayer(1);
  pPlayer->m_uUserId = 0x101;
  pPlayer->m_iCharacterId = 11;
  auto pCharacter = std::make_shared<Character>(11);
  pCharacter->m_uWorldId = 1;
  pCharacter->m_position = Vec3(100.0f, 50.0f, 10.0f);
  characters.addCharacter(pCharacter);
  MeleeManager melee;
  // Frames a single record, sends it as user 0x101 and tells whether anything came out. That id is
  // 257 in decimal, which is how the log lines below name the client.
  const auto swing = [](const MeleeAttackRecord& record) {
    BitStream payload, sent, passed;
    record.write(payload);
    sent.Write<uint8_t>(MessageManager::Melee);
    sent.Write<uint32_t>(payload.GetNumberOfBitsUsed());
    sent.WriteBitsFrom(payload, payload.GetNumberOfBitsUsed());
    MessageManager::filterClientRecords(sent, passed, 0x101);
    return passed.GetNumberOfBitsUsed() > 0;
  };
  MeleeAttackRecord hammer;
  hammer.uWorldId = 1;
  hammer.origin = Vec3(100.0f, 50.0f, 11.6f); // the eye above the character
  hammer.range = Vec3(2.4f, 0.0f, 0.0f);
  hammer.iDamage = 20;
  hammer.fPower = 5000.0f;
  hammer.iAttackerId = 1;
  // Each row changes one field of a blow that would pass, so the refusal can have only one cause.
  struct Case {
    const char* szWhat;
    void (*fnChange)(MeleeAttackRecord&);
    const char* szRefusal; // none: passed on
  } const cases[] = {
      {"the hammer's own blow", [](MeleeAttackRecord&) {}, nullptr},
      {"from the spawn, far from the character", [](MeleeAttackRecord& r) { r.origin = Vec3(0.0f); },
       "from away from its character"},
      {"in another world", [](MeleeAttackRecord& r) { r.uWorldId = 2; }, "outside its character's world"},
      {"across the world", [](MeleeAttackRecord& r) { r.range = Vec3(0.0f, 500.0f, 0.0f); },
       "past the hammer's reach"},
      {"a shove of any power", [](MeleeAttackRecord& r) { r.fPower = 1e9f; }, "harder than the hammer"},
      {"a killing blow", [](MeleeAttackRecord& r) { r.iDamage = 1000000; }, "harder than the hammer"},
      {"landing in an hour", [](MeleeAttackRecord& r) { r.uTick += 40 * 3600; }, "that lands too late"},
  };
  uint32_t uTick = 1000;
  for (const Case& c : cases) {
    // Without this step the rate limit could refuse a later row before its own fault was looked
    // at.
    uTick += MeleeManager::kPeerTicksPerBlow; // each at the hammer's pace
    melee.setTickInProgress(uTick);
    MeleeAttackRecord record = hammer;
    // The tick is set before the row's change, because the late blow adds to it: 40 * 3600 is
    // 144000 ticks, an hour at 40 ticks a second.
    record.uTick = uTick;
    c.fnChange(record);
    EXPECT_EQ(swing(record), c.szRefusal == nullptr) << c.szWhat;
    if (c.szRefusal) {
      // Exactly one line is expected, and the log is cleared after it because two rows share the
      // text about hitting harder than the hammer.
      EXPECT_EQ(log.errorOrWarningCount(std::string("Client 257 sent a melee blow ") + c.szRefusal), 1u)
          << c.szWhat;
      log.clear();
    }
  }

  // A flood in one tick: the hammer's short burst, then nothing, with one line.
  uTick += 1000;
  // The rows above used up part of the allowance; the 1000 ticks just added let it fill again, so
  // the burst is counted from full.
  melee.setTickInProgress(uTick);
  hammer.uTick = uTick;
  size_t uPassed = 0;
  for (int i = 0; i < 1000; ++i)
    uPassed += swing(hammer) ? 1 : 0;
  // The tick stands still during the loop, so nothing is earned back and exactly the burst gets
  // through out of 1000 tries.
  EXPECT_EQ(uPassed, size_t(MeleeManager::kPeerBlowBurst));
  EXPECT_EQ(log.errorOrWarningCount("Client 257 swung melee blows faster than"), 1u);
  // The record still carries the flood's tick, now one blow's time in the past, and passes all the
  // same.
  melee.setTickInProgress(uTick + MeleeManager::kPeerTicksPerBlow);
  EXPECT_TRUE(swing(hammer)) << "a swing's time later, one more";
}

// A client numbers its ticks its own way: its swings travel in the host's numbering, by the newest
// sample of its tick lag, and the records it receives come back into its own. The half round trip
// rounds up.
TEST(MeleeTicks, AClientConvertsTicksByItsNewestLagSample) {
  struct Case {
    const char* szName;
    uint32_t uSentAt, uAnsweredAt, uBackAt; // client, host, client
    uint32_t uClientTick, uHostTick;
  };
  // The host tick is the client tick less the send tick and half the trip, plus the tick the host
  // answered in. The even trip of 10 gives 200 - 100 - 5 + 5000 = 5095, the odd one of 11 takes
  // off 6 and gives 5094, and the host behind the client gives 148.
  const Case arrCases[] = {
      {"an even round trip", 100, 5000, 110, 200, 200 - 100 - 5 + 5000},
      {"an odd round trip", 100, 5000, 111, 200, 200 - 100 - 6 + 5000},
      {"a host behind the client", 9000, 50, 9004, 9100, 9100 - 9000 - 2 + 50},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    TickLag lag;
    lag.addSample(c.uSentAt - 7, c.uAnsweredAt - 7, c.uBackAt - 7); // older samples do not count
    lag.addSample(c.uSentAt, c.uAnsweredAt, c.uBackAt);
    EXPECT_EQ(MeleeManager::toHostTick(c.uClientTick, &lag), c.uHostTick);
    const uint32_t uBack = MeleeManager::toClientTick(c.uHostTick, &lag);
    const uint32_t uTrip = c.uBackAt - c.uSentAt;
    // With the odd trip of 11, tick 200 goes out as 5094 and comes back as 199: 6 is taken off on
    // the way out and only 5 is added on the way back. An even trip returns 200 exactly.
    EXPECT_EQ(uBack, c.uClientTick - (uTrip % 2)) << "back where it started, less the rounding";
  }
  TickLag empty;
  // With no sample, or no lag at all, the answer is tick 0.
  EXPECT_EQ(MeleeManager::toHostTick(200, &empty), 0u);
  EXPECT_EQ(MeleeManager::toClientTick(5095, nullptr), 0u);
}

TEST(MeleeTicks, AClientsSwingLandsOnTheTickItAimedAt) {
  LogCapture log{LogCapture::Asserts::Apart};
  ScopedRole asClient(ScopedRole::Client, 2);
  MeleeManager melee;
  const Uuid attack = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01");
  melee.readAttack(parse(R"({"uuid": "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01", "hitSphere": {}})"));
  // Swings in tick 200 with a delay of 3, where the other tests pass 0, so the blow is aimed at
  // tick 203. It then moves to the given tick, updates once and returns how many records are still
  // waiting.
  auto swingAndCountDue = [&](uint32_t uTick) {
    melee.setTickInProgress(200);
    melee.meleeAttack(attack, 20, 1, Vec3(0), Vec3(0, 1, 0), 0, 1, 3, 5000.0f);
    melee.setTickInProgress(uTick);
    melee.update(0);
    return melee.getQueuedCount();
  };
  {
    // The lag is not handed to the manager. It counts only while it is alive, which is why the
    // check after this scope runs without a sample.
    TickLag lag;
    lag.addSample(100, 5000, 110);
    // Tick 203 becomes 203 - 100 - 5 + 5000 = 5098 for the host and 203 again on the way back, so
    // the record still waits during 203 and leaves the queue in the update of 204.
    EXPECT_EQ(swingAndCountDue(203), 1u) << "due in tick 203 of the client's own count, after it";
    melee.setTickInProgress(204);
    melee.update(0);
    EXPECT_EQ(melee.getQueuedCount(), 0u);
  }
  // The tick converts to 0 without a sample, so even tick 1 is already past it.
  EXPECT_EQ(swingAndCountDue(1), 0u) << "without a sample a record lands at once";
}

} // namespace

} // namespace melee_attack_definitions_test
