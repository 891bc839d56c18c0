/*
 * Runs the main menu as a game state, from loading its interface and backdrop to handing a chosen
 * game over. prepareLoad, repeated load calls, start and finally onLoadingScreenHidden bring it
 * up, and stop takes it down. Between these, input goes to the interface, and each tick goes to
 * the scene before it. The second half keeps one list of saves for each kind, which the save
 * methods search by name. Opening, creating or joining a game fills the shared startup parameters
 * and then sets m_requestedState to Game.
 */
#include "Boltvale/menus/MenuState.h"

#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/menus/CharacterCustomizationMenu.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuScene.h"
#include "Boltvale/options/KeyBindings.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "effect/AudioManager.h"
#include "gui/GuiSystemManager.h"
#include "renderer/RenderStateManager.h"

#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "platform/crash/CrashReporter.h"
#include "savedb/DatabaseManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcManager.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace {
int64_t calendarSeconds() { return int64_t(std::time(nullptr)); }
// Gives 0 when the calendar clock was set back: from 100 to 97 counts as no time passed, not as
// -3.
int64_t secondsSince(int64_t iNow, int64_t iThen) { return iNow > iThen ? iNow - iThen : 0; }
} // namespace

MenuState::MenuState(GameStartupParams* pGameStartupParams)
    : GameState(pGameStartupParams), m_clock(&calendarSeconds) {
  m_frameSettings.m_arrValues1[14] = 40.0f;
  m_frameSettings.m_arrValues1[15] = 2.1f;
}

MenuState::~MenuState() = default;

// An open sub-menu gets the key and its answer is final, so the cancel key reaches the exit
// question only while none is active.
bool MenuState::onKeyPressed(const InputEvent& event) {
  if (m_pRootGui && m_pRootGui->getActiveSubMenu() != nullptr && m_pRootGui->getActiveSubMenu()->isActive())
    return m_pRootGui->getActiveSubMenu()->onKeyEvent(event);
  if (g_rigworkKeyBindings != nullptr &&
      g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) ==
          KeyBindings::kActionCancel) {
    if (m_pRootGui) m_pRootGui->confirmExit();
    return true;
  }
  return false;
}

bool MenuState::onKeyReleased(const InputEvent& event) {
  if (m_pRootGui && m_pRootGui->getActiveSubMenu() != nullptr && m_pRootGui->getActiveSubMenu()->isActive())
    return m_pRootGui->getActiveSubMenu()->onKeyReleased(event);
  return false;
}

void MenuState::frameUpdate(float fDt) {
  if (m_pMenuScene) m_pMenuScene->frameUpdate(fDt);
  if (m_pRootGui) m_pRootGui->update(fDt);
  // Checked each frame, so the cursor comes back if something else hides it while the menu is up.
  if (m_pRootGui && g_rigworkGuiSystemManager != nullptr && !g_rigworkGuiSystemManager->isCursorVisible())
    g_rigworkGuiSystemManager->setCursorVisible(true);
}

void MenuState::update(float fDt) {
  if (m_pMenuScene) m_pMenuScene->update(fDt);
  if (m_pRootGui) m_pRootGui->tick(fDt);
}

// Both switches set here stay in force until onLoadingScreenHidden turns them back. The time noted
// last starts the minimum stay of the loading screen.
void MenuState::prepareLoad() {
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->m_bLoadingPhase = true;
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getImpostorManager().m_bProcessNewImpostors = false;
  m_loadRequestTime = m_clock();
}

// Two waits must both be over, one counted from the load request and one from start. With a start
// screen, a request at 100 and start at 103, an idle resource manager lets it hide at 105, a busy
// one at 114.
bool MenuState::canHideLoadingScreen(LoadingScreen& loadingScreen) {
  const int64_t iNow = m_clock();
  // Bit 4 does not count as work: flags of 4 are idle, flags of 6 are not.
  const bool bIdle =
      g_rigworkResourceManager == nullptr || (g_rigworkResourceManager->getWorkFlags() & ~4u) == 0;
  const int64_t iSinceStart = secondsSince(iNow, m_startTime);
  MenuScene::Character* pCharacter = m_pMenuScene ? m_pMenuScene->getCharacter() : nullptr;
  if (pCharacter != nullptr && !pCharacter->m_bLoaded) return false;
  const int64_t iMinimum = loadingScreen.getKind() == LoadingScreen::Kind_Start ? 3 : 1;
  // Strictly greater, in whole seconds: a minimum of 3 needs a difference of 4.
  if (!(secondsSince(iNow, m_loadRequestTime) > iMinimum)) return false;
  // More than 10 seconds after start the screen may go even while resources are still loading, so
  // a stuck load cannot hold it for ever.
  return iSinceStart > 10 || (bIdle && iSinceStart > 1);
}

