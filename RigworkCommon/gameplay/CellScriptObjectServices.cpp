/*
 * Forwards the arrival and release of cells and worlds to the unit manager and the pathfinder,
 * looking up both globals at each call, so registration does not depend on either existing yet.
 */
#include "gameplay/CellScriptObjectServices.h"

#include "unit/Pathfinder.h"
#include "unit/UnitManager.h"
#include "world/CellParts.h"

void registerCellScriptObjectServices() {
  CellScriptObjectServices services;
  services.fnCellPresent = [](uint16_t uWorldId, int32_t iCellX, int32_t iCellY) {
    if (g_rigworkUnitManager) g_rigworkUnitManager->addActiveCell(uWorldId, iCellX, iCellY);
  };
  services.fnWorldPresent = [](uint16_t uWorldId) {
    if (g_rigworkUnitManager) g_rigworkUnitManager->addWholeWorld(uWorldId);
  };
  // A whole world's units stay active for the rest of the game; only its nodes unload.
  services.fnReleaseCell = [](uint16_t uWorldId, int32_t iCellX, int32_t iCellY) {
    // The two globals are tested separately: without a unit manager the cell's path nodes are
    // still unloaded.
    if (g_rigworkUnitManager) g_rigworkUnitManager->removeActiveCell(uWorldId, iCellX, iCellY);
    if (g_rigworkPathfinder) g_rigworkPathfinder->unloadCell(uWorldId, iCellX, iCellY);
  };
  services.fnReleaseWorld = [](uint16_t uWorldId) {
    if (g_rigworkPathfinder) g_rigworkPathfinder->unloadWorld(uWorldId);
  };
  setCellScriptObjectServices(std::move(services));
}
