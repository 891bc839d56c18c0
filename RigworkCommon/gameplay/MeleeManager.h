#pragma once
// The melee attacks of the game: their definitions, read once from the attack files, and the attacks
// swung, which travel to every peer as a fixed record stamped with the tick they land on and wait in a
// queue ordered by that tick. Each logic tick resolves the records that came due: a sphere swept along
// the swing, or the box the swing sweeps through, finds what it meets (with a wider search for
// attacks that ask for one); every peer plays the hit effects; on the host a struck block or part of
// a creation is pushed and may break by the attack's destruction table, and the scripts of what was
// struck, of its owner and of the world are told. A client numbers its ticks its own way: records
// cross over in the host's numbering. Logic side only; the message receiver and the update run on
// the same thread.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "physics/ProjectileTypes.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class BitStream;
class Character;
class PhysicsBase;
class TickLag;
class btCollisionObject;
namespace Json {
class Value;
}
struct RaycastResult;
struct LuaMeleeArgs;

struct MeleeAttackDefinition {
  static constexpr uint8_t kSphere = 1;
  static constexpr uint8_t kBox = 2;

  Uuid uuid;
  std::string sName;
  std::string sImpactEffect;
  bool bUseWideFallback = false;
  DestructionSettings destruction; // break chances by quality level and an optional radius
  uint8_t uType = 0;
  float fRadius = 0.0f; // the sphere's radius, or the box's half width
  float fHalfHeight = 0.0f;
};

// One swing as it travels and waits: 47 bytes, on the wire in reverse byte order.
struct MeleeAttackRecord {
  static constexpr uint32_t kBytes = 47;

  uint32_t uAttackKey = 0; // hash of the attack uuid
  int32_t iDamage = 0;
  uint16_t uWorldId = 0xFFFE;
  Vec3 origin{0.0f};
  Vec3 range{0.0f, 1.0f, 0.0f}; // from the origin: direction and reach
  uint32_t uTick = 0;           // the tick it lands on
  float fPower = 5000.0f;
  uint8_t uAttackerKind = 0; // 0 player, 1 unit
  int32_t iAttackerId = 0;

  void write(BitStream& stream) const;
  // False, leaving the record as it was, when fewer than 47 bytes remain.
  bool read(BitStream& stream);
};

// What one record's resolution carries: the record, its attacker's character, the physics of its
// world and what every query of the record passes by (the attacker's own character).
struct MeleeHitContext {
  MeleeAttackRecord record;
  std::shared_ptr<Character> pCharacter;
  PhysicsBase* pPhysics = nullptr;
  std::set<const btCollisionObject*> setIgnore;
};

class MeleeManager {
public:
  static constexpr uint8_t kPlayerAttacker = 0;
  static constexpr uint8_t kUnitAttacker = 1;

  // What the host passes on of a client's blow. A client swings only with the sledgehammer (units
  // and scripts swing on the host): its reach, power and damage bound the blow's, its origin (the
  // look ray's start, the camera) lies near the sender's character in the character's world, it
  // lands within a couple of seconds, and blows come no faster than the hammer's chain allows (a
  // swing every 0.25 s at 40 ticks a second, with a short burst for what the network bunches).
  static constexpr float kMaxPeerReach = 3.0f;
  static constexpr float kMaxPeerPower = 5000.0f;
  static constexpr int32_t kMaxPeerDamage = 20;
  static constexpr float kMaxPeerOriginOffset = 8.0f;
  static constexpr uint32_t kMaxPeerDelayTicks = 80;
  static constexpr uint32_t kPeerTicksPerBlow = 10;
  static constexpr uint32_t kPeerBlowBurst = 3;
  // Whether the host passes on a blow the user sent; a refusal is logged naming the user (a flood
  // past the rate once).
  bool mayPeerStrike(uint64_t uUserId, BitStream& payload);

  // Receives the melee records of the message manager present.
  MeleeManager();
  ~MeleeManager();
  MeleeManager(const MeleeManager&) = delete;
  MeleeManager& operator=(const MeleeManager&) = delete;

