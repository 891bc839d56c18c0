#pragma once
// Fills the controller row of the creation manager's hooks (creation/CreationHooks.h): its tick
// calls the controllers' updateTick, removal, creation check and frame steps through it.
// Called at start-up with the controller constructors (registerPartControllers).
void registerCreationControllerServices();

class ControllerBase;

// The set-ups of a controller that was just registered (the creation manager's fnSetUp): a scripted
// part takes its part's script data ("data") and, when its "filename" and "classname" are both
// given, starts its script (else the error line and no script); a controller with a steering
// component takes the wheel's pivot and axis from its part's skeleton, and is refused (false, with
// the warning line) when its host shape has no definition. Every other controller: true.
bool setUpRegisteredController(ControllerBase& controller);
