/*
 * Works out which cells of a quarter-metre grid around a centre an explosion reaches, and turns
 * that into script callbacks and destroy requests. A sphere test first collects nearby objects;
 * boxes of cells then grow outwards one slab at a time, gathering the shapes that break at the
 * box's level and stopping or splitting at those that hold. generate or generateUniform must
 * succeed once on an object before apply or applyDestruction does more than log an error.
 * Destruction itself is left to the request manager, which receives one request for each shape in
 * each volume that lists it.
 */
#include "request/Explosion.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/TransformMatrix.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Console.h"
#include "core/math/Aabb.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsQueries.h"
#include "physics/TickDynamicsWorld.h"
#include "request/RequestManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "shape/ShapeManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

constexpr int32_t kGatherMask = 0x8787;
// Scripts choose the radius: beyond this the cell sets of one slab would grow without bound.
constexpr float kMaxRadius = 64.0f;
// Leaves are the shapes' cell boxes pulled in as far as the collision shapes are shaved, so that a
// query box on the grid does not reach the neighbours it only touches.
constexpr float kLeafInset = 0.004f;

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 toVec3(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }

Vec3 transformPoint(const Mat4& m, const Vec3& p) { return Vec3(m * Vec4(p, 1.0f)); }

// The body's frame in the tick ray-cast world (the simulated body when it has no such object).
btTransform tickFrame(const BodyPhysicsProxy& proxy) {
  const btCollisionObject* pObject =
      proxy.m_pTickRaycastCollisionObject
          ? proxy.m_pTickRaycastCollisionObject
          : static_cast<const btCollisionObject*>(proxy.m_pDynamicsWorldRigidBody);
  // The offset multiplies on the right, so it is applied in the object's own space. With neither
  // collision object present the offset alone is the frame.
  return pObject ? pObject->getWorldTransform() * proxy.m_localOffset : proxy.m_localOffset;
}

// The raw pointer does not keep its world alive, as the shared pointer ends with this call; use it
// at once and do not store it.
PhysicsBase* worldPhysics(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId);
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

// Without a shape manager nothing counts as destructible, so each shape met then blocks growth
// instead of being collected.
bool isDestructible(const ChildShape& shape, int32_t iLevel) {
  return g_rigworkShapeManager && g_rigworkShapeManager->isDestructibleAtLevel(shape.getUuid(), iLevel);
}

// The largest level the fall-off still gives: never below 1.
int32_t stepLevel(int32_t iLevel, int32_t iSteps) { return std::max(iLevel - iSteps, 1); }

// iLine is just the number printed after "Explosion:". generate passes 51 to begin, which adds 13
// for a refused argument, so a negative radius there logs as "Explosion:64".
void logFailure(int iLine, const std::string& sMessage) {
  UTILS::logText("Explosion:" + std::to_string(iLine) + " " + sMessage, UTILS::LogColour::Error,
                 UTILS::LogFlag::Error);
}

template <typename ScriptClass>
void pushExplosion(uint8_t uClassId, int32_t iScriptRef, const ScriptClass& scriptClass,
                   const LuaExplosionArgs& args) {
  if (!g_rigworkLuaManager || iScriptRef <= 0 || !classHasCallback(scriptClass, "server_onExplosion")) return;
  if (const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(uClassId, "server_onExplosion"))
    g_rigworkLuaManager->pushCallback(*pDescriptor, iScriptRef, sizeof(args), &args);
}

// A leaf's data pointer carries an index into ExplosionBody::vecShapes, not an address. The first
// shape is stored as a null pointer, so the value must not be tested for null or dereferenced.
struct LeafCollector : btDbvt::ICollide {
  std::vector<int> vecIndices;
  void Process(const btDbvtNode* pLeaf) override { vecIndices.push_back(int(intptr_t(pLeaf->data))); }
};

} // namespace

// pTree is a unique_ptr to btDbvt, and destroying or replacing one needs the complete type, which
// is included here.
ExplosionBody::ExplosionBody() = default;
ExplosionBody::~ExplosionBody() = default;
ExplosionBody::ExplosionBody(ExplosionBody&&) noexcept = default;
ExplosionBody& ExplosionBody::operator=(ExplosionBody&&) noexcept = default;

Explosion::Explosion() = default;
Explosion::~Explosion() = default;

