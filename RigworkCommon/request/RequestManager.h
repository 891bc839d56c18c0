#pragma once
// The host's queue of structural changes to worlds. Scripts, part controllers, explosions,
// projectile and sledgehammer hits, portals and lift tools do not change bodies, shapes, joints,
// lifts or harvestables themselves: they append a request here, and processRequests applies every
// world's requests in one fixed order once per frame with a server tick, before the logic tick. It
// also keeps each loaded world's explosion impulses, lets scripts find objects created this frame
// before they are registered, and gathers the destruction effects that are sent to each player.
// A client message never queues here: the client-request handlers of this folder apply theirs at
// once.
//
// Threads: requests are appended on the logic side (scripts, controllers, projectiles) and by
// portals while processRequests is not running; processRequests runs on the main thread in the
// game instance's frame update; processImpulsePoints and the effect passes run in the logic task,
// applyPendingImpulses in each world's physics pre-tick. Nothing is locked: the callers never
// overlap.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "effect/EffectManager.h"
#include "request/CreationImporter.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Character;
class ChildShape;
class ControllerBase;
class Joint;
class Player;
class RigidBody;

// Where a destruction comes from.
enum class DestructionSource : uint8_t { Script = 0, Projectile = 1, Sledgehammer = 2, Explosion = 3 };

// New bodies and shapes from scripts; the shapes already name pBody as their body.
struct AddShapesParam {
  std::shared_ptr<RigidBody> pBody;
  uint8_t bForce = 0; // skips the placement test
  std::vector<std::shared_ptr<ChildShape>> vecShapes;
  // The part controllers the shapes host (a shape names its controller by id only).
  std::vector<std::shared_ptr<ControllerBase>> vecControllers;
};

// Shapes added to a registered body; they are in no body yet.
struct CreateShapesRequest {
  uint32_t bodyId = 0;
  uint32_t force = 0;
  std::vector<std::shared_ptr<ChildShape>> vecShapes;
  std::vector<std::shared_ptr<ControllerBase>> vecControllers;
};

// A joint a script made, with the controller it hosts (springs and pistons), if any.
struct CreatedJoint {
  std::shared_ptr<Joint> pJoint;
  std::shared_ptr<ControllerBase> pController;
};

// Cuts the cells [min, max) of the body's grid out of its blocks.
struct DestroyBlockRequest {
  uint32_t bodyId = 0;
  uint32_t shapeId = 0;
  Vec3i min;
  Vec3i max;
  uint8_t level = 0;
  uint8_t force = 0; // ignores restrictions and quality levels; set for level 0
  Uuid shapeUuid;
  Vec3 position{0.0f};
  Vec3 direction{0.0f};
  DestructionSource source = DestructionSource::Script;
};

// Removes one whole child shape.
struct DestroyShapeRequest {
  uint32_t bodyId = 0xFFFFFFFFu;
  uint32_t shapeId = 0;
  uint8_t level = 0;
  uint8_t force = 0;
  Uuid shapeUuid;
  Vec3 position{0.0f};
  Vec3 direction{0.0f}; // from the shape towards an explosion, or the hit's direction
  DestructionSource source = DestructionSource::Script;
};

// Moves every shape of pOldBody onto pNewBody (portals). The transform's rows 0-2 are the grid
// rotation, column 3 the translation in cells.
struct TransferShapesParam {
  std::shared_ptr<RigidBody> pNewBody;
  std::shared_ptr<RigidBody> pOldBody;
  std::array<std::array<int32_t, 4>, 4> transform{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

struct ReplaceShapeRequest {
  uint32_t shapeId = 0;
  Uuid uuid;
};

struct ImpulsePoint {
  uint16_t worldId = 0;
  Vec3 position{0.0f};
  float radius = 0.0f;
  float strength = 0.0f;
};

struct LiftPlacementRequest {
  Vec3i position;
  int32_t level = 0;
  int32_t rotation = 0; // quarter turns of the carried creation about z
  int32_t bodyId = -1;  // a body of the creation to carry, -1 none
  Vec3i cellBox;        // the carried creation's anchor cell
  uint16_t worldId = 0;
  uint64_t owner = 0;
};

struct BuildBlockRequest {
  Uuid uuid;
  uint16_t worldId = 0;
  int32_t targetId = -1;
  Vec3i cell;
  uint8_t bTargetIsLift = 0;
};

struct ImpulseAtPoint {
  Vec4 impulse{0.0f};
  Vec4 point{0.0f};
};

// One loaded world's explosion impulses per body: gathered by the logic task's impulse pass,
// applied by the world's next physics pre-tick.
struct WorldInstance {
  std::map<int32_t, std::vector<ImpulseAtPoint>> pendingImpulses;
  std::map<int32_t, std::vector<ImpulseAtPoint>> gatheredImpulses;
};

// One block cut by an explosion, and the cells it lost.
struct DebrisEffect {
  std::vector<EffectParameter> params;
  Vec3 position{0.0f};
  uint16_t worldId = 0;
};
struct DebrisPoint {
  int32_t effectIndex = 0;
  Vec3 position{0.0f};
};
// One shape removed by an explosion.
struct DestroyedShapeEffect {
  std::vector<EffectParameter> params;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint16_t worldId = 0;
};

// FNV-1a over the key's bytes, low byte first.
struct Fnv1aHash {
  template <typename T> size_t operator()(T key) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < sizeof(T); ++i) {
      h ^= uint64_t(uint8_t(uint64_t(key) >> (8 * i)));
      h *= 0x100000001b3ull;
    }
    return size_t(h);
  }
};

