/*
 * Keeps one program-wide hook table and two registered queries, unlocked; without a query a uuid
 * counts as known, while script data is reported as absent.
 */
#include "body/BodyHooks.h"

#include "core/Uuid.h"

#include <utility>

namespace {
BodyHooks s_hooks;
std::function<bool(const Uuid&)> s_fnKnownShape;
} // namespace

void setBodyHooks(const BodyHooks& hooks) { s_hooks = hooks; }

// The reference stays valid across setBodyHooks, which overwrites the same object, so a caller
// that keeps it sees the new hooks.
const BodyHooks& getBodyHooks() { return s_hooks; }

void setKnownShapeQuery(std::function<bool(const Uuid&)> fnQuery) { s_fnKnownShape = std::move(fnQuery); }

bool isKnownShape(const Uuid& uuid) { return !s_fnKnownShape || s_fnKnownShape(uuid); }

bool hasKnownShapeQuery() { return bool(s_fnKnownShape); }

namespace {
std::function<bool(const Uuid&, Json::Value&)> s_fnJointScriptData;
} // namespace

void setJointScriptDataQuery(std::function<bool(const Uuid&, Json::Value&)> fnQuery) {
  s_fnJointScriptData = std::move(fnQuery);
}

bool getJointScriptData(const Uuid& uuid, Json::Value& out) {
  return s_fnJointScriptData && s_fnJointScriptData(uuid, out);
}

bool hasJointScriptDataQuery() { return bool(s_fnJointScriptData); }
