#pragma once
// The physics-side face of every game object that lives in a world's Bullet worlds. A proxy owns
// up to three collision objects, one per Bullet world of the game world (dynamics, tick ray-cast,
// interpolated ray-cast); the user pointer of each is the proxy, which is how hits and contacts
// find their game object again.
#include "core/memory/Aligned16Base.h"

#include <cstdint>

class btCollisionObject;
class btRigidBody;
class btTransform;

enum class PhysicsProxyType : uint8_t {
  None = 0,
  Limiter = 1,
  TerrainSurface = 2,
  TerrainAsset = 3,
  Body = 4,
  BodyJoint = 5,
  Lift = 6,
  Character = 7,
  Joint = 8,
  Harvestable = 9,
  Vision = 10,
  AreaTrigger = 11,
  Ragdoll = 12,
  VoxelTerrain = 13,
  TunnelCatcher = 14,
};

// Collision filter bits shared by every proxy and every query.
namespace CollisionFilter {
enum : int32_t {
  DynamicBody = 1,
  StaticBody = 2,
  Character = 4,
  AreaTrigger = 8,
  Bit16 = 16,
  Projectile = 32,
  Vision = 64,
  TerrainSurface = 128,
  TerrainAsset = 256,
  Harvestable = 512,
  Lift = 1024,
  Joint = 2048,
  BodyJoint = 4096,
  Ragdoll = 8192,
  Bit16384 = 16384,
  VoxelTerrain = 32768,
  Bit65536 = 65536,

  All = -1,
  Default = 38791, // dynamic, static, character, terrain, harvestable, lift, body joint, voxel
  Static = 34690,  // static, terrain surface and assets, harvestable, lift, voxel
  Terrain = 33152, // terrain surface, terrain assets, voxel terrain
  TerrainMask = 24613,
};
} // namespace CollisionFilter

class PhysicsProxy : public Aligned16Base {
public:
  PhysicsProxy() = default;
  PhysicsProxy(const PhysicsProxy&) = delete;
  PhysicsProxy& operator=(const PhysicsProxy&) = delete;
  // Deletes the collision objects it still holds; they must have left their worlds.
  virtual ~PhysicsProxy();

  virtual PhysicsProxyType getType() const = 0;
  virtual int32_t getCollisionGroup() const = 0;
  virtual int32_t getCollisionMask() const = 0;

  // The proxy behind a collision object, null when the object carries none.
  static PhysicsProxy* fromObject(const btCollisionObject* pObject);

  btRigidBody* m_pDynamicsWorldRigidBody = nullptr;
  btCollisionObject* m_pTickRaycastCollisionObject = nullptr;
  btCollisionObject* m_pInterpolatedRaycastCollisionObject = nullptr;
  uint16_t m_uWorldId = 0;
  int32_t m_iObjectId = -1;

protected:
  // Takes pBody as the dynamics-world body, placed at frame, and makes both ray-cast objects on
  // its shape at the same frame. All three carry this proxy and are left out of debug drawing.
  void adoptHiddenObjects(btRigidBody* pBody, const btTransform& frame);
  // Deletes the collision objects now: a proxy that owns the shape they use calls it before the
  // shape goes.
  void deleteObjects();
};