class RequestManager {
public:
  // How many effects of each kind one player receives per frame, at most.
  static constexpr uint32_t kMaxEffectsPerPlayer = 32;
  static constexpr const char* kDestructionEffectName = "Destruction - Explosion debris";

  RequestManager();
  ~RequestManager();
  RequestManager(const RequestManager&) = delete;
  RequestManager& operator=(const RequestManager&) = delete;

  // A world joins when its terrain is set up and leaves with its managers.
  void addWorld(uint16_t uWorldId);
  void removeWorld(uint16_t uWorldId);
  // The worlds added and not removed, in id order.
  std::vector<uint16_t> getWorldIds() const;
  WorldInstance* getWorldInstance(uint16_t uWorldId);

  // ---- requests: appends, host only ----
  void requestAddShapes(AddShapesParam param);
  void requestCreateShapes(CreateShapesRequest request);
  void requestCreateJoint(std::shared_ptr<Joint> pJoint,
                          std::shared_ptr<ControllerBase> pController = nullptr);
  void requestImport(CreationImport&& import);
  void requestDestroyBlock(const DestroyBlockRequest& request);
  void requestDestroyShape(const DestroyShapeRequest& request);
  void requestTransferShapes(TransferShapesParam param);
  void requestReplaceShape(const ReplaceShapeRequest& request);
  void requestImpulsePoint(const ImpulsePoint& point);
  void requestLiftPlacement(const LiftPlacementRequest& request);
  void requestLiftRemoval(int32_t iLiftId);
  void requestHarvestableRemoval(uint32_t uHarvestableId);
  void requestBuildBlock(const BuildBlockRequest& request);
  // The blocks waiting for the next server tick, oldest first.
  const std::deque<BuildBlockRequest>& getBuildBlockQueue() const { return m_buildBlockQueue; }
  const std::deque<LiftPlacementRequest>& getLiftPlacementQueue() const { return m_liftPlacementQueue; }
  const std::deque<int32_t>& getLiftRemovalQueue() const { return m_liftRemovalQueue; }
  // The destructions and replacements waiting for the next server tick, oldest first.
  const std::deque<DestroyBlockRequest>& getDestroyBlockQueue() const { return m_destroyBlockQueue; }
  const std::deque<DestroyShapeRequest>& getDestroyShapeQueue() const { return m_destroyShapeQueue; }
  const std::deque<ReplaceShapeRequest>& getReplaceShapeQueue() const { return m_replaceShapeQueue; }
  // The lifts an explosion reached this frame (by id); the next pass removes them with the lift
  // removals.
  void addLiftHitByExplosion(int32_t iLiftId) { m_setLiftsHitByExplosions.insert(iLiftId); }
  const std::set<int32_t>& getLiftsHitByExplosions() const { return m_setLiftsHitByExplosions; }

  // The new bodies and their shapes waiting for the next server tick, oldest first.
  const std::vector<AddShapesParam>& getAddShapesQueue() const { return m_vecAddShapes; }

  // ---- objects created this frame, not registered yet (the first match wins) ----
  std::shared_ptr<RigidBody> findPendingBody(uint32_t uId) const;
  std::shared_ptr<ChildShape> findPendingShape(uint32_t uId) const;
  std::shared_ptr<ControllerBase> findPendingInteractable(uint32_t uId) const;
  std::shared_ptr<Joint> findPendingJoint(uint32_t uId) const;
  std::shared_ptr<RigidBody> findPendingShapeBody(uint32_t uShapeId) const;

