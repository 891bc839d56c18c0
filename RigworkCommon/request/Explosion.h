#pragma once
// One explosion in one world, on the host's logic thread: a point, a destruction radius and a
// level become the objects it touches (bodies, harvestables, characters, lifts), the volumes of
// cells whose blocks and parts it destroys, and the script notifications that follow. It only
// queues destroy requests; the request manager carries them out on its next pass. The caller
// makes it, generates it once, applies it and drops it.
//
// Geometry lives on a grid of 0.25 m cells anchored at the centre: cell (i, j, k) spans
// centre + 0.25 (i, j, k) to centre + 0.25 (i + 1, j + 1, k + 1). Volumes grow face by face from
// a seed cell; a face stops at a shape the level cannot destroy (the free rest of that layer goes
// on growing as new volumes) and at each level step of the fall-off (about R/2, 3R/4, ... from the
// centre, one level less each), where the layer beyond goes on as a volume of the lower level.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "core/memory/Aligned16Base.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class Character;
class ChildShape;
class Harvestable;
class Lift;
class RigidBody;
struct btDbvt;

// A body the explosion's sphere touched, with what the slab tests need of it while it stands still.
struct ExplosionBody {
  ExplosionBody();
  ~ExplosionBody();
  ExplosionBody(ExplosionBody&&) noexcept;
  ExplosionBody& operator=(ExplosionBody&&) noexcept;

  std::shared_ptr<RigidBody> pBody;
  Mat4 worldToLocal{1.0f}; // the inverse of the body's frame in the tick ray-cast world
  Mat4 localToWorld{1.0f};
  Vec3 m_vDiagonal{0.0f}; // the world diagonal (1, 1, 1)/sqrt(3) as seen in the body
  // The body's child shapes by child index and a tree over their cell boxes (leaf data: the index).
  std::vector<std::shared_ptr<ChildShape>> vecShapes;
  std::unique_ptr<btDbvt> pTree;
};

// An inclusive box of explosion cells destroyed at one level. The grow and stopped masks hold the
// plus faces (+x, +y, +z in bits 0-2) and the minus faces (the same bits) apart.
struct ExplosionVolume {
  Vec3i m_min{0, 0, 0};
  Vec3i m_max{0, 0, 0};
  uint8_t m_uGrowPlus = 0;
  uint8_t m_uGrowMinus = 0;
  int32_t m_iLevel = 0;
  std::set<std::shared_ptr<ChildShape>> m_setShapes;
  uint8_t m_uStoppedPlus = 0;
  uint8_t m_uStoppedMinus = 0;

  // Both grow masks as one value: plus faces in the low byte, minus faces in the high byte.
  void setGrowMask(uint16_t uMask) {
    m_uGrowPlus = uint8_t(uMask & 0xFF);
    m_uGrowMinus = uint8_t(uMask >> 8);
  }
};

class Explosion : public Aligned16Base {
public:
  Explosion();
  ~Explosion();
  Explosion(const Explosion&) = delete;
  Explosion& operator=(const Explosion&) = delete;

  // Full generation: the core with its level fall-off and what grows out of its faces, the inner
  // cube at the full level and the twelve edges. False (logged) when already generated or when the
  // radius is not >= 0; a shape with iIgnoredShapeId is neither destroyed nor stops the growth.
  bool generate(const Vec3& centre, float fRadius, int32_t iLevel, uint16_t uWorldId,
                int32_t iIgnoredShapeId);
  // One volume at the full level: no fall-off, no edges, no ignored shape.
  bool generateUniform(const Vec3& centre, float fRadius, int32_t iLevel, uint16_t uWorldId);
  // On the host: the world's, the hit shapes' controllers', the harvestables', the players' and
  // units' notifications, the lifts hit, then the destruction with cause 3 straight up.
  void apply();
  // Queues one destroy request per (volume, shape); cause 3 comes from apply, 2 from hits.
  void applyDestruction(uint8_t uCause, const Vec3& direction);

  // The radius in cells, halves away from zero.
  static int32_t radiusInCells(float fRadius);

  const Vec3& getCentre() const { return m_vCentre; }
  float getRadius() const { return m_fRadius; }
  int32_t getLevel() const { return m_iLevel; }
  bool isGenerated() const { return m_bGenerated; }
  const std::vector<ExplosionBody>& getBodies() const { return m_vecBodies; }
  const std::vector<std::shared_ptr<Harvestable>>& getHarvestables() const { return m_vecHarvestables; }
  const std::vector<std::shared_ptr<Character>>& getCharacters() const { return m_vecCharacters; }
  const std::vector<std::shared_ptr<Lift>>& getLifts() const { return m_vecLifts; }
  const std::set<std::shared_ptr<ChildShape>>& getHitShapes() const { return m_setHitShapes; }
  const std::vector<ExplosionVolume>& getVolumes() const { return m_vecVolumes; }

private:
  struct Bounds {
    Vec3i lo, hi;
  };
  bool begin(const Vec3& centre, float fRadius, int32_t iLevel, uint16_t uWorldId, int32_t iIgnoredShapeId,
             int iSourceLine);
  void gather();
  // Grows the volume face by face within the bounds. Without pOut the volumes a failed slab test
  // produced are dropped; with it each is grown the same way (with fall-off) and the grown volume
  // is appended after its descendants.
  void grow(ExplosionVolume& volume, const Bounds& bounds, bool bFallOff, std::vector<ExplosionVolume>* pOut);
  bool testSlab(ExplosionVolume& volume, int iAxis, bool bPlus, const Bounds& bounds, bool bFallOff,
                std::vector<ExplosionVolume>& vecProduced);
  void collectSlabShapes(const Vec3i& slabMin, const Vec3i& slabMax, int32_t iLevel,
                         std::set<std::shared_ptr<ChildShape>>& setShapes, std::vector<Vec3i>& vecBlocked,
                         bool& bBlocked);

  Vec3 m_vCentre{0.0f};
  float m_fRadius = 0.0f;
  int32_t m_iLevel = 0;
  uint16_t m_uWorldId = 0;
  int32_t m_iIgnoredShapeId = -1;
  std::vector<ExplosionBody> m_vecBodies;
  std::vector<std::shared_ptr<Harvestable>> m_vecHarvestables;
  std::vector<std::shared_ptr<Character>> m_vecCharacters;
  std::vector<std::shared_ptr<Lift>> m_vecLifts;
  bool m_bGenerated = false;
  std::set<std::shared_ptr<ChildShape>> m_setHitShapes;
  std::vector<ExplosionVolume> m_vecVolumes;
};
