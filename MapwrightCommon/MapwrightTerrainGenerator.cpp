/*
 * Carries the editor's layout into the terrain script and collects the cells the preview has to
 * rebuild. A reset replaces the script's whole world and discards what was queued for the last
 * one, while single edits wait as updates until the next successful take. One mutex keeps these
 * script calls apart from the workers' queries.
 */
#include "MapwrightCommon/MapwrightTerrainGenerator.h"

#include "core/Log.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptUtils.h"

#include <lua.hpp>

#include <algorithm>

namespace terrain {

MapwrightTerrainGenerator::MapwrightTerrainGenerator(const std::string& sScriptPath)
    : ScriptTerrainGenerator(sScriptPath, Json::Value()) {}

MapwrightTerrainGenerator::~MapwrightTerrainGenerator() = default;

void MapwrightTerrainGenerator::beginAccess() {
  // Locked by hand because the lock outlives this function; the same thread must call endAccess,
  // and must not call reset in between, as the mutex is not recursive.
  m_mutex.lock();
  ScriptTerrainGenerator::beginAccess();
}

void MapwrightTerrainGenerator::endAccess() {
  ScriptTerrainGenerator::endAccess();
  m_mutex.unlock();
}

void MapwrightTerrainGenerator::reset(const IntPos& newMin, const IntPos& newEnd, const Json::Value& world,
                                      const IntPos& oldMin, const IntPos& oldEnd) {
  std::lock_guard lock(m_mutex);
  // Updates left from the previous layout would otherwise be applied on top of the new one.
  m_vecPendingUpdates.clear();
  m_vecPendingCells.clear();
  // Cells that left the world are regenerated too, so the rectangle spans both extents.
  const int32_t iMinY = std::min(newMin.y, oldMin.y), iEndY = std::max(newEnd.y, oldEnd.y);
  // Growing from (-2, -2)..(2, 2) to (-4, -4)..(4, 4) queues 64 cells, and so does shrinking back.
  const int32_t iMinX = std::min(newMin.x, oldMin.x), iEndX = std::max(newEnd.x, oldEnd.x);
  for (int32_t y = iMinY; y < iEndY; ++y)
    for (int32_t x = iMinX; x < iEndX; ++x)
      m_vecPendingCells.push_back(IntPos{x, y});

  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  // Every world gets its chance: a script that failed on the last one is asked again.
  if (!prepare("Create", true)) return;
  // The ends are exclusive, hence the - 1: an extent from -4 to 4 is passed as -4, 3, -4, 3, 0.
  for (int32_t i : {newMin.x, newEnd.x - 1, newMin.y, newEnd.y - 1, 0})
    lua_pushnumber(L, double(i));
  ScriptUtils::pushJson(L, world);
  const bool bCreated = getVM().call(0);
  setScriptFailed(!bCreated);
  if (!bCreated)
    RW_LOG_ERROR("Terrain script '", getScriptPath(), "' failed in Create; the preview shows no terrain");
}

std::vector<IntPos> MapwrightTerrainGenerator::takePendingCells() {
  std::unique_lock lock(m_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return {};
  clearHeightCache();
  // An update queued without cells stays pending until a later take finds some.
  if (m_vecPendingCells.empty()) return {};
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  for (const Json::Value& update : m_vecPendingUpdates) {
    if (!prepare("LoadTerrain")) break;
    ScriptUtils::pushJson(L, update);
    if (!getVM().call(0))
      RW_LOG_ERROR("Terrain script '", getScriptPath(),
                   "' failed in LoadTerrain; the preview keeps its old terrain");
  }
  // Emptied even after a failure, so a failing update is not tried again each frame.
  m_vecPendingUpdates.clear();
  std::vector<IntPos> vecCells;
  vecCells.swap(m_vecPendingCells);
  return vecCells;
}

// Cells are appended as they come: one changed by two edits before a take is listed twice.
void MapwrightTerrainGenerator::queueChange(const std::vector<IntPos>& vecCells, const Json::Value& update) {
  m_vecPendingCells.insert(m_vecPendingCells.end(), vecCells.begin(), vecCells.end());
  m_vecPendingUpdates.push_back(update);
}

} // namespace terrain
