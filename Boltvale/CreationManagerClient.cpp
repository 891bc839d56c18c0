/*
 * Queues work between ticks and frames for the client's creation manager. tick() collects
 * controllers with pending settings and writeNextControllerSettings() drains them one per call,
 * while queueBodyUpdate() fills a fixed array of body ids that frameUpdate() checks and then
 * empties.
 */
#include "CreationManagerClient.h"

#include <algorithm>

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "network/RequestRecords.h"

CreationManagerClient* g_rigworkCreationManagerClient = nullptr;

CreationManagerClient::CreationManagerClient() {
  if (g_rigworkCreationManagerClient != nullptr) RW_ASSERT_TEXT("g_rigworkCreationManagerClient == nullptr");
  g_rigworkCreationManagerClient = this;
}

CreationManagerClient::~CreationManagerClient() {
  // Clears the global only if it still points here, so another instance that took it over stays
  // registered.
  if (g_rigworkCreationManagerClient == this) g_rigworkCreationManagerClient = nullptr;
  m_deqPendingControllerSettings.clear();
}

void CreationManagerClient::tick(uint32_t uTickCount) {
  CreationManager::tick(uTickCount);
  // A controller waits in the queue once: two ticks before a flush must not send its settings
  // twice (a radio's settings message toggles it).
  for (const auto& [uId, pController] : getControllers())
    if (pController && pController->hasPendingSettings() &&
        std::find(m_deqPendingControllerSettings.begin(), m_deqPendingControllerSettings.end(), uId) ==
            m_deqPendingControllerSettings.end())
      m_deqPendingControllerSettings.push_back(uId);
}

bool CreationManagerClient::writeNextControllerSettings(BitStream& stream) {
  if (m_deqPendingControllerSettings.empty()) return false;
  const uint32_t uId = m_deqPendingControllerSettings.front();
  // Removed before the lookup, so a controller that no longer exists cannot block the ones behind
  // it.
  m_deqPendingControllerSettings.pop_front();
  std::shared_ptr<ControllerBase> pController = getController(uId);
  if (!pController) {
    RW_LOG_ERROR("Controller ", uId, " not found");
    return false;
  }
  InteractableSettingsRecord{uId}.write(stream);
  pController->writeSettings(stream);
  // Must follow the write: while the pending mark stands, the next tick would queue this
  // controller again.
  pController->clearPendingSettings();
  return true;
}

void CreationManagerClient::queueBodyUpdate(uint32_t uBodyId) {
  // fetch_add gives each caller a slot of its own. Once the array is full the id is dropped but
  // the count still rises, hence the min in frameUpdate.
  const uint32_t uIndex = m_uPendingBodyCount.fetch_add(1);
  if (uIndex < kMaxPendingBodies) m_arrPendingBodyIds[uIndex].store(uBodyId, std::memory_order_release);
}

void CreationManagerClient::frameUpdate(double dFrameSeconds, uint32_t uTickCount) {
  CreationManager::frameUpdate(dFrameSeconds, uTickCount);
  const uint32_t uCount = std::min(m_uPendingBodyCount.load(), kMaxPendingBodies);
  for (uint32_t i = 0; i < uCount; ++i) {
    const uint32_t uBodyId = m_arrPendingBodyIds[i].load(std::memory_order_acquire);
    if (!getBodyProxy(int32_t(uBodyId))) {
      RW_ASSERT_TEXT("p");
      RW_LOG_ERROR("Could not find body id ", uBodyId);
    }
  }
  m_uPendingBodyCount.exchange(0);
}
