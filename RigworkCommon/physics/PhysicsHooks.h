#pragma once
// The services the physics layer needs from the layers above it, set while their providers live:
// the player warning (the host's game services, setPhysicsHooks) and what projectiles meet above
// physics: shooters, hit child shapes, scripts, units and the host's ammunition (the gameplay
// layer's registerProjectileServices, setProjectileHooks). Set on the main thread while no physics
// task runs; called from the physics tasks and the logic task. Every hook may be empty; each says
// what happens then.
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class btManifoldPoint;

struct PhysicsHooks {
  // Warns a player's client (character id, text key), e.g. of a character caught tunnelling.
  std::function<void(int32_t iCharacterId, const char* szText)> fnPlayerWarning;
};

void setPhysicsHooks(const PhysicsHooks& hooks);
const PhysicsHooks& getPhysicsHooks();

struct ProjectileHooks {
  // The objects a source's own shots pass through, and for a part its firing frame. Without it,
  // no source is found.
  bool (*fnResolveSource)(EProjectileSourceType eType, uint32_t uId, ProjectileSourceInfo& info) = nullptr;
  // The hit child shape of a body, with what its impact sound needs. Without it, none is found.
  bool (*fnFindChildShape)(int32_t iBodyId, int32_t iChildIndex, ProjectileChildShapeInfo& info) = nullptr;
  // The script of the object a projectile hit in a world, or of that world. Without it, no call.
  void (*fnOnImpact)(uint16_t uWorldId, const ProjectileManager& manager, const char* szTarget,
                     const char* szCallback, const ProjectileImpactEvent& event) = nullptr;
  // The host's world script hears of each projectile fired in its world. Without it, no call.
  void (*fnOnFire)(uint16_t uWorldId, const ProjectileManager& manager, const FiredProjectile& projectile,
                   const ProjectilePacket& packet) = nullptr;
  // The host breaks a hit child shape (by id) by the projectile's destruction table, at the hit point
  // along the shot's direction; true when destruction was queued. Without it, shots break nothing.
  bool (*fnDestroyByHit)(uint32_t uShapeId, const Vec3& hitPoint, const Vec3& hitDirection,
                         const DestructionSettings& destruction) = nullptr;
  // The character id of a unit, 0xFFFFFFFF when it has none. Without it, 0xFFFFFFFF.
  uint32_t (*fnUnitCharacterId)(uint32_t uUnitId) = nullptr;
  // The host spends a shot's ammunition from the player's inventory. Without it, every shot fires
  // without spending.
  ProjectileManager::AmmoOutcome (*fnSpendAmmo)(uint32_t uPlayerId, const ProjectileAmmo& ammo) = nullptr;
  // A one-shot effect (an impact or bounce sound) at a world placement with named parameters (one
  // value a number, four a colour). Without it, projectiles are silent.
  void (*fnPlayEffect)(const std::string& sEffect, uint16_t uWorldId, const EffectParameters& parameters,
                       const Vec3& position, const Quat& rotation) = nullptr;
  // The effect that travels with a fired projectile: made and started (null when the name is
  // unknown), moved along, and stopped and destroyed with the projectile. Without them, none.
  std::shared_ptr<void> (*fnCreateAttachedEffect)(const std::string& sEffect, uint16_t uWorldId) = nullptr;
  void (*fnMoveAttachedEffect)(const std::shared_ptr<void>& pEffect, const Vec3& position,
                               const Quat& rotation) = nullptr;
  void (*fnStopAttachedEffect)(const std::shared_ptr<void>& pEffect) = nullptr;
  // The material, mass and colour of a hit harvestable (its impact sound); false when unknown.
  bool (*fnFindHarvestable)(uint32_t uHarvestableId, ProjectileHarvestableInfo& info) = nullptr;
  // A hit character (by its proxy) takes the shot's impulse. Without it, characters are not pushed.
  void (*fnApplyCharacterImpulse)(const PhysicsProxy* pCharacter, const Vec3& impulse) = nullptr;
};

void setProjectileHooks(const ProjectileHooks& hooks);
const ProjectileHooks& getProjectileHooks();

// The sensors above physics: a host projectile crossed the vision volume of a sensor (its id).
// Filled by the interactable library (registerPartControllers). Without it, nothing is told.
struct SensorHooks {
  void (*fnVisionCrossed)(uint32_t uSensorId) = nullptr;
};

void setSensorHooks(const SensorHooks& hooks);
const SensorHooks& getSensorHooks();

// What the physics library calls for every contact point a step keeps (its arguments are the two
// collision objects; the result is not used). One hook for the whole program, as the library has
// one: the collision effects install theirs when they start and clear it (null) when they go. Set
// while no physics task runs; called on the narrow-phase threads.
using ContactProcessedHook = bool (*)(btManifoldPoint& point, void* pObject0, void* pObject1);
void setContactProcessedHook(ContactProcessedHook fnHook);
ContactProcessedHook getContactProcessedHook();
