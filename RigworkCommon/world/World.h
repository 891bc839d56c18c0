#pragma once
// A world of the game: its id, its terrain settings and bounds, its physics, its script instance
// and class record, the data it was created with, and the cell load requests that keep cells
// loaded for players and scripts. Game-logic side only.
#include "script/LuaScriptClasses.h"
#include "world/TerrainInfo.h"
#include "world/WorldDatabaseRequests.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class PhysicsBase;
class Player;

// A request that keeps one cell loaded and calls back once it is (the log calls it a player
// dummy). States: 0 pending, 1 requested, 2 loaded (callback called with the id), 3 finished
// (dropped by the next World::update).
struct CellLoadRequest {
  enum State : int32_t { Pending = 0, Requested = 1, Loaded = 2, Finished = 3 };
  int32_t iId = 0;
  std::shared_ptr<Player> pOwner; // empty for requests without a player
  int32_t iX = 0, iY = 0;
  std::function<void(int32_t)> callback;
  int32_t iState = Pending;
  bool bReload = false;
};

class World {
public:
  explicit World(uint16_t uWorldId) : m_uWorldId(uWorldId) {}
  World(uint16_t uWorldId, const TerrainInfo& terrainInfo)
      : m_terrainInfo(terrainInfo), m_uWorldId(uWorldId) {}
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  uint16_t getWorldId() const { return m_uWorldId; }
  bool isIndoor() const { return m_terrainInfo.bIsIndoor; }
  // An indoor world is one cell and accepts any cell; an outdoor one only those in its bounds.
  bool acceptsCell(int32_t iX, int32_t iY) const { return isIndoor() || m_terrainInfo.containsCell(iX, iY); }

  // ---- save database loads (host) ----
  // Remembers a request opened for a cell feature, so that its answer finds the cell again.
  void recordDatabaseRequest(int32_t iRequestId, int32_t iCellX, int32_t iCellY, uint32_t uFeature);
  // The save database has loaded the objects of the request: the cell gains the feature and
  // stops waiting for that request. An unknown id is reported and ignored.
  void onDatabaseCellLoaded(uint32_t uRequestId);
  uint32_t getPresentFeatures(int32_t iCellX, int32_t iCellY) const;
  const std::vector<int32_t>& getPendingDatabaseRequests(int32_t iCellX, int32_t iCellY) const;
  bool hasDatabaseRequest(int32_t iRequestId) const { return m_mapDatabaseRequests.count(iRequestId) != 0; }

  WorldDatabaseRequests m_databaseRequests; // copied from the world manager on the host

  // Asks for a cell to be loaded for the owner (may be empty) and calls back with the request id
  // once it is. Returns the request id, or 0 (nothing created) for a cell outside the bounds.
  int32_t loadCell(std::shared_ptr<Player> pOwner, int32_t iX, int32_t iY,
                   std::function<void(int32_t)> callback);
  // Finishes a request; false when no request has the id.
  bool releaseCellRequest(int32_t iRequestId);
  const std::vector<CellLoadRequest>& getLoadRequests() const { return m_vecLoadRequests; }

  // Per tick: drops the finished requests.
  void update();
  // First tick of a frame: runs the requests whose cells are loaded. Static terrain is generated
  // whole when the world is created, so there the host finishes every new request at once. No
  // cell generator runs yet, so a cell inside the bounds counts as loaded on this pass: its
  // callback runs here, never inside loadCell.
  void updateWantedCells();

  TerrainInfo m_terrainInfo;
  std::shared_ptr<PhysicsBase> m_pPhysics; // empty until the world's physics is created
  int32_t m_iSeed = 0;
  int32_t m_iScriptRef = -2;
  WorldScriptClass m_scriptClass;
  Json::Value m_data; // the data the world was created with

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

  std::vector<CellLoadRequest> m_vecLoadRequests;
  int32_t m_iNextLoadRequestId = 1;
  uint16_t m_uWorldId;
  std::map<int32_t, DatabaseRequest> m_mapDatabaseRequests;
  std::map<int32_t, CellDatabaseState> m_mapCellDatabaseStates; // by cell index
};
