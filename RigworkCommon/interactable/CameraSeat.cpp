/*
 * Copies a character's seat state into plain ids, leaving the defaults where it is not seated or
 * the seat's part has no body.
 */
#include "interactable/CameraSeat.h"

#include "body/RigidBody.h"
#include "character/Character.h"
#include "creation/ChildShape.h"
#include "interactable/ControllerBase.h"

CameraSeat cameraSeatOf(const Character& character) {
  CameraSeat seat;
  seat.bSeated = character.isSeated();
  if (!seat.bSeated) return seat;
  std::shared_ptr<ControllerBase> pSeat = character.getLockingInteractable();
  if (pSeat && pSeat->m_pHostShape) {
    std::shared_ptr<RigidBody> pBody = pSeat->m_pHostShape->getBody();
    if (pBody) {
      seat.iSeatBodyId = pBody->getBodyId();
      seat.iSeatChildIndex = pSeat->m_pHostShape->getChildIndex();
    }
  }
  // Every negative id becomes -1, while 0 stays a real id.
  seat.iHarvestableId = character.getLockingHarvestableId() >= 0 ? character.getLockingHarvestableId() : -1;
  return seat;
}
