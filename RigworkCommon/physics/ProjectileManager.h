#pragma once
// Every projectile type of the game and its content, read once at start-up and found by uuid,
// name and list index (the index crosses the network); the per-world storage of projectiles in
// flight; and the firing of packets.
//
// Threads: definitions are written before any world exists and only read afterwards; firing,
// spawning and the packet handlers run on the logic task.
#include "physics/ProjectileTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Json {
class Value;
}

class ProjectileWorld;

class ProjectileManager {
public:
  ProjectileManager();
  ~ProjectileManager();
  ProjectileManager(const ProjectileManager&) = delete;
  ProjectileManager& operator=(const ProjectileManager&) = delete;

  // The three data roots' files, then each content package's set (data path, content uuid).
  void loadDefinitions(const std::vector<std::pair<std::string, Uuid>>& vecContentSets = {});
  void loadDefinitionFile(const std::string& sPath, const Uuid& contentUuid);
  // False when the definition was refused.
  bool readDefinition(const Json::Value& value, const Uuid& contentUuid, const std::string& sSource);

  const ProjectileDefinition& getDefinition(uint16_t uIndex) const;
  bool findIndexByUuid(const Uuid& uuid, uint16_t& uIndex) const;
  Uuid findProjectileByName(const std::string& sName) const;
  size_t getDefinitionCount() const { return m_vecDefinitions.size(); }
  const ProjectileDefinition& getDefaultDefinition() const { return m_defaultDefinition; }
  static uint64_t nameHash(const std::string& sName);

  ProjectileWorld* createWorld(uint16_t uWorldId);
  void removeWorld(uint16_t uWorldId);
  ProjectileWorld* findWorld(uint16_t uWorldId) const;

  void fireProjectile(uint16_t uWorldId, const Uuid& projectile, uint32_t uDamage,
                      EProjectileSourceType eSource, uint32_t uSourceId, const Vec3& position,
                      const Vec3& velocity, const Vec3& visualStart, const Vec3& localVisualStart,
                      int32_t iTickOffset, const uint8_t* pCustomData, uint32_t uCustomDataSize);
  // A packet that arrived through the blob data (any machine); custom data never crosses.
  void onProjectilePacketReceived(uint32_t uKey, uint16_t uWorldId, const uint8_t* pData, size_t uSize);
  // The host's handling of a packet that a client sent.
  void relayClientProjectilePacket(uint32_t uKey, uint16_t uWorldId, uint64_t uSender, const uint8_t* pData,
                                   size_t uSize, uint32_t uNewestTick);

  // The logic tick being run, in the host's count (the client's estimate on a client).
  uint32_t currentTick() const;

  bool m_bIsServer = true;
  // Stores a packet for the clients (host) or sends it to the host (client): key, world, flags,
  // bytes, sender (0 for none). Without a sink nothing leaves this machine.
  std::function<void(uint32_t, uint16_t, uint8_t, const std::array<uint8_t, ProjectilePacket::kSize>&,
                     uint64_t)>
      m_packetSink;
  // A unit's character id (0xFFFFFFFF when the unit or its character is missing).
  std::function<uint32_t(uint32_t uUnitId)> m_unitCharacterId;
  // Host ammunition: 0 fire without spending, 1 fire after spending, 2 fire nothing.
  std::function<int(uint32_t uPlayerId, const ProjectileAmmo&)> m_spendAmmo;
  std::function<bool(const std::string& sEffect)> m_effectExists;
  // Client tick conversions from the latency samples; without them ticks are taken as they are.
  std::function<uint32_t()> m_serverTickEstimate;
  std::function<uint32_t(uint32_t)> m_serverTickToLocal;

private:
  std::unordered_map<uint16_t, std::unique_ptr<ProjectileWorld>> m_mapWorlds;
  ProjectileWorld* m_pDrawWorld = nullptr;
  std::unordered_map<uint64_t, Uuid> m_mapNameToUuid;
  std::vector<ProjectileDefinition> m_vecDefinitions;
  std::unordered_map<uint32_t, uint16_t> m_mapUuidToIndex;
  ProjectileDefinition m_defaultDefinition;
  uint32_t m_uNextPacketKey = 1;

  void sendFire(ProjectileWorld& world, uint32_t uKey, uint16_t uIndex, uint32_t uDamage,
                EProjectileSourceType eSource, uint32_t uSourceId, const Vec3& position, const Vec3& velocity,
                const Vec3& visualStart, const Vec3& localVisualStart, int32_t iTickOffset,
                const uint8_t* pCustomData, uint32_t uCustomDataSize);

public:
  ProjectileWorld* getDrawWorld() const { return m_pDrawWorld; }
  void setDrawWorld(ProjectileWorld* pWorld) { m_pDrawWorld = pWorld; }
};

extern ProjectileManager* g_rigworkProjectileManager;
