#pragma once
// Sounds and effects of things hitting, rolling and sliding on each other, from the contacts the physics step
// processed. Each frame the collision effects task sorts its recorded pairs (side A the more dynamic object)
// into impacts, rolling and sliding with the tests here, turns them into effect events with the extractors,
// and hands the rolling and sliding events to two sustained players, which keep one pair of looping effects
// alive per touching object pair and let it fade out 8 ticks after its last event. Presentation only: nothing
// here feeds back into the simulation.
//
// Threads: the tests and extractors run in the collision effects task, never concurrently with the sustained
// players; what they look up goes through CollisionEffectLookup, which the creation side fills while it
// lives.
#include "body/PhysicsProxy.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Effect;
class EffectManager;
class btCollisionObject;
class btManifoldPoint;

struct AssetPhysicsMaterial; // body/AssetPhysics.h

// One processed contact point between side A and side B.
struct CollisionPair {
  uint16_t m_uWorldId = 0xFFFE;
  PhysicsProxyType m_eProxyTypeA = PhysicsProxyType::None;
  PhysicsProxyType m_eProxyTypeB = PhysicsProxyType::None;
  int32_t m_iProxyIdA = -1, m_iProxyIdB = -1;
  int32_t m_iShapeIndexA = -1, m_iShapeIndexB = -1;
  int32_t m_iRevisionA = 0, m_iRevisionB = 0;
  int32_t m_iCreationIdA = -1, m_iCreationIdB = -1;
  const AssetPhysicsMaterial* m_pAssetPhysicsA = nullptr;
  const AssetPhysicsMaterial* m_pAssetPhysicsB = nullptr;
  Vec3 m_vWorldPointA{0.0f}, m_vWorldPointB{0.0f};
  Vec3 m_vLocalPointA{0.0f}, m_vLocalPointB{0.0f}; // in each collision object's own frame
  Vec3 m_vVelocityA{0.0f}, m_vVelocityB{0.0f};
  Vec3 m_vPointVelocityA{0.0f}, m_vPointVelocityB{0.0f};
  Vec3 m_vNormal{0.0f}; // on B, pointing from B towards A
  float m_fWeight = 1.0f;
};

// What one side contributes to an effect. m_fSize is the mass factor mass / 76800.
struct CollisionEffectSide {
  uint16_t m_uWorldId = 0xFFFE;
  PhysicsProxyType m_eProxyType = PhysicsProxyType::None;
  int32_t m_iProxyId = -1;
  int32_t m_iMaterialId = 0;
  float m_fSize = 1.0f;
  float m_fSpeed = 0.0f;
  Vec3 m_vPosition{0.0f};
  Vec3 m_vVelocity{0.0f};
};

struct CollisionEffectEvent {
  CollisionEffectSide a, b;
};

struct CollisionImpactEvent {
  uint16_t m_uWorldId = 0xFFFE;
  PhysicsProxyType m_eProxyTypeA = PhysicsProxyType::None;
  PhysicsProxyType m_eProxyTypeB = PhysicsProxyType::None;
  int32_t m_iMaterialId = 0;
  float m_fSize = 0.0f;
  float m_fSpeed = 0.0f;
  float m_fEnergy = 0.0f;
  Vec3 m_vPosition{0.0f};
  Vec3 m_vVelocity{0.0f};
  Vec3 m_vNormal{0.0f};
  float m_fMergeCount = 0.0f;
};

// One creation's impact in one frame, for the vehicle sound.
struct VehicleCollision {
  uint16_t m_uWorldId = 0xFFFE;
  Vec3 m_vPosition{0.0f};
  Vec3 m_vVelocity{0.0f};
  float m_fSpeed = 0.0f;
  float m_fBodyCount = 0.0f;
  float m_fSize = 0.0f;
};
using VehicleCollisionMap = std::map<int32_t, VehicleCollision>;

// What the extractors look up of the objects of a pair; the creation side (bodies), the gameplay side
// (harvestables) and the shape database (materials) answer through it.
struct CollisionEffectLookup {
  // The child shape of a body at a point of the body's collision object (the proxy's local offset still to be
  // taken off): its material id, and the body's mass. False when the body is gone, its revision differs, it
  // has no proxy or no child is there.
  std::function<bool(int32_t iBodyId, int32_t iRevision, const Vec3& objectPoint, int32_t& iMaterialId,
                     float& fBodyMass)>
      fnBodyChild;
  // A harvestable's definition material and mass; false when it is gone.
  std::function<bool(int32_t iId, int32_t& iMaterialId, float& fMass)> fnHarvestable;
  std::function<int32_t(uint16_t uWorldId, const Vec3& point)> fnGroundMaterial;
  std::function<int32_t()> fnDefaultMaterial;
  // The bodies of the body's creation that are not static: their count and summed mass.
  std::function<void(int32_t iBodyId, uint32_t& uCount, float& fMass)> fnCreationMotion;
  // A character's velocity (its move over the last tick); false when it is gone. Asked on the narrow-phase
  // threads while a step runs, when no character moves.
  std::function<bool(int32_t iCharacterId, Vec3& velocity)> fnCharacterVelocity;
  // Whether the character owning a ragdoll (by the ragdoll proxy's id) exists and is a player's.
  std::function<bool(int32_t iRagdollId)> fnRagdollOfPlayer;
  // The material id of "Ragdoll".
  std::function<int32_t()> fnRagdollMaterial;
};
void setCollisionEffectLookup(const CollisionEffectLookup* pLookup);
const CollisionEffectLookup* getCollisionEffectLookup();

