#pragma once
// Stateless queries the AI units, their states and the pathfinder ask of the world: whether a
// walker gets straight from one point to another, which points of a target can be seen, and
// which visible character is nearest. All geometry is sphere sweeps through the tick ray-cast world
// of the asking character's world.
//
// Host logic side only; nothing is cached between calls.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "unit/AiHarvestables.h"

#include <memory>
#include <set>
#include <vector>

class Character;
class RigidBody;
class btCollisionObject;
class btCollisionWorld;

// Sight range and half angles by distance; a frustum lists them in ascending distance.
struct VisionFrustumBand {
  float fDistance = 16.0f;
  float fHorizontalHalfAngle = 0.7853982f;
  float fVerticalHalfAngle = 0.7853982f;
};

namespace AIUtil {

struct SweepResult {
  float fFraction = 1.0f; // 1: nothing hit
  Vec3 position{0.0f};    // the sphere's centre where it stopped
  Vec3 point{0.0f};       // the hit point
  Vec3 normal{0.0f};
  const btCollisionObject* pObject = nullptr;
  bool hasHit() const { return pObject != nullptr; }
};

// A sphere of the radius swept from start along range; objects in the ignore set are passed.
SweepResult sweepSphere(const btCollisionWorld& world, float fRadius, const Vec3& start, const Vec3& range,
                        int32_t iGroup, int32_t iMask,
                        const std::set<const btCollisionObject*>& setIgnore = {});

// Walkable straight from from to to for a walker of the radius and half height in the
// character's world: short ways always, slopes of 45 degrees or more never, else a sweep and
// then the ground walked in steps of 0.25 m.
bool isWalkable(const Vec3& from, const Vec3& to, float fRadius, float fHalfHeight,
                const Character& character);
// The ground walk: false for more than 0.25 m without a world; the result holds the last sweep.
bool probeWalkable(const Vec3& from, const Vec3& to, float fRadius, float fHalfHeight,
                   const btCollisionWorld* pWorld, SweepResult& result);

// The eye of a character: its body lowered by half its current height, raised by the eye height.
Vec3 eyeOf(const Character& character, float fEyeHeight);
float currentHalfHeight(const Character& character);
// The head (half height above the body less 0.125) and the body centre of a target character.
std::vector<Vec3> getTargetPoints(const Character& target);

// The half angles for a distance: false when it lies beyond the last band.
bool lookUpBand(const std::vector<VisionFrustumBand>& vecFrustum, float fDistance, float& fHorizontal,
                float& fVertical);
// Whether a direction from the eye lies within the half angles about the view direction (its x, y).
bool insideAngles(const Vec3& direction, const Vec3& viewDirection, float fHorizontal, float fVertical);

bool canSeeCharacter(const Character& viewer, const Character& target, const Vec3& viewDirection,
                     float fEyeHeight, const std::vector<VisionFrustumBand>& vecFrustum, float fSightRadius);
// The nearest character of the type that the viewer sees (players left out when asked).
std::shared_ptr<Character> getClosestVisibleCharacterOfType(const Character& viewer, float fEyeHeight,
                                                            const std::vector<VisionFrustumBand>& vecFrustum,
                                                            float fSightRadius, const Uuid& type,
                                                            bool bIgnorePlayers);
// The nearest visible player character.
std::shared_ptr<Character> getClosestVisiblePlayerCharacter(const Character& viewer, float fEyeHeight,
                                                            const std::vector<VisionFrustumBand>& vecFrustum,
                                                            float fSightRadius);
// The nearest player character in any world (the first of equal distances).
std::shared_ptr<Character> getClosestPlayerCharacter(const Character& character);
// Whether two characters are on one team: unpainted ones (the colour of their type) side with
// unpainted units only; painted ones with the same colour.
bool onSameTeam(const Character& viewer, const Character& candidate);
// The nearest visible character of another team; a unit character is preferred over a player
// character however far (players left out when asked).
std::shared_ptr<Character> getClosestVisibleTeamOpponent(const Character& viewer, float fEyeHeight,
                                                         const std::vector<VisionFrustumBand>& vecFrustum,
                                                         float fSightRadius, bool bIgnorePlayers);
// The first point of the target (head, then centre) within range that a projectile of the size
// reaches from the shooter's body: the sweep meets the target itself, or a block or part of
// quality level 1 to 4 in the way. False when none does.
bool getAimPositionAtCharacter(const Character& shooter, const Character& target, float fRange, float fSize,
                               Vec3& outPosition);
// The points of a held harvestable: its position, then the centre of its collision bounds when
// it has them; empty for one that is not held.
std::vector<Vec3> getTargetPoints(const AiHarvestableTarget& target);
// The first point of the harvestable within range that a projectile of the size reaches from the
// shooter's body without meeting anything but the harvestable. False for a harvestable without
// physics, one that is gone, or when no point is reached.
bool getAimPositionAtHarvestable(const Character& shooter, int32_t iHarvestableId, float fRange, float fSize,
                                 Vec3& outPosition);
// The nearest crop in the viewer's world that it sees (the first 1024 crop records, nearest first,
// at most 8 sight sweeps): its harvestable id, -1 for none.
int32_t getClosestVisibleCrop(const Character& viewer, float fEyeHeight,
                              const std::vector<VisionFrustumBand>& vecFrustum, float fSightRadius);
// The tree of the world nearest to the position by straight-line distance (the first of the first
// 1024 tree records on ties), -1 for none or when its harvestable is gone.
int32_t getClosestTree(uint16_t uWorldId, const Vec3& position);

// The centre of a random grid cell of a random block of the creation (a part: its place), in the
// world by the body's tick transform; zero without a body or shapes. Draws body, shape, x, y, z.
Vec3 getRandomCreationPosition(const std::shared_ptr<RigidBody>& pBody);

} // namespace AIUtil
