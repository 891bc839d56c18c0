#pragma once
// Records of the projectile system: definitions read from JSON, the 51-byte firing packet that
// crosses the network, and the state of one projectile in flight.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Joint;
namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;

class PhysicsProxy;

// The "destruction" object of projectile and melee attack definitions: a breaking chance per quality
// level and a radius (-1: none given).
struct DestructionSettings {
  std::map<int32_t, float> mapChanceByQuality;
  float fRadius = -1.0f;
};

namespace Json {
class Value;
}
// "destructionLevels" (each level object's "qualityLevel", clamped to 32 bits and truncated, and
// its "chance", 0 when missing; a later level of the same quality wins; elements without a quality
// level, or that are not objects, are skipped; a non-array list is ignored) and "radius". A null
// value gives the defaults; a chance or radius that is not a finite number is not taken.
DestructionSettings readDestructionSettings(const Json::Value& value);

struct ProjectileAmmo {
  Uuid uuid;
  uint8_t cost = 0;
};

struct ProjectileBounce {
  uint8_t enabled = 0;
  uint8_t hitOnBounce = 1;
  std::string bounceEffect;
  float restitution = 0.0f;
  uint32_t maxAllowedBounces = 0;
  float minDeathVelocity = 0.0f;
  float maxDeathVelocity = 0.0f;
};

struct ProjectileDefinition {
  Uuid uuid;
  std::string name;
  std::string effect;
  std::string effectMaterial;
  std::string attachedEffect;
  float mass = 1.0f;
  float friction = 0.0f;
  float radius = 0.5f;
  float audioMass = 250.0f;
  float spin = 0.0f;
  std::shared_ptr<Renderable> mesh; // none when the definition has no mesh or it did not load
  ProjectileAmmo ammo;
  uint8_t amount = 1;
  DestructionSettings destruction;
  ProjectileBounce bounce;
  uint8_t enableImpactEffect = 1;
  uint32_t color = 0xFFFFFFFF;
  uint8_t onlyHitStatic = 0;
  uint8_t enableGravity = 1;
};

enum class EProjectileSourceType : uint8_t {
  Shape = 0,
  Player = 1,
  Unit = 2,
  Harvestable = 3,
  UnitCharacter = 4,
};

// The source kind as scripts number it.
uint8_t projectileSourceScriptCode(EProjectileSourceType eType);

enum class EProjectileHitKind : uint8_t {
  None = 0,
  ChildShape = 1,
  Joint = 2,
  Character = 3,
  Harvestable = 4,
  TerrainAsset = 5,
  TerrainSurface = 6,
  Lift = 7,
  VoxelTerrain = 9,
};

// Wire and blob record of one firing: 51 bytes, packed, little-endian.
struct ProjectilePacket {
  static constexpr size_t kSize = 51;
  uint16_t projectileIndex = 0;
  uint32_t damage = 0;
  EProjectileSourceType eSrcType = EProjectileSourceType::Shape;
  uint32_t srcId = 0xFFFFFFFF;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Vec3 visualStart{0.0f};
  uint32_t tick = 0;

  std::array<uint8_t, kSize> toBytes() const;
  // False for a record of any other size.
  static bool fromBytes(const uint8_t* pData, size_t uSize, ProjectilePacket& out);
};

struct FiredProjectile {
  uint16_t projectileIndex = 0;
  EProjectileSourceType srcType = EProjectileSourceType::Shape;
  uint32_t srcId = 0xFFFFFFFF;
  uint32_t damage = 0;
  Vec3 startPosition{0.0f};
  Vec3 velocity{0.0f};
  Vec3 visualStart{0.0f};
  uint32_t fireTick = 0;
  uint32_t lastTick = 0;
  Vec3 drawnPosition{0.0f};
  float drawTime = 0.0f;
  float impactTime = 0.0f;
  Vec3 hitPoint{0.0f};
  Vec3 hitNormal{0.0f, 0.0f, 1.0f};
  std::set<uint32_t> touchedTriggers;
  uint32_t bounceCount = 0;
  EProjectileHitKind hitKind = EProjectileHitKind::None;
  const PhysicsProxy* hitTarget = nullptr; // the hit proxy (characters, harvestables, assets, lifts)
  int32_t iHitBodyId = -1;                 // body and child shape of a child-shape hit
  int32_t iHitChildIndex = -1;
  std::weak_ptr<Joint> hitJoint;        // the joint of a joint hit
  std::shared_ptr<void> attachedEffect; // the effect that travels with it, when there is one
  std::shared_ptr<std::vector<uint8_t>> customData;
};