// Where the contact-processed hook hands its contacts: the character side keeps each character's set of what
// it stands on or touches (kind, and body id for bodies), the collision effects task records pairs of
// effect-capable objects. Both are called on narrow-phase threads while the step runs, so each serialises its
// own writes.
struct CollisionContactSinks {
  std::function<void(int32_t iCharacterId, PhysicsProxyType eKind, int32_t iBodyId)> fnCharacterContact;
  std::function<void(const btManifoldPoint& point, const btCollisionObject* pObject0,
                     const btCollisionObject* pObject1)>
      fnRecordContact;
};
void setCollisionContactSinks(const CollisionContactSinks* pSinks);
const CollisionContactSinks* getCollisionContactSinks();

namespace CollisionEffectsExtracter {
constexpr float kMassScale = 1.3020834e-5f; // 1 / 76800

// The physics library's contact-processed hook (its arguments are the two collision objects): a character
// penetrating a surface, asset, body, lift, harvestable or voxel terrain by more than 0.04 m notes it in its
// contact set (the first object wins when both are characters); a contact of two effect-capable kinds goes to
// the recorder. Always false.
bool contactProcessed(btManifoldPoint& point, void* pObject0, void* pObject1);
bool isEffectCapable(PhysicsProxyType eKind);
enum Classification : int { None = 0, Impact = 1, Rolling = 2, Sliding = 3 };

int isSliding(const CollisionPair& pair);
int isRolling(const CollisionPair& pair);
int isImpact(const CollisionPair& pair);
// Only pairs whose side B is another body are told apart here; within one creation the pair of the previous
// frame (pPrevious) says whether the contact moves over the surface.
int classifyPair(const CollisionPair& pair, const CollisionPair* pPrevious);
// A dynamic object against a surface that is not a body: 0, rolling or sliding.
int classifySingle(const CollisionPair& pair);

// Fill a sustained event from a pair whose side A is a body; false when no event can be made.
bool extractSliding(const CollisionPair& pair, CollisionEffectEvent& event);
bool extractRolling(const CollisionPair& pair, CollisionEffectEvent& event);
// Appends up to two impact events (merged with one of the same world and material within 1 m) and the vehicle
// impacts of creations of more than one moving body.
void extractImpact(const CollisionPair& pair, std::vector<CollisionImpactEvent>& vecImpacts,
                   VehicleCollisionMap& mapVehicles);
// Appends or merges one impact event as the extractor does.
void appendImpact(std::vector<CollisionImpactEvent>& vecImpacts, const CollisionImpactEvent& event);

// Piecewise-linear lookup over (x, y) points in increasing x, x clamped to [0, 1]; false (y kept) when x lies
// beyond the last point.
bool evaluateCurve(const std::vector<Vec2>& vecCurve, float x, float& y);
} // namespace CollisionEffectsExtracter

// One pair of looping effects of a sustained contact, one effect per side, with the ticks since
// the contact was last heard of and whether it was heard of in this update.
struct SustainedCollisionEffect {
  std::shared_ptr<Effect> pEffectA, pEffectB;
  CollisionEffectSide a, b;
  uint32_t m_uTicksSinceRefresh = 0;
  bool m_bRefreshed = false;
};

// The looping effects of one kind of sustained contact (rolling or sliding).
class CollisionEffectsSustained {
public:
  static constexpr size_t kMaxRecords = 128;
  static constexpr uint32_t kFadeTicks = 8;

  CollisionEffectsSustained(std::string sEffectA, std::string sEffectB)
      : m_sEffectA(std::move(sEffectA)), m_sEffectB(std::move(sEffectB)) {}

  void queueEvent(const CollisionEffectEvent& event) { m_vecQueue.push_back(event); }
  // Takes the queued events (new pairs get their effects from the manager), then moves, fades and retires the
  // records: fTimeStep seconds and uTicks ticks passed.
  void update(EffectManager& effects, float fTimeStep, uint32_t uTicks);
  const std::vector<SustainedCollisionEffect>& getRecords() const { return m_vecRecords; }

private:
  std::string m_sEffectA, m_sEffectB;
  std::vector<CollisionEffectEvent> m_vecQueue;
  std::vector<SustainedCollisionEffect> m_vecRecords;
};
