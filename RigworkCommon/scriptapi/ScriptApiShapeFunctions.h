/*
 * Declares the functions with the signature Lua requires of a C function, so that a registration
 * table can list them by address; each finds its arguments on the Lua stack and returns the number
 * of results it leaves there. Forward declaring lua_State spares the includer the Lua headers.
 */
#pragma once
// The Shape bindings of the creation, destruction and uuid file, for the kind's registration.
struct lua_State;

namespace ScriptApi::ShapeFunctions {
int createPart(lua_State* L);
int createBlock(lua_State* L);
int createJoint(lua_State* L);
int destroyShape(lua_State* L);
int destroyPart(lua_State* L);
int destroyBlock(lua_State* L);
int replaceShape(lua_State* L);
int getClosestBlockLocalPosition(lua_State* L);
int uuidExists(lua_State* L);
int getIsHarvest(lua_State* L);
int getIsStackable(lua_State* L);
int getShapeTypeColor(lua_State* L);
int getShapeTitle(lua_State* L);
int getShapeDescription(lua_State* L);
int getShapeIcon(lua_State* L);
int getStackedAmount(lua_State* L);
int setStackedAmount(lua_State* L);
int getStackedItem(lua_State* L);
int setStackedItem(lua_State* L);
int isDestructable(lua_State* L);
int isBuildable(lua_State* L);
int isPaintable(lua_State* L);
int isConnectable(lua_State* L);
int isLiftable(lua_State* L);
int isUsable(lua_State* L);
int isErasable(lua_State* L);
int isConvertableToDynamic(lua_State* L);
} // namespace ScriptApi::ShapeFunctions
