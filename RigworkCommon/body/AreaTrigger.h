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

class BodyPhysicsProxy;
class btCollisionObject;
class btCollisionWorld;
class btTransform;
class btVector3;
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

// A projectile crossing a trigger: where, its air time in seconds, its velocity, what it is, who
// shot it (the script kind code of the shooter and its id), its damage, the trigger's surface
// normal there and the projectile's uuid.
struct ProjectileTriggerContact {
  Vec3 point{0.0f};
  float fTime = 0.0f;
  Vec3 velocity{0.0f};
  Vec3 normal{0.0f};
  std::string sProjectileName;
  uint8_t uSourceKind = 0;
  uint32_t uSourceId = 0;
  uint32_t uDamage = 0;
  Uuid projectileUuid;
};

// What a trigger holds: the kind of the overlapping object's proxy (4 body, 6 lift, 7 character,
// 9 harvestable, 11 area trigger) and its id, ordered by kind then id.
using AreaTriggerContent = std::pair<uint8_t, int32_t>;

// A child shape a trigger touches (with shape detection on): where, averaged over the penetrating
// contact points of the last detection, in world space and in the trigger's and the body's frames.
struct AreaTriggerShapeContact {
  uint32_t uShapeId = 0;
  Vec3 triggerWorldPosition{0.0f}, triggerLocalPosition{0.0f};
  Vec3 shapeWorldPosition{0.0f}, shapeLocalPosition{0.0f};
  uint32_t uPointCount = 0;
};

// A script method bound to one of a trigger's events: the binding script instance and the
// method's name; the call goes to the target value (a weak reference) when one was given, else
// to the instance, on the side that bound it.
struct AreaTriggerBinding {
  int32_t iScriptRef = -2;
  std::string sMethod;
  int32_t iTargetRef = -1; // -1: the binding instance itself
  uint8_t uTargetGeneration = 0;
  bool bServer = true;
};

enum class AreaTriggerEvent : uint8_t { Enter = 0, Exit = 1, Stay = 2 };
enum class AreaTriggerShapeKind : uint8_t { Box = 1, Sphere = 2 };

class AreaTrigger {
public:
  // A box trigger of the given half extents at a position; with a proxy unless bWithProxy is false.
  // A water trigger's proxy is a water proxy.
  // A sphere trigger has the radius halfExtents.x.
  AreaTrigger(uint32_t uId, uint16_t uWorldId, const Vec3& halfExtents, const Vec3& position, int32_t iMask,
              bool bWithProxy = true, bool bWater = false,
              AreaTriggerShapeKind eKind = AreaTriggerShapeKind::Box);
  ~AreaTrigger();
  AreaTrigger(const AreaTrigger&) = delete;
  AreaTrigger& operator=(const AreaTrigger&) = delete;

  uint32_t getId() const { return m_uId; }
  btPairCachingGhostObject* getGhostObject() const { return m_pGhostObject; }
  int32_t getMask() const { return m_iMask; }
  AreaTriggerProxy* getProxy() const { return m_pProxy.get(); }

  // Hands a projectile to m_onProjectile when set, else to the projectile sink (the scripts'
  // projectile bindings); true when it stops the projectile.
  bool onProjectile(const ProjectileTriggerContact& contact) const;
  std::function<bool(const ProjectileTriggerContact&)> m_onProjectile;
  // The layer above that calls the trigger's projectile bindings registers here (the script
  // bindings): true when one of them stopped the projectile.
  using ProjectileSink = bool (*)(const AreaTrigger& trigger, const ProjectileTriggerContact& contact);
  static void setProjectileSink(ProjectileSink fnSink);
  static bool hasProjectileSink();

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
  // The shapes touched in the last committed tick, by shape id.
  const std::vector<AreaTriggerShapeContact>& getShapeContacts() const { return m_vecShapes; }
  bool hasVoxelTerrainContact() const { return m_bVoxelTerrainContact; }
  std::vector<AreaTriggerBinding> m_vecEnterBindings, m_vecExitBindings, m_vecStayBindings;

  std::vector<AreaTriggerBinding> m_vecProjectileBindings;

  uint16_t getWorldId() const { return m_u16WorldId; }
  AreaTriggerShapeKind getShapeKind() const { return m_eShapeKind; }
  // The box's half extents, or the radius on every axis for a sphere.
  const Vec3& getSize() const { return m_size; }
  // Takes effect with the next updateTransform, like a new placement.
  void setSize(const Vec3& size) {
    m_size = size;
    m_bTransformChanged = true;
  }
  // A free trigger whose placement or size changed moves its ghost object and the proxy's copies
  // there (the shape scaled to the size). A hosted trigger's placement is an offset from its
  // part: it moves there while the part's body moves, after a change and when the part went to
  // another body. Values that are not finite are refused with a log line and the trigger stays
  // where it was.
  void updateTransform();
  // The world box of the trigger's shape where its ghost object stands.
  void getWorldAabb(Vec3& min, Vec3& max) const;
  // Placement of the trigger; the physics side moves its objects there while m_bTransformChanged
  // is set.
  Vec3 m_position{0.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool m_bTransformChanged = false;
  int32_t m_iHostId = -1;     // the controller whose part carries the trigger, -1 for none
  int32_t m_iHostBodyId = -1; // the body that part stood in when the trigger last followed it
  // The script value that made the trigger (a weak reference into the VM), -2 for none; callbacks
  // hand it to scripts as the trigger.
  int32_t m_iScriptRef = -2;
  uint8_t m_uScriptRefGeneration = 0;
  // The script value itself, so that only its own collection destroys the trigger (other handles
  // of the same id are copies).
  const void* m_pScriptHandle = nullptr;
  bool m_bWater = false;
  // Whether scripts asked for the touched shapes.
  bool m_bShapeDetection = false;
  // The script value given at creation, serialised; empty when none was given.
  std::vector<uint8_t> m_vecUserData;

private:
  bool placementIsFinite() const;
  btTransform ownTransform() const;
  void place(const btTransform& frame);
  void recordShapeContact(const BodyPhysicsProxy& proxy, const btCollisionObject& object,
                          const btVector3& onBody, const btVector3& onTrigger,
                          std::vector<AreaTriggerShapeContact>& vecShapes) const;
  uint32_t m_uId;
  uint16_t m_u16WorldId;
  int32_t m_iMask;
  AreaTriggerShapeKind m_eShapeKind = AreaTriggerShapeKind::Box;
  Vec3 m_size{1.0f};
  std::unique_ptr<btCollisionShape> m_pShape;
  btPairCachingGhostObject* m_pGhostObject = nullptr;
  std::unique_ptr<AreaTriggerProxy> m_pProxy;
  std::set<AreaTriggerContent> m_setContents, m_setContentsPending;
  std::vector<AreaTriggerShapeContact> m_vecShapes, m_vecShapesPending;
  bool m_bVoxelTerrainContact = false, m_bVoxelTerrainContactPending = false;
};
