// The game script's services: the game rules a host's script sets reach every client as one
// record and are applied there in the order received; chat commands the script binds reach its
// callback with the parsed arguments, and bad bindings are refused; a change of the language
// setting reaches the script, the first read never does; the pause menu's test requests start and
// end the challenge test run on the host and on every client.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "core/GameSettings.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "core/task/ThreadContext.h"
#include "gameplay/ChatCommandManager.h"
#include "gameplay/GameScript.h"
#include "scriptapi/LuaGameScriptType.h"
#include "scriptapi/ScriptApiGame.h"
#include "unit/Unit.h"

#include <string>
#include <vector>

namespace game_script_services_test {

namespace {

const char* const kServicesFile = "$GAME_DATA/Scripts/test/GameServices.lua";
constexpr uint64_t kClientUser = 76561198000000301ull;

// The one byte of a record the host stores on a channel of its own (the rules, the challenge test
// flag); -1 when there is none.
int storedByte(BlobDataManager& data, const Uuid& channel) {
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  if (data.getData(BlobDataKey(channel, nullptr, 0), pData, uSize) != BlobDataManager::Result::Success ||
      uSize != 1)
    return -1;
  return pData[0];
}
int storedRules(BlobDataManager& data) { return storedByte(data, GameScript::kRulesChannel); }

TEST(GameRules, TheHostSendsTheWholeRecordAndAClientAppliesEveryRecordInOrder) {
  LogCapture log{LogCapture::Asserts::Apart};
  // Each setter's record, from the class defaults (aggro on, the rest off): the rules from the
  // most significant bit down, ammo before fuel.
  const struct {
    GameRule eRule;
    bool bValue;
    int iRecord;
  } arrSteps[] = {{GameRule::LimitedInventory, true, 0x84}, {GameRule::Restrictions, true, 0xC4},
                  {GameRule::AmmoConsumption, true, 0xE4},  {GameRule::FuelConsumption, true, 0xF4},
                  {GameRule::Upgrade, true, 0xFC},          {GameRule::Aggro, false, 0xF8},
                  {GameRule::LimitedInventory, false, 0x78}};
  std::vector<SentMessage> vecSent;
  {
    ScopedRole host(ScopedRole::Host, 1);
    GenericDataManager hostData;
    RecordingSend send;
    hostData.addUser(kClientUser);
    GameScript script;
    EXPECT_EQ(storedRules(hostData), -1) << "nothing is sent before a rule changes";
    for (const auto& step : arrSteps) {
      script.setRule(step.eRule, step.bValue);
      EXPECT_EQ(script.getRule(step.eRule), step.bValue);
      EXPECT_EQ(storedRules(hostData), step.iRecord) << int(step.eRule);
      if (step.eRule == GameRule::Aggro) {
        EXPECT_EQ(Unit::isAggroEnabled(), step.bValue) << "the units' sight of players follows the switch";
      }
      // The first and the last change go out in ticks of their own.
      if (&step == &arrSteps[0] || &step == &arrSteps[std::size(arrSteps) - 1]) {
        hostData.sendToUser(kClientUser, send, 7);
        hostData.endTick();
      }
    }
    vecSent = send.take();
  }
  ASSERT_EQ(vecSent.size(), 2u);
  ScopedRole client(ScopedRole::Client, kClientUser);
  GenericDataManager clientData;
  GameScript script;
  for (const SentMessage& message : vecSent) {
    BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
    uint8_t uId = 0;
    uint32_t uTick = 0;
    stream.Read(uId);
    stream.Read(uTick);
    clientData.receiveFromServer(stream);
  }
  // Both records arrive before the frame: the later one holds.
  script.update();
  EXPECT_EQ(script.encodeGameRules(), 0x78);
  EXPECT_TRUE(script.getRule(GameRule::Restrictions));
  EXPECT_FALSE(script.getRule(GameRule::LimitedInventory));
  EXPECT_FALSE(script.getRule(GameRule::Aggro));
  // A client's own setter changes only its copy.
  script.setRule(GameRule::Aggro, true);
  EXPECT_EQ(script.encodeGameRules(), 0x7C);
  EXPECT_FALSE(script.applyGameRules(nullptr, 0));
  const uint8_t arrLong[2] = {0xFF, 0xFF};
  EXPECT_FALSE(script.applyGameRules(arrLong, 2));
  EXPECT_TRUE(script.getRule(GameRule::Aggro)) << "a refused record changes nothing";
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
  Unit::setAggroEnabled(true);
}

int storedTest(BlobDataManager& data) { return storedByte(data, GameScript::kChallengeTestChannel); }

TEST(ChallengeTestRun, TheHostsFlagReachesEveryClientAndAGameStartsAndEndsOutsideARun) {
  LogCapture log{LogCapture::Asserts::Apart};
  g_bChallengeTest = true; // left over from a game before
  std::vector<SentMessage> vecSent;
  {
    ScopedRole host(ScopedRole::Host, 1);
    GenericDataManager hostData;
    RecordingSend send;
    hostData.addUser(kClientUser);
    GameScript script;
    EXPECT_FALSE(SharedCore::isChallengeTest()) << "a game starts outside a test run";
    EXPECT_EQ(storedTest(hostData), -1);
    // Started, ended and started again, each in a tick of its own.
    for (const bool bTesting : {true, false, true}) {
      script.setChallengeTest(bTesting);
      EXPECT_EQ(SharedCore::isChallengeTest(), bTesting);
      EXPECT_EQ(storedTest(hostData), bTesting ? 1 : 0);
      hostData.sendToUser(kClientUser, send, 7);
      hostData.endTick();
    }
    vecSent = send.take();
  }
  EXPECT_FALSE(SharedCore::isChallengeTest()) << "the game's end ends the run";
  ASSERT_EQ(vecSent.size(), 3u);
  ScopedRole client(ScopedRole::Client, kClientUser);
  GenericDataManager clientData;
  GameScript script;
  // The records arrive one a frame: the client follows each.
  for (size_t u = 0; u < vecSent.size(); ++u) {
    BitStream stream(vecSent[u].bytes.data(), uint32_t(vecSent[u].bytes.size()), false);
    uint8_t uId = 0;
    uint32_t uTick = 0;
    stream.Read(uId);
    stream.Read(uTick);
    clientData.receiveFromServer(stream);
    script.update();
    EXPECT_EQ(SharedCore::isChallengeTest(), u != 1) << u;
  }
  const uint8_t arrLong[2] = {0, 0};
  EXPECT_FALSE(GameScript::applyChallengeTest(arrLong, 2));
  EXPECT_FALSE(GameScript::applyChallengeTest(nullptr, 0));
  EXPECT_TRUE(SharedCore::isChallengeTest()) << "a refused record changes nothing";
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

class GameScriptServicesTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_mapTypeOverrides[LuaScriptClassId::Game] = LuaGameScript::scriptType();
    tls_threadContext = ThreadContext::Synchronized;
  }
  int32_t startGame(GameScript& game) {
    static const LuaRegistrationFn arrServices[] = {ScriptApi::registerGameServices, nullptr};
    m_pExtraRegistrations = arrServices;
    start(true);
    EXPECT_TRUE(LuaGameScript::loadClass(game.m_gameClass, kServicesFile, "ServicesGame")) << m_log.all();
    const int32_t iRef = m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld,
                                                             kServicesFile, "ServicesGame");
    game.m_scriptRef = iRef;
    return iRef;
  }
  void call(int32_t iRef, const char* szMethod, const std::string& sText) {
    BitStream args;
    LuaObjectSerializer::writeHeader(args);
    LuaObjectSerializer::writeString(args, sText.data(), uint32_t(sText.size()));
    m_pManager->pushGenericCallback(szMethod, iRef, args.GetNumberOfBytesUsed(), args.GetData(), true);
    m_pManager->update();
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  GenericDataManager m_data;
  ChatCommandManager m_commands;
};

TEST_F(GameScriptServicesTest, ABoundChatCommandReachesTheScriptWithItsParsedArguments) {
  GameScript game;
  const int32_t iRef = startGame(game);
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_EQ(field(iRef, "restrictions"), "true");
  EXPECT_EQ(storedRules(m_data), 0x44) << "the script's setter sent the record";
  ASSERT_TRUE(m_commands.hasCommand("/tp"));
  EXPECT_NE(m_commands.getCommandHelp("tp").find("(int)x (float)p2 [(string)who]"), std::string::npos)
      << m_commands.getCommandHelp("tp");
  std::string sReply = "unchanged";
  ASSERT_TRUE(m_commands.execute("/tp 3 1.5 bob", sReply));
  EXPECT_EQ(sReply, "");
  m_pManager->update();
  EXPECT_EQ(field(iRef, "teleport"), "/tp,3,1.5,bob,4");
  // The optional argument left out arrives as nil.
  ASSERT_TRUE(m_commands.execute("/tp 4 2", sReply));
  m_pManager->update();
  EXPECT_EQ(field(iRef, "teleport"), "/tp,4,2,nil,3");

  const struct {
    const char* szCase;
    const char* szError;
  } arrRefused[] = {{"missing", "Command missing"},
                    {"noSlash", "Command must start with '/'"},
                    {"again", "Command '/tp' already exists"},
                    {"float", "Unknown type: 'float'"},
                    {"fourth", "Too many values in parameter definition"},
                    {"optional", "boolean expected"},
                    {"key", "integer expected"}};
  for (const auto& c : arrRefused) {
    call(iRef, "server_onTry", c.szCase);
    EXPECT_NE(field(iRef, "tried").find(c.szError), std::string::npos)
        << c.szCase << ": " << field(iRef, "tried");
  }
  EXPECT_FALSE(m_commands.hasCommand("/a"));
  EXPECT_FALSE(m_commands.hasCommand("/b"));
}

TEST_F(GameScriptServicesTest, ALanguageChangeAndTheLoadingScreensEndReachTheScriptButTheFirstReadNever) {
  GameSettings settings;
  settings.setText("Language", "English");
  GameScript game;
  const int32_t iRef = startGame(game);
  ASSERT_GT(iRef, 0) << m_log.all();
  game.update();
  m_pManager->update();
  EXPECT_EQ(field(iRef, "language"), "") << "the language the game started in is no change";
  settings.setText("Language", "German");
  game.update();
  m_pManager->update();
  EXPECT_EQ(field(iRef, "language"), "German");
  EXPECT_EQ(game.m_strLanguage, "German");
  // The loading screen's end reaches the script once, queued like the language.
  EXPECT_TRUE(game.onLoadingScreenLifted());
  EXPECT_EQ(field(iRef, "lifted"), "");
  m_pManager->update();
  EXPECT_EQ(field(iRef, "lifted"), "yes");
  // Without a script instance only the language last seen follows.
  game.m_scriptRef = -2;
  settings.setText("Language", "French");
  game.update();
  m_pManager->update();
  EXPECT_EQ(field(iRef, "language"), "German");
  EXPECT_EQ(game.m_strLanguage, "French");
}

// The pause menu's Save and Test and Stop Test: each request queued for the script sets the flag
// the menu's buttons follow; a request that cannot be queued leaves it.
TEST_F(GameScriptServicesTest, TheMenusTestRequestsReachTheScriptAndStartAndEndTheTestRun) {
  GameScript game;
  const int32_t iRef = startGame(game);
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_FALSE(SharedCore::isChallengeTest());
  EXPECT_TRUE(game.queueMenuRequest("server_onTestLevel"));
  EXPECT_TRUE(SharedCore::isChallengeTest());
  EXPECT_EQ(storedTest(m_data), 1);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "run"), "test,");
  EXPECT_FALSE(game.queueMenuRequest("server_onSaveLevel")) << "the class has no save callback";
  EXPECT_TRUE(SharedCore::isChallengeTest());
  EXPECT_TRUE(game.queueMenuRequest("server_onStopTest"));
  EXPECT_FALSE(SharedCore::isChallengeTest());
  EXPECT_EQ(storedTest(m_data), 0);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "run"), "test,stop,");
  // Without a script instance nothing is queued and no run starts.
  game.m_scriptRef = -2;
  EXPECT_FALSE(game.queueMenuRequest("server_onTestLevel"));
  EXPECT_FALSE(SharedCore::isChallengeTest());
  EXPECT_EQ(storedTest(m_data), 0);
}

} // namespace

} // namespace game_script_services_test
