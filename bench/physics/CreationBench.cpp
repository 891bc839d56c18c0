// Creations of blocks in the engine's physics world against plain Bullet holding the same merged
// shapes: (a) one creation of 10,000 blocks, building its simulation compound with the proxy
// optimiser (also at 1,000 and 100,000 blocks), building its whole dynamic proxy, and ticking it; (b) the
// optimiser's child count against the block count (counters of the build); (c) 100 creations of 100 blocks
// falling onto the ground and onto each other. Both sides use the engine's solver settings; the engine side
// runs the world's own tasks.
#include "body/BodyPhysicsProxy.h"
#include "body/BodyPhysicsProxyOptimizer.h"
#include "body/BodyProxyBuilder.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "core/FrameGlobals.h"
#include "physics/PhysicsBase.h"
#include "physics/TickDynamicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr float kTick = 0.025f;
constexpr float kDensity = 500.0f;
const Uuid kBlock = Uuid::parse("00000000-0000-0000-0000-0000000000d1");

// The cells of a creation: a 25 x 20 x 20 grid with a regular pattern of holes, the first n cells.
std::vector<Vec3i> creationCells(int n, int iDx, int iDy, int iDz) {
  std::vector<Vec3i> vec;
  for (int z = 0; z < iDz && int(vec.size()) < n; ++z)
    for (int y = 0; y < iDy && int(vec.size()) < n; ++y)
      for (int x = 0; x < iDx && int(vec.size()) < n; ++x)
        if ((x * 7 + y * 13 + z * 5) % 11 != 0) vec.emplace_back(x, y, z);
  return vec;
}

// One creation body: its block shapes, the merged compound relative to its centre of mass.
struct Creation {
  std::vector<std::unique_ptr<Shape>> vecShapes;
  std::unique_ptr<btCompoundShape> pMerged;
  std::vector<PooledCollisionShape> vecHandles;
  btTransform principal;
  float fMass = 0.0f;

  Creation(const std::vector<Vec3i>& vecCells) {
    Vec3i boundsMin(INT32_MAX, INT32_MAX, INT32_MAX), boundsMax(INT32_MIN, INT32_MIN, INT32_MIN);
    // Only for the principal axes: no child tree, whose one-by-one inserts of 100,000 sorted
    // children would cost more than the optimiser being measured.
    btCompoundShape perShape(false);
    std::vector<btScalar> vecMasses;
    for (const Vec3i& cell : vecCells) {
      vecShapes.push_back(std::make_unique<BoxShape>(kBlock, 0, Vec3i(1, 1, 1), kDensity, true, 0.0f, 1.0f));
      perShape.addChildShape(
          btTransform(btQuaternion::getIdentity(),
                      btVector3(cell.x, cell.y, cell.z) * 0.25f + btVector3(0.125f, 0.125f, 0.125f)),
          vecShapes.back()->getCollisionShape());
      vecMasses.push_back(kDensity / 64.0f);
      for (int i = 0; i < 3; ++i) {
        boundsMin[i] = std::min(boundsMin[i], cell[i]);
        boundsMax[i] = std::max(boundsMax[i], cell[i] + 1);
      }
    }
    btVector3 inertia;
    perShape.calculatePrincipalAxisTransform(vecMasses.data(), principal, inertia);
    pMerged = std::make_unique<btCompoundShape>();
    BodyPhysicsProxyOptimizer optimizer(*pMerged, vecHandles, boundsMin, boundsMax);
    for (size_t i = 0; i < vecCells.size(); ++i)
      optimizer.addShape(*vecShapes[i], vecCells[i], Vec3i(0, 0, 1), Vec3i(1, 0, 0), principal.inverse());
    optimizer.build();
    fMass = kDensity / 64.0f * float(vecCells.size());
  }
  ~Creation() {
    for (const PooledCollisionShape& h : vecHandles)
      g_rigworkShapeCollisionManager->releaseShape(h);
  }
};

btContactSolverInfo engineSolverInfo(PhysicsBase& physics) {
  physics.applyPhysicsQuality(4);
  physics.getDynamicsWorld()->getSolverInfo().m_leastSquaresResidualThreshold = -1.0f;
  return physics.getDynamicsWorld()->getSolverInfo();
}

