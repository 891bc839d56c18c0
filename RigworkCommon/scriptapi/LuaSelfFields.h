#pragma once
// Shared steps of the set-ups of scripted objects: the "data" and "params" fields of a new
// instance table on top of the stack.
class BitStream;
struct lua_State;
namespace Json {
class Value;
}

namespace LuaSelfFields {
// self.data = the JSON value as Lua, unless it is null.
void setData(lua_State* L, const Json::Value& data);
// self.params = the one value serialised in the stream, when it holds at least one bit and reads
// without fault.
void setParams(lua_State* L, BitStream& params);
} // namespace LuaSelfFields
