/*
 * Joins the game to its one game script instance: it turns game events into script calls, shares
 * the rule and challenge test records with clients, and routes chat commands back to the script.
 * Every script call needs an instance and the manager. Joins and leaves run the script at once on
 * the host, while menu requests, language changes, the lifted loading screen and chat commands are
 * queued. The host writes each record as a single byte through the generic data manager, and
 * update() on a client decodes it into the same fields the host set directly.
 */
#include "gameplay/GameScript.h"

#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "unit/Unit.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

namespace {

// writePlayerArgs writes this as four bytes between the userdata tag and the player id, so its
// width is part of the argument layout.
constexpr int32_t kPlayerUserdataTypeId = 10030;
constexpr std::array<uint8_t, 16> kRulesChannelBytes = {0xdb, 0x77, 0xfb, 0xa8, 0x59, 0x11, 0x41, 0xc6,
                                                        0x9d, 0x81, 0x8a, 0x20, 0x9b, 0x61, 0x76, 0x7d};
constexpr std::array<uint8_t, 16> kChallengeTestChannelBytes = {
    0x5e, 0x2c, 0x91, 0x0b, 0xc4, 0x7a, 0x4d, 0x13, 0xa6, 0x38, 0x0f, 0xe1, 0x72, 0x95, 0xbd, 0x44};

// Runs the callback during this call and hands back the manager's result. The host check sits
// here, so the join and leave methods need none of their own.
bool callPlayerEvent(const GameScript& script, const char* szCallback, const BitStream& args) {
  if (script.m_scriptRef == -2 || !classHasCallback(script.m_gameClass, szCallback)) return false;
  if (!SharedCore::isServer() || !g_rigworkLuaManager) return false;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Game, szCallback);
  if (!pDescriptor) return false;
  return g_rigworkLuaManager->callInstantCallback(*pDescriptor, script.m_scriptRef,
                                                  args.GetNumberOfBytesUsed(), args.GetData());
}

// Unlike callPlayerEvent this has no host check, because client callbacks pass through it too; a
// caller with a host-only request must test for the host first. True means the call was queued,
// not that the script has run it.
bool queueEvent(const GameScript& script, const char* szCallback, const BitStream* pArgs) {
  if (script.m_scriptRef == -2 || !classHasCallback(script.m_gameClass, szCallback) || !g_rigworkLuaManager)
    return false;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Game, szCallback);
  if (!pDescriptor) return false;
  // A null stream stands for a callback without arguments and is passed as size 0 with a null
  // pointer.
  g_rigworkLuaManager->pushCallback(*pDescriptor, script.m_scriptRef,
                                    pArgs ? pArgs->GetNumberOfBytesUsed() : 0,
                                    pArgs ? pArgs->GetData() : nullptr);
  return true;
}

// The rules in the order of their record, as members of the class record.
constexpr uint8_t GameScriptClass::*kRuleFields[] = {
    &GameScriptClass::bEnableLimitedInventory, &GameScriptClass::bEnableRestrictions,
    &GameScriptClass::bEnableAmmoConsumption,  &GameScriptClass::bEnableFuelConsumption,
    &GameScriptClass::bEnableUpgrade,          &GameScriptClass::bEnableAggro};

// The id part of the key is empty because there is one rule record per game. update() refuses a
// record on this channel whose key carries an id.
BlobDataKey rulesKey() { return BlobDataKey(GameScript::kRulesChannel, nullptr, 0); }

} // namespace

const Uuid GameScript::kRulesChannel = Uuid::fromBytes(kRulesChannelBytes.data());
const Uuid GameScript::kChallengeTestChannel = Uuid::fromBytes(kChallengeTestChannelBytes.data());

GameScript::GameScript() {
  // The global pointer admits one instance at a time, so an old game script must be destroyed
  // before the next is built.
  RW_ASSERT(g_rigworkGameScript == nullptr);
  g_rigworkGameScript = this;
  g_bChallengeTest = false;
  // The language the game starts in is no change.
  if (g_rigworkGameSettings) g_rigworkGameSettings->getText("Language", m_strLanguage);
}

GameScript::~GameScript() {
  RW_ASSERT(g_rigworkGameScript == this);
  g_rigworkGameScript = nullptr;
  g_bChallengeTest = false;
}