void MenuState::onLoadingScreenHidden() {
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->m_bLoadingPhase = false;
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getImpostorManager().m_bProcessNewImpostors = true;
}

Mat4 MenuState::getViewMatrix() { return m_pMenuScene ? m_pMenuScene->getViewMatrix() : Mat4::identity; }

Mat4 MenuState::getProjectionMatrix() {
  // Stands in when there is no render state manager. MenuScene::frameUpdate culls with the same
  // angle and distance, so the two have to change together.
  Mat4 projection = Mat4::perspectiveFov(45.0f, 16.0f, 9.0f, 2000.0f, RenderStateManager::kNearPlane);
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->buildProjection(projection, 45.0f, 2000.0f);
  return projection;
}

// Does one step for each call, so the loading screen can show progress between them: the interface
// (0.2), then the scene (0.8), then the final resets. The members made so far tell which step is
// next; without a gui manager the first step is skipped.
LoadProgress MenuState::load() {
  if (g_rigworkGuiSystemManager != nullptr && !m_pRootGui) {
    RW_LOG(UTILS::LogFlag::Default, "MenuState::load");
    // A crash in the menu carries the menu's own blueprints (its creations' scene).
    if (CrashReporter* pReporter = CrashReporter::get())
      pReporter->setDataFile(DirectoryManager::resolvePath(g_sMenuBlueprintsFile).c_str());
    m_pRootGui = std::make_shared<MainMenuRootGui>(this);
    m_pRootGui->initialize();
    return LoadProgress::inProgress(0.2f);
  }
  if (!m_pMenuScene) {
    m_pMenuScene = std::make_shared<MenuScene>();
    // The result is not needed: without a usable scene list the menu still loads, with the scene's
    // defaults behind it.
    m_pMenuScene->loadScenes();
    if (m_pRootGui && m_pRootGui->getCharacterMenu() != nullptr) {
      // A raw pointer goes to the character menu here, and stop has to take it back before the
      // scene is destroyed.
      m_pRootGui->getCharacterMenu()->setScene(m_pMenuScene.get());
      // Comes after loadScenes, since dressing the play character adds the renderables of the
      // chosen scene.
      m_pMenuScene->setCharacterCustomization(m_pRootGui->getCharacterMenu()->getCustomization());
    }
    return LoadProgress::inProgress(0.8f);
  }
  if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->setSceneMode(0);
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->resetTextureCounters();
  m_requestedState = GameStateType::Null;
  return LoadProgress::done();
}

void MenuState::start() {
  // canHideLoadingScreen counts its second wait from here.
  m_startTime = m_clock();
  refreshSaveLists();
  // Installed workshop items published anew meanwhile are brought up to date.
  if (g_rigworkSteamWorkshopManager != nullptr) g_rigworkSteamWorkshopManager->updateOutdatedItems();
  m_requestedState = GameStateType::Null;
  if (m_pRootGui) m_pRootGui->open();
  // Everything below needs audio, so work that must happen without it belongs above this line.
  if (g_rigworkAudioManager == nullptr) return;
  AudioManager& audio = *g_rigworkAudioManager;
  m_ambienceEvent =
      audio.createEventInstance("event:/amb/2D/amb_2D_field_day_night", AudioEvent::kEveryWorld);
  m_reverbEvent = audio.createEventInstance("Reverb - Field", AudioEvent::kEveryWorld);
  if (m_ambienceEvent) m_ambienceEvent->start();
  if (m_reverbEvent) m_reverbEvent->start();
  // Creative music is stopped only if it sounds or is about to; one that is already stopping is
  // left to finish.
  if (std::shared_ptr<AudioEvent> pCreative = audio.getNamedEvent("CreativeMusic");
      pCreative != nullptr && (pCreative->isPlaying() || pCreative->isStarting()) && !pCreative->isStopping())
    pCreative->stop();
  std::shared_ptr<AudioEvent> pMusic = audio.getNamedEvent("Music");
  RW_ASSERT(pMusic);
  // Music that is already running is not started over. It starts when it is silent, and also when
  // it is just stopping.
  if (pMusic != nullptr && (!(pMusic->isPlaying() || pMusic->isStarting()) || pMusic->isStopping()))
    pMusic->start();
}

