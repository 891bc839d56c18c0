#pragma once
// Area triggers in scripts: the bv.areaTrigger namespace (free and attached boxes and spheres,
// water boxes, destroy, the filter table) with the AreaTrigger value's methods, and what triggers
// hand to scripts: the arguments of their enter, exit and stay callbacks (the trigger, as the
// weak reference of the script value that made it, and the array of the objects concerned),
// queued for the script manager's next update; and the projectiles crossing them, called at once.
//
// A trigger a script made lives as long as the value the create function returned: collecting
// that value (or bv.areaTrigger.destroy) destroys it. Triggers attached to a part stand at their
// offset from it and go with its controller.
//
// Threads: the logic side: the bindings on the calling script's thread, the callbacks in the area
// trigger manager's once-a-tick dispatch.
#include "body/AreaTrigger.h"
#include "script/LuaVM.h"

#include <cstdint>
#include <vector>

class BitStream;
struct lua_State;

namespace ScriptApi {

// Registers bv.areaTrigger and the AreaTrigger kind (part of the engine's registrations).
bool registerAreaTriggerNamespace(LuaVM& vm);
// A trigger as a script value: the value that made it when that still lives, a handle of id 0 when
// it was collected, a new handle for a trigger no script made, nil for an unknown id.
void pushAreaTrigger(lua_State* L, int32_t iId);
// The live trigger of an AreaTrigger argument: the typed userdata check for any other value,
// "AreaTrigger does not exist" for one that is gone.
AreaTrigger& checkAreaTrigger(lua_State* L, int iIndex);

// The trigger's contents as an array (from 1) of script values (what AreaTrigger:getContents
// gives): bodies, lifts, characters, harvestables and other triggers; any other kind is logged and
// left out.
void pushAreaTriggerContents(lua_State* L, const AreaTrigger& trigger);

// The serialised arguments: the header, the trigger's weak script reference, then an array of
// userdata values (Body, Lift, Character, Harvestable, AreaTrigger and the object's id); an object
// of any other kind is logged and written as nil.
void writeAreaTriggerArguments(BitStream& stream, const AreaTrigger& trigger,
                               const std::vector<AreaTriggerContent>& vecObjects);
// The area trigger manager's callback sink: the binding's method of its script instance, with the
// arguments, runs at the script manager's next update. Nothing without a script manager.
void queueAreaTriggerCallback(const AreaTrigger& trigger, AreaTriggerEvent eEvent,
                              const AreaTriggerBinding& binding,
                              const std::vector<AreaTriggerContent>& vecObjects);

// The arguments of a projectile binding: the header, the trigger's weak script reference, the hit
// position, the air time, the velocity, the projectile's name, the shooter (a Shape, Harvestable,
// Player or, on the host, Unit userdata; nil otherwise), the damage, nil, the normal and the
// projectile's uuid.
void writeAreaTriggerProjectileArguments(BitStream& stream, const AreaTrigger& trigger,
                                         const ProjectileTriggerContact& contact);
// The triggers' projectile sink: each projectile binding is called at once, in binding order,
// until one returns true (the projectile stops there). False without a script manager.
bool callAreaTriggerProjectile(const AreaTrigger& trigger, const ProjectileTriggerContact& contact);

} // namespace ScriptApi
