// Message 50: a client's settings for one part controller, edited in the part's window or read from
// a blueprint on that client.
#include "request/BuildRequests.h"

#include "body/RigidBody.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"

bool BuildRequestHandler::applyInteractableSettings(BitStream& stream, uint64_t uUserId) {
  if (!m_clientCommunication.findClient(uUserId) || !g_rigworkCreationManager) return false;
  uint32_t uControllerId = 0;
  if (!stream.Read(uControllerId)) return false;
  // A controller that is gone, or on its way out, takes no settings.
  std::shared_ptr<ControllerBase> pController = g_rigworkCreationManager->getController(uControllerId);
  if (!pController || pController->wantsDestroyOrUnload()) return false;
  // Settings change a creation as much as wiring does: only from a client whose character is in
  // the creation's world, and only for a part its creation lets players use.
  const uint16_t uWorldId = getClientWorldId(uUserId);
  std::shared_ptr<RigidBody> pBody = pController->getBody();
  if (!pBody || uWorldId == 0xFFFF || pBody->getWorldId() != uWorldId) {
    NET_LOG_WARNING("Client ", uUserId, " tried to change the settings of controller ", uControllerId,
                    " outside its world");
    return false;
  }
  if (!pController->canInteract()) {
    NET_LOG_WARNING("Client ", uUserId, " tried to change the settings of controller ", uControllerId,
                    " that its creation does not let players use");
    return false;
  }
  if (!pController->readSettings(stream, uUserId)) {
    NET_LOG_ERROR("Dropped the settings of controller ", uControllerId, " from client ", uUserId,
                  ": the record is cut short");
    return false;
  }
  return true;
}
