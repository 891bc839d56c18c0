#pragma once
// A player's lift: a kinematic platform that carries one creation and raises or lowers it in whole
// grid levels (one level is one cell, 0.25 m; levels 0..20). While a creation stands on a lift its
// bodies are static bodies carrying the lift's id, and the lift moves them. The character manager
// keeps the lifts (one per owning player); the host creates them, clients receive them as
// replicated objects of type 7.
//
// Threads: the game-logic side only (the character manager's ticks, the request handlers).
#include "body/PhysicsProxy.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "core/memory/Aligned16Base.h"
#include "network/NetObj.h"

#include <LinearMath/btTransform.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class AudioEvent;
class BodyPhysicsProxy;
class btCollisionObject;
class btCollisionShape;
class btCollisionWorld;
class btCompoundShape;
class RigidBody;

// One of the lift's two physics proxies: the foot with its column (part 0) or the platform
// (part 1). It owns its compound shape and the compound's children.
class LiftPhysicsProxy : public PhysicsProxy {
public:
  LiftPhysicsProxy(uint16_t uWorldId, uint32_t uLiftId, uint8_t uPart);
  ~LiftPhysicsProxy() override;

  PhysicsProxyType getType() const override { return PhysicsProxyType::Lift; }
  int32_t getCollisionGroup() const override { return CollisionFilter::Lift; }
  int32_t getCollisionMask() const override { return 0x602D; }

  // Adds a child at an unturned offset (metres); the proxy takes the shape. False for a shape that
  // could not be allocated.
  bool addChild(btCollisionShape* pShape, const Vec3& offset);
  // Builds the kinematic rigid body and the two ray-cast copies over the compound; false when one
  // of them could not be allocated.
  bool createObjects();
  btCompoundShape* getCompound() const { return m_pCompound; }
  btCollisionShape* getChild(size_t uIndex) const {
    return uIndex < m_vecChildren.size() ? m_vecChildren[uIndex] : nullptr;
  }

  uint32_t m_uLiftId = 0;
  uint8_t m_uPart = 0;

private:
  btCompoundShape* m_pCompound = nullptr;
  std::vector<btCollisionShape*> m_vecChildren;
};

// The rotation a creation takes on the lift: an entry of the shape database's "Lift" rotation set
// (integer x and z axes; y = z x x). The caller looks it up.
struct LiftRotation {
  Vec3i xAxis{1, 0, 0};
  Vec3i zAxis{0, 0, 1};
};

class Lift : public NetObj, public Aligned16Base {
public:
  static constexpr int32_t kMaxLevel = 20;
  // Levels moved per tick (6.5 a second at 40 ticks).
  static constexpr float kLevelStep = 0.16250001f;
  static constexpr float kPlatformSpeed = 1.625f; // metres a second while moving

  Lift(uint32_t uId, uint16_t uWorldId, uint64_t uOwner);
  explicit Lift(uint32_t uId); // world and owner come with the create data
  ~Lift() override;

  uint8_t getType() const override { return NetObjType::Lift; }
  // The host releases or collects the bodies first: a lift never leaves bodies behind on itself.
  void setWantsDestroy() override;
  bool isPersistent() const override { return true; }
  // Owner (u64), world id (u16), position (Vec3i as one unit), level (i32). A level outside
  // 0..20 is refused.
  void writeToDatabase(BitStream& stream) const override;
  bool readFromDatabase(BitStream& stream) override;
  void writeState(BitStream& stream, bool bToDatabase) const override; // the level
  void readState(BitStream& stream, bool bFromDatabase) override;
  bool isControlledBy(uint64_t uUserId) const override { return uUserId == m_uOwner; }

  // What the character manager sets on a new lift: the foot's cell and the level it starts at; its
  // proxies, when built, stand there at rest.
  void place(const Vec3i& position, int32_t iLevel);

  uint64_t getOwner() const { return m_uOwner; }
  const Vec3i& getPosition() const { return m_position; }
  int32_t getLevel() const { return m_iLevel; }
  // Counts the melee blows of units the lift has taken (each lowers it by one); what it leads to
  // is the lift's own affair.
  int32_t getHitCounter() const { return m_iHitCounter; }
  void decreaseHitCounter() { --m_iHitCounter; }
  float getCurrentLevel() const { return m_fCurrentLevel; }
  // The level the lift is drawn at: it eases toward the target level once a frame, as fast as the
  // platform climbs (6.5 levels a second), never passing it.
  float getShownLevel() const { return m_fDisplayedLevel; }
  void easeShownLevel(float fDt);
  int32_t getRequestedStep() const { return m_iRequestedStep; }
  const Vec3i& getAnchor() const { return m_anchor; }
  // The top of the platform (metres) at the target level: where the anchor cell's corner sits.
  Vec3 getPlatformTop() const;

  // --- the owner's input (message 52) ---
  bool isLiftDataChanged() const { return m_bLiftDataChanged; }
  void clearLiftDataChanged() { m_bLiftDataChanged = false; }
  void setOutgoingStep(int32_t iStep);
  void writeLiftData(BitStream& stream) const;
  // The held input, bounded to one full climb either way; false when the value is missing.
  bool readLiftData(BitStream& stream);
  // A one-shot level change, applied with the next level request.
  void queueStep(int32_t iSteps);