// Four cells to the metre, halves rounded away from zero: 2.5 m gives 10 cells, 0.125 m gives 1,
// and 0.1 m gives 0.
int32_t Explosion::radiusInCells(float fRadius) { return int32_t(std::round(fRadius * 4.0f)); }

// The parameters are stored before they are checked, so a refused call overwrites them, but gather
// runs last and the object lists stay untouched. A refusal leaves m_bGenerated unset, so the same
// object can be tried again.
bool Explosion::begin(const Vec3& centre, float fRadius, int32_t iLevel, uint16_t uWorldId,
                      int32_t iIgnoredShapeId, int iSourceLine) {
  if (m_bGenerated) {
    logFailure(iSourceLine, "Failed to generate an already existing explosion");
    return false;
  }
  m_vCentre = centre;
  m_fRadius = fRadius;
  m_iLevel = iLevel;
  m_uWorldId = uWorldId;
  m_iIgnoredShapeId = iIgnoredShapeId;
  // A centre that is not finite reaches no cell either: refuse it with the radius.
  if (!(fRadius >= 0.0f)) {
    // The negated comparison also catches NaN, which a plain "less than zero" test would let
    // through.
    logFailure(iSourceLine + 13, "Failed to use negative radius: " + std::to_string(fRadius));
    return false;
  }
  if (fRadius > kMaxRadius) {
    logFailure(iSourceLine + 13, "Failed to use a radius beyond 64 m: " + std::to_string(fRadius));
    return false;
  }
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) {
    logFailure(iSourceLine + 13, "Failed to use a centre that is not finite");
    return false;
  }
  // A world without physics is no failure: gather then leaves the lists empty and the volumes grow
  // unhindered, holding no shapes.
  gather();
  return true;
}

// Objects are gathered by a sphere while the volumes are boxes, so something that lies only in a
// box's corner outside the sphere is never considered. The lists hold shared pointers, which keep
// the objects alive until apply uses them.
void Explosion::gather() {
  PhysicsBase* pPhysics = worldPhysics(m_uWorldId);
  if (!pPhysics || !pPhysics->getDynamicsWorld()) return;
  btSphereShape sphere(m_fRadius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(m_vCentre)));
  ProxyPenetrationListResultCallback touched(&probe);
  touched.m_collisionFilterGroup = -1;
  touched.m_collisionFilterMask = kGatherMask;
  pPhysics->getDynamicsWorld()->contactTest(&probe, touched);

  for (PhysicsProxy* pProxy : touched.m_setProxies) {
    const int32_t iId = pProxy->m_iObjectId;
    switch (pProxy->getType()) {
    case PhysicsProxyType::Body: {
      std::shared_ptr<RigidBody> pBody =
          g_rigworkCreationManager ? g_rigworkCreationManager->getBody(iId) : nullptr;
      if (!pBody) break;
      ExplosionBody body;
      body.pBody = pBody;
      const btTransform frame = tickFrame(*static_cast<BodyPhysicsProxy*>(pProxy));
      body.localToWorld = getTransformMatrix(frame);
      body.worldToLocal = getInverseTransformMatrix(frame);
      // The world's unit (1, 1, 1) diagonal expressed in the body's axes, since the transposed
      // basis undoes the body's rotation. collectSlabShapes uses it to settle which body cell a
      // slab falls into.
      body.m_vDiagonal = toVec3(frame.getBasis().transpose() * btVector3(1, 1, 1).normalized());
      body.vecShapes = g_rigworkCreationManager->getBodyChildShapes(iId);
      body.pTree = std::make_unique<btDbvt>();
      for (size_t i = 0; i < body.vecShapes.size(); ++i) {
        // An empty entry gets no leaf but keeps its place, so leaf indices still match vecShapes
        // and collectSlabShapes can dereference what it finds without a check.
        if (!body.vecShapes[i]) continue;
        Vec3i min, max;
        body.vecShapes[i]->getCellBounds(min, max);
        // The upper cell bound is exclusive, so it converts directly to the far side: a shape over
        // cells 2 to 3 on one axis gets a leaf from 0.504 to 0.746 m.
        const btVector3 lo = toBt(Vec3(min) * 0.25f + Vec3(kLeafInset));
        const btVector3 hi = toBt(Vec3(max) * 0.25f - Vec3(kLeafInset));
        body.pTree->insert(btDbvtVolume::FromMM(lo, hi), reinterpret_cast<void*>(intptr_t(i)));
      }
      m_vecBodies.push_back(std::move(body));
      break;
    }
    case PhysicsProxyType::Harvestable:
      if (g_rigworkHarvestableManager)
        if (auto pHarvestable = g_rigworkHarvestableManager->getHarvestable(iId))
          m_vecHarvestables.push_back(std::move(pHarvestable));
      break;
    case PhysicsProxyType::Character:
      if (g_rigworkCharacterManager)
        if (auto pCharacter = g_rigworkCharacterManager->getCharacter(iId, true))
          m_vecCharacters.push_back(std::move(pCharacter));
      break;
    case PhysicsProxyType::Lift:
      // The id is signed here and unsigned in the lift manager; without the test a negative one
      // would turn into a huge id.
      if (g_rigworkLiftManager && iId > 0)
        if (auto pLift = g_rigworkLiftManager->getLift(uint32_t(iId))) m_vecLifts.push_back(std::move(pLift));
      break;
    default:
      break;
    }
  }
}