// The placements of a scene's creations.
struct Placement {
  const Creation* pCreation;
  btVector3 origin;
};

class EngineWorld {
public:
  explicit EngineWorld(const std::vector<Placement>& vecPlacements) {
    m_physics.createWorlds(1);
    engineSolverInfo(m_physics);
    auto pGround = std::make_shared<BodyPhysicsProxy>(
        1, 1, &m_ground, 0.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -0.5f)), 0);
    add(pGround);
    int32_t iId = 2;
    for (const Placement& p : vecPlacements) {
      const btTransform placed(btQuaternion::getIdentity(), p.origin);
      auto pProxy = std::make_shared<BodyPhysicsProxy>(
          1, iId++, p.pCreation->pMerged.get(), p.pCreation->fMass, placed * p.pCreation->principal,
          BodyPhysicsProxyFlags::Dynamic, p.pCreation->principal.inverse());
      pProxy->m_pDynamicsWorldRigidBody->setActivationState(DISABLE_DEACTIVATION);
      add(pProxy);
    }
  }
  ~EngineWorld() {
    for (auto& pProxy : m_vecProxies)
      m_physics.removeBodyProxyPair(pProxy);
  }
  void add(const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
    m_physics.addBodyProxyPair(pProxy);
    m_vecProxies.push_back(pProxy);
  }
  void frame() {
    g_uTickCount = 1;
    ++g_uCurrentTick;
    g_fTickRemainder = 0.0f;
    g_rigworkFrameTime = kTick;
    m_physics.tick(kTick);
    m_physics.flushRequestQueue();
    m_physics.updateInterpolatedWorld();
  }
  btBoxShape m_ground{btVector3(100, 100, 0.5f)};
  PhysicsBase m_physics;
  std::vector<std::shared_ptr<BodyPhysicsProxy>> m_vecProxies;
};

class PlainWorld {
public:
  PlainWorld(const std::vector<Placement>& vecPlacements, const btContactSolverInfo& solverInfo)
      : m_dispatcher(&m_configuration), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_configuration) {
    m_world.setGravity(btVector3(0, 0, -10));
    m_world.getSolverInfo() = solverInfo;
    add(&m_ground, 0.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -0.5f)));
    for (const Placement& p : vecPlacements)
      add(p.pCreation->pMerged.get(), p.pCreation->fMass,
          btTransform(btQuaternion::getIdentity(), p.origin) * p.pCreation->principal);
  }
  ~PlainWorld() {
    for (auto& pBody : m_vecBodies)
      m_world.removeRigidBody(pBody.get());
  }
  void add(btCollisionShape* pShape, float fMass, const btTransform& frame) {
    btVector3 inertia(0, 0, 0);
    if (fMass > 0) pShape->calculateLocalInertia(fMass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(fMass, nullptr, pShape, inertia);
    info.m_startWorldTransform = frame;
    m_vecBodies.push_back(std::make_unique<btRigidBody>(info));
    m_vecBodies.back()->setActivationState(DISABLE_DEACTIVATION);
    m_world.addRigidBody(m_vecBodies.back().get(), fMass > 0 ? 1 : 2, -1);
  }
  void tick() { m_world.stepSimulation(kTick, 0, kTick); }

  btBoxShape m_ground{btVector3(100, 100, 0.5f)};
  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btDiscreteDynamicsWorld m_world;
  std::vector<std::unique_ptr<btRigidBody>> m_vecBodies;
};

constexpr int kRunTicks = 100;