  // --- per tick ---
  // Host: applies the held input and the queued steps once the lift rests at (or reaches) its
  // target level, one level at a time, within 0..20.
  void applyLevelRequest();
  // Wakes the bodies touching a probe object (the physics of the lift's world does it).
  using WakeFn = std::function<void(btCollisionObject* pProbe)>;
  // Refreshes the bounds of a moved object in a ray-cast world of the lift's world (1 the tick
  // ray-cast world, 2 the interpolated one); the dynamics world refreshes its own.
  using RefreshFn = std::function<void(btCollisionObject* pObject, int iWorld)>;
  // One movement step toward the target: the platform, its column and the bodies on it move, and
  // the ray-cast worlds learn where the platform and column now are. On the first sinking step
  // after a rest the bodies resting on the platform are woken, so that they fall with it.
  void update(const WakeFn& fnWake = {}, const RefreshFn& fnRefresh = {});
  // Wakes what touches the platform's bounds grown by an eighth of a cell (also when the lift goes).
  void wakeAbovePlatform(const WakeFn& fnWake) const;

  // --- bodies ---
  const std::set<std::shared_ptr<RigidBody>>& getBodies() const { return m_bodySet_s; }
  // The lift forgets what stands on it (the game is being left: the bodies go by themselves).
  void releaseBodies() { m_bodySet_s.clear(); }
  // Whether a body that is not being destroyed stands on the lift.
  bool carriesCreation() const;
  // Forgets bodies that were destroyed while on the lift (removed shape by shape, say).
  void dropDestroyedBodies();
  // Puts a body on the lift; the first body fixes the anchor from where it stands.
  void placeBody(const std::shared_ptr<RigidBody>& pBody);
  // A body whose state names this lift (a load, a client's copy): it joins the set as placeBody
  // would, without the host's changes (lift id, revision, idle parts) that the state already holds.
  void adoptBody(const std::shared_ptr<RigidBody>& pBody);
  // A body whose state no longer names this lift leaves the set, and nothing else changes.
  void forgetBody(const std::shared_ptr<RigidBody>& pBody) { m_bodySet_s.erase(pBody); }
  // Takes a body off without converting it.
  void removeBody(const std::shared_ptr<RigidBody>& pBody);
  // Takes a body off and, on the host, turns it into a dynamic body (returned; the old one is
  // marked destroyed). Empty on clients or when nothing was converted.
  std::shared_ptr<RigidBody> releaseBody(const std::shared_ptr<RigidBody>& pBody);
  void releaseAllBodies();
  // Takes every body off the lift (released, so nothing is left standing in the air).
  void clear() { releaseAllBodies(); }
  // Whether the body's creation still rests on the 4 x 4 cells directly above the platform.
  bool isBodySupported(const std::shared_ptr<RigidBody>& pBody) const;
  std::vector<std::shared_ptr<RigidBody>> releaseUnsupportedBodies();

  // Spends the items of a creation that is not built yet (ghost bodies); false: nothing placed.
  using SpendItemsFn = std::function<bool(const std::set<std::shared_ptr<RigidBody>>&)>;
  // Puts a creation on the lift as static bodies, turned by the rotation, with the anchor cell of
  // the creation's grid (the grid of the reference body, the first body when none is given) on the
  // platform centre. Bodies keep their placement relative to the reference body. Only dynamic and
  // ghost bodies that are not being destroyed move; the rest stay where they are.
  void placeCreation(const std::set<std::shared_ptr<RigidBody>>& setBodies, const LiftRotation& rotation,
                     const Vec3i& anchor, const SpendItemsFn& fnSpend = {},
                     const std::shared_ptr<RigidBody>& pReference = nullptr);
  // Puts freshly imported (static) bodies on the lift at the anchor, unturned unless a rotation is
  // given; they share one grid frame.
  void importCreation(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, const Vec3i& anchor,
                      const LiftRotation& rotation = LiftRotation());

  // Gives the items of the bodies to the lift's owner; false when they could not all be given, and
  // then nothing was.
  using CollectItemsFn = std::function<bool(const std::set<std::shared_ptr<RigidBody>>&)>;
  // The owner takes the creation back: its items go to the owner first (fnCollect, on a copy of the
  // body set; without one nothing is paid) and only when that succeeds is every body dismantled and
  // taken off. The host removes each child shape with the joints it hosts and marks it and the
  // body for destruction, waking what touched the shape; clients only take the bodies off. False
  // (nothing changed) when the items could not be given.
  bool collectAllBodies(const CollectItemsFn& fnCollect, const WakeFn& fnWake = {});

