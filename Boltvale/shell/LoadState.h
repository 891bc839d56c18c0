#pragma once
// The state every change of state passes through: it shows the loading screen, calls the target's
// load once a frame and requests the target when it is done, or loads the fallback (the state that
// was current before) when the target fails.
#include "Boltvale/game/GameState.h"

#include <cstdint>
#include <memory>

class LoadState : public GameState {
public:
  LoadState(GameStartupParams* pGameStartupParams, LoadingScreen* pLoadingScreen);
  ~LoadState() override;

  // Prepares the next load; the caller then makes this state current.
  void requestLoad(std::shared_ptr<GameState> pTarget, std::shared_ptr<GameState> pFallback, uint8_t uKind,
                   bool bShowHint);
  // Where to go when the fallback fails as well (the menu); empty ends the program.
  void setLastResort(std::weak_ptr<GameState> pLastResort) { m_pLastResort = std::move(pLastResort); }

  void frameUpdate(float /*fDt*/) override {}
  void update(float fDt) override;
  LoadProgress load() override;
  void start() override;
  void stop() override;
  ClearColor getClearColor() override;
  GameStateType getStateType() override { return GameStateType::Load; }
  GameStateType getRequestedState() override { return m_requestedState; }

  GameState* getLoadedState() const { return m_loadedState.get(); }
  GameState* getFallbackState() const { return m_fallbackState.get(); }
  uint8_t getLoadingScreenKind() const { return m_loadingScreenKind; }
  bool getShowHint() const { return m_bShowHint; }

private:
  float millisecondsSinceStart();

  uint8_t m_loadingScreenKind = 4;
  bool m_bShowHint = true;
  bool m_bFinished = false;
  bool m_bFirstFrame = false;
  std::shared_ptr<GameState> m_loadedState;
  std::shared_ptr<GameState> m_fallbackState;
  LoadingScreen* m_pLoadingScreen;
  int64_t m_arrLoadTimer[2] = {0, 0};
  bool m_bCursorHidden = false;
  std::weak_ptr<GameState> m_pLastResort;
};