// Sorts the shapes touching a slab by whether they break at iLevel. Those that do go to setShapes;
// one that does not sets bBlocked and adds the slab cells it covers to vecBlocked. Slab bounds are
// inclusive cells relative to the centre, hence the extra cell in worldMax.
void Explosion::collectSlabShapes(const Vec3i& slabMin, const Vec3i& slabMax, int32_t iLevel,
                                  std::set<std::shared_ptr<ChildShape>>& setShapes,
                                  std::vector<Vec3i>& vecBlocked, bool& bBlocked) {
  const Vec3 worldMin = m_vCentre + Vec3(slabMin) * 0.25f;
  const Vec3 worldMax = m_vCentre + Vec3(slabMax + Vec3i(1, 1, 1)) * 0.25f;
  for (ExplosionBody& body : m_vecBodies) {
    Vec3 lo(INFINITY), hi(-INFINITY);
    for (int c = 0; c < 8; ++c) {
      const Vec3 corner(c & 1 ? worldMax.x : worldMin.x, c & 2 ? worldMax.y : worldMin.y,
                        c & 4 ? worldMax.z : worldMin.z);
      const Vec3 local = transformPoint(body.worldToLocal, corner);
      lo = glm::min(lo, local);
      hi = glm::max(hi, local);
    }
    // Snaps the query to the body's grid, after a push of half a cell's length along the world
    // diagonal. In an unrotated body the push is about 0.072 m per axis, so a slab from 0.1 to
    // 0.35 m becomes 0 to 0.25 and one from 0.2 to 0.45 becomes 0.25 to 0.5. Both ends use floor,
    // so a one-cell slab stays one cell wide there and does not spill into the next.
    const Vec3 shift = body.m_vDiagonal * 0.125f;
    lo = glm::floor((lo + shift) * 4.0f) * 0.25f;
    hi = glm::floor((hi + shift) * 4.0f) * 0.25f;
    LeafCollector leaves;
    body.pTree->collideTV(body.pTree->m_root, btDbvtVolume::FromMM(toBt(lo), toBt(hi)), leaves);
    std::sort(leaves.vecIndices.begin(), leaves.vecIndices.end());
    for (int iIndex : leaves.vecIndices) {
      const std::shared_ptr<ChildShape>& pShape = body.vecShapes[size_t(iIndex)];
      // The ignored shape is neither collected nor an obstacle; growth passes through it.
      if (int32_t(pShape->getId()) == m_iIgnoredShapeId) continue;
      if (isDestructible(*pShape, iLevel)) {
        setShapes.insert(pShape);
        continue;
      }
      bBlocked = true;
      // apply later tells the controllers of these shapes about the explosion. Volumes test at
      // different levels, so a shape that holds against one can still be collected by another and
      // be in both sets.
      m_setHitShapes.insert(pShape);
      // The explosion cells the shape covers: its box through the body's frame, rounded to cells.
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      std::array<Vec3, 8> corners;
      for (int c = 0; c < 8; ++c) {
        const Vec3 corner(float(c & 1 ? max.x : min.x), float(c & 2 ? max.y : min.y),
                          float(c & 4 ? max.z : min.z));
        corners[size_t(c)] = transformPoint(body.localToWorld, corner * 0.25f);
      }
      const Aabb box = Aabb::fromPoints(corners);
      // Adding 0.5 before the floor rounds to the nearest cell edge, and cellHi is exclusive: a
      // box from 0.1 to 0.35 m gives 0 and 1, so cell 0 alone. A thin box can round to no cell at
      // all, yet bBlocked stays set. The loops clip the range to the slab.
      const Vec3i cellLo(glm::floor((box.m_min - m_vCentre) * 4.0f + 0.5f));
      const Vec3i cellHi(glm::floor((box.m_max - m_vCentre) * 4.0f + 0.5f));
      for (int32_t x = std::max(cellLo.x, slabMin.x); x < cellHi.x && x <= slabMax.x; ++x)
        for (int32_t y = std::max(cellLo.y, slabMin.y); y < cellHi.y && y <= slabMax.y; ++y)
          for (int32_t z = std::max(cellLo.z, slabMin.z); z < cellHi.z && z <= slabMax.z; ++z)
            vecBlocked.push_back(Vec3i(x, y, z));
    }
  }
}

