/*
 * Fills a table of plain functions through which portal transfers reach bodies, seats, players,
 * units and shape requests, then hands it over in one call. The functions capture nothing and read
 * the global managers anew on each call, so a manager may be created after registration or be gone
 * later. Without its manager a lookup gives null, -1 or an untouched list, and a queue call drops
 * its work silently.
 */
#include "request/PortalServices.h"

#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"
#include "request/RequestManager.h"
#include "unit/UnitManager.h"
#include "world/Portal.h"

#include <set>

namespace {

std::shared_ptr<RigidBody> findBody(int32_t iBodyId) {
  return g_rigworkCreationManager ? g_rigworkCreationManager->getBody(iBodyId) : nullptr;
}

// The set removes duplicates but orders bodies by pointer address, so the order of the result
// means nothing. Earlier contents of vecOut are replaced.
void collectCreation(const std::shared_ptr<RigidBody>& pBody,
                     std::vector<std::shared_ptr<RigidBody>>& vecOut) {
  if (!g_rigworkCreationManager) return;
  std::set<std::shared_ptr<RigidBody>> setBodies;
  g_rigworkCreationManager->collectConnectedBodies(pBody, setBodies);
  vecOut.assign(setBodies.begin(), setBodies.end());
}

// Appends to vecOut without clearing it, so a caller can gather the seats of several bodies in one
// list.
void seatedCharacters(const RigidBody& body, std::vector<int32_t>& vecOut) {
  if (!g_rigworkCreationManager) return;
  for (const std::shared_ptr<ChildShape>& pShape :
       g_rigworkCreationManager->getBodyChildShapes(body.getBodyId())) {
    if (!pShape || pShape->m_uControllerId == 0) continue;
    auto pSeat = std::dynamic_pointer_cast<SeatController>(
        g_rigworkCreationManager->getController(pShape->m_uControllerId));
    // The cast gives null for a controller that is not a seat; an id of 0 or below counts as an
    // empty seat.
    if (pSeat && pSeat->getSeatedCharacterId() > 0) vecOut.push_back(pSeat->getSeatedCharacterId());
  }
}

bool tickPose(const RigidBody& body, PortalPose& out) {
  std::shared_ptr<BodyPhysicsProxy> pProxy =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(body.getBodyId()) : nullptr;
  if (!pProxy) {
    // Not simulated yet: it stands where it was placed.
    out = PortalPose{body.getGridOrigin(), body.getGridRotation()};
    return true;
  }
  const btTransform frame = pProxy->getWorldMatrix();
  const btVector3& origin = frame.getOrigin();
  const btQuaternion rotation = frame.getRotation();
  out.position = Vec3(origin.x(), origin.y(), origin.z());
  // Quat takes w first, while Bullet keeps it last: no rotation, (0, 0, 0, 1) in Bullet, becomes
  // Quat(1, 0, 0, 0).
  out.rotation = Quat(rotation.w(), rotation.x(), rotation.y(), rotation.z());
  return true;
}

// A character locked to something other than a seat, or to nothing, is left as it is.
void releaseFromSeat(Character& character) {
  if (auto pSeat = std::dynamic_pointer_cast<SeatController>(character.getLockingInteractable()))
    pSeat->releaseCharacter(character);
}

} // namespace

void registerPortalServices() {
  PortalServices services;
  services.findBody = findBody;
  services.collectCreation = collectCreation;
  services.seatedCharacters = seatedCharacters;
  services.tickPose = tickPose;
  services.releaseFromSeat = releaseFromSeat;
  services.findPlayerId = [](uint64_t uUserId) {
    return g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerIdByUserId(uUserId) : -1;
  };
  services.queuePlayerSwap = [](const PlayerCharacterSwap& swap) {
    if (g_rigworkPlayerManager)
      g_rigworkPlayerManager->queueCharacterSwap(swap.uUserId, swap.uNewCharacterId, swap.uFlag != 0);
  };
  services.queueUnitSwap = [](const UnitCharacterSwap& swap) {
    if (g_rigworkUnitManager) g_rigworkUnitManager->queueCharacterSwap(swap.iUnitId, swap.uNewCharacterId);
  };
  // The new body comes first, in the order TransferShapesParam is filled; swapping the two would
  // still compile.
  services.queueTransferShapes = [](const std::shared_ptr<RigidBody>& pNewBody,
                                    const std::shared_ptr<RigidBody>& pOldBody) {
    if (g_rigworkRequestManager)
      g_rigworkRequestManager->requestTransferShapes(TransferShapesParam{pNewBody, pOldBody});
  };
  setPortalServices(services);
}
