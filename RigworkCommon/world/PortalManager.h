#pragma once
// The portals of a game by id, the portals scripts made since the last tick and the world portal
// hooks (a portal handed from the scripts of one world to those of another under a name).
// Game-logic side only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class Portal;

class PortalManager {
public:
  PortalManager();
  ~PortalManager();
  PortalManager(const PortalManager&) = delete;
  PortalManager& operator=(const PortalManager&) = delete;

  // Host: a portal of the opening size with the next id of kind 14 and no openings, marked
  // changed. It is not listed anywhere yet: the caller hands it to addNewPortal.
  static std::shared_ptr<Portal> createPortal(const Vec3& openingSize);
  // Listed from now on through getNewPortal and entered into the table at the next update.
  void addNewPortal(const std::shared_ptr<Portal>& pPortal);
  // False (nothing entered) when the id is taken.
  bool addPortal(const std::shared_ptr<Portal>& pPortal);
  void removePortal(uint32_t uId);
  // Also a portal whose destruction is requested, until it is removed.
  std::shared_ptr<Portal> getPortal(uint32_t uId) const;
  // The first portal made since the last update with that id.
  std::shared_ptr<Portal> getNewPortal(uint32_t uId) const;

  // The key of a (world, name) hook: world id x 65535, then k = k x 101 + c over the name's bytes
  // read as signed, wrapping in 64 bits (two pairs may share a key: they then name one hook).
  static uint64_t hookKey(uint16_t uWorldId, std::string_view sName);
  // False, the hook that is there kept, when the key is taken. A hook holds its portal alive.
  bool addWorldPortalHook(uint16_t uWorldId, std::string_view sName, const std::shared_ptr<Portal>& pPortal);
  // The hooked portal, its hook removed; empty when there is none.
  std::shared_ptr<Portal> popWorldPortalHook(uint16_t uWorldId, std::string_view sName);

  // Once a logic tick: the new portals enter the table (a taken id keeps its portal), then on the
  // host every portal is queued for every user; a portal whose destruction was requested is let go
  // once queued.
  void update();

private:
  std::map<uint32_t, std::shared_ptr<Portal>> m_mapPortals;
  std::vector<std::shared_ptr<Portal>> m_vecNewPortals;
  std::unordered_map<uint64_t, std::shared_ptr<Portal>> m_mapWorldPortalHooks;
};

extern PortalManager* g_rigworkPortalManager;
