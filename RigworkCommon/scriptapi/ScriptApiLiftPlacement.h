#pragma once
// A player's lift from a script on the host: Player:placeLift / bv.player.placeLift and
// Player:removeLift / bv.player.removeLift (the lift tool's server half uses them; the Player
// kind's tables list them). Both queue a request of the request manager, which applies it in its
// next tick.
struct lua_State;

namespace ScriptApi {
// placeLift(player, bodies, position, level, rotation): a new lift for the player at the position
// (cells), at the level, carrying the creation of the first existing body of the table (none for
// an empty table), turned by the rotation; the player's old lift lets go of what it carried.
// Nothing for a player without a character.
int placeLift(lua_State* L);
// removeLift(player): the player's lift lets go of what it carries and goes; nothing without one.
int removeLift(lua_State* L);
} // namespace ScriptApi
