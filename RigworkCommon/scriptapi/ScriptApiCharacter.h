#pragma once
// The Character handle kind (type 10031, both sides): its members, its queries and, on the host,
// its position, colour and movement states. Logic side, where scripts run.
class LuaVM;

namespace ScriptApi {
// In the engine's registrations.
bool registerCharacterApi(LuaVM& vm);
} // namespace ScriptApi
