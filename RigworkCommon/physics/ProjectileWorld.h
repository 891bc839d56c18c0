#pragma once
// The projectiles in flight in one game world: at most 4096 in a fixed array, each following a
// closed-form ballistic path that is swept as a sphere through the world's tick ray-cast world once
// per logic tick. Hits bounce or end the flight and are handed to the impact handling after all
// projectiles have stepped.
//
// Threads: spawn and step run on the logic task; draw runs on the main thread between frames.
#include "physics/ProjectileTypes.h"

#include <LinearMath/btTransform.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AreaTrigger;
class btCollisionObject;
class PhysicsBase;
class ProjectileManager;

// What a firing source holds in the world: the objects its own shots pass through, and for a part
// the frame that turns its local muzzle point into the world.
struct ProjectileSourceInfo {
  std::set<const btCollisionObject*> setIgnore;
  const btCollisionObject* pIgnoreObject = nullptr; // a part: its body's object...
  int32_t iIgnoreChildIndex = -1;                   // ...and its child shape
  bool bHasFrame = false;
  btTransform frame = btTransform::getIdentity(); // body world frame times child local frame
};

struct ProjectileChildShapeInfo {
  uint32_t uShapeId = 0;
  int32_t iMaterialId = 0;
  float fMass = 0.0f;
  uint32_t uColor = 0xFFFFFFFF;
  bool bBeingDestroyed = false;
};

// What the impact sound of a harvestable needs: its definition's material and mass, its colour.
struct ProjectileHarvestableInfo {
  int32_t iMaterialId = 0;
  float fMass = 0.0f;
  uint32_t uColor = 0xFFFFFFFF;
};

// The event handed to the impact callbacks of the hit object and of the world.
struct ProjectileImpactEvent {
  Vec3 hitPoint{0.0f};
  Vec3 hitNormal{0.0f};
  float fImpactTime = 0.0f;
  Vec3 velocity{0.0f};
  std::string sProjectileName;
  uint8_t uSourceKind = 0;
  uint32_t uSourceId = 0;
  uint32_t uDamage = 0;
  std::shared_ptr<std::vector<uint8_t>> customData;
  Uuid projectileUuid;
  uint8_t uObjectKind = 0; // 1 child shape, 2 harvestable, 3 character, 6 lift, 7 voxel terrain
  uint32_t uObjectId = 0;
};

using EffectParameters = std::map<std::string, std::vector<float>>;

// The seams to the game objects that the projectiles meet: creations, characters, units, area
// triggers, effects and scripts. Each may be left empty; what it would provide is then skipped.
struct ProjectileWorldServices {
  std::function<bool(EProjectileSourceType, uint32_t, ProjectileSourceInfo&)> resolveSource;
  std::function<bool(int32_t iBodyId, int32_t iChildIndex, ProjectileChildShapeInfo&)> findChildShape;
  std::function<AreaTrigger*(uint32_t)> findAreaTrigger;
  std::function<void(uint32_t uControllerId)> onVisionCrossed; // host: sensors not in colour mode
  std::function<std::shared_ptr<void>(const std::string& sEffect, uint16_t uWorldId)> createAttachedEffect;
  std::function<void(const std::shared_ptr<void>& pEffect)> stopAttachedEffect;
  std::function<void(const std::shared_ptr<void>& pEffect, const Vec3&, const Quat&)> moveAttachedEffect;
  std::function<void(const std::string& sEffect, uint16_t uWorldId, const EffectParameters&, const Vec3&,
                     const Quat&)>
      playEffect;
  std::function<int32_t(const std::string& sMaterial)> findMaterialId;
  std::function<bool(uint32_t uHarvestableId, ProjectileHarvestableInfo&)> findHarvestable;
  // Script callbacks: target "world", "player", "unit", "character", "harvestable" or "controller".
  std::function<void(const char* szTarget, const char* szCallback, const ProjectileImpactEvent&)>
      onImpactCallback;
  std::function<void(const PhysicsProxy* pCharacter, const Vec3& impulse)> applyCharacterImpulse;
  std::function<void(const FiredProjectile&, const ProjectilePacket&)> onFire; // "server_onProjectileFire"
  std::function<void(const FiredProjectile&, const ProjectileImpactEvent&)> tryDestruction; // host
  std::function<void(size_t uMesh, const Vec3&, const Quat&, float fScale, uint32_t uColor)> addMeshInstance;
};

class ProjectileWorld {
public:
  static constexpr size_t kCapacity = 4096;
  static constexpr uint32_t kMaxSegmentTicks = 400;

  explicit ProjectileWorld(ProjectileManager& manager);
  ProjectileWorld(const ProjectileWorld&) = delete;
  ProjectileWorld& operator=(const ProjectileWorld&) = delete;

  void spawnFromPacket(const ProjectilePacket& packet, const uint8_t* pCustomData, uint32_t uCustomDataSize,
                       uint32_t uSpawnTick);
  // One logic tick (index within the frame) of every projectile of the world.
  void step(uint32_t uTickIndex);
  void draw(float fFrameSeconds);
  void clear();

  size_t getCount() const { return static_cast<size_t>(m_uCount); }
  const FiredProjectile& getProjectile(size_t uIndex) const { return m_projectiles[uIndex]; }

  PhysicsBase* m_pPhysics = nullptr;
  uint16_t m_worldId = 0xFFFF;
  ProjectileWorldServices m_services;

private:
  void remove(size_t uIndex);
  void stepProjectile(FiredProjectile& projectile, uint32_t uTick);
  // A hit fast enough and within its bounces flies on mirrored from the hit point (the hit itself
  // an impact only when the definition says so); false when the projectile stops there.
  bool bounce(FiredProjectile& projectile, const ProjectileDefinition& definition, const Vec3& from,
              const Vec3& to, uint32_t uTick);
  void handleImpact(const FiredProjectile& impact);

  ProjectileManager& m_manager;
  std::unique_ptr<FiredProjectile[]> m_projectiles;
  uint64_t m_uCount = 0;
  std::vector<FiredProjectile> m_vecImpacts;
};
