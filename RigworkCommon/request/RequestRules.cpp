#include "request/RequestRules.h"

#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "request/BuildRequests.h"

namespace RequestRules {

bool restrictionsOn() {
  GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.bEnableRestrictions != 0;
}

bool limitedInventory() {
  GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.bEnableLimitedInventory != 0;
}

bool withinGrid(const Vec3i& v) {
  for (int i = 0; i < 3; ++i)
    if (v[i] < -BuildRequestHandler::kMaxGridCoordinate || v[i] > BuildRequestHandler::kMaxGridCoordinate)
      return false;
  return true;
}

} // namespace RequestRules