// Tries to extend the volume by the one-cell slab outside a face. True means the volume took the
// slab and its shapes. False means it must stop at this face; whatever carries on beyond is in
// vecProduced as new volumes, which may be none when every cell of the slab is blocked.
bool Explosion::testSlab(ExplosionVolume& volume, int iAxis, bool bPlus, const Bounds& bounds, bool bFallOff,
                         std::vector<ExplosionVolume>& vecProduced) {
  Vec3i slabMin = volume.m_min, slabMax = volume.m_max;
  slabMin[iAxis] = slabMax[iAxis] = bPlus ? volume.m_max[iAxis] + 1 : volume.m_min[iAxis] - 1;
  const uint8_t uFace = uint8_t(1u << iAxis);

  bool bStep = false;
  int32_t iLevel = volume.m_iLevel;
  if (bFallOff) {
    // Finds whether the face stands at a fall-off step. The steps lie at the bound less a half, a
    // quarter, an eighth and so on, truncated: for a bound of 10 cells at 5, 8 and 9. A face at 8
    // matches k = 1, so the next slab is tested at the explosion's level less 2. The steps rise
    // with k, so the search ends once one passes the face.
    const int32_t h = bPlus ? bounds.hi[iAxis] : std::abs(bounds.lo[iAxis]);
    const int32_t l = bPlus ? volume.m_max[iAxis] : std::abs(volume.m_min[iAxis]);
    for (int k = 0; k < 64; ++k) {
      const int32_t m = std::min(h, h - int32_t(std::trunc(double(h) * 0.5 * std::ldexp(1.0, -k))));
      if (m == l) {
        bStep = true;
        iLevel = stepLevel(m_iLevel, k + 1);
        break;
      }
      if (m > l) break;
    }
  }

  std::set<std::shared_ptr<ChildShape>> setShapes;
  std::vector<Vec3i> vecBlocked;
  bool bBlocked = false;
  collectSlabShapes(slabMin, slabMax, iLevel, setShapes, vecBlocked, bBlocked);

  // Blocking wins over a fall-off step: the parts made here already carry the stepped level, so no
  // separate stepped volume is needed.
  if (bBlocked) {
    // The free cells of the slab, in (x, y, z) order, split into boxes that each go on growing
    // through this face alone.
    std::set<std::array<int32_t, 3>> setFree;
    for (int32_t x = slabMin.x; x <= slabMax.x; ++x)
      for (int32_t y = slabMin.y; y <= slabMax.y; ++y)
        for (int32_t z = slabMin.z; z <= slabMax.z; ++z)
          setFree.insert({x, y, z});
    for (const Vec3i& c : vecBlocked)
      setFree.erase({c.x, c.y, c.z});
    auto isFree = [&](const Vec3i& lo, const Vec3i& hi) {
      for (int32_t x = lo.x; x <= hi.x; ++x)
        for (int32_t y = lo.y; y <= hi.y; ++y)
          for (int32_t z = lo.z; z <= hi.z; ++z)
            if (!setFree.count({x, y, z})) return false;
      return true;
    };
    auto take = [&](const Vec3i& lo, const Vec3i& hi) {
      for (int32_t x = lo.x; x <= hi.x; ++x)
        for (int32_t y = lo.y; y <= hi.y; ++y)
          for (int32_t z = lo.z; z <= hi.z; ++z)
            setFree.erase({x, y, z});
    };
    std::array<int32_t, 3> next{INT32_MIN, INT32_MIN, INT32_MIN};
    // Growing a box erases cells that would have come next, so the loop looks up the first
    // remaining cell after the seed instead of advancing the iterator.
    for (auto it = setFree.begin(); it != setFree.end(); it = setFree.upper_bound(next)) {
      next = *it;
      const Vec3i seed(next[0], next[1], next[2]);
      Vec3i lo = seed, hi = seed;
      // Greedy growth, one layer per side in turn, and only when the whole layer is free. Along
      // the slab's own axis both limits equal the seed's coordinate, so a part stays one cell
      // thick.
      for (bool bGrew = true; bGrew;) {
        bGrew = false;
        for (int f = 0; f < 6; ++f) {
          const int a = f / 2;
          const bool bUp = (f % 2) == 0;
          Vec3i layerLo = lo, layerHi = hi;
          if (bUp) {
            if (hi[a] >= slabMax[a]) continue;
            layerLo[a] = layerHi[a] = hi[a] + 1;
          } else {
            if (lo[a] <= slabMin[a]) continue;
            layerLo[a] = layerHi[a] = lo[a] - 1;
          }
          if (!isFree(layerLo, layerHi)) continue;
          take(layerLo, layerHi);
          (bUp ? hi : lo)[a] = layerLo[a];
          bGrew = true;
        }
      }
      // Every part carries all the breakable shapes of the slab, not just those within its own
      // cells, so one shape can turn up in several volumes.
      ExplosionVolume part;
      part.m_min = lo;
      part.m_max = hi;
      part.m_iLevel = iLevel;
      (bPlus ? part.m_uGrowPlus : part.m_uGrowMinus) = uFace;
      part.m_setShapes = setShapes;
      vecProduced.push_back(std::move(part));
    }
    return false;
  }

  // The slab lies past a fall-off step, so it becomes a volume of its own at the lower level and
  // the old one keeps its level and shapes. This happens even where the number does not change, as
  // for the core's first step.
  if (bStep) {
    ExplosionVolume stepped;
    stepped.m_min = slabMin;
    stepped.m_max = slabMax;
    stepped.m_iLevel = iLevel;
    stepped.m_setShapes = std::move(setShapes);
    // The new volume inherits the faces still open and not stopped, is always open on the side it
    // came from and closed on the opposite one, so it cannot grow back into its parent. Faces the
    // parent has already finished stay closed: after +x and -x are done, a slab split off at +y no
    // longer spreads along x.
    stepped.m_uGrowPlus = uint8_t(volume.m_uGrowPlus & ~volume.m_uStoppedPlus);
    stepped.m_uGrowMinus = uint8_t(volume.m_uGrowMinus & ~volume.m_uStoppedMinus);
    if (bPlus) {
      stepped.m_uGrowMinus &= uint8_t(~uFace);
      stepped.m_uGrowPlus |= uFace;
    } else {
      stepped.m_uGrowPlus &= uint8_t(~uFace);
      stepped.m_uGrowMinus |= uFace;
    }
    vecProduced.push_back(std::move(stepped));
    return false;
  }

  (bPlus ? volume.m_max : volume.m_min)[iAxis] = slabMin[iAxis];
  volume.m_setShapes.insert(setShapes.begin(), setShapes.end());
  return true;
}

