#pragma once
// The handles of the engine's objects in scripts: 4-byte userdata holding the object's id, pushed
// without a check and resolved again on every use. A check takes the argument with the typed
// userdata check (the runtime's standard argument error for any other value) and looks the id up
// in the object's manager, then among the objects made this tick that the manager has not added
// yet; none raises "%s does not exist" with the kind's name. An opt form gives empty for none or
// nil. The exists forms answer bv.exists for the kinds' records.
//
// Threads: the game-logic side, on the calling script's thread.
#include <cstdint>
#include <memory>

struct lua_State;
class ChildShape;
class ControllerBase;
class RigidBody;
class Joint;
class Character;
class Player;
class Unit;
class Harvestable;
class Lift;
class World;
class Container;

namespace ScriptApi {

// The id in a handle of the kind; the typed userdata check for anything else.
int32_t handleId(lua_State* L, int iIndex, const char* szKind);

std::shared_ptr<ChildShape> checkShape(lua_State* L, int iIndex);
std::shared_ptr<ChildShape> optShape(lua_State* L, int iIndex);
std::shared_ptr<ControllerBase> checkInteractable(lua_State* L, int iIndex);
std::shared_ptr<ControllerBase> optInteractable(lua_State* L, int iIndex);
// bRaise false: empty, without an error, for a body that does not exist.
std::shared_ptr<RigidBody> checkBody(lua_State* L, int iIndex, bool bRaise = true);
std::shared_ptr<Joint> checkJoint(lua_State* L, int iIndex);
std::shared_ptr<Joint> optJoint(lua_State* L, int iIndex);
std::shared_ptr<Character> checkCharacter(lua_State* L, int iIndex);
std::shared_ptr<Character> optCharacter(lua_State* L, int iIndex);
std::shared_ptr<Player> checkPlayer(lua_State* L, int iIndex);
std::shared_ptr<Player> optPlayer(lua_State* L, int iIndex);
std::shared_ptr<Unit> checkUnit(lua_State* L, int iIndex);
std::shared_ptr<Unit> optUnit(lua_State* L, int iIndex);
std::shared_ptr<Harvestable> checkHarvestableHandle(lua_State* L, int iIndex);
std::shared_ptr<Harvestable> optHarvestable(lua_State* L, int iIndex);
std::shared_ptr<Lift> checkLift(lua_State* L, int iIndex);
std::shared_ptr<Lift> optLift(lua_State* L, int iIndex);
// A live container, one made since the container manager's last tick, or the item catalogue
// (id 0). The container is the manager's: valid until the manager's next change of its map.
Container* checkContainer(lua_State* L, int iIndex);
// A world that is loaded (also one queued for removal) or waiting to be added.
std::shared_ptr<World> checkWorld(lua_State* L, int iIndex);

void pushBody(lua_State* L, int32_t iId);
void pushJoint(lua_State* L, int32_t iId);
void pushContainer(lua_State* L, int32_t iId);
void pushWorld(lua_State* L, uint16_t uWorldId);

// The exists checks of the kinds' records (argument 1 is the handle).
bool shapeExists(lua_State* L);
bool bodyExists(lua_State* L);
bool interactableExists(lua_State* L);
bool jointExists(lua_State* L);
bool characterExists(lua_State* L);
bool playerExists(lua_State* L);
bool unitExists(lua_State* L);
bool liftExists(lua_State* L);
bool containerExists(lua_State* L);
bool worldExists(lua_State* L);

} // namespace ScriptApi
