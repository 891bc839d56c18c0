#include "creation/CreationHooks.h"

namespace {
CreationHooks s_hooks;
} // namespace

void setCreationHooks(const CreationHooks& hooks) { s_hooks = hooks; }

const CreationHooks& getCreationHooks() { return s_hooks; }
