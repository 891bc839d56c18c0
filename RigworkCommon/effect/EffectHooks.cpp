/*
 * Keeps the one set of hooks and reads the shown world through it.
 */
#include "effect/EffectHooks.h"

namespace {
EffectHooks g_effectHooks;
}

void setEffectHooks(const EffectHooks& hooks) { g_effectHooks = hooks; }

const EffectHooks& getEffectHooks() { return g_effectHooks; }

ShownWorld getShownWorld() { return g_effectHooks.shownWorld ? g_effectHooks.shownWorld() : ShownWorld{}; }
