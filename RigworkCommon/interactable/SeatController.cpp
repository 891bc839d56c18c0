// The seat and the camera seat: what they read from their definition, the seated player's keys,
// the window's grid, the seat effect and their links to the parts the seat uses.
#include "body/RigidBody.h"
#include "character/Character.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "interactable/PartWindow.h"

#include <json/value.h>

SeatController::~SeatController() {
  // Destroyed explicitly, because dropping this shared_ptr would not end the effect while
  // something else still holds it.
  if (m_pEffect) m_pEffect->destroy();
}

bool SeatController::loadDefinition(const Json::Value& definition) {
  m_seat.readDescription(definition);
  if (definition.isObject() && definition["effect"].isString())
    m_effectName = definition["effect"].asString();
  return true;
}

// Null, the builder type and a tumbling character are refused. Occupancy is not looked at here.
bool SeatController::canSeat(const Character* pCharacter) const {
  if (!pCharacter || pCharacter->m_uidCharacterType == Character::kBuilderType) return false;
  return !pCharacter->isTumbling();
}

bool SeatController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (!pCharacter) return true;
  // Only notes the request: an id above 0 makes hasSettingsChanged true, writeSettings sends it
  // and clearSettingsChanged resets it to -1. Nobody is seated or unseated here, and the alerts
  // below do not hold the request back.
  m_seat.m_iPendingUserId = pCharacter->getId();
  const bool bOccupied = m_seat.getUser() != nullptr;
  if (getControllerType() == ControllerType_Steering && !bOccupied) {
    std::shared_ptr<RigidBody> pBody = getBody();
    if (pBody && pBody->isOnLift()) PartAlert::show("#{ALERT_DRIVERS_SEAT_ON_LIFT}", 8.0f);
  }
  const bool bLocal = pCharacter->m_bIsPlayer && pCharacter->m_uOwnerUserId == g_localUserId;
  // A player already seated comes through here too in order to get up, but is then held by a part,
  // so the occupied alert appears only to one who is not held.
  if (bLocal && !pCharacter->getLockingInteractable() && bOccupied)
    PartAlert::show("#{ALERT_DRIVERS_SEAT_OCCUPIED}");
  return true;
}

void SeatController::releaseInteraction() {
  // unseat asserts when there is no user, hence the test.
  if (m_seat.getUser()) m_seat.unseat();
}

// Does nothing for a character that another part holds. If this seat holds it without having it as
// user, just the lock is released, with no sound or window step.
void SeatController::releaseCharacter(Character& character) {
  if (character.getLockingInteractable().get() != this) return;
  if (m_seat.getUser().get() == &character)
    m_seat.unseat();
  else
    character.updateInteractableLock(nullptr, false);
  setChanged();
}

bool SeatController::onAction(uint32_t uAction) {
  const std::shared_ptr<Character>& pUser = m_seat.getUser();
  if (uAction >= ControllerAction::Item0 && uAction <= ControllerAction::Item9) {
    const uint32_t uIndex = uAction - ControllerAction::Item0;
    const auto& vecChildren = m_seat.getChildren();
    // Item0 is index 0, so Item3 presses the fourth child. With only three children the key does
    // nothing but still counts as handled.
    if (uIndex < vecChildren.size()) {
      // A copy of the pointer keeps the child alive if its reaction changes the links and with
      // them this list.
      const std::shared_ptr<ControllerBase> pChild = vecChildren[uIndex];
      pChild->onInteract(pUser);
    }
    return true;
  }
  switch (uAction) {
  case ControllerAction::Use:
  case ControllerAction::Jump:
    // Getting up is a request as well: the user's own id goes out, and the host unseats because it
    // matches the seated character.
    onInteract(pUser);
    return true;
  case ControllerAction::Attack:
  case ControllerAction::Create:
    return true;
  default:
    return false;
  }
}

// Finds its child by the index at the time of release, so a link change between press and release
// can lead to another child.
bool SeatController::onActionRelease(uint32_t uAction) {
  if (uAction < ControllerAction::Item0 || uAction > ControllerAction::Item9) return false;
  const uint32_t uIndex = uAction - ControllerAction::Item0;
  const auto& vecChildren = m_seat.getChildren();
  if (uIndex < vecChildren.size()) {
    const std::shared_ptr<ControllerBase> pChild = vecChildren[uIndex];
    pChild->onInteractRelease(m_seat.getUser());
  }
  return true;
}

