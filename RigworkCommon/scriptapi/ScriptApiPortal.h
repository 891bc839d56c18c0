#pragma once
// bv.portal (createPortal, destroy and the world portal hooks) and the Portal kind: its openings,
// each an area trigger made in the calling script's world, what stands in them and the transfers
// between them. Every call is the host's, from a server callback. A portal is looked up by id on
// every call (the live table, then the portals made this tick), so one that is gone or asked to
// go raises "Portal does not exist".
class LuaVM;

namespace ScriptApi {
bool registerPortalApi(LuaVM& vm);
} // namespace ScriptApi
