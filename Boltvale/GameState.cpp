/*
 * Maps a state type to a string literal, which the caller must not free; a value outside the cases
 * gives "Unknown".
 */
#include "Boltvale/GameState.h"

const char* getGameStateName(GameStateType eType) {
  switch (eType) {
  case GameStateType::Null:
    return "NULL";
  case GameStateType::Load:
    return "Load";
  case GameStateType::Game:
    return "Game";
  case GameStateType::Menu:
    return "Menu";
  case GameStateType::Plotsmith:
    return "Plotsmith";
  case GameStateType::Mapwright:
    return "Mapwright";
  }
  return "Unknown";
}