void GameScript::update() {
  std::string sLanguage;
  if (g_rigworkGameSettings) g_rigworkGameSettings->getText("Language", sLanguage);
  if (sLanguage != m_strLanguage) {
    // The new language is stored before the script is told, so one change is reported once, even
    // when the class lacks the callback and nothing is queued.
    m_strLanguage = sLanguage;
    onLanguageChange(sLanguage);
  }
  // The language check above runs on both sides. From here on only clients continue: the host
  // already holds the values it sent.
  if (SharedCore::isServer() || !g_rigworkGenericDataManager) return;
  BlobData::forEachReceived(kRulesChannel, BlobDataKey::AnyWorld,
                            [this](const BlobDataKey& key, uint16_t, const uint8_t* pData, uint32_t uSize) {
                              if (key.getIdSize() != 0 || !applyGameRules(pData, uSize))
                                RW_LOG_ERROR("Game rule record of ", uSize, " bytes refused");
                            });
  BlobData::forEachReceived(kChallengeTestChannel, BlobDataKey::AnyWorld,
                            [](const BlobDataKey& key, uint16_t, const uint8_t* pData, uint32_t uSize) {
                              if (key.getIdSize() != 0 || !applyChallengeTest(pData, uSize))
                                RW_LOG_ERROR("Challenge test record of ", uSize, " bytes refused");
                            });
}

// Overwrites just the fields the game owns and leaves the rest of the frame's settings as the
// caller filled them. The last array is copied element by element, so its target needs room for
// all 14 values.
void GameScript::applyRenderSettings(FrameSettings& settings) const {
  settings.m_fLastValue = m_outdoorLighting;
  settings.m_environment = m_worldRender.environment;
  settings.m_bFlag0 = m_worldRender.bFlag0;
  settings.m_arrValues0 = m_worldRender.arrValues0;
  settings.m_bFlag1 = m_worldRender.bFlag1;
  std::copy(m_worldRender.arrValues1.begin(), m_worldRender.arrValues1.end(), settings.m_arrValues1.begin());
}

// The enum value is the index into kRuleFields, so GameRule and that table must keep the same
// order and length. The same order also fixes the bits of the record.
bool GameScript::getRule(GameRule eRule) const { return m_gameClass.*kRuleFields[size_t(eRule)] != 0; }

void GameScript::setRule(GameRule eRule, bool bValue) {
  // The field is written before the record is sent, since sendGameRules encodes whatever the class
  // record holds at that moment. On a client the change stays local.
  m_gameClass.*kRuleFields[size_t(eRule)] = bValue ? 1 : 0;
  // The units' sight of players follows the aggro switch at once.
  if (eRule == GameRule::Aggro) Unit::setAggroEnabled(bValue);
  if (SharedCore::isServer()) sendGameRules();
}

// Rule i takes bit 0x80 >> i. With only LimitedInventory (0) and Aggro (5) on, the byte is 0x80 |
// 0x04 = 0x84; the two lowest bits stay 0.
uint8_t GameScript::encodeGameRules() const {
  uint8_t uByte = 0;
  for (size_t i = 0; i < std::size(kRuleFields); ++i)
    if (m_gameClass.*kRuleFields[i] != 0) uByte |= uint8_t(0x80u >> i);
  return uByte;
}

void GameScript::sendGameRules() {
  if (!g_rigworkGenericDataManager) return;
  const uint8_t uByte = encodeGameRules();
  g_rigworkGenericDataManager->setRawData(rulesKey(), kRulesWorld, kRulesFlags, &uByte, 1);
}

// Mirrors encodeGameRules: 0x84 turns rules 0 and 5 on and the other four off. Every rule is
// overwritten, so a record is a full state rather than a change, and the last one applied wins.
// The two lowest bits are ignored.
bool GameScript::applyGameRules(const uint8_t* pData, uint32_t uSize) {
  if (pData == nullptr || uSize != 1) return false;
  for (size_t i = 0; i < std::size(kRuleFields); ++i)
    m_gameClass.*kRuleFields[i] = (pData[0] & (0x80u >> i)) != 0 ? 1 : 0;
  return true;
}

// Starts the stream with the header, so it has to come first; onPlayerJoined appends its flag
// after it. The player travels as a type tag, a type id and the player's id.
void GameScript::writePlayerArgs(BitStream& stream, int32_t iPlayerId) {
  LuaObjectSerializer::writeHeader(stream);
  stream.Write(uint8_t(LuaSaveDataType::Userdata));
  stream.Write(kPlayerUserdataTypeId);
  stream.Write(iPlayerId);
}

bool GameScript::onPlayerJoined(int32_t iPlayerId, bool bNewPlayer) {
  BitStream args;
  writePlayerArgs(args, iPlayerId);
  LuaObjectSerializer::writeBool(args, bNewPlayer);
  return callPlayerEvent(*this, "server_onPlayerJoined", args);
}

bool GameScript::onPlayerLeft(int32_t iPlayerId) {
  BitStream args;
  writePlayerArgs(args, iPlayerId);
  return callPlayerEvent(*this, "server_onPlayerLeft", args);
}

bool GameScript::onReset() { return queueMenuRequest("server_onReset"); }

bool GameScript::queueMenuRequest(const char* szCallback) {
  // Queueing comes before the flag changes, so a request that the class cannot take leaves the
  // challenge test state as it was. Names other than the two below are queued without touching the
  // flag.
  if (!SharedCore::isServer() || !queueEvent(*this, szCallback, nullptr)) return false;
  // The menu shows Stop Test from the moment the run was asked for: the script starts it in the
  // same tick that it takes up the request.
  const std::string_view sCallback(szCallback);
  if (sCallback == "server_onTestLevel")
    setChallengeTest(true);
  else if (sCallback == "server_onStopTest")
    setChallengeTest(false);
  return true;
}