// (a), (b): building the simulation compound of 1,000, 10,000 and 100,000 blocks, layers of the same
// 25 x 20 pattern: the time grows with the block count (a 10,000-block build within 2x of ten
// 1,000-block ones).
void BM_OptimiserBuild(benchmark::State& state) {
  ShapeCollisionManager pools;
  const int iBlocks = int(state.range(0));
  const std::vector<Vec3i> vecCells = creationCells(iBlocks, 25, 20, iBlocks / 450 + 1);
  double dChildren = 0;
  for (auto _ : state) {
    Creation creation(vecCells);
    dChildren = creation.pMerged->getNumChildShapes();
  }
  state.counters["blocks"] = double(vecCells.size());
  state.counters["children"] = dChildren;
  state.counters["children_per_block"] = dChildren / double(vecCells.size());
}
BENCHMARK(BM_OptimiserBuild)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// (a') The whole proxy of a dynamic body of 10,000 blocks as a creation's first tick makes it: the
// per-shape compound with its tree, the merged simulation compound, the physics objects.
void BM_DynamicProxyBuild(benchmark::State& state) {
  ShapeCollisionManager pools;
  const std::vector<Vec3i> vecCells =
      creationCells(int(state.range(0)), 25, 20, int(state.range(0)) / 450 + 1);
  std::vector<std::unique_ptr<Shape>> vecShapes;
  BodyProxyDesc desc;
  desc.iBodyId = 1;
  desc.boundsMax = Vec3i(25, 20, int(state.range(0)) / 450 + 1);
  for (const Vec3i& cell : vecCells) {
    vecShapes.push_back(std::make_unique<BoxShape>(kBlock, 0, Vec3i(1, 1, 1), kDensity, true, 0.0f, 1.0f));
    desc.vecShapes.push_back(BodyProxyShape{vecShapes.back().get(), cell, Vec3i(0, 0, 1), Vec3i(1, 0, 0)});
  }
  for (auto _ : state) {
    std::shared_ptr<BodyPhysicsProxy> pProxy = createDynamicBodyProxy(desc, BodyProxyBuildFlags::Optimise);
    benchmark::DoNotOptimize(pProxy.get());
  }
  state.counters["blocks"] = double(vecCells.size());
}
BENCHMARK(BM_DynamicProxyBuild)->Arg(10000)->Unit(benchmark::kMillisecond);

template <bool bEngine> void runTicks(benchmark::State& state, const std::vector<Placement>& vecPlacements) {
  PhysicsBase reference;
  reference.createWorlds(1);
  const btContactSolverInfo solverInfo = engineSolverInfo(reference);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<EngineWorld> pEngine;
    std::unique_ptr<PlainWorld> pPlain;
    if (bEngine)
      pEngine = std::make_unique<EngineWorld>(vecPlacements);
    else
      pPlain = std::make_unique<PlainWorld>(vecPlacements, solverInfo);
    state.ResumeTiming();
    for (int i = 0; i < kRunTicks; ++i) {
      if (bEngine)
        pEngine->frame();
      else
        pPlain->tick();
    }
    state.PauseTiming();
    pEngine.reset();
    pPlain.reset();
    state.ResumeTiming();
  }
  state.counters["ticks"] = benchmark::Counter(double(state.iterations() * kRunTicks),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// (a): the creation resting on the ground.
template <bool bEngine> void BM_OneCreation10000(benchmark::State& state) {
  ShapeCollisionManager pools;
  const Creation creation(creationCells(10000, 25, 20, 40));
  runTicks<bEngine>(state, {{&creation, btVector3(0, 0, 0.0f)}});
}
BENCHMARK_TEMPLATE(BM_OneCreation10000, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_OneCreation10000, false)->Unit(benchmark::kMillisecond)->UseRealTime();

// (c): 100 creations of 100 blocks (5 x 5 x 4 with holes) in a 10 x 10 grid, two layers falling onto
// each other and the ground.
template <bool bEngine> void BM_HundredCreations(benchmark::State& state) {
  ShapeCollisionManager pools;
  const Creation creation(creationCells(100, 5, 5, 6));
  std::vector<Placement> vecPlacements;
  for (int i = 0; i < 100; ++i) {
    const int iLayer = i / 50, iSlot = i % 50;
    vecPlacements.push_back({&creation, btVector3(float(iSlot % 10) * 1.4f + (iLayer ? 0.6f : 0.0f),
                                                  float(iSlot / 10) * 1.4f + (iLayer ? 0.6f : 0.0f),
                                                  0.5f + float(iLayer) * 2.5f)});
  }
  runTicks<bEngine>(state, vecPlacements);
  state.counters["children_per_creation"] = creation.pMerged->getNumChildShapes();
}
BENCHMARK_TEMPLATE(BM_HundredCreations, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HundredCreations, false)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