// Takes the menu down from the users to what they use. The music started in start is not stopped
// here, only the ambience and the reverb.
void MenuState::stop() {
  m_requestedState = GameStateType::Null;
  if (m_pRootGui && m_pRootGui->getCharacterMenu() != nullptr)
    m_pRootGui->getCharacterMenu()->setScene(nullptr);
  // Called by hand because the scene is a shared pointer: resetting this one might not destroy it.
  if (m_pMenuScene) m_pMenuScene->unload();
  m_pMenuScene.reset();
  if (m_pRootGui) m_pRootGui->shutdown();
  m_pRootGui.reset();
  if (m_ambienceEvent) m_ambienceEvent->stop();
  if (m_reverbEvent) m_reverbEvent->stop();
  m_ambienceEvent.reset();
  m_reverbEvent.reset();
  // The menu's blueprint file no longer goes along with a crash once the menu is left.
  if (CrashReporter* pReporter = CrashReporter::get()) pReporter->setDataFile("");
}

void MenuState::createGui() {
  if (m_pRootGui) {
    // The root object outlives destroyGui, which only shuts it down, so it can be initialised
    // again here. After stop it is gone and this does nothing.
    m_pRootGui->initialize();
    m_pRootGui->open();
  }
}

void MenuState::destroyGui() {
  if (m_pRootGui) m_pRootGui->shutdown();
}

void MenuState::joinGame(uint64_t uHostSteamId, const std::string& sPassphrase) {
  m_pGameStartupParams->m_bListenServer = false;
  m_pGameStartupParams->m_uHostSteamId = uHostSteamId;
  m_pGameStartupParams->m_sPassphrase = sPassphrase;
  // A joined game starts with blank info, so nothing of a save opened earlier is carried along.
  m_pGameStartupParams->m_gameInfo = GameInfo{};
  m_requestedState = GameStateType::Game;
}

// ---- saved games -----------------------------------------------------------------------------

