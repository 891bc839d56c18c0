/*
 * Rule checks and a lift lookup for request handlers, answered from the global game script, shape
 * manager and lift manager or from the sender's context. They keep no state of their own and
 * change nothing in the world. When the script or manager they need is absent, they give the empty
 * answer: no restrictions, no item limit, nothing to carry, no lift.
 */
#include "request/RequestRules.h"

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/UuidConstants.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "gameplay/GameScript.h"
#include "interactable/ControllerBase.h"
#include "network/NetLog.h"
#include "request/RequestContext.h"
#include "shape/ShapeManager.h"

namespace RequestRules {

bool restrictionsOn() {
  GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.bEnableRestrictions != 0;
}

bool limitedInventory() {
  GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.bEnableLimitedInventory != 0;
}

bool canCarry(const ChildShape& shape, const ControllerBase* pController) {
  if (g_rigworkShapeManager == nullptr) return false;
  const ShapeManager& shapes = *g_rigworkShapeManager;
  // Tested first, so a definition that forbids erasing overrides both the carry flag and the
  // controller.
  if (shapes.getRestrictions(shape.getUuid()) & ShapeRestriction::Erase) return false;
  if (shapes.getShapeFlags(shape.getUuid()) & ShapeFlag::CarryItem) return true;
  return pController && pController->canCarry();
}

bool withinGrid(const Vec3i& v) {
  // Both bounds are inclusive: 4194304 (1 << 22) passes on each axis, 4194305 is refused.
  for (int i = 0; i < 3; ++i)
    if (v[i] < -kMaxGridCoordinate || v[i] > kMaxGridCoordinate) return false;
  return true;
}

std::shared_ptr<Lift> liftOf(const RigidBody& body) {
  // The lift id is read only once the body is known to be on a lift.
  if (!body.isOnLift() || !g_rigworkLiftManager) return nullptr;
  return g_rigworkLiftManager->getLift(uint32_t(body.m_iLiftId));
}

bool senderHolds(const RequestContext& ctx, const Uuid& tool, const char* szWhat) {
  // The held item is what the sender's own client reported for its character (message 31), so a
  // client can only paint or wire with the tool it shows everybody in its hand.
  if (ctx.pCharacter && ctx.pCharacter->m_uidHeldItem == tool) return true;
  // A sender without a character ends up here too and is refused with the same warning.
  NET_LOG_WARNING("Client ", ctx.uUserId, " tried to ", szWhat, " without holding the ",
                  tool == kPaintTool     ? "paint tool"
                  : tool == kConnectTool ? "connect tool"
                                         : "tool");
  return false;
}

} // namespace RequestRules