void Explosion::grow(ExplosionVolume& volume, const Bounds& bounds, bool bFallOff,
                     std::vector<ExplosionVolume>* pOut) {
  // Each round offers every open face one slab, so the box grows evenly. A face closes at its
  // bound or when testSlab refuses, which ends the loop.
  while (volume.m_uGrowPlus || volume.m_uGrowMinus) {
    for (int f = 0; f < 6; ++f) {
      const int a = f / 2;
      const bool bPlus = (f % 2) == 0;
      const uint8_t uFace = uint8_t(1u << a);
      uint8_t& uGrow = bPlus ? volume.m_uGrowPlus : volume.m_uGrowMinus;
      if (!(uGrow & uFace)) continue;
      if (bPlus ? !(volume.m_max[a] < bounds.hi[a]) : !(bounds.lo[a] < volume.m_min[a])) {
        (bPlus ? volume.m_max : volume.m_min)[a] = bPlus ? bounds.hi[a] : bounds.lo[a];
        uGrow &= uint8_t(~uFace);
        continue;
      }
      std::vector<ExplosionVolume> vecProduced;
      if (testSlab(volume, a, bPlus, bounds, bFallOff, vecProduced)) continue;
      uGrow &= uint8_t(~uFace);
      (bPlus ? volume.m_uStoppedPlus : volume.m_uStoppedMinus) |= uFace;
      // Without an output list the produced volumes are dropped and the volume simply ends at that
      // face; the breakable shapes of the refused slab are dropped with them.
      if (!pOut) continue;
      for (ExplosionVolume& produced : vecProduced)
        grow(produced, bounds, true, pOut);
    }
  }
  // The list receives a volume after everything split off from it, and the core passed in by
  // generate comes last.
  if (pOut) pOut->push_back(volume);
}

