#pragma once
// bv.scriptableObject (createScriptableObject on the host) and the ScriptableObject kind (getId,
// destroy, getWorld, the server's and the client's public data; member id).
class LuaVM;

namespace ScriptApi {
bool registerScriptableObjectApi(LuaVM& vm);
} // namespace ScriptApi
