#include "gameplay/GameScript.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"

namespace {

constexpr int32_t kPlayerUserdataTypeId = 10030;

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