// Builds the volumes from three sources: a core with fall-off and all that splits off from it, a
// small inner box at full level, and twelve boxes along the core's edges.
bool Explosion::generate(const Vec3& centre, float fRadius, int32_t iLevel, uint16_t uWorldId,
                         int32_t iIgnoredShapeId) {
  if (!begin(centre, fRadius, iLevel, uWorldId, iIgnoredShapeId, 51)) return false;
  const int32_t R = radiusInCells(fRadius);
  const Bounds bounds{Vec3i(-R, -R, -R), Vec3i(R, R, R)};

  ExplosionVolume core;
  core.setGrowMask(0x0707);
  core.m_iLevel = stepLevel(iLevel, 1);
  // The first pass has no output list and only settles the core's size; with 10 cells of radius
  // and nothing in the way it stops 5 cells out, at the first step. The second pass reopens the
  // faces, tests them against that finished cross-section and keeps what splits off.
  grow(core, bounds, true, nullptr);
  core.setGrowMask(0x0707);
  grow(core, bounds, true, &m_vecVolumes);

  // Shapes close to the centre meet the full level here, whereas the core tests them one level
  // lower. With a radius of 10 cells the integer division makes this box reach 2 cells each way.
  ExplosionVolume inner;
  inner.setGrowMask(0x0707);
  inner.m_iLevel = iLevel;
  const int32_t r = R / 4;
  grow(inner, Bounds{Vec3i(-r, -r, -r), Vec3i(r, r, r)}, false, nullptr);
  m_vecVolumes.push_back(std::move(inner));

  // The twelve edges of the core: along which axis, the two faces (axis and side) that meet there,
  // whether the middle is counted from the maximum, and the grow masks.
  struct Edge {
    int iAlong;
    int iAxisA;
    bool bPlusA;
    int iAxisB;
    bool bPlusB;
    bool bFromMax;
    uint16_t uMask;
  };
  static constexpr Edge kEdges[12] = {
      {1, 0, true, 2, true, true, 0x0207},   {1, 0, false, 2, true, true, 0x0306},
      {0, 1, true, 2, true, true, 0x0107},   {0, 1, false, 2, true, true, 0x0305},
      {1, 0, true, 2, false, false, 0x0603}, {1, 0, false, 2, false, false, 0x0702},
      {0, 1, true, 2, false, false, 0x0503}, {0, 1, false, 2, false, false, 0x0701},
      {2, 0, true, 1, true, true, 0x0407},   {2, 0, false, 1, true, true, 0x0506},
      {2, 0, true, 1, false, false, 0x0605}, {2, 0, false, 1, false, false, 0x0704},
  };
  for (const Edge& edge : kEdges) {
    ExplosionVolume volume;
    // Two below the explosion's level, but not under 1, as the core already lost one.
    volume.m_iLevel = stepLevel(core.m_iLevel, 1);
    Vec3i seed;
    seed[edge.iAxisA] = edge.bPlusA ? core.m_max[edge.iAxisA] : core.m_min[edge.iAxisA];
    seed[edge.iAxisB] = edge.bPlusB ? core.m_max[edge.iAxisB] : core.m_min[edge.iAxisB];
    const int32_t e = std::abs(core.m_max[edge.iAlong] - core.m_min[edge.iAlong]);
    // The side counted from matters when the extent is odd: for a core from -4 to 5 the extent is
    // 9 and its half 4, giving cell 1 from the maximum and cell 0 from the minimum.
    seed[edge.iAlong] = edge.bFromMax ? core.m_max[edge.iAlong] - e / 2 : core.m_min[edge.iAlong] + e / 2;
    volume.m_min = volume.m_max = seed;
    volume.setGrowMask(edge.uMask);
    // An edge box may cover half the distance left between the core and the radius. With a radius
    // of 10 and a core of -5 to 5 that is 2 cells either way from the seed, further limited by the
    // grow mask. This needs the core's final size, so the edges come after both core passes.
    Bounds edgeBounds;
    for (int a = 0; a < 3; ++a) {
      edgeBounds.lo[a] = seed[a] + (-R - core.m_min[a]) / 2;
      edgeBounds.hi[a] = seed[a] + (R - core.m_max[a]) / 2;
    }
    grow(volume, edgeBounds, false, nullptr);
    m_vecVolumes.push_back(std::move(volume));
  }
  // Set last, so apply cannot run on a half-filled volume list.
  m_bGenerated = true;
  return true;
}

