#pragma once
// The portals of a game by id. The least manager so far: portals by id for replication and the
// save database. Game-logic side only.
#include <cstdint>
#include <map>
#include <memory>

class Portal;

class PortalManager {
public:
  PortalManager();
  ~PortalManager();
  PortalManager(const PortalManager&) = delete;
  PortalManager& operator=(const PortalManager&) = delete;

  // False (nothing entered) when the id is taken.
  bool addPortal(const std::shared_ptr<Portal>& pPortal);
  void removePortal(uint32_t uId);
  // Also a portal whose destruction is requested, until it is removed.
  std::shared_ptr<Portal> getPortal(uint32_t uId) const;
  // Once a logic tick: on the host every portal is queued for every user; a portal whose
  // destruction was requested is let go once queued.
  void update();

private:
  std::map<uint32_t, std::shared_ptr<Portal>> m_mapPortals;
};

extern PortalManager* g_rigworkPortalManager;
