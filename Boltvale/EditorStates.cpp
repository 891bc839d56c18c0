/*
 * Both editor loads end in a RigworkException, so neither ever returns a LoadProgress to its
 * caller.
 */
#include "Boltvale/EditorStates.h"

#include "core/RigworkException.h"

LoadProgress PlotsmithState::load() {
  throw RigworkException("The tile editor is not available in this build yet.");
}

LoadProgress MapwrightState::load() {
  throw RigworkException("The world editor is not available in this build yet.");
}
