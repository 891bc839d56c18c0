#pragma once
// The front-end state: the main menu's GUI over the menu scene, the menu's ambience and music, and
// when the loading screen may go. Each visit rebuilds the GUI and the scene.
#include "Boltvale/game/GameState.h"
#include "network/GameInfo.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class AudioEvent;
class MainMenuRootGui;
class MenuScene;

// One saved game: a ".db" save database of one of the three save folders.
struct SaveEntry {
  std::string m_strName; // the file name without its extension
  std::string m_strPath;
  int64_t m_lastWriteTime = 0; // seconds since 1970
  std::tm m_localTime{};       // month from 1, the full year
  bool m_bInfoLoaded = false;
  GameInfo m_info;
};

enum class SaveKind : uint8_t { Creative = 0, Survival = 1, Custom = 2 };

class MenuState : public GameState {
public:
  using Clock = int64_t (*)(); // whole seconds of the calendar clock

  explicit MenuState(GameStartupParams* pGameStartupParams);
  ~MenuState() override;

  bool onKeyPressed(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  void frameUpdate(float fDt) override;
  void update(float fDt) override;
  void prepareLoad() override;
  bool canHideLoadingScreen(LoadingScreen& loadingScreen) override;
  void onLoadingScreenHidden() override;
  Mat4 getViewMatrix() override;
  Mat4 getProjectionMatrix() override;
  LoadProgress load() override;
  void start() override;
  void stop() override;
  void createGui() override;
  void destroyGui() override;
  GameStateType getStateType() override { return GameStateType::Menu; }
  bool isMenuScreen() override { return true; }
  // The dusk of the menu's backdrop behind the GUI.
  ClearColor getClearColor() override { return {0.06f, 0.08f, 0.13f}; }
  GameStateType getRequestedState() override { return m_requestedState; }

  // Joins a host: the start description becomes a client's and the play state is requested.
  void joinGame(uint64_t uHostSteamId, const std::string& sPassphrase);
  // The start description a menu fills for the next game.
  GameStartupParams& getStartRequest() { return *m_pGameStartupParams; }
  // Any state but the menu itself; the editors and the play state load through the load state.
  void requestState(GameStateType eState) {
    if (eState != GameStateType::Menu) m_requestedState = eState;
  }
  MenuScene* getMenuScene() const { return m_pMenuScene.get(); }

  // "Play": a new creative game in a new save of the creative folder, hosted here.
  void startNewCreativeGame();
  // One of the editors (Plotsmith or Mapwright) in place of a game; other states are ignored.
  void openEditor(GameStateType eEditor) {
    if (isEditorState(eEditor)) m_requestedState = eEditor;
  }

  // The save folders below the user's save folder: "", "/Survival", "/Custom".
  static std::string getSaveFolder(SaveKind eKind);
  // The ".db" files of a folder (not its sub-folders), newest first; empty when it is no folder.
  static std::vector<SaveEntry> scanSaveFolder(const std::string& sFolder);
  void refreshSaveLists();
  const std::vector<SaveEntry>& getSaves(SaveKind eKind) const { return m_arrSaves[size_t(eKind)]; }
  // Opening hosts the save: its game information is read and the play state requested, unless the
  // save cannot be played (an error mode, or a creative save of the test terrain), which shows
  // "#{ERRMSG_INVALID_SAVE_FILE}" and stays in the menu. False when nothing was requested.
  bool openSave(SaveKind eKind, const std::string& sName);
  // Removes the save's file and refreshes the lists; false when no save has the name.
  bool deleteSave(SaveKind eKind, const std::string& sName);
  // No save of the kind has the name, compared without regard to letter case.
  bool isSaveNameFree(SaveKind eKind, const std::string& sName) const;
  // The save's game information, read once and kept in its entry, its content ids completed from
  // the installed content; false (out reset) when no save has the name or it cannot be read.
  bool getGameInfo(SaveKind eKind, const std::string& sName, GameInfo& out);
  bool getCreativeGameInfo(const std::string& sName, GameInfo& out) {
    return getGameInfo(SaveKind::Creative, sName, out);
  }
  bool getSurvivalGameInfo(const std::string& sName, GameInfo& out) {
    return getGameInfo(SaveKind::Survival, sName, out);
  }
  bool getCustomGameInfo(const std::string& sName, GameInfo& out) {
    return getGameInfo(SaveKind::Custom, sName, out);
  }
  // Rewrites the save's game information (mode, seed, tick, content ids) and keeps it in its
  // entry; false when no save has the name or the save was not changed. Survival saves are never
  // rewritten from the menus.
  bool writeGameInfo(SaveKind eKind, const std::string& sName, const GameInfo& info);
  bool writeCreativeGameInfo(const std::string& sName, const GameInfo& info) {
    return writeGameInfo(SaveKind::Creative, sName, info);
  }
  bool writeCustomGameInfo(const std::string& sName, const GameInfo& info) {
    return writeGameInfo(SaveKind::Custom, sName, info);
  }
  bool isCreativeSaveNameFree(const std::string& sName) const {
    return isSaveNameFree(SaveKind::Creative, sName);
  }
  bool isSurvivalSaveNameFree(const std::string& sName) const {
    return isSaveNameFree(SaveKind::Survival, sName);
  }
  bool isCustomSaveNameFree(const std::string& sName) const {
    return isSaveNameFree(SaveKind::Custom, sName);
  }
  bool openCreativeSave(const std::string& sName) { return openSave(SaveKind::Creative, sName); }
  bool openSurvivalSave(const std::string& sName) { return openSave(SaveKind::Survival, sName); }
  bool openCustomSave(const std::string& sName) { return openSave(SaveKind::Custom, sName); }
  bool deleteCreativeSave(const std::string& sName) { return deleteSave(SaveKind::Creative, sName); }
  bool deleteSurvivalSave(const std::string& sName) { return deleteSave(SaveKind::Survival, sName); }
  bool deleteCustomSave(const std::string& sName) { return deleteSave(SaveKind::Custom, sName); }
  MainMenuRootGui* getRootGui() const { return m_pRootGui.get(); }
  void setClock(Clock clock) { m_clock = clock; }

private:
  SaveEntry* findSave(SaveKind eKind, const std::string& sName);

  std::vector<SaveEntry> m_arrSaves[3];
  std::shared_ptr<MainMenuRootGui> m_pRootGui;
  std::shared_ptr<MenuScene> m_pMenuScene;
  std::shared_ptr<AudioEvent> m_ambienceEvent;
  std::shared_ptr<AudioEvent> m_reverbEvent;
  int64_t m_loadRequestTime = 0;
  int64_t m_startTime = 0;
  Clock m_clock;
};