  // --- placement search (blueprint import) ---
  // The cell of a creation that goes on the platform centre: near the middle of the creation's
  // cell bounds [min, max), the lowest cell of the creation within 20 layers above its bottom over
  // a 4 x 4 cell footprint, searched outward in rings from the middle. The creation is given as
  // the cell boxes [min, max) of its shapes in its one grid frame.
  // A body as the anchor search sees it: its collision shape at its place in the creation's grid
  // frame.
  struct AnchorBody {
    const btCollisionShape* pShape = nullptr;
    btTransform frame = btTransform::getIdentity();
  };
  // The shape of a body's proxy (its tick cast object's) at the proxy's rigid-body frame within the
  // body's grid frame.
  static AnchorBody anchorBodyOf(const BodyPhysicsProxy& proxy);
  // Each probe sweeps a box of 4 x 4 cells, a cell high at the start below the creation's bottom,
  // 5 m straight up against the bodies; the anchor rises by the layers it travelled before meeting
  // one (20 when it met none).
  static Vec3i findAnchor(const std::vector<AnchorBody>& vecBodies, const Vec3i& min, const Vec3i& max);
  // The same for bodies that have no proxy yet, given as the cell boxes [min, max) of their shapes:
  // each box stands in for its shape.
  static Vec3i findAnchor(const std::vector<std::pair<Vec3i, Vec3i>>& vecCellBoxes, const Vec3i& min,
                          const Vec3i& max);
  // The lowest of the 20 levels at which the creation's box (cells [min, max) shrunk by an eighth
  // of a cell, turned by the rotation, its anchor cell on the platform of a lift standing at
  // liftPosition) touches nothing of the collision world deeper than 0.04 m, and the lift's column
  // up to that level touches nothing either. Objects of the ignore set (the lift's own) do not
  // count. False (level 0) when no level is free or the column is blocked; with no collision world
  // nothing can be in the way.
  static bool checkCollision(btCollisionWorld* pWorld, const std::set<const btCollisionObject*>& setIgnore,
                             const Vec3i& min, const Vec3i& max, const LiftRotation& rotation,
                             const Vec3i& liftPosition, const Vec3i& anchor, int32_t& iLevel);
  // The collision objects of the lift's two proxies.
  std::set<const btCollisionObject*> getCollisionObjects() const;

  // --- physics ---
  // Builds the foot, column and platform proxies (not yet in any world: the character manager's
  // tick adds them) and marks the lift changed. False, with the lift left without physics and
  // unchanged, when a piece could not be allocated (logged by the allocator).
  bool createPhysics();
  // Takes a proxy out of the physics of the lift's world.
  using RemoveProxyFn = std::function<void(LiftPhysicsProxy* pProxy)>;
  // Takes each proxy that is in a world out of it (the platform only after what rests on it was
  // woken, so that it falls) and stops the lift's sound. The proxies stay built.
  void destroyPhysics(const WakeFn& fnWake, const RemoveProxyFn& fnRemove);
  const std::shared_ptr<LiftPhysicsProxy>& getBaseProxy() const { return m_pBaseProxy; }
  const std::shared_ptr<LiftPhysicsProxy>& getPlatformProxy() const { return m_pPlatformProxy; }
  // The "Lift usage" sound, made with the physics when an audio manager exists: it starts when the
  // target level changes and stops as the platform arrives.
  const std::shared_ptr<AudioEvent>& getAudioEvent() const { return m_pAudioEvent; }

private:
  // Puts both proxies' objects where the lift stands now, at rest (no jump for Bullet to turn into
  // a kinematic velocity).
  void placeProxiesAtRest();
  void updatePhysicsTransforms(float fDelta, const WakeFn& fnWake, const RefreshFn& fnRefresh);
  void moveBodies(float fDelta);
  void updateAudio(bool bTargetChanged, float fDelta);
  // Host: removes the body's shapes one by one, waking the bodies that touched each, then marks the
  // body for destruction; the shape groups its shapes belonged to are added to setGroups.
  void dismantleBody(const std::shared_ptr<RigidBody>& pBody, const WakeFn& fnWake,
                     std::set<int32_t>& setGroups);
  // The creation grid's cell box of a body's child cell box, through the lift's rotation.
  void toCreationCells(const RigidBody& body, const Vec3i& min, const Vec3i& max, Vec3i& outMin,
                       Vec3i& outMax) const;

  uint64_t m_uOwner = 0;
  Vec3i m_position;
  int32_t m_iLevel = 0;
  int32_t m_iHitCounter = 0;
  int32_t m_iInitialLevel = 0;
  int32_t m_iRequestedStep = 0;
  int32_t m_iOutgoingStep = 0;
  bool m_bLiftDataChanged = false;
  Vec3i m_anchor;
  int32_t m_iPendingStep = 0;
  float m_fDisplayedLevel = 0.0f;
  float m_fPreviousTarget = 0.0f;
  std::set<std::shared_ptr<RigidBody>> m_bodySet_s;
  float m_fCurrentLevel = 0.0f;
  float m_fLastDelta = 0.0f;
  std::shared_ptr<LiftPhysicsProxy> m_pBaseProxy;
  std::shared_ptr<LiftPhysicsProxy> m_pPlatformProxy;
  std::shared_ptr<AudioEvent> m_pAudioEvent;
  bool m_bWakeArmed = true;
  // The rotation of the creation on the lift (columns x, y, z), for the support test.
  Mat3 m_rotation{1.0f};
};
