/*
 * Fills the description of the next game in two ways. prepareNewGame writes straight into its own
 * object after checking the ids the mode needs, and leaves the hosting fields and the pending mark
 * alone. create assembles a separate GameInfo and save path, gathers the content list, looks up
 * each entry, and only then moves the result into the request and marks it pending. The pop-up,
 * content and workshop managers are globals that may be null, and each use checks for that.
 */
#include "Boltvale/game/GameStartupParams.h"

#include "Boltvale/game/FrontEndContent.h"
#include "Boltvale/game/GameState.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/json.h>

#include <ctime>
#include <random>
#include <sstream>

namespace {
constexpr uint32_t kModeCreatedTerrain = 4;
constexpr uint32_t kModeSurvival = 14;
constexpr uint32_t kModeCustom = 15;

// Without a pop-up manager the text is dropped, so callers must still report failure through their
// result.
void postError(const std::string& sText) {
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sText, false, nullptr);
}
} // namespace

bool GameStartupParams::prepareNewGame(const std::string& sSavePath, uint32_t eGameMode,
                                       const std::string& sScriptData, const UgcIdPair& gameModContent,
                                       const UgcIdPair& worldContent, const std::vector<UgcIdPair>& vecMods) {
  // Only the local id counts here, so a pair that carries just a file id is refused, whereas
  // create accepts it.
  if (eGameMode == kModeCustom && gameModContent.m_localId.isNil()) {
    RW_LOG_ERROR("A custom game needs its game mod");
    return false;
  }
  if (eGameMode == kModeCreatedTerrain && worldContent.m_localId.isNil()) {
    RW_LOG_ERROR("A created-terrain game needs its world");
    return false;
  }
  m_sSavePath = sSavePath;
  // Starts from a fresh GameInfo so that no seed, tick or content of an earlier game carries over.
  m_gameInfo = GameInfo{};
  m_gameInfo.m_eGameMode = eGameMode;
  m_gameInfo.m_sScriptData = sScriptData;
  m_gameInfo.m_gameModContent = gameModContent;
  m_gameInfo.m_worldContent = worldContent;
  m_gameInfo.m_vecUsedUgcIdPairs = vecMods;
  m_gameInfo.m_bModDeveloperMode = g_rigworkDevMode;
  return true;
}

const char* GameStartupParams::getSaveFolder(uint32_t eGameMode) {
  // The slashes at both ends let create join the parts directly: mode 14 with "Farm.db" gives the
  // save path followed by "/Survival/Farm.db".
  return eGameMode == kModeSurvival ? "/Survival/" : eGameMode == kModeCustom ? "/Custom/" : "/";
}

int32_t GameStartupParams::drawSeed() {
  // Seeded once, on the first call. Reseeding on each call would repeat a seed for games created
  // within the same second.
  static std::mt19937 s_engine(uint32_t(std::time(nullptr)) + 76442u);
  // The upper bound is inclusive, 1073741823, so the value fits a signed 32-bit integer and never
  // turns negative in the casts here or in create.
  return int32_t(std::uniform_int_distribution<uint32_t>(0, (1u << 30) - 1)(s_engine));
}

void GameStartupParams::appendWorldFileDependencies(const std::string& sScriptData,
                                                    std::vector<UgcIdPair>& vecIds) {
  Json::Value data;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  std::istringstream stream(sScriptData);
  // The order matters: looking up a member by name is only valid on an object, so isObject comes
  // before it. A missing member reads as null and fails isString.
  if (!Json::parseFromStream(builder, stream, &data, &sErrors) || !data.isObject() ||
      !data["worldFile"].isString() || g_rigworkUgcManager == nullptr)
    return;
  const std::vector<UgcIdPair> vecDependencies =
      g_rigworkUgcManager->getDependenciesAt(data["worldFile"].asString());
  vecIds.insert(vecIds.end(), vecDependencies.begin(), vecDependencies.end());
}