namespace {
// Indexed by SaveKind, so the order must follow the enum, as with m_arrSaves.
const char* const kNotFound[] = {
    "Failed to find (creative) save data for path: ", "Failed to find (survival) save data for path: ",
    "Failed to find (custom game) save data for path: "};

std::string lowered(const std::string& s) {
  std::string sOut = s;
  std::transform(sOut.begin(), sOut.end(), sOut.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return sOut;
}
} // namespace

std::string MenuState::getSaveFolder(SaveKind eKind) {
  switch (eKind) {
  case SaveKind::Survival:
    return g_sSavePath + "/Survival";
  case SaveKind::Custom:
    return g_sSavePath + "/Custom";
  default:
    // Creative saves lie in the root folder. The scan does not go into subfolders, so the Survival
    // and Custom saves below it do not show up among them.
    return g_sSavePath;
  }
}

// Returns the newest save first. A missing folder gives an empty list.
std::vector<SaveEntry> MenuState::scanSaveFolder(const std::string& sFolder) {
  namespace fs = std::filesystem;
  std::vector<SaveEntry> vecOut;
  std::error_code error;
  if (sFolder.empty() || !fs::is_directory(sFolder, error)) return vecOut;
  for (const fs::directory_entry& entry : fs::directory_iterator(sFolder, error)) {
    // The extension is compared exactly, so "World.DB" is passed over.
    if (!entry.is_regular_file(error) || entry.path().extension() != ".db") continue;
    struct stat status {};
    if (::stat(entry.path().c_str(), &status) != 0) continue; // gone between the listing and the read
    SaveEntry save;
    save.m_strName = entry.path().stem().string();
    save.m_strPath = entry.path().string();
    save.m_lastWriteTime = int64_t(status.st_mtime);
    const std::time_t t = std::time_t(save.m_lastWriteTime);
    localtime_r(&t, &save.m_localTime);
    // localtime_r counts months from 0 and years from 1900; these are turned into calendar
    // numbers, so March 2024 goes from 2 and 124 to 3 and 2024. The struct must not be given to
    // mktime or strftime after this.
    save.m_localTime.tm_mon += 1;
    save.m_localTime.tm_year += 1900;
    vecOut.push_back(std::move(save));
  }
  // Saves with the same time keep the order in which the folder listed them.
  std::stable_sort(vecOut.begin(), vecOut.end(), [](const SaveEntry& a, const SaveEntry& b) {
    return a.m_lastWriteTime > b.m_lastWriteTime;
  });
  return vecOut;
}

void MenuState::refreshSaveLists() {
  for (SaveKind eKind : {SaveKind::Creative, SaveKind::Survival, SaveKind::Custom})
    m_arrSaves[size_t(eKind)] = scanSaveFolder(getSaveFolder(eKind));
}

// Matches the name exactly, case included. The pointer leads into the list and holds only until
// the next refreshSaveLists.
SaveEntry* MenuState::findSave(SaveKind eKind, const std::string& sName) {
  for (SaveEntry& save : m_arrSaves[size_t(eKind)])
    if (save.m_strName == sName) return &save;
  RW_LOG_ERROR(kNotFound[size_t(eKind)], sName);
  return nullptr;
}

bool MenuState::openSave(SaveKind eKind, const std::string& sName) {
  SaveEntry* pSave = findSave(eKind, sName);
  if (pSave == nullptr) return false;
  // Read from the file again, not taken from the cached m_info, so the game starts with what the
  // save holds now.
  GameInfo info = DatabaseManager::readGameInfo(pSave->m_strPath);
  info.m_bModDeveloperMode = g_rigworkDevMode;
  // An unreadable save is refused in each list, mode 3 only in the creative one. A refusal leaves
  // the startup parameters and the requested state untouched.
  const bool bRefused =
      info.m_eGameMode == GameInfo::kModeError || (eKind == SaveKind::Creative && info.m_eGameMode == 3);
  if (bRefused) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "#{ERRMSG_INVALID_SAVE_FILE}", false, nullptr);
    return false;
  }
  m_pGameStartupParams->m_bListenServer = true;
  m_pGameStartupParams->m_uHostSteamId = 0;
  m_pGameStartupParams->m_gameInfo = info;
  m_pGameStartupParams->m_sSavePath = pSave->m_strPath;
  m_requestedState = GameStateType::Game;
  return true;
}

bool MenuState::deleteSave(SaveKind eKind, const std::string& sName) {
  SaveEntry* pSave = findSave(eKind, sName);
  if (pSave == nullptr) return false;
  RW_ASSERT(pSave->m_strPath != "");
  if (!pSave->m_strPath.empty()) {
    std::error_code error;
    // With an error code a file that cannot be removed is logged instead of throwing, and the
    // refresh below lists it again.
    std::filesystem::remove(pSave->m_strPath, error);
    if (error) RW_LOG_ERROR("Failed to delete the save '", pSave->m_strPath, "': ", error.message());
  }
  // pSave is dead after this line.
  refreshSaveLists();
  return true;
}

// Case is ignored, so "creative" blocks "Creative"; on a file system that ignores case both would
// be one file. Only the lists of the last refresh are searched.
bool MenuState::isSaveNameFree(SaveKind eKind, const std::string& sName) const {
  const std::string sLowered = lowered(sName);
  for (const SaveEntry& save : m_arrSaves[size_t(eKind)])
    if (lowered(save.m_strName) == sLowered) return false;
  return true;
}