// One box at a constant level over the whole radius. Without fall-off or an output list, a face
// that meets a shape that holds ends there for its full width, with nothing growing on around the
// obstacle. No shape is ignored.
bool Explosion::generateUniform(const Vec3& centre, float fRadius, int32_t iLevel, uint16_t uWorldId) {
  if (!begin(centre, fRadius, iLevel, uWorldId, -1, 312)) return false;
  const int32_t R = radiusInCells(fRadius);
  ExplosionVolume volume;
  volume.setGrowMask(0x0707);
  volume.m_iLevel = iLevel;
  grow(volume, Bounds{Vec3i(-R, -R, -R), Vec3i(R, R, R)}, false, nullptr);
  m_vecVolumes.push_back(std::move(volume));
  m_bGenerated = true;
  return true;
}

// Notifies the world script, the controllers of shapes that held, harvestables, characters and
// lifts, then requests the destruction. Nothing is cleared, so a second call would send everything
// again.
void Explosion::apply() {
  if (!m_bGenerated) {
    logFailure(408, "Failed to apply an ungenerated explosion");
    return;
  }
  const LuaExplosionArgs args{m_vCentre, m_iLevel};
  // Script callbacks and lift reports depend on the net object manager being there; the
  // controllers' onExplosion runs regardless.
  const bool bServer = g_rigworkNetObjManager != nullptr;
  if (bServer && g_rigworkWorldManager)
    if (std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(m_uWorldId))
      pushExplosion(LuaScriptClassId::World, pWorld->m_iScriptRef, pWorld->m_worldScriptSettings, args);
  for (const std::shared_ptr<ChildShape>& pShape : m_setHitShapes) {
    if (!pShape->m_uControllerId || !g_rigworkCreationManager) continue;
    if (std::shared_ptr<ControllerBase> pController =
            g_rigworkCreationManager->getController(pShape->m_uControllerId))
      pController->onExplosion(m_vCentre, m_iLevel);
  }
  if (bServer) {
    for (const std::shared_ptr<Harvestable>& pHarvestable : m_vecHarvestables)
      pushExplosion(LuaScriptClassId::Harvestable, pHarvestable->m_iScriptRef, pHarvestable->m_scriptClass,
                    args);
    for (const std::shared_ptr<Character>& pCharacter : m_vecCharacters) {
      // The owner id names a player for a player's character and a unit otherwise, so it must be
      // looked up in the matching manager.
      if (pCharacter->isPlayer()) {
        if (std::shared_ptr<Player> pPlayer =
                g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(pCharacter->getOwnerId())
                                       : nullptr)
          pushExplosion(LuaScriptClassId::Player, pPlayer->m_iScriptRef, pPlayer->m_scriptClass, args);
      } else if (std::shared_ptr<Unit> pUnit = g_rigworkUnitManager
                                                   ? g_rigworkUnitManager->getUnit(pCharacter->getOwnerId())
                                                   : nullptr) {
        pushExplosion(LuaScriptClassId::Unit, pUnit->m_iScriptRef, pUnit->m_scriptClass, args);
      }
    }
    if (g_rigworkRequestManager)
      for (const std::shared_ptr<Lift>& pLift : m_vecLifts)
        g_rigworkRequestManager->addLiftHitByExplosion(int32_t(pLift->getId()));
  }
  applyDestruction(3, Vec3(0.0f, 0.0f, 1.0f));
}

