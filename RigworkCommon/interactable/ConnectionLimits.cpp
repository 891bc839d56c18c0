// The link limits of the parts that have their own: engines, seats, the driver's seat, sequences
// and the survival thruster.
#include "body/Joint.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"

#include <algorithm>

namespace {
// The count passes through unchanged, so it can be zero or negative: a limit of 10 with 10 links
// gives 0 and shows the alert.
int32_t withAlert(int32_t iFree, bool bShowMessage, const char* szText = "#{ALERT_MAX_CONNECTIONS}") {
  if (iFree <= 0 && bShowMessage) PartAlert::show(szText);
  return iFree;
}
} // namespace

int32_t MotorController::getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const {
  // A type this part does not take returns 0 before withAlert, so no message about a full part
  // appears.
  if ((uType & (ConnectionType::Bearing | 128u)) == 0) return 0;
  // Joints and controllers share one limit: with 3 joints and 2 controllers linked, five places
  // are gone.
  return withAlert(kMaxLinks - int32_t(m_listChildJoints.size()) - int32_t(m_listChildControllers.size()),
                   bShowMessage, "#{ALERT_MAX_CONNECTIONS_BEARINGS}");
}

int32_t SeatController::getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const {
  // The asked type and the seat's own output must both contain Seated.
  if ((uType & getConnectionTypeOut() & ConnectionType::Seated) == 0) return 0;
  return withAlert(kMaxSeatChildren - int32_t(countSeatChildren()), bShowMessage);
}

int32_t SteeringController::getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const {
  // Types other than Seated are tried first, so a mask holding both kinds gets the answer of this
  // branch. Joints and controllers are counted apart here: bearings use up only joint places,
  // other types only controller places.
  if (uType & getConnectionTypeOut() & ~uint32_t(ConnectionType::Seated)) {
    if (uType & ConnectionType::Bearing)
      return withAlert(int32_t(ControllerBase::kMaxLinks) - int32_t(m_listChildJoints.size()), bShowMessage,
                       "#{ALERT_MAX_CONNECTIONS_BEARINGS}");
    return withAlert(int32_t(ControllerBase::kMaxLinks) - int32_t(m_listChildControllers.size()),
                     bShowMessage);
  }
  if (uType & ConnectionType::Seated)
    return withAlert(kMaxSeatChildren - int32_t(countSeatChildren()), bShowMessage);
  return 0;
}

int32_t SequenceController::getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const {
  if ((uType & getConnectionTypeOut()) == 0) return 0;
  // The limit is a member of the sequence, not a shared constant, and joints and controllers both
  // count against it.
  return withAlert(m_iMaxConnections - int32_t(m_listChildControllers.size()) -
                       int32_t(m_listChildJoints.size()),
                   bShowMessage);
}

// One parent per asked type: a live parent whose outputs overlap the mask takes the place. With a
// single parent that outputs only Logic, asking for Logic gives 0 and asking for Gasoline gives 1.
// Expired parents take no place.
int32_t SurvivalThrusterController::getAvailableParentConnectionCount(uint32_t uType) const {
  auto freeFor = [this](uint32_t uMask) {
    int32_t iTaken = 0;
    for (const std::weak_ptr<ControllerBase>& wp : m_listParentControllers)
      if (std::shared_ptr<ControllerBase> p = wp.lock(); p && (p->getConnectionTypeOut() & uMask)) ++iTaken;
    return 1 - iTaken;
  };
  if (uType & (ConnectionType::Logic | ConnectionType::Power)) return freeFor(uType);
  if (uType & ConnectionType::Gasoline) return freeFor(uType);
  return 0;
}
