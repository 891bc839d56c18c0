/*
 * Feeds the script manager from the script data blob manager's queues, copying each popped record
 * into a plain structure. Each method looks up its global manager per call and reports nothing
 * found when that manager is absent. The pop methods return one record at a time, so a caller
 * repeats them until they answer false.
 */
#include "gameplay/GameScriptDataSource.h"

#include "core/blob/BlobDataManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApiPush.h"
#include "world/WorldManager.h"

namespace {

void copyRecord(const BlobData& record, LuaScriptDataRecord& out) {
  const uint8_t* pKey = record.m_key.getIdData();
  out.vecKey.assign(pKey, pKey + record.m_key.getIdSize());
  out.uWorldId = record.m_u16WorldId;
  out.uUserId = record.m_uOwner;
  // A record without data has a null pointer; the size is then taken as 0, so the range is empty
  // whatever the size field says.
  out.vecCompressed.assign(record.m_pBlobData,
                           record.m_pBlobData + (record.m_pBlobData ? record.m_uBlobSize : 0));
}

} // namespace

bool GameScriptDataSource::popServerRecord(const Uuid& uidChannel, LuaScriptDataRecord& out) {
  if (!g_rigworkScriptDataManager) return false;
  BlobDataPtr pRecord = g_rigworkScriptDataManager->popRequestData(uidChannel);
  if (!pRecord) return false;
  // The output is written only once a record was popped; on false it keeps its old contents.
  copyRecord(*pRecord, out);
  return true;
}

bool GameScriptDataSource::popClientRecord(const Uuid& uidChannel, uint16_t uWorldId,
                                           LuaScriptDataRecord& out) {
  if (!g_rigworkScriptDataManager) return false;
  BlobDataPtr pRecord = g_rigworkScriptDataManager->popReceivedRecord(uidChannel, uWorldId);
  if (!pRecord) return false;
  copyRecord(*pRecord, out);
  return true;
}

void GameScriptDataSource::forgetServerQueue(const Uuid& uidChannel) {
  if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->forgetRequestQueue(uidChannel);
}

void GameScriptDataSource::forgetClientQueue(const Uuid& uidChannel) {
  if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->forgetReceiveQueue(uidChannel);
}

std::vector<uint16_t> GameScriptDataSource::getWorldIds() {
  return g_rigworkWorldManager ? g_rigworkWorldManager->getWorldIds() : std::vector<uint16_t>();
}

bool GameScriptDataSource::pushPlayerOfUser(lua_State* L, uint64_t uUserId) {
  if (!g_rigworkPlayerManager) return false;
  const std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(uUserId);
  if (!pPlayer) return false;
  // Looked up by user id, but pushed by the player's own id. On false this method has pushed
  // nothing.
  ScriptApi::pushPlayer(L, pPlayer->m_iId);
  return true;
}
