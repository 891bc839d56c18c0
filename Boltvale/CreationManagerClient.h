#pragma once
// The creation manager that every game instance runs, the host's included: the shared creation
// logic plus the queue of part controllers whose settings the local player changed, which the
// request flush sends to the host as message 50, one controller per message. Main thread only.
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

#include "creation/CreationManager.h"

class BitStream;

class CreationManagerClient : public CreationManager {
public:
  CreationManagerClient();
  ~CreationManagerClient();

  // The base tick, then every controller with pending settings joins the pending queue, unless it
  // is already waiting there.
  void tick(uint32_t uTickCount) override;

  void queueControllerSettings(uint32_t uControllerId) {
    m_deqPendingControllerSettings.push_back(uControllerId);
  }
  bool hasPendingControllerSettings() const { return !m_deqPendingControllerSettings.empty(); }
  size_t getPendingControllerSettingsCount() const { return m_deqPendingControllerSettings.size(); }

  // Takes the oldest pending controller. When it still exists writes its id (32 bits) and its
  // settings, clears its pending settings and answers true; otherwise logs "Controller <id> not found"
  // and answers false, so that no message goes out for it.
  bool writeNextControllerSettings(BitStream& stream);

  // On a client, the bodies lifts moved since the drawing last took them (the host draws from
  // the physics as it is).
  void onBodyMoved(int32_t iBodyId) override;
  std::set<int32_t> takeMovedBodies();

private:
  std::deque<uint32_t> m_deqPendingControllerSettings;
  std::mutex m_movedMutex; // the lifts move bodies on the physics tasks of their worlds
  std::set<int32_t> m_setMovedBodies;
};

extern CreationManagerClient* g_rigworkCreationManagerClient;
