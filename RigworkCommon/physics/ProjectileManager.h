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

  // Every machine, once a frame with ticks: spawns the packets received for each world.
  void receivePackets();
  // Host, once a logic tick: relays the packets that clients sent (newest tick of the frame).
  void relayClientPackets(uint32_t uNewestTick);
  // The logic task, once a logic tick: every world's projectiles advance one tick (index within
  // the frame).
  void stepWorlds(uint32_t uTickIndex);
  // Main thread, once a frame before the logic task starts: the shown world's projectiles (the
  // draw world) advance on their drawing clock by the frame time (at most 0.05 s), each drawn as an
  // instance of its definition's mesh and carrying its attached effect along; the meshes are
  // listed in their scenes for this frame only.
  void drawWorlds(float fFrameSeconds);
  // Every mesh out of its scene with no instances (also when the shown world goes).
  void withdrawMeshes();

  // Client: the host's current tick estimated from the newest latency sample; a host tick turned
  // into this client's count. Both 0 before the first sample.
  uint32_t serverTickEstimate() const;
  uint32_t serverTickToLocal(uint32_t uPacketTick) const;
  // A unit's character id; 0xFFFFFFFF when the unit or its character is missing.
  uint32_t unitCharacterId(uint32_t uUnitId) const;
  enum class AmmoOutcome { FireWithoutSpending, Fire, FireNothing };
  // Host: spends a player's ammunition when the game rules ask for it.
  AmmoOutcome spendAmmo(uint32_t uPlayerId, const ProjectileAmmo& ammo) const;

  // Whether this machine hosts the game (the networked-object manager lives on the host only).
  static bool isServer();
  // Whether an effect of that name exists (the effect manager); content effect names stay as read
  // without it.
  std::function<bool(const std::string& sEffect)> m_effectExists;

private:
  std::unordered_map<uint16_t, std::unique_ptr<ProjectileWorld>> m_mapWorlds;
  ProjectileWorld* m_pDrawWorld = nullptr;
  std::unordered_map<uint64_t, Uuid> m_mapNameToUuid;
  std::vector<ProjectileDefinition> m_vecDefinitions;
  std::unordered_map<uint32_t, uint16_t> m_mapUuidToIndex;
  ProjectileDefinition m_defaultDefinition;
  std::vector<std::shared_ptr<Renderable>> m_vecMeshRenderables; // in load order
  uint32_t m_uNextPacketKey = 1;

  // The services each new world's projectiles use, over the game's managers.
  void installEngineServices(ProjectileWorld& world);
  // Host: a record for the clients under the key; client: a request to the host.
  void storePacket(uint32_t uKey, uint16_t uWorldId, uint8_t uFlags, const ProjectilePacket& packet,
                   uint64_t uUser);
  void sendFire(ProjectileWorld& world, uint32_t uKey, uint16_t uIndex, uint32_t uDamage,
                EProjectileSourceType eSource, uint32_t uSourceId, const Vec3& position, const Vec3& velocity,
                const Vec3& visualStart, const Vec3& localVisualStart, int32_t iTickOffset,
                const uint8_t* pCustomData, uint32_t uCustomDataSize);

public:
  ProjectileWorld* getDrawWorld() const { return m_pDrawWorld; }
  const std::vector<std::shared_ptr<Renderable>>& getMeshRenderables() const { return m_vecMeshRenderables; }
  // Another shown world (or none): what the last one drew is no longer listed.
  void setDrawWorld(ProjectileWorld* pWorld) {
    if (pWorld != m_pDrawWorld) withdrawMeshes();
    m_pDrawWorld = pWorld;
  }
};

extern ProjectileManager* g_rigworkProjectileManager;
