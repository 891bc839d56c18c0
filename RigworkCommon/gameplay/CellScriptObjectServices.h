#pragma once
// Fills the world's cell script-object services: the units of a loaded cell (or of a world loaded
// whole) stay active in the unit manager and leave with their cell, and the path graph unloads the
// nodes of a cell, or of a whole world, that goes. Called at start-up, by the program and by the
// tests that need it.
void registerCellScriptObjectServices();