  // The game's and survival's attack files, then each installed content's; those missing are passed
  // over.
  void loadAttacks();
  // A file whose "meleeAttacks" (a list, or an object of named entries) holds the attacks; a file that
  // cannot be read is logged and gives nothing.
  void loadAttackFile(const std::string& sPath);
  // One attack, replacing any of the same uuid; refused with a logged error for a uuid that is not a
  // uuid of versions 1 to 5 and for an attack with neither "hitSphere" nor "hitBox".
  void readAttack(const Json::Value& value);
  bool isLoaded() const { return m_bLoaded; }
  // The uuid of a named attack; nil (with a warning once) for an unknown name.
  Uuid getAttackUuid(const std::string& sName) const;
  const MeleeAttackDefinition* findAttack(const Uuid& uuid) const;
  static uint32_t attackKey(const Uuid& uuid);

  // A client's tick in the host's numbering and back, by the newest sample of its tick lag; 0 without
  // a sample (a record then lands at once).
  static uint32_t toHostTick(uint32_t uClientTick, const TickLag* pTickLag);
  static uint32_t toClientTick(uint32_t uHostTick, const TickLag* pTickLag);

  // The number of the tick in progress, set by the game instance as each tick starts.
  void setTickInProgress(uint32_t uTick) { m_uTickInProgress = uTick; }
  uint32_t getTickInProgress() const { return m_uTickInProgress; }

  // Swings an attack: one record, due delay ticks after the tick in progress, to every peer (this one
  // too). An undefined attack is logged once and swings nothing; a non-finite origin, range or power,
  // or a range of no length, is refused.
  void meleeAttack(const Uuid& attack, int32_t iDamage, uint16_t uWorldId, const Vec3& origin,
                   const Vec3& range, uint8_t uAttackerKind, int32_t iAttackerId, int32_t iDelayTicks,
                   float fPower);
  // A received record: queued by its tick unless its attack is unknown (or it is not finite).
  void onMeleeMessage(BitStream& stream);
  size_t getQueuedCount() const { return m_vecQueue.size(); }
  // The records waiting, in heap order (the next due first).
  const std::vector<MeleeAttackRecord>& getQueued() const { return m_vecQueue; }

  // Resolves every queued record whose tick is below the tick in progress.
  void update(uint32_t uTickIndex);
  // The record a struck object's script hears of a hit.
  static LuaMeleeArgs meleeHitRecord(const RaycastResult& hit, const MeleeAttackRecord& record);

  // What a box of the half extents swept by the swing holds and the swing's origin sees: characters
  // (not the attacker's), harvestables and lifts in sight, then blocks and parts of bodies.
  void findBoxTargets(const MeleeHitContext& context, const Vec3& range, float fHalfWidth, float fHalfHeight,
                      std::vector<RaycastResult>& vecOut) const;
  // The hit effects at one hit, on every peer.
  void playHitEffects(const RaycastResult& hit, const MeleeAttackRecord& record) const;
  // The host's consequences of one hit shared with uSharedCount others of its swing: the push, the
  // destruction and the callbacks of what was struck, then the world's callback.
  void applyHit(const RaycastResult& hit, const MeleeAttackRecord& record, uint32_t uSharedCount) const;

private:
  void resolve(const MeleeAttackRecord& record);
  void hit(const RaycastResult& hit, const MeleeAttackRecord& record, uint32_t uSharedCount) const;

  bool m_bLoaded = false;
  uint32_t m_uTickInProgress = 0;
  // Each client's blows: the tick its budget was counted at, what was left of it, and whether the
  // flood past it has been logged.
  struct PeerBlows {
    uint32_t uTick = 0;
    uint32_t uTicksBanked = 0;
    bool bFlooding = false;
  };
  std::unordered_map<uint64_t, PeerBlows> m_mapPeerBlows;
  std::vector<MeleeAttackRecord> m_vecQueue; // a min-heap on the tick
  std::unordered_map<uint64_t, Uuid> m_mapNames;
  std::unordered_map<uint32_t, MeleeAttackDefinition> m_mapAttacks;
};

extern MeleeManager* g_rigworkMeleeManager;
