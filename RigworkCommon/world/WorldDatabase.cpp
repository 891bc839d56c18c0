// A world's side of the save database's loads: which request belongs to which cell feature.
#include "world/World.h"

#include "core/Assert.h"

#include <algorithm>

void World::recordDatabaseRequest(int32_t iRequestId, int32_t iCellX, int32_t iCellY, uint32_t uFeature) {
  m_mapDatabaseRequests[iRequestId] = DatabaseRequest{iCellX, iCellY, uFeature};
  m_mapCellDatabaseStates[cellIndex(iCellX, iCellY)].vecPendingDatabaseRequests.push_back(iRequestId);
}

void World::onDatabaseCellLoaded(uint32_t uRequestId) {
  auto itrRequest = m_mapDatabaseRequests.find(int32_t(uRequestId));
  if (itrRequest == m_mapDatabaseRequests.end()) {
    RW_ASSERT_TEXT("itrRequest != m_mapDatabaseRequests.end()");
    return;
  }
  const DatabaseRequest request = itrRequest->second;
  CellDatabaseState& cell = m_mapCellDatabaseStates[cellIndex(request.iCellX, request.iCellY)];
  cell.uPresentFeatures |= request.uFeature;
  auto& vecPending = cell.vecPendingDatabaseRequests;
  vecPending.erase(std::remove(vecPending.begin(), vecPending.end(), int32_t(uRequestId)), vecPending.end());
  m_mapDatabaseRequests.erase(itrRequest);
}

uint32_t World::getPresentFeatures(int32_t iCellX, int32_t iCellY) const {
  auto it = m_mapCellDatabaseStates.find(cellIndex(iCellX, iCellY));
  return it == m_mapCellDatabaseStates.end() ? 0u : it->second.uPresentFeatures;
}

const std::vector<int32_t>& World::getPendingDatabaseRequests(int32_t iCellX, int32_t iCellY) const {
  static const std::vector<int32_t> kNone;
  auto it = m_mapCellDatabaseStates.find(cellIndex(iCellX, iCellY));
  return it == m_mapCellDatabaseStates.end() ? kNone : it->second.vecPendingDatabaseRequests;
}