bool SeatController::addChild(const std::shared_ptr<ControllerBase>& pChild) {
  // The base class decides whether the link is allowed; the seat list follows only after it
  // agrees. True does not mean that the child got a key slot, since the component filters by input
  // type.
  if (!ControllerBase::addChild(pChild)) return false;
  m_seat.addChild(pChild);
  return true;
}

bool SeatController::removeChild(const std::shared_ptr<ControllerBase>& pChild) {
  if (!ControllerBase::removeChild(pChild)) return false;
  m_seat.removeChild(pChild.get());
  return true;
}

uint32_t SeatController::removeAllChildren() {
  // The seat list holds shared pointers of its own, so it has to be emptied along with the base
  // class links or it would keep the children alive.
  m_seat.clearChildren();
  return ControllerBase::removeAllChildren();
}

void SeatController::validateConnections() {
  ControllerBase::validateConnections();
  m_seat.validateConnections();
}

void SeatController::detachForRemoval(uint16_t uWorldId) {
  m_seat.clearChildren();
  ControllerBase::detachForRemoval(uWorldId);
}

void SeatController::updateVisuals(float) {
  // Null while this seat has no window on show, and then nothing is sent.
  PartGui* pGui = PartWindow::shownWindow(m_partWindow, getId());
  if (pGui == nullptr) return;
  const auto& vecChildren = m_seat.getChildren();
  uint32_t uIndex = 0;
  for (const std::shared_ptr<ControllerBase>& pChild : vecChildren) {
    Json::Value item(Json::objectValue);
    const std::shared_ptr<ChildShape>& pShape = pChild->getHostShape();
    // A child without a host shape sends a default Uuid, so the slot still has an itemId.
    item["itemId"] = pShape ? pShape->getUuid().toString() : Uuid().toString();
    item["active"] = pChild->isActive();
    pGui->setWidget(getId(), "ButtonGrid", "item" + std::to_string(uIndex++), item);
  }
  // uIndex carries on from the loop above: with three children, item0 to item2 are filled and
  // item3 to item9 get a null value.
  for (; uIndex < uint32_t(kMaxSeatChildren); ++uIndex)
    pGui->setWidget(getId(), "ButtonGrid", "item" + std::to_string(uIndex), Json::Value());
}

void SeatController::tick() {
  // Created on the first tick that finds an effect name, a host shape with a body and the effect
  // manager; until then each tick tries again.
  if (!m_pEffect && !m_effectName.empty() && m_pHostShape && g_rigworkEffectManager) {
    if (std::shared_ptr<RigidBody> pBody = m_pHostShape->getBody())
      m_pEffect = g_rigworkEffectManager->createEffect(m_effectName, pBody->getWorldId(), false,
                                                       EffectHost::Interactable, int32_t(getId()));
  }
  if (!m_pEffect) return;
  const bool bSeated = m_seat.getUser() != nullptr;
  // Compares the wanted state with the playing one, so an effect that ends by itself while
  // somebody sits is started again on the next tick.
  if (bSeated && !m_pEffect->isPlaying())
    m_pEffect->start(0.0f);
  else if (!bSeated && m_pEffect->isPlaying())
    m_pEffect->stop();
}

bool SeatController::readSettings(BitStream& stream, uint64_t uSender) {
  int32_t iCharacterId = 0;
  if (!stream.Read(iCharacterId)) return false;
  if (m_seat.applyRequest(iCharacterId, uSender)) setChanged();
  // A refused request was still read in full, so it returns true; false is kept for a failed read.
  // Only an accepted one marks the seat changed.
  return true;
}

bool CameraController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  // Goes straight to seat, past the pending id and the checks of applyRequest. An occupied camera
  // seat ignores the call.
  if (pCharacter && !m_seat.getUser()) m_seat.seat(pCharacter);
  return true;
}

bool CameraController::onAction(uint32_t uAction) {
  if ((uAction == ControllerAction::Use || uAction == ControllerAction::Jump ||
       uAction == ControllerAction::Exit) &&
      m_seat.getUser())
    m_seat.unseat();
  // True for keys without an effect too, so none is reported as unhandled while the camera is in
  // use.
  return true;
}
