/*
 * Describes the argument records of class callbacks and the dispatchers that turn them into script
 * calls. A sender fills a record, its bytes go through the call buffer or straight into an instant
 * call, and the manager then runs the dispatcher named by the callback's descriptor. Sender and
 * dispatcher share nothing but the struct layout, so a changed field concerns both ends. Objects
 * are passed as a kind byte and an id instead of a pointer.
 */
#pragma once
// The dispatchers of class callbacks: each unpacks a fixed argument record of the call buffer into
// Lua values in the callback's argument order and calls the script. Queued dispatchers leave the
// stack as they found it; result dispatchers (instant calls only) leave the script's results.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>

class LuaManager;
struct LuaCallRecord;
struct LuaCallbackDescriptor;

// The kind byte of an object reference in an argument record.
enum class CallbackObjectKind : uint8_t {
  None = 0,
  Shape = 1,
  Harvestable = 2,
  Character = 3,
  Player = 4,
  Unit = 5,
  Lift = 6,
  Terrain = 7,
};

#pragma pack(push, 4)
// With 4-byte packing the kind byte sits at offset 0 and the id at offset 4; the three bytes
// between them are padding.
struct LuaCollisionArgs {
  uint8_t uOtherKind;
  int32_t iOtherId;
  Vec3 position, velocity, otherVelocity, normal;
};
struct LuaWorldCollisionArgs {
  uint8_t uKindA;
  int32_t iIdA;
  uint8_t uKindB;
  int32_t iIdB;
  Vec3 position, velocityA, velocityB, normal;
};
struct LuaExplosionArgs {
  Vec3 position;
  int32_t iLevel;
};
// 4 bytes of id, 1 of state and 3 of padding make 8, since the size is rounded up to the
// alignment.
struct LuaInteractArgs {
  int32_t iCharacterId;
  uint8_t bState;
};
struct LuaInteractThroughJointArgs {
  int32_t iCharacterId;
  int32_t iJointId;
  uint8_t bState;
};
struct LuaSledgehammerArgs {
  int32_t iPlayerId;
  Vec3 position;
};
struct LuaActionArgs {
  int32_t iAction;
  uint8_t bState;
};
struct LuaCellArgs {
  int32_t iX, iY;
};
struct LuaEquippedUpdateArgs {
  int32_t iPrimaryState, iSecondaryState;
  uint8_t bFlag;
};
struct LuaMeleeArgs {
  uint8_t uAttackerKind;
  int32_t iAttackerId;
  Vec3 position, normal, direction;
  int32_t iDamage;
  float fPower;
};
// Embeds the plain melee record as its first member, so a change to LuaMeleeArgs moves uHitKind
// and iHitId as well.
struct LuaWorldMeleeArgs {
  LuaMeleeArgs melee;
  uint8_t uHitKind;
  int32_t iHitId;
};
#pragma pack(pop)

// Lies outside the 4-byte packing, so its pointers keep their natural alignment. The name and the
// custom data are held by address only: what they point to must still exist when the record is
// read, which for a queued call is in a later LuaManager::update().
struct LuaProjectileHitArgs {
  Vec3 position;
  Vec3 normal;
  float fAirTime;
  Vec3 velocity;
  const char* szProjectileName;
  uint8_t uShooterKind;
  int32_t iShooterId;
  int32_t iDamage;
  const uint8_t* pCustomData;
  uint32_t uCustomDataSize;
  Uuid uidProjectile;
};
// Matches LuaProjectileHitArgs up to uCustomDataSize, then puts the hit object before
// uidProjectile, so one record can't be read as the other.
struct LuaWorldProjectileHitArgs {
  Vec3 position;
  Vec3 normal;
  float fAirTime;
  Vec3 velocity;
  const char* szProjectileName;
  uint8_t uShooterKind;
  int32_t iShooterId;
  int32_t iDamage;
  const uint8_t* pCustomData;
  uint32_t uCustomDataSize;
  uint8_t uHitKind;
  int32_t iHitId;
  Uuid uidProjectile;
};
struct LuaProjectileFireArgs {
  uint8_t uShooterKind;
  int32_t iShooterId;
  Vec3 position;
  const char* szProjectileName;
  Vec3 velocity;
  uint8_t arrReserved[20];
};

namespace LuaCallbacks {
// A dispatcher runs between beginCallback() and endCallback(). It returns false when the call
// failed, which executeClassCallback() logs and turns into -1.
bool dispatchCollision(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchWorldCollision(LuaManager& manager, LuaCallRecord& call,
                            const LuaCallbackDescriptor& descriptor);
bool dispatchProjectileHit(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchWorldProjectileHit(LuaManager& manager, LuaCallRecord& call,
                                const LuaCallbackDescriptor& descriptor);
bool dispatchProjectileFire(LuaManager& manager, LuaCallRecord& call,
                            const LuaCallbackDescriptor& descriptor);
bool dispatchMelee(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchWorldMelee(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchExplosion(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchInteract(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchTinker(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchInteractThroughJoint(LuaManager& manager, LuaCallRecord& call,
                                  const LuaCallbackDescriptor& descriptor);
bool dispatchSledgehammer(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
// Result dispatchers.
bool dispatchCharacterQuery(LuaManager& manager, LuaCallRecord& call,
                            const LuaCallbackDescriptor& descriptor);
// LuaManager::update() pops nothing after a call, so a result dispatcher reached from the queue
// would leave its values on the Lua stack.
bool dispatchQuery(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchAction(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
bool dispatchConnectionCount(LuaManager& manager, LuaCallRecord& call,
                             const LuaCallbackDescriptor& descriptor);
bool dispatchEquippedUpdate(LuaManager& manager, LuaCallRecord& call,
                            const LuaCallbackDescriptor& descriptor);
bool dispatchToggle(LuaManager& manager, LuaCallRecord& call, const LuaCallbackDescriptor& descriptor);
} // namespace LuaCallbacks
