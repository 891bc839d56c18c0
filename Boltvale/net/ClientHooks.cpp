/*
 * Keeps the one table of client hooks, made on first use, and answers -1 in place of an empty
 * hook.
 */
#include "Boltvale/net/ClientHooks.h"

ClientHooks& getClientHooks() {
  static ClientHooks s_hooks;
  return s_hooks;
}

int32_t localCharacterIdOrNone() {
  const ClientHooks& hooks = getClientHooks();
  return hooks.fnLocalCharacterId ? hooks.fnLocalCharacterId() : -1;
}

int16_t shownWorldIdOrNone() {
  const ClientHooks& hooks = getClientHooks();
  return hooks.fnShownWorldId ? hooks.fnShownWorldId() : int16_t(-1);
}
