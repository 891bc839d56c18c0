#pragma once
// What area triggers hand to scripts: the arguments of their enter, exit and stay callbacks (the
// trigger, as the weak reference of the script value that made it, and the array of the objects
// concerned), queued for the script manager's next update.
//
// Threads: the logic side, in the area trigger manager's once-a-tick dispatch.
#include "body/AreaTrigger.h"

#include <vector>

class BitStream;

namespace ScriptApi {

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

} // namespace ScriptApi
