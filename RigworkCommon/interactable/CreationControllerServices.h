#pragma once
// Fills the controller row of the creation manager's hooks (creation/CreationHooks.h): its tick
// calls the controllers' updateTick, removal, creation check and frame steps through it.
// Called at start-up with the controller constructors (registerPartControllers).
void registerCreationControllerServices();
