#pragma once
// What the controller classes give the shape database: their constructors, one per controller kind
// (registered into its ControllerRegistry), and the set-up of a new controller from the definition
// of its part.
#include <memory>

class ControllerBase;
class ShapeManager;
class Uuid;

// Registers the constructor of every controller class with the shape database's table. Called once
// at start-up by the program (and by the test programs), before parts or replicated controllers are
// created; calling it again changes nothing.
void registerPartControllers();

// Sets a new controller up from its part's definition: its animations, audio event names and
// settings. Springs and pistons of joints without a part uuid get the built-in definitions.
void setupController(const ShapeManager& shapes, const Uuid& uuid,
                     const std::shared_ptr<ControllerBase>& pController);
void setupController(const ShapeManager& shapes, const Uuid& uuid, ControllerBase& controller);
