/*
 * Hands out one hook table, built on the first call, so code running before main can already fill
 * it.
 */
#include "Boltvale/game/GameHooks.h"

GameHooks& getGameHooks() {
  static GameHooks s_hooks;
  return s_hooks;
}
