/*
 * Checks the content that two of the game modes depend on, then fills the start description for a
 * new game.
 */
#include "Boltvale/GameStartupParams.h"

#include "Boltvale/Rigwork.h"
#include "core/Log.h"

namespace {
constexpr uint32_t kModeCreatedTerrain = 4;
constexpr uint32_t kModeCustom = 15;
} // namespace

bool GameStartupParams::prepareNewGame(const std::string& sSavePath, uint32_t eGameMode,
                                       const std::string& sScriptData, const UgcIdPair& gameModContent,
                                       const UgcIdPair& worldContent, const std::vector<UgcIdPair>& vecMods) {
  if (eGameMode == kModeCustom && gameModContent.m_localId.isNil()) {
    RW_LOG_ERROR("A custom game needs its game mod");
    return false;
  }
  if (eGameMode == kModeCreatedTerrain && worldContent.m_localId.isNil()) {
    RW_LOG_ERROR("A created-terrain game needs its world");
    return false;
  }
  m_sSavePath = sSavePath;
  // A fresh GameInfo drops what an earlier game left in fields not set below; the listen-server
  // flag, host id and passphrase lie outside it and keep their values. The arguments are
  // references, so they must not point into m_gameInfo, which is cleared before they are copied.
  m_gameInfo = GameInfo{};
  m_gameInfo.m_eGameMode = eGameMode;
  m_gameInfo.m_sScriptData = sScriptData;
  m_gameInfo.m_gameModContent = gameModContent;
  m_gameInfo.m_worldContent = worldContent;
  m_gameInfo.m_vecUsedUgcIdPairs = vecMods;
  m_gameInfo.m_bModDeveloperMode = g_rigworkDevMode;
  return true;
}