  // The game instance's entry point: once per frame with at least one server tick, on the main
  // thread before the logic task starts. Applies every queue in order: destroyed blocks, destroyed
  // shapes, added shapes, created joints, transfers, replaced shapes, imports, lift placements, lift
  // removals, harvestable removals, built blocks, changed bodies, then hands the impulse points
  // over to this frame's logic tick.
  void processRequests();

  // The logic task, once per logic tick: each impulse point becomes a fan of rays; characters are
  // pushed at once, body impulses gathered for the world's physics.
  void processImpulsePoints();
  // The synchronised step after each logic tick, while no physics task steps: in every world the
  // impulses the tick gathered become the ones the world's next physics step applies, in place of
  // the applied ones, so each gathered list is applied exactly once, one step after its tick.
  void swapWorldQueues();
  // Each world's physics pre-tick.
  void applyPendingImpulses(uint16_t uWorldId);

  // The logic task at the start of its frame work: the explosion effects, to each player near them.
  void sendDestroyedShapeEffects(const std::vector<std::shared_ptr<Player>>& vecPlayers);
  void sendDebrisEffects(const std::vector<std::shared_ptr<Player>>& vecPlayers);

  // ---- shared helpers, exposed for their tests ----
  // The octant (0-7) of a direction, and the table of the 1352 fan directions by octant.
  static int octantIndex(const Vec3& v);
  static const std::array<std::vector<Vec3>, 8>& sphereDirections();
  // The order in which n effect entries are visited for a cap of m per player.
  static std::vector<uint32_t> visitingOrder(uint32_t n, uint32_t m);
  // The orientation of an effect pointing along d.
  static Quat effectOrientation(const Vec3& d);

  // Read-only views for the game instance and tests.
  size_t getQueuedImpulsePoints() const { return m_impulsePointQueue.size(); }
  size_t getDelayedImpulsePoints() const { return m_impulsePointQueueDelayed.size(); }
  const std::vector<DebrisEffect>& getDebrisEffects() const { return m_vecDebrisEffects; }
  const std::vector<DebrisPoint>& getDebrisPoints() const { return m_vecDebrisPoints; }
  const std::vector<DestroyedShapeEffect>& getDestroyedShapeEffects() const {
    return m_vecDestroyedShapeEffects;
  }
  bool isQueueEmpty() const;

private:
  struct ImpulseWork {
    ImpulsePoint point;
    std::map<int32_t, std::vector<ImpulseAtPoint>> bodyImpulses;
    std::map<int32_t, Vec4> characterPushes;
  };

  // The steps of processRequests.
  void processDestroyBlocks();
  void processDestroyShapes();
  void processAddShapes();
  void processCreateShapes();
  void processCreatedJoints();
  void processTransfers();
  void processReplacedShapes();
  void processImports();
  void processLiftPlacements();
  void processLiftRemovals();
  void processHarvestableRemovals();
  void processBuildBlocks();
  void processChangedBodies();
  void handOverImpulsePoints();

  static void processImpulsePoint(ImpulseWork& work);
  // Pushes a character by an impulse on its physics body (nothing without one).
  static void pushCharacter(Character& character, const Vec3& impulse);

  std::vector<AddShapesParam> m_vecAddShapes;
  std::vector<CreateShapesRequest> m_vecCreateShapes;
  std::vector<CreatedJoint> m_vecCreatedJoints;
  std::vector<CreationImport> m_vecCreationImports;
  std::deque<DestroyBlockRequest> m_destroyBlockQueue;
  std::deque<DestroyShapeRequest> m_destroyShapeQueue;
  std::deque<TransferShapesParam> m_transferQueue;
  std::deque<ReplaceShapeRequest> m_replaceShapeQueue;
  std::deque<ImpulsePoint> m_impulsePointQueue;
  std::deque<ImpulsePoint> m_impulsePointQueueDelayed;
  std::deque<LiftPlacementRequest> m_liftPlacementQueue;
  std::deque<int32_t> m_liftRemovalQueue;
  std::deque<uint32_t> m_harvestableRemovalQueue;
  std::deque<BuildBlockRequest> m_buildBlockQueue;
  std::unordered_set<uint32_t, Fnv1aHash> m_setChangedBodies;
  std::set<int32_t> m_setLiftsHitByExplosions;
  uint64_t m_destructionEffectHash;
  uint32_t m_maxEffectsPerPlayer = kMaxEffectsPerPlayer;
  std::vector<DestroyedShapeEffect> m_vecDestroyedShapeEffects;
  std::vector<DebrisPoint> m_vecDebrisPoints;
  std::vector<DebrisEffect> m_vecDebrisEffects;
  std::unordered_map<uint16_t, WorldInstance, Fnv1aHash> m_mapWorldInstances;
};

extern RequestManager* g_rigworkRequestManager;
