// What the host says of a character through the typed messages reaches that character's script on
// every machine, the host's own included: a unit's AI names its animation events so.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "Boltvale/net/CharacterManagerClient.h"
#include "character/Character.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "visualization/CharacterGraphics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace character_event_test {

namespace {

const char* const kEventsFile = "$GAME_DATA/Scripts/test/CharacterEvents.lua";

class CharacterEventTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    tls_threadContext = ThreadContext::Synchronized;
    start(true);
  }
  // A character with a script of the class.
  std::shared_ptr<Character> addCharacter(int32_t iId, const char* szClass, const char* szFile) {
    auto pCharacter = std::make_shared<Character>(iId);
    m_characters.addCharacter(pCharacter);
    pCharacter->m_iScriptRef = create(LuaScriptClassId::Character, iId, szClass, szFile);
    return pCharacter;
  }
  // The host's broadcasts go out in the client flush and come back to its own receivers.
  void deliver() {
    RecordingSend send;
    m_messages.writeClientMessages(send);
    m_messages.dispatch(m_messages.getLocalStream());
    m_messages.getLocalStream().Reset();
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  MessageManager m_messages;
  CharacterManagerClient m_characters;
};

TEST_F(CharacterEventTest, TheHostsEventsReachTheCharactersScriptInOrder) {
  m_messages.setServerUser(1);
  auto pListening = addCharacter(40, "EventCharacter", kEventsFile);
  auto pDeaf = addCharacter(41, "Probe", "$GAME_DATA/Scripts/test/Probe.lua");
  ASSERT_GT(pListening->m_iScriptRef, 0) << m_log.all();
  Character::sendEvent(40, "wave");
  Character::sendEvent(41, "wave");
  Character::sendEvent(40, "");
  Character::sendEvent(77, "nobody"); // no such character
  Character::sendEvent(40, std::string(300, 'x'));
  deliver();
  EXPECT_EQ(field(pListening->m_iScriptRef, "events"), "wave,," + std::string(255, 'x')) << m_log.all();
  EXPECT_EQ(field(pDeaf->m_iScriptRef, "events"), "") << "a script without the function is passed over";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(CharacterEventTest, ARecordCutShortIsDroppedWithALine) {
  auto pListening = addCharacter(40, "EventCharacter", kEventsFile);
  const struct {
    const char* szCase;
    uint32_t uBytes;
  } arrCuts[] = {{"no id", 2}, {"no length", 4}, {"text cut", 7}};
  for (const auto& cut : arrCuts) {
    SCOPED_TRACE(cut.szCase);
    BitStream full;
    full.Write(int32_t(40));
    full.Write(uint8_t(5));
    full.WriteBytes("hello", 5);
    BitStream stream(full.GetData(), cut.uBytes, false);
    m_log.clear();
    EXPECT_FALSE(m_characters.receiveCharacterEvent(stream));
    EXPECT_TRUE(m_log.contains("Character event record cut short; dropped"));
  }
  EXPECT_EQ(field(pListening->m_iScriptRef, "events"), "");
}

// The host's graphics events (a character id and a kind byte) play on the graphics of a character
// the client shows; the character's script hears its graphics come, once the queue runs, and go,
// at once.
TEST_F(CharacterEventTest, GraphicsEventsPlayOnShownCharactersAndTheScriptHearsGraphicsComeAndGo) {
  m_messages.setServerUser(1);
  auto pShown = addCharacter(40, "EventCharacter", kEventsFile);
  auto pElsewhere = addCharacter(41, "EventCharacter", kEventsFile);
  pElsewhere->m_uWorldId = 3;
  ASSERT_GT(pShown->m_iScriptRef, 0) << m_log.all();
  m_characters.setVisibleWorld(0);
  EXPECT_EQ(field(pShown->m_iScriptRef, "graphics"), "") << "queued, not called at once";
  m_pManager->update();
  EXPECT_EQ(field(pShown->m_iScriptRef, "graphics"), "loaded");
  EXPECT_EQ(field(pElsewhere->m_iScriptRef, "graphics"), "") << "no graphics outside the shown world";

  struct Event {
    int32_t iCharacterId;
    uint8_t uKind;
    uint32_t uJumpsAfter; // jumps 40's graphics took after the frame
  };
  const Event events[] = {{40, 7, 1}, {41, 7, 1}, {77, 7, 1}, {40, 3, 1}, {40, 7, 2}};
  for (const Event& event : events) {
    SCOPED_TRACE(testing::Message() << "character " << event.iCharacterId << ", kind " << int(event.uKind));
    BitStream payload;
    payload.Write(event.iCharacterId);
    payload.Write(event.uKind);
    m_messages.sendToAll(MessageManager::Character, payload);
    deliver();
    m_characters.postFrame(0.025f, 1);
    EXPECT_EQ(m_characters.getCharacterGraphics(40)->getJumpsTaken(), event.uJumpsAfter);
  }
  BitStream cut;
  cut.Write(int32_t(40));
  EXPECT_FALSE(m_characters.receiveGraphicsEvent(cut));
  EXPECT_TRUE(m_log.contains("Character graphics event record cut short; dropped"));

  m_characters.setVisibleWorld(3);
  EXPECT_EQ(field(pShown->m_iScriptRef, "graphics"), "loaded,unloaded") << "called at once";
  m_pManager->update();
  EXPECT_EQ(field(pElsewhere->m_iScriptRef, "graphics"), "loaded");
}

// Records carry no sender: the host passes on a client's tool event only for the character of that
// client's own player, never another player's or one nobody plays.
TEST_F(CharacterEventTest, TheHostPassesOnAClientsToolEventOnlyForItsOwnCharacter) {
  PlayerManager players;
  players.addPlayer(1)->m_uUserId = 0x101;
  players.getPlayer(1)->m_iCharacterId = 40;
  players.addPlayer(2)->m_uUserId = 0x102;
  players.getPlayer(2)->m_iCharacterId = 41;
  BitStream sent;
  for (const int32_t iCharacter : {40, 41, 77, -1}) {
    BitStream payload;
    payload.Write(iCharacter);
    payload.Write(uint8_t(3));
    sent.Write<uint8_t>(MessageManager::Character);
    sent.Write<uint32_t>(payload.GetNumberOfBitsUsed());
    sent.WriteBitsFrom(payload, payload.GetNumberOfBitsUsed());
  }
  BitStream passed;
  EXPECT_FALSE(MessageManager::filterClientRecords(sent, passed, 0x101));
  std::vector<int32_t> vecCharacters;
  while (passed.GetNumberOfUnreadBits() >= 8) {
    uint8_t uType = 0;
    uint32_t uBits = 0;
    ASSERT_TRUE(passed.Read(uType) && passed.Read(uBits));
    int32_t iCharacter = -1;
    ASSERT_TRUE(passed.Read(iCharacter));
    vecCharacters.push_back(iCharacter);
    passed.SetReadOffset(passed.GetReadOffset() + uBits - 32);
  }
  EXPECT_EQ(vecCharacters, std::vector<int32_t>{40});
}

} // namespace

} // namespace character_event_test