void GameScript::setChallengeTest(bool bTesting) {
  // Set directly for this process, as the host does not read its own record back in update(). A
  // call on a client ends after this line and informs no one else.
  g_bChallengeTest = bTesting;
  if (!SharedCore::isServer() || !g_rigworkGenericDataManager) return;
  const uint8_t uByte = bTesting ? 1 : 0;
  g_rigworkGenericDataManager->setRawData(BlobDataKey(kChallengeTestChannel, nullptr, 0), kRulesWorld,
                                          kRulesFlags, &uByte, 1);
}

bool GameScript::applyChallengeTest(const uint8_t* pData, uint32_t uSize) {
  if (pData == nullptr || uSize != 1) return false;
  // Any byte other than 0 counts as testing, though the host writes only 0 or 1.
  g_bChallengeTest = pData[0] != 0;
  return true;
}

bool GameScript::onLanguageChange(const std::string& sLanguage) {
  BitStream args;
  LuaObjectSerializer::writeHeader(args);
  LuaObjectSerializer::writeString(args, sLanguage.data(), uint32_t(sLanguage.size()));
  return queueEvent(*this, "client_onLanguageChange", &args);
}

bool GameScript::onLoadingScreenLifted() {
  return queueEvent(*this, "client_onLoadingScreenLifted", nullptr);
}

uint64_t GameScript::hashName(std::string_view sName) { return ::hashName(sName); }

// The command manager gets a handler that holds only the command text, while the callback and
// script reference stay in m_chatCommands. The handler therefore finds the current game script on
// each use and answers with an empty string when there is none.
void GameScript::bindChatCommand(const std::string& sCommand,
                                 std::vector<ChatCommandManager::Param> vecParams, ChatCommandBinding binding,
                                 const std::string& sHelp) {
  if (g_rigworkChatCommandManager)
    g_rigworkChatCommandManager->registerCommand(
        sCommand, std::move(vecParams),
        // The game script of the moment answers: a command outlives nothing it does not look up.
        [sCommand](const ChatCommandManager::Arguments& args) {
          GameScript* pScript = SharedCore::getGameScript();
          return pScript ? pScript->runChatCommand(sCommand, args) : std::string();
        },
        sHelp, false);
  // The binding is kept even without a command manager. Binding the same text again replaces the
  // earlier callback, and the map is keyed by hash, so texts with equal hashes would share one
  // entry.
  m_chatCommands[hashName(sCommand)] = std::move(binding);
}

void GameScript::writeChatCommandArgs(BitStream& stream, const std::string& sCommand,
                                      const ChatCommandManager::Arguments& args) {
  LuaObjectSerializer::writeHeader(stream);
  // The count covers the command text plus every parameter, given or not. A command with two
  // parameters, the second left out, gives three entries: text, value, nil.
  LuaObjectSerializer::writeTableHeader(stream, uint32_t(args.size() + 1), true);
  LuaObjectSerializer::writeString(stream, sCommand.data(), uint32_t(sCommand.size()));
  for (const std::optional<ChatCommandManager::Value>& arg : args) {
    // A missing argument is written as nil instead of being skipped, which keeps later arguments
    // at their positions and the entry count true to the header.
    if (!arg) {
      LuaObjectSerializer::writeNil(stream);
      continue;
    }
    // The value's type picks the writer at compile time. The last branch takes whatever is not
    // bool, int32_t or float and needs data() and size(), so a new plain number type in the
    // variant needs its own branch.
    std::visit(
        [&stream](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, bool>)
            LuaObjectSerializer::writeBool(stream, value);
          else if constexpr (std::is_same_v<T, int32_t>)
            LuaObjectSerializer::writeInt32(stream, value);
          else if constexpr (std::is_same_v<T, float>)
            LuaObjectSerializer::writeFloat(stream, value);
          else
            LuaObjectSerializer::writeString(stream, value.data(), uint32_t(value.size()));
        },
        *arg);
  }
}

// The callback is only queued, so no script result exists yet and the reply is empty whether or
// not the command was found. The binding's bServer decides the side the call is queued under.
std::string GameScript::runChatCommand(const std::string& sCommand,
                                       const ChatCommandManager::Arguments& args) {
  auto itr = m_chatCommands.find(hashName(sCommand));
  if (itr == m_chatCommands.end() || !g_rigworkLuaManager) return std::string();
  BitStream stream;
  writeChatCommandArgs(stream, sCommand, args);
  g_rigworkLuaManager->pushGenericCallback(itr->second.sCallback, itr->second.iScriptRef,
                                           stream.GetNumberOfBytesUsed(), stream.GetData(),
                                           itr->second.bServer);
  return std::string();
}