bool GameStartupParams::create(const std::string& sSaveName, uint32_t eGameMode,
                               const std::string& sScriptData, const UgcIdPair& gameModContent,
                               const UgcIdPair& worldContent, const std::vector<UgcIdPair>& vecMods,
                               GameStartupParams& request) {
  // Built apart from the request, so every early return below leaves the request untouched.
  GameInfo info;
  info.m_eGameMode = eGameMode;
  info.m_uSeed = uint32_t(drawSeed());
  info.m_uGameTick = 0;
  info.m_bModDeveloperMode = g_rigworkDevMode;
  info.m_sScriptData = sScriptData;
  // The in-memory name must stay exactly as it is, since a folder in front would turn it into an
  // ordinary file path.
  const std::string sSavePath =
      sSaveName == ":memory:" ? sSaveName : g_sSavePath + getSaveFolder(eGameMode) + sSaveName;
  if (eGameMode == kModeCustom) {
    // Either id is enough; the content counts as missing only when the local id is nil and the
    // file id is 0.
    if (gameModContent.m_localId.isNil() && gameModContent.m_uFileId == 0) {
      RW_ASSERT_TEXT("gameModContent != UgcIdPair::Nil()");
      postError("Missing Custom Game content");
      return false;
    }
    info.m_gameModContent = gameModContent;
    info.m_vecUsedUgcIdPairs.push_back(gameModContent);
  }
  if (eGameMode == kModeCreatedTerrain) {
    if (worldContent.m_localId.isNil() && worldContent.m_uFileId == 0) {
      RW_ASSERT_TEXT("worldContent != UgcIdPair::Nil()");
      postError("Missing World content");
      return false;
    }
    info.m_worldContent = worldContent;
    info.m_vecUsedUgcIdPairs.push_back(worldContent);
  }
  // The list runs from the mode's own content to the chosen mods and then the dependencies: world
  // W, mods A and B and dependency D give W, A, B, D. Repeated ids are kept.
  info.m_vecUsedUgcIdPairs.insert(info.m_vecUsedUgcIdPairs.end(), vecMods.begin(), vecMods.end());
  // A created-terrain world brings the content its world file's own content depends on.
  if (eGameMode == kModeCreatedTerrain) appendWorldFileDependencies(sScriptData, info.m_vecUsedUgcIdPairs);
  for (const UgcIdPair& id : info.m_vecUsedUgcIdPairs) {
    const std::shared_ptr<UgcBase> pContent =
        g_rigworkUgcManager != nullptr ? g_rigworkUgcManager->getContent(id) : nullptr;
    if (pContent) {
      // A file id of 0 settles this before the lookup, so purely local content never counts as
      // published. Without a workshop manager nothing does.
      const bool bOnWorkshop = g_rigworkSteamWorkshopManager != nullptr && id.m_uFileId != 0 &&
                               g_rigworkSteamWorkshopManager->getWorkshopItems().count(id.m_uFileId) != 0;
      // Built-in content travels with every game; content only on this machine warns.
      if (!pContent->m_bBuiltIn && !bOnWorkshop) {
        const char* szKind = pContent->m_uKind == UgcContentType::BlocksAndPartsMod ? "Blocks and Parts"
                             : pContent->m_uKind == UgcContentType::Tile            ? "Tile"
                             : pContent->m_uKind == UgcContentType::ChallengePack   ? "Challenge Pack"
                                                                                    : "Content";
        if (g_rigworkPopUpManager != nullptr)
          g_rigworkPopUpManager->postMessage(
              "#{ERRMSG_TITLE_WARNING}",
              std::string(szKind) + ": " + getJsonName(*pContent) +
                  " #{ERRMSG_UGC_UNPUBLISHED_LINE_1}\n#{ERRMSG_UGC_UNPUBLISHED_LINE_2}",
              false, nullptr);
      }
      continue;
    }
    // Reached when the content was not found. A non-zero file id lets the entry pass without a
    // message; with 0 the game cannot start.
    if (id.m_uFileId == 0) {
      postError("#{ERRMSG_UGC_DEPENDENCY_DELETED}");
      return false;
    }
  }
  // All checks have passed. Host id and passphrase are reset so that an earlier join leaves
  // nothing behind, and info is moved from, so it must not be read afterwards.
  request.m_bListenServer = true;
  request.m_uHostSteamId = 0;
  request.m_sPassphrase.clear();
  request.m_gameInfo = std::move(info);
  request.m_sSavePath = sSavePath;
  request.m_uPending = 1;
  request.m_uRequestWord = 0;
  return true;
}
