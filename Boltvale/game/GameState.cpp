/*
 * Defines the globals for the current state and developer mode, and the names of the state types.
 */
#include "Boltvale/game/GameState.h"

GameState* g_rigworkCurrentGameState = nullptr;
bool g_rigworkDevMode = false;

const char* getGameStateName(GameStateType eType) {
  // Without a default case, compilers can warn about an unhandled enumerator; a value such as 6
  // falls through to "Unknown".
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
