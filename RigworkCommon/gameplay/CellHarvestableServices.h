#pragma once
// Fills the world's cell harvestable services: the harvestables a generated cell places are made
// here (ids of kind 7 from the game's id provider) on the cell's worker task, given the
// placement's colour and parameters, and joined to the harvestable manager once the logic thread
// applies the cell. Called at start-up, by the program and by the tests that need it.
void registerCellHarvestableServices();
