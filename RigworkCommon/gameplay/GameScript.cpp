#include "gameplay/GameScript.h"

#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Uuid.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"

namespace {

constexpr int32_t kPlayerUserdataTypeId = 10030;
// The rules record is a game-wide record (no world) sent to every client and kept for joiners.
constexpr uint16_t kGameRulesWorld = 0xFFFE;
constexpr uint8_t kGameRulesFlags = BlobDataFlag::Networked | BlobDataFlag::NotLocal;

std::string currentLanguage() {
  std::string sLanguage;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getText("Language", sLanguage);
  return sLanguage;
}

BlobDataKey gameRulesKey() { return BlobDataKey(GameScript::gameRulesChannel(), nullptr, 0); }

bool callPlayerEvent(const GameScript& script, const char* szCallback, const BitStream& args) {
  if (script.m_scriptRef == -2 || !classHasCallback(script.m_gameClass, szCallback)) return false;
  if (!SharedCore::isServer() || !g_rigworkLuaManager) return false;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Game, szCallback);
  if (!pDescriptor) return false;
  return g_rigworkLuaManager->instantCallback(*pDescriptor, script.m_scriptRef, args.GetNumberOfBytesUsed(),
                                              args.GetData());
}

} // namespace

GameScript::GameScript() {
  RW_ASSERT(g_rigworkGameScript == nullptr);
  g_rigworkGameScript = this;
  // The language at start is not a change.
  m_strLanguage = currentLanguage();
}

GameScript::~GameScript() {
  RW_ASSERT(g_rigworkGameScript == this);
  g_rigworkGameScript = nullptr;
}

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

const Uuid& GameScript::gameRulesChannel() {
  static const uint8_t kBytes[16] = {0xdb, 0x77, 0xfb, 0xa8, 0x59, 0x11, 0x41, 0xc6,
                                     0x9d, 0x81, 0x8a, 0x20, 0x9b, 0x61, 0x76, 0x7d};
  static const Uuid kChannel = Uuid::fromBytes(kBytes);
  return kChannel;
}

uint8_t GameScript::packGameRules(const GameScriptClass& gameClass) {
  const uint8_t arrRules[6] = {gameClass.bEnableLimitedInventory, gameClass.bEnableRestrictions,
                               gameClass.bEnableAmmoConsumption,  gameClass.bEnableFuelConsumption,
                               gameClass.bEnableUpgrade,          gameClass.bEnableAggro};
  uint8_t uBits = 0;
  for (int i = 0; i < 6; ++i)
    if (arrRules[i] != 0) uBits |= uint8_t(0x80u >> i);
  return uBits;
}

void GameScript::unpackGameRules(uint8_t uBits, GameScriptClass& gameClass) {
  uint8_t* const arrRules[6] = {&gameClass.bEnableLimitedInventory, &gameClass.bEnableRestrictions,
                                &gameClass.bEnableAmmoConsumption,  &gameClass.bEnableFuelConsumption,
                                &gameClass.bEnableUpgrade,          &gameClass.bEnableAggro};
  for (int i = 0; i < 6; ++i)
    *arrRules[i] = (uBits & (0x80u >> i)) != 0 ? 1 : 0;
}

void GameScript::sendGameRules() const {
  if (!SharedCore::isServer() || g_rigworkGenericDataManager == nullptr) return;
  const uint8_t uBits = packGameRules(m_gameClass);
  g_rigworkGenericDataManager->setRawData(gameRulesKey(), kGameRulesWorld, kGameRulesFlags, &uBits, 1);
}

bool GameScript::onLanguageChange(const std::string& sLanguage) {
  if (m_scriptRef == -2 || !classHasCallback(m_gameClass, "client_onLanguageChange") || !g_rigworkLuaManager)
    return false;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Game, "client_onLanguageChange");
  if (!pDescriptor) return false;
  BitStream args;
  LuaObjectSerializer::writeHeader(args);
  LuaObjectSerializer::writeString(args, sLanguage.c_str(), uint32_t(sLanguage.size()));
  g_rigworkLuaManager->pushCallback(*pDescriptor, m_scriptRef, args.GetNumberOfBytesUsed(), args.GetData());
  return true;
}

void GameScript::update() {
  const std::string sLanguage = currentLanguage();
  if (sLanguage != m_strLanguage) {
    m_strLanguage = sLanguage;
    onLanguageChange(sLanguage);
  }
  if (SharedCore::isServer() || g_rigworkGenericDataManager == nullptr) return;
  // A record cut short carries no rules: it is skipped, the rules stay as they were.
  BlobData::forEachReceived(gameRulesChannel(), BlobDataKey::AnyWorld,
                            [this](const BlobDataKey&, uint16_t, const uint8_t* pData, uint32_t uSize) {
                              if (pData != nullptr && uSize >= 1) unpackGameRules(pData[0], m_gameClass);
                            });
}
