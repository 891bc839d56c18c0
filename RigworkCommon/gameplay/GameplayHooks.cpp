/*
 * Keeps one process-wide hook set, replaced whole by each call.
 */
#include "gameplay/GameplayHooks.h"

namespace {
GameplayHooks s_hooks;
} // namespace

void setGameplayHooks(const GameplayHooks& hooks) { s_hooks = hooks; }

const GameplayHooks& getGameplayHooks() { return s_hooks; }
