#include "body/BodyHooks.h"

#include "core/Uuid.h"

#include <utility>

namespace {
BodyHooks s_hooks;
std::function<bool(const Uuid&)> s_fnKnownShape;
} // namespace

void setBodyHooks(const BodyHooks& hooks) { s_hooks = hooks; }

const BodyHooks& getBodyHooks() { return s_hooks; }

void setKnownShapeQuery(std::function<bool(const Uuid&)> fnQuery) { s_fnKnownShape = std::move(fnQuery); }

bool isKnownShape(const Uuid& uuid) { return !s_fnKnownShape || s_fnKnownShape(uuid); }