// Sends one request per volume and shape. A shape listed in several volumes is asked for
// repeatedly, each time with that volume's level and, for a block, its cell range. The direction
// argument serves blocks; other shapes get one computed from their position.
void Explosion::applyDestruction(uint8_t uCause, const Vec3& direction) {
  if (!m_bGenerated) {
    logFailure(456, "Failed to apply destruction from an ungenerated explosion");
    return;
  }
  if (!g_rigworkNetObjManager || !g_rigworkRequestManager || !g_rigworkCreationManager) return;
  for (const ExplosionVolume& volume : m_vecVolumes) {
    for (const std::shared_ptr<ChildShape>& pShape : volume.m_setShapes) {
      std::shared_ptr<RigidBody> pBody = pShape->getBody();
      if (!pBody) continue;
      std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
      const bool bBlock = g_rigworkShapeManager && g_rigworkShapeManager->isBlock(pShape->getUuid());
      if (bBlock) {
        if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) continue;
        // The volume's world box in the body's cells, upper end exclusive.
        const Mat4 toLocal = getInverseTransformMatrix(pProxy->getWorldMatrix());
        const Vec3 worldMin = m_vCentre + Vec3(volume.m_min) * 0.25f;
        // The maximum is taken without an extra cell because request.max adds it below. With the
        // centre at an unrotated body's origin, cells -2 to 2 become -0.5 to 0.5 m, then a minimum
        // of -2 and an exclusive maximum of 3, five cells in all.
        const Vec3 worldMax = m_vCentre + Vec3(volume.m_max) * 0.25f;
        Vec3 lo(INFINITY), hi(-INFINITY);
        for (int c = 0; c < 8; ++c) {
          const Vec3 corner(c & 1 ? worldMax.x : worldMin.x, c & 2 ? worldMax.y : worldMin.y,
                            c & 4 ? worldMax.z : worldMin.z);
          const Vec3 local = transformPoint(toLocal, corner);
          lo = glm::min(lo, local);
          hi = glm::max(hi, local);
        }
        const Vec3i a(glm::floor(lo * 4.0f)), b(glm::floor(hi * 4.0f));
        DestroyBlockRequest request;
        request.bodyId = uint32_t(pBody->getBodyId());
        request.shapeId = pShape->getId();
        request.min = Vec3i(glm::min(glm::ivec3(a), glm::ivec3(b)));
        request.max = Vec3i(glm::max(glm::ivec3(a), glm::ivec3(b)) + glm::ivec3(1));
        request.level = uint8_t(volume.m_iLevel);
        request.force = 0;
        request.shapeUuid = pShape->getUuid();
        request.position = m_vCentre;
        request.direction = direction;
        request.source = DestructionSource(uCause);
        g_rigworkRequestManager->requestDestroyBlock(request);
      } else {
        Vec3i min, max;
        pShape->getCellBounds(min, max);
        // A body without a proxy is placed by its own stored transform, so its shapes can still be
        // requested, unlike blocks, which need the simulated body.
        const btTransform frame = pProxy ? tickFrame(*pProxy) : pBody->getPlacementTransform();
        // The sum of the bounds times 0.125 is their midpoint in metres: cells 2 to 4 give 6 *
        // 0.125 = 0.75 m.
        const Vec3 position = toVec3(frame * toBt(Vec3(min + max) * 0.125f));
        const Vec3 toCentre = m_vCentre - position;
        const float fLength = glm::length(toCentre);
        DestroyShapeRequest request;
        request.bodyId = uint32_t(pBody->getBodyId());
        request.shapeId = pShape->getId();
        request.level = uint8_t(volume.m_iLevel);
        request.force = 0;
        request.shapeUuid = pShape->getUuid();
        request.position = position;
        // Points from the shape towards the centre. A shape exactly at the centre gets a zero
        // vector, as dividing by its zero distance would give NaN.
        request.direction = fLength > 0.0f ? toCentre / fLength : Vec3(0.0f);
        request.source = DestructionSource(uCause);
        g_rigworkRequestManager->requestDestroyShape(request);
      }
    }
  }
}
