/*
 * Readies user content and GUI resources for a tool program and clears its held input. Startup
 * registers the content folders on the caller's content manager, then starts a workshop manager
 * over that same object, and findContent later searches it by local id. Nothing is stored here:
 * the functions work on the manager passed in, the path globals and the two input singletons.
 */
#include "bootstrap/ToolContent.h"

#include "core/Uuid.h"
#include "core/input/InputManager.h"
#include "core/io/PathGlobals.h"
#include "platform/steam/SteamApi.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <MyGUI_InputManager.h>

#include <algorithm>
#include <iterator>

void TileGuiAdditions::getResourceLocations(std::vector<ResourceLocation>& vecOut) {
  CommonGuiAdditions::getResourceLocations(vecOut);
  vecOut.push_back({"$GAME_DATA/Terrain/Tiles/ClassicCreativeTiles", false});
  vecOut.push_back({"$GAME_DATA/Terrain/Tiles/CreativeTiles", false});
  vecOut.push_back({"$SURVIVAL_DATA/Terrain/Tiles", true});
  // The player's own tiles (the user folder's "Tiles"), when the directories are set up.
  if (!g_sTilesPath.empty()) vecOut.push_back({g_sTilesPath, true});
}

namespace tool_content {

std::shared_ptr<SteamWorkshopManager> startContent(UgcManager& contents) {
  // The same folders, in the same order, as the game registers.
  for (const std::string& sFolder : {contents.getOwnFolder(), g_sChallengeBlueprintsPath, g_sBlueprintsPath,
                                     g_sModsPath, g_sTilesPath, g_sWorldsPath, g_sUserChallengesPath})
    contents.registerContentFolder(sFolder);
  // Five of the seven folders registered above; the content manager's own folder and the challenge
  // blueprints are not named as the user's.
  contents.setUserFolders(
      {g_sBlueprintsPath, g_sModsPath, g_sTilesPath, g_sWorldsPath, g_sUserChallengesPath});
  auto pWorkshop = std::make_shared<SteamWorkshopManager>(g_sUserPath + "/Workshop");
  // Without the Steam API the service is null, and the workshop manager is still created and
  // initialised with that null.
  SteamUgc* pService =
      g_rigworkSteamApi != nullptr
          ? g_rigworkSteamApi->startUgc(g_sUserPath + "/Workshop", g_sUserPath + "/WorkshopContent")
          : nullptr;
  pWorkshop->init(contents, pService);
  return pWorkshop;
}

std::shared_ptr<UgcBase> findContent(const UgcManager& contents, const std::string& sLocalId) {
  Uuid localId;
  if (!Uuid::tryParse(sLocalId, localId)) return nullptr;
  return contents.getContentByLocalId(localId);
}

// The two managers are handled independently, so either may be absent.
void releaseHeldInput() {
  if (InputManager* pInput = g_rigworkInputManager) {
    std::fill(std::begin(pInput->m_arrKeyDown), std::end(pInput->m_arrKeyDown), uint8_t(0));
    std::fill(std::begin(pInput->m_arrKeyStates), std::end(pInput->m_arrKeyStates), 0);
    std::fill(std::begin(pInput->m_arrButtonDown), std::end(pInput->m_arrButtonDown), uint8_t(0));
    std::fill(std::begin(pInput->m_arrButtonStates), std::end(pInput->m_arrButtonStates), 0);
  }
  if (MyGUI::InputManager* pGuiInput = MyGUI::InputManager::getInstancePtr()) {
    // Capture and key focus are dropped before the releases are injected, so those releases do not
    // go to the widget that had the keyboard.
    pGuiInput->resetMouseCaptureWidget();
    pGuiInput->resetKeyFocusWidget();
    for (int32_t iKey = 1; iKey <= 236; ++iKey)
      pGuiInput->injectKeyRelease(MyGUI::KeyCode::Enum(iKey));
  }
}

} // namespace tool_content
