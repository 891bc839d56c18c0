#pragma once
// An area trigger: a ghost object in the dynamics world whose overlaps the game reads, and the
// proxy that puts its copies into the ray-cast worlds (where projectiles meet it).
#include "body/PhysicsProxy.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <set>
#include <utility>
#include <vector>

class btCollisionWorld;
class btPairCachingGhostObject;
class btCollisionShape;

class AreaTriggerProxy : public PhysicsProxy {
public:
  PhysicsProxyType getType() const override { return PhysicsProxyType::AreaTrigger; }
  int32_t getCollisionGroup() const override { return CollisionFilter::AreaTrigger; }
  // Bodies, characters, 0x20, harvestables and lifts; not the terrain.
  int32_t getCollisionMask() const override { return 0x627; }
  virtual bool isWater() const { return false; }
};

// A water trigger is an area trigger whose group adds the water bit, which bodies' masks lack:
// they still meet it through the trigger bit.
class WaterAreaTriggerProxy : public AreaTriggerProxy {
public:
  int32_t getCollisionGroup() const override { return CollisionFilter::AreaTrigger | CollisionFilter::Bit16; }
  bool isWater() const override { return true; }
};

struct ProjectileTriggerContact {
  Vec3 point{0.0f};
  float fTime = 0.0f;
  Vec3 velocity{0.0f};
  std::string sProjectileName;
  uint8_t uSourceKind = 0;
  uint32_t uSourceId = 0;
  uint32_t uDamage = 0;
  Uuid projectileUuid;
};

// What a trigger holds: the kind of the overlapping object's proxy (4 body, 6 lift, 7 character,
// 9 harvestable, 11 area trigger) and its id, ordered by kind then id.
using AreaTriggerContent = std::pair<uint8_t, int32_t>;

// A script method bound to one of a trigger's events.
struct AreaTriggerBinding {
  int32_t iScriptRef = -2;
  std::string sMethod;
};

enum class AreaTriggerEvent : uint8_t { Enter = 0, Exit = 1, Stay = 2 };

class AreaTrigger {
public:
  // A box trigger of the given half extents at a position; with a proxy unless bWithProxy is false.
  // A water trigger's proxy is a water proxy.
  AreaTrigger(uint32_t uId, uint16_t uWorldId, const Vec3& halfExtents, const Vec3& position, int32_t iMask,
              bool bWithProxy = true, bool bWater = false);
  ~AreaTrigger();
  AreaTrigger(const AreaTrigger&) = delete;
  AreaTrigger& operator=(const AreaTrigger&) = delete;

  uint32_t getId() const { return m_uId; }
  btPairCachingGhostObject* getGhostObject() const { return m_pGhostObject; }
  int32_t getMask() const { return m_iMask; }
  AreaTriggerProxy* getProxy() const { return m_pProxy.get(); }

  // Hands a projectile to the bound callback; true when the callback stops the projectile.
  bool onProjectile(const ProjectileTriggerContact& contact) const;
  std::function<bool(const ProjectileTriggerContact&)> m_onProjectile;

  // After each physics step: the objects whose contacts with the trigger penetrate become the
  // pending contents (two water triggers never report each other; voxel terrain only sets the
  // pending terrain contact). Reads the narrow phase of the ghost's pairs in that world.
  void detectContents(btCollisionWorld& world);
  // Logic side, once per tick: the exit, stay and enter sets between the committed and the pending
  // contents, each handed with its bindings to fnCall when not empty; then the pending contents
  // are committed.
  using CallbackSink = void (*)(const AreaTrigger& trigger, AreaTriggerEvent eEvent,
                                const AreaTriggerBinding& binding,
                                const std::vector<AreaTriggerContent>& vecObjects);
  void dispatchCallbacks(CallbackSink fnCall);
  const std::set<AreaTriggerContent>& getContents() const { return m_setContents; }
  bool hasVoxelTerrainContact() const { return m_bVoxelTerrainContact; }
  std::vector<AreaTriggerBinding> m_vecEnterBindings, m_vecExitBindings, m_vecStayBindings;

  uint16_t getWorldId() const { return m_u16WorldId; }
  // Placement of the trigger; the physics side moves its objects there while m_bTransformChanged
  // is set.
  Vec3 m_position{0.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool m_bTransformChanged = false;
  int32_t m_iHostId = -1; // the object that carries the trigger, -1 for none
  // The script value that made the trigger (a weak reference into the VM), -2 for none; callbacks
  // hand it to scripts as the trigger.
  int32_t m_iScriptRef = -2;
  uint8_t m_uScriptRefGeneration = 0;
  bool m_bWater = false;

private:
  uint32_t m_uId;
  uint16_t m_u16WorldId;
  int32_t m_iMask;
  std::unique_ptr<btCollisionShape> m_pShape;
  btPairCachingGhostObject* m_pGhostObject = nullptr;
  std::unique_ptr<AreaTriggerProxy> m_pProxy;
  std::set<AreaTriggerContent> m_setContents, m_setContentsPending;
  bool m_bVoxelTerrainContact = false, m_bVoxelTerrainContactPending = false;
};
