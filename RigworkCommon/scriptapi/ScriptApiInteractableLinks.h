#pragma once
// The Interactable handle's identity, state and connection bindings (ids, colours, masks, host
// shape and body, parents, children and driven joints, connecting and disconnecting on the host)
// and its members, for the kind's registration with the rest of its methods.
struct lua_State;

namespace ScriptApi::InteractableFunctions {
int getId(lua_State* L);
int getColorNormal(lua_State* L);
int getColorHighlight(lua_State* L);
int getMaxParentCount(lua_State* L);
int isActive(lua_State* L);
int setActive(lua_State* L);
int getPower(lua_State* L);
int setPower(lua_State* L);
int hasOutputType(lua_State* L);
int getShape(lua_State* L);
int getConnectionInputType(lua_State* L);
int getConnectionOutputType(lua_State* L);
int getBody(lua_State* L);
int getSingleParent(lua_State* L);
int getParents(lua_State* L);
int getChildren(lua_State* L);
int getJoints(lua_State* L);
int getBearings(lua_State* L);
int getPistons(lua_State* L);
int connect(lua_State* L);
int disconnect(lua_State* L);
int connectToJoint(lua_State* L);
} // namespace ScriptApi::InteractableFunctions
