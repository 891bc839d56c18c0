#pragma once
// What a character needs of the parts it sits in: where the part is, and how it lets go of its
// user. The consumer owns the interface; the interactable library fills it at start-up
// (registerPartControllers). An empty member means the service is not there: a character is then
// locked to a part without being moved, and a downed character keeps its seat.
//
// Threads: set while no tick runs; read on the main thread.
#include <LinearMath/btTransform.h>

#include <functional>

class ControllerBase;

struct CharacterSeatHooks {
  // The world frame a seated character takes in that part (the gyro joint's frame for a part
  // with a gyro); false when the part has no place in a world.
  std::function<bool(ControllerBase&, btTransform&)> fnSeatTransform;
  // The part lets go of whoever it holds (its releaseInteraction).
  std::function<void(ControllerBase&)> fnReleaseInteraction;
};

const CharacterSeatHooks& getCharacterSeatHooks();
void setCharacterSeatHooks(const CharacterSeatHooks& hooks);