bool MenuState::getGameInfo(SaveKind eKind, const std::string& sName, GameInfo& out) {
  // Cleared first, so that a caller who gets false holds blank info and not that of another save.
  out = GameInfo{};
  SaveEntry* pSave = findSave(eKind, sName);
  if (pSave == nullptr) return false;
  // The file is read once and the result kept with the entry. A failed read leaves the flag unset,
  // and the next call tries again.
  if (!pSave->m_bInfoLoaded) {
    pSave->m_info = DatabaseManager::readGameInfo(pSave->m_strPath);
    if (pSave->m_info.m_eGameMode == GameInfo::kModeError) {
      RW_LOG_ERROR("Failed to read the game info ", sName);
      return false;
    }
    // Where a save knows only the workshop id or only the local id of a content, the installed
    // content gives the other.
    if (g_rigworkUgcManager != nullptr)
      g_rigworkUgcManager->completeIdPairs(pSave->m_info.m_vecUsedUgcIdPairs);
    // Workshop items of a creative or survival save start downloading as soon as the menu looks at
    // it, so that they are there when it is played. A custom game fetches its own content.
    if (eKind != SaveKind::Custom && g_rigworkSteamWorkshopManager != nullptr) {
      // Runs after the id pairs were completed, so workshop ids found there are fetched too. A
      // file id of 0 has nothing to download.
      for (const UgcIdPair& pair : pSave->m_info.m_vecUsedUgcIdPairs)
        if (pair.m_uFileId != 0 && !g_rigworkSteamWorkshopManager->isQueuedForDownload(pair.m_uFileId))
          g_rigworkSteamWorkshopManager->queueDownload(pair.m_uFileId);
    }
    pSave->m_bInfoLoaded = true;
  }
  out = pSave->m_info;
  return true;
}

// Writes, then reads the file back and compares before it reports success. Survival saves are
// refused outright.
bool MenuState::writeGameInfo(SaveKind eKind, const std::string& sName, const GameInfo& info) {
  if (eKind == SaveKind::Survival) return false;
  SaveEntry* pSave = findSave(eKind, sName);
  if (pSave == nullptr) return false;
  bool bCommitted = false;
  {
    // The inner block ends the database object's life before the file is read again below.
    DatabaseManager database;
    bCommitted = database.updateSaveInfo(pSave->m_strPath, info);
  }
  // The save is changed only when it is a save of ours that could be opened and that took the
  // write (a read-only or locked file refuses it); what it holds now, mods included, is checked
  // too, since a change of mods alone leaves the mode and seed as they were.
  const GameInfo stored = bCommitted ? DatabaseManager::readGameInfo(pSave->m_strPath) : GameInfo();
  const auto sameMods = [&] {
    const std::vector<UgcIdPair>& vecStored = stored.m_vecUsedUgcIdPairs;
    const std::vector<UgcIdPair>& vecWanted = info.m_vecUsedUgcIdPairs;
    // Sizes are compared first, because std::equal walks the second list as far as the first one
    // reaches. Order counts: the mods A, B do not equal B, A.
    return vecStored.size() == vecWanted.size() &&
           std::equal(vecStored.begin(), vecStored.end(), vecWanted.begin(),
                      [](const UgcIdPair& a, const UgcIdPair& b) {
                        return a.m_uFileId == b.m_uFileId && a.m_localId == b.m_localId;
                      });
  };
  if (!bCommitted || stored.m_eGameMode != info.m_eGameMode || stored.m_uSeed != info.m_uSeed ||
      !sameMods()) {
    RW_LOG_ERROR("Failed to write the game info ", sName);
    return false;
  }
  // The cached copy changes only after the check, so a failed write leaves what the menu showed
  // before.
  pSave->m_info = info;
  pSave->m_bInfoLoaded = true;
  return true;
}

void MenuState::startNewCreativeGame() {
  // The name search below sees only the lists, so they have to match the disk first.
  refreshSaveLists();
  std::string sName = "Creative";
  // With "Creative" and "creative 2" on disk the loop tries "Creative 2", finds it taken and ends
  // with "Creative 3".
  for (int i = 2; !isSaveNameFree(SaveKind::Creative, sName); ++i)
    sName = "Creative " + std::to_string(i);
  const std::string sPath = getSaveFolder(SaveKind::Creative) + "/" + sName + ".db";
  // If the preparation fails, no state is requested and the menu stays open.
  if (!m_pGameStartupParams->prepareNewGame(sPath, 1, "", UgcIdPair{}, UgcIdPair{}, {})) return;
  m_pGameStartupParams->m_bListenServer = true;
  m_pGameStartupParams->m_uHostSteamId = 0;
  // The seed is the current time in seconds, so games created in different seconds get different
  // seeds.
  m_pGameStartupParams->m_gameInfo.m_uSeed = uint32_t(std::time(nullptr));
  m_pGameStartupParams->m_gameInfo.m_bModDeveloperMode = g_rigworkDevMode;
  RW_LOG(UTILS::LogFlag::Default, "New creative game: ", sPath);
  m_requestedState = GameStateType::Game;
}
