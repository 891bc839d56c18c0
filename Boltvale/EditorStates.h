#pragma once
// The shells of the two editors that run inside the game. Their editors are not built yet: loading
// one fails with a message, so the load state returns to the previous state.
#include "Boltvale/GameState.h"

class PlotsmithState : public GameState {
public:
  explicit PlotsmithState(GameStartupParams* pGameStartupParams) : GameState(pGameStartupParams) {}

  void frameUpdate(float /*fDt*/) override {}
  LoadProgress load() override;
  GameStateType getStateType() override { return GameStateType::Plotsmith; }
  GameStateType getRequestedState() override { return m_requestedState; }
};

class MapwrightState : public GameState {
public:
  explicit MapwrightState(GameStartupParams* pGameStartupParams) : GameState(pGameStartupParams) {}

  void frameUpdate(float /*fDt*/) override {}
  LoadProgress load() override;
  GameStateType getStateType() override { return GameStateType::Mapwright; }
  GameStateType getRequestedState() override { return m_requestedState; }
};
