/*
 * Each load throws a RigworkException with its own message instead of returning progress, so no
 * staged loading begins for these three states.
 */
#include "Boltvale/PlayState.h"

#include "Boltvale/EditorStates.h"
#include "core/RigworkException.h"

LoadProgress PlayState::load() {
  throw RigworkException("Playing a game is not available in this build yet.");
}

LoadProgress PlotsmithState::load() {
  throw RigworkException("The tile editor is not available in this build yet.");
}

LoadProgress MapwrightState::load() {
  throw RigworkException("The world editor is not available in this build yet.");
}
