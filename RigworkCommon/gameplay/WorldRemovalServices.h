#pragma once
// Fills the world manager's removal services: when a world is taken away its harvestables are
// marked for destruction, and the player whose current character stands in it lets go of it.
// Called at start-up, by the program and by the tests that need it.
void registerWorldRemovalServices();
