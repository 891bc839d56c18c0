#pragma once
// The play state: owns the game instance and the network endpoints of a game. Its staged load is
// not built yet: loading it fails with a message, so the load state returns to the previous
// state.
#include "Boltvale/GameState.h"

class PlayState : public GameState {
public:
  explicit PlayState(GameStartupParams* pGameStartupParams) : GameState(pGameStartupParams) {}

  void frameUpdate(float /*fDt*/) override {}
  LoadProgress load() override;
  void stop() override { m_requestedState = GameStateType::Null; }
  GameStateType getStateType() override { return GameStateType::Game; }
  GameStateType getRequestedState() override { return m_requestedState; }
};
