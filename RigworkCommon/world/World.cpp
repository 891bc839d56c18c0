#include "world/World.h"

#include "core/Log.h"
#include "core/net/SharedCore.h"

#include <algorithm>
#include <utility>

int32_t World::loadCell(std::shared_ptr<Player> pOwner, int32_t iX, int32_t iY,
                        std::function<void(int32_t)> callback) {
  if (!acceptsCell(iX, iY)) return 0;
  CellLoadRequest request;
  request.iId = m_iNextLoadRequestId++;
  request.pOwner = std::move(pOwner);
  request.iX = iX;
  request.iY = iY;
  request.callback = std::move(callback);
  m_vecLoadRequests.push_back(std::move(request));
  RW_LOG(UTILS::LogFlag::Default, "Created load player dummy at ", iX, ", ", iY, " in world ", m_uWorldId);
  return m_vecLoadRequests.back().iId;
}

bool World::releaseCellRequest(int32_t iRequestId) {
  for (CellLoadRequest& request : m_vecLoadRequests) {
    if (request.iId != iRequestId) continue;
    if (request.iState != CellLoadRequest::Finished) request.iState = CellLoadRequest::Finished;
    RW_LOG(UTILS::LogFlag::Default, "Released Cell Handle");
    return true;
  }
  return false;
}

void World::update() {
  auto itEnd =
      std::stable_partition(m_vecLoadRequests.begin(), m_vecLoadRequests.end(),
                            [](const CellLoadRequest& r) { return r.iState != CellLoadRequest::Finished; });
  for (auto it = itEnd; it != m_vecLoadRequests.end(); ++it)
    RW_LOG(UTILS::LogFlag::Default, "Removed ", it->bReload ? "reload" : "load", " player dummy at ", it->iX,
           ", ", it->iY, " in world ", m_uWorldId);
  m_vecLoadRequests.erase(itEnd, m_vecLoadRequests.end());
}

void World::updateWantedCells() {
  const bool bStatic = m_terrainInfo.m_bStatic;
  if (bStatic && !SharedCore::isServer()) return;
  // By index: a callback may ask for further cells, which then wait for the next pass.
  const size_t uCount = m_vecLoadRequests.size();
  for (size_t i = 0; i < uCount; ++i) {
    CellLoadRequest& request = m_vecLoadRequests[i];
    if (request.bReload || request.iState > CellLoadRequest::Requested) continue;
    request.iState = bStatic ? CellLoadRequest::Finished : CellLoadRequest::Loaded;
    const int32_t iId = request.iId;
    std::function<void(int32_t)> callback = std::move(request.callback);
    if (callback) callback(iId);
  }
}
