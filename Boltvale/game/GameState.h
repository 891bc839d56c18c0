#pragma once
// The game states the program is always in one of (menu, load, play and the two editors), as the
// main game object drives them. A state never switches itself: it sets its requested state and
// the main object routes the change through the load state.
#include "core/LoadProgress.h"
#include "core/input/InputTarget.h"
#include "core/math/MathTypes.h"
#include "renderer/FrameSettings.h"

#include <cstdint>

struct GameStartupParams;
class LoadingScreen;

enum class GameStateType : uint32_t { Null = 0, Load = 1, Game = 2, Menu = 3, Plotsmith = 4, Mapwright = 5 };
inline constexpr uint32_t kGameStateCount = 6;

// "NULL", "Load", "Game", "Menu", "Plotsmith", "Mapwright"; "Unknown" outside the table.
const char* getGameStateName(GameStateType eType);
inline bool isEditorState(GameStateType eType) {
  return eType == GameStateType::Plotsmith || eType == GameStateType::Mapwright;
}

struct ClearColor {
  float fRed, fGreen, fBlue;
};

class GameState : public InputTarget {
public:
  explicit GameState(GameStartupParams* pGameStartupParams) : m_pGameStartupParams(pGameStartupParams) {}
  ~GameState() override = default;
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  // Once after start-up, when the audio system exists.
  virtual void onStartup() {}
  // Once a frame before rendering, between the world tasks and the game task.
  virtual void frameUpdate(float fDt) = 0;
  // Once a frame after the switch check.
  virtual void update(float /*fDt*/) {}
  // Once a frame after rendering, when every task of the frame has finished.
  virtual void postRender(float /*fDt*/) {}
  // On the state the load state is about to load.
  virtual void prepareLoad() {}
  virtual bool canHideLoadingScreen(LoadingScreen& /*loadingScreen*/) { return true; }
  virtual void onLoadingScreenHidden() {}
  virtual Mat4 getViewMatrix() { return Mat4::identity; }
  virtual Mat4 getProjectionMatrix() { return Mat4::identity; }
  virtual ClearColor getClearColor() { return {0.25f, 0.25f, 0.75f}; }
  // Resumable: called once a frame by the load state until it is done or failed. May throw a
  // RigworkException, which counts as a failure.
  virtual LoadProgress load() = 0;
  virtual void start() {}
  virtual void stop() {}
  // Around every GUI rebuild while the state is current.
  virtual void createGui() {}
  virtual void destroyGui() {}
  virtual void startWorldTasks() {}
  virtual void startGameTask() {}
  virtual bool wantsToQuit() { return m_bQuit; }
  virtual GameStateType getStateType() = 0;
  virtual GameStateType getRequestedState() = 0;
  virtual void onFocusChanged(bool /*bActive*/) {}
  // A screen the player reads (a menu, the pause menu): its frames are paced no faster than the
  // display refreshes, whatever the cap allows.
  virtual bool isMenuScreen() { return false; }
  // Asks to leave the game for the menu; only a play state has a game to leave.
  virtual void requestLeave() {}
  // Ends the program once the state is stopped, through its own shutdown.
  void requestQuit() { m_bQuit = true; }

  const FrameSettings& getFrameSettings() const { return m_frameSettings; }

  GameStartupParams* getStartupParams() const { return m_pGameStartupParams; }

protected:
  GameStartupParams* m_pGameStartupParams;
  bool m_bQuit = false;
  FrameSettings m_frameSettings;
  GameStateType m_requestedState = GameStateType::Null;
};

// The state the main loop runs this frame (set by the main object each frame; null before the
// first and after the last).
extern GameState* g_rigworkCurrentGameState;
// The "-dev" flag of the command line: developer messages and checks.
extern bool g_rigworkDevMode;
