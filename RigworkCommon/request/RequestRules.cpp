#include "request/RequestRules.h"

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"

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
    if (v[i] < -kMaxGridCoordinate || v[i] > kMaxGridCoordinate) return false;
  return true;
}

std::shared_ptr<Lift> liftOf(const RigidBody& body) {
  if (!body.isOnLift() || !g_rigworkLiftManager) return nullptr;
  return g_rigworkLiftManager->getLift(uint32_t(body.m_iLiftId));
}

} // namespace RequestRules
