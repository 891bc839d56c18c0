#include "body/BodyHooks.h"

namespace {
BodyHooks s_hooks;
} // namespace

void setBodyHooks(const BodyHooks& hooks) { s_hooks = hooks; }

const BodyHooks& getBodyHooks() { return s_hooks; }
