#pragma once
// A world of the game as far as its script needs it so far: its id, its script instance and class
// record, and the data it was created with. Game-logic side only.
#include "script/LuaScriptClasses.h"
#include "world/WorldDatabaseRequests.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <vector>

class World {
public:
  explicit World(uint16_t uWorldId) : m_uWorldId(uWorldId) {}
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  uint16_t getWorldId() const { return m_uWorldId; }

  // ---- save database loads (host) ----
  // Remembers a request opened for a cell feature, so that its answer finds the cell again.
  void recordDatabaseRequest(int32_t iRequestId, int32_t iCellX, int32_t iCellY, uint32_t uFeature);
  // The save database has loaded the objects of the request: the cell gains the feature and
  // stops waiting for that request. An unknown id is reported and ignored.
  void onDatabaseCellLoaded(uint32_t uRequestId);
  uint32_t getPresentFeatures(int32_t iCellX, int32_t iCellY) const;
  const std::vector<int32_t>& getPendingDatabaseRequests(int32_t iCellX, int32_t iCellY) const;
  bool hasDatabaseRequest(int32_t iRequestId) const { return m_mapDatabaseRequests.count(iRequestId) != 0; }

  WorldDatabaseRequests m_databaseRequests;  // copied from the world manager on the host

  int32_t m_iScriptRef = -2;
  WorldScriptClass m_scriptClass;
  Json::Value m_data;  // the data the world was created with

private:
  struct DatabaseRequest {
    int32_t iCellX = 0;
    int32_t iCellY = 0;
    uint32_t uFeature = 0;
  };
  struct CellDatabaseState {
    uint32_t uPresentFeatures = 0;
    std::vector<int32_t> vecPendingDatabaseRequests;
  };
  static int32_t cellIndex(int32_t iCellX, int32_t iCellY) { return (iCellY + 128) * 256 + (iCellX + 128); }

  uint16_t m_uWorldId;
  std::map<int32_t, DatabaseRequest> m_mapDatabaseRequests;
  std::map<int32_t, CellDatabaseState> m_mapCellDatabaseStates;  // by cell index
};
