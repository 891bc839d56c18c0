#pragma once
// The front-end state: the main menu's GUI over the menu scene, the menu's ambience and music, and
// when the loading screen may go. Each visit rebuilds the GUI and the scene.
#include "Boltvale/GameState.h"

#include <cstdint>
#include <memory>

class AudioEvent;
class MainMenuRootGui;
class MenuScene;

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
  GameStateType getRequestedState() override { return m_requestedState; }

  // Joins a host: the start description becomes a client's and the play state is requested.
  void joinGame(uint64_t uHostSteamId, const std::string& sPassphrase);
  void requestQuit() { m_bQuit = true; }
  MainMenuRootGui* getRootGui() const { return m_pRootGui.get(); }
  void setClock(Clock clock) { m_clock = clock; }

private:
  std::shared_ptr<MainMenuRootGui> m_pRootGui;
  std::shared_ptr<MenuScene> m_pMenuScene;
  std::shared_ptr<AudioEvent> m_ambienceEvent;
  std::shared_ptr<AudioEvent> m_reverbEvent;
  int64_t m_loadRequestTime = 0;
  int64_t m_startTime = 0;
  Clock m_clock;
};
